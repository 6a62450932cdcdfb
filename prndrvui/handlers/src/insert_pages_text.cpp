#include "prnhandlers/insert_pages_text.h"

#include <climits>
#include <string>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The number at the start of a piece as the pages read their texts (blanks, a sign, digits);
// a value outside the int range gives `too_large`.
long long LeadingNumber(std::u16string_view t, long long too_large) {
  std::size_t i = 0;
  while (i < t.size() && (IsBlank(t[i]) || t[i] == u'\v' || t[i] == u'\f')) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  long long v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    if (v > INT_MAX) return too_large;
  }
  return negative ? -v : v;
}

}  // namespace

std::vector<InsertedSheet> ParsePagesText(std::u16string_view text, int highest) {
  std::vector<InsertedSheet> sheets;
  std::size_t start = 0;
  while (start <= text.size() && sheets.size() < kMaxInsertedSheets) {
    std::size_t end = text.find(u' ', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string piece(text.substr(start, end - start));
    start = end + 1;
    if (piece.find(u'(') != std::u16string::npos) {
      const std::size_t close = piece.find(u')');
      if (close != std::u16string::npos) piece.erase(close, 1);
    }
    if (const std::size_t comma = piece.find(u','); comma != std::u16string::npos) piece.resize(comma);
    std::size_t first = 0, last = piece.size();
    while (first < last && IsBlank(piece[first])) ++first;
    while (last > first && IsBlank(piece[last - 1])) --last;
    piece = piece.substr(first, last - first);
    InsertedSheet sheet;
    if (piece.find(u'(') != std::u16string::npos) {
      piece.erase(0, 1);
      sheet.style = 2;
    } else if (piece.find(u'b') != std::u16string::npos) {
      piece.pop_back();
      sheet.style = 0;
    }
    const long long page = LeadingNumber(piece, static_cast<long long>(highest) + 1);
    if (page > highest || page > SHRT_MAX || page < SHRT_MIN) continue;
    sheet.page = static_cast<std::int16_t>(page);
    sheets.push_back(sheet);
  }
  return sheets;
}
