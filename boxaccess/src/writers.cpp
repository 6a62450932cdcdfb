// The PDF and TIFF page writers, JPEG saving and the two in-memory encoders.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <win/errhandlingapi.h>
#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/sysinfoapi.h>

#include <plat/codepage.h>
#include <plat/imaging.h>

#include "internal.h"

namespace boxaccess {

namespace im = plat::imaging;

namespace {

// Codes of the internal page writers, mapped to system codes by the exports.
constexpr DWORD kWriterState = 1, kWriterMemory = 2, kWriterNoData = 7;

// The attribute lets the compiler check the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so it is limited to the 511
  // characters the buffer can hold. A formatting error gives an empty string.
  return std::string(buffer, n < 0 ? 0 : static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

// Appends to the file; 0 or the system error of the write.
DWORD Write(HANDLE file, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size) {
    // WriteFile takes a 32-bit length, so large data goes out in pieces of at most 1 GiB: 3 GiB
    // takes three calls if each one writes its whole piece.
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size), done = 0;
    if (!WriteFile(file, p, chunk, &done, nullptr)) return GetLastError() ? GetLastError() : 1359;
    // A call that succeeds without writing anything would keep the loop going forever, so it is
    // reported as 112, disk full.
    if (done == 0) return 112;
    p += done;
    size -= done;
  }
  return 0;
}
DWORD Write(HANDLE file, const std::string& text) { return Write(file, text.data(), text.size()); }

std::int64_t FileSizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// Turns the writers' codes into system codes: state 1 becomes 87, memory 2 becomes 8 and no data 7
// becomes 1127. Codes not listed, such as 50 or 112, pass through unchanged.
DWORD MapWriterCode(DWORD code) {
  switch (code) {
    case 1: return ERROR_INVALID_PARAMETER;
    case 2: return 8;
    case 3:
    case 4:
    case 5:
    case 6:
    case 10: return 1359;
    case 7:
    case 8: return 1127;
    case 9: return 112;
    default: return code;
  }
}

// May be called when there is no table. The null pointer left behind is what AddPdfPage checks
// before it starts page 1.
void FreeOffsets(OutputFile* state) {
  delete[] state->offsets;
  state->offsets = nullptr;
  state->capacity = 0;
}

// On failure the record is left as it was. The offsets field must be null or hold an earlier table
// when it comes in, because it is deleted below; a fresh record has to be zeroed first.
DWORD OpenOutput(const char* path, int overwrite, OutputFile* state, std::uint32_t kind, const char* log_name) {
  if (!path || !state) {
    LogFailure(log_name, ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  // Opened without sharing, so nobody else can open the file until it is closed. With overwrite at
  // 0 an existing file makes the call fail.
  HANDLE h = CreateFileW(plat::FromAnsi(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         overwrite ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    LogFailure(log_name, e);
    SetLastError(e);
    return e;
  }
  state->file = h;
  state->kind = kind;
  state->pageCount = 0;
  FreeOffsets(state);  // a PDF left unfinished with this record still holds its table
  return 0;
}

// Clearing the handle makes CheckPageCall refuse further pages for this record.
void CloseOutput(OutputFile* state) {
  if (state->file) CloseHandle(state->file);
  state->file = nullptr;
}

const unsigned char* Bytes(HGLOBAL h) { return BlockData(h); }

// Components of a JPEG stream from its start-of-frame segment (0 when none is found).
int JpegComponents(const unsigned char* p, size_t n) {
  // Skips the two-byte start-of-image marker. Each segment after it begins with 0xFF, a marker
  // byte and a big-endian length.
  size_t i = 2;
  while (i + 4 <= n && p[i] == 0xFF) {
    unsigned char marker = p[i + 1];
    size_t length = static_cast<size_t>(p[i + 2]) << 8 | p[i + 3];
    // 0xC0 to 0xCF are start-of-frame markers apart from 0xC4, 0xC8 and 0xCC. The component count
    // sits at offset 9, after marker (2), length (2), precision (1), height (2) and width (2).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return i + 9 < n ? p[i + 9] : 0;
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 is
    // followed by one at 20.
    i += 2 + length;
  }
  return 0;
}

// A DIB page encoded for the writers: group 4 for 1 bit, else JPEG (sampling 400 for a grey
// result, 411 otherwise). The DIB is freed here in every outcome.
struct EncodedPage {
  HGLOBAL block = nullptr;
  bool g4 = false;
  int sampling = 0;
};
DWORD EncodeDibPage(HGLOBAL dib, DWORD quality, EncodedPage* out) {
  im::DibView v;
  // The bit depth has to be read before encoding, because the encoder frees the DIB.
  bool one_bit = im::ViewDib(dib, &v) && v.bitCount == 1;
  out->block = one_bit ? SaveBmpToMmrOnMem(dib) : SaveBmpToJpegOnMem(dib, static_cast<int>(quality));
  // Fetched straight away, before a later call can replace the last error.
  DWORD code = out->block ? 0 : GetLastError();
  if (!one_bit && out->block) {  // dib was taken over by the encoder
    out->sampling = JpegComponents(Bytes(out->block), BlockSize(out->block)) == 1 ? 400 : 411;
  }
  out->g4 = one_bit;
  return out->block ? 0 : (code ? code : ERROR_INVALID_DATA);
}

}  // namespace

namespace {

// Runs an encoder over a DIB it takes over and copies its output into a new block; null with
// the last error set on failure (13 for a block that is not a DIB).
template <class Encode>
HGLOBAL EncodeToBlock(HGLOBAL dib, const char* name, Encode encode, const char* change_failure, const char* failure) {
  std::vector<unsigned char> data;
  int r = im::kInvalidParameter;
  bool thrown = false;
  try {
    r = encode(&data);
  } catch (...) {
    thrown = true;
  }
  // Released before the outcome is examined, so each return below leaves no DIB behind. The caller
  // must not use the handle again.
  if (dib) GlobalFree(dib);
  if (thrown) {
    LogFailure(std::string(name) + " - Exception", ERROR_INVALID_DATA);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (r != im::kSuccess) {
    // A null change_failure does two things: an invalid-parameter result becomes 13 and is not
    // logged. With a text given, the result goes through the imaging table and the text is logged.
    DWORD code = r == im::kInvalidParameter && !change_failure ? ERROR_INVALID_DATA : MapImagingResult(r);
    if (const char* log = r == im::kInvalidParameter ? change_failure : failure) LogFailure(log, code);
    SetLastError(code);
    return nullptr;
  }
  HGLOBAL h = BlockAlloc(data.size());
  if (!h) {
    SetLastError(8);
    return nullptr;
  }
  std::memcpy(BlockData(h), data.data(), data.size());
  return h;
}

}  // namespace

// Passes no log texts, so an encoder error result only sets the last error; exceptions are still
// logged.
HGLOBAL SaveBmpToMmrOnMem(HGLOBAL dib) {
  return EncodeToBlock(
      dib, "_kvSaveBmpToMmrOnMem", [&](std::vector<unsigned char>* out) { return im::EncodeG4(dib, out); }, nullptr,
      nullptr);
}

HGLOBAL SaveBmpToJpegOnMem(HGLOBAL dib, int quality) {
  return EncodeToBlock(
      dib, "_kvSaveBmpToJpegOnMem", [&](std::vector<unsigned char>* out) { return im::EncodeJpeg(dib, quality, out); },
      "_kvSaveBmpToJpegOnMem - L_ChangeFromDIB", "_kvSaveBmpToJpegOnMem ");
}

// The result is in minutes, and UTC equals local time plus this value. With Bias -60 and
// DaylightBias -60, daylight time gives -120.
LONG EffectiveBias(const TIME_ZONE_INFORMATION& tz, DWORD zone_id) {
  if (zone_id == TIME_ZONE_ID_DAYLIGHT) return tz.Bias + tz.DaylightBias;
  if (zone_id == TIME_ZONE_ID_STANDARD) return tz.Bias + tz.StandardBias;
  return tz.Bias;
}

// The sign turns round, because the bias leads from local time to UTC and the date text states the
// reverse: -330 gives +05'30' and 300 gives -05'00'. A missing or zero bias adds no offset.
std::string PdfDateText(const SYSTEMTIME& local, std::optional<LONG> bias) {
  std::string text = Format("D:%04d%02d%02d%02d%02d%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
                            local.wMinute, local.wSecond);
  if (bias && *bias != 0) {
    LONG b = *bias < 0 ? -*bias : *bias;
    text += Format("%s%02ld'%02ld'", *bias < 0 ? "+" : "-", static_cast<long>(b / 60), static_cast<long>(b % 60));
  }
  return text;
}

// Parentheses and backslashes would end or alter a PDF string, so they get a backslash. Control
// bytes are written in octal, a line feed as \012. Bytes from 0x80 up pass unchanged.
std::string PdfStringText(std::string_view text) {
  std::string out;
  for (unsigned char ch : text) {
    if (ch == '(' || ch == ')' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch == 0x7F) {
      out += Format("\\%03o", ch);
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

namespace {

std::string NowPdfDate() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  TIME_ZONE_INFORMATION tz{};
  DWORD id = GetTimeZoneInformation(&tz);
  // If the time zone cannot be read, the date is written without an offset.
  return PdfDateText(local, id == TIME_ZONE_ID_INVALID ? std::nullopt : std::optional<LONG>(EffectiveBias(tz, id)));
}

// One page of the PDF: the objects 4n to 4n+3 and, for the last page, the closing objects.
DWORD AddPdfPage(const unsigned char* data, size_t size, bool g4, int sampling, DWORD width, DWORD height, DWORD xdpi,
                 DWORD ydpi, OutputFile* state, bool last, const char* creator) {
  if (!data) return kWriterNoData;
  // AddPage has already raised the count, so the first page is 1.
  const DWORD page = state->pageCount;
  std::int64_t offset;
  if (page == 1) {
    // The table must be absent on page 1 and present on later pages; either mismatch means the
    // record is not in step with its file.
    if (state->offsets) return kWriterState;
    state->capacity = 64;
    state->offsets = new (std::nothrow) std::int64_t[state->capacity]();
    if (!state->offsets) return kWriterMemory;
    if (DWORD e = Write(state->file, "%PDF-1.3\n")) return e;
    // The length of the header line just written, including its line feed.
    offset = 9;
  } else {
    if (!state->offsets) return kWriterState;
    offset = FileSizeOf(state->file);
    if (offset < 0) return GetLastError();
  }
  // The table holds objects 0 to 4n + 3; it grows by doubling.
  const size_t need = 4 * static_cast<size_t>(page) + 4;
  // The initial 64 entries last through page 15, which needs exactly 64; page 16 needs 68 and
  // doubles the table to 128.
  if (need > state->capacity) {
    size_t grown = state->capacity;
    while (grown < need) grown *= 2;
    auto* table = new (std::nothrow) std::int64_t[grown]();
    if (!table) return kWriterMemory;
    std::memcpy(table, state->offsets, sizeof(std::int64_t) * state->capacity);
    delete[] state->offsets;
    state->offsets = table;
    state->capacity = static_cast<std::uint32_t>(grown);
  }
  // Page 1 takes objects 4 to 7 and page 2 takes 8 to 11. Numbers 1 to 3 are kept for the info,
  // catalog and page tree objects, which are written after the last page.
  const int n = static_cast<int>(4 * page);
  // Pixels become points of 1/72 inch: 2480 pixels at 300 dpi give 595.2. Zero resolutions are
  // refused earlier by CheckPageCall.
  const double wpt = static_cast<double>(width) / xdpi * 72, hpt = static_cast<double>(height) / ydpi * 72;
  const std::string big = Format("PAGE%04u", page), small = Format("Page%04u", page);
  const bool colour = !g4 && sampling != 400;

  std::string page_obj = Format("%d 0 obj\n", n) + "<<\n/Type /Page\n/Resources\n<<\n/XObject\n" +
                         Format("<< /%s %d 0 R >>\n", big.c_str(), n + 3) + Format("/ProcSet %d 0 R\n", n + 2) +
                         ">>\n/MediaBox [ " + Format("0 0 %ld %ld", static_cast<long>(wpt), static_cast<long>(hpt)) +
                         "]\n" + Format("/Parent %d 0 R\n", 3) + Format("/Contents %d 0 R\n", n + 1) + ">>\nendobj\n";
  // An image is drawn into a unit square, so the matrix scales it to the page size.
  std::string stream = Format("q\n%.1f 0 0 %.1f 0 0 cm\n/%s Do\nQ\n", wpt, hpt, big.c_str());
  std::string content = Format("%d 0 obj\n", n + 1) + "<<\n" + Format("/Length %d\n", static_cast<int>(stream.size())) +
                        ">>\nstream\n" + stream + "endstream\nendobj\n";
  std::string procset = Format("%d 0 obj\n", n + 2) + (colour ? "[/PDF /ImageC]\n" : "[/PDF /ImageB]\n") + "endobj\n";
  std::string image = Format("%d 0 obj\n", n + 3) + "<<\n/Type /XObject\n/Subtype /Image\n" +
                      Format("/Name /%s\n", small.c_str()) + "/Width " + Format("%ld\n", static_cast<long>(width)) +
                      "/Height " + Format("%d\n", static_cast<int>(height));
  if (g4) {
    // A negative K selects group 4 coding. The decoder takes the row width from Columns.
    image +=
        "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n/DecodeParms\n<<\n" +
        Format("/K -1 %s %ld %s %ld\n", "/Columns ", static_cast<long>(width), "/Rows ", static_cast<long>(height)) +
        ">>\n";
  } else {
    // The JPEG stream is embedded as it stands, so the colour space named here has to agree with
    // its number of components.
    image += std::string("/BitsPerComponent 8\n") +
             (colour ? "/ColorSpace /DeviceRGB\n" : "/ColorSpace /DeviceGray\n") + "/Filter /DCTDecode\n";
  }
  image += Format("/Length %ld\n", static_cast<long>(size)) + ">>\nstream\n";

  const std::string* parts[] = {&page_obj, &content, &procset};
  for (int k = 0; k < 3; ++k) {
    // Each offset is noted before its object is written, then moved on by the object's length; the
    // cross-reference table depends on these being exact.
    state->offsets[n + k] = offset;
    if (DWORD e = Write(state->file, *parts[k])) return e;
    offset += static_cast<std::int64_t>(parts[k]->size());
  }
  state->offsets[n + 3] = offset;
  if (DWORD e = Write(state->file, image)) return e;
  if (DWORD e = Write(state->file, data, size)) return e;
  const std::string tail = "\nendstream\nendobj\n";
  if (DWORD e = Write(state->file, tail)) return e;
  offset += static_cast<std::int64_t>(image.size() + size + tail.size());
  // Until the last page is added the file has no page tree or cross-reference table and cannot be
  // read as a PDF.
  if (!last) return 0;

  std::string info = "1 0 obj\n<<\n/Producer (ImvoraLib V1.0)\n/CreationDate (" + NowPdfDate() + ")\n/Creator (" +
                     PdfStringText(creator) + ")\n>>\nendobj\n";
  std::string catalog = "2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj\n";
  std::string kids = "3 0 obj\n<<\n/Type /Pages\n/Kids [";
  // Page p is object 4p, so three pages list 4, 8 and 12.
  for (DWORD p = 1; p <= page; ++p) kids += Format(" %d 0 R ", static_cast<int>(4 * p));
  kids += "]\n" + Format("/Count %d\n", static_cast<int>(page)) + ">>\nendobj\n";
  const std::string* closing[] = {&info, &catalog, &kids};
  for (int k = 0; k < 3; ++k) {
    state->offsets[k + 1] = offset;
    if (DWORD e = Write(state->file, *closing[k])) return e;
    offset += static_cast<std::int64_t>(closing[k]->size());
  }
  const int objects = n + 4;
  // Each entry must be exactly 20 bytes, which is why a blank stands before the line feed. Object
  // 0 heads the list of free entries.
  std::string xref = "xref\n" + Format("0 %d\n", objects) + "0000000000 65535 f \n";
  for (int k = 1; k < objects; ++k) xref += Format("%010lld 00000 n \n", static_cast<long long>(state->offsets[k]));
  // offset has by now passed all objects, so it is the position where the xref section starts.
  xref += "trailer\n<<\n" + Format("/Size %d\n", objects) + "/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n" +
          Format("%lld\n", static_cast<long long>(offset)) + "%%EOF" + "\n";
  DWORD e = Write(state->file, xref);
  FreeOffsets(state);
  return e;
}

// One page of the TIFF: its directory, value block and data appended at the end.
DWORD AddTiffPage(const unsigned char* data, size_t size, bool g4, int sampling, DWORD width, DWORD height, DWORD xdpi,
                  DWORD ydpi, OutputFile* state, bool last) {
  if (!data) return kWriterNoData;
  const bool colour = !g4 && sampling != 400;
  const bool grey = !g4 && !colour;
  // These numbers must match the entries written below: 17 common ones, plus 293 for group 4 or
  // 530 for colour. The offsets that follow are computed from the count.
  const int count = grey ? 17 : 18;
  std::vector<unsigned char> block;
  auto u16 = [&](unsigned v) {
    block.push_back(static_cast<unsigned char>(v));
    block.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto u32 = [&](std::uint64_t v) {
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  std::int64_t p;
  if (state->pageCount == 1) {
    // The file header: byte order mark, 42 and the position of the first directory, which follows
    // directly at 8. The low-byte-first helpers above match this mark.
    block = {'I', 'I'};
    u16(42);
    u32(8);
    p = 8;
  } else {
    // The previous page stored the end of its data as the next directory's position, and that is
    // the file size now. Nothing else may be appended in between.
    p = FileSizeOf(state->file);
    if (p < 0) return 8;
  }
  // A directory is a 2-byte count and 12 bytes per entry. The 28 bytes after it hold the
  // next-directory offset (4), two resolutions (8 each), the bit depths (6) and padding (2). A
  // colour first page has values at 226 and data at 254.
  const std::int64_t values = p + 2 + 12 * count, data_at = values + 28;
  if (data_at + static_cast<std::int64_t>(size) > 0xFFFFFFFFll) return 8;  // past what 32-bit offsets reach
  auto entry = [&](unsigned tag, unsigned type, std::uint32_t n, std::uint64_t value) {
    u16(tag);
    u16(type);
    u32(n);
    u32(value);
  };
  // Two 16-bit values fit into the entry's 4-byte value field, so they are stored in place and not
  // by offset.
  auto pair = [&](unsigned tag, unsigned a, unsigned b) {
    u16(tag);
    u16(3);
    u32(2);
    u16(a);
    u16(b);
  };
  u16(static_cast<unsigned>(count));
  // TIFF requires the entries in ascending order of tag, so a new one has to go in at its place.
  entry(254, 4, 1, 2);
  entry(256, 3, 1, width & 0xFFFF);
  entry(257, 3, 1, height & 0xFFFF);
  // Three 16-bit depths do not fit in the value field, so a colour page points to them behind the
  // two resolutions.
  if (colour) entry(258, 3, 3, static_cast<std::uint64_t>(values + 20));
  else entry(258, 3, 1, g4 ? 1 : 8);
  entry(259, 3, 1, g4 ? 4 : 7);
  // For group 4 zero means white, for grey zero means black, and colour JPEG data is YCbCr.
  entry(262, 3, 1, g4 ? 0 : grey ? 1 : 6);
  entry(266, 3, 1, 1);
  entry(273, 4, 1, static_cast<std::uint64_t>(data_at));
  entry(274, 3, 1, 1);
  entry(277, 3, 1, colour ? 3 : 1);
  // The whole image is one strip, so a single offset and a single byte count describe it.
  entry(278, 4, 1, height);
  entry(279, 4, 1, size);
  entry(282, 5, 1, static_cast<std::uint64_t>(values + 4));
  entry(283, 5, 1, static_cast<std::uint64_t>(values + 12));
  entry(284, 3, 1, 1);
  if (g4) entry(293, 4, 1, 0);
  entry(296, 3, 1, 2);
  pair(297, 0, 0);
  if (colour) sampling == 444 ? pair(530, 1, 1) : pair(530, 2, 2);
  // 0 ends the chain of directories; otherwise the next page's directory is expected right after
  // this page's data.
  u32(last ? 0 : static_cast<std::uint64_t>(data_at + static_cast<std::int64_t>(size)));
  u32(xdpi);
  u32(1);
  u32(ydpi);
  u32(1);
  // Written for the other kinds too, as zeros, so that the value area keeps its 28 bytes and
  // data_at stays right.
  for (int i = 0; i < 3; ++i) u16(colour ? 8 : 0);
  u16(0);
  // This 8 is a writer code, which MapWriterCode turns into 1127.
  if (Write(state->file, block.data(), block.size()) || Write(state->file, data, size)) return 8;
  return 0;
}

// The steps the two exports share once the state has been checked.
template <class AddFn>
DWORD AddPage(HGLOBAL data, DWORD kind, DWORD quality, OutputFile* state, bool last, const char* log_name, AddFn add) {
  // Counted before writing and not taken back on failure.
  ++state->pageCount;
  DWORD r;
  // Kinds 3, 4 and 5 are finished JPEG data with sampling 411, 444 and 400; kind 6 is finished
  // group 4 data. Kind 99 is a DIB that is encoded first, and other kinds give 50.
  if (kind >= 3 && kind <= 5) {
    r = add(Bytes(data), BlockSize(data), false, kind == 3 ? 411 : kind == 4 ? 444 : 400);
  } else if (kind == 6) {
    r = add(Bytes(data), BlockSize(data), true, 0);
  } else if (kind == 99) {
    EncodedPage page;
    r = EncodeDibPage(data, quality, &page);
    if (r == 0) {
      r = add(Bytes(page.block), BlockSize(page.block), page.g4, page.sampling);
      // Freed whether or not the page was written; the DIB itself is already gone by then.
      BlockFree(page.block);
    }
  } else {
    r = 50;
  }
  // The last page closes the file even when adding it failed.
  if (last) CloseOutput(state);
  if (r) {
    LogFailure(log_name, r);
    r = MapWriterCode(r);
  }
  // Set after logging and closing, so the last error agrees with the returned code.
  SetLastError(r);
  return r;
}

// What both exports refuse before a page is counted: 87, or 995 for the aborted-download call.
DWORD CheckPageCall(HGLOBAL data, DWORD kind, DWORD xdpi, DWORD ydpi, OutputFile* state, bool last,
                    std::uint32_t state_kind, bool bad_creator, const char* log_name) {
  // A zero resolution would divide by zero in the page size; it is refused as a bad argument.
  if (!state || state->kind != state_kind || !state->file || (!data && !last) || bad_creator ||
      (data && (xdpi == 0 || ydpi == 0))) {
    // A DIB passed with kind 99 is taken over even when the call is refused. Blocks of other kinds
    // stay with the caller.
    if (kind == 99 && data) GlobalFree(data);
    LogFailure(log_name, ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  // Reached without data only when the last-page flag is set, since the test above refuses the
  // other case. The file is closed as it stands, without closing objects.
  if (!data) {
    CloseOutput(state);
    if (state_kind == 1) FreeOffsets(state);
    LogFailure(log_name, 995);
    return 995;
  }
  return 0;
}

}  // namespace

}  // namespace boxaccess

using namespace boxaccess;

BOXACCESS_API DWORD kvCreatePDFFile(const char* path, int overwrite, OutputFile* state) {
  return OpenOutput(path, overwrite, state, 1, "kvCreatePDFFile - CreateFile");
}

BOXACCESS_API DWORD kvCreateTiffFile(const char* path, int overwrite, OutputFile* state) {
  return OpenOutput(path, overwrite, state, 0, "kvCreateTiffFile - CreateFile");
}

// Height comes before width here but after it in AddPdfPage, so keep the order in mind when
// changing either call. A null or empty creator is refused.
BOXACCESS_API DWORD kvAddPageToPDF(HGLOBAL data, DWORD kind, DWORD xdpi, DWORD ydpi, DWORD height, DWORD width,
                                   DWORD quality, OutputFile* state, int last_page, const char* creator) {
  const char* name = "kvAddPageToPDF ";
  if (DWORD r = CheckPageCall(data, kind, xdpi, ydpi, state, last_page != 0, 1, !creator || !*creator, name)) {
    SetLastError(r);
    return r;
  }
  return AddPage(data, kind, quality, state, last_page != 0, name,
                 [&](const unsigned char* p, size_t n, bool g4, int sampling) {
                   return AddPdfPage(p, n, g4, sampling, width, height, xdpi, ydpi, state, last_page != 0, creator);
                 });
}

BOXACCESS_API DWORD kvAddPageToTiff(HGLOBAL data, DWORD kind, DWORD xdpi, DWORD ydpi, DWORD height, DWORD width,
                                    DWORD quality, OutputFile* state, int last_page) {
  const char* name = "kvAddPageToTiff";
  if (DWORD r = CheckPageCall(data, kind, xdpi, ydpi, state, last_page != 0, 0, false, name)) {
    SetLastError(r);
    return r;
  }
  return AddPage(data, kind, quality, state, last_page != 0, name,
                 [&](const unsigned char* p, size_t n, bool g4, int sampling) {
                   return AddTiffPage(p, n, g4, sampling, width, height, xdpi, ydpi, state, last_page != 0);
                 });
}

// Unlike SaveBmpToJpegOnMem, this leaves the handle with the caller. Data that is already JPEG is
// written unchanged and quality has no effect on it.
BOXACCESS_API DWORD kvSaveBmpToJpeg(HGLOBAL data, const char* path, DWORD quality, int overwrite) {
  if (!data || !path) return ERROR_INVALID_PARAMETER;
  const unsigned char* bytes = BlockData(data);
  size_t size = BlockSize(data);
  std::vector<unsigned char> encoded;
  if (!plat::imaging::IsJpeg(bytes, size)) {
    int r = plat::imaging::EncodeJpeg(data, static_cast<int>(quality), &encoded);
    if (r != plat::imaging::kSuccess) {
      DWORD code = MapImagingResult(r);
      LogFailure(
          r == plat::imaging::kInvalidParameter ? "kvSaveBmpToJpeg - L_ConvertFromDIB" : "kvSaveBmpToJpeg - L_SaveFile",
          code);
      return code;
    }
    // bytes now points into encoded, which must not change until the write is done.
    bytes = encoded.data();
    size = encoded.size();
  }
  HANDLE h = CreateFileW(plat::FromAnsi(path).c_str(), GENERIC_WRITE, 0, nullptr,
                         overwrite ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return encoded.empty() ? 82 : MapImagingResult(-8);
  DWORD e = Write(h, bytes, size);
  CloseHandle(h);
  // Whatever error the write gave, the caller gets 1359.
  return e ? 1359 : 0;
}
