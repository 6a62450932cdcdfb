// The image drag of the image lists: a copy of the dragged image, its hot spot, the window it
// is locked to, where it is and whether it shows. Headless, so nothing is drawn; the state is
// what ImageList_GetDragImage and the layer's tests read.
#include <mutex>

#include "controls/drag.h"
#include "win/commctrl.h"
#include "win/errhandlingapi.h"

namespace {

struct Drag {
  std::mutex mu;
  HIMAGELIST image = nullptr;  // the drag's own one-image list
  POINT hotspot{};
  HWND lock = nullptr;
  bool entered = false;
  bool shown = false;
  POINT at{};
};

Drag& D() {
  static auto* d = new Drag;
  return *d;
}

// A one-image list holding image i of `list` (the whole list copied, the others removed).
HIMAGELIST CopyImage(HIMAGELIST list, int i) {
  HIMAGELIST copy = ImageList_Duplicate(list);
  if (!copy) return nullptr;
  const int n = ImageList_GetImageCount(copy);
  for (int k = n - 1; k > i; --k) ImageList_Remove(copy, k);
  for (int k = i - 1; k >= 0; --k) ImageList_Remove(copy, k);
  return copy;
}

}  // namespace

BOOL ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot) {
  const int n = ImageList_GetImageCount(himlTrack);
  if (n <= 0 || iTrack < 0 || iTrack >= n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HIMAGELIST copy = CopyImage(himlTrack, iTrack);
  if (!copy) return FALSE;
  HIMAGELIST old;
  {
    std::lock_guard l(D().mu);
    old = D().image;
    D().image = copy;
    D().hotspot = POINT{dxHotspot, dyHotspot};
    D().lock = nullptr;
    D().entered = D().shown = false;
    D().at = POINT{};
  }
  if (old) ImageList_Destroy(old);
  return TRUE;
}

BOOL ImageList_DragEnter(HWND hwndLock, int x, int y) {
  std::lock_guard l(D().mu);
  if (!D().image) return FALSE;
  D().lock = hwndLock;
  D().entered = D().shown = true;
  D().at = POINT{x, y};
  return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
  std::lock_guard l(D().mu);
  if (!D().image) return FALSE;
  D().at = POINT{x, y};
  return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL fShow) {
  std::lock_guard l(D().mu);
  if (!D().image) return FALSE;
  D().shown = fShow != FALSE;
  return TRUE;
}

BOOL ImageList_DragLeave(HWND hwndLock) {
  std::lock_guard l(D().mu);
  if (!D().image || !D().entered || hwndLock != D().lock) return FALSE;
  D().entered = D().shown = false;
  D().lock = nullptr;
  return TRUE;
}

void ImageList_EndDrag() {
  HIMAGELIST old;
  {
    std::lock_guard l(D().mu);
    old = D().image;
    D().image = nullptr;
    D().lock = nullptr;
    D().entered = D().shown = false;
  }
  if (old) ImageList_Destroy(old);
}

HIMAGELIST ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot) {
  std::lock_guard l(D().mu);
  if (!D().image) return nullptr;
  if (ppt) *ppt = D().at;
  if (pptHotspot) *pptHotspot = D().hotspot;
  return D().image;
}

plat::ctl::DragState plat::ctl::CurrentDrag() {
  std::lock_guard l(D().mu);
  return DragState{D().image != nullptr, D().entered, D().shown, D().lock, D().at, D().hotspot};
}
