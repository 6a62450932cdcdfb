// The browser window's device commands against the simulated device: Refresh around the
// current selection and its failures, another device from the device list, a device found by
// the real scanner flavour of the discovery in a bridge lab of two devices, and the list's
// property commands.
#include <gtest/gtest.h>

#include <mfpdevice/agent.h>
#include <mfptest/discovery_script.h>
#include <plat/testing/automation.h>
#include <plat/testing/inet.h>
#include <plat/testing/tree_automation.h>

#include <filesystem>
#include <memory>
#include <string>

#include "boxbrowse/browser.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/properties.h"
#include "tree_fixture.h"
#include "window_fixture.h"

namespace {

using namespace boxtest;

// The sample device with one more document in box 1.
std::string ProfileWithAddedDocument() {
  // The first "documents" array in the text is the one that grows, so box 1 has to come first in
  // the profile. The anchor must match character for character, including the single space after
  // the colon.
  std::string p = PagesProfile(1);
  const std::string anchor = R"("documents": [)";
  const auto at = p.find(anchor);
  // The new object goes in right after the opening bracket and ends in a comma, so the array must
  // already hold an element or the JSON breaks. Being first in the array also puts "Added" ahead
  // of the box's other documents.
  p.insert(at + anchor.size(), R"({"id": 44, "name": "Added", "created": 1690000000, "updated": 1690000000,
      "source": 1, "color": 1, "thumb": "/thumbs/42.jpg", "pages": [{"no": 1, "size": 10, "path": "/pages/p.raw", "format": 5, "source": 1,
      "color": 1}]}, )");
  return p;
}

// Fixture for the window tests on a simulated device that serves PagesProfile(1). Tests change the
// running device through service_, by a new profile, faults or changes, and then compare the
// request counts before and after a command.
class WindowDevice : public WindowTree {
 protected:
  void SetUp() override {
    // The service and the agent are dropped both before and after the base set-up, so StartDevice
    // begins with neither pointer set and the one-page profile is what the window meets. The
    // service goes first each time, the same order DiscoveryCommand uses.
    service_.reset();
    agent_.reset();
    WindowTree::SetUp();
    service_.reset();
    agent_.reset();
    StartDevice(PagesProfile(1));
  }
  // Gives the item texts in the order TreeItems reports them. Comparing the whole vector checks
  // order and count together, so a leftover child or a duplicated box fails the test as well.
  static std::vector<std::u16string> Texts(HWND tree) {
    std::vector<std::u16string> out;
    for (const auto& i : au::TreeItems(tree)) out.push_back(i.text);
    return out;
  }
  static bool Has(HWND tree, const std::u16string& text) {
    for (const auto& i : au::TreeItems(tree))
      if (i.text == text) return true;
    return false;
  }
};

// The selection stays on the open box while its contents are replaced. No dialog or message box is
// expected here, and one new connection is all the refresh may cost.
TEST_F(WindowDevice, RefreshOfAnOpenBoxListsWhatTheDeviceAddedWithoutAskingAgain) {
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    ASSERT_EQ(d.Rows(4005).size(), 2u);
    // Opening the browser has already connected, so the test keeps the count so far and checks the
    // difference instead of a fixed total.
    const int connects = Count("boxnwConnect");
    // The profile is swapped while the window is open. The two rows already listed are old data
    // until the refresh command, 32835, fetches them again.
    service_->SetProfile(ProfileWithAddedDocument());
    d.ChooseMenu(32835);
    AwaitWorker(b);
    EXPECT_EQ(Count("boxnwConnect"), connects + 1);
    const auto rows = d.Rows(4005);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], u"Added");  // after the folder, in the device's order
    EXPECT_TRUE(Has(tree, u"Added"));
    EXPECT_EQ(plat::ToUtf8(b.m_treeBoxes.GetItemText(b.m_treeBoxes.GetSelectedItem()).str()), "001 Scans");
    EXPECT_EQ(g_bReconnected, 0);
    EXPECT_EQ(WindowTest::PaneText(d.hwnd(), 0), u"Ready");
  });
}

