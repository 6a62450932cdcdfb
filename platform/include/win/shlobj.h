// The shell's folder browser. Like the common dialogs (win/commdlg.h) it asks the automation
// session for the folder a person would choose (plat/testing/automation.h, CommonDialog::kFolder).
#pragma once

#include "win/fileapi.h"
#include "win/objidl.h"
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
// BFFM_SELCHANGED with the chosen entry's item id list as lParam (the callback may send
// BFFM_ENABLEOK with lParam FALSE: OK cannot be pressed for that entry, and the browser
// reports it to the automation session and gives nothing).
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
// BIF_RETURNONLYFSDIRS a folder that does not exist is refused (null). With
// BIF_BROWSEFORPRINTER (rooted at CSIDL_NETWORK) the answer is a network printer the spooler
// knows, "\\server\printer", and pszDisplayName gets its printer name; anything else is
// refused (null). The automation session's request carries the root's path in initial_dir
// ("\\" for the network neighbourhood).
WINBASEAPI PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW lpbi);
// The folder path of a list from SHBrowseForFolderW or SHGetSpecialFolderLocation into
// `pszPath` (MAX_PATH characters); a chosen network printer gives "\\server\printer"; the
// network neighbourhood has no path (FALSE).
WINBASEAPI BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath);
// Frees an item id list (allocated with malloc, so a free of the task allocator frees it too).
WINBASEAPI void ILFree(PIDLIST_ABSOLUTE pidl);

// Special folders (SHGetFolderPathW). All lie in the system root; a user's own folders are in
// the profile of the user the thread runs as.
#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_NETWORK 0x0012  // the network neighbourhood (SHGetSpecialFolderLocation only)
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
// The special folder as an item id list of the folder browser's kind (free it with ILFree):
// CSIDL_NETWORK, or a folder SHGetFolderPathW gives (its failures are this call's).
WINBASEAPI HRESULT SHGetSpecialFolderLocation(HWND hwndOwner, int csidl, PIDLIST_ABSOLUTE* ppidl);

// --- Shell links: an in-process object (CoCreateInstance of CLSID_ShellLink) that names a
// target path with its arguments, working folder, description, icon, show command and hot
// key, kept in a link file through its IPersistFile. Paths are at most MAX_PATH - 1
// characters, arguments and descriptions at most INFOTIPSIZE - 1; a longer text is refused
// with E_INVALIDARG. A link file that does not read whole is refused with
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) and leaves the object as it was.
#define INFOTIPSIZE 1024

// GetPath flags. Paths of the root have no network form, so SLGP_UNCPRIORITY gives the path.
#define SLGP_SHORTPATH 0x1
#define SLGP_UNCPRIORITY 0x2
#define SLGP_RAWPATH 0x4
// Resolve flags. No window is ever shown and a missing target is not searched for.
#define SLR_NO_UI 0x0001
#define SLR_ANY_MATCH 0x0002
#define SLR_UPDATE 0x0004
#define SLR_NOUPDATE 0x0008
#define SLR_NOSEARCH 0x0010
#define SLR_NOTRACK 0x0020
#define SLR_NOLINKINFO 0x0040

// {00021401-0000-0000-C000-000000000046}
inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214F9-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IShellLinkW : IUnknown {
  // The target into pszFile (cch characters, cut to fit); S_FALSE with an empty text when the
  // link has none. pfd, when given, gets the target's attributes, times, size and name (zeros
  // when it does not exist).
  virtual HRESULT STDMETHODCALLTYPE GetPath(LPWSTR pszFile, int cch, WIN32_FIND_DATAW* pfd, DWORD fFlags) = 0;
  // The target as an item id list of the folder browser's kind (free it with ILFree).
  virtual HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* ppidl) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR pszName, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR pszName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR pszDir, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR pszDir) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR pszArgs, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR pszArgs) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR pszIconPath, int cch, int* piIcon) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR pszIconPath, int iIcon) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR pszPathRel, DWORD dwReserved) = 0;
  // S_OK when the target exists; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when it does not
  // (or the link has none).
  virtual HRESULT STDMETHODCALLTYPE Resolve(HWND hwnd, DWORD fFlags) = 0;
  // The target; a relative path is made full against the current folder.
  virtual HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR pszFile) = 0;
};

// {000214EE-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The same link with its texts in the ANSI code page: each text given is converted, each
// text asked for is converted and cut to the byte buffer (terminated; a character is never
// split). The same object answers both forms.
struct IShellLinkA : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD fFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* ppidl) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR pszName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR pszArgs) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR pszIconPath, int iIcon) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR pszPathRel, DWORD dwReserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE Resolve(HWND hwnd, DWORD fFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) = 0;
};
