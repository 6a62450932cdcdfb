// The deliverable as its callers see it: loaded by name, every export bound by its plain and
// decorated name and its ordinal; the time texts; the job-option dialogs driven by scripts.
#include <gtest/gtest.h>

#include "query_fixture.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include "plat/testing/automation.h"
#include "plat/testing/clock.h"
#include "plat/testing/machine.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/memoryapi.h"
#include "win/winuser.h"

namespace ui = plat::automation;

namespace {

using querytest::Moment;

// Loads the installed library by name and calls its exports through GetProcAddress, as a driver
// would, while scripts operate the dialogs they open. The fixture fixes the zone to UTC, and tests
// that depend on the time also fix the clock, so expected texts and time stamps are constants.
// Dialog expectations are queued before the export is called because the call returns only when
// its dialog closes. Most tests then compare the caller's buffers after both OK and Cancel.
class ExportsTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    const char* tz = std::getenv("TZ");
    // An unset TZ and an empty one behave differently, so the flag is kept beside the text and
    // TearDown can restore either state.
    saved_tz_ = tz ? tz : "";
    had_tz_ = tz != nullptr;
    SetZone("UTC");
    // The file has to be in the machine's system directory before LoadLibraryW looks for it by its
    // bare name.
    mfptest::InstallLibrary("mfpquery", u"C:\\Windows\\System32");
    module_ = LoadLibraryW(u"mfpquery.dll");
    ASSERT_NE(nullptr, module_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    plat::ClearFixedClock();
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    // The C library keeps the zone it last read, so tzset is needed for the restored variable to
    // take effect in later tests.
    tzset();
    TestRoot::TearDown();
  }
  static void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  template <class F>
  F Fn(const char* name) {
    // The cast cannot check the signature: F must match the export's parameters exactly, or the
    // call passes wrong arguments.
    auto f = reinterpret_cast<F>(GetProcAddress(module_, name));
    EXPECT_NE(nullptr, f) << name;
    return f;
  }
  HMODULE module_ = nullptr;
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(ExportsTest, EveryExportByNameDecoratedNameAndOrdinal) {
  // A null decorated name means the export has just the plain one. The number after @ is the size
  // of the arguments in bytes, so _TabPrinting@28 takes seven of four bytes.
  struct Export {
    int ordinal;
    const char* name;
    const char* decorated;
  } exports[] = {
      {1, "AbvPrinterCheck", nullptr},
      {2, "CheckBoxPassword", nullptr},
      {3, "GetBoxInfo9x", nullptr},
      {4, "GetBoxInfo", nullptr},
      {5, "GetBoxStatus", nullptr},
      {6, "GetControllerAddress", nullptr},
      {7, "GetControllerAddressforFax", nullptr},
      {8, "GetHSPStatus", nullptr},
      {9, "GetIPAddressForAddrBk", nullptr},
      {10, "GetMFPModel", nullptr},
      {11, "IsBlackFreeModeEnabled", nullptr},
      {12, "IsDeptCodeEnforced", nullptr},
      {13, "IsBracktonPrinter", nullptr},
      {14, "IsUserAccountenforced", nullptr},
      {15, "IsValidDeptCodeBrk", nullptr},
      {16, "PnpFaxLocalDiscovery", nullptr},
      {17, "GetCurrentTimePJL", "_GetCurrentTimePJL@4"},
      {18, "GetCurrentTimeS", "_GetCurrentTimeS@4"},
      {19, "GetInserterPaperSelected", "_GetInserterPaperSelected@12"},
      {20, "GetShortPathNameFromDll", "_GetShortPathNameFromDll@8"},
      {21, "IsPennawayUser16", "_IsPennawayUser16@20"},
      {22, "IsPennawayUser", "_IsPennawayUser@20"},
      {23, "ScheduleDateTime16", "_ScheduleDateTime16@8"},
      {24, "ScheduleDateTime", "_ScheduleDateTime@12"},
      {25, "TabPrinting", "_TabPrinting@28"},
      {26, "ValidateDIN1", "_ValidateDIN1@4"},
      {27, "ValidateDIN", "_ValidateDIN@4"},
      {28, "ValidateDepartmentCode", "_ValidateDepartmentCode@4"},
  };
  for (const Export& e : exports) {
    FARPROC plain = GetProcAddress(module_, e.name);
    ASSERT_NE(nullptr, plain) << e.name;
    // GetProcAddress takes an ordinal as a small integer in the pointer's place. Equal addresses
    // show that name and number lead to the same function.
    EXPECT_EQ(plain, GetProcAddress(module_, reinterpret_cast<const char*>(static_cast<ULONG_PTR>(e.ordinal))))
        << e.name;
    if (e.decorated) EXPECT_EQ(plain, GetProcAddress(module_, e.decorated)) << e.decorated;
  }
  // One past the last ordinal: an export added at the end without a row in this table fails here.
  EXPECT_EQ(nullptr, GetProcAddress(module_, reinterpret_cast<const char*>(static_cast<ULONG_PTR>(29))));
}

TEST_F(ExportsTest, TimeTextsAndShortPaths) {
  // Local midnight of 2005-01-01 in a zone one hour east of UTC, without daylight saving.
  plat::SetMachineSetting("TimeZoneBias", u"-60");
  // The sign in Etc/GMT names is reversed, so GMT-1 lies one hour east of UTC. The Windows bias of
  // -60 minutes says the same, and both are set so the C library and the Win32 calls agree.
  SetZone("Etc/GMT-1");
  plat::SetFixedClock(Moment(2004, 12, 31, 23, 0));
  char text[512] = {};
  EXPECT_EQ(1, Fn<int (*)(char*)>("_GetCurrentTimePJL@4")(text));
  // The PJL text is "T" plus the seconds since 1970 in UTC: 1104534000 is 23:00 on 31 December
  // 2004, which is local midnight on 1 January.
  EXPECT_STREQ("T1104534000", text);
  EXPECT_EQ(1, Fn<int (*)(char*)>("GetCurrentTimeS")(text));
  EXPECT_STREQ("1/1/2005 12:00 AM", text);
  plat::SetMachineSetting("LCID", u"1031");
  EXPECT_EQ(1, Fn<int (*)(char*)>("GetCurrentTimeS")(text));
  EXPECT_STREQ("01.01.2005 00:00", text);  // the user's formats, never seconds

  auto short_path = Fn<int (*)(const char*, char*)>("GetShortPathNameFromDll");
  char out[260] = {};
  EXPECT_EQ(0, short_path("C:\\Users\\tester\\missing.txt", out));
  // The result is the path length without the terminator, 15 characters here. A path that does not
  // exist gives 0.
  EXPECT_EQ(15, short_path("C:\\Users\\tester", out));
  EXPECT_STREQ("C:\\Users\\tester", out);
}

// The code must have five digits to enable Continue, and OK makes one further check that refuses
// 00000. The buffer is written on acceptance only.
TEST_F(ExportsTest, DepartmentCodeDialog) {
  auto validate = Fn<int (*)(char*)>("ValidateDepartmentCode");
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  // A code of five digits opens with Continue enabled; Abort leaves the buffer.
  s.ExpectDialog(4003, [](ui::DialogDriver& d) {
    // The dialog and its edit box share the number 4003, so d.Control(4003) means the edit and
    // d.hwnd() the dialog.
    EXPECT_EQ(u"Invalid Department Code", ui::ReadText(d.hwnd()));
    EXPECT_EQ(u"&Continue", d.Text(IDOK));
    EXPECT_EQ(u"&Abort", d.Text(IDCANCEL));
    EXPECT_EQ(u"&Department Code:", d.Text(4114));
    EXPECT_NE(0u, GetWindowLongW(d.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_NE(0u, ui::Style(d.Control(4003)) & ES_PASSWORD);
    EXPECT_TRUE(d.Enabled(IDOK));
    d.Cancel();
  });
  // Six bytes hold five digits and the terminator, the longest code the dialog accepts.
  char code[6] = "12345";
  EXPECT_EQ(0, validate(code));
  EXPECT_STREQ("12345", code);

  s.ExpectDialog(4003, [](ui::DialogDriver& d) {
    EXPECT_FALSE(d.Enabled(IDOK));  // "123" is short
    d.SetText(4003, u"12a45");      // pasted: the letter goes, four digits stay
    EXPECT_EQ(u"1245", d.Text(4003));
    EXPECT_FALSE(d.Enabled(IDOK));
    d.SetText(4003, u"00000");
    EXPECT_TRUE(d.Enabled(IDOK));
    d.Ok();  // refused: the dialog stays with the code selected
    ASSERT_TRUE(IsWindow(d.hwnd()));
    // EM_GETSEL packs the selection's start in the low word and its end in the high word. 0 to 5
    // is the whole code, so typing replaces the refused one.
    const DWORD sel = static_cast<DWORD>(SendMessageW(d.Control(4003), EM_GETSEL, 0, 0));
    EXPECT_EQ(0u, LOWORD(sel));
    EXPECT_EQ(5u, HIWORD(sel));
    EXPECT_EQ(d.Control(4003), GetFocus());
    d.SetText(4003, u"54321");
    d.Ok();
  });
  char other[6] = "123";
  EXPECT_EQ(1, validate(other));
  EXPECT_STREQ("54321", other);
}

// The number needs five digits like the department code, but a pasted text is handled differently:
// "12a45" becomes "12" here, while the other dialog keeps "1245".
TEST_F(ExportsTest, DocumentNumberDialog) {
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  s.ExpectDialog(4001, [](ui::DialogDriver& d) {
    EXPECT_EQ(u"Invalid DIN", ui::ReadText(d.hwnd()));
    EXPECT_FALSE(d.Enabled(IDOK));
    d.SetText(4001, u"12a45");  // cut at the first non-digit
    EXPECT_EQ(u"12", d.Text(4001));
    // Setting the text does not put the caret at its end, so End is pressed first; the typed
    // digits then follow the "12".
    d.PressKey(4001, VK_END);
    d.Type(4001, u"34");
    EXPECT_FALSE(d.Enabled(IDOK));
    d.Type(4001, u"5");
    EXPECT_TRUE(d.Enabled(IDOK));
    d.Type(4001, u"6");  // the edit holds five
    EXPECT_EQ(u"12345", d.Text(4001));
    d.Ok();
  });
  char number[256] = "12a45";
  EXPECT_EQ(1, Fn<int (*)(char*)>("ValidateDIN")(number));
  EXPECT_STREQ("12345", number);

  s.ExpectDialog(4001, [](ui::DialogDriver& d) { d.Cancel(); });
  // A short number survives Cancel untouched; the dialog does not tidy the caller's buffer.
  char kept[256] = "77";
  EXPECT_EQ(0, Fn<int (*)(char*)>("_ValidateDIN@4")(kept));
  EXPECT_STREQ("77", kept);

  s.ExpectDialog(4001, [](ui::DialogDriver& d) {
    EXPECT_EQ(u"", d.Text(4001));
    d.Type(4001, u"00042");
    d.Ok();
  });
  // ValidateDIN1 takes the address of a pointer and allocates the text itself. The caller owns the
  // result and must release it with HeapFree on the process heap.
  char* fresh = nullptr;
  EXPECT_EQ(1, Fn<int (*)(char**)>("ValidateDIN1")(&fresh));
  ASSERT_NE(nullptr, fresh);
  // Leading zeros survive, so the number is handled as text and not as an integer.
  EXPECT_STREQ("00042", fresh);
  HeapFree(GetProcessHeap(), 0, fresh);
}

// Reads a date or time picker. The control fills the structure through the pointer, which works
// because dialog and test share one process.
SYSTEMTIME PickerTime(HWND picker) {
  SYSTEMTIME t{};
  SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
  return t;
}

// Checks the date limits of each mode, the refusal of a past time and the texts returned. The
// clock stands at 10:30 on 31 January 2024, a date that also exercises the month-end case.
TEST_F(ExportsTest, ScheduledTimeRangesRefusalAndResults) {
  plat::SetFixedClock(Moment(2024, 1, 31, 10, 30));
  auto schedule = Fn<int (*)(char*, char*, int)>("ScheduleDateTime");
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  struct Case {
    int mode;
    // The last date that can be picked. Mode 1 allows one month, and as 31 February does not exist
    // the limit becomes the 29th, 2024 being a leap year. The others stop two days before signed
    // 32-bit seconds run out on 19 January 2038.
    WORD year, month, day;
  } ranges[] = {{1, 2024, 2, 29}, {2, 2038, 1, 17}, {0, 2038, 1, 17}};
  for (const Case& c : ranges) {
    s.ExpectDialog(4000, [&](ui::DialogDriver& d) {
      // DTM_GETRANGE fills two entries: the earliest date first, then the latest.
      SYSTEMTIME range[2] = {};
      SendMessageW(d.Control(4000), DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range));
      EXPECT_EQ(2024, range[0].wYear);
      EXPECT_EQ(31, range[0].wDay);
      EXPECT_EQ(c.year, range[1].wYear) << c.mode;
      EXPECT_EQ(c.month, range[1].wMonth) << c.mode;
      EXPECT_EQ(c.day, range[1].wDay) << c.mode;
      d.Cancel();
    });
    char display[512] = {}, job[16] = {};
    EXPECT_EQ(0, schedule(display, job, c.mode));
    // Cancel returns 0 yet still fills both buffers, so a caller has to look at the result to tell
    // a chosen time from the current one.
    EXPECT_STREQ("1/31/2024 10:30 AM", display);  // cancelled: the current time
    EXPECT_STREQ("T1706697000", job);
  }

  s.ExpectMessageBox(u"Scheduled time has already elapsed.", IDOK);
  s.ExpectDialog(4000, [](ui::DialogDriver& d) {
    HWND time = d.Control(4001);
    SYSTEMTIME earlier = PickerTime(time);
    EXPECT_EQ(10, earlier.wHour);
    earlier.wMinute = 29;
    SendMessageW(time, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&earlier));
    d.Ok();  // one minute ago: refused, the time picker back at the current time
    ASSERT_TRUE(IsWindow(d.hwnd()));
    EXPECT_EQ(30, PickerTime(time).wMinute);
    // Only the date moves, to 1 February; the time picker keeps 10:30. The stamp therefore grows
    // by exactly one day: 1706697000 + 86400 = 1706783400.
    SYSTEMTIME tomorrow = PickerTime(d.Control(4000));
    tomorrow.wMonth = 2;
    tomorrow.wDay = 1;
    SendMessageW(d.Control(4000), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&tomorrow));
    d.Ok();
  });
  char display[512] = {}, job[16] = {};
  EXPECT_EQ(1, schedule(display, job, 1));
  EXPECT_STREQ("2/1/2024 10:30 AM", display);
  EXPECT_STREQ("T1706783400", job);

