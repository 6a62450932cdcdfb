// The exports of the box browser for its hosts, and the chosen-page hand-over.
#include <cstring>
#include <vector>

#include <win/memoryapi.h>
#include <win/libloaderapi.h>

#include <afx/afxwin.h>

#include "boxbrowse/backend.h"
#include "boxbrowse/browser.h"
#include "boxbrowse/exports.h"

SelectedPageNode* g_pChosenPages = nullptr;
std::atomic<int> g_nChosenPageCount{-1};
std::atomic<unsigned char> g_bWholeDocument{0};
std::string g_strDocumentName, g_strFolderName;
std::atomic<int> g_bTransferConnectionLost{0};
std::atomic<HGLOBAL> g_hLastPageBitmap{nullptr};

void ResetHandOverForNewRun() { g_bTransferConnectionLost = 0; }

// Every export runs in the library's own module state, so that its dialogs and resources
// come from this library whichever program calls it.
#define BOXBROWSE_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

namespace {
bool DeviceGone(DWORD code) { return code == 12002 || code == 12004 || code == 12029 || code == 12031 || code == 4319; }
}  // namespace

BOXBROWSE_API DWORD fnExportSharedLibrary(DWORD mode) {
  BOXBROWSE_STATE;
  ResetHandOverForNewRun();
  if (!g_pBackEnd) return 2;
  CSHLIBSharedLibrary browser(static_cast<int>(mode));
  return static_cast<DWORD>(browser.DoModal());
}

BOXBROWSE_API HMODULE fnSHLIBGetLoadLibrary() {
  BOXBROWSE_STATE;
  return g_pBackEnd ? g_pBackEnd->GetLanguageModule() : nullptr;
}

BOXBROWSE_API DWORD fnSHLIBDeleteDoc() {
  BOXBROWSE_STATE;
  if (g_bTransferConnectionLost || !g_pBackEnd) return 0;
  CSHLIBException error;
  if (g_bWholeDocument) return g_pBackEnd->DeleteDocument(g_nDocumentId, &error);
  // The array holds every chosen page, however many there are.
  std::vector<std::uint32_t> pages;
  for (SelectedPageNode* n = g_pChosenPages; n; n = n->next) pages.push_back(n->pageNumber);
  return g_pBackEnd->DeletePages(static_cast<DWORD>(pages.size()), pages.data(), &error);
}

BOXBROWSE_API HGLOBAL fnSHLIBPageDownLoadingBmp(SelectedPageNode* node, HANDLE abort_event, HANDLE progress_event,
                                                DWORD* percentage) {
  BOXBROWSE_STATE;
  if (!node || !node->page || !g_pBackEnd) return nullptr;
  try {
    CSHLIBException error;
    HGLOBAL h = g_pBackEnd->GetPageBitmap(node->page, abort_event, progress_event, percentage, &error);
    g_hLastPageBitmap = h;
    if (DeviceGone(error.GetCode())) g_bTransferConnectionLost = 1;
    return h;
  } catch (...) {
    return nullptr;
  }
}

BOXBROWSE_API SelectedPageNode* fnSHLIBGetSelectedPages() {
  BOXBROWSE_STATE;
  return g_pChosenPages;
}
BOXBROWSE_API DWORD fnSHLIBGetTotalPages() {
  BOXBROWSE_STATE;
  return static_cast<DWORD>(g_nChosenPageCount.load());
}

BOXBROWSE_API DWORD fnSHLIBLockDocument() {
  BOXBROWSE_STATE;
  if (!g_pBackEnd) return 0;
  CSHLIBException error;
  return g_pBackEnd->LockDocument(g_nDocumentId, g_nFolderId, &error);
}

// After a lost page the unlock and the disconnect are still tried once: a device that was only
// out of reach for a moment would otherwise keep the document locked for this session and
// refuse the next lock. Either counts as done then, whatever the device answers.
BOXBROWSE_API DWORD fnSHLIBUnLockDocument(DWORD changed) {
  BOXBROWSE_STATE;
  if (!g_pBackEnd) return g_bTransferConnectionLost ? 1 : 0;
  CSHLIBException error;
  const BOOL unlocked = g_pBackEnd->UnlockDocument(g_nDocumentId, g_nFolderId, changed, &error);
  return g_bTransferConnectionLost ? 1 : unlocked;
}

BOXBROWSE_API DWORD fnSHLIBCloseConnection() {
  BOXBROWSE_STATE;
  if (!g_pBackEnd) return g_bTransferConnectionLost ? 1 : 0;
  CSHLIBException error;
  BOOL ok = g_pBackEnd->CloseConnection(&error);
  return g_bTransferConnectionLost || (ok && error.GetCode() == 0);
}

BOXBROWSE_API DWORD fnSHLIBGetDocAndFolderName(char** document, char** folder) {
  BOXBROWSE_STATE;
  HANDLE heap = GetProcessHeap();
  auto copy = [&](const std::string& text) {
    char* p = static_cast<char*>(HeapAlloc(heap, 0, text.size() + 1));
    if (p) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
  };
  *document = copy(g_strDocumentName);
  *folder = *document ? copy(g_strFolderName) : nullptr;
  if (!*document || !*folder) {
    if (*document) HeapFree(heap, 0, *document);
    *document = *folder = nullptr;
    return 0;
  }
  return 1;
}

BOXBROWSE_API DWORD fnIsDoc() {
  BOXBROWSE_STATE;
  return g_bWholeDocument;
}

PLAT_ORDINALS({1, "fnExportSharedLibrary"}, {2, "fnSHLIBGetLoadLibrary"}, {3, "fnSHLIBDeleteDoc"},
              {4, "fnSHLIBPageDownLoadingBmp"}, {5, "fnSHLIBGetSelectedPages"}, {6, "fnSHLIBGetTotalPages"},
              {7, "fnSHLIBLockDocument"}, {8, "fnSHLIBUnLockDocument"}, {9, "fnSHLIBCloseConnection"},
              {10, "fnSHLIBGetDocAndFolderName"}, {11, "fnIsDoc"});
