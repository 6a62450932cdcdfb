// The layer's built-in system modules and the registry tests add fakes to.
#include <map>
#include <mutex>
#include <optional>

#include "loader/builtin_modules.h"
#include "plat/unicode.h"
#include "win/sysinfo.h"
#include "win/userenv.h"

namespace plat {
namespace {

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
    reg->modules[u"USERENV.DLL"] = {
        {"GetUserProfileDirectoryW", reinterpret_cast<void*>(&::GetUserProfileDirectoryW), 0}};
    // "IPHLPAPI.DLL" is served by the network area; the layer's start registers it.
    reg->modules[u"MPR.DLL"] = {{"WNetGetUserW", reinterpret_cast<void*>(&::WNetGetUserW), 0}};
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
