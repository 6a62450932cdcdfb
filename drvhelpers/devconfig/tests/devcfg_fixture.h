// The device configuration tests: a fresh root with the built library installed and loaded by
// name, printers whose driver files carry the discovery stand-in, and records built by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <mfptest/libraries.h>
#include <mfptest/printer_builder.h>
#include <mfptest/root.h>

#include "plat/codepage.h"
#include "plat/testing/machine.h"
#include "win/libloaderapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace devcfgtest {

using Record = std::vector<std::uint8_t>;
using Fields = std::vector<std::pair<std::size_t, std::int32_t>>;

// An 864-byte record as the caller passes it: the name at 0, the family at 376, the rest 0.
inline Record NewRecord(const std::string& printer, std::int32_t family) {
  Record r(864, 0);
  std::memcpy(r.data(), printer.data(), printer.size());
  for (int i = 0; i < 4; ++i) r[376 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(family) >> (8 * i));
  return r;
}
// The same with the given 32-bit fields written little-endian at their offsets.
inline Record RecordWith(const std::string& printer, std::int32_t family, const Fields& fields) {
  Record r = NewRecord(printer, family);
  for (const auto& [offset, value] : fields)
    for (int i = 0; i < 4; ++i) r[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
  return r;
}

// Offset, value pairs of the fields that differ, for a readable failure.
inline std::string Differences(const Record& got, const Record& want) {
  std::string out;
  for (std::size_t i = 0; i + 4 <= got.size() && i + 4 <= want.size(); i += 4) {
    std::int32_t g = 0, w = 0;
    std::memcpy(&g, &got[i], 4);
    std::memcpy(&w, &want[i], 4);
    if (g != w) out += " @" + std::to_string(i) + " got " + std::to_string(g) + " want " + std::to_string(w);
  }
  return out;
}

inline const std::u16string kMakerKey = u"Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery";
inline const std::u16string kTcpPorts =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";

inline void SetText(HKEY root, const std::u16string& path, const std::u16string& name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * 2)));
  RegCloseKey(key);
}

// A text value under HKCU as stored (bytes, terminator included); empty when missing.
inline std::string ReadValue(const std::string& key_path, const std::string& name, DWORD* type = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char data[1024] = {};
  DWORD size = sizeof data, t = 0;
  const LONG r = RegQueryValueExA(key, name.c_str(), nullptr, &t, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return {};
  if (type) *type = t;
  return std::string(data, size);
}

inline bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class DevcfgRoot : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");
    plat::SetMachineSetting("LCID", u"1033");
    mfptest::InstallLibrary("devconfig", u"C:\\Windows\\System32");
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    TestRoot::TearDown();
  }
  template <class F>
  F Entry(const char* name) {
    if (!module_) module_ = LoadLibraryW(u"devconfig.dll");
    EXPECT_NE(module_, nullptr);
    auto f = module_ ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // A local printer on `port` whose driver files carry the discovery stand-in.
  static void AddPrinter(const std::u16string& name, const std::u16string& port, const std::u16string& ip = {}) {
    ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(name)
                                 .Port(port)
                                 .DependentFile(u"prndisc6.dll", mfptest::FileContent::FromHost(
                                                                     mfptest::BuildDir() / "lib" / "prndisc6_stub.so"))
                                 .Install());
    if (!ip.empty()) SetText(HKEY_LOCAL_MACHINE, kTcpPorts + port, u"IPAddress", ip);
  }

  HMODULE module_ = nullptr;
};

}  // namespace devcfgtest
