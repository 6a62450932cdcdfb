// AddOrGetContact: new contacts stored in the private book, the checks of both pages in their
// order, the display name made from the names, and the books that are only shown.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "abmanager/frame.h"
#include "contactdb/records.h"
#include "plat/unicode.h"
#include "sheet_fixture.h"
#include "win/htmlhelp.h"
#include "win/imm.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"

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

// Opening the display name's list offers the names made of the name boxes (with the suffix)
// and chooses the one in the field; a name of the user's own is put first and chosen.
TEST_F(ContactSheet, OpeningTheDisplayNameListChoosesTheNameInTheField) {
  struct Case {
    const char16_t *box1, *box2;
    int suffix;  // list line of the suffix, 0 the empty one
    const char16_t* display;
    std::vector<std::u16string> lines;
    int chosen;
  } const cases[] = {
      {u"John", u"Smith", 0, nullptr, {u"John Smith", u"Smith John", u"Smith,John"}, 0},
      {u"John", u"Smith", 0, u"Smith John", {u"John Smith", u"Smith John", u"Smith,John"}, 1},
      {u"John", u"Smith", 1, u"Smith,John Jr.", {u"John Smith Jr.", u"Smith John Jr.", u"Smith,John Jr."}, 2},
      {u"", u"", 1, u"Jr.", {u"Jr."}, 0},  // only the suffix
      {u"John", u"Smith", 0, u"  Johnny  ", {u"Johnny", u"John Smith", u"Smith John", u"Smith,John"}, 0},
  };
  for (const Case& c : cases) {
    ui::ExpectSheet(u"New Contact", [&c](ui::SheetDriver& s) {
      ui::DialogDriver page = s.Page();
      page.SetText(kBox1, c.box1);
      page.SetText(kBox2, c.box2);
      if (c.suffix) page.Choose(1010, c.suffix);
      if (c.display) page.SetText(kDisplay, c.display);
      HWND list = page.Control(kDisplay);
      SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
      SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
      EXPECT_EQ(c.lines, ui::Items(list)) << c.chosen;
      EXPECT_EQ(c.chosen, SendMessageW(list, CB_GETCURSEL, 0, 0)) << c.chosen;
      EXPECT_EQ(c.lines[static_cast<std::size_t>(c.chosen)], page.Text(kDisplay));
      s.Cancel();
    });
    EXPECT_EQ(0, Run("", 0, 0));
  }
}

