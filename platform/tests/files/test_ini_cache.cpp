// The settings calls keep parsed files between calls: every change to the file, by these calls,
// by other writers or behind a restored time stamp, is still what the next call reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "mfptest/root.h"
#include "win/inifile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kIni = u"C:\\Users\\tester\\cache.ini";

class IniCache : public mfptest::TestRoot {
 protected:
  fs::path HostIni() { return Host("drive_c/Users/tester/cache.ini"); }
  void WriteHost(const std::string& text) { std::ofstream(HostIni(), std::ios::binary | std::ios::trunc) << text; }
  std::string ReadHost() {
    std::ifstream in(HostIni(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::u16string Get(const char16_t* section, const char16_t* key) {
    char16_t value[64] = {};
    GetPrivateProfileStringW(section, key, u"-", value, 64, kIni);
    return value;
  }
};

TEST_F(IniCache, ChangesByOtherWritersAreSeenAtOnceAndLater) {
  WriteHost("[S]\r\nk=1\r\n");
  EXPECT_EQ(u"1", Get(u"S", u"k"));
  // The same size, at once: within the time step the stamp cannot tell.
  WriteHost("[S]\r\nk=2\r\n");
  EXPECT_EQ(u"2", Get(u"S", u"k"));
  // Later, once the cached copy is trusted by its stamp alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(u"2", Get(u"S", u"k"));
  EXPECT_EQ(u"2", Get(u"S", u"k"));
  struct stat before {};
  ASSERT_EQ(0, ::stat(HostIni().c_str(), &before));
  WriteHost("[S]\r\nk=3\r\n");
  // The old modification time put back: the change time still tells.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, HostIni().c_str(), times, 0));
  EXPECT_EQ(u"3", Get(u"S", u"k"));
  // Gone and made again.
  fs::remove(HostIni());
  EXPECT_EQ(u"-", Get(u"S", u"k"));
  WriteHost("[S]\r\nk=4\r\n");
  EXPECT_EQ(u"4", Get(u"S", u"k"));
}

TEST_F(IniCache, WritesBetweenSectionsKeepEveryLookupRight) {
  WriteHost("[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n[C]\r\nc=1\r\n");
  EXPECT_EQ(u"1", Get(u"c", u"C"));
  // A new key in the first section moves the later headers down.
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"a2", u"2", kIni));
  EXPECT_EQ(u"1", Get(u"B", u"b"));
  EXPECT_EQ(u"1", Get(u"C", u"c"));
  // A removed section moves them up; a section added again goes at the end.
  ASSERT_TRUE(WritePrivateProfileStringW(u"B", nullptr, nullptr, kIni));
  EXPECT_EQ(u"-", Get(u"B", u"b"));
  EXPECT_EQ(u"1", Get(u"C", u"c"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"b", u"b", u"new", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"C", u"c", u"22", kIni));
  EXPECT_EQ("[A]\r\na=1\r\na2=2\r\n\r\n[C]\r\nc=22\r\n[b]\r\nb=new\r\n", ReadHost());
  EXPECT_EQ(u"new", Get(u"B", u"B"));
  // A change on disk right after a write is seen too.
  WriteHost("[A]\r\na=9\r\n");
  EXPECT_EQ(u"9", Get(u"A", u"a"));
  EXPECT_EQ(u"-", Get(u"C", u"c"));
}

TEST_F(IniCache, ManySectionsWrittenAndReadBackKeyByKey) {
  for (int i = 1; i <= 300; ++i) {
    const std::string name = "Entry" + std::to_string(i);
    const std::u16string section(name.begin(), name.end());
    for (const char16_t* key : {u"First", u"Last", u"Fax"})
      ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key, section.c_str(), kIni));
  }
  EXPECT_EQ(u"Entry100", Get(u"Entry100", u"Fax"));
  EXPECT_EQ(u"Entry3", Get(u"entry3", u"first"));
  EXPECT_EQ(u"Entry299", Get(u"Entry299", u"Last"));
  EXPECT_EQ(u"-", Get(u"Entry301", u"Last"));
  const std::string file = ReadHost();
  EXPECT_EQ(300u * 4u, static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')));
  EXPECT_EQ(0u, file.rfind("[Entry1]\r\nFirst=Entry1\r\nLast=Entry1\r\nFax=Entry1\r\n[Entry2]\r\n", 0));
}

}  // namespace
