// DIBs in global memory, JPEG over libjpeg-turbo, raw CCITT group 4 over libtiff (in memory).
#include "plat/imaging.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <jpeglib.h>
#include <tiffio.h>

namespace plat::imaging {

namespace {

// Converts between packed DIBs held in global memory and two compressed forms, JPEG and raw group
// 4 data. ViewDib checks a DIB and exposes its parts, and both encoders start from such a view;
// both decoders allocate their result with CreateDib, fill it through a view and hand the handle
// to the caller only on success. The group 4 functions wrap the data in a one-strip TIFF inside a
// MemFile, which is written, closed and then opened again for reading. Library errors arrive by a
// jump for libjpeg and by a per-thread flag for libtiff.
constexpr int kMaxSide = 65535;

// Gives the number of table entries present. Up to 8 bits, 0 or an excessive biClrUsed means a
// full table: at 4 bits, 0 gives 16, 10 gives 10 and 40 gives 16. Above 8 bits a table is
// optional, so 0 stays 0 and the count is capped at 256.
int ColourCountOf(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return static_cast<int>(h.biClrUsed > 256 ? 256 : h.biClrUsed);
  int full = 1 << h.biBitCount;
  return h.biClrUsed == 0 || h.biClrUsed > static_cast<DWORD>(full) ? full : static_cast<int>(h.biClrUsed);
}

// The weights add up to 1000, so the result stays within 0 to 255.
int Luma(const RGBQUAD& c) { return (299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue) / 1000; }

// Asks only that each entry is a grey, not that the entries form a ramp.
bool GreyTable(const DibView& v) {
  for (int i = 0; i < v.colourCount; ++i)
    if (v.colours[i].rgbRed != v.colours[i].rgbGreen || v.colours[i].rgbGreen != v.colours[i].rgbBlue) return false;
  return true;
}

// The pixel at (x, row) as blue, green, red.
void PixelBgr(const DibView& v, const unsigned char* row, int x, unsigned char out[3]) {
  auto from_table = [&](int index) {
    // An index beyond a shortened table gives black instead of reading past its end.
    const RGBQUAD c = index < v.colourCount ? v.colours[index] : RGBQUAD{0, 0, 0, 0};
    out[0] = c.rgbBlue;
    out[1] = c.rgbGreen;
    out[2] = c.rgbRed;
  };
  switch (v.bitCount) {
    // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right by 5. At 4 bits,
    // even x is likewise the high half of the byte.
    case 1: from_table((row[x / 8] >> (7 - x % 8)) & 1); break;
    case 4: from_table((row[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
    case 8: from_table(row[x]); break;
    case 24: std::memcpy(out, row + 3 * x, 3); break;
    // The fourth byte of a 32-bit pixel is ignored.
    default: std::memcpy(out, row + 4 * x, 3); break;
  }
}

// libjpeg reports fatal errors through a jump back to the caller.
struct JpegError {
  // Has to stay the first member: JpegErrorExit receives a pointer to it and casts that to the
  // whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
// libjpeg requires that this handler does not return, hence the jump to the setjmp of the running
// encode or decode.
void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Drops warnings and trace messages, so data that libjpeg can carry on with is still decoded.
void JpegSilent(j_common_ptr, int) {}

// A growable memory file for libtiff.
struct MemFile {
  std::vector<unsigned char> bytes;
  toff_t pos = 0;
};
tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  // A seek may leave the position beyond the end; reading there gives 0 bytes, while MemWrite
  // grows the buffer and fills the gap with zeros.
  if (f->pos >= f->bytes.size()) return 0;
  tsize_t k = std::min<tsize_t>(n, static_cast<tsize_t>(f->bytes.size() - f->pos));
  std::memcpy(buf, f->bytes.data() + f->pos, static_cast<size_t>(k));
  f->pos += k;
  return k;
}
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (f->pos + n > f->bytes.size()) f->bytes.resize(f->pos + n);
  std::memcpy(f->bytes.data() + f->pos, buf, static_cast<size_t>(n));
  f->pos += n;
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->bytes.size();
  f->pos = base + off;
  return f->pos;
}
// Nothing is released, because the MemFile belongs to the caller and its bytes are needed after
// TIFFClose.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->bytes.size(); }
// Returning 0 tells libtiff that the file cannot be mapped, so it goes through MemRead.
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

// libtiff reports damaged data (a group 4 line that does not decode) through its error
// handler while still returning the strip; the handler marks the calling thread's decode.
thread_local bool tiff_failed = false;
void TiffError(const char*, const char*, va_list) { tiff_failed = true; }

TIFF* OpenMem(MemFile* f, const char* mode) {
  // The libtiff handlers are global to the process, so they are installed once, on the first open.
  static const bool quiet = [] {
    TIFFSetErrorHandler(TiffError);
    TIFFSetWarningHandler(TiffError);  // a premature end of the data is only a warning
    return true;
  }();
  (void)quiet;
  // Each open clears the flag, so after the reading open in DecodeG4 it no longer reflects the
  // writing stage.
  tiff_failed = false;
  return TIFFClientOpen("mem", mode, f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

void SetG4Tags(TIFF* t, int width, int height) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // All rows go in one strip, which is why the callers read and write strip 0 only.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

}  // namespace

// Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, or 30 bytes, and
// give 32.
size_t DibStride(int width, int bit_count) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bit_count) + 31) / 32) * 4;
}

// This is also the offset from the start of the header to the pixel data.
size_t DibHeaderBytes(const BITMAPINFOHEADER& header) {
  return header.biSize + sizeof(RGBQUAD) * static_cast<size_t>(ColourCountOf(header));
}

// Creates a zeroed bottom-up DIB with 1, 8 or 24 bits and a grey table where one is needed. The
// caller owns the returned handle; null means bad arguments or no memory.
HGLOBAL CreateDib(int width, int height, int bit_count, int xdpi, int ydpi) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (bit_count != 1 && bit_count != 8 && bit_count != 24) return nullptr;
  int colours = bit_count == 24 ? 0 : 1 << bit_count;
  size_t image = DibStride(width, bit_count) * static_cast<size_t>(height);
  // GHND clears the block, so header fields not set below are 0, including biCompression, where 0
  // is BI_RGB, as ViewDib demands.
  HGLOBAL h = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * colours + image);
  if (!h) return nullptr;
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(p);
  hdr->biSize = sizeof(BITMAPINFOHEADER);
  hdr->biWidth = width;
  hdr->biHeight = height;
  hdr->biPlanes = 1;
  hdr->biBitCount = static_cast<WORD>(bit_count);
  hdr->biSizeImage = static_cast<DWORD>(image);
  // Dots per inch to pixels per metre, with 127 added to round to nearest: 96 gives 3780. An
  // unknown resolution of 0 stays 0.
  hdr->biXPelsPerMeter = static_cast<LONG>((xdpi * 10000 + 127) / 254);
  hdr->biYPelsPerMeter = static_cast<LONG>((ydpi * 10000 + 127) / 254);
  hdr->biClrUsed = static_cast<DWORD>(colours);
  auto* table = reinterpret_cast<RGBQUAD*>(p + sizeof(BITMAPINFOHEADER));
  for (int i = 0; i < colours; ++i) {
    // At 1 bit, index 0 is black and 1 is white; at 8 bits the index is the grey level itself.
    BYTE g = static_cast<BYTE>(bit_count == 1 ? (i ? 255 : 0) : i);
    table[i] = RGBQUAD{g, g, g, 0};
  }
  GlobalUnlock(h);
  return h;
}

