// The layer's start: the built-in system modules served by areas above the loader (the vCard
// components' module registers its classes only when regsvr32 calls it).
#include "com/vcard.h"
#include "loader/builtin_modules.h"
#include "win/iphlpapi.h"
#include "win/twain.h"

namespace {

__attribute__((constructor)) void RegisterBuiltinModules() {
  plat::RegisterBuiltinModule(u"IPHLPAPI.DLL",
                              {{"GetInterfaceInfo", reinterpret_cast<void*>(&::GetInterfaceInfo), 0},
                               {"GetAdaptersAddresses", reinterpret_cast<void*>(&::GetAdaptersAddresses), 0}});
  plat::RegisterBuiltinModule(u"TWAIN_32.DLL", {{"DSM_Entry", reinterpret_cast<void*>(&::DSM_Entry), 0}});
  namespace vcard = plat::com::vcard;
  plat::RegisterBuiltinModule(vcard::kModuleName,
                              {{"DllGetClassObject", reinterpret_cast<void*>(&vcard::CdoGetClassObject), 0},
                               {"DllCanUnloadNow", reinterpret_cast<void*>(&vcard::CdoCanUnloadNow), 0},
                               {"DllRegisterServer", reinterpret_cast<void*>(&vcard::CdoRegisterServer), 0},
                               {"DllUnregisterServer", reinterpret_cast<void*>(&vcard::CdoUnregisterServer), 0}});
}

}  // namespace
