// The TWAIN data source over the box browser: the entry that answers an application's
// triplets, its start-up and shut-down, and the nine browser calls it reaches the browser
// through (the deliverable takes them from "boxbrowse.dll" by ordinal; tests give their own).
#pragma once

#include <boxbrowse/exports.h>
#include <win/twain.h>

struct BrowserCalls {
  decltype(&fnExportSharedLibrary) ExportSharedLibrary = nullptr;       // ordinal 1
  decltype(&fnSHLIBDeleteDoc) DeleteDoc = nullptr;                      // 3
  decltype(&fnSHLIBPageDownLoadingBmp) PageDownLoadingBmp = nullptr;    // 4
  decltype(&fnSHLIBGetSelectedPages) GetSelectedPages = nullptr;        // 5
  decltype(&fnSHLIBGetTotalPages) GetTotalPages = nullptr;              // 6
  decltype(&fnSHLIBUnLockDocument) UnLockDocument = nullptr;            // 8
  decltype(&fnSHLIBCloseConnection) CloseConnection = nullptr;          // 9
  decltype(&fnSHLIBGetDocAndFolderName) GetDocAndFolderName = nullptr;  // 10
  decltype(&fnIsDoc) IsDoc = nullptr;                                   // 11
};

// The browser's ordinals, in the order of the table's members.
inline constexpr WORD kBrowserOrdinals[9] = {1, 3, 4, 5, 6, 8, 9, 10, 11};

// Start-up, once per process: takes "ZKTWMutex" (FALSE when another process holds it),
// builds the state objects, loads "boxlang.dll" from the folder of `module` for the
// identity texts, fills the capability table. FALSE: nothing is kept.
BOOL TwainSourceStart(HINSTANCE module, const BrowserCalls& calls);
void TwainSourceStop();

// The data source's entry (DS_Entry of the deliverable).
TW_UINT16 TwainSourceEntry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

// The source state (4, 5 or 6), for tests and the fuzz target.
int TwainSourceState();

// The progress dialog's path text: head and tail fitted into `fit` characters.
std::u16string FitPathText(const std::u16string& head, const std::u16string& tail, int fit);
