// What the settings engine needs of its neighbours: the observer base of the dialog controls
// and their groups, the preview watcher, the feature handlers and the factory-default block,
// the profile reader, and the platform and driver services. Each neighbour is declared here
// with what the engine uses; the later parts of the driver implement them. CMediatorServices
// gathers the factories and services the mediator calls, so that tests can put doubles in
// their place and the engine links none of the driver's code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/xmldom.h"
#include "win/windef.h"
#include "win/wingdi.h"

class CMediator;
class CState;
class CPalControlInfo;
class CObserverGroup;
class CInterfaceHandler;
struct UIContext;  // the driver's user-interface context (prndriver/uicontext.h)

// The view side of one control of the model: binds its control description to the page's
// control window and companion windows, pushes states into them, builds states from them and
// turns their notifications into stored states and rule passes. Windows are held as handles
// and tested with IsWindow before every use, so a closed page makes the tests fail instead of
// touching a freed window.
class CObserver {
 public:
  CObserver() = default;
  virtual ~CObserver();
  CObserver(const CObserver&) = delete;
  CObserver& operator=(const CObserver&) = delete;

  // The control id text of its description.
  std::u16string GetId() const;

  virtual int Initialize(CPalControlInfo* description);
  // The own state filled from the windows, or null.
  virtual CState* CreateStateFromControl() { return nullptr; }
  virtual std::u16string GetControlValue() { return {}; }
  // A different state becomes the own one and runs the mediator's change; an equal one is
  // only pushed into the windows.
  virtual void OnStateChanged(CState& state);
  // Pushes a state into the windows; the pending state is merged into `state` first.
  virtual bool Update(CState* state, int sequence) = 0;
  // WM_COMMAND: low word the control id, high word the notification code.
  virtual bool OnCommand(WPARAM command, LPARAM parameter) = 0;

  // Companion windows of the description's companion ids, with their texts.
  void BindCompanions(const CPalControlInfo* description);
  void EnableCompanions(BOOL flag);
  // The page's feature handler gets OnControlNotify (id as "%d", notification code).
  void NotifyHandler(WPARAM command);
  // 0 when a state is stored for the id whose text is not empty and does not begin with "E".
  int IsControlEnabled(int control_id) const;
  int IsEnabled() const;
  void ResetCurrentState() { pending_state = nullptr; }

  // Fields, in the order of the format.
  std::int32_t update_sequence = 0;
  HWND control_window = nullptr;  // the page's child with the control id
  HWND page_window = nullptr;     // the page through which the last command came
  CPalControlInfo* description = nullptr;
  CObserverGroup* group = nullptr;
  std::vector<HWND> companions;  // null entries for companions the page lacks
  std::int32_t companion_count = 0;
  std::unique_ptr<CState> own_state;
  CState* pending_state = nullptr;    // set by the builders; consumed by the next Update
  std::unique_ptr<CState> kept_copy;  // only while defaults are restored
  CMediator* mediator = nullptr;

 protected:
  // Update step 4: the pending state, when set, is merged into `state` and cleared.
  void MergePending(CState& state);
  // Update steps 4 and 5: the pending merge, then the own state takes the value.
  void MergePendingAndCopy(CState& state);
  // Update step 7: enables the window and the companions when `text` begins with "E".
  void ShowEnableFlag(HWND window, std::u16string_view text);
  // The enable flag of a state built from a value.
  std::u16string BuilderFlag() const;
  // The builders' end: the text becomes the own state's, which becomes pending.
  CState* FinishBuilder(const std::u16string& text);
  // String `id` (a decimal text) of the mediator's resource library, at most `max_chars`.
  std::u16string LoadText(std::u16string_view id, int max_chars) const;
  // The feature handler of the observer's page, or null.
  CInterfaceHandler* PageHandler() const;
  std::size_t ValueCount() const;
  // The builder and the reader of the item kinds (one character per model value).
  CState* ItemStateFromValue(int value);
  int SelectedValue(const CState* state) const;
  // A user's change: the state is stored, the rules run and the page's handler is told.
  void StoreApplyAndNotify(WPARAM command);
};

// True for a live window handle.
bool IsLiveWindow(HWND window);

// The observers of one tab, in insertion order; not owned (the mediator deletes each once).
class CObserverGroup {
 public:
  CObserver* FindObserver(std::u16string_view id) const;
  // Replaces an observer with the same id, else appends.
  void InsertObserver(CObserver* observer);
  // Routes a page's WM_COMMAND to the observer of its low word; 0 when none takes it.
  int OnCommand(WPARAM command, LPARAM parameter);

