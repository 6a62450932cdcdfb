// The fax job header through GuiStartJob of the loaded driver: recipients, options, the
// account and department-code questions (the scriptable device-query stand-in), the
// monitor's command line (the recording device-configuration stand-in), with the clock fixed
// and the draws scripted so that a header is the same text on every run.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "destinations.h"
#include "fax_fixture.h"
#include "mfptest/edge_texts.h"
#include "faxdriver.h"
#include "plat/testing/automation.h"
#include "plat/testing/clock.h"
#include "plat/testing/draws.h"
#include "plat/unicode.h"
#include "win/processenv.h"
#include "win/winuser.h"

namespace {

using fax::RecipientNode;
using faxtest::At;
// kSize is the byte count of a whole device mode here: Defaults allocates exactly this much and
// passes the same number to the conversion as its size.
constexpr std::size_t kSize = 4088, kBlock = 220 + 1820;
constexpr std::int64_t kJobTime = 1258291200;
// One Start uses these draws to build its job id, so a test that compares the headers of several
// runs scripts them again before each run.
const std::vector<int> kDraws = {6699, 13, 1, 171, 0, 16, 255, 2, 48, 4};
// The id follows from the fixed clock and the draws, written in hexadecimal without padding:
// 1258291200 is 4B000000, 6699 is 1A2B, 13 is D, 1 and 171 give 1AB, and 0, 16, 255, 2, 48, 4 give
// 010FF2304. Changing kJobTime or kDraws means changing this text too.
constexpr char kJobId[] = "4B000000-1A2B-D-1AB-010FF2304";

using StartJobFn = int (*)(DEVMODEW*, char*, int*, BYTE*);
using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A test installs a printer, changes the settings through Block(), writes recipients with
// JobRecipients and then calls Start. Installing again replaces the device mode, so settings must
// be made after it.
class FaxJobTest : public faxtest::FaxTest {
 protected:
  void SetUp() override {
    FaxTest::SetUp();
    // The clock takes 100-nanosecond ticks since 1601. Adding 11644473600 seconds moves the 1970
    // epoch back to 1601, and the factor 10000000 turns seconds into ticks.
    plat::SetFixedClock((kJobTime + 11644473600LL) * 10000000LL);
    plat::ScriptDraws(kDraws);
    ::setenv("MFPQUERY_STUB_LOG", Host("mfpquery.log").c_str(), 1);
    ::setenv("DEVCONFIG_STUB_LOG", Host("devconfig.log").c_str(), 1);
    Script("ua=0 dc=0");
  }
  void TearDown() override {
    plat::ClearScriptedDraws();
    plat::ClearFixedClock();
    // The domain variables go as well, so a test that stops early on a failed assertion cannot
    // pass its domain on to the next test's header.
    for (const char* v : {"MFPQUERY_STUB", "MFPQUERY_STUB_LOG", "DEVCONFIG_STUB_LOG", "USERDNSDOMAIN", "USERDOMAIN"})
      ::unsetenv(v);
    FaxTest::TearDown();
  }
  // The text stays in the environment until replaced, so a test may change the device's answers
  // after the printer is installed, as long as it does so before Start.
  static void Script(const std::string& s) { ::setenv("MFPQUERY_STUB", s.c_str(), 1); }
  // The fax printer with the job path's libraries; `query` false leaves out "mfpquery.dll".
  // `monitor` false leaves out "devconfig.dll" (no monitor starts).
  void InstallJobPrinter(std::u16string port = u"IP_10.0.0.7", bool query = true, std::u16string name = u"Fax1",
                         bool monitor = true) {
    faxtest::FaxPieces p;
    p.port = std::move(port);
    p.name = std::move(name);
    mfptest::PrinterBuilder b = faxtest::FaxPrinter(p);
    if (query) b.DependentFile(u"mfpquery.dll", faxtest::Built("mfpquery_stub"));
    b.DependentFile(u"ipquery.dll", faxtest::Built("ipquery"));
    if (monitor) b.DependentFile(u"devconfig.dll", faxtest::Built("devconfig_stub"));
    Install(b);
    // This has to follow Install, because Defaults calls the installed driver with the installed
    // printer's name.
    devmode_ = Defaults();
  }
  std::vector<BYTE> Defaults() {
    std::vector<BYTE> out(kSize, 0);
    LONG size = kSize;
    // With no input device mode the conversion fills the buffer with the printer's defaults. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(Fn<ConvertFn>("DrvConvertDevMode")(name_.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                                   &size, 0));
    return out;
  }
  // The block refers to the bytes inside devmode_, so an assignment through a temporary, such as
  // Block().Resolution() = 1, changes what the next Start hands to the driver.
  fax::FaxSettingsBlock Block() { return fax::FaxSettingsBlock::Of(devmode_.data()); }
  // Asks the same library that is installed with the driver, so the expected SUBMISSIONLOC follows
  // the machine the test runs on instead of a fixed address. The text is copied into the returned
  // string, as the buffer ends with the call.
  std::string Address() {
    HMODULE ip = LoadLibraryW((faxtest::kDriverDir + u"ipquery.dll").c_str());
    char buffer[260] = {};
    reinterpret_cast<int (*)(char*)>(GetProcAddress(ip, "GetIPAddress"))(buffer);
    FreeLibrary(ip);
    return buffer;
  }
  // The code is 1 for a header written, 2 for a buffer too small and -1 for a job refused. The
  // size goes in as the capacity and, with code 2, comes back as the length needed; the header
  // stays empty unless the code is 1.
  struct Result {
    int code;
    int size;
    std::string header;
  };
  Result Start(int capacity = 8192) {
    // Sixteen spare bytes of a value that the header does not use follow the stated capacity; the
    // first of them is checked after the call to catch a write past the end.
    std::vector<char> buffer(static_cast<std::size_t>(capacity) + 16, '\x7F');
    BYTE record[150] = {};
    const WCHAR* name = name_.c_str();
    // The record carries a pointer to the printer name at offset 2, which is not aligned for a
    // pointer, hence the byte copy. The name itself is not copied, so name_ must stay unchanged
    // during the call.
    std::memcpy(record + 2, &name, sizeof name);
    Result r{0, capacity, {}};
    r.code = Fn<StartJobFn>("GuiStartJob")(reinterpret_cast<DEVMODEW*>(devmode_.data()), buffer.data(), &r.size, record);
    // A header may fill the buffer to its last byte with no terminator, as in the retry with
    // exactly the needed length, so the search for the end stops at the capacity.
    if (r.code == 1) r.header.assign(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(capacity)));
    EXPECT_EQ('\x7F', buffer[static_cast<std::size_t>(capacity)]) << "written past the buffer";
    return r;
  }
  // The job lines after the recipients for the fixture's defaults and this machine.
  std::string Tail(const std::string& options = "RESOLUTION=STD\r\n@PJL COMMENT KOVD FAX FAXFILE=0\r\n"
                                                "@PJL COMMENT KOVD FAX ACCESSCODE=\r\n") {
    return "@PJL COMMENT KOVD FAX XQ=5\r\n@PJL COMMENT KOVD FAX " + options +
           "@PJL COMMENT KOVD PRINT VERSIONNUMBER=MFP Fax Fax Driver 1.00\r\n"
           "@PJL COMMENT KOVD PRINT USERLOGIN=tester\r\n"
           "@PJL COMMENT KOVD PRINT TIME=1258291200\r\n"
           "@PJL COMMENT KOVD PRINT SUBMISSIONID=" +
           std::string(kJobId) + "\r\n@PJL COMMENT KOVD PRINT SUBMISSIONLOC=" + Address() +
           "\r\n@PJL COMMENT KOVD PRINT CHARCODE=CP1252\r\n";
  }
  // Each pair is a number or address and whether it is a fax. With `kept` the list goes to the
  // printer's lasting list, otherwise to the job file that the next successful Start removes. An
  // empty list still writes a file.
  void JobRecipients(std::initializer_list<std::pair<std::u16string, bool>> people, bool kept = false) {
    RecipientNode list;
    for (const auto& [who, is_fax] : people) {
      if (is_fax)
        fax::AppendRecipient(list, fax::MakeFaxEntry(u"", who), nullptr);
      else
        fax::AppendRecipient(list, nullptr, fax::MakeMailEntry(u"", who, 1));
    }
    ASSERT_TRUE(kept ? fax::WriteSenderInfo(list, printer_) : fax::WriteSenderInfoAppl(list, printer_));
  }
  std::filesystem::path JobFile() const { return Host("drive_c/Users/tester/Korvath/QTR5040/Fax/SenderInfo_appl"); }
  std::string QueryLog() const { return ReadAll(Host("mfpquery.log")); }
  std::string MonitorLog() const { return ReadAll(Host("devconfig.log")); }
  // The monitor's log once a monitor has ended (at most 5 s).
  std::string WaitForMonitor() const {
    std::string log = MonitorLog();
    // One hundred waits of 50 ms make the 5 seconds. On a timeout the log is returned as it
    // stands, without a failure here, so a caller that needs the monitor must compare the text.
    for (int i = 0; i < 100 && log.find("monitor done") == std::string::npos; ++i) {
      usleep(50000);
      log = MonitorLog();
    }
    return log;
  }
  // The driver gets a pointer to these bytes and may change them: an accepted department code is
  // written back and can be read through Block() after Start.
  std::vector<BYTE> devmode_;
};

