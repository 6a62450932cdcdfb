// The exports of the device configuration library and its module object. The device query and
// its dialog run in the library's module state, so the texts and the template are its own.
#include "afx/afxwin.h"
#include "devconfig/devconfig.h"

namespace {

// Its start-up registers the module's class factories (there are none) and succeeds.
class CXQ3DevCfgApp : public CWinApp {
 public:
  CXQ3DevCfgApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override { return TRUE; }
};

CXQ3DevCfgApp theApp;

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return AfxDllMain(instance, reason, reserved);
}

PLAT_EXPORT std::int32_t GetXQ3DeviceCfg(void* record, HANDLE printer) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return devcfg::GetDeviceConfig(static_cast<std::uint8_t*>(record), printer, AfxGetResourceHandle());
}

PLAT_EXPORT void YrmMonitorJobA(HWND, HINSTANCE, LPSTR text, int) { devcfg::MonitorJob(text); }

PLAT_EXPORT std::int32_t PnpPrinterDiscovery(const char* printer_name, HANDLE printer) {
  return devcfg::PnpPrinterDiscovery(printer_name, printer);
}

// These two are exported only under the names the compiler decorates them with.
__attribute__((visibility("default"))) void RegisterObject(HWND, HINSTANCE, LPSTR, int) { devcfg::RegisterObject(); }

__attribute__((visibility("default"))) std::int32_t GetSubmissionID(char* buffer, std::int32_t size) {
  return devcfg::GetSubmissionId(buffer, size);
}
