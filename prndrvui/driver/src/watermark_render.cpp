// The exchange with the watermark renderer "WM.EXE", one of the driver's files: a 732-byte
// request file in the work folder, one run for the monochrome file and, for colour devices, a
// second run for the colour file. The renderer is started directly (never through a shell)
// with both paths quoted, waited for within a bound and ended when it overruns; the request
// file is removed on every path, and a failed rendering leaves the record naming no file.
#include <atomic>
#include <cstdio>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prndriver/watermark.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/sysinfoapi.h"

namespace {

constexpr int kReadBacks = 100;
std::atomic<DWORD> g_wait_ms{kRendererWaitMs};

std::u16string Hex8(DWORD t) {
  char text[9];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(t));
  return plat::FromUtf8(text);
}

bool WriteRequest(const std::u16string& path, const WatermarkRenderRequest& request, DWORD disposition) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = WriteFile(f, request.bytes.data(), WatermarkRenderRequest::kSize, &done, nullptr) &&
                  done == WatermarkRenderRequest::kSize;
  return CloseHandle(f) && ok;
}

bool ReadRequest(const std::u16string& path, WatermarkRenderRequest* request) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = ReadFile(f, request->bytes.data(), WatermarkRenderRequest::kSize, &done, nullptr) &&
                  done == WatermarkRenderRequest::kSize;
  CloseHandle(f);
  return ok;
}

// One run of the renderer on the request file; true when it ended by itself with exit code 0
// within the bound. A renderer that overruns is ended.
bool RunRenderer(const std::u16string& program, const std::u16string& request) {
  std::u16string line = u"\"" + program + u"\" \"" + request + u"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  bool ended = WaitForSingleObject(process.hProcess, g_wait_ms.load()) == WAIT_OBJECT_0;
  if (!ended) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 5000);
  }
  DWORD code = 1;
  if (ended && !GetExitCodeProcess(process.hProcess, &code)) code = 1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended && code == 0;
}

bool FileExists(const std::u16string& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What a rendering leaves: each path only while its file exists; whatever a failed pass may
// have written is removed first.
void KeepRenderedPaths(WatermarkData r, HANDLE printer, bool first_ok, bool second_ok) {
  if (!first_ok) {
    DeleteRenderedWatermarkFiles(r.bytes(), printer);
    r.SetText(WatermarkData::kFile, WatermarkData::kPathChars, u"", 0);
    r.SetText(WatermarkData::kColorFile, WatermarkData::kPathChars, u"", 0);
    return;
  }
  if (!FileExists(r.File())) r.SetText(WatermarkData::kFile, WatermarkData::kPathChars, u"", 0);
  if (!second_ok || !FileExists(r.ColorFile())) {
    if (!r.ColorFile().empty()) {
      std::vector<BYTE> only(WatermarkData::kSize, 0);
      WatermarkData(only.data()).SetText(WatermarkData::kColorFile, WatermarkData::kPathChars, r.ColorFile(), 259);
      DeleteRenderedWatermarkFiles(only.data(), printer);
    }
    r.SetText(WatermarkData::kColorFile, WatermarkData::kPathChars, u"", 0);
  }
}

}  // namespace

void SetRendererWaitForTesting(DWORD ms) { g_wait_ms = ms ? ms : kRendererWaitMs; }

void WatermarkRenderRequest::SetAnsi(std::size_t offset, std::size_t field, std::u16string_view text) {
  std::memset(bytes.data() + offset, 0, field);
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size();) {
    // One whole character: a surrogate pair stays together.
    std::size_t n = 1;
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      n = 2;
    const std::string piece = plat::ToAnsi(text.substr(i, n));
    if (used + piece.size() > field - 1) break;
    std::memcpy(bytes.data() + offset + used, piece.data(), piece.size());
    used += piece.size();
    i += n;
  }
}

std::u16string WatermarkRenderRequest::Ansi(std::size_t offset, std::size_t field) const {
  std::size_t n = 0;
  while (n < field && bytes[offset + n] != 0) ++n;
  return plat::FromAnsi(std::string_view(reinterpret_cast<const char*>(bytes.data() + offset), n));
}