// Runs the refresh twice from the same box, once led by the row chosen in the list and once by the
// tree's selection, to show which of the two decides where the window ends up.
TEST_F(WindowDevice, RefreshOfADocumentShowsItsPagesAgainAndARowChosenMovesTheTreeThere) {
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // A document row chosen in the list: the refresh selects its tree item.
    d.Choose(4005, 1);
    // This flag makes the refresh follow the list's chosen row: set to 1, it moves the tree from
    // "001 Scans" to "Report"; set to 0 further down, the tree's own selection is kept.
    g_bListFocus = 1;
    d.ChooseMenu(32835);
    AwaitWorker(b);
    EXPECT_EQ(plat::ToUtf8(b.m_treeBoxes.GetItemText(b.m_treeBoxes.GetSelectedItem()).str()), "Report");
    EXPECT_EQ(g_nListLevel, 3);
    // Nothing chosen in the list: the same document again, its pages fetched anew.
    g_bListFocus = 0;
    int pages_asked = 0;
    // The comparison yields 0 or 1, so the sum is the number of page list requests so far.
    for (const auto& r : Requests()) pages_asked += r.Operation() == "boxnwGetPageList";
    d.ChooseMenu(32835);
    AwaitWorker(b);
    int asked_after = 0;
    for (const auto& r : Requests()) asked_after += r.Operation() == "boxnwGetPageList";
    // Exactly one more request: an equal count would mean the old pages were shown again, a higher
    // one that they were fetched twice.
    EXPECT_EQ(asked_after, pages_asked + 1);
    EXPECT_EQ(d.Rows(4005).size(), 1u);
    EXPECT_EQ(plat::ToUtf8(b.m_treeBoxes.GetItemText(b.m_treeBoxes.GetSelectedItem()).str()), "Report");
  });
}

TEST_F(WindowDevice, RefreshAtTheRootWithABoxRowChosenOpensItWithItsPassword) {
  // The answer to the password dialog is queued before the window opens, because the dialog
  // appears while the refresh command is still being handled.
  ui_.ExpectDialog(4029, [](au::DialogDriver& p) {
    p.Type(4024, u"12345");
    p.Ok();
  });
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"Office MFP"));
    ASSERT_EQ(d.Rows(4005).size(), 2u);
    // Row 1 at the root is "002 Private", the box that asks for a password. The tree still has the
    // root selected, so the refresh has to take its target from the list.
    d.Choose(4005, 1);
    g_bListFocus = 1;
    d.ChooseMenu(32835);
    AwaitWorker(b);
    EXPECT_EQ(plat::ToUtf8(b.m_treeBoxes.GetItemText(b.m_treeBoxes.GetSelectedItem()).str()), "002 Private");
    EXPECT_STREQ(g_szBoxPassword, "12345");
    // At the root with no row chosen the tree is built anew, the root selected.
    au::ClickTreeItem(tree, ItemNamed(tree, u"Office MFP"));
    g_bListFocus = 0;
    d.ChooseMenu(32835);
    // Checked without waiting for the worker, so the rebuilt tree must be in place when the menu
    // command returns.
    EXPECT_EQ(Texts(tree), (std::vector<std::u16string>{u"Office MFP", u"001 Scans", u"002 Private"}));
    EXPECT_EQ(b.m_treeBoxes.GetSelectedItem(), b.m_treeBoxes.GetRootItem());
    EXPECT_EQ(WindowTest::PaneText(d.hwnd(), 1), plat::FromUtf8(kDevice));
  });
  // Zero pending proves that the password dialog really came up; without this check the test could
  // pass with the box opened unasked.
  EXPECT_EQ(ui_.PendingExpectations(), 0u);
}

// A refresh whose connection fails: the message by code, and only refresh and arrange by date
// left among the commands a missing device takes.
struct RefreshFailure {
  // Becomes the suffix of the test's name through the lambda below, so it must be unique and hold
  // nothing but letters, digits and underscores, as GoogleTest requires.
  const char* name;
  const char* fault;  // the service's faults; none: the machine reported offline
  // Whether the message must contain the sentence about the unavailable box service (with_311) or
  // the one about a reported error (with_354). False means that the sentence must be absent, not
  // that it goes unchecked.
  bool with_311, with_354;
  const char16_t* reason;  // the error's own text, or none
};

class WindowRefreshFailures : public WindowDevice, public ::testing::WithParamInterface<RefreshFailure> {};

