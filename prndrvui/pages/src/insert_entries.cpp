// The entry texts of the Insert Pages dialog and the Pages text they make.
#include <algorithm>
#include <string>
#include <vector>

#include "prnpages/insert_pages.h"

namespace insert_pages {

// Builds and reads entry texts, a letter followed by a value, and joins page and style entries
// into one Pages text. Replacing the letter keeps the value: "D12" enabled becomes "E12".
std::u16string MakeEntryText(std::u16string_view text, bool enable) {
  std::u16string r = enable ? u"E" : u"D";
  if (!text.empty()) r += text.substr(1);
  return r;
}

int LeadingValue(std::u16string_view text) {
  int v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    // The cap keeps a long run of digits from overflowing int.
    v = std::min(v * 10 + (c - u'0'), 99999);
  }
  return v;
}

// Pages "E12,13" and "E5" with styles "E2" and "E0" give "(12,13), 5b". An entry with another
// style text adds no page, and its text in the caller's array is cut to "D".
std::u16string PagesTextOfEntries(std::vector<std::u16string>& pages, const std::vector<std::u16string>& styles) {
  std::u16string t;
  for (std::size_t i = 0; i < pages.size() && i < styles.size(); ++i) {
    const std::u16string p = pages[i].empty() ? std::u16string() : pages[i].substr(1);
    if (styles[i] == u"E2") t += u"(" + p + u"),";
    else if (styles[i] == u"E1") t += p + u",";
    else if (styles[i] == u"E0") t += p + u"b,";
    else pages[i].assign(1, u'D');
    if (LeadingValue(p) != 0) t += u" ";
  }
  const std::size_t first = t.find_first_not_of(u" \t\r\n");
  t = first == std::u16string::npos ? std::u16string() : t.substr(first, t.find_last_not_of(u" \t\r\n") - first + 1);
  if (!t.empty() && t.back() == u',') t.pop_back();
  return t;
}

}  // namespace insert_pages