  std::u16string tab_id;
  std::vector<CObserver*> observers;
  std::int32_t control_count = 0;
  HWND page_window = nullptr;
};

// Created and deleted by the mediator; it has no data.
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

// A feature handler of one page: between the control states and the device mode or print
// ticket. The virtual slots are in the format's order; the base results are those the engine
// relies on (it ignores the results of the load, save, capabilities and both ticket slots).
class CInterfaceHandler {
 public:
  CInterfaceHandler(std::u16string page_id, CMediator* mediator) : mediator(mediator), page_id(std::move(page_id)) {}
  virtual ~CInterfaceHandler() = default;
  virtual BOOL LoadFromDevmode() { return TRUE; }
  virtual BOOL SaveToDevmode() { return TRUE; }
  virtual BOOL OnEditUpdated(const std::u16string& control_id) { return TRUE; }
  virtual void OnControlNotify(const std::u16string& control_id, WORD code) {}
  // Fills the run-time entries of a run-time combo box; asked for a value, sets `selected` to
  // the index of its entry (counting every model value first), else leaves -1.
  virtual void GetDynamicItems(const std::u16string& control_id, std::vector<std::u16string>& items, int& selected,
                               int model_count, int value) {}
  // The value of the run-time entry that a state's "S" number names; negative when none.
  virtual int DynamicIndexToValue(int index, int model_count) { return 0; }
  virtual BOOL WritePrintCapabilities(plat::xml::Document capabilities, plat::xml::Document* ticket) { return TRUE; }
  virtual BOOL DevmodeToPrintTicket(plat::xml::Document ticket) { return TRUE; }
  virtual BOOL PrintTicketToDevmode(plat::xml::Document ticket, HANDLE printer) { return TRUE; }

  // Stores the context and the page's group; 1 when the mediator has a group for the page.
  int SetUIContext(UIContext* context);
  // 1 when the radio button's stored state is checked, else 0.
  int GetRadioCheck(int control_id) const;

  // Typed state helpers (defined with the feature handlers). The control is found through the
  // mediator on any page; a setter stores a copy of the state its observer builds from the
  // value (nothing without observer or model description), a getter reads the stored state
  // through the observer (0 or an empty text when either is missing). None pushes the state
  // into a window or runs the rules.
  void SetComboValue(int control_id, int value) const;
  int GetComboValue(int control_id) const;
  void SetDynamicComboValue(int control_id, int value) const;
  int GetDynamicComboValue(int control_id) const;
  void SetListValue(int control_id, int value) const;
  int GetListValue(int control_id) const;
  void SetEditText(int control_id, std::u16string_view text) const;
  std::u16string GetEditText(int control_id) const;
  void SetCheck(int control_id, int flag) const;
  int GetCheck(int control_id) const;
  void SetRadioCheck(int control_id, int flag) const;
  // 1 with `*value` the value id of the item whose print-schema option name, without its
  // keyword prefix, equals `name`; 0 otherwise (`*value` 306 when the control has items).
  int FindValueByName(int control_id, int* value, std::u16string_view name) const;
  // The display text and option name of the item carrying `value` (else the first item); 1
  // when the control and its model description exist.
  int GetItemText(int control_id, int value, std::u16string* display, std::u16string* option_name) const;
  // Appends one unnamed-display option per item of the control (named by its option name) to
  // `feature`, and the feature to the capabilities root; 0 without observer, or with nothing
  // appended to the root when an item's display text is string 5025.
  int WriteControlOptions(plat::xml::Document capabilities, plat::xml::Node feature, int control_id) const;

  CMediator* mediator;
  CObserverGroup* group = nullptr;
  UIContext* context = nullptr;
  std::u16string page_id;  // decimal text
};

// The tab-paper page's handler (page 122): takes the states of its number edit boxes.
class CTabPaperInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  // Hands the state a number edit box is about to show to the open tab-paper dialog, which may
  // change its text (a pending unit switch converts it).
  virtual void ForwardStateToDialog(const std::u16string& control_id, CState& state) {}
};

// The factory-default settings block of a printer.
class CInterfaceDataDefaultValues {
 public:
  virtual ~CInterfaceDataDefaultValues() = default;
  // The handlers write the default states into the block's device mode; 1 when built.
  virtual int BuildDefaultDevmode() { return 1; }
};

