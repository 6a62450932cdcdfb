// The browser window's tree and list against the simulated device: entering a box (the
// password asked, refused, reverted), its folders and documents in the tree, the rows the
// loading worker fills with their cache files, the views and the order of the list.
#include <gtest/gtest.h>

#include <plat/testing/automation.h>
#include <plat/testing/gdi.h>
#include <plat/testing/tree_automation.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include <win/commctrl.h>
#include <win/fileapi.h>

#include <boxservice/pages.h>

#include "backend_fixture.h"
#include "boxbrowse/browser.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/dialogs.h"
#include "tree_fixture.h"
#include "window_fixture.h"

namespace {

using namespace boxtest;

TEST_F(WindowTree, AnOpenBoxShowsItsFolderAndDocumentInTheTreeAndTheirRowsWithCacheFiles) {
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    // Clicking the label selects the box, which starts the worker that fetches the contents. The
    // tree and the list may be read only after AwaitWorker.
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    const auto items = au::TreeItems(tree);
    const au::TreeItem* folder = Find(items, u"Invoices");
    const au::TreeItem* document = Find(items, u"Report");
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(document, nullptr);
    // The root is level 0 and a box level 1, so the contents of a box stand at level 2. That is
    // the tree's depth and not g_nListLevel, which is 1 here.
    EXPECT_EQ(folder->level, 2);
    EXPECT_EQ(folder->image, 11);
    EXPECT_EQ(folder->selected_image, 12);
    EXPECT_EQ(folder->children, 1);  // it holds a document
    EXPECT_EQ(document->image, 9);   // scanned (source kind 1)
    // The document has two pages on the device but gets no expand button.
    EXPECT_EQ(document->children, 0);
    EXPECT_EQ(g_nListLevel, 1);
    // The rows, in the device's order, with the thumbnail view's cache files.
    const auto rows = d.Rows(4005);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], u"Invoices");
    EXPECT_EQ(rows[1][0], u"Report");
    EXPECT_TRUE(TempFileExists("Dummy2.bmp"));
    // Filling the tree and the list together costs a single listing request.
    EXPECT_EQ(Count("boxnwGetFolderDocList"), 1);
    EXPECT_EQ(WindowTest::PaneText(d.hwnd(), 0), u"Ready");
  });
}

// Entering the protected box: when the dialog is asked, what its Cancel or OK leaves.
struct PasswordCase {
  const char* name;
  // Label and button reach the browser through different tree notifications, so both ways in are
  // tried with both answers.
  bool by_button;      // the expand button instead of the label
  const char* answer;  // nullptr: Cancel
  // Also picks the checks: a listed box stays selected, while a cancelled one hands the selection
  // back to the root.
  bool expect_listed;  // the box's contents were fetched
};

class WindowPassword : public WindowTree, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(WindowPassword, AProtectedBoxAsksItsPasswordAndACancelGoesBackToTheRoot) {
  const PasswordCase& c = GetParam();
  // Registered before the browser opens, because the password dialog comes up as soon as the box
  // is clicked.
  ui_.ExpectDialog(4029, [&](au::DialogDriver& p) {
    if (c.answer) {
      p.Type(4024, plat::FromUtf8(c.answer));
      p.Ok();
    } else {
      p.Cancel();
    }
  });
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    HTREEITEM box = ItemNamed(tree, u"002 Private");
    if (c.by_button) au::ClickTreeButton(tree, box);
    else au::ClickTreeItem(tree, box);
    // Waited for in the cancelled cases too, so that a fetch started by mistake would show up in
    // the request count.
    AwaitWorker(b);
    const auto items = au::TreeItems(tree);
    const au::TreeItem* root = Find(items, u"Office MFP");
    const au::TreeItem* item = Find(items, u"002 Private");
    ASSERT_NE(item, nullptr);
    if (c.expect_listed) {
      // The checks cover three places: the selection in the tree, the password kept for later
      // requests and the listing sent to the device.
      EXPECT_TRUE(item->state & TVIS_SELECTED);
      EXPECT_EQ(std::string(g_szBoxPassword), "12345");
      EXPECT_EQ(Count("boxnwGetFolderDocList"), 1);
    } else {
      EXPECT_TRUE(root->state & TVIS_SELECTED);
      // The button variant asked for an expansion, which a cancel has to take back as well.
      EXPECT_FALSE(item->state & TVIS_EXPANDED);
      EXPECT_EQ(Count("boxnwGetFolderDocList"), 0);
      EXPECT_EQ(WindowTest::PaneText(d.hwnd(), 1), u"127.0.0.7");  // the root's text again
    }
    EXPECT_EQ(item->children, 1);  // a box keeps its button, empty or not
  });
}

