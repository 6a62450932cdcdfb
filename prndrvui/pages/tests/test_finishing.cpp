// The Finishing tab and its Booklet Details dialog through the real document sheet: the
// picture lists drawn from the resource library's bitmaps and following the orientation, the
// pages-per-sheet choice and Booklet; the Pages text rebuilt from the insert table; the booklet
// margins' typing, leaving, unit and spin rules with ".", "," and a two-character separator;
// OK, Cancel and the applied device mode.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pages_fixture.h"
#include "plat/testing/gdi.h"
#include "plat/testing/render.h"
#include "plat/unicode.h"
#include "prndriver/pages.h"
#include "prnpages/finishing.h"
#include "prnpages/finishing_rules.h"
#include "prnpages/finishing_states.h"
#include "prnpages/register.h"

using namespace pagestest;

namespace {

constexpr int kCopy = 1002, kTwoSided = 1003, kPerSheet = 18689, kDirection = 18690, kStaple = 18691;
constexpr int kCenter = 18015, kOuter = 18100, kInches = 18719, kMillimetres = 18720;

std::u16string State(UIContext* c, int id) { return prnfinishing::StateValue(c, id).value_or(u"<none>"); }

std::vector<BYTE> Bytes(const BYTE* p, std::size_t offset, std::size_t n) {
  return std::vector<BYTE>(p + offset, p + offset + n);
}

// The text with its "." replaced by the separator.
std::u16string With(std::u16string text, const std::u16string& sep) {
  std::u16string out;
  for (char16_t ch : text) {
    if (ch == u'.') out += sep;
    else out.push_back(ch);
  }
  return out;
}

class FinishingTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    RegisterPropertyPages();
  }
  std::string ModelFile() const override { return "finishing.model"; }

  // The sheet shown on Finishing.
  LONG RunOnFinishing(std::function<void(ui::SheetDriver&, UIContext*, ui::DialogDriver&)> script) {
    return Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      ASSERT_NE(nullptr, c);
      d.ChoosePage(u"Finishing");
      ui::DialogDriver tab(c->TabWindows[1]);
      script(d, c, tab);
    });
  }
  static CPdFinishingTab* TabOf(UIContext* c) { return dynamic_cast<CPdFinishingTab*>(PageTabOf(c, 1)); }

  // Picture i of the list's current set is bitmap ids[i] of the resource library (its red
  // transparent), and every item shown whole on the tab shows its picture with the item's
  // ground through the red; the set holds no more pictures than that.
  static void ExpectPictures(UIContext* c, int list_id, const std::vector<int>& ids) {
    SCOPED_TRACE("list " + std::to_string(list_id));
    HWND tab = c->TabWindows[1];
    HWND list = GetDlgItem(tab, list_id);
    plat::Image shown;
    ASSERT_TRUE(plat::RenderWindow(tab, &shown));
    RECT origin{}, client{};
    GetWindowRect(tab, &origin);
    GetClientRect(list, &client);
    auto* box = CImageListBox::FromWindow(list);
    ASSERT_NE(nullptr, box);
    CImageList* images = box->GetCurrentImageList();
    ASSERT_NE(nullptr, images);
    EXPECT_EQ(static_cast<int>(ids.size()), images->GetImageCount());
    int whole_items = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(ids[i]));
      HBITMAP bitmap = LoadBitmapW(c->ResourceLibrary, MAKEINTRESOURCEW(ids[i]));
      plat::Image picture;
      ASSERT_TRUE(plat::ReadBitmap(bitmap, &picture));
      DeleteObject(bitmap);
      ASSERT_EQ(32, picture.width);
      // The set's picture drawn over a known ground.
      const COLORREF paper = RGB(1, 2, 3);
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      HBITMAP target = CreateCompatibleBitmap(screen, 32, 32);
      ReleaseDC(nullptr, screen);
      HGDIOBJ old = SelectObject(dc, target);
      HBRUSH brush = CreateSolidBrush(paper);
      RECT all{0, 0, 32, 32};
      FillRect(dc, &all, brush);
      DeleteObject(brush);
      ImageList_Draw(images->GetSafeHandle(), static_cast<int>(i), dc, 0, 0, ILD_NORMAL);
      SelectObject(dc, old);
      DeleteDC(dc);
      plat::Image drawn;
      ASSERT_TRUE(plat::ReadBitmap(target, &drawn));
      DeleteObject(target);
      int in_set = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
          in_set += drawn.at(x, y) != (picture.at(x, y) == RGB(255, 0, 0) ? paper : picture.at(x, y));
      EXPECT_EQ(0, in_set) << "the set's picture";

      RECT item{};
      ASSERT_NE(LB_ERR, SendMessageW(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item)));
      if (item.left < client.left || item.right > client.right || item.bottom > client.bottom) continue;
      ++whole_items;
      POINT at{item.left + 5, item.top + 2}, corner{item.left + 1, item.top + 1};
      ClientToScreen(list, &at);
      ClientToScreen(list, &corner);
      const int x0 = at.x - origin.left, y0 = at.y - origin.top;
      const COLORREF ground = shown.at(corner.x - origin.left, corner.y - origin.top);
      int on_tab = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
          on_tab += shown.at(x0 + x, y0 + y) != (picture.at(x, y) == RGB(255, 0, 0) ? ground : picture.at(x, y));
      EXPECT_EQ(0, on_tab) << "the item on the tab";
    }
    EXPECT_GT(whole_items, 0);
  }
};

