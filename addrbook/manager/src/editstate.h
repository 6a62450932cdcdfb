// What the contact and group sheets are showing: the book kind and the two edit flags, kept
// after a call until the next one sets them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abmanager/frame.h"
#include "win/prsht.h"
#include "win/winuser.h"

namespace abmanager {

struct ManagerEditState {
  std::int32_t book_kind = 0;  // 0 private, 1 device, 2 MAPI, 3 Outlook, 4 directory results, 5 import
  std::uint8_t contact_edit = 0;
  std::uint8_t group_edit = 0;
};
ManagerEditState& EditState();

// A book named by its display name (texts 59, 60, 61, 62, 63, 66, compared exactly): its kind
// and the text numbers of its contact and group books (0: none). False for any other name.
struct BookKind {
  std::int32_t kind;
  UINT contacts, groups;
};
bool BookKindOf(Language& language, const char* display_name, BookKind* book);

}  // namespace abmanager

namespace abmanager {

// One page of a manager sheet: template, procedure (its WM_INITDIALOG gets the page record,
// whose lParam is the sheet's `param`) and tab title text.
struct SheetPage {
  WORD template_id;
  DLGPROC proc;
  UINT title;
};
// Runs a modal sheet with title text `title`, without Apply and with Help; outside the private
// book OK is hidden and Cancel reads text 127. Help and F1 (WM_HELP) open the help file at
// `help_context`, F1 not while the sheet's own help-file message is up; the help window
// closes with the sheet. True when it ended with OK.
bool RunManagerSheet(Language& language, UINT title, const std::vector<SheetPage>& pages, LPARAM param,
                     DWORD help_context);

// A sheet page's state: taken from its page record at WM_INITDIALOG and kept in DWLP_USER.
template <typename T>
T* PageState(HWND page, UINT message, LPARAM lparam) {
  if (message != WM_INITDIALOG) return reinterpret_cast<T*>(GetWindowLongPtrW(page, DWLP_USER));
  auto* state = reinterpret_cast<T*>(reinterpret_cast<const PROPSHEETPAGEW*>(lparam)->lParam);
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
  return state;
}

}  // namespace abmanager
