// What the manager's settings dialogs share: the language texts of a dialog's controls, the
// settings file switch, help, and the REG_SZ / REG_DWORD values of an open key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "abmanager/frame.h"
#include "win/windef.h"

namespace abmanager {

// One control's text from the language library; `control` 0 is the dialog's title.
struct ControlText {
  int control;
  UINT text;
};
void SetControlText(Language& language, HWND dialog, int control, UINT text);
template <std::size_t N>
void SetControlTexts(Language& language, HWND dialog, const ControlText (&items)[N]) {
  for (const ControlText& item : items) SetControlText(language, dialog, item.control, item.text);
}

// The dialog text of a control as ANSI, and back.
std::string ControlAnsi(HWND dialog, int control);
void SetControlAnsi(HWND dialog, int control, const std::string& text);

// The settings file, when "UseConfigFile" is 1: kOff when it is not used, kOpen when it was
// opened (read it with xmlvalue::GetXmlVal / GetXmlAttrVal), kFailed after text 102 (no system
// directory) or 486 (the file does not open).
enum class SettingsFile { kOff, kOpen, kFailed };
SettingsFile OpenSettingsFile(Language& language);

// Opens the help file (the first match of text 238 in the system directory) at `context`
// (0: its index page); text 341 when none matches, `box_up` (when given) true while it is
// shown; `open_failed` (when not 0) shown when a file matches but its window does not open.
// The help window, or null.
HWND OpenHelp(Language& language, DWORD context, bool* box_up = nullptr, UINT open_failed = 0);

// Values of an open key: REG_SZ up to 255 characters, REG_DWORD.
std::optional<std::string> QueryText(HKEY key, const char* name);
std::optional<std::uint32_t> QueryDword(HKEY key, const char* name);
bool SetText(HKEY key, const char* name, const std::string& value);
bool SetDword(HKEY key, const char* name, std::uint32_t value);

// A registry key closed when it goes.
struct Key {
  HKEY h = nullptr;
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key();
  bool Open(const std::string& path);
  bool Create(const std::string& path);
};

inline constexpr const char* kSettingsKeyA = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";

// True when the text, as the user typed it, is only blanks (then it is emptied in `control`).
bool EmptyIfBlank(HWND dialog, int control);

}  // namespace abmanager