// Two ways in times two answers. The names appear in the test output and must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, WindowPassword,
                         ::testing::Values(PasswordCase{"LabelCancel", false, nullptr, false},
                                           PasswordCase{"ButtonCancel", true, nullptr, false},
                                           PasswordCase{"LabelRight", false, "12345", true},
                                           PasswordCase{"ButtonRight", true, "12345", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTree, BackToTheBoxFromItsOwnFolderDoesNotAskAgainFromAnotherBoxItDoes) {
  // Counts the dialogs that really came up; registering two answers alone would not show when each
  // was used.
  int asked = 0;
  auto answer = [&](au::DialogDriver& p) {
    ++asked;
    p.Type(4024, u"12345");
    p.Ok();
  };
  // One registration per expected dialog: the first entry into box 002 and the return to it from
  // box 001.
  ui_.ExpectDialog(4029, answer);
  ui_.ExpectDialog(4029, answer);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"002 Private"));
    AwaitWorker(b);
    EXPECT_EQ(asked, 1);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // The visit to box 001 in between is what makes the browser ask again; the password typed
    // earlier is not reused.
    au::ClickTreeItem(tree, ItemNamed(tree, u"002 Private"));
    AwaitWorker(b);
    EXPECT_EQ(asked, 2);
    // Each entry checked the typed password with the device.
    int checks = 0;
    // The typed password travels in the query of the property request, so searching the query
    // separates these checks from property requests made without it.
    for (const auto& r : Requests())
      if (r.Operation() == "boxnwGetBoxProperty" && r.query.find("12345") != std::string::npos) ++checks;
    // A lower bound: at least one check per entry, with room for more.
    EXPECT_GE(checks, 2);
  });
}

TEST_F(WindowTree, AThumbnailTheDeviceLacksIsReportedOnceAndTheRowKeepsABlankPicture) {
  // Removes the picture and leaves the document itself, so the listing succeeds and only the
  // fetching of the thumbnail fails.
  std::filesystem::remove(service_->dir() / "files" / "thumbs" / "42.jpg");
  ui_.ExpectMessageBox(u"The page thumbnail could not be read.", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // The row has to stay although its picture could not be read.
    EXPECT_EQ(d.Rows(4005).size(), 2u);
    EXPECT_EQ(Count("boxnwGetFolderDocList"), 1);
  });
  // A second box would mean that the failure was reported again for the same load.
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui_.MessageBoxes()[0].caption, u"Box Browser");
}

// Three steps: the icons load and fill the cache, the report replaces them, and a thumbnail
// command from the report view shows the icons again. The request count taken in between shows
// whether the device was asked.
TEST_F(WindowTree, ReportThenThumbnailsUsesTheCacheFilesWithoutAskingTheDevice) {
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    d.ChooseMenu(32820);
    EXPECT_EQ(b.m_nView, kViewReport);
    // The choice is stored at once, not just when the window closes.
    EXPECT_EQ(WindowTest::Text(kLastKey, "Last Selected View"), "Details");
    const auto rows = d.Rows(4005);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], u"------");  // a folder row
    EXPECT_EQ(rows[1][2], u"2");       // the document's page count
    // Taken after the worker has ended, so that late requests of the first load cannot blur the
    // comparison.
    const size_t before = Requests().size();
    d.ChooseMenu(32825);
    EXPECT_EQ(b.m_nView, kViewIcons);
    // The commands 32823, 32824 and 32825 stand for the sizes 1, 2 and 3, that is 64, 128 and 256.
    EXPECT_EQ(b.m_nThumbSize, 3);
    EXPECT_EQ(WindowTest::Text(kLastKey, "Thumbnail Size"), "3");
    // Coming from another view, even a different size than the one first loaded sends no request.
    EXPECT_EQ(Requests().size(), before);
    // A size change within the thumbnail view fetches the pictures again.
    d.ChooseMenu(32823);
    AwaitWorker(b);
    // Here the view was already icons, and the step from size 3 to size 1 does go to the device.
    EXPECT_GT(Requests().size(), before);
    EXPECT_EQ(d.Rows(4005).size(), 2u);
  });
}