// Fills the view only when all checks pass. Its pointers lead into the block itself, so the view
// must not be used after the handle is freed.
bool ViewDib(HGLOBAL dib, DibView* view) {
  if (!dib) return false;
  size_t size = GlobalSize(dib);
  auto* p = static_cast<unsigned char*>(GlobalLock(dib));
  if (!p) return false;
  GlobalUnlock(dib);
  // Has to come before any header field is read.
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(p);
  if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > size) return false;
  if (h->biWidth <= 0 || h->biWidth > kMaxSide || h->biHeight == 0 || h->biHeight < -kMaxSide || h->biHeight > kMaxSide)
    return false;
  if (h->biCompression != 0) return false;  // BI_RGB only
  switch (h->biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32: break;
    default: return false;
  }
  if (h->biHeight < 0) return false;  // the box tools make and take bottom-up DIBs only
  size_t head = DibHeaderBytes(*h);
  size_t stride = DibStride(h->biWidth, h->biBitCount);
  // The first test protects the second: the sizes are unsigned, so size - head would wrap to a
  // huge value if head were larger.
  if (head > size || stride * static_cast<size_t>(h->biHeight) > size - head) return false;
  view->header = h;
  view->colourCount = ColourCountOf(*h);
  // The table follows biSize bytes, not sizeof(BITMAPINFOHEADER), because longer headers are
  // accepted too.
  view->colours = reinterpret_cast<RGBQUAD*>(p + h->biSize);
  view->bits = p + head;
  view->stride = stride;
  view->width = h->biWidth;
  view->height = h->biHeight;
  view->bitCount = h->biBitCount;
  return true;
}

