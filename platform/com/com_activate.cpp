// Class objects: this process's registrations, in-process servers from InprocServer32 and
// the hand-over to local servers from LocalServer32.
#include <map>
#include <mutex>
#include <vector>

#include "com/builtin_classes.h"
#include "com_internal.h"
#include "plat/unicode.h"
#include "win/errhandlingapi.h"
#include "win/libloaderapi.h"

namespace plat::com {
namespace {

// `context` is the mask the class can be found under, which may be wider than the one the caller
// registered with.
struct Registration {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;  // holds one reference
  DWORD context;
  DWORD flags;
};

// `can_unload_now` is null when the library does not export it; CoFreeUnusedLibraries then keeps
// the library loaded.
struct InprocLibrary {
  HMODULE module;
  LPFNGETCLASSOBJECT get_class_object;
  LPFNCANUNLOADNOW can_unload_now;
};

// `mu` guards the registrations, the cookie counter and the built-in list; `lib_mu` guards the
// library map alone.
struct State {
  std::mutex mu;
  std::vector<Registration> registrations;
  DWORD next_cookie = 1;
  // Loading runs the library's DllMain, which may itself ask for class objects: its own lock.
  std::recursive_mutex lib_mu;
  std::map<std::u16string, InprocLibrary> libraries;  // by upper-cased path
  std::vector<std::pair<CLSID, LPFNGETCLASSOBJECT>> builtin;
};
State& S() {
  // Made on first use and never freed, so it also serves calls made while statics are being built
  // or destroyed.
  static auto* s = new State;
  return *s;
}

// A registered class object for `context`, with a reference for the caller.
IUnknown* FindRegistered(REFCLSID clsid, DWORD context) {
  std::lock_guard l(S().mu);
  for (const auto& r : S().registrations) {
    if (r.clsid == clsid && (r.context & context)) {
      // Taken under the lock, so a revoke on another thread cannot drop the last reference before
      // the caller has its own.
      r.object->AddRef();
      return r.object;
    }
  }
  return nullptr;
}

// Loads the library on the first request and reuses its entry later; the upper-cased key lets two
// spellings of a path share one entry.
HRESULT FromInprocServer(REFCLSID clsid, const std::u16string& path, REFIID riid, void** ppv) {
  const std::u16string key = plat::ToUpper(path);
  LPFNGETCLASSOBJECT get = nullptr;
  {
    std::lock_guard l(S().lib_mu);
    auto it = S().libraries.find(key);
    if (it == S().libraries.end()) {
      HMODULE m = LoadLibraryW(path.c_str());
      if (!m) {
        const DWORD e = GetLastError();
        // A failed load with last error 0 must not be passed on, as HRESULT_FROM_WIN32(0) is S_OK.
        return e ? HRESULT_FROM_WIN32(e) : CO_E_DLLNOTFOUND;
      }
      auto g = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(m, "DllGetClassObject"));
      if (!g) {
        FreeLibrary(m);
        return CO_E_ERRORINDLL;
      }
      auto c = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(m, "DllCanUnloadNow"));
      it = S().libraries.emplace(key, InprocLibrary{m, g, c}).first;
    }
    get = it->second.get_class_object;
  }
  return get(clsid, riid, ppv);
}

LPFNGETCLASSOBJECT FindBuiltin(REFCLSID clsid) {
  std::lock_guard l(S().mu);
  for (const auto& [c, get] : S().builtin)
    if (c == clsid) return get;
  return nullptr;
}

}  // namespace

void RegisterBuiltinClass(REFCLSID clsid, LPFNGETCLASSOBJECT get_class_object) {
  std::lock_guard l(S().mu);
  S().builtin.emplace_back(clsid, get_class_object);
}

}  // namespace plat::com

using namespace plat::com;

// Looks first at this process's registrations, then at InprocServer32, the built-in classes and
// LocalServer32, as far as the context allows. The first source that knows the class decides: if
// its in-process library fails to load, the local server is not tried.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!ThreadInApartment()) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_ALL)) return E_INVALIDARG;
  if (IUnknown* reg = FindRegistered(rclsid, dwClsContext)) {
    const HRESULT hr = reg->QueryInterface(riid, ppv);
    // Gives back the reference FindRegistered took; a successful QueryInterface holds its own.
    reg->Release();
    return hr;
  }
  const std::u16string key = u"CLSID\\" + GuidText(rclsid);
  if (dwClsContext & CLSCTX_INPROC_SERVER) {
    if (auto path = ClassesRootText(key + u"\\InprocServer32"); path && !path->empty())
      return FromInprocServer(rclsid, *path, riid, ppv);
    if (LPFNGETCLASSOBJECT get = FindBuiltin(rclsid)) return get(rclsid, riid, ppv);
  }
  if (dwClsContext & CLSCTX_LOCAL_SERVER) {
    if (auto command = ClassesRootText(key + u"\\LocalServer32"); command && !command->empty())
      return GetLocalClassObject(rclsid, *command, riid, ppv);
  }
  return REGDB_E_CLASSNOTREG;
}

// Asks for the class factory, makes one object and drops the factory. Once `ppv` itself has passed
// the check, `*ppv` is null after every failure.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_NOINTERFACE;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister) {
  if (!pUnk || !lpdwRegister || !(dwClsContext & CLSCTX_ALL)) return E_INVALIDARG;
  if (!ThreadInApartment()) return CO_E_NOTINITIALIZED;
  // A multiple-use local registration also serves this process's own in-process requests.
  DWORD context = dwClsContext;
  if ((context & CLSCTX_LOCAL_SERVER) && (flags & REGCLS_MULTIPLEUSE)) context |= CLSCTX_INPROC_SERVER;
  DWORD cookie;
  {
    // The check and the insertion share one lock, so two threads cannot both register the same
    // local class.
    std::lock_guard l(S().mu);
    for (const auto& r : S().registrations)
      if (r.clsid == rclsid && (r.context & dwClsContext & CLSCTX_LOCAL_SERVER)) return CO_E_OBJISREG;
    cookie = S().next_cookie++;
    pUnk->AddRef();
    S().registrations.push_back({cookie, rclsid, pUnk, context, flags});
  }
  if (dwClsContext & CLSCTX_LOCAL_SERVER) {
    if (const HRESULT hr = PublishLocalClass(rclsid, pUnk, cookie, flags); FAILED(hr)) {
      // Undoes the entry and its reference. `mu` must be free here, as CoRevokeClassObject locks
      // it and it is not recursive.
      CoRevokeClassObject(cookie);
      return hr;
    }
  }
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  bool local = false;
  {
    std::lock_guard l(S().mu);
    auto& v = S().registrations;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it->cookie == dwRegister) {
        object = it->object;
        local = (it->context & CLSCTX_LOCAL_SERVER) != 0;
        v.erase(it);
        break;
      }
    }
  }
  if (!object) return CO_E_OBJNOTREG;
  if (local) WithdrawLocalClass(dwRegister);
  // Released outside the lock, because the last Release may run a destructor that calls back into
  // these functions.
  object->Release();
  return S_OK;
}

// Entries leave the map under the lock and the modules are freed after that scope ends, which
// keeps the libraries' detach code out of it. A later request for the same path loads the library
// again.
void CoFreeUnusedLibraries() {
  std::vector<HMODULE> unload;
  {
    std::lock_guard l(S().lib_mu);
    auto& libs = S().libraries;
    for (auto it = libs.begin(); it != libs.end();) {
      if (it->second.can_unload_now && it->second.can_unload_now() == S_OK) {
        unload.push_back(it->second.module);
        it = libs.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HMODULE m : unload) FreeLibrary(m);
}
