// The hub of one printer's settings: model data, states, rules, observers, preview, defaults
// and feature handlers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "prnengine/model.h"
#include "prnengine/neighbours.h"
#include "prnengine/rule_engine.h"
#include "prnengine/state_store.h"

class CMediator {
 public:
  // `services` (not null) must outlive the mediator.
  explicit CMediator(CMediatorServices* services);
  // Virtual: the class has a virtual member, so a derived mediator is deleted through this type.
  virtual ~CMediator();
  CMediator(const CMediator&) = delete;
  CMediator& operator=(const CMediator&) = delete;
  virtual void Hook() {}

  // Builds everything for the printer in the fixed order; always 1.
  int Init(HANDLE printer);
  // The same model, states, defaults and handlers for a mediator that shows no pages (answers
  // read from the model and the defaults): an observer is made when it is first looked up and
  // a decision table when it is first evaluated, and there is no preview watcher. Always 1.
  int InitWithoutPages(HANDLE printer);

  CState* GetState(const std::u16string& id) { return store_.GetState(id); }
  CInterfaceHandler* GetInterfaceHandler(int page_id);
  CInterfaceHandler* FindInterfaceHandler(std::u16string_view page_id);
  int CreateInterfaceHandlers();
  CInterfaceHandler* CreateInterfaceHandler(int page_id);
  void NotifyPreview(CObserver* observer);
  void SetPreviewDialog(void* dialog);
  void OnControlChanged(CObserver& observer);

  // Observer groups and page binding.
  int CreateObserverGroups();
  // Creates (or reuses) the observers of a tab; with a window, binds them to its children.
  int CreateObservers(int tab_number, HWND window);
  // The observer kind of a type code (the services may supply their own).
  CObserver* CreateObserver(std::u16string_view type_code);
  void AddObserver(const std::u16string& tab_id, CObserver* observer);
  // Binds the observers of a tab to the controls of a page dialog; null changes nothing.
  int AttachDialog(int tab_number, HWND dialog);
  CObserver* FindObserver(std::u16string_view id) const;
  // The page window of the first group holding an observer of the id.
  HWND FindPageWindow(std::u16string_view id) const;
  int UpdateObserver(std::u16string_view id, CState* state);
  int RefreshTab(int tab_number);
  CObserverGroup* GetObserverGroup(int tab_number);

  // Model defaults: one state per control from the model, then the shipped default profile
  // and the device options.
  int LoadModelDefaults(HANDLE printer);
  void ApplyStartupOptions(HANDLE printer);
  int ApplyDefaultProfileToDefaults(HANDLE printer);
  int ApplyDeviceOptions(HANDLE printer);
  int LoadDefaultProfile(HANDLE printer, UIContext* context);

  // Re-derives every state, then applies and clears the context's control-state snapshot.
  int AdjustAllStates(UIContext* context);

  // Handler loops and conversions.
  void AttachContext(UIContext* context);
  void LoadFromDevmode(UIContext* context);
  int SaveToDevmode(UIContext* context);
  int DevmodeToPrintTicket(const DEVMODEW* devmode, plat::xml::Document ticket, HANDLE printer);
  // `*out` is a 4,088-byte block of the process heap (HeapFree) that the caller frees.
  int PrintTicketToDevmode(plat::xml::Document ticket, const DEVMODEW* base, DEVMODEW** out, ULONG* size,
                           HANDLE printer);
  int ValidatePrintTicket(plat::xml::Document ticket, HANDLE printer);
  int GetPrintCapabilities(HANDLE printer, plat::xml::Document capabilities, plat::xml::Document* ticket);

  CMediatorServices& Services() { return *services_; }

  CPalDataLayer* GetDataLayer() { return data_layer_.get(); }
  CStateStore& GetStateStore() { return store_; }
  CRuleEngine* GetRuleEngine() { return rule_engine_.get(); }
  HMODULE GetResourceLibrary() const { return resource_library_; }
  std::int16_t GetRegion() const { return region_; }
  const std::u16string& ModelFileName() const { return model_file_name_; }
  std::int32_t GroupCount() const { return group_count_; }
  std::int16_t HandlerCount() const { return handler_count_; }
  CInterfaceHandler* Handler(int slot) const { return handlers_[static_cast<std::size_t>(slot)].get(); }
  COPreviewWindow* GetPreviewWindow() const { return preview_.get(); }
  CInterfaceDataDefaultValues* GetDefaults() const { return defaults_.get(); }

  // Region and model data file name of a language id.
  static std::int16_t RegionOf(LANGID lang, std::u16string& file_name);

 private:
  int Setup(HANDLE printer, bool pages);
  void WireModel();
  void DeleteInterfaceHandlers();
  // Without pages: the observer of a model control, made and added to the group of the first
  // tab that lists it; null when no tab does.
  CObserver* CreateObserverOnDemand(std::u16string_view id);

  CMediatorServices* services_;
  std::int32_t group_count_ = 0;
  HWND observer_window_ = nullptr;
  HMODULE resource_library_ = nullptr;
  std::unique_ptr<CRuleEngine> rule_engine_;
  std::unique_ptr<CNotificationManager> notifications_;
  std::unique_ptr<CPalDataLayer> data_layer_;
  std::vector<CObserverGroup> groups_;
  CStateStore store_;
  std::unique_ptr<COPreviewWindow> preview_;
  std::unique_ptr<CInterfaceDataDefaultValues> defaults_;
  std::int16_t region_ = 0;
  std::int16_t handler_count_ = 0;
  std::vector<std::unique_ptr<CInterfaceHandler>> handlers_;
  std::u16string model_file_name_;
  bool observers_on_demand_ = false;
};
