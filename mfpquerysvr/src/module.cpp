/*
 * Runs the server's process in one of three ways chosen from the command line: serving,
 * registering or unregistering. A serving run publishes a class factory and pumps messages on the
 * main thread until a quit message comes. Objects and server locks share one count; its fall to 0
 * signals an event that wakes a monitor thread, which waits for a quiet spell and then posts that
 * message. The main thread's id must therefore be stored before the monitor starts.
 */
#include "mfpquerysvr/module.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "mfpquerysvr/snmpcalls.h"
#include "mfpquerysvr/switches.h"
#include "plat/com.h"
#include "win/errhandlingapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/objbase.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winuser.h"

namespace mfpsvr {
namespace {

constexpr int kAppIdScript = 100;
constexpr int kClassScript = 101;
constexpr DWORD kIdleMs = 5000;

std::atomic<LONG> g_locks{0};
std::atomic<bool> g_activity{false};
HANDLE g_shutdown = nullptr;
DWORD g_main_thread = 0;

LPCWSTR ResourceId(int id) { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)); }

std::u16string SelfPath() {
  WCHAR self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return self;
}

DWORD WINAPI Monitor(LPVOID) {
  for (;;) {
    WaitForSingleObject(g_shutdown, INFINITE);
    // Each signal restarts the wait of 5000 ms: with releases at 0 s and 3 s, the wait runs out at
    // 8 s at the earliest. The count is checked after it, because an object made meanwhile keeps
    // the server alive without signalling the event.
    do {
      g_activity = false;
    } while (WaitForSingleObject(g_shutdown, kIdleMs) == WAIT_OBJECT_0);
    if (!g_activity && g_locks.load() == 0) break;
  }
  CloseHandle(g_shutdown);
  g_shutdown = nullptr;
  PostThreadMessageW(g_main_thread, WM_QUIT, 0, 0);
  return 0;
}

// Every creation request makes a new object; the factory itself lives on the stack of the run.
class Factory final : public IClassFactory {
 public:
  explicit Factory(ITypeInfo* info) : info_(info) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Lock runs when the object is made and Unlock after its last release, so each live object
    // holds the count up by one.
    return CreateSnmpCalls(info_, riid, ppv, Lock, Unlock);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) Lock();
    else Unlock();
    return S_OK;
  }

 private:
  // Borrowed from Serve, which releases it only after the factory is revoked. It is null when the
  // type library did not load, and CreateSnmpCalls then refuses with E_UNEXPECTED.
  ITypeInfo* info_;
};

int Serve() {
  g_shutdown = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_shutdown) {
    HANDLE thread = CreateThread(nullptr, 0, Monitor, nullptr, 0, nullptr);
    if (thread) CloseHandle(thread);
  }
  ITypeLib* lib = nullptr;
  ITypeInfo* info = nullptr;
  if (SUCCEEDED(LoadTypeLib(SelfPath().c_str(), &lib))) lib->GetTypeInfoOfGuid(IID_ISnmpCalls, &info);
  Factory factory(info);
  DWORD cookie = 0;
  const HRESULT registered =
      CoRegisterClassObject(CLSID_SnmpCalls, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  MSG msg;
  // GetMessageW gives 0 for the quit message and -1 for an error, and both end the loop.
  if (SUCCEEDED(registered))
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  if (SUCCEEDED(registered)) CoRevokeClassObject(cookie);
  Sleep(1000);  // calls still under way finish
  if (info) info->Release();
  if (lib) lib->Release();
  return 0;
}

}  // namespace

void Lock() { ++g_locks; }

void Unlock() {
  if (--g_locks == 0) {
    // The flag goes up before the event is signalled, so the monitor can notice a release that
    // lands after its time-out but before its check.
    g_activity = true;
    if (g_shutdown) SetEvent(g_shutdown);
  }
}

LONG LockCount() { return g_locks.load(); }

HRESULT RegisterServer() {
  HMODULE self = GetModuleHandleW(nullptr);
  plat::com::RunRegistrarResource(self, ResourceId(kAppIdScript), {}, true);  // its result is not checked
  HRESULT hr = plat::com::RunRegistrarResource(self, ResourceId(kClassScript), {}, true);
  if (FAILED(hr)) return hr;
  const std::u16string path = SelfPath();
  ITypeLib* lib = nullptr;
  hr = LoadTypeLib(path.c_str(), &lib);
  if (FAILED(hr)) return hr;
  hr = RegisterTypeLib(lib, path.c_str(), nullptr);
  lib->Release();
  return hr;
}

HRESULT UnregisterServer() {
  HMODULE self = GetModuleHandleW(nullptr);
  plat::com::RunRegistrarResource(self, ResourceId(kAppIdScript), {}, false);
  const HRESULT hr = plat::com::RunRegistrarResource(self, ResourceId(kClassScript), {}, false);
  if (FAILED(hr)) return hr;
  // The library is named by its id, version 1.0, language and platform, so no file is loaded here;
  // these must match the library that RegisterTypeLib registered.
  return UnRegisterTypeLib(LIBID_MFPQUERYLib, 1, 0, 0x409, SYS_WIN32);
}

int ExitCodeOf(HRESULT result) {
  if (SUCCEEDED(result)) return 0;
  // For example, 0x80004005 gives 5, while 0x80040200 has a low byte of 0 and gives 1, so a
  // failure is never reported as 0.
  const int low = static_cast<int>(static_cast<DWORD>(result) & 0xFF);
  return low ? low : 1;
}

int RunServer(std::u16string_view command_line) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  g_main_thread = GetCurrentThreadId();
  int code = 0;
  const Switch s = FindSwitch(command_line);
  if (s == Switch::kServe) {
    code = Serve();
  } else {
    const HRESULT hr = s == Switch::kRegister ? RegisterServer() : UnregisterServer();
    char trace[96];
    std::snprintf(trace, sizeof trace, "mfpquerysvr: %s 0x%08X\n",
                  s == Switch::kRegister ? "registration" : "unregistration", static_cast<unsigned>(hr));
    OutputDebugStringA(trace);
    code = ExitCodeOf(hr);
  }
  CoUninitialize();
  return code;
}

}  // namespace mfpsvr
