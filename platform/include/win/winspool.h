// The print spooler: printers, printer drivers and their files, ports, printer data.
//
// Printers live in the machine's spooler database ("<root>/spooler.db"), shared by every
// process of the machine; driver files live in the driver directory
// "C:\Windows\System32\spool\drivers\x64\3". A server name is null, empty, or "\\" followed
// by this computer's name: no other print server answers here.
//
// Network printers: printers of other print servers that the machine knows (put in place by
// the machine's installer, plat/testing/spooladmin.h), named "\\<server>\<printer>", with
// PRINTER_ATTRIBUTE_NETWORK, their server in pServerName and the port name the server gives.
// They open by that name and read like local printers; some are connections of the current
// user. They stand in for the domain's printers: PRINTER_ENUM_NETWORK and PRINTER_ENUM_REMOTE
// list all of them, at every level.
//
// Information calls fill the caller's buffer in one block: the structure (or the array of
// structures) first, then the texts and device modes its pointers point to. A null or too small
// buffer fails with ERROR_INSUFFICIENT_BUFFER and sets *pcbNeeded to the size needed; a null
// buffer with a non-zero size fails with ERROR_INVALID_USER_BUFFER. Failing calls that return
// BOOL or HANDLE set the thread's last error; the printer-data calls return the error instead.
#pragma once

#include "wingdi.h"
#include "accessrights.h"
#include "winerror.h"
#include "winreg.h"

// Access rights of printer and server handles. Administering (and PRINTER_ALL_ACCESS,
// SERVER_ALL_ACCESS, DELETE) is granted to administrators only; use and enumeration to anyone.
#define SERVER_ACCESS_ADMINISTER 0x00000001u
#define SERVER_ACCESS_ENUMERATE 0x00000002u
#define PRINTER_ACCESS_ADMINISTER 0x00000004u
#define PRINTER_ACCESS_USE 0x00000008u
#define PRINTER_ACCESS_MANAGE_LIMITED 0x00000040u
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
#define PRINTER_READ (STANDARD_RIGHTS_READ | PRINTER_ACCESS_USE)
#define PRINTER_WRITE (STANDARD_RIGHTS_WRITE | PRINTER_ACCESS_USE)
#define PRINTER_EXECUTE (STANDARD_RIGHTS_EXECUTE | PRINTER_ACCESS_USE)
#define SERVER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE)
#define SERVER_READ (STANDARD_RIGHTS_READ | SERVER_ACCESS_ENUMERATE)

// EnumPrintersW flags.
#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ENUM_FAVORITE 0x00000004u
#define PRINTER_ENUM_NAME 0x00000008u
#define PRINTER_ENUM_REMOTE 0x00000010u
#define PRINTER_ENUM_SHARED 0x00000020u
#define PRINTER_ENUM_NETWORK 0x00000040u
#define PRINTER_ENUM_EXPAND 0x00004000u
#define PRINTER_ENUM_CONTAINER 0x00008000u
#define PRINTER_ENUM_ICONMASK 0x00FF0000u
#define PRINTER_ENUM_ICON1 0x00010000u
#define PRINTER_ENUM_ICON8 0x00800000u

// PRINTER_INFO_2W::Attributes
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001u
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002u
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004u
#define PRINTER_ATTRIBUTE_SHARED 0x00000008u
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080u
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100u
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200u
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400u
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800u
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000u
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000u

// PRINTER_INFO_2W::Status
#define PRINTER_STATUS_PAUSED 0x00000001u
#define PRINTER_STATUS_ERROR 0x00000002u
#define PRINTER_STATUS_PENDING_DELETION 0x00000004u
#define PRINTER_STATUS_PAPER_JAM 0x00000008u
#define PRINTER_STATUS_PAPER_OUT 0x00000010u
#define PRINTER_STATUS_MANUAL_FEED 0x00000020u
#define PRINTER_STATUS_PAPER_PROBLEM 0x00000040u
#define PRINTER_STATUS_OFFLINE 0x00000080u
#define PRINTER_STATUS_IO_ACTIVE 0x00000100u
#define PRINTER_STATUS_BUSY 0x00000200u
#define PRINTER_STATUS_PRINTING 0x00000400u
#define PRINTER_STATUS_OUTPUT_BIN_FULL 0x00000800u
#define PRINTER_STATUS_NOT_AVAILABLE 0x00001000u
#define PRINTER_STATUS_WAITING 0x00002000u
#define PRINTER_STATUS_PROCESSING 0x00004000u
#define PRINTER_STATUS_INITIALIZING 0x00008000u
#define PRINTER_STATUS_WARMING_UP 0x00010000u
#define PRINTER_STATUS_TONER_LOW 0x00020000u
#define PRINTER_STATUS_NO_TONER 0x00040000u
#define PRINTER_STATUS_PAGE_PUNT 0x00080000u
#define PRINTER_STATUS_USER_INTERVENTION 0x00100000u
#define PRINTER_STATUS_OUT_OF_MEMORY 0x00200000u
#define PRINTER_STATUS_DOOR_OPEN 0x00400000u
#define PRINTER_STATUS_SERVER_UNKNOWN 0x00800000u
#define PRINTER_STATUS_POWER_SAVE 0x01000000u

