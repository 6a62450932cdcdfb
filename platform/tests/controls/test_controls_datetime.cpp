// The date-time picker and its class-library wrapper: what formats show (picture letters,
// quoted text), what a person's keys do to each field (turning round, days kept in their month,
// digits), the range that code cannot leave and a person is held inside, and the data exchange
// with a CTime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/unicode.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// Texts of the change notifications in order of arrival, written by ParentProc. An empty list
// after an action proves the picker told its parent nothing.
std::vector<std::string> g_changes;

// Nothing is checked here, so tests can also build times that do not exist, such as February 30th
// or hour 24. The weekday and milliseconds stay zero.
SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  return t;
}

// Seconds are left out, so two times that differ only in seconds compare equal in these tests.
std::string Stamp(const SYSTEMTIME& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return buf;
}

// Logs "none" when the picker reports that it holds no time, otherwise the stamp of the time
// carried by the notification itself.
LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == DTN_DATETIMECHANGE) {
    const auto* n = reinterpret_cast<const NMDATETIMECHANGE*>(l);
    g_changes.push_back(n->dwFlags == GDT_NONE ? std::string("none") : Stamp(n->st));
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

class DateTimeTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_changes.clear();
    plat::SetTestFontAdvance(6);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"PickerParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"PickerParent", u"", WS_POPUP | WS_VISIBLE, 50, 50, 400, 200, nullptr, nullptr,
                              nullptr, nullptr);
  }
  // Kept apart from SetUp because each test chooses its own styles, and one makes the picker
  // twice. The id 7001 is the one the data exchange test looks up.
  void Make(DWORD style = 0) {
    ASSERT_TRUE(dtp_.Create(WS_VISIBLE | WS_TABSTOP | style, RECT{10, 10, 230, 32}, CWnd::FromHandle(parent_), 7001));
  }
  // The picker goes before its parent, and the parent before its class, since a window class
  // cannot be unregistered while a window of it exists.
  void TearDown() override {
    if (dtp_.m_hWnd) dtp_.DestroyWindow();
    DestroyWindow(parent_);
    UnregisterClassW(u"PickerParent", nullptr);
    plat::SetTestFontAdvance(0);
    TestRoot::TearDown();
  }
  void Set(const SYSTEMTIME& t) { ASSERT_TRUE(DateTime_SetSystemtime(dtp_.m_hWnd, GDT_VALID, &t)); }
  // Valid only while the picker holds a time; with the check box off the expectation fails.
  std::string Value() {
    SYSTEMTIME t{};
    EXPECT_EQ(static_cast<DWORD>(GDT_VALID), dtp_.GetTime(&t));
    return Stamp(t);
  }
  std::string Shown() { return plat::ToUtf8(ui::ReadText(dtp_.m_hWnd)); }
  // '^' Up, 'v' Down, '<' Left, '>' Right, 'H' Home, 'E' End; anything else is typed.
  void Keys(std::u16string_view keys) {
    for (char16_t c : keys) {
      // Zero marks a character to be typed, as no virtual key has that code. The letters v, H and
      // E therefore cannot be typed through this helper.
      const int vk = c == u'^'   ? VK_UP
                     : c == u'v' ? VK_DOWN
                     : c == u'<' ? VK_LEFT
                     : c == u'>' ? VK_RIGHT
                     : c == u'H' ? VK_HOME
                     : c == u'E' ? VK_END
                                 : 0;
      if (vk) ui::PressKey(dtp_.m_hWnd, vk);
      else ui::Type(dtp_.m_hWnd, std::u16string(1, c));
    }
  }
  HWND parent_ = nullptr;
  CDateTimeCtrl dtp_;
};

TEST_F(DateTimeTest, FormatsShowPictureLettersAndQuotedText) {
  Make();
  Set(Time(2024, 2, 9, 14, 5, 7));  // a Friday afternoon
  // The count of letters picks the form: for 2024, y gives 4, yy gives 24 and yyy already gives
  // the full year. A doubled quote stands for one quote, inside quoted text or outside it, and a
  // quote left open runs to the end.
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"yyyy'-'MM'-'dd", "2024-02-09"},
      {u"d/M/yy", "9/2/24"},
      {u"dddd, MMMM d", "Friday, February 9"},
      {u"ddd MMM yyy", "Fri Feb 2024"},
      {u"hh':'mm tt", "02:05 PM"},
      {u"H:m:s", "14:5:7"},
      {u"'Today is' dddd", "Today is Friday"},
      {u"'It''s' h t", "It's 2 P"},
      {u"''yy", "'24"},
      {u"y", "4"},
      {u"'unended", "unended"},
  };
  for (const auto& [format, shown] : cases) {
    ASSERT_TRUE(dtp_.SetFormat(format));
    EXPECT_EQ(std::string(shown), Shown()) << plat::ToUtf8(format);
  }
  EXPECT_TRUE(g_changes.empty()) << "code's changes tell nobody";
}

