// The page procedures of the driver's property sheets, the tabs' creation and teardown.
#include "prndriver/pages.h"

#include <map>
#include <mutex>
#include <vector>

#include "prndriver/page_tab.h"
#include "win/htmlhelp.h"
#include "win/prsht.h"

namespace {

// Runs the property sheet pages and the tab dialogs shown inside them. The first page of a sheet
// to be initialised creates all tabs of that sheet; each later page takes over its own tab. Page
// notifications and commands then go through PageProc to the tab objects and their panels, with
// the UIContext kept in the window's user data as the shared state. The context owns the tab
// objects, and a tab owns the panels made while it was the current one. Teardown runs once per
// context, when a page is destroyed.
constexpr DWORD kHelpContexts[8] = {0x1000, 0x2000, 0x3000, 0x5000, 0x4000, 0x6000, 0x7000, 0x8000};
// Indexed by page index, and also the key under which creators are registered. The numbers follow
// no order, so look them up through TabTemplate.
constexpr WORD kTabTemplates[8] = {101, 153, 124, 106, 107, 149, 108, 109};
// The tabs of each sheet in creation order (page indexes).
constexpr int kDocumentTabs[6] = {0, 1, 2, 3, 4, 5};
constexpr int kDeviceTabs[2] = {6, 7};

// Guards both creator maps.
std::mutex g_creators_lock;
std::map<WORD, TabCreator> g_creators;
std::map<WORD, PanelCreator> g_panel_creators;

// Null until the page has handled WM_INITDIALOG, so callers have to expect messages without a
// context.
UIContext* WindowContext(HWND window) {
  return window ? reinterpret_cast<UIContext*>(GetWindowLongPtrW(window, DWLP_USER)) : nullptr;
}

CPageTab* CreateTab(int index, UIContext* c) {
  TabCreator creator = nullptr;
  {
    // The lock ends with this block, before the creator runs. The mutex is not recursive, so a
    // creator that registered another one under the lock would deadlock.
    std::lock_guard<std::mutex> lock(g_creators_lock);
    auto it = g_creators.find(TabTemplate(index));
    if (it != g_creators.end()) creator = it->second;
  }
  return creator ? creator(index, c) : new CPageTab(index, c);
}

// The creation procedure of a tab: its object, the context in its window, the window
// subclassed by the object, the object's OnInitDialog.
INT_PTR TabProc(int index, HWND tab, UINT message, LPARAM lparam) {
  if (message != WM_INITDIALOG) return 0;
  auto* c = reinterpret_cast<UIContext*>(lparam);
  SetWindowLongPtrW(tab, DWLP_USER, lparam);
  if (!c) return 1;
  CPageTab* object = CreateTab(index, c);
  if (!object) return 1;
  // The list has to cover all page indexes before a tab is stored by its index.
  if (c->PageDialogs.size() < kPageCount) c->PageDialogs.resize(kPageCount);
  // The context takes ownership here, before OnInitDialog, so code called from there can already
  // find the tab through PageTabOf.
  c->PageDialogs[static_cast<std::size_t>(index)].reset(object);
  object->SubclassWindow(tab);
  // Called by hand: WM_INITDIALOG is being handled right here and came before the window was
  // subclassed, so the object does not receive it itself.
  object->OnInitDialog();
  return 1;
}

// A dialog procedure has no parameter for the page index, so each page gets its own instance.
template <int Index>
INT_PTR TabProcOf(HWND tab, UINT message, WPARAM, LPARAM lparam) {
  return TabProc(Index, tab, message, lparam);
}
constexpr DLGPROC kTabProcs[8] = {TabProcOf<0>, TabProcOf<1>, TabProcOf<2>, TabProcOf<3>,
                                  TabProcOf<4>, TabProcOf<5>, TabProcOf<6>, TabProcOf<7>};

// If page 0 comes first, tabs 0 to 5 are all created as its children. When page 2 is initialised
// later, tab 2 exists already and only moves to its new parent; the other tabs stay where they
// are.
void CreateTabs(int index, HWND page, UIContext* c) {
  const bool device = index >= 6;
  const int* tabs = device ? kDeviceTabs : kDocumentTabs;
  const int count = device ? 2 : 6;
  for (int k = 0; k < count; ++k) {
    const auto t = static_cast<std::size_t>(tabs[k]);
    if (tabs[k] == index && c->TabCreated[t]) {
      SetParent(c->TabWindows[t], page);
    } else if (!c->TabCreated[t]) {
      c->TabWindows[t] = CreateDialogParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kTabTemplates[t]), page, kTabProcs[t],
                                            reinterpret_cast<LPARAM>(c));
      c->TabCreated[t] = 1;
    }
  }
}

