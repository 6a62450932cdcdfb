// Input-method contexts. There is no input method: a context only keeps its open state and
// its conversion and sentence modes, so that code which sets them and puts them back can be
// checked. Every thread has a default context that its windows use until another is
// associated with them. Context handles are never reused; a destroyed or bogus one fails.
#pragma once

#include "win/windef.h"

#define IME_CMODE_ALPHANUMERIC 0x0000u
#define IME_CMODE_NATIVE 0x0001u
#define IME_CMODE_KATAKANA 0x0002u
#define IME_CMODE_FULLSHAPE 0x0008u
#define IME_CMODE_ROMAN 0x0010u
#define IME_CMODE_CHARCODE 0x0020u
#define IME_CMODE_HANJACONVERT 0x0040u
#define IME_CMODE_SOFTKBD 0x0080u
#define IME_CMODE_NOCONVERSION 0x0100u
#define IME_CMODE_EUDC 0x0200u
#define IME_CMODE_SYMBOL 0x0400u
#define IME_CMODE_FIXED 0x0800u
#define IME_SMODE_NONE 0x0000u
#define IME_SMODE_PLAURALCLAUSE 0x0001u
#define IME_SMODE_SINGLECONVERT 0x0002u
#define IME_SMODE_AUTOMATIC 0x0004u
#define IME_SMODE_PHRASEPREDICT 0x0008u
#define IME_SMODE_CONVERSATION 0x0010u

// The window's context (null for a bogus window or one whose context was taken away).
WINBASEAPI HIMC ImmGetContext(HWND hWnd);
WINBASEAPI BOOL ImmReleaseContext(HWND hWnd, HIMC hIMC);
// Gives `hWnd` the context `hIMC` (null: none) and returns the one it had.
WINBASEAPI HIMC ImmAssociateContext(HWND hWnd, HIMC hIMC);
WINBASEAPI HIMC ImmCreateContext();
WINBASEAPI BOOL ImmDestroyContext(HIMC hIMC);
WINBASEAPI BOOL ImmGetOpenStatus(HIMC hIMC);
WINBASEAPI BOOL ImmSetOpenStatus(HIMC hIMC, BOOL fOpen);
WINBASEAPI BOOL ImmGetConversionStatus(HIMC hIMC, LPDWORD lpfdwConversion, LPDWORD lpfdwSentence);
WINBASEAPI BOOL ImmSetConversionStatus(HIMC hIMC, DWORD fdwConversion, DWORD fdwSentence);
