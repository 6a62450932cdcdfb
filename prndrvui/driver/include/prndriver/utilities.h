// Shared driver utilities: finding the driver's own files and the per-user work folder, the
// registry write probe, the device-options file, the paused-printer warning, printer-data
// helpers, fonts and font substitutions, resource strings, the sheet-change report, the
// control-state snapshot and the watermark helpers.
//
// Internal operations report success as 1 and failure as 0 (or null) and raise nothing.
#pragma once

#include <cstdint>

#include "win/windef.h"

// Finds a file of the printer's driver: the first of the dependent files, then the data, help
// and configuration file, whose upper-cased full path contains the upper-cased `name` (at most
// 127 characters; a longer name finds nothing). The driver file itself is never matched.
// Writes the hit's upper-cased path into `path` (cut to `size_bytes` with its NUL) and returns
// 1; otherwise `path` is an empty text and the result 0. The buffer is zeroed first.
extern "C" BOOL FindDriverFile(HANDLE printer, LPCWSTR name, LPWSTR path, DWORD size_bytes);
