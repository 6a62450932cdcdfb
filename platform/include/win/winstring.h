// The platform's string calls over UTF-16 (WCHAR) and ANSI text, and its small formatter.
#pragma once

#include <cstdarg>

#include "winerror.h"

// Length in characters without the terminator; 0 for a null pointer.
WINBASEAPI int lstrlenW(LPCWSTR lpString);
WINBASEAPI int lstrlenA(LPCSTR lpString);
// Copies with the terminator; null for a null argument.
WINBASEAPI LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// Copies at most iMaxLength - 1 characters and always terminates (when iMaxLength > 0).
WINBASEAPI LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
WINBASEAPI LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
WINBASEAPI LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2);
// -1, 0 or 1. lstrcmp orders as the platform's word sort does for letters: case-insensitively
// first, then a lower-case letter before its upper-case form. lstrcmpi ignores case. A null
// text sorts before every other.
WINBASEAPI int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
WINBASEAPI int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// In place; a "pointer" below 0x10000 is one character, and the converted character is
// returned in the same form.
WINBASEAPI LPWSTR CharUpperW(LPWSTR lpsz);
WINBASEAPI LPWSTR CharLowerW(LPWSTR lpsz);
WINBASEAPI DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
WINBASEAPI DWORD CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
// The next character; at the terminator the terminator itself.
WINBASEAPI LPWSTR CharNextW(LPCWSTR lpsz);
WINBASEAPI LPWSTR CharPrevW(LPCWSTR lpszStart, LPCWSTR lpszCurrent);
// Double-byte aware over the ANSI code page.
WINBASEAPI LPSTR CharNextA(LPCSTR lpsz);

// The platform's formatter: %[-][0][#][width][.precision][h|l|I64]type with types c C d i u x X
// s S and %%; in the W form %s and %ls are UTF-16, %S and %hs ANSI (and the reverse in the A
// form); a null text prints "(null)". Writes at most 1024 characters with the terminator and
// returns the characters written without it. No floating point, as on the platform.
WINBASEAPI int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
WINBASEAPI int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
WINBASEAPI int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
WINBASEAPI int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
