// The browser window's start-up through the loaded library: the device chosen from the
// stored settings or the discovery's hand-over, the tree of boxes, the menus and command
// states, the status panes, the layout, the values written and each way a start-up fails.
#include <gtest/gtest.h>

#include <plat/testing/automation.h>

#include <functional>

#include "window_fixture.h"

namespace {

using namespace boxtest;

// Adds nothing to WindowTest. gtest wants one fixture class per suite name, so the plain tests
// here and the table-driven StartupSettings below need a class each.
class WindowStartup : public WindowTest {};

// Keeps the order in which the device received the requests, so a test can check by index that the
// connect came before the box list.
std::vector<std::string> Operations(const std::vector<boxservice::Request>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(r.Operation());
  return out;
}

// Searches depth first and skips an entry that opens a submenu, even when its id matches, because
// such an entry is not a command. The result points into the caller's vector, so the vector must
// outlive it; an id that is not there gives nullptr.
const au::MenuItem* Find(const std::vector<au::MenuItem>& items, UINT id) {
  for (const auto& i : items) {
    if (i.id == id && !i.popup) return &i;
    if (const au::MenuItem* in = Find(i.items, id)) return in;
  }
  return nullptr;
}

// The dialog handler is registered before Run, because the window opens and closes inside that
// call. The checks in the handler see the open window; those after Run see what the closed window
// left behind.
TEST_F(WindowStartup, StoredDeviceConnectsListsItsBoxesAndLaysOutTheWindow) {
  StartDevice();
  Install();
  SeedChosenDevice();
  SeedLastSelected();
  au::Session ui(Fail);
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    HWND w = d.hwnd();
    char16_t title[100] = {};
    GetWindowTextW(w, title, 100);
    EXPECT_EQ(std::u16string(title), u"Box Browser");
    // The tree: the device root (selected, expanded) and one item per box with its button.
    const auto items = au::TreeItems(d.Control(4004));
    // One root and two boxes. The check is an ASSERT because the lines below index the vector.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, u"Office MFP");
    EXPECT_EQ(items[0].data, 400);
    EXPECT_EQ(items[0].image, 0);
    EXPECT_TRUE(items[0].state & TVIS_EXPANDED);
    EXPECT_EQ(items[1].text, u"001 Scans");
    EXPECT_EQ(items[1].level, 1);
    // The item data is the box's zero-based place in the list, not its number: box 001 carries 0
    // and box 002 carries 1. The root's 400 cannot be mistaken for either.
    EXPECT_EQ(items[1].data, 0);
    EXPECT_EQ(items[1].image, 3);
    EXPECT_EQ(items[1].selected_image, 4);
    // The expand button is there although the box has not been entered yet.
    EXPECT_EQ(items[1].children, 1);
    EXPECT_EQ(items[2].text, u"002 Private");
    EXPECT_EQ(items[2].data, 1);
    EXPECT_EQ(items[2].image, 1);  // protected
    EXPECT_EQ(items[2].selected_image, 2);
    EXPECT_EQ(items[2].children, 1);

    // Menus by position: the File menu of the stand-alone browser and the initial states.
    const auto menu = d.Menu();
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0].text, u"&File");
    EXPECT_EQ(menu[1].text, u"&Edit");
    EXPECT_EQ(menu[2].text, u"&View");
    EXPECT_EQ(menu[3].text, u"&Box Select");
    EXPECT_EQ(menu[4].text, u"&Help");
    const auto& file = menu[0].items;
    ASSERT_EQ(file.size(), 8u);
    EXPECT_EQ(file[0].id, 32790u);
    EXPECT_EQ(file[0].text, u"Save");
    EXPECT_FALSE(file[0].enabled);
    EXPECT_TRUE(file[1].separator);
    EXPECT_EQ(file[2].id, 32791u);
    EXPECT_FALSE(file[2].enabled);
    EXPECT_EQ(file[3].id, 32789u);
    EXPECT_FALSE(file[3].enabled);
    EXPECT_TRUE(file[5].popup);
    EXPECT_EQ(file[5].text, u"&Automatic Download");
    EXPECT_TRUE(file[5].enabled);  // the automatic-download engine is there
    EXPECT_TRUE(file[5].items[0].enabled);
    EXPECT_FALSE(file[5].items[1].enabled);
    EXPECT_FALSE(file[5].items[2].enabled);
    EXPECT_EQ(file[7].id, 32795u);
    EXPECT_EQ(file[7].text, u"&Close");
    const auto& edit = menu[1].items;
    EXPECT_EQ(edit[2].id, 32783u);
    EXPECT_TRUE(edit[2].checked);
    struct State {
      UINT id;
      bool enabled;
      const char16_t* text;
    };
    // The states with the root selected and the 128 thumbnail view on: 64 and 256 are greyed while
    // 128 stays usable, as is By Size while name, type and date can be chosen.
    const State states[] = {{32836, false, u"Select &All"}, {32821, true, u"&List"},  {32820, true, u"&Details"},
                            {32823, false, u"&64"},          {32824, true, u"&128"},  {32825, false, u"&256"},
                            {32829, false, u"By &Size"},     {32827, true, u"By &Name"}, {32828, true, u"By &Type"},
                            {32830, true, u"Arrange by Date"}, {32835, true, u"&Refresh"},
                            {32832, true, u"&Find Devices..."}, {32833, true, u"Device &List..."}};
    for (const State& s : states) {
      // The lookup goes by id through the submenus, so moving a command within the menus does not
      // break this table. The ASSERT guards the dereferences that follow.
      const au::MenuItem* item = Find(menu, s.id);
      ASSERT_NE(item, nullptr) << s.id;
      EXPECT_EQ(item->enabled, s.enabled) << s.id;
      EXPECT_EQ(item->text, s.text) << s.id;
    }
    EXPECT_TRUE(Find(menu, 32824)->checked);  // the thumbnail view
    EXPECT_FALSE(d.Enabled(4006));
    EXPECT_FALSE(d.Enabled(4007));
    EXPECT_EQ(d.Text(4006), u"Save");
    EXPECT_EQ(d.Text(4007), u"Delete");
    EXPECT_EQ(d.Text(4020), u"&Close");

    EXPECT_EQ(PaneText(w, 0), u"Ready");
    EXPECT_EQ(PaneText(w, 1), u"127.0.0.7");
    // Columns of the box level.
    const auto columns = au::Columns(d.Control(4005));
    ASSERT_EQ(columns.size(), 7u);
    EXPECT_EQ(columns[0], u"Device Name");
    EXPECT_EQ(columns[6], u"Updated");

    // Layout at 810 x 490 and after a resize.
    RECT frame{};
    GetWindowRect(w, &frame);
    // The 810 x 490 is the outer frame with title bar and menu. The controls are placed by the
    // smaller client area, which is why the loop below reads W and H from GetClientRect.
    EXPECT_EQ(frame.right - frame.left, 810);
    EXPECT_EQ(frame.bottom - frame.top, 490);
    // The first pass measures the window as it opened, then enlarges it; the second pass checks
    // the same formulas at the new size. The picture saved further down therefore shows the 1000 x
    // 640 window.
    for (int pass = 0; pass < 2; ++pass) {
      RECT client{};
      GetClientRect(w, &client);
      const int W = client.right, H = client.bottom;
      // The numbers leave gaps of 10: the tree ends at x = 200 and the list starts at 210 and ends
      // at W - 10. The tree's bottom is 25 + H - 100 = H - 75, ten above the buttons at H - 65,
      // and the summary ends at H - 30, ten above the status bar. The three buttons step by 105.
      const RECT tree = Place(w, 4004), list = Place(w, 4005), save = Place(w, 4006), del = Place(w, 4007),
                 close = Place(w, 4020), summary = Place(w, 4046);
      EXPECT_EQ(tree.left, 10);
      EXPECT_EQ(tree.top, 25);
      EXPECT_EQ(tree.right - tree.left, 190);
      EXPECT_EQ(tree.bottom - tree.top, H - 100);
      EXPECT_EQ(list.left, 210);
      EXPECT_EQ(list.right - list.left, W - 220);
      EXPECT_EQ(save.left, W - 315);
      EXPECT_EQ(del.left, W - 210);
      EXPECT_EQ(close.left, W - 105);
      EXPECT_EQ(close.top, H - 65);
      EXPECT_EQ(close.right - close.left, 95);
      EXPECT_EQ(summary.top, H - 65);
      EXPECT_EQ(summary.bottom - summary.top, 35);
      const RECT bar = Place(w, 59393);
      EXPECT_EQ(bar.left, 10);
      EXPECT_EQ(bar.top, H - 20);
      const RECT tools = Place(w, 19879);
      EXPECT_EQ(tools.left, 7);
      EXPECT_EQ(tools.top, 0);
      EXPECT_EQ(tools.bottom - tools.top, 30);
      // SWP_NOMOVE makes the two zeros count for nothing and SWP_NOZORDER does the same for the
      // null window, so this changes the size alone.
      SetWindowPos(w, nullptr, 0, 0, 1000, 640, SWP_NOMOVE | SWP_NOZORDER);
    }
    // The window's values for other programs.
    EXPECT_EQ(Text(kPublishedKey, "CLSID"), "TwainFileDownloader");
    EXPECT_EQ(Text(kPublishedKey, "WndTitle"), "Box Browser");
    // The window answers message 9998 with the same number. Default handling of an unknown message
    // gives 0, so the reply shows that the browser's own handler ran.
    EXPECT_EQ(SendMessageW(w, 9998, 0, 0), 9998);
    au::SavePicture(w, PicturePath("startup.png"));
    d.Click(4020);
  });
  EXPECT_EQ(Run(0), 0u);
  // The key was there while the window stood open and has to be gone once it has closed.
  EXPECT_FALSE(KeyExists(kPublishedKey));
  const auto ops = Operations(Requests());
  // A lower bound, since just the first two requests and their order matter here.
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[0], "boxnwConnect");
  EXPECT_EQ(ops[1], "boxnwGetBoxList");
}

}  // namespace

