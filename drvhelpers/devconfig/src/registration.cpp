// The document monitor's registration: its three servers registered when their classes cannot
// be created, its automation object started, and the renaming of its map files. Every failure
// is ignored; commands start as processes of their own (never through a shell).
#include <vector>

#include "devconfig/devconfig.h"
#include "mfpquery/resolver.h"
#include "plat/codepage.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/oaidl.h"
#include "win/objbase.h"
#include "win/ole2.h"
#include "win/oleauto.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winspool.h"

namespace devcfg {
namespace {

// Gets the COM classes of the monitor into a usable state, touching only those that cannot be
// created yet. PnpPrinterDiscovery takes the driver folder from GetDocMonFolder, probes each class
// with CanCreateClass, registers the missing ones from that folder and then calls StartMonitor.
// RegisterObject is a separate path that first renames files and then probes two of the classes.
// Nothing is kept between calls, and a failed step doesn't stop the steps after it.
constexpr const char16_t* kDiscObjClass = u"{C773C70B-3FC0-4438-9F04-31088537FF1C}";
constexpr const char16_t* kDiscObjInterface = u"{C583BBC3-8031-11D4-B828-009027511306}";
constexpr const char16_t* kDevObjSvrClass = u"{D24B2D5F-D003-4D9D-A35C-5D7360FB35FB}";
constexpr const char16_t* kDevObjSvrInterface = u"{5C021472-5FB1-4273-8321-FFEB8CE262B4}";
constexpr const char16_t* kDevObjClass = u"{CB556F34-2DE1-4FAC-8F79-9AAA13EC0283}";
constexpr const char16_t* kDevObjInterface = u"{C583BB91-8031-11D4-B828-009027511306}";
constexpr const char16_t* kRunningMonitor = u"{76D0EEFA-E2FB-4D36-95A5-4E8AE46100E3}";
constexpr const char16_t* kMonitorClass = u"{1B1F2B90-F19A-4DA8-98D5-5C124E5A4AA0}";

// Creates a real object and releases it at once, so true means that the server started and offers
// the interface, not just that the class has a registry entry. Malformed id text counts as not
// creatable.
bool CanCreateClass(const char16_t* clsid_text, const char16_t* iid_text, bool in_process) {
  CLSID clsid{};
  IID iid{};
  if (FAILED(CLSIDFromString(clsid_text, &clsid)) || FAILED(IIDFromString(iid_text, &iid))) return false;
  void* object = nullptr;
  const HRESULT hr =
      CoCreateInstance(clsid, nullptr, in_process ? CLSCTX_INPROC_SERVER : CLSCTX_LOCAL_SERVER, iid, &object);
  if (FAILED(hr) || !object) return false;
  static_cast<IUnknown*>(object)->Release();
  return true;
}

// A path as one word of a command line, so a folder with blanks cannot split it.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Waits without a time limit, so a registration command has ended before the caller goes on. The
// exit code is not read.
void RunAndWait(const std::string& command) {
  // CreateProcessW may write into its command line, so it gets a local, writable copy.
  std::u16string line = plat::FromAnsi(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

// The folder must end in a backslash, because the file name is appended as it is.
void RegisterServerDll(const std::string& folder, const char* file) {
  WCHAR current[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
  // The loader's search includes the current directory, so the library's folder is made current
  // while its dependencies are resolved. The setting belongs to the whole process and is put back
  // right after the load, even a failed one.
  SetCurrentDirectoryW(plat::FromAnsi(folder).c_str());
  HMODULE library = LoadLibraryW(plat::FromAnsi(folder + file).c_str());
  // On failure n is 0, and for a path that is too long it is the size needed; in both cases the
  // buffer holds no path to return to.
  if (n > 0 && n < MAX_PATH) SetCurrentDirectoryW(current);
  if (!library) return;
  using Register = HRESULT (*)();
  if (auto reg = reinterpret_cast<Register>(GetProcAddress(library, "DllRegisterServer"))) reg();
  // The library stays loaded.
}

// The result has no trailing backslash below a drive root, so callers add one; it is empty when
// the call fails or the path doesn't fit.
std::string SystemFolder() {
  WCHAR system[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  return n > 0 && n < MAX_PATH ? plat::ToAnsi(std::u16string_view(system, n)) : std::string();
}

// Starts the monitor's automation object: the running one, or a new instance run.
void StartMonitor() {
  CLSID running{}, monitor{};
  IDispatch* dispatch = nullptr;
  if (SUCCEEDED(CLSIDFromString(kRunningMonitor, &running))) {
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(GetActiveObject(running, nullptr, &unknown)) && unknown) {
      unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
      unknown->Release();
    }
  }
  // Also reached when a running object was found but gave no IDispatch.
  if (!dispatch && SUCCEEDED(CLSIDFromString(kMonitorClass, &monitor))) {
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(
            CoCreateInstance(monitor, nullptr, CLSCTX_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown))) &&
        unknown) {
      if (SUCCEEDED(OleRun(unknown))) unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
      unknown->Release();
    }
  }
  // No method is called through the interface; its reference is simply given up.
  if (dispatch) dispatch->Release();
}

}  // namespace

// The first call passes no buffer and only learns the size, which covers the structure and the
// strings stored behind it. A null handle or a failed query gives 0, which GetDocMonFolder handles
// like version 1.
int GetPrinterDriverVersion(HANDLE printer) {
  if (!printer) return 0;
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_2W)) return 0;
  std::vector<BYTE> block(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, block.data(), needed, &needed)) return 0;
  return static_cast<int>(reinterpret_cast<const DRIVER_INFO_2W*>(block.data())->cVersion);
}

