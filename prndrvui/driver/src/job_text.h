// Helpers the job calls share: code-page conversions cut to a byte limit, resource strings,
// and loading a driver file's library for one operation.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "prndriver/devmode.h"
#include "win/libloaderapi.h"

namespace jobtext {

// `text` in code page `cp`, at most `max_bytes` bytes (cut on a whole character).
std::string ToCodePage(std::u16string_view text, UINT cp, std::size_t max_bytes);
std::u16string FromCodePage(std::string_view text, UINT cp);
// String `id` of `library` (empty when missing).
std::u16string ResourceString(HMODULE library, UINT id);
// Appends `prefix`, `value` and CR LF.
void Line(std::string& text, std::string_view prefix, std::string_view value);
// "@PJL COMMENT KOVD PRINT " `key` "=" `value` CR LF.
void PrintLine(std::string& text, std::string_view key, std::string_view value);
void PrintLine(std::string& text, std::string_view key, long long value);

// A library among the printer's driver files, loaded by its path for one operation and freed
// when the holder goes.
class DriverLibrary {
 public:
  DriverLibrary() = default;
  DriverLibrary(HANDLE printer, std::u16string_view name);
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;
  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  template <typename Fn>
  Fn Export(const char* name) const {
    return module_ ? reinterpret_cast<Fn>(::GetProcAddress(module_, name)) : nullptr;
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace jobtext
