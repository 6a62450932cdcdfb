// Facts of the machine and of the user: computer name, user name, the network user name and
// the version of the system.
#pragma once

#include "winerror.h"

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

// The machine setting ComputerName (at most 15 characters). *nSize is the buffer's size in
// characters; on success the length without the terminator; ERROR_BUFFER_OVERFLOW with the
// size needed (terminator included) when short.
WINBASEAPI BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
WINBASEAPI BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
// The user the calling thread stands for (the impersonated one when impersonating). On
// success *pcbBuffer is the length with the terminator; ERROR_INSUFFICIENT_BUFFER with it
// when short.
WINBASEAPI BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
WINBASEAPI BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
// The network provider's user name: lpName null (or empty) is the current user. Returns
// NO_ERROR, ERROR_MORE_DATA (with the size needed, terminator included), ERROR_NOT_CONNECTED
// for a name that is not a connection, ERROR_INVALID_PARAMETER.
WINBASEAPI DWORD WNetGetUserW(LPCWSTR lpName, LPWSTR lpUserName, LPDWORD lpnLength);

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
static_assert(sizeof(OSVERSIONINFOA) == 148);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1

// 10.0 (build 19045) on the NT platform unless the machine settings OSVersion
// ("major.minor.build") and OSPlatformId say otherwise. GetVersion packs major (low byte),
// minor and, for NT, the build in the high word; a 9x platform sets the top bit.
WINBASEAPI DWORD GetVersion();
// dwOSVersionInfoSize must be the size of OSVERSIONINFOW or OSVERSIONINFOEXW, else
// ERROR_INSUFFICIENT_BUFFER.
WINBASEAPI BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
WINBASEAPI BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
