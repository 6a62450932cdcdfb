// Helpers the drivers' job calls share: code-page conversions cut to a byte limit, resource
// strings, header lines, the submission id, loading a driver file's library for one operation
// and starting a rundll32 entry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "win/windef.h"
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

// Starts the system directory's rundll32 by its full path, without a shell, with
// `command_line` ("rundll32.exe library,entry arguments"), shown normally. The process handle
// when started (the caller waits for it or closes it), else null.
HANDLE StartSystemRundll32(std::u16string command_line);

}  // namespace jobtext

// The submission id ("%lX-%X-%X-%X%X-%X%X%X%X%X%X" of the time and ten draws) into `out`.
int MakeSubmissionId(char* out, std::size_t size);
// Seconds since 1970 from the system clock.
std::uint32_t NowSeconds();
// The text without characters below 0x20 and 0x7F (and without '"' when `quoted`).
std::string PjlSafeText(std::string_view text, bool quoted = false);
// True when the text holds a character below 0x20 or 0x7F.
bool HasControlCharacter(std::u16string_view text);
