// The five exports of every build: which caller codes open the dialog, the family switches
// and search ranges a code starts with, the exports that only return a constant, the lock
// that keeps a second dialog from opening (also in another process, and after that process
// was killed), and the document monitor's event that closes the dialog at once.
#include "dialog_fixture.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "afx/afxcmn.h"
#include "win/handleapi.h"
#include "win/synchapi.h"

namespace disctest {
namespace {

constexpr WORD kDiscoveryDialog = 15010, kSettingsDialog = 15011;
constexpr int kAdvanced = 3, kFold = 204, kFamilies = 3017, kFrom = 316, kTo = 320;
const char* const kDocMon = "XQ-DocMon";

struct CodeRow {
  int code;
  const char* switches;  // K Kestrin, B Brackton, D Dravo, U Ustrel Mavo, V Varneth, 9/0/1/2 families 19 to 22
  bool ranges;
};

struct FlavourRows {
  const char* library;
  std::vector<CodeRow> rows;
};

const std::vector<CodeRow> kPrinterRows = {{0, "BK", true},  {6, "K", false},  {7, "B", false},  {8, "D", false},
                                           {13, "D", false}, {15, "U", false}, {24, "V", false}, {84, "9", false},
                                           {85, "0", false}, {93, "9", false}};

const std::vector<FlavourRows> kTable = {
    {"instdisc",
     {{4, "K", true},
      {5, "B", true},
      {12, "D", false},
      {19, "U", false},
      {21, "BKD", false},
      {23, "BKDU", false},
      {28, "V", false},
      {31, "BKDUV", false},
      {88, "K", false},
      {89, "0", false},
      {96, "2", false}}},
    {"twaindisc",
     {{1, "BK", true},
      {9, "BKD", false},
      {16, "BKDU", false},
      {25, "BKDUV", false},  // families 19 and 20 go at the settings dialog's first opening
      {82, "BKDV90", false},
      {91, "BKDV90", false},
      {104, "BKDUV9012", false}}},
    {"abdisc",
     {{2, "BK", true},
      {10, "BKD", false},
      {17, "BKDU", false},
      {26, "BKDUV", false},
      {83, "BKDV90", false},
      {92, "BKDV90", false}}},
    {"faxdisc", {{22, "BKDU", false}, {30, "BKDUV", false}, {87, "BKDV90", false}, {95, "BKDV90", false}}},
    {"prndisc", kPrinterRows},
    {"prndisc6", kPrinterRows},
};

// The family an entry of the settings dialog's list names (its English text).
char LetterOf(const std::u16string& entry) {
  static const std::map<std::u16string, char> letters = {
      {u"Kestrin", 'K'},   {u"Brackton", 'B'},  {u"Dravo", 'D'},     {u"Ustrel Mavo", 'U'}, {u"Varneth", 'V'},
      {u"Family 19", '9'}, {u"Family 20", '0'}, {u"Family 21", '1'}, {u"Family 22", '2'},   {u"HV3310", 'H'}};
  const auto it = letters.find(entry);
  return it == letters.end() ? '?' : it->second;
}

// The families of the settings dialog's list whose entry is checked, in list order.
std::string ListedSwitches(ui::DialogDriver& s) {
  std::string out;
  const std::vector<std::u16string> items = s.Items(kFamilies);
  auto* list = static_cast<CCheckListBox*>(CWnd::FromHandlePermanent(s.Control(kFamilies)));
  for (std::size_t i = 0; i < items.size(); ++i)
    if (list && list->GetCheck(static_cast<int>(i)) == 1) out += LetterOf(items[i]);
  return out;
}

// Only the families of `all` that `on` holds, in the order of `all`.
std::string Among(const std::string& all, const std::string& on) {
  std::string out;
  for (char c : all)
    if (on.find(c) != std::string::npos) out += c;
  return out;
}

class Exports : public DiscoveryRoot {
 protected:
  void SetUp() override {
    DiscoveryRoot::SetUp();
    lab_ = std::make_unique<mfpdevice::Lab>();  // the workstation gets 192.0.2.1/24
  }
  void TearDown() override {
    lab_.reset();
    DiscoveryRoot::TearDown();
  }
  std::unique_ptr<mfpdevice::Lab> lab_;
};

TEST_F(Exports, CallerCodesOpenTheDialogWithTheirSwitchesAndRanges) {
  // IP search off, so that a saved range is kept when it is read at all.
  SetDword(kDocMon, "DoIpDiscovery", 0);
  SetText(kDocMon, "DoIpDiscoveryRangeFrom", "192.0.2.5");
  SetText(kDocMon, "DoIpDiscoveryRangeTo", "192.0.2.9");
  std::set<int> every_code = {-1, 3, 11, 94, 103, 105};
  for (const FlavourRows& f : kTable)
    for (const CodeRow& r : f.rows) every_code.insert(r.code);

  for (const FlavourRows& f : kTable) {
    for (int code : every_code) {
      SCOPED_TRACE(std::string(f.library) + " code " + std::to_string(code));
      const auto row = std::find_if(f.rows.begin(), f.rows.end(), [&](const CodeRow& r) { return r.code == code; });
      ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
      std::u16string from, to;
      std::string shown, unfolded;
      if (row != f.rows.end()) {
        session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
          d.Click(kAdvanced);
          d.Cancel();
        });
        session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& s) {
          from = s.Text(kFrom);
          to = s.Text(kTo);
          s.Click(kFold);
          shown = ListedSwitches(s);
          for (const std::u16string& item : s.Items(kFamilies)) unfolded += LetterOf(item);
          s.Cancel();
        });
      }
      EXPECT_EQ(Discover(f.library, code), row != f.rows.end() ? 1 : 0);
      if (row == f.rows.end()) continue;
      EXPECT_EQ(from, row->ranges ? u"192.0.2.5" : u"192.0.2.0");
      EXPECT_EQ(to, row->ranges ? u"192.0.2.9" : u"192.0.2.255");
      EXPECT_EQ(shown, Among(unfolded, row->switches));
    }
  }
}

