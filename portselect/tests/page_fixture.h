// The port page as the installer calls it: "portselect.dll" loaded by full path from the
// installer's folder, "portlang.dll" and the discovery library ("instdisc.dll": the real one or
// a stand-in) in the Windows directory, as the page loads them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include "plat/codepage.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace porttest {

namespace ui = plat::automation;

using LaunchFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*);

// Ids of the page and its dialogs.
inline constexpr WORD kPage = 1000, kMessage = 1007, kTrouble = 1008;
inline constexpr int kBack = 1000, kNext = 1001, kCancel = 1002, kPath = 1003, kBrowse = 1004, kDevices = 1005,
                     kList = 1006, kLocal = 1007, kCombo = 1008, kTitle = 1039, kSubtitle = 1038;
inline constexpr int kContinue = 1011, kRetry = 1012, kTroubleshoot = 1013, kMessageText = 1024;

inline constexpr const char* kClient = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client";

class PortPageRoot : public mfptest::TestRoot {
 protected:
  // `discovery`: the build installed as "instdisc.dll" ("" for none).
  void Install(const std::string& discovery) {
    page_path_ = mfptest::InstallLibrary("portselect", u"C:\\Program Files\\Setup");
    mfptest::InstallLibrary("portlang", u"C:\\Windows");
    if (!discovery.empty()) mfptest::InstallLibrary(discovery, u"C:\\Windows", u"instdisc.dll");
    if (discovery == "instdisc") mfptest::InstallLibrary("instdisclg", u"C:\\Windows\\System32");
  }
  void TearDown() override {
    if (page_) FreeLibrary(page_);
    page_ = nullptr;
    TestRoot::TearDown();
  }
  std::int32_t Launch(std::int32_t back, std::int32_t cancel, std::int32_t code, const char* caption = "Setup") {
    if (!page_) page_ = LoadLibraryW(page_path_.c_str());
    auto launch = page_ ? reinterpret_cast<LaunchFn>(GetProcAddress(page_, "fnLaunchSelectPort")) : nullptr;
    EXPECT_NE(launch, nullptr);
    return launch ? launch(back, cancel, code, 0, caption) : -99;
  }
  static std::function<void(const std::string&)> Failing() {
    return [](const std::string& why) { ADD_FAILURE() << why; };
  }

  // The stored "PORT" value: type and bytes; nullopt when the key or value is missing.
  struct Stored {
    DWORD type = 0;
    std::u16string text;  // the bytes as UTF-16 units, the terminator included
  };
  static std::optional<Stored> StoredPort() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Korvath SelectPort\\PORT", 0, KEY_READ, &key) != ERROR_SUCCESS)
      return std::nullopt;
    Stored s;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, u"PORT", nullptr, &s.type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
      s.text.assign(size / 2, u'\0');
      rc = RegQueryValueExW(key, u"PORT", nullptr, &s.type, reinterpret_cast<BYTE*>(s.text.data()), &size);
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return s;
  }
  static bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  static void SetText(const std::string& sub, const std::string& name, const std::string& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kClient) + "\\" + sub).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
  }
  // A text of the shipped language library.
  static std::u16string LanguageText(UINT id) {
    HMODULE language = LoadLibraryW(u"C:\\Windows\\portlang.dll");
    WCHAR text[1024] = {};
    const int n = language ? LoadStringW(language, id, text, 1024) : 0;
    if (language) FreeLibrary(language);
    return std::u16string(text, n > 0 ? n : 0);
  }
  static std::filesystem::path Pictures() { return mfptest::PictureDir("portselect"); }

  std::u16string page_path_;
  HMODULE page_ = nullptr;
};

}  // namespace porttest
