// Code pages and locales: conversions between ANSI/OEM/UTF-8 bytes and UTF-16, code-page
// facts, and the locale items of the machine's user locale.
#pragma once

#include "winerror.h"

using LCTYPE = DWORD;

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u

#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
};
using LPCPINFO = CPINFO*;

struct CPINFOEXW {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
  WCHAR UnicodeDefaultChar;
  UINT CodePage;
  WCHAR CodePageName[MAX_PATH];
};
using LPCPINFOEXW = CPINFOEXW*;

// Returns the characters written (or needed when cchWideChar is 0), the terminator included
// when cbMultiByte is -1. Fails (0) with ERROR_INVALID_PARAMETER (bad pointers, sizes or code
// page), ERROR_INVALID_FLAGS, ERROR_INSUFFICIENT_BUFFER (output too small: the characters that
// fit are written) or ERROR_NO_UNICODE_TRANSLATION (invalid input with MB_ERR_INVALID_CHARS).
WINBASEAPI int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                   LPWSTR lpWideCharStr, int cchWideChar);
// Characters the code page cannot represent become lpDefaultChar (default "?") and set
// *lpUsedDefaultChar; both must be null for CP_UTF8.
WINBASEAPI int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                   LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                   LPBOOL lpUsedDefaultChar);
WINBASEAPI BOOL IsDBCSLeadByte(BYTE TestChar);
WINBASEAPI BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
WINBASEAPI BOOL GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);
WINBASEAPI BOOL GetCPInfoExW(UINT CodePage, DWORD dwFlags, LPCPINFOEXW lpCPInfoEx);
WINBASEAPI BOOL IsValidCodePage(UINT CodePage);
// The machine's ANSI and OEM code pages (machine settings ACP and OEMCP, else those of the
// machine's locale).
WINBASEAPI UINT GetACP();
WINBASEAPI UINT GetOEMCP();

// Locales.
#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define LANG_CHINESE 0x04
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_FRENCH 0x0c
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define LANG_POLISH 0x15
#define LANG_RUSSIAN 0x19
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#define SUBLANG_ENGLISH_CAN 0x04
#define SUBLANG_FRENCH 0x01
#define SUBLANG_FRENCH_CANADIAN 0x03
#define SUBLANG_CHINESE_TRADITIONAL 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02
#define SORT_DEFAULT 0x0

#define LOCALE_NEUTRAL 0x0000u
#define LOCALE_INVARIANT 0x007Fu
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u

#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_USE_CP_ACP 0x40000000u
#define LOCALE_RETURN_NUMBER 0x20000000u

#define LOCALE_ILANGUAGE 0x0001u
#define LOCALE_SLANGUAGE 0x0002u
#define LOCALE_SABBREVLANGNAME 0x0003u
#define LOCALE_SNATIVELANGNAME 0x0004u
#define LOCALE_ICOUNTRY 0x0005u
#define LOCALE_SCOUNTRY 0x0006u
#define LOCALE_SABBREVCTRYNAME 0x0007u
#define LOCALE_SNATIVECTRYNAME 0x0008u
#define LOCALE_IDEFAULTLANGUAGE 0x0009u
#define LOCALE_IDEFAULTCOUNTRY 0x000Au
#define LOCALE_IDEFAULTCODEPAGE 0x000Bu
#define LOCALE_SLIST 0x000Cu
#define LOCALE_IMEASURE 0x000Du
#define LOCALE_SDECIMAL 0x000Eu
#define LOCALE_STHOUSAND 0x000Fu
#define LOCALE_SGROUPING 0x0010u
#define LOCALE_IDIGITS 0x0011u
#define LOCALE_ILZERO 0x0012u
#define LOCALE_SNATIVEDIGITS 0x0013u
#define LOCALE_SCURRENCY 0x0014u
#define LOCALE_SDATE 0x001Du
#define LOCALE_STIME 0x001Eu
#define LOCALE_SSHORTDATE 0x001Fu
#define LOCALE_SLONGDATE 0x0020u
#define LOCALE_IDATE 0x0021u
#define LOCALE_ILDATE 0x0022u
#define LOCALE_ITIME 0x0023u
#define LOCALE_ICENTURY 0x0024u
#define LOCALE_ITLZERO 0x0025u
#define LOCALE_IDAYLZERO 0x0026u
#define LOCALE_IMONLZERO 0x0027u
#define LOCALE_S1159 0x0028u
#define LOCALE_S2359 0x0029u
#define LOCALE_SDAYNAME1 0x002Au  // Monday; SDAYNAME7 (0x30) is Sunday
#define LOCALE_SABBREVDAYNAME1 0x0031u
#define LOCALE_SMONTHNAME1 0x0038u
#define LOCALE_SABBREVMONTHNAME1 0x0044u
#define LOCALE_SISO639LANGNAME 0x0059u
#define LOCALE_SISO3166CTRYNAME 0x005Au
#define LOCALE_SNAME 0x005Cu
#define LOCALE_STIMEFORMAT 0x1003u
#define LOCALE_IDEFAULTANSICODEPAGE 0x1004u
#define LOCALE_SYEARMONTH 0x1006u
#define LOCALE_SENGLANGUAGE 0x1001u
#define LOCALE_SENGCOUNTRY 0x1002u
#define LOCALE_IPAPERSIZE 0x100Au
#define LOCALE_SSHORTTIME 0x0079u