// SetPrinterW commands.
#define PRINTER_CONTROL_PAUSE 1u
#define PRINTER_CONTROL_RESUME 2u
#define PRINTER_CONTROL_PURGE 3u
#define PRINTER_CONTROL_SET_STATUS 4u

// PORT_INFO_2W::fPortType
#define PORT_TYPE_WRITE 0x0001u
#define PORT_TYPE_READ 0x0002u
#define PORT_TYPE_REDIRECTED 0x0004u
#define PORT_TYPE_NET_ATTACHED 0x0008u

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  ACCESS_MASK DesiredAccess;
};
using PPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;

struct PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;  // "<name>,<driver>,<location>"
  LPWSTR pName;
  LPWSTR pComment;
};
using PPRINTER_INFO_1W = PRINTER_INFO_1W*;
using LPPRINTER_INFO_1W = PRINTER_INFO_1W*;

struct PRINTER_INFO_2W {
  LPWSTR pServerName;  // null for the local machine unless opened as "\\<computer>\<name>"
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;  // the printer's device mode (public and private part), or null
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
using PPRINTER_INFO_2W = PRINTER_INFO_2W*;
using LPPRINTER_INFO_2W = PRINTER_INFO_2W*;

struct PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
};
using PPRINTER_INFO_4W = PRINTER_INFO_4W*;
using LPPRINTER_INFO_4W = PRINTER_INFO_4W*;

struct DRIVER_INFO_1W {
  LPWSTR pName;
};

struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
};
using PDRIVER_INFO_2W = DRIVER_INFO_2W*;
using LPDRIVER_INFO_2W = DRIVER_INFO_2W*;

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;  // full paths in the driver directory
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // NUL-separated full paths, ended by an empty one
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};
using PDRIVER_INFO_3W = DRIVER_INFO_3W*;
using LPDRIVER_INFO_3W = DRIVER_INFO_3W*;

struct PORT_INFO_1W {
  LPWSTR pName;
};
using PPORT_INFO_1W = PORT_INFO_1W*;

struct PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
};
using PPORT_INFO_2W = PORT_INFO_2W*;

static_assert(sizeof(PRINTER_DEFAULTSW) == 24);
static_assert(sizeof(PRINTER_INFO_1W) == 32);
static_assert(sizeof(PRINTER_INFO_2W) == 136);
static_assert(sizeof(PRINTER_INFO_4W) == 24);
static_assert(sizeof(DRIVER_INFO_2W) == 48);
static_assert(sizeof(DRIVER_INFO_3W) == 80);
static_assert(sizeof(PORT_INFO_2W) == 32);

// Opens the printer `pPrinterName` ("name" or "\\<this computer>\name"), or the local print
// server for a null or empty name or "\\<this computer>". `pDefault` may be null (use access).
// Unknown printers fail with ERROR_INVALID_PRINTER_NAME; administering access asked by a user
// who is not an administrator fails with ERROR_ACCESS_DENIED.
WINBASEAPI BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
WINBASEAPI BOOL ClosePrinter(HANDLE hPrinter);

// Levels 1, 2 and 4.
WINBASEAPI BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2 changes name, port, driver, device mode (kept when null), texts (kept when null),
// attributes, priorities and times; the Status field is not written by level 2. Commands
// (with level 0): PRINTER_CONTROL_PAUSE, _RESUME, _PURGE, and _SET_STATUS with pPrinter
// pointing to the new status DWORD. Needs administering access.
WINBASEAPI BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);

// Adds a printer (level 2: name, port and driver required); returns a handle with all access.
WINBASEAPI HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
// Deletes the printer and its data; the handle stays open until ClosePrinter. Needs DELETE.
WINBASEAPI BOOL DeletePrinter(HANDLE hPrinter);

// Level 2 or 3 driver information of the printer's driver, for `pEnvironment` (null: the
// current environment, "Windows x64").
WINBASEAPI BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                  LPDWORD pcbNeeded);
// Level 1: the environment's driver folder "C:\Windows\System32\spool\drivers\x64"; the files
// of installed (version 3) drivers are in its subfolder "3".
WINBASEAPI BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                           DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 1, 2 and 3; `pEnvironment` null (current) or "all".
WINBASEAPI BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                    LPDWORD pcbNeeded, LPDWORD pcReturned);
// Installs a driver (levels 2 and 3, version 3, current environment) whose files are already in
// the driver directory; paths are taken by their file names. Missing files fail with
// ERROR_FILE_NOT_FOUND. Administrators only.
WINBASEAPI BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
// Removes a driver no printer uses (else ERROR_PRINTER_DRIVER_IN_USE); its files stay.
WINBASEAPI BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName);