TEST_F(WindowTree, AtTheRootTheThumbnailButtonChecksOnlyTheMiddleSize) {
  // Stored before the browser starts, so that it opens in the list view while remembering size 3.
  WindowTest::SetText(kLastKey, "Last Selected View", "List");
  WindowTest::SetNumber(kLastKey, "Thumbnail Size", 3);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    EXPECT_EQ(b.m_nView, kViewList);
    // No box is entered in this test, so the root stays selected and the list shows the boxes.
    const size_t before = Requests().size();
    b.SendMessage(WM_COMMAND, 32831);
    EXPECT_EQ(b.m_nView, kViewIcons);
    // The remembered size stays 3 although the menu marks 128. The mark at the root says nothing
    // about the size that a box will use.
    EXPECT_EQ(b.m_nThumbSize, 3);
    const auto menu = d.Menu();
    // The path through the menus goes by position: View, its third entry, then the three sizes.
    const auto& sizes = menu[2].items[2].items;
    EXPECT_FALSE(sizes[0].checked);
    EXPECT_TRUE(sizes[1].checked);
    EXPECT_FALSE(sizes[2].checked);
    EXPECT_EQ(Requests().size(), before);
  });
}

TEST_F(WindowTree, ClosingDuringALoadStopsAndAwaitsTheWorkerFirst) {
  // The document's thumbnail comes slowly: the close arrives while the worker fetches it.
  service_->SetFaults(R"([{"match": "thumbs/42", "action": "slow", "value": 4, "delay_ms": 250}])");
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    // There is no AwaitWorker after this click on purpose: the handler returns while the slow
    // picture is still on its way.
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    // Proves that the load is under way; without it the test could pass with a worker that had
    // already finished.
    EXPECT_TRUE(b.m_bWorkerRunning);
  });
  // The cleared handle shows that the worker was dealt with before the window was gone.
  EXPECT_EQ(g_hWorkerThread, nullptr);
}

// Menu prompts and tool-bar tips, in both modes.
struct PromptCase {
  // 0 is the stand-alone browser, 1 the one hosted by the scanner source; the same command can
  // have a different prompt in each.
  int mode;
  UINT command;
  const char16_t* prompt;
};

