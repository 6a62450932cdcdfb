// Short path names: an existing path comes back as given, a short buffer gets the size it
// needs, a missing path fails with the lookup's error.
#include <gtest/gtest.h>

#include <string>

#include "mfptest/root.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/winerror.h"

namespace {

class ShortPathTest : public mfptest::TestRoot {};

TEST_F(ShortPathTest, ExistingPathsComeBackAsGiven) {
  HANDLE f = CreateFileW(u"C:\\Users\\tester\\Long Report Name.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  CloseHandle(f);
  const std::string path = "C:\\Users\\tester\\Long Report Name.txt";
  struct Case {
    const char* in;
    DWORD size;
    DWORD result;
    DWORD error;
  } cases[] = {
      {path.c_str(), 260, static_cast<DWORD>(path.size()), 0},
      {path.c_str(), static_cast<DWORD>(path.size()), static_cast<DWORD>(path.size() + 1), 0},  // no room for the end
      {"C:\\Users\\tester", 260, 15, 0},
      {"C:\\Users\\tester\\missing.txt", 260, 0, ERROR_FILE_NOT_FOUND},
      {"C:\\nowhere\\missing.txt", 260, 0, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    char out[260] = {};
    SetLastError(0);
    EXPECT_EQ(c.result, GetShortPathNameA(c.in, out, c.size)) << c.in;
    if (c.error) {
      EXPECT_EQ(c.error, GetLastError()) << c.in;
    }
    if (c.result && c.result < c.size) {
      EXPECT_STREQ(c.in, out);
    }
  }
  char16_t wide[260] = {};
  EXPECT_EQ(15u, GetShortPathNameW(u"C:\\Users\\tester", wide, 260));
  EXPECT_EQ(std::u16string(u"C:\\Users\\tester"), wide);
}

}  // namespace
