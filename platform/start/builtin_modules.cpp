// The layer's start: the built-in system modules served by areas above the loader.
#include "loader/builtin_modules.h"
#include "win/iphlpapi.h"
#include "win/twain.h"

namespace {

__attribute__((constructor)) void RegisterBuiltinModules() {
  plat::RegisterBuiltinModule(u"IPHLPAPI.DLL",
                              {{"GetInterfaceInfo", reinterpret_cast<void*>(&::GetInterfaceInfo), 0},
                               {"GetAdaptersAddresses", reinterpret_cast<void*>(&::GetAdaptersAddresses), 0}});
  plat::RegisterBuiltinModule(u"TWAIN_32.DLL", {{"DSM_Entry", reinterpret_cast<void*>(&::DSM_Entry), 0}});
}

}  // namespace
