// The contactdb library as its callers use it: loaded by file name, exports looked up by
// name, state fresh at every load.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "contactdb/records.h"
#include "mfptest/root.h"

namespace {

using OpenFn = std::int32_t (*)(const char*, char);
using CloseFn = void (*)();
using AddFn = std::int32_t (*)(contactdb::ContactRecord*, std::int32_t, std::int32_t, const char*);
using PopulateFn = std::int32_t (*)(contactdb::ContactRecord*);

class LibraryTest : public mfptest::TestRoot {};

TEST_F(LibraryTest, ExportsByNameAndCursorsStartFreshAfterReload) {
  std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
  auto path = (mfptest::BuildDir() / "lib" / "contactdb.so").string();
  const char* names[] = {"Open", "Close", "AddNewContact", "AddNewGroup", "GetContact", "DeleteContact",
                         "DeleteGroup", "GetGroupCount", "GetFirstContact", "GetNextContact",
                         "GetContactCount", "FindByPerson", "GetGroupName", "PopulateContact",
                         "RetriveNewGroupKey", "RetriveOneTouchId", "FindDetailContact",
                         "DeleteFromGroup", "GroupPaste", "RetrivePublicOneTouchId"};
  auto record = std::make_unique<contactdb::ContactRecord>();
  for (int load = 0; load < 2; ++load) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    for (const char* n : names) EXPECT_NE(nullptr, dlsym(lib, n)) << n;
    auto open = reinterpret_cast<OpenFn>(dlsym(lib, "Open"));
    auto close = reinterpret_cast<CloseFn>(dlsym(lib, "Close"));
    auto add = reinterpret_cast<AddFn>(dlsym(lib, "AddNewContact"));
    auto populate = reinterpret_cast<PopulateFn>(dlsym(lib, "PopulateContact"));
    if (load == 0) {
      for (int i = 0; i < 2; ++i) {
        std::memset(record.get(), 0, sizeof *record);
        ASSERT_EQ(1, open("ZKConDB", 'w'));
        EXPECT_EQ(1, add(record.get(), 0, 2, "ZKConDB"));
        close();
      }
    }
    ASSERT_EQ(1, open("ZKConDB", 'r'));
    EXPECT_EQ(1, populate(record.get())) << "load " << load;  // halfway, then unloaded
    close();
    dlclose(lib);
  }
}

}  // namespace
