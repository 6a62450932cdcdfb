// The layer's built-in system modules and the registry tests add fakes to.
#include <map>
#include <mutex>

#include "plat/builtin_modules.h"
#include "plat/identity.h"
#include "plat/unicode.h"
#include "win/userenv.h"

// Built by another part of the layer; registered only when it is linked in.
extern "C" BOOL GetUserProfileDirectoryW(HANDLE hToken, LPWSTR lpProfileDir, LPDWORD lpcchSize) __attribute__((weak));

namespace plat {
namespace {

// "MPR.DLL" WNetGetUserW: the user name of the calling thread's logon (the impersonated user
// when the thread impersonates). Only the local logon is known: a resource name gives
// ERROR_NOT_CONNECTED.
DWORD NetGetUser(LPCWSTR lpName, LPWSTR lpUserName, LPDWORD lpnLength) {
  if (!lpnLength) return ERROR_INVALID_PARAMETER;
  if (lpName && *lpName) return ERROR_NOT_CONNECTED;
  const std::u16string user = EffectiveUser();
  const DWORD need = static_cast<DWORD>(user.size() + 1);
  if (!lpUserName || *lpnLength < need) {
    *lpnLength = need;
    return ERROR_MORE_DATA;
  }
  std::copy(user.begin(), user.end(), lpUserName);
  lpUserName[user.size()] = 0;
  return NO_ERROR;
}

std::u16string Canonical(std::u16string_view file_name) {
  std::u16string s = ToUpper(file_name);
  const auto slash = s.find_last_of(u"\\/");
  if (slash != std::u16string::npos) s.erase(0, slash + 1);
  if (s.find(u'.') == std::u16string::npos) s += u".DLL";
  return s;
}

struct Registry {
  std::mutex mu;
  // Upper-case file name -> exports.
  std::map<std::u16string, std::vector<BuiltinExport>> modules;
};

Registry& Reg() {
  static Registry* r = [] {
    auto* reg = new Registry();
    std::vector<BuiltinExport> userenv;
    if (&::GetUserProfileDirectoryW) {
      userenv.push_back({"GetUserProfileDirectoryW", reinterpret_cast<void*>(&::GetUserProfileDirectoryW), 0});
    }
    reg->modules[u"USERENV.DLL"] = std::move(userenv);
    // The IP helper's adapter tables are not served: callers find no entry and go without
    // a link-local scope, as on a system without IPv6 adapters.
    reg->modules[u"IPHLPAPI.DLL"] = {};
    reg->modules[u"MPR.DLL"] = {{"WNetGetUserW", reinterpret_cast<void*>(&NetGetUser), 0}};
    return reg;
  }();
  return *r;
}

}  // namespace

void RegisterBuiltinModule(std::u16string_view file_name, std::vector<BuiltinExport> exports) {
  auto& r = Reg();
  std::lock_guard lock(r.mu);
  r.modules[Canonical(file_name)] = std::move(exports);
}

bool UnregisterBuiltinModule(std::u16string_view file_name) {
  auto& r = Reg();
  std::lock_guard lock(r.mu);
  return r.modules.erase(Canonical(file_name)) > 0;
}

bool IsBuiltinModule(std::u16string_view file_name) {
  auto& r = Reg();
  std::lock_guard lock(r.mu);
  return r.modules.count(Canonical(file_name)) > 0;
}

namespace detail {

std::optional<std::u16string> BuiltinCanonicalName(std::u16string_view file_name) {
  const std::u16string c = Canonical(file_name);
  auto& r = Reg();
  std::lock_guard lock(r.mu);
  if (!r.modules.count(c)) return std::nullopt;
  return c;
}

void* BuiltinExportByName(std::u16string_view module, std::string_view name) {
  auto& r = Reg();
  std::lock_guard lock(r.mu);
  auto it = r.modules.find(std::u16string(module));
  if (it == r.modules.end()) return nullptr;
  for (const auto& e : it->second)
    if (e.name == name) return e.address;
  return nullptr;
}

void* BuiltinExportByOrdinal(std::u16string_view module, WORD ordinal) {
  auto& r = Reg();
  std::lock_guard lock(r.mu);
  auto it = r.modules.find(std::u16string(module));
  if (it == r.modules.end() || ordinal == 0) return nullptr;
  for (const auto& e : it->second)
    if (e.ordinal == ordinal) return e.address;
  return nullptr;
}

}  // namespace detail
}  // namespace plat
