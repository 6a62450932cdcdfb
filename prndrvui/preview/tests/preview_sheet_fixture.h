// Fixture of the preview tests that run the real document sheet: the pages and the preview
// panels registered, and the panes of a tab looked up.
#pragma once

#include "pages_fixture.h"
#include "prnpages/frame.h"
#include "prnpages/register.h"
#include "prnpreview/preview_window.h"
#include "prnpreview/register.h"

namespace previewtest {

class PreviewSheetTest : public pagestest::SheetTest {
 protected:
  void SetUp() override {
    pagestest::SheetTest::SetUp();
    RegisterPropertyPages();
    RegisterPreviewPanels();
  }
  static CPageFrameTab* FrameTab(UIContext* c, int index) { return dynamic_cast<CPageFrameTab*>(PageTabOf(c, index)); }
  // The document pane of tab `index`.
  static CPdPrevWindowDlg* PaneOf(UIContext* c, int index) {
    CPageFrameTab* tab = FrameTab(c, index);
    return tab ? dynamic_cast<CPdPrevWindowDlg*>(tab->PreviewPane()) : nullptr;
  }
  // The Basic tab's paper-source pane.
  static CPdPrevWindowDlg* PaperSourcePane(UIContext* c) {
    CPageFrameTab* tab = FrameTab(c, 0);
    return tab ? dynamic_cast<CPdPrevWindowDlg*>(tab->PaperPathPane()) : nullptr;
  }
};

}  // namespace previewtest
