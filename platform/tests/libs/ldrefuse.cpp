// A library whose entry refuses to attach.
#include "testlog.h"
#include "win/libloaderapi.h"

PLAT_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  TestLog("ldrefuse", reason == DLL_PROCESS_ATTACH ? "attach" : reason == DLL_PROCESS_DETACH ? "detach" : "other");
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}

PLAT_EXPORT int RefuseValue() { return 1; }
