// The box browser library's load and unload, through its application object.
#include <win/winuser.h>

#include "boxbrowse/app.h"

namespace {

CSharedLibraryApp theApp;

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return AfxDllMain(instance, reason, reserved);
}
