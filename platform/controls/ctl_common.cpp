// Colours and fonts the control kinds share.
#include "ctl_internal.h"
#include "win/commctrl.h"
#include "win/errhandlingapi.h"

namespace plat::ctl {

// Asks the parent with the given WM_CTLCOLOR message, passing the dc so the parent can also set
// colours in it. Without a parent, or when it answers null, DefaultControlBrush decides.
HBRUSH ControlBrush(HWND control, HDC dc, UINT ctlcolor) {
  HWND parent = GetParent(control);
  HBRUSH b = nullptr;
  if (parent)
    b = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, ctlcolor, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  return b ? b : DefaultControlBrush(dc, ctlcolor);
}

HIMAGELIST MaskedImageList(HBITMAP bitmap, int w, int h, COLORREF key) {
  HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 1);
  // ImageList_AddMasked gives -1 on failure. The empty list is destroyed then, so the caller gets
  // a filled list to destroy later, or null.
  if (list && ImageList_AddMasked(list, bitmap, key) < 0) {
    ImageList_Destroy(list);
    list = nullptr;
  }
  return list;
}

// Returns the object selected before, which the caller selects back when done.
HGDIOBJ SelectControlFont(HWND control, HDC dc) {
  if (!dc) return nullptr;
  HANDLE f = GetPropW(control, u"plat.font");
  return SelectObject(dc, f ? f : GetStockObject(DEFAULT_GUI_FONT));
}

// True means *result holds the answer; on false *result is left unset and the caller must handle
// the message itself.
bool FontMessage(HWND h, UINT m, WPARAM w, LRESULT* result) {
  switch (m) {
    case WM_SETFONT:
      SetPropW(h, u"plat.font", reinterpret_cast<HANDLE>(w));
      *result = 0;
      return true;
    case WM_GETFONT: *result = reinterpret_cast<LRESULT>(GetPropW(h, u"plat.font")); return true;
    case WM_NCDESTROY:
      RemovePropW(h, u"plat.font");
      *result = 0;
      return true;
    default: return false;
  }
}

}  // namespace plat::ctl

// Every control class exists from the start of the process; this only checks the record.
void InitCommonControls() {}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