// Portrait pages with 2, 6 or 8 pages per sheet turn the sheet: copy handling and 2-sided
// show the landscape sheets' pictures; 4 pages show the portrait ones; landscape pages the
// other way round. A disabled pages-per-sheet list never turns them.
TEST_F(FinishingTest, CopyAndTwoSidedPicturesFollowOrientationAndPagesPerSheet) {
  struct Case {
    const char* name;
    bool landscape;
    int per_sheet_item;
    bool disable_per_sheet;
    std::vector<int> copy, two_sided;
  };
  const Case cases[] = {
      {"portrait, 2in1", false, 0, false, {140, 139, 138}, {148, 146, 145}},
      {"portrait, 4in1", false, 1, false, {137, 142, 141}, {147, 143, 145}},
      {"portrait, 8in1", false, 3, false, {140, 139, 138}, {148, 146, 145}},
      {"landscape, 2in1", true, 0, false, {137, 142, 141}, {147, 143, 144}},
      {"landscape, 4in1", true, 1, false, {140, 139, 138}, {148, 146, 144}},
      {"portrait, 2in1 on a disabled list", false, 0, true, {137, 142, 141}, {147, 143, 145}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RunOnFinishing([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
      if (k.landscape) {
        d.ChoosePage(u"Basic");
        ui::DialogDriver(c->TabWindows[0]).Click(2121);
        d.ChoosePage(u"Finishing");
        EXPECT_EQ(u"E0", State(c, 2120));
      }
      tab.Choose(kPerSheet, k.per_sheet_item);
      if (k.disable_per_sheet) {
        EnableWindow(tab.Control(kPerSheet), FALSE);
        tab.Choose(kCopy, 1);
      }
      ExpectPictures(c, kCopy, k.copy);
      ExpectPictures(c, kTwoSided, k.two_sided);
      d.Cancel();
    });
  }
}

// Choosing Booklet checks 2-Sided Printing by the rules and turns the staple pictures to the
// booklet set (fifth picture 168 for portrait pages, 169 for landscape) whatever the pages per
// sheet; before it the 4in1 set shows the other one.
TEST_F(FinishingTest, BookletForcesTwoSidedAndSwitchesTheStaplePictures) {
  for (bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    RunOnFinishing([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
      if (landscape) {
        d.ChoosePage(u"Basic");
        ui::DialogDriver(c->TabWindows[0]).Click(2121);
        d.ChoosePage(u"Finishing");
        SelectFinishingImageSets(c, false);  // as the Basic tab does after its commands
      }
      EXPECT_EQ(BST_UNCHECKED, tab.CheckState(2124));
      ExpectPictures(c, kStaple, {172, 167, 171, 170, landscape ? 168 : 169});
      tab.Choose(kTwoSided, 2);
      EXPECT_EQ(u"E1", State(c, 2124));
      EXPECT_EQ(BST_CHECKED, tab.CheckState(2124));
      ExpectPictures(c, kStaple, {172, 167, 171, 170, landscape ? 169 : 168});
      d.Cancel();
    });
  }
}

// The direction pictures change with the orientation call only: 6in1 for landscape pages shows
// 173 alone, 9in1 shows 180; choosing on the tab leaves the set shown before.
TEST_F(FinishingTest, DirectionPicturesFollowTheOrientationCall) {
  RunOnFinishing([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
    ExpectPictures(c, kDirection, {179, 190, 186, 185});
    // The choice changes the Basic tab's fit-to-page scale; that edit's command makes the Basic
    // tab hand its orientation on, so the portrait set of 2 in 1 is shown.
    tab.Choose(kPerSheet, 2);
    ExpectPictures(c, kDirection, {187});
    SelectFinishingImageSets(c, false);
    ExpectPictures(c, kDirection, {173});
    tab.Choose(kPerSheet, 4);
    SelectFinishingImageSets(c, false);
    ExpectPictures(c, kDirection, {180});
    ExpectPictures(c, kPerSheet, {150, 152, 154, 156, 158, 160});
    d.Cancel();
  });
}

// The tab as a picture, showing the preview mode; the bitmaps it loaded are freed with the
// sheet.
TEST_F(FinishingTest, TabPictureAndItsBitmapsFreedWithTheSheet) {
  const pagestest::RealPanels panels;
  std::vector<HBITMAP> loaded;
  RunOnFinishing([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
    loaded = TabOf(c)->Bitmaps();
    d.ChoosePage(u"Paper Handling");
    ui::DialogDriver(c->TabWindows[2]).Click(18181);
    d.ChoosePage(u"Finishing");
    EXPECT_EQ(u"Grap&hics", tab.Text(18180));
    EXPECT_EQ(BST_CHECKED, tab.CheckState(18181)) << "summary mode shown";
    EXPECT_EQ(BST_UNCHECKED, tab.CheckState(18180));
    const auto file = PagesPicture("finishing-153.png");
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::RenderWindowToPng(tab.hwnd(), file));
    std::printf("the Finishing tab in %s\n", file.string().c_str());
    d.Cancel();
  });
  // 12 pages-per-sheet, 20 direction, 36 copy, 36 2-sided, 60 staple and 4 punch pictures.
  SetPreviewModeFlag(1);
  EXPECT_EQ(168u, loaded.size());
  int alive = 0;
  for (HBITMAP b : loaded) alive += GetObjectType(b) != 0;
  EXPECT_EQ(0, alive);
}