void OnSetActive(int index, HWND page, UIContext* c) {
  const auto t = static_cast<std::size_t>(index);
  // The two device pages attach the context to the handlers each time they are shown.
  if (index == 6 || index == 7) AttachContextToHandlers(c);
  SetWindowPos(c->TabWindows[t], HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ShowWindow(c->TabWindows[t], SW_SHOW);
  if (index == 7)
    if (CPageTab* tab = PageTabOf(c, 7)) tab->AutoUpdateOnActivate();
  // -1 is what OnApply stores after a successful apply; then merely showing a page does not mark
  // the sheet as changed.
  if (c->LastApplyResult == -1) return;
  NotifySheetChanged(GetParent(GetParent(page)), page);
  // The Basic page reports the Effect tab's side as well.
  if (index == 0 && c->TabCreated[3] && c->TabWindows[3]) {
    // The parents are looked up at this moment, because CreateTabs may have moved the tab from the
    // page it was created on.
    HWND effect = c->TabWindows[3];
    HWND two_up = GetParent(GetParent(effect));
    SendMessageW(GetParent(two_up), PSM_CHANGED, reinterpret_cast<WPARAM>(two_up), 0);
  }
}

void OnApply(int index, HWND page) {
  UIContext* c = WindowContext(page);
  if (!c) return;
  CPageTab* focus_dialog = nullptr;
  HWND focus_control = nullptr;
  const int result = ApplyContext(c, &focus_dialog, &focus_control);
  // Kept for OnSetActive, which tests it on the next activation.
  c->LastApplyResult = result;
  HWND frame = index == 0 ? GetParent(page) : GetParent(GetParent(page));
  // Stays the answer when another page is at fault: the apply is refused, but the sheet does not
  // return to this page. With result 3 on page 0, the sheet is told to select the page with id 140
  // and remains there.
  LRESULT answer = PSNRET_INVALID_NOCHANGEPAGE;
  // Tested before the fixed cases 3 and 5, so a page that rejects its own settings is not selected
  // again by message.
  if (result == index) {
    answer = PSNRET_INVALID;
  } else if (result == -1) {
    answer = PSNRET_NOERROR;
  } else if (result == 3) {
    SendMessageW(frame, PSM_SETCURSELID, 0, 140);
  } else if (result == 5) {
    SendMessageW(frame, PSM_SETCURSELID, 0, 152);
    // The focus message is posted, not sent, so it is handled after this notification has
    // returned. The 1 says that the first parameter is a control's window handle.
    if (focus_dialog && focus_control && focus_dialog->GetSafeHwnd())
      PostMessageW(focus_dialog->GetSafeHwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus_control), 1);
  }
  // A dialog procedure hands its answer to the sheet through DWLP_MSGRESULT; PageProc then returns
  // 1 to make it count.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
}

CWnd* PanelWindowOf(ContextDialog* panel) { return dynamic_cast<CWnd*>(panel); }

// The receivers of a page's commands in their order: the tab (the Effect page: its PostScript
// effect panel), then the profile panel and the print-job panel, then the Finishing tab's
// custom-margin dialog; the Fonts page only its tab.
std::vector<CWnd*> CommandReceivers(UIContext* c, int index) {
  // PageTabOf accepts a null context, so this may come before the check.
  CPageTab* tab = PageTabOf(c, index);
  if (!c) return {};
  if (index == 6) return {tab};
  // Entries may be null when a panel was not made; the WM_COMMAND loop skips them.
  std::vector<CWnd*> receivers = {index == 3 ? (tab ? tab->EffectPSPanel() : nullptr) : tab,
                                  PanelWindowOf(c->ProfilePanel), PanelWindowOf(c->PrintJobPanel)};
  if (index == 1 && tab) receivers.push_back(tab->CustomMarginDialog());
  return receivers;
}

