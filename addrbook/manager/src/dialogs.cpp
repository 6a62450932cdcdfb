/*
 * Puts ANSI strings on one side and Win32 dialog, help and registry calls on the other. Dialog
 * texts are converted between ANSI and UTF-16 on their way to or from a control, while registry
 * values go through the A calls as they are. A Key opens or creates a path under
 * HKEY_CURRENT_USER, and its handle is then passed to the query and set functions. Those report
 * failure only by their result; OpenSettingsFile and OpenHelp also show a message.
 */
#include "dialogs.h"

#include "device.h"
#include "plat/codepage.h"
#include "win/fileapi.h"
#include "win/htmlhelp.h"
#include "win/winreg.h"
#include "win/winuser.h"
#include "xmlvalue/xmlvalue.h"

namespace abmanager {

void SetControlText(Language& language, HWND dialog, int control, UINT text) {
  std::u16string value = plat::FromAnsi(language.Text(text));
  if (control == 0) SetWindowTextW(dialog, value.c_str());
  else SetDlgItemTextW(dialog, control, value.c_str());
}

std::string ControlAnsi(HWND dialog, int control) {
  // Room for 1023 characters and the terminator; a longer text is cut. Zeroed, so a failed read
  // gives an empty string.
  char16_t buffer[1024] = {};
  GetDlgItemTextW(dialog, control, buffer, 1024);
  return plat::ToAnsi(buffer);
}

void SetControlAnsi(HWND dialog, int control, const std::string& text) {
  SetDlgItemTextW(dialog, control, plat::FromAnsi(text).c_str());
}

bool EmptyIfBlank(HWND dialog, int control) {
  const std::string text = ControlAnsi(dialog, control);
  if (!IsBlankText(text.c_str())) return false;
  SetDlgItemTextW(dialog, control, u"");
  return true;
}

SettingsFile OpenSettingsFile(Language& language) {
  // A missing value counts as 0, so the settings file is used only when the value is there and
  // equals 1.
  if (ReadDword(kSettingsKey, u"UseConfigFile").value_or(0) != 1) return SettingsFile::kOff;
  char16_t folder[MAX_PATH] = {};
  if (GetSystemDirectoryW(folder, MAX_PATH) == 0) {
    language.Show(text::kGeneralError, Box::kErrorModeless);
    return SettingsFile::kFailed;
  }
  if (xmlvalue::OpenXmlFile(std::u16string(folder) + u"\\abviewerset.xml") != 1) {
    language.Show(486, Box::kErrorModeless);
    return SettingsFile::kFailed;
  }
  return SettingsFile::kOpen;
}

HWND OpenHelp(Language& language, DWORD context, bool* box_up, UINT open_failed) {
  char16_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  const std::u16string pattern = std::u16string(folder) + u"\\" + plat::FromAnsi(language.Text(238));
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // Raised before the message and lowered after it, so a handler that runs meanwhile can see
    // that the box is up.
    if (box_up) *box_up = true;
    language.Show(341, Box::kErrorModeless);
    if (box_up) *box_up = false;
    return nullptr;
  }
  FindClose(search);
  // The search gives a bare file name, so the folder goes in front again.
  const std::u16string file = std::u16string(folder) + u"\\" + found.cFileName;
  HWND help = context == 0 ? HtmlHelpW(nullptr, file.c_str(), HH_DISPLAY_TOC, 0)
                           : HtmlHelpW(nullptr, file.c_str(), HH_HELP_CONTEXT, context);
  if (!help && open_failed) language.Show(open_failed, Box::kErrorModeless);
  return help;
}

std::optional<std::string> QueryText(HKEY key, const char* name) {
  char buffer[256] = {};
  // One byte is held back for the terminator written below. Data over 255 bytes makes the query
  // fail, so a long value gives nullopt and is never cut.
  DWORD type = 0, size = sizeof buffer - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  // Registry text may be stored without its terminator: "ab" saved as 2 bytes gets its end at
  // buffer[2].
  buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
  return std::string(buffer);
}

std::optional<std::uint32_t> QueryDword(HKEY key, const char* name) {
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return value;
}

bool SetText(HKEY key, const char* name, const std::string& value) {
  // The size counts the terminator, which REG_SZ data should include.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool SetDword(HKEY key, const char* name, std::uint32_t value) {
  const DWORD v = value;
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
}

Key::~Key() {
  if (h) RegCloseKey(h);
}

// Fails when the key does not exist, where Create makes it. Expects h to be empty.
bool Key::Open(const std::string& path) {
  return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &h) == ERROR_SUCCESS;
}

bool Key::Create(const std::string& path) {
  return RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &h, nullptr) ==
         ERROR_SUCCESS;
}

}  // namespace abmanager
