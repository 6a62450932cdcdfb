// The two page controls the observers drive: the combo box whose drop-down list widens to its
// widest item, and the owner-drawn image list box. The property pages use them and add the
// other owner-drawn controls (prnpages/owner_drawn.h); the observers reach them through
// prnengine/page_control_access.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "afx/afxwin.h"
#include "prnengine/page_control_access.h"

// The width of a text in a control, measured with the control's font in its device context:
// with style bit 0x80 (tab stops) the tab-expanded extent plus 2, else the extent plus 3.
int ControlTextWidth(HWND control, std::u16string_view text);

// A combo box whose drop-down list widens to fit its widest item. Every item added or
// inserted is measured; each time the list is painted it is made wide enough for the widest
// (plus 17 pixels for the scroll bar with more than four items), never narrower than it first
// was.
class CExpandingCB : public CComboBox {
  DECLARE_MESSAGE_MAP()
 public:
  CExpandingCB();
  ~CExpandingCB() override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

  int32_t m_nMaxTextWidth = 0;  // widest item text measured so far
  int32_t m_nItemCount = 0;     // items after the last add or insert
  RECT m_rcOriginal{};          // screen rectangle of the list when it was first painted
  int32_t m_bFirstDrop = 1;     // 1 until m_rcOriginal is taken

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

 private:
  void Reset();
};

// One picture of an image list box: its index in the current image list and the value (the
// string id of the setting) it stands for. The owner's value-to-picture map holds these, and
// each item's data is one.
using ImageData = ImageListBoxAccess::ImageAssignment;
// Per item: the availability character ('0' unavailable, '1' available, '2' selected) and the
// item's caption (not drawn).
using ImageListItemState = ImageListBoxAccess::Item;

// A list box of pictures, one per item, from the current image list; items unavailable in the
// settings cannot be chosen by click or key. The item data seen from outside is the item's
// value: LB_GETITEMDATA and LB_SETITEMDATA read and write it. Texts are not kept (the string
// messages answer LB_ERR); the captions come from ItemCaption.
class CImageListBox : public CListBox, public ImageListBoxAccess {
  DECLARE_DYNAMIC(CImageListBox)
  DECLARE_MESSAGE_MAP()
 public:
  CImageListBox() = default;
  ~CImageListBox() override;
  static CImageListBox* FromWindow(HWND window);

  // Adds an item showing `picture` for `value`; -1 when the current list has no such picture
  // (the index is its count or more), else the index or the list box's error.
  int AddImageItem(int picture, int value) override;
  // Makes `list` current (picture 0 gives the item size) and answers the previous one.
  CImageList* SetImageList(CImageList* list);
  CImageList* GetCurrentImageList() const { return m_pImageList; }
  // m_imageListA for a true flag, else m_imageListB; repaints. TRUE.
  virtual BOOL SelectImageSet(bool flag);
  // The caption of item `index` (empty for none).
  std::u16string ItemCaption(int index) const;
  // The availability character of item `index` ('1' when the settings gave none).
  char16_t ItemAvailability(int index) const;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Hooks for subclasses: measuring (gets the item's value as item data for a variable list),
  // deleting (the item's value) and comparing (the two values).
  void MeasureItem(LPMEASUREITEMSTRUCT) override {}
  void DeleteItem(LPDELETEITEMSTRUCT) override {}
  int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }
  void PreSubclassWindow() override {}
  BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

  // ---- what the list-box observer uses
  const ImageList* GetImageList() const override;
  void SetOrientation(int portrait) override { SelectImageSet(portrait == 1); }
  std::vector<Item>& Items() override { return m_pItemStates; }
  void SetItems(std::vector<Item> items) override { m_pItemStates = std::move(items); }
  const std::vector<ImageAssignment>& ImageAssignments() const override { return m_imageMap; }

  std::vector<ImageData> m_imageMap;  // value-to-picture map of the owner
  CImageList m_imageListA;            // current for a true flag
  CImageList m_imageListB;            // current for a false flag
  std::vector<ImageListItemState> m_pItemStates;
  CImageList* m_pImageList = nullptr;
  int32_t m_nImageWidth = 0;
  int32_t m_nImageHeight = 0;

 protected:
  void DrawImageItem(const DRAWITEMSTRUCT& item);
  int PictureCount() const;
  bool Unavailable(int index) const;

 private:
  ImageData* RecordOf(int index) const;
  LRESULT OnKeyDown(WPARAM key, LPARAM lparam);
  void PaintBorder();
  void FreeRecords();
  mutable ImageList view_;
};
