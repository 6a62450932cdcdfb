/*
 * Turns contact records into rows for the list and orders those rows. RowOf composes the name
 * through ListDisplayName and copies the other texts into fixed fields, and CompareContactListRows
 * later works on these rows alone, without going back to the record.
 */
#include "listing.h"

#include <cstring>

#include "codepage/mbcs.h"
#include "plat/codepage.h"

namespace abviewer {
namespace {

std::string Field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

template <std::size_t N>
void Copy(char (&to)[N], const char* from, std::size_t from_size) {
  // Reading stops at the source field's size even if it has no zero byte, and the last byte of the
  // target stays zero.
  std::memset(to, 0, N);
  std::memcpy(to, from, std::min(strnlen(from, from_size), N - 1));
}

}  // namespace

std::string ListDisplayName(const contactdb::ContactRecord& r, bool last_name_first, unsigned code_page,
                            bool with_titles) {
  // A stored display name is returned whole; the 80-byte limit applies only to composed names.
  std::string display = Field(r.display_name, sizeof r.display_name);
  if (!display.empty()) return display;
  std::string out;
  auto append = [&](const std::string& piece) {
    // The guard keeps the unsigned subtraction from wrapping. If the first name takes 79 bytes,
    // the blank fills the last one and the other name gets no room.
    const std::size_t room = kDisplayNameBytes > out.size() ? kDisplayNameBytes - out.size() : 0;
    out += plat::CutAtCharacter(code_page, piece, room);
  };
  const std::string prefix = Field(r.prefix, sizeof r.prefix), suffix = Field(r.suffix, sizeof r.suffix);
  const std::string first = Field(r.first_name, sizeof r.first_name), last = Field(r.last_name, sizeof r.last_name);
  // Titles bring their own blank, so a missing prefix or suffix leaves no stray one.
  if (with_titles && !prefix.empty()) append(prefix + " ");
  append(last_name_first ? last : first);
  append(" ");
  append(last_name_first ? first : last);
  if (with_titles && !suffix.empty()) append(" " + suffix);
  return out;
}

int ListImage(const contactdb::ContactRecord& r) {
  const bool fax = r.first_fax[0] != '\0', mail = r.email[0] != '\0';
  if (fax && mail) return 4;
  // A record with neither destination also gets 0.
  return mail ? 1 : 0;
}

ContactListRow RowOf(const contactdb::ContactRecord& r, bool last_name_first, unsigned code_page, bool with_titles) {
  ContactListRow row{};
  const std::string name = ListDisplayName(r, last_name_first, code_page, with_titles);
  Copy(row.display_name, name.c_str(), name.size() + 1);
  Copy(row.email, r.email, sizeof r.email);
  Copy(row.fax, r.first_fax, sizeof r.first_fax);
  Copy(row.furigana, r.furigana, sizeof r.furigana);
  row.contact_key = r.contact_key;
  return row;
}

int CompareContactListRows(const ContactListRow& a, const ContactListRow& b, std::int32_t sort_field, bool ascending,
                           bool group_list_sort) {
  const char* x = a.display_name;
  const char* y = b.display_name;
  switch (sort_field) {
    case 1: x = a.fax, y = b.fax; break;
    case 2: x = a.email, y = b.email; break;
    case 3: x = a.furigana, y = b.furigana; break;
    default: break;
  }
  // Zero in both directions, so these two columns give groups no order.
  if (group_list_sort && (sort_field == 1 || sort_field == 2)) return 0;
  const unsigned cp = codepage::AnsiCodePage();
  // Both sides are lowered in the ANSI code page and then compared byte by byte, not by a
  // language's sorting rules.
  const std::string lx = codepage::Lower(cp, x), ly = codepage::Lower(cp, y);
  const int c = lx < ly ? -1 : (lx > ly ? 1 : 0);
  return ascending ? c : -c;
}

}  // namespace abviewer
