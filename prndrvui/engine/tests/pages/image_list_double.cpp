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
  // Sets of blank 32 x 32 pictures.
  const std::pair<CImageList*, int> sets[] = {{&box->m_imageListA, portrait_count},
                                              {&box->m_imageListB, landscape_count}};
  for (const auto& [set, count] : sets) {
    set->Create(32, 32, ILC_COLOR32 | ILC_MASK, count, 1);
    set->SetImageCount(static_cast<UINT>(count));
  }
  if (!box->SubclassWindow(list)) return nullptr;
  CImageListBox* p = box.get();
  Boxes()[list] = std::move(box);
  return p;
}

int ChosenImageSet(ImageListBoxAccess* access) {
  auto* box = dynamic_cast<CImageListBox*>(access);
  if (!box || !box->GetImageList()) return -1;
  return box->GetCurrentImageList() == &box->m_imageListA ? 1 : 0;
}

void ReleaseImageListBoxes() { Boxes().clear(); }

bool HasClassLibraryObject(HWND window) { return CWnd::FromHandlePermanent(window) != nullptr; }

}  // namespace enginetest
