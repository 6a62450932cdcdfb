// The contact list's records and rules: the display name composed from the names, the image
// by destinations, and the comparison the list is sorted with.
#pragma once

#include <cstdint>
#include <string>

#include "contactdb/records.h"

namespace abviewer {

// What each list row owns.
struct ContactListRow {  // ContactListItem
  char display_name[101];
  char email[193];
  char fax[129];
  char furigana[65];
  std::int32_t contact_key;
};

// Within this many bytes, cut at a character's boundary of the code page.
inline constexpr std::size_t kDisplayNameBytes = 80;

// The record's Display Name when set; else Prefix, the names in name order, Suffix, blanks
// between, each piece only as far as the text stays within 80 bytes. Rows made by Paste and
// New Contact take the names alone (`with_titles` false).
std::string ListDisplayName(const contactdb::ContactRecord& r, bool last_name_first, unsigned code_page,
                            bool with_titles = true);
// 0 fax number only, 1 e-mail address only, 4 both.
int ListImage(const contactdb::ContactRecord& r);
ContactListRow RowOf(const contactdb::ContactRecord& r, bool last_name_first, unsigned code_page,
                     bool with_titles = true);

// The list's order: by display name (0), fax number (1), e-mail address (2) or furigana (3),
// without regard to case; fax and e-mail compare equal while groups are listed.
int CompareContactListRows(const ContactListRow& a, const ContactListRow& b, std::int32_t sort_field, bool ascending,
                           bool group_list_sort);

}  // namespace abviewer
