// The date-and-time picker library as the driver uses it: loaded by name from the system root,
// its scheduled-time dialog answered by script on a fixed clock (the latest day offered, the
// time format, moments refused and accepted, the texts handed back), and its small exports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include "plat/codepage.h"
#include "plat/testing/automation.h"
#include "plat/testing/clock.h"
#include "plat/testing/machine.h"
#include "win/commctrl.h"
#include "win/htmlhelp.h"
#include "win/libloaderapi.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;

using PickerFn = std::int32_t (*)(char16_t*, char16_t*);
using TextFn = std::int32_t (*)(const char16_t*);
using HelpFn = std::int32_t (*)(const char16_t*, const char16_t*);
using NumberFn = std::int32_t (*)();

// These ids repeat values from resource.h, which is not included here, so a change there has to be
// made here too.
constexpr WORD kDialog = 7000;
constexpr int kDate = 7001, kTime = 7002;
constexpr std::size_t kBuffer = 300;  // more than the 256 the library may touch

// ADD_FAILURE does not end the test, so the checks after a failed session step still run.
auto Failing() {
  return [](const std::string& why) { ADD_FAILURE() << why; };
}

SYSTEMTIME At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  return t;
}

// Seconds are left out, so two moments within the same minute compare equal as text.
std::string Day(const SYSTEMTIME& t) {
  char s[32];
  std::snprintf(s, sizeof s, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return s;
}

// The message wants a pointer to non-const data in its LPARAM, hence the local copy of the
// constant argument.
void SetPicker(ui::DialogDriver& d, int id, const SYSTEMTIME& t) {
  SYSTEMTIME v = t;
  SendMessageW(d.Control(id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&v));
}

// Gives each test an installed library, a clock standing at 15 December 2026 09:05:30 and prepared
// caller buffers. The library is loaded by the first call of Fn and freed in TearDown, before the
// test root is taken down.
class DtPicker : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    mfptest::InstallLibrary("dtpicker", u"C:\\Windows\\System32");
    plat::SetFixedClock(At(2026, 12, 15, 9, 5, 30));  // the machine's time zone is UTC
    // The filler makes any write past the library's 256 characters visible, and the zero in the
    // first place makes the buffer start as an empty text.
    buffer_.assign(kBuffer, u'#');
    display_ = buffer_.data();
    display_[0] = 0;
    // Only the 13 characters are copied; the terminator comes from the zero-initialised array. The
    // old date shows later whether a call has written the stamp.
    std::u16string(u"20200101 0000").copy(stamp_, 13);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    plat::ClearFixedClock();
    TestRoot::TearDown();
  }
  // Loads the library once and looks the export up by its plain name. A missing export is recorded
  // as a failure here and comes back as null, so a caller has to check the pointer before using
  // it.
  template <class F>
  F Fn(const char* name) {
    if (!module_) module_ = LoadLibraryW(u"dtpicker.dll");
    F f = module_ ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  std::int32_t Pick(bool fax) {
    auto f = Fn<PickerFn>(fax ? "DateTimePickerFax" : "DateTimePickerPrinter");
    // The tests expect 1 or 2 from the dialog, so -99 also fails their comparison when the export
    // is missing.
    return f ? f(display_, stamp_) : -99;
  }
  std::u16string Display() const { return display_; }
  std::u16string Stamp() const { return stamp_; }

  HMODULE module_ = nullptr;
  std::u16string buffer_;
  char16_t* display_ = nullptr;
  char16_t stamp_[20] = {};
};

