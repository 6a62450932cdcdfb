// Shared by the device-query tests: a root with the tester as administrator, registry and
// printer seeds, and a user interface that records what the queries asked of it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <mfptest/printer_builder.h>
#include <mfptest/root.h>

#include "mfpquery/query.h"
#include "mfpquery/resolver.h"
#include "plat/testing/machine.h"
#include "win/winerror.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace querytest {

// Seconds, milliseconds and the day of the week stay zero from the initialisation.
inline SYSTEMTIME Moment(int y, int m, int d, int h = 10, int min = 30) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(min);
  return t;
}

// Creates the key when it is missing. A failed assertion here returns from this helper only; the
// calling test is marked as failed but runs on.
inline void SetText(HKEY root, const std::u16string& path, const std::u16string& name, const std::u16string& value,
                    DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // The size is in bytes and includes the terminator: "abc" is (3 + 1) * 2 = 8.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * 2)));
  RegCloseKey(key);
}

// Ends in a backslash so that a port name can be appended directly.
inline const std::u16string kTcpPorts =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
// The same path the fax discovery stub writes to under HKEY_CURRENT_USER.
inline const std::u16string kMakerKey = u"Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery";
inline const std::u16string kOtherKey = u"Software\\Branholt-vrel\\Branholt-vrel Client\\XQ-DocMon\\PrinterDiscovery";

// A local printer on `port`; a Standard TCP/IP port gets its key with "IPAddress" when given.
inline void AddPrinter(const std::u16string& name, const std::u16string& port, const std::u16string& ip = {}) {
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(name).Port(port).Install());
  // Without an address no port key is written, which is how tests get a printer whose device
  // cannot be located.
  if (!ip.empty()) SetText(HKEY_LOCAL_MACHINE, kTcpPorts + port, u"IPAddress", ip);
}

class QueryRoot : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");
  }
  void TearDown() override {
    // Both hooks are cleared before the root is torn down, so that one set by a test does not
    // carry over into the next.
    mfpq::SetHostResolver({});
    mfpq::SetPrinterEnumerator({});
    TestRoot::TearDown();
  }
};

// Answers the dialogs from scripts and counts the connection messages.
class ScriptedUi : public mfpq::QueryUi {
 public:
  void ShowConnectError() override { ++connect_errors; }
  bool AskDepartmentCode(char* code) override {
    // Recorded before any answer is given, so cancelled dialogs count too and the text is the code
    // that was refused.
    asked_codes.push_back(code);
    if (codes.empty()) return false;
    std::string next = codes.front();
    codes.pop_front();
    // A cancelled code is already off the queue, and the next question gets the next entry. In
    // AskBoxPassword "<cancel>" stays at the front, so every later question is refused as well.
    if (next == "<cancel>") return false;
    // Room for five digits and the terminator; the caller's buffer must hold at least 6 bytes.
    mfpq::CopyText(code, 6, next);
    return true;
  }
  bool AskBoxPassword(const std::string& current, std::string* entered) override {
    asked_passwords.push_back(current);
    if (passwords.empty() || passwords.front() == "<cancel>") return false;
    *entered = passwords.front();
    passwords.pop_front();
    return true;
  }
  int connect_errors = 0;
  std::deque<std::string> codes, passwords;
  std::vector<std::string> asked_codes, asked_passwords;
};

}  // namespace querytest
