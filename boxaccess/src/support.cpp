// Memory blocks, the debugger trace, system message texts, the failure log and the three
// result-code tables.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <win/errhandlingapi.h>
#include <win/fileapi.h>
#include <win/memoryapi.h>

#include <plat/filestream.h>
#include <plat/trace.h>
#include <plat/unicode.h>

#include "internal.h"

namespace boxaccess {

// Supplies zero-filled movable memory blocks, the debugger trace, the failure log and the
// translation of HTTP, device and imaging results to system codes. LogFailure looks up the
// system's text for a code, sends the line to the debugger and appends it to a file in the temp
// folder. MapDeviceResult chains Number, LogFailure and MapDeviceCode, and raises for a non-zero
// result.
HGLOBAL BlockAlloc(size_t bytes) { return GlobalAlloc(GHND, bytes); }

// Bytes gained by growing are not cleared, unlike those from BlockAlloc. On false the old block is
// still there and still has to be freed.
bool BlockReAlloc(HGLOBAL h, size_t bytes) {
  // A block is never shrunk to nothing (that would discard it).
  return GlobalReAlloc(h, bytes ? bytes : 1, GMEM_MOVEABLE) != nullptr;
}

// Take the pointer again after BlockReAlloc, which may move the memory.
unsigned char* BlockData(HGLOBAL h) {
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  GlobalUnlock(h);
  return p;
}

size_t BlockSize(HGLOBAL h) { return GlobalSize(h); }

void BlockFree(HGLOBAL h) { GlobalFree(h); }

// Copied into a string because the view need not end in a zero byte, which the system call relies
// on.
void DebugOut(std::string_view text) { OutputDebugStringA(std::string(text).c_str()); }

std::vector<std::string> DebugLines() {
  std::vector<std::string> lines;
  for (const auto& t : plat::DebugTrace()) lines.push_back(plat::ToUtf8(t));
  return lines;
}

void ClearDebugLines() { plat::ClearDebugTrace(); }

std::optional<std::string> SystemMessageText(DWORD code) {
  char* text = nullptr;
  // The system allocates the text itself, hence LocalFree after copying. Inserts are ignored
  // because no arguments are supplied for them.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (n == 0 || !text) return std::nullopt;
  std::string result(text, n);
  LocalFree(text);
  return result;
}

std::optional<std::u16string> TempFolder() {
  char16_t path[MAX_PATH + 1] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, path);
  // GetTempPathW returns the size it needs when the buffer is too small, so a value above MAX_PATH
  // means that path holds no usable result.
  if (n == 0 || n > MAX_PATH) return std::nullopt;
  std::u16string folder(path, n);
  if (folder.back() != u'\\') folder += u'\\';
  return folder;
}

void LogFailure(std::string_view operation, DWORD code) {
  std::string line = "\n==> " + std::string(operation) + " Failed With ERROR - " + std::to_string(code);
  if (auto text = SystemMessageText(code)) line += " : " + *text;
  else line += " ";
  DebugOut(line);
  // Appended as the C library's "a" mode does, sharing reading and writing; a folder or file
  // that cannot be had leaves the line out. The caller's last error is kept.
  const DWORD saved = GetLastError();
  if (auto folder = TempFolder()) plat::AppendToFile(*folder + u"Log_TWAINFD.txt", line);
  SetLastError(saved);
}

// Single codes are tested before the range that contains them, and this order must stay: 404 gives
// 2 while 403 falls through to 12, and 503 gives 1058 while 500 gives 58.
DWORD MapHttpStatus(DWORD status) {
  if (status < 200) return 58;
  if (status < 300) return 0;
  if (status == 400) return ERROR_INVALID_PARAMETER;
  if (status == 404) return 2;
  if (status == 405) return 50;
  if (status < 500) return 12;
  if (status == 503) {
    DebugOut("\n Backup Restore Mode is ON....!!! \n");
    return 1058;
  }
  if (status < 600) return 58;
  return 12004;
}

// A result not listed, such as 212, becomes 1359.
DWORD MapDeviceCode(long result) {
  switch (result) {
    case 0: return 0;
    case 1:
    case 206: return 8;
    case 100:
    case 202: return 1460;
    case 101:
    case 204: return 161;
    case 102: return 4351;
    case 201:
    case 203:
    case 205:
    case 207:
    case 208:
    case 209: return 170;
    case 210: return 1216;
    case 211: return 20;
    case 214: return 1260;
    default: return 1359;
  }
}

// Returns only for result 0. Otherwise the log gets the device's own number and the caller the
// mapped one: "206" is logged as 206 and raised as 8.
void MapDeviceResult(const std::string& result_text) {
  long result = Number(result_text);
  if (result == 0) return;
  LogFailure("BOX XML RESULT", static_cast<DWORD>(result));
  Raise(MapDeviceCode(result));
}

// Success has no case here and 0 would give 1359, so callers test for it first.
DWORD MapImagingResult(int result) {
  switch (result) {
    case -1:
    case -2:
    case -3: return 8;
    case -4:
    case -6:
    case -7:
    case -14: return 30;
    case -5: return 29;
    case -8: return 82;
    case -9:
    case -21:
    case -23: return ERROR_INVALID_PARAMETER;
    case -10: return 2;
    case -12:
    case -15:
    case -16: return 50;
    case -27: return ERROR_INVALID_DATA;
    default: return 1359;
  }
}

long Number(std::string_view text) {
  // Leading decimal digits as a 32-bit signed value (an optional sign first).
  size_t i = 0;
  bool negative = false;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The cap keeps long digit runs from overflowing: "99999999999" stops at 0xFFFFFFFF, which the
    // return line turns into -1. Callers that want an unsigned value cast it back.
    if (v > 0xFFFFFFFFll) v = 0xFFFFFFFFll;
  }
  if (negative) v = -v;
  return static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}

}  // namespace boxaccess
