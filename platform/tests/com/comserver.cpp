// A local server for the object-model tests: it serves the class Calc (dual interface ICalc,
// type library in its own resource "TYPELIB" 1) when started with "-Embedding", and ends
// once no object has lived for its idle time.
//   comserver [idle=<ms>] [mode=silent|exit] -Embedding
//     silent: never registers, sleeps 3 s;  exit: ends at once with 3.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "../libs/calc.h"
#include "win/libloaderapi.h"
#include "win/objbase.h"
#include "win/processthreadsapi.h"
#include "win/winuser.h"

namespace {

std::atomic<int> g_objects{0};
std::atomic<long long> g_idle_since{0};

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
void ObjectGone() {
  if (--g_objects == 0) g_idle_since = NowMs();
}

class Factory : public IClassFactory {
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
    ++g_objects;
    auto* c = new Calc(info_, ObjectGone);
    const HRESULT hr = c->QueryInterface(riid, ppv);
    c->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) ++g_objects;
    else ObjectGone();
    return S_OK;
  }

 private:
  ITypeInfo* info_;
};

}  // namespace

int main(int argc, char** argv) {
  int idle_ms = 500;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "idle=", 5) == 0) idle_ms = std::atoi(argv[i] + 5);
    if (std::strcmp(argv[i], "mode=silent") == 0) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      return 0;
    }
    if (std::strcmp(argv[i], "mode=exit") == 0) return 3;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  WCHAR self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  ITypeLib* lib = nullptr;
  ITypeInfo* info = nullptr;
  if (FAILED(LoadTypeLib(self, &lib)) || FAILED(lib->GetTypeInfoOfGuid(IID_ICalc, &info))) return 2;
  Factory factory(info);
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(CLSID_Calc, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) return 4;
  // The shutdown watch: no object for the idle time ends the message loop.
  g_idle_since = NowMs();
  const DWORD main_thread = GetCurrentThreadId();
  std::thread([=] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (g_objects == 0 && NowMs() - g_idle_since >= idle_ms) {
        PostThreadMessageW(main_thread, WM_QUIT, 0, 0);
        return;
      }
    }
  }).detach();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  CoRevokeClassObject(cookie);
  info->Release();
  lib->Release();
  CoUninitialize();
  return 0;
}