// Unchecking 2-Sided Printing writes the insert table into the Pages text, sheets printed on
// both sides turned blank in the table too.
TEST_F(FinishingTest, TwoSidedOffRebuildsThePagesText) {
  struct Case {
    const char* name;
    std::vector<int16_t> pages;
    std::vector<uint8_t> styles;
    std::u16string text;
  };
  const Case cases[] = {
      {"one side, blank, both sides", {3, 5, 8, 0}, {1, 0, 2, 0}, u"E3, 5b, 8b"},
      {"empty", {0, 4}, {1, 1}, u"E"},
      {"a damaged page in between", {3, -4, 5, 0}, {1, 1, 0, 0}, u"E3, 5b"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RunOnFinishing([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
      tab.Click(2124);
      const PrivateDevmode pd(c->PrivateDevmode);
      for (std::size_t i = 0; i < k.pages.size(); ++i) {
        pd.InsertPage()[i] = k.pages[i];
        pd.InsertKind()[i] = k.styles[i];
      }
      tab.Click(2124);
      EXPECT_EQ(k.text, State(c, 18105));
      EXPECT_EQ(k.text.substr(1), ui::DialogDriver(c->TabWindows[2]).Text(18105));
      for (std::size_t i = 0; i < k.styles.size(); ++i) EXPECT_NE(2, pd.InsertKind()[i]) << i;
      d.Cancel();
    });
  }
}

// ---- Booklet Details

class BookletTest : public FinishingTest {
 protected:
  // Opens the dialog by its button on the tab with `sep` as the decimal separator.
  void Open(UIContext* c, ui::DialogDriver& tab, const std::u16string& sep, ui::DialogScript script) {
    std::memset(c->DecimalSeparator, 0, sizeof c->DecimalSeparator);
    std::copy(sep.begin(), sep.end(), c->DecimalSeparator);
    session_->ExpectDialog(kBookletTemplate, std::move(script));
    tab.Click(2128);
  }
  static void Leave(ui::DialogDriver& b, int id) {
    SetFocus(b.Control(id));
    SetFocus(b.Control(id == kCenter ? kOuter : kCenter));
  }
};

const std::u16string kSeparators[] = {u".", u",", u"::"};

// Typing: a letter goes at once; too many decimals, more than two digits before the separator,
// a second separator or a value above the maximum (0.50 inch, 12.70 mm for the centre) give the
// last accepted text back.
TEST_F(BookletTest, TypedMarginsTable) {
  struct Row {
    bool inches;
    std::u16string typed, shown;  // with "." for the separator; shown "" = the last accepted
  };
  const Row rows[] = {
      {true, u"0.4a5", u"0.45"}, {true, u"0.50", u"0.50"},  {true, u"1.2", u""},  {true, u"0.505", u""},
      {false, u"12.7", u"12.7"}, {false, u"12.71", u""},    {false, u"125", u""}, {false, u"1..", u""},
      {false, u"x3", u"3"},      {false, u"12345678", u""},
  };
  for (const std::u16string& sep : kSeparators) {
    SCOPED_TRACE("separator " + plat::ToUtf8(sep));
    RunOnFinishing([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
      Open(c, tab, sep, [&](ui::DialogDriver& b) {
        for (const Row& r : rows) {
          SCOPED_TRACE(plat::ToUtf8(r.typed));
          b.Click(r.inches ? kInches : kMillimetres);
          b.SetText(kCenter, With(u"0.25", sep));
          b.SetText(kCenter, With(r.typed, sep));
          const std::u16string want = With(r.shown.empty() ? u"0.25" : r.shown, sep);
          EXPECT_EQ(want, b.Text(kCenter));
          EXPECT_EQ(u"E" + want, State(c, kCenter));
        }
        b.Cancel();
      });
      d.Cancel();
    });
  }
}

// Leaving, unit changes and the spin buttons, with every separator.
TEST_F(BookletTest, LeavingUnitsAndSpinsTable) {
  for (const std::u16string& sep : kSeparators) {
    SCOPED_TRACE("separator " + plat::ToUtf8(sep));
    RunOnFinishing([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
      Open(c, tab, sep, [&](ui::DialogDriver& b) {
        auto& dialog = *dynamic_cast<CBookletDetailsDlg*>(SubDialogOf(c, kBookletTemplate));
        b.Click(kMillimetres);
        EXPECT_EQ(1, dialog.Unit());
        b.SetText(kOuter, u"");
        Leave(b, kOuter);
        EXPECT_EQ(u"0", b.Text(kOuter)) << "the model's minimum text";
        b.SetText(kOuter, With(u"3.5", sep));
        Leave(b, kOuter);
        EXPECT_EQ(With(u"3.50", sep), b.Text(kOuter));

        b.SetText(kCenter, With(u"12.70", sep));
        b.SetText(kOuter, With(u"25.40", sep));
        b.Click(kInches);
        EXPECT_EQ(2, dialog.Unit());
        EXPECT_EQ(With(u"0.50", sep), b.Text(kCenter));
        EXPECT_EQ(With(u"1.00", sep), b.Text(kOuter));
        b.Click(kMillimetres);
        EXPECT_EQ(With(u"12.70", sep), b.Text(kCenter));
        EXPECT_EQ(With(u"25.40", sep), b.Text(kOuter));
        b.SetText(kOuter, With(u"7.5", sep));
        b.Click(kMillimetres);
        EXPECT_EQ(With(u"7.50", sep), b.Text(kOuter)) << "the unit already chosen rewrites both";

        b.SetText(kCenter, With(u"12.65", sep));
        b.Scroll(18443, SB_LINEUP);
        EXPECT_EQ(With(u"12.70", sep), b.Text(kCenter));
        b.Scroll(18443, SB_LINEUP);
        EXPECT_EQ(With(u"12.70", sep), b.Text(kCenter)) << "held at the maximum";
        b.SetText(kCenter, With(u"0.05", sep));
        b.Scroll(18443, SB_LINEDOWN);
        EXPECT_EQ(With(u"0.00", sep), b.Text(kCenter));
        b.Click(kInches);
        b.SetText(kOuter, With(u"0.99", sep));
        SendMessageW(b.hwnd(), WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), reinterpret_cast<LPARAM>(b.Control(18444)));
        EXPECT_EQ(With(u"1.00", sep), b.Text(kOuter));
        b.Cancel();
      });
      d.Cancel();
    });
  }
}

