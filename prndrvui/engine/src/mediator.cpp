/*
 * Builds and owns the parts behind the driver's pages: model data, control states, rule engine,
 * observers and page handlers. Setup creates them in a fixed order, because later steps read what
 * earlier ones loaded. Afterwards a control change goes from its observer into the state store,
 * through the rules of its client controls and on to the preview. Observers are listed in one
 * group per tab and may be shared between groups, so they are held as raw pointers and deleted
 * only when no group lists them.
 */
#include "prnengine/mediator.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "prnengine/custom_papers.h"
#include "prnengine/dependency.h"
#include "prnengine/observers.h"
#include "win/libloaderapi.h"
#include "win/winnls.h"
#include "win/winuser.h"

// ---- neighbours

HMODULE CMediatorServices::LoadLibrary(std::u16string_view path) {
  // A view need not end in a zero, which LoadLibraryW requires.
  std::u16string p(path);
  return ::LoadLibraryW(p.c_str());
}

void CMediatorServices::FreeLibrary(HMODULE module) {
  if (module) ::FreeLibrary(module);
}

LANGID CMediatorServices::GetUserDefaultLangID() { return ::GetUserDefaultLangID(); }

// ---- mediator

CMediator::CMediator(CMediatorServices* services) : services_(services) {}

CMediator::~CMediator() {
  rule_engine_.reset();
  notifications_.reset();
  data_layer_.reset();
  preview_.reset();
  // An observer can be listed in several groups; the set makes sure it is deleted once.
  std::set<CObserver*> deleted;
  for (auto& g : groups_)
    for (CObserver* o : g.observers)
      if (o && deleted.insert(o).second) delete o;
  groups_.clear();
  group_count_ = 0;
  defaults_.reset();
  handlers_.clear();
  handler_count_ = 0;
  // Freed after the data layer, which holds the same handle.
  if (resource_library_) services_->FreeLibrary(resource_library_);
  resource_library_ = nullptr;
  store_.Clear();
}

// The language id's low 10 bits are the primary language and the bits above them the sublanguage.
// So 0x0409 (9, 1) and 0x0C0C (12, 3) give region 0, 0x0411 (17) gives 1, and 0x0809 (9, 2) falls
// through to 2.
std::int16_t CMediator::RegionOf(LANGID lang, std::u16string& file) {
  int primary = PRIMARYLANGID(lang), sub = SUBLANGID(lang);
  bool uc = (primary == 9 && (sub == 1 || sub == 4)) || (primary == 12 && sub == 3);
  if (uc) {
    file = u"prndrvuc.bin";
    return 0;
  }
  if (primary == 17) {
    file = u"prndrvjp.bin";
    return 1;
  }
  file = u"prndrveu.bin";
  return 2;
}

int CMediator::Init(HANDLE printer) { return Setup(printer, true); }

// Without pages there is no preview window, decision tables are linked on use, and observers are
// created when first looked up.
int CMediator::InitWithoutPages(HANDLE printer) { return Setup(printer, false); }

