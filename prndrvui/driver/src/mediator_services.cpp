// What the driver's mediator services hand the settings engine: the driver base's device-mode
// and context operations, and the print-ticket pieces the conversions need.
#include <cstring>

#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/mediator_services.h"
#include "prndriver/printer.h"
#include "prndriver/apply.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnhandlers/handlers.h"
#include "prnhandlers/preview_hooks.h"
#include "prnhandlers/print_schema.h"
#include "prnhandlers/snapshot.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "prnhandlers/driver_defaults.h"

// Connects the settings engine's service interface to the driver's own functions. Many methods
// only forward to a global function of the same name; the leading :: is needed there, because the
// plain name would find the member again and recurse. Others turn buffers and flags into strings
// or vectors, or create the driver's handlers and windows. The engine reaches all of this through
// the single object that DriverMediatorServices returns. Two of the global functions, the snapshot
// reset and the opening of the device-options XML, are implemented here as well.
UIContext* CDriverMediatorServices::CreateUIContext(HANDLE printer, HANDLE printer2, DEVMODEW* public_part,
                                                    BYTE* private_part, CMediator* mediator) {
  return ::CreateUIContext(printer, printer2, public_part, private_part, mediator);
}
void CDriverMediatorServices::FreeUIContext(UIContext* context) { ::FreeUIContext(context); }
std::uint32_t CDriverMediatorServices::ComputePrivateChecksum(const BYTE* private_part) {
  return ::ComputePrivateChecksum(private_part);
}
int CDriverMediatorServices::ValidatePublicDevmode(DEVMODEW* dm, CMediator* mediator) {
  return ::ValidatePublicDevmode(dm, mediator);
}
int CDriverMediatorServices::ValidatePrivateDevmode(HANDLE printer, const BYTE* private_part) {
  return ::ValidatePrivateDevmode(printer, private_part);
}
int CDriverMediatorServices::GetCurrentOrDefaultDevmode(HANDLE printer, DEVMODEW* public_out, BYTE* private_out,
                                                        CMediator* mediator) {
  return ::GetCurrentOrDefaultDevmode(printer, public_out, private_out, mediator);
}
void CDriverMediatorServices::WritePjlAreaPrefix(BYTE* area) { ::WritePjlAreaPrefix(area); }
// A failed lookup comes back as an empty string, so callers have no separate error to test.
std::u16string CDriverMediatorServices::GetUserWorkFolder(HANDLE printer) {
  WCHAR folder[260] = {};
  if (!::GetUserWorkFolder(folder, printer)) return {};
  return std::u16string(plat::U16View(folder));
}
int CDriverMediatorServices::AppendControlStateToDevmode(UIContext* context, int control_id) {
  return ::AppendControlStateToDevmode(context, control_id);
}
void CDriverMediatorServices::ResetDevmodeStateSnapshot(UIContext* context) { ::ResetDevmodeStateSnapshot(context); }
void CDriverMediatorServices::DisableDeviceOptionControls(UIContext* context) {
  ::DisableDeviceOptionControls(context);
}
int CDriverMediatorServices::OpenDeviceOptionsXml(HANDLE printer, HMODULE* library, CMediator* mediator) {
  return ::OpenDeviceOptionsXml(printer, library, mediator);
}

std::optional<std::u16string> CDriverMediatorServices::Base64Encode(plat::xml::Document, const BYTE* bytes,
                                                                    std::size_t size) {
  const std::string text = ::Base64Encode(bytes, static_cast<std::uint32_t>(size));
  // Base64 text is plain ASCII, so widening it character by character gives correct UTF-16.
  return std::u16string(text.begin(), text.end());
}

std::optional<std::vector<BYTE>> CDriverMediatorServices::Base64Decode(plat::xml::Document, std::string_view text) {
  return ::Base64Decode(text);
}

// The print-ticket reader makes the element, named with `prefix` as its keyword prefix; an
// initialiser of the same name that the ticket already holds goes first. The reader makes the
// document's selection namespaces its own; the caller's are put back.
HRESULT CDriverMediatorServices::CreateParameterInit(plat::xml::Document doc, std::u16string_view prefix,
                                                     std::u16string_view name, std::u16string_view type,
                                                     std::u16string_view value, plat::xml::Node* parameter_ref,
                                                     plat::xml::Node* parameter_init) {
  if (!parameter_init) return E_POINTER;
  if (!doc) return E_FAIL;
  std::u16string namespaces;
  const bool had_namespaces = SUCCEEDED(doc.getProperty(u"SelectionNamespaces", &namespaces));
  // Takes the reference element when the caller passes no place for it, so the reader gets a valid
  // pointer either way.
  plat::xml::Node unused_ref;
  HRESULT hr = E_FAIL;
  {
    // The inner block ends the reader before the namespaces are put back, so nothing it does on
    // destruction can undo that.
    CPTHandler reader(doc);
    reader.SetKp(std::u16string(prefix));
    hr = reader.CreateParameterInit(name, type, value, parameter_ref ? parameter_ref : &unused_ref, parameter_init);
  }
  // Runs after a failed creation too. The result stays that of the creation; a failure to put the
  // namespaces back is not reported.
  if (had_namespaces) doc.setProperty(u"SelectionNamespaces", namespaces);
  return hr;
}