// The settings-profile reader (kept for one operation).
class CProfileHandler {
 public:
  virtual ~CProfileHandler() = default;
  // 1 when the file exists, is not empty and its [ValidProfile] Valid is not 0.
  virtual int IsValidProfile(const std::u16string& path) = 0;
  // Applies the profile to the state store and the context's device mode, fills the
  // context's black-and-white settings and re-derives the states.
  virtual void LoadProfile(const std::u16string& path, UIContext* context) = 0;
  // Selects the profile's watermark in the watermark combo box (control 18089).
  virtual void SelectSavedWatermark(const std::u16string& path, UIContext* context) = 0;
  // Selects the profile's overlay in the overlay combo box (control 18005); 0 when nothing
  // could be selected.
  virtual int LoadOverlayName(const std::u16string& path, UIContext* context) { return 0; }
};

// The platform services and neighbour factories of the mediator. The engine calls no driver
// code and opens no window: the driver's files, the messages for the user and the driver
// base's operations come from the user of the engine (the driver's CDriverMediatorServices).
// The other defaults call the platform layer and make no neighbours.
class CMediatorServices {
 public:
  virtual ~CMediatorServices() = default;
  // Full path of a file among the printer driver's files, empty when none.
  virtual std::u16string FindDriverFile(HANDLE printer, std::u16string_view name) = 0;
  virtual HMODULE LoadLibrary(std::u16string_view path);
  virtual void FreeLibrary(HMODULE module);
  virtual LANGID GetUserDefaultLangID();
  // The printer data "CustomSizes" (its records go to the model's custom papers); empty
  // without the driver.
  virtual std::vector<std::uint8_t> ReadCustomSizes(HANDLE printer) { return {}; }
  // Tells the user of a fault in the model data.
  virtual void ShowMessage(std::u16string_view text) = 0;

  // A test may supply its own observers; null lets the mediator make the kind of the code.
  virtual CObserver* CreateObserver(std::u16string_view type_code) { return nullptr; }
  virtual COPreviewWindow* CreatePreviewWindow() { return nullptr; }
  virtual CInterfaceDataDefaultValues* CreateDefaultValues(CMediator& mediator) { return nullptr; }
  virtual CInterfaceHandler* CreateInterfaceHandler(int page_id, CMediator& mediator) { return nullptr; }
  virtual std::unique_ptr<CProfileHandler> CreateProfileHandler() { return nullptr; }

  // ---- the driver base (null, 0 or nothing without the driver)
  virtual UIContext* CreateUIContext(HANDLE printer, HANDLE printer2, DEVMODEW* public_part, BYTE* private_part,
                                     CMediator* mediator) {
    return nullptr;
  }
  virtual void FreeUIContext(UIContext* context) {}
  virtual std::uint32_t ComputePrivateChecksum(const BYTE* private_part) { return 0; }
  virtual int ValidatePublicDevmode(DEVMODEW* dm, CMediator* mediator) { return 0; }
  virtual int ValidatePrivateDevmode(HANDLE printer, const BYTE* private_part) { return 0; }
  virtual int GetCurrentOrDefaultDevmode(HANDLE printer, DEVMODEW* public_out, BYTE* private_out, CMediator* mediator) {
    return 0;
  }
  virtual void WritePjlAreaPrefix(BYTE* area) {}
  // The user's work folder of the driver, empty when it cannot be had.
  virtual std::u16string GetUserWorkFolder(HANDLE printer) { return {}; }
  virtual int AppendControlStateToDevmode(UIContext* context, int control_id) { return 0; }
  // Every handler saves its page into the context's device mode; the snapshot is rebuilt.
  virtual void ResetDevmodeStateSnapshot(UIContext* context) {}
  virtual void DisableDeviceOptionControls(UIContext* context) {}
  // Loads the XML-reader library and opens "prndrvval.xml"; 1 with the library.
  virtual int OpenDeviceOptionsXml(HANDLE printer, HMODULE* library, CMediator* mediator) { return 0; }

  // ---- the print-ticket handlers
  // Standard base64 of `size` bytes; nullopt when the encoder cannot be had.
  virtual std::optional<std::u16string> Base64Encode(plat::xml::Document document, const BYTE* bytes,
                                                     std::size_t size) {
    return std::nullopt;
  }
  // The bytes of a base64 text; nullopt when the decoder cannot be had.
  virtual std::optional<std::vector<BYTE>> Base64Decode(plat::xml::Document document, std::string_view text) {
    return std::nullopt;
  }
  // A ParameterInit element named `prefix` + `name` in the document's framework namespace,
  // holding a Value whose xsi:type is the schema prefix + `type` and whose text is `value`.
  virtual HRESULT CreateParameterInit(plat::xml::Document document, std::u16string_view prefix,
                                      std::u16string_view name, std::u16string_view type, std::u16string_view value,
                                      plat::xml::Node* parameter_ref, plat::xml::Node* parameter_init) {
    return E_NOTIMPL;
  }
};
