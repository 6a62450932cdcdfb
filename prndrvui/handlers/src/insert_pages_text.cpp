#include "prnhandlers/insert_pages_text.h"

#include <climits>
#include <string>

#include "prnhandlers/print_schema.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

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
    // A run of blanks separates as one blank does: an empty piece before further pages is no
    // page (as page 0 it would end the table there and lose the pages after it).
    const bool more = start < text.size() && text.find_first_not_of(u' ', start) != std::u16string_view::npos;
    if (piece.empty() && more) continue;
    InsertedSheet sheet;
    if (piece.find(u'(') != std::u16string::npos) {
      piece.erase(0, 1);
      sheet.style = 2;
    } else if (piece.find(u'b') != std::u16string::npos) {
      piece.pop_back();
      sheet.style = 0;
    }
    // A number past the int range reads as its limit: above `highest` or below any page.
    const std::int32_t page = LeadingInteger(piece);
    if (page > highest || page > SHRT_MAX || page < SHRT_MIN) continue;
    sheet.page = static_cast<std::int16_t>(page);
    sheets.push_back(sheet);
  }
  return sheets;
}
