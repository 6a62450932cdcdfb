// DrawFrameControl's button kinds: the check box mark the controls and the class library's
// check list draw, and a push button's face.
#include "win/wingdi.h"
#include "win/winuser.h"

BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) {
  if (!hdc || !lprc || uType != DFC_BUTTON) return FALSE;
  if (uState & DFCS_BUTTONPUSH) {
    RECT r = *lprc;
    FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    return DrawEdge(hdc, &r, (uState & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
  if (uState & DFCS_BUTTONRADIO) return FALSE;
  // The 13-pixel mark: sunken, the window colour inside (the face colour while held down,
  // disabled or indeterminate), the tick two strokes three pixels thick, grey when disabled
  // and shadow-coloured when indeterminate.
  constexpr int kBox = 13;
  RECT mark{lprc->left, lprc->top, lprc->left + kBox, lprc->top + kBox};
  const bool enabled = !(uState & DFCS_INACTIVE);
  const bool checked = (uState & DFCS_CHECKED) != 0;
  const bool indeterminate = checked && (uState & DFCS_BUTTON3STATE);
  const bool face = indeterminate || !enabled || (uState & DFCS_PUSHED);
  FillRect(hdc, &mark, GetSysColorBrush(face ? COLOR_BTNFACE : COLOR_WINDOW));
  RECT edge = mark;
  DrawEdge(hdc, &edge, EDGE_SUNKEN, BF_RECT);
  if (checked) {
    const int ink = indeterminate ? COLOR_BTNSHADOW : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(ink));
    HGDIOBJ op = SelectObject(hdc, pen);
    for (int d = 0; d < 3; ++d) {
      MoveToEx(hdc, mark.left + 3, mark.top + 5 + d, nullptr);
      LineTo(hdc, mark.left + 5, mark.top + 7 + d);
      LineTo(hdc, mark.left + 10, mark.top + 2 + d);
    }
    SelectObject(hdc, op);
    DeleteObject(pen);
  }
  return TRUE;
}