TEST_F(FaxJobTest, ALocalPortHeaderListsTheRecipientsAndTheOptionsWithoutDeviceQuestions) {
  InstallJobPrinter(u"LPT1:");
  // The number shows the clean-up: "+49 (30) 1234,5" becomes "49(30)1234-5", losing the plus and
  // the spaces while the comma turns into a hyphen, and M is put in front.
  JobRecipients({{u"+49 (30) 1234,5", true}, {u"fax@example.com", false}});
  const Result r = Start();
  ASSERT_EQ(1, r.code);
  EXPECT_EQ("@PJL COMMENT KOVD PRINT CERTIFIED=0\r\n"
            "@PJL COMMENT KOVD FAX PHONE=M49(30)1234-5;;;OFF\r\n"
            "@PJL COMMENT KOVD IFAX ADR=<fax@example.com>;;;ON\r\n"
            "@PJL COMMENT KOVD PRINT PRINTMODE=FAX&IFAX\r\n"
            "@PJL COMMENT KOVD FAX NUM=1\r\n"
            "@PJL COMMENT KOVD IFAX NUM=1\r\n" +
                Tail(),
            r.header);
  EXPECT_EQ(8192, r.size);
  EXPECT_EQ("", QueryLog());
  EXPECT_FALSE(std::filesystem::exists(JobFile()));  // consumed by the job
  EXPECT_EQ("", MonitorLog());                      // no monitor on a local port
}

