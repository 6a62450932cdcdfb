// The eleven exports of the box browser library (ordinals 1 to 11).
#pragma once

#include "boxbrowse/backend.h"

#define BOXBROWSE_API extern "C" __attribute__((visibility("default")))

BOXBROWSE_API DWORD fnExportSharedLibrary(DWORD mode);
BOXBROWSE_API HMODULE fnSHLIBGetLoadLibrary();
BOXBROWSE_API DWORD fnSHLIBDeleteDoc();
BOXBROWSE_API HGLOBAL fnSHLIBPageDownLoadingBmp(SelectedPageNode* node, HANDLE abort_event, HANDLE progress_event,
                                                DWORD* percentage);
BOXBROWSE_API SelectedPageNode* fnSHLIBGetSelectedPages();
BOXBROWSE_API DWORD fnSHLIBGetTotalPages();
BOXBROWSE_API DWORD fnSHLIBLockDocument();
BOXBROWSE_API DWORD fnSHLIBUnLockDocument(DWORD changed);
BOXBROWSE_API DWORD fnSHLIBCloseConnection();
BOXBROWSE_API DWORD fnSHLIBGetDocAndFolderName(char** document, char** folder);
BOXBROWSE_API DWORD fnIsDoc();
