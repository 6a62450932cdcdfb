// Resources of a module: string tables, dialog templates, bitmaps, icons, version blocks
// and raw data, compiled from the module's resource script by the layer's resource compiler
// (tools/rc, CMake mfp_resources()). The layouts are the platform's: string blocks of 16
// counted UTF-16 strings, DLGTEMPLATE/DLGTEMPLATEEX (the loader's dlgtemplate.h), VS_VERSIONINFO.
#pragma once

#include "winerror.h"

// Resource types (integer ids).
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)
#define RT_TOOLBAR MAKEINTRESOURCEW(241)  // the class library's tool bar layout

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01

// Loads string `uID` of the module (null: the program) into `lpBuffer`, at most
// cchBufferMax - 1 characters and a NUL; returns the characters copied. A missing string
// loads as an empty text and returns 0. cchBufferMax 0: `lpBuffer` receives a read-only
// pointer to the string (not NUL-terminated) and the result is its length.
WINBASEAPI int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// The same in the ANSI code page.
WINBASEAPI int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// Resource lookup by integer id (MAKEINTRESOURCEW) or name ("NAME" or "#123", without
// regard to case). FindResourceW takes any language (neutral, then US English, then the
// first); FindResourceExW with a non-zero language takes exactly that one. Missing: null with
// ERROR_RESOURCE_DATA_NOT_FOUND (no resources), ERROR_RESOURCE_TYPE_NOT_FOUND,
// ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_RESOURCE_LANG_NOT_FOUND.
WINBASEAPI HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
WINBASEAPI HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
WINBASEAPI HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
WINBASEAPI DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// The data stays valid while the module is loaded; it is read-only.
WINBASEAPI LPVOID LockResource(HGLOBAL hResData);
WINBASEAPI BOOL FreeResource(HGLOBAL hResData);
