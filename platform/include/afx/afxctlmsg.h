// Messages of the list box, scroll bar, trackbar, up-down and progress bar that the control
// wrappers send, from the controls' own headers.
#pragma once

#include "win/commctrl.h"
#include "win/winuser.h"