// Returns 1 even if the resource library or the model file is not found, so a result of 1 does not
// prove that a model was loaded.
int CMediator::Setup(HANDLE printer, bool pages) {
  // 1. Rule engine.
  rule_engine_ = std::make_unique<CRuleEngine>(this);
  // 2. Resource library.
  std::u16string res = services_->FindDriverFile(printer, u"prnres.dll");
  if (!res.empty()) resource_library_ = services_->LoadLibrary(res);
  // 3. Data layer and the model data file of the user's region.
  data_layer_ = std::make_unique<CPalDataLayer>();
  data_layer_->owner_window = observer_window_;
  data_layer_->resource_library = resource_library_;
  // The lambda holds this, so the data layer must not outlive the mediator; the destructor resets
  // it.
  data_layer_->message_sink = [this](const std::u16string& text) { services_->ShowMessage(text); };
  region_ = RegionOf(services_->GetUserDefaultLangID(), model_file_name_);
  std::u16string model = services_->FindDriverFile(printer, model_file_name_);
  if (!model.empty()) data_layer_->LoadFromFile(model);
  const std::vector<std::uint8_t> custom_sizes = services_->ReadCustomSizes(printer);
  // Needs the loaded model, whose paper table receives the sizes.
  HandCustomSizesToPapers(this, DecodeCustomSizes(custom_sizes.data(), custom_sizes.size()));
  // 4. Wiring; 5. tables from their texts.
  WireModel();
  if (pages) data_layer_->LinkDecisionTables();
  else data_layer_->LinkDecisionTablesOnUse();
  // 6. Notification manager; 7. observer groups without windows.
  notifications_ = std::make_unique<CNotificationManager>();
  // Must be set before CreateObserverGroups, which reads it to decide whether to create the
  // observers now.
  observers_on_demand_ = !pages;
  CreateObserverGroups();
  // 8. Preview watcher.
  if (pages) {
    preview_.reset(services_->CreatePreviewWindow());
    if (preview_) preview_->mediator = this;
  }
  // 9. Defaults block; 10. model defaults; 11. default device mode.
  defaults_.reset(services_->CreateDefaultValues(*this));
  LoadModelDefaults(printer);
  // A block whose device mode could not be built is not kept: callers then take their
  // "no defaults" paths instead of using an incomplete device mode.
  if (defaults_ && !defaults_->BuildDefaultDevmode()) defaults_.reset();
  // 12. Handlers.
  CreateInterfaceHandlers();
  return 1;
}

void CMediator::WireModel() {
  store_.SetMediator(this);
  for (int i = 0; i < static_cast<int>(data_layer_->tabs.size()); ++i) {
    CPalGUITabInfo* tab = data_layer_->GetTabInfo(DecimalText(data_layer_->GetTabId(i)));
    if (!tab) continue;
    for (auto& c : tab->controls) c->table.SetMediator(this);
  }
  for (auto& [name, dep] : data_layer_->dependencies)
    if (dep) dep->SetMediator(this);
}

int CMediator::LoadModelDefaults(HANDLE printer) {
  // A control on several tabs takes its first description. On an empty store the store itself
  // tells a repeated id; otherwise the ids seen in this pass are kept (views of the data layer's
  // descriptions, which outlive the pass) so that states from before are still replaced.
  const bool fresh = store_.States().empty();
  std::unordered_set<std::u16string_view> done;
  if (!fresh) {
    std::size_t count = 0;
    for (const auto& tab : data_layer_->tabs) count += tab->controls.size();
    done.reserve(count);
  }
  for (auto& tab : data_layer_->tabs)
    for (auto& c : tab->controls) {
      if (!fresh && !done.insert(c->id).second) continue;
      auto s = CreateStateForType(c->type_code);
      s->SetValue(c->default_value);
      if (fresh) store_.TakeStateIfAbsent(c->id, s);
      else store_.TakeState(c->id, std::move(s));
    }
  // Comes last so that the profile and device options work on the model's defaults and are not
  // overwritten by them.
  ApplyStartupOptions(printer);
  return 1;
}

void CMediator::ApplyStartupOptions(HANDLE printer) {
  ApplyDefaultProfileToDefaults(printer);
  ApplyDeviceOptions(printer);
}

CInterfaceHandler* CMediator::GetInterfaceHandler(int page_id) { return FindInterfaceHandler(DecimalText(page_id)); }

CInterfaceHandler* CMediator::FindInterfaceHandler(std::u16string_view page_id) {
  for (auto& h : handlers_)
    if (h && h->page_id == page_id) return h.get();
  return nullptr;
}

void CMediator::DeleteInterfaceHandlers() {
  handlers_.clear();
  handler_count_ = 0;
}

// Keeps one slot per tab, null where the page id has no handler, and handler_count_ counts those
// too. The old handlers are deleted first, so pointers to them must not be kept across this call.
int CMediator::CreateInterfaceHandlers() {
  DeleteInterfaceHandlers();
  std::size_t n = data_layer_ ? data_layer_->tabs.size() : 0;
  for (std::size_t i = 0; i < n; ++i) {
    handlers_.emplace_back(CreateInterfaceHandler(data_layer_->GetTabId(static_cast<int>(i))));
    ++handler_count_;
  }
  return 1;
}

