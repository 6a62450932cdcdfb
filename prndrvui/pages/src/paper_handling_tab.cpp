// The Paper Handling tab (template 124): covers, inserted and interleaved sheets, all bound to
// the settings engine; the tab itself adds its pictures, hides the tab-paper source controls
// and opens the Insert Pages dialog.
#include "afx/afxwin.h"
#include "win/winresource.h"
#include "prndriver/page_tab.h"
#include "prndriver/pages.h"
#include "prndriver/uicontext.h"
#include "prnhandlers/dialogs.h"
#include "prnpages/insert_pages.h"
#include "prnpages/paper_handling.h"

namespace {

constexpr WORD kPaperHandlingTemplate = 124;
constexpr int kTabPaperSourceControls[] = {19824, 19825, 19826};
constexpr std::pair<int, int> kPictures[] = {{2152, 20394}, {1011, 20395}, {2154, 20396}, {2155, 20397}, {2157, 20398}};

class CPdPaperHandlingTab : public CPageTab, public CPdPaperHandlingDlg {
 public:
  using CPageTab::CPageTab;
  ~CPdPaperHandlingTab() override {
    if (Context() && Context()->Dialogs.PaperHandling == this) Context()->Dialogs.PaperHandling = nullptr;
  }
  HWND Window() const override { return GetSafeHwnd(); }

  // The frame's steps without the class library's own initialisation (the tab exchanges no
  // data), then the tab-paper source controls hidden.
  BOOL OnInitDialog() override {
    UIContext* c = Context();
    if (!c) return FALSE;
    c->Dialogs.PaperHandling = this;
    AttachTabObservers(c, kPaperHandlingTemplate, GetSafeHwnd());
    c->CurrentTab = this;
    CreateJobAndProfilePanels(c->ResourceLibrary, GetSafeHwnd(), c);
    for (auto [control, bitmap] : kPictures) SizeControlToBitmap(this, control, bitmap, c);
    char16_t text[128] = {};
    for (auto [control, string] : {std::pair{18180, 4267}, std::pair{18181, 4268}})
      if (::LoadStringW(c->ResourceLibrary, string, text, 128) > 0) SetDlgItemText(control, text);
    for (int id : kTabPaperSourceControls)
      if (HWND w = ::GetDlgItem(GetSafeHwnd(), id)) ::ShowWindow(w, SW_HIDE);
    return TRUE;
  }

  void OpenInsertPages() override { OpenInsertPagesDialog(); }

  int OpenInsertPagesDialog() {
    HWND holder = ::GetParent(GetSafeHwnd());
    NotifySheetChanged(::GetParent(holder), holder);
    if (!Context()) return 0;
    return RunInsertPagesDialog(holder, Context()) ? 1 : 0;
  }
};

CPageTab* CreatePaperHandlingTab(int page_index, UIContext* context) {
  return new CPdPaperHandlingTab(page_index, context);
}

}  // namespace

void RegisterPaperHandlingTab() { RegisterTabCreator(kPaperHandlingTemplate, &CreatePaperHandlingTab); }
