// The common property-sheet service: runs a sheet whose pages a caller-supplied procedure
// (a printer driver's DrvDocumentPropertySheets / DrvDevicePropertySheets) adds through the
// service callback, as the print spooler does.
//
// CommonPropertySheetUIW calls the procedure with, in order:
//   PROPSHEETUI_REASON_INIT             lParamInit = the caller's lParam; the procedure adds
//                                       its pages with pfnComPropSheet(hComPropSheet,
//                                       CPSFUNC_ADD_PROPSHEETPAGEW, (LPARAM)&page, 0) and
//                                       returns > 0 (0 or less: no sheet).
//   PROPSHEETUI_REASON_GET_INFO_HEADER  lParam = PROPSHEETUI_INFO_HEADER*, preset with the
//                                       owner window; the procedure may set title and flags.
//   (the sheet runs)
//   PROPSHEETUI_REASON_SET_RESULT       after each apply that every page accepted (OK, Apply),
//                                       lParam = SETRESULT_INFO* with Result CPSUI_OK.
//   PROPSHEETUI_REASON_DESTROY          always once INIT ran (also after a failed INIT, so a
//                                       half-made sheet is freed); lParam TRUE when the
//                                       sheet's changes were accepted.
// The same PROPSHEETUI_INFO record is passed every time, so UserData set at INIT is kept.
#pragma once

#include "win/prsht.h"
#include "win/windef.h"

struct PROPSHEETUI_INFO;
using PPROPSHEETUI_INFO = PROPSHEETUI_INFO*;

// The service callback: `Function` is CPSFUNC_*; the meaning of lParam1/lParam2 is given
// with each function. A handle that is not a live sheet of the service gives 0.
using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);
using PFNPROPSHEETUI = LONG (*)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

// 48 bytes on a 64-bit build.
struct PROPSHEETUI_INFO {
  WORD cbSize;   // sizeof(PROPSHEETUI_INFO)
  WORD Version;  // PROPSHEETUI_INFO_VERSION
  WORD Flags;    // PSUIINFO_*
  WORD Reason;   // PROPSHEETUI_REASON_*
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;  // the procedure's own
  ULONG_PTR Result;    // the procedure's result, handed back through CommonPropertySheetUIW
};
static_assert(sizeof(PROPSHEETUI_INFO) == 48, "PROPSHEETUI_INFO is 48 bytes");

#define PROPSHEETUI_INFO_VERSION 0x0100
#define PSUIINFO_UNICODE 0x0001

#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3
#define PROPSHEETUI_REASON_GET_ICON 4
#define PROPSHEETUI_REASON_BEFORE_INIT 5
#define MAX_PROPSHEETUI_REASON_INDEX 5

// 40 bytes on a 64-bit build.
struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;      // PSUIHDRF_*
  LPCWSTR pTitle;  // the sheet's caption (or a string id of hInst)
  HWND hWndParent;
  HINSTANCE hInst;
  union {
    HICON hIcon;
    ULONG_PTR IconID;
  };
};
static_assert(sizeof(PROPSHEETUI_INFO_HEADER) == 40, "PROPSHEETUI_INFO_HEADER is 40 bytes");
using PPROPSHEETUI_INFO_HEADER = PROPSHEETUI_INFO_HEADER*;

#define PSUIHDRF_OBSOLETE 0x0001
#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004
#define PSUIHDRF_USEHICON 0x0008
#define PSUIHDRF_DEFTITLE 0x0010
#define PSUIHDRF_EXACT_PTITLE 0x0020

// 24 bytes on a 64-bit build.
struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;  // the sheet's hComPropSheet
  LRESULT Result;     // CPSUI_*
};
static_assert(sizeof(SETRESULT_INFO) == 24, "SETRESULT_INFO is 24 bytes");
using PSETRESULT_INFO = SETRESULT_INFO*;

