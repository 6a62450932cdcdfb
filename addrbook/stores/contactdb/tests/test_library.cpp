// The contactdb library as its callers use it: loaded by file name, exports looked up by
// name, state fresh at every load.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "contactdb/records.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "win/fileapi.h"

namespace {

using OpenFn = std::int32_t (*)(const char*, char);
using CloseFn = void (*)();
using AddFn = std::int32_t (*)(contactdb::ContactRecord*, std::int32_t, std::int32_t, const char*);
using PopulateFn = std::int32_t (*)(contactdb::ContactRecord*);
using CountFn = std::int32_t (*)();

constexpr const char16_t* kBook = u"C:\\Users\\tester\\abviewer\\ZKConDB";

// The library's exports, loaded by file name.
struct Library {
  Library() : handle(dlopen((mfptest::BuildDir() / "lib" / "contactdb.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) return;
    open = reinterpret_cast<OpenFn>(dlsym(handle, "Open"));
    close = reinterpret_cast<CloseFn>(dlsym(handle, "Close"));
    add = reinterpret_cast<AddFn>(dlsym(handle, "AddNewContact"));
    count = reinterpret_cast<CountFn>(dlsym(handle, "GetContactCount"));
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
  // Opens as callers do: once more after Close when the first Open fails.
  std::int32_t OpenBook(const char* book, char mode) {
    if (open(book, mode) == 1) return 1;
    close();
    return open(book, mode);
  }
  void* handle;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  AddFn add = nullptr;
  CountFn count = nullptr;
};

// A person storing a contact through the library, as the manager does: Open with 'w' (the
// result and, when it failed, the last error), else the book read with 'r' and a store tried on it anyway.
// Prints "w=<result>/<error> r=<result> count=<n> add=<result>".
MFPTEST_CHILD(store_contact) {
  Library lib;
  if (!lib.handle) return 2;
  auto record = std::make_unique<contactdb::ContactRecord>();
  std::memset(record.get(), 0, sizeof *record);
  std::strcpy(record->last_name, "Child");
  std::int32_t w = lib.OpenBook("ZKConDB", 'w');
  DWORD error = w == 1 ? 0 : GetLastError();
  std::int32_t r = 1, count = 0, add = 0;
  if (w == 1) {
    add = lib.add(record.get(), 0, 2, "ZKConDB");
    count = lib.count();
  } else {
    lib.close();
    r = lib.OpenBook("ZKConDB", 'r');
    count = lib.count();
    add = lib.add(record.get(), 0, 2, "ZKConDB");
  }
  lib.close();
  std::printf("w=%d/%u r=%d count=%d add=%d\n", w, error, r, count, add);
  return 0;
}

// Holds the book open as `args[0]` says ("read": reading, sharing reading only; "library":
// the library's own 'w' open), marks `args[1]` and waits to be killed.
MFPTEST_CHILD(hold_book) {
  Library lib;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (args.at(0) == "read") {
    h = CreateFileW(kBook, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 10;
  } else if (!lib.handle || lib.OpenBook("ZKConDB", 'w') != 1) {
    return 11;
  }
  std::ofstream(args.at(1)) << "ready";
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

class LibraryTest : public mfptest::TestRoot {
 protected:
  // The data folder with a book of one contact written through the library.
  void OneContactBook() {
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    Library lib;
    ASSERT_NE(nullptr, lib.handle) << dlerror();
    auto record = std::make_unique<contactdb::ContactRecord>();
    std::memset(record.get(), 0, sizeof *record);
    ASSERT_EQ(1, lib.OpenBook("ZKConDB", 'w'));
    ASSERT_EQ(1, lib.add(record.get(), 0, 2, "ZKConDB"));
    lib.close();
  }
  std::string BookBytes() const {
    std::ifstream in(Host("drive_c/Users/tester/abviewer/ZKConDB"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string StoreInChild() {
    auto r = mfptest::RunChild("store_contact");
    EXPECT_EQ(0, r.exit_code) << r.output;
    return r.output;
  }
};

// Another process holds the book for reading without sharing writes: the library's 'w' open
// fails with the sharing violation (Open gives 0, twice), reading still works and a store on
// the book read with 'r' fails (-9); the book is unchanged. Once the holder is gone, storing
// works again.
TEST_F(LibraryTest, BookHeldWithoutWriteSharingRefusesWritesFromAnotherProcess) {
  OneContactBook();
  const std::string before = BookBytes();
  const auto ready = root() / "ready";
  mfptest::Child holder("hold_book", {"read", ready.string()});
  ASSERT_TRUE(mfptest::WaitForFile(ready));
  EXPECT_EQ("w=0/32 r=1 count=1 add=-9\n", StoreInChild());
  EXPECT_EQ(before, BookBytes());
  holder.Kill();
  EXPECT_EQ("w=1/0 r=1 count=2 add=1\n", StoreInChild());
}

// A read-only book: the 'w' open is refused (ERROR_ACCESS_DENIED), so is a store on the book
// read with 'r'; nothing changes until the attribute is taken away.
TEST_F(LibraryTest, ReadOnlyBookRefusesWrites) {
  OneContactBook();
  const std::string before = BookBytes();
  ASSERT_TRUE(SetFileAttributesW(kBook, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ("w=0/5 r=1 count=1 add=-9\n", StoreInChild());
  EXPECT_EQ(before, BookBytes());
  ASSERT_TRUE(SetFileAttributesW(kBook, FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ("w=1/0 r=1 count=2 add=1\n", StoreInChild());
}

// The library's own open shares reading and writing: while another process holds the book
// through it, a second writer that shares too gets in, one that shares nothing does not.
TEST_F(LibraryTest, TheLibrarysOpenSharesReadingAndWriting) {
  OneContactBook();
  const auto ready = root() / "ready";
  mfptest::Child holder("hold_book", {"library", ready.string()});
  ASSERT_TRUE(mfptest::WaitForFile(ready));
  EXPECT_EQ("w=1/0 r=1 count=2 add=1\n", StoreInChild());
  HANDLE alone = CreateFileW(kBook, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, alone);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
  holder.Kill();
}

TEST_F(LibraryTest, ExportsByNameAndCursorsStartFreshAfterReload) {
  std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
  auto path = (mfptest::BuildDir() / "lib" / "contactdb.so").string();
  const char* names[] = {"Open",
                         "Close",
                         "AddNewContact",
                         "AddNewGroup",
                         "GetContact",
                         "DeleteContact",
                         "DeleteGroup",
                         "GetGroupCount",
                         "GetFirstContact",
                         "GetNextContact",
                         "GetContactCount",
                         "FindByPerson",
                         "GetGroupName",
                         "PopulateContact",
                         "RetriveNewGroupKey",
                         "RetriveOneTouchId",
                         "FindDetailContact",
                         "DeleteFromGroup",
                         "GroupPaste",
                         "RetrivePublicOneTouchId"};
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

using FindDetailFn = std::int32_t (*)(contactdb::ContactSearchCriterion*, std::int32_t, contactdb::ContactSearchResult*,
                                      const char*);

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