TEST_F(Exports, OtherExportsPerBuild) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.library);
    const std::string lib = b.library;
    const bool fax_dialog = lib == "faxdisc" || lib == "prndisc" || lib == "prndisc6";
    if (!fax_dialog) {
      EXPECT_EQ(DiscoverFax(lib, 85, "IP_192.0.2.17"), 0);
    }
    // Only the installer searches silently; here the silent run is covered elsewhere.
    if (lib != "instdisc") {
      EXPECT_EQ(DiscoverSilently(lib, 4), 1);
    }
    auto dv = Fn<DoNetworkDiscoveryDvFn>(lib, "DoNetworkDiscoveryDv");
    ASSERT_NE(dv, nullptr);
    EXPECT_EQ(dv(), 1);
    auto address = Fn<GetPrinterAddressFn>(lib, "GetPrinterAddress");
    ASSERT_NE(address, nullptr);
    const DiscoveryPrinterAddress a = address("IP_192.0.2.17");
    EXPECT_STREQ(a.address, "");
    EXPECT_EQ(a.status, 1);
  }
  EXPECT_TRUE(session.MessageBoxes().empty());
  EXPECT_TRUE(Values("XQ-DocMon\\PrinterDiscovery").empty());
}

TEST_F(Exports, FaxExportRunsAnyCodeWithBracktonAndKestrin) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  std::string folded;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    d.Click(kAdvanced);
    d.Cancel();
  });
  session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& s) {
    folded = ListedSwitches(s);
    s.Cancel();
  });
  EXPECT_EQ(DiscoverFax("prndisc", 92, "IP_192.0.2.17"), 1);
  EXPECT_EQ(folded, "K");
}

TEST_F(Exports, PortNameMustFitItsField) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  EXPECT_EQ(DiscoverFax("faxdisc", 95, std::string(260, 'P').c_str()), 0);
  EXPECT_EQ(DiscoverFax("faxdisc", 95, nullptr), 0);
  session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) { d.Cancel(); });
  EXPECT_EQ(DiscoverFax("faxdisc", 95, std::string(259, 'P').c_str()), 1);
}

MFPTEST_CHILD(hold_event) {
  // Holds the named event args[0] until killed; "ready" tells the parent.
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, plat::FromAnsi(args.at(0)).c_str());
  if (!e) return 2;
  std::FILE* f = std::fopen(args.at(1).c_str(), "w");
  if (f) std::fclose(f);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

MFPTEST_CHILD(open_dialog) {
  // Opens the printer build's dialog and leaves it open (nothing answers it).
  HMODULE m = LoadLibraryW(u"prndisc.dll");
  auto f = m ? reinterpret_cast<DoNetworkDiscoveryFn>(GetProcAddress(m, "DoNetworkDiscovery")) : nullptr;
  if (!f) return 2;
  return f(0) == 1 ? 0 : 3;
}

bool EventExists(const char16_t* name) {
  HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, name);
  if (!e) return false;
  CloseHandle(e);
  return true;
}

TEST_F(Exports, OneDialogAtATimeAcrossProcesses) {
  mfptest::Child first("open_dialog");
  for (int i = 0; i < 200 && !EventExists(u"LaunchLD"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(EventExists(u"LaunchLD"));
  {
    ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
    EXPECT_EQ(Discover("abdisc", 92), 0);
    EXPECT_EQ(DiscoverFax("faxdisc", 95, "IP_192.0.2.17"), 0);
  }
  first.Kill();
  first.Wait();
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) { d.Cancel(); });
  EXPECT_EQ(Discover("abdisc", 92), 1);
}

TEST_F(Exports, DocumentMonitorDiscoveryClosesTheDialogAtOnce) {
  SetText("XQ-DocMon\\PrinterDiscovery", "IP_192.0.2.17", "192.0.2.99");
  const auto before = Values("XQ-DocMon\\PrinterDiscovery");
  const std::string ready = Host("ready").string();
  mfptest::Child monitor("hold_event", {"LaunchND", ready});
  ASSERT_TRUE(mfptest::WaitForFile(ready));
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  EXPECT_EQ(DiscoverFax("prndisc6", 85, "IP_192.0.2.17"), 1);
  EXPECT_TRUE(session.MessageBoxes().empty());
  EXPECT_EQ(Values("XQ-DocMon\\PrinterDiscovery"), before);
  EXPECT_FALSE(EventExists(u"LaunchLD"));
  monitor.Kill();
}

}  // namespace
}  // namespace disctest
