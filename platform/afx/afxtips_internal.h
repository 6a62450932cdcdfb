// The windows' own tips (CWnd::EnableToolTips, afxtooltips.cpp), inside the class library.
#pragma once

#include "win/winuser.h"

// Offers a mouse message to the tips of its window and of that window's ancestors.
void AfxRelayToolTipMessage(MSG* pMsg);
// Forgets the tips of a window being destroyed.
void AfxToolTipsWindowGone(HWND hWnd);
