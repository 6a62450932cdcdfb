// The accounting pieces on their own: submission ids, network ports, the department code
// through the device-query library, and the job-monitor hand-off through rundll32.
#include <string>
#include <vector>

#include "job_fixture.h"
#include "plat/testing/automation.h"
#include "win/winuser.h"

namespace {

class JobAccountingTest : public jobtest::JobTest {};

TEST_F(JobAccountingTest, ASubmissionIdIsTheTimeAndTenDraws) {
  char id[260];
  // The fill makes the check of the last byte meaningful: byte 259 turns zero only if the call
  // writes the buffer up to its end.
  std::memset(id, 'x', sizeof id);
  EXPECT_EQ(1, MakeSubmissionId(id, sizeof id));
  EXPECT_STREQ(jobtest::kJobId, id);
  EXPECT_EQ('\0', id[259]);
  // Unscripted, two ids of the same second differ.
  plat::ClearScriptedDraws();
  char a[260], b[260];
  MakeSubmissionId(a, sizeof a);
  MakeSubmissionId(b, sizeof b);
  EXPECT_STRNE(a, b);
  // Nine characters cover the time and its dash, so the two ids can differ only in what follows.
  EXPECT_EQ(0, std::strncmp(a, "4B000000-", 9));
  char tiny[12];
  // A short buffer cuts the id: 12 bytes hold 11 characters and the terminator.
  MakeSubmissionId(tiny, sizeof tiny);
  EXPECT_EQ(11u, std::strlen(tiny));
}

TEST_F(JobAccountingTest, NetworkPorts) {
  // The colon decides for LPT1 and COM2, but it is not the whole rule: USB001 and NulPort have
  // none and still count as local.
  const std::pair<std::u16string, int> cases[] = {
      {u"LPT1:", 0},  {u"LPT1", 1},        {u"COM2:", 0},   {u"COM2", 1},       {u"FILE:", 0},
      {u"USB001", 0}, {u"IP_10.0.0.5", 1}, {u"NulPort", 0}, {u"MyNulPort:", 0}, {u"WSD-1234", 1},
  };
  for (const auto& [port, network] : cases) {
    SCOPED_TRACE(plat::ToUtf8(port));
    jobtest::JobPieces p;
    p.port = port;
    Install(p);
    EXPECT_EQ(network, IsNetworkPort(printer_));
  }
  EXPECT_EQ(0, IsNetworkPort(nullptr));
}

// Lines of the stand-in's log without the loads and frees.
std::vector<std::string> Calls(const std::string& log) {
  std::vector<std::string> calls;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line != "attach" && line != "detach") calls.push_back(line);
  return calls;
}