// The name boxes by the code page: under 932 the first box holds the Last Name and the
// display name is made last name first; elsewhere the First Name comes first. Both ways the
// record gets each name in its own field.
TEST_F(ContactSheet, TheNameOrderFollowsTheCodePage) {
  struct Case {
    const char16_t* acp;
    const char16_t *box1, *box2;  // what the person types
    const char *first, *last;     // what is stored
    const char16_t* display;
  } const cases[] = {
      {u"1252", u"Anna", u"Berg", "Anna", "Berg", u"Anna Berg"},
      {u"932", u"Berg", u"Anna", "Anna", "Berg", u"Berg Anna"},
  };
  for (const Case& c : cases) {
    plat::SetMachineSetting("ACP", c.acp);
    std::memset(bytes_.get(), 0, contactdb::kContactRecordAlloc);
    ui::ExpectSheet(u"New Contact", [&c](ui::SheetDriver& s) {
      ui::DialogDriver page = s.Page();
      page.SetText(kBox1, c.box1);
      page.SetText(kBox2, c.box2);
      page.SetText(kFax1, u"555");
      EXPECT_EQ(c.display, page.Text(kDisplay));
      s.Ok();
    });
    ASSERT_EQ(1, Run("", 0, 0)) << plat::ToUtf8(c.acp);
    EXPECT_STREQ(c.first, Record()->first_name);
    EXPECT_STREQ(c.last, Record()->last_name);
    // Shown again, each name is back in the box it was typed into.
    ui::ExpectSheet(u"Properties", [&c](ui::SheetDriver& s) {
      ui::DialogDriver page = s.Page();
      EXPECT_EQ(c.box1, page.Text(kBox1));
      EXPECT_EQ(c.box2, page.Text(kBox2));
      s.Cancel();
    });
    EXPECT_EQ(0, Run("Private Address Book", 0, 1));
  }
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

// The reading edit opens the input method in full-width katakana and puts its state back; the
// fax numbers, the e-mail address, the sub-address and the sender id take the input method
// away while they have the focus and give it back after.
TEST_F(ContactSheet, TheInputMethodFollowsTheFocus) {
  plat::SetMachineSetting("ACP", u"932");
  using Kind = ui::ImeCallKind;
  ui::ExpectSheet(u"New Contact", [](ui::SheetDriver& s) {
    ui::DialogDriver personal = s.Page();
    HWND reading = personal.Control(1002);
    HIMC context = ImmGetContext(reading);
    ASSERT_NE(nullptr, context);
    ui::ClearImeCalls();
    SetFocus(reading);
    DWORD conversion = 0;
    ImmGetConversionStatus(context, &conversion, nullptr);
    EXPECT_TRUE(ImmGetOpenStatus(context));
    EXPECT_EQ(static_cast<DWORD>(IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE), conversion);
    SetFocus(personal.Control(kCompany));
    EXPECT_FALSE(ImmGetOpenStatus(context));  // as it was before
    ImmGetConversionStatus(context, &conversion, nullptr);
    EXPECT_EQ(static_cast<DWORD>(IME_CMODE_ALPHANUMERIC), conversion);
    auto calls = ui::ImeCalls();
    EXPECT_EQ(4u, calls.size());
    if (calls.size() == 4) {
      EXPECT_EQ(Kind::kSetOpen, calls[0].kind);
      EXPECT_EQ(Kind::kSetConversion, calls[1].kind);
      EXPECT_EQ(Kind::kSetConversion, calls[2].kind);
      EXPECT_EQ(Kind::kSetOpen, calls[3].kind);
      EXPECT_EQ(0u, calls[3].value);
    }
    auto detached = [&](ui::DialogDriver& page, int id, int away) {
      HWND edit = page.Control(id);
      ui::ClearImeCalls();
      SetFocus(edit);
      EXPECT_EQ(nullptr, ImmGetContext(edit)) << id;
      SetFocus(page.Control(away));
      EXPECT_EQ(context, ImmGetContext(edit)) << id;
      const auto c = ui::ImeCalls();
      ASSERT_EQ(2u, c.size()) << id;
      EXPECT_EQ(Kind::kAssociate, c[0].kind);
      EXPECT_EQ(edit, c[0].window);
      EXPECT_EQ(nullptr, c[0].context);
      EXPECT_EQ(edit, c[1].window);
      EXPECT_EQ(context, c[1].context);
    };
    for (int id : {kFax1, 1115, kMail}) detached(personal, id, kCompany);
    s.ChoosePage(1);
    ui::DialogDriver sending = s.Page();
    sending.Click(kUseSub);
    for (int id : {kSubAddress, kSenderId}) detached(sending, id, kUseSub);
    s.Cancel();
  });
  EXPECT_EQ(0, Run("", 0, 0));
}

// The focus step after a failed check selects the field and, for the fax numbers, the
// sub-address and the sender id, scrolls the caret into view.
std::vector<std::pair<HWND, UINT>> g_edit_messages;
WNDPROC g_edit_proc = nullptr;
LRESULT EditSpy(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == EM_SETSEL || message == EM_SCROLLCARET) g_edit_messages.emplace_back(hwnd, message);
  return CallWindowProcW(g_edit_proc, hwnd, message, wparam, lparam);
}
void Spy(HWND edit) {
  g_edit_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(EditSpy))));
}