// The browser first opens normally and loads a box; the fault is switched on after that, so the
// failure hits the refresh and not the start.
TEST_P(WindowRefreshFailures, TheMessageFollowsTheCodeAndTheViewsStay) {
  const RefreshFailure& c = GetParam();
  ui_.ExpectMessageBox(u"The device could not be reached.", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // Puts the network back when the callback ends, even if it ends early, so the offline state
    // cannot leak into later tests. In the cases with a service fault it merely repeats the normal
    // state.
    struct Online {
      ~Online() { plat::SetInternetOffline(false); }
    } online;
    if (c.fault) service_->SetFaults(c.fault);
    else plat::SetInternetOffline(true);
    d.ChooseMenu(32835);
    const auto menu = d.Menu();
    // Commands that need a device must be greyed out once the refresh has failed, while refresh
    // itself stays enabled so that the user can try again.
    for (UINT id : {32790u, 32791u, 32789u, 32836u, 32823u, 32825u, 32829u}) EXPECT_FALSE(At(menu, id)->enabled) << id;
    for (UINT id : {32835u, 32830u}) EXPECT_TRUE(At(menu, id)->enabled) << id;
  });
  const auto boxes = ui_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Comparing the search result with the flag tests both directions: for "Other", with_311 is
  // false, so finding the box service sentence would fail the case.
  EXPECT_EQ(boxes[0].text.find(u"The box service of the device is not available.") != std::u16string::npos, c.with_311);
  EXPECT_EQ(boxes[0].text.find(u"The device reported an error.") != std::u16string::npos, c.with_354);
  if (c.reason) {
    EXPECT_NE(boxes[0].text.find(c.reason), std::u16string::npos) << plat::ToUtf8(boxes[0].text);
  }
  EXPECT_EQ(boxes[0].caption, u"Box Browser");
}

// Result 214 brings the box service sentence and 211 the general error sentence plus its own text.
// The version fault and the offline machine bring neither sentence, just the reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowRefreshFailures,
    ::testing::Values(
        RefreshFailure{"Unavailable1260", R"([{"match": "boxnwConnect", "action": "result", "value": 214}])", true,
                       false, nullptr},
        RefreshFailure{"TooNew1605", R"([{"match": "boxnwConnect", "action": "version", "value": "V9.0"}])", false,
                       false, u"of a newer version"},
        RefreshFailure{"Offline2250", nullptr, false, false, u"The network connection to the device does not exist."},
        RefreshFailure{"Other", R"([{"match": "boxnwConnect", "action": "result", "value": 211}])", false, true,
                       u"The device does not answer."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The device list ----

TEST_F(WindowDevice, TheDeviceListsChoiceReconnectsRebuildsAndIsStored) {
  // Name0 and Address0 fill row 0 of the device list. The address is that of the device in use and
  // only the name differs, so any change in the window comes from the choice itself.
  WindowTest::SetText(kTwainKey, "Name0", "Hall MFP");
  WindowTest::SetText(kTwainKey, "Address0", kDevice);
  ui_.ExpectDialog(4041, [](au::DialogDriver& l) {
    l.Choose(4000, 0);
    l.Ok();
  });
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    const int connects = Count("boxnwConnect");
    d.ChooseMenu(32833);
    // Choosing from the list connects again even for the same address, unlike the discovery
    // command, which keeps the connection when the same device is picked.
    EXPECT_EQ(Count("boxnwConnect"), connects + 1);
    // The root takes its text from the name in the device list: the same device was "Office MFP"
    // before.
    EXPECT_EQ(Texts(tree), (std::vector<std::u16string>{u"Hall MFP", u"001 Scans", u"002 Private"}));
    EXPECT_EQ(b.m_treeBoxes.GetSelectedItem(), b.m_treeBoxes.GetRootItem());
    EXPECT_EQ(g_bReconnected, 0);
  });
  EXPECT_EQ(WindowTest::Text(kLastKey, "Selected Device Name"), "Hall MFP");
  EXPECT_EQ(WindowTest::Text(kLastKey, "Last Selected Device IP Address"), kDevice);
}

TEST_F(WindowDevice, CancelOrNoChosenDeviceStoresTheCurrentDeviceAgain) {
  WindowTest::SetText(kTwainKey, "Name0", "Hall MFP");
  WindowTest::SetText(kTwainKey, "Address0", kDevice);
  ui_.ExpectDialog(4041, [](au::DialogDriver& l) { l.Cancel(); });
  WithBrowser([&](CSHLIBSharedLibrary&, au::DialogDriver& d) {
    // Written after the browser has started, so the correct name found later must have been stored
    // by the cancelled command and not by the start.
    WindowTest::SetText(kLastKey, "Selected Device Name", "stale");
    const int connects = Count("boxnwConnect");
    d.ChooseMenu(32833);
    EXPECT_EQ(Count("boxnwConnect"), connects);
    EXPECT_EQ(WindowTest::Text(kLastKey, "Selected Device Name"), "Office MFP");
    // Without a chosen device under "Twain" no dialog opens; the device is stored again.
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kTwainKey, 0, KEY_ALL_ACCESS, &k), 0);
    // With this value gone there is no chosen device under the key, and the next command takes the
    // path without a dialog.
    RegDeleteValueA(k, "Last Selected IP");
    RegCloseKey(k);
    WindowTest::SetText(kLastKey, "Last Selected Device IP Address", "stale");
    d.ChooseMenu(32833);
    EXPECT_EQ(WindowTest::Text(kLastKey, "Last Selected Device IP Address"), kDevice);
  });
  // The one queued dialog was used by the first command, so none was left to answer a second one.
  EXPECT_EQ(ui_.PendingExpectations(), 0u);
}