class WindowPrompts : public WindowTree, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(WindowPrompts, AHighlightedCommandShowsItsPromptAnyOtherItemReady) {
  const PromptCase& c = GetParam();
  // Must be in place before the browser object is made, as the hosted mode takes its texts from
  // this folder.
  if (c.mode == 1) mfptest::InstallLibrary("boxlang", u"C:\\Windows\\twain_32\\ZKkvscan");
  CSHLIBSharedLibrary browser(c.mode);
  ui_.ExpectDialog(4000, [&](au::DialogDriver& d) {
    HWND w = d.hwnd();
    // For WM_MENUSELECT the low word holds the command and the high word the flags, so this acts
    // like a highlighted entry without opening a menu.
    SendMessageW(w, WM_MENUSELECT, MAKEWPARAM(c.command, MF_STRING), reinterpret_cast<LPARAM>(GetMenu(w)));
    EXPECT_EQ(WindowTest::PaneText(w, 0), c.prompt);
    // With MF_POPUP the low word is the position of a submenu and not a command, so the 2 must not
    // be looked up as a prompt.
    SendMessageW(w, WM_MENUSELECT, MAKEWPARAM(2, MF_POPUP), reinterpret_cast<LPARAM>(GetMenu(w)));
    EXPECT_EQ(WindowTest::PaneText(w, 0), u"Ready");
    // Flags of 0xFFFF with a null menu are how Windows reports that the menu has closed.
    SendMessageW(w, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(WindowTest::PaneText(w, 0), u"Ready");
    d.Click(4020);
  });
  EXPECT_EQ(browser.DoModal(), 0);
}

// 32790 appears in both modes with two texts, and 32797 stands for a command without a prompt,
// which falls back to Ready.
INSTANTIATE_TEST_SUITE_P(Cases, WindowPrompts,
                         ::testing::Values(PromptCase{0, 32790, u"Saves the chosen pages as files"},
                                           PromptCase{1, 32790, u"Transfers the chosen pages to the application"},
                                           PromptCase{0, 32835, u"Reads the list again from the device"},
                                           PromptCase{0, 32825, u"Shows thumbnails 256 pixels wide"},
                                           PromptCase{1, 57670, u"Shows the help of the scanner source"},
                                           PromptCase{0, 32797, u"Ready"}));

TEST_F(WindowTree, ToolBarTipsNameTheButtonAndPromptInThePane) {
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND w = d.hwnd();
    const struct {
      UINT command;
      const char* tip;
      const char16_t* prompt;
      BOOL handled;
    } cases[] = {{32835, "&Refresh", u"Reads the list again from the device", TRUE},
                 {32831, "Thumbnails", u"Shows the items as thumbnails", TRUE},
                 {32790, "", u"Ready", FALSE}};
    for (const auto& c : cases) {
      // Zeroed first, so that the empty tip expected for 32790 means that the handler put no text
      // there.
      TOOLTIPTEXTA tip{};
      tip.hdr.hwndFrom = GetDlgItem(w, 19879);
      // For a tool-bar tip the id is the button's command, which is also the key to the prompt in
      // the pane.
      tip.hdr.idFrom = c.command;
      tip.hdr.code = TTN_NEEDTEXTA;
      // Sent straight to the window in place of hovering. The ANSI form of the notification is
      // used, so the tip is compared as a narrow string.
      SendMessageW(w, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
      EXPECT_STREQ(tip.szText, c.tip) << c.command;
      // The same notification changes the pane too; the last case must bring it back to Ready
      // after the prompt of the case before.
      EXPECT_EQ(WindowTest::PaneText(w, 0), c.prompt) << c.command;
    }
    (void)b;
  });
}

TEST_F(WindowTree, ARightClickOnARowOpensTheMenuOfItsLevelSelectAllChoosesEveryRow) {
  std::vector<std::pair<UINT, std::u16string>> shown;
  HWND window = nullptr;
  int menus = 0;
  // Takes the place of the user at the open popup menu: it records the entries, saves a picture
  // and returns 0, which chooses nothing.
  auto read = [&](HMENU menu) -> UINT {
    for (const auto& item : au::ReadMenu(menu)) shown.emplace_back(item.id, item.text);
    const char* names[] = {"context-folder.png", "context-document.png", "context-box.png"};
    // The picture names follow the order of the right clicks below: folder, document, box. The
    // bound keeps a fourth menu from reading past the array.
    if (menus < 3) plat::WritePng(au::PopupMenuPicture(window, menu, POINT{20, 10}), WindowTest::PicturePath(names[menus++]));
    return 0;
  };
  // One registration for each of the three right clicks.
  ui_.ExpectPopupMenu(read);
  ui_.ExpectPopupMenu(read);
  ui_.ExpectPopupMenu(read);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    // Set before the first right click, since the callback draws its picture over this window.
    window = d.hwnd();
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // The menu bar's menus, as they stand inside a box.
    HMENU bar = GetMenu(d.hwnd());
    for (int k = 0; k < GetMenuItemCount(bar); ++k)
      if (HMENU sub = GetSubMenu(bar, k))
        plat::WritePng(au::PopupMenuPicture(d.hwnd(), sub, POINT{20, 10}),
                       WindowTest::PicturePath("menu-" + std::to_string(k) + ".png"));
    d.RightClickItem(4005, 0);  // the folder
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, 32928u);
    // The callback appends, so the list is emptied between clicks to keep the counts per menu.
    shown.clear();
    d.RightClickItem(4005, 1);  // the document
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].first, 32882u);
    EXPECT_EQ(shown[0].second, u"Save");
    // Going back to the root turns the rows from contents into boxes, and with them the menu that
    // a right click opens.
    au::ClickTreeItem(tree, ItemNamed(tree, u"Office MFP"));
    ASSERT_EQ(d.Rows(4005).size(), 2u);  // the boxes
    shown.clear();
    d.RightClickItem(4005, 1);  // a box row
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, 32927u);
    EXPECT_EQ(shown[0].second, u"&Properties");
    // The right click also makes the box current: index 1 counts from zero, while number 2 is the
    // box's own number on the device.
    EXPECT_EQ(g_nBoxIndex, 1);
    EXPECT_EQ(g_nBoxNumber, 2u);
    EXPECT_FALSE(At(d.Menu(), 32836)->enabled);  // not at the box level
    // A command sent directly gets past the greyed menu entry, so the handler itself has to
    // respect the single selection.
    b.SendMessage(WM_COMMAND, 32836);            // as Ctrl+A would
    EXPECT_EQ(d.Selection(4005).size(), 1u);     // the box level keeps single selection
    EXPECT_TRUE(d.Menu()[1].items[0].checked);
    EXPECT_FALSE(At(d.Menu(), 32835)->enabled);
  });
}

