// The NetWare client check over stand-in client libraries installed in the system directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "netware.h"
#include "plat/testing/registry.h"
#include "win/fileapi.h"

namespace disc {
namespace {

class NetWare : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    unsetenv("NWFAKE_VERSION");
    plat::CloseRegistryDatabase();
    TestRoot::TearDown();
  }
  static std::u16string System() {
    WCHAR buf[260];
    const UINT n = GetSystemDirectoryW(buf, 260);
    return std::u16string(buf, n);
  }
};

TEST_F(NetWare, RequesterVersionAgainstTheRequiredOne) {
  int major = 0, minor = 0;
  RequiredNetWareVersion(&major, &minor);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 60);
  // No library: no IPX.
  EXPECT_FALSE(CheckNetWareClient(major, minor, NetWareFolders(nullptr)).accepted);
  mfptest::InstallLibrary("nwfake", System(), u"CALWIN32.DLL");
  struct Case {
    const char* version;
    bool accepted;
    bool failed;
  };
  // Major is compared first: 5.0 passes although its minor 0 is below 60, and 3.99 fails although
  // 99 is above it. A client that reports no version is marked as a failed query, not merely as
  // too old.
  const std::vector<Case> cases = {
      {"4.59", false, false}, {"4.60", true, false}, {"5.0", true, false},
      {"3.99", false, false}, {"fail", false, true},
  };
  for (const Case& c : cases) {
    setenv("NWFAKE_VERSION", c.version, 1);
    const NetWareClient n = CheckNetWareClient(major, minor, NetWareFolders(nullptr));
    EXPECT_EQ(n.accepted, c.accepted) << c.version;
    EXPECT_EQ(n.query_failed, c.failed) << c.version;
  }
  // The loop left the variable at "fail", so it is set again; a refused client still reports its
  // version.
  setenv("NWFAKE_VERSION", "4.59", 1);
  const NetWareClient n = CheckNetWareClient(major, minor, NetWareFolders(nullptr));
  EXPECT_EQ(n.major, 4);
  EXPECT_EQ(n.minor, 59);
}

TEST_F(NetWare, ALibraryWithoutTheExportsOrOutsideTheFoldersCounts0) {
  mfptest::InstallLibrary("nwbare", System(), u"CALWIN32.DLL");
  EXPECT_FALSE(CheckNetWareClient(4, 60, NetWareFolders(nullptr)).accepted);
  EXPECT_FALSE(CheckNetWareClient(4, 60, NetWareFolders(nullptr)).query_failed);
  // A client in another folder (the current directory, say) is not looked at.
  mfptest::InstallLibrary("nwfake", u"C:\\Users\\tester\\Desktop", u"CALWIN32.DLL");
  // 5.0 would be accepted if this copy were used, so the refusal below shows that the folder list
  // decides.
  setenv("NWFAKE_VERSION", "5.0", 1);
  EXPECT_FALSE(CheckNetWareClient(4, 60, NetWareFolders(nullptr)).accepted);
  EXPECT_TRUE(CheckNetWareClient(4, 60, {u"C:\\Users\\tester\\Desktop"}).accepted);
}

}  // namespace
}  // namespace disc
