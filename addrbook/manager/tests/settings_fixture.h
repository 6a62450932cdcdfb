// The manager's settings dialogs as the viewer runs them: "abmanager.dll" loaded by name and
// one export called, its dialogs answered by scripts.
#pragma once

#include <gtest/gtest.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/libloaderapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace settingstest {

namespace ui = plat::automation;

// Loads the manager library afresh for each test and gives the tests direct access to the
// registry, to prepare values before a dialog runs and to read what it left. The readers answer
// nullopt for a missing key, a missing value or another type, so a test can tell "not there" from
// "empty".
class SettingsDialogs : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // The code page and the libraries are in place before the manager is loaded.
    plat::SetMachineSetting("ACP", u"1252");
    for (const char* lib : {"abmanager", "ablang"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    module_ = LoadLibraryW(u"abmanager.dll");
    ASSERT_NE(nullptr, module_);
  }
  void TearDown() override {
    // Unloaded before the base class takes its root down; null when SetUp could not load it.
    if (module_) FreeLibrary(module_);
    TestRoot::TearDown();
  }
  // `F` is the function pointer type of the export. A missing export fails the test but still
  // returns null, so the caller must not call it unchecked; the pointer is good until TearDown.
  template <typename F>
  F Export(const char* name) {
    auto f = reinterpret_cast<F>(GetProcAddress(module_, name));
    EXPECT_NE(nullptr, f) << name;
    return f;
  }
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as empty.
  std::string ReadHost(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Every database file of the root, as bytes: what a person reading the disk would see.
  std::string RegistryBytes() {
    std::string all;
    // Matches by prefix, so files whose names continue after "registry.db" are included. The order
    // of the files is not fixed: search the result for a piece of text, do not compare it whole.
    for (auto& e : std::filesystem::directory_iterator(root()))
      if (e.path().filename().string().rfind("registry.db", 0) == 0) all += ReadHost(e.path());
    return all;
  }
  static std::optional<std::string> Text(const std::string& key, const char* value) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
    char buffer[512] = {};
    // One byte is held back from a zeroed buffer, so the text is terminated even if stored without
    // its zero. Text over 511 bytes does not fit and reads as nullopt.
    DWORD type = 0, size = sizeof buffer - 1;
    LONG r = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::string(buffer);
  }
  static std::optional<DWORD> Dword(const std::string& key, const char* value) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
    DWORD v = 0, type = 0, size = sizeof v;
    LONG r = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return v;
  }
  static std::optional<std::string> Binary(const std::string& key, const char* value) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
    char buffer[1024] = {};
    DWORD type = 0, size = sizeof buffer;
    LONG r = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || type != REG_BINARY) return std::nullopt;
    // Built with the size, so zero bytes inside a blob survive; an empty value gives an empty
    // string. The limit is 1024 bytes.
    return std::string(buffer, size);
  }
  static void SetBinary(const std::string& key, const char* value, const std::string& bytes) {
    HKEY k = nullptr;
    // Opens the key without creating it, so the test fails if the dialog has not written there
    // yet. SetDwordValue below creates its key, which suits values prepared before the first run.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, &k));
    RegSetValueExA(k, value, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(k);
  }
  static void SetDwordValue(const std::string& key, const char* value, DWORD v) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegSetValueExA(k, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(k);
  }

  HMODULE module_ = nullptr;
};

// Relative to HKEY_CURRENT_USER, the form the helpers above expect for `key`.
inline const std::string kSettingsKey = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";

}  // namespace settingstest
