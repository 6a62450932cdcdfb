// The viewer as its callers run it: "abviewer.dll" loaded by name with the shipped language
// library and private database, its main window answered by scripts.
#pragma once

#include <gtest/gtest.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>
#include <mfptest/viewer_script.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "contactdb/records.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "plat/codepage.h"
#include "win/commctrl.h"
#include "win/inifile.h"
#include "win/libloaderapi.h"
#include "win/winerror.h"
#include "win/winreg.h"
#include "win/winuser.h"

namespace viewertest {

namespace ui = plat::automation;
using namespace mfptest::viewer;

using OpenPlain = std::int32_t (*)(const char*, std::int32_t, const char*);
using OpenNew = std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, std::int32_t);
using OpenSuccess = std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, std::int32_t, HWND);

inline std::optional<std::string> UserText(const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  char buffer[512] = {};
  DWORD type = 0, size = sizeof buffer;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return std::nullopt;
  return std::string(buffer, size);
}

inline std::optional<DWORD> UserDword(const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0, type = 0, size = sizeof value;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

// The client key's subkey where the discovery keeps its devices ("Name"/"Address" + n).
inline constexpr const char* kDevices = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer";

inline void SetUserText(const std::string& key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

// The device submenu of the File menu as a person sees it: each entry's text, whether it is
// enabled and whether it carries the mark.
using DeviceEntry = std::tuple<std::u16string, bool, bool>;
inline std::vector<DeviceEntry> DeviceEntries(ui::DialogDriver& d) {
  std::vector<DeviceEntry> out;
  const std::vector<ui::MenuItem> menu = d.Menu();
  for (const auto& it : menu.at(0).items.at(6).items) out.emplace_back(it.text, it.enabled, it.checked);
  return out;
}

// An INI file as parsed sections: each section's name with its keys (trailing blanks dropped,
// as lookups drop them) and values in file order.
using IniLines = std::vector<std::pair<std::string, std::string>>;
using IniSections = std::vector<std::pair<std::string, IniLines>>;

inline IniSections ReadIni(const char16_t* path) {
  IniSections out;
  std::vector<char16_t> names(65536);
  const DWORD n = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), path);
  for (std::size_t at = 0; at < n && names[at];) {
    std::u16string name(names.data() + at);
    at += name.size() + 1;
    std::vector<char16_t> body(65536);
    const DWORD m = GetPrivateProfileSectionW(name.c_str(), body.data(), static_cast<DWORD>(body.size()), path);
    IniLines lines;
    for (std::size_t b = 0; b < m && body[b];) {
      std::u16string line(body.data() + b);
      b += line.size() + 1;
      const std::size_t eq = line.find(u'=');
      std::string key = plat::ToAnsi(line.substr(0, eq));
      while (!key.empty() && key.back() == ' ') key.pop_back();
      lines.emplace_back(std::move(key), eq == std::u16string::npos ? "" : plat::ToAnsi(line.substr(eq + 1)));
    }
    out.emplace_back(plat::ToAnsi(name), std::move(lines));
  }
  return out;
}

// A contact entry of the contact selection file in the order it is written.
inline IniLines ContactEntry(int id, const std::string& book, int image, const std::string& group_name, int group_key,
                             const std::string& db_file) {
  return {{"Contact ID:", std::to_string(id)},
          {"Address Book:", book},
          {"Image:", std::to_string(image)},
          {"Group Name:", group_name},
          {"Group Key:", std::to_string(group_key)},
          {"DB File:", db_file},
          {"Removal Status:", "0"}};
}

// A contact whose name fields (prefix, first and last name, suffix) are full to their last byte
// with the double-byte character 0x8E 0x52 of code page 932, without terminators (an odd last
// byte is 'z'): its composed name is the longest a record can give.
inline contactdb::ContactRecord FullNameFields() {
  contactdb::ContactRecord r{};
  auto fill = [](char* field, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; i += 2) field[i] = '\x8e', field[i + 1] = '\x52';
    if (size % 2) field[size - 1] = 'z';
  };
  fill(r.prefix, sizeof r.prefix);
  fill(r.first_name, sizeof r.first_name);
  fill(r.last_name, sizeof r.last_name);
  fill(r.suffix, sizeof r.suffix);
  return r;
}

// The label of the tree's selected node.
inline std::u16string CaretText(HWND tree) {
  char16_t text[260] = {};
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_TEXT;
  it.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  it.pszText = text;
  it.cchTextMax = 260;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return text;
}

// The labels of the children of the node with item data `data`.
inline std::vector<std::u16string> ChildLabels(HWND tree, LPARAM data) {
  std::vector<std::u16string> out;
  HTREEITEM parent = FindNode(tree, data);
  for (HTREEITEM h = reinterpret_cast<HTREEITEM>(
           SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
       parent && h;
       h = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)))) {
    char16_t text[80] = {};
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT;
    it.hItem = h;
    it.pszText = text;
    it.cchTextMax = 80;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    out.emplace_back(text);
  }
  return out;
}

// Exit (32783), the system menu's Close and the window all usable, as after a device fetch.
inline bool Unlocked(HWND window) {
  return IsWindowEnabled(window) && !(GetMenuState(GetMenu(window), 32783, MF_BYCOMMAND) & MF_GRAYED) &&
         !(GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
}

class ViewerTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"1252");
    for (const char* lib : {"abviewer", "ablang", "contactdb", "abmanager"})
      mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    std::filesystem::create_directories(Host("drive_c/Users/tester/Fax"));
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    module_ = LoadLibraryW(u"abviewer.dll");
    ASSERT_NE(nullptr, module_);
    plain_ = reinterpret_cast<OpenPlain>(GetProcAddress(module_, "OpenAddressViewer"));
    new_ = reinterpret_cast<OpenNew>(GetProcAddress(module_, "OpenAddressViewerNew"));
    success_ = reinterpret_cast<OpenSuccess>(GetProcAddress(module_, "OpenAddressViewerSuccess"));
    ASSERT_TRUE(plain_ && new_ && success_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    TestRoot::TearDown();
  }
  // A file of the user's profile folder, written and read as bytes.
  void WriteUserFile(const char* name, const std::string& bytes) {
    std::ofstream(Host(std::string("drive_c/Users/tester/") + name), std::ios::binary) << bytes;
  }
  std::string ReadUserFile(const char* name) {
    std::ifstream in(Host(std::string("drive_c/Users/tester/") + name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The viewer reads the reading and the name order from the settings file, written with `xml`.
  void UseSettingsFile(const std::string& xml) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility", 0,
                                             nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
    const DWORD one = 1;
    RegSetValueExA(k, "UseConfigFile", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(k);
    std::ofstream(Host("drive_c/Windows/System32/abviewerset.xml")) << xml;
  }
  // The next main window runs `script`, then is closed as a person closes it.
  void ExpectWindow(std::function<void(ui::DialogDriver&)> script = {}) {
    session_.ExpectDialog(kMainWindow, [script](ui::DialogDriver& d) {
      if (script) script(d);
      if (IsWindow(d.hwnd())) ui::Close(d.hwnd());
    });
  }

  static constexpr const char* kResultPath = "C:\\Users\\tester\\Fax\\FaxData";
  HMODULE module_ = nullptr;
  OpenPlain plain_ = nullptr;
  OpenNew new_ = nullptr;
  OpenSuccess success_ = nullptr;
  ui::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

}  // namespace viewertest
