// Small helpers of the main window's handlers: the wait cursor around a handler, a language
// text as a string, and whether a file exists.
#pragma once

#include <string>

#include "language.h"
#include "win/fileapi.h"
#include "win/winuser.h"

namespace abviewer {

// The wait cursor from construction until the object goes.
class WaitCursor {
 public:
  WaitCursor() : previous_(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { ::SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

inline std::string LanguageText(HWND owner, HMODULE lang, UINT id) {
  char text[256] = {};
  LoadLanguageString(owner, lang, id, text, sizeof text);
  return text;
}

inline bool FileExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace abviewer