CInterfaceHandler* CMediator::CreateInterfaceHandler(int page_id) {
  switch (page_id) {
    case 101:
    case 102:
    case 104:
    case 106:
    case 107:
    case 109:
    case 120:
    case 121:
    case 122:
    case 124:
    case 149:
    case 153:
    case 155:
    case 158:
    case 159: return services_->CreateInterfaceHandler(page_id, *this);
    default: return nullptr;
  }
}

void CMediator::NotifyPreview(CObserver* observer) {
  if (preview_) preview_->Refresh(observer);
}

void CMediator::SetPreviewDialog(void* dialog) {
  if (preview_) preview_->SetPreviewDialog(dialog);
}

// The new value and state are stored before the rules run, so the client controls are evaluated
// against the changed control. The preview is told last, when the clients have settled.
void CMediator::OnControlChanged(CObserver& observer) {
  CState* built = observer.CreateStateFromControl();
  std::u16string id = observer.GetId();
  store_.SetControlValue(id, observer.GetControlValue());
  store_.SetState(id, built);
  std::vector<std::u16string> clients;
  if (observer.description) observer.description->GetClients(clients);
  rule_engine_->SetClients(clients);
  rule_engine_->EvaluateClients();
  store_.RestoreNoActionClients();
  NotifyPreview(&observer);
}

int CMediator::CreateObserverGroups() {
  std::size_t n = data_layer_->tabs.size();
  group_count_ = static_cast<std::int32_t>(n);
  groups_.assign(n, CObserverGroup{});
  for (std::size_t i = 0; i < n; ++i) {
    groups_[i].tab_id = data_layer_->tabs[i]->id;
    groups_[i].control_count = data_layer_->tabs[i]->control_count;
  }
  if (observers_on_demand_) return 1;
  for (std::size_t i = 0; i < n; ++i) CreateObservers(data_layer_->GetTabId(static_cast<int>(i)), nullptr);
  return 1;
}

// The first tab that describes the id supplies the type and the group. The new observer belongs to
// that group, so callers must not delete it.
CObserver* CMediator::CreateObserverOnDemand(std::u16string_view id) {
  if (!data_layer_) return nullptr;
  for (auto& tab : data_layer_->tabs) {
    CPalControlInfo* c = tab->FindControl(id);
    if (!c) continue;
    // Without a matching group AddObserver would delete the new observer, and the pointer returned
    // below would dangle.
    if (std::none_of(groups_.begin(), groups_.end(), [&](const CObserverGroup& g) { return g.tab_id == tab->id; }))
      return nullptr;
    CObserver* o = CreateObserver(c->type_code);
    if (!o) return nullptr;
    o->mediator = this;
    o->description = c;
    AddObserver(tab->id, o);
    return o;
  }
  return nullptr;
}

// Can run once without a window and again with one: observers that exist are found and reused. A
// control on several tabs thus has one observer listed in several groups. Types without an
// observer are skipped.
int CMediator::CreateObservers(int tab_number, HWND window) {
  observer_window_ = window;
  CPalGUITabInfo* tab = data_layer_->GetTabInfo(DecimalText(tab_number));
  if (!tab) return 1;
  for (auto& c : tab->controls) {
    CObserver* o = FindObserver(c->id);
    if (!o) {
      o = CreateObserver(c->type_code);
      if (!o) continue;
      o->mediator = this;
      // Points into the data layer, which must stay loaded while the observer uses it.
      o->description = c.get();
    }
    if (window) o->control_window = ::GetDlgItem(window, ParseDecimal(c->id));
    if (o->control_window) o->Initialize(c.get());
    AddObserver(tab->id, o);
  }
  return 1;
}

