/*
 * Compares ANSI names without regard to case: FoldName widens and upper-cases a text, and the
 * other functions compare, search or narrow that folded form.
 */
#include "mfpquery/names.h"

#include "plat/codepage.h"
#include "plat/unicode.h"

namespace mfpq {

std::u16string FoldName(std::string_view ansi) { return plat::ToUpper(plat::FromAnsi(ansi)); }

bool SameName(std::string_view a, std::string_view b) { return FoldName(a) == FoldName(b); }

bool ContainsName(std::string_view text, std::string_view part) {
  return FoldName(text).find(FoldName(part)) != std::u16string::npos;
}

std::string UpperName(std::string_view ansi) { return plat::ToAnsi(FoldName(ansi)); }

}  // namespace mfpq
