// The automation layer (plat/testing/automation.h) as the layer itself uses it: the calls the
// modal dialogs, message boxes, property sheets and common dialogs make to it, and what it
// learns from the areas above the window system, which it cannot call. Those areas register
// their part when the built-in window classes are registered (plat::StartWindowSystem), so
// before any window of their own exists.
#pragma once

#include <string>

#include "plat/testing/automation.h"

namespace plat::automation {

// Reports a failure to the session's handler (or to standard error without a session).
void ReportFailure(const std::string& why);

// Used by the dialog manager and the message box: true when a session is active.
bool SessionActive();
// Runs the script expected for a modal dialog that has just been shown; false (and a
// failure) when the session expects none.
bool RunDialogScript(HWND dialog, WORD template_id);
// `box`: the message box's window while it is shown.
int AnswerMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT flags, HWND box = nullptr);

// TrackPopupMenu: the command the session's script chooses from `menu` shown at `at` (0:
// dismissed; without a session always 0; unexpected: a failure and 0).
UINT AnswerPopupMenu(HWND owner, HMENU menu, POINT at);

// Used by the property sheets and the common dialogs.
bool RunSheetScript(HWND frame);  // false (and a failure) when the session expects no such sheet
// Without a session: cancelled, as when nobody is there.
CommonDialogAnswer AnswerCommonDialog(const CommonDialogRequest& request);

// Reading a property sheet, for SheetDriver and FindSheet (the shell's property sheets).
// Until they are registered every window reads as no sheet frame.
struct SheetHooks {
  bool (*is_sheet_frame)(HWND frame);
  int (*page_count)(HWND frame);
  int (*current_page)(HWND frame);
  std::u16string (*page_title)(HWND frame, int index);
  HWND (*page_window)(HWND frame, int index);  // null while the page has not been made
  bool (*sheet_ended)(HWND frame);
  // The sheet's own keys (Ctrl+Tab and the like), as its message loop takes them before the
  // dialog's; true when `vk` was one.
  bool (*handle_sheet_key)(HWND frame, int vk);
};
void SetSheetHooks(const SheetHooks* hooks);

// HtmlHelpW records each call here, for HelpCalls.
void RecordHelpCall(HelpCall call);

// ShellExecuteW records each accepted "open" here, for ShellOpens.
void RecordShellOpen(ShellOpen open);

// The input-method calls record each change here, for ImeCalls.
void RecordImeCall(ImeCall call);

}  // namespace plat::automation
