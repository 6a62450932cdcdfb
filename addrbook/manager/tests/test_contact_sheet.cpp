// AddOrGetContact: new contacts stored in the private book, the checks of both pages in their
// order, the display name made from the names, and the books that are only shown.

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "abmanager/frame.h"
#include "contactdb/records.h"
#include "sheet_fixture.h"
#include "win/libloaderapi.h"

namespace {

namespace ui = plat::automation;

constexpr int kBox1 = 1005, kBox2 = 1008, kDisplay = 1111, kCompany = 1112, kFax1 = 1114, kMail = 1116;
constexpr int kUseSub = 1027, kSubAddress = 1028, kSenderId = 1030;

class ContactSheet : public sheettest::ManagerSheet {
 protected:
  void SetUp() override {
    ManagerSheet::SetUp();
    bytes_ = std::make_unique<std::uint8_t[]>(contactdb::kContactRecordAlloc);
  }
  contactdb::ContactRecord* Record() { return reinterpret_cast<contactdb::ContactRecord*>(bytes_.get()); }
  int Run(const char* book, std::int32_t group, std::int32_t mode) {
    auto fn = reinterpret_cast<std::uint8_t (*)(contactdb::ContactRecord*, const char*, std::int32_t, std::int32_t)>(
        GetProcAddress(module_, "AddOrGetContact"));
    EXPECT_NE(nullptr, fn);
    return fn ? fn(Record(), book, group, mode) : -1;
  }
  // A contact of the private book with a name and a fax number.
  static void Fill(ui::DialogDriver& page) {
    page.SetText(kBox1, u"John");
    page.SetText(kBox2, u"Smith");
    page.SetText(kFax1, u"+81-3-1234,5678#");
  }

