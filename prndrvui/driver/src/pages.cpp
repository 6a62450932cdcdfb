// The page procedures of the driver's property sheets.
#include "prndriver/pages.h"

#include "prndriver/uicontext.h"
#include "win/htmlhelp.h"
#include "win/prsht.h"

namespace {

constexpr DWORD kHelpContexts[8] = {0x1000, 0x2000, 0x3000, 0x5000, 0x4000, 0x6000, 0x7000, 0x8000};

UIContext* PageContext(HWND page) { return reinterpret_cast<UIContext*>(GetWindowLongPtrW(page, DWLP_USER)); }

INT_PTR PageProc(int index, HWND page, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
      SetWindowLongPtrW(page, DWLP_USER, psp ? psp->lParam : 0);
      return 1;
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      UIContext* c = PageContext(page);
      if (hdr && c && hdr->code == static_cast<UINT>(PSN_HELP))
        HtmlHelpW(nullptr, c->HelpFile, HH_HELP_CONTEXT, PageHelpContext(index));
      return 1;
    }
    case WM_COMMAND:
    case WM_DESTROY: return 1;
    default: return 0;
  }
}

}  // namespace

DWORD PageHelpContext(int page_index) { return page_index >= 0 && page_index < 8 ? kHelpContexts[page_index] : 0; }

#define PRNDRIVER_PAGE_PROC(Name, Index)                                \
  INT_PTR Name(HWND page, UINT message, WPARAM wparam, LPARAM lparam) { \
    return PageProc(Index, page, message, wparam, lparam);              \
  }
PRNDRIVER_PAGE_PROC(BasicPageProc, 0)
PRNDRIVER_PAGE_PROC(FinishingPageProc, 1)
PRNDRIVER_PAGE_PROC(PaperHandlingPageProc, 2)
PRNDRIVER_PAGE_PROC(EffectPageProc, 3)
PRNDRIVER_PAGE_PROC(ImageQualityPageProc, 4)
PRNDRIVER_PAGE_PROC(OthersPageProc, 5)
PRNDRIVER_PAGE_PROC(FontsPageProc, 6)
PRNDRIVER_PAGE_PROC(ConfigurationPageProc, 7)
#undef PRNDRIVER_PAGE_PROC