TEST_F(ContactSheet, TheFocusStepScrollsTheNumbersIntoView) {
  struct Case {
    int page, control;
    const char16_t *text, *message;
    bool scrolls;
  } const cases[] = {
      {0, kFax1, u"12 34", u"first fax number may hold", true},
      {0, 1115, u"5 6", u"second fax number may hold", true},
      {0, kCompany, u"  ", u"company name cannot be only blanks", false},
      {1, kSubAddress, u"12a", u"sub-address may hold", true},
      {1, kSenderId, u"7x", u"sender ID may hold", true},
  };
  for (const Case& c : cases) {
    session_.ExpectMessageBox(c.message, IDOK);
    ui::ExpectSheet(u"New Contact", [&c](ui::SheetDriver& s) {
      ui::DialogDriver personal = s.Page();
      Fill(personal);
      if (c.page == 1) {
        s.ChoosePage(1);
        ui::DialogDriver sending = s.Page();
        sending.Click(kUseSub);
        sending.SetText(kSubAddress, u"12");
        sending.SetText(kSenderId, u"34");
      }
      ui::DialogDriver page = s.Page();
      page.SetText(c.control, c.text);
      HWND edit = page.Control(c.control);
      Spy(edit);
      g_edit_messages.clear();
      s.Ok();
      ui::Pump();
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_edit_proc));
      const std::vector<std::pair<HWND, UINT>> scrolled = {{edit, EM_SETSEL}, {edit, EM_SCROLLCARET}};
      const std::vector<std::pair<HWND, UINT>> selected = {{edit, EM_SETSEL}};
      EXPECT_EQ(c.scrolls ? scrolled : selected, g_edit_messages) << c.control;
      s.Cancel();
    });
    EXPECT_EQ(0, Run("", 0, 0));
    EXPECT_EQ(0u, session_.PendingExpectations()) << c.control;
  }
}

// The private database keeps one book open per process: a contact is read after the one
// Close and retry, though a book was left open.
TEST_F(ContactSheet, AContactIsReadAfterCloseAndRetry) {
  std::strcpy(Record()->first_name, "Anna");
  std::strcpy(Record()->display_name, "Anna");
  std::strcpy(Record()->first_fax, "555");
  ASSERT_EQ(abmanager::kStored, abmanager::StoreContactInBook("ZKConDB", Record(), 0, 2));
  HMODULE db = LoadLibraryW(u"contactdb.dll");
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  ASSERT_EQ(1, open("ZKConDB", 'r'));  // left open
  std::memset(bytes_.get(), 0, contactdb::kContactRecordAlloc);
  Record()->contact_key = 1;
  ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) {
    EXPECT_EQ(u"Anna", s.Page().Text(kDisplay));
    s.Cancel();
  });
  EXPECT_EQ(0, Run("Private Address Book", 0, 1));
  EXPECT_EQ(0u, session_.PendingExpectations());
  FreeLibrary(db);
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

