// The shell's folder browser. Like the common dialogs (win/commdlg.h) it asks the automation
// session for the folder a person would choose (plat/testing/automation.h, CommonDialog::kFolder).
#pragma once

#include "win/windef.h"
#include "win/winuser.h"

// An item id list: a chain of counted items ended by a zero count. The folder browser's lists
// hold one item with the folder's path; only the layer's own functions read them.
#pragma pack(push, 1)
struct SHITEMID {
  USHORT cb;  // bytes of this item, the count included
  BYTE abID[1];
};
#pragma pack(pop)
struct ITEMIDLIST {
  SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

// The browser's callback: BFFM_INITIALIZED once the browser window exists (the callback may
// send it BFFM_SETSELECTIONW with wParam TRUE and the folder's path as lParam, to open there),
// BFFM_SELCHANGED.
using BFFCALLBACK = int (*)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

// 64 bytes on a 64-bit build.
struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;  // out: the chosen folder's name (MAX_PATH characters)
  LPCWSTR lpszTitle;      // the text above the tree
  UINT ulFlags;           // BIF_*
  BFFCALLBACK lpfn;
  LPARAM lParam;  // lpData of the callback
  int iImage;
};
static_assert(sizeof(BROWSEINFOW) == 64, "BROWSEINFOW is 64 bytes");
using LPBROWSEINFOW = BROWSEINFOW*;

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_RETURNFSANCESTORS 0x00000008u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_BROWSEINCLUDEURLS 0x00000080u
#define BIF_UAHINT 0x00000100u
#define BIF_NONEWFOLDERBUTTON 0x00000200u
#define BIF_NOTRANSLATETARGETS 0x00000400u
#define BIF_BROWSEFORCOMPUTER 0x00001000u
#define BIF_BROWSEFORPRINTER 0x00002000u
#define BIF_BROWSEINCLUDEFILES 0x00004000u
#define BIF_SHAREABLE 0x00008000u

#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDA 3
#define BFFM_VALIDATEFAILEDW 4
#define BFFM_SETSTATUSTEXTW (WM_USER + 104)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONW (WM_USER + 103)
#define BFFM_SETOKTEXT (WM_USER + 105)
#define BFFM_SETEXPANDED (WM_USER + 106)

// The chosen folder as an item id list (free it with ILFree), or null when cancelled. With
// BIF_RETURNONLYFSDIRS a folder that does not exist is refused (null).
WINBASEAPI PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW lpbi);
// The folder path of a list from SHBrowseForFolderW into `pszPath` (MAX_PATH characters).
WINBASEAPI BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath);
// Frees an item id list (allocated with malloc, so a free of the task allocator frees it too).
WINBASEAPI void ILFree(PIDLIST_ABSOLUTE pidl);

// Special folders (SHGetFolderPathW). All lie in the system root; a user's own folders are in
// the profile of the user the thread runs as.
#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROFILE 0x0028
#define CSIDL_COMMON_DOCUMENTS 0x002E
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_MASK 0xFF00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// The folder's path into `pszPath` (MAX_PATH characters, no trailing backslash). S_OK;
// E_INVALIDARG for an unknown folder or a token other than null (the caller's own user);
// E_FAIL (empty path) when the folder does not exist, unless CSIDL_FLAG_CREATE makes it or
// CSIDL_FLAG_DONT_VERIFY skips the check.
WINBASEAPI HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