// Rebuilds the control snapshot in the private devmode. The handlers save their settings first,
// then the area is cleared and the state of three controls is appended anew. Without a context,
// mediator or private devmode it does nothing.
void ResetDevmodeStateSnapshot(UIContext* context) {
  if (!context || !context->Mediator || !context->PrivateDevmode) return;
  CMediator* m = context->Mediator;
  for (int i = 0; i < m->HandlerCount(); ++i)
    if (CInterfaceHandler* h = m->Handler(i)) h->SaveToDevmode();
  auto area = PrivateDevmode(context->PrivateDevmode).ControlSnapshot();
  // Cleared before the appends, so nothing of an earlier snapshot is left among the new entries.
  std::memset(area.data(), 0, area.size());
  for (int id : {18050, 1003, 2124}) AppendControlStateToDevmode(context, id);
}

CInterfaceHandler* CDriverMediatorServices::CreateInterfaceHandler(int page_id, CMediator& mediator) {
  return CreateFeatureHandler(page_id, &mediator);
}

std::u16string CDriverMediatorServices::FindDriverFile(HANDLE printer, std::u16string_view name) {
  // The copy supplies the closing NUL that c_str() promises; a string_view need not have one.
  std::u16string wanted(name);
  WCHAR path[260] = {};
  if (!::FindDriverFile(printer, wanted.c_str(), path, sizeof(path))) return {};
  return std::u16string(plat::U16View(path));
}

std::vector<std::uint8_t> CDriverMediatorServices::ReadCustomSizes(HANDLE printer) {
  std::vector<BYTE> value;
  LoadCustomSizes(printer, value);
  return value;
}

std::unique_ptr<CProfileHandler> CDriverMediatorServices::CreateProfileHandler() {
  return preview_hooks::MakeProfileHandler();
}

COPreviewWindow* CDriverMediatorServices::CreatePreviewWindow() { return preview_hooks::MakePreviewWindow(); }

void CDriverMediatorServices::ShowMessage(std::u16string_view text) {
  std::u16string t(text);
  ::MessageBoxW(nullptr, t.c_str(), u"", MB_OK);
}

CInterfaceDataDefaultValues* CDriverMediatorServices::CreateDefaultValues(CMediator& mediator) {
  // The object comes from a plain new and nothing here keeps it, so its lifetime is in the
  // caller's hands.
  return new CDriverDefaultValues(&mediator);
}

CMediatorServices& DriverMediatorServices() {
  // Made on the first call and shared by all later ones; C++ makes this first construction
  // thread-safe.
  static CDriverMediatorServices services;
  return services;
}

// ---- the model's device-options library

int OpenDeviceOptionsXml(HANDLE printer, HMODULE* library, CMediator* mediator) {
  // Cleared before the other checks, so each failure below leaves the caller with a null handle.
  if (library) *library = nullptr;
  if (!printer || !library || !mediator || !mediator->GetDataLayer()) return 0;
  const std::u16string dll = mediator->GetDataLayer()->GetPrinterFileInfo().GetDateTimeDll();
  if (dll.empty()) return 0;
  WCHAR dll_path[260] = {}, xml_path[260] = {};
  if (!FindDriverFile(printer, dll.c_str(), dll_path, sizeof(dll_path))) return 0;
  if (!FindDriverFile(printer, u"prndrvval.xml", xml_path, sizeof(xml_path))) return 0;
  // The file must open for reading.
  HANDLE probe = CreateFileW(xml_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return 0;
  // The probe shares the file for reading only, so it is closed before the library opens the file
  // itself.
  CloseHandle(probe);
  // From here on a failure has to free the library. On success the caller receives it still
  // loaded, with the XML opened through it, and has to free it when done.
  HMODULE lib = LoadLibraryW(dll_path);
  if (!lib) return 0;
  auto open = reinterpret_cast<XmlOpenFileFn>(GetProcAddress(lib, "fnOpenXmlFile"));
  if (!open || open(xml_path) == 0) {
    FreeLibrary(lib);
    return 0;
  }
  *library = lib;
  return 1;
}
