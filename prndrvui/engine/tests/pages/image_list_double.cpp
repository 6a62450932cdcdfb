// The page side of the image list box for the page tests: a CImageListBox that subclasses a
// page's list box. Kept apart from the tests, which include the model's headers.
#include "image_list_double.h"

#include <map>
#include <memory>

#include "prnengine/page_controls.h"

namespace enginetest {

namespace {
std::map<HWND, std::unique_ptr<CImageListBox>>& Boxes() {
  static std::map<HWND, std::unique_ptr<CImageListBox>> boxes;
  return boxes;
}
}  // namespace

ImageListBoxAccess* SubclassImageListBox(HWND list, int portrait_count, int landscape_count) {
  auto box = std::make_unique<CImageListBox>();
  box->portrait_images.count = portrait_count;
  box->landscape_images.count = landscape_count;
  if (!box->SubclassWindow(list)) return nullptr;
  CImageListBox* p = box.get();
  Boxes()[list] = std::move(box);
  return p;
}

int ChosenImageSet(ImageListBoxAccess* access) {
  auto* box = dynamic_cast<CImageListBox*>(access);
  if (!box || !box->GetImageList()) return -1;
  return box->GetImageList() == &box->portrait_images ? 1 : 0;
}

void ReleaseImageListBoxes() { Boxes().clear(); }

bool HasClassLibraryObject(HWND window) { return CWnd::FromHandlePermanent(window) != nullptr; }

}  // namespace enginetest
