// The shipped viewer's column-header sorting with the Sort By marks, and the two tools commands
// that hand over to the manager: protocol settings and the address-book file converter (its
// Java run-time check, its archive and the verdict of the converter's log).
#include <mfptest/backup_documents.h>

#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr UINT kProtocolSettings = 32839, kRunConverter = 32840;
constexpr const char* kJavaKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
const std::string kProtocolKey = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\ProtocolSetting";

void Command(ui::DialogDriver& d, UINT id) { SendMessageW(d.hwnd(), WM_COMMAND, id, 0); }

// The Sort By items that carry a mark, in menu-id order.
std::vector<UINT> Marks(HWND window) {
  std::vector<UINT> out;
  for (UINT id : {32789u, 32790u, 32791u, 32792u, 32793u, 32830u}) {
    const UINT state = GetMenuState(GetMenu(window), id, MF_BYCOMMAND);
    if (state != static_cast<UINT>(-1) && (state & MF_CHECKED)) out.push_back(id);
  }
  return out;
}

std::vector<std::u16string> Names(HWND list) {
  std::vector<std::u16string> out;
  for (const auto& row : ui::Rows(list)) out.push_back(row[0]);
  return out;
}

// Written as the machine's administrator (the viewer reads the key as the user it runs as).
void SetMachineText(const std::string& key, const char* name, const char* value) {
  plat::SetMachineSetting("Administrators", u"tester");
  struct Back {
    ~Back() { plat::SetMachineSetting("Administrators", u"Administrator"); }
  } back;
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
  if (value)
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(k);
}

