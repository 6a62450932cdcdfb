// A tab of the driver's sheets as a class-library dialog. Kept apart from prndriver/pages.h:
// the class library's object base and the settings engine's model classes share names, so a
// file includes either this header or the engine's model headers, never both.
#pragma once

#include "afx/afxwin.h"
#include "prndriver/uicontext.h"
#include "win/winuser.h"

// A tab of a sheet: what the page hosting and the apply call on it.
class CPageTab : public CDialog, public ContextDialog {
 public:
  CPageTab(int page_index, UIContext* context) : page_index_(page_index), context_(context) {}
  int PageIndex() const override { return page_index_; }
  UIContext* Context() const { return context_; }
  // The page's WM_COMMAND reaches the tab through CWnd::OnCommand.
  // The Finishing tab's image-list bitmaps, freed at teardown.
  virtual void FreeBitmaps() {}
  // The Configuration tab's refresh when its page is shown.
  virtual void AutoUpdateOnActivate() {}
  // Binds the tab's observers to its controls.
  BOOL OnInitDialog() override;

 private:
  int page_index_;
  UIContext* context_;
};

// The numeric edit box of the Insert Pages dialog's page numbers: no clipboard cut, copy or
// paste (WM_CUT, WM_COPY and WM_PASTE answer 0 unprocessed); everything else as any edit box.
class CValEdit : public CEdit {
 public:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
};
