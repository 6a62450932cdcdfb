// The settings calls keep parsed files between calls: every change to the file, by these calls,
// by other writers or behind a restored time stamp, is still what the next call reads. Writes
// kept behind reach the file on a flush call, before another handle, a move or a delete, when
// another process reads or writes the file, and at exit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "mfptest/root.h"
#include "plat/sysroot.h"
#include "win/fileapi.h"
#include "win/inifile.h"
#include "win/processthreadsapi.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kIni = u"C:\\Users\\tester\\cache.ini";

class IniCache : public mfptest::TestRoot {
 protected:
  fs::path HostIni() { return Host("drive_c/Users/tester/cache.ini"); }
  void WriteHost(const std::string& text) { std::ofstream(HostIni(), std::ios::binary | std::ios::trunc) << text; }
  std::string ReadHost() {
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);  // what is kept behind written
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

// Waits for a marker file of the other process in the root.
bool Await(const char* marker) { return mfptest::WaitForFile(plat::SystemRoot() / marker, 20000); }
void Mark(const char* marker) { std::ofstream(plat::SystemRoot() / marker) << "x"; }

// Writes A, waits for the parent's B, reads it, writes C and ends as `args[0]` says without a
// flush: "0" and "3" return those codes from main, "exit" ends through ExitProcess(4).
MFPTEST_CHILD(ini_holder) {
  if (!WritePrivateProfileStringW(u"S", u"A", u"1", kIni)) return 10;
  Mark("ready");
  if (!Await("go")) return 11;
  char16_t value[16] = {};
  GetPrivateProfileStringW(u"S", u"B", u"-", value, 16, kIni);
  if (std::u16string(value) != u"2") return 12;
  if (!WritePrivateProfileStringW(u"S", u"C", u"3", kIni)) return 13;
  if (args.at(0) == "exit") ExitProcess(4);
  return std::stoi(args.at(0));
}

TEST_F(IniCache, AnotherProcessSeesEveryCompletedWriteAndNoneIsLostAtExit) {
  struct Case {
    const char* end;
    int code;
  };
  for (const Case& c : {Case{"0", 0}, Case{"3", 3}, Case{"exit", 4}}) {
    SCOPED_TRACE(c.end);
    fs::remove(HostIni());
    fs::remove(plat::SystemRoot() / "ready");
    fs::remove(plat::SystemRoot() / "go");
    mfptest::Child child("ini_holder", {c.end});
    ASSERT_TRUE(Await("ready"));
    // The child still holds its write unwritten: this read makes it write it.
    EXPECT_EQ(u"1", Get(u"S", u"A"));
    // This write takes the file over; the child's read then makes this process write it.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"B", u"2", kIni));
    Mark("go");
    EXPECT_EQ(c.code, child.Wait().exit_code);
    EXPECT_EQ(u"3", Get(u"S", u"C"));
    EXPECT_EQ("[S]\r\nA=1\r\nB=2\r\nC=3\r\n", ReadHost());
  }
}

TEST_F(IniCache, KeptWritesReachTheFileBeforeOtherHandlesMovesAndDeletes) {
  const auto raw = [&] {
    std::ifstream in(HostIni(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"a", u"1", kIni));
  // The flush call puts what is kept into the file at once.
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, kIni));
  EXPECT_EQ("[S]\r\na=1\r\n", raw());
  // Another handle in this process, even one that shares nothing, reads what was written.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"b", u"2", kIni));
  HANDLE h = CreateFileW(kIni, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  char buf[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ("[S]\r\na=1\r\nb=2\r\n", std::string(buf, got));
  // While that handle denies writing, a write is refused as before.
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"c", u"3", kIni));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  CloseHandle(h);
  // A held file moved without a flush keeps every write, under the new name.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"c", u"3", kIni));
  constexpr const char16_t* kMoved = u"C:\\Users\\tester\\moved.ini";
  ASSERT_TRUE(MoveFileExW(kIni, kMoved, MOVEFILE_REPLACE_EXISTING));
  char16_t value[8] = {};
  EXPECT_EQ(1u, GetPrivateProfileStringW(u"S", u"c", u"", value, 8, kMoved));
  EXPECT_EQ(u"-", Get(u"S", u"c"));
  std::ifstream moved(Host("drive_c/Users/tester/moved.ini"), std::ios::binary);
  std::ostringstream text;
  text << moved.rdbuf();
  EXPECT_EQ("[S]\r\na=1\r\nb=2\r\nc=3\r\n", text.str());
  // A held file can be deleted; the next write makes it anew.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"d", u"4", kMoved));
  ASSERT_TRUE(DeleteFileW(kMoved));
  EXPECT_EQ(0u, GetPrivateProfileStringW(u"S", u"d", u"", value, 8, kMoved));
}

}  // namespace
