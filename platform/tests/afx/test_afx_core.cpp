// The class library's base shapes: run-time classes and creation by name, CString, CTime
// over the layer's clock, geometry and collections.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "afx/afxcoll.h"
#include "afx/afxgdi.h"
#include "afx/afxobj.h"
#include "afx/afxstr.h"
#include "afx/afxtime.h"
#include "mfptest/root.h"
#include "plat/testing/clock.h"
#include "plat/unicode.h"

// A small hierarchy: CShape (dynamic only) <- CBox (creatable) <- CCrate (serialisable).
class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)
};
class CBox : public CShape {
  DECLARE_DYNCREATE(CBox)
 public:
  int sides = 4;
};
class CCrate : public CBox {
  DECLARE_SERIAL(CCrate)
};
class COther : public CObject {
  DECLARE_DYNCREATE(COther)
};
// The macros define the run-time records and link each class to its base, the chain IsKindOf
// follows. CCrate's schema number is 3; the other classes carry 0xFFFF, which marks them as not
// serialisable.
IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNCREATE(CBox, CShape)
IMPLEMENT_SERIAL(CCrate, CBox, 3)
IMPLEMENT_DYNCREATE(COther, CObject)

namespace {

// Converts to UTF-8 so that results compare with narrow literals and print readably when a check
// fails.
std::string U8(const CString& s) { return plat::ToUtf8(s.str()); }

TEST(AfxRuntimeClass, CreationByNameAndKindChains) {
  struct Case {
    const char* name;
    bool creatable;
    UINT schema;
    std::vector<const CRuntimeClass*> kinds, not_kinds;
  };
  // CShape has a record but cannot be created, so its kind lists stay empty: the loop leaves that
  // case before it would read them.
  const Case cases[] = {
      {"CShape", false, 0xFFFF, {}, {}},
      {"CBox",
       true,
       0xFFFF,
       {RUNTIME_CLASS(CBox), RUNTIME_CLASS(CShape), RUNTIME_CLASS(CObject)},
       {RUNTIME_CLASS(CCrate), RUNTIME_CLASS(COther)}},
      {"CCrate",
       true,
       3,
       {RUNTIME_CLASS(CCrate), RUNTIME_CLASS(CBox), RUNTIME_CLASS(CShape), RUNTIME_CLASS(CObject)},
       {RUNTIME_CLASS(COther)}},
      {"COther", true, 0xFFFF, {RUNTIME_CLASS(COther), RUNTIME_CLASS(CObject)}, {RUNTIME_CLASS(CShape)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CRuntimeClass* rc = CRuntimeClass::FromName(c.name);
    ASSERT_NE(nullptr, rc);
    EXPECT_STREQ(c.name, rc->m_lpszClassName);
    EXPECT_EQ(c.schema, rc->m_wSchema);
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(c.name));
    // Stops the test on a mismatch, so past this line a null object can only mean a class that is
    // meant not to be creatable.
    ASSERT_EQ(c.creatable, o != nullptr);
    if (!o) continue;
    EXPECT_EQ(rc, o->GetRuntimeClass());
    EXPECT_EQ(c.schema != 0xFFFF, o->IsSerializable() != 0);
    for (auto* k : c.kinds) EXPECT_TRUE(o->IsKindOf(k)) << k->m_lpszClassName;
    for (auto* k : c.not_kinds) EXPECT_FALSE(o->IsKindOf(k)) << k->m_lpszClassName;
  }
  // Wide names find the same record; unknown and wrong-case names find none.
  EXPECT_EQ(RUNTIME_CLASS(CCrate), CRuntimeClass::FromName(u"CCrate"));
  EXPECT_EQ(nullptr, CRuntimeClass::FromName("ccrate"));
  EXPECT_EQ(nullptr, CRuntimeClass::CreateObject("CNothing"));
  EXPECT_EQ(nullptr, CRuntimeClass::FromName(static_cast<const char*>(nullptr)));
}

// A cast succeeds when the target class is anywhere on the object's base chain: a CCrate passes as
// a CBox, a COther does not, and null stays null.
TEST(AfxRuntimeClass, DynamicDowncastChecksTheKind) {
  std::unique_ptr<CObject> crate(RUNTIME_CLASS(CCrate)->CreateObject());
  std::unique_ptr<CObject> other(RUNTIME_CLASS(COther)->CreateObject());
  CBox* box = DYNAMIC_DOWNCAST(CBox, crate.get());
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(4, box->sides);
  EXPECT_EQ(nullptr, DYNAMIC_DOWNCAST(CBox, other.get()));
  EXPECT_EQ(nullptr, DYNAMIC_DOWNCAST(CBox, static_cast<CObject*>(nullptr)));
}

TEST(AfxString, FormatConversions) {
  struct Case {
    std::string expect;
    std::function<void(CString&)> run;
  };
  const CString name(u"Tray");
  // Expected text comes first, then the call that makes it. Negative seven read as unsigned 32-bit
  // is 4294967296 - 7 = 4294967289, or fffffff9 in hex. The lowest LONG is written as -2147483647
  // - 1 because 2147483648 does not fit a 32-bit signed type. With %*s the width is itself an
  // argument, so 4 pads "ab" with two spaces.
  const Case cases[] = {
      {"[  42|42   |0042]", [](CString& s) { s.Format(u"[%4d|%-5d|%04d]", 42, 42, 42); }},
      {"-7 4294967289 fffffff9 FFFFFFF9", [](CString& s) { s.Format(u"%d %u %x %X", -7, -7, -7, -7); }},
      {"x=2147483647 y=-2147483648",
       [](CString& s) { s.Format(u"x=%ld y=%ld", LONG(2147483647), LONG(-2147483647 - 1)); }},
      {"9000000000 1f", [](CString& s) { s.Format(u"%I64d %llx", 9000000000LL, 31ULL); }},
      {"[Tray][  Tray][Tray  ][Tr]",
       [&](CString& s) { s.Format(u"[%s][%6s][%-6s][%.2s]", name, name, name.GetString(), u"Tray"); }},
      {"ansi:abc", [](CString& s) { s.Format(u"ansi:%hs", "abc"); }},
      {"c=A d=%", [](CString& s) { s.Format(u"c=%c d=%%", u'A'); }},
      {"3.14 2.500000 1e+06 0.50", [](CString& s) { s.Format(u"%.2f %f %g %4.2f", 3.14159, 2.5, 1e6, 0.5); }},
      {"(null)", [](CString& s) { s.Format(u"%s", static_cast<const char16_t*>(nullptr)); }},
      {"  ab", [](CString& s) { s.Format(u"%*s", 4, u"ab"); }},
      {"Tray has 3 pages", [&](CString& s) { s.Format(u"%s has %d pages", name, 3); }},
      {"start Tray 1",
       [&](CString& s) {
         // AppendFormat has to keep this text, where Format would replace it.
         s = u"start";
         s.AppendFormat(u" %s %d", name, 1);
       }},
  };
  for (const Case& c : cases) {
    CString s;
    c.run(s);
    EXPECT_EQ(c.expect, U8(s));
  }
}

TEST(AfxString, SearchAndSlices) {
  // The backslashes sit at 5 and 10, "Tray" starts at 6, "Bypass" at 11, and the length is 17. The
  // expected positions below follow from this.
  const CString s(u"Paper\\Tray\\Bypass");
  EXPECT_EQ(5, s.Find(u'\\'));
  // The start index is itself searched, so 6 skips the backslash at 5 and finds the one at 10,
  // while 11 finds none.
  EXPECT_EQ(10, s.Find(u'\\', 6));
  EXPECT_EQ(-1, s.Find(u'\\', 11));
  EXPECT_EQ(-1, s.Find(u'x', 99));
  EXPECT_EQ(6, s.Find(u"Tray"));
  EXPECT_EQ(-1, s.Find(u"tray"));
  EXPECT_EQ(0, s.Find(u""));
  EXPECT_EQ(10, s.ReverseFind(u'\\'));
  EXPECT_EQ(-1, s.ReverseFind(u'#'));
  EXPECT_EQ(5, s.FindOneOf(u"\\/"));
  struct Slice {
    CString got;
    const char* expect;
  };
  // Counts and starts outside the string are clamped rather than refused. Mid(15, 10) has 17 - 15
  // = 2 characters left and gives "ss"; Mid(-3, 5) starts at 0 and still takes five.
  const Slice slices[] = {
      {s.Left(5), "Paper"},
      {s.Left(-1), ""},
      {s.Left(100), "Paper\\Tray\\Bypass"},
      {s.Right(6), "Bypass"},
      {s.Right(0), ""},
      {s.Right(99), "Paper\\Tray\\Bypass"},
      {s.Mid(6), "Tray\\Bypass"},
      {s.Mid(6, 4), "Tray"},
      {s.Mid(-3, 5), "Paper"},
      {s.Mid(100), ""},
      {s.Mid(15, 10), "ss"},
      {s.Mid(3, -1), ""},
      {s.SpanExcluding(u"\\"), "Paper"},
      {CString(u"aab c").SpanIncluding(u"ab"), "aab"},
  };
  for (const auto& sl : slices) EXPECT_EQ(sl.expect, U8(sl.got));
}

TEST(AfxString, EditingOperations) {
  CString s(u"  a-b-c \t");
  // Trimming edits the string in place, so each check works on a temporary copy and s keeps its
  // blanks.
  EXPECT_EQ("a-b-c", U8(CString(s).Trim()));
  EXPECT_EQ("a-b-c \t", U8(CString(s).TrimLeft()));
  EXPECT_EQ("  a-b-c", U8(CString(s).TrimRight()));
  EXPECT_EQ("-b-", U8(CString(u"xx-b-xx").Trim(u'x')));
  EXPECT_EQ("b", U8(CString(u"<-b->").Trim(u"<>-")));
  CString r(u"a-b-c");
  EXPECT_EQ(2, r.Replace(u'-', u'+'));
  EXPECT_EQ("a+b+c", U8(r));
  EXPECT_EQ(2, r.Replace(u"+", u"--"));
  EXPECT_EQ("a--b--c", U8(r));
  // An empty search text matches nothing here, unlike in Find, where it matches at 0.
  EXPECT_EQ(0, r.Replace(u"", u"x"));
  // Matches do not overlap: the first two letters are replaced and the single "a" left over is no
  // match.
  EXPECT_EQ(1, CString(u"aaa").Replace(u"aa", u"b"));
  EXPECT_EQ(4, r.Remove(u'-'));
  EXPECT_EQ("abc", U8(r));
  // "abc" becomes "aXYbc", and deleting one character at 0 leaves "XYbc".
  r.Insert(1, u"XY");
  r.Delete(0);
  EXPECT_EQ("XYbc", U8(r));
  EXPECT_EQ("xybc", U8(r.MakeLower()));
  EXPECT_EQ("XYBC", U8(r.MakeUpper()));
  EXPECT_EQ(0, r.CompareNoCase(u"xybc"));
  // Compare goes by code unit, and upper-case X (0x58) sorts before lower-case x (0x78).
  EXPECT_LT(r.Compare(u"xybc"), 0);
  EXPECT_GT(r.Compare(u"XYB"), 0);
  EXPECT_TRUE(r == u"XYBC");
  EXPECT_TRUE(u"XYBC" == r);
  EXPECT_TRUE(r != CString(u"XYB"));
  EXPECT_EQ("XYBC!", U8(r + u'!'));
  EXPECT_EQ(4, r.GetLength());
  EXPECT_EQ(u'Y', r[1]);
  // Reading past the length of 4 yields a null character instead of failing.
  EXPECT_EQ(u'\0', r[9]);
  r.Empty();
  EXPECT_TRUE(r.IsEmpty());
  // A buffer written by hand: the length comes from the terminator or the count given.
  CString b;
  char16_t* p = b.GetBuffer(10);
  p[0] = u'h';
  p[1] = u'i';
  p[2] = 0;
  b.ReleaseBuffer();
  EXPECT_EQ("hi", U8(b));
  p = b.GetBuffer(4);
  p[2] = u'!';
  // The "!" overwrote the terminator that stood after "hi", so the length has to be passed.
  b.ReleaseBuffer(3);
  EXPECT_EQ("hi!", U8(b));
  // Tokenize keeps its place in pos and skips empty fields, so "a,,b;c" gives a, b and c. The call
  // after the last token returns an empty string and sets pos to -1.
  int pos = 0;
  const CString list(u"a,,b;c");
  EXPECT_EQ("a", U8(list.Tokenize(u",;", pos)));
  EXPECT_EQ("b", U8(list.Tokenize(u",;", pos)));
  EXPECT_EQ("c", U8(list.Tokenize(u",;", pos)));
  EXPECT_EQ("", U8(list.Tokenize(u",;", pos)));
  EXPECT_EQ(-1, pos);
}

class AfxTimeTest : public mfptest::TestRoot {
 protected:
  // The fixed clock outlives a test unless cleared, and later tests would then read this one's
  // time.
  void TearDown() override {
    plat::ClearFixedClock();
    TestRoot::TearDown();
  }
};

TEST_F(AfxTimeTest, CurrentTimeComesFromTheFixedClock) {
  SYSTEMTIME st{};
  st.wYear = 2024;
  st.wMonth = 2;
  st.wDay = 29;
  st.wHour = 13;
  st.wMinute = 5;
  st.wSecond = 9;
  plat::SetFixedClock(st);
  const CTime now = CTime::GetCurrentTime();
  // The clock's fields count as UTC: 1709164800 is midnight of that day, and 13:05:09 adds 47109
  // seconds.
  EXPECT_EQ(1709211909, now.GetTime());
  EXPECT_EQ("2024-02-29 13:05:09 Thu", U8(now.FormatGmt(u"%Y-%m-%d %H:%M:%S %a")));
  // The getters and this constructor both use local time, so the round trip does not depend on the
  // machine's zone.
  EXPECT_EQ(
      now.GetTime(),
      CTime(now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond()).GetTime());
  SYSTEMTIME back{};
  ASSERT_TRUE(now.GetAsSystemTime(back));
  EXPECT_EQ(now.GetTime(), CTime(back).GetTime());
  // The step is in milliseconds: 90,000 of them make the 90 seconds expected below.
  plat::AdvanceFixedClock(90'000);
  EXPECT_EQ(90, (CTime::GetCurrentTime() - now).GetTotalSeconds());
}

TEST_F(AfxTimeTest, CalendarFieldsAndSpans) {
  struct Case {
    int y, m, d, h, mi, s;
    int dow;
    const char* text;
  };
  // Days of the week count from Sunday as 1, so Thursday is 5. The rows cover hour 0 as 12AM and
  // hour 12 as 12PM, a leap day in a century year (31 + 29 = day 060), a date close to the end of
  // signed 32-bit time, and 2100, which is no leap year and so ends on day 365.
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, 5, "01/01/70 Thursday January 001 12AM"},
      {2000, 2, 29, 23, 59, 59, 3, "02/29/00 Tuesday February 060 11PM"},
      {2038, 1, 19, 3, 14, 8, 3, "01/19/38 Tuesday January 019 03AM"},
      {2100, 12, 31, 12, 0, 0, 6, "12/31/00 Friday December 365 12PM"},
  };
  for (const Case& c : cases) {
    const CTime t(c.y, c.m, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(c.y, t.GetYear());
    EXPECT_EQ(c.m, t.GetMonth());
    EXPECT_EQ(c.d, t.GetDay());
    EXPECT_EQ(c.h, t.GetHour());
    EXPECT_EQ(c.mi, t.GetMinute());
    EXPECT_EQ(c.s, t.GetSecond());
    EXPECT_EQ(c.dow, t.GetDayOfWeek());
    EXPECT_EQ(c.text, U8(t.Format(u"%x %A %B %j %I%p")));
  }
  // One day, 2 hours, 3 minutes and 4 seconds: 86400 + 7200 + 180 + 4 = 93784.
  const CTimeSpan span(1, 2, 3, 4);
  EXPECT_EQ(1, span.GetDays());
  EXPECT_EQ(2, span.GetHours());
  EXPECT_EQ(3, span.GetMinutes());
  EXPECT_EQ(4, span.GetSeconds());
  EXPECT_EQ(93784, span.GetTotalSeconds());
  const CTime a(2024, 3, 1, 0, 0, 0);
  // 2024 is a leap year, so the day before 1 March is the 29th.
  EXPECT_EQ(29, CTime(a - CTimeSpan(1, 0, 0, 0)).GetDay());
  EXPECT_LT(a - CTimeSpan(1), a);
}

TEST(AfxGeometry, RectanglesPointsAndSizes) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(100, r.Width());
  EXPECT_EQ(50, r.Height());
  EXPECT_EQ(CPoint(60, 45), r.CenterPoint());
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  EXPECT_FALSE(r.PtInRect(CPoint(110, 20)));  // right and bottom edges are outside
  r.OffsetRect(5, -5);
  EXPECT_EQ(CRect(15, 15, 115, 65), r);
  // Each edge moves inwards by 5, so the width drops by 10, from 100 to 90.
  r.DeflateRect(5, 5);
  EXPECT_EQ(CRect(20, 20, 110, 60), r);
  EXPECT_EQ(CRect(50, 40, 110, 60), r & CRect(50, 40, 200, 200));
  EXPECT_TRUE((r & CRect(500, 500, 600, 600)).IsRectEmpty());
  EXPECT_EQ(CRect(0, 0, 110, 60), r | CRect(0, 0, 1, 1));
  // Left and right, and top and bottom, are given in reverse; normalising swaps each pair.
  CRect n(30, 40, 10, 5);
  n.NormalizeRect();
  EXPECT_EQ(CRect(10, 5, 30, 40), n);
  EXPECT_EQ(CSize(3, -4), CPoint(5, 1) - CPoint(2, 5));
  // MAKELPARAM packs two 16-bit halves, so -2 is stored as 0xFFFE and must be sign-extended to
  // come back as -2.
  EXPECT_EQ(CPoint(-2, 3), CPoint(MAKELPARAM(-2, 3)));
}

TEST(AfxCollections, ArraysAndMaps) {
  CStringArray a;
  a.Add(u"b");
  a.InsertAt(0, u"a");
  // Index 3 is past the end of [a, b], so the array grows and the gap at 2 is filled with an empty
  // string: [a, b, "", d]. Removing two from index 1 then leaves [a, d].
  a.SetAtGrow(3, u"d");
  ASSERT_EQ(4, a.GetSize());
  EXPECT_EQ("", U8(a[2]));
  a.RemoveAt(1, 2);
  EXPECT_EQ(2, a.GetCount());
  EXPECT_EQ("d", U8(a.GetAt(1)));
  EXPECT_EQ("", U8(a.GetAt(7)));  // out of range reads empty
  a.SetAt(9, u"x");               // and writes nothing
  EXPECT_EQ(2, a.GetSize());

  CMapStringToOb m(10);
  // The map stores plain pointers and does not delete them, so objects on the stack can serve as
  // values.
  CBox box;
  CCrate crate;
  m.SetAt(u"box", &box);
  m[u"crate"] = &crate;
  CObject* found = nullptr;
  ASSERT_TRUE(m.Lookup(u"crate", found));
  EXPECT_EQ(&crate, found);
  EXPECT_FALSE(m.Lookup(u"Crate", found));
  int seen = 0;
  // GetNextAssoc moves pos on and sets it to null after the last entry. The map promises no order,
  // so the loop accepts either object and counts the visits.
  for (POSITION pos = m.GetStartPosition(); pos;) {
    CString key;
    CObject* value = nullptr;
    m.GetNextAssoc(pos, key, value);
    EXPECT_TRUE(value == &box || value == &crate) << U8(key);
    ++seen;
  }
  EXPECT_EQ(2, seen);
  EXPECT_TRUE(m.RemoveKey(u"box"));
  EXPECT_FALSE(m.RemoveKey(u"box"));
  EXPECT_EQ(1, m.GetCount());
}

}  // namespace