namespace {

using namespace boxtest;

// What each seeded "LastSelected" key gives: the device shown, the view and the six values
// written (or left).
struct SettingsCase {
  const char* name;
  // Runs after the chosen device is seeded and before the browser starts, so it decides what the
  // last-selected key holds at start-up.
  std::function<void(WindowTest&)> seed;
  // Tells which source won: "Office MFP" comes from the last-selected key, "Chosen MFP" from the
  // hand-over.
  const char16_t* root;
  UINT checked_view;  // 32824 icons, 32820 report, 32821 list
  DWORD list_style;
  const char* view_written;
  const char* thumb_written;
  const char* sorting_written;  // nullptr: not written
};

class StartupSettings : public WindowTest, public ::testing::WithParamInterface<SettingsCase> {};

// The window is opened and closed without choosing a command, so the values read afterwards come
// from start-up and closing alone.
TEST_P(StartupSettings, DeviceViewAndValues) {
  const SettingsCase& c = GetParam();
  StartDevice();
  Install();
  // The name differs from the one in the last-selected key on purpose; with equal names the root's
  // text could not show which device was taken.
  SeedChosenDevice("Chosen MFP");
  c.seed(*this);
  au::Session ui(Fail);
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    const auto items = au::TreeItems(d.Control(4004));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, c.root);
    EXPECT_EQ(items.size(), 3u);
    const auto menu = d.Menu();
    // Checks the unchecked views as well: exactly one of the three commands may carry the mark.
    for (UINT id : {32824u, 32820u, 32821u}) EXPECT_EQ(Find(menu, id)->checked, id == c.checked_view) << id;
    // The other style bits are masked off, as they would spoil the comparison with the bare view
    // type.
    EXPECT_EQ(GetWindowLongW(d.Control(4005), GWL_STYLE) & LVS_TYPEMASK, c.list_style);
    d.Click(4020);
  });
  EXPECT_EQ(Run(0), 0u);
  EXPECT_EQ(Text(kLastKey, "Last Selected View"), c.view_written);
  // The same address is expected in each case, also where the key was missing or its address was
  // empty: by then the hand-over's device has been written.
  EXPECT_EQ(Text(kLastKey, "Last Selected Device IP Address"), kDevice);
  EXPECT_EQ(Text(kLastKey, "Thumbnail Size"), c.thumb_written);
  if (c.sorting_written) {
    EXPECT_EQ(Text(kLastKey, "Sorting style"), c.sorting_written);
  } else {
    // nullopt stands for a value that is absent, which differs from one written as an empty text.
    EXPECT_EQ(Text(kLastKey, "Sorting style"), std::nullopt);
  }
}

