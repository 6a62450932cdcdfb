// Memory blocks, the debugger trace, system message texts, the failure log and the three
// result-code tables.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <plat/identity.h>
#include <plat/sysroot.h>
#include <plat/unicode.h>

#include "internal.h"

namespace boxaccess {

namespace {

struct Block {
  std::uint32_t magic = 0xB10CB10C;
  size_t size = 0;
  unsigned char* data = nullptr;
};

Block* AsBlock(HGLOBAL h) {
  auto* b = static_cast<Block*>(h);
  return b && b->magic == 0xB10CB10C ? b : nullptr;
}

std::mutex g_trace_mutex;
std::vector<std::string> g_trace;

}  // namespace

HGLOBAL BlockAlloc(size_t bytes) {
  auto* b = new (std::nothrow) Block;
  if (!b) return nullptr;
  b->data = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
  if (!b->data) {
    delete b;
    return nullptr;
  }
  b->size = bytes;
  return b;
}

bool BlockReAlloc(HGLOBAL h, size_t bytes) {
  Block* b = AsBlock(h);
  if (!b) return false;
  auto* p = static_cast<unsigned char*>(std::realloc(b->data, bytes ? bytes : 1));
  if (!p) return false;
  if (bytes > b->size) std::memset(p + b->size, 0, bytes - b->size);
  b->data = p;
  b->size = bytes;
  return true;
}

unsigned char* BlockData(HGLOBAL h) {
  Block* b = AsBlock(h);
  return b ? b->data : nullptr;
}

size_t BlockSize(HGLOBAL h) {
  Block* b = AsBlock(h);
  return b ? b->size : 0;
}

void BlockFree(HGLOBAL h) {
  Block* b = AsBlock(h);
  if (!b) return;
  std::free(b->data);
  b->magic = 0;
  delete b;
}

void DebugOut(std::string_view text) {
  std::lock_guard lock(g_trace_mutex);
  g_trace.emplace_back(text);
  if (std::getenv("MFP_DEBUG_OUTPUT")) std::fprintf(stderr, "%.*s", static_cast<int>(text.size()), text.data());
}

std::vector<std::string> DebugLines() {
  std::lock_guard lock(g_trace_mutex);
  return g_trace;
}

void ClearDebugLines() {
  std::lock_guard lock(g_trace_mutex);
  g_trace.clear();
}

std::optional<std::string> SystemMessageText(DWORD code) {
  struct Text {
    DWORD code;
    const char* text;
  };
  static const Text kTexts[] = {
      {0, "The operation completed successfully."},
      {1, "Incorrect function."},
      {2, "The system cannot find the file specified."},
      {8, "Not enough memory resources are available to process this command."},
      {11, "An attempt was made to load a program with an incorrect format."},
      {12, "The access code is invalid."},
      {13, "The data is invalid."},
      {20, "The system cannot find the device specified."},
      {29, "The system cannot write to the specified device."},
      {30, "The system cannot read from the specified device."},
      {50, "The request is not supported."},
      {58, "The specified server cannot perform the requested operation."},
      {82, "The directory or file cannot be created."},
      {87, "The parameter is incorrect."},
      {161, "The specified path is invalid."},
      {170, "The requested resource is in use."},
      {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
      {1058, "The service cannot be started, either because it is disabled or because it has no enabled devices "
             "associated with it."},
      {1216, "The format of the specified password is invalid."},
      {1260, "This program is blocked by group policy. For more information, contact your system administrator."},
      {1327, "Account restrictions are preventing this user from signing in. For example: blank passwords aren't "
             "allowed, sign-in times are limited, or a policy restriction has been enforced."},
      {1359, "An internal error occurred."},
      {1460, "This operation returned because the timeout period expired."},
      {1605, "This action is only valid for products that are currently installed."},
      {1630, "Data of this type is not supported."},
      {2250, "This network connection does not exist."},
      {4319, "The device is not ready for use."},
      {4351, "The version of the supplied content information is not supported."},
  };
  for (const Text& t : kTexts)
    if (t.code == code) return std::string(t.text) + "\r\n";
  return std::nullopt;
}

std::optional<std::string> TempFolder() {
  std::u16string windows = plat::ProfileDirectoryOf(plat::ProcessUser()) + u"\\AppData\\Local\\Temp";
  DWORD error = 0;
  auto mapped = plat::MapPath(windows, plat::PathUse::Existing, &error);
  if (!mapped || !std::filesystem::is_directory(mapped->host)) return std::nullopt;
  return mapped->host.string();
}

void LogFailure(std::string_view operation, DWORD code) {
  std::string line = "\n==> " + std::string(operation) + " Failed With ERROR - " + std::to_string(code);
  if (auto text = SystemMessageText(code))
    line += " : " + *text;
  else
    line += " ";
  DebugOut(line);
  auto folder = TempFolder();
  if (!folder) return;
  std::FILE* f = std::fopen((std::filesystem::path(*folder) / "Log_TWAINFD.txt").c_str(), "a");
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fflush(f);
  std::fclose(f);
}

DWORD MapHttpStatus(DWORD status) {
  if (status < 200) return 58;
  if (status < 300) return 0;
  if (status == 400) return 87;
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

DWORD MapDeviceCode(long result) {
  switch (result) {
    case 0: return 0;
    case 1: case 206: return 8;
    case 100: case 202: return 1460;
    case 101: case 204: return 161;
    case 102: return 4351;
    case 201: case 203: case 205: case 207: case 208: case 209: return 170;
    case 210: return 1216;
    case 211: return 20;
    case 214: return 1260;
    default: return 1359;
  }
}

void MapDeviceResult(const std::string& result_text) {
  long result = Number(result_text);
  if (result == 0) return;
  LogFailure("BOX XML RESULT", static_cast<DWORD>(result));
  Raise(MapDeviceCode(result));
}

DWORD MapImagingResult(int result) {
  switch (result) {
    case -1: case -2: case -3: return 8;
    case -4: case -6: case -7: case -14: return 30;
    case -5: return 29;
    case -8: return 82;
    case -9: case -21: case -23: return 87;
    case -10: return 2;
    case -12: case -15: case -16: return 50;
    case -27: return 13;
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
    if (v > 0xFFFFFFFFll) v = 0xFFFFFFFFll;
  }
  if (negative) v = -v;
  return static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}

}  // namespace boxaccess

// The caller's side of the blocks.
BOXACCESS_API LPVOID kvGlobalLock(HGLOBAL block) { return boxaccess::BlockData(block); }
BOXACCESS_API BOOL kvGlobalUnlock(HGLOBAL) { return FALSE; }  // no lock count is kept
BOXACCESS_API HGLOBAL kvGlobalFree(HGLOBAL block) {
  boxaccess::BlockFree(block);
  return nullptr;
}
BOXACCESS_API SIZE_T kvGlobalSize(HGLOBAL block) { return boxaccess::BlockSize(block); }
