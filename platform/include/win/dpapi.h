// Per-user data protection: CryptProtectData / CryptUnprotectData.
//
// A protected blob can be unprotected only by the user who protected it (the effective user of
// the calling thread: a thread that impersonates a user protects and unprotects as that user),
// or, with CRYPTPROTECT_LOCAL_MACHINE, by any user of the machine. The data, and the
// description stored with it, are encrypted with AES-256-GCM under a random 256-bit key kept in
// the user's profile ("C:\Users\<user>\AppData\Roaming\Protect\userkey", owner-only) or in
// "C:\ProgramData\Protect\machinekey"; the key is made on first use. The optional entropy is
// not stored: it is authenticated, and the same entropy must be given to unprotect.
//
// Blob layout (version 1), all numbers little-endian:
//   0  4  magic "MPDB"
//   4  1  version (1)
//   5  1  scope (0 user, 1 machine)
//   6  2  reserved (0)
//   8 16  id of the key that protected it
//  24 12  random nonce
//  36  n  ciphertext of: u32 description size in bytes, description (UTF-16LE), data
//  36+n 16 authentication tag (over the header, the entropy and the ciphertext)
//
// Output memory (the blob's pbData, the description text) is allocated as LocalAlloc fixed
// memory; the caller frees it with LocalFree.
//
// Failures set the last error: ERROR_INVALID_PARAMETER for missing arguments or unknown flags,
// ERROR_INVALID_DATA for a blob that is not one of ours (too short, wrong magic or version),
// NTE_BAD_DATA when the blob does not authenticate (changed bytes, another user's blob, wrong
// entropy, no key), ERROR_NOT_ENOUGH_MEMORY, ERROR_ACCESS_DENIED / ERROR_CANTWRITE when the key
// cannot be stored.
#pragma once

#include "winerror.h"

struct CRYPTOAPI_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using DATA_BLOB = CRYPTOAPI_BLOB;
using PDATA_BLOB = CRYPTOAPI_BLOB*;
using CRYPT_INTEGER_BLOB = CRYPTOAPI_BLOB;

// Prompting is accepted and ignored: the layer has no interactive prompt to show.
struct CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
};
using PCRYPTPROTECT_PROMPTSTRUCT = CRYPTPROTECT_PROMPTSTRUCT*;

#define CRYPTPROTECT_PROMPT_ON_UNPROTECT 0x1u
#define CRYPTPROTECT_PROMPT_ON_PROTECT 0x2u

#define CRYPTPROTECT_UI_FORBIDDEN 0x1u
#define CRYPTPROTECT_LOCAL_MACHINE 0x4u
#define CRYPTPROTECT_CRED_SYNC 0x8u
#define CRYPTPROTECT_AUDIT 0x10u
#define CRYPTPROTECT_NO_RECOVERY 0x20u
#define CRYPTPROTECT_VERIFY_PROTECTION 0x40u
#define CRYPTPROTECT_CRED_REGENERATE 0x80u

// Protects `pDataIn` for the effective user (or the machine). `szDataDescr` (may be null) is
// kept with the data, encrypted, and handed back by CryptUnprotectData. `pvReserved` is ignored.
WINBASEAPI BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved,
                                 CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);

// Unprotects a blob made by CryptProtectData. `ppszDataDescr` (may be null) receives the
// description (empty when none was given). On failure nothing is written to the outputs.
WINBASEAPI BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy,
                                   PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                   DATA_BLOB* pDataOut);