INT_PTR PageProc(int index, HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
      auto* c = psp ? reinterpret_cast<UIContext*>(psp->lParam) : nullptr;
      if (c) CreateTabs(index, page, c);
      // Stored after the tabs are made, so notifications and commands that arrive during their
      // creation find no context and are ignored.
      SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(c));
      return 1;
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      UIContext* c = WindowContext(page);
      if (!hdr || !c) return 1;
      const UINT code = hdr->code;
      if (code == PSN_SETACTIVE) OnSetActive(index, page, c);
      else if (code == PSN_APPLY) OnApply(index, page);
      else if (code == PSN_RESET) c->ChangedSinceReset = 0;
      else if (code == PSN_HELP) HtmlHelpW(nullptr, c->HelpFile, HH_HELP_CONTEXT, PageHelpContext(index));
      return 1;
    }
    case WM_COMMAND: {
      UIContext* c = WindowContext(page);
      // Each receiver gets the command, whatever the ones before it returned.
      for (CWnd* receiver : CommandReceivers(c, index))
        if (receiver) receiver->OnCommand(wparam, lparam);
      return 1;
    }
    case WM_DESTROY: {
      UIContext* c = WindowContext(page);
      // The first page to go, other than page 5, tears down all tabs; later calls return at once
      // because TornDown is set. The page's own flag is cleared afterwards, since the teardown
      // skips tabs whose flag is 0.
      if (c && index != 5) {
        TeardownAllTabs(c);
        c->TabCreated[static_cast<std::size_t>(index)] = 0;
        c->TabWindows[static_cast<std::size_t>(index)] = nullptr;
      }
      return 1;
    }
    default: return 0;
  }
}

}  // namespace

BOOL CPageTab::OnInitDialog() {
  CDialog::OnInitDialog();
  AttachTabObservers(context_, TabTemplate(page_index_), GetSafeHwnd());
  if (context_ && page_index_ >= 0 && page_index_ < 6) {
    // Has to be set before the panels are created: their procedures read CurrentTab to find their
    // owner and their place.
    context_->CurrentTab = this;
    CreateJobAndProfilePanels(context_->ResourceLibrary, GetSafeHwnd(), context_);
  }
  return TRUE;
}

BOOL CPageTab::OnCommand(WPARAM wparam, LPARAM lparam) {
  // A negative result means not routed and goes to the base class; 0 and above is returned as it
  // is.
  const int routed = RouteTabCommand(context_, TabTemplate(page_index_), wparam, lparam);
  return routed < 0 ? CDialog::OnCommand(wparam, lparam) : routed;
}

BOOL CPagePanel::OnCommand(WPARAM wparam, LPARAM lparam) {
  // Unlike in a tab, a routed result of 0 also goes on to the base class.
  const int routed = RouteTabCommand(context_, template_, wparam, lparam);
  return routed > 0 ? TRUE : CDialog::OnCommand(wparam, lparam);
}

// Gives -1 when the list has no selection.
int CPageTab::FontOptionIndex() {
  return static_cast<int>(SendDlgItemMessageW(GetSafeHwnd(), 18001, CB_GETCURSEL, 0, 0));
}

// Takes ownership: the panel lives until DestroyPanels or the end of the tab.
void CPageTab::HostPanel(CPagePanel* panel) { panels_.emplace_back(panel); }

void CPageTab::DestroyPanels() {
  for (auto& panel : panels_) {
    // The window may already have gone together with its parent, so it is checked before it is
    // destroyed.
    if (panel && panel->GetSafeHwnd() && IsWindow(panel->GetSafeHwnd())) panel->DestroyWindow();
    if (UIContext* c = panel ? panel->Context() : nullptr) {
      // Context slots that point to this panel are cleared before it is deleted, so none is left
      // dangling.
      for (ContextDialog** slot : {&c->PreviewPane, &c->PrintJobPanel, &c->ProfilePanel})
        if (*slot == panel.get()) *slot = nullptr;
    }
    panel.reset();
  }
  panels_.clear();
}

BOOL CPagePanel::OnInitDialog() {
  CDialog::OnInitDialog();
  AttachTabObservers(context_, template_, GetSafeHwnd());
  return TRUE;
}

void RegisterPanelCreator(WORD panel_template, PanelCreator creator) {
  std::lock_guard<std::mutex> lock(g_creators_lock);
  g_panel_creators[panel_template] = creator;
}

namespace {

CPagePanel* CreatePanel(WORD panel_template, UIContext* c) {
  PanelCreator creator = nullptr;
  {
    // Same pattern as in CreateTab: look up under the lock, create after it is released.
    std::lock_guard<std::mutex> lock(g_creators_lock);
    auto it = g_panel_creators.find(panel_template);
    if (it != g_panel_creators.end()) creator = it->second;
  }
  return creator ? creator(panel_template, c) : new CPagePanel(panel_template, c);
}

// The panel object of a panel window: made, kept in its context slot, owned by the tab creating
// it (else by the context), the context in the window and the window subclassed.
CPagePanel* MakePanel(HWND window, WORD panel_template, UIContext* c, ContextDialog** slot) {
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(c));
  CPagePanel* panel = CreatePanel(panel_template, c);
  if (!panel) return nullptr;
  // With a current tab the panel ends with that tab's panels; otherwise it lives as long as the
  // context's list. The returned pointer is not for the caller to delete.
  if (auto* host = dynamic_cast<CPageTab*>(c->CurrentTab)) host->HostPanel(panel);
  else c->PageDialogs.emplace_back(panel);
  *slot = panel;
  panel->SubclassWindow(window);
  return panel;
}