// The format is an index into the test's list of format names and has an effect only with as_file;
// the stamp likewise only with send_time. The lines hold the expected resolution and FAXFILE text,
// and the test adds the lines that depend on those two switches.
struct OptionCase {
  const char* what;
  std::uint16_t resolution;
  std::uint32_t as_file;
  std::uint16_t format;
  std::uint16_t send_time;
  std::u16string stamp;
  std::string lines;
};

TEST_F(FaxJobTest, OptionLinesFollowTheFaxSettings) {
  InstallJobPrinter(u"USB001");
  const OptionCase cases[] = {
      {"standard", 0, 0, 0, 0, u"", "RESOLUTION=STD\r\n@PJL COMMENT KOVD FAX FAXFILE=0\r\n"},
      {"fine, format without file", 1, 0, 3, 0, u"", "RESOLUTION=FINE\r\n@PJL COMMENT KOVD FAX FAXFILE=0\r\n"},
      {"super fine as multi-page TIFF", 2, 1, 0, 0, u"",
       "RESOLUTION=SFINE\r\n@PJL COMMENT KOVD FAX FAXFILE=1\r\n"},
      {"ultra fine as secure PDF, scheduled", 3, 1, 3, 1, u"20261215 0930",
       "RESOLUTION=UFINE\r\n@PJL COMMENT KOVD FAX FAXFILE=1\r\n"},
      {"single-page TIFF", 0, 1, 1, 0, u"", "RESOLUTION=STD\r\n@PJL COMMENT KOVD FAX FAXFILE=1\r\n"},
      {"PDF, stamp without send time", 0, 1, 2, 0, u"20261215 0930",
       "RESOLUTION=STD\r\n@PJL COMMENT KOVD FAX FAXFILE=1\r\n"},
  };
  // The order must match the numbers of the file format setting: 0 is MTIFF and 3 is SPDF.
  const char* formats[] = {"MTIFF", "STIFF", "PDF", "SPDF"};
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    plat::ScriptDraws(kDraws);
    Block().Resolution() = c.resolution;
    Block().SendAsFile() = c.as_file;
    Block().FileFormat() = c.format;
    Block().SendTime() = c.send_time;
    Block().ScheduledTime().Set(c.stamp);
    JobRecipients({{u"1", true}, {u"2", true}});
    const Result r = Start();
    ASSERT_EQ(1, r.code);
    std::string options = c.lines + "@PJL COMMENT KOVD FAX ACCESSCODE=\r\n";
    // Format 3 with as_file 0 yields no FILEFORMAT line, which shows that a leftover format is
    // ignored. In the same way a stamp with send_time 0 yields no SCHEDULETIME line.
    if (c.as_file) options += std::string("@PJL COMMENT KOVD FAX FILEFORMAT=") + formats[c.format] + "\r\n";
    if (c.send_time) options += "@PJL COMMENT KOVD PRINT SCHEDULETIME=" + plat::ToUtf8(c.stamp) + "\r\n";
    EXPECT_EQ("@PJL COMMENT KOVD PRINT CERTIFIED=0\r\n"
              "@PJL COMMENT KOVD FAX PHONE=M1;;;OFF\r\n@PJL COMMENT KOVD FAX PHONE=M2;;;OFF\r\n"
              "@PJL COMMENT KOVD PRINT PRINTMODE=FAX\r\n@PJL COMMENT KOVD FAX NUM=2\r\n"
              "@PJL COMMENT KOVD IFAX NUM=0\r\n" +
                  Tail(options),
              r.header);
  }
}

