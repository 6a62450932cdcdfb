// The printer driver user-interface interface: the records the spooler hands a driver's
// property-sheet, document-properties and print-query entry points, and the capability codes
// of DrvDeviceCapabilities.
#pragma once

#include <cstddef>

#include "win/windef.h"
#include "win/wingdi.h"

// The lParamInit of a document sheet and the argument of the document-properties call.
// 48 bytes on a 64-bit build.
struct DOCUMENTPROPERTYHEADER {
  WORD cbSize;  // sizeof(DOCUMENTPROPERTYHEADER)
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;  // in: the output buffer's size; out: the size the driver needs
  DWORD fMode;  // DM_*
};
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 48, "DOCUMENTPROPERTYHEADER is 48 bytes");
static_assert(offsetof(DOCUMENTPROPERTYHEADER, cbOut) == 40);
using PDOCUMENTPROPERTYHEADER = DOCUMENTPROPERTYHEADER*;

// The lParamInit of a device sheet. 24 bytes on a 64-bit build.
struct DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;  // DPS_NOPERMISSION
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
};
static_assert(sizeof(DEVICEPROPERTYHEADER) == 24, "DEVICEPROPERTYHEADER is 24 bytes");
using PDEVICEPROPERTYHEADER = DEVICEPROPERTYHEADER*;
#define DPS_NOPERMISSION 0x0001

// The argument of DevQueryPrintEx. 40 bytes on a 64-bit build.
struct DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
};
static_assert(sizeof(DEVQUERYPRINT_INFO) == 40, "DEVQUERYPRINT_INFO is 40 bytes");
using PDEVQUERYPRINT_INFO = DEVQUERYPRINT_INFO*;

// Capabilities of DrvDeviceCapabilities (and DeviceCapabilities).
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35

// DC_PRINTRATEUNIT answers.
#define PRINTRATEUNIT_PPM 1
#define PRINTRATEUNIT_CPS 2
#define PRINTRATEUNIT_LPM 3
#define PRINTRATEUNIT_IPM 4

// DC_TRUETYPE bits.
#define DCTT_BITMAP 0x0000001
#define DCTT_DOWNLOAD 0x0000002
#define DCTT_SUBDEV 0x0000004
#define DCTT_DOWNLOAD_OUTLINE 0x0000008