// A control's window rectangle in the client coordinates of `window`'s parent; an empty
// rectangle at the parent's origin when the control is missing.
RECT AnchorIn(HWND window, HWND control) {
  RECT r{};
  if (!control) return r;
  GetWindowRect(control, &r);
  // A null source means screen coordinates. The rectangle goes in as two points in one call, which
  // lets MapWindowPoints keep left and right in order for mirrored windows.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The control of a tab after which a panel goes in the z-order (and so the tab order).
HWND PanelPredecessor(CPageTab* tab, bool print_job) {
  HWND t = tab->GetSafeHwnd();
  switch (tab->PageIndex()) {
    case 0: return GetDlgItem(t, print_job ? 2117 : 1004);
    case 1: return GetDlgItem(t, print_job ? 2131 : 1001);
    case 2:
      if (!print_job) return GetDlgItem(t, 1017);
      // Control 19825 is preferred; a tab without it falls back to 18250.
      return IsWindow(GetDlgItem(t, 19825)) ? GetDlgItem(t, 19825) : GetDlgItem(t, 18250);
    case 3: return GetDlgItem(t, print_job ? 18045 : 18434);
    case 4: return GetDlgItem(t, print_job ? 2133 : 1016);
    case 5: return GetDlgItem(t, print_job ? 18688 : 18701);
    default: return nullptr;
  }
}

INT_PTR JobOrProfilePanelProc(bool print_job, HWND window, UINT message, LPARAM lparam) {
  auto* c = reinterpret_cast<UIContext*>(lparam);
  // lparam holds the context only in WM_INITDIALOG, so other messages return before the pointer is
  // used.
  if (message != WM_INITDIALOG || !c) return 0;
  CPagePanel* panel = MakePanel(window, print_job ? kPrintJobPanelTemplate : kProfilePanelTemplate, c,
                                print_job ? &c->PrintJobPanel : &c->ProfilePanel);
  auto* tab = dynamic_cast<CPageTab*>(c->CurrentTab);
  // In these cases the dialog counts as created, but it is neither placed nor shown here.
  if (c->IsDeviceSheet || !panel || !tab) return 1;
  const RECT anchor = AnchorIn(window, GetDlgItem(tab->GetSafeHwnd(), print_job ? 18725 : 18179));
  // After its control in the tab order; at the top when the tab has no such control (the
  // Effect tab's 18045 belongs to its PostScript effect panel). A tab that is none of the six
  // document tabs leaves the panel where it was made.
  HWND after = PanelPredecessor(tab, print_job);
  if (tab->PageIndex() >= 0 && tab->PageIndex() < 6)
    SetWindowPos(window, after ? after : HWND_TOP, anchor.left, anchor.top, 0, 0, SWP_NOSIZE);
  // Runs after the panel is in place and before it is shown; SubclassWindow came too late for the
  // object to get WM_INITDIALOG itself.
  panel->OnInitDialog();
  panel->SetContext(c);
  ShowWindow(window, SW_SHOW);
  return 1;
}

INT_PTR PreviewProc(bool fit, HWND window, UINT message, LPARAM lparam) {
  auto* c = reinterpret_cast<UIContext*>(lparam);
  if (message != WM_INITDIALOG || !c) return 0;
  CPagePanel* pane = MakePanel(window, kPreviewPaneTemplate, c, &c->PreviewPane);
  // The fitted preview belongs to the window object of its parent, the other one to the current
  // tab. FromHandlePermanent gives null for a window without a lasting object, and then the pane
  // is not shown.
  CWnd* owner = fit ? CWnd::FromHandlePermanent(GetParent(window)) : dynamic_cast<CPageTab*>(c->CurrentTab);
  if (!pane || !owner) return 1;
  const RECT anchor = AnchorIn(window, GetDlgItem(owner->GetSafeHwnd(), fit ? 1010 : 18469));
  // Fitting takes position and size from control 1010; otherwise the pane takes only the position
  // of control 18469 and keeps its own size.
  if (fit)
    SetWindowPos(window, HWND_TOP, anchor.left, anchor.top, anchor.right - anchor.left, anchor.bottom - anchor.top,
                 SWP_SHOWWINDOW);
  else SetWindowPos(window, HWND_TOP, anchor.left, anchor.top, 0, 0, SWP_NOSIZE);
  pane->OnInitDialog();
  pane->SetContext(c);
  ShowWindow(window, SW_SHOW);
  InvalidateRect(window, nullptr, TRUE);
  return 1;
}

}  // namespace

