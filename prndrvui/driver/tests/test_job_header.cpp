// The job header GuiStartJob composes, against golden texts written from the line tables.
#include <map>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "plat/testing/automation.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"
#include "prndriver/printer.h"

namespace {

// The store-to-box dialog's own page is not in the driver yet: its double ends the dialog as
// its buttons would.
void CloseBoxDialog(plat::automation::DialogDriver& dialog, int button) { ::EndDialog(dialog.hwnd(), button); }

// A line's key: the text up to its '=' (the whole line when it has none).
std::string KeyOf(const std::string& line) { return line.substr(0, line.find('=')); }

// The base header with lines replaced (same key), removed (key with an empty line) and
// inserted after the line of a key ({"after key", "new line"}).
struct Edit {
  // The text before the '=' of the line to find, prefix included; the first line that matches is
  // taken.
  std::string key;
  std::string line;
  bool insert = false;
};
// Edits apply in order to a copy of the base header, so a later one can build on an earlier one.
// The tab rows rely on this: TABIMAGESHIFT goes after TABMANUFACTURER, a line that the edit before
// it has just inserted.
std::string Golden(const std::vector<Edit>& edits, const std::string& ip) {
  std::vector<std::string> lines = jobtest::kBaseHeader;
  for (const Edit& e : edits) {
    auto it = lines.begin();
    while (it != lines.end() && KeyOf(*it) != e.key) ++it;
    // A mistyped key fails the test here by name instead of showing up as a puzzling difference
    // between two headers.
    if (it == lines.end()) {
      ADD_FAILURE() << "no line " << e.key;
      continue;
    }
    // Insertion is decided first, and the position after the match is valid because the search did
    // not reach the end.
    if (e.insert) lines.insert(it + 1, e.line);
    else if (e.line.empty()) lines.erase(it);
    else *it = e.line;
  }
  std::string text;
  for (std::string l : lines) {
    // The machine's address is known only at run time, so the base lines hold a four-character
    // mark that is replaced here.
    if (auto at = l.find("<ip>"); at != std::string::npos) l.replace(at, 4, ip);
    text += l + "\r\n";
  }
  return text;
}
// The key is taken from the new line, so this can change a value but not a name: "DUPLEX=2" with
// its prefix replaces whatever DUPLEX line is there.
Edit Set(const std::string& line) { return {KeyOf(line), line}; }
// Adds the prefix itself, so the key is given without it. A line with another prefix, such as
// OUTBIN, needs a plain Edit with an empty line.
Edit Drop(const std::string& key) { return {"@PJL COMMENT KOVD PRINT " + key, ""}; }
// The key must be complete here, prefix included, unlike the one for Drop.
Edit After(const std::string& key, const std::string& line) { return {key, line, true}; }
const std::string P = "@PJL COMMENT KOVD PRINT ";

// Rows are filled by position, and members with a default or an empty start value may be left off
// the end. A row that needs a late one has to spell out those before it, as the box rows do to
// reach box_dialog.
struct Row {
  const char* name;
  // Runs on a fresh base device mode before the checksum is renewed, so it can set fields freely.
  std::function<void(DEVMODEW*, PrivateDevmode)> setup;
  std::vector<Edit> edits;
  // By default neither user accounts nor department codes are enforced.
  std::string queries = "ua=0 dc=0";
  jobtest::JobPieces pieces = {};
  std::u16string stored_code;
  std::u16string user_domain;  // empty: the machine's
  bool monitor = true;         // the job monitor is started
  bool box_dialog = false;     // the store-to-box dialog opens (and is confirmed)
};

class JobHeaderTest : public jobtest::JobTest {};

TEST_F(JobHeaderTest, HeadersFollowTheLineTables) {
  const std::string ip = jobtest::MachineAddress();
  jobtest::JobPieces lpt;
  // A local port: the row using it expects CERTIFIED=0 although the script says ua=1, takes the
  // access code from the stored one, and starts no monitor.
  lpt.port = u"LPT1:";
  jobtest::JobPieces lpt_no_colon;
  // Without its colon the same name counts as a network port, so the base header holds and the
  // monitor runs.
  lpt_no_colon.port = u"LPT1";
  jobtest::JobPieces zero_name;
  // The header is still the base one, but a printer name with an all-zero address starts no
  // monitor.
  zero_name.name = u"P 000.000.000.000";
  const std::vector<Row> rows = {
      {"base", [](DEVMODEW*, PrivateDevmode) {}, {}},
      {"portrait_2up_duplex_1",
       [](DEVMODEW*, PrivateDevmode pd) {
         pd.PagesPerSheet() = 2;
         // The numbers cross over between this row and the next, both with SHEETORIENTATION=1:
         // mode 1 is written as DUPLEX=2 and mode 2 as DUPLEX=1.
         pd.DuplexMode() = 1;
       },
       {Set(P + "DUPLEX=2"), Set(P + "SHEETORIENTATION=1"), Set(P + "NUPCOUNT=2")}},
      {"landscape_duplex_2",
       [](DEVMODEW* dm, PrivateDevmode pd) {
         dm->dmOrientation = 2;
         pd.DuplexMode() = 2;
       },
       {Set(P + "ORIENTATION=1"), Set(P + "DUPLEX=1"), Set(P + "SHEETORIENTATION=1")}},
      {"booklet", [](DEVMODEW*, PrivateDevmode pd) { pd.BookletMode() = 1; }, {Set(P + "DUPLEX=2")}},
      {"letter_tab_in_inches",
       [](DEVMODEW*, PrivateDevmode pd) {
         pd.JobMedia()[0] = 13;
         // The paper size picks the array element: 266 reads the tab settings at index 0, and 267
         // in the next row reads index 1.
         pd.OutputPaperSize() = 266;
         pd.TabManufacturer()[0] = 3;
         pd.TabUnits()[0] = 0;
         // Half an inch becomes 1270, but 0.25 is expected as 630 and not 635, so a plain
         // multiplication by 2540 would fail this row.
         pd.TabImageShift()[0] = 0.5;
         pd.TabExtension()[0] = 0.25;
       },
       {After("@PJL SET OUTBIN", P + "TABMANUFACTURER=3"),
        After(P + "TABMANUFACTURER", P + "TABIMAGESHIFT=1270.000000"),
        After(P + "TABIMAGESHIFT", P + "TABEXTENSION=630.000000"),
        After(P + "TABEXTENSION", P + "TABPAPERSOURCE=BYPASS")}},
      {"a4_tab_in_millimetres",
       [](DEVMODEW*, PrivateDevmode pd) {
         pd.JobMedia()[0] = 13;
         pd.OutputPaperSize() = 267;
         // All bits set in the unsigned field; the header shows it as 0.
         pd.TabManufacturer()[1] = static_cast<std::uint32_t>(-1);
         pd.TabUnits()[1] = 1;
         // Millimetres are written in hundredths: 12.34 gives 1234 and 6.35 gives 635.
         pd.TabImageShift()[1] = 12.34;
         pd.TabExtension()[1] = 6.35;
       },
       {After("@PJL SET OUTBIN", P + "TABMANUFACTURER=0"),
        After(P + "TABMANUFACTURER", P + "TABIMAGESHIFT=1234.000000"),
        After(P + "TABIMAGESHIFT", P + "TABEXTENSION=635.000000"),
        After(P + "TABEXTENSION", P + "TABPAPERSOURCE=BYPASS")}},
      {"tbcp",
       [](DEVMODEW*, PrivateDevmode pd) { pd.JobFlags() = pd.JobFlags() | 0x200u; },
       {After(P + "WHITEPAPER", P + "DATAPROTO=TBCP")}},
      {"staple_6_as_5", [](DEVMODEW*, PrivateDevmode pd) { pd.StaplePosition() = 6; }, {Set(P + "STAPLING=1024")}},
      {"staple_1_from_the_table_punch_1_keeps_the_high_byte",
       [](DEVMODEW*, PrivateDevmode pd) {
         // The expected 13312 is 0x3400, so the whole code sits in the high byte and would vanish
         // if it were cut to eight bits.
         pd.StaplePosition() = 1;
         pd.PunchPosition() = 1;
       },
       {Set(P + "STAPLING=13312"), Set(P + "HOLEPUNCH=2")}},
      {"staple_1_landscape",
       [](DEVMODEW* dm, PrivateDevmode pd) {
         // The same staple position has another code in landscape. 34309 is above 32767, so it
         // would turn negative in a signed 16-bit value.
         dm->dmOrientation = 2;
         pd.StaplePosition() = 1;
       },
       {Set(P + "ORIENTATION=1"), Set(P + "STAPLING=34309"), Set(P + "SHEETORIENTATION=1")}},
      {"staple_unavailable",
       [](DEVMODEW*, PrivateDevmode pd) {
         // The row expects no edits: neither this position nor the code 77 may reach the header.
         pd.StaplePosition() = 2;
         pd.StapleCode() = 77;
       },
       {}},
      {"private_under_user_accounts",
       [](DEVMODEW*, PrivateDevmode pd) { pd.PrintMode() = 3; },
       {After(P + "CERTIFIED", P + "DOMAINNAME=WORKGROUP"), Set(P + "PRINTMODE=PRIVATE"),
        After(P + "PRINTMODE", P + "PRIVPRINT=")},
       "ua=1"},
      {"private_with_stored_password",
       [](DEVMODEW*, PrivateDevmode pd) {
         pd.PrintMode() = 3;
         // With a password stored no dialog is scripted, and the stored text goes straight into
         // the PRIVPRINT line.
         pd.PrivatePassword().Set(u"8642");
       },
       {Set(P + "PRINTMODE=PRIVATE"), After(P + "PRINTMODE", P + "PRIVPRINT=8642")}},
      {"box_000",
       [](DEVMODEW*, PrivateDevmode pd) {
         pd.PrintMode() = 5;
         pd.BoxNumber().Set(u"000");
         // Box 000 gets no BOXPASSWORD line even though a password is set; box 012 in the next row
         // does.
         pd.BoxPassword().Set(u"1234");
         pd.BoxName().Set("Box A");
       },
       {Set(P + "PRINTMODE=BOX"), After(P + "PRINTMODE", "@PJL COMMENT KOVD BOX BOX=1"),
        After("@PJL COMMENT KOVD BOX BOX", "@PJL COMMENT KOVD BOX BOXNO=000"),
        After("@PJL COMMENT KOVD BOX BOXNO", "@PJL COMMENT KOVD BOX BOXNAME=Box A")},
       "ua=0 dc=0",
       {},
       {},
       u"",
       true,
       true},
      {"box_with_password",
       [](DEVMODEW*, PrivateDevmode pd) {
         pd.PrintMode() = 5;
         pd.BoxNumber().Set(u"012");
         pd.BoxPassword().Set(u"1234");
         // The escape character is dropped from the name and the job goes on, while a control
         // character in a password or box number refuses the job.
         pd.BoxName().Set("Box\x1b B");
       },
       {Set(P + "PRINTMODE=BOX"), After(P + "PRINTMODE", "@PJL COMMENT KOVD BOX BOX=1"),
        After("@PJL COMMENT KOVD BOX BOX", "@PJL COMMENT KOVD BOX BOXNO=012"),
        After("@PJL COMMENT KOVD BOX BOXNO", "@PJL COMMENT KOVD BOX BOXNAME=Box B"),
        After("@PJL COMMENT KOVD BOX BOXNAME", "@PJL COMMENT KOVD BOX BOXPASSWORD=1234")},
       "ua=0 dc=0",
       {},
       {},
       u"",
       true,
       true},
      {"scheduled_with_a_hostile_time",
       [](DEVMODEW*, PrivateDevmode pd) {
         pd.PrintMode() = 2;
         // The line break is removed, so the text after it stays inside the SCHEDULETIME value and
         // does not become a PJL line of its own.
         pd.ScheduleTime().Set(u"2009/11/15 12:00\r\n@PJL SET X=1");
       },
       {Set(P + "PRINTMODE=SCHEDULE"), After(P + "PRINTMODE", P + "SCHEDULETIME=2009/11/15 12:00@PJL SET X=1")}},
      {"mode_0", [](DEVMODEW*, PrivateDevmode pd) { pd.PrintMode() = 0; }, {Drop("PRINTMODE")}},
      {"proof_quality_and_bins",
       [](DEVMODEW*, PrivateDevmode pd) {
         pd.PrintMode() = 4;
         pd.OutputBin() = 5;
         pd.TonerSave() = 1;
         pd.SkipBlankPages() = 1;
         pd.Halftone() = 2;
         // Two bits share this field; together they turn both THINLINELIMIT and SMOOTHING to 1.
         pd.ImageQualityFlags() = 2 | 8;
       },
       {Set("@PJL SET OUTBIN=OPTIONALOUTBIN5"), Set(P + "TONERSAVE=1"), Set(P + "WHITEPAPER=1"),
        Set(P + "SCREENTYPE=SMOOTH"), Set(P + "THINLINELIMIT=1"), Set(P + "SMOOTHING=1"), Set(P + "PRINTMODE=PROOF")}},
      {"values_past_their_tables",
       [](DEVMODEW*, PrivateDevmode pd) {
         // Values beyond their tables do not all end the same way: the OUTBIN, TONERSAVE and
         // WHITEPAPER lines disappear, while SCREENTYPE stays with an empty value.
         pd.OutputBin() = 6;
         pd.TonerSave() = 2;
         pd.SkipBlankPages() = 9;
         pd.Halftone() = 3;
       },
       {Drop("TONERSAVE"), Drop("WHITEPAPER"), {"@PJL SET OUTBIN", ""}, Set(P + "SCREENTYPE=")}},
      {"lpt1_colon_is_local",
       [](DEVMODEW*, PrivateDevmode) {},
       {Set(P + "CERTIFIED=0"), Set(P + "ACCESSCODE=54321")},
       "ua=1 dc=1",
       lpt,
       u"54321",
       u"",
       false},
      {"lpt1_is_networked", [](DEVMODEW*, PrivateDevmode) {}, {}, "ua=0 dc=0", lpt_no_colon},
      {"user_domain_is_the_computer",
       [](DEVMODEW*, PrivateDevmode) {},
       {Set(P + "CERTIFIED=0")},
       "ua=1",
       {},
       {},
       u"MFPHOST"},
      {"no_answer_in_time", [](DEVMODEW*, PrivateDevmode) {}, {}, "ua=-5 dc=1", {}, u"54321", u"", false},
      {"zero_address_name", [](DEVMODEW*, PrivateDevmode) {}, {}, "ua=0 dc=0", zero_name, {}, u"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Install(row.pieces);
    // Each job uses up draws, so they are scripted again for every row; otherwise the submission
    // id would not match the golden text.
    plat::ScriptDraws(jobtest::kJobDraws);
    ScriptQueries(row.queries);
    std::filesystem::remove(monitor_log_);
    // Stored even when empty, so that the code of an earlier row does not carry over.
    StoreDepartmentCode(row.stored_code);
    // The variable belongs to the whole process, which is why the row puts it back at its end.
    if (!row.user_domain.empty()) ::SetEnvironmentVariableW(u"USERDOMAIN", row.user_domain.c_str());
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    // The dialog opens inside the start call, so its answer has to be registered beforehand.
    if (row.box_dialog)
      ui.ExpectDialog(160, [](plat::automation::DialogDriver& dialog) { CloseBoxDialog(dialog, IDOK); });
    DevmodeBuffer d = BaseDevmode();
    row.setup(d.Public(), d.Private());
    // Must follow the setup. With a stale checksum the driver would use the factory settings, and
    // the row's changes would be lost.
    UpdatePrivateChecksum(d.PrivateBytes());
    auto r = Start(d);
    ASSERT_EQ(kJobOk, r.result);
    EXPECT_EQ(Golden(row.edits, ip), r.header);
    // The returned size counts the terminator, which the header string does not.
    EXPECT_EQ(static_cast<int>(r.header.size() + 1), r.size);
    const std::string monitor = MonitorLog();
    if (row.monitor) {
      EXPECT_EQ(
          "monitor show=5 text=" + plat::ToUtf8(row.pieces.name) + "," + jobtest::kJobId + ",1234\nmonitor done\n",
          monitor);
    } else {
      EXPECT_EQ("", monitor);
    }
    End(r);
    ::SetEnvironmentVariableW(u"USERDOMAIN", u"WORKGROUP");
  }
}

// The private-print password dialog of the shipped resources, as the kit's plug-in meets it:
// the printer's configuration library loaded by its path and its job calls found by name.
TEST_F(JobHeaderTest, APrivateJobAsksForThePasswordAndACancelRefusesTheJob) {
  const std::string ip = jobtest::MachineAddress();
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "ok" : "cancel");
    Install();
    WCHAR path[260] = {};
    ASSERT_TRUE(FindDriverFile(printer_, u"prndrvui.dll", path, sizeof path));
    HMODULE library = ::LoadLibraryW(path);
    ASSERT_NE(nullptr, library);
    auto start = reinterpret_cast<JobCall>(::GetProcAddress(library, "GuiStartJob"));
    auto end = reinterpret_cast<JobCall>(::GetProcAddress(library, "GuiEndJob"));
    // The calls below go through these pointers, so a missing export has to stop the test here.
    ASSERT_TRUE(start && end);
    plat::ScriptDraws(jobtest::kJobDraws);
    DevmodeBuffer d = BaseDevmode();
    d.Private().PrintMode() = 3;
    UpdatePrivateChecksum(d.PrivateBytes());
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    ui.ExpectDialog(147, [ok](plat::automation::DialogDriver& dialog) {
      EXPECT_FALSE(dialog.Enabled(18682)) << "OK needs a password";
      // Cancelling leaves the password field empty; this return also keeps the typing below out of
      // the cancel pass.
      if (!ok) return dialog.Click(18683);
      dialog.Type(18681, u"4321");
      dialog.Click(18682);
    });
    // Passes the exported function, so the job runs in the loaded library and not in the code
    // linked into the test.
    auto r = Start(d, 8192, start);
    if (ok) {
      ASSERT_EQ(kJobOk, r.result);
      EXPECT_EQ(Golden({Set(P + "PRINTMODE=PRIVATE"), After(P + "PRINTMODE", P + "PRIVPRINT=4321")}, ip), r.header);
      // The typed password is also written back into the caller's device mode.
      EXPECT_EQ(u"4321", d.Private().PrivatePassword().Get());
    } else {
      EXPECT_EQ(kJobFailed, r.result);
    }
    // In the cancel pass a job could fail for some other reason; this shows that the dialog really
    // opened.
    EXPECT_EQ(0u, ui.PendingExpectations());
    // The end function lies inside the library, so the job has to be ended before the library is
    // freed.
    End(r, end);
    ::FreeLibrary(library);
  }
}