WatermarkRenderRequest BuildRenderRequest(const std::u16string& printer_name, WatermarkData r, int charset) {
  WatermarkRenderRequest q;
  q.SetAnsi(WatermarkRenderRequest::kPrinterName, 256, printer_name);
  q.SetAnsi(WatermarkRenderRequest::kOutputPath, 256, r.File());
  q.SetAnsi(WatermarkRenderRequest::kCaption, 128, r.Caption());
  q.SetAnsi(WatermarkRenderRequest::kFace, 32, r.Face());
  q.Set<int32_t>(WatermarkRenderRequest::kCharSet, charset);
  q.Set<int32_t>(WatermarkRenderRequest::kOutline, r.Outline() == 1 ? 1 : 0);
  q.Set<int32_t>(WatermarkRenderRequest::kPointSize, r.PointSize());
  int angle = r.Angle() % 3600;
  if (angle < 0) angle += 3600;
  q.Set<int32_t>(WatermarkRenderRequest::kAngle, angle);
  q.Set<uint32_t>(WatermarkRenderRequest::kColor, r.Transparency());
  q.Set<uint32_t>(WatermarkRenderRequest::kBold, r.Get<uint32_t>(WatermarkData::kBold));
  q.Set<uint32_t>(WatermarkRenderRequest::kItalic, r.Get<uint32_t>(WatermarkData::kItalic));
  q.Set<int32_t>(WatermarkRenderRequest::kResolution, r.Resolution());
  q.Set<int32_t>(WatermarkRenderRequest::kRequestMark, 1);
  q.Set<uint32_t>(WatermarkRenderRequest::kRenderOption, r.Get<uint32_t>(WatermarkData::kRenderOption));
  return q;
}

COLORREF TintedWatermarkColor(COLORREF color, COLORREF transparency) {
  const int p = WatermarkPercentOfGrey(transparency);
  COLORREF out = 0;
  for (int shift : {0, 8, 16}) {
    const int c = static_cast<int>((color >> shift) & 0xFF);
    out |= static_cast<COLORREF>((c + (255 - c) * p / 100) & 0xFF) << shift;
  }
  return out;
}

RenderAnswer ReadRenderAnswer(const WatermarkRenderRequest& q) {
  RenderAnswer a;
  a.result = q.Get<int32_t>(WatermarkRenderRequest::kResult);
  a.width = static_cast<uint16_t>(q.Get<uint32_t>(WatermarkRenderRequest::kWidth) & 0xFFFF);
  a.height = static_cast<uint16_t>(q.Get<uint32_t>(WatermarkRenderRequest::kHeight) & 0xFFFF);
  if (q.Get<int32_t>(WatermarkRenderRequest::kFaceReplaced) == 1) a.face = q.Ansi(WatermarkRenderRequest::kFace, 32);
  return a;
}

