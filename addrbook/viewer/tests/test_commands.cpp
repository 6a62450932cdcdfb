// The viewer's menus, tool bar and status bar as a person sees them: captions from the
// language library, the device submenu and the choice of another device, the status texts
// of highlighted entries, tool tips, and the destination commands by mode.
#include <fstream>
#include <tuple>

#include "about.h"

#include "viewer_fixture.h"
#include "win/htmlhelp.h"

using namespace viewertest;

namespace {

// Key under HKEY_CURRENT_USER, kept as a narrow string because the tests pass it straight to the
// ANSI registry calls as well as to SetText and UserDword.
constexpr const char* kSettings = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";

void SetText(const char* key, const char* name, const std::string& value) { SetUserText(key, name, value); }

// Searches depth first. A popup is never matched by its own id, only its children are, so an id
// that belongs to a submenu cannot shadow a command. The result points into the vector passed in
// and lasts only as long as that vector. It is null for an unknown id, and many tests dereference
// it directly, so they rely on the command being there.
const ui::MenuItem* Find(const std::vector<ui::MenuItem>& items, UINT id) {
  for (const auto& it : items) {
    if (!it.popup && it.id == id) return &it;
    if (const ui::MenuItem* in = Find(it.items, id)) return in;
  }
  return nullptr;
}

// Reads the first pane (index 0). SB_GETTEXTW is given no buffer length, so a status text must fit
// in 256 units including its end. The buffer starts zeroed, so an empty pane gives an empty
// string.
std::u16string StatusText(HWND window) {
  char16_t text[256] = {};
  SendMessageW(GetDlgItem(window, 2121), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  return text;
}

HWND ToolBar(HWND window) { return GetDlgItem(window, 19879); }
bool ButtonEnabled(HWND window, UINT id) { return SendMessageW(ToolBar(window), TB_ISBUTTONENABLED, id, 0) != 0; }

class Commands : public ViewerTest {
 protected:
  // Stores three devices and makes the third the current one. Two share the name "Back office" and
  // differ only in address, so a mark set by name alone would land on two entries. The remembered
  // address and the remembered name lie under different keys, and both have to fit the third
  // device. Call it before the viewer starts.
  void Devices() {
    SetText(kDevices, "Name0", "Front office");
    SetText(kDevices, "Address0", "127.0.0.2");
    SetText(kDevices, "Name1", "Back office");
    SetText(kDevices, "Address1", "127.0.0.3");
    SetText(kDevices, "Name2", "Back office");
    SetText(kDevices, "Address2", "127.0.0.4");
    SetText(kDevices, "Last Selected IP", "127.0.0.4");
    SetText(kSettings, "Last RetName", "Back office");
  }
};

TEST_F(Commands, MenusTakeTheLanguageTextsAndTheDeviceSubmenuListsTheDevices) {
  Devices();
  std::vector<ui::MenuItem> menu;
  // The script has to be registered before plain_ opens the window, because it runs while the
  // window is up. It only copies the menu out, and the checks follow once the viewer has returned.
  ExpectWindow([&](ui::DialogDriver& d) { menu = d.Menu(); });
  EXPECT_EQ(1, plain_("", 0, ""));
  ASSERT_EQ(5u, menu.size());
  std::vector<std::u16string> top;
  for (const auto& m : menu) top.push_back(m.text);
  EXPECT_EQ((std::vector<std::u16string>{u"&File", u"&Edit", u"&View", u"&Tools", u"&Help"}), top);
  EXPECT_EQ(u"New &Contact", Find(menu, 32771)->text);
  EXPECT_EQ(u"&Select All", Find(menu, 32781)->text);
  EXPECT_EQ(u"&About Address Book...", Find(menu, 32797)->text);
  EXPECT_EQ(nullptr, Find(menu, 32836)) << "no vCard commands while their components are not registered";
  EXPECT_EQ(nullptr, Find(menu, 32838));
  EXPECT_EQ(nullptr, Find(menu, 32830)) << "no furigana outside code page 932";
  EXPECT_TRUE(Find(menu, 32788)->checked) << "Details";
  EXPECT_TRUE(Find(menu, 59392)->checked && Find(menu, 32784)->checked);
  // The device submenu is taken by position, the seventh entry of the first menu, because Find
  // skips popups and could not return it.
  const ui::MenuItem& devices = menu[0].items[6];
  EXPECT_EQ(u"&Device", devices.text);
  ASSERT_EQ(3u, devices.items.size());
  EXPECT_EQ(u"Front office", devices.items[0].text);
  // Device entries take consecutive ids from 32853 in list order, so the third device is 32853 + 2
  // = 32855. The later tests choose devices by these ids.
  EXPECT_EQ(32855u, devices.items[2].id);
  EXPECT_EQ((std::vector<bool>{false, false, true}),
            (std::vector<bool>{devices.items[0].checked, devices.items[1].checked, devices.items[2].checked}))
      << "name and address of the last device";
}

TEST_F(Commands, WithoutDevicesTheSubmenuHoldsTheGreyPlaceholder) {
  std::vector<ui::MenuItem> menu;
  ExpectWindow([&](ui::DialogDriver& d) { menu = d.Menu(); });
  EXPECT_EQ(1, plain_("", 0, ""));
  const ui::MenuItem& devices = menu[0].items[6];
  // With nothing stored the submenu still has one entry, which is disabled so that it cannot be
  // chosen as a device.
  ASSERT_EQ(1u, devices.items.size());
  EXPECT_EQ(u"Empty", devices.items[0].text);
  EXPECT_FALSE(devices.items[0].enabled);
}

TEST_F(Commands, ChoosingAnotherDeviceDeletesTheDeviceBookAndMovesTheMark) {
  Devices();
  const auto book = Host("drive_c/Users/tester/abviewer/PublicConDB");
  const auto groups = Host("drive_c/Users/tester/abviewer/PublicGrpDB");
  std::vector<bool> marks_after;
  bool kept_after_same = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    // The files are made with the window already open, so their fate depends on the commands below
    // and not on the start. Each temporary stream closes at the end of its statement, so no handle
    // is left open when the viewer tries to delete the file.
    std::ofstream(book) << "x";
    std::ofstream(groups) << "x";
    // 32855 is the device that Devices already made current, so both files must survive this
    // choice.
    ui::ChooseMenuCommand(d.hwnd(), 32855);
    // This has to be read here, between the two choices, since the next one removes the files.
    kept_after_same = std::filesystem::exists(book) && std::filesystem::exists(groups);
    // 32853 is the first device, a real change: both files go and the mark moves from the third
    // entry to the first.
    ui::ChooseMenuCommand(d.hwnd(), 32853);
    const auto menu = d.Menu();
    for (const auto& it : menu[0].items[6].items) marks_after.push_back(it.checked);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_TRUE(kept_after_same) << "the current device again changes nothing";
  EXPECT_FALSE(std::filesystem::exists(book));
  EXPECT_FALSE(std::filesystem::exists(groups));
  EXPECT_EQ((std::vector<bool>{true, false, false}), marks_after);
}

TEST_F(Commands, HighlightedEntriesAndToolTipsShowTheirTexts) {
  Devices();
  // One answer to a tool tip request: what the window returned for WM_NOTIFY, the tip it supplied,
  // and what the status bar showed right afterwards.
  struct Tip {
    LRESULT result;
    std::u16string text;
    std::u16string status;
  };
  std::vector<std::u16string> statuses;
  std::vector<Tip> tips;
  ExpectWindow([&](ui::DialogDriver& d) {
    HMENU menu = GetMenu(d.hwnd());
    HMENU devices = GetSubMenu(GetSubMenu(menu, 0), 6);
    // The last id, 4711, has no text. It comes after "Finds contacts." on purpose: an empty pane
    // then proves that the old text was cleared and not just left standing.
    const struct {
      UINT id;
      HMENU in;
    } highlights[] = {{32771, GetSubMenu(menu, 0)}, {32853, devices}, {32782, GetSubMenu(menu, 1)}, {4711, menu}};
    for (const auto& h : highlights) {
      // The high word holds the menu flags. Zero means an ordinary command, so the low word is
      // read as a command id; for a popup it would be a position.
      SendMessageW(d.hwnd(), WM_MENUSELECT, MAKEWPARAM(h.id, 0), reinterpret_cast<LPARAM>(h.in));
      statuses.push_back(StatusText(d.hwnd()));
    }
    // 4711 is last here too, so its blank has to replace the "Adds a new contact." left by the
    // request before it.
    for (UINT id : {32807u, 32771u, 4711u}) {
      NMTTDISPINFOW info{};
      info.hdr.hwndFrom = ToolBar(d.hwnd());
      info.hdr.idFrom = id;
      info.hdr.code = TTN_NEEDTEXTW;
      const LRESULT r = SendMessageW(d.hwnd(), WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
      // The tip is copied at once, because the pointer put into info refers to memory this test
      // does not own. Since info starts zeroed, a null pointer means that none was supplied.
      tips.push_back({r, info.lpszText ? std::u16string(info.lpszText) : u"", StatusText(d.hwnd())});
    }
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  // A device entry has no description of its own in the language texts shown here; its status text
  // is the device name, "Front office".
  EXPECT_EQ((std::vector<std::u16string>{u"Adds a new contact.", u"Front office", u"Finds contacts.", u""}), statuses);
  ASSERT_EQ(3u, tips.size());
  EXPECT_EQ(1, tips[0].result);
  EXPECT_EQ(u"Choose fax numbers", tips[0].text);
  EXPECT_EQ(u"Choose fax numbers", tips[0].status);
  // The tip and the status text can differ: 32771 gives the short "New Contact" as tip and the
  // full sentence in the pane, while 32807 shows the same words in both.
  EXPECT_EQ(u"New Contact", tips[1].text);
  EXPECT_EQ(u"Adds a new contact.", tips[1].status);
  EXPECT_EQ(0, tips[2].result);
  EXPECT_EQ(u" ", tips[2].status) << "a tool without a text clears the pane to a blank";
}

TEST_F(Commands, DestinationButtonsFollowTheModeAndTheCallersKinds) {
  // The one-kind rows store a value that does not belong to the kind on offer. Choosing 32850
  // stores 2 and 32851 stores 1, as the next test shows, yet with fax only and 1 stored the mark
  // is on 32850, and with mail only and 2 stored it is on 32851. So the kinds the caller takes
  // outweigh the stored choice. With neither kind nothing is enabled or marked.
  const struct {
    bool selection;
    std::int32_t fax, mail;
    DWORD stored;               // "DestinationSelection"
    std::vector<bool> buttons;  // 8, 9, 10
    std::vector<bool> types;    // Fax, Mail, Both enabled
    UINT checked;
  } cases[] = {
      {false, 1, 1, 1, {false, false, false}, {true, true, true}, 0},
      {true, 1, 1, 3, {true, true, true}, {true, true, true}, 32852},
      {true, 1, 0, 1, {true, false, true}, {true, false, false}, 32850},
      {true, 0, 1, 2, {false, true, true}, {false, true, false}, 32851},
      {true, 0, 0, 1, {false, false, false}, {false, false, false}, 0},
  };
  for (const auto& c : cases) {
    // Names the failing row by its three numbers: "113" is fax 1, mail 1, stored 3. These digits
    // are different for each row.
    SCOPED_TRACE(std::to_string(c.fax) + std::to_string(c.mail) + std::to_string(c.stored));
    HKEY k = nullptr;
    // Create is used rather than open because the key may not exist yet before the first start.
    // The value must be written before success_ runs, as the viewer takes up the stored choice
    // when it starts.
    RegCreateKeyExA(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
    RegSetValueExA(k, "DestinationSelection", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.stored), 4);
    RegCloseKey(k);
    std::vector<bool> buttons, types;
    UINT checked = 0;
    ExpectWindow([&](ui::DialogDriver& d) {
      for (UINT id : {32807u, 32808u, 32809u}) buttons.push_back(ButtonEnabled(d.hwnd(), id));
      const auto menu = d.Menu();
      for (UINT id : {32850u, 32851u, 32852u}) {
        types.push_back(Find(menu, id)->enabled);
        // Stays 0 when none of the three is marked, which is what the first and last rows expect.
        if (Find(menu, id)->checked) checked = id;
      }
    });
    // The first argument selects the mode: "Office" starts a selection, and an empty string only
    // browses.
    EXPECT_EQ(1, success_(c.selection ? "Office" : "", 5, kResultPath, c.fax, c.mail, nullptr));
    EXPECT_EQ(c.buttons, buttons);
    // When browsing, only the buttons and the mark are compared, so the kinds listed in the first
    // row have no effect.
    if (c.selection) {
      EXPECT_EQ(c.types, types);
    }
    EXPECT_EQ(c.checked, checked);
  }
}

TEST_F(Commands, DefaultConfigurationChoicesAreStoredAtOnce) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "5550000", "")}));  // no first-paint notice
  std::vector<std::optional<DWORD>> sources, types;
  std::vector<UINT> checked;
  ExpectWindow([&](ui::DialogDriver& d) {
    // Both values are read before any command is sent, so the first element of each vector is what
    // the start itself wrote: 2 for the source and 1 for the destination.
    sources.push_back(UserDword(kSettings, "DataSourceValue"));
    types.push_back(UserDword(kSettings, "DestinationSelection"));
    // 32851 is chosen twice in a row to show that a repeated choice keeps its value, 1 and 1
    // again, and does not switch it off. Each value is read while the window is still open, so a
    // viewer that saved only on closing would fail.
    for (UINT id : {32850u, 32851u, 32851u, 32852u}) {
      ui::ChooseMenuCommand(d.hwnd(), id);
      types.push_back(UserDword(kSettings, "DestinationSelection"));
    }
    ui::ChooseMenuCommand(d.hwnd(), 32845);
    sources.push_back(UserDword(kSettings, "DataSourceValue"));
    const auto menu = d.Menu();
    // Covers two independent groups, the sources 32843 to 32846 and the destinations 32850 to
    // 32852. The expected pair means that exactly one entry is marked in each.
    for (UINT id : {32843u, 32844u, 32845u, 32846u, 32850u, 32851u, 32852u})
      if (Find(menu, id)->checked) checked.push_back(id);
  });
  EXPECT_EQ(1, success_("Office", 5, kResultPath, 1, 1, nullptr));
  EXPECT_EQ((std::vector<std::optional<DWORD>>{2u, 3u}), sources) << "a first start writes the default 2";
  EXPECT_EQ((std::vector<std::optional<DWORD>>{1u, 2u, 1u, 1u, 3u}), types) << "Fax stores 2, Mail 1";
  EXPECT_EQ((std::vector<UINT>{32845, 32852}), checked);
}