// ---- The list's order ----

BoxCollectionItem Item(const char* name, DWORD source, DWORD size, WORD year) {
  BoxCollectionItem i{};
  i.kind = 1;
  std::snprintf(i.name, sizeof i.name, "%s", name);
  i.sourceKind = source;
  i.sizeBytes = size;
  i.lastUpdate = SYSTEMTIME{year, 1, 0, 1, 0, 0, 0, 0};
  // Runs against the update year: 2001 gives 1999 and 2000 gives 2000. The record updated later
  // was thus created earlier, and a comparison that took the wrong date would come out with the
  // opposite sign.
  i.creationTime = SYSTEMTIME{static_cast<WORD>(4000 - year), 1, 0, 1, 0, 0, 0, 0};
  return i;
}

struct SortCase {
  const char* name;
  // Decides what the two compared values are: indexes into the box entries at 0, tree records at 1
  // and 2, page records at 3.
  int level;
  int style;
  // Matters for the header styles; the table also sets it for menu styles to show that it changes
  // nothing there.
  BYTE ascending;
  int expected;  // sign of compare(a, b)
};

// Needs no window, because the comparison works on plain records and a few globals.
class ListOrder : public ::testing::TestWithParam<SortCase> {};

TEST_P(ListOrder, ComparesTheLevelsRecordsUnderTheStyle) {
  const SortCase& c = GetParam();
  g_nListLevel = c.level;
  g_bSortAscending = c.ascending;
  // The values are picked so that a wrong rule flips the sign: "BETA" sorts before "alpha" when
  // case counts, and 10 comes after 9 as numbers but before it as texts.
  BoxCollectionItem ia = Item("alpha", 10, 5, 2001), ib = Item("BETA", 9, 7, 2000);
  TreeItemRecord a, b;
  a.item = &ia;
  b.item = &ib;
  // The reverse of the order by name, so that the style for the device's order gives 1 where the
  // name style gives -1.
  a.position = 1;
  b.position = 0;
  PageProperty pa{}, pb{};
  pa.pageNumber = pb.pageNumber = 3;  // equal pages are never equal
  pa.sourceKind = 10;
  pb.sourceKind = 9;
  pa.paperSize = 31;
  pb.paperSize = 5;
  BoxListEntry boxes[2] = {};
  std::snprintf(boxes[0].boxName, sizeof boxes[0].boxName, "zeta");
  std::snprintf(boxes[1].boxName, sizeof boxes[1].boxName, "Alpha");
  boxes[0].isProtected = 10;
  boxes[1].isProtected = 9;
  g_pBoxEntries = boxes;
  g_nBoxCount = 2;
  // Enough for the box level, where the list compares positions in g_pBoxEntries; the tree and
  // page levels replace them with pointers below.
  LPARAM x = 0, y = 1;
  if (c.level == 1 || c.level == 2) x = reinterpret_cast<LPARAM>(&a), y = reinterpret_cast<LPARAM>(&b);
  if (c.level == 3) x = reinterpret_cast<LPARAM>(&pa), y = reinterpret_cast<LPARAM>(&pb);
  const int r = CompareListItems(x, y, c.style);
  // Reduces the result to -1, 0 or 1, as just the sign of a comparison has a meaning.
  EXPECT_EQ((r > 0) - (r < 0), c.expected);
  // The array lives on this test's stack, so the global pointer must be cleared before the
  // function returns.
  g_pBoxEntries = nullptr;
  g_nBoxCount = 0;
  g_nListLevel = 0;
}