// Checks for the start-of-image marker FF D8 followed by the FF that opens the next marker.
bool IsJpeg(const unsigned char* data, size_t size) {
  return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// A larger factor means stronger compression: 0 gives 100, 50 gives 60, and from 125 on the result
// is held at 1.
int JpegQuality(int quality_factor) {
  int q = 100 - 4 * quality_factor / 5;
  return q < 1 ? 1 : q > 100 ? 100 : q;
}

int DecodeJpeg(const unsigned char* data, size_t size, HGLOBAL* dib) {
  *dib = nullptr;
  if (!IsJpeg(data, size) || size > std::numeric_limits<unsigned long>::max()) return kBadData;
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilent;
  // Volatile because it is assigned after setjmp and read after the jump; an ordinary local would
  // have an indeterminate value there.
  HGLOBAL volatile out = nullptr;
  // Reached a second time when a libjpeg call below fails; a DIB allocated by then is freed.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    if (out) GlobalFree(out);
    return kBadData;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  bool grey = info.num_components == 1;
  // Blue, green, red is the byte order of a 24-bit DIB, so the rows need no swapping afterwards.
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  // Only unit 1 means dots per inch; for other units the resolution is left as 0.
  int xdpi = info.density_unit == 1 ? info.X_density : 0, ydpi = info.density_unit == 1 ? info.Y_density : 0;
  // The output size is valid only after jpeg_start_decompress, so the DIB cannot be allocated
  // earlier.
  out = CreateDib(static_cast<int>(info.output_width), static_cast<int>(info.output_height), grey ? 8 : 24, xdpi, ydpi);
  if (!out) {
    jpeg_destroy_decompress(&info);
    return kNoMemory;
  }
  DibView v;
  ViewDib(out, &v);
  while (info.output_scanline < info.output_height) {
    // libjpeg writes straight into the DIB, whose padded rows are at least as long as a decoded
    // line.
    JSAMPROW row = v.Row(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  *dib = out;
  return kSuccess;
}

int EncodeJpeg(HGLOBAL dib, int quality_factor, std::vector<unsigned char>* out) {
  DibView v;
  if (!ViewDib(dib, &v)) return kInvalidParameter;
  // An 8-bit DIB with a pure grey table becomes a one-component JPEG; the rest are expanded to
  // three bytes per pixel by PixelBgr.
  bool grey = v.bitCount == 8 && GreyTable(v);
  // Allocated before setjmp, so an error jump does not skip its destructor.
  std::vector<unsigned char> line(static_cast<size_t>(v.width) * (grey ? 1 : 3));
  jpeg_compress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilent;
  unsigned char* volatile buffer = nullptr;
  unsigned long length = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    free(buffer);
    return kNoMemory;
  }
  jpeg_create_compress(&info);
  unsigned char* b = nullptr;
  jpeg_mem_dest(&info, &b, &length);
  info.image_width = static_cast<JDIMENSION>(v.width);
  info.image_height = static_cast<JDIMENSION>(v.height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, JpegQuality(quality_factor), TRUE);
  // Reverses the conversion in CreateDib with rounding: 3780 pixels per metre give 96 dots per
  // inch again.
  auto ppm = [](LONG v) { return static_cast<UINT16>((static_cast<long long>(v) * 254 + 5000) / 10000); };
  // If either resolution is absent, the library's default density stays in place.
  if (v.header->biXPelsPerMeter > 0 && v.header->biYPelsPerMeter > 0) {
    info.density_unit = 1;
    info.X_density = ppm(v.header->biXPelsPerMeter);
    info.Y_density = ppm(v.header->biYPelsPerMeter);
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const unsigned char* row = v.Row(static_cast<int>(info.next_scanline));
    if (grey) {
      // Takes the level from the table, not the index, so a reversed or unordered grey table
      // encodes correctly.
      for (int x = 0; x < v.width; ++x) line[x] = v.colours[row[x]].rgbRed;
    } else {
      for (int x = 0; x < v.width; ++x) PixelBgr(v, row, x, &line[3 * static_cast<size_t>(x)]);
    }
    JSAMPROW r = line.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  buffer = b;
  out->assign(b, b + length);
  jpeg_destroy_compress(&info);
  // jpeg_mem_dest allocated this buffer, and jpeg_destroy_compress leaves it for the caller to
  // free.
  free(b);
  return kSuccess;
}

int DecodeG4(const unsigned char* data, size_t size, int width, int height, int xdpi, int ydpi, HGLOBAL* dib) {
  *dib = nullptr;
  if (!data || size == 0 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return kInvalidParameter;
  // The raw data becomes the one strip of a TIFF in memory, which libtiff then decodes.
  MemFile f;
  TIFF* w = OpenMem(&f, "w");
  if (!w) return kNoMemory;
  SetG4Tags(w, width, height);
  bool written = TIFFWriteRawStrip(w, 0, const_cast<unsigned char*>(data), static_cast<tmsize_t>(size)) >= 0;
  // Closing writes the TIFF directory, without which the buffer could not be opened for reading.
  TIFFClose(w);
  if (!written) return kNoMemory;
  f.pos = 0;
  TIFF* r = OpenMem(&f, "r");
  if (!r) return kBadData;
  HGLOBAL out = CreateDib(width, height, 1, xdpi, ydpi);
  if (!out) {
    TIFFClose(r);
    return kNoMemory;
  }
  DibView v;
  ViewDib(out, &v);
  // libtiff packs rows to whole bytes while DIB rows are padded to four: a width of 100 takes 13
  // bytes here and 16 in the DIB. The strip is therefore decoded into a separate buffer and copied
  // row by row.
  size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
  std::vector<unsigned char> all(row_bytes * static_cast<size_t>(height));
  tmsize_t got = TIFFReadEncodedStrip(r, 0, all.data(), static_cast<tmsize_t>(all.size()));
  TIFFClose(r);
  // The byte count alone is not enough, since a damaged strip can come back at full length with
  // only the flag set.
  if (got != static_cast<tmsize_t>(all.size()) || tiff_failed) {
    GlobalFree(out);
    return kBadData;
  }
  for (int y = 0; y < height; ++y) std::memcpy(v.Row(y), all.data() + row_bytes * y, row_bytes);
  *dib = out;
  return kSuccess;
}

// Accepts 1-bit DIBs only and returns the bare group 4 data without the TIFF around it.
int EncodeG4(HGLOBAL dib, std::vector<unsigned char>* out) {
  DibView v;
  if (!ViewDib(dib, &v)) return kInvalidParameter;
  if (v.bitCount != 1) return kUnsupported;
  // Group 4 codes 1 for black: bits are flipped when index 1 is the lighter colour.
  bool flip = v.colourCount >= 2 && Luma(v.colours[1]) > Luma(v.colours[0]);
  MemFile f;
  TIFF* w = OpenMem(&f, "w");
  if (!w) return kNoMemory;
  SetG4Tags(w, v.width, v.height);
  // 0 rules out the uncompressed mode of group 4.
  TIFFSetField(w, TIFFTAG_T6OPTIONS, 0);
  size_t row_bytes = (static_cast<size_t>(v.width) + 7) / 8;
  std::vector<unsigned char> line(row_bytes);
  int tail = v.width % 8;
  // Keeps just the used bits of the last byte: a width of 10 leaves 2 bits, so the mask is 0xC0.
  unsigned char mask = tail ? static_cast<unsigned char>(0xFF << (8 - tail)) : 0xFF;
  bool ok = true;
  for (int y = 0; y < v.height && ok; ++y) {
    std::memcpy(line.data(), v.Row(y), row_bytes);
    if (flip)
      for (auto& b : line) b = static_cast<unsigned char>(~b);
    // Must follow the flip, which would otherwise turn zero padding into ones.
    line[row_bytes - 1] &= mask;  // padding bits stay white
    ok = TIFFWriteScanline(w, line.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  // Completes the strip and records its byte count, which is read back below.
  TIFFClose(w);
  if (!ok) return kNoMemory;
  f.pos = 0;
  TIFF* r = OpenMem(&f, "r");
  if (!r) return kNoMemory;
  uint64_t* counts = nullptr;
  // The array belongs to libtiff, so it is used before the file is closed.
  if (!TIFFGetField(r, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) {
    TIFFClose(r);
    return kNoMemory;
  }
  out->resize(static_cast<size_t>(counts[0]));
  tmsize_t got = TIFFReadRawStrip(r, 0, out->data(), static_cast<tmsize_t>(out->size()));
  TIFFClose(r);
  // A short read counts as a failure, though out has already been resized by then.
  return got == static_cast<tmsize_t>(out->size()) ? kSuccess : kNoMemory;
}

}  // namespace plat::imaging
