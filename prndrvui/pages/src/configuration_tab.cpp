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
#include "prnhandlers/driver_defaults.h"
#include "win/winuser.h"

namespace {

// Sets up and drives the device sheet's Configuration tab and its drawer dialog. The first
// initialisation loads the stored records, builds the controls, replaces their texts and raises a
// flag shared by the whole module; the constructor lowers it again. UpdateFromDevice overwrites
// the configuration in DeviceInfo with the device's answer, then reloads the pages; the first
// activation may run it unasked. The drawer dialog saves its page on OK and puts the earlier
// states back on Cancel.
constexpr int kConfigurationPage = 109, kDrawerPage = 155;
constexpr WORD kDrawerTemplate = 155, kVersionTemplate = 161;

// Texts replaced at start: control and string.
constexpr std::pair<int, UINT> kTabTexts[] = {{18143, 4243}, {19859, 5255}, {19860, 5256}, {19861, 5257}, {2142, 5076}};
constexpr std::pair<int, UINT> kDrawerTexts[] = {{2205, 4247},  {2206, 5077}, {2204, 5183}, {IDCANCEL, 4273},
                                                 {19828, 5196}, {IDOK, 4272}, {19836, 5276}};
constexpr UINT kDrawerTitle = 5068;
// Every control of the tab, disabled for a user who may not write the printer's settings.
constexpr int kTabControls[] = {2140, 2141, 2142,  18143, 18012, 18141, 18008, 18142, 18010, 18439, 18437,
                                2138, 2137, 18139, 18432, 18519, 2135,  2136,  18469, 19859, 19861, 19860};

std::atomic<bool> g_tab_initialised{false};

}  // namespace

bool ConfigurationTabInitialised() { return g_tab_initialised.load(); }

CPdConfigurationTab::CPdConfigurationTab(int page_index, UIContext* context) : CPageFrameTab(page_index, context) {
  g_tab_initialised.store(false);
}

// The pointer is cleared only while it still names this tab, so the end of an old tab leaves a
// newer one's entry in place.
CPdConfigurationTab::~CPdConfigurationTab() {
  if (Context() && Context()->Dialogs.Configuration == this) Context()->Dialogs.Configuration = nullptr;
}

BOOL CPdConfigurationTab::OnInitDialog() {
  HWND tab = GetSafeHwnd();
  UIContext* c = GetDlgUIContext(tab);
  if (!c) return FALSE;
  // With the flag up, a later run does only the plain CDialog part: the records are not loaded
  // again and first_activation_ keeps its value.
  if (!g_tab_initialised.load()) {
    c->Dialogs.Configuration = this;
    // The stored records, not the model's defaults, are what the tab shows and the apply
    // writes back.
    LoadConfigurationPages(c);
    if (!CPageFrameTab::OnInitDialog()) return FALSE;
    g_tab_initialised.store(true);
    for (auto [control, string_id] : kTabTexts) c->SetDlgItemTextFromId(tab, string_id, control);
    first_activation_ = true;
    if (c->NetworkPort == 0) DisableDeviceOptionControls(c);
  } else {
    CDialog::OnInitDialog();
  }
  if (CanWriteToRegistry()) return TRUE;
  for (int id : kTabControls) ::EnableWindow(::GetDlgItem(tab, id), FALSE);
  return TRUE;
}

void CPdConfigurationTab::ShowPreviewMode() {
  if (CPagePanel* pane = PreviewPane()) ::InvalidateRect(pane->GetSafeHwnd(), nullptr, TRUE);
}

void CPdConfigurationTab::ShowVersionDialog() {
  if (UIContext* c = Context()) RunSubDialog(kVersionTemplate, GetSafeHwnd(), c);
}

// Only 0 and -1 give 0; IDCANCEL (2) gives 1 just as IDOK (1) does, so the result does not tell
// whether settings were kept.
int CPdConfigurationTab::RunDrawerSettings() {
  UIContext* c = Context();
  if (!c) return 0;
  const INT_PTR r = RunSubDialog(kDrawerTemplate, ::GetParent(GetSafeHwnd()), c);
  return r != 0 && r != -1 ? 1 : 0;
}

// Returns 0 without a context or device information, 1 when the query failed and the configuration
// stays as it was, and otherwise the result of the reload.
int CPdConfigurationTab::UpdateFromDevice() {
  UIContext* c = Context();
  if (!c || !c->DeviceInfo) return 0;
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  std::unique_ptr<BYTE[]> record;
  if (!QueryDeviceConfiguration(c, GetSafeHwnd(), &record)) return 1;
  RedrawPreview(c);
  NotifyTabChanged(GetSafeHwnd());
  // The length is the destination's, so config must not outgrow the 864 bytes of the record.
  std::memcpy(c->DeviceInfo->config.data(), record.get(), c->DeviceInfo->config.size());
  return ReloadConfigurationPages(c);
}

// first_activation_ stays set while AutoUpdateSelected reports no observer, so a later activation
// tries again. Once there is one, the flag falls whether or not the query ran or succeeded.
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
  UIContext* c = Context();
  if (!c) return FALSE;
  CDialog::OnInitDialog();
  SaveTabStates();
  AttachTabObservers(c, kDrawerPage, GetSafeHwnd());
  WCHAR title[256] = {};
  c->LoadString(kDrawerTitle, title, 256);
  SetWindowText(title);
  for (auto [control, string_id] : kDrawerTexts) c->SetDlgItemTextFromId(GetSafeHwnd(), string_id, control);
  return TRUE;
}

void CPdDrawerSettings::OnOK() {
  SaveDrawerPage(Context());
  // The sheet is marked changed through the Configuration tab's holder page.
  NotifySheetChanged();
  EndDialog(IDOK);
}

void CPdDrawerSettings::OnCancel() {
  RestoreStates();
  // Drawn after the states are back, so the preview does not keep the cancelled settings.
  RedrawPreview(Context());
  EndDialog(IDCANCEL);
}

CPageTab* CreateFontsTab(int page_index, UIContext* context) { return new CPdFontsDlg(page_index, context); }
CPageTab* CreateConfigurationTab(int page_index, UIContext* context) {
  return new CPdConfigurationTab(page_index, context);
}
CPageSubDialog* CreateDrawerSettings(UIContext*) { return new CPdDrawerSettings(); }
