// The preview panes' paint: the device picture with its paper sources, the composed picture
// (its layers only when the names changed, then the labels), or the settings summary; the
// memory picture copied to the picture control once a paint.
#include "prnpreview/picture_painter.h"

#include "prndriver/uicontext.h"
#include "prnpages/frame.h"
#include "prnpreview/paint.h"
#include "prnpreview/picture_draw.h"
#include "prnpreview/picture_facts.h"
#include "prnpreview/preview_window.h"

namespace {

PictureCanvas CanvasOf(CPdPrevWindowDlg& pane) {
  PictureCanvas c;
  c.library = pane.context ? pane.context->ResourceLibrary : nullptr;
  c.memory = pane.memoryDC ? pane.memoryDC->GetSafeHdc() : nullptr;
  BITMAP size{};
  if (pane.memoryBitmap && ::GetObjectW(pane.memoryBitmap->GetSafeHandle(), sizeof size, &size)) {
    c.width = size.bmWidth;
    c.height = size.bmHeight;
  }
  c.paper_source_mode = pane.paperSourceMode != 0;
  c.table = &pane.pictureTable;
  return c;
}

HFONT FontOf(const CPdPrevWindowDlg& pane) {
  return pane.dialogFont ? static_cast<HFONT>(pane.dialogFont->GetSafeHandle()) : nullptr;
}

// The layers when the names differ from the last drawn ones, then the labels and marks around
// them. An unchanged picture is not drawn again: every settings change repaints with erasing,
// which empties the last names, so labels that follow the paper sizes are redrawn with it.
void ComposePicture(CPdPrevWindowDlg& pane, const PictureCanvas& c) {
  PictureNameSet set;
  BuildLayoutNames(pane.layout, pane.originalPaperId, pane.printPaperId, set);
  FinishingFacts facts;
  const bool known = GatherFinishingFacts(pane.context, &facts);
  BuildFinishingNames(pane.layout, known ? &facts : nullptr, pane.originalPaperId, set);
  LayerHooks hooks;
  hooks.clear = [&pane] { pane.DrawBackground(pane.memoryDC); };
  hooks.print_mode_text = [&pane, &c](const std::u16string& text) {
    pane.CalcPrintModeTextRect(pane.privatePicturePos);
    DrawClippedText(c, FontOf(pane), pane.printModeTextRect, text);
  };
  if (!DrawPictureLayers(c, set, pane.lastNameSet, hooks)) return;
  pane.CalcOriginalLabelRect();
  pane.CalcPrintLabelRect();
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (pane.pictureControl.GetSafeHwnd()) ::GetWindowPlacement(pane.pictureControl.GetSafeHwnd(), &placement);
  const LabelPlaces places{pane.originalLabelRect, pane.printLabelRect, placement.rcNormalPosition.right};
  std::u16string scale;
  const bool basic = BasicScaleText(pane.context, &scale);
  DrawPaperLabels(c, FontOf(pane), pane.originalPaperId, pane.printPaperId, places, basic ? &scale : nullptr,
                  pane.lastNameSet);
}

// The Basic tab's paper-source pane repaints with the Basic tab's preview pane.
void InvalidatePaperSourcePane(CPdPrevWindowDlg& pane) {
  auto* tab = dynamic_cast<CPageFrameTab*>(CWnd::FromHandlePermanent(::GetParent(pane.GetSafeHwnd())));
  if (!tab || tab->PageIndex() != 0) return;
  CPagePanel* source = tab->PaperPathPane();
  if (source && source != &pane && source->GetSafeHwnd()) ::InvalidateRect(source->GetSafeHwnd(), nullptr, TRUE);
}

void CopyToPictureControl(CPdPrevWindowDlg& pane) {
  HWND control = pane.pictureControl.GetSafeHwnd();
  if (!control || !pane.memoryDC || !pane.memoryDC->GetSafeHdc()) return;
  HDC dc = ::GetDC(control);
  RECT& r = pane.pictureRect;
  ::BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, pane.memoryDC->GetSafeHdc(), 0, 0, SRCCOPY);
  ++PreviewPictureCounters().screen_copies;
  if (!pane.paperSourceMode) ::DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
  ::ReleaseDC(control, dc);
}

class PicturePainter final : public PreviewPainter {
 public:
  void BuildPictureTable(CPdPrevWindowDlg& pane) override { pane.pictureTable.Build(); }

  void Paint(CPdPrevWindowDlg& pane) override {
    const PictureCanvas c = CanvasOf(pane);
    if (pane.paperSourceMode || pane.configurationMode) {
      pane.DefaultPaint();
      DrawDevicePicture(c, pane.optionBits, [&pane] {
        if (pane.paperSourceMode) pane.FillBackground(pane.memoryDC);
        else pane.DrawBackground(pane.memoryDC);
      });
      DrawTrayPapers(c, pane.trayPapers, MediatorLibrary(pane.mediator), FontOf(pane));
      CopyToPictureControl(pane);
      return;
    }
    HWND tab = ::GetParent(pane.GetSafeHwnd());
    if (!::GetDlgItem(tab, kShowPictureCommand)) {
      pane.DefaultPaint();  // no picture button: nothing is painted
      return;
    }
    const bool picture = ::IsDlgButtonChecked(tab, kShowPictureCommand) == BST_CHECKED;
    if (picture) {
      pane.DefaultPaint();
      if (pane.pictureControl.GetSafeHwnd()) pane.pictureControl.ShowWindow(SW_SHOWNORMAL);
      if (pane.summaryList.GetSafeHwnd()) pane.summaryList.ShowWindow(SW_HIDE);
      ComposePicture(pane, c);
      SetPreviewModeFlag(1);
    } else {
      if (pane.summaryList.GetSafeHwnd()) pane.summaryList.ShowWindow(SW_SHOWNORMAL);
      if (pane.pictureControl.GetSafeHwnd()) pane.pictureControl.ShowWindow(SW_HIDE);
      pane.FillSettingsSummary();
      pane.DefaultPaint();
      SetPreviewModeFlag(0);
    }
    InvalidatePaperSourcePane(pane);
    if (picture) CopyToPictureControl(pane);
  }
};

PicturePainter g_painter;

}  // namespace

void RegisterPreviewPictures() { RegisterPreviewPainter(&g_painter); }