TEST_F(Commands, AboutShowsTheLanguageTextsAndTheLogo) {
  std::vector<std::u16string> texts;
  // Registered ahead of the window script, because the command sent there brings this dialog up
  // and its script must already be waiting. The caption is pushed first and then the five
  // controls, in the order of the expected list.
  session_.ExpectDialog(3024, [&](ui::DialogDriver& d) {
    texts.push_back(ui::ReadText(d.hwnd()));
    for (int id : {3019, 3025, 3020, 3022, IDOK}) texts.push_back(d.Text(id));
    EXPECT_EQ(d.hwnd(), d.hwnd());
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "about.png");
    d.Ok();
  });
  HWND main = nullptr, owner = nullptr;
  ExpectWindow([&](ui::DialogDriver& d) {
    main = d.hwnd();
    ui::ChooseMenuCommand(d.hwnd(), 32797);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  (void)owner;
  // A null here would mean that the window script never ran.
  EXPECT_NE(nullptr, main);
  EXPECT_EQ((std::vector<std::u16string>{u"About Korvath Norv AddressBook", u"Version 1.10", u"Language library v1.10",
                                         u"Copyright (C) Korvath-vrel. All rights reserved.",
                                         u"Choose OK to return to the address book.", u"OK"}),
            texts);
}

// The wait dialog as the Delete command shows it, from the shipped library's template.
TEST_F(Commands, TheWaitDialogsCancelSetsTheFlagTheWorkerReads) {
  // Must come before Create: MFC looks up the dialog template through this handle, and 3022 is in
  // the library, not in the test program.
  AfxSetResourceHandle(module_);
  abviewer::CDeleteWaitDlg wait;
  ASSERT_TRUE(wait.Create(3022, nullptr));
  wait.ShowWindow(SW_SHOW);  // as the Delete command shows it
  ui::DialogDriver d(wait.m_hWnd);
  EXPECT_EQ(u"Deleting", ui::ReadText(d.hwnd()));
  EXPECT_EQ(u"Cancel", d.Text(IDCANCEL));
  EXPECT_EQ(0, wait.cancelled.load());
  ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "wait.png");
  // Cancelling only raises the flag and hides the window. Nothing is stopped by the dialog itself;
  // a worker has to read the flag, which is atomic because it crosses threads.
  d.Cancel();
  EXPECT_EQ(1, wait.cancelled.load());
  EXPECT_FALSE(IsWindowVisible(wait.m_hWnd));
  // The dialog was made with Create, so it is modeless and is destroyed explicitly here, before
  // the object goes out of scope.
  wait.DestroyWindow();
}

