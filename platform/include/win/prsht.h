// Property sheets: a frame dialog with pages, each page a DS_CONTROL child dialog made from
// its own template the first time it is shown, and the notifications (PSN_*) and messages
// (PSM_*) between the frame and its pages.
//
// The frame is a dialog window (class "#32770", the sheet's caption as its title) with the
// buttons IDOK, IDCANCEL, ID_APPLY_NOW and IDHELP (a wizard: ID_WIZBACK, ID_WIZNEXT,
// ID_WIZFINISH, IDCANCEL, IDHELP). Pages are children of the frame. A page answers a
// notification through its DWLP_MSGRESULT slot:
//   PSN_SETACTIVE     the page is shown; result 0 (or -1 to refuse, in a wizard the next page).
//   PSN_KILLACTIVE    the page is left (page change, OK); TRUE keeps it.
//   PSN_APPLY         OK or Apply; PSNRET_NOERROR, PSNRET_INVALID (the sheet shows this page
//                     and stays open), PSNRET_INVALID_NOCHANGEPAGE (stays open on the current
//                     page). Sent to every page made so far, in page order.
//   PSN_RESET         Cancel (after PSN_QUERYCANCEL to the current page: TRUE keeps it open).
//   PSN_HELP          the Help button.
//   PSN_WIZBACK/NEXT  a wizard's Back/Next: 0 goes to the neighbour, -1 stays, a template id
//                     (a resource id) goes to the page made from it.
//   PSN_WIZFINISH     a wizard's Finish: FALSE closes, TRUE (or a window) keeps it open.
#pragma once

#include <cstddef>

#include "win/windef.h"
#include "win/winuser.h"

struct DLGTEMPLATE;  // a dialog template in memory, as in a module's RT_DIALOG resource

DECLARE_PLAT_HANDLE(HPROPSHEETPAGE);

struct PROPSHEETPAGEW;
using LPPROPSHEETPAGEW = PROPSHEETPAGEW*;
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;

// Page callback (PSP_USECALLBACK): PSPCB_ADDREF when the handle is made, PSPCB_CREATE before
// the page's dialog is made (0 refuses the page), PSPCB_RELEASE when the handle is destroyed.
// `ppsp` is the page's own copy of its PROPSHEETPAGEW.
using LPFNPSPCALLBACKW = UINT (*)(HWND hwnd, UINT uMsg, LPPROPSHEETPAGEW ppsp);

// 104 bytes on a 64-bit build, every field at the platform's offset.
struct PROPSHEETPAGEW {
  DWORD dwSize;         // sizeof(PROPSHEETPAGEW); smaller records of earlier versions are accepted
  DWORD dwFlags;        // PSP_*
  HINSTANCE hInstance;  // the module holding the template (and the title/icon by id)
  union {
    LPCWSTR pszTemplate;           // template name or MAKEINTRESOURCEW(id)
    const DLGTEMPLATE* pResource;  // PSP_DLGINDIRECT
  };
  union {
    HICON hIcon;      // PSP_USEHICON
    LPCWSTR pszIcon;  // PSP_USEICONID
  };
  LPCWSTR pszTitle;  // PSP_USETITLE: text or MAKEINTRESOURCEW(string id)
  DLGPROC pfnDlgProc;
  LPARAM lParam;                 // free for the page; the page's WM_INITDIALOG gets the whole record
  LPFNPSPCALLBACKW pfnCallback;  // PSP_USECALLBACK
  UINT* pcRefParent;             // PSP_USEREFPARENT: counted up per live handle
  LPCWSTR pszHeaderTitle;        // PSP_USEHEADERTITLE (wizards)
  LPCWSTR pszHeaderSubTitle;     // PSP_USEHEADERSUBTITLE (wizards)
  HANDLE hActCtx;                // PSP_USEFUSIONCONTEXT
  union {
    HBITMAP hbmHeader;
    LPCWSTR pszbmHeader;
  };
};
static_assert(sizeof(PROPSHEETPAGEW) == 104, "PROPSHEETPAGEW is 104 bytes");
static_assert(offsetof(PROPSHEETPAGEW, pfnDlgProc) == 40 && offsetof(PROPSHEETPAGEW, lParam) == 48);

// The sizes of the earlier versions of the page record, accepted as dwSize.
#define PROPSHEETPAGEW_V1_SIZE 72u  // up to pcRefParent
#define PROPSHEETPAGEW_V2_SIZE 88u  // up to pszHeaderSubTitle
#define PROPSHEETPAGEW_V3_SIZE 96u  // up to hActCtx