#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u
#define DATE_USE_ALT_CALENDAR 0x00000004u
#define DATE_YEARMONTH 0x00000008u
#define TIME_NOMINUTESORSECONDS 0x00000001u
#define TIME_NOSECONDS 0x00000002u
#define TIME_NOTIMEMARKER 0x00000004u
#define TIME_FORCE24HOURFORMAT 0x00000008u

#define NORM_IGNORECASE 0x00000001u
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// The machine's locale (machine setting LCID); LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT
// stand for it.
WINBASEAPI LCID GetUserDefaultLCID();
WINBASEAPI LCID GetSystemDefaultLCID();
WINBASEAPI LANGID GetUserDefaultLangID();
WINBASEAPI LANGID GetSystemDefaultLangID();
WINBASEAPI LANGID GetUserDefaultUILanguage();
WINBASEAPI LANGID GetSystemDefaultUILanguage();
// The calling thread's locale: the user's, unless SetThreadLocale chose another.
WINBASEAPI LCID GetThreadLocale();
WINBASEAPI BOOL SetThreadLocale(LCID Locale);
WINBASEAPI BOOL IsValidLocale(LCID Locale, DWORD dwFlags);

// Characters written with the terminator (0 output size: needed). LOCALE_RETURN_NUMBER writes
// a DWORD for the numeric items. ERROR_INVALID_PARAMETER for an unknown locale or item,
// ERROR_INSUFFICIENT_BUFFER for a short buffer, ERROR_INVALID_FLAGS for bad flags.
WINBASEAPI int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
// As above in the locale's ANSI code page (the machine's with LOCALE_USE_CP_ACP); counts bytes.
WINBASEAPI int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);

// The date (null: today, local time) by the picture lpFormat or the locale's short (default) or
// long date: d dd ddd dddd M MM MMM MMMM y yy yyyy, 'quoted text'.
WINBASEAPI int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr,
                              int cchDate);
WINBASEAPI int GetDateFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat, LPSTR lpDateStr,
                              int cchDate);
// The time (null: now, local time) by the picture or the locale's time format: h hh H HH m mm
// s ss t tt; TIME_NOSECONDS drops the seconds with the separator before them.
WINBASEAPI int GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr,
                              int cchTime);
WINBASEAPI int GetTimeFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCSTR lpFormat, LPSTR lpTimeStr,
                              int cchTime);

// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN in the order of lstrcmpW (lstrcmpiW with
// NORM_IGNORECASE); a length of -1 means NUL-terminated. 0 with ERROR_INVALID_PARAMETER for a
// null text.
WINBASEAPI int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                              int cchCount2);
