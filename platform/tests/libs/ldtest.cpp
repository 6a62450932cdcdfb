// A library with an entry, plain exports and declared ordinals.
#include "testlog.h"
#include "win/libloaderapi.h"

namespace {
HINSTANCE g_instance = nullptr;
}

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    // Stops the thread attach and detach calls, for which this entry has no work.
    DisableThreadLibraryCalls(instance);
    TestLog("ldtest", "attach");
  } else if (reason == DLL_PROCESS_DETACH) {
    TestLog("ldtest", "detach");
  }
  return TRUE;
}

PLAT_EXPORT int LdAdd(int a, int b) { return a + b; }
PLAT_EXPORT int LdMul(int a, int b) { return a * b; }
PLAT_EXPORT HINSTANCE LdInstance() { return g_instance; }

// Ordinals may have gaps: 2 to 6 belong to nothing, and LdInstance is declared without one.
PLAT_ORDINALS({1, "LdAdd"}, {7, "LdMul"});
