// What the settings engine needs of its neighbours: the observers of the dialog controls and
// their groups, the preview watcher, the feature handlers and the factory-default block, and
// the platform services of the driver. Each is declared here with the least the engine uses;
// the later parts of the driver implement them. CMediatorServices gathers the factories and
// services the mediator calls, so that tests can put doubles in their place.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

class CMediator;
class CState;
class CPalControlInfo;
class CObserverGroup;

// Binds one control's state to its dialog control.
class CObserver {
 public:
  virtual ~CObserver() = default;
  // The control id text of its description.
  std::u16string GetId() const;
  // Builds a state from the control; the observer keeps it.
  virtual CState* CreateStateFromControl() = 0;
  // The value text the control reports.
  virtual std::u16string GetControlValue() = 0;
  // Pushes a state into the control; `store` non-zero also stores it.
  virtual void Update(const CState* state, int store) = 0;
  virtual int OnCommand(WPARAM command, LPARAM parameter) { return 0; }

  const CPalControlInfo* description = nullptr;
  CMediator* mediator = nullptr;
  CObserverGroup* group = nullptr;
  HWND control_window = nullptr;
  HWND page_window = nullptr;
};

// The observers of one tab, in insertion order; not owned (the mediator deletes each once).
class CObserverGroup {
 public:
  CObserver* FindObserver(std::u16string_view id) const;
  // Replaces an observer with the same id, else appends.
  void InsertObserver(CObserver* observer);

  std::u16string tab_id;
  std::vector<CObserver*> observers;
  std::int32_t control_count = 0;
  HWND page_window = nullptr;
};

// Created and deleted by the mediator; used by the observers of a later part.
class CNotificationManager {
 public:
  virtual ~CNotificationManager() = default;
};

// The preview watcher.
class COPreviewWindow {
 public:
  virtual ~COPreviewWindow() = default;
  // Repaints after a change of `changed` (null: all).
  virtual void Refresh(CObserver* changed) = 0;
  virtual void SetPreviewDialog(void* dialog) { dialog_ = dialog; }
  CMediator* mediator = nullptr;

 protected:
  void* dialog_ = nullptr;
};

// A feature handler of one page: between the control states and the device mode.
class CInterfaceHandler {
 public:
  CInterfaceHandler(std::u16string page_id, CMediator* mediator)
      : page_id(std::move(page_id)), mediator(mediator) {}
  virtual ~CInterfaceHandler() = default;
  std::u16string page_id;  // decimal text
  CMediator* mediator;
  CObserverGroup* group = nullptr;
  void* context = nullptr;  // the attached user-interface context
};

// The factory-default settings block of a printer.
class CInterfaceDataDefaultValues {
 public:
  virtual ~CInterfaceDataDefaultValues() = default;
  // The handlers write the default states into the block's device mode.
  virtual void BuildDefaultDevmode() {}
};

// The platform services and neighbour factories of the mediator. The engine calls no driver
// code and opens no window: the driver's files and the messages for the user come from the
// user of the engine (the driver's CDriverMediatorServices). The other defaults call the
// platform layer and make no neighbours.
class CMediatorServices {
 public:
  virtual ~CMediatorServices() = default;
  // Full path of a file among the printer driver's files, empty when none.
  virtual std::u16string FindDriverFile(HANDLE printer, std::u16string_view name) = 0;
  virtual HMODULE LoadLibrary(std::u16string_view path);
  virtual void FreeLibrary(HMODULE module);
  virtual LANGID GetUserDefaultLangID();
  // Reads and releases the printer data "CustomSizes".
  virtual void ReadCustomSizes(HANDLE printer) {}
  // Tells the user of a fault in the model data.
  virtual void ShowMessage(std::u16string_view text) = 0;

  virtual CObserver* CreateObserver(std::u16string_view type_code) { return nullptr; }
  virtual COPreviewWindow* CreatePreviewWindow() { return nullptr; }
  virtual CInterfaceDataDefaultValues* CreateDefaultValues(CMediator& mediator) { return nullptr; }
  virtual CInterfaceHandler* CreateInterfaceHandler(int page_id, CMediator& mediator) { return nullptr; }
  // The shipped default profile and the device options, after the model's own defaults.
  virtual void ApplyStartupOptions(CMediator& mediator, HANDLE printer) {}
};