#define PSP_DEFAULT 0x00000000u
#define PSP_DLGINDIRECT 0x00000001u
#define PSP_USEHICON 0x00000002u
#define PSP_USEICONID 0x00000004u
#define PSP_USETITLE 0x00000008u
#define PSP_RTLREADING 0x00000010u
#define PSP_HASHELP 0x00000020u
#define PSP_USEREFPARENT 0x00000040u
#define PSP_USECALLBACK 0x00000080u
#define PSP_PREMATURE 0x00000400u
#define PSP_HIDEHEADER 0x00000800u
#define PSP_USEHEADERTITLE 0x00001000u
#define PSP_USEHEADERSUBTITLE 0x00002000u
#define PSP_USEFUSIONCONTEXT 0x00004000u

#define PSPCB_ADDREF 0u
#define PSPCB_RELEASE 1u
#define PSPCB_CREATE 2u

// Sheet callback (PSH_USECALLBACK): PSCB_PRECREATE (lParam: the frame's template, may be
// null here), PSCB_INITIALIZED once the frame and its first page exist, PSCB_BUTTONPRESSED.
using PFNPROPSHEETCALLBACK = int (*)(HWND hwnd, UINT uMsg, LPARAM lParam);
#define PSCB_INITIALIZED 1u
#define PSCB_PRECREATE 2u
#define PSCB_BUTTONPRESSED 3u

// 96 bytes on a 64-bit build.
struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;        // PSH_*
  HWND hwndParent;      // the owner, disabled while the sheet runs
  HINSTANCE hInstance;  // module of the caption and icon ids
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;  // text or MAKEINTRESOURCEW(string id)
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;  // PSH_USEPSTARTPAGE: the title of the first page shown
  };
  union {
    LPCPROPSHEETPAGEW ppsp;  // PSH_PROPSHEETPAGE: nPages records, each dwSize bytes long
    HPROPSHEETPAGE* phpage;  // otherwise: nPages handles, owned by the sheet from now on
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  union {
    HBITMAP hbmWatermark;
    LPCWSTR pszbmWatermark;
  };
  HPALETTE hplWatermark;
  union {
    HBITMAP hbmHeader;
    LPCWSTR pszbmHeader;
  };
};
static_assert(sizeof(PROPSHEETHEADERW) == 96, "PROPSHEETHEADERW is 96 bytes");
using LPPROPSHEETHEADERW = PROPSHEETHEADERW*;
using LPCPROPSHEETHEADERW = const PROPSHEETHEADERW*;
#define PROPSHEETHEADERW_V1_SIZE 72u  // up to pfnCallback

#define PSH_DEFAULT 0x00000000u
#define PSH_PROPTITLE 0x00000001u
#define PSH_USEHICON 0x00000002u
#define PSH_USEICONID 0x00000004u
#define PSH_PROPSHEETPAGE 0x00000008u
#define PSH_WIZARDHASFINISH 0x00000010u
#define PSH_WIZARD 0x00000020u
#define PSH_USEPSTARTPAGE 0x00000040u
#define PSH_NOAPPLYNOW 0x00000080u
#define PSH_USECALLBACK 0x00000100u
#define PSH_HASHELP 0x00000200u
#define PSH_MODELESS 0x00000400u
#define PSH_RTLREADING 0x00000800u
#define PSH_WIZARDCONTEXTHELP 0x00001000u
#define PSH_AEROWIZARD 0x00004000u
#define PSH_WATERMARK 0x00008000u
#define PSH_USEHBMWATERMARK 0x00010000u
#define PSH_USEHPLWATERMARK 0x00020000u
#define PSH_STRETCHWATERMARK 0x00040000u
#define PSH_HEADER 0x00080000u
#define PSH_USEHBMHEADER 0x00100000u
#define PSH_USEPAGELANG 0x00200000u
#define PSH_WIZARD_LITE 0x00400000u
#define PSH_WIZARD97 0x01000000u
#define PSH_NOCONTEXTHELP 0x02000000u

#define MAXPROPPAGES 100

// A page handle from a page record (the record is copied, with dwSize bytes of it; the rest
// of a larger caller record is copied too, so a caller may append its own data). PSPCB_ADDREF
// goes to the callback. Null with ERROR_INVALID_PARAMETER for a null record or a dwSize
// below PROPSHEETPAGEW_V1_SIZE.
WINBASEAPI HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
// Destroys a handle not given to a sheet (a sheet destroys its own). PSPCB_RELEASE goes to
// the callback. FALSE for an unknown or already destroyed handle.
WINBASEAPI BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPage);
// Runs the sheet modally: 1 when the pages' changes were applied (OK, or Apply before a
// cancel), 0 when cancelled without an apply, ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM when a
// page asked for that (PSM_RESTARTWINDOWS / PSM_REBOOTSYSTEM) and the changes were applied,
// -1 when the sheet could not be made. With PSH_MODELESS: the frame window, shown, and the
// caller's loop runs it (PSM_GETCURRENTPAGEHWND is null once it has ended; destroy it then).
WINBASEAPI INT_PTR PropertySheetW(LPCPROPSHEETHEADERW lppsph);

