// The two page controls the observers drive: the combo box whose drop-down list widens to its
// widest entry, and the owner-drawn image list box. The property pages build on them (they
// draw the images); the observers use them through prnengine/page_control_access.h.
#pragma once

#include <vector>

#include "afx/afxwin.h"
#include "prnengine/page_control_access.h"

// A combo box subclassed by a combo observer. On the drop-down it widens its list to the
// widest entry's text; the Win32 combo box stays where the page put it.
class CExpandingCB : public CComboBox {
  DECLARE_MESSAGE_MAP()
 public:
  CExpandingCB() = default;
  ~CExpandingCB() override = default;
  // Widens the drop-down list to the widest entry (never narrower than the combo box).
  void OnDropDown();

 private:
  BOOL OnDropDownReflect();
};

// The owner-drawn list box of the pages: one image per entry; an entry whose state character
// is "0" is shown as unavailable and cannot be chosen.
class CImageListBox : public CListBox, public ImageListBoxAccess {
 public:
  static CImageListBox* FromWindow(HWND window);

  const ImageList* GetImageList() const override { return chosen_; }
  void SetOrientation(int portrait) override;
  int AddImageItem(int image, int value) override;
  std::vector<Item>& Items() override { return items_; }
  void SetItems(std::vector<Item> items) override { items_ = std::move(items); }
  const std::vector<ImageAssignment>& ImageAssignments() const override { return image_assignments; }
  // The image of entry `index`, -1 when none.
  int ImageOf(int index) const;

  std::vector<ImageAssignment> image_assignments;
  ImageList portrait_images, landscape_images;

 private:
  const ImageList* chosen_ = nullptr;
  std::vector<Item> items_;
  std::vector<int> entry_images_;
};
