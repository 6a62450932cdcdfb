// What draws the preview pane: the picture table built when the pane initialises, and the
// pane's WM_PAINT. The composition registers its painter; until then the pane paints with the
// plain painter, which shows the summary in text mode and the button-face ground otherwise.
//
//   class CMyPainter : public PreviewPainter { ... };
//   static CMyPainter painter;
//   RegisterPreviewPainter(&painter);   // not owned; lives as long as the process
#pragma once

class CPdPrevWindowDlg;

class PreviewPainter {
 public:
  virtual ~PreviewPainter() = default;
  // Once, from the pane's OnInitDialog, before the first paint.
  virtual void BuildPictureTable(CPdPrevWindowDlg& pane) {}
  // The pane's WM_PAINT: it begins and ends the paint request itself (pane.DefaultPaint()).
  virtual void Paint(CPdPrevWindowDlg& pane) = 0;
};

// A later registration replaces an earlier one; null brings back the plain painter.
void RegisterPreviewPainter(PreviewPainter* painter);
PreviewPainter& CurrentPreviewPainter();

// The plain painter's WM_PAINT: a paper-source or configuration pane and a picture-mode pane
// fill the memory picture with COLOR_BTNFACE and copy it to the picture control; a pane whose
// tab's button 18180 is not checked fills and shows the settings summary.
void PaintPreviewPlain(CPdPrevWindowDlg& pane);
