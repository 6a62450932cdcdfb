// The property-sheet engine as the common property-sheet service and the automation layer
// use it.
#pragma once

#include <functional>
#include <string>

#include "win/prsht.h"

namespace plat::sheets {

struct SheetOptions {
  // The pages sit in a child window of the frame that passes every PSM_* message on to the
  // frame, so that a page reaches the frame both as its parent and its parent's parent.
  bool page_host = false;
  // Called after every apply that all pages accepted (OK, Apply, PSM_APPLY).
  std::function<void()> on_applied;
};

// PropertySheetW with options; modal only.
INT_PTR RunSheet(const PROPSHEETHEADERW& header, const SheetOptions& options);

// Reading a sheet, for the automation layer. False / empty when `frame` is no sheet frame.
bool IsSheetFrame(HWND frame);
// The sheet's own keys (Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down/Up: the next or previous page,
// the page left being asked first), with the modifier keys as GetKeyState has them; true when
// `vk` was one.
bool HandleSheetKey(HWND frame, int vk);
int PageCount(HWND frame);
int CurrentPage(HWND frame);
std::u16string PageTitle(HWND frame, int index);
HWND PageWindow(HWND frame, int index);  // null while the page has not been made
bool SheetEnded(HWND frame);

// A page record's page handle is alive (for the service's checks).
bool IsPageHandle(HPROPSHEETPAGE page);

}  // namespace plat::sheets