TEST_F(DateTimeTest, EachFieldTurnsRoundOnItsOwnAndDaysStayInTheirMonth) {
  Make();
  ASSERT_TRUE(dtp_.SetFormat(u"yyyy-MM-dd HH:mm"));
  struct Case {
    const char16_t* keys;
    const char* value;
  };
  // Each case starts at 2024-01-31 23:59 with the year selected. In ">vv" January turns round to
  // December and then November, whose 30 days pull the 31st down to 30. In ">>>07>5" three steps
  // reach the hour, 0 and 7 make 07, and one more step lets 5 set the minute.
  const Case cases[] = {
      {u"^", "2025-01-31 23:59"},       {u">^", "2024-02-29 23:59"},   // a leap February keeps the day inside it
      {u">vv", "2024-11-30 23:59"},     {u">>^", "2024-01-01 23:59"},  // the day turns round without touching the month
      {u">>>^", "2024-01-31 00:59"},    {u">>>>^", "2024-01-31 23:00"},
      {u">>>>>>^", "2024-01-31 23:00"},  // past the last field: stays on it
      {u"<<^", "2025-01-31 23:59"},     {u">2", "2024-02-29 23:59"},
      {u">12", "2024-12-31 23:59"},     {u">13", "2024-03-31 23:59"},  // 13 is no month: the 3 starts anew
      {u"1999", "1999-01-31 23:59"},    {u"19", "2024-01-31 23:59"},   // a year takes effect with its last digit
      {u">>H", "2024-01-01 23:59"},     {u">>>E>H", "2024-01-31 23:00"},
      {u">>>07>5", "2024-01-31 07:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.keys));
    dtp_.SetFormat(u"yyyy-MM-dd HH:mm");  // back to the first field
    Set(Time(2024, 1, 31, 23, 59));
    // Drops what the previous case's keys reported, so the checks below see this case alone.
    g_changes.clear();
    Keys(c.keys);
    EXPECT_EQ(std::string(c.value), Value());
    EXPECT_EQ(std::string(c.value).substr(0, 16), Shown());
    // Only the unfinished year "19" leaves the starting value, and then no notification may come.
    // Elsewhere just the last one is compared, because several keys may each report a change.
    if (std::string(c.value) != "2024-01-31 23:59") {
      ASSERT_FALSE(g_changes.empty());
      EXPECT_EQ(std::string(c.value), g_changes.back());
    } else {
      EXPECT_TRUE(g_changes.empty());
    }
  }
}

TEST_F(DateTimeTest, CodeCannotLeaveTheRangeAndAPersonIsHeldInsideIt) {
  Make();
  ASSERT_TRUE(dtp_.SetFormat(u"yyyy-MM-dd HH:mm"));
  Set(Time(2024, 1, 31, 12, 0));
  SYSTEMTIME range[2] = {Time(2024, 1, 10), Time(2024, 2, 5, 18, 0)};
  ASSERT_TRUE(DateTime_SetRange(dtp_.m_hWnd, GDTR_MIN | GDTR_MAX, range));
  struct Case {
    SYSTEMTIME t;
    bool taken;
  };
  // Both ends belong to the range: 18:00 on February 5th is taken and 18:01 is refused.
  const Case cases[] = {
      {Time(2024, 1, 10), true},        {Time(2024, 1, 9, 23, 59), false}, {Time(2024, 2, 5, 18, 0), true},
      {Time(2024, 2, 5, 18, 1), false}, {Time(2024, 2, 30), false},  // no such day
      {Time(2024, 13, 1), false},       {Time(2024, 1, 20, 24, 0), false},
  };
  for (const Case& c : cases) {
    Set(Time(2024, 1, 31, 12, 0));
    EXPECT_EQ(c.taken, DateTime_SetSystemtime(dtp_.m_hWnd, GDT_VALID, &c.t) != FALSE) << Stamp(c.t);
    // A refused time leaves the earlier value untouched.
    EXPECT_EQ(c.taken ? Stamp(c.t) : std::string("2024-01-31 12:00"), Value());
  }
  EXPECT_TRUE(g_changes.empty());
  // A person's February 29th becomes the range's end; its start holds the other way.
  Set(Time(2024, 1, 31, 12, 0));
  dtp_.SetFormat(u"yyyy-MM-dd HH:mm");
  // January 31st 12:00 would become February 29th 12:00, beyond the end, so the value takes the
  // end's date and its time of 18:00.
  Keys(u">^");
  EXPECT_EQ("2024-02-05 18:00", Value());
  EXPECT_EQ((std::vector<std::string>{"2024-02-05 18:00"}), g_changes);
  // The month is still selected: February 5th 18:00 would become January 5th, before the start, so
  // the value lands on January 10th at midnight.
  Keys(u"v");
  EXPECT_EQ("2024-01-10 00:00", Value());
  // A narrower range moves the value into it without a word; upside-down ranges are refused.
  SYSTEMTIME later[2] = {Time(2024, 1, 20), Time(2024, 1, 25)};
  ASSERT_TRUE(DateTime_SetRange(dtp_.m_hWnd, GDTR_MIN | GDTR_MAX, later));
  EXPECT_EQ("2024-01-20 00:00", Value());
  SYSTEMTIME upside[2] = {Time(2024, 3, 1), Time(2024, 2, 1)};
  EXPECT_FALSE(DateTime_SetRange(dtp_.m_hWnd, GDTR_MIN | GDTR_MAX, upside));
  CTime lo, hi;
  // Still the range set before the refused one.
  EXPECT_EQ(static_cast<DWORD>(GDTR_MIN | GDTR_MAX), dtp_.GetRange(&lo, &hi));
  EXPECT_EQ(CTime(2024, 1, 20, 0, 0, 0), lo);
  EXPECT_EQ(CTime(2024, 1, 25, 0, 0, 0), hi);
  // One for each of the two key presses; moving the value by narrowing the range added none.
  EXPECT_EQ(2u, g_changes.size());
}

TEST_F(DateTimeTest, TheUpDownTimeStepsItsFieldAndTakesTheHalfOfTheDayByLetter) {
  Make(DTS_UPDOWN | DTS_TIMEFORMAT);
  ASSERT_TRUE(dtp_.SetFormat(u"hh:mm tt"));
  Set(Time(2024, 5, 1, 11, 30));
  RECT c{};
  GetClientRect(dtp_.m_hWnd, &c);
  // Near the right edge and just below the top, which hits the upper arrow. 11 AM steps to 12 AM,
  // which is hour 0, and not to noon.
  ui::ClickAt(dtp_.m_hWnd, POINT{c.right - 8, 3});  // the up arrow steps the hour
  EXPECT_EQ("2024-05-01 00:30", Value()) << "12-hour fields turn round inside their half of the day";
  EXPECT_EQ("12:30 AM", Shown());
  ui::ClickAt(dtp_.m_hWnd, POINT{c.right - 8, c.bottom - 3});
  EXPECT_EQ("2024-05-01 11:30", Value());
  // Two steps right pass the minutes and reach the AM/PM field, where p moves 11:30 to 23:30.
  Keys(u">>p");
  EXPECT_EQ("2024-05-01 23:30", Value());
  Keys(u"p");
  EXPECT_EQ("2024-05-01 23:30", Value());
  Keys(u"a");
  EXPECT_EQ("11:30 AM", Shown());
  // The two arrow clicks, the first p and the a; the second p changed nothing and so reported
  // nothing.
  EXPECT_EQ(4u, g_changes.size());
  EXPECT_EQ(nullptr, dtp_.GetMonthCalCtrl());
}

TEST_F(DateTimeTest, NoTimeOnlyWithTheCheckBox) {
  Make();
  // The cast picks the SYSTEMTIME overload, as SetTime also has others that a bare nullptr could
  // match.
  EXPECT_FALSE(dtp_.SetTime(static_cast<LPSYSTEMTIME>(nullptr))) << "no check box: always a time";
  dtp_.DestroyWindow();
  Make(DTS_SHOWNONE);
  ASSERT_TRUE(dtp_.SetTime(static_cast<LPSYSTEMTIME>(nullptr)));
  SYSTEMTIME t{};
  EXPECT_EQ(static_cast<DWORD>(GDT_NONE), dtp_.GetTime(&t));
  // Sent directly with no structure to fill, the message answers with an error, while the wrapper
  // above reports GDT_NONE.
  EXPECT_EQ(static_cast<LRESULT>(GDT_ERROR), SendMessageW(dtp_.m_hWnd, DTM_GETSYSTEMTIME, 0, 0));
  ui::ClickAt(dtp_.m_hWnd, POINT{8, 10});  // the check box
  EXPECT_EQ(static_cast<DWORD>(GDT_VALID), dtp_.GetTime(&t));
  ASSERT_EQ(1u, g_changes.size());
  // Ticking the box gives the picker a time again, and the single notification carries that time.
  EXPECT_NE("none", g_changes[0]);
}

TEST_F(DateTimeTest, DataExchangeCarriesACTime) {
  Make();
  ASSERT_TRUE(dtp_.SetFormat(u"yyyy-MM-dd"));
  CWnd* parent = CWnd::FromHandle(parent_);
  CTime when(2037, 2, 28, 9, 15, 0);
  // FALSE carries the variable into the control; the TRUE used further down carries the control
  // back into the variable.
  CDataExchange load(parent, FALSE);
  DDX_DateTimeCtrl(&load, 7001, when);
  // The format shows only the date, yet the 09:15 is kept and must survive the month step and the
  // save.
  EXPECT_EQ("2037-02-28 09:15", Value());
  Keys(u">^");  // a person moves on a month
  CTime saved;
  CDataExchange save(parent, TRUE);
  DDX_DateTimeCtrl(&save, 7001, saved);
  EXPECT_EQ(CTime(2037, 3, 28, 9, 15, 0), saved);
  CTime got;
  EXPECT_EQ(static_cast<DWORD>(GDT_VALID), dtp_.GetTime(got));
  EXPECT_EQ(saved, got);
}

}  // namespace