TEST_F(JobHeaderTest, ABoxJobWhoseDialogIsCancelledFails) {
  Install();
  DevmodeBuffer d = BaseDevmode();
  d.Private().PrintMode() = 5;
  // The dialog opens although a box number is already stored, so cancelling it is enough to fail
  // the job.
  d.Private().BoxNumber().Set(u"012");
  UpdatePrivateChecksum(d.PrivateBytes());
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectDialog(160, [](plat::automation::DialogDriver& dialog) { CloseBoxDialog(dialog, IDCANCEL); });
  auto r = Start(d);
  EXPECT_EQ(kJobFailed, r.result);
  End(r);
}

TEST_F(JobHeaderTest, SecretsWithControlCharactersAndMalformedCodesRefuseTheJob) {
  struct Case {
    const char* name;
    std::function<void(PrivateDevmode)> setup;
    std::u16string stored_code;
    // True for the malformed department codes, which are reported to the user; the other cases
    // expect no message box.
    bool message;
    bool box_dialog = false;
  };
  const Case cases[] = {
      {"private_password",
       [](PrivateDevmode pd) {
         pd.PrintMode() = 3;
         // Refused rather than stripped: removing the characters would leave a password the user
         // never chose.
         pd.PrivatePassword().Set(u"12\r\n@PJL");
       },
       u"", false},
      {"box_number",
       [](PrivateDevmode pd) {
         pd.PrintMode() = 5;
         pd.BoxNumber().Set(u"0\n1");
       },
       u"", false, true},
      {"box_password",
       [](PrivateDevmode pd) {
         pd.PrintMode() = 5;
         pd.BoxNumber().Set(u"012");
         // 0x7f lies above the printable characters, so a check for values below a space alone
         // would miss it.
         pd.BoxPassword().Set(u"12\x7f");
       },
       u"", false, true},
      {"code_with_a_letter", [](PrivateDevmode) {}, u"12a45", true},
      {"code_too_short", [](PrivateDevmode) {}, u"123", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    // The device enforces no department codes: the stored code is checked here.
    ScriptQueries("ua=0 dc=0");
    if (!c.stored_code.empty()) StoreDepartmentCode(c.stored_code);
    DevmodeBuffer d = BaseDevmode();
    c.setup(d.Private());
    UpdatePrivateChecksum(d.PrivateBytes());
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    if (c.message) ui.ExpectMessageBox(u"Department code not valid!", IDOK);
    if (c.box_dialog)
      ui.ExpectDialog(160, [](plat::automation::DialogDriver& dialog) { CloseBoxDialog(dialog, IDOK); });
    auto r = Start(d);
    EXPECT_EQ(kJobFailed, r.result);
    if (c.message) {
      // Stops here if the list is empty, because the next line reads its first element.
      ASSERT_EQ(1u, ui.MessageBoxes().size());
      EXPECT_EQ(u"Error", ui.MessageBoxes()[0].caption);
    }
    End(r);
  }
}

TEST_F(JobHeaderTest, HostileHeaderAndTrailerAreasAreRewritten) {
  Install();
  DevmodeBuffer d = BaseDevmode();
  const char hostile[] = "@PJL JOB NAME=\"x\"\r\n@PJL SET GUISTARTJOB=1\r\n@PJL SET SECRET=1\r\n";
  std::memcpy(d.Private().JobHeaderArea().data(), hostile, sizeof hostile);
  // 24 bytes are the two lines, 10 and 13 characters long, with their terminator.
  std::memcpy(d.Private().JobTrailerArea().data(), "@PJL EOJ\r\n@PJL RDYMSG\r\n", 24);
  // The checksum is made valid so that the altered areas are really read; otherwise the factory
  // settings would replace them and prove nothing.
  UpdatePrivateChecksum(d.PrivateBytes());
  auto r = Start(d);
  ASSERT_EQ(kJobOk, r.result);
  // The whole 640-byte area is compared against zeros after the two lines, so leftovers of the
  // longer old text would be noticed.
  std::vector<BYTE> header(640, 0);
  const char prefix[] = "@PJL JOB NAME=\"!JOBNAME\"\r\n@PJL SET GUISTARTJOB=1\r\n";
  std::memcpy(header.data(), prefix, sizeof prefix - 1);
  EXPECT_EQ(header, std::vector<BYTE>(d.Private().JobHeaderArea().begin(), d.Private().JobHeaderArea().end()));
  std::vector<BYTE> trailer(256, 0);
  std::memcpy(trailer.data(), "@PJL EOJ\r\n", 10);
  EXPECT_EQ(trailer, std::vector<BYTE>(d.Private().JobTrailerArea().begin(), d.Private().JobTrailerArea().end()));
  // The device mode stays valid for the pages.
  EXPECT_TRUE(ValidatePrivateDevmode(nullptr, d.PrivateBytes()));
  End(r);
}

TEST_F(JobHeaderTest, ABadPrivateChecksumGivesTheFactoryHeader) {
  Install();
  DevmodeBuffer factory;
  GetCurrentOrDefaultDevmode(printer_, factory.Public(), factory.PrivateBytes(), mediator_.get());
  // The copy starts out valid and equal to the factory settings, so only the changes below can
  // make the headers differ.
  DevmodeBuffer bad = factory;
  bad.Private().PagesPerSheet() = 2;
  bad.Private().PrintMode() = 4;
  // Adding one to a checksum that was right makes it wrong for the stored bytes.
  bad.Private().Checksum() = bad.Private().Checksum() + 1;
  plat::ScriptDraws(jobtest::kJobDraws);
  auto from_bad = Start(bad);
  End(from_bad);
  // The same draws as for the first job, so that both headers carry the same submission id.
  plat::ScriptDraws(jobtest::kJobDraws);
  auto from_factory = Start(factory);
  End(from_factory);
  ASSERT_EQ(kJobOk, from_bad.result);
  EXPECT_EQ(from_factory.header, from_bad.header);
  // Names one setting outright: the two pages per sheet set above must not have survived.
  EXPECT_NE(std::string::npos, from_bad.header.find("NUPCOUNT=1\r\n"));
}

}  // namespace
