/*
 * Looks texts up in a table compiled in from ablang_texts.inc; the first entry with the id wins.
 */
#include "ablang/texts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ablang {
namespace {

struct Entry {
  int id;
  const char* text;
};
constexpr Entry kTexts[] = {
#include "ablang_texts.inc"
};

}  // namespace

bool LoadText(int id, std::string* text) {
  auto it = std::find_if(std::begin(kTexts), std::end(kTexts), [id](const Entry& e) { return e.id == id; });
  if (it == std::end(kTexts)) return false;
  std::string t(it->text, strnlen(it->text, 255));
  // Trimming follows the cut, so blanks left at the end by the cut go too.
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.pop_back();
  *text = std::move(t);
  return true;
}

}  // namespace ablang
