// The common dialogs: file open and save, colour and font. Nobody sits in front of them: each
// asks the automation session (plat/testing/automation.h, ExpectCommonDialog) and returns its
// answer as the person's choice; without a session it returns FALSE as if cancelled. The file
// dialogs are real (hidden) dialogs while the script answers: see GetOpenFileNameW.
#pragma once

#include <cstddef>

#include "win/windef.h"
#include "win/wingdi.h"
#include "win/winuser.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCFHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// 152 bytes on a 64-bit build (OPENFILENAME_SIZE_VERSION_400W: 136, without the last three).
struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of NUL-ended texts (shown, pattern), ended by an empty text
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;     // 1-based; set to the filter chosen
  LPWSTR lpstrFile;       // in: the proposed file name; out: the full path chosen
  DWORD nMaxFile;         // characters of lpstrFile
  LPWSTR lpstrFileTitle;  // out: the file name without its folder (may be null)
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;          // OFN_*
  WORD nFileOffset;     // out: index of the name in lpstrFile
  WORD nFileExtension;  // out: index of the extension (after the dot), 0 without one
  LPCWSTR lpstrDefExt;  // appended (with a dot) to a chosen name without an extension
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
static_assert(sizeof(OPENFILENAMEW) == 152, "OPENFILENAMEW is 152 bytes");
static_assert(offsetof(OPENFILENAMEW, lpstrDefExt) == 104);
using LPOPENFILENAMEW = OPENFILENAMEW*;
#define OPENFILENAME_SIZE_VERSION_400W 136u

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_SHOWHELP 0x00000010u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_ENABLETEMPLATE 0x00000040u
#define OFN_ENABLETEMPLATEHANDLE 0x00000080u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_SHAREAWARE 0x00004000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_NOTESTFILECREATE 0x00010000u
#define OFN_NONETWORKBUTTON 0x00020000u
#define OFN_NOLONGNAMES 0x00040000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u
#define OFN_LONGNAMES 0x00200000u
#define OFN_ENABLEINCLUDENOTIFY 0x00400000u
#define OFN_ENABLESIZING 0x00800000u
#define OFN_DONTADDTORECENT 0x02000000u
#define OFN_FORCESHOWHIDDEN 0x10000000u
// The chosen file, with the checks a person would meet: OFN_FILEMUSTEXIST and
// OFN_PATHMUSTEXIST refuse a file or folder that does not exist; OFN_OVERWRITEPROMPT (save) and
// OFN_CREATEPROMPT (open) ask with a message box, and a "No" cancels; OFN_NOREADONLYRETURN (save)
// refuses an existing read-only file with a message box and the dialog stays. The current directory
// becomes the chosen file's folder unless OFN_NOCHANGEDIR. FALSE when cancelled
// (CommDlgExtendedError 0) or failed (its code: CDERR_STRUCTSIZE, CDERR_INITIALIZATION,
// FNERR_BUFFERTOOSMALL with the needed size in the first WORD of lpstrFile...).
//
// While the session's script answers, the dialog exists as the platform's file dialog of the
// dialog class: the controls below (file-name label and edit, type label and list, folder
// label and list, read-only check box, OK and Cancel) and, with OFN_ENABLEHOOK or
// OFN_ENABLETEMPLATE(HANDLE), a child dialog below them made from lpTemplateName of hInstance
// (or the template hInstance points at) whose procedure is lpfnHook. The hook gets
// WM_INITDIALOG with the OPENFILENAMEW, then WM_NOTIFY with an OFNOTIFYW: CDN_INITDONE and
// CDN_FOLDERCHANGE at the start, CDN_FOLDERCHANGE and CDN_TYPECHANGE (nFilterIndex already set)
// as the person moves, CDN_FILEOK once the name passed the checks above and is in lpstrFile:
// a non-zero answer (the return value or DWLP_MSGRESULT) refuses it, the dialog stays and the
// session's next expectation of the same kind answers again. The child gets WM_SIZE when the
// dialog's width changes. The dialog answers CDM_* for the hook.
//
// The script's answer is applied as a person would: the type chosen first (filter_index),
// then the folder of the path, then its name typed into the name field, then OK. A read-only
// name field takes no name: the path's folder is chosen and the field's text stays.
WINBASEAPI BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn);
WINBASEAPI BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn);

// Controls of the file dialog.
#define chx1 0x0410  // read-only check box
#define pshHelp 0x040E
#define stc2 0x0441  // type label (1089)
#define stc3 0x0442  // file-name label (1090)
#define stc4 0x0443  // folder label
#define lst1 0x0460
#define cmb1 0x0470  // type list (1136)
#define cmb2 0x0471  // folder list
#define edt1 0x0480  // file-name edit (1152)

// Notifications to the hook (WM_NOTIFY, from the dialog).
#define CDN_FIRST (0u - 601u)
#define CDN_INITDONE (CDN_FIRST - 0x0000u)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001u)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002u)
#define CDN_SHAREVIOLATION (CDN_FIRST - 0x0003u)
#define CDN_HELP (CDN_FIRST - 0x0004u)
#define CDN_FILEOK (CDN_FIRST - 0x0005u)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006u)
#define CDN_INCLUDEITEM (CDN_FIRST - 0x0007u)

// 40 bytes on a 64-bit build.
struct OFNOTIFYW {
  NMHDR hdr;  // hwndFrom: the dialog (the hook's parent)
  LPOPENFILENAMEW lpOFN;
  LPWSTR pszFile;
};
static_assert(sizeof(OFNOTIFYW) == 40);
using LPOFNOTIFYW = OFNOTIFYW*;