// OK writes the page: through the sheet's Apply the margins of 0.50 and 1.00 inch are at 2444
// and 2452, the unit 2 at 2538 and the margins in 600-dpi dots at 1686 and 1688; the sheet is
// marked changed. The next opening reuses the dialog and shows what OK left.
TEST_F(BookletTest, OkWritesTheMarginsThroughTheApply) {
  const int made = SubDialogObjectsMade(kBookletTemplate);
  for (const std::u16string& sep : kSeparators) {
    SCOPED_TRACE("separator " + plat::ToUtf8(sep));
    RunOnFinishing([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
      c->ChangedSinceReset = 0;
      Open(c, tab, sep, [&](ui::DialogDriver& b) {
        WCHAR title[64] = {};
        GetWindowTextW(b.hwnd(), title, 64);
        EXPECT_EQ(u"Booklet Details", std::u16string(plat::U16View(title)));
        b.Click(kInches);
        b.SetText(kCenter, With(u"0.50", sep));
        b.SetText(kOuter, With(u"1.00", sep));
        if (sep == u".") {
          const auto file = PagesPicture("booklet-104.png");
          EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::RenderWindowToPng(b.hwnd(), file));
        }
        b.Ok();
      });
      EXPECT_EQ(1, c->ChangedSinceReset);
      CPageSubDialog* first = SubDialogOf(c, kBookletTemplate);
      Open(c, tab, sep, [&](ui::DialogDriver& b) {
        EXPECT_EQ(BST_CHECKED, b.CheckState(kInches));
        EXPECT_EQ(With(u"0.50", sep), b.Text(kCenter));
        b.Cancel();
      });
      EXPECT_EQ(first, SubDialogOf(c, kBookletTemplate));
      d.Ok();
    });
    const BYTE* p = out_.PrivateBytes();
    double center = 0, outer = 0;
    std::memcpy(&center, p + 2444, 8);
    std::memcpy(&outer, p + 2452, 8);
    EXPECT_EQ(0.5, center);
    EXPECT_EQ(1.0, outer);
    EXPECT_EQ((std::vector<BYTE>{2, 0}), Bytes(p, 2538, 2));
    EXPECT_EQ((std::vector<BYTE>{0x2C, 0x01, 0x58, 0x02}), Bytes(p, 1686, 4)) << "300 and 600 dots";
  }
  EXPECT_EQ(3, SubDialogObjectsMade(kBookletTemplate) - made) << "one object per sheet";
}

