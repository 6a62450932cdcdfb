// The owner-drawn list and combo boxes of the property pages, bound to a template's control by
// subclassing it or made by code. The widening combo box and the image list box live with the
// settings engine, whose observers drive them (prnengine/page_controls.h); this header adds
// the two-column, colour and colour-picker boxes and the image list box whose pictures follow a
// companion list.
//
//   CTwoColumnListBox list;  list.SubclassDlgItem(18124, dialog);
//   list.AddItem(u"Arial", u"Courier");
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "prnengine/page_controls.h"

// The two texts of an item of a CTwoColumnListBox.
struct TwoColumnItem {
  std::u16string left;
  std::u16string right;
};

// A list box whose items show a word-wrapped left text and a one-line right text; the right
// column starts at half the width of the first item drawn and stays there. The list owns the
// items' records.
class CTwoColumnListBox : public CListBox {
  DECLARE_MESSAGE_MAP()
 public:
  CTwoColumnListBox() = default;
  ~CTwoColumnListBox() override;

  // Adds the left text as the list string, attaches the record and fits the item's height to
  // the left text; the index, or the list box's error (the record is then freed).
  int AddItem(std::unique_ptr<TwoColumnItem> item);
  int AddItem(std::u16string left, std::u16string right);
  // The item's height becomes that of `text` word-wrapped in half the list's width.
  void FitItemHeight(int index, const std::u16string& text);
  // Empty for an index that names no item.
  void GetLeftText(int index, std::u16string& out) const;
  void GetRightText(int index, std::u16string& out) const;
  // Zero-fills `capacity` characters, then copies the left text, kept terminated.
  void CopyLeftText(int index, WCHAR* buffer, int capacity) const;
  // The first item whose left text equals `text` exactly, -1 when none or null; `start` is
  // not used.
  int FindLeftText(int start, const char16_t* text) const;
  // Replaces the right text and repaints at once.
  void SetRightText(int index, const std::u16string& text);
  // Right text first: replaces both texts, fits the height to the left one and repaints.
  void SetItemTexts(int index, const std::u16string& right, const std::u16string& left);

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  void MeasureItem(LPMEASUREITEMSTRUCT item) override;
  void DeleteItem(LPDELETEITEMSTRUCT item) override;

  int32_t m_nSplit = 0;        // x of the right column; 0 until the first item is drawn
  int32_t m_bWheelLocked = 0;  // non-zero: the mouse wheel is ignored

 private:
  TwoColumnItem* ItemAt(int index) const;
  std::set<TwoColumnItem*> records_;  // every record attached and not yet deleted
};

// A list box whose items are painted in their own colour (the item data; negative: none),
// with the text in the complementary colour. Its horizontal extent follows the widest text.
class CColorListBox : public CListBox {
 public:
  // The index, or the list box's error (no colour attached then).
  int AddColorItem(const char16_t* text, int32_t colour);
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void PreSubclassWindow() override {}
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  void MeasureItem(LPMEASUREITEMSTRUCT item) override;
};

// A combo box that shows a colour swatch before each colour name (the item data).
class CColorPickerCB : public CComboBox {
 public:
  void AddColor(const std::u16string& name, COLORREF colour);
  // The selected item's colour; CB_ERR when nothing is selected.
  DWORD_PTR GetSelectedColor() const;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
};

// An image list box whose picture set follows the value selected in a companion list (the
// pages-per-sheet list) as well as the flag: six pairs of image lists.
class CImageListBoxEx : public CImageListBox {
 public:
  ~CImageListBoxEx() override = default;
  // Pair 1 for 4146/4147, 3 for 4152, 4 for 4153, 5 for 4154, 6 for 4155, else 2; the first
  // list of the pair for a true flag, the second for a false one.
  BOOL SelectImageSet(bool flag) override;
  // The pair (1 to 6) of a companion value.
  static int PairOf(int companion_value);

  CListBox* m_pCompanion = nullptr;
  CImageList m_pairs[6][2];
};