TEST_F(FaxJobTest, AShortBufferConsumesNothingAndTheRetryKeepsTheDocumentsRecipients) {
  InstallJobPrinter();
  JobRecipients({{u"555 0100", true}});
  // The kept list holds a different recipient on purpose: had the short call used up the job file,
  // the retry would fall back to this address and the PHONE check would fail.
  JobRecipients({{u"kept@example.com", false}}, true);
  const Result whole = Start();
  ASSERT_EQ(1, whole.code);
  const int length = static_cast<int>(whole.header.size());
  // The first job's monitor must have finished before its log is deleted below, or its late lines
  // would be counted against the short call.
  WaitForMonitor();
  // Again, from the same job file and the same draws, one byte short.
  JobRecipients({{u"555 0100", true}});
  std::filesystem::remove(Host("devconfig.log"));
  plat::ScriptDraws(kDraws);
  const Result short_one = Start(length - 1);
  EXPECT_EQ(2, short_one.code);
  EXPECT_EQ(length, short_one.size);
  EXPECT_TRUE(std::filesystem::exists(JobFile()));
  EXPECT_EQ("", MonitorLog());
  plat::ScriptDraws(kDraws);
  // The capacity equals the reported length with nothing added, so the size the driver asks for is
  // enough for the header without a terminator.
  const Result retry = Start(length);
  ASSERT_EQ(1, retry.code);
  EXPECT_EQ(whole.header, retry.header);
  EXPECT_NE(std::string::npos, retry.header.find("PHONE=M5550100;;;OFF"));
  EXPECT_FALSE(std::filesystem::exists(JobFile()));
  // Exactly one monitor, not waited for: its line may come a moment later.
  const std::string log = WaitForMonitor();
  EXPECT_EQ("monitor show=5 text=Fax1," + std::string(kJobId) + ",7\nmonitor done\n", log);
}