const SettingsCase kSettingsCases[] = {
    {"Thumbnails", [](WindowTest& t) { t.SeedLastSelected("Thumbnail", 3); }, u"Office MFP", 32824, LVS_ICON,
     "Thumbnail", "3", nullptr},
    {"Report", [](WindowTest& t) { t.SeedLastSelected("Details", 2); }, u"Office MFP", 32820, LVS_REPORT, "Details",
     "2", nullptr},
    {"List", [](WindowTest& t) { t.SeedLastSelected("List"); }, u"Office MFP", 32821, LVS_LIST, "List", "1",
     nullptr},
    {"UnknownView", [](WindowTest& t) { t.SeedLastSelected(""); }, u"Office MFP", 32821, LVS_LIST, "", "1", nullptr},
    // Lacking only the size: all six written again, the four read kept, size 1, sorting 0.
    {"NoThumbnailSize",
     [](WindowTest& t) {
       // Four values are set by hand because SeedLastSelected would add the size. "Details"
       // survives the rewriting, while the missing size becomes 1 and the sorting 0.
       WindowTest::SetText(kLastKey, "Selected Device Name", "Office MFP");
       WindowTest::SetText(kLastKey, "Last Selected View", "Details");
       WindowTest::SetText(kLastKey, "Last Selected Device IP Address", kDevice);
       WindowTest::SetNumber(kLastKey, "Shrink To Half", 0);
     },
     u"Office MFP", 32820, LVS_REPORT, "Details", "1", "0"},
    // Stopping before the address: the hand-over's device becomes the current one.
    {"StopsBeforeAddress", [](WindowTest&) { WindowTest::SetText(kLastKey, "Selected Device Name", "Old MFP"); },
     u"Chosen MFP", 32824, LVS_ICON, "Thumbnail", "1", "0"},
    {"NoKeyAtAll", [](WindowTest&) {}, u"Chosen MFP", 32824, LVS_ICON, "Thumbnail", "1", "0"},
    {"EmptyAddress",
     [](WindowTest& t) {
       // Starts from a complete key and blanks the address. The expected view is Thumbnail and not
       // the seeded List, so an empty address discards the stored view together with the device.
       t.SeedLastSelected("List");
       WindowTest::SetText(kLastKey, "Last Selected Device IP Address", "");
     },
     u"Chosen MFP", 32824, LVS_ICON, "Thumbnail", "1", "0"},
};

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, StartupSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowStartup, HostedByTheScannerSourceEndsTheFileMenuWithCloseAndPublishesNothing) {
  StartDevice();
  Install();
  // Hosted, the language library comes from the scanner source's folder.
  mfptest::InstallLibrary("boxlang", u"C:\\Windows\\twain_32\\ZKkvscan");
  SeedChosenDevice();
  SeedLastSelected();
  au::Session ui(Fail);
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    char16_t title[100] = {};
    GetWindowTextW(d.hwnd(), title, 100);
    EXPECT_EQ(std::u16string(title), u"Box Browser (Scanner)");
    const auto file = d.Menu()[0].items;
    // Two entries fewer than the stand-alone menu's eight; the submenu for automatic download is
    // among those left out.
    ASSERT_EQ(file.size(), 6u);
    EXPECT_EQ(file[0].text, u"Transfer");
    EXPECT_TRUE(file[4].separator);
    EXPECT_EQ(file[5].id, 32795u);
    EXPECT_EQ(file[5].text, u"&Close");
    for (const auto& item : file) EXPECT_FALSE(item.popup);
    EXPECT_EQ(d.Text(4006), u"Transfer");
    // Checked while the window is open, since after closing the key would be gone in either mode.
    EXPECT_FALSE(KeyExists(kPublishedKey));
    // Esc asks whether to close; No (the default) keeps the window.
    ui.ExpectMessageBox(u"close the browser", IDNO);
    // The answer is registered before the key press that brings the question up. The answer No has
    // to leave the window alive for the steps below.
    d.PressKey(4004, VK_ESCAPE);
    EXPECT_TRUE(IsWindow(d.hwnd()));
    au::SavePicture(d.hwnd(), PicturePath("startup-scanner.png"));
    // No second question is registered: the Close button ends the window without asking.
    d.Click(4020);
  });
  EXPECT_EQ(Run(1), 0u);
}

