/*
 * Checks the layer that maps Windows paths onto a host directory tree, along with the settings,
 * users and handles that go with it. Most tests run on a fixture derived from mfptest::TestRoot
 * and build host paths with Host, then compare them with what plat::MapPath, plat::FullWindowsPath
 * or plat::WindowsPathOf return. Further tests check that the root is removed with its fixture,
 * that machine.ini is read again when it changes, and that impersonation stays within one thread.
 * The last one starts a child process to see which user it runs as.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "mfptest/root.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "plat/testing/machine.h"
#include "base/machine.h"
#include "plat/sysroot.h"

#include <thread>
#include "plat/unicode.h"
#include "win/handleapi.h"

namespace {

class SysRoot : public mfptest::TestRoot {};

// A fixture whose member writes into the root as it goes, as a peer agent saves its state when
// it stops; the test drives its set-up and tear-down itself, so it can look after it is gone.
class WritesAsItEnds : public mfptest::TestRoot {
 public:
  // The base class leaves this pure virtual; an empty body lets a test create the fixture as a
  // local object.
  void TestBody() override {}
  // The directory is handed to the writer only after SetUp, when the root is known. From then on
  // the writer's destructor will write there.
  void Start() {
    SetUp();
    writer_.dir = root();
  }
  void Stop() { TearDown(); }
  std::filesystem::path Root() const { return root(); }

 private:
  // Members are destroyed before the base class, so this destructor runs after TearDown but before
  // the destructor of TestRoot. Files it writes are therefore gone only if the base removes the
  // root at the very end.
  struct Writer {
    std::filesystem::path dir;
    ~Writer() {
      // An empty path means Start was never called, so there is no root to write into.
      if (dir.empty()) return;
      std::filesystem::create_directories(dir / "persist");
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the root is removed.
      std::ofstream(dir / "persist" / "state") << "saved";
    }
  } writer_;
};

TEST(SysRootRemoval, TheRootGoesWithItsFixtureAfterWhatItsMembersWroteAsTheyEnded) {
  std::filesystem::path first, second;
  {
    // The inner block ends the fixture's life before the last check. On leaving it, the writer
    // creates its folder under the second root, even if TearDown had already removed that root.
    WritesAsItEnds f;
    f.Start();
    first = f.Root();
    ASSERT_TRUE(std::filesystem::is_directory(first));
    // Set up again: a new root, and the old one removed.
    f.Stop();
    f.Start();
    second = f.Root();
    EXPECT_NE(second, first);
    EXPECT_FALSE(std::filesystem::exists(first));
    f.Stop();
  }
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(SysRoot, LayoutIsCreated) {
  for (const char* d : {"drive_c/Windows/System32", "drive_c/Windows/twain_32",
                        "drive_c/Users/tester/AppData/Local/Temp", "spool/drivers/x64/3", "run"}) {
    EXPECT_TRUE(std::filesystem::is_directory(Host(d))) << d;
  }
}

TEST_F(SysRoot, ExistingComponentsAreFoundWithoutRegardToCase) {
  std::filesystem::create_directories(Host("drive_c/Users/tester/AppData"));
  std::ofstream(Host("drive_c/Users/tester/AppData/x.txt")) << "hello";
  DWORD err = 0;
  // Every name is given in upper case, while the mapped path must carry the case found on disk.
  auto m = plat::MapPath(u"C:\\USERS\\TESTER\\APPDATA\\X.TXT", plat::PathUse::Existing, &err);
  ASSERT_TRUE(m) << err;
  EXPECT_TRUE(m->exists);
  EXPECT_EQ(m->host, Host("drive_c/Users/tester/AppData/x.txt"));
  // A new name keeps the case it is given in; its existing parents are found.
  auto n = plat::MapPath(u"c:/users/Tester/appdata/New.TXT", plat::PathUse::Create, &err);
  // Forward slashes and a lower-case drive letter are accepted too, and under Create the last name
  // may be missing.
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->exists);
  EXPECT_EQ(n->host, Host("drive_c/Users/tester/AppData/New.TXT"));
}

// The names as written are taken at once when every one exists; the walk decides otherwise.
// Either way the answers are the walk's: the exact name first, links followed as folders,
// a dangling link present, a file refused as a folder.
TEST_F(SysRoot, MappingPrefersExactNamesAndFollowsLinks) {
  namespace fs = std::filesystem;
  fs::create_directories(Host("drive_c/Data"));
  // Two files that differ only in case need a host file system that tells them apart. Each exact
  // name must then find its own file and not the other one.
  std::ofstream(Host("drive_c/Data/a.txt")) << "lower";
  std::ofstream(Host("drive_c/Data/A.txt")) << "upper";
  std::ofstream(Host("drive_c/Data/b.txt")) << "b";
  // The target is relative to the folder that holds the link, so it leads to drive_c/Data. Mapped
  // paths keep the name Link and do not switch to the target.
  fs::create_directory_symlink("Data", Host("drive_c/Link"));
  fs::create_symlink("nowhere", Host("drive_c/Data/dangling"));
  struct Case {
    const char16_t* path;
    plat::PathUse use;
    const char* host;  // null: refused with `error`
    bool exists;
    DWORD error;
  };
  // C:\DATA\a.txt needs the case-blind search for the folder and then the exact match for the
  // file, as both a.txt and A.txt are there. The dangling link counts as existing when it is the
  // last name, but is refused when another name follows it.
  const Case cases[] = {
      {u"C:\\Data\\a.txt", plat::PathUse::Existing, "drive_c/Data/a.txt", true, 0},
      {u"C:\\Data\\A.txt", plat::PathUse::Existing, "drive_c/Data/A.txt", true, 0},
      {u"C:\\DATA\\a.txt", plat::PathUse::Existing, "drive_c/Data/a.txt", true, 0},
      {u"C:\\Data\\B.TXT", plat::PathUse::Existing, "drive_c/Data/b.txt", true, 0},
      {u"C:\\Data\\..\\Data\\.\\b.txt", plat::PathUse::Existing, "drive_c/Data/b.txt", true, 0},
      {u"C:\\Link\\b.txt", plat::PathUse::Existing, "drive_c/Link/b.txt", true, 0},
      {u"C:\\link\\B.txt", plat::PathUse::Existing, "drive_c/Link/b.txt", true, 0},
      {u"C:\\Data\\dangling", plat::PathUse::Existing, "drive_c/Data/dangling", true, 0},
      {u"C:\\Data\\new.txt", plat::PathUse::Create, "drive_c/Data/new.txt", false, 0},
      {u"C:\\Data\\a.txt\\x", plat::PathUse::Create, nullptr, false, ERROR_PATH_NOT_FOUND},
      {u"C:\\Data\\a.txt\\x", plat::PathUse::Existing, nullptr, false, ERROR_PATH_NOT_FOUND},
      {u"C:\\Data\\dangling\\x", plat::PathUse::Any, nullptr, false, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    DWORD err = 0;
    auto m = plat::MapPath(c.path, c.use, &err);
    if (!c.host) {
      EXPECT_FALSE(m) << plat::ToUtf8(c.path);
      EXPECT_EQ(c.error, err) << plat::ToUtf8(c.path);
      continue;
    }
    // This stops the test on failure, because the lines below read through the result.
    ASSERT_TRUE(m) << plat::ToUtf8(c.path) << " " << err;
    EXPECT_EQ(Host(c.host), m->host) << plat::ToUtf8(c.path);
    EXPECT_EQ(c.exists, m->exists) << plat::ToUtf8(c.path);
  }
}

struct BadPath {
  std::u16string path;
  plat::PathUse use;
  DWORD error;
};

class SysRootBad : public mfptest::TestRoot, public ::testing::WithParamInterface<BadPath> {};

// The error starts at 0, so the expected code can only come from the call.
TEST_P(SysRootBad, IsRejectedWithThePlatformsError) {
  DWORD err = 0;
  EXPECT_FALSE(plat::MapPath(GetParam().path, GetParam().use, &err));
  EXPECT_EQ(err, GetParam().error);
}

// A missing last name under Existing gives ERROR_FILE_NOT_FOUND, while a missing folder gives
// ERROR_PATH_NOT_FOUND even under Create. Network paths are recognised with either kind of slash.
// The 300-character name is refused for its length even under Any.
INSTANTIATE_TEST_SUITE_P(
    Cases, SysRootBad,
    ::testing::Values(BadPath{u"\\\\server\\share\\x.txt", plat::PathUse::Any, ERROR_BAD_NETPATH},
                      BadPath{u"//server/share", plat::PathUse::Any, ERROR_BAD_NETPATH},
                      BadPath{u"C:\\a<b", plat::PathUse::Create, ERROR_INVALID_NAME},
                      BadPath{u"C:\\a\\b*", plat::PathUse::Create, ERROR_INVALID_NAME},
                      BadPath{u"Q:\\x", plat::PathUse::Any, ERROR_INVALID_DRIVE},
                      BadPath{u"C:\\NoSuchDir\\x.txt", plat::PathUse::Create, ERROR_PATH_NOT_FOUND},
                      BadPath{u"C:\\Windows\\nofile.txt", plat::PathUse::Existing, ERROR_FILE_NOT_FOUND},
                      BadPath{u"C:\\" + std::u16string(300, u'a'), plat::PathUse::Any, ERROR_FILENAME_EXCED_RANGE},
                      BadPath{u"", plat::PathUse::Any, ERROR_PATH_NOT_FOUND}));

TEST_F(SysRoot, FullPathResolvesDotsAndRelativeNames) {
  DWORD err = 0;
  // The single dot is dropped, the double dot cancels System32 and the trailing slash goes,
  // leaving C:\Windows\Temp.
  EXPECT_EQ(plat::FullWindowsPath(u"C:/Windows/./System32/../Temp/", &err), u"C:\\Windows\\Temp");
  // A bare name is resolved against the current directory, which is C:\Windows\System32 here. A
  // leading backslash keeps only the drive, and double dots at the top of a drive stay there.
  EXPECT_EQ(plat::FullWindowsPath(u"x.ini", &err), u"C:\\Windows\\System32\\x.ini");
  EXPECT_EQ(plat::FullWindowsPath(u"\\Users", &err), u"C:\\Users");
  EXPECT_EQ(plat::FullWindowsPath(u"C:\\..\\..", &err), u"C:\\");
}

// The drive's own folder maps back with its trailing backslash, and a host path outside the root
// has no Windows form, so the result is empty.
TEST_F(SysRoot, HostPathsMapBack) {
  EXPECT_EQ(plat::WindowsPathOf(Host("drive_c/Users/tester")), u"C:\\Users\\tester");
  EXPECT_EQ(plat::WindowsPathOf(Host("drive_c")), u"C:\\");
  EXPECT_FALSE(plat::WindowsPathOf("/etc/passwd"));
}

TEST(Handles, BogusAndClosedHandlesAreInvalid) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(Unicode, Utf8RoundTripAndCaseFolding) {
  // U+1F600 takes two UTF-16 units and four UTF-8 bytes, so the round trip also tests surrogate
  // pairs.
  const std::u16string s = u"Gr\u00FC\u00DFe \U0001F600 \u0436";
  EXPECT_EQ(plat::FromUtf8(plat::ToUtf8(s)), s);
  // 0xC3 starts a two-byte sequence that never ends, so it becomes the replacement character.
  EXPECT_EQ(plat::FromUtf8("\xC3"), u"\uFFFD");
  EXPECT_TRUE(plat::EqualsNoCase(u"\u00E9t\u00E9 \u0436", u"\u00C9T\u00C9 \u0416"));
  // The capital of U+00FF is U+0178, outside Latin-1, so adding a fixed offset would not find it.
  EXPECT_EQ(plat::ToUpper(u"abc\u00FF"), u"ABC\u0178");
}

}  // namespace

namespace {

class Machine : public mfptest::TestRoot {};

TEST_F(Machine, SettingsPersistInTheRootAndAdministratorsAreListed) {
  // The second argument is the fallback, returned while the setting is absent. Names of settings
  // are matched without regard to case.
  EXPECT_EQ(plat::MachineSetting("ComputerName", u"MFPHOST"), u"MFPHOST");
  plat::SetMachineSetting("ComputerName", u"PC42");
  plat::SetMachineSetting("Administrators", u"Administrator;Boss");
  EXPECT_EQ(plat::MachineSetting("computername", u"x"), u"PC42");
  // The list is split at semicolons and matched without regard to case. SYSTEM counts as an
  // administrator without being listed.
  EXPECT_TRUE(plat::IsAdministrator(u"boss"));
  EXPECT_TRUE(plat::IsAdministrator(u"SYSTEM"));
  EXPECT_FALSE(plat::IsAdministrator(u"tester"));
}

// The settings are kept between reads; a file another program replaced (as the writers do) or
// edited in place to another size, or one removed, is read again.
TEST_F(Machine, ChangesMadeOutsideTheProcessAreSeen) {
  plat::SetMachineSetting("ComputerName", u"PC42");
  EXPECT_EQ(plat::MachineSetting("ComputerName", u"x"), u"PC42");
  const auto path = plat::SystemRoot() / "machine.ini";
  // Binary mode keeps the line ends exactly as given, which matters for the \r\n case at the end.
  auto write = [](const std::filesystem::path& to, const char* text) {
    std::ofstream(to, std::ios::binary | std::ios::trunc) << text;
  };
  auto replaced = path;
  replaced += ".other";
  // PC43 is as long as PC42, so the value's length gives no hint of the change. The rename puts a
  // different file in place of the one already read.
  write(replaced, "ComputerName=PC43\n");
  std::filesystem::rename(replaced, path);
  EXPECT_EQ(plat::MachineSetting("ComputerName", u"x"), u"PC43");
  // This time the same file is rewritten in place, and HOST44 is two characters longer than PC43.
  write(path, "ComputerName=HOST44\n");
  EXPECT_EQ(plat::MachineSetting("ComputerName", u"x"), u"HOST44");
  std::filesystem::remove(path);
  EXPECT_EQ(plat::MachineSetting("ComputerName", u"gone"), u"gone");
  // When a name occurs twice the first one wins, and the carriage return is not part of the value.
  write(path, "computername=PC45\r\nComputerName=later\n");
  EXPECT_EQ(plat::MachineSetting("COMPUTERNAME", u"x"), u"PC45");
}

TEST_F(Machine, ThreadImpersonationIsPerThread) {
  EXPECT_EQ(plat::EffectiveUser(), u"tester");
  plat::SetThreadImpersonation(u"other");
  EXPECT_EQ(plat::EffectiveUser(), u"other");
  std::u16string seen;
  // The join finishes the write to seen before it is read. The new thread sees the process user,
  // not the impersonated one.
  std::thread([&] { seen = plat::EffectiveUser(); }).join();
  EXPECT_EQ(seen, u"tester");
  // Impersonation belongs to the thread, so it is ended here and does not carry over to whatever
  // runs next on it.
  plat::SetThreadImpersonation(std::nullopt);
}

}  // namespace

namespace {

// Body of the child process started by name through RunChild; its printed line and its exit code
// are what the parent test looks at.
MFPTEST_CHILD(print_user) {
  std::printf("user=%s\n", plat::ToUtf8(plat::ProcessUser()).c_str());
  return 0;
}

class ChildEnv : public mfptest::TestRoot {};

TEST_F(ChildEnv, GivenVariablesReplaceInheritedOnes) {
  auto r = mfptest::RunChild("print_user", {}, 30000, {"MFP_USER=bob"});
  EXPECT_EQ(r.exit_code, 0);
  // The text is searched for, not compared whole, so other output from the child does not fail the
  // test.
  EXPECT_NE(r.output.find("user=bob"), std::string::npos) << r.output;
}

}  // namespace