class ToolsCommands : public ViewerTest {
 protected:
  // Each column gives its own order: by name Ann, Bob, Cy; by fax Bob, Cy, Ann; by e-mail Cy,
  // Ann, Bob; by reading Bob, Cy, Ann.
  void AddThree() {
    contactdb::ContactRecord ann = Contact("Ann", "Lee", "3", "b@x"), bob = Contact("Bob", "Lee", "1", "c@x"),
                             cy = Contact("Cy", "Lee", "2", "a@x");
    std::strncpy(ann.furigana, "CC", sizeof ann.furigana - 1);
    std::strncpy(bob.furigana, "AA", sizeof bob.furigana - 1);
    std::strncpy(cy.furigana, "BB", sizeof cy.furigana - 1);
    ASSERT_TRUE(AddContacts("ZKConDB", {ann, bob, cy}));
  }
  // The Java run time as its installer registers it; a null value is left out.
  void InstallJava(const char* current, const char* micro) {
    SetMachineText(kJavaKey, "CurrentVersion", current);
    if (micro) SetMachineText(std::string(kJavaKey) + "\\1.4", "MicroVersion", micro);
  }
  void InstallArchive() {
    std::filesystem::copy_file(mfptest::BuildDir() / "lib" / "abc.jar", Host("drive_c/Windows/System32/abc.jar"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void UseManager(const char* library) { mfptest::InstallLibrary(library, u"C:\\Windows\\System32", u"abmanager.dll"); }
  // Both commands with a device chosen, an accepted run time and the archive in place; the
  // boxes they show.
  std::vector<std::pair<std::u16string, UINT>> RunBothCommands() {
    SetUserText(kDevices, "Name0", "Office");
    SetUserText(kDevices, "Address0", "127.0.0.1");
    InstallJava("1.5", nullptr);
    InstallArchive();
    std::vector<std::pair<std::u16string, UINT>> boxes;
    ExpectWindow([&](ui::DialogDriver& d) {
      const std::size_t earlier = session_.MessageBoxes().size();
      SendMessageW(d.hwnd(), WM_COMMAND, kProtocolSettings, 0);
      SendMessageW(d.hwnd(), WM_COMMAND, kRunConverter, 0);
      boxes = Boxes(earlier);
    });
    plain_("", 0, "");
    return boxes;
  }
  // The boxes of the session after the first `earlier` as (text, icon).
  std::vector<std::pair<std::u16string, UINT>> Boxes(std::size_t earlier = 0) const {
    std::vector<std::pair<std::u16string, UINT>> out;
    const std::vector<ui::MessageBoxRecord> all = session_.MessageBoxes();
    for (std::size_t i = earlier; i < all.size(); ++i) out.emplace_back(all[i].text, all[i].flags & MB_ICONMASK);
    return out;
  }
};

struct Click {
  int column;
  std::vector<std::u16string> names;
  std::vector<UINT> marks;
};

// Runs the clicks on the private book's contacts; the names and marks after each.
void RunClicks(ui::DialogDriver& d, const std::vector<Click>& clicks, std::vector<Click>* seen) {
  HWND list = d.Control(3001);
  ASSERT_TRUE(SelectNode(d.Control(3000), 1013));
  // Narrower columns bring the reading's title into view, as a person drags them.
  for (int c = 0; c < 3; ++c) SendMessageW(list, LVM_SETCOLUMNWIDTH, c, 70);
  seen->push_back({-1, Names(list), Marks(d.hwnd())});
  for (const Click& c : clicks) {
    d.ClickColumn(3001, c.column);
    seen->push_back({c.column, Names(list), Marks(d.hwnd())});
  }
}

void ExpectClicks(const std::vector<Click>& expected, const std::vector<Click>& seen) {
  ASSERT_EQ(expected.size(), seen.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "after click " << i << " on column " << expected[i].column);
    EXPECT_EQ(expected[i].names, seen[i].names);
    EXPECT_EQ(expected[i].marks, seen[i].marks);
  }
}

// Another column sorts by it in the current direction; the sorted column turns the order round,
// twice back to the first order. Only the three columns of this layout take clicks.
TEST_F(ToolsCommands, ColumnClicksSortOrReverseAndMoveTheMarks) {
  AddThree();
  const std::vector<Click> clicks = {
      {1, {u"Bob Lee", u"Cy Lee", u"Ann Lee"}, {32790, 32792}},
      {1, {u"Ann Lee", u"Cy Lee", u"Bob Lee"}, {32790, 32793}},
      {1, {u"Bob Lee", u"Cy Lee", u"Ann Lee"}, {32790, 32792}},
      {1, {u"Ann Lee", u"Cy Lee", u"Bob Lee"}, {32790, 32793}},
      {2, {u"Bob Lee", u"Ann Lee", u"Cy Lee"}, {32791, 32793}},  // still descending
      {0, {u"Cy Lee", u"Bob Lee", u"Ann Lee"}, {32789, 32793}},
  };
  std::vector<Click> seen;
  int columns = 0;
  std::vector<std::u16string> after_forged;
  std::vector<UINT> marks_after_forged;
  ExpectWindow([&](ui::DialogDriver& d) {
    RunClicks(d, clicks, &seen);
    HWND header = reinterpret_cast<HWND>(SendMessageW(d.Control(3001), LVM_GETHEADER, 0, 0));
    columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    // A notification for a reading column this layout does not have changes nothing.
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = d.Control(3001);
    nm.hdr.idFrom = 3001;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = 3;
    SendMessageW(d.hwnd(), WM_NOTIFY, 3001, reinterpret_cast<LPARAM>(&nm));
    after_forged = Names(d.Control(3001));
    marks_after_forged = Marks(d.hwnd());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  std::vector<Click> expected = {{-1, {u"Ann Lee", u"Bob Lee", u"Cy Lee"}, {32789, 32792}}};
  expected.insert(expected.end(), clicks.begin(), clicks.end());
  ExpectClicks(expected, seen);
  EXPECT_EQ(3, columns);
  EXPECT_EQ((std::vector<std::u16string>{u"Cy Lee", u"Bob Lee", u"Ann Lee"}), after_forged);
  EXPECT_EQ((std::vector<UINT>{32789, 32793}), marks_after_forged);
}

// With the reading column, under 932 and under 1252 (the settings file asks for the reading): a
// click on it unmarks the three other columns, a click on another column unmarks the reading,
// so that the next click on the reading column sorts by the reading again instead of turning
// the name order round.
TEST_F(ToolsCommands, TheReadingColumnAndItsMarkByCodePage) {
  const struct Case {
    const char16_t* acp;
    std::vector<Click> clicks;
  } cases[] = {
      {u"932",
       {{3, {u"Lee Bob", u"Lee Cy", u"Lee Ann"}, {32792, 32830}},
        {0, {u"Lee Ann", u"Lee Bob", u"Lee Cy"}, {32789, 32792}},
        {3, {u"Lee Bob", u"Lee Cy", u"Lee Ann"}, {32792, 32830}},
        {3, {u"Lee Ann", u"Lee Cy", u"Lee Bob"}, {32793, 32830}}}},
      {u"1252",
       {{3, {u"Lee Bob", u"Lee Cy", u"Lee Ann"}, {32792, 32830}},
        {0, {u"Lee Ann", u"Lee Bob", u"Lee Cy"}, {32789, 32792}},
        {3, {u"Lee Bob", u"Lee Cy", u"Lee Ann"}, {32792, 32830}}}},
  };
  AddThree();
  UseSettingsFile("<Settings><NewContact><FuriganaN>1</FuriganaN><OrderOfName>1</OrderOfName></NewContact></Settings>");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << plat::ToAnsi(c.acp));
    plat::SetMachineSetting("ACP", c.acp);
    // Each run starts by name, ascending (the last run stored its order).
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\SortOrder", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
    const DWORD field = 0, ascending = 1;
    RegSetValueExA(k, "SortingField", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&field), 4);
    RegSetValueExA(k, "SortingOrder", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ascending), 4);
    RegCloseKey(k);
    std::vector<Click> seen;
    ExpectWindow([&](ui::DialogDriver& d) { RunClicks(d, c.clicks, &seen); });
    EXPECT_EQ(1, plain_("", 0, ""));
    std::vector<Click> expected = {{-1, {u"Lee Ann", u"Lee Bob", u"Lee Cy"}, {32789, 32792}}};
    expected.insert(expected.end(), c.clicks.begin(), c.clicks.end());
    ExpectClicks(expected, seen);
  }
}