TEST_F(WindowDevice, AnUnavailableServiceAfterTheDeviceListLeavesEmptyViewsAndText311) {
  WindowTest::SetText(kTwainKey, "Name0", "Office MFP");
  WindowTest::SetText(kTwainKey, "Address0", kDevice);
  ui_.ExpectDialog(4041, [](au::DialogDriver& l) {
    l.Choose(4000, 0);
    l.Ok();
  });
  ui_.ExpectMessageBox(u"The device could not be reached.", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary&, au::DialogDriver& d) {
    // Set once the window is open: the connection made at the start must succeed, and the one made
    // after the choice must fail.
    service_->SetFaults(R"([{"match": "boxnwConnect", "action": "result", "value": 214}])");
    d.ChooseMenu(32833);
    // Both views are emptied here, whereas a box list refused at the root leaves the earlier boxes
    // and rows standing.
    EXPECT_TRUE(au::TreeItems(d.Control(4004)).empty());
    EXPECT_TRUE(d.Rows(4005).empty());
    const auto menu = d.Menu();
    EXPECT_FALSE(At(menu, 32790)->enabled);
    EXPECT_TRUE(At(menu, 32835)->enabled);
  });
  const auto boxes = ui_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"The box service of the device is not available."), std::u16string::npos);
  // The new device is stored all the same.
  EXPECT_EQ(WindowTest::Text(kLastKey, "Last Selected Device IP Address"), kDevice);
}

// ---- Back at the device root ----

TEST_F(WindowDevice, BackAtTheRootTheSameBoxesKeepTheTreeAnotherBoxRebuildsIt) {
  // One message box is queued for three returns to the root, since just the last of them meets a
  // refused request.
  ui_.ExpectMessageBox(u"The contents could not be loaded.", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    const int lists = Count("boxnwGetBoxList");
    au::ClickTreeItem(tree, ItemNamed(tree, u"Office MFP"));
    // Returning to the root asks for the box list once, even when the answer turns out to be
    // unchanged.
    EXPECT_EQ(Count("boxnwGetBoxList"), lists + 1);
    EXPECT_TRUE(Has(tree, u"Invoices"));  // the open box kept its children
    ASSERT_EQ(d.Rows(4005).size(), 2u);
    // A box more on the device: the tree anew, the root selected.
    std::string profile = PagesProfile(1);
    const std::string anchor = R"({"no": 2, "name": "Private")";
    // Box 3 is inserted in front of box 2, so the expected order 001, 003, 002 shows that the tree
    // follows the device and does not sort by number.
    profile.insert(profile.find(anchor), R"({"no": 3, "name": "Third", "documents": []}, )");
    service_->SetProfile(profile);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    au::ClickTreeItem(tree, ItemNamed(tree, u"Office MFP"));
    // The full comparison also shows that the rebuild dropped the children of "001 Scans", which
    // the unchanged list above had kept.
    EXPECT_EQ(Texts(tree), (std::vector<std::u16string>{u"Office MFP", u"001 Scans", u"003 Third", u"002 Private"}));
    EXPECT_EQ(b.m_treeBoxes.GetSelectedItem(), b.m_treeBoxes.GetRootItem());
    EXPECT_EQ(d.Rows(4005).size(), 3u);
    // The flag must be back at 1 after a rebuild and, further down, after a failed request too.
    EXPECT_EQ(g_bBoxRefreshIdle, 1);
    // A failed request: text 53, the list held before and its rows kept.
    service_->SetFaults(R"([{"match": "boxnwGetBoxList", "action": "result", "value": 211}])");
    // The fault matches the box list operation alone, so the box still opens and the failure waits
    // for the click on the root.
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    au::ClickTreeItem(tree, ItemNamed(tree, u"Office MFP"));
    EXPECT_EQ(d.Rows(4005).size(), 3u);
    EXPECT_EQ(g_bBoxRefreshIdle, 1);
  });
  EXPECT_EQ(ui_.MessageBoxes().size(), 1u);
}

