// Settings files ("INI" files): "[section]" lines followed by "key=value" lines. Section and key
// names match without regard to case. A file name without a folder is taken from the Windows
// folder ("C:\Windows\<name>"). A file that starts with the UTF-16 byte-order mark is read and
// written as UTF-16LE, any other as the ANSI code page; a file keeps its form when written.
// Lines starting with ';' are comments.
#pragma once

#include "winerror.h"

// With a section and a key: the key's value (blanks around it removed, one pair of enclosing
// quotes dropped), else `lpDefault` (trailing blanks removed; null = ""). Returns the
// characters copied without the NUL; a value that does not fit is cut to nSize - 1 characters
// (result nSize - 1, last error ERROR_MORE_DATA). With a null section: the names of every
// section; with a null key: the keys of the section; each name ends with a NUL and the list
// with another; a list that does not fit is cut and ends with two NULs (result nSize - 2).
// The last error is ERROR_FILE_NOT_FOUND when the default was taken.
WINBASEAPI DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                          LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
// The value read as a number (decimal, or hexadecimal after "0x"; a sign allowed; reading stops
// at the first other character; no digit gives 0), or `nDefault` when the key is missing.
WINBASEAPI UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
// Sets a key (creating the file and the section as needed); a null key removes the section, a
// null value removes the key. Texts holding a line break, a key holding '=' or starting with
// '[' or ';', and a section name holding ']' are refused (ERROR_INVALID_PARAMETER): they could
// not be read back and would change the lines around them.
WINBASEAPI BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);
// Every section name, as GetPrivateProfileStringW with a null section.
WINBASEAPI DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
// Every "key=value" line of a section, each ending with a NUL, the list with another; a list
// that does not fit is cut and ends with two NULs (result nSize - 2).
WINBASEAPI DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);

// The same calls on the machine's "C:\Windows\win.ini".
WINBASEAPI DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                   DWORD nSize);
WINBASEAPI UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault);
WINBASEAPI BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString);