// Protocol settings: a device must be chosen; the shipped manager's dialog then stores the
// choice.
TEST_F(ToolsCommands, ProtocolSettingsNeedADeviceAndRunTheManagersDialog) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kProtocolKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                           nullptr, &k, nullptr));
  const DWORD zero = 0, one = 1;
  RegSetValueExA(k, "Is IPX", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
  RegSetValueExA(k, "Protocol Selected", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
  RegCloseKey(k);
  session_.ExpectMessageBox(u"No device is selected. Choose a device first.", IDOK);
  ExpectWindow([&](ui::DialogDriver& d) { Command(d, kProtocolSettings); });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<std::pair<std::u16string, UINT>>{
                {u"No device is selected. Choose a device first.", MB_ICONWARNING}}),
            Boxes());
  EXPECT_EQ(1u, UserDword(kProtocolKey, "Protocol Selected").value_or(99));

  SetUserText(kDevices, "Name0", "Office");
  SetUserText(kDevices, "Address0", "127.0.0.1");
  int shown = 0;
  session_.ExpectDialog(1008, [&](ui::DialogDriver& p) {
    ++shown;
    p.Click(1169);  // SNMP
    p.Ok();
  });
  ExpectWindow([&](ui::DialogDriver& d) { Command(d, kProtocolSettings); });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(1, shown);
  EXPECT_EQ(1u, Boxes().size());
  EXPECT_EQ(0u, UserDword(kProtocolKey, "Protocol Selected").value_or(99));
  EXPECT_EQ(0u, session_.PendingExpectations());
}

