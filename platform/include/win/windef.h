// Basic types of the platform interface, with the platform's sizes: LONG, BOOL and DWORD are
// 32-bit, WCHAR is a UTF-16 unit (char16_t), pointers and the message parameters are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using DWORDLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = std::int32_t;
using ATOM = WORD;
using LCID = DWORD;
using LANGID = WORD;
using COLORREF = DWORD;
using FLOAT = float;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPLONG = LONG*;
using PLONG = LONG*;
using LPWORD = WORD*;
using LPBOOL = BOOL*;
using PBOOL = BOOL*;
using LPINT = INT*;
using PUINT = UINT*;
using LPSTR = char*;
using LPCSTR = const char*;
using PSTR = char*;
using PCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using PWCHAR = WCHAR*;

// Gives each handle kind its own struct, so the compiler rejects an HDC where an HWND is wanted.
// HKEY becomes a pointer to struct HKEY__; the semicolon comes from the place of use.
#define DECLARE_PLAT_HANDLE(name) \
  struct name##__ {               \
    int unused;                   \
  };                              \
  using name = name##__*

using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;
DECLARE_PLAT_HANDLE(HKEY);
DECLARE_PLAT_HANDLE(HWND);
DECLARE_PLAT_HANDLE(HINSTANCE);
DECLARE_PLAT_HANDLE(HDC);
DECLARE_PLAT_HANDLE(HGDIOBJ__unused);
// The drawing handles convert to HGDIOBJ without a cast because that is void*; the way back, as
// from SelectObject, needs a reinterpret_cast or static_cast.
DECLARE_PLAT_HANDLE(HBITMAP);
DECLARE_PLAT_HANDLE(HBRUSH);
DECLARE_PLAT_HANDLE(HPEN);
DECLARE_PLAT_HANDLE(HFONT);
DECLARE_PLAT_HANDLE(HICON);
DECLARE_PLAT_HANDLE(HMENU);
DECLARE_PLAT_HANDLE(HRSRC);
DECLARE_PLAT_HANDLE(HRGN);
DECLARE_PLAT_HANDLE(HPALETTE);
DECLARE_PLAT_HANDLE(HIMC);  // an input-method context (win/imm.h)
using HMODULE = HINSTANCE;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HCURSOR = HICON;
using HGDIOBJ = void*;
using PHKEY = HKEY*;

// BOOL is a 32-bit integer and any non-zero value counts as true, so test results against FALSE
// and not for equality with TRUE.
#define TRUE 1
#define FALSE 0
// Counts the terminating NUL, which leaves 259 characters for the path.
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
// All bits set, going through LONG_PTR to fill the full pointer width. It differs from null, so a
// null test does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// The low part comes first: MAKEWORD(0x34, 0x12) is 0x1234. The BYTE casts keep high bits of one
// argument from spilling into the other.
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// MAKELONG(1, 2) is 0x00020001. The upper half is widened to DWORD before the shift, since a WORD
// would be promoted to int and overflow from 0x8000 up.
#define MAKELONG(a, b) (static_cast<LONG>(static_cast<WORD>(a) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// The result is unsigned: a packed coordinate of -5 comes out as 65531 and needs a cast to SHORT.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFF))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFF))
// The primary language takes the low 10 bits and the sublanguage the 6 above: MAKELANGID(9, 1) is
// 0x0409, which the next two macros split into 9 and 1 again.
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3FF)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)
#define MAKELCID(lgid, srtid)                                                \
  (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | \
                      static_cast<DWORD>(static_cast<WORD>(lgid))))
// The cast to WORD drops the sort id held from bit 16 upwards.
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))
// Red lands in the lowest byte: RGB(255, 128, 0) is 0x000080FF, the reverse of the usual web
// order.
#define RGB(r, g, b)                                                                               \
  (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
// Carries a 16-bit id in a pointer, which must never be dereferenced; test with IS_INTRESOURCE
// before treating a name as a string. Null passes that test too.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

// Functions of the platform layer and exports of the system's deliverables: C linkage and
// visible, so a library loaded by name finds them with GetProcAddress.
#define WINBASEAPI extern "C" __attribute__((visibility("default")))
#define PLAT_EXPORT WINBASEAPI
#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
#define STDAPI extern "C" __attribute__((visibility("default"))) HRESULT

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
// By the platform's convention right and bottom lie just outside, so left 10 and right 110 span
// 100 pixels.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// 100-nanosecond steps since 1 January 1601. Join the halves through a ULARGE_INTEGER: this struct
// is only 4-byte aligned, so it should not be read through a 64-bit pointer.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

// Months run from 1 to 12, while wDayOfWeek starts with 0 for Sunday.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(FILETIME) == 8);

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
// Compares raw bytes, which is sound because the fields (4 + 2 + 2 + 8) fill all 16 bytes without
// padding, as the assertion above confirms.
inline bool operator==(const GUID& a, const GUID& b) {
  const auto* x = reinterpret_cast<const BYTE*>(&a);
  const auto* y = reinterpret_cast<const BYTE*>(&b);
  for (int i = 0; i < 16; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Two views of the same 8 bytes, with LowPart first as on a little-endian machine: QuadPart
// 0x100000002 reads as HighPart 1, LowPart 2. The sign lives in HighPart alone.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};