// Messages the hook sends the dialog (its parent). The GET ones copy into lParam (wParam
// characters) and answer the characters needed with the NUL; a buffer too small gets nothing.
#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0x0000)          // the name field's text
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)      // the full path the name field gives
#define CDM_GETFOLDERPATH (CDM_FIRST + 0x0002)    // the folder shown
#define CDM_GETFOLDERIDLIST (CDM_FIRST + 0x0003)  // the folder as an item id list (wParam bytes)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 0x0004)   // wParam: control id, lParam: text
#define CDM_HIDECONTROL (CDM_FIRST + 0x0005)      // wParam: control id
#define CDM_SETDEFEXT (CDM_FIRST + 0x0006)        // lParam: the default extension

// 72 bytes on a 64-bit build.
struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;      // in with CC_RGBINIT: the colour proposed; out: the colour chosen
  COLORREF* lpCustColors;  // 16 custom colours
  DWORD Flags;             // CC_*
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
static_assert(sizeof(CHOOSECOLORW) == 72, "CHOOSECOLORW is 72 bytes");
using LPCHOOSECOLORW = CHOOSECOLORW*;

#define CC_RGBINIT 0x00000001u
#define CC_FULLOPEN 0x00000002u
#define CC_PREVENTFULLOPEN 0x00000004u
#define CC_SHOWHELP 0x00000008u
#define CC_ENABLEHOOK 0x00000010u
#define CC_ENABLETEMPLATE 0x00000020u
#define CC_ENABLETEMPLATEHANDLE 0x00000040u
#define CC_SOLIDCOLOR 0x00000080u
#define CC_ANYCOLOR 0x00000100u

WINBASEAPI BOOL ChooseColorW(LPCHOOSECOLORW lpcc);

// 104 bytes on a 64-bit build.
struct CHOOSEFONTW {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LPLOGFONTW lpLogFont;  // in with CF_INITTOLOGFONTSTRUCT: the font proposed; out: the font chosen
  INT iPointSize;        // out: tenths of a point
  DWORD Flags;           // CF_*
  COLORREF rgbColors;    // CF_EFFECTS: the text colour
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  HINSTANCE hInstance;
  LPWSTR lpszStyle;
  WORD nFontType;  // out: *_FONTTYPE
  WORD reserved_alignment;
  INT nSizeMin;  // CF_LIMITSIZE, points
  INT nSizeMax;
};
static_assert(sizeof(CHOOSEFONTW) == 104, "CHOOSEFONTW is 104 bytes");
using LPCHOOSEFONTW = CHOOSEFONTW*;

#define CF_SCREENFONTS 0x00000001u
#define CF_PRINTERFONTS 0x00000002u
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004u
#define CF_ENABLEHOOK 0x00000008u
#define CF_ENABLETEMPLATE 0x00000010u
#define CF_ENABLETEMPLATEHANDLE 0x00000020u
#define CF_INITTOLOGFONTSTRUCT 0x00000040u
#define CF_USESTYLE 0x00000080u
#define CF_EFFECTS 0x00000100u
#define CF_APPLY 0x00000200u
#define CF_ANSIONLY 0x00000400u
#define CF_SCRIPTSONLY CF_ANSIONLY
#define CF_NOVECTORFONTS 0x00000800u
#define CF_NOSIMULATIONS 0x00001000u
#define CF_LIMITSIZE 0x00002000u
#define CF_FIXEDPITCHONLY 0x00004000u
#define CF_WYSIWYG 0x00008000u
#define CF_FORCEFONTEXIST 0x00010000u
#define CF_SCALABLEONLY 0x00020000u
#define CF_TTONLY 0x00040000u
#define CF_NOFACESEL 0x00080000u
#define CF_NOSTYLESEL 0x00100000u
#define CF_NOSIZESEL 0x00200000u
#define CF_SELECTSCRIPT 0x00400000u
#define CF_NOSCRIPTSEL 0x00800000u
#define CF_NOVERTFONTS 0x01000000u

#define SIMULATED_FONTTYPE 0x8000
#define PRINTER_FONTTYPE 0x4000
#define SCREEN_FONTTYPE 0x2000
#define BOLD_FONTTYPE 0x0100
#define ITALIC_FONTTYPE 0x0200
#define REGULAR_FONTTYPE 0x0400

// The font chosen; with CF_LIMITSIZE a size outside nSizeMin..nSizeMax is refused (cancelled).
// lpLogFont is required (CDERR_INITIALIZATION without it).
WINBASEAPI BOOL ChooseFontW(LPCHOOSEFONTW lpcf);

// Why the calling thread's last common dialog returned FALSE: 0 when the person cancelled.
WINBASEAPI DWORD CommDlgExtendedError();

#define CDERR_DIALOGFAILURE 0xFFFFu
#define CDERR_GENERALCODES 0x0000u
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define CDERR_NOTEMPLATE 0x0003u
#define CDERR_NOHINSTANCE 0x0004u
#define CDERR_LOADSTRFAILURE 0x0005u
#define CDERR_FINDRESFAILURE 0x0006u
#define CDERR_LOADRESFAILURE 0x0007u
#define CDERR_LOCKRESFAILURE 0x0008u
#define CDERR_MEMALLOCFAILURE 0x0009u
#define CDERR_MEMLOCKFAILURE 0x000Au
#define CDERR_NOHOOK 0x000Bu
#define CDERR_REGISTERMSGFAIL 0x000Cu
#define CFERR_CHOOSEFONTCODES 0x2000u
#define CFERR_NOFONTS 0x2001u
#define CFERR_MAXLESSTHANMIN 0x2002u
#define FNERR_FILENAMECODES 0x3000u
#define FNERR_SUBCLASSFAILURE 0x3001u
#define FNERR_INVALIDFILENAME 0x3002u
#define FNERR_BUFFERTOOSMALL 0x3003u
#define CCERR_CHOOSECOLORCODES 0x5000u