// The box list asked again at the root and refused: text 53 with the error's own text, text
// 356 for a lost connection unless it is a time-out, a session end or a closed socket; the
// boxes listed before stay.
struct BoxListFailure {
  const char* name;
  // The result code the service returns for the box list request; it is pasted into the fault's
  // JSON as a plain number.
  int device_result;
  // Must not be null: the test hands it straight to find, without the check that RefreshFailure's
  // reason gets.
  const char16_t* reason;
  bool with_356;
};

class WindowBoxListFailures : public WindowDevice, public ::testing::WithParamInterface<BoxListFailure> {};

TEST_P(WindowBoxListFailures, TextFiftyThreeAndTheLostConnectionOnlyWhenItSaysSo) {
  const BoxListFailure& c = GetParam();
  ui_.ExpectMessageBox(u"The contents could not be loaded.", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // Joins the code into the JSON text, so 202 gives "value": 202 followed by the closing
    // brackets.
    service_->SetFaults(R"([{"match": "boxnwGetBoxList", "action": "result", "value": )" +
                        std::to_string(c.device_result) + "}]");
    au::ClickTreeItem(tree, ItemNamed(tree, u"Office MFP"));
    const auto rows = d.Rows(4005);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], u"001 Scans");
    EXPECT_TRUE(Has(tree, u"Invoices"));  // the open box keeps its children
    EXPECT_TRUE(Has(tree, u"002 Private"));
    EXPECT_EQ(g_bBoxRefreshIdle, 1);
  });
  const auto boxes = ui_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // A reverse search limited to position 0 is a starts-with test. The newline belongs to the
  // pattern, so further text must follow on its own line.
  EXPECT_EQ(boxes[0].text.rfind(u"The contents could not be loaded.\n", 0), 0u) << plat::ToUtf8(boxes[0].text);
  EXPECT_NE(boxes[0].text.find(c.reason), std::u16string::npos) << plat::ToUtf8(boxes[0].text);
  // Text 356 is the last line (text 319 says the same words inside the error's own text).
  const std::u16string lost = u"\nThe connection to the device was lost.";
  const std::u16string& t = boxes[0].text;
  // An ends-with test. The length is compared first because the subtraction would wrap around for
  // a text shorter than the pattern.
  EXPECT_EQ(t.size() >= lost.size() && t.compare(t.size() - lost.size(), lost.size(), lost) == 0, c.with_356)
      << plat::ToUtf8(t);
  EXPECT_EQ(boxes[0].caption, u"Box Browser");
}

// Codes 202 and 102, the time-out and the ended session, must not end in the lost connection line;
// 211 and 214 must.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowBoxListFailures,
    ::testing::Values(BoxListFailure{"TimedOut1460", 202, u"The operation timed out.", false},
                      BoxListFailure{"SessionEnded4351", 102, u"The device's session has ended.", false},
                      BoxListFailure{"Unanswered20", 211, u"The device does not answer.", true},
                      BoxListFailure{"Unavailable1260", 214, u"", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Keys ----

TEST_F(WindowDevice, KeysRunTheirCommandsFromTreeAndListButNotDuringALoad) {
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // Holds the expected total and is raised by one before each comparison: starting from 1, F5 in
    // the tree must give 2 and F5 in the list 3.
    int connects = Count("boxnwConnect");
    d.PressKey(4004, VK_F5);
    // The wait matters for the next key as well, since a key pressed while the worker still runs
    // is ignored.
    AwaitWorker(b);
    EXPECT_EQ(Count("boxnwConnect"), ++connects);
    d.PressKey(4005, VK_F5);
    AwaitWorker(b);
    EXPECT_EQ(Count("boxnwConnect"), ++connects);
    // While the worker runs no key reaches the window.
    b.m_bWorkerRunning = 1;
    // The flag is set by hand to stand for a load in progress. F5 and Ctrl+A are both tried, and
    // neither the connection count nor the select-all mark may move.
    d.PressKey(4004, VK_F5);
    d.PressKey(4005, 'A', MK_CONTROL);
    // Has to be cleared before the remaining steps, whose keys would otherwise be ignored too.
    b.m_bWorkerRunning = 0;
    EXPECT_EQ(Count("boxnwConnect"), connects);
    EXPECT_FALSE(b.m_bSelectAllChecked);
    // Ctrl+A: the select-all command.
    b.m_treeBoxes.EnsureVisible(ItemNamed(tree, u"Report"));
    au::ClickTreeItem(tree, ItemNamed(tree, u"Report"));
    AwaitWorker(b);
    d.PressKey(4005, 'A', MK_CONTROL);
    EXPECT_TRUE(b.m_bSelectAllChecked);
    EXPECT_EQ(d.Selection(4005).size(), d.Rows(4005).size());
    // The context-menu key: its key-down remembered, the next right click swallowed once.
    d.PressKey(4005, 93);
    EXPECT_TRUE(b.m_bContextKey);
    d.RightClickItem(4005, 0);  // no menu expected
    EXPECT_FALSE(b.m_bContextKey);
    // Esc does nothing in the stand-alone browser.
    d.PressKey(4005, VK_ESCAPE);
    EXPECT_TRUE(IsWindow(d.hwnd()));
  });
}