// A manager without the commands' exports: both commands give the message and nothing else.
TEST_F(ToolsCommands, BothCommandsWithoutTheManagersExports) {
  UseManager("abmanager_throwing");  // it has neither export
  session_.ExpectMessageBox(u"An internal error occurred.", IDOK);
  session_.ExpectMessageBox(u"An internal error occurred.", IDOK);
  EXPECT_EQ((std::vector<std::pair<std::u16string, UINT>>{{u"An internal error occurred.", MB_ICONERROR},
                                                          {u"An internal error occurred.", MB_ICONERROR}}),
            RunBothCommands());
}

// Without the manager both commands give its message (the window's start gives one of its own).
TEST_F(ToolsCommands, BothCommandsWithoutTheManager) {
  std::filesystem::remove(Host("drive_c/Windows/System32/abmanager.dll"));
  for (int i = 0; i < 3; ++i) session_.ExpectMessageBox(u"Unable to load abmanager.dll", IDOK);
  EXPECT_EQ((std::vector<std::pair<std::u16string, UINT>>{{u"Unable to load abmanager.dll", MB_ICONERROR},
                                                          {u"Unable to load abmanager.dll", MB_ICONERROR}}),
            RunBothCommands());
}

// The Java run time's versions compare as texts; only an accepted one leads on to the
// converter's dialog (the shipped manager's, cancelled: nothing more is shown).
TEST_F(ToolsCommands, TheConverterChecksTheJavaRunTimeAsText) {
  InstallArchive();
  const struct Case {
    const char* current;  // null: no CurrentVersion value
    const char* micro;    // null: no "1.4" key
    bool key;             // the run time's key exists
    std::u16string message;
  } cases[] = {
      {"1.3", nullptr, true, u"The converter needs Java Runtime Environment 1.4.2 or later."},
      {"1.4", "1", true, u"The converter needs Java Runtime Environment 1.4.2 or later."},
      {"1.4", "2", true, u""},
      {"1.5", nullptr, true, u""},
      {"1.10", nullptr, true, u"The converter needs Java Runtime Environment 1.4.2 or later."},
      {nullptr, nullptr, false, u"The converter needs Java Runtime Environment 1.4.2 or later."},
      {nullptr, nullptr, true, u"The device settings could not be read or written."},
      {"1.4", nullptr, true, u"The device settings could not be read or written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.key ? (c.current ? c.current : "(no value)") : "(no key)") << " micro "
                                    << (c.micro ? c.micro : "-"));
    const std::size_t earlier = session_.MessageBoxes().size();
    plat::SetMachineSetting("Administrators", u"tester");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JavaSoft");
    plat::SetMachineSetting("Administrators", u"Administrator");
    if (c.key) InstallJava(c.current, c.micro);
    int dialogs = 0;
    if (c.message.empty())
      session_.ExpectDialog(1009, [&](ui::DialogDriver& conv) {
        ++dialogs;
        conv.Cancel();
      });
    else session_.ExpectMessageBox(c.message, IDOK);
    ExpectWindow([&](ui::DialogDriver& d) { Command(d, kRunConverter); });
    EXPECT_EQ(1, plain_("", 0, ""));
    if (c.message.empty()) {
      EXPECT_EQ(1, dialogs);
      EXPECT_TRUE(Boxes(earlier).empty());
    } else {
      EXPECT_EQ((std::vector<std::pair<std::u16string, UINT>>{{c.message, MB_ICONERROR}}), Boxes(earlier));
    }
    EXPECT_EQ(0u, session_.PendingExpectations());
  }
}

