// What the driver builds over the engine and the feature handlers: its mediator services, the
// user-interface context's construction, and the device mode's checks against the model's
// factory defaults (mediator_services.cpp, uicontext_create.cpp, devmode_model.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/neighbours.h"
#include "prnhandlers/driver_defaults.h"

class CMediator;
class CPrinterFileInfo;

// The mediator services of the driver: the driver's files found by FindDriverFile, the
// engine's messages in a message box, the driver's factory-default block and the driver
// base's operations on device modes and contexts. The snapshot's base64 is the feature
// handlers' codec (prnhandlers/snapshot.h); the ticket's parameter element is made directly in
// the document (mediator_services.cpp).
class CDriverMediatorServices : public CMediatorServices {
 public:
  std::u16string FindDriverFile(HANDLE printer, std::u16string_view name) override;
  // The printer's "CustomSizes" as the context reads it.
  std::vector<std::uint8_t> ReadCustomSizes(HANDLE printer) override;
  void ShowMessage(std::u16string_view text) override;
  CInterfaceDataDefaultValues* CreateDefaultValues(CMediator& mediator) override;
  // The feature handler of a page id (prnhandlers).
  CInterfaceHandler* CreateInterfaceHandler(int page_id, CMediator& mediator) override;
  // The profile reader of the preview library (prnhandlers/preview_hooks.h).
  std::unique_ptr<CProfileHandler> CreateProfileHandler() override;
  // The preview watcher of the preview library (prnhandlers/preview_hooks.h).
  COPreviewWindow* CreatePreviewWindow() override;

  // ---- driver base (mediator_services.cpp)
  UIContext* CreateUIContext(HANDLE printer, HANDLE printer2, DEVMODEW* public_part, BYTE* private_part,
                             CMediator* mediator) override;
  void FreeUIContext(UIContext* context) override;
  std::uint32_t ComputePrivateChecksum(const BYTE* private_part) override;
  int ValidatePublicDevmode(DEVMODEW* dm, CMediator* mediator) override;
  int ValidatePrivateDevmode(HANDLE printer, const BYTE* private_part) override;
  int GetCurrentOrDefaultDevmode(HANDLE printer, DEVMODEW* public_out, BYTE* private_out, CMediator* mediator) override;
  void WritePjlAreaPrefix(BYTE* area) override;
  std::u16string GetUserWorkFolder(HANDLE printer) override;
  int AppendControlStateToDevmode(UIContext* context, int control_id) override;
  void ResetDevmodeStateSnapshot(UIContext* context) override;
  void DisableDeviceOptionControls(UIContext* context) override;
  int OpenDeviceOptionsXml(HANDLE printer, HMODULE* library, CMediator* mediator) override;
  std::optional<std::u16string> Base64Encode(plat::xml::Document document, const BYTE* bytes,
                                             std::size_t size) override;
  std::optional<std::vector<BYTE>> Base64Decode(plat::xml::Document document, std::string_view text) override;
  HRESULT CreateParameterInit(plat::xml::Document document, std::u16string_view prefix, std::u16string_view name,
                              std::u16string_view type, std::u16string_view value, plat::xml::Node* parameter_ref,
                              plat::xml::Node* parameter_init) override;
};

CMediatorServices& DriverMediatorServices();

// ---- the device mode against the model

// Checks the public part and repairs the fields it checks, whether or not the result is 1.
// The defaults come from the mediator's factory-default block.
int ValidatePublicDevmode(DEVMODEW* dm, CMediator* mediator);

// Brings out-of-range public fields back to the defaults; 0 when an argument is null.
int RepairPublicDevmode(DEVMODEW* dm, CMediator* mediator);

// Factory-default device mode for a printer into the two parts; 0 when the model description
// file cannot be opened (the steps before it stay done). The checksum is not recomputed.
int BuildDefaultDevmode(HANDLE printer, LPCWSTR printer_name, DEVMODEW* public_out, BYTE* private_out,
                        CMediator* mediator);

// ---- the context

// The help file name of the model data's support-library names.
std::u16string GetHelpFileName(const CPrinterFileInfo& files);

// Builds the context; null when the model data, the model description file, the resource
// library, the DeviceInfo, the "DISPLAY" device context, the help file or memory is missing.
// Everything built so far is freed on failure.
UIContext* CreateUIContext(HANDLE printer, HANDLE printer2, DEVMODEW* public_part, BYTE* private_part,
                           CMediator* mediator);

// Every feature handler of the context's mediator writes its page into the context's device
// mode; then the ControlSnapshot is emptied and the states of controls 18050, 1003 and 2124
// are appended in that order.
void ResetDevmodeStateSnapshot(UIContext* context);

// ---- the model's device-options library

// Loads the XML-reader library that the model data names (the date-and-time picker library)
// from the driver files and opens the device-options file "prndrvval.xml" in it with its
// "fnOpenXmlFile". 1 with `*library` the loaded library (the caller reads with its
// "fnGetXmlVal" and frees it), else 0 with `*library` null.
int OpenDeviceOptionsXml(HANDLE printer, HMODULE* library, CMediator* mediator);
