// What the observers use of the two page controls of prnengine/page_controls.h, without the
// class library's headers (whose CObject is not the model archive's): the widening wrapper
// of a combo box, and the image list box found from its window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win/windef.h"

class CExpandingCB;
struct ExpandingCBDeleter {
  void operator()(CExpandingCB* wrapper) const;  // lets the window go, never destroys it
};
using ExpandingCBPtr = std::unique_ptr<CExpandingCB, ExpandingCBDeleter>;
// A new wrapper subclassing `combo`; null when the window cannot be subclassed (it is no
// window, or another object of the class library already holds it).
ExpandingCBPtr SubclassExpandingCB(HWND combo);

// The list-box observer's view of a CImageListBox.
class ImageListBoxAccess {
 public:
  // One entry of the item table: its state character ("0" unavailable) and its text.
  struct Item {
    char16_t state = u'1';
    std::u16string text;
  };
  struct ImageList {
    int count = 0;  // images of the set
  };
  // The page's assignment of an image to a value (image -1 or -2: none).
  struct ImageAssignment {
    int image = 0;
    int value = 0;
  };

  virtual ~ImageListBoxAccess() = default;
  // The chosen image set, null while none has been chosen.
  virtual const ImageList* GetImageList() const = 0;
  // 1 the portrait image set, 0 the landscape one; repaints.
  virtual void SetOrientation(int portrait) = 0;
  // Appends an entry drawn with `image` whose item data is `value`; its index.
  virtual int AddImageItem(int image, int value) = 0;
  virtual std::vector<Item>& Items() = 0;
  virtual void SetItems(std::vector<Item> items) = 0;
  virtual const std::vector<ImageAssignment>& ImageAssignments() const = 0;
};
// The image list box of a window, null when the window is none.
ImageListBoxAccess* FindImageListBox(HWND window);