// The archive must be in the system folder; the converter's log gives the verdict by its first
// line (logs prepared for a manager that leaves them as they are).
TEST_F(ToolsCommands, TheConvertersArchiveAndItsLog) {
  InstallJava("1.5", nullptr);
  UseManager("abmanager_converted");
  const std::u16string converted = u"The address book was converted successfully.";
  const std::u16string failed = u"The conversion failed. See ErrorLog.log in the abviewer folder for details.";
  const struct Case {
    const char* name;
    bool archive;
    std::optional<std::string> log;  // the prepared log; none: no file
    std::vector<std::pair<std::u16string, UINT>> boxes;
  } cases[] = {
      {"no archive",
       false,
       std::nullopt,
       {{u"The converter (abc.jar) is missing from the system folder.", MB_ICONERROR}}},
      {"success", true, "CONVERSION SUCCESSFUL\r\nmachine type HV3320\r\n", {{converted, MB_ICONINFORMATION}}},
      {"success later in the line", true, "RESULT: CONVERSION SUCCESSFUL", {{converted, MB_ICONINFORMATION}}},
      {"success on the second line only",
       true,
       "CONVERSION FAILED\r\nCONVERSION SUCCESSFUL\r\n",
       {{failed, MB_ICONERROR}}},
      {"empty log", true, "", {}},
      {"no log", true, std::nullopt, {{u"The address book file cannot be opened.", MB_ICONERROR}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t earlier = session_.MessageBoxes().size();
    std::filesystem::remove(Host("drive_c/Windows/System32/abc.jar"));
    if (c.archive) InstallArchive();
    const std::filesystem::path log = Host("drive_c/Users/tester/abviewer/ErrorLog.log");
    std::filesystem::remove(log);
    if (c.log) std::ofstream(log, std::ios::binary) << *c.log;
    for (const auto& b : c.boxes) session_.ExpectMessageBox(b.first, IDOK);
    ExpectWindow([&](ui::DialogDriver& d) { Command(d, kRunConverter); });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(c.boxes, Boxes(earlier));
    EXPECT_EQ(0u, session_.PendingExpectations());
  }
}

// The shipped manager's converter runs "abc.jar" through the Java run time; its log's verdict.
TEST_F(ToolsCommands, TheShippedConverterReportsItsRun) {
  InstallJava("1.4", "2");
  InstallArchive();
  std::filesystem::create_directories(Host("drive_c/in"));
  std::filesystem::create_directories(Host("drive_c/out"));
  std::ofstream(Host("drive_c/in/book.abc"))
      << backuptest::Document({backuptest::Contact(1, "Berg", "Anna", "111")}, {}, {});
  std::ofstream(Host("drive_c/in/bad.abc")) << "<Backup><ADR><Row>";
  const struct Case {
    const char16_t* source;
    const char16_t* destination;
    std::pair<std::u16string, UINT> box;
  } cases[] = {
      {u"C:\\in\\book.abc", u"C:\\out\\", {u"The address book was converted successfully.", MB_ICONINFORMATION}},
      {u"C:\\in\\bad.abc",
       u"C:\\out\\x.csv",
       {u"The conversion failed. See ErrorLog.log in the abviewer folder for details.", MB_ICONERROR}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToAnsi(c.source));
    const std::size_t earlier = session_.MessageBoxes().size();
    session_.ExpectDialog(1009, [&](ui::DialogDriver& conv) {
      ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(c.source));
      conv.Click(1189);
      // A backup into the folder; a CSV file (the second filter) by its name.
      ui::CommonDialogAnswer destination = ui::CommonDialogAnswer::File(c.destination);
      if (c.destination[std::char_traits<char16_t>::length(c.destination) - 1] != u'\\') destination.filter_index = 2;
      ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, destination);
      conv.Click(1194);
      conv.Ok();
    });
    session_.ExpectMessageBox(c.box.first, IDOK);
    ExpectWindow([&](ui::DialogDriver& d) { Command(d, kRunConverter); });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ((std::vector<std::pair<std::u16string, UINT>>{c.box}), Boxes(earlier))
        << ReadUserFile("abviewer/ErrorLog.log");
    EXPECT_EQ(0u, session_.PendingExpectations());
  }
}

}  // namespace