INT_PTR PreviewPaneProc(HWND pane, UINT message, WPARAM, LPARAM lparam) {
  return PreviewProc(false, pane, message, lparam);
}
INT_PTR PreviewPaneFitProc(HWND pane, UINT message, WPARAM, LPARAM lparam) {
  return PreviewProc(true, pane, message, lparam);
}
INT_PTR PrintJobPanelProc(HWND panel, UINT message, WPARAM, LPARAM lparam) {
  return JobOrProfilePanelProc(true, panel, message, lparam);
}
INT_PTR ProfilePanelProc(HWND panel, UINT message, WPARAM, LPARAM lparam) {
  return JobOrProfilePanelProc(false, panel, message, lparam);
}

// CreateDialogParamW runs WM_INITDIALOG before it returns, so the panel slots of the context are
// filled by then. If the print-job panel fails, the profile panel is not tried and the result is
// 0.
int CreateJobAndProfilePanels(HINSTANCE resources, HWND tab, UIContext* c) {
  const auto param = reinterpret_cast<LPARAM>(c);
  if (!CreateDialogParamW(resources, MAKEINTRESOURCEW(kPrintJobPanelTemplate), tab, PrintJobPanelProc, param)) return 0;
  return CreateDialogParamW(resources, MAKEINTRESOURCEW(kProfilePanelTemplate), tab, ProfilePanelProc, param) ? 1 : 0;
}

int OthersTabAcceptsDepartmentCode(UIContext* c) {
  CPageTab* others = PageTabOf(c, 5);
  return others ? others->AcceptDepartmentCode() : 0;
}

bool ReadFontsTab(UIContext* c, std::vector<FontSubstitutionRow>* rows, int* option_index) {
  CPageTab* fonts = PageTabOf(c, 6);
  // Without a Fonts tab both outputs keep their values.
  if (!fonts) return false;
  *rows = fonts->SubstitutionRows();
  *option_index = fonts->FontOptionIndex();
  return true;
}

// Replaces an earlier creator for the same template and affects only tabs made afterwards.
void RegisterTabCreator(WORD tab_template, TabCreator creator) {
  std::lock_guard<std::mutex> lock(g_creators_lock);
  g_creators[tab_template] = creator;
}

WORD TabTemplate(int page_index) { return page_index >= 0 && page_index < 8 ? kTabTemplates[page_index] : 0; }

CPageTab* PageTabOf(UIContext* c, int page_index) {
  if (!c || page_index < 0 || static_cast<std::size_t>(page_index) >= c->PageDialogs.size()) return nullptr;
  // MakePanel may append panels to the same list, so an entry need not be a tab; the cast gives
  // null for those.
  return dynamic_cast<CPageTab*>(c->PageDialogs[static_cast<std::size_t>(page_index)].get());
}

void TeardownAllTabs(UIContext* c) {
  if (!c || c->TornDown) return;
  for (int index = 0; index < kPageCount; ++index) {
    CPageTab* tab = c->TabCreated[static_cast<std::size_t>(index)] ? PageTabOf(c, index) : nullptr;
    if (!tab) continue;
    if (index == 1) tab->FreeBitmaps();
    // Only the panels go here; the tab objects stay in PageDialogs under the context.
    tab->DestroyPanels();
    if (index == 6) {
      c->FontModeTable.reset();
      tab->DeleteBackgroundBrush();
    }
  }
  // Cleared so that no panel made later is handed to a tab that has been torn down.
  c->CurrentTab = nullptr;
  c->TornDown = 1;
}

DWORD PageHelpContext(int page_index) { return page_index >= 0 && page_index < 8 ? kHelpContexts[page_index] : 0; }

// Gives each page a procedure with its index built in, in the DLGPROC form that the page table
// stores.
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

LRESULT CValEdit::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Returning 0 swallows these messages, so WM_PASTE cannot bring clipboard text into the field.
  if (message == WM_CUT || message == WM_COPY || message == WM_PASTE) return 0;
  return CEdit::WindowProc(message, wparam, lparam);
}
