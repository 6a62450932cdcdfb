// AddOrGetGroup: new groups at the first free key, existing groups with their members, the
// checks on OK, and the books that are only shown.

#include <cstring>
#include <filesystem>
#include <memory>

#include "abmanager/frame.h"
#include "contactdb/records.h"
#include "win/commctrl.h"
#include "sheet_fixture.h"
#include "win/libloaderapi.h"
#include "win/objbase.h"

namespace {

namespace ui = plat::automation;

// Drives the group sheet behind the exported AddOrGetGroup and checks what it leaves in the books.
// A test seeds books through abmanager's store functions, queues a script for the sheet or an
// expected message box, and only then calls Run, because the answers must be waiting when the
// export asks for them. Afterwards it compares the returned key, the caller's name buffer and the
// group book read back through contactdb.dll. Groups and members sit in paired books, ZKGrpDB with
// ZKConDB and PublicGrpDB with PublicConDB, and a contact joins a group by its key.
constexpr int kKey = 1091, kName = 1093, kReading = 1126, kMembers = 1095, kCount = 1096;

class GroupSheet : public sheettest::ManagerSheet {
 protected:
  // Gives -1 when the export is missing, which differs from both the 0 of a cancelled or refused
  // call and a positive group key. The tests pass mode 0 for a new group and mode 1 for an
  // existing one named by its key.
  std::int32_t Run(const char* book, char* buffer, std::int32_t key, std::int32_t mode) {
    auto fn = reinterpret_cast<std::int32_t (*)(const char*, char*, std::int32_t, std::int32_t)>(
        GetProcAddress(module_, "AddOrGetGroup"));
    EXPECT_NE(nullptr, fn);
    return fn ? fn(book, buffer, key, mode) : -1;
  }
  // A contact stored in `book`, member of `group` of the matching group book.
  static int AddMember(const char* book, const char* display, int group) {
    // The size is the record's allocation constant, not the size of the struct. make_unique zeroes
    // the array, so fields not set below reach the store as zeros.
    auto bytes = std::make_unique<std::uint8_t[]>(contactdb::kContactRecordAlloc);
    auto* r = reinterpret_cast<contactdb::ContactRecord*>(bytes.get());
    std::strcpy(r->display_name, display);
    std::strcpy(r->first_fax, "555");
    EXPECT_EQ(abmanager::kStored, abmanager::StoreContactInBook(book, r, group, 2));
    // No key is set above, so this is whatever StoreContactInBook wrote into the record.
    return r->contact_key;
  }
  // The stored groups of a group book as "key:name:reading".
  std::vector<std::string> Groups(const char* book) {
    HMODULE db = LoadLibraryW(u"contactdb.dll");
    auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
    auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
    auto name = reinterpret_cast<std::int32_t (*)(char*, std::int32_t*, char*)>(GetProcAddress(db, "GetGroupName"));
    std::vector<std::string> out;
    // A book that cannot be opened yields an empty list, the same as a book without groups.
    if (open(book, 'r') == 1) {
      char n[65] = {}, reading[65] = {};
      // The walk begins at key 0, and the same variable goes back in on each call, so it carries
      // the position. Resetting it inside the loop would lose that position.
      std::int32_t key = 0;
      while (name(n, &key, reading) == 1) out.push_back(std::to_string(key) + ":" + n + ":" + reading);
    }
    close();
    FreeLibrary(db);
    return out;
  }
};

TEST_F(GroupSheet, ANewGroupTakesTheFirstFreeKeyAndItsName) {
  char buffer[65] = "";
  ui::ExpectSheet(u"Groups", [](ui::SheetDriver& s) {
    ui::DialogDriver page = s.Page();
    EXPECT_EQ(u"1", page.Text(kKey));
    EXPECT_FALSE(page.Visible(kMembers));
    EXPECT_FALSE(page.Visible(kReading));  // code page 1252, no settings file
    EXPECT_TRUE(s.ButtonVisible(IDHELP));
    page.SetText(kName, u"Friends");
    s.Ok();
  });
  // The returned key is the 1 that the sheet showed before the group was stored.
  EXPECT_EQ(1, Run("", buffer, 0, 0));
  EXPECT_STREQ("Friends", buffer);
  EXPECT_EQ((std::vector<std::string>{"1:Friends:"}), Groups("ZKGrpDB"));
}

// The member list's picture needs COM on the caller's thread only while the sheet is up.
TEST_F(GroupSheet, TheCallersThreadLeavesComAsItCame) {
  char buffer[65] = "";
  ui::ExpectSheet(u"Groups", [](ui::SheetDriver& s) { s.Cancel(); });
  EXPECT_EQ(0, Run("", buffer, 0, 0));
  // S_OK means COM was not yet initialised on this thread. A leftover initialisation would give
  // S_FALSE, or RPC_E_CHANGED_MODE if it was apartment-threaded. The CoUninitialize below balances
  // this probe.
  EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  CoUninitialize();
}

// A refused OK keeps the sheet open, so each script must end with Cancel for Run to return, and
// the result is then 0. A name of blanks only is also cleared from its field.
TEST_F(GroupSheet, TheNameIsCheckedBeforeAnythingIsStored) {
  struct Case {
    const char16_t* name;
    const char16_t* message;
    const char16_t* left;  // the field afterwards
  } const cases[] = {{u"", u"Enter the group name", u""}, {u"   ", u"only blanks", u""}};
  for (const Case& c : cases) {
    session_.ExpectMessageBox(c.message, IDOK);
    ui::ExpectSheet(u"Groups", [&c](ui::SheetDriver& s) {
      s.Page().SetText(kName, c.name);
      s.Ok();
      EXPECT_TRUE(s.IsOpen());
      EXPECT_EQ(c.left, s.Page().Text(kName));
      s.Cancel();
    });
    char buffer[65] = "";
    EXPECT_EQ(0, Run("", buffer, 0, 0));
    EXPECT_EQ(0u, session_.PendingExpectations());
  }
  EXPECT_TRUE(Groups("ZKGrpDB").empty());
}

TEST_F(GroupSheet, AFullBookRefusesANewGroupWithoutTheSheet) {
  // Every key from 1 to kMaxGroups is taken, so no free key is left to offer and the refusal comes
  // before a sheet is shown.
  for (int k = 1; k <= contactdb::kMaxGroups; ++k)
    ASSERT_TRUE(abmanager::StoreGroupInBook("ZKGrpDB", ("g" + std::to_string(k)).c_str(), k, "", ""));
  session_.ExpectMessageBox(u"No more groups", IDOK);
  char buffer[65] = "";
  EXPECT_EQ(0, Run("", buffer, 0, 0));
}

TEST_F(GroupSheet, AnExistingGroupListsItsMembersNewestOnTopAndIsRenamedKeepingItsReading) {
  ASSERT_TRUE(abmanager::StoreGroupInBook("ZKGrpDB", "Team", 4, "TEAMREADING", ""));
  for (const char* name : {"Ann", "Bob", "Cy"}) AddMember("ZKConDB", name, 4);
  char buffer[65] = "Team";
  ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) {
    ui::DialogDriver page = s.Page();
    EXPECT_EQ(u"4", page.Text(kKey));
    EXPECT_EQ(u"Team", page.Text(kName));
    EXPECT_EQ(u"3 entries", page.Text(kCount));
    auto rows = page.Rows(kMembers);
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ(u"Cy", rows[0][0]);  // each member went on top
    EXPECT_EQ(u"Ann", rows[2][0]);
    EXPECT_EQ(u"555", rows[0][1]);
    for (int i = 0; i < 3; ++i) {
      LVITEMW item{};
      item.mask = LVIF_IMAGE;
      item.iItem = i;
      SendMessageW(page.Control(kMembers), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      // The images alternate by row: rows 0 and 2 have image 2, row 1 has image 1.
      EXPECT_EQ(i % 2 == 1 ? 1 : 2, item.iImage);
    }
    page.SetText(kName, u"Crew");
    s.Ok();
  });
  EXPECT_EQ(4, Run("Private Address Book", buffer, 4, 1));
  EXPECT_STREQ("Crew", buffer);
  // Only the name was changed. The reading edit is hidden under code page 1252, so the stored
  // reading has to survive the rename, and the key stays 4.
  EXPECT_EQ((std::vector<std::string>{"4:Crew:TEAMREADING"}), Groups("ZKGrpDB"));
}