TEST_F(FaxJobTest, WithoutRecipientsTheJobFailsWithItsMessage) {
  InstallJobPrinter(u"LPT1:");
  // A box that no expectation covers is reported as a failure. The two expectations serve the two
  // failing calls, so the third call, which finds the kept list, must show no box.
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectMessageBox(u"No recipient", [](HWND box) {
    EXPECT_TRUE(plat::automation::SavePicture(box, mfptest::PictureDir("faxui") / "message-1512.png"));
    EXPECT_EQ(u"Fax Warning", plat::automation::ReadText(box));
    return IDOK;
  });
  ui.ExpectMessageBox(u"No recipient", IDOK);
  EXPECT_EQ(-1, Start().code);  // no files at all
  JobRecipients({});             // a job file holding only its mark
  EXPECT_EQ(-1, Start().code);
  // The empty job file is used up although the job fails, which lets the kept list serve the next
  // call.
  EXPECT_FALSE(std::filesystem::exists(JobFile()));
  JobRecipients({{u"kept@example.com", false}}, true);
  const Result r = Start();  // the kept list serves when the document has no job file
  ASSERT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.header.find("IFAX ADR=<kept@example.com>;;;ON\r\n@PJL COMMENT KOVD PRINT PRINTMODE=IFAX"));
}

// The result is Start's code, and code_line matters only when that is 1. `message` tells whether
// the "five digits" box must appear; a user's cancel ends the job with -1 but without the box.
struct CodeCase {
  const char* what;
  bool query_library;
  std::string script;
  std::u16string code;
  int result;
  std::string code_line;  // the ACCESSCODE value sent
  bool message;
};

TEST_F(FaxJobTest, NetworkPortsAskTheDeviceAboutAccountsAndDepartmentCodes) {
  const CodeCase cases[] = {
      {"accounts enforced", true, "ua=1", u"12", 1, "12", false},
      {"device replaces the code", true, "ua=0 dc=1 valid=1:54321", u"11111", 1, "54321", false},
      {"user cancels the code", true, "ua=0 dc=1 valid=0", u"11111", -1, "", false},
      {"device silent: local check passes", true, "ua=0 dc=1 valid=2", u"00000", 1, "00000", false},
      {"device silent: local check refuses", true, "ua=0 dc=1 valid=2", u"12a45", -1, "", true},
      {"codes not enforced: local check", true, "ua=0 dc=0", u"1234", -1, "", true},
      {"no library: 1234 refused", false, "", u"1234", -1, "", true},
      {"no library: empty passes", false, "", u"", 1, "", false},
      {"no library: 12345 passes", false, "", u"12345", 1, "12345", false},
  };
  int printer = 0;
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a printer name of its own, Fax1, Fax2 and so on. Leaving out the monitor
    // library means no monitor can outlast a case.
    InstallJobPrinter(u"IP_10.0.0.7", c.query_library, u"Fax" + plat::FromUtf8(std::to_string(++printer)), false);
    Script(c.script);
    // The log starts empty for each case, so the question found at the end was asked during this
    // very job.
    std::filesystem::remove(Host("mfpquery.log"));
    plat::ScriptDraws(kDraws);
    Block().AccessCode().Set(c.code);
    JobRecipients({{u"1", true}});
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    if (c.message)
      ui.ExpectMessageBox(u"five digits", [](HWND box) {
        EXPECT_TRUE(plat::automation::SavePicture(box, mfptest::PictureDir("faxui") / "message-1506.png"));
        return IDOK;
      });
    const Result r = Start();
    EXPECT_EQ(c.result, r.code);
    if (r.code == 1) {
      EXPECT_NE(std::string::npos, r.header.find("ACCESSCODE=" + c.code_line + "\r\n")) << r.header;
      // The code sent is also stored in the device mode: with the device answering 1:54321, the
      // setting 11111 reads 54321 afterwards.
      EXPECT_EQ(plat::FromUtf8(c.code_line), Block().AccessCode().Get());
    }
    if (c.query_library) EXPECT_NE(std::string::npos, QueryLog().find("IsUserAccountenforced printer= family=7 handle=1"));
  }
}