  s.ExpectDialog(4000, [](ui::DialogDriver& d) { d.Ok(); });  // the current minute is accepted
  char stamp[16] = {};
  EXPECT_EQ(1, Fn<int (*)(char*, char*)>("ScheduleDateTime16")(display, stamp));
  // The 16-bit variant takes no mode and writes its stamp as date and time digits rather than as
  // seconds.
  EXPECT_STREQ("20240131 1030", stamp);
}

// The third argument preselects a paper by its code, which differs from the list row: code 4
// selects row 3, and choosing row 7 returns 9. Codes and rows must not be mixed up when the list
// changes.
TEST_F(ExportsTest, InserterPaperDialog) {
  auto select = Fn<int (*)(int*, int*, int)>("GetInserterPaperSelected");
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  s.ExpectDialog(4040, [](ui::DialogDriver& d) {
    EXPECT_EQ((std::vector<std::u16string>{u"Letter", u"A4", u"Legal", u"Ledger", u"Folio", u"A3", u"B4", u"B5",
                                           u"Computer"}),
              d.Items(4098));
    EXPECT_EQ((std::vector<int>{3}), d.Selection(4098));
    EXPECT_EQ(u"Ledger (11 x 17 in)", d.Text(4099));
    EXPECT_EQ(u"Face inserted paper against the printed page", d.Text(1008));
    EXPECT_EQ(u"&Size:", d.Text(4102));
    d.Choose(4098, 7);
    EXPECT_EQ(u"B5 (182 x 257 mm)", d.Text(4099));
    d.SetChecked(1008, true);
    d.Ok();
  });
  int paper = -1, inverted = -1;
  EXPECT_EQ(1, select(&paper, &inverted, 4));
  EXPECT_EQ(9, paper);
  EXPECT_EQ(1, inverted);

  s.ExpectDialog(4040, [](ui::DialogDriver& d) {
    EXPECT_TRUE(d.Selection(4098).empty());  // 3 names no row
    d.Choose(4098, 0);
    d.Cancel();
  });
  // -7 is neither a paper code nor a check state, so an unwanted write on Cancel would show.
  paper = inverted = -7;
  EXPECT_EQ(0, select(&paper, &inverted, 3));
  EXPECT_EQ(-7, paper);
  EXPECT_EQ(-7, inverted);
}