// Two traces: style 0 with the flag at 0 still gives -1 for alpha against BETA, while header style
// 21 with the same flag gives 1. Style 23 gives 0, so the two records count as equal and that
// column does not order them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListOrder,
    ::testing::Values(SortCase{"NameWithoutCase", 1, 0, 0, -1},       // menu styles are never reversed
                      SortCase{"NameHeaderDescending", 1, 21, 0, 1},  // header styles are
                      SortCase{"NameHeaderAscending", 2, 31, 1, -1},
                      SortCase{"SourceAsTextTenBeforeNine", 1, 1, 0, -1},  // "10" < "9"
                      SortCase{"SizeUnsigned", 1, 2, 0, -1}, SortCase{"UpdateDate", 1, 3, 0, 1},
                      SortCase{"CreationDate", 1, 26, 1, -1}, SortCase{"DevicesOrderIgnoresTheFlag", 1, 4, 0, 1},
                      SortCase{"ColumnOutsideTheSet", 1, 23, 1, 0}, SortCase{"EqualPagesNeverEqual", 3, 0, 0, -1},
                      SortCase{"PageSourceAsText", 3, 32, 1, -1}, SortCase{"PaperAsText", 3, 36, 1, -1},  // "31" < "5"
                      SortCase{"BoxName", 0, 0, 0, 1}, SortCase{"BoxProtectedAsText", 0, 12, 1, -1},
                      SortCase{"BoxSizeNothing", 0, 2, 1, 0}, SortCase{"OtherLevel", 5, 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTree, HeaderClicksSortReverseAndLeaveCodesOutsideTheSetAlone) {
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // The column headers can be clicked in the report view, so the view is changed first.
    d.ChooseMenu(32820);
    d.ClickColumn(4005, 0);
    // Inside a box the code is 21 plus the column, so column 0 gives 21. The first click sorts
    // upwards and the next one on the same column turns the order round.
    EXPECT_EQ(g_nSortStyle, 21);
    EXPECT_EQ(g_bSortAscending, 1);
    EXPECT_EQ(d.Rows(4005)[0][0], u"Invoices");
    d.ClickColumn(4005, 0);
    EXPECT_EQ(g_bSortAscending, 0);
    EXPECT_EQ(d.Rows(4005)[0][0], u"Report");
    EXPECT_TRUE(d.Menu()[2].items[3].items[0].checked);  // by name
    // 21 + 2 = 23 is not a sort, so style, column and the reversed order must all stay as the
    // earlier clicks left them.
    d.ClickColumn(4005, 2);                              // code 23: not a sort
    EXPECT_EQ(g_nSortStyle, 21);
    EXPECT_EQ(b.m_nSortColumn, 0);
    EXPECT_EQ(d.Rows(4005)[0][0], u"Report");
    // A menu command sets the small style number 3 instead of a header code, and moves the
    // remembered column along with it.
    d.ChooseMenu(32830);
    EXPECT_EQ(g_nSortStyle, 3);
    EXPECT_EQ(b.m_nSortColumn, 6);
    EXPECT_TRUE(d.Menu()[2].items[3].items[3].checked);
  });
}

// ---- Thumbnail squares ----