// Covers both branches of LatestDay, with a fax day cut to the next month: 31 January 2027 gives
// 28 February, while 31 July keeps its 31st because August is as long.
TEST_F(DtPicker, LatestDayOfferedForPrinterAndFax) {
  struct Case {
    SYSTEMTIME now;
    bool fax;
    const char* latest;
  };
  const Case cases[] = {
      {At(2028, 2, 29, 10, 0), false, "2037-02-28 00:00"},  // 29 February becomes the 28th
      {At(2026, 12, 15, 9, 5), false, "2037-12-15 00:00"},
      {At(2027, 1, 31, 8, 0), true, "2027-02-28 00:00"},
      {At(2028, 1, 30, 8, 0), true, "2028-02-29 00:00"},  // a year divisible by 4
      {At(2027, 3, 31, 8, 0), true, "2027-04-30 00:00"},
      {At(2027, 8, 31, 8, 0), true, "2027-09-30 00:00"},
      {At(2027, 5, 31, 8, 0), true, "2027-06-30 00:00"},
      {At(2027, 10, 31, 8, 0), true, "2027-11-30 00:00"},
      {At(2027, 7, 31, 8, 0), true, "2027-08-31 00:00"},
      {At(2026, 12, 15, 9, 5), true, "2027-01-15 00:00"},  // December to January of the next year
      {At(2026, 12, 31, 9, 5), true, "2027-01-31 00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Day(c.now) + (c.fax ? " fax" : " printer"));
    // The clock has to be set before Pick, since the dialog reads it in its constructor.
    plat::SetFixedClock(c.now);
    ui::Session session(Failing());
    SYSTEMTIME range[2] = {}, time_range[2] = {};
    // The 9 is there so that the 0 expected below can only come from the control's answer.
    DWORD ends = 0, time_ends = 9;
    std::u16string caption;
    session.ExpectDialog(kDialog, [&](ui::DialogDriver& d) {
      char16_t text[64] = {};
      GetWindowTextW(d.hwnd(), text, 64);
      caption = text;
      // The reply tells which limits are set, and the limits themselves arrive in the array: the
      // earliest first, the latest second.
      ends = static_cast<DWORD>(SendMessageW(d.Control(kDate), DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)));
      time_ends =
          static_cast<DWORD>(SendMessageW(d.Control(kTime), DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(time_range)));
      d.Cancel();
    });
    // The export passes on DoModal's result when it is not IDOK, and 2 is IDCANCEL.
    EXPECT_EQ(Pick(c.fax), 2);
    EXPECT_EQ(caption, u"Scheduled Time");
    EXPECT_EQ(ends, GDTR_MIN | GDTR_MAX);
    EXPECT_EQ(Day(range[0]), Day(c.now));  // from now on
    EXPECT_EQ(Day(range[1]), c.latest);
    EXPECT_EQ(time_ends, 0u);  // the time has no range
  }
}

// Reads the text the control really shows, so the whole way is covered: the locale's format, its
// reduction by PickerTimeFormat and the control's use of it.
TEST_F(DtPicker, TimePickerShowsTheLocaleFormatWithoutSeconds) {
  struct Case {
    const char16_t* lcid;
    const char16_t* shown;  // 09:05:30
  };
  const Case cases[] = {
      {u"1033", u"9:05 AM"},  // "h:mm:ss tt" gives "h:mm tt"
      {u"2057", u"09:05"},    // "HH:mm:ss" gives "HH:mm"
      {u"1041", u"9:05"},     // "H:mm:ss" gives "H:mm"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToAnsi(c.lcid));
    // The setting must be in place before Pick, because OnInitDialog asks for the locale's format
    // while the dialog opens.
    plat::SetMachineSetting("LCID", c.lcid);
    ui::Session session(Failing());
    std::u16string shown;
    session.ExpectDialog(kDialog, [&](ui::DialogDriver& d) {
      shown = d.Text(kTime);
      d.Cancel();
    });
    EXPECT_EQ(Pick(false), 2);
    EXPECT_EQ(shown, c.shown);
  }
}

// The clock stands at 9:05:30. 9:04:59 lies in an earlier minute and is refused; 9:05:00 is also
// past by the second, yet shares the current minute and is accepted.
TEST_F(DtPicker, AMinuteAgoIsRefusedThisMinuteAccepted) {
  ui::Session session(Failing());
  bool open_after_refusal = false, time_focused = false;
  // Both attempts happen in one dialog, so the second works only if the refusal left it open.
  session.ExpectDialog(kDialog, [&](ui::DialogDriver& d) {
    SetPicker(d, kTime, At(2026, 12, 15, 9, 4, 59));
    d.Ok();
    open_after_refusal = ui::IsVisible(d.hwnd());
    // The focus may sit on the picker itself or on a window inside it; either counts.
    time_focused = GetFocus() == d.Control(kTime) || IsChild(d.Control(kTime), GetFocus());
    SetPicker(d, kTime, At(2026, 12, 15, 9, 5, 0));
    d.Ok();
  });
  // The box opens inside the first Ok, so its answer has to be arranged before Pick starts the
  // dialog.
  session.ExpectMessageBox(u"Scheduled Time has already elapsed!", IDOK);
  std::u16string(u"Job at ").copy(display_, 7);
  // The copy above writes no terminator, and without this one the library would append behind the
  // wrong place.
  display_[7] = 0;
  EXPECT_EQ(Pick(false), 1);
  EXPECT_TRUE(open_after_refusal);
  EXPECT_TRUE(time_focused);
  const auto boxes = session.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Error");
  // The bits of MB_ICONERROR are contained in those of MB_ICONWARNING, so the masked value is
  // compared as a whole instead of being tested for a set bit.
  EXPECT_EQ(boxes[0].flags & (MB_ICONWARNING | MB_ICONERROR), MB_ICONWARNING);
  EXPECT_EQ(Display(), u"Job at 12/15/2026 9:05 AM");  // appended
  EXPECT_EQ(Stamp(), u"20261215 0905");                // written over
}

