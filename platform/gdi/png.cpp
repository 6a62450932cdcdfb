// PNG files through libpng. libpng reports errors by long jump: each call keeps its setjmp
// frame, its C objects in RAII holders and its error text inside this file.
#include <png.h>

#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "plat/testing/gdi.h"
#include "win/winerror.h"

namespace plat {
namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

void Warn(png_structp, png_const_charp) {}

struct Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Writer() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Warn);
    if (png) info = png_create_info_struct(png);
  }
  ~Writer() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Reader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Warn);
    if (png) info = png_create_info_struct(png);
  }
  ~Reader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

// The libpng calls of one write; false when libpng gave up (it long-jumps back here).
bool WriteRows(Writer& w, FILE* f, const Image& image, std::vector<png_byte>& rows) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, f);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  const size_t stride = static_cast<size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) png_write_row(w.png, rows.data() + stride * y);
  png_write_end(w.png, nullptr);
  return true;
}

// The header; libpng's long jump lands here, where nothing needs destroying.
bool ReadHeader(Reader& r, FILE* f, png_uint_32* w, png_uint_32* h) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, f);
  png_read_info(r.png, r.info);
  *w = png_get_image_width(r.png, r.info);
  *h = png_get_image_height(r.png, r.info);
  if (*w == 0 || *h == 0 || static_cast<unsigned long long>(*w) * *h > (1ULL << 28)) return false;
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_strip_alpha(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  return png_get_rowbytes(r.png, r.info) == static_cast<size_t>(*w) * 3;
}

// The rows into buffers the caller owns.
bool ReadImage(Reader& r, png_bytep* rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_read_image(r.png, rows);
  png_read_end(r.png, nullptr);
  return true;
}

bool ReadRows(Reader& r, FILE* f, Image* out) {
  png_uint_32 w = 0, h = 0;
  if (!ReadHeader(r, f, &w, &h)) return false;
  std::vector<png_byte> data(static_cast<size_t>(w) * 3 * h);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = data.data() + static_cast<size_t>(w) * 3 * y;
  if (!ReadImage(r, rows.data())) return false;
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->pixels.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < out->pixels.size(); ++i) out->pixels[i] = RGB(data[i * 3], data[i * 3 + 1], data[i * 3 + 2]);
  return true;
}

}  // namespace

DWORD WritePng(const Image& image, const std::filesystem::path& host_path) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return ERROR_INVALID_PARAMETER;
  std::vector<png_byte> rows(image.pixels.size() * 3);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    rows[i * 3] = GetRValue(image.pixels[i]);
    rows[i * 3 + 1] = GetGValue(image.pixels[i]);
    rows[i * 3 + 2] = GetBValue(image.pixels[i]);
  }
  // Written beside the target and renamed over it, so a failed write leaves no half file. The
  // part file is the writer's own: two writers of one picture (two processes, or two threads)
  // each rename a whole file, and the last one stays.
  static std::atomic<unsigned> parts{0};
  const std::filesystem::path tmp =
      host_path.string() + "." + std::to_string(::getpid()) + "." + std::to_string(parts.fetch_add(1)) + ".part";
  {
    File f(std::fopen(tmp.c_str(), "wb"));
    if (!f) return ERROR_CANTWRITE;
    Writer w;
    if (!w.png || !w.info || !WriteRows(w, f.get(), image, rows) || std::fflush(f.get()) != 0) {
      f.reset();
      std::remove(tmp.c_str());
      return ERROR_CANTWRITE;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, host_path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    return ERROR_CANTWRITE;
  }
  return ERROR_SUCCESS;
}

DWORD WriteBitmapPng(HBITMAP bitmap, const std::filesystem::path& host_path) {
  Image image;
  if (!ReadBitmap(bitmap, &image)) return ERROR_INVALID_HANDLE;
  return WritePng(image, host_path);
}

DWORD ReadPng(const std::filesystem::path& host_path, Image* out) {
  File f(std::fopen(host_path.c_str(), "rb"));
  if (!f) return ERROR_FILE_NOT_FOUND;
  png_byte sig[8];
  if (std::fread(sig, 1, 8, f.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) return ERROR_INVALID_DATA;
  std::rewind(f.get());
  Reader r;
  if (!r.png || !r.info) return ERROR_NOT_ENOUGH_MEMORY;
  Image image;
  if (!ReadRows(r, f.get(), &image)) return ERROR_INVALID_DATA;
  *out = std::move(image);
  return ERROR_SUCCESS;
}

}  // namespace plat
