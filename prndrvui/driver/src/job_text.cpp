/*
 * Converts text between UTF-16 and code pages, builds CR LF-terminated job lines, and loads a
 * printer's driver library for the lifetime of a DriverLibrary object. Failed conversions, missing
 * strings and missing libraries give empty results instead of errors, so callers test for
 * emptiness.
 */
#include "job_text.h"

#include <vector>

#include "plat/unicode.h"
#include "prndriver/utilities.h"
#include "win/winnls.h"
#include "win/winresource.h"

namespace jobtext {

std::string ToCodePage(std::u16string_view text, UINT cp, std::size_t max_bytes) {
  std::string out;
  for (char16_t c : text) {
    if (c == 0) break;
    char buffer[8];
    WCHAR one = c;
    const int n = ::WideCharToMultiByte(cp, 0, &one, 1, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) continue;
    // Each UTF-16 unit is converted by itself and added whole or not at all. With a limit of 127
    // and 126 bytes written, a two-byte character ends the text at 126.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::u16string FromCodePage(std::string_view text, UINT cp) {
  if (text.empty()) return {};
  std::vector<WCHAR> w(text.size() + 1);
  const int n =
      ::MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), w.data(), static_cast<int>(w.size()));
  return n > 0 ? std::u16string(w.data(), static_cast<std::size_t>(n)) : std::u16string();
}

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
  // The size is passed in bytes, 520 for 260 characters. If the file is not found, module_ stays
  // null and the destructor frees nothing.
  if (!FindDriverFile(printer, n.c_str(), path, sizeof path)) return;
  module_ = ::LoadLibraryW(path);
}

DriverLibrary::~DriverLibrary() {
  if (module_) ::FreeLibrary(module_);
}

}  // namespace jobtext