// ---- The list's property commands and the page row's sheet ----

TEST_F(WindowDevice, TheBoxAndFolderMenusOpenTheirSheets) {
  std::vector<std::u16string> sheets;
  // Each handler copies the title, because the loop variable is gone by the time a sheet opens.
  // The shared vector records the order in which the sheets appeared.
  for (const char16_t* title : {u"Box Properties", u"Folder Properties"})
    au::ExpectSheet(title, [&sheets, title](au::SheetDriver& s) {
      sheets.push_back(title);
      if (s.IsOpen()) s.Ok();
    });
  // The popup menus are answered in the order queued: 32927 opens the box sheet and 32928 the
  // folder sheet.
  ui_.ExpectPopupMenu(32927u);
  ui_.ExpectPopupMenu(32928u);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"Office MFP"));
    // At the root the rows are boxes, so row 0 is "001 Scans"; inside that box row 0 is the
    // folder. The level decides which menu appears.
    d.RightClickItem(4005, 0);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    d.RightClickItem(4005, 0);  // the folder
    AwaitWorker(b);             // the menu's command arrives as a posted message
    EXPECT_EQ(g_nFolderId, 3u);
  });
  EXPECT_EQ(sheets, (std::vector<std::u16string>{u"Box Properties", u"Folder Properties"}));
}

TEST_F(WindowDevice, EnterOnOnePageRowOpensItsSheetUnlessTheDocumentChanged) {
  int sheets = 0;
  au::ExpectSheet(u"Page Properties", [&](au::SheetDriver& s) {
    ++sheets;
    if (s.IsOpen()) s.Ok();
  });
  ui_.ExpectMessageBox(u"The document was changed on the device.", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    b.m_treeBoxes.EnsureVisible(ItemNamed(tree, u"Report"));
    au::ClickTreeItem(tree, ItemNamed(tree, u"Report"));
    AwaitWorker(b);
    ASSERT_EQ(g_nListLevel, 3);
    d.Choose(4005, 0);
    // IDOK is the command the dialog manager sends for Enter. SendMessage returns after the
    // command has been handled, so the sheet can be counted at once.
    b.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(g_nPropertyPageIndex, 0);
    // Gives document 42 a new update time on the device while the window still holds the old one.
    // The next Enter must then show the message instead of a second sheet.
    service_->SetChanges(R"([{"box": 1, "document": 42, "updated": 1650009999}])");
    b.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(sheets, 1);
  });
  EXPECT_EQ(ui_.MessageBoxes().size(), 1u);
}

// ---- Refresh, the device list and the box menu through the shipped library ----

class ShippedDevice : public WindowTest {};

// The same commands as above, but started with Run on the installed library, so the test works
// through window messages, the registry and the device's requests. Files, settings and expected
// dialogs must all be in place before Run is called.
TEST_F(ShippedDevice, RefreshTheDeviceListAndTheBoxMenuWork) {
  StartDevice();
  Install();
  SeedChosenDevice();
  SeedLastSelected("List", 1);
  SetText(kTwainKey, "Name0", "Hall MFP");
  SetText(kTwainKey, "Address0", kDevice);
  au::Session ui(Fail);
  ui.ExpectDialog(4041, [](au::DialogDriver& l) {
    l.Choose(4000, 0);
    l.Ok();
  });
  std::vector<std::u16string> sheets;
  au::ExpectSheet(u"Box Properties", [&](au::SheetDriver& s) {
    sheets.push_back(u"box");
    if (s.IsOpen()) s.Ok();
  });
  ui.ExpectPopupMenu(32927u);
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    auto texts = [&] {
      std::vector<std::u16string> out;
      for (const auto& i : au::TreeItems(tree)) out.push_back(i.text);
      return out;
    };
    const auto connects = [&] {
      int n = 0;
      for (const auto& r : Requests()) n += r.Operation() == "boxnwConnect";
      return n;
    };
    // The start accounts for the first connection; the refresh then makes it 2 and the choice from
    // the device list 3.
    ASSERT_EQ(connects(), 1);
    d.ChooseMenu(32835);  // the root selected, no row chosen: the tree anew
    EXPECT_EQ(connects(), 2);
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"Office MFP", u"001 Scans", u"002 Private"}));
    d.ChooseMenu(32833);
    EXPECT_EQ(connects(), 3);
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"Hall MFP", u"001 Scans", u"002 Private"}));
    // The tree has been rebuilt under the new name, so the root is looked up again by its text
    // instead of through an item kept from before.
    for (const auto& i : au::TreeItems(tree))
      if (i.text == u"Hall MFP") au::ClickTreeItem(tree, i.item);
    ASSERT_EQ(d.Rows(4005).size(), 2u);
    d.RightClickItem(4005, 0);
    AwaitLoaded(d.hwnd());  // the menu's command is posted
    au::SavePicture(d.hwnd(), PicturePath("device-list-chosen.png"));
    // Closes the browser, which lets Run return to the checks below.
    d.Click(4020);
  });
  EXPECT_EQ(Run(0), 0u);
  EXPECT_EQ(sheets.size(), 1u);
  EXPECT_EQ(Text(kLastKey, "Selected Device Name"), "Hall MFP");
}