int RunWatermarkRenderer(UIContext* c, BYTE* bytes, int32_t* renderer_result) {
  if (renderer_result) *renderer_result = 0;
  if (!c || !bytes) return 0;
  WatermarkData r(bytes);
  auto fail = [&] {
    KeepRenderedPaths(r, c->Printer, false, false);
    return 0;
  };
  // 1. The work folder and the file names of this call's tick count.
  WCHAR work[260] = {};
  if (!GetUserWorkFolder(work, c->Printer)) return fail();
  const std::u16string folder(plat::U16View(work));
  const std::u16string tick = Hex8(GetTickCount());
  const std::u16string file = folder + u"\\" + tick + u".WM", color_file = folder + u"\\" + tick + u".CWM";
  // The renderer is told the paths in the ANSI code page: they must come back unchanged and fit.
  if (plat::FromAnsi(plat::ToAnsi(color_file)) != color_file || plat::ToAnsi(color_file).size() > 255) return fail();
  r.SetText(WatermarkData::kFile, WatermarkData::kPathChars, file, 259);
  r.SetText(WatermarkData::kColorFile, WatermarkData::kPathChars, u"", 0);
  // 2. The resolution and the colour flag of the printer's device mode.
  DevmodeBuffer printer_mode;
  const bool own =
      GetCurrentOrDefaultDevmode(c->Printer, printer_mode.Public(), printer_mode.PrivateBytes(), c->Mediator) == 1;
  const ConstPrivateDevmode kept(printer_mode.PrivateBytes());
  const int32_t dpi =
      own || !c->PrivateDevmode ? kept.Resolution() : ConstPrivateDevmode(c->PrivateDevmode).Resolution();
  r.Set<int16_t>(WatermarkData::kResolution, static_cast<int16_t>(dpi));
  const bool colour = kept.ColourModel() == 1;
  // 3. The first pass's request; the face's charset goes to the record too.
  const std::u16string face = r.Face();
  const int charset = GetFontCharset(c->DisplayFonts.get(), face.c_str());
  r.bytes()[WatermarkData::kCharSet] = static_cast<BYTE>(charset);
  WatermarkRenderRequest request = BuildRenderRequest(std::u16string(plat::U16View(c->PrinterName)), r, charset);
  // 4. The request file.
  WCHAR temporary[260] = {};
  if (!GetTempFileNameW(work, u"MWM", 0, temporary)) return fail();
  const std::u16string exchange(plat::U16View(temporary));
  struct Remove {
    const std::u16string& path;
    ~Remove() { DeleteFileW(path.c_str()); }
  } remove{exchange};
  if (!WriteRequest(exchange, request, CREATE_ALWAYS)) return fail();
  // 5. The renderer among the driver's files.
  WCHAR program_path[260] = {};
  if (!FindDriverFile(c->Printer, u"WM.EXE", program_path, sizeof program_path)) return fail();
  const std::u16string program(plat::U16View(program_path));
  // 6. The event named after the request file, which the renderer may set; not waited on.
  std::u16string event_name = exchange.substr(exchange.find_last_of(u'\\') + 1);
  if (event_name.size() > 257) event_name.resize(257);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, event_name.c_str());
  struct CloseEvent {
    HANDLE h;
    ~CloseEvent() {
      if (h) CloseHandle(h);
    }
  } close_event{event};
  if (!RunRenderer(program, exchange)) return fail();
  // 7. The answer, read until both sizes are given (the renderer has ended: a few reads).
  WatermarkRenderRequest answer;
  for (int i = 0; i < kReadBacks; ++i) {
    if (!ReadRequest(exchange, &answer)) return fail();
    if (answer.Get<int32_t>(WatermarkRenderRequest::kWidth) != 0 &&
        answer.Get<int32_t>(WatermarkRenderRequest::kHeight) != 0)
      break;
  }
  // 8, 9. The result, the replaced face and the sizes.
  const RenderAnswer a = ReadRenderAnswer(answer);
  if (a.face) {
    r.SetFace(*a.face);
    const std::u16string replaced = r.Face();
    r.bytes()[WatermarkData::kCharSet] = static_cast<BYTE>(GetFontCharset(c->DisplayFonts.get(), replaced.c_str()));
  }
  r.Set<int32_t>(WatermarkData::kRenderedCx, a.width);
  r.Set<int32_t>(WatermarkData::kRenderedCy, a.height);
  // 10. The colour pass.
  bool second_ok = true;
  if (colour) {
    r.SetText(WatermarkData::kColorFile, WatermarkData::kPathChars, color_file, 259);
    answer.SetAnsi(WatermarkRenderRequest::kOutputPath, 256, color_file);
    answer.Set<uint32_t>(WatermarkRenderRequest::kColor, TintedWatermarkColor(r.Color(), r.Transparency()));
    answer.Set<int32_t>(WatermarkRenderRequest::kWidth, 0);
    answer.Set<int32_t>(WatermarkRenderRequest::kHeight, 0);
    answer.Set<int32_t>(WatermarkRenderRequest::kResult, 0);
    if (!WriteRequest(exchange, answer, OPEN_EXISTING)) return fail();
    second_ok = RunRenderer(program, exchange);
  }
  KeepRenderedPaths(r, c->Printer, true, second_ok);
  if (renderer_result) *renderer_result = a.result;
  return r.File().empty() ? 0 : 1;
}
