// The contactdb library as its callers use it: loaded by file name, exports looked up by
// name, state fresh at every load.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "contactdb/records.h"
#include "mfptest/libraries.h"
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

using FindDetailFn = std::int32_t (*)(contactdb::ContactSearchCriterion*, std::int32_t,
                                      contactdb::ContactSearchResult*, const char*);

// The search labels come from the language library; without it the search stops with -8.
TEST_F(LibraryTest, DetailSearchResolvesLabelsThroughTheLanguageLibrary) {
  std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
  auto path = (mfptest::BuildDir() / "lib" / "contactdb.so").string();
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, lib) << dlerror();
  auto open = reinterpret_cast<OpenFn>(dlsym(lib, "Open"));
  auto close = reinterpret_cast<CloseFn>(dlsym(lib, "Close"));
  auto add = reinterpret_cast<AddFn>(dlsym(lib, "AddNewContact"));
  auto find = reinterpret_cast<FindDetailFn>(dlsym(lib, "FindDetailContact"));
  auto record = std::make_unique<contactdb::ContactRecord>();
  std::memset(record.get(), 0, sizeof *record);
  std::strcpy(record->last_name, "Smith");
  ASSERT_EQ(1, open("ZKConDB", 'w'));
  EXPECT_EQ(1, add(record.get(), 0, 2, "ZKConDB"));
  close();
  contactdb::ContactSearchCriterion criterion{};
  std::strcpy(criterion.label, "Last Name");  // text 140
  std::strcpy(criterion.value, "smi");
  criterion.match_kind = 1;
  auto result = std::make_unique<contactdb::ContactSearchResult>();
  std::memset(result.get(), 0, sizeof *result);
  ASSERT_EQ(1, open("ZKConDB", 'r'));
  EXPECT_EQ(-8, find(&criterion, 1, result.get(), "ZKConDB"));
  close();
  mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  ASSERT_EQ(1, open("ZKConDB", 'r'));
  EXPECT_EQ(1, find(&criterion, 1, result.get(), "ZKConDB"));
  EXPECT_STREQ("Smith", result->last_name);
  EXPECT_EQ(0, find(&criterion, 1, result.get(), "ZKConDB"));
  close();
  dlclose(lib);
}

}  // namespace
