/*
 * Connects the device sheet with the settings engine. The functions find the mediator through the
 * context and from it reach the handlers of pages 109 and 155, the stored states and the
 * observers. Values move from the context's device records into the pages on load, and back when
 * the drawer page is saved; a reload also pushes the states into the controls and redraws the
 * preview. A context without a mediator is treated like no context.
 */
#include "device_engine.h"

#include <cstring>

#include "plat/codepage.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/observers.h"
#include "prnhandlers/driver_defaults.h"

namespace {

// Page 155 and control 2135 are also spelled as text in the lookups below, so both forms must
// change together.
constexpr int kConfigurationPage = 109, kDrawerPage = 155;
constexpr int kSnmp = 18519, kAutoUpdate = 2135;

CMediator* MediatorOf(UIContext* c) { return c ? c->Mediator : nullptr; }

}  // namespace

bool DeviceLibraryNames(UIContext* c, std::u16string* config_library, std::u16string* query_library, int* family) {
  CMediator* m = MediatorOf(c);
  CPalDataLayer* layer = m ? m->GetDataLayer() : nullptr;
  if (!layer) return false;
  *config_library = layer->GetPrinterFileInfo().GetJobMonitorDll();
  *query_library = layer->GetPrinterFileInfo().GetAccountingDll();
  // Only leading digits count; a model code that does not start with a number gives family 0.
  const std::string digits = plat::ToAnsi(layer->GetMiscPrinterInfo().GetModelCode());
  *family = static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
  return true;
}

int ReloadConfigurationPages(UIContext* c) {
  CMediator* m = MediatorOf(c);
  CInterfaceHandler* config = m ? m->GetInterfaceHandler(kConfigurationPage) : nullptr;
  if (!config || !c->DeviceInfo) return 0;
  DeviceInfo& info = c->DeviceInfo->info;
  std::int32_t kb = 0;
  // The amount is divided by 1024 and any remainder is cut, so 524288 becomes 512.
  std::memcpy(&kb, c->DeviceInfo->config.data() + 280, sizeof kb);
  info.MemoryMB = static_cast<std::uint32_t>(kb / 1024);
  // These two are taken from the page before LoadFromDevmode, which reloads it from the records;
  // read afterwards, the user's current choices would be lost.
  info.SnmpEnabled = static_cast<std::int16_t>(config->GetCheck(kSnmp) ? 1 : 0);
  info.AutoUpdate = static_cast<std::int16_t>(config->GetRadioCheck(kAutoUpdate));
  config->LoadFromDevmode();
  CStateStore& store = m->GetStateStore();
  store.PropagateTab(kConfigurationPage);
  m->RefreshTab(kConfigurationPage);
  if (CInterfaceHandler* drawers = m->GetInterfaceHandler(kDrawerPage)) {
    drawers->LoadFromDevmode();
    if (CPalGUITabInfo* tab = m->GetDataLayer()->GetTabInfo(u"155")) {
      // Each control's state is adjusted before its observer is updated, so the control shows the
      // adjusted value.
      for (auto& control : tab->controls) {
        store.AdjustState(control->id, 0);
        if (CState* s = store.GetState(control->id)) m->UpdateObserver(control->id, s);
      }
    }
    store.PropagateTab(kDrawerPage);
  }
  m->NotifyPreview(nullptr);
  return 1;
}

void LoadConfigurationPages(UIContext* c) {
  CMediator* m = MediatorOf(c);
  if (!m || !c->DeviceInfo) return;
  for (int page : {kConfigurationPage, kDrawerPage})
    if (CInterfaceHandler* h = m->GetInterfaceHandler(page)) {
      // The handler needs the context first, because it loads from the context's records.
      h->SetUIContext(c);
      h->LoadFromDevmode();
    }
}

void RedrawPreview(UIContext* c) {
  if (CMediator* m = MediatorOf(c)) m->NotifyPreview(nullptr);
}

void SetPreviewDialog(UIContext* c, void* dialog) {
  if (CMediator* m = MediatorOf(c)) m->SetPreviewDialog(dialog);
}

// Sets *observer on every path, so a caller can tell a missing control from one whose conditions
// are not met.
bool AutoUpdateSelected(UIContext* c, bool* observer) {
  CMediator* m = MediatorOf(c);
  *observer = m && m->FindObserver(u"2135");
  CInterfaceHandler* config = m ? m->GetInterfaceHandler(kConfigurationPage) : nullptr;
  if (!*observer || !config) return false;
  const CState* s = m->GetState(u"2135");
  // The first character of a state is its enabled mark; an empty value counts as not enabled.
  const bool enabled = s && !s->Value().empty() && s->Value()[0] == u'E';
  return enabled && config->GetRadioCheck(kAutoUpdate) == 1 && config->GetCheck(kSnmp) == 1;
}

void SaveDrawerPage(UIContext* c) {
  CMediator* m = MediatorOf(c);
  if (CInterfaceHandler* drawers = m ? m->GetInterfaceHandler(kDrawerPage) : nullptr) drawers->SaveToDevmode();
}

bool DefaultTrueTypeOption(UIContext* c, std::int16_t* option) {
  CDriverDefaultValues* d = DriverDefaults(MediatorOf(c));
  if (!d) return false;
  // The block is raw bytes, so the 16-bit option is copied out from offset 28. When there is no
  // block, *option stays untouched.
  std::memcpy(option, d->device_info.data() + 28, sizeof *option);
  return true;
}
