// Stand-in for the outside Windows-address-book reader "wabread", written from its contract
// with the address-book manager: GetWABData() writes the mail-book exchange file
// "WAB_AddressBookViewer.dat" into the profile folder and returns 0, or returns another
// value on failure. There is no Windows address book on this platform, so without a script
// it answers 1 (not available).
//
// Script (the process's environment, for tests): MFPTEST_WAB_BOOK, the book's text (lines
// by '\n', fields by '\t'); MFPTEST_WAB_RESULT, a number returned instead of 0.
#include <string>

#include "mailbook.h"
#include "win/processenv.h"
#include "win/windef.h"

PLAT_EXPORT int GetWABData() {
  DWORD set = GetEnvironmentVariableW(u"MFPTEST_WAB_BOOK", nullptr, 0);
  std::u16string result = mailbook::Setting(u"MFPTEST_WAB_RESULT");
  if (set == 0) return 1;
  if (!mailbook::WriteBook(u"WAB_AddressBookViewer.dat", mailbook::Setting(u"MFPTEST_WAB_BOOK"))) return 1;
  return result.empty() ? 0 : std::stoi(std::string(result.begin(), result.end()));
}
