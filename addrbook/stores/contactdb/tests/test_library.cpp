// The contactdb library as its callers use it: loaded by file name, exports looked up by
// name, state fresh at every load.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "contactdb/records.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/automation.h"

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

// The library loaded by file name with one contact, "Smith", in the private book, and a
// criterion on its last name ("Last Name", text 140, begins with "smi").
class DetailSearch : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    auto path = (mfptest::BuildDir() / "lib" / "contactdb.so").string();
    lib_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib_) << dlerror();
    open_ = reinterpret_cast<OpenFn>(dlsym(lib_, "Open"));
    close_ = reinterpret_cast<CloseFn>(dlsym(lib_, "Close"));
    find_ = reinterpret_cast<FindDetailFn>(dlsym(lib_, "FindDetailContact"));
    auto add = reinterpret_cast<AddFn>(dlsym(lib_, "AddNewContact"));
    auto record = std::make_unique<contactdb::ContactRecord>();
    std::memset(record.get(), 0, sizeof *record);
    std::strcpy(record->last_name, "Smith");
    ASSERT_EQ(1, open_("ZKConDB", 'w'));
    EXPECT_EQ(1, add(record.get(), 0, 2, "ZKConDB"));
    close_();
    std::strcpy(criterion_.label, "Last Name");
    std::strcpy(criterion_.value, "smi");
    criterion_.match_kind = 1;
    std::memset(result_.get(), 0, sizeof *result_);
  }
  void TearDown() override {
    if (lib_) dlclose(lib_);
    LibraryTest::TearDown();
  }
  // FindDetailContact on the private book, opened for it and closed again.
  std::int32_t Find() {
    EXPECT_EQ(1, open_("ZKConDB", 'r'));
    std::int32_t r = find_(&criterion_, 1, result_.get(), "ZKConDB");
    close_();
    return r;
  }
  void* lib_ = nullptr;
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  FindDetailFn find_ = nullptr;
  contactdb::ContactSearchCriterion criterion_{};
  std::unique_ptr<contactdb::ContactSearchResult> result_ = std::make_unique<contactdb::ContactSearchResult>();
};

// The search labels come from the language library; without it the search stops with -8.
TEST_F(DetailSearch, LabelsResolveThroughTheLanguageLibrary) {
  EXPECT_EQ(-8, Find());
  mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  ASSERT_EQ(1, open_("ZKConDB", 'r'));
  EXPECT_EQ(1, find_(&criterion_, 1, result_.get(), "ZKConDB"));
  EXPECT_STREQ("Smith", result_->last_name);
  EXPECT_EQ(0, find_(&criterion_, 1, result_.get(), "ZKConDB"));
  close_();
}

// A label text that the language library lacks is reported once per search and counts as
// empty; the other labels still resolve.
TEST_F(DetailSearch, AMissingLabelTextIsReported) {
  mfptest::InstallLibrary("ablang_nolabel", u"C:\\Windows\\System32", u"ablang.dll");
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectMessageBox(u"Failed to load the string from the Language Dll", IDOK);
  EXPECT_EQ(1, Find());
  EXPECT_STREQ("Smith", result_->last_name);
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Failed to load the string from the Language Dll", boxes[0].text);
  EXPECT_EQ(u"Korvath Norv AddressBook", boxes[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes[0].flags & MB_ICONMASK);
}

}  // namespace