// The members are listed after the one Close and retry, though a book was left open.
TEST_F(GroupSheet, MembersAreListedAfterCloseAndRetry) {
  ASSERT_TRUE(abmanager::StoreGroupInBook("ZKGrpDB", "Team", 4, "", ""));
  AddMember("ZKConDB", "Ann", 4);
  HMODULE db = LoadLibraryW(u"contactdb.dll");
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  // A DLL is loaded once per process, so this handle shares its state with abmanager, which meets
  // the book already open. The test never calls Close itself.
  ASSERT_EQ(1, open("ZKConDB", 'r'));  // left open
  char buffer[65] = "Team";
  ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) {
    auto rows = s.Page().Rows(kMembers);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(u"Ann", rows[0][0]);
    s.Cancel();
  });
  EXPECT_EQ(0, Run("Private Address Book", buffer, 4, 1));
  EXPECT_EQ(0u, session_.PendingExpectations());
  FreeLibrary(db);
}

// Under code page 932 the reading edit is shown and what is typed there is stored, for a new
// group and for a renamed one (elsewhere a rename keeps the stored reading, above).
TEST_F(GroupSheet, UnderCodePage932TheTypedReadingIsStored) {
  // Must be set before the sheet is created, since the code page decides whether the reading edit
  // is shown.
  plat::SetMachineSetting("ACP", u"932");
  // In code page 932 the bytes 83 41 are U+30A2 and 83 93 are U+30F3, so the two characters typed
  // below are stored as these four bytes.
  const std::string reading = "\x83\x41\x83\x93";  // full-width katakana A, N
  char buffer[65] = "";
  ui::ExpectSheet(u"Groups", [](ui::SheetDriver& s) {
    ui::DialogDriver page = s.Page();
    EXPECT_TRUE(page.Visible(kReading));
    page.SetText(kName, u"Friends");
    page.SetText(kReading, u"\u30A2\u30F3");
    s.Ok();
  });
  EXPECT_EQ(1, Run("", buffer, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"1:Friends:" + reading}), Groups("ZKGrpDB"));
  ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) {
    ui::DialogDriver page = s.Page();
    EXPECT_EQ(u"\u30A2\u30F3", page.Text(kReading));
    page.SetText(kName, u"Crew");
    page.SetText(kReading, u"\u30A2");
    s.Ok();
  });
  std::strcpy(buffer, "Friends");
  EXPECT_EQ(1, Run("Private Address Book", buffer, 1, 1));
  EXPECT_EQ((std::vector<std::string>{"1:Crew:\x83\x41"}), Groups("ZKGrpDB"));
}

