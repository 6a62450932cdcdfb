// The owner-drawn controls on a dialog of their own, drawn into memory and read back by pixel,
// with the fixed-advance test font so that text widths are exact.
#include "prnpages/owner_drawn.h"

#include <gtest/gtest.h>

#include <vector>

#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "win/commctrl.h"
#include "win/wingdi.h"

namespace {

// Creates each control on an empty dialog, binds the class under test to it by subclassing and
// checks its measurements, selection and painted pixels. Draw builds a WM_DRAWITEM message and
// sends it to the dialog, whose CWnd reflects it to the control's object; the object paints into a
// Canvas, and Read returns the pixels. The fixture sets the test font to this advance, so a text
// of n characters is 10 * n pixels wide and expected positions can be worked out by hand. Fixtures
// derived from OwnerDrawnTest add a ready list box, which they destroy before the dialog.
constexpr int kAdvance = 10;

// A memory picture that DrawItem paints into.
class Canvas {
 public:
  // The bitmap is made compatible with the screen, not with dc_: a new memory DC holds a
  // monochrome bitmap, and one compatible with it would lose the colours. The white fill gives
  // pixels that an item leaves alone a known value.
  Canvas(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
    HDC screen = GetDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // The bitmap has to be selected out first, because a bitmap still selected into a DC can't be
  // deleted.
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // GDI wants a bitmap out of every DC while its bits are fetched, so it is swapped out for the
  // read and then back in, which lets drawing go on afterwards.
  plat::Image Read() {
    SelectObject(dc_, old_);
    plat::Image image;
    plat::ReadBitmap(bitmap_, &image);
    SelectObject(dc_, bitmap_);
    return image;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// A dialog holding the control under test; its object reflects the owner-draw messages.
class OwnerDrawnTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetTestFontAdvance(kAdvance);
    // A dialog template must be DWORD-aligned and be followed by its menu, class and title
    // entries. Zero words mean no menu, the standard dialog class and an empty title; the item
    // count is zero too, so the dialog starts without controls.
    struct alignas(4) {
      DLGTEMPLATE t{WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 300, 200};
      WORD menu = 0, cls = 0, title = 0, pad = 0;
    } block;
    dialog_ = CreateDialogIndirectParamW(
        nullptr, &block.t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(nullptr, dialog_);
    // The subclassing makes MFC see the dialog's messages; without it WM_DRAWITEM would end in the
    // dialog procedure above, which returns FALSE.
    parent_.SubclassWindow(dialog_);
  }
  // The dialog goes first, taking any remaining child controls with it, and the font advance is
  // set back to 0 so that it doesn't reach later tests.
  void TearDown() override {
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    plat::SetTestFontAdvance(0);
    TestRoot::TearDown();
  }
  // For a child window the menu argument carries the control id. Draw reads that id back for the
  // message, so two controls used together need different ids.
  HWND Child(const char16_t* cls, DWORD style, int width, int height, int id = 100) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, dialog_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // The item drawn as the list would draw it, through the dialog's reflection.
  void Draw(HWND control, UINT type, int item, UINT state, RECT r, HDC dc, UINT action = ODA_DRAWENTIRE) {
    DRAWITEMSTRUCT d{
        type, static_cast<UINT>(GetDlgCtrlID(control)), static_cast<UINT>(item), action, state, control, dc, r, 0};
    const UINT get = type == ODT_COMBOBOX ? CB_GETITEMDATA : LB_GETITEMDATA;
    // The record itself (image list boxes answer values from outside).
    d.itemData = item >= 0 ? static_cast<ULONG_PTR>(CallWindowProcW(DefaultProc(control), control, get, item, 0)) : 0;
    SendMessageW(dialog_, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
  }
  // The control class's own procedure, under any subclassing.
  static WNDPROC DefaultProc(HWND control) {
    WCHAR cls[32] = {};
    GetClassNameW(control, cls, 32);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A null instance looks up the system's own classes, such as ListBox and ComboBox; subclassing
    // a window leaves the procedure registered for its class unchanged.
    GetClassInfoExW(nullptr, cls, &wc);
    return wc.lpfnWndProc;
  }
  HWND dialog_ = nullptr;
  CWnd parent_;
};

// ---- CExpandingCB

// The list keeps its first width while the widest item fits with room for the scroll bar;
// otherwise it takes the widest item's width, plus 17 with more than four items.
TEST_F(OwnerDrawnTest, ExpandingComboWidensItsListToTheWidestItem) {
  // Replaces the fixture's advance of 10 for this test; TearDown resets it in any case.
  plat::SetTestFontAdvance(3);
  struct Case {
    int chars;  // the widest item's length: it measures chars * 3 + 3
    int items;
    int width;
  };
  // 120 wide: a widest item of 90 keeps 120 (93 < 103); one of 150 gives 170 with five items
  // and 153 with four.
  const Case cases[] = {{29, 5, 120}, {49, 5, 170}, {49, 4, 153}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.chars * 100 + k.items);
    // A new combo for each case, so that the first width and widest text remembered from one case
    // can't affect the next. The height of 150 includes the dropped list.
    HWND combo = Child(u"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, 120, 150);
    CExpandingCB box;
    ASSERT_TRUE(box.SubclassWindow(combo));
    for (int i = 0; i < k.items; ++i)
      box.AddString(std::u16string(static_cast<std::size_t>(i == 1 ? k.chars : 3), u'x').c_str());
    // With 3 pixels a character, 29 characters measure 90 and 49 measure 150.
    EXPECT_EQ(k.chars * 3 + 3, box.m_nMaxTextWidth);
    EXPECT_EQ(k.items, box.m_nItemCount);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // The dropped list is a window of its own, so its handle is needed to measure it; the combo's
    // own rectangle would not show the widening.
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    box.ShowDropDown(TRUE);
    plat::automation::Picture(info.hwndList);
    RECT r{};
    GetWindowRect(info.hwndList, &r);
    EXPECT_EQ(120, box.m_rcOriginal.right - box.m_rcOriginal.left);
    // The widened list is the widest item plus 3: 150 + 3 = 153 with four items, and 17 more make
    // 170 with five.
    EXPECT_EQ(k.width, r.right - r.left);
    box.ShowDropDown(FALSE);
    // The object lives for one pass only, so it lets go of the window before both are destroyed.
    box.UnsubclassWindow();
    DestroyWindow(combo);
  }
}

TEST_F(OwnerDrawnTest, ExpandingComboStartsAfreshWhenRefilled) {
  HWND combo = Child(u"ComboBox", CBS_DROPDOWNLIST, 120, 150);
  CExpandingCB box;
  ASSERT_TRUE(box.SubclassWindow(combo));
  box.AddString(u"a long item of text");
  box.AddString(u"x");
  // The 19 characters of the first item measured 193. If that survived the reset, the 23 expected
  // for "ab" below could not come out.
  box.ResetContent();
  box.AddString(u"ab");
  EXPECT_EQ(2 * kAdvance + 3, box.m_nMaxTextWidth);
  // Insertion has to measure and count like adding does: "abcd" raises the width to 43 and the
  // count to 2.
  box.InsertString(0, u"abcd");
  EXPECT_EQ(4 * kAdvance + 3, box.m_nMaxTextWidth);
  EXPECT_EQ(2, box.m_nItemCount);
  box.UnsubclassWindow();
}

// ---- CTwoColumnListBox

class TwoColumnTest : public OwnerDrawnTest {
 protected:
  void SetUp() override {
    OwnerDrawnTest::SetUp();
    // Variable owner drawing lets each item have its own height, which wrapped texts need, and
    // LBS_NOINTEGRALHEIGHT keeps the list at 60 pixels instead of rounding to whole items.
    list_ = Child(u"ListBox", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_SORT | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                  300, 60);
    ASSERT_TRUE(box_.SubclassWindow(list_));
  }
  // The list is destroyed while box_ is still bound to it, before the base class takes down the
  // dialog.
  void TearDown() override {
    if (IsWindow(list_)) DestroyWindow(list_);
    OwnerDrawnTest::TearDown();
  }
  HWND list_ = nullptr;
  CTwoColumnListBox box_;
};

// The right column starts at half the first drawn item's width and stays there; the left text
// wraps in its column and the item grows, the right text stays on one line.
TEST_F(TwoColumnTest, SplitIsFixedByTheFirstItemAndLongLeftTextsWrap) {
  const int one = box_.AddItem(u"Arial", u"Courier");
  // The height of an item that fits on one line serves as the unit for the wrapped one.
  const int line = box_.GetItemHeight(one);
  // The left text is 190 pixels wide and half of the list is 150, so it breaks after "cccc" into
  // two lines. The right text, at 210, is too wide for its half as well.
  const int two = box_.AddItem(u"aaaa bbbb cccc dddd", u"Helvetica Narrow Bold");
  EXPECT_EQ(2 * line, box_.GetItemHeight(box_.FindLeftText(-1, u"aaaa bbbb cccc dddd")));
  Canvas canvas(300, 100);
  // Looked up again because the list is sorted: the second item can be placed ahead of "Arial",
  // and the index in one would then be out of date.
  const int arial = box_.FindLeftText(-1, u"Arial");
  Draw(list_, ODT_LISTBOX, arial, 0, RECT{0, 0, 300, line}, canvas.dc());
  EXPECT_EQ(150, box_.m_nSplit);
  // Half of the new width would be 100, so a split worked out again at the next drawing would
  // show.
  MoveWindow(list_, 0, 0, 200, 60, TRUE);
  Draw(list_, ODT_LISTBOX, arial, 0, RECT{0, 0, 200, line}, canvas.dc());
  EXPECT_EQ(150, box_.m_nSplit) << "fixed after the first item";
  const plat::Image image = canvas.Read();
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_EQ(ink, image.at(152, line / 2)) << "the right text starts at the split";
  EXPECT_NE(ink, image.at(145, line / 2)) << "\"Arial\" ends at 50";
  (void)two;
}

TEST_F(TwoColumnTest, TextsAreFoundExactlyAndReadBack) {
  box_.AddItem(u"Arial", u"Courier");
  // One left text begins with the other, so a search by prefix could return the wrong item.
  box_.AddItem(u"Arial Black", u"Gothic");
  EXPECT_EQ(-1, box_.FindLeftText(-1, u"arial")) << "case counts";
  EXPECT_EQ(-1, box_.FindLeftText(-1, u"Aria")) << "length counts";
  EXPECT_EQ(-1, box_.FindLeftText(-1, nullptr));
  const int black = box_.FindLeftText(-1, u"Arial Black");
  ASSERT_GE(black, 0);
  std::u16string left, right;
  box_.GetRightText(black, right);
  EXPECT_EQ(u"Gothic", right);
  // The first text given ends up on the right and the second on the left, as the checks below
  // confirm.
  box_.SetItemTexts(black, u"A", u"B");
  box_.GetLeftText(black, left);
  box_.GetRightText(black, right);
  EXPECT_EQ(u"B", left);
  EXPECT_EQ(u"A", right);
  box_.SetRightText(black, u"C");
  box_.GetRightText(black, right);
  EXPECT_EQ(u"C", right);
  // Filled without a terminator, so the copy has to write its own: "Arial" is cut to three
  // characters to leave room for it.
  WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
  box_.CopyLeftText(box_.FindLeftText(-1, u"Arial"), buffer, 4);
  EXPECT_EQ(std::u16string(u"Ari"), std::u16string(buffer));
  // Two items exist, so these are an index below the range, the first one past it and one far
  // beyond. Each must give an empty text rather than leave the old contents.
  for (int bad : {-1, 2, 99}) {
    box_.GetLeftText(bad, left);
    EXPECT_TRUE(left.empty()) << bad;
    buffer[0] = u'x';
    box_.CopyLeftText(bad, buffer, 4);
    EXPECT_EQ(u'\0', buffer[0]) << bad;
  }
}

TEST_F(TwoColumnTest, LockedWheelScrollsNothing) {
  // Twenty items don't fit into 60 pixels, so there is something to scroll.
  for (int i = 0; i < 20; ++i) box_.AddItem(std::u16string(1, static_cast<char16_t>(u'a' + i)), u"r");
  for (int locked : {1, 0}) {
    SCOPED_TRACE(locked);
    box_.m_bWheelLocked = locked;
    box_.SetTopIndex(0);
    // A negative delta turns the wheel towards the user and scrolls down; the cast keeps its low
    // 16 bits, which the receiver reads as a signed value.
    SendMessageW(list_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    // The unlocked pass shows that the message does scroll this list, so staying at the top in the
    // locked pass is due to the lock.
    EXPECT_EQ(locked ? 0 : 1, box_.GetTopIndex() > 0 ? 1 : 0);
  }
}

// Made by code, the two-column list sorts by its left texts and keeps strings; the image list
// box is owner-drawn fixed unless asked for variable heights.
TEST_F(OwnerDrawnTest, ListsMadeByCodeGetTheirStyles) {
  CTwoColumnListBox two;
  // Neither LBS_SORT nor LBS_HASSTRINGS is asked for, so Create must add both.
  ASSERT_TRUE(two.Create(WS_VISIBLE | LBS_OWNERDRAWVARIABLE, RECT{0, 0, 200, 60}, &parent_, 110));
  EXPECT_EQ(static_cast<DWORD>(LBS_SORT | LBS_HASSTRINGS), two.GetStyle() & (LBS_SORT | LBS_HASSTRINGS));
  two.AddItem(u"b", u"2");
  two.AddItem(u"a", u"1");
  std::u16string right;
  // "b" was added first, so finding "1" at index 0 shows both that the list sorts and that the
  // right text moves with its left one.
  two.GetRightText(0, right);
  EXPECT_EQ(u"1", right);
  struct Row {
    DWORD asked, owner_draw;
  };
  for (const Row& r : {Row{0, LBS_OWNERDRAWFIXED}, Row{LBS_OWNERDRAWVARIABLE, LBS_OWNERDRAWVARIABLE}}) {
    CImageListBox box;
    ASSERT_TRUE(box.Create(WS_VISIBLE | r.asked, RECT{0, 0, 200, 40}, &parent_, 111));
    EXPECT_EQ(r.owner_draw, box.GetStyle() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
    // Destroyed inside the loop because the next pass creates a list with the same id.
    box.DestroyWindow();
  }
  two.DestroyWindow();
}

// ---- CColorListBox

TEST_F(OwnerDrawnTest, ColourListItemsInTheirColourWithComplementaryText) {
  HWND list = Child(u"ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, 200, 100);
  CColorListBox box;
  ASSERT_TRUE(box.SubclassWindow(list));
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  struct Row {
    int32_t colour;
    COLORREF ground, ink;
  };
  // A text colour is its ground with each channel subtracted from 255: 10, 20, 30 gives 245, 235,
  // 225. Two rows differ: -1 takes the window colours, and a ground equal to the highlight colour
  // gets white text.
  const Row rows[] = {{0x00FF0000, 0x00FF0000, 0x0000FFFF},
                      {-1, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)},
                      {static_cast<int32_t>(highlight), highlight, RGB(255, 255, 255)},
                      {RGB(10, 20, 30), RGB(10, 20, 30), RGB(245, 235, 225)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.colour);
    box.ResetContent();
    const int i = box.AddColorItem(u"ab", row.colour);
    ASSERT_EQ(0, i);
    Canvas canvas(200, 16);
    // Drawn as selected and focused, yet the item's own colour is expected as the ground, so
    // selection must not replace it.
    Draw(list, ODT_LISTBOX, i, ODS_SELECTED | ODS_FOCUS, RECT{0, 0, 200, 16}, canvas.dc());
    const plat::Image image = canvas.Read();
    EXPECT_EQ(row.ground, image.at(150, 8)) << "past the text";
    EXPECT_EQ(row.ink, image.at(3, 8)) << "inside the first character";
  }
  // Twenty characters take 200 pixels; with 3 and 50 added the extent is 253, wider than the
  // 200-pixel list, so the text can be scrolled into view.
  box.AddColorItem(std::u16string(20, u'w').c_str(), 0);
  EXPECT_EQ(20 * kAdvance + 3 + 50, box.GetHorizontalExtent());
  box.UnsubclassWindow();
}

// ---- CColorPickerCB

TEST_F(OwnerDrawnTest, ColourPickerSwatchFromTwoToTwentyOneAndTheNameAtTwentyFour) {
  HWND combo = Child(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 150, 100);
  CColorPickerCB box;
  ASSERT_TRUE(box.SubclassWindow(combo));
  box.AddColor(u"Red", RGB(200, 0, 0));
  box.AddColor(u"Green", RGB(0, 200, 0));
  box.SetCurSel(1);
  EXPECT_EQ(RGB(0, 200, 0), box.GetSelectedColor());
  Canvas canvas(150, 20);
  Draw(combo, ODT_COMBOBOX, 0, 0, RECT{0, 0, 150, 20}, canvas.dc());
  const plat::Image image = canvas.Read();
  const COLORREF black = RGB(0, 0, 0), window = GetSysColor(COLOR_WINDOW);
  struct Pixel {
    int x, y;
    COLORREF colour;
  };
  // In an item 20 high the black frame lies on columns 2 and 21 and rows 2 and 17, with the colour
  // inside. The pixels on both sides of an edge are checked, so a shift by one is caught.
  const Pixel pixels[] = {
      {1, 10, window},         {2, 10, black},
      {3, 10, RGB(200, 0, 0)}, {20, 10, RGB(200, 0, 0)},
      {21, 10, black},         {22, 10, window},
      {10, 2, black},          {10, 17, black},
      {10, 18, window},        {24, 5, GetSysColor(COLOR_WINDOWTEXT)},
      {23, 5, window},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(p.colour, image.at(p.x, p.y)) << p.x << "," << p.y;
  // The swatch's right edge is 22 wherever the item starts.
  Canvas shifted(150, 20);
  // With the item starting at 10, the left edge moves from 2 to 12 and the name from 24 to 34, but
  // the right edge stays on column 21, so the swatch gets narrower.
  Draw(combo, ODT_COMBOBOX, 0, 0, RECT{10, 0, 150, 20}, shifted.dc());
  const plat::Image moved = shifted.Read();
  for (const Pixel& p : {Pixel{12, 10, black}, Pixel{13, 10, RGB(200, 0, 0)}, Pixel{21, 10, black},
                         Pixel{22, 10, window}, Pixel{34, 5, GetSysColor(COLOR_WINDOWTEXT)}})
    EXPECT_EQ(p.colour, moved.at(p.x, p.y)) << "shifted " << p.x;
  box.SetCurSel(-1);
  // With nothing selected the answer is CB_ERR widened to DWORD_PTR, so callers must test for it
  // before using the result as a colour.
  EXPECT_EQ(static_cast<DWORD_PTR>(CB_ERR), box.GetSelectedColor());
  box.UnsubclassWindow();
}

// ---- CImageListBox

// Four 32 x 32 pictures, each one flat colour.
constexpr COLORREF kPictures[4] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0)};

// Paints the pictures side by side into one strip, which the image list cuts into pieces of 32
// pixels; picture i covers columns 32 * i to 32 * i + 31.
void FillPictures(CImageList& list, int count) {
  list.Create(32, 32, ILC_COLOR32, count, 1);
  HDC screen = GetDC(nullptr);
  HBITMAP strip = CreateCompatibleBitmap(screen, 32 * count, 32);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, strip);
  for (int i = 0; i < count; ++i) {
    RECT r{32 * i, 0, 32 * i + 32, 32};
    HBRUSH b = CreateSolidBrush(kPictures[i % 4]);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // ImageList_Add needs a strip that isn't selected into any DC, so it is taken out before the
  // call.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ImageList_Add(list.GetSafeHandle(), strip, nullptr);
  // The image list keeps its own copy of the pixels, so the strip can go.
  DeleteObject(strip);
}

class ImageListTest : public OwnerDrawnTest {
 protected:
  void SetUp() override {
    OwnerDrawnTest::SetUp();
    list_ = Child(u"ListBox", LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, 200, 40);
    ASSERT_TRUE(box_.SubclassWindow(list_));
    FillPictures(box_.m_imageListA, 4);
    FillPictures(box_.m_imageListB, 2);
    // With true the set of four pictures is current: the tests below add picture 3, which the set
    // of two doesn't have.
    box_.SelectImageSet(true);
  }
  void TearDown() override {
    if (IsWindow(list_)) DestroyWindow(list_);
    OwnerDrawnTest::TearDown();
  }
  // Each call paints on a fresh canvas the size of one item, so pixel positions count from the
  // item's corner and nothing remains from an earlier drawing.
  plat::Image DrawnItem(int index, UINT state) {
    Canvas canvas(40, 35);
    Draw(list_, ODT_LISTBOX, index, state, RECT{0, 0, 40, 35}, canvas.dc());
    return canvas.Read();
  }
  HWND list_ = nullptr;
  CImageListBox box_;
};

TEST_F(ImageListTest, ItemsAreFortyByThirtyFiveWithThePictureAtFiveTwo) {
  ASSERT_EQ(0, box_.AddImageItem(3, 4052));
  EXPECT_EQ(35, box_.GetItemHeight(0));
  RECT item{};
  box_.GetItemRect(0, &item);
  EXPECT_EQ(40, item.right - item.left);
  EXPECT_EQ(4052, static_cast<int>(SendMessageW(list_, LB_GETITEMDATA, 0, 0)));
  const plat::Image image = DrawnItem(0, 0);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(kPictures[3], image.at(5, 2));
  // The picture starts at 5, 2 and is 32 pixels each way, so its last pixel is at 36, 33.
  EXPECT_EQ(kPictures[3], image.at(36, 33));
  EXPECT_EQ(window, image.at(4, 2));
  EXPECT_EQ(window, image.at(5, 1));
  EXPECT_EQ(window, image.at(37, 2));
  EXPECT_EQ(-1, box_.AddImageItem(4, 1)) << "the pictures are 0 to 3";
  EXPECT_EQ(-1, box_.AddImageItem(5, 1)) << "past the pictures";
  // The two refused calls must not leave an empty item behind.
  EXPECT_EQ(1, box_.GetCount());
}

TEST_F(ImageListTest, StringMessagesAreRefusedAndItemDataIsTheValue) {
  // This list box has no LBS_HASSTRINGS, and an item added by a plain string message would have no
  // picture, so both messages fail and the count stays at zero.
  EXPECT_EQ(LB_ERR, SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x")));
  EXPECT_EQ(LB_ERR, SendMessageW(list_, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"x")));
  EXPECT_EQ(0, box_.GetCount());
  box_.AddImageItem(1, 4046);
  WCHAR text[8] = {};
  EXPECT_EQ(LB_ERR, SendMessageW(list_, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text)));
  EXPECT_EQ(LB_ERR, SendMessageW(list_, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"")));
  SendMessageW(list_, LB_SETITEMDATA, 0, 4047);
  EXPECT_EQ(4047, SendMessageW(list_, LB_GETITEMDATA, 0, 0));
  EXPECT_EQ(kPictures[1], DrawnItem(0, 0).at(10, 10)) << "the picture stays";
  // An item without a record (added before the list was bound) gets {-1, value}: no picture.
  box_.UnsubclassWindow();
  SendMessageW(list_, LB_ADDSTRING, 0, 0);
  ASSERT_TRUE(box_.SubclassWindow(list_));
  EXPECT_NE(LB_ERR, SendMessageW(list_, LB_SETITEMDATA, 1, 7));
  EXPECT_EQ(7, SendMessageW(list_, LB_GETITEMDATA, 1, 0));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), DrawnItem(1, 0).at(10, 10));
}

// Items 0 to 2 with item 1 unavailable: neither key nor click gets onto it.
TEST_F(ImageListTest, UnavailableItemsCannotBeReachedByKeyOrClick) {
  for (int i = 0; i < 3; ++i) box_.AddImageItem(i, 4100 + i);
  // The first member is the state, where u'0' makes an item unavailable while u'1' and u'2' leave
  // it usable; the second is the caption.
  box_.m_pItemStates = {{u'2', u"Off"}, {u'0', u"Sort"}, {u'1', u"Group"}};
  EXPECT_EQ(u"Sort", box_.ItemCaption(1));
  // The table has three entries, so index 3 is past its end and gives an empty caption.
  EXPECT_EQ(u"", box_.ItemCaption(3));
  box_.SetCurSel(0);
  // Clicks the centre of the item. A list box captures the mouse on button down, so the release
  // has to follow to complete the click.
  auto click = [&](int index) {
    RECT r{};
    box_.GetItemRect(index, &r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list_, WM_LBUTTONUP, 0, at);
  };
  // Item 1 is next to the right: the key neither lands on it nor jumps over it to item 2, and the
  // selection stays.
  SendMessageW(list_, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(0, box_.GetCurSel());
  click(1);
  EXPECT_EQ(0, box_.GetCurSel());
  click(2);
  EXPECT_EQ(2, box_.GetCurSel());
  // The same from the other side: going left from item 2 would reach item 1.
  SendMessageW(list_, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(2, box_.GetCurSel());
}

TEST_F(ImageListTest, RightArrowStopsAtTheLastPicture) {
  for (int i = 0; i < 4; ++i) box_.AddImageItem(i, 4100 + i);
  box_.m_pItemStates.assign(4, {u'1', u""});
  box_.SetCurSel(3);
  // Item 3 is the last one, and the key must neither wrap to the first nor clear the selection.
  SendMessageW(list_, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(3, box_.GetCurSel());
  // With no selection the right arrow aims at item 0, so that item's state decides whether the key
  // gets through.
  box_.SetCurSel(-1);
  box_.m_pItemStates[0].state = u'0';
  SendMessageW(list_, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(-1, box_.GetCurSel()) << "item 0 unavailable";
  box_.m_pItemStates[0].state = u'1';
  SendMessageW(list_, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(0, box_.GetCurSel()) << "the list's own handling";
}

TEST_F(ImageListTest, GroundByEnabledSelectedAndAvailable) {
  for (int i = 0; i < 2; ++i) box_.AddImageItem(i, 4100 + i);
  box_.m_pItemStates = {{u'1', u""}, {u'0', u""}};
  struct Case {
    bool enabled;
    int item;
    UINT state;
    COLORREF ground;
  };
  // An unavailable item keeps the inactive ground even when selected in an enabled list. In a
  // disabled list a selected item is light grey, so the current choice can still be told apart.
  const Case cases[] = {
      {true, 0, ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHT)},
      {true, 0, 0, GetSysColor(COLOR_WINDOW)},
      {false, 0, ODS_SELECTED, RGB(230, 230, 230)},
      {false, 0, 0, GetSysColor(COLOR_INACTIVEBORDER)},
      {true, 1, ODS_SELECTED, GetSysColor(COLOR_INACTIVEBORDER)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(&k - cases));
    EnableWindow(list_, k.enabled);
    // The picture starts at 5, 2, so the pixel at 1, 1 shows the ground alone.
    EXPECT_EQ(k.ground, DrawnItem(k.item, k.state).at(1, 1));
  }
}

// The companion's value picks the pair, the flag the list of the pair.
TEST_F(OwnerDrawnTest, ImageListExPairFollowsTheCompanion) {
  HWND pages = Child(u"ListBox", LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, 200, 40, 101);
  HWND staple = Child(u"ListBox", LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, 200, 40, 102);
  CImageListBox companion;
  CImageListBoxEx box;
  ASSERT_TRUE(companion.SubclassWindow(pages));
  ASSERT_TRUE(box.SubclassWindow(staple));
  // The companion needs pictures before it can take items, since a picture index outside the set
  // is refused. Its items all use picture 0 because only their values matter here.
  FillPictures(companion.m_imageListA, 4);
  companion.SelectImageSet(true);
  for (int value : {4146, 4149, 4152, 4153, 4154, 4155, 4144}) companion.AddImageItem(0, value);
  box.m_pCompanion = &companion;
  struct Row {
    int item;
    bool flag;
    int pair;
  };
  // Item numbers index the values added above: item 2 is 4152 and selects pair 3, item 0 is 4146
  // and selects pair 1. Item 6, with 4144, gives pair 2, the same as item 1 with 4149.
  const Row rows[] = {{2, false, 3}, {1, false, 2}, {0, true, 1}, {3, true, 4},
                      {4, false, 5}, {5, true, 6},  {6, true, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    // The companion's selection is set first, because SelectImageSet is the call after which the
    // pair is checked.
    companion.SetCurSel(r.item);
    box.SelectImageSet(r.flag);
    // Pairs are numbered from 1 in the table but stored from 0, and true takes the first list of a
    // pair: item 3 with true is m_pairs[3][0].
    EXPECT_EQ(&box.m_pairs[r.pair - 1][r.flag ? 0 : 1], box.GetCurrentImageList());
  }
  box.m_pCompanion = nullptr;
  box.SelectImageSet(true);
  EXPECT_EQ(&box.m_pairs[1][0], box.GetCurrentImageList()) << "no companion: pair 2";
}

}  // namespace