TEST_F(FaxJobTest, ACertifiedUserOnAnAccountDeviceSendsTheDomainAndTextsLoseLineBreaks) {
  SetEnvironmentVariableW(u"USERDNSDOMAIN", u"corp.example");
  InstallJobPrinter();
  Script("ua=1");
  // The line break and the space are dropped from the number, so the text joins the PHONE value as
  // M1@PJLX instead of starting a header line of its own.
  JobRecipients({{u"1\r\n@PJL X", true}});
  const Result r = Start();
  // Cleared before the first assertion, which could otherwise leave the test with the variable
  // still set.
  SetEnvironmentVariableW(u"USERDNSDOMAIN", nullptr);
  ASSERT_EQ(1, r.code);
  EXPECT_EQ(0u, r.header.find("@PJL COMMENT KOVD PRINT CERTIFIED=1\r\n@PJL COMMENT KOVD PRINT DOMAINNAME=corp.example\r\n"
                              "@PJL COMMENT KOVD FAX PHONE=M1@PJLX;;;OFF\r\n"))
      << r.header;
  WaitForMonitor();  // the monitor ends before the test's system root goes
}

// Texts longer than their fields and double-byte texts of the ANSI code page 932: each header
// value is cut at a whole character within its byte limit.
TEST_F(FaxJobTest, LongAndDoubleByteTextsAreCutAtWholeCharactersOfTheAnsiCodePage) {
  plat::SetMachineSetting("LCID", u"1041");  // Japanese: code page 932
  InstallJobPrinter(u"LPT1:");
  const std::u16string a20(20, u'\u3042');   // "a" of the syllabary, two bytes each
  const std::u16string ka20(20, u'\uFF71');  // half-width katakana, one byte each
  RecipientNode list;
  // The 65,536 digits come out as 128. The twenty two-byte characters would take 40 bytes and are
  // cut to ten, 20 bytes, while the twenty one-byte katakana fill the same 20 bytes and stay
  // whole.
  fax::AppendRecipient(list, fax::MakeFaxEntry(u"", std::u16string(65536, u'1'), a20, ka20), nullptr);
  // These 192 characters take 384 bytes in code page 932; 96 of them, 192 bytes, remain.
  fax::AppendRecipient(list, nullptr, fax::MakeMailEntry(u"", std::u16string(192, u'\u3042')));
  ASSERT_TRUE(fax::WriteSenderInfoAppl(list, printer_));
  Block().SendTime() = 1;
  Block().ScheduledTime().Set(std::u16string(1024, u'9'));
  const Result r = Start(65536);
  ASSERT_EQ(1, r.code);
  std::string a10, a96;
  // 82 A0 is the code page 932 form of U+3042, so each round adds one whole character.
  for (int i = 0; i < 10; ++i) a10 += "\x82\xA0";
  for (int i = 0; i < 96; ++i) a96 += "\x82\xA0";
  EXPECT_NE(std::string::npos,
            r.header.find("PHONE=M" + std::string(128, '1') + ";" + a10 + ";" + std::string(20, '\xB1') + ";OFF\r\n"));
  EXPECT_NE(std::string::npos, r.header.find("IFAX ADR=<" + a96 + ">;;;OFF\r\n"));
  EXPECT_NE(std::string::npos, r.header.find("SCHEDULETIME=" + std::string(255, '9') + "\r\n"));
  EXPECT_NE(std::string::npos, r.header.find("CHARCODE=CP932\r\n"));
}

