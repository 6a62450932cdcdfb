// What the contact and group sheets are showing: the book kind and the two edit flags, kept
// after a call until the next one sets them.
#pragma once

#include <cstdint>
#include <string>

#include "abmanager/frame.h"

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
