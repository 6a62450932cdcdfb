// The deliverable "boxtwain.ds": at load it takes the browser's nine calls by ordinal from
// "boxbrowse.dll" in its own folder (a missing one fails the load) and starts the source.
#include <win/libloaderapi.h>

#include "boxtwain/source.h"

namespace {

// Connects the library's load and unload to the source's start and stop, and passes each triplet
// straight on to TwainSourceEntry. The handle is stored only after the source has started, so a
// non-null value also means that there is something to stop.
HMODULE g_browser = nullptr;

BOOL Attach(HINSTANCE instance) {
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
  std::u16string folder(path, n);
  // Keeps the last backslash, so a file name can be appended directly. Without any backslash npos
  // + 1 is 0 and the folder becomes empty.
  folder.erase(folder.find_last_of(u'\\') + 1);
  HMODULE browser = LoadLibraryW((folder + u"boxbrowse.dll").c_str());
  if (!browser) return FALSE;
  FARPROC procs[9];
  for (int i = 0; i < 9; ++i) {
    procs[i] = GetProcAddress(browser, MAKEINTRESOURCEA(kBrowserOrdinals[i]));
    if (!procs[i]) {
      FreeLibrary(browser);
      return FALSE;
    }
  }
  BrowserCalls calls;
  // The indexes follow kBrowserOrdinals: procs[1] is ordinal 3, the second entry. The casts hide a
  // wrong pairing from the compiler, so the two lists must change together.
  calls.ExportSharedLibrary = reinterpret_cast<decltype(calls.ExportSharedLibrary)>(procs[0]);
  calls.DeleteDoc = reinterpret_cast<decltype(calls.DeleteDoc)>(procs[1]);
  calls.PageDownLoadingBmp = reinterpret_cast<decltype(calls.PageDownLoadingBmp)>(procs[2]);
  calls.GetSelectedPages = reinterpret_cast<decltype(calls.GetSelectedPages)>(procs[3]);
  calls.GetTotalPages = reinterpret_cast<decltype(calls.GetTotalPages)>(procs[4]);
  calls.UnLockDocument = reinterpret_cast<decltype(calls.UnLockDocument)>(procs[5]);
  calls.CloseConnection = reinterpret_cast<decltype(calls.CloseConnection)>(procs[6]);
  calls.GetDocAndFolderName = reinterpret_cast<decltype(calls.GetDocAndFolderName)>(procs[7]);
  calls.IsDoc = reinterpret_cast<decltype(calls.IsDoc)>(procs[8]);
  if (!TwainSourceStart(instance, calls)) {
    FreeLibrary(browser);
    return FALSE;
  }
  g_browser = browser;
  return TRUE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return Attach(instance);
  // After a failed attach the handle is still null and nothing is undone twice. The source stops
  // first, because it holds pointers into the browser library.
  if (reason == DLL_PROCESS_DETACH && g_browser) {
    TwainSourceStop();
    FreeLibrary(g_browser);
    g_browser = nullptr;
  }
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                                                                     TW_UINT16 msg, TW_MEMREF data) {
  return TwainSourceEntry(origin, dg, dat, msg, data);
}
