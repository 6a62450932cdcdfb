// An in-process server: one class whose objects add numbers, its class factory,
// DllCanUnloadNow answering S_OK only when no object or lock is left, and its registration
// from its registry script (resource "REGISTRY" 101).
#include <atomic>
#include <new>

#include "comtest.h"
#include "plat/com.h"
#include "win/libloaderapi.h"

namespace {

// One total for living Adder objects, references to the factory and server locks; the library may
// unload only at zero.
std::atomic<LONG> g_live{0};

class Adder : public IAdder {
 public:
  Adder() { ++g_live; }
  virtual ~Adder() { --g_live; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAdder) {
      *ppv = static_cast<IAdder*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// The one instance is static, so its references are counted in `g_live` and reaching zero deletes
// nothing.
class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The 2 here and the 1 from Release are fixed answers, not the real count; callers must not read
  // them as one.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++g_live, 2; }
  ULONG STDMETHODCALLTYPE Release() override { return --g_live, 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* a = new (std::nothrow) Adder;
    if (!a) return E_OUTOFMEMORY;
    // The new object starts with one reference. On success the count goes 1, 2, 1 and the caller
    // holds the last; for an unknown interface it goes 1, 0 and Release deletes the object.
    const HRESULT hr = a->QueryInterface(riid, ppv);
    a->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    // Each lock needs its own unlock, because the shared total cannot tell a surplus unlock from a
    // released object.
    g_live += lock ? 1 : -1;
    return S_OK;
  }
};
Factory g_factory;
HINSTANCE g_instance = nullptr;

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Kept because the registration functions receive no instance, yet need one to find the script
  // resource.
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}

// The final flag selects registering or, in the function below, unregistering with the same
// script.
STDAPI DllRegisterServer() { return plat::com::RunRegistrarResource(g_instance, MAKEINTRESOURCEW(101), {}, true); }
STDAPI DllUnregisterServer() { return plat::com::RunRegistrarResource(g_instance, MAKEINTRESOURCEW(101), {}, false); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  // `ppv` is left unwritten on this path.
  if (rclsid != CLSID_ComTest) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return g_live == 0 ? S_OK : S_FALSE; }

// Includes factory references, so a held class object also raises the number.
PLAT_EXPORT LONG ComTestCounts() { return g_live; }