// For this book the key field shows the group's extra text instead of key 2. With OK hidden the
// script leaves through Cancel, so the result is 0 and the caller's buffer keeps its name.
TEST_F(GroupSheet, ADeviceGroupIsOnlyShownWithItsExtraText) {
  ASSERT_TRUE(abmanager::StoreGroupInBook("PublicGrpDB", "Dev", 2, "", "EXTRA-01"));
  AddMember("PublicConDB", "Desk", 2);
  char buffer[65] = "Dev";
  ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) {
    ui::DialogDriver page = s.Page();
    EXPECT_EQ(u"EXTRA-01", page.Text(kKey));
    EXPECT_TRUE(ui::Style(page.Control(kName)) & ES_READONLY);
    EXPECT_FALSE(s.ButtonVisible(IDOK));
    EXPECT_EQ(u"1 entries", page.Text(kCount));
    s.Cancel();
  });
  EXPECT_EQ(0, Run("Device Address Book", buffer, 2, 1));
  EXPECT_STREQ("Dev", buffer);
}

TEST_F(GroupSheet, OtherModesAndMissingArgumentsGiveNothing) {
  char buffer[65] = "";
  EXPECT_EQ(0, Run("", buffer, 0, 2));
  // Queued only after the mode 2 call, so that call has to return 0 without a message; the box
  // belongs to the null book name.
  session_.ExpectMessageBox(u"internal error", IDOK);
  EXPECT_EQ(0, Run(nullptr, buffer, 0, 0));
}

}  // namespace