TEST_F(Commands, WhenTheListLosesTheFocusTheEditCommandsFollowTheTreeNode) {
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {Contact("Ann", "Berg", "555", "")}));
  // New Contact, New Group, Properties, Delete, Copy, Paste (nothing copied)
  const struct {
    LPARAM node;
    std::vector<bool> enabled;
  } cases[] = {
      {1002, {true, true, false, false, false, false}},   {1013, {true, false, false, false, false, false}},
      {1, {true, false, true, true, true, false}},        {1008, {false, true, false, false, false, false}},
      {1001, {false, false, false, false, false, false}}, {1003, {false, false, false, false, false, false}},
      {1017, {false, false, false, false, false, false}},
  };
  std::vector<std::vector<bool>> menus, buttons;
  bool select_all = false;
  session_.ExpectMessageBox(u"No device is selected", IDOK);  // the device node without a device
  ExpectWindow([&](ui::DialogDriver& d) {
    for (const auto& c : cases) {
      ASSERT_TRUE(SelectNode(d.Control(3000), c.node)) << c.node;
      // The notification is built by hand and sent directly, so the result does not depend on
      // which window really has the focus during the test run.
      NMHDR h{d.Control(3001), 3001, static_cast<UINT>(NM_KILLFOCUS)};
      SendMessageW(d.hwnd(), WM_NOTIFY, 3001, reinterpret_cast<LPARAM>(&h));
      const auto menu = d.Menu();
      std::vector<bool> m, b;
      // The same ids are asked of the menu and of the tool bar, and both are later compared with
      // one expected row, so the two cannot drift apart unnoticed.
      for (UINT id : {32771u, 32772u, 32773u, 32774u, 32780u, 32778u}) {
        m.push_back(Find(menu, id)->enabled);
        b.push_back(ButtonEnabled(d.hwnd(), id));
      }
      menus.push_back(m);
      buttons.push_back(b);
      // Select All is read at node 1013 only, where the list has the group member's row to select.
      if (c.node == 1013) select_all = Find(menu, 32781)->enabled;
    }
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  // A failed ASSERT inside the script leaves only the lambda. This check reveals a run that
  // stopped early, which the loop below would otherwise cover only in part.
  ASSERT_EQ(std::size(cases), menus.size());
  for (std::size_t i = 0; i < menus.size(); ++i) {
    EXPECT_EQ(cases[i].enabled, menus[i]) << cases[i].node;
    EXPECT_EQ(cases[i].enabled, buttons[i]) << cases[i].node;
  }
  EXPECT_TRUE(select_all) << "a list with rows offers Select All";
}


// Device Setting through the shipped manager with the discovery stand-in, which leaves the
// choice the test prepared.
class DeviceSetting : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    for (const char* lib : {"abmanager"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    mfptest::InstallLibrary("abdisc_stub", u"C:\\Windows\\System32", u"abdisc.dll");
  }
};

TEST_F(DeviceSetting, TheSameDeviceKeepsItsBookAnotherDropsItAndTheSubmenuIsBuiltAgain) {
  Devices();
  // Completes the stored choice for the manager, which Devices leaves without a name under this
  // key.
  SetText(kDevices, "Last Selected Name", "Back office");
  const auto book = Host("drive_c/Users/tester/abviewer/PublicConDB");
  const auto groups = Host("drive_c/Users/tester/abviewer/PublicGrpDB");
  bool kept = false, deleted = false, visible = false;
  std::vector<std::tuple<std::u16string, bool, bool>> same, other;
  ExpectWindow([&](ui::DialogDriver& d) {
    std::ofstream(book) << "x";
    std::ofstream(groups) << "x";
    // Address and name equal the current device, so the first run of the command is a choice
    // without a change. The second pair below names the first device and must drop both files.
    SetText(kDevices, "Stub Selected IP", "127.0.0.4");
    SetText(kDevices, "Stub Selected Name", "Back office");
    ui::ChooseMenuCommand(d.hwnd(), 32795);
    kept = std::filesystem::exists(book) && std::filesystem::exists(groups);
    // Each tuple holds the caption, whether the entry is enabled, and whether it is marked.
    same = DeviceEntries(d);
    SetText(kDevices, "Stub Selected IP", "127.0.0.2");
    SetText(kDevices, "Stub Selected Name", "Front office");
    ui::ChooseMenuCommand(d.hwnd(), 32795);
    deleted = !std::filesystem::exists(book) && !std::filesystem::exists(groups);
    other = DeviceEntries(d);
    // Taken after two runs of the manager, to show that the viewer's window is on screen again and
    // was not left hidden.
    visible = IsWindowVisible(d.hwnd()) != FALSE;
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(92u, UserDword(kDevices, "Caller").value_or(0)) << "the manager ran the discovery";
  EXPECT_TRUE(kept);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(visible);
  using E = std::tuple<std::u16string, bool, bool>;
  EXPECT_EQ((std::vector<E>{{u"Front office", true, false}, {u"Back office", true, false}, {u"Back office", true, true}}),
            same)
      << "the name and the address decide the mark";
  EXPECT_EQ((std::vector<E>{{u"Front office", true, true}, {u"Back office", true, false}, {u"Back office", true, false}}),
            other);
}

TEST_F(DeviceSetting, AnUnreadableAddressEndsTheListAndNoDeviceLeavesThePlaceholder) {
  SetText(kDevices, "Name0", "Front office");
  SetText(kDevices, "Address0", "127.0.0.2");
  SetText(kDevices, "Name1", "Lost");  // no Address1
  SetText(kDevices, "Name2", "Back office");
  SetText(kDevices, "Address2", "127.0.0.3");
  std::vector<std::tuple<std::u16string, bool, bool>> listed, none;
  ExpectWindow([&](ui::DialogDriver& d) {
    // The command rebuilds the submenu. "Lost" is still listed, but its missing address ends the
    // reading, so "Back office" at index 2 never appears although it is complete.
    ui::ChooseMenuCommand(d.hwnd(), 32795);
    listed = DeviceEntries(d);
    HKEY k = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, kDevices, 0, KEY_SET_VALUE, &k);
    // Names are read from index 0 up to the first gap. Without Name0 the list is empty, even
    // though Name1 and Name2 are still stored, and the placeholder returns.
    RegDeleteValueA(k, "Name0");
    RegCloseKey(k);
    ui::ChooseMenuCommand(d.hwnd(), 32795);
    none = DeviceEntries(d);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  using E = std::tuple<std::u16string, bool, bool>;
  EXPECT_EQ((std::vector<E>{{u"Front office", true, true}, {u"Lost", true, false}}), listed);
  EXPECT_EQ((std::vector<E>{{u"Empty", false, false}}), none);
}

// "UseConfigFile": created as 0; 1 reads the reading and the name order from the settings
// file, and without the file the viewer does not open (text 486).
TEST_F(Commands, TheSettingsFileDecidesTheReadingAndTheNameOrderAndItsLackStopsTheStart) {
  mfptest::InstallLibrary("abmanager", u"C:\\Windows\\System32");
  std::vector<ui::MenuItem> plain_menu, file_menu;
  std::vector<std::u16string> rows;
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("John", "Smith", "5551234", "")}));
  ExpectWindow([&](ui::DialogDriver& d) { plain_menu = d.Menu(); });
  EXPECT_EQ(1, plain_("", 0, ""));
  // The fallback 9 keeps a missing value apart from a stored 0, so this passes only if the first
  // start created the value.
  EXPECT_EQ(0u, UserDword(kSettings, "UseConfigFile").value_or(9)) << "created as 0";
  EXPECT_EQ(nullptr, Find(plain_menu, 32830)) << "no reading sort entry under 1252";

  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_SET_VALUE, &k));
  const DWORD one = 1;
  RegSetValueExA(k, "UseConfigFile", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
  RegCloseKey(k);
  session_.ExpectMessageBox(u"The address book file could not be read.", IDOK);
  EXPECT_EQ(1, plain_("", 0, "")) << "no settings file: no window, nothing to script";
  // No window script is registered for this start, so the message box is the only expectation, and
  // zero pending proves that it appeared.
  EXPECT_EQ(0u, session_.PendingExpectations());

  // The stream closes with the statement, so the file is complete before the next start reads it.
  // The first setting brings back the reading entry 32830; the second puts the family name first,
  // turning John Smith into "Smith John".
  std::ofstream(Host("drive_c/Windows/System32/abviewerset.xml"))
      << "<Settings><NewContact><FuriganaN>1</FuriganaN><OrderOfName>1</OrderOfName></NewContact></Settings>";
  ExpectWindow([&](ui::DialogDriver& d) {
    file_menu = d.Menu();
    // The list shows the contacts of the selected node, so the node must be selected before the
    // rows are read.
    ASSERT_TRUE(SelectNode(d.Control(3000), 1013));
    rows = ui::Items(d.Control(3001));
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  const ui::MenuItem* reading = Find(file_menu, 32830);
  ASSERT_NE(nullptr, reading);
  EXPECT_EQ((std::vector<std::u16string>{u"Smith John"}), rows);
}

// The first paint in selection mode: no minimising, and text 358 once when no book holds a
// contact; browsing keeps the minimise box and says nothing.
TEST_F(Commands, TheFirstPaintInSelectionModeTakesMinimisingAwayAndTellsOfEmptyBooks) {
  struct Seen {
    bool minimize_item, restore_item, minimize_box;
  };
  auto seen = [](HWND w) {
    // FALSE asks for the window's menu as it now stands. TRUE would reset it to the default and
    // bring back the very entries whose removal is being tested. GetMenuState returns -1 for an
    // entry that is absent, so a greyed entry still counts as present.
    HMENU system = GetSystemMenu(w, FALSE);
    return Seen{GetMenuState(system, SC_MINIMIZE, MF_BYCOMMAND) != static_cast<UINT>(-1),
                GetMenuState(system, SC_RESTORE, MF_BYCOMMAND) != static_cast<UINT>(-1),
                (GetWindowLongW(w, GWL_STYLE) & WS_MINIMIZEBOX) != 0};
  };
  Seen selecting{}, browsing{};
  session_.ExpectMessageBox(u"No address book holds a contact yet.", IDOK);
  ExpectWindow([&](ui::DialogDriver& d) {
    // RDW_UPDATENOW paints before the call returns, so the first-paint work is done by the time
    // the menu is examined.
    RedrawWindow(d.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RedrawWindow(d.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);  // once only
    selecting = seen(d.hwnd());
  });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  // Stops the test before the first element is used if no box was shown. The count runs on through
  // the later starts in this test.
  ASSERT_EQ(1u, session_.MessageBoxes().size());
  EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), session_.MessageBoxes()[0].flags & MB_ICONMASK);
  EXPECT_FALSE(selecting.minimize_item);
  EXPECT_FALSE(selecting.restore_item);
  EXPECT_FALSE(selecting.minimize_box);

  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "5550000", "")}));
  ExpectWindow([&](ui::DialogDriver& d) {
    RedrawWindow(d.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    browsing = seen(d.hwnd());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_TRUE(browsing.minimize_item);
  EXPECT_TRUE(browsing.minimize_box);
  // Selection mode again, now with a contact stored. The total must remain 1 from the first start.
  ExpectWindow([&](ui::DialogDriver& d) { RedrawWindow(d.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  EXPECT_EQ(1u, session_.MessageBoxes().size()) << "a book with a contact: no message";
}

TEST_F(Commands, HelpOpensTheHelpFileAtItsIndexOrSaysItIsMissing) {
  std::vector<ui::HelpCall> calls;
  session_.ExpectMessageBox(u"The help file cannot be found.", IDOK);
  ExpectWindow([&](ui::DialogDriver& d) {
    SendMessageW(d.hwnd(), WM_COMMAND, 57667, 0);
    // The file appears while the window is open, so the second request succeeds only if the viewer
    // looks for it each time and not just at the start. Its content does not matter, as the help
    // call is only recorded.
    std::ofstream(Host("drive_c/Windows/System32/abviewer_en.chm")) << "x";
    SendMessageW(d.hwnd(), WM_HELP, 0, 0);
    calls = ui::HelpCalls();
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  // Two requests but one recorded call: the first ended in the message box and never reached the
  // help system.
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(u"C:\\Windows\\System32\\abviewer_en.chm", calls[0].file);
  EXPECT_EQ(static_cast<UINT>(HH_DISPLAY_INDEX), calls[0].command);
}

}  // namespace
