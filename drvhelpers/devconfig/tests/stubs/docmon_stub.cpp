// A stand-in for the document monitor's in-process servers, installed as "discobj.dll" and
// "devobj.dll". It logs to the file that DOCMON_STUB_LOG names: "load <file> cwd=<current
// folder>" when loaded, "register <file>" from DllRegisterServer, which registers the class of
// the file's name (InprocServer32 under HKCR) so that instances can then be created.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "plat/codepage.h"
#include "win/fileapi.h"
#include "win/libloaderapi.h"
#include "win/objbase.h"
#include "win/unknwn.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace {

// Plays either of two COM servers, choosing its class and interface from its own file name at run
// time. DllMain stores the module handle first, since the file name and everything derived from it
// depend on it. DllRegisterServer writes this module's path under the class, after which COM can
// load it and get g_factory from DllGetClassObject, which makes the Object instances.
HMODULE g_module = nullptr;

// Opens the file in append mode for each line, so several modules can write to the same log.
// Without the variable nothing is logged.
void Log(const std::string& line) {
  if (const char* path = std::getenv("DOCMON_STUB_LOG")) std::ofstream(path, std::ios::app) << line << "\n";
}

std::u16string ModulePath() {
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
  return std::u16string(path, n);
}

// Lower case makes the exact comparison with "discobj.dll" work however the file name is written.
// Without a backslash, npos + 1 wraps to 0 and the whole text is kept.
std::string FileName() {
  std::string path = plat::ToAnsi(ModulePath());
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path.substr(path.find_last_of('\\') + 1);
}

// The class and interface of the file's name.
const char16_t* ClassText() {
  // Every name other than "discobj.dll" gets the second class; InterfaceText must split the names
  // the same way.
  return FileName() == "discobj.dll" ? u"{C773C70B-3FC0-4438-9F04-31088537FF1C}"
                                     : u"{CB556F34-2DE1-4FAC-8F79-9AAA13EC0283}";
}
const char16_t* InterfaceText() {
  return FileName() == "discobj.dll" ? u"{C583BBC3-8031-11D4-B828-009027511306}"
                                     : u"{C583BB91-8031-11D4-B828-009027511306}";
}

bool Is(REFIID riid, const char16_t* text) {
  IID iid{};
  return SUCCEEDED(IIDFromString(text, &iid)) && IsEqualGUID(riid, iid);
}

// Starts with one reference, owned by its creator, and deletes itself when the last one is
// released.
struct Object final : IUnknown {
  virtual ~Object() = default;
  std::atomic<ULONG> refs{1};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The first id is that of IUnknown. Both accepted ids yield the same pointer, which offers
    // only the IUnknown methods.
    if (!Is(riid, u"{00000000-0000-0000-C000-000000000046}") && !Is(riid, InterfaceText())) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied because refs no longer exists after the delete.
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
};

// The one instance is static, so the counts are fixed values and it is never deleted.
struct Factory : IClassFactory {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** out) override {
    auto* object = new Object;
    const HRESULT hr = object->QueryInterface(riid, out);
    // Drops the creator's reference: after a successful query the count goes from 2 to 1 and the
    // caller owns the object, after a refused one from 1 to 0 and it is destroyed.
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    WCHAR cwd[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
    // The logged folder shows which directory was current during the load.
    Log("load " + FileName() + " cwd=" + plat::ToAnsi(std::u16string_view(cwd, n)));
  }
  return TRUE;
}

PLAT_EXPORT HRESULT DllRegisterServer() {
  Log("register " + FileName());
  const std::u16string key = std::u16string(u"CLSID\\") + ClassText() + u"\\InprocServer32";
  const std::u16string path = ModulePath();
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  // A null name sets the key's default value, where COM looks for the server's path. The size is
  // in bytes with the terminator: 30 characters give 62.
  RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * 2));
  RegCloseKey(k);
  return S_OK;
}

PLAT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!Is(clsid, ClassText())) return CLASS_E_CLASSNOTAVAILABLE;
  *out = &g_factory;
  return S_OK;
}

// S_FALSE tells COM to keep the module loaded.
PLAT_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }
