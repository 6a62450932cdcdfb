// Page images: a page or thumbnail as a DIB or as the file's bytes, the colour-order swap, and
// a whole document written through the PDF and TIFF writers.
#include <cstring>
#include <optional>
#include <string>

#include <win/fileapi.h>
#include <win/libloaderapi.h>

#include <pekLibW/pekLibW.h>
#include <plat/codepage.h>
#include <plat/filestream.h>
#include <plat/imaging.h>

#include "export_helpers.h"

namespace boxaccess {

namespace im = plat::imaging;

namespace {

// The value is stored before the event is signalled, so a thread woken by the event reads the new
// percentage. Both pointers are optional: a null word or event is skipped. The pause leaves that
// thread a moment before a following call overwrites the value.
void SetPercentage(DWORD* percentage, HANDLE progress_event, DWORD value) {
  StorePercentage(percentage, value);
  if (progress_event) SetEvent(progress_event);
  Sleep(5);
}

// The box property request with the session id only: the device's protocol version, whose
// major number (after the last 'V') is returned; the reply is released.
long ProtocolMajorVersion(BoxConnection* c) {
  Held held;
  held.reply = BoxProcGet(c, "/StashfoldBox/boxnwGetBoxProperty" + Query().Add("SID", Sid(c)).text);
  if (!held.reply) Raise(GetLastError());
  held.doc = LoadReplyDocument(held.reply);
  if (!held.doc) Raise(ERROR_INVALID_DATA);
  std::string version;
  if (ReadReplyText(*held.doc, "BoxNwLib/Header/Version", &version) != 0) Raise(11);
  DebugOut("\n Stashfold Version ->>> " + version + " \n");
  // The last 'V' is used and Number stops at the first non-digit, so a text ending in "V2.10"
  // gives 2. A text without 'V' gives 0, which callers treat like any other major below 3.
  size_t v = version.rfind('V');
  return v == std::string::npos ? 0 : Number(version.substr(v + 1));
}

// The raster library, loaded by name for one conversion and freed afterwards.
struct RasterLibrary {
  HMODULE module = LoadLibraryW(u"pekLibW.dll");
  ~RasterLibrary() {
    if (module) FreeLibrary(module);
  }
  // A failed load shows up here, on the first lookup, because the constructor does not raise. 126
  // (module not found) stands in when no last error is set, and 127 means the library lacks the
  // named function. Fn must match the real signature, since the cast checks nothing.
  template <class Fn>
  Fn Get(const char* name) {
    if (!module) Raise(GetLastError() ? GetLastError() : 126);
    auto fn = reinterpret_cast<Fn>(GetProcAddress(module, name));
    if (!fn) Raise(127);
    return fn;
  }
};

ImvoraServer ServerRecord(const BoxConnection* c, const PageProperty* page) {
  ImvoraServer s{};
  std::string host(c->host, strnlen(c->host, sizeof c->host));
  // A colon marks an IPv6 literal, which needs brackets before a port can follow it: "fe80::1"
  // becomes "[fe80::1]".
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  CopyField(s.host, host);
  s.port = static_cast<std::uint16_t>(c->currentPort);
  CopyField(s.path, std::string_view(page->imageFilePath, strnlen(page->imageFilePath, sizeof page->imageFilePath)));
  return s;
}

// The decode data must hold its table: "AMBD", a count of 1 to 256 and that many triples.
void CheckDecodeData(HGLOBAL block) {
  const unsigned char* p = BlockData(block);
  size_t n = BlockSize(block);
  // Six bytes come before the table: the four-byte tag and a little-endian count. The size test
  // runs first so the tag and count are never read past the block. A full table of 256 entries
  // needs 6 + 768 = 774 bytes.
  if (n < 6 || std::memcmp(p, "AMBD", 4) != 0) Raise(ERROR_INVALID_DATA);
  unsigned count = p[4] | p[5] << 8;
  if (count < 1 || count > 256 || n < 6 + 3 * static_cast<size_t>(count)) Raise(ERROR_INVALID_DATA);
}

// A conversion by the raster library; null result: its code.
HGLOBAL ConvertWithRasterLibrary(BoxConnection* c, PageProperty* page, DWORD halve, HANDLE abort_event,
                                 HANDLE progress_event, DWORD* percentage, long major) {
  ImvoraServer server = ServerRecord(c, page);
  // A quarter turn exchanges the sides, so most cases below pass height where width is expected
  // and the reverse.
  bool turned = page->rotation == 90 || page->rotation == 270;
  DWORD code = 0;
  HGLOBAL dib = nullptr;
  // Unloads the library on return and on every raise below. The DIB is a global memory block, so
  // it outlives the module.
  RasterLibrary lib;
  auto input = static_cast<std::uint16_t>(page->inputLength);
  switch (page->fileFormatKind) {
    case 2:
      dib = lib.Get<ImvoraCMYKFn>("_ImvoraWConvertCMYK1BitToBmp")(
          &server, input, turned ? page->height : page->width, turned ? page->width : page->height,
          page->horizontalResolution, page->verticalResolution, page->rotation, halve, abort_event, progress_event,
          percentage, 0, 90, page->dataSize, &code, c->sslFlag);
      break;
    case 0: {
      // The decode table is fetched without the abort and progress arguments, so the caller's
      // percentage starts moving only with the raster transfer itself.
      DWORD size = 0;
      HGLOBAL decode =
          HttpGetFile(c->connection, page->decodePath, 0, nullptr, nullptr, nullptr, 0, 0, &size, c->sslFlag);
      if (!decode) Raise(GetLastError());
      // Frees the table on each way out of this case, including a raise from CheckDecodeData or
      // from the lookup of the function.
      struct Free {
        HGLOBAL h;
        ~Free() { BlockFree(h); }
      } free_decode{decode};
      // Must come before the conversion: the library gets a bare pointer with no size, so the
      // table's length can only be checked here.
      CheckDecodeData(decode);
      // The raster needs even sizes; the caller's record shows the lowered values.
      page->height &= ~1u;
      page->width &= ~1u;
      dib = lib.Get<ImvoraAmbFn>("_ImvoraWConvertAmbToBmp")(
          &server, input, BlockData(decode), turned ? page->height : page->width, turned ? page->width : page->height,
          page->horizontalResolution, page->verticalResolution, page->rotation, halve, page->colourKind, abort_event,
          progress_event, percentage, 0, 80, page->dataSize, &code, c->sslFlag);
      break;
    }
    case 1:
      // Major version 2 passes 32 near the end of the argument list; any other version that gets
      // here, including 0 for an unreadable one, passes 16.
      dib = lib.Get<ImvoraBWFn>("_ImvoraWConvertBWRectorToBmp")(
          &server, input, turned ? page->height : page->width, turned ? page->width : page->height,
          page->horizontalResolution, page->verticalResolution, page->rotation, halve, abort_event, progress_event,
          percentage, 0, 80, page->dataSize, major == 2 ? 32 : 16, &code, c->sslFlag);
      break;
    // PageBmp lets only kinds 0, 1, 2, 8 and 9 through, so nothing else lands here. Width and
    // height go in unexchanged, with the rotation passed beside them.
    default:  // 8 and 9
      dib = lib.Get<ImvoraTJPEGFn>("_ImvoraWConvertTJPEGToBmp")(
          &server, input, page->width, page->height, page->horizontalResolution, page->verticalResolution,
          page->colourKind, page->rotation, halve, abort_event, progress_event, percentage, 0, 90, page->dataSize,
          &code, c->sslFlag);
      break;
  }
  if (!dib) Raise(code ? code : ERROR_INVALID_DATA);
  // The caller's record is brought into line with the smaller bitmap. For example 4960 by 7016 at
  // 6000 tenths (600 dpi) becomes 2480 by 3508 at 3000 (300 dpi), the values the PDF and TIFF
  // writers are later given.
  if (halve) {
    page->height /= 2;
    page->width /= 2;
    page->horizontalResolution /= 2;
    page->verticalResolution /= 2;
  }
  return dib;
}

// Every pixel byte of every row inverted (the rows' padding stays as it is).
void InvertDib(HGLOBAL dib) {
  im::DibView v;
  if (!im::ViewDib(dib, &v)) {
    LogFailure("kvBoxGetPageBmp - INVERT", ERROR_INVALID_DATA);
    Raise(ERROR_INVALID_DATA);
  }
  // Bytes that hold pixels, rounded up: a 1-bit row 2481 pixels wide uses 311 bytes of its
  // 312-byte stride. In such a last byte the unused low bits are inverted too.
  size_t bytes = (static_cast<size_t>(v.width) * v.bitCount + 7) / 8;
  for (int y = 0; y < v.height; ++y) {
    unsigned char* row = v.Row(y);
    for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<unsigned char>(~row[i]);
  }
}

// Sole owner of a global block: it is freed when a raise unwinds the scope, unless Take has handed
// it on and cleared the handle.
struct OwnedBlock {
  HGLOBAL h = nullptr;
  ~OwnedBlock() {
    if (h) BlockFree(h);
  }
  HGLOBAL Take() {
    HGLOBAL t = h;
    h = nullptr;
    return t;
  }
};

HGLOBAL PageBmp(BoxConnection* c, PageProperty* page, DWORD halve, HANDLE abort_event, HANDLE progress_event,
                DWORD* percentage) {
  CheckConnection(c);
  if (!page) Raise(ERROR_INVALID_PARAMETER);
  // Each page costs one extra round trip here. It comes before any image transfer, so an
  // unsupported device is refused early, and the number also selects an argument for kind 1.
  long major = ProtocolMajorVersion(c);
  if (major >= 3) {
    DebugOut("\n Higher Major Version is Found..!!! \n");
    Raise(1605);
  }
  OwnedBlock dib;
  DWORD kind = page->fileFormatKind;
  // These kinds are fetched and converted inside the raster library. Kinds 3 to 6 are downloaded
  // here and decoded locally, and they ignore halve.
  if (kind == 0 || kind == 1 || kind == 2 || kind == 8 || kind == 9) {
    dib.h = ConvertWithRasterLibrary(c, page, halve, abort_event, progress_event, percentage, major);
  } else if (kind >= 3 && kind <= 6) {
    OwnedBlock data;
    data.h = HttpGetFile(c->connection, page->imageFilePath, page->dataSize, abort_event, progress_event, percentage, 0,
                         80, nullptr, c->sslFlag);
    if (!data.h) Raise(GetLastError());
    int r;
    if (kind == 6) {
      // Bare G4 data carries no dimensions, so they come from the page record. Resolutions are
      // kept in tenths, hence the division: 6000 means 600 dpi.
      r = im::DecodeG4(BlockData(data.h), BlockSize(data.h), static_cast<int>(page->width),
                       static_cast<int>(page->height), static_cast<int>(page->horizontalResolution / 10),
                       static_cast<int>(page->verticalResolution / 10), &dib.h);
    } else {
      // Done before decoding so that the stream carries the record's resolution. The call may
      // replace data.h; on failure the handle is unchanged and its owner still frees it.
      if (!AddJfifHeader(&data.h, page->horizontalResolution, page->verticalResolution)) {
        LogFailure("GlobalAlloc", 8);
        Raise(8);
      }
      r = im::DecodeJpeg(BlockData(data.h), BlockSize(data.h), &dib.h);
    }
    if (r != im::kSuccess) {
      DWORD code = r == im::kNoMemory ? 8 : MapImagingResult(r);
      LogFailure(kind == 6 ? "kvBoxGetPageBmp MMR" : "kvBoxGetPageBmp - JPEG", code);
      Raise(code);
    }
    // The download took the percentage up to 80; decoding adds the step to 90, and only kind 6
    // goes on to 100.
    SetPercentage(percentage, progress_event, 90);
    SetPercentage(percentage, progress_event, kind == 6 ? 100 : 90);
  } else {
    Raise(ERROR_INVALID_DATA);
  }
  // Works in place on the finished DIB, whichever path made it. If it raises, the owner frees the
  // DIB.
  if (page->colourKind == 2) InvertDib(dib.h);
  DebugOut("kvBoxGetPageBmp Complete...\n");
  return dib.Take();
}

HGLOBAL PageRaw(BoxConnection* c, PageProperty* page, HANDLE abort_event, HANDLE progress_event, DWORD* percentage) {
  CheckConnection(c);
  if (!page) Raise(ERROR_INVALID_PARAMETER);
  // 50 is ERROR_NOT_SUPPORTED: this combination has no raw form to hand out, and it is refused
  // before any request is sent.
  if (page->sourceKind == 1 && page->colourKind == 0) Raise(50);
  {
    Held held;
    // Only the success of this request matters; its reply is not read, and the inner scope
    // releases it before the download starts.
    held.reply = BoxProcGet(c, "/StashfoldBox/boxnwGetBoxProperty" + Query().Add("SID", Sid(c)).text);
    if (!held.reply) Raise(GetLastError());
  }
  OwnedBlock data;
  data.h = HttpGetFile(c->connection, page->imageFilePath, page->dataSize, abort_event, progress_event, percentage, 0,
                       100, nullptr, c->sslFlag);
  if (!data.h) Raise(GetLastError());
  // Only JPEG data gains the header: other bytes would be corrupted by it.
  if ((page->colourKind == 0 || page->colourKind == 1) && im::IsJpeg(BlockData(data.h), BlockSize(data.h)) &&
      !AddJfifHeader(&data.h, page->horizontalResolution, page->verticalResolution)) {
    LogFailure("GlobalAlloc", 8);
    Raise(8);
  }
  DebugOut("kvBoxGetPageRaw Complete...\n");
  return data.Take();
}

// A DIB written as a BMP file: the 14-byte file header, then the DIB's memory.
DWORD SaveBmp(HGLOBAL dib, const char* path) {
  im::DibView v;
  if (!im::ViewDib(dib, &v)) {
    LogFailure("SaveBmp - L_ChangeFromDIB", ERROR_INVALID_DATA);
    return ERROR_INVALID_DATA;
  }
  size_t size = BlockSize(dib);
  unsigned char header[14] = {'B', 'M'};
  // Writes the value low byte first, as the BMP format requires, byte by byte because the fields
  // are not aligned.
  auto put32 = [&](int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  // Offset 2 holds the whole file's size and offset 10 the distance to the pixels. With 40 header
  // bytes and no colour table that distance is 54. The reserved bytes between them stay zero.
  put32(2, static_cast<std::uint32_t>(size + 14));
  put32(10, static_cast<std::uint32_t>(14 + im::DibHeaderBytes(*v.header)));
  HANDLE h = CreateFileW(plat::FromAnsi(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return MapImagingResult(-8);
  DWORD written = 0;
  // The second call overwrites written, so the comparison covers the DIB alone. A short write
  // counts as a failure, reported as 29 (ERROR_WRITE_FAULT).
  BOOL ok = WriteFile(h, header, sizeof header, &written, nullptr) &&
            WriteFile(h, BlockData(dib), static_cast<DWORD>(size), &written, nullptr) && written == size;
  CloseHandle(h);
  return ok ? 0 : 29;
}

// A PDF or TIFF left unfinished by a failed page is closed.
void CloseUnfinished(OutputFile* out) {
  // Every field is reset after its release, so a second call, or one on a record that was never
  // opened, does nothing.
  if (out->file) CloseHandle(out->file);
  out->file = nullptr;
  delete[] out->offsets;
  out->offsets = nullptr;
  out->capacity = 0;
}

}  // namespace

bool AddJfifHeader(HGLOBAL* block, DWORD xres, DWORD yres) {
  const unsigned char* p = BlockData(*block);
  size_t n = BlockSize(*block);
  // In a JFIF stream the name follows the start marker, the APP0 marker and the length, two bytes
  // each, so it begins at byte 6. Such a stream keeps its own densities.
  if (n >= 10 && std::memcmp(p + 6, "JFIF", 4) == 0) return true;
  if (n < 2) return true;
  HGLOBAL grown = BlockAlloc(n + 18);
  if (!grown) return false;
  unsigned char* q = BlockData(grown);
  // Tenths become whole dots per inch, stored high byte first: 6000 gives 600, written as 0x02
  // 0x58.
  DWORD xd = xres / 10, yd = yres / 10;
  // The length field of 16 counts itself but not the two marker bytes, which makes 18 in all. Then
  // come the name with its zero, version 1.2, unit 1 for dots per inch, both densities, and a
  // thumbnail size of 0 by 0.
  const unsigned char app0[18] = {0xFF,
                                  0xE0,
                                  0,
                                  16,
                                  'J',
                                  'F',
                                  'I',
                                  'F',
                                  0,
                                  1,
                                  2,
                                  1,
                                  static_cast<unsigned char>(xd >> 8),
                                  static_cast<unsigned char>(xd),
                                  static_cast<unsigned char>(yd >> 8),
                                  static_cast<unsigned char>(yd),
                                  0,
                                  0};
  // The start marker stays first, the segment fills bytes 2 to 19, and the rest moves up by 18.
  std::memcpy(q, p, 2);
  std::memcpy(q + 2, app0, sizeof app0);
  std::memcpy(q + 20, p + 2, n - 2);
  // The old block goes only after its bytes are copied. Pointers the caller took from BlockData
  // before the call are invalid from here on.
  BlockFree(*block);
  *block = grown;
  return true;
}

}  // namespace boxaccess

using namespace boxaccess;

BOXACCESS_API HGLOBAL kvBoxGetPageBmp(BoxConnection* c, PageProperty* page, DWORD halve, HANDLE abort_event,
                                      HANDLE progress_event, DWORD* percentage) {
  return RunHandle("kvBoxGetPageBmp", [&] { return PageBmp(c, page, halve, abort_event, progress_event, percentage); });
}

BOXACCESS_API HGLOBAL kvBoxGetPageRaw(BoxConnection* c, PageProperty* page, HANDLE abort_event, HANDLE progress_event,
                                      DWORD* percentage) {
  return RunHandle("kvBoxGetPageRaw", [&] { return PageRaw(c, page, abort_event, progress_event, percentage); });
}

BOXACCESS_API HGLOBAL kvBoxGetThumbnailBmp(BoxConnection* c, PageProperty* page) {
  return RunHandle("kvBoxGetThumbnailBmp", [&]() -> HGLOBAL {
    CheckConnection(c);
    if (!page) Raise(ERROR_INVALID_PARAMETER);
    OwnedBlock data;
    data.h = HttpGetFile(c->connection, page->thumbnailPath, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, c->sslFlag);
    if (!data.h) Raise(GetLastError());
    HGLOBAL dib = nullptr;
    int r = im::DecodeJpeg(BlockData(data.h), BlockSize(data.h), &dib);
    if (r != im::kSuccess) Raise(r == im::kNoMemory ? 8 : MapImagingResult(r));
    // A decoder that reports success without a block becomes 1359 (ERROR_INTERNAL_ERROR), so a
    // null handle never leaves here without a code.
    if (!dib) Raise(1359);
    return dib;
  });
}

// Swaps the first and third byte of each pixel in place, so 10 20 30 becomes 30 20 10 and a second
// call restores the original. Row padding is not touched.
BOXACCESS_API DWORD kvBoxChangePixelColorOrder(HGLOBAL dib) {
  im::DibView v;
  bool viewed = im::ViewDib(dib, &v);
  if (viewed && v.bitCount != 24) {
    DebugOut("This Function is only for Color Images ");
    LogFailure("kvBoxChangePixelColorOrder", ERROR_INVALID_DATA);
    return ERROR_INVALID_DATA;
  }
  if (!viewed) {
    SetLastError(MapImagingResult(im::kInvalidParameter));
    return ERROR_INVALID_DATA;
  }
  for (int y = 0; y < v.height; ++y) {
    unsigned char* p = v.Row(y);
    for (int x = 0; x < v.width; ++x) std::swap(p[3 * x], p[3 * x + 2]);
  }
  return 0;
}

BOXACCESS_API DWORD kvBoxDownloadDocument(BoxConnection* c, DownloadRequest* request, HANDLE abort_event,
                                          HANDLE progress_event, DWORD* percentage, const char* creator) {
  if (!request) {
    LogFailure("kvBoxDownloadDocument", ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  // The field may be filled to its last byte with no terminator; the extra zeroed byte supplies
  // one. The output path below is handled the same way.
  char password[sizeof request->password + 1] = {};
  std::memcpy(password, request->password, sizeof request->password);
  int count = 0;
  PageProperty* pages = nullptr;
  HGLOBAL list =
      kvBoxGetPagePropertyList(c, request->box, password, request->folder, request->document, &count, &pages);
  if (!list) return GetLastError();
  request->pageCount = static_cast<std::uint32_t>(count);
  char path[sizeof request->outputPath + 1] = {};
  std::memcpy(path, request->outputPath, sizeof request->outputPath);
  OutputFile out{};
  DWORD result = 0;
  DWORD kind = request->outputKind;
  // A TIFF or PDF is written beside the file and replaces it once its last page is in, so a
  // failed or aborted download leaves the earlier file as it was. Where no file can be made
  // beside it, the writer's own open at the path reports why.
  std::optional<plat::ReplacingFile> whole;
  std::string writer_path = path;
  if (kind >= 2 && kind <= 4) {
    whole.emplace(plat::FromAnsi(path));
    if (whole->Ok()) writer_path = plat::ToAnsi(whole->Temporary());
    else whole.reset();
  }
  for (int i = 0; i < count; ++i) {
    // A copy, because fetching a page may round or halve its sizes; the writers then get the
    // adjusted values while the list keeps the device's.
    PageProperty page = pages[i];
    // Both TIFF kinds write one multi-page file, finished on its last page.
    bool last = i == count - 1;
    HGLOBAL data;
    if (kind == 1 || page.sourceKind == 0 || page.sourceKind == 1) {
      data = kvBoxGetPageBmp(c, &page, request->halve, abort_event, progress_event, percentage);
      // 99 marks the data as a DIB rather than file bytes. The writers receive it as the format,
      // and the release below uses it to decide who owns the block.
      if (data && kind != 1) page.fileFormatKind = 99;
    } else {
      data = kvBoxGetPageRaw(c, &page, abort_event, progress_event, percentage);
    }
    if (!data) {
      // The code is saved before the cleanup calls, which could change the last error, and then
      // put back.
      result = GetLastError();
      CloseUnfinished(&out);
      BlockFree(list);
      SetLastError(result);
      return result;
    }
    DWORD xdpi = page.horizontalResolution / 10, ydpi = page.verticalResolution / 10;
    bool handed = false;  // a writer had the page: it owns a DIB from then on
    switch (kind) {
      case 1: result = SaveBmp(data, path); break;
      case 2:
      case 3:
        // The file is created with the first page only. If that fails, handed stays false and the
        // page's block is freed below.
        if (i == 0 && (result = kvCreateTiffFile(writer_path.c_str(), 1, &out)) != 0) break;
        handed = true;
        result = kvAddPageToTiff(data, page.fileFormatKind, xdpi, ydpi, page.height, page.width, 50, &out, last);
        break;
      case 4:
        if (i == 0 && (result = kvCreatePDFFile(writer_path.c_str(), 1, &out)) != 0) break;
        handed = true;
        result =
            kvAddPageToPDF(data, page.fileFormatKind, xdpi, ydpi, page.height, page.width, 50, &out, last, creator);
        break;
      case 5: result = kvSaveBmpToJpeg(data, path, 50, 1); break;
      default: result = ERROR_INVALID_PARAMETER; break;
    }
    // A DIB given to a writer is the writer's to free, even when the writer failed. Raw file
    // bytes, and blocks that never reached a PDF or TIFF writer, are freed here.
    if (!(handed && page.fileFormatKind == 99)) BlockFree(data);
    if (result != 0 && kind >= 2 && kind <= 4) {
      CloseUnfinished(&out);
      break;
    }
  }
  BlockFree(list);
  // Replaces the earlier file only after every page succeeded. An empty document skips this and
  // leaves the earlier file in place.
  if (result == 0 && whole && count > 0 && !whole->Commit()) result = GetLastError();
  SetLastError(0);
  return result;
}