// Takes ownership of the observer. If no group has this tab id and none lists the observer, it is
// deleted here, so the caller must not use it afterwards.
void CMediator::AddObserver(const std::u16string& tab_id, CObserver* observer) {
  CObserverGroup* group = nullptr;
  for (auto& g : groups_)
    if (g.tab_id == tab_id) {
      group = &g;
      break;
    }
  if (!group) {
    // Not listed anywhere: the mediator could never delete it.
    bool listed = false;
    for (auto& g : groups_)
      for (CObserver* o : g.observers) listed = listed || o == observer;
    if (!listed) delete observer;
    return;
  }
  // An observer that another one replaces in this group is deleted unless another group lists it.
  CObserver* replaced = group->FindObserver(observer->GetId());
  // The replaced observer is looked up before this insert, since afterwards the group no longer
  // gives it out.
  group->InsertObserver(observer);
  if (replaced && replaced != observer) {
    bool listed = false;
    for (auto& g : groups_)
      for (CObserver* o : g.observers) listed = listed || o == replaced;
    if (!listed) delete replaced;
  }
  // Points into the groups_ vector, so that vector must not be resized while observers use the
  // pointer.
  observer->group = group;
  std::u16string id = observer->GetId();
  // A state already in the store wins and is shown in the control; otherwise the control's own
  // state becomes the first entry.
  if (CState* s = store_.GetState(id)) observer->Update(s, 0);
  else store_.SetState(id, observer->CreateStateFromControl());
}

// Without pages a lookup can add an observer to a group and a state to the store, despite the
// const. Do not call it while looping over a group's observers.
CObserver* CMediator::FindObserver(std::u16string_view id) const {
  for (const auto& g : groups_)
    if (CObserver* o = g.FindObserver(id)) return o;
  // Finding is what makes an observer of a mediator without pages; it stays in its group.
  return observers_on_demand_ ? const_cast<CMediator*>(this)->CreateObserverOnDemand(id) : nullptr;
}

// The services get the first chance to supply an observer; the built-in type is the fallback. The
// caller receives a bare pointer and normally passes it on to AddObserver.
CObserver* CMediator::CreateObserver(std::u16string_view type_code) {
  if (CObserver* o = services_->CreateObserver(type_code)) return o;
  return CreateObserverForType(type_code).release();
}

// Binds observers to a dialog opened after Setup. Initialize comes before Update so that the
// stored state is what the control finally shows. A missing tab or dialog still returns 1.
int CMediator::AttachDialog(int tab_number, HWND dialog) {
  CPalGUITabInfo* tab = data_layer_ ? data_layer_->GetTabInfo(DecimalText(tab_number)) : nullptr;
  if (!tab || !dialog) return 1;
  for (auto& c : tab->controls) {
    CObserver* o = FindObserver(c->id);
    if (!o) continue;
    o->control_window = ::GetDlgItem(dialog, ParseDecimal(c->id));
    o->Initialize(c.get());
    if (CState* s = store_.GetState(c->id)) o->Update(s, 0);
  }
  return 1;
}

// Asks the groups directly rather than through FindObserver, so no observer is created on demand.
HWND CMediator::FindPageWindow(std::u16string_view id) const {
  for (const auto& g : groups_)
    if (g.FindObserver(id)) return g.page_window;
  return nullptr;
}

// Only passes the state to the observer; this method does not write it to the store.
int CMediator::UpdateObserver(std::u16string_view id, CState* state) {
  CObserver* o = FindObserver(id);
  if (!o) return 0;
  o->Update(state, 0);
  return 1;
}

// Pushes the stored states back into the tab's observers. Controls without a state are left as
// they are, though the lookup itself may create an observer when there are no pages.
int CMediator::RefreshTab(int tab_number) {
  CPalGUITabInfo* tab = data_layer_->GetTabInfo(DecimalText(tab_number));
  if (!tab) return 0;
  for (auto& c : tab->controls) {
    CObserver* o = FindObserver(c->id);
    CState* s = store_.GetState(c->id);
    if (o && s) o->Update(s, 0);
  }
  return 1;
}

// The pointer is into groups_ and is valid only until the groups are rebuilt.
CObserverGroup* CMediator::GetObserverGroup(int tab_number) {
  std::u16string id = DecimalText(tab_number);
  for (auto& g : groups_)
    if (g.tab_id == id) return &g;
  return nullptr;
}