// Mode 2 opens dialog 4045, with the image shift in 4110 and its unit in 4112 (0 millimetres, 1
// inches). Without a device the connection message comes first and the dialog still opens, with an
// empty stock list.
TEST_F(ExportsTest, PrimaryTabWithoutADevice) {
  auto tab = Fn<int (*)(int, char*, int*, int*, char*, const char*, char*)>("TabPrinting");
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  s.ExpectMessageBox(u"Could not connect to the HV3320 device.", IDOK);
  s.ExpectMessageBox(u"Invalid value", IDOK);
  s.ExpectDialog(4045, [](ui::DialogDriver& d) {
    EXPECT_TRUE(d.Items(1003).empty());  // no stocks were read
    EXPECT_EQ((std::vector<std::u16string>{u"Lower Drawer", u"Bypass Feeder"}), d.Items(1024));
    EXPECT_EQ((std::vector<int>{1}), d.Selection(1024));
    EXPECT_EQ(u"0.600", d.Text(4110));
    EXPECT_EQ((std::vector<int>{1}), d.Selection(4112));
    EXPECT_EQ(u"( 0.0 - 1.19 in )", d.Text(4111));
    // The limit in inches is 1.19, so 1.2 is replaced at once by the default for that unit.
    d.SetText(4110, u"1.2");  // too large in inches: the default
    EXPECT_EQ(u"0.507", d.Text(4110));
    d.SetText(4110, u"1.19");
    // Switching the unit converts the value: 1.19 in is 30.226 mm, which passes the 30.0 mm limit,
    // so the field shows the limit instead.
    d.Choose(4112, 0);
    EXPECT_EQ(u"30.000000", d.Text(4110));
    EXPECT_EQ(u"( 0.0 - 30.0 mm )", d.Text(4111));
    d.SetText(4110, u"1-2");
    EXPECT_EQ(u"13.000", d.Text(4110));
    // An empty field is left alone while editing and refused on OK, unlike a malformed text such
    // as "1-2", which is replaced by the default immediately.
    d.SetText(4110, u"");
    d.Ok();  // refused: "Invalid value"
    ASSERT_TRUE(IsWindow(d.hwnd()));
    d.SetText(4110, u"12.5");
    d.Ok();
  });
  char list[512] = "kept";
  int manufacturer = 0, source = 1;
  char shift[32] = "0.6in";
  EXPECT_EQ(1, tab(2, list, &manufacturer, &source, shift, nullptr, nullptr));
  EXPECT_STREQ("kept", list);
  EXPECT_EQ(-1, manufacturer);  // the empty list has no selection
  EXPECT_EQ(1, source);
  // The shift is returned in millimetres with three decimals, followed by the same value times
  // 1000.
  EXPECT_STREQ("12.500mm,12500.000", shift);

  // Cancelled: the indexes after the mode's mapping, the shift read at opening.
  s.ExpectMessageBox(u"Could not connect to the HV3320 device.", IDOK);
  s.ExpectDialog(4045, [](ui::DialogDriver& d) {
    EXPECT_EQ(u"13.000", d.Text(4110));
    d.Cancel();
  });
  manufacturer = 5;
  char empty[32] = "";
  // The export returns 1 after Cancel too, and still rewrites the shift: the empty text comes back
  // as the default 13 mm.
  EXPECT_EQ(1, tab(3, list, &manufacturer, &source, empty, nullptr, nullptr));
  EXPECT_EQ(0, manufacturer);
  EXPECT_STREQ("13.000mm,13000.000", empty);
}

}  // namespace

