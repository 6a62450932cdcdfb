// The Pages text of the Paper Handling tab read back into inserted sheets: any text in (two
// bytes a character, the first two the copies maximum); at most 50 sheets, none above the
// maximum, styles 0 to 2; and the sheets written again as the Insert Pages dialog writes them
// read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "prnhandlers/insert_pages_text.h"
#include "prnpages/insert_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int highest = data[0] | (data[1] << 8);
  std::u16string text;
  for (std::size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const std::vector<InsertedSheet> sheets = ParsePagesText(text, highest);
  if (sheets.size() > kMaxInsertedSheets) std::abort();
  std::vector<std::u16string> pages, styles;
  for (const InsertedSheet& s : sheets) {
    if (s.page > highest || s.style > 2) std::abort();
    if (s.page <= 0 || s.page > insert_pages::kHighestPage) break;
    std::u16string page = u"E";
    for (char c : std::to_string(s.page)) page.push_back(static_cast<char16_t>(c));
    if (s.style == 2 && s.page < insert_pages::kHighestPage)
      for (char c : "," + std::to_string(s.page + 1)) page.push_back(static_cast<char16_t>(c));
    pages.push_back(page);
    styles.push_back(u"E" + std::u16string(1, static_cast<char16_t>(u'0' + s.style)));
  }
  const std::vector<std::u16string> written = pages;
  const std::u16string again = insert_pages::PagesTextOfEntries(pages, styles);
  if (pages != written) std::abort();
  const std::vector<InsertedSheet> back = ParsePagesText(again, insert_pages::kHighestPage);
  if (written.empty()) {
    // No sheet writes an empty text, which reads as the page 0 that ends the table.
    if (back.size() != 1 || back[0].page != 0) std::abort();
    return 0;
  }
  if (back.size() != written.size()) std::abort();
  for (std::size_t i = 0; i < back.size(); ++i)
    if (back[i].page != sheets[i].page || back[i].style != sheets[i].style) std::abort();
  return 0;
}