#define ID_PSRESTARTWINDOWS 0x2
#define ID_PSREBOOTSYSTEM (ID_PSRESTARTWINDOWS | 0x1)

// Notifications to a page (WM_NOTIFY with a PSHNOTIFY; hdr.hwndFrom is the frame).
#define PSN_FIRST (0u - 200u)
#define PSN_LAST (0u - 299u)
#define PSN_SETACTIVE (PSN_FIRST - 0u)
#define PSN_KILLACTIVE (PSN_FIRST - 1u)
#define PSN_APPLY (PSN_FIRST - 2u)
#define PSN_RESET (PSN_FIRST - 3u)
#define PSN_HELP (PSN_FIRST - 5u)
#define PSN_WIZBACK (PSN_FIRST - 6u)
#define PSN_WIZNEXT (PSN_FIRST - 7u)
#define PSN_WIZFINISH (PSN_FIRST - 8u)
#define PSN_QUERYCANCEL (PSN_FIRST - 9u)
#define PSN_GETOBJECT (PSN_FIRST - 10u)
#define PSN_TRANSLATEACCELERATOR (PSN_FIRST - 12u)
#define PSN_QUERYINITIALFOCUS (PSN_FIRST - 13u)

// PSN_APPLY: lParam TRUE when the sheet closes (OK), FALSE for Apply. PSN_RESET: lParam TRUE
// when the sheet was closed by its close box rather than Cancel.
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};
using LPPSHNOTIFY = PSHNOTIFY*;

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2
#define PSNRET_MESSAGEHANDLED 3

// Messages to the frame (a page sends them to its parent).
#define PSM_SETCURSEL (WM_USER + 101)   // wParam index, lParam page handle (either)
#define PSM_REMOVEPAGE (WM_USER + 102)  // wParam index, lParam page handle (either)
#define PSM_ADDPAGE (WM_USER + 103)     // lParam page handle
#define PSM_CHANGED (WM_USER + 104)     // wParam the page: enables Apply
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_REBOOTSYSTEM (WM_USER + 106)
#define PSM_CANCELTOCLOSE (WM_USER + 107)  // Cancel disabled, OK reads "Close"
#define PSM_QUERYSIBLINGS (WM_USER + 108)  // PSM_QUERYSIBLINGS to each made page until one answers non-zero
#define PSM_UNCHANGED (WM_USER + 109)      // wParam the page: Apply disabled when no page is changed
#define PSM_APPLY (WM_USER + 110)          // as the Apply button; TRUE when every page accepted
#define PSM_SETTITLEW (WM_USER + 120)      // wParam PSH_PROPTITLE or 0, lParam text or string id
#define PSM_SETTITLE PSM_SETTITLEW
#define PSM_SETWIZBUTTONS (WM_USER + 112)   // lParam PSWIZB_*
#define PSM_PRESSBUTTON (WM_USER + 113)     // wParam PSBTN_*
#define PSM_SETCURSELID (WM_USER + 114)     // lParam a page's template id
#define PSM_SETFINISHTEXTW (WM_USER + 121)  // lParam the Finish button's text
#define PSM_SETFINISHTEXT PSM_SETFINISHTEXTW
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_INSERTPAGE (WM_USER + 119)  // wParam index or page handle to insert after, lParam page handle
#define PSM_HWNDTOINDEX (WM_USER + 129)
#define PSM_INDEXTOHWND (WM_USER + 130)
#define PSM_PAGETOINDEX (WM_USER + 131)
#define PSM_INDEXTOPAGE (WM_USER + 132)
#define PSM_IDTOINDEX (WM_USER + 133)
#define PSM_INDEXTOID (WM_USER + 134)
#define PSM_GETRESULT (WM_USER + 135)
#define PSM_RECALCPAGESIZES (WM_USER + 136)
#define PSM_SETNEXTTEXTW (WM_USER + 137)
#define PSM_SETNEXTTEXT PSM_SETNEXTTEXTW
#define PSM_SHOWWIZBUTTONS (WM_USER + 138)
#define PSM_ENABLEWIZBUTTONS (WM_USER + 139)

#define PSWIZB_BACK 0x00000001u
#define PSWIZB_NEXT 0x00000002u
#define PSWIZB_FINISH 0x00000004u
#define PSWIZB_DISABLEDFINISH 0x00000008u
#define PSWIZB_CANCEL 0x00000010u

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6
#define PSBTN_MAX 6

// Control ids of the frame's own children (IDOK, IDCANCEL and IDHELP besides).
#define ID_APPLY_NOW 0x3021
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
