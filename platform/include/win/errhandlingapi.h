// Message texts of the platform's error numbers and texts with inserts, and the debugger trace.
#pragma once

#include <cstdarg>

#include "winerror.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

// FORMAT_MESSAGE_FROM_SYSTEM: the English text of a system error number, ending "\r\n"
// (ERROR_MR_MID_NOT_FOUND for a number without one). FORMAT_MESSAGE_FROM_STRING: lpSource is
// the text. Inserts %1..%99 (with an optional !printf-format!, default !s!), %0 (end without a
// line break), %n (line break), %% %. %! %space, read from the va_list* or, with
// FORMAT_MESSAGE_ARGUMENT_ARRAY, from a DWORD_PTR array. FORMAT_MESSAGE_ALLOCATE_BUFFER puts a
// LocalAlloc'ed text in *(LPWSTR*)lpBuffer (free it with LocalFree). Returns the characters
// written without the terminator; 0 with ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER
// or ERROR_MR_MID_NOT_FOUND.
WINBASEAPI DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                                DWORD nSize, va_list* Arguments);
WINBASEAPI DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                                DWORD nSize, va_list* Arguments);

// Into the process's debugger trace (plat/trace.h); with MFP_DEBUG_TRACE=stderr also to stderr.
WINBASEAPI void OutputDebugStringW(LPCWSTR lpOutputString);
WINBASEAPI void OutputDebugStringA(LPCSTR lpOutputString);