// Help and F1 of the sheets: without a help file its message, during which F1 opens nothing
// more; with one, the file at the sheet's context.
TEST_F(ContactSheet, HelpShowsItsMessageOnceAndOpensTheFileAtTheSheetsContext) {
  std::vector<std::u16string> texts;
  session_.ExpectMessageBox(u"The help file cannot be found.", [&texts](HWND box) {
    // F1 in the sheet while its message is up: answered, and no second message.
    texts.push_back(ui::ReadText(box));
    EXPECT_EQ(TRUE, SendMessageW(ui::FindSheet(u"New Contact"), WM_HELP, 0, 0));
    return IDOK;
  });
  session_.ExpectMessageBox(u"The help file cannot be found.", IDOK);
  ui::ExpectSheet(u"New Contact", [](ui::SheetDriver& s) {
    s.Help();
    EXPECT_EQ(TRUE, SendMessageW(s.hwnd(), WM_HELP, 0, 0));  // the message again, now that the first is gone
    s.Cancel();
  });
  EXPECT_EQ(0, Run("", 0, 0));
  EXPECT_EQ(0u, session_.PendingExpectations());
  EXPECT_EQ(1u, texts.size());

  std::ofstream(Host("drive_c/Windows/System32/abviewer1.chm")) << "help";
  std::strcpy(Record()->display_name, "Anna");
  std::strcpy(Record()->first_fax, "555");
  ASSERT_EQ(abmanager::kStored, abmanager::StoreContactInBook("ZKConDB", Record(), 0, 2));
  struct Case {
    const char* book;
    std::int32_t mode;
    const char16_t* title;
    DWORD context;
  } const cases[] = {{"", 0, u"New Contact", 1000}, {"Private Address Book", 1, u"Properties", 1002}};
  for (const Case& c : cases) {
    ui::ClearHelpCalls();
    ui::ExpectSheet(c.title, [](ui::SheetDriver& s) {
      SendMessageW(s.hwnd(), WM_HELP, 0, 0);
      s.Help();
      s.Cancel();
    });
    EXPECT_EQ(0, Run(c.book, 0, c.mode));
    std::vector<DWORD_PTR> contexts;
    for (const ui::HelpCall& h : ui::HelpCalls())
      if (h.command == HH_HELP_CONTEXT) {
        contexts.push_back(h.data);
        EXPECT_NE(std::u16string::npos, h.file.find(u"abviewer1.chm"));
      }
    EXPECT_EQ((std::vector<DWORD_PTR>{c.context, c.context}), contexts) << c.mode;
    // The help window goes with the sheet.
    EXPECT_EQ(static_cast<UINT>(HH_CLOSE_ALL), ui::HelpCalls().back().command) << c.mode;
  }
}

// The database's answers set by the test: GetContact, AddNewContact.
void Answer(const char16_t* call, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  RegSetValueExW(key, call, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

DWORD Stores() {
  HKEY key = nullptr;
  DWORD v = 0, type = 0, size = sizeof v;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryValueExW(key, u"Stores", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(key);
  return v;
}

// A contact the database cannot read (GetContact -8, no memory) is not shown as if it were
// the caller's record, and nothing is stored.
TEST_F(ContactSheet, AContactThatCannotBeReadIsNeitherShownNorStored) {
  mfptest::InstallLibrary("contactdb_scripted", u"C:\\Windows\\System32", u"contactdb.dll");
  Answer(u"GetContact", static_cast<DWORD>(-8));
  Record()->contact_key = 1;
  std::strcpy(Record()->display_name, "left by the caller");
  session_.ExpectMessageBox(u"Not enough memory", IDOK);
  EXPECT_EQ(0, Run("Private Address Book", 0, 1));  // a sheet would be unexpected
  EXPECT_EQ(0u, session_.PendingExpectations());
  EXPECT_EQ(0u, Stores());
}

// Storing a changed contact again fails with text 345 whatever the database answers, a full
// book or group (-3, -12) included: that warning is for new contacts.
TEST_F(ContactSheet, AChangedContactThatCannotBeStoredShowsTheStoreFailure) {
  mfptest::InstallLibrary("contactdb_scripted", u"C:\\Windows\\System32", u"contactdb.dll");
  for (DWORD answer : {static_cast<DWORD>(-3), static_cast<DWORD>(-12), static_cast<DWORD>(-1)}) {
    Answer(u"AddNewContact", answer);
    std::memset(bytes_.get(), 0, contactdb::kContactRecordAlloc);
    Record()->contact_key = 1;
    std::strcpy(Record()->display_name, "Anna");
    std::strcpy(Record()->first_name, "Anna");
    std::strcpy(Record()->first_fax, "555");
    ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) { s.Ok(); });
    session_.ExpectMessageBox(u"The entry could not be stored.", IDOK);
    EXPECT_EQ(0, Run("Private Address Book", 0, 1)) << static_cast<std::int32_t>(answer);
    EXPECT_EQ(0u, session_.PendingExpectations()) << static_cast<std::int32_t>(answer);
  }
}

}  // namespace
