// Message-filter hooks: WH_MSGFILTER only, for the calling thread (dwThreadId 0 or its own id;
// another id or another kind of hook: ERROR_INVALID_PARAMETER; an unknown handle:
// ERROR_INVALID_HANDLE). A modal dialog's loop offers each message to the thread's hooks,
// newest first, with the code MSGF_DIALOGBOX (CallMsgFilterW) before the dialog's own keyboard
// handling; a hook that answers non-zero takes the message. CallNextHookEx passes it to the
// next older hook.
#pragma once

#include "win/winuser.h"

DECLARE_PLAT_HANDLE(HHOOK);
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
#define WH_MSGFILTER (-1)
#define MSGF_DIALOGBOX 0
#define MSGF_MENU 2
WINBASEAPI HHOOK SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
WINBASEAPI BOOL UnhookWindowsHookEx(HHOOK hhk);
WINBASEAPI LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
WINBASEAPI BOOL CallMsgFilterW(LPMSG lpMsg, int nCode);
