// Libraries loaded by name: each deliverable is an ELF shared object installed under its
// Windows file name ("C:\Windows\System32\mfpquery.dll"); the layer's system libraries
// ("USERENV.DLL", "IPHLPAPI.DLL", ...) are built-in modules (the loader's builtin_modules.h).
#pragma once

#include "winerror.h"

using FARPROC = void (*)();

// Reasons passed to a library's entry `DllMain(HINSTANCE, DWORD reason, LPVOID)`.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// LoadLibraryExW flags. DONT_RESOLVE_DLL_REFERENCES loads without calling the entry; the
// data-file and image-resource forms read the file's resources without running any of its
// code (GetProcAddress then fails); the search-path flags are accepted.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

// A full Windows path, or a bare name searched in: the program's folder, the system
// directory, the Windows directory, the current directory, then the folders of PATH. A name
// without extension gets ".dll". Reference-counted: one module handle per loaded file; the
// entry sees DLL_PROCESS_ATTACH on the first load (FALSE fails the load with
// ERROR_DLL_INIT_FAILED) and DLL_PROCESS_DETACH on the last FreeLibrary.
// Errors: ERROR_MOD_NOT_FOUND (missing file or dependency), ERROR_BAD_EXE_FORMAT (not a
// shared object of this machine), ERROR_PROC_NOT_FOUND (unresolved symbol).
WINBASEAPI HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
WINBASEAPI HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
WINBASEAPI HMODULE LoadLibraryA(LPCSTR lpLibFileName);
WINBASEAPI HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
WINBASEAPI BOOL FreeLibrary(HMODULE hLibModule);

// An export of the module itself (never one of its dependencies) by name, or by ordinal
// (MAKEINTRESOURCEA(n)) where the library declares ordinals with PLAT_ORDINALS. A decorated
// name "_Name@16" that is absent finds the plain "Name". Missing: null, ERROR_PROC_NOT_FOUND.
WINBASEAPI FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// A loaded module by name or path (no reference taken); null name: the program.
WINBASEAPI HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
WINBASEAPI HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// The Windows path the module was loaded from (the program: its Windows path, for the
// layer's programs "C:\Windows\System32\<name>.exe"). A short buffer gets the truncated,
// NUL-terminated path; the result is then nSize with ERROR_INSUFFICIENT_BUFFER.
WINBASEAPI DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
WINBASEAPI DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// Thread attach and detach are never delivered; this only checks the handle.
WINBASEAPI BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

// Export ordinals of a library: one table per shared object, read by GetProcAddress.
//   PLAT_ORDINALS({1, "fnExportSharedLibrary"}, {2, "fnSHLIBGetLoadLibrary"});
// Each name must be an export of the same library.
struct PLAT_ORDINAL_EXPORT {
  WORD ordinal;
  const char* name;
};
#define PLAT_ORDINAL_TABLE_SYMBOL "mfp_ordinal_exports"
#define PLAT_ORDINALS(...)                                \
  extern "C" __attribute__((visibility("default"), used)) \
  const PLAT_ORDINAL_EXPORT mfp_ordinal_exports[] = {__VA_ARGS__, {0, nullptr}}