// Cancel brings back every state of the page and what the rules changed, writes nothing and
// leaves the sheet's changed state alone.
TEST_F(BookletTest, CancelRestoresThePageAndWritesNothing) {
  RunOnFinishing([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
    const std::vector<BYTE> before(c->PrivateDevmode, c->PrivateDevmode + kPrivateDevmodeSize);
    const std::u16string states_before[] = {State(c, kInches), State(c, kMillimetres), State(c, kCenter),
                                            State(c, 18717), State(c, 18718)};
    c->ChangedSinceReset = 0;
    Open(c, tab, u".", [&](ui::DialogDriver& b) {
      b.Click(kInches);
      EXPECT_EQ(u"E0", State(c, kMillimetres)) << "the rules ran while the dialog was open";
      b.SetText(kCenter, u"0.30");
      b.Click(18718);
      b.Cancel();
    });
    const std::u16string states_after[] = {State(c, kInches), State(c, kMillimetres), State(c, kCenter),
                                           State(c, 18717), State(c, 18718)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(states_before[i], states_after[i]) << i;
    EXPECT_EQ(before, std::vector<BYTE>(c->PrivateDevmode, c->PrivateDevmode + kPrivateDevmodeSize));
    EXPECT_EQ(0, c->ChangedSinceReset);
    Open(c, tab, u".", [&](ui::DialogDriver& b) {
      EXPECT_EQ(BST_CHECKED, b.CheckState(kMillimetres));
      EXPECT_EQ(BST_UNCHECKED, b.CheckState(kInches));
      b.Cancel();
    });
    d.Cancel();
  });
}

// The Pages text of an insert table, without a sheet.
TEST(FinishingRules, PagesTextOfInsertTable) {
  struct Case {
    std::vector<int16_t> pages;
    std::vector<uint8_t> styles;
    std::u16string text;
  };
  const Case cases[] = {
      {{3, 5, 8, 0}, {1, 0, 2, 0}, u"3, 5b, 8b"}, {{0}, {1}, u""},           {{7}, {9}, u""},
      {{3, 7, 5}, {1, 9, 0}, u"3, 5b"},           {{2, 4}, {1, 1}, u"2, 4"},
  };
  for (const Case& k : cases) {
    std::vector<BYTE> bytes(kPrivateDevmodeSize, 0);
    const PrivateDevmode pd(bytes.data());
    for (std::size_t i = 0; i < k.pages.size(); ++i) {
      pd.InsertPage()[i] = k.pages[i];
      pd.InsertKind()[i] = k.styles[i];
    }
    EXPECT_EQ(k.text, finishing::PagesTextOfInsertTable(pd)) << plat::ToUtf8(k.text);
  }
  // A full table stops after 50 entries.
  std::vector<BYTE> bytes(kPrivateDevmodeSize, 0);
  const PrivateDevmode pd(bytes.data());
  for (int i = 0; i < 50; ++i) {
    pd.InsertPage()[i] = static_cast<int16_t>(i + 1);
    pd.InsertKind()[i] = 1;
  }
  const std::u16string full = finishing::PagesTextOfInsertTable(pd);
  EXPECT_EQ(u"49, 50", full.substr(full.size() - 6));
}

}  // namespace