// Local printers for PRINTER_ENUM_LOCAL or PRINTER_ENUM_NAME (with a null or local name), then
// the current user's connections for PRINTER_ENUM_CONNECTIONS, then the other network printers
// for PRINTER_ENUM_NETWORK or PRINTER_ENUM_REMOTE; each printer once, and only the shared ones
// with PRINTER_ENUM_SHARED. Levels 1, 2 and 4.
WINBASEAPI BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                              LPDWORD pcbNeeded, LPDWORD pcReturned);
// Levels 1 and 2.
WINBASEAPI BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                           LPDWORD pcReturned);

// Printer data: values under keys of the printer; the plain calls use the key
// "PrinterDriverData". Names are compared without regard to case. Reads: a missing value gives
// ERROR_FILE_NOT_FOUND with *pcbNeeded 0; a buffer smaller than the value gives ERROR_MORE_DATA
// with *pcbNeeded and *pType set. Writes and deletes need administering access.
WINBASEAPI DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                 LPDWORD pcbNeeded);
WINBASEAPI DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                   DWORD nSize, LPDWORD pcbNeeded);
WINBASEAPI DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
WINBASEAPI DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                                   DWORD cbData);
WINBASEAPI DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);
WINBASEAPI DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);
// The value at `dwIndex` of "PrinterDriverData" (in the order the values were created).
// With both sizes 0, returns the largest name size and data size of all values. Sizes in bytes,
// the name's with its NUL. Past the last value: ERROR_NO_MORE_ITEMS.
WINBASEAPI DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                  LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData);

// ---------------------------------------------------------------------------------------------
// ANSI forms: the wide calls underneath, every text in the machine's ANSI code page. Records
// have the same layout with LPSTR texts and are laid out in the caller's buffer the same way;
// sizes are those of the ANSI records. A device mode is given as DEVMODEA.

struct PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  LPDEVMODEA pDevMode;
  ACCESS_MASK DesiredAccess;
};
using PPRINTER_DEFAULTSA = PRINTER_DEFAULTSA*;
using LPPRINTER_DEFAULTSA = PRINTER_DEFAULTSA*;

struct PRINTER_INFO_1A {
  DWORD Flags;
  LPSTR pDescription;
  LPSTR pName;
  LPSTR pComment;
};
using PPRINTER_INFO_1A = PRINTER_INFO_1A*;
using LPPRINTER_INFO_1A = PRINTER_INFO_1A*;

struct PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  LPDEVMODEA pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
using PPRINTER_INFO_2A = PRINTER_INFO_2A*;
using LPPRINTER_INFO_2A = PRINTER_INFO_2A*;

struct PRINTER_INFO_4A {
  LPSTR pPrinterName;
  LPSTR pServerName;
  DWORD Attributes;
};
using PPRINTER_INFO_4A = PRINTER_INFO_4A*;
using LPPRINTER_INFO_4A = PRINTER_INFO_4A*;

struct DRIVER_INFO_1A {
  LPSTR pName;
};

struct DRIVER_INFO_2A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
};
using PDRIVER_INFO_2A = DRIVER_INFO_2A*;
using LPDRIVER_INFO_2A = DRIVER_INFO_2A*;

struct DRIVER_INFO_3A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles;
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
};
using PDRIVER_INFO_3A = DRIVER_INFO_3A*;
using LPDRIVER_INFO_3A = DRIVER_INFO_3A*;

static_assert(sizeof(PRINTER_DEFAULTSA) == 24);
static_assert(sizeof(PRINTER_INFO_1A) == 32);
static_assert(sizeof(PRINTER_INFO_2A) == 136);
static_assert(sizeof(PRINTER_INFO_4A) == 24);
static_assert(sizeof(DRIVER_INFO_2A) == 48);
static_assert(sizeof(DRIVER_INFO_3A) == 80);

// As OpenPrinterW; the defaults' data type and access are passed on.
WINBASEAPI BOOL OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault);
// Levels 1, 2 and 4.
WINBASEAPI BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
WINBASEAPI BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                              LPDWORD pcReturned);
// Levels 1, 2 and 3.
WINBASEAPI BOOL GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                  LPDWORD pcbNeeded);
// Text data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) is given in ANSI and sized in ANSI bytes;
// other types pass unchanged.
WINBASEAPI DWORD GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                 LPDWORD pcbNeeded);
WINBASEAPI DWORD GetPrinterDataExA(HANDLE hPrinter, LPCSTR pKeyName, LPCSTR pValueName, LPDWORD pType, LPBYTE pData,
                                   DWORD nSize, LPDWORD pcbNeeded);
