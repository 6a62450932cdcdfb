/*
 * Decides from a command line whether the program registers, unregisters or serves, by comparing
 * everything after each dash or slash with the two switch names, ASCII case ignored.
 */
#include "mfpquerysvr/switches.h"

namespace mfpsvr {
namespace {

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

Switch FindSwitch(std::u16string_view line) {
  for (std::size_t at = line.find_first_of(u"-/"); at != std::u16string_view::npos;
       at = line.find_first_of(u"-/", at + 1)) {
    // The rest runs to the end of the line, so "/RegServer /Silent" matches at neither slash and
    // serves.
    const std::u16string_view rest = line.substr(at + 1);
    if (SameIgnoringCase(rest, u"UnregServer")) return Switch::kUnregister;
    if (SameIgnoringCase(rest, u"RegServer")) return Switch::kRegister;
  }
  return Switch::kServe;
}

}  // namespace mfpsvr
