/*
 * Hands out the stored module handle, or looks up abmanager.dll by name while none is set.
 */
#include "instance.h"

#include "win/libloaderapi.h"

namespace abmanager {

namespace {
HINSTANCE g_instance = nullptr;
}

void SetManagerInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE ManagerInstance() { return g_instance ? g_instance : GetModuleHandleW(u"abmanager.dll"); }

}  // namespace abmanager