TEST_F(FaxJobTest, APrinterNamedWithTheNullAddressGetsItsHeaderButNoMonitor) {
  // The port is the same network port that starts a monitor in other tests, so the address in the
  // name is what makes the difference.
  InstallJobPrinter(u"IP_10.0.0.7", true, u"Fax 000.000.000.000");
  JobRecipients({{u"1", true}});
  ASSERT_EQ(1, Start().code);
  // A monitor that never starts leaves nothing to wait for, so the test allows 300 ms for a
  // wrongly started one to write its log.
  usleep(300000);
  EXPECT_EQ("", MonitorLog());
}

// The kit's header buffer at its edges, held at exactly the size given: a negative size, 0, 1
// and one byte short of the header ask for the header's size and write nothing; the header's
// size takes it whole. Printer names of every length in the record name no printer.
TEST_F(FaxJobTest, TheHeaderBufferAtItsEdgesAndPrinterNamesOfEveryLength) {
  InstallJobPrinter(u"LPT1:");
  JobRecipients({{u"555 0100", true}});
  const Result whole = Start();
  ASSERT_EQ(1, whole.code);
  const int length = static_cast<int>(whole.header.size());
  // The sizes below the header's length must leave the job file in place; the full length comes
  // last and uses it up.
  for (int given : {-1, -4096, 0, 1, length - 1, length}) {
    SCOPED_TRACE(given);
    JobRecipients({{u"555 0100", true}});
    plat::ScriptDraws(kDraws);
    // The call is made directly and not through Start, whose spare bytes would hide the exact
    // edge. Sizes of zero or less still get one real byte, which must keep its 'h'.
    mfptest::GuardedBuffer buffer(given > 0 ? static_cast<std::size_t>(given) : 1, 'h');
    BYTE record[150] = {};
    const WCHAR* name = name_.c_str();
    std::memcpy(record + 2, &name, sizeof name);
    int size = given;
    const int r =
        Fn<StartJobFn>("GuiStartJob")(reinterpret_cast<DEVMODEW*>(devmode_.data()), buffer.data(), &size, record);
    EXPECT_FALSE(buffer.Overrun());
    if (given < length) {
      EXPECT_EQ(2, r);
      EXPECT_EQ(length, size);
      EXPECT_EQ(std::string(buffer.size(), 'h'), std::string(buffer.data(), buffer.size()));
      EXPECT_TRUE(std::filesystem::exists(JobFile())) << "nothing consumed";
    } else {
      EXPECT_EQ(1, r);
      EXPECT_EQ(whole.header, std::string(buffer.data(), static_cast<std::size_t>(length)));
    }
  }
  for (const auto& text : mfptest::EdgeWideTexts()) {
    SCOPED_TRACE(text.label);
    std::vector<WCHAR> held(text.text.begin(), text.text.end());
    // The terminator is added by hand because the vector holds just the characters of the text.
    // The record keeps only the pointer, so the vector must live until the call returns.
    held.push_back(0);
    BYTE record[150] = {};
    const WCHAR* name = held.data();
    std::memcpy(record + 2, &name, sizeof name);
    mfptest::GuardedBuffer buffer(8192, 0);
    int size = 8192;
    EXPECT_EQ(
        -1, Fn<StartJobFn>("GuiStartJob")(reinterpret_cast<DEVMODEW*>(devmode_.data()), buffer.data(), &size, record));
    EXPECT_FALSE(buffer.Overrun());
    // An unknown printer is a refusal and not a request for more room, so the size comes back
    // unchanged.
    EXPECT_EQ(8192, size);
  }
}

}  // namespace
