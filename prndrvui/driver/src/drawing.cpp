// Drawing helpers of the pages: controls sized to bitmaps and bitmaps drawn with a
// transparent colour through a mask.
#include "drvbase/drawing.h"
#include "prndriver/page_tab.h"
#include "win/wingdi.h"

namespace {

// Pixels of exactly this colour are left out when DrawBitmapInControl draws.
constexpr COLORREF kTransparentRed = RGB(255, 0, 0);

// The caller owns the bitmap and must delete it. Null without a context or resource library.
HBITMAP LoadResourceBitmap(UIContext* c, int bitmap_id) {
  return c && c->ResourceLibrary ? LoadBitmapW(c->ResourceLibrary, MAKEINTRESOURCEW(bitmap_id)) : nullptr;
}

}  // namespace

void SizeControlToBitmap(CWnd* dialog, int control_id, int bitmap_id, UIContext* c) {
  if (!dialog || !dialog->GetSafeHwnd() || !c || !c->ResourceLibrary) return;
  HBITMAP bitmap = LoadResourceBitmap(c, bitmap_id);
  if (!bitmap) return;
  if (HWND control = GetDlgItem(dialog->GetSafeHwnd(), control_id)) {
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    RECT r{};
    GetWindowRect(control, &r);
    // GetWindowRect gives screen coordinates, but MoveWindow wants a child's position relative to
    // its parent. The rectangle is converted as two points, so the control keeps its top left
    // corner and only its size changes.
    MapWindowPoints(nullptr, dialog->GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(control, r.left, r.top, bm.bmWidth, bm.bmHeight, TRUE);
  }
  // Reached with or without the control, so the bitmap is freed either way.
  DeleteObject(bitmap);
}

void DrawBitmapInControl(CWnd* dialog, int control_id, int bitmap_id, UIContext* c) {
  HWND control = dialog && dialog->GetSafeHwnd() ? GetDlgItem(dialog->GetSafeHwnd(), control_id) : nullptr;
  if (!control) return;
  HDC dc = GetDC(control);
  if (HBITMAP bitmap = LoadResourceBitmap(c, bitmap_id)) {
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    DrawTransparentBitmap(dc, 0, 0, bm.bmWidth, bm.bmHeight, bitmap, 0, 0, kTransparentRed, c);
    DeleteObject(bitmap);
  }
  // The device context is released even when no bitmap could be loaded.
  ReleaseDC(control, dc);
}

void DrawTransparentBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int source_x, int source_y,
                           COLORREF transparent, UIContext* c) {
  // Without a preview pane nothing is drawn, which also holds for DrawBitmapInControl.
  if (!c || !c->PreviewPane) return;
  drvbase::DrawTransparentBitmap(target, x, y, width, height, bitmap, source_x, source_y, transparent);
}