TEST_F(WindowStartup, WithoutAnyDeviceTheDiscoveryRunsAndItsCancelEndsWithTwoWritingNothing) {
  Install();
  // Has to live until Run returns, because the search takes place inside that call.
  mfpdevice::Lab lab;  // the workstation's own network for the search
  // The discovery flavour beside the browser, its dialog cancelled.
  mfptest::InstallLibrary("twaindisc", kProgramFolder);
  mfptest::InstallLibrary("twaindisclg", kProgramFolder);
  mfptest::InstallLibrary("twaindisclg", u"C:\\Windows\\System32");
  mfptest::InstallLibrary("snmpbase", u"C:\\Windows\\System32");
  au::Session ui(Fail);
  ui.ExpectDialog(15010, [&](au::DialogDriver& d) { d.Cancel(); });
  // Neither a chosen nor a last-selected device is seeded, which sends start-up to the discovery.
  // Cancelling there gives 2, unlike the 0 of a browser that was opened and closed.
  EXPECT_EQ(Run(0), 2u);
  EXPECT_FALSE(KeyExists(kLastKey));
}

TEST_F(WindowStartup, WithoutTheDiscoveryFlavourTheBrowserSaysSoAndEndsWithTwo) {
  Install();
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"could not get the function pointer", IDOK);
  // The same result as a cancelled discovery, here without a discovery dialog; the message box is
  // what tells the two apart.
  EXPECT_EQ(Run(0), 2u);
  EXPECT_FALSE(KeyExists(kLastKey));
}

