// Shell calls that open documents. Nothing is ever run: an accepted "open" is recorded for the
// tests (plat::automation::ShellOpens) and reported as done. Accepted are http and https
// addresses whose host is made of host-name characters, and files and folders that exist in
// the system root; anything else is ERROR_FILE_NOT_FOUND (SE_ERR_FNF).
#pragma once

#include "win/windef.h"
#include "win/winuser.h"

// Results of 32 or less are failures.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_DLLNOTFOUND 32
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31

// `lpOperation` null or "open" (any case); other verbs have no handler here (SE_ERR_NOASSOC,
// ERROR_NO_ASSOCIATION). A relative `lpFile` is taken in `lpDirectory` when one is given.
// Success returns a value above 32.
WINBASEAPI HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                   LPCWSTR lpDirectory, INT nShowCmd);

// The program that opens `lpFile` (relative names in `lpDirectory`) into `lpResult` (MAX_PATH
// characters): the file itself for a program (".exe"), else the program of the "open" command
// of its type (HKCR\.ext names the type, HKCR\<type>\shell\open\command its command line).
// SE_ERR_FNF for a missing file, SE_ERR_NOASSOC (empty result) when no program is associated;
// above 32 on success.
WINBASEAPI HINSTANCE FindExecutableW(LPCWSTR lpFile, LPCWSTR lpDirectory, LPWSTR lpResult);
