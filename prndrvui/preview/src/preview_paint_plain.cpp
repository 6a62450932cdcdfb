// The painter registry of the preview pane and the plain painter that stands in until the
// composition registers its own.
#include <atomic>

#include "prnpages/frame.h"
#include "prnpreview/paint.h"
#include "prnpreview/preview_window.h"

namespace {

// Holds the painter the preview pane uses and supplies a plain one while none is registered. The
// plain painter follows the picture button: it shows either the settings summary or the picture
// control, then copies the pane's memory picture to that control.
class PlainPainter final : public PreviewPainter {
 public:
  void Paint(CPdPrevWindowDlg& pane) override { PaintPreviewPlain(pane); }
};

PlainPainter g_plain;
std::atomic<PreviewPainter*> g_painter{nullptr};

}  // namespace

// Only the pointer is stored, so the painter must outlive its registration; null brings the plain
// painter back.
void RegisterPreviewPainter(PreviewPainter* painter) { g_painter.store(painter); }

PreviewPainter& CurrentPreviewPainter() {
  PreviewPainter* p = g_painter.load();
  return p ? *p : g_plain;
}

void PaintPreviewPlain(CPdPrevWindowDlg& pane) {
  HWND window = pane.GetSafeHwnd();
  // Paper source and configuration modes skip the button and leave the preview mode flag as it is.
  if (!pane.paperSourceMode && !pane.configurationMode) {
    HWND tab = ::GetParent(window);
    if (!::GetDlgItem(tab, kShowPictureCommand)) {
      pane.DefaultPaint();
      return;
    }
    if (::IsDlgButtonChecked(tab, kShowPictureCommand) != BST_CHECKED) {
      if (pane.summaryList.GetSafeHwnd()) pane.summaryList.ShowWindow(SW_SHOWNORMAL);
      if (pane.pictureControl.GetSafeHwnd()) pane.pictureControl.ShowWindow(SW_HIDE);
      pane.FillSettingsSummary();
      pane.DefaultPaint();
      SetPreviewModeFlag(0);
      return;
    }
    if (pane.pictureControl.GetSafeHwnd()) pane.pictureControl.ShowWindow(SW_SHOWNORMAL);
    if (pane.summaryList.GetSafeHwnd()) pane.summaryList.ShowWindow(SW_HIDE);
    SetPreviewModeFlag(1);
  }
  pane.DefaultPaint();
  // Checked before GetDC, so each device context taken is also released.
  if (!pane.pictureControl.GetSafeHwnd() || !pane.memoryDC || !pane.memoryDC->GetSafeHdc()) return;
  HDC dc = ::GetDC(pane.pictureControl.GetSafeHwnd());
  ::BitBlt(dc, 0, 0, pane.pictureRect.right - pane.pictureRect.left, pane.pictureRect.bottom - pane.pictureRect.top,
           pane.memoryDC->GetSafeHdc(), 0, 0, SRCCOPY);
  ::ReleaseDC(pane.pictureControl.GetSafeHwnd(), dc);
}
