// Files and folders of the machine: opening with access and share modes that every open of
// the machine honours (in this process and in others), reading and writing, file pointers and
// sizes, deleting, copying and moving, folders, attributes, searches with wildcards, and the
// machine's well-known folders (temporary, Windows, system, current).
//
// Paths are Windows paths ("C:\Users\tester\x.txt", "\" or "/"), mapped into the system root
// with case-insensitive lookup (plat/sysroot.h). Every call sets the thread's last error on
// failure, with the platform's codes.
#pragma once

#include "accessrights.h"
#include "handleapi.h"
#include "winerror.h"

// Access rights of files and folders.
#define FILE_READ_DATA 0x0001u
#define FILE_LIST_DIRECTORY 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_ADD_FILE 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_EA 0x0008u
#define FILE_WRITE_EA 0x0010u
#define FILE_EXECUTE 0x0020u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define FILE_ALL_ACCESS 0x001F01FFu
#define FILE_GENERIC_READ 0x00120089u
#define FILE_GENERIC_WRITE 0x00120116u
#define FILE_GENERIC_EXECUTE 0x001200A0u

// Share modes: what later opens of the same file may do while this one is open.
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

// Creation dispositions.
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

// Attributes.
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800u
#define FILE_ATTRIBUTE_OFFLINE 0x00001000u
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000u
#define FILE_ATTRIBUTE_ENCRYPTED 0x00004000u

// Flags of CreateFileW (accepted; the ones with an effect here are noted).
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u   // adds DELETE access; the file goes with the last handle
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u  // needed to open a folder
#define FILE_FLAG_POSIX_SEMANTICS 0x01000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

// Move methods of SetFilePointer.
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

// Flags of MoveFileExW.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// Positional reads and writes: only Offset and OffsetHigh are used, the call completes at once.
struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    } s;
    PVOID Pointer;
  } u;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;
static_assert(sizeof(OVERLAPPED) == 32);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using PWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);

// The narrow form: names in the ANSI code page.
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);

using PLARGE_INTEGER = LARGE_INTEGER*;

// Opens or creates a file (or, with FILE_FLAG_BACKUP_SEMANTICS, a folder). A second open of the
// same file anywhere on the machine fails with ERROR_SHARING_VIOLATION when its access is not
// in the share mode of an open one, or an open one's access is not in its share mode. A file
// with the read-only attribute refuses write and delete access (ERROR_ACCESS_DENIED).
// CREATE_ALWAYS and OPEN_ALWAYS over an existing file succeed with last error
// ERROR_ALREADY_EXISTS; otherwise the last error is 0 on success. Failure: INVALID_HANDLE_VALUE.
WINBASEAPI HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                              DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reads at the file pointer (or at the OVERLAPPED offset). At the end of the file the result is
// TRUE with 0 bytes read (FALSE with ERROR_HANDLE_EOF for an OVERLAPPED read).
WINBASEAPI BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                         LPOVERLAPPED lpOverlapped);
WINBASEAPI BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                          LPOVERLAPPED lpOverlapped);
// Moves the file pointer. Without `lpDistanceToMoveHigh` the distance is a signed 32-bit value
// and the new position must fit in 32 bits. Returns the low part of the new position (the high
// part into *lpDistanceToMoveHigh), INVALID_SET_FILE_POINTER with the last error on failure
// (the last error is 0 on success, since the low part may equal INVALID_SET_FILE_POINTER).
WINBASEAPI DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
WINBASEAPI BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                 DWORD dwMoveMethod);
// Low part of the size (high part into *lpFileSizeHigh); INVALID_FILE_SIZE on failure.
WINBASEAPI DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
WINBASEAPI BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
// Cuts or extends the file at the file pointer.
WINBASEAPI BOOL SetEndOfFile(HANDLE hFile);
WINBASEAPI BOOL FlushFileBuffers(HANDLE hFile);

// Deletes a file; refused while an open of it does not share delete (ERROR_SHARING_VIOLATION)
// and for a read-only file (ERROR_ACCESS_DENIED).
WINBASEAPI BOOL DeleteFileW(LPCWSTR lpFileName);
// Copies contents and attributes. With bFailIfExists an existing target gives ERROR_FILE_EXISTS.
WINBASEAPI BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
// Renames a file or folder. An existing target needs MOVEFILE_REPLACE_EXISTING (else
// ERROR_ALREADY_EXISTS; a folder is never replaced); a move to another volume needs
// MOVEFILE_COPY_ALLOWED (else ERROR_NOT_SAME_DEVICE). MOVEFILE_DELAY_UNTIL_REBOOT is not
// supported (ERROR_NOT_SUPPORTED).
WINBASEAPI BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
WINBASEAPI BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);

WINBASEAPI BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Only an empty folder is removed (ERROR_DIR_NOT_EMPTY); a file gives ERROR_DIRECTORY.
WINBASEAPI BOOL RemoveDirectoryW(LPCWSTR lpPathName);

// Attributes: FILE_ATTRIBUTE_READONLY is the file's write permission; the others are kept in a
// side record of the folder. A file without attributes reads as FILE_ATTRIBUTE_NORMAL.
WINBASEAPI DWORD GetFileAttributesW(LPCWSTR lpFileName);
WINBASEAPI BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
WINBASEAPI BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);

// Searches a folder: the last component may hold "*" (any run) and "?" (one character, or none
// at the end of the name or before a dot); "*.*" also matches names without a dot; names match
// without regard to case. A folder other than a drive's root lists "." and "..". No match:
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND; the end of the list: ERROR_NO_MORE_FILES.
WINBASEAPI HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
WINBASEAPI BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
WINBASEAPI BOOL FindClose(HANDLE hFindFile);

// Folder calls that fill a caller's buffer return the length without the NUL, or, when the
// buffer is too small (or null), the size needed with the NUL and leave the buffer alone.

// The effective user's temporary folder, "C:\Users\<user>\AppData\Local\Temp\" (with the
// trailing "\"), or the folder a program set in TMP or TEMP.
WINBASEAPI DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// "<path>\<up to 3 prefix characters><hex number>.tmp". With uUnique 0 a free number is chosen
// and the file is created; otherwise the name is only formed. Returns the number used, 0 on
// failure (ERROR_DIRECTORY for a missing folder). The buffer holds MAX_PATH characters.
WINBASEAPI UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
WINBASEAPI UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
WINBASEAPI UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
WINBASEAPI DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
WINBASEAPI BOOL SetCurrentDirectoryW(LPCWSTR lpPathName);
// The full path of a name, without touching the disk; *lpFilePart points at its last
// component in the buffer (null when the path ends with a separator).
WINBASEAPI DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
// The short form of an existing path: the path itself (the volumes keep no short names).
// The length written, the size needed (terminator included) when it does not fit, or 0 for a
// path that does not exist.
WINBASEAPI DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer);
WINBASEAPI DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
