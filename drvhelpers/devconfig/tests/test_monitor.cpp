// The job-monitor hand-off as the driver starts it: the layer's rundll32 as a child process
// running the built library's entry on a command line, with the test's monitor event; and new
// submission ids.
#include <regex>

#include "devcfg_fixture.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace devcfgtest {
namespace {

const std::string kSubmissions = "Software\\Korvath-vrel\\Submissions";
const std::u16string kOtherKey = u"Software\\Branholt-vrel\\Branholt-vrel Client\\XQ-DocMon\\PrinterDiscovery";

class MonitorHandOff : public DevcfgRoot {
 protected:
  void SetUp() override {
    DevcfgRoot::SetUp();
    // "P" has its address in its port; "Q" only a discovered one per firm.
    AddPrinter(u"P", u"IP_127.0.0.5", u"127.0.0.5");
    AddPrinter(u"Q", u"IP_q");
    SetText(HKEY_CURRENT_USER, kMakerKey, u"IP_q", u"10.7.7.7");
    SetText(HKEY_CURRENT_USER, kOtherKey, u"IP_q", u"10.3.3.3");
  }
  void TearDown() override {
    if (event_) CloseHandle(event_);
    DevcfgRoot::TearDown();
  }
  void StartMonitor() { event_ = CreateEventW(nullptr, FALSE, FALSE, u"XQDOCMON_MONITOR_DOCUMENT"); }
  // rundll32 with "<library>,<entry> <text>"; its exit code.
  static DWORD RunEntry(const std::string& text, const std::string& entry = "YrmMonitorJobA") {
    std::u16string line =
        u"rundll32.exe C:\\Windows\\System32\\devconfig.dll," + plat::FromAnsi(entry) + u" " + plat::FromAnsi(text);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      ADD_FAILURE() << "rundll32 did not start";
      return 99;
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
  }
  bool Signalled() { return event_ && WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }
  HANDLE event_ = nullptr;
};

TEST_F(MonitorHandOff, CommandLinesTable) {
  StartMonitor();
  const std::string t259(259, '0'), t260(260, '0');
  struct Case {
    std::string text;
    std::string id;       // the key that is written, empty: nothing is
    std::string printer;  // its "Printer" value
    std::string address;  // its "Address" value
  };
  const std::vector<Case> cases = {
      {"P,ID-1,7", "ID-1", "P", "127.0.0.5"},
      {"P,,ID-2,,,7", "ID-2", "P", "127.0.0.5"},                          // adjacent commas are one separator
      {",P,ID-3,7,", "ID-3", "P", "127.0.0.5"},                           // empty tokens at the ends too
      {"P,ID-4," + t259.substr(0, 258) + "7", "ID-4", "P", "127.0.0.5"},  // 259 characters fit
      {"Q,ID-5,7", "ID-5", "Q", "10.7.7.7"},
      {"Q,ID-6,3", "ID-6", "Q", "10.3.3.3"},  // family 3: the other firm's key
      {"P,ID-7", "", "", ""},                 // two tokens
      {"P,ID-8,7,1", "", "", ""},             // four tokens
      {"P,x,ID-9,7", "", "", ""},             // a comma in the printer name
      {"P,ID-10," + t260, "", "", ""},        // a token over 259 characters, never cut
      {"Unknown,ID-11,7", "", "", ""},        // no printer, no address
      {"P,ID\\12,7", "", "", ""},             // a "\" in the id
      {"P,ID\x01"
       "13,7",
       "", "", ""},  // a control character in the id
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RunEntry(c.text), 0u);
    EXPECT_EQ(Signalled(), !c.id.empty());
    if (c.id.empty()) continue;
    DWORD type = 0;
    EXPECT_EQ(ReadValue(kSubmissions + "\\" + c.id, "Address", &type), c.address + std::string(1, '\0'));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(ReadValue(kSubmissions + "\\" + c.id, "Printer", &type), c.printer + std::string(1, '\0'));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  }
  // Exactly the keys of the handed-over ones: nothing for the refused ids ("ID" or "ID\12").
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSubmissions.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD subkeys = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  EXPECT_EQ(subkeys, 6u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSubmissions + "\\ID"));
}

TEST_F(MonitorHandOff, DecoratedEntryNameRunsTheSameEntry) {
  StartMonitor();
  EXPECT_EQ(RunEntry("P,ID-D,7", "_YrmMonitorJobA@16"), 0u);
  EXPECT_TRUE(Signalled());
  EXPECT_EQ(ReadValue(kSubmissions + "\\ID-D", "Printer"), std::string("P\0", 2));
}

TEST_F(MonitorHandOff, NothingWhenTheMonitorIsNotRunning) {
  EXPECT_EQ(RunEntry("P,ID-N,7"), 0u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSubmissions));
}

TEST_F(MonitorHandOff, SubmissionIdsAreUuidTextCutToTheBuffer) {
  using Fn = std::int32_t (*)(char*, std::int32_t);
  auto get_id = Entry<Fn>("_Z15GetSubmissionIDPci");
  ASSERT_NE(get_id, nullptr);
  char small[10];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(get_id(small, 10), 1);
  EXPECT_EQ(std::strlen(small), 9u);
  EXPECT_TRUE(std::regex_match(small, std::regex("[0-9a-f]{8}-")));

  char whole[40];
  std::memset(whole, 'x', sizeof whole);
  EXPECT_EQ(get_id(whole, 40), 1);
  EXPECT_TRUE(
      std::regex_match(whole, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(std::string(whole + 36, 4), std::string(4, '\0'));  // the whole buffer cleared
  char again[40] = {};
  get_id(again, 40);
  EXPECT_STRNE(again, whole);

  char untouched[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(get_id(untouched, 0), 0);
  EXPECT_EQ(get_id(nullptr, 10), 0);
  EXPECT_EQ(std::string(untouched, 4), "xxxx");
}

}  // namespace
}  // namespace devcfgtest