// The discovery command's device comparison: ASCII letters in any case name the same device.
TEST(DeviceAddresses, LetterCaseNamesTheSameDevice) {
  // The zone after the percent sign is part of the compared text.
  EXPECT_TRUE(SameAddress("fe80::1a2b%6", "FE80::1A2B%6"));
  EXPECT_TRUE(SameAddress("Printer.Example", "printer.example"));
  EXPECT_TRUE(SameAddress("", ""));
  EXPECT_FALSE(SameAddress("192.0.2.11", "192.0.2.12"));
  // The first address is a prefix of the second, so a comparison that stops at the shorter length
  // would wrongly match them.
  EXPECT_FALSE(SameAddress("192.0.2.1", "192.0.2.11"));
  // The two bytes differ by 0x20, just as "A" (0x41) and "a" (0x61) do, so folding by that bit
  // alone would make them equal.
  EXPECT_FALSE(SameAddress("a\xC4", "a\xE4"));  // only ASCII letters fold
}

// ---- A device found by the discovery, through the shipped library ----

using mfptest::discovery::ChooseRow;
using mfptest::discovery::ExpectSearch;
using mfptest::discovery::kDeviceList;

// Two lab devices, each an SNMP agent and a box service in one namespace.
class DiscoveryCommand : public WindowTest {
 protected:
  // Builds the lab from the bottom up: namespace, then an agent per device, then the box service
  // inside that agent's network. The libraries and registry values follow, because the browser
  // reads them when it starts.
  void SetUp() override {
    WindowTest::SetUp();
    lab_ = std::make_unique<mfpdevice::Lab>();
    for (const char* p : {"kestrin-15", "brackton-14-1"}) {
      auto profile = mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / (std::string(p) + ".profile"));
      // The agent reports the port at which the box service below listens; the two values have to
      // change together.
      profile.Set(kHttpPortOid, "integer", "8080");
      profile.Set(kHttpsStateOid, "integer", "0");
      mfpdevice::AgentOptions o;
      o.listen = {"udp:161"};
      // Devices are numbered in loop order, so the first profile becomes device 1 and the second
      // device 2. The tests and the registry values rely on that.
      o.placement = lab_->NextDevice();
      const int n = o.placement->device;
      o.dir = Host(std::string("peers/agent-") + p);
      agents_.push_back(std::make_unique<mfpdevice::Agent>(profile, o));
      boxservice::Options s;
      s.dir = Host(std::string("peers/box-") + p);
      s.profile_json = SampleProfile();
      s.http = {mfpdevice::Lab::DeviceIPv4(n) + ":8080"};
      // The service joins the network of the agent's process, so the agent must already run and
      // must outlive the service.
      s.network_of = agents_.back()->pid();
      services_.push_back(std::make_unique<boxservice::Service>(s));
    }
    Install();
    for (const char16_t* folder : {kProgramFolder, u"C:\\Windows\\System32"}) {
      mfptest::InstallLibrary("twaindisclg", folder);
    }
    mfptest::InstallLibrary("twaindisc", kProgramFolder);
    mfptest::InstallLibrary("snmpbase", u"C:\\Windows\\System32");
    // The browser starts on the first device.
    SetText(kTwainKey, "Last Selected IP", mfpdevice::Lab::DeviceIPv4(1));
    SetText(kTwainKey, "Last Selected Name", "Kestrin 15");
    SetText(kLastKey, "Selected Device Name", "Kestrin 15");
    SetText(kLastKey, "Last Selected View", "List");
    SetText(kLastKey, "Last Selected Device IP Address", mfpdevice::Lab::DeviceIPv4(1));
    SetNumber(kLastKey, "Shrink To Half", 0);
    SetNumber(kLastKey, "Thumbnail Size", 1);
    // Writing this value creates the key whose fate the test follows: it must survive when the
    // same device is picked and be gone after the switch to another.
    SetText("SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Automatic DownLoad", "Box Name", "Scans");
  }
  void TearDown() override {
    // Taken down in the reverse of the build order, since the services live in the agents' network
    // and the agents in the lab.
    services_.clear();
    agents_.clear();
    lab_.reset();
    WindowTest::TearDown();
  }
  // Takes the lab's device number, which starts at 1, while the vector starts at 0; hence the
  // subtraction.
  int Connects(int device) {
    int n = 0;
    for (const auto& r : services_[static_cast<std::size_t>(device - 1)]->Requests())
      n += r.Operation() == "boxnwConnect";
    return n;
  }

  // Declared in build order, so even without TearDown the members would be destroyed services
  // first and the lab last.
  std::unique_ptr<mfpdevice::Lab> lab_;
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
  std::vector<std::unique_ptr<boxservice::Service>> services_;
};