TEST_F(WindowStartup, ARefusedConnectionShowsTheSingleTextAndLeavesOnlyRefreshAndDate) {
  StartDevice();
  // Makes the device answer the connect with result 214. It is set before Run so that the first
  // attempt already meets it.
  service_->SetFaults(R"([{"match": "boxnwConnect", "action": "result", "value": 214}])");
  Install();
  SeedChosenDevice();
  SeedLastSelected();
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"", IDOK);
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    // Not even the root is shown when the connection is refused.
    EXPECT_TRUE(au::TreeItems(d.Control(4004)).empty());
    const auto menu = d.Menu();
    for (UINT id : {32790u, 32791u, 32789u, 32836u, 32823u, 32825u, 32829u})
      EXPECT_FALSE(Find(menu, id)->enabled) << id;
    for (UINT id : {32835u, 32830u}) EXPECT_TRUE(Find(menu, id)->enabled) << id;
    EXPECT_FALSE(menu[0].items[5].enabled);
    d.Click(4020);
  });
  // A refused connection does not count as a failed start: the window opens, can be closed as
  // usual and gives 0.
  EXPECT_EQ(Run(0), 0u);
  const auto boxes = ui.MessageBoxes();
  // One failure must give one box; a second one would mean that a later step had reported the same
  // trouble again.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The box service of the device is not available.");
  EXPECT_EQ(boxes[0].caption, u"Box Browser");
  EXPECT_TRUE(boxes[0].flags & MB_SYSTEMMODAL);
}

TEST_F(WindowStartup, WithoutTheLanguageLibraryTheWindowStaysOpenWithoutTexts) {
  Install(false);
  SeedChosenDevice();
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"Loading boxlang.dll is failed", IDOK);
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    EXPECT_TRUE(au::TreeItems(d.Control(4004)).empty());
    d.Click(4020);
  });
  // The window did open, so the result is 0 in spite of the message, yet nothing was stored about
  // a last device.
  EXPECT_EQ(Run(0), 0u);
  EXPECT_FALSE(KeyExists(kLastKey));
}

TEST_F(WindowStartup, ARefusedTemporaryFolderShowsItsTextAndEndsWithTwo) {
  StartDevice();
  Install();
  SeedChosenDevice();
  SeedLastSelected();
  // Comes after the installing and seeding, so that the folder is missing when the browser starts.
  std::filesystem::remove_all(Host("drive_c/Users/tester/AppData/Local/Temp"));
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"The folder could not be created.", IDOK);
  EXPECT_EQ(Run(0), 2u);
  // The folder is tried before the device is contacted, so the failure leaves no request behind.
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