namespace {

using TabFn = int (*)(int, char*, int*, int*, char*, const char*, char*);

TEST_F(ExportsTest, TabPrintingPageLists) {
  auto tab = Fn<TabFn>("_TabPrinting@28");
  struct Case {
    const char* in;
    // What the user does between opening and the final OK; the loop below presses that OK.
    std::function<void(ui::DialogDriver&)> person;
    std::vector<std::u16string> messages;
    const char* out;
  } cases[] = {
      {"3,7I,12",
       [](ui::DialogDriver& d) {
         // Edits 7001 onwards hold the pages and 8001 onwards their use, one pair per row. With
         // three pages filled, row five is still locked.
         EXPECT_EQ(u"3", d.Text(7001));
         EXPECT_EQ(u"Use For", d.Text(8001));
         EXPECT_EQ(u"Insert Before", d.Text(8002));
         EXPECT_EQ(u"12", d.Text(7003));
         EXPECT_FALSE(d.Enabled(7005));
       },
       {},
       "3,7I,12"},
      {"5,,8", [](ui::DialogDriver&) {}, {u"1 Page numbers left blank"}, "5,8"},
      {"12i", [](ui::DialogDriver& d) { EXPECT_EQ(u"Use For", d.Text(8001)); }, {}, "12"},
      {"",
       [](ui::DialogDriver& d) {
         d.Type(7001, u"0");  // a lone zero is undone at once
         EXPECT_EQ(u"", d.Text(7001));
         d.Type(7001, u"9");
         // Filling a row unlocks the next one. Pages typed by hand default to "Insert Before", so
         // 9 and 4 return sorted as "4I,9I".
         EXPECT_TRUE(d.Enabled(7002));
         d.Type(7002, u"4");
       },
       {u"Page numbers sorted"},
       "4I,9I"},
      {"3",
       [](ui::DialogDriver& d) {
         // The refusal keeps the dialog and the other rows as they are, so correcting the one
         // field is enough for the next OK.
         d.SetText(7002, u"12345");  // too long for a page: the data exchange refuses it
         d.Ok();
         ASSERT_TRUE(IsWindowVisible(d.hwnd()));
         EXPECT_EQ(u"3", d.Text(7001));
         d.SetText(7002, u"1234");
       },
       {u"Please enter no more than 4 characters."},
       "3,1234I"},
  };
  for (const Case& c : cases) {
    ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
    s.ExpectMessageBox(u"Could not connect to the HV3320 device.", IDOK);
    for (const auto& m : c.messages) s.ExpectMessageBox(m, IDOK);
    s.ExpectDialog(4038, [&](ui::DialogDriver& d) {
      EXPECT_EQ(u"Tab Printing", ui::ReadText(d.hwnd()));
      c.person(d);
      d.Ok();
    });
    // The input list is a separate argument, so the filler in list is overwritten solely by the
    // dialog's result.
    char list[512] = "untouched", shift[32] = "";
    int manufacturer = 0, source = 1;
    EXPECT_EQ(1, tab(0, list, &manufacturer, &source, shift, c.in, nullptr));
    EXPECT_STREQ(c.out, list) << c.in;
    EXPECT_STREQ("13.000mm,13000.000", shift);
    EXPECT_EQ(1, source);
  }
}

// 85 pages exceed both the screen and the 80 rows the dialog holds. The test scrolls through them,
// checks the labels computed from the tabs per bank, and then tries a bank size above the limit.
TEST_F(ExportsTest, TabPrintingScreensLabelsAndRefusals) {
  auto tab = Fn<TabFn>("TabPrinting");
  std::string many;
  // Builds "1,2,...,85" with no comma after the last page, since a trailing one could count as a
  // blank entry.
  for (int i = 1; i <= 85; ++i) many += std::to_string(i) + (i < 85 ? "," : "");
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  s.ExpectMessageBox(u"Could not connect to the HV3320 device.", IDOK);
  s.ExpectMessageBox(u"Invalid value", IDOK);
  s.ExpectDialog(4038, [](ui::DialogDriver& d) {
    // Five tabs per bank: the sixth row starts bank 2.
    EXPECT_EQ(u"5", d.Text(4108));
    // With five tabs per bank, row index n is tab n % 5 + 1 of bank n / 5 + 1. Index 5 gives tab 1
    // of bank 2, and the bank label appears where a bank begins.
    EXPECT_EQ(u"Tab 1", d.Text(4087 + 5));
    EXPECT_TRUE(d.Visible(10001 + 5));
    EXPECT_EQ(u"Bank 2", d.Text(10001 + 5));
    EXPECT_FALSE(d.Visible(10001 + 4));
    // Page up on the first screen (the bar's key) does not move.
    SendMessageW(d.hwnd(), WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), reinterpret_cast<LPARAM>(d.Control(4018)));
    EXPECT_EQ(u"1", d.Text(7001));
    d.Scroll(4018, SB_PAGEDOWN);
    // A screen shows eight rows, so page down brings index 8 to the top: tab 4 of bank 2. The top
    // row shows its bank although the bank began earlier, and index 10 starts bank 3 two rows
    // below.
    EXPECT_EQ(u"9", d.Text(7001));
    EXPECT_EQ(u"Tab 4", d.Text(4087));
    EXPECT_EQ(u"Bank 2", d.Text(10001));
    EXPECT_EQ(u"Tab 1", d.Text(4087 + 2));
    EXPECT_EQ(u"Bank 3", d.Text(10001 + 2));
    d.SetText(4108, u"81");
    // The dialog stays open on the refused bank size, and restoring 5 lets the second OK through.
    d.Ok();  // refused: more than 80 tabs per bank
    ASSERT_TRUE(IsWindowVisible(d.hwnd()));
    d.SetText(4108, u"5");
    d.Ok();
  });
  char list[512] = {}, shift[32] = "13.5mm";
  int manufacturer = 3, source = 0;
  EXPECT_EQ(1, tab(0, list, &manufacturer, &source, shift, many.c_str(), nullptr));
  std::string expected;
  for (int i = 1; i <= 80; ++i) expected += std::to_string(i) + (i < 80 ? "," : "");
  EXPECT_EQ(expected, list);  // rows past 80 are ignored
  EXPECT_STREQ("13.500mm,13500.000", shift);

  // Cancelled without a page list: the caller's list stays, the shift comes back normalised.
  s.ExpectMessageBox(u"Could not connect to the HV3320 device.", IDOK);
  s.ExpectDialog(4038, [](ui::DialogDriver& d) {
    d.SetText(4109, u"1,5");  // neither a digit nor the separator: the default
    EXPECT_EQ(u"13.000", d.Text(4109));
    d.Cancel();
  });
  char kept[512] = "kept";
  char given[32] = "13.5mm";
  manufacturer = 3;
  EXPECT_EQ(1, tab(7, kept, &manufacturer, &source, given, nullptr, nullptr));
  EXPECT_STREQ("kept", kept);
  EXPECT_EQ(3, manufacturer);
  // The shift is the one read at opening, 13.5 mm, not the 13.000 the field fell back to before
  // Cancel.
  EXPECT_STREQ("13.500mm,13500.000", given);
}

}  // namespace
