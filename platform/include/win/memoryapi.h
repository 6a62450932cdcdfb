// Global, local and heap memory. Every block lives in the one platform library, so a block one
// library allocates another may free. Handles and pointers are checked: a bogus or already
// freed one fails with the platform's error and is returned, never freed twice.
#pragma once

#include "winerror.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_INVALID_HANDLE 0x8000u

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LMEM_MODIFY 0x0080u
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LMEM_INVALID_HANDLE 0x8000u

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u

// GMEM_FIXED: the handle is the pointer. GMEM_MOVEABLE: a handle that GlobalLock turns into
// the pointer (lock count up to 255). ERROR_NOT_ENOUGH_MEMORY when it cannot be had.
WINBASEAPI HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
WINBASEAPI HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
WINBASEAPI LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE with NO_ERROR when the count reaches 0, with
// ERROR_NOT_LOCKED when it was not locked.
WINBASEAPI BOOL GlobalUnlock(HGLOBAL hMem);
WINBASEAPI SIZE_T GlobalSize(HGLOBAL hMem);
WINBASEAPI UINT GlobalFlags(HGLOBAL hMem);
// The handle of a block from its pointer.
WINBASEAPI HGLOBAL GlobalHandle(LPCVOID pMem);
// Null on success; the handle itself, with ERROR_INVALID_HANDLE, when it is not a live block.
WINBASEAPI HGLOBAL GlobalFree(HGLOBAL hMem);

WINBASEAPI HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
WINBASEAPI HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
WINBASEAPI LPVOID LocalLock(HLOCAL hMem);
WINBASEAPI BOOL LocalUnlock(HLOCAL hMem);
WINBASEAPI SIZE_T LocalSize(HLOCAL hMem);
WINBASEAPI HLOCAL LocalHandle(LPCVOID pMem);
WINBASEAPI HLOCAL LocalFree(HLOCAL hMem);

WINBASEAPI HANDLE GetProcessHeap();
WINBASEAPI HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
// Frees every block still allocated in the heap. The process heap cannot be destroyed.
WINBASEAPI BOOL HeapDestroy(HANDLE hHeap);
WINBASEAPI LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
WINBASEAPI LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
// FALSE with ERROR_INVALID_PARAMETER for a pointer that is not a live block of that heap.
WINBASEAPI BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// (SIZE_T)-1 for a pointer that is not a live block of that heap.
WINBASEAPI SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
