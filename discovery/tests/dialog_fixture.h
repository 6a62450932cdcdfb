// The six discovery builds as their callers see them: installed with their dialog-and-language
// libraries into the system directory of a fresh root, loaded by name and bound by export
// name, inside a private network (a bridge lab when devices take part).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include "discovery/exports.h"
#include "mfpdevice/netlab.h"
#include "plat/codepage.h"
#include "plat/testing/automation.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"

namespace disctest {

namespace ui = plat::automation;

struct Build {
  const char* library;
  const char* language;
};
// In flavour order: installer, TWAIN, address book, fax, printer, 64-bit printer.
inline const Build kBuilds[] = {{"instdisc", "instdisclg"}, {"twaindisc", "twaindisclg"}, {"abdisc", "abdisclg"},
                                {"faxdisc", "faxdisclg"},   {"prndisc", "prndisclg"},     {"prndisc6", "prndiscl6"}};

inline constexpr const char* kClient = "Software\\Korvath-vrel\\Korvath-vrel Client";

class DiscoveryRoot : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
    for (const Build& b : kBuilds) {
      mfptest::InstallLibrary(b.library, u"C:\\Windows\\System32");
      mfptest::InstallLibrary(b.language, u"C:\\Windows\\System32");
    }
  }
  void TearDown() override {
    for (auto& [name, module] : modules_) FreeLibrary(module);
    modules_.clear();
    TestRoot::TearDown();
  }
  HMODULE Module(const std::string& library) {
    HMODULE& m = modules_[library];
    if (!m) m = LoadLibraryW(plat::FromAnsi(library + ".dll").c_str());
    EXPECT_NE(m, nullptr) << library;
    return m;
  }
  template <class F>
  F Fn(const std::string& library, const char* name) {
    HMODULE m = Module(library);
    auto f = m ? reinterpret_cast<F>(GetProcAddress(m, name)) : nullptr;
    EXPECT_NE(f, nullptr) << library << " " << name;
    return f;
  }
  std::int32_t Discover(const std::string& library, std::int32_t code) {
    auto f = Fn<DoNetworkDiscoveryFn>(library, "DoNetworkDiscovery");
    return f ? f(code) : -1;
  }
  std::int32_t DiscoverFax(const std::string& library, std::int32_t code, const char* port) {
    auto f = Fn<DoNetworkDiscoveryFaxFn>(library, "DoNetworkDiscoveryFax");
    return f ? f(code, port) : -1;
  }
  std::int32_t DiscoverSilently(const std::string& library, std::int32_t code) {
    auto f = Fn<DoNetworkDiscoveryInstallerFn>(library, "DoNetworkDiscoveryInstaller");
    return f ? f(code) : -1;
  }

  // Registry helpers over the ANSI calls, below the client key of the current user.
  static std::string Path(const std::string& sub) { return std::string(kClient) + (sub.empty() ? "" : "\\" + sub); }
  static void MakeKey(const std::string& sub) {
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, Path(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static void SetValue(const std::string& sub, const std::string& name, DWORD type, const void* data, DWORD size) {
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, Path(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static void SetText(const std::string& sub, const std::string& name, const std::string& value) {
    SetValue(sub, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
  }
  static void SetDword(const std::string& sub, const std::string& name, DWORD value) {
    SetValue(sub, name, REG_DWORD, &value, sizeof value);
  }
  // Every value of a key as name → (type, data); empty when the key is missing.
  struct Value {
    DWORD type = 0;
    std::string data;  // the stored bytes
    bool operator==(const Value&) const = default;
  };
  static std::map<std::string, Value> Values(const std::string& sub) {
    std::map<std::string, Value> out;
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Path(sub).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
      char name[512];
      DWORD cch = sizeof name, type = 0;
      BYTE data[2048];
      DWORD size = sizeof data;
      if (RegEnumValueA(k, i, name, &cch, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
      out[std::string(name, cch)] = {type, std::string(reinterpret_cast<char*>(data), size)};
    }
    RegCloseKey(k);
    return out;
  }
  // A REG_SZ as the hand-over stores it: the text with its terminator.
  static Value Sz(const std::string& text) { return {REG_SZ, text + std::string(1, '\0')}; }

  std::map<std::string, HMODULE> modules_;
};

}  // namespace disctest
