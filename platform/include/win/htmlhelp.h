// HTML help. Nothing is shown: every call is recorded with its arguments for the tests
// (plat::automation::HelpCalls), and a call that opens help returns the help window, a hidden
// top-level window per help file (the same one again for the same file) that closes on
// WM_CLOSE, as callers expect of a help window they keep.
#pragma once

#include "win/windef.h"

#define HH_DISPLAY_TOPIC 0x0000u
#define HH_HELP_FINDER 0x0000u
#define HH_DISPLAY_TOC 0x0001u
#define HH_DISPLAY_INDEX 0x0002u
#define HH_DISPLAY_SEARCH 0x0003u
#define HH_SET_WIN_TYPE 0x0004u
#define HH_GET_WIN_TYPE 0x0005u
#define HH_GET_WIN_HANDLE 0x0006u
#define HH_ENUM_INFO_TYPE 0x0007u
#define HH_SET_INFO_TYPE 0x0008u
#define HH_SYNC 0x0009u
#define HH_KEYWORD_LOOKUP 0x000Du
#define HH_DISPLAY_TEXT_POPUP 0x000Eu
#define HH_HELP_CONTEXT 0x000Fu
#define HH_TP_HELP_CONTEXTMENU 0x0010u
#define HH_TP_HELP_WM_HELP 0x0011u
#define HH_CLOSE_ALL 0x0012u
#define HH_ALINK_LOOKUP 0x0013u
#define HH_GET_LAST_ERROR 0x0014u
#define HH_ENUM_CATEGORY 0x0015u
#define HH_ENUM_CATEGORY_IT 0x0016u
#define HH_RESET_IT_FILTER 0x0017u
#define HH_SET_INCLUSIVE_FILTER 0x0018u
#define HH_SET_EXCLUSIVE_FILTER 0x0019u
#define HH_INITIALIZE 0x001Cu
#define HH_UNINITIALIZE 0x001Du
#define HH_SET_GLOBAL_PROPERTY 0x00FCu
#define HH_PRETRANSLATEMESSAGE 0x00FDu

// `pszFile` is the compiled help file, optionally followed by "::/topic" and ">window".
// HH_DISPLAY_TOPIC, HH_DISPLAY_TOC, HH_DISPLAY_INDEX, HH_DISPLAY_SEARCH and HH_HELP_CONTEXT
// return the help window, or null when the help file does not exist. HH_CLOSE_ALL closes every
// help window and returns null. HH_GET_WIN_HANDLE returns the file's window when open. Other
// commands are recorded and return null.
WINBASEAPI HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
// The same, the file name in the ANSI code page.
WINBASEAPI HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);