std::string WriteBitmap(const std::filesystem::path& path, int width, int height, int bits) {
  // Palette sizes: 8 bits give 256 entries and 1 bit gives 2, while 24 bits have no palette at
  // all.
  const int colours = bits <= 8 ? 1 << bits : 0;
  // Rows of a bitmap file are padded to 4 bytes. At 24 bits a width of 5 needs 15 bytes and takes
  // (120 + 31) / 32 * 4 = 16; a width of 20 fits exactly with 60.
  const int stride = ((width * bits + 31) / 32) * 4;
  // 14 bytes of file header and 40 of info header, then 4 bytes per palette entry.
  const int offset = 54 + colours * 4;
  // Filled with zeros, so header fields not set below stay 0, which for the compression field
  // means plain pixels.
  std::vector<unsigned char> f(static_cast<size_t>(offset + stride * height), 0);
  // Copies the bytes because offsets such as 2 and 10 are not aligned for a 32-bit write. The file
  // format wants the low byte first, as the machine stores it.
  auto put32 = [&](size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  put32(10, static_cast<std::uint32_t>(offset));
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  f[26] = 1;
  f[28] = static_cast<unsigned char>(bits);
  // Grey pixels: palette entry 0 grey, pixel bytes zero (palette) or 0x80 (true colour).
  if (colours) {
    // Sets blue, green and red of entry 0. The pixel bytes stay zero and so point to this entry.
    f[54] = f[55] = f[56] = 0x80;
  } else {
    for (size_t i = static_cast<size_t>(offset); i < f.size(); ++i) f[i] = 0x80;
  }
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // when the function returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  return path.string();
}

// A bitmap has to be selected into a device context to be read. The old object is put back before
// the context goes, as a bitmap that is still selected cannot be deleted by the caller.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

class Thumbnails : public BrowserTest {};

TEST_F(Thumbnails, ATallPictureIsScaledCentredFramedAndClippedAMissingFileIsBlank) {
  const std::filesystem::path dir = Host("drive_c/pics");
  std::filesystem::create_directories(dir);
  WriteBitmap(dir / "tall.bmp", 300, 600, 24);
  // Kind 1: 100 x 200 centred in 85 -> x = -7, y = -57: the picture fills the square.
  HBITMAP square = CSHLIBBackEndData::MakeThumbnailBitmap(1, "C:\\pics\\tall.bmp", FALSE);
  ASSERT_NE(square, nullptr);
  BITMAP info{};
  // Reads the size from the bitmap itself: the square keeps its 85 x 85 although the scaled
  // picture is larger.
  GetObjectW(square, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 85);
  EXPECT_EQ(info.bmHeight, 85);
  EXPECT_EQ(PixelOf(square, 42, 42), RGB(0x80, 0x80, 0x80));
  // At the left edge the picture is seen and not the square's black frame, because its overhang
  // starts at x = -7.
  EXPECT_EQ(PixelOf(square, 0, 42), RGB(0x80, 0x80, 0x80));
  DeleteObject(square);
  // Kind 2 keeping its size: 300 x 600 does not fit 127 either; a small one is framed by nothing.
  WriteBitmap(dir / "small.bmp", 20, 10, 24);
  square = CSHLIBBackEndData::MakeThumbnailBitmap(3, "C:\\pics\\small.bmp", FALSE);
  ASSERT_NE(square, nullptr);
  // 20 x 10 from (117, 122) covers x 117 to 136 and y 122 to 131, so 127, 127 lies inside and x =
  // 116 is the column just left of it.
  EXPECT_EQ(PixelOf(square, 127, 127), RGB(0x80, 0x80, 0x80));  // the picture, at (117, 122)
  EXPECT_EQ(PixelOf(square, 116, 127), RGB(0, 0, 0));           // its frame
  EXPECT_EQ(PixelOf(square, 10, 10), RGB(255, 255, 255));
  EXPECT_EQ(PixelOf(square, 0, 10), RGB(0, 0, 0));  // the square's frame
  DeleteObject(square);
  square = CSHLIBBackEndData::MakeThumbnailBitmap(3, "C:\\pics\\small.bmp", TRUE);
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(PixelOf(square, 116, 127), RGB(255, 255, 255));  // no frame when kept
  // The caller owns the returned bitmap, so each square is deleted before the variable takes the
  // next one.
  DeleteObject(square);
  // A missing file still gives a square, white with a black frame, so a row can show something. A
  // file that exists but is no bitmap gives nullptr, as the last check shows.
  square = CSHLIBBackEndData::MakeThumbnailBitmap(2, "C:\\pics\\missing.bmp", FALSE);
  ASSERT_NE(square, nullptr);
  GetObjectW(square, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 127);
  EXPECT_EQ(PixelOf(square, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(PixelOf(square, 60, 60), RGB(255, 255, 255));
  DeleteObject(square);
  std::ofstream(dir / "text.bmp") << "not a bitmap";
  EXPECT_EQ(CSHLIBBackEndData::MakeThumbnailBitmap(1, "C:\\pics\\text.bmp", FALSE), nullptr);
}

}  // namespace

namespace {

using namespace boxtest;

// The shipped library, loaded by name with its language library, as the launcher runs it.
class ShippedBrowser : public WindowTest {
 protected:
  // Answers the window's messages until the list is loaded (status pane 0 back at "Ready").
  static void AwaitLoaded(HWND w) {
    // A steady clock is used so that a change of the system time cannot stretch or cut the 20
    // seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (PaneText(w, 0) != u"Ready" && std::chrono::steady_clock::now() < until) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      // Gives the loading thread time to run instead of spinning on an empty message queue.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The loop also ends at the deadline; this check turns such a timeout into a failure.
    EXPECT_EQ(PaneText(w, 0), u"Ready");
  }
};

TEST_F(ShippedBrowser, OpensTheProtectedBoxWithItsPasswordAndShowsEachViewAndSize) {
  StartDevice();
  // Made before the browser runs, so that the document's thumbnail can be served to the views
  // below.
  std::filesystem::create_directories(service_->dir() / "files" / "thumbs");
  std::ofstream(service_->dir() / "files" / "thumbs" / "42.jpg", std::ios::binary)
      << boxservice::JpegQuadrants(80, 60, 444);
  Install();
  SeedChosenDevice();
  // Size 2 is the 128 view, so the first picture needs no menu command.
  SeedLastSelected("Thumbnail", 2);
  au::Session ui(Fail);
  ui.ExpectDialog(4029, [](au::DialogDriver& p) {
    p.Type(4024, u"12345");
    p.Ok();
  });
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    HWND w = d.hwnd(), tree = d.Control(4004);
    // Reads the tree anew at each call, because entering a box adds items to it. A text that is
    // not found gives a null handle.
    auto item = [&](const std::u16string& text) {
      for (const auto& i : au::TreeItems(tree))
        if (i.text == text) return i.item;
      return HTREEITEM{};
    };
    au::ClickTreeItem(tree, item(u"002 Private"));
    AwaitLoaded(w);
    // The protected box opens but holds nothing, which makes the 0 the right answer and not a
    // failed load.
    EXPECT_EQ(PaneText(w, 1), u"Boxes: 0");
    au::ClickTreeItem(tree, item(u"001 Scans"));
    AwaitLoaded(w);
    const auto rows = d.Rows(4005);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], u"Report");
    au::SavePicture(w, PicturePath("box-thumbnails-128.png"));
    d.ChooseMenu(32825);
    // A size change within the thumbnail view loads the pictures again, so the wait has to come
    // before the window is pictured.
    AwaitLoaded(w);
    au::SavePicture(w, PicturePath("box-thumbnails-256.png"));
    d.ChooseMenu(32823);
    AwaitLoaded(w);
    au::SavePicture(w, PicturePath("box-thumbnails-64.png"));
    d.ChooseMenu(32820);
    // Row 1 is the document and column 2 its page count. The report view needs no wait, as the
    // rows are already loaded.
    EXPECT_EQ(d.ItemText(4005, 1, 2), u"2");
    au::SavePicture(w, PicturePath("box-report.png"));
    d.ChooseMenu(32821);
    au::SavePicture(w, PicturePath("box-list.png"));
    au::ClickTreeItem(tree, item(u"Office MFP"));
    au::SavePicture(w, PicturePath("device-list.png"));
    d.Click(4020);
  });
  EXPECT_EQ(Run(0), 0u);
  EXPECT_EQ(Text(kLastKey, "Last Selected View"), "List");
  // The last size chosen was 64, stored as 1; the later changes to report and list leave it alone.
  EXPECT_EQ(Text(kLastKey, "Thumbnail Size"), "1");
  int typed = 0;
  for (const auto& r : Requests())
    typed += r.Operation() == "boxnwGetBoxProperty" && r.query.find("12345") != std::string::npos;
  // The protected box is entered once, so its password may reach the device in just one property
  // request.
  EXPECT_EQ(typed, 1);
}

}  // namespace
