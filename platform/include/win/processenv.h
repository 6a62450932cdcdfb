// The process's environment variables (names without regard to case).
#pragma once

#include "winerror.h"

// The value's length without the NUL when it fits in `nSize` characters; otherwise the size
// needed with the NUL (buffer left alone). 0 with ERROR_ENVVAR_NOT_FOUND for an unknown name
// (an empty value gives 0 with last error 0).
WINBASEAPI DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
// A null value removes the variable.
WINBASEAPI BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
// Replaces "%NAME%" by the variable's value; an undefined variable stays as it is. Returns the
// characters of the result with the NUL; when that exceeds `nSize` nothing is written and the
// same number tells the size needed. 0 on failure.
WINBASEAPI DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
// The whole block, "NAME=value\0" entries and a final NUL, until FreeEnvironmentStringsW.
WINBASEAPI LPWSTR GetEnvironmentStringsW();
WINBASEAPI BOOL FreeEnvironmentStringsW(LPWSTR penv);
