// The user-profile library ("USERENV.DLL"): the profile folder of the user a token stands for.
#pragma once

#include "winerror.h"

// Fills `lpProfileDir` with "C:\Users\<user>" (the system account's:
// "C:\Windows\system32\config\systemprofile"), made on first use; with a too-small buffer
// (or null) fails with ERROR_INSUFFICIENT_BUFFER and sets `*lpcchSize` to the characters
// needed, NUL included.
WINBASEAPI BOOL GetUserProfileDirectoryW(HANDLE hToken, LPWSTR lpProfileDir, LPDWORD lpcchSize);
