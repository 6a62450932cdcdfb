// The rules of the fax pages that need no window: the department code, the direct-dial
// character rules, the recipient list texts and the value tables' positions and values.
#include <gtest/gtest.h>

#include <string>

#include "sheet.h"
#include "win/winuser.h"

namespace {

// Checks the rules behind the fax pages with tables of inputs and expected results, then checks
// one window class against a live control. The first tests call free functions with literal texts
// and built entries, so they need no printer or open sheet. The value-table test passes its tables
// through Listed before any lookup, because the lookups depend on the row positions set there. The
// last test creates a real combo box, repeats the width measuring by hand and compares it with
// both the class's own figure and the list window's size.
TEST(FaxSheetRules, DepartmentCodesPassOnlyEmptyOrFiveDigitsOtherThanZeros) {
  const struct {
    std::u16string code;
    int passes;
  } cases[] = {{u"", 1},      {u"12345", 1},  {u"00001", 1}, {u"1234", 0}, {u"00000", 0},
               {u"1234a", 0}, {u"123456", 0}, {u"1", 0},     {u"12 45", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(c.passes, fax::AccessCodePasses(c.code)) << std::string(c.code.begin(), c.code.end());
}

// The three predicates are judged separately, so one text may pass two of them: "12#*" is both a
// fax number and a sub-address, while the plus sign, blanks, comma and hyphen row passes as a fax
// number only. A mail address needs exactly one "@" with text on both sides, and the later rows
// each add a character that is refused.
TEST(FaxSheetRules, DirectDialCharacterRules) {
  const struct {
    std::u16string text;
    bool fax, sub, mail;
  } cases[] = {
      {u"+49 30 1234,5-6", true, false, false},
      {u"12#*", true, true, false},
      {u"12a", false, false, false},
      {u"(030) 1", false, false, false},
      {u"a@b", false, false, true},
      {u"fax@example.com", false, false, true},
      {u"x y!~@z", false, false, true},
      {u"@b", false, false, false},
      {u"a@", false, false, false},
      {u"a@@b", false, false, false},
      {u"a@b@c", false, false, false},
      {u"a,b@c", false, false, false},
      {u"a@b;c", false, false, false},
      {u"<a@b>", false, false, false},
      {u"a\\b@c", false, false, false},
      {u"\"a\"@b", false, false, false},
      {u"a@[b]", false, false, false},
      {u"a:b@c", false, false, false},
  };
  for (const auto& c : cases) {
    // Copying each 16-bit character into a char loses nothing because the table's texts are plain
    // ASCII.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(c.fax, fax::IsFaxNumberText(c.text));
    EXPECT_EQ(c.sub, fax::IsSubAddressText(c.text));
    EXPECT_EQ(c.mail, fax::IsMailAddressText(c.text));
  }
}

// The last argument decides whether a blank follows the SID part. It does not govern the blank
// after the number or the SUB part, so the bare entry still ends in a blank although false is
// passed.
TEST(FaxSheetRules, ListTextsOfBothKinds) {
  auto full = fax::MakeFaxEntry(u"Ann", u"0301234", u"77", u"88");
  auto sub_only = fax::MakeFaxEntry(u"Ann", u"0301234", u"77");
  auto bare = fax::MakeFaxEntry(u"", u"0301234");
  EXPECT_EQ(u"Ann (0301234) (SUB:77) (SID:88) ", fax::FaxListText(*full, u"SUB:", u"SID:", true));
  EXPECT_EQ(u"Ann (0301234) (SUB:77) (SID:88)", fax::FaxListText(*full, u"SUB:", u"SID:", false));
  EXPECT_EQ(u"Ann (0301234) (SUB:77) ", fax::FaxListText(*sub_only, u"SUB:", u"SID:", true));
  EXPECT_EQ(u"(0301234) ", fax::FaxListText(*bare, u"SUB:", u"SID:", false));
  EXPECT_EQ(u"\"Bob\" <bob@example.com>", fax::MailListText(*fax::MakeMailEntry(u"Bob", u"bob@example.com")));
  EXPECT_EQ(u"<bob@example.com>", fax::MailListText(*fax::MakeMailEntry(u"", u"bob@example.com")));
}

// A table filled as FillValueCombo fills it: the rows the filter admits get positions.
fax::ComboValueTable Listed(fax::ComboValueTable t, int filter) {
  // Positions count admitted rows only. A refused row gets -1 and uses up no number, so the
  // positions match a list that never received it. A mask or a filter of -1 admits; otherwise the
  // two must share a bit. The table comes by value, which leaves the caller's copy unchanged.
  int next = 0;
  for (auto& row : t) {
    // A zero string id marks the end of the used rows.
    if (!row.string_id) break;
    const bool admitted = row.model_mask == -1 || filter == -1 || (row.model_mask & filter);
    row.position = admitted ? next++ : -1;
  }
  return t;
}

TEST(FaxSheetRules, TheSupportedModelsFilterDropsSecurePdfAndAnUnlistedValueShowsTheFirstRow) {
  const fax::ComboValueTable all = Listed(fax::SendPageTable(fax::kFileFormatTable), -1);
  const fax::ComboValueTable filtered = Listed(fax::SendPageTable(fax::kFileFormatTable), 1);
  EXPECT_EQ(3, fax::ValueToComboPosition(3, all));
  // Value 3 sits in a refused row, so the lookup falls back to position 0. That is also the true
  // position of value 0, so the result alone does not tell the two apart.
  EXPECT_EQ(0, fax::ValueToComboPosition(3, filtered)) << "secure PDF is not listed for a model flag of 1";
  EXPECT_EQ(0, fax::ComboPositionToValue(0, filtered));
  EXPECT_EQ(1, fax::ValueToComboPosition(1, filtered)) << "single-page TIFF, second row";
  EXPECT_EQ(2, fax::ComboPositionToValue(2, filtered)) << "PDF, third row";
  // Only positions 0 to 2 exist after filtering, and position 3 yields 0 for the value and, below,
  // for the string id.
  EXPECT_EQ(0, fax::ComboPositionToValue(3, filtered));
  EXPECT_EQ(1081, fax::ComboPositionToStringId(3, all));
  EXPECT_EQ(0, fax::ComboPositionToStringId(3, filtered));
  const fax::ComboValueTable papers = Listed(fax::SendPageTable(fax::kPaperTable), -1);
  EXPECT_EQ(5, fax::ValueToComboPosition(9, papers)) << "A4 is the sixth paper";
  EXPECT_EQ(257, fax::ComboPositionToValue(4, papers));
}

}  // namespace

namespace {

// The drop-down list of a narrow auto-width box grows to its widest item plus 3, and 17 more
// for the scroll bar above four items; the measuring adds 2 (tabbed, style 0x80) or 3.
TEST(FaxAutoWidthCombo, TheListGrowsToTheWidestItem) {
  // Four and five items lie on either side of the scroll-bar limit: the extra is 3 up to four
  // items and 3 + 17 = 20 from five on.
  const struct {
    DWORD style_bit;
    int items;
    int extra;
  } cases[] = {{0, 4, 3}, {0, 5, 20}, {0x80, 4, 3}, {0x80, 6, 20}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.items);
    HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | k.style_bit, 5, 5, 40,
                               200, parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(nullptr, box);
    fax::CAutoWidthComboBox combo;
    // Subclassing comes before the items are added, so that the object sees each CB_ADDSTRING and
    // can count and measure it.
    ASSERT_TRUE(combo.SubclassWindow(box));
    const std::u16string longest = u"A rather long paper name";
    // The long text goes in second, with shorter ones after it, so the width must be kept as a
    // maximum and not taken from the last item.
    for (int i = 0; i < k.items; ++i)
      SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i == 1 ? longest.c_str() : u"A4"));
    EXPECT_EQ(k.items, combo.added());
    HDC dc = GetDC(box);
    // A fresh device context does not carry the control's font. Without this selection the text
    // would be measured in another font than the box uses.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, longest.c_str(), static_cast<int>(longest.size()), &size);
    const int tabbed = static_cast<int>(
        LOWORD(GetTabbedTextExtentW(dc, longest.c_str(), static_cast<int>(longest.size()), 0, nullptr)));
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    const int widest = k.style_bit ? tabbed + 2 : size.cx + 3;
    EXPECT_EQ(widest, combo.widest());
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(box, &info));
    // The list asks for its colours as it is shown and painted.
    HDC list_dc = GetDC(info.hwndList);
    // Sending the colour request by hand stands for the list being shown, so the new width can be
    // read without dropping the list down.
    SendMessageW(box, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(list_dc), reinterpret_cast<LPARAM>(info.hwndList));
    ReleaseDC(info.hwndList, list_dc);
    RECT r{};
    GetWindowRect(info.hwndList, &r);
    EXPECT_EQ(widest + k.extra, r.right - r.left);
    // The object lives only for this pass, so it lets go of the window before either of them is
    // destroyed.
    combo.UnsubclassWindow();
    DestroyWindow(parent);
  }
}

}  // namespace
