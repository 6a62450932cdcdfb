// The registry: a tree of keys, each with named, typed values, under predefined roots.
// Functions return a LONG error code (ERROR_SUCCESS on success) and leave the thread's
// last-error value alone.
//
// Roots: HKEY_LOCAL_MACHINE (the machine), HKEY_USERS (one hive per user name),
// HKEY_CURRENT_USER (the hive of the user the calling thread stands for at the time of the
// call), HKEY_CLASSES_ROOT (HKEY_LOCAL_MACHINE\Software\Classes). Key and value names are
// compared without regard to case and keep the case they were first created with.
// Key paths use "\" between names; a value name may contain any character.
//
// Access: a handle carries the rights it was opened with; a call needing a right the handle
// lacks fails with ERROR_ACCESS_DENIED. Opening asks the key's permissions for the user:
// machine keys are writable by administrators and SYSTEM and readable by everyone; a user's
// hive belongs to that user (and administrators); plat::SetRegistryKeyAccess overrides both.
#pragma once

#include "accessrights.h"
#include "winerror.h"

using REGSAM = ACCESS_MASK;
using LSTATUS = LONG;
using PFILETIME = FILETIME*;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000000u))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000001u))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000002u))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000003u))))

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// Key rights.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_WOW64_RES 0x0300u
#define KEY_READ 0x00020019u   // READ_CONTROL | QUERY_VALUE | ENUMERATE_SUB_KEYS | NOTIFY
#define KEY_WRITE 0x00020006u  // READ_CONTROL | SET_VALUE | CREATE_SUB_KEY
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu  // STANDARD_RIGHTS_REQUIRED | the six key rights

// RegCreateKeyExW options and dispositions. Volatile keys are kept like the others (this
// machine is never restarted under them).
#define REG_OPTION_RESERVED 0x0u
#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_OPTION_CREATE_LINK 0x2u
#define REG_OPTION_BACKUP_RESTORE 0x4u
#define REG_OPTION_OPEN_LINK 0x8u
#define REG_CREATED_NEW_KEY 0x1u
#define REG_OPENED_EXISTING_KEY 0x2u

// Opens or creates `lpSubKey` (several missing levels are created) under `hKey`; `*lpdwDisposition`
// tells which happened. Making a key needs the user's KEY_CREATE_SUB_KEY right on its parent, and
// the handle's too when the parent is `hKey` itself.
WINBASEAPI LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                                LPDWORD lpdwDisposition);
// Opens an existing key; a null or empty `lpSubKey` opens `hKey` itself again. ERROR_FILE_NOT_FOUND
// when a level is missing; ERROR_ACCESS_DENIED when the user may not have `samDesired`.
WINBASEAPI LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Closing a predefined root succeeds and does nothing.
WINBASEAPI LONG RegCloseKey(HKEY hKey);

// Reads a value (null or empty name: the key's default value). With `lpData` null only the type
// and the size in bytes are returned; with a buffer smaller than the data, ERROR_MORE_DATA and the
// needed size in `*lpcbData`. Text comes back exactly as stored (terminators included when stored).
WINBASEAPI LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                 LPDWORD lpcbData);
// Writes a value of any type with `cbData` bytes; needs KEY_SET_VALUE.
WINBASEAPI LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                               DWORD cbData);
WINBASEAPI LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some); an empty `lpSubKey`
// deletes `hKey`'s own key. Handles still open on a deleted key then give ERROR_KEY_DELETED.
WINBASEAPI LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes `lpSubKey` with everything below it; with null `lpSubKey`, the values and subkeys of
// `hKey` (the key itself stays). All or nothing.
WINBASEAPI LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

// Subkeys in order of their upper-cased names; ERROR_NO_MORE_ITEMS past the last. `*lpcchName`
// is the buffer's size in characters and becomes the name's length without the NUL;
// ERROR_MORE_DATA when the name and its NUL do not fit.
WINBASEAPI LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                              LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
// Values in the order they were first created; sizes as RegEnumKeyExW (name) and
// RegQueryValueExW (data).
WINBASEAPI LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                              LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Counts and longest lengths (names in characters without the NUL, data in bytes).
WINBASEAPI LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                 LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                 LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                 PFILETIME lpftLastWriteTime);
// Every call is committed when it returns; kept for callers that flush.
WINBASEAPI LONG RegFlushKey(HKEY hKey);

// What a change notification watches: subkeys made or deleted, a key's class or kind, values
// set or deleted, permissions.
#define REG_NOTIFY_CHANGE_NAME 0x1u
#define REG_NOTIFY_CHANGE_ATTRIBUTES 0x2u
#define REG_NOTIFY_CHANGE_LAST_SET 0x4u
#define REG_NOTIFY_CHANGE_SECURITY 0x8u
#define REG_NOTIFY_THREAD_AGNOSTIC 0x10000000u
// Signals `hEvent` once at the first change of the filter's kinds to the key (and, with
// `bWatchSubtree`, to any key below it) made by any process of the system root, the key's own
// deletion included, and when the handle is closed; then the request is spent. Without
// `fAsynchronous` the call waits for that change itself. The handle needs KEY_NOTIFY. A value
// written again with the bytes it held is no change.
WINBASEAPI LONG RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent,
                                        BOOL fAsynchronous);

// ANSI forms: names and text data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) in the machine's ANSI
// code page, stored as the wide forms store them; sizes are those of the ANSI bytes.
WINBASEAPI LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                                LPDWORD lpdwDisposition);
WINBASEAPI LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
WINBASEAPI LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                 LPDWORD lpcbData);
WINBASEAPI LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                               DWORD cbData);
WINBASEAPI LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
WINBASEAPI LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
WINBASEAPI LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                              LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Sizes in ANSI bytes, as RegEnumKeyExW's in characters.
WINBASEAPI LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                              LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
