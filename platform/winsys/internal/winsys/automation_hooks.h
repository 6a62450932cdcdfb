// What the automation layer (plat/automation.h) learns from the areas above the window
// system, which it cannot call: each registers its part when the built-in window classes are
// registered (plat::SystemClassRegistrar), so before any window of its own exists.
#pragma once

#include <string>

#include "plat/testing/automation.h"

namespace plat::automation {

// Reading a property sheet, for SheetDriver and FindSheet (the shell's property sheets).
// Until they are registered every window reads as no sheet frame.
struct SheetHooks {
  bool (*is_sheet_frame)(HWND frame);
  int (*page_count)(HWND frame);
  int (*current_page)(HWND frame);
  std::u16string (*page_title)(HWND frame, int index);
  HWND (*page_window)(HWND frame, int index);  // null while the page has not been made
  bool (*sheet_ended)(HWND frame);
};
void SetSheetHooks(const SheetHooks* hooks);

// HtmlHelpW records each call here, for HelpCalls.
void RecordHelpCall(HelpCall call);

}  // namespace plat::automation
