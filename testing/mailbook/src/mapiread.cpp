// Stand-in for the outside MAPI reader "mapiread", written from its contract with the
// address-book manager: GetMAPIData(parent window) writes n mail-book exchange files
// "mapi_AddressBookViewer<i>.dat" (i = 0 .. n - 1) into the profile folder and returns n, or
// returns -601 .. -606 on failure. There is no MAPI on this platform, so without a script it
// answers -601 (no MAPI address book available).
//
// Script (the process's environment, for tests): MFPTEST_MAPI_RESULT, a number returned
// instead of the count when set; MFPTEST_MAPI_BOOKS, the number n of books, each book i the
// text of MFPTEST_MAPI_BOOK<i> (lines by '\n', fields by '\t').
#include <string>

#include "mailbook.h"
#include "win/windef.h"

namespace {
constexpr int kNoMapi = -601;
int Number(const std::u16string& s, int fallback) {
  if (s.empty()) return fallback;
  try {
    return std::stoi(std::string(s.begin(), s.end()));
  } catch (...) {
    return fallback;
  }
}
}  // namespace

PLAT_EXPORT int GetMAPIData(HWND) {
  int books = Number(mailbook::Setting(u"MFPTEST_MAPI_BOOKS"), -1);
  std::u16string scripted = mailbook::Setting(u"MFPTEST_MAPI_RESULT");
  if (books < 0) return Number(scripted, kNoMapi);
  for (int i = 0; i < books; ++i) {
    std::string digits = std::to_string(i);
    std::u16string n = u"MFPTEST_MAPI_BOOK" + std::u16string(digits.begin(), digits.end());
    std::u16string name = u"mapi_AddressBookViewer" + std::u16string(digits.begin(), digits.end()) + u".dat";
    if (!mailbook::WriteBook(name, mailbook::Setting(n.c_str()))) return -605;
  }
  return Number(scripted, books);
}
