// Finding a file among a printer driver's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

// Finds a file of the printer's driver: the first of the dependent files, then the data, help
// and configuration file, whose upper-cased full path contains the upper-cased `name` (at most
// 127 characters; a longer name finds nothing). The driver file itself is never matched.
// Writes the hit's upper-cased path into `path` (cut to `size_bytes` with its NUL) and returns
// 1; otherwise `path` is an empty text and the result 0. The buffer is zeroed first.
extern "C" BOOL FindDriverFile(HANDLE printer, LPCWSTR name, LPWSTR path, DWORD size_bytes);
// The files FindDriverFile finds for several names (each at most 259 characters, empty when
// not found), from one reading of the driver's files; each path as the driver lists it, not
// upper-cased, so that opening it needs no search for its spelling.
std::vector<std::u16string> FindDriverFilePaths(HANDLE printer, const std::vector<std::u16string_view>& names);