// Service functions (pfnComPropSheet).
#define CPSFUNC_ADD_HPROPSHEETPAGE 0  // lParam1 HPROPSHEETPAGE (the sheet owns it): the handle, 0 on failure
#define CPSFUNC_ADD_PROPSHEETPAGEW 1  // lParam1 PROPSHEETPAGEW*: a new page handle, 0 on failure
#define CPSFUNC_ADD_PCOMPROPSHEETUIA 2
#define CPSFUNC_ADD_PCOMPROPSHEETUIW 3
#define CPSFUNC_ADD_PFNPROPSHEETUIA 4
#define CPSFUNC_ADD_PFNPROPSHEETUIW 5
#define CPSFUNC_DELETE_HCOMPROPSHEET 6  // lParam1 a page handle of this sheet: 1, 0 when unknown
#define CPSFUNC_SET_HSTARTPAGE 7        // lParam1 a page handle of this sheet: the first page shown
#define CPSFUNC_GET_PAGECOUNT 8         // the number of pages added so far
#define CPSFUNC_SET_RESULT 9            // lParam1 handle, lParam2 CPSUI_*: the sheet's result
#define CPSFUNC_GET_HPSUIPAGES 10
#define CPSFUNC_LOAD_CPSUI_STRINGA 11
#define CPSFUNC_LOAD_CPSUI_STRINGW 12
#define CPSFUNC_LOAD_CPSUI_ICON 13
#define CPSFUNC_GET_PFNPROPSHEETUI_ICON 14
#define CPSFUNC_ADD_PROPSHEETPAGEA 15
#define CPSFUNC_INSERT_PSUIPAGEA 16
#define CPSFUNC_INSERT_PSUIPAGEW 17
#define CPSFUNC_SET_PSUIPAGE_TITLEA 18
#define CPSFUNC_SET_PSUIPAGE_TITLEW 19
#define CPSFUNC_SET_PSUIPAGE_ICON 20
#define CPSFUNC_SET_DATABLOCK 21
#define CPSFUNC_QUERY_DATABLOCK 22
#define CPSFUNC_SET_DMPUB_HIDEBITS 23
#define CPSFUNC_IGNORE_CPSUI_PSN_APPLY 24
#define CPSFUNC_DO_APPLY_CPSUI 25
#define CPSFUNC_SET_FUSION_CONTEXT 26
#define MAX_CPSFUNC_INDEX 26

// Results of the sheet.
#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define CPSUI_RESTARTWINDOWS 2
#define CPSUI_REBOOTSYSTEM 3

// Failures of CommonPropertySheetUIW.
#define ERR_CPSUI_GETLASTERROR (-1)
#define ERR_CPSUI_ALLOCMEM_FAILED (-2)
#define ERR_CPSUI_INVALID_PDATA (-3)
#define ERR_CPSUI_INVALID_LPARAM (-4)
#define ERR_CPSUI_NULL_HINST (-5)
#define ERR_CPSUI_NULL_CALLERNAME (-6)
#define ERR_CPSUI_NULL_OPTITEMNAME (-7)
#define ERR_CPSUI_NO_PROPSHEETPAGE (-8)
#define ERR_CPSUI_TOO_MANY_PROPSHEETPAGES (-9)
#define ERR_CPSUI_CREATEPROPPAGE_FAILED (-10)

// Runs the sheet of `pfnPropSheetUI` modally over `hWndOwner` (see above). Returns the
// sheet's result (CPSUI_OK when the changes were accepted, CPSUI_CANCEL, or the result a
// page set with CPSFUNC_SET_RESULT / PSM_RESTARTWINDOWS / PSM_REBOOTSYSTEM), or an ERR_CPSUI_*
// value: ERR_CPSUI_GETLASTERROR when INIT failed, ERR_CPSUI_NO_PROPSHEETPAGE when no page was
// added. `pResult` (may be null) receives the procedure's Result field at the end.
WINBASEAPI LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult);
