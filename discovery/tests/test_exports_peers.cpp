// The five exports of every build: which caller codes open the dialog, the family switches
// and search ranges a code starts with, the exports that only return a constant, the lock
// that keeps a second dialog from opening (also in another process, and after that process
// was killed), and the document monitor's event that closes the dialog at once.
#include "dialog_fixture.h"

#include "code_tables.h"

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

// Calls the exports of each build by library name and checks what they return, which dialogs they
// open and what they leave in the registry. A session without expectations serves as the proof
// that nothing opened, since it reports any dialog it was not told about. Two child processes hold
// named events from outside: one by opening a real dialog, the other by creating the event
// directly. Those events live only as long as some process has a handle to them, which is what the
// tests on locking and closing rest on.
constexpr WORD kDiscoveryDialog = 15010, kSettingsDialog = 15011;
constexpr int kAdvanced = 3, kFold = 204, kFrom = 316, kTo = 320;
const char* const kDocMon = "XQ-DocMon";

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
  // The set becomes the union of these codes and the codes of all builds, so each build is also
  // tried with codes that only another one accepts.
  std::set<int> every_code = {-1, 3, 11, 94, 103, 105};
  for (const FlavourRows& f : kCodeTable)
    for (const CodeRow& r : f.rows) every_code.insert(r.code);

  for (const FlavourRows& f : kCodeTable) {
    for (int code : every_code) {
      SCOPED_TRACE(std::string(f.library) + " code " + std::to_string(code));
      const auto row = std::find_if(f.rows.begin(), f.rows.end(), [&](const CodeRow& r) { return r.code == code; });
      ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
      std::u16string from, to;
      std::string shown, unfolded;
      // For a code the build does not list, no dialog is expected and the export must answer 0.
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
          unfolded = ListedFamilies(s);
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
  // No expectation is queued, so a dialog opened by any of these calls would be reported as a
  // failure.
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
  // The field of 260 bytes includes the terminator, so 259 characters are the longest name that
  // fits. The two refusals run before a dialog is expected, which shows that they open none.
  EXPECT_EQ(DiscoverFax("faxdisc", 95, std::string(260, 'P').c_str()), 0);
  EXPECT_EQ(DiscoverFax("faxdisc", 95, nullptr), 0);
  session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) { d.Cancel(); });
  EXPECT_EQ(DiscoverFax("faxdisc", 95, std::string(259, 'P').c_str()), 1);
}

MFPTEST_CHILD(hold_event) {
  // Holds the named event args[0] until killed; "ready" tells the parent.
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, plat::FromAnsi(args.at(0)).c_str());
  if (!e) return 2;
  // The file is made only once the event exists, so a parent that sees it can rely on the event.
  std::FILE* f = std::fopen(args.at(1).c_str(), "w");
  if (f) std::fclose(f);
  // Never returning keeps the handle open; the event disappears when the process is killed.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

MFPTEST_CHILD(open_dialog) {
  // Opens the printer build's dialog and leaves it open (nothing answers it).
  HMODULE m = LoadLibraryW(u"prndisc.dll");
  auto f = m ? reinterpret_cast<DoNetworkDiscoveryFn>(GetProcAddress(m, "DoNetworkDiscovery")) : nullptr;
  if (!f) return 2;
  // The parent normally kills this process while the call is still waiting. The exit codes tell a
  // library that did not load (2) from a dialog that was refused (3).
  return f(0) == 1 ? 0 : 3;
}

bool EventExists(const char16_t* name) {
  HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, name);
  if (!e) return false;
  // An open handle would itself keep the event alive, and the lock would go on looking held after
  // its owner had gone.
  CloseHandle(e);
  return true;
}

TEST_F(Exports, OneDialogAtATimeAcrossProcesses) {
  mfptest::Child first("open_dialog");
  // Waits up to about 10 seconds (200 times 50 ms) for the child's dialog to take the lock.
  for (int i = 0; i < 200 && !EventExists(u"LaunchLD"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(EventExists(u"LaunchLD"));
  {
    ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
    // The child runs prndisc while these calls use two other builds, so the lock is shared between
    // the libraries.
    EXPECT_EQ(Discover("abdisc", 92), 0);
    EXPECT_EQ(DiscoverFax("faxdisc", 95, "IP_192.0.2.17"), 0);
  }
  first.Kill();
  // The event goes only when the killed process has really ended, so the next attempt must not
  // start before that.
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
  // No dialog is expected, yet the answer is 1: the dialog closes by itself before the session has
  // to answer it.
  EXPECT_EQ(DiscoverFax("prndisc6", 85, "IP_192.0.2.17"), 1);
  EXPECT_TRUE(session.MessageBoxes().empty());
  EXPECT_EQ(Values("XQ-DocMon\\PrinterDiscovery"), before);
  // The dialog's own lock must be released on this path too, or the next dialog would be refused.
  EXPECT_FALSE(EventExists(u"LaunchLD"));
  monitor.Kill();
}

}  // namespace
}  // namespace disctest