// Three searches are queued and used up one by one by the three discovery commands in the browser
// window below.
TEST_F(DiscoveryCommand, CancelOrTheSameDeviceKeepsTheConnectionAnotherReconnectsAndIsStored) {
  au::Session ui(Fail);
  std::vector<std::u16string> trees;
  // 1: Cancel; 2: the device in use; 3: the other device.
  // OK without a choice cannot be given: a row chosen and then unchosen (a click beside the rows)
  // turns OK off again, and Enter does not end the dialog; Cancel is left.
  ExpectSearch(ui, [](au::DialogDriver& d) {
    ChooseRow(d, u"Brackton 14.1");
    EXPECT_TRUE(d.Enabled(IDOK));
    // A click on the list beside its rows clears the selection, and OK must follow it back to
    // disabled.
    d.Click(kDeviceList);
    EXPECT_EQ(SendMessageW(d.Control(kDeviceList), LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_FALSE(d.Enabled(IDOK));
    d.PressKey(kDeviceList, VK_RETURN);
    EXPECT_TRUE(IsWindowVisible(d.hwnd()));
    d.Cancel();
  });
  ExpectSearch(ui, [](au::DialogDriver& d) {
    ChooseRow(d, u"Kestrin 15");
    d.Ok();
  });
  ExpectSearch(ui, [](au::DialogDriver& d) {
    ChooseRow(d, u"Brackton 14.1");
    d.Ok();
  });
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    ASSERT_EQ(Connects(1), 1);
    d.ChooseMenu(32832);
    // After Cancel the count, the tree of one root and two boxes and the address in the status bar
    // are all as before.
    EXPECT_EQ(Connects(1), 1);
    EXPECT_TRUE(IsWindowVisible(d.hwnd()));
    EXPECT_EQ(au::TreeItems(tree).size(), 3u);
    EXPECT_EQ(PaneText(d.hwnd(), 1), plat::FromUtf8(mfpdevice::Lab::DeviceIPv4(1)));
    d.ChooseMenu(32832);
    // Picking the device in use counts as no change, so the connection made at the start is still
    // the only one to device 1.
    EXPECT_EQ(Connects(1), 1);
    EXPECT_TRUE(KeyExists("SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Automatic DownLoad"));
    d.ChooseMenu(32832);
    // The first connection that device 2 sees at all; the searches themselves did not connect to
    // its box service.
    EXPECT_EQ(Connects(2), 1);
    const auto items = au::TreeItems(tree);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, u"Brackton 14.1");
    EXPECT_EQ(PaneText(d.hwnd(), 1), plat::FromUtf8(mfpdevice::Lab::DeviceIPv4(2)));
    au::SavePicture(d.hwnd(), PicturePath("discovery-other-device.png"));
    d.Click(4020);
  });
  EXPECT_EQ(Run(0), 0u);
  // Read after Run has returned, so these are the values the next start would find.
  EXPECT_EQ(Text(kLastKey, "Last Selected Device IP Address"), mfpdevice::Lab::DeviceIPv4(2));
  EXPECT_EQ(Text(kLastKey, "Selected Device Name"), "Brackton 14.1");
  EXPECT_FALSE(KeyExists("SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Automatic DownLoad"));
}

}  // namespace