  std::unique_ptr<std::uint8_t[]> bytes_;
};

TEST_F(ContactSheet, ANewContactIsStoredInTheFirstFreePlaceAndJoinsItsGroup) {
  ASSERT_TRUE(abmanager::StoreGroupInBook("ZKGrpDB", "Five", 5, "", ""));
  ui::ExpectSheet(u"New Contact", [](ui::SheetDriver& s) {
    EXPECT_EQ(2, s.PageCount());
    ui::DialogDriver page = s.Page();
    Fill(page);
    EXPECT_EQ(u"John Smith", page.Text(kDisplay));  // made from the names
    page.SetText(kMail, u"john@example.test");
    s.Ok();
  });
  EXPECT_EQ(1, Run("", 5, 0));
  EXPECT_EQ(1, Record()->contact_key);
  EXPECT_STREQ("John", Record()->first_name);
  EXPECT_STREQ("Smith", Record()->last_name);
  EXPECT_STREQ("John Smith", Record()->display_name);
  EXPECT_STREQ("+81-3-1234,5678#", Record()->first_fax);
  // Group 5 of the private group book lists it.
  HMODULE db = LoadLibraryW(u"contactdb.dll");
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
  auto first = reinterpret_cast<std::int32_t (*)(std::int32_t)>(GetProcAddress(db, "GetFirstContact"));
  auto next = reinterpret_cast<std::int32_t (*)(std::int32_t, std::int32_t*, char*, char*)>(
      GetProcAddress(db, "GetNextContact"));
  ASSERT_EQ(1, open("ZKGrpDB", 'r'));
  EXPECT_EQ(1, first(5));
  std::int32_t members[contactdb::kMaxMembers] = {};
  char reading[65] = {}, extra[9] = {};
  next(5, members, reading, extra);
  EXPECT_EQ(1, members[0]);
  close();
  FreeLibrary(db);
}

TEST_F(ContactSheet, AnOwnDisplayNameIsLeftAloneByLaterNameChanges) {
  ui::ExpectSheet(u"New Contact", [](ui::SheetDriver& s) {
    ui::DialogDriver page = s.Page();
    page.SetText(kBox1, u"John");
    page.SetText(kDisplay, u"Johnny");
    page.SetText(kBox2, u"Smith");
    EXPECT_EQ(u"Johnny", page.Text(kDisplay));
    s.Cancel();
  });
  EXPECT_EQ(0, Run("", 0, 0));
}

TEST_F(ContactSheet, ThePersonalChecksRunInTheirOrder) {
  struct Case {
    std::function<void(ui::DialogDriver&)> change;
    const char16_t* message;
    int focus;
    const char16_t* left;  // the field's text afterwards
  } const cases[] = {
      {[](ui::DialogDriver& p) { p.SetText(kFax1, u"12 34"); }, u"first fax number may hold", kFax1, u"12 34"},
      {[](ui::DialogDriver& p) { p.SetText(kFax1, u""); }, u"Enter a fax number or an e-mail", kFax1, u""},
      {[](ui::DialogDriver& p) { p.SetText(kCompany, u"   "); }, u"company name cannot be only blanks", kCompany, u""},
      {[](ui::DialogDriver& p) {
         p.SetText(kBox1, u"");
         p.SetText(kBox2, u"");
       },
       u"Enter a name", kBox1, u""},
  };
  for (const Case& c : cases) {
    session_.ExpectMessageBox(c.message, IDOK);
    ui::ExpectSheet(u"New Contact", [&c](ui::SheetDriver& s) {
      ui::DialogDriver page = s.Page();
      Fill(page);
      c.change(page);
      s.Ok();
      ui::Pump();
      EXPECT_TRUE(s.IsOpen()) << c.focus;
      EXPECT_EQ(page.Control(c.focus), GetFocus()) << c.focus;
      EXPECT_EQ(c.left, page.Text(c.focus)) << c.focus;
      s.Cancel();
    });
    EXPECT_EQ(0, Run("", 0, 0));
    EXPECT_EQ(0u, session_.PendingExpectations());
  }
}

TEST_F(ContactSheet, TheSubAddressIsCheckedOnlyWhenUsedAndStoredOnlyThen) {
  struct Case {
    const char16_t* sub;
    bool used;
    const char16_t* message;  // null: stored
    const char* stored;
  } const cases[] = {
      {u"12*#", true, nullptr, "12*#"}, {u"12a", true, u"sub-address may hold", ""}, {u"", false, nullptr, ""}};
  for (const Case& c : cases) {
    std::memset(bytes_.get(), 0, contactdb::kContactRecordAlloc);
    if (c.message) session_.ExpectMessageBox(c.message, IDOK);
    ui::ExpectSheet(u"New Contact", [&c](ui::SheetDriver& s) {
      ui::DialogDriver personal = s.Page();
      Fill(personal);
      s.ChoosePage(1);
      ui::DialogDriver sending = s.Page();
      EXPECT_FALSE(sending.Enabled(kSubAddress));
      if (c.used) {
        sending.Click(kUseSub);
        EXPECT_TRUE(sending.Enabled(kSubAddress));
        sending.SetText(kSubAddress, c.sub);
        sending.SetText(kSenderId, u"77");
      }
      s.Ok();
      if (s.IsOpen()) s.Cancel();
    });
    EXPECT_EQ(c.message ? 0 : 1, Run("", 0, 0));
    if (!c.message) {
      EXPECT_STREQ(c.stored, Record()->sub_address);
    }
    EXPECT_EQ(0u, session_.PendingExpectations());
  }
}

TEST_F(ContactSheet, ADeviceContactIsOnlyShownOnThreePages) {
  std::strcpy(Record()->display_name, "Desk");
  std::strcpy(Record()->first_fax, "555");
  std::strcpy(Record()->device_text1, "D1");
  ASSERT_EQ(abmanager::kStored, abmanager::StoreContactInBook("PublicConDB", Record(), 0, 2));
  const std::int32_t key = Record()->contact_key;
  std::memset(bytes_.get(), 0, contactdb::kContactRecordAlloc);
  Record()->contact_key = key;
  ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) {
    EXPECT_EQ(3, s.PageCount());
    EXPECT_FALSE(s.ButtonVisible(IDOK));
    EXPECT_EQ(u"&Close", ui::ReadText(GetDlgItem(s.hwnd(), IDCANCEL)));
    ui::DialogDriver personal = s.Page();
    EXPECT_EQ(u"Desk", personal.Text(kDisplay));
    EXPECT_TRUE(ui::Style(personal.Control(kFax1)) & ES_READONLY);
    s.ChoosePage(2);
    EXPECT_EQ(u"D1", s.Page().Text(1063));
    s.Cancel();
  });
  EXPECT_EQ(0, Run("Device Address Book", 0, 1));
}

TEST_F(ContactSheet, OtherModesAndBadArgumentsStoreNothing) {
  EXPECT_EQ(0, Run("", 0, 2));
  session_.ExpectMessageBox(u"internal error", IDOK);
  EXPECT_EQ(0, Run("", 201, 0));
}

}  // namespace