// The driver version picks the folder, returned with a trailing backslash so a file name can
// follow directly.
std::string GetDocMonFolder(HANDLE printer) {
  const int version = GetPrinterDriverVersion(printer);
  const std::string system = SystemFolder();
  switch (version) {
    case 0:
    case 1: return system + "\\";
    case 2: {
      const std::string folder = system + "\\spool\\drivers\\w32x86\\2\\";
      // TRUE makes the copy fail when the target exists, so a present MSVCP60.DLL is not
      // overwritten.
      CopyFileW(plat::FromAnsi(folder + "MSVCP60_.DLL").c_str(), plat::FromAnsi(folder + "MSVCP60.DLL").c_str(), TRUE);
      return folder;
    }
    case 3: {
      char path[MAX_PATH] = {};
      if (!mfpq::LocateDriverFile(printer, "discobj.dll", path, sizeof path)) return std::string();
      const std::string found = path;
      // Cuts behind the last backslash: "C:\d\discobj.dll" has it at index 4, so the first 5
      // characters, "C:\d\", remain.
      const std::size_t slash = found.rfind('\\');
      return slash == std::string::npos ? std::string() : found.substr(0, slash + 1);
    }
    default: return system + "\\spool\\drivers\\w32x86\\3\\";
  }
}

// The result is 0 whatever happened, and the first parameter is ignored. Registration comes before
// StartMonitor.
int PnpPrinterDiscovery(const char*, HANDLE printer) {
  std::string folder = GetDocMonFolder(printer);
  if (!CanCreateClass(kDiscObjClass, kDiscObjInterface, true)) RegisterServerDll(folder, "discobj.dll");
  if (!CanCreateClass(kDevObjSvrClass, kDevObjSvrInterface, false))
    RunAndWait(Quoted(folder + "devobjsvr.exe") + " /regserver");
  folder = GetDocMonFolder(printer);
  if (!CanCreateClass(kDevObjClass, kDevObjInterface, true)) RunAndWait("regsvr32 /s " + Quoted(folder + "devobj.dll"));
  OleInitialize(nullptr);
  StartMonitor();
  return 0;
}

void RegisterObject() {
  static const char16_t* const kRenames[][2] = {{u"TABHRMp1.txt", u"HRMap.txt"},
                                                {u"TABPrMF2.txt", u"PrintMap.txt"},
                                                {u"TABJMPF3.txt", u"TabsJMap.txt"},
                                                {u"TABSMPF4.txt", u"TabsMap.txt"},
                                                {u"TABNTMF5.txt", u"TabsNMap.txt"}};
  const std::u16string folder = u"\\windows\\system\\";
  // MoveFileW fails when the source is missing or the target exists, so repeated calls leave files
  // that were already renamed alone.
  for (const auto& r : kRenames) MoveFileW((folder + r[0]).c_str(), (folder + r[1]).c_str());
  if (!CanCreateClass(kDevObjClass, kDevObjInterface, true)) RunAndWait("regsvr32 devobj.dll /s");
  if (!CanCreateClass(kDevObjSvrClass, kDevObjSvrInterface, false)) RunAndWait("devobjsvr.exe /regserver");
}

}  // namespace devcfg