// 7:30 is earlier than the clock's 9:05 but belongs to a later day, so OnOK must compare day and
// time together. Each picker is also given a value for the half it does not supply, and neither
// the date picker's 9:05 nor the time picker's 15 December may appear in the result.
TEST_F(DtPicker, ALaterDayWithAnEarlierHourIsAccepted) {
  ui::Session session(Failing());
  session.ExpectDialog(kDialog, [&](ui::DialogDriver& d) {
    SetPicker(d, kDate, At(2027, 1, 14, 9, 5, 30));
    SetPicker(d, kTime, At(2026, 12, 15, 7, 30));
    d.Ok();
  });
  EXPECT_EQ(Pick(true), 1);
  EXPECT_EQ(Display(), u"1/14/2027 7:30 AM");
  EXPECT_EQ(Stamp(), u"20270114 0730");
}

// With 250 characters in use, 255 - 250 leaves room for 5, so "12/15/2026 9:05 AM" is cut to
// "12/15". The filler from place 256 on must be untouched.
TEST_F(DtPicker, AppendedDisplayStaysInside256Characters) {
  ui::Session session(Failing());
  session.ExpectDialog(kDialog, [](ui::DialogDriver& d) { d.Ok(); });
  std::u16string(250, u'x').copy(display_, 250);
  display_[250] = 0;
  EXPECT_EQ(Pick(false), 1);
  EXPECT_EQ(Display(), std::u16string(250, u'x') + u"12/15");  // 255 characters and the terminator
  EXPECT_EQ(buffer_.substr(256), std::u16string(kBuffer - 256, u'#'));
}

TEST_F(DtPicker, CancelClearsAll256AndKeepsTheStamp) {
  // Fills the first place too, so that all 256 zeros checked below have to come from the call.
  buffer_.assign(kBuffer, u'#');
  display_ = buffer_.data();
  ui::Session session(Failing());
  session.ExpectDialog(kDialog, [](ui::DialogDriver& d) { d.Cancel(); });
  EXPECT_EQ(Pick(true), 2);
  EXPECT_EQ(buffer_.substr(0, 256), std::u16string(256, u'\0'));
  EXPECT_EQ(buffer_.substr(256), std::u16string(kBuffer - 256, u'#'));
  EXPECT_EQ(Stamp(), u"20200101 0000");
}

// GetCurrTime clears the display before it appends, so the old text disappears, whereas the dialog
// exports keep it as a prefix.
TEST_F(DtPicker, CurrentTimeOverwritesTheDisplay) {
  std::u16string(u"old text").copy(display_, 8);
  display_[8] = 0;
  auto f = Fn<PickerFn>("GetCurrTime");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(display_, stamp_), 1);
  EXPECT_EQ(Display(), u"12/15/2026 9:05 AM");
  EXPECT_EQ(Stamp(), u"20261215 0905");
  EXPECT_EQ(buffer_.substr(256), std::u16string(kBuffer - 256, u'#'));
}

TEST_F(DtPicker, WatermarkProgramIsWaitedForUntilItSignalsOrEnds) {
  // The helper program is placed in the test root's system directory under an .exe name, where the
  // bare name in the command lines is to be found.
  fs::create_directories(Host("drive_c/Windows/System32"));
  fs::copy_file(mfptest::BuildDir() / "bin" / "dtsignal", Host("drive_c/Windows/System32/dtsignal.exe"),
                fs::copy_options::overwrite_existing);
  auto f = Fn<HelpFn>("PelvMakeActualWatermark");
  ASSERT_NE(f, nullptr);
  struct Case {
    const char16_t* event;
    const char16_t* command;
    std::int32_t result;
  };
  const Case cases[] = {
      {u"WmSigned", u"dtsignal.exe WmSigned signal", 1},        // started hidden, signals
      {u"WmLate", u"dtsignal.exe WmLate sleep", 1},             // signals after a while
      {u"WmQuiet", u"dtsignal.exe WmQuiet quiet", 0},           // ends without signalling
      {u"WmOther", u"dtsignal.exe NotTheEvent signal", 0},      // signals nothing the call made
      {u"WmMissing", u"C:\\Windows\\System32\\nosuch.exe", 0},  // cannot start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToAnsi(c.command));
    // A call that never returns is left behind on its own thread rather than hanging the test.
    std::packaged_task<std::int32_t()> call([f, c] { return f(c.event, c.command); });
    // A future from a packaged_task does not wait in its destructor, so a failed assertion below
    // can leave the test while the call is still running.
    std::future<std::int32_t> done = call.get_future();
    // The task holds its own copies of the function pointer and the case, whose texts are
    // literals, so the detached thread uses nothing from this loop's stack.
    std::thread(std::move(call)).detach();
    // The limit is far above the helper's 300 ms pause. The assertion must come before get, which
    // would block without limit.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "still waiting";
    EXPECT_EQ(done.get(), c.result);
  }
}

