// The box browser library's load and unload: the back end is made at load with the
// library's own folder (where boxlang.dll is looked for) and destroyed at unload.
#include <win/libloaderapi.h>

#include <win/winuser.h>

#include "boxbrowse/backend.h"
#include "boxbrowse/dialogs.h"

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char16_t path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(instance, path, MAX_PATH + 1);
    std::u16string folder(path, n);
    size_t slash = folder.rfind(u'\\');
    folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
    // The browser's window class: a copy of the dialog class under its own name. Without it
    // the library refuses to load instead of ending the host process.
    if (!RegisterBrowserWindowClass(instance)) return FALSE;
    g_pBackEnd = new CSHLIBBackEndData(folder);
    g_pfnBoxPasswordDialog = RunBoxPasswordDialog;
    g_pfnOverwriteQuestion = RunOverwriteQuestion;
  } else if (reason == DLL_PROCESS_DETACH) {
    CSHLIBBackEndData::FreeChosenPages(g_pChosenPages);
    g_pChosenPages = nullptr;
    delete g_pBackEnd;
    g_pBackEnd = nullptr;
  }
  return TRUE;
}
