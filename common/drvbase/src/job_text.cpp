/*
 * Builds the text that goes with a print job and starts helper processes. Strings pass between
 * UTF-16 and a code page, PJL lines are appended to a string the caller owns, and PjlSafeText
 * strips bytes that would break such a line. DriverLibrary finds a module through FindDriverFile
 * and holds it loaded until destruction, so its handle must not outlive the object.
 */
#include "drvbase/job_text.h"

#include <cstring>
#include <vector>

#include "plat/unicode.h"
#include "drvbase/driver_file.h"
#include "plat/draws.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/sysinfoapi.h"
#include "win/winnls.h"
#include "win/winresource.h"

namespace jobtext {

// Converts one UTF-16 unit at a time so that the byte limit falls between characters: with
// max_bytes 3, two characters of two bytes each yield only the first.
std::string ToCodePage(std::u16string_view text, UINT cp, std::size_t max_bytes) {
  std::string out;
  // The ANSI code page is looked up once for the whole text, not again for each character.
  if (cp == CP_ACP) cp = ::GetACP();
  for (char16_t c : text) {
    if (c == 0) break;
    char buffer[8];
    WCHAR one = c;
    const int n = ::WideCharToMultiByte(cp, 0, &one, 1, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) continue;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// The length is passed explicitly, so the text needs no NUL; empty text returns early because
// MultiByteToWideChar rejects a length of 0.
std::u16string FromCodePage(std::string_view text, UINT cp) {
  if (text.empty()) return {};
  std::vector<WCHAR> w(text.size() + 1);
  const int n =
      ::MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), w.data(), static_cast<int>(w.size()));
  return n > 0 ? std::u16string(w.data(), static_cast<std::size_t>(n)) : std::u16string();
}

// LoadStringW cuts the text to 255 characters plus a NUL; a missing resource and an empty one both
// give an empty string.
std::u16string ResourceString(HMODULE library, UINT id) {
  if (!library) return {};
  WCHAR buffer[256] = {};
  const int n = ::LoadStringW(library, id, buffer, 256);
  return n > 0 ? std::u16string(buffer, static_cast<std::size_t>(n)) : std::u16string();
}

void Line(std::string& text, std::string_view prefix, std::string_view value) {
  text.append(prefix);
  text.append(value);
  text.append("\r\n");
}

void PrintLine(std::string& text, std::string_view key, std::string_view value) {
  text.append("@PJL COMMENT KOVD PRINT ");
  text.append(key);
  text.push_back('=');
  text.append(value);
  text.append("\r\n");
}

void PrintLine(std::string& text, std::string_view key, long long value) {
  PrintLine(text, key, std::to_string(value));
}

DriverLibrary::DriverLibrary(HANDLE printer, std::u16string_view name) {
  if (name.empty()) return;
  std::u16string n(name);
  WCHAR path[260] = {};
  if (!FindDriverFile(printer, n.c_str(), path, sizeof path)) return;
  module_ = ::LoadLibraryW(path);
}

DriverLibrary::~DriverLibrary() {
  if (module_) ::FreeLibrary(module_);
}

// Taken by value because CreateProcessW may write into the command line buffer. The caller must
// close the returned process handle.
HANDLE StartSystemRundll32(std::u16string command_line) {
  WCHAR system[260] = {};
  const UINT n = ::GetSystemDirectoryW(system, 260);
  // A result of 260 or more is the size the call needed, not a length written.
  if (n == 0 || n >= 260) return nullptr;
  const std::u16string program = std::u16string(system, n) + u"\\rundll32.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = 5;  // SW_SHOW
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    return nullptr;
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace jobtext

std::uint32_t NowSeconds() {
  FILETIME ft{};
  ::GetSystemTimeAsFileTime(&ft);
  const std::uint64_t t = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // FILETIME counts 100 ns steps from 1601, so 116444736000000000 becomes 11644473600 seconds and
  // then 0, the start of 1970.
  return static_cast<std::uint32_t>(t / 10000000ull - 11644473600ull);
}

int MakeSubmissionId(char* out, std::size_t size) {
  if (!out || size == 0) return 1;
  // The draws come from the thread's generator, seeded from the system's random source, so
  // jobs started in the same second still get ids of their own.
  const std::uint32_t t = NowSeconds();
  const int a = plat::Draw();
  const int b = plat::Draw();
  int c[8];
  // Each value prints without padding, 5 as "5" and 171 as "AB", so the id's length varies.
  for (int& x : c) x = plat::Draw() & 0xFF;
  std::memset(out, 0, size);
  std::snprintf(out, size, "%lX-%X-%X-%X%X-%X%X%X%X%X%X", static_cast<unsigned long>(t), a, b, c[0], c[1], c[2], c[3],
                c[4], c[5], c[6], c[7]);
  return 1;
}

std::string PjlSafeText(std::string_view text, bool quoted) {
  std::string out;
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20 and be dropped without
    // this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || (quoted && c == '"')) continue;
    out.push_back(c);
  }
  return out;
}

bool HasControlCharacter(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}


