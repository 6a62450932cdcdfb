// The Paper Handling tab (template 124): covers, inserted and interleaved sheets, all bound to
// the settings engine; the tab itself adds its pictures, hides the tab-paper source controls
// and opens the Insert Pages dialog.
#include "afx/afxwin.h"
#include "win/winresource.h"
#include "prndriver/page_tab.h"
#include "prnpages/frame.h"
#include "prndriver/pages.h"
#include "prndriver/uicontext.h"
#include "prnhandlers/dialogs.h"
#include "prnpages/insert_pages.h"
#include "prnpages/paper_handling.h"

namespace {

constexpr WORD kPaperHandlingTemplate = 124;
constexpr int kTabPaperSourceControls[] = {19824, 19825, 19826};

class CPdPaperHandlingTab : public CPageFrameTab, public CPdPaperHandlingDlg {
 public:
  using CPageFrameTab::CPageFrameTab;
  ~CPdPaperHandlingTab() override {
    if (Context() && Context()->Dialogs.PaperHandling == this) Context()->Dialogs.PaperHandling = nullptr;
  }
  HWND Window() const override { return GetSafeHwnd(); }

  BOOL OnInitDialog() override {
    if (!CPageFrameTab::OnInitDialog()) return FALSE;
    Context()->Dialogs.PaperHandling = this;
    for (int id : kTabPaperSourceControls)
      if (HWND w = ::GetDlgItem(GetSafeHwnd(), id)) ::ShowWindow(w, SW_HIDE);
    return TRUE;
  }

  void OpenInsertPages() override { OpenInsertPagesDialog(); }

  // 1 when the dialog ended with a nonzero result, 0 otherwise or without a context. The sheet
  // is marked changed first, so a cancelled dialog still leaves Apply enabled.
  int OpenInsertPagesDialog() {
    HWND holder = ::GetParent(GetSafeHwnd());
    NotifyHolderChanged(holder);
    if (!Context()) return 0;
    return RunInsertPagesDialog(holder, Context()) > 0 ? 1 : 0;
  }

 protected:
  // The tab exchanges no data: the class library's own initialisation is left out.
  bool SkipsBaseInitDialog() const override { return true; }
};

CPageTab* CreatePaperHandlingTab(int page_index, UIContext* context) {
  return new CPdPaperHandlingTab(page_index, context);
}

}  // namespace

void RegisterPaperHandlingTab() {
  RegisterTabCreator(kPaperHandlingTemplate, &CreatePaperHandlingTab);
  RegisterInsertPagesDialog();
}
