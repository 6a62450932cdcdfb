// The reader stand-ins, loaded by name as the manager loads them.
#include <gtest/gtest.h>

#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "win/libloaderapi.h"
#include "win/processenv.h"

namespace {

// Installs both readers for each test and calls them through their exported names. Tests script
// them with environment variables, then check the returned number and the file that Profile reads
// back.
class Readers : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // The file names match those that Mapi and Wab load without a path, which leaves finding them
    // to the search of the system folder.
    mfptest::InstallLibrary("mapiread", u"C:\\Windows\\System32", u"mapiread.dll");
    mfptest::InstallLibrary("wabread", u"C:\\Windows\\System32", u"wabread.dll");
  }
  static int Mapi() {
    HMODULE m = LoadLibraryW(u"mapiread.dll");
    EXPECT_NE(nullptr, m);
    auto f = reinterpret_cast<int (*)(HWND)>(GetProcAddress(m, "GetMAPIData"));
    // 9999 marks a missing export; no test here expects it, so the comparison fails.
    int r = f ? f(nullptr) : 9999;
    FreeLibrary(m);
    return r;
  }
  static int Wab() {
    HMODULE m = LoadLibraryW(u"wabread.dll");
    EXPECT_NE(nullptr, m);
    auto f = reinterpret_cast<int (*)()>(GetProcAddress(m, "GetWABData"));
    int r = f ? f() : 9999;
    FreeLibrary(m);
    return r;
  }
  // Reads through the host's path in binary, so bytes are compared exactly. A missing file gives
  // nullopt, which keeps it apart from an empty one.
  std::optional<std::string> Profile(const std::string& name) const {
    std::ifstream f(Host("drive_c/Users/tester/" + name), std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(Readers, WithoutAScriptNothingIsAvailable) {
  EXPECT_EQ(-601, Mapi());
  EXPECT_EQ(1, Wab());
  EXPECT_FALSE(Profile("mapi_AddressBookViewer0.dat"));
  EXPECT_FALSE(Profile("WAB_AddressBookViewer.dat"));
}

TEST_F(Readers, ScriptedBooksAreWrittenWithTheSeparatorEscaped) {
  SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOKS", u"2");
  // The first line has twelve fields, the last nine empty; the second has two and is not padded.
  // The empty second book still counts towards the result of 2.
  SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOK0", u"Anna\tBerg\tA/*/B\t\t\t\t\t\t\t\t\t\nCarl\tDahl");
  SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOK1", u"");
  EXPECT_EQ(2, Mapi());
  EXPECT_EQ("Anna/*/Berg/*/A/ */B/*//*//*//*//*//*//*//*//*//*/\nCarl/*/Dahl/*/\n",
            Profile("mapi_AddressBookViewer0.dat").value_or("<missing>"));
  EXPECT_EQ("", Profile("mapi_AddressBookViewer1.dat").value_or("<missing>"));

  SetEnvironmentVariableW(u"MFPTEST_WAB_BOOK", u"Eva\tFalk");
  EXPECT_EQ(0, Wab());
  EXPECT_EQ("Eva/*/Falk/*/\n", Profile("WAB_AddressBookViewer.dat").value_or("<missing>"));
}

TEST_F(Readers, ScriptedResultsAreReturned) {
  for (const char16_t* r : {u"-601", u"-602", u"-603", u"-604", u"-605", u"-606"}) {
    // MFPTEST_MAPI_BOOKS is not set here, so GetMAPIData writes no file and returns the scripted
    // number.
    SetEnvironmentVariableW(u"MFPTEST_MAPI_RESULT", r);
    EXPECT_EQ(std::stoi(std::string(r, r + std::char_traits<char16_t>::length(r))), Mapi());
  }
  // The book has to be set, even to an empty text: without it GetWABData answers 1 whatever result
  // is scripted.
  SetEnvironmentVariableW(u"MFPTEST_WAB_BOOK", u"");
  SetEnvironmentVariableW(u"MFPTEST_WAB_RESULT", u"7");
  EXPECT_EQ(7, Wab());
}

}  // namespace