TEST_F(JobAccountingTest, TheDepartmentCodeGoesToTheDeviceWhenItEnforcesCodes) {
  struct Case {
    const char* name;
    // "dc" answers the enforcement question and "valid" the validity question; text after the
    // colon in "valid=1:54321" is the code that comes back in place of the stored one.
    std::string script;
    std::u16string stored;
    bool result;
    // Compared only when the call succeeds.
    std::u16string code;
    bool asks_validity;
    bool message = false;
  };
  const Case cases[] = {
      {"known", "dc=1 valid=1", u"11111", true, u"11111", true},
      {"typed_again", "dc=1 valid=1:54321", u"11111", true, u"54321", true},
      {"typed_again_malformed", "dc=1 valid=1:12a4", u"11111", false, u"", true, true},
      {"cancelled", "dc=1 valid=0", u"11111", false, u"", true},
      {"unreachable_checks_here", "dc=1 valid=2", u"11111", true, u"11111", true},
      // A code that is not five digits never goes to the device.
      {"malformed_code", "dc=1 valid=1", u"111", false, u"", false, true},
      {"unresolved_address", "dc=1 valid=-1", u"11111", true, u"", true},
      {"not_enforced", "dc=0", u"22222", true, u"22222", false},
      {"no_address_for_the_question", "dc=-1", u"", true, u"", false},
      {"not_enforced_bad_code", "dc=0", u"1234", false, u"", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    ScriptQueries(c.script);
    // The log is compared whole, so lines from the previous case would break the match.
    std::filesystem::remove(query_log_);
    StoreDepartmentCode(c.stored);
    DevmodeBuffer d = BaseDevmode();
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    if (c.message) ui.ExpectMessageBox(u"Department code not valid!", IDOK);
    // Two cases succeed with an empty code, which this value shows was really written and not just
    // left alone.
    std::u16string code = u"junk";
    EXPECT_EQ(c.result, GetJobDepartmentCode(code, printer_, d.Public(), mediator_.get()));
    if (c.result) {
      EXPECT_EQ(c.code, code);
    }
    const std::string log = QueryLog();
    // Enforcement is asked first in each case, even when the stored code turns out malformed.
    std::vector<std::string> want = {"IsDeptCodeEnforced printer= family=1234 handle=1"};
    if (c.asks_validity)
      want.push_back("IsValidDeptCodeBrk printer= family=1234 handle=1 code=" + plat::ToUtf8(c.stored));
    EXPECT_EQ(want, Calls(log));
    // The library is loaded for the operation and freed after it.
    EXPECT_EQ(0u, log.find("attach\n"));
    // "detach\n" is seven characters long, so its last occurrence has to start at size - 7, the
    // very end of the log.
    EXPECT_EQ(log.size() - 7, log.rfind("detach\n"));
  }
}

// The job reads the department-code file as the Others tab shows it: protected or plain, its
// first five characters.
TEST_F(JobAccountingTest, TheJobReadsTheDepartmentCodeFileAsTheOthersTabShowsIt) {
  const struct {
    const char* name;
    std::u16string stored;
    bool protect;
    std::u16string code;
  } cases[] = {
      {"protected", u"24680", true, u"24680"},
      {"protected_longer", u"123456", true, u"12345"},
      {"plain", u"12345", false, u"12345"},
      {"plain_longer", u"9876543", false, u"98765"},
      {"empty", u"", true, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    // With enforcement off the device does not replace the code, so both readers below must give
    // the same text.
    ScriptQueries("dc=0");
    StoreDepartmentCode(c.stored, c.protect);
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    EXPECT_EQ(c.code, ReadStoredDepartmentCode(printer_));
    DevmodeBuffer d = BaseDevmode();
    std::u16string code = u"junk";
    // An empty code passes here, while the four-digit one in the table above is refused.
    EXPECT_TRUE(GetJobDepartmentCode(code, printer_, d.Public(), mediator_.get()));
    EXPECT_EQ(c.code, code);
  }
}

TEST_F(JobAccountingTest, TheJobMonitorRunsThroughRundll32AndIsWaitedFor) {
  Install();
  ::setenv("DEVCONFIG_STUB_SLEEP_MS", "300", 1);
  EXPECT_EQ(1, StartJobMonitor("ID-1", u"JobPrinter", printer_, mediator_.get()));
  // Waited for: the entry had finished when the call returned.
  EXPECT_EQ("monitor show=5 text=JobPrinter,ID-1,1234\nmonitor done\n", MonitorLog());
}

TEST_F(JobAccountingTest, AMonitorCommandLineLongerThanItsBufferStartsNothing) {
  Install();
  WCHAR path[260] = {};
  ASSERT_TRUE(FindDriverFile(printer_, u"devconfig.dll", path, sizeof path));
  // "rundll32.exe " + path + ",YrmMonitorJobA " + name + ",ID,1234": 259 characters fit.
  const std::size_t fixed = 13 + std::u16string(path).size() + 16 + 8;
  // The path depends on where the driver is installed, so the name takes up the rest. With a path
  // of 60 characters, fixed is 97 and the name gets 162.
  const std::u16string fits(259 - fixed, u'n');
  EXPECT_EQ(1, StartJobMonitor("ID", fits, printer_, mediator_.get()));
  EXPECT_NE(std::string::npos, MonitorLog().find("text=" + std::string(fits.size(), 'n') + ",ID,1234\n"));
  std::filesystem::remove(monitor_log_);
  // One character more makes 260: the call returns 0 and starts nothing instead of running a cut
  // command line.
  EXPECT_EQ(0, StartJobMonitor("ID", fits + u"n", printer_, mediator_.get()));
  EXPECT_EQ("", MonitorLog());
}

}  // namespace
