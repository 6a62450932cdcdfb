// The Configuration tab of the device sheet and its Drawer Settings dialog.
#include <atomic>
#include <cstring>

#include "config_query.h"
#include "device_engine.h"
#include "prndriver/pages.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnpages/device_tabs.h"
#include "win/winuser.h"

namespace {

constexpr int kConfigurationPage = 109, kDrawerPage = 155;
constexpr WORD kDrawerTemplate = 155, kVersionTemplate = 161;
constexpr int kPreviewCommands[] = {18180, 18181};

// Texts replaced at start: control and string.
constexpr std::pair<int, UINT> kTabTexts[] = {{18143, 4243}, {19859, 5255}, {19860, 5256}, {19861, 5257}, {2142, 5076}};
constexpr std::pair<int, UINT> kDrawerTexts[] = {{2205, 4247},  {2206, 5077}, {2204, 5183}, {IDCANCEL, 4273},
                                                 {19828, 5196}, {IDOK, 4272}, {19836, 5276}};
constexpr UINT kDrawerTitle = 5068;
// Every control of the tab, disabled for a user who may not write the printer's settings.
constexpr int kTabControls[] = {2140, 2141, 2142,  18143, 18012, 18141, 18008, 18142, 18010, 18439, 18437,
                                2138, 2137, 18139, 18432, 18519, 2135,  2136,  18469, 19859, 19861, 19860};

std::atomic<bool> g_tab_initialised{false};

HWND HolderOf(HWND tab) { return ::GetParent(tab); }
void MarkSheetChanged(HWND tab) {
  HWND holder = HolderOf(tab);
  NotifySheetChanged(::GetParent(holder), holder);
}

// The version dialog of the model and the resource library; it changes nothing.
INT_PTR CALLBACK VersionProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return 1;
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    ::EndDialog(dialog, LOWORD(wparam));
    return 1;
  }
  return 0;
}

CPdConfigurationTab* ConfigurationTabOf(UIContext* c) { return dynamic_cast<CPdConfigurationTab*>(PageTabOf(c, 7)); }

}  // namespace

bool ConfigurationTabInitialised() { return g_tab_initialised.load(); }

CPdConfigurationTab::CPdConfigurationTab(int page_index, UIContext* context) : CPageTab(page_index, context) {
  g_tab_initialised.store(false);
}

CPdConfigurationTab::~CPdConfigurationTab() {
  if (Context() && Context()->Dialogs.Configuration == this) Context()->Dialogs.Configuration = nullptr;
}

BOOL CPdConfigurationTab::OnInitDialog() {
  UIContext* c = reinterpret_cast<UIContext*>(::GetWindowLongPtrW(GetSafeHwnd(), DWLP_USER));
  if (!c) return FALSE;
  CDialog::OnInitDialog();
  HWND tab = GetSafeHwnd();
  if (!g_tab_initialised.load()) {
    c->Dialogs.Configuration = this;
    // The stored records, not the model's defaults, are what the tab shows and the apply
    // writes back.
    LoadConfigurationPages(c);
    AttachTabObservers(c, kConfigurationPage, tab);
    c->CurrentTab = this;
    if (!::CreateDialogParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kPreviewPaneTemplate), tab, PreviewPaneProc,
                              reinterpret_cast<LPARAM>(c)))
      return FALSE;
    pane_ = c->PreviewPane;
    g_tab_initialised.store(true);
    for (auto [control, string_id] : kTabTexts) c->SetDlgItemTextFromId(tab, string_id, control);
    first_activation_ = true;
    if (c->NetworkPort == 0) DisableDeviceOptionControls(c);
  }
  if (CanWriteToRegistry()) return TRUE;
  for (int id : kTabControls) ::EnableWindow(::GetDlgItem(tab, id), FALSE);
  return TRUE;
}

HWND CPdConfigurationTab::PreviewPaneWindow() const {
  auto* pane = dynamic_cast<CWnd*>(pane_);
  return pane ? pane->GetSafeHwnd() : nullptr;
}

BOOL CPdConfigurationTab::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = LOWORD(wparam);
  for (int preview : kPreviewCommands)
    if (id == preview) return TRUE;  // the preview watcher's; this tab has no preview commands of its own
  return CPageTab::OnCommand(wparam, lparam);
}

