// rundll32: runs an entry of a library in a process of its own.
//
//   rundll32.exe <library>,<entry> <text>
//
// The Windows command line is the one CreateProcessW gave (GetCommandLineW: exact text), or,
// started from a Linux shell, argv joined the platform's way. The library is loaded by
// name (LoadLibraryW) and the entry called as
//   void CALLBACK Entry(HWND, HINSTANCE, LPSTR text, int show)
// or, for a name ending in "W" that the library exports, with the text in UTF-16. The text
// is everything after the blank that ends the first argument, unchanged. "#n" names an
// entry by ordinal.
//
// Exit status: 0 when the entry ran, 1 for a bad command line, 2 when the library cannot be
// loaded, 3 when the entry is missing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "loader/builtin_modules.h"
#include "plat/codepage.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"

namespace {

using AnsiEntry = void (*)(HWND, HINSTANCE, LPSTR, int);
using WideEntry = void (*)(HWND, HINSTANCE, LPWSTR, int);
constexpr int kShowDefault = 10;  // SW_SHOWDEFAULT

struct Request {
  std::u16string library;
  std::u16string entry;
  std::u16string text;
};

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Skips the program name, reads the first argument (quotes group, backslashes before a quote
// escape it), splits it at its last comma into library and entry.
bool Parse(std::u16string_view line, Request* r) {
  std::size_t i = 0;
  if (i < line.size() && line[i] == u'"') {
    const auto q = line.find(u'"', 1);
    i = q == std::u16string_view::npos ? line.size() : q + 1;
  }
  while (i < line.size() && !Blank(line[i])) ++i;
  while (i < line.size() && Blank(line[i])) ++i;
  std::u16string first;
  bool quoted = false;
  while (i < line.size() && (quoted || !Blank(line[i]))) {
    const char16_t c = line[i];
    if (c == u'\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == u'\\') ++n, ++i;
      if (i < line.size() && line[i] == u'"') {
        first.append(n / 2, u'\\');
        if (n % 2) {
          first.push_back(u'"');
          ++i;
        }
      } else {
        first.append(n, u'\\');
      }
      continue;
    }
    if (c == u'"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
        first.push_back(u'"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    first.push_back(c);
    ++i;
  }
  if (i < line.size()) r->text = std::u16string(line.substr(i + 1));
  const auto comma = first.rfind(u',');
  if (comma == std::u16string::npos || comma == 0 || comma + 1 == first.size()) return false;
  r->library = first.substr(0, comma);
  r->entry = first.substr(comma + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  plat::SetProgramWindowsPath(plat::SystemDirectory() + u"\\rundll32.exe");
  // The exact Windows command line and show state the starting process gave (CreateProcessW),
  // or, for a start from a Linux shell, the arguments joined the platform's way.
  const std::u16string line(plat::U16View(GetCommandLineW()));
  int show = kShowDefault;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  if (si.dwFlags & STARTF_USESHOWWINDOW) show = si.wShowWindow;
  (void)argc;
  (void)argv;

  Request r;
  if (!Parse(line, &r)) {
    std::fprintf(stderr, "rundll32: expected \"<library>,<entry> [text]\" in: %s\n", plat::ToUtf8(line).c_str());
    return 1;
  }
  HMODULE lib = LoadLibraryW(r.library.c_str());
  if (!lib) {
    std::fprintf(stderr, "rundll32: cannot load %s (error %u)\n", plat::ToUtf8(r.library).c_str(), GetLastError());
    return 2;
  }
  const std::string entry = plat::ToUtf8(r.entry);
  int rc = 0;
  if (entry.size() > 1 && entry[0] == '#' && entry.find_first_not_of("0123456789", 1) == std::string::npos &&
      entry.size() <= 6) {
    const unsigned n = static_cast<unsigned>(std::atoi(entry.c_str() + 1));
    auto fn = n <= 0xFFFF ? reinterpret_cast<AnsiEntry>(GetProcAddress(lib, MAKEINTRESOURCEA(n))) : nullptr;
    std::string text = plat::ToAnsi(r.text);
    if (fn) fn(nullptr, lib, text.data(), show);
    else rc = 3;
  } else if (FARPROC w = entry.back() == 'W' ? GetProcAddress(lib, entry.c_str()) : nullptr) {
    std::u16string text = r.text;
    reinterpret_cast<WideEntry>(w)(nullptr, lib, text.data(), show);
  } else if (FARPROC a = GetProcAddress(lib, entry.c_str())) {
    std::string text = plat::ToAnsi(r.text);
    reinterpret_cast<AnsiEntry>(a)(nullptr, lib, text.data(), show);
  } else {
    rc = 3;
  }
  if (rc == 3) std::fprintf(stderr, "rundll32: %s has no entry %s\n", plat::ToUtf8(r.library).c_str(), entry.c_str());
  FreeLibrary(lib);
  return rc;
}