// The code page is reported only if its characters can take two bytes or more: 932 for the
// Japanese locale, 0 for the German one. The last case pairs English with page 936, which shows
// that the two answers do not depend on each other.
TEST_F(DtPicker, CodePageAndLanguage) {
  struct Case {
    const char16_t* lcid;
    const char16_t* acp;  // null: the locale's own
    std::int32_t mbcp, english;
  };
  const Case cases[] = {
      {u"1033", nullptr, 0, 1}, {u"2057", nullptr, 0, 1},  // any English
      {u"1031", nullptr, 0, 0}, {u"1041", nullptr, 932, 0}, {u"1033", u"936", 936, 1},
  };
  auto mbcp = Fn<NumberFn>("GetMBCP16");
  auto english = Fn<NumberFn>("isEnglish16");
  ASSERT_TRUE(mbcp && english);
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToAnsi(c.lcid));
    plat::SetMachineSetting("LCID", c.lcid);
    plat::SetMachineSetting("ACP", c.acp ? c.acp : u"");
    EXPECT_EQ(mbcp(), c.mbcp);
    EXPECT_EQ(english(), c.english);
  }
}

// The context arrives as text and must reach the help call as a number: " 42 and more" gives 42,
// since leading blanks are skipped and reading stops at the first character that is no digit.
TEST_F(DtPicker, HelpWrappersPassTheContextNumber) {
  fs::create_directories(Host("drive_c/Help"));
  std::ofstream(Host("drive_c/Help/prn.chm")) << "help";
  auto show = Fn<HelpFn>("DisplayHtmlHelp");
  auto close = Fn<HelpFn>("CloseHtmlHelp");
  ASSERT_TRUE(show && close);
  // Empties the record first, because the calls are counted and addressed by position below.
  ui::ClearHelpCalls();
  EXPECT_NE(show(u"C:\\Help\\prn.chm", u"1003"), 0);
  EXPECT_EQ(show(u"C:\\Help\\none.chm", u" 42 and more"), 0);  // no such file: no window
  close(u"C:\\Help\\prn.chm", u"7");
  const auto calls = ui::HelpCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].file, u"C:\\Help\\prn.chm");
  EXPECT_EQ(calls[0].command, HH_HELP_CONTEXT);
  EXPECT_EQ(calls[0].data, 1003u);
  // The wrappers name no owner window.
  EXPECT_EQ(calls[0].caller, nullptr);
  EXPECT_EQ(calls[1].data, 42u);
  EXPECT_EQ(calls[2].command, HH_CLOSE_ALL);
}

TEST_F(DtPicker, XmlValuesOfTheRememberedFile) {
  fs::create_directories(Host("drive_c/Drv"));
  std::ofstream(Host("drive_c/Drv/values.xml")) << "<Options><Valid>1</Valid><Staple>  12x</Staple></Options>";
  auto open = Fn<TextFn>("fnOpenXmlFile");
  auto get = Fn<TextFn>("fnGetXmlVal");
  ASSERT_TRUE(open && get);
  EXPECT_EQ(open(u"C:\\Drv\\values.xml"), 1);
  EXPECT_EQ(get(u"Valid"), 1);
  // The element holds "  12x": the blanks before the number and the letter after it do not count.
  EXPECT_EQ(get(u"Staple"), 12);
  EXPECT_EQ(get(u"Missing"), 0);
  // A failed open still replaces the remembered path, so the values of the earlier file are gone
  // afterwards.
  EXPECT_EQ(open(u"C:\\Drv\\none.xml"), 0);
  EXPECT_EQ(get(u"Valid"), 0);  // the remembered file no longer loads
}

}  // namespace
