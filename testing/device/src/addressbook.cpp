/*
 * Writes the address book tables of a simulated device into a Profile, one object per cell. Texts
 * are turned into hexadecimal bytes, either one byte per character or UTF-16 with the low byte
 * first, while numbers are stored as integers. The single-cell setters are the base; AddContactRow
 * uses them to fill a whole row, and AddGeneratedBook to make a complete book with predictable
 * contents. The functions keep no state of their own and return the profile they were given, so
 * calls can be chained.
 */
#include "mfpdevice/addressbook.h"

#include <cstdio>

namespace mfpdevice::addressbook {

namespace {

// The text columns of a contact row and their widths on the workstation.
constexpr int kContactTextColumns[] = {3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 22, 29, 30, 31, 33, 34, 35};
// AddContactRow and AddGeneratedBook write the columns of this list and the text list only; a
// column in neither, such as 19 or 28, gets no object from them.
constexpr int kContactNumberColumns[] = {5, 8, 15, 16, 17, 18, 20, 21, 23, 24, 25, 26, 27, 37};
// Of these, the family sends UTF-16 in these columns only.
constexpr int kContactUtf16Columns[] = {3, 9, 10, 11, 29, 30, 31, 34};

bool IsUtf16Column(int column) {
  for (int c : kContactUtf16Columns)
    if (c == column) return true;
  return false;
}

// The row comes last, after a fixed 1: column 9 of row 2 is "<table>.9.1.2".
std::string Cell(const char* table, int column, int row) {
  return std::string(table) + "." + std::to_string(column) + ".1." + std::to_string(row);
}

}  // namespace

std::string ContactCell(int column, int row) { return Cell(kContactTable, column, row); }
std::string GroupCell(int column, int row) { return Cell(kGroupTable, column, row); }

std::string BytesHex(std::string_view bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

std::string Utf16Hex(std::u16string_view text) {
  std::string bytes;
  // The low byte comes first: U+0041 gives "4100" and U+20AC gives "ac20". A character outside the
  // basic plane stays as its two surrogate units.
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return BytesHex(bytes);
}

namespace {

std::string Narrow(std::u16string_view text) {
  std::string s;
  // Only the low byte of each unit is kept, so U+00E9 becomes the single byte e9.
  for (char16_t c : text) s += static_cast<char>(c);  // controller texts: bytes as given
  return s;
}

// Plain text is stored as hex too, so quotes, line breaks and blanks at the ends survive the
// profile's line format.
Profile& SetText(Profile& p, const std::string& oid, std::u16string_view text, bool utf16) {
  return p.Set(oid, "hex", utf16 ? Utf16Hex(text) : BytesHex(Narrow(text)));
}

}  // namespace

Profile& SetContactText(Profile& p, int row, int column, std::u16string_view text, bool utf16) {
  return SetText(p, ContactCell(column, row), text, utf16);
}
Profile& SetContactNumber(Profile& p, int row, int column, int value) {
  return p.Set(ContactCell(column, row), "integer", std::to_string(value));
}
Profile& SetGroupText(Profile& p, int row, int column, std::u16string_view text, bool utf16) {
  return SetText(p, GroupCell(column, row), text, utf16);
}
Profile& SetGroupNumber(Profile& p, int row, int column, int value) {
  return p.Set(GroupCell(column, row), "integer", std::to_string(value));
}

// Every listed column is written: a text missing from `texts` becomes empty and a number missing
// from `numbers` becomes 0. Map keys outside the two lists are ignored, and `utf16` affects only
// the columns in kContactUtf16Columns.
Profile& AddContactRow(Profile& p, int row, const std::map<int, std::u16string>& texts,
                       const std::map<int, int>& numbers, bool utf16) {
  for (int c : kContactTextColumns) {
    auto it = texts.find(c);
    SetContactText(p, row, c, it == texts.end() ? std::u16string() : it->second, utf16 && IsUtf16Column(c));
  }
  for (int c : kContactNumberColumns) {
    auto it = numbers.find(c);
    SetContactNumber(p, row, c, it == numbers.end() ? 0 : it->second);
  }
  return p;
}

Profile& AddGeneratedBook(Profile& p, int contacts, int groups, int members, bool utf16) {
  // The group table has one row per membership. Without members there are no rows, which also
  // keeps the division by `members` below from dividing by zero.
  const int group_rows = members > 0 ? groups * members : 0;
  p.Set(kContactCount, "integer", std::to_string(contacts));
  for (int r = 1; r <= contacts; ++r) {
    for (int c : kContactTextColumns) {
      // The text names its own cell, so a misplaced value shows: column 9 of row 2 holds "c9-2".
      std::string text = "c" + std::to_string(c) + "-" + std::to_string(r);
      std::u16string wide(text.begin(), text.end());
      SetContactText(p, r, c, wide, utf16 && IsUtf16Column(c));
    }
    for (int c : kContactNumberColumns) SetContactNumber(p, r, c, c == 8 || c == 37 ? r : c % 3);
  }
  p.Set(kGroupCount, "integer", std::to_string(group_rows));
  for (int r = 1; r <= group_rows; ++r) {
    // With 3 members, rows 1 to 3 belong to group 1 and row 4 to group 2, as (4 - 1) / 3 + 1 = 2.
    int group = (r - 1) / members + 1;
    std::string name = "Group " + std::to_string(group);
    std::u16string wide(name.begin(), name.end());
    SetGroupNumber(p, r, 2, r);
    SetGroupText(p, r, 3, wide, utf16);
    SetGroupText(p, r, 4, u"reading", utf16);
    SetGroupNumber(p, r, 5, 0);
    SetGroupText(p, r, 6, u"text6", false);
    SetGroupText(p, r, 7, u"text7", false);
    // Goes round the contacts: with 5 of them, row 5 refers to contact 5 and row 6 to contact 1
    // again. With none the result is 1.
    SetGroupNumber(p, r, 8, (r - 1) % (contacts > 0 ? contacts : 1) + 1);
    SetGroupNumber(p, r, 9, 1);
    SetGroupNumber(p, r, 10, group);
  }
  return p;
}

}  // namespace mfpdevice::addressbook
