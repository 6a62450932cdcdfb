// The bar between the book tree and the contact list: dragged, it tells the main window how
// far it moved (WM_NOTIFY, code 1025) and stores its offset from its template place.
#pragma once

#include <cstdint>

#include "afx/afxwin.h"

namespace abviewer {

inline constexpr const char* kSplitterKey = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\SplitterOffset";
inline constexpr UINT kSplitterMoved = 1025;

struct SplitterNotify {
  NMHDR hdr;
  std::int32_t delta;  // pixels, positive to the right
};

// The stored "SplitOffset" for a tree `tree_width` pixels wide: 0 when missing or outside
// -W/2 .. W/3.
int StoredSplitOffset(int tree_width);

class CSplitterBar : public CStatic {
  DECLARE_MESSAGE_MAP()
 public:
  BOOL Create(DWORD style, const RECT& place, CWnd* parent, UINT id, int offset);
  // Limits around `centre` (-1: the bar's template centre, from its place and `offset`).
  void SetLimits(int left_span, int right_span, int centre, int offset);
  void PlaceAt(const RECT& rect, int offset);
  void MoveTo(int x);
  virtual void DrawTracker(HDC dc, int x, int y);
  static void SaveOffset(const char* text, const char* value);

  int left_limit = -1, right_limit = -1;
  int placed_centre = 0, placed_offset = 0;

 protected:
  void OnPaint();
  LRESULT OnSetCursor(WPARAM, LPARAM lparam);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);

 private:
  RECT RectInParent() const;
  int tracker_x_ = 0, tracker_y_ = 0, start_x_ = 0;
  std::uint8_t dragging_ = 0;
};

}  // namespace abviewer