LRESULT CPdConfigurationTab::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_WINDOWPOSCHANGING) {
    SetPreviewDialog(Context(), pane_);
    RedrawPreview(Context());
    if (HWND pane = PreviewPaneWindow()) ::InvalidateRect(pane, nullptr, TRUE);
  }
  return CPageTab::WindowProc(message, wparam, lparam);
}

void CPdConfigurationTab::ShowVersionDialog() {
  if (UIContext* c = Context())
    ::DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kVersionTemplate), GetSafeHwnd(), VersionProc,
                      reinterpret_cast<LPARAM>(c));
}

int CPdConfigurationTab::RunDrawerSettings() {
  UIContext* c = Context();
  if (!c) return 0;
  const INT_PTR r = ::DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kDrawerTemplate), HolderOf(GetSafeHwnd()),
                                      DrawerSettingsProc, reinterpret_cast<LPARAM>(c));
  return r != 0 && r != -1 ? 1 : 0;
}

int CPdConfigurationTab::UpdateFromDevice() {
  UIContext* c = Context();
  if (!c || !c->DeviceInfo) return 0;
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  std::unique_ptr<BYTE[]> record;
  if (!QueryDeviceConfiguration(c, GetSafeHwnd(), &record)) return 1;
  RedrawPreview(c);
  MarkSheetChanged(GetSafeHwnd());
  std::memcpy(c->DeviceInfo->config.data(), record.get(), c->DeviceInfo->config.size());
  return ReloadConfigurationPages(c);
}

void CPdConfigurationTab::AutoUpdateOnActivate() {
  UIContext* c = Context();
  if (!c || !first_activation_) return;
  bool observer = false;
  const bool selected = AutoUpdateSelected(c, &observer);
  if (!observer) return;
  if (selected && c->NetworkPort != 0 && CanWriteToRegistry()) UpdateFromDevice();
  first_activation_ = false;
}

// ---- Drawer Settings

BOOL CPdDrawerSettings::OnInitDialog() {
  UIContext* c = reinterpret_cast<UIContext*>(::GetWindowLongPtrW(GetSafeHwnd(), DWLP_USER));
  if (!c) return FALSE;
  CDialog::OnInitDialog();
  saved_ = SavePageStates(c, kDrawerPage);
  AttachTabObservers(c, kDrawerPage, GetSafeHwnd());
  WCHAR title[256] = {};
  c->LoadString(kDrawerTitle, title, 256);
  SetWindowText(title);
  for (auto [control, string_id] : kDrawerTexts) c->SetDlgItemTextFromId(GetSafeHwnd(), string_id, control);
  return TRUE;
}

BOOL CPdDrawerSettings::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int routed = RouteTabCommand(context_, kDrawerPage, wparam, lparam);
  return routed > 0 ? TRUE : CDialog::OnCommand(wparam, lparam);
}

void CPdDrawerSettings::OnOK() {
  SaveDrawerPage(context_);
  if (CPdConfigurationTab* tab = ConfigurationTabOf(context_)) MarkSheetChanged(tab->GetSafeHwnd());
  saved_.reset();
  EndDialog(IDOK);
}

void CPdDrawerSettings::OnCancel() {
  RestorePageStates(context_, kDrawerPage, saved_.get());
  saved_.reset();
  EndDialog(IDCANCEL);
}

INT_PTR CALLBACK DrawerSettingsProc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  if (message != WM_INITDIALOG) return 0;
  auto* c = reinterpret_cast<UIContext*>(lparam);
  if (!c) return 1;
  CPdDrawerSettings* object = nullptr;
  for (auto& d : c->PageDialogs)
    if ((object = dynamic_cast<CPdDrawerSettings*>(d.get()))) break;
  if (!object) {
    if (c->PageDialogs.size() < kPageCount) c->PageDialogs.resize(kPageCount);
    c->PageDialogs.emplace_back(object = new CPdDrawerSettings(c));
  }
  ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
  object->SubclassWindow(dialog);
  object->OnInitDialog();
  return 1;
}

CPageTab* CreateFontsTab(int page_index, UIContext* context) { return new CPdFontsDlg(page_index, context); }
CPageTab* CreateConfigurationTab(int page_index, UIContext* context) {
  return new CPdConfigurationTab(page_index, context);
}
