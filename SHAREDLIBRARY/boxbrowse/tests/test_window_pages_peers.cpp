// The browser window's document display against the simulated device: a document's pages and
// their report texts, the long-document rule, a document changed on the device, the chosen
// pages, the transfer and properties commands, and deleting pages and documents.
#include <gtest/gtest.h>

#include <plat/testing/machine.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "boxbrowse/dialogs.h"
#include "boxbrowse/download.h"
#include "boxbrowse/savedialog.h"
#include "tree_fixture.h"

namespace {

using namespace boxtest;

// Each test picks a device profile with UseProfile, then runs a script inside the open browser and
// checks two records: the requests the simulated device logged and the browser's own globals. The
// scripts address controls by number: 4004 is the tree, 4005 the list, 4006 starts a transfer or
// save, 4007 deletes. A command that starts the browser's worker needs AwaitWorker before its
// result can be checked.
class WindowPages : public WindowTree {
 protected:
  // Replaces the device, so it has to run before a browser is opened against it. The old service
  // and agent are dropped before StartDevice makes the new ones.
  void UseProfile(const std::string& profile) {
    service_.reset();
    agent_.reset();
    StartDevice(profile);
    // The folder belongs to the new service, so the picture can only be written after StartDevice.
    // It is the file behind the "/thumbs/42.jpg" paths used in these tests.
    std::filesystem::create_directories(service_->dir() / "files" / "thumbs");
    std::ofstream(service_->dir() / "files" / "thumbs" / "42.jpg", std::ios::binary)
        << boxservice::JpegQuadrants(80, 60, 444);
  }
  // The browser in `mode`, its result expected; the script closes it when `close`.
  void WithBrowserIn(int mode, INT_PTR result, bool close,
                     const std::function<void(CSHLIBSharedLibrary&, au::DialogDriver&)>& script) {
    // The scanner source's folder holds the language library the hosted browser loads.
    if (mode == 1) mfptest::InstallLibrary("boxlang", u"C:\\Windows\\twain_32\\ZKkvscan");
    CSHLIBSharedLibrary browser(mode);
    // DoModal below does not return until the dialog has ended, so the script must be registered
    // first. It runs while the dialog is up and may use `browser` by reference, since the object
    // outlives the modal loop.
    ui_.ExpectDialog(4000, [&](au::DialogDriver& d) {
      script(browser, d);
      if (close) d.Click(4020);
    });
    // When the script itself ends the dialog, as a completed transfer does, `close` must be false
    // and `result` is the value that transfer ends with. Closing with 4020 goes with a result of 0
    // in these tests.
    EXPECT_EQ(browser.DoModal(), result);
  }
  // Opens box 1 and selects document "Report" (report view when `report`).
  void OpenReport(CSHLIBSharedLibrary& b, au::DialogDriver& d, bool report = false, bool await = true) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    // Lets the box's own worker finish before the next step. The overlap of a box still loading
    // and a document being chosen has a test of its own further down.
    AwaitWorker(b);
    // The view is switched while the box is still selected, so the document's pages are listed in
    // report view from the start and their column texts can be read.
    if (report) b.SendMessage(WM_COMMAND, 32820);
    AwaitWorker(b);
    Click(b, tree, u"Report");
    // Long documents take a while under the sanitizers.
    if (await) AwaitWorker(b, 180);
  }
  // Chooses rows of the page list as a person does: clicks with Ctrl, then a right click
  // on the first of them (its menu closed unused).
  void ChoosePageRows(au::DialogDriver& d, const std::vector<int>& rows) {
    // The first click carries no modifier and so replaces any earlier selection; the later ones
    // add to it with Ctrl. For {0, 2}, row 0 is clicked plainly and row 2 with MK_CONTROL. `rows`
    // must not be empty, because rows[0] is used below.
    for (std::size_t i = 0; i < rows.size(); ++i) d.Choose(4005, rows[i], i ? MK_CONTROL : 0);
    // The menu has to be expected before the right click that opens it. The answer 0 means that no
    // command was picked, so only the selection remains.
    ui_.ExpectPopupMenu(0u);
    d.RightClickItem(4005, rows[0]);
  }
  // A click on a tree item, its parents expanded first as a person would.
  void Click(CSHLIBSharedLibrary& b, HWND tree, const std::u16string& name) {
    HTREEITEM item = ItemNamed(tree, name);
    // EnsureVisible expands collapsed parents and scrolls. Without it an item inside a closed box
    // or folder would have no place on screen to click.
    b.m_treeBoxes.EnsureVisible(item);
    au::ClickTreeItem(tree, item);
  }
  // Filters the device's request log by operation name. The result is a copy taken at the time of
  // the call, so a test that compares before and after has to call it twice.
  std::vector<boxservice::Request> Named(const std::string& operation) {
    std::vector<boxservice::Request> out;
    for (const auto& r : Requests())
      if (r.Operation() == operation) out.push_back(r);
    return out;
  }
  // Walks the global list of chosen pages in link order and returns its page numbers. A null list
  // gives an empty vector, and nothing is freed.
  static std::vector<std::uint32_t> ChosenNumbers() {
    std::vector<std::uint32_t> n;
    for (const SelectedPageNode* p = g_pChosenPages; p; p = p->next) n.push_back(p->pageNumber);
    return n;
  }
};

// ---- Showing a document ----

TEST_F(WindowPages, ADocumentShowsItsPagesWithTheirReportTextsAndProgressRange) {
  UseProfile(PagesProfile(2));
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    EXPECT_EQ(g_nListLevel, 3);
    EXPECT_EQ(g_nPageCount, 2u);
    // Two pages give an upper limit of 20, which is ten steps a page.
    EXPECT_EQ(b.m_wndProgressBar.ProgressUpper(), 20);
    const auto rows = d.Rows(4005);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], u"Page 1");
    EXPECT_EQ(rows[1][0], u"Page 2");
    // Resolutions in tenths toward zero (2009 -> 200, 1999 -> 199), kilobytes rounded up.
    EXPECT_EQ(rows[0][2], u"200 x 199 dpi (vertical)");
    EXPECT_EQ(rows[0][3], b.ColourText(2));
    EXPECT_EQ(rows[0][4], u"30 x 40");
    EXPECT_EQ(rows[0][6], u"2 KB");
    // One properties request and one page list request suffice for an unchanged document. The test
    // with a changed document below counts two properties requests instead.
    EXPECT_EQ(Named("boxnwGetDocProperty").size(), 1u);
    EXPECT_EQ(Named("boxnwGetPageList").size(), 1u);
    EXPECT_EQ(WindowTest::PaneText(d.hwnd(), 0), u"Ready");
    EXPECT_EQ(WindowTest::PaneText(d.hwnd(), 1), u"Pages: 2");
    // Several rows may be chosen now.
    EXPECT_FALSE(GetWindowLongW(d.Control(4005), GWL_STYLE) & LVS_SINGLESEL);
  });
}

TEST_F(WindowPages, ADocumentWithoutPagesStartsTheProgressAtAHundred) {
  UseProfile(PagesProfile(0));
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    EXPECT_EQ(g_nPageCount, 0u);
    // At ten steps a page, no pages would leave the bar with an empty range of 0, so 100 is used
    // instead.
    EXPECT_EQ(b.m_wndProgressBar.ProgressUpper(), 100);
    EXPECT_TRUE(d.Rows(4005).empty());
  });
}

TEST_F(WindowPages, ADocumentChangedOnTheDeviceIsFetchedAgainBeforeItsPages) {
  UseProfile(PagesProfile(2));
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // The device changes the document and drops a page after the box was listed.
    service_->SetChanges(R"([{"box": 1, "document": 42, "updated": 1650009999, "remove_page": 2}])");
    // The tree record still holds the time from the box listing, while the device now reports a
    // later one. The click has to notice the difference before it lists the pages.
    Click(b, tree, u"Report");
    AwaitWorker(b);
    EXPECT_EQ(Named("boxnwGetDocProperty").size(), 2u);
    // The list shows the device's new state: of the two pages, page 2 was removed, so one row
    // remains.
    EXPECT_EQ(d.Rows(4005).size(), 1u);
    const auto* record = reinterpret_cast<TreeItemRecord*>(b.m_treeBoxes.GetItemData(b.m_treeBoxes.GetSelectedItem()));
    ASSERT_NE(record, nullptr);
    SYSTEMTIME expected{};
    FILETIME f{};
    // Converts Unix seconds to a FILETIME: 11644473600 seconds lie between 1601 and 1970, and a
    // FILETIME counts units of 100 ns, hence the factor of ten million. Here that is 13294483599
    // seconds, or 132944835990000000 units, split below into its low and high 32 bits.
    const std::uint64_t t = (1650009999ull + 11644473600ull) * 10000000ull;
    f.dwLowDateTime = static_cast<DWORD>(t);
    f.dwHighDateTime = static_cast<DWORD>(t >> 32);
    FileTimeToSystemTime(&f, &expected);
    // Both times pass through the same formatter, so the comparison does not depend on how dates
    // are written.
    EXPECT_EQ(FormatDateTime(record->item->lastUpdate), FormatDateTime(expected));
  });
}

TEST_F(WindowPages, PropertiesThatCannotBeReadShowText442AndGoBackToTheBox) {
  UseProfile(PagesProfile(2));
  ui_.ExpectMessageBox(u"The document properties could not be read.\n", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    // Set after the box has loaded, and for one request, so it is the document's own properties
    // query that fails.
    service_->SetFaults(R"([{"match": "boxnwGetDocProperty", "action": "result", "value": 101, "times": 1}])");
    Click(b, tree, u"Report");
    AwaitWorker(b);
    EXPECT_EQ(g_nPageCount, 0u);
    // The page list is not requested at all once the properties have failed.
    EXPECT_EQ(Named("boxnwGetPageList").size(), 0u);
    EXPECT_EQ(plat::ToUtf8(b.m_treeBoxes.GetItemText(b.m_treeBoxes.GetSelectedItem()).str()), "001 Scans");
  });
}

// Long documents: the view and size before, the size after and whether the list style came.
struct LongCase {
  const char* name;
  int pages;
  bool icons;  // else the report view
  // The stored "Thumbnail Size" before the browser opens. Size 3 is the one a long document gives
  // up; 1 and 2 are kept.
  int size;
  bool win9x;
  int size_after;
  bool list_style;
  // Whether menu command 32825 is still offered once the document is shown.
  bool size256_enabled;
};

class WindowLongDocuments : public WindowPages, public ::testing::WithParamInterface<LongCase> {};

// The limit is strict: 400 pages keep size 3 and command 32825, while 401 pages lose both. In the
// report view only the size changes; in the icon view the list style comes as well.
TEST_P(WindowLongDocuments, MoreThan400PagesGiveUpTheLargestPictures) {
  const LongCase& c = GetParam();
  // Platform and size are put in place before the browser is created. The first check inside the
  // script confirms that the browser took up the platform.
  if (c.win9x) plat::SetMachineSetting("OSPlatformId", u"1");
  WindowTest::SetNumber(kLastKey, "Thumbnail Size", static_cast<DWORD>(c.size));
  UseProfile(PagesProfile(c.pages));
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    EXPECT_EQ(g_bWin9x, c.win9x ? 1 : 0);
    // The rule is applied before the worker starts; the thumbnails' worker is not awaited.
    OpenReport(b, d, !c.icons, !c.icons);
    EXPECT_EQ(b.m_nThumbSize, c.size_after);
    // The view is a value within the LVS_TYPEMASK bits and not a flag of its own, so it is
    // compared as a whole. LVS_REPORT is 1 and LVS_LIST is 3; testing with & alone would take a
    // report view for a list.
    const LONG style = GetWindowLongW(d.Control(4005), GWL_STYLE) & LVS_TYPEMASK;
    EXPECT_EQ(style == LVS_LIST, c.list_style);
    EXPECT_EQ(At(d.Menu(), 32825)->enabled, c.size256_enabled);
    // The row count is checked for the report cases alone, since OpenReport did not wait for the
    // worker in the icon cases.
    if (!c.icons) {
      EXPECT_EQ(d.Rows(4005).size(), static_cast<std::size_t>(c.pages));
    }
  });
}

// The values follow the order of the fields: pages, icons, size, win9x, then the three expected
// results. In the Win9x case size 1 has nothing to give up, yet the icon view still turns into a
// list.
INSTANTIATE_TEST_SUITE_P(Cases, WindowLongDocuments,
                         ::testing::Values(LongCase{"Exactly400Kept", 400, false, 3, false, 3, false, true},
                                           LongCase{"Report401Size3To1", 401, false, 3, false, 1, false, false},
                                           LongCase{"Report401Size2Kept", 401, false, 2, false, 2, false, false},
                                           LongCase{"Icons401Size3ToList", 401, true, 3, false, 1, true, false},
                                           LongCase{"Win9xIcons401Size1ToList", 401, true, 1, true, 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowPages, ShortAfterTwoLongDocumentsRestoresTheSizeChosenBefore) {
  WindowTest::SetNumber(kLastKey, "Thumbnail Size", 3);
  UseProfile(PagesProfile(2));
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    ASSERT_EQ(b.m_nThumbSize, 3);
    // Two long documents in a row, then a short one: the user's size comes back.
    TreeItemRecord* record =
        reinterpret_cast<TreeItemRecord*>(b.m_treeBoxes.GetItemData(b.m_treeBoxes.GetSelectedItem()));
    // The rule is called directly with a page count of 500, which spares loading two long
    // documents.
    ApplyLongListRule(b, 500);
    EXPECT_EQ(b.m_nThumbSize, 1);
    // The second call is the point of the test. If it stored the current size again, it would
    // remember 1, and the short document would bring back 1 in place of the user's 3.
    ApplyLongListRule(b, 500);
    EXPECT_EQ(b.m_nThumbSize, 1);
    // Shows the same two-page document again, which is under the limit and so ends the
    // long-document state.
    EXPECT_TRUE(b.ShowDocumentPages(record, TRUE, FALSE));
    AwaitWorker(b);
    EXPECT_EQ(b.m_nThumbSize, 3);
    EXPECT_EQ(g_bThumbsSuspended, 0);
  });
}

TEST_F(WindowPages, ABoxCheckedByItsPasswordDialogIsNotCheckedAgainByItsDocuments) {
  std::string profile = PagesProfile(1);
  const std::string empty = R"("protected": 1, "documents": [])";
  // The searched text must occur in the profile exactly as written. If PagesProfile changes its
  // spelling, find returns npos and replace throws std::out_of_range.
  profile.replace(profile.find(empty), empty.size(),
                  R"("protected": 1, "documents": [{"id": 50, "name": "Secret", "thumb": "/thumbs/42.jpg",
                     "pages": [{"no": 1, "path": "/pages/p.raw", "thumb": "/thumbs/42.jpg", "color": 1}]},
                    {"id": 51, "name": "Other", "thumb": "/thumbs/42.jpg", "pages": []}])");
  UseProfile(profile);
  ui_.ExpectDialog(4029, [](au::DialogDriver& p) {
    p.Type(4024, u"12345");
    p.Ok();
  });
  // Counts the properties requests made for box 002 so far; each match adds one.
  auto checks = [&] {
    int n = 0;
    for (const auto& r : Named("boxnwGetBoxProperty")) n += r.query.find("BNO=002") != std::string::npos;
    return n;
  };
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"002 Private"));
    AwaitWorker(b);
    b.SendMessage(WM_COMMAND, 32820);
    // The dialog's check marked box 2 at its position in the box list, 1.
    EXPECT_EQ(g_abBoxChecked[1].load(), 1);
    // Guards against marking by box number: box 2 would then set entry 2 and leave entry 1 clear.
    EXPECT_EQ(g_abBoxChecked[2].load(), 0);
    // Taken after the password dialog has done its check, so any further request for this box must
    // come from choosing a document.
    const int before = checks();
    Click(b, tree, u"Secret");
    AwaitWorker(b);
    Click(b, tree, u"Other");
    AwaitWorker(b);
    EXPECT_EQ(checks(), before);
    // "Other" has no pages, so the page row of "Secret" must be gone as well.
    EXPECT_EQ(d.Rows(4005).size(), 0u);
  });
}

TEST_F(WindowPages, ADocumentChosenWhileTheBoxIsStillLoadingWaitsForThatWorkerFirst) {
  UseProfile(PagesProfile(2));
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    // The box's thumbnail arrives slowly: its worker still runs when the document is chosen.
    service_->SetFaults(R"([{"match": "/thumbs/42.jpg", "action": "slow", "value": 8, "delay_ms": 100, "times": 1}])");
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    // Proves that the overlap really exists. If the worker had already finished, the rest would
    // pass without testing the wait.
    EXPECT_TRUE(b.m_bWorkerRunning);
    Click(b, tree, u"Report");
    AwaitWorker(b);
    const auto rows = d.Rows(4005);
    // Exactly the two pages: no row of the box's list is left over or added late by the first
    // worker.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], u"Page 1");
    EXPECT_EQ(rows[1][0], u"Page 2");
    EXPECT_EQ(g_nListLevel, 3);
  });
}

// Properties of the tree's selection: the sheet's caption and its pages.
struct SheetCase {
  const char* name;
  const char16_t* item;  // the tree item chosen
  const char16_t* caption;
  // The number of pages in the property sheet, not of the document: two for a document, one for a
  // box or a folder.
  int pages;
};

class WindowPropertySheets : public WindowPages, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(WindowPropertySheets, TheTreesSelectionOpensItsSheet) {
  const SheetCase& c = GetParam();
  UseProfile(PagesProfile(2));
  // Starts at 0 and is compared after the browser has closed, so a sheet that never opened fails
  // the test too.
  int pages = 0;
  au::ExpectSheet(c.caption, [&](au::SheetDriver& s) {
    pages = s.PageCount();
    if (s.IsOpen()) s.Ok();
  });
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    b.SendMessage(WM_COMMAND, 32820);
    // The box was already selected above, so its case goes straight to the properties command.
    if (std::u16string(c.item) != u"001 Scans") {
      Click(b, tree, c.item);
      AwaitWorker(b);
    }
    b.SendMessage(WM_COMMAND, 32789);
  });
  EXPECT_EQ(pages, c.pages);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowPropertySheets,
                         ::testing::Values(SheetCase{"Box", u"001 Scans", u"Box Properties", 1},
                                           SheetCase{"Folder", u"Invoices", u"Folder Properties", 1},
                                           SheetCase{"Document", u"Report", u"Document Properties", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Chosen pages ----

TEST_F(WindowPages, ChosenPagesAreCopiesInListOrderAndTheFlagsDescribeTheLastBuild) {
  // The second argument gives one colour value per page in page order, which makes page 3 the only
  // page that differs.
  UseProfile(PagesProfile(4, {1, 1, 4, 1}));
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    // No row: an empty list.
    EXPECT_TRUE(b.BuildChosenPages(0, nullptr));
    EXPECT_EQ(g_nBuiltPageCount, 0u);
    EXPECT_EQ(g_pChosenPages, nullptr);
    // Rows 1 and 2 (pages 2 and 4 are mono, page 3 colour kind 0).
    for (int i : {1, 3}) b.m_listDocuments.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(b.BuildChosenPages(2, nullptr));
    // Rows count from 0 and pages from 1, so rows 1 and 3 yield pages 2 and 4.
    EXPECT_EQ(ChosenNumbers(), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(g_bAllMonochrome, 1);
    EXPECT_EQ(g_bAllColourKind0, 0);
    EXPECT_EQ(g_bOtherSource, 1);
    EXPECT_EQ(g_bOtherSourceNotMono, 0);
    EXPECT_EQ(g_pChosenPages->folderId, 0u);
    EXPECT_EQ(g_pChosenPages->documentId, 42u);
    // The test releases the list it built and clears the global, so that nothing later can walk or
    // free the released nodes.
    CSHLIBBackEndData::FreeChosenPages(g_pChosenPages);
    g_pChosenPages = nullptr;
    // Then colour: the flags follow this build only.
    b.m_listDocuments.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // Rows 1 and 3 are still selected, so adding row 2 gives pages 2, 3 and 4. Row 2 was selected
    // last but comes second: the order is that of the list, not of the choosing.
    EXPECT_TRUE(b.BuildChosenPages(2, nullptr));
    EXPECT_EQ(ChosenNumbers(), (std::vector<std::uint32_t>{2, 3, 4}));
    EXPECT_EQ(g_bAllMonochrome, 0);
    EXPECT_EQ(g_bOtherSourceNotMono, 1);
    // The copies outlive the document's page list.
    auto* record = reinterpret_cast<TreeItemRecord*>(b.m_treeBoxes.GetItemData(b.m_treeBoxes.GetSelectedItem()));
    // The page list is a movable global block that is kept locked while rows point into it, so it
    // is unlocked before it is freed. The handle is then cleared, so that nothing can use or free
    // the block again through the record.
    GlobalUnlock(record->list);
    GlobalFree(record->list);
    record->list = nullptr;
    b.m_listDocuments.DeleteAllItems();
    // Read after the block is gone: the node must own its page data and not point into the
    // document's list.
    EXPECT_EQ(g_pChosenPages->next->page->pageNumber, 3u);
    EXPECT_EQ(g_pChosenPages->next->page->colourKind, 0u);
    CSHLIBBackEndData::FreeChosenPages(g_pChosenPages);
    g_pChosenPages = nullptr;
    // A whole document of no pages.
    TreeItemRecord empty = *record;
    // A valid handle with room for one page, combined with a page count of 0. It is the count that
    // has to decide, so that single uninitialised entry is not copied.
    HGLOBAL none = GlobalAlloc(GMEM_MOVEABLE, sizeof(PageProperty));
    empty.list = none;
    g_nPageCount = 0;
    g_bListFocus = 0;
    EXPECT_TRUE(b.BuildChosenDocument(&empty, nullptr));
    EXPECT_EQ(g_pChosenPages, nullptr);
    EXPECT_EQ(g_nBuiltPageCount, 0u);
    GlobalFree(none);
    // No record at all is a failure, whereas a document without pages succeeds with an empty list.
    EXPECT_FALSE(b.BuildChosenDocument(nullptr, nullptr));
  });
}

// ---- Transfer in the scanner source ----

struct TransferCase {
  const char* name;
  int answer;      // IDYES, IDNO, IDCANCEL
  bool page_rows;  // pages 2 and 3 chosen in the list, else the whole document
  // The dialog ends with the answer's own button id: IDYES is 6 and IDNO is 7. A cancelled
  // question leaves it open, and closing it then gives 0.
  INT_PTR result;  // the dialog's end
  std::vector<std::uint32_t> pages;
};

class WindowTransfer : public WindowPages, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(WindowTransfer, TheAnswerAndTheChoiceDecideTheLockTheListAndTheEnd) {
  const TransferCase& c = GetParam();
  UseProfile(PagesProfile(3));
  std::u16string caption;
  // The handler runs while the question is on screen. It keeps the caption for a later check and
  // returns the case's button as the answer.
  ui_.ExpectMessageBox(u"Do you want to delete the document on the device after the transfer?", [&](HWND box) {
    char16_t text[200] = {};
    GetWindowTextW(box, text, 200);
    caption = text;
    return c.answer;
  });
  // Only the cancelled case needs closing by the script; with yes or no the transfer ends the
  // dialog itself.
  WithBrowserIn(1, c.result, c.answer == IDCANCEL, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    // Rows 1 and 2 are pages 2 and 3.
    if (c.page_rows) ChoosePageRows(d, {1, 2});
    d.Click(4006);
    if (c.answer == IDCANCEL) {
      EXPECT_EQ(Named("boxnwLockDoc").size(), 0u);
      EXPECT_EQ(g_pChosenPages, nullptr);
    }
  });
  EXPECT_EQ(caption, u"Box Browser (Scanner)");
  if (c.answer == IDCANCEL) return;
  // Checked after the dialog has ended, because the request log and the chosen pages outlive the
  // browser. The caller in the scanner source takes the list from these globals.
  const auto locks = Named("boxnwLockDoc");
  ASSERT_EQ(locks.size(), 1u);
  // Document 42 travels as a D and seven digits. With page rows chosen the lock still names the
  // whole document, taken from the tree.
  EXPECT_NE(locks[0].query.find("DID=D0000042"), std::string::npos);
  EXPECT_EQ(ChosenNumbers(), c.pages);
  EXPECT_EQ(g_nChosenPageCount, static_cast<int>(c.pages.size()));
  EXPECT_EQ(g_bWholeDocument, c.page_rows ? 0 : 1);
  EXPECT_EQ(g_nTransferAnswer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowTransfer,
                         ::testing::Values(TransferCase{"WholeYes", IDYES, false, 6, {1, 2, 3}},
                                           TransferCase{"WholeNo", IDNO, false, 7, {1, 2, 3}},
                                           TransferCase{"PageRowsLockTheTreesDocument", IDYES, true, 6, {2, 3}},
                                           TransferCase{"CancelSendsNothing", IDCANCEL, false, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowPages, ALockRefusedForAChangedDocumentListsItsPagesAgainAndKeepsTheBrowserOpen) {
  UseProfile(PagesProfile(3));
  ui_.ExpectMessageBox(u"after the transfer?", IDNO);
  ui_.ExpectMessageBox(u"The page could not be fetched from the device.\n", IDOK);
  // The result 0 together with the closing click shows that the refused transfer did not end the
  // dialog.
  WithBrowserIn(1, 0, true, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    ASSERT_EQ(d.Rows(4005).size(), 3u);
    service_->SetChanges(R"([{"box": 1, "document": 42, "updated": 1650009999, "remove_page": 3}])");
    // The count before the transfer, so that exactly one new listing can be told apart from the
    // first.
    const std::size_t lists = Named("boxnwGetPageList").size();
    d.Click(4006);
    AwaitWorker(b);
    // The change is noticed before any lock request goes out, so the device has nothing to unlock.
    EXPECT_EQ(Named("boxnwLockDoc").size(), 0u);
    EXPECT_EQ(Named("boxnwGetPageList").size(), lists + 1);
    EXPECT_EQ(d.Rows(4005).size(), 2u);
  });
}

TEST_F(WindowPages, EveryPageChosenByTheSelectAllCommandKeepsThePageRowsUsable) {
  UseProfile(PagesProfile(3));
  ui_.ExpectMessageBox(u"after the transfer?", IDNO);
  // With the save dialog cancelled nothing is locked or downloaded, yet the chosen pages stay in
  // the global list for the check below.
  au::ExpectCommonDialog(au::CommonDialog::kSaveFile, au::CommonDialogAnswer::Cancelled());
  au::ExpectSheet(u"Page Properties", [&](au::SheetDriver& s) {
    if (s.IsOpen()) s.Ok();
  });
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    b.SendMessage(WM_COMMAND, 32836);  // every page: the whole document
    const std::size_t lists = Named("boxnwGetPageList").size();
    d.Click(4006);
    EXPECT_EQ(ChosenNumbers(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(g_bWholeDocument, 1);
    // Choosing every page works from the list already loaded and asks the device for nothing.
    EXPECT_EQ(Named("boxnwGetPageList").size(), lists);
    // The rows still point into the document's page list.
    ChoosePageRows(d, {1});
    // The properties command reads the page behind the row, so this fails if choosing the whole
    // document released or replaced the page list.
    b.SendMessage(WM_COMMAND, 32789);
    EXPECT_EQ(g_nPropertyPageIndex, 1);
  });
}

// ---- Properties ----

TEST_F(WindowPages, PropertiesOfAPageRowOpenThePageSheetAtThatPage) {
  UseProfile(PagesProfile(3));
  int pages = 0;
  au::ExpectSheet(u"Page Properties", [&](au::SheetDriver& s) {
    pages = s.PageCount();
    if (s.IsOpen()) s.Ok();
  });
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    ChoosePageRows(d, {2});
    b.SendMessage(WM_COMMAND, 32789);
    // The index counts from 0 like the row: row 2 is the third page.
    EXPECT_EQ(g_nPropertyPageIndex, 2);
    EXPECT_EQ(g_nDocumentId, 42u);
  });
  EXPECT_EQ(pages, 1);
}

// ---- Saving in the stand-alone browser ----

constexpr char16_t kDocs[] = u"C:\\Users\\tester\\Documents\\";

// Answers the save dialog with a path and a file type. The type is the filter's position counted
// from 1; type 3 adds ".pdf", as the saving test below shows.
au::CommonDialogAnswer SaveAs(const std::u16string& path, int type) {
  au::CommonDialogAnswer a = au::CommonDialogAnswer::File(path);
  a.filter_index = type;
  return a;
}

TEST_F(WindowPages, CancellingTheSaveDialogLocksNothing) {
  UseProfile(PagesProfile(2));
  ui_.ExpectMessageBox(u"after the transfer?", IDNO);
  au::ExpectCommonDialog(au::CommonDialog::kSaveFile, au::CommonDialogAnswer::Cancelled());
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    d.Click(4006);
    EXPECT_EQ(Named("boxnwLockDoc").size(), 0u);
    EXPECT_EQ(g_pDownloadProgress, nullptr);
    // The browser is disabled while a download runs, so leaving early must not keep it disabled.
    EXPECT_TRUE(IsWindowEnabled(d.hwnd()));
  });
}

TEST_F(WindowPages, ADocumentRowOfTheBoxIsLockedAndNamedByItsOwnRecord) {
  UseProfile(PagesProfile(2));
  ui_.ExpectMessageBox(u"after the transfer?", IDNO);
  std::u16string proposed;
  // Records the name offered by the browser, then answers with a name typed in quotes.
  au::ExpectCommonDialog(au::CommonDialog::kSaveFile, [&](const au::CommonDialogRequest& r) {
    proposed = r.initial;
    return SaveAs(std::u16string(kDocs) + u"\"report\"", 3);
  });
  ui_.ExpectMessageBox(u"The page could not be fetched from the device.\n", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    ui_.ExpectPopupMenu(0u);
    // The box's list holds the folder "Invoices" in row 0 and "Report" in row 1. The tree still
    // has the box selected, so the document has to come from the row's own record.
    d.RightClickItem(4005, 1);  // "Report" in the box's list
    // The device refuses the lock: no download starts.
    service_->SetFaults(R"([{"match": "boxnwLockDoc", "action": "result", "value": 205}])");
    d.Click(4006);
    EXPECT_EQ(g_pDownloadProgress, nullptr);
  });
  EXPECT_EQ(proposed, u"Report");
  // The typed quotes are gone from the path.
  EXPECT_EQ(g_strSavePath, "C:\\Users\\tester\\Documents\\report");
  const auto locks = Named("boxnwLockDoc");
  // The refused request still counts, because the device logs what it was asked.
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_NE(locks[0].query.find("DID=D0000042"), std::string::npos);
  // The document's pages were never shown here, yet both of them were collected for the transfer.
  EXPECT_EQ(g_nChosenPageCount, 2);
}

TEST_F(WindowPages, ALockRefusedForAChangedDocumentRefillsThePagesAndReportsSuccess) {
  UseProfile(PagesProfile(3));
  au::ExpectCommonDialog(au::CommonDialog::kSaveFile, SaveAs(std::u16string(kDocs) + u"report", 3));
  ui_.ExpectMessageBox(u"The page could not be fetched from the device.\n", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    service_->SetChanges(R"([{"box": 1, "document": 42, "updated": 1650009999, "remove_page": 1}])");
    auto* record = reinterpret_cast<TreeItemRecord*>(b.m_treeBoxes.GetItemData(b.m_treeBoxes.GetSelectedItem()));
    // Called directly, which skips the question about deleting and lets the return value be
    // checked. It is TRUE although nothing was saved: the list was refilled instead.
    EXPECT_TRUE(b.SaveChosenPages(record));
    AwaitWorker(b);
    EXPECT_EQ(Named("boxnwLockDoc").size(), 0u);
    const auto rows = d.Rows(4005);
    ASSERT_EQ(rows.size(), 2u);
    // Removing page 1 and not the last one shows that the rows were read anew; a list merely
    // shortened would still begin with "Page 1".
    EXPECT_EQ(rows[0][0], u"Page 2");
  });
}

TEST_F(WindowPages, ALockedDocumentIsSavedBehindTheModelessProgressWindow) {
  std::string profile = PagesProfile(1);
  // Points the page at the JPEG that UseProfile writes and changes the format number to go with
  // it. Each search resumes at the replaced text; this ends because neither new text contains the
  // old one.
  for (auto [from, to] : {std::pair<std::string, std::string>{"/pages/p.raw", "/thumbs/42.jpg"},
                          std::pair<std::string, std::string>{"\"format\": 5", "\"format\": 6"}})
    for (std::size_t at = profile.find(from); at != std::string::npos; at = profile.find(from, at))
      profile.replace(at, from.size(), to);
  UseProfile(profile);
  ui_.ExpectMessageBox(u"after the transfer?", IDNO);
  au::ExpectCommonDialog(au::CommonDialog::kSaveFile, SaveAs(std::u16string(kDocs) + u"saved", 3));
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    d.Click(4006);
    EXPECT_EQ(Named("boxnwLockDoc").size(), 1u);
    ASSERT_NE(g_pDownloadProgress, nullptr);
    // The progress window is modeless but owned by the browser, which is disabled for as long as
    // the download lasts.
    EXPECT_EQ(GetWindow(g_pDownloadProgress->GetSafeHwnd(), GW_OWNER), d.hwnd());
    EXPECT_FALSE(IsWindowEnabled(d.hwnd()));
    // The download ends the window; the browser deletes it and is usable again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The script runs on the thread that owns the windows, so it has to dispatch messages itself;
    // merely sleeping would keep the progress window from ever finishing. The limit of 20 seconds
    // turns a hang into a failed check.
    while (g_pDownloadProgress && std::chrono::steady_clock::now() < until) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(g_pDownloadProgress, nullptr);
    EXPECT_TRUE(IsWindowEnabled(d.hwnd()));
  });
  EXPECT_NE(GetFileAttributesW((std::u16string(kDocs) + u"saved.pdf").c_str()), INVALID_FILE_ATTRIBUTES);
  const auto unlocks = Named("boxnwUnlockDoc");
  ASSERT_EQ(unlocks.size(), 1u);
  // The question was answered with no, and the unlock request carries SDF=0.
  EXPECT_NE(unlocks[0].query.find("SDF=0"), std::string::npos);
}

// ---- Deleting ----

TEST_F(WindowPages, ChosenPagesAreDeletedInOnePostAndTheRestListedAgain) {
  UseProfile(PagesProfile(3));
  ui_.ExpectMessageBox(u"Do you want to delete the selected pages on the device?", IDYES);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    ChoosePageRows(d, {0, 2});
    d.Click(4007);
    AwaitWorker(b);
    const auto posts = Named("boxnwDeletePages");
    ASSERT_EQ(posts.size(), 1u);
    // Rows 0 and 2 become pages 1 and 3: first their count, then the numbers joined by commas in a
    // single request.
    EXPECT_NE(posts[0].body.find("TNP=2&PNO=1,3"), std::string::npos);
    EXPECT_EQ(Named("boxnwLockDoc").size(), 1u);
    const auto rows = d.Rows(4005);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], u"Page 2");
  });
}

TEST_F(WindowPages, EveryPageSelectedDeletesTheWholeDocumentAndItsTreeItem) {
  UseProfile(PagesProfile(2));
  ui_.ExpectMessageBox(u"Do you want to delete the selected pages on the device?", IDYES);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    ChoosePageRows(d, {0, 1});
    d.Click(4007);
    AwaitWorker(b);
    // With both of the two pages chosen, the request for single pages is not used; the document
    // goes as a whole.
    EXPECT_EQ(Named("boxnwDeletePages").size(), 0u);
    EXPECT_EQ(Named("boxnwDeleteDoc").size(), 1u);
    HWND tree = d.Control(4004);
    for (const auto& i : au::TreeItems(tree)) EXPECT_NE(i.text, u"Report");
    // It had no next sibling: its box is selected.
    EXPECT_EQ(plat::ToUtf8(b.m_treeBoxes.GetItemText(b.m_treeBoxes.GetSelectedItem()).str()), "001 Scans");
  });
}

TEST_F(WindowPages, AfterADownloadTheDeleteAsksNothingAndDoesNotLockAgain) {
  UseProfile(PagesProfile(2));
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    // The download locked the document.
    CSHLIBException e;
    // Takes the lock through the back end, as a download would have done. This is the one lock
    // request the count below allows.
    ASSERT_TRUE(g_pBackEnd->LockDocument(42, 0, &e));
    // No message box is expected in this test, so a question asked here would go unanswered by the
    // script.
    b.SendMessage(WM_BOX_DELETE_AFTER_TRANSFER, 0, 0);
    AwaitWorker(b);
    EXPECT_EQ(Named("boxnwLockDoc").size(), 1u);
    EXPECT_EQ(Named("boxnwDeleteDoc").size(), 1u);
    for (const auto& i : au::TreeItems(d.Control(4004))) EXPECT_NE(i.text, u"Report");
  });
}

TEST_F(WindowPages, ADocumentChangedSinceItWasListedIsNotDeleted) {
  UseProfile(PagesProfile(2));
  ui_.ExpectMessageBox(u"Do you want to delete the selected document on the device?", IDYES);
  ui_.ExpectMessageBox(u"The document could not be deleted.\n", IDOK);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    // Deleting compares the creation time.
    service_->SetChanges(R"([{"box": 1, "document": 42, "created": 1650009999}])");
    b.SendMessage(WM_COMMAND, 32791);
    // The comparison comes before the delete request, so the device is never asked to delete the
    // changed document.
    EXPECT_EQ(Named("boxnwDeleteDoc").size(), 0u);
    bool listed = false;
    for (const auto& i : au::TreeItems(d.Control(4004))) listed = listed || i.text == u"Report";
    EXPECT_TRUE(listed);
  });
}

TEST_F(WindowPages, ADocumentRowOfABoxIsDeletedAndTheBoxListedAgain) {
  UseProfile(PagesProfile(2));
  ui_.ExpectMessageBox(u"Do you want to delete the selected document on the device?", IDYES);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    b.SendMessage(WM_COMMAND, 32820);
    // The listing count before the deletion, so that the one extra request afterwards is the box
    // being listed again.
    const std::size_t lists = Named("boxnwGetFolderDocList").size();
    ui_.ExpectPopupMenu(0u);
    d.RightClickItem(4005, 1);  // "Report"
    d.Click(4007);
    AwaitWorker(b);
    const auto deleted = Named("boxnwDeleteDoc");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_NE(deleted[0].query.find("DID=D0000042"), std::string::npos);
    EXPECT_EQ(Named("boxnwGetFolderDocList").size(), lists + 1);
    const auto rows = d.Rows(4005);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], u"Invoices");
    const auto items = au::TreeItems(tree);
    // The tree has to lose the document along with the list, while the folder beside it stays.
    EXPECT_EQ(Find(items, u"Report"), nullptr);
    EXPECT_NE(Find(items, u"Invoices"), nullptr);
  });
}

TEST_F(WindowPages, DeletingAFoldersOnlyDocumentLeavesTheFolderCollapsedAndChildless) {
  UseProfile(PagesProfile(1));
  ui_.ExpectMessageBox(u"Do you want to delete the selected document on the device?", IDYES);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tree = d.Control(4004);
    au::ClickTreeItem(tree, ItemNamed(tree, u"001 Scans"));
    AwaitWorker(b);
    b.SendMessage(WM_COMMAND, 32820);
    Click(b, tree, u"Invoices");
    AwaitWorker(b);
    // "Invoice" is the document inside the folder "Invoices"; the names differ by one letter, so
    // lookups have to match the whole text.
    Click(b, tree, u"Invoice");
    AwaitWorker(b);
    b.SendMessage(WM_COMMAND, 32791);
    AwaitWorker(b);
    EXPECT_EQ(Named("boxnwDeleteDoc").size(), 1u);
    const auto items = au::TreeItems(tree);
    const au::TreeItem* folder = Find(items, u"Invoices");
    ASSERT_NE(folder, nullptr);
    // With its only document gone the folder must not keep an expand button or stay open, and the
    // selection moves up to it.
    EXPECT_EQ(folder->children, 0);
    EXPECT_FALSE(folder->state & TVIS_EXPANDED);
    EXPECT_TRUE(folder->state & TVIS_SELECTED);
    EXPECT_EQ(Find(items, u"Invoice"), nullptr);
  });
}

TEST_F(WindowPages, ElevenHundredPagesGoInOnePost) {
  UseProfile(PagesProfile(1101));
  ui_.ExpectMessageBox(u"Do you want to delete the selected pages on the device?", IDYES);
  WithBrowser([&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    OpenReport(b, d, true);
    ASSERT_EQ(d.Rows(4005).size(), 1101u);
    // Selects 1100 of the 1101 rows directly. One page is left out on purpose, as choosing all of
    // them would delete the whole document instead.
    for (int i = 0; i < 1100; ++i) b.m_listDocuments.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    // Setting item states involves no click, so the two flags that make the command act on the
    // chosen rows are set by hand.
    g_bListFocus = 1;
    b.m_bChooseFromList = 1;
    b.SendMessage(WM_COMMAND, 32791);
    AwaitWorker(b, 180);
    const auto posts = Named("boxnwDeletePages");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find("TNP=1100&PNO=1,2,"), std::string::npos);
    // Together with the check above this covers both ends of the number list, so a request cut
    // short or split would fail.
    EXPECT_NE(posts[0].body.find(",1099,1100"), std::string::npos);
    ASSERT_EQ(d.Rows(4005).size(), 1u);
    EXPECT_EQ(d.Rows(4005)[0][0], u"Page 1101");
  });
}

// DeleteCacheBitmaps: an empty name, no files, several files (other kinds kept), a missing folder.
TEST_F(WindowPages, CacheBitmapsOfTheTemporaryFolderAreDeleted) {
  const std::string folder = "C:\\Users\\tester\\AppData\\Local\\Temp\\cache";
  CreateDirectoryW(plat::FromUtf8(folder).c_str(), nullptr);
  EXPECT_FALSE(CSHLIBSharedLibrary::DeleteCacheBitmaps(""));
  // The folder exists but holds no files yet: finding nothing to delete counts as success.
  EXPECT_TRUE(CSHLIBSharedLibrary::DeleteCacheBitmaps(folder));
  for (const char* name : {"Dummy1.bmp", "Dummy2.bmp", "keep.txt"}) {
    HANDLE h =
        CreateFileW(plat::FromUtf8(folder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The files are opened without sharing, so a handle left open would keep them from being
    // deleted.
    CloseHandle(h);
  }
  EXPECT_TRUE(CSHLIBSharedLibrary::DeleteCacheBitmaps(folder));
  EXPECT_EQ(GetFileAttributesW(plat::FromUtf8(folder + "\\Dummy1.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(plat::FromUtf8(folder + "\\Dummy2.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(plat::FromUtf8(folder + "\\keep.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  // A folder that does not exist is a failure, unlike one that is merely empty.
  EXPECT_FALSE(CSHLIBSharedLibrary::DeleteCacheBitmaps(folder + "\\missing"));
}

}  // namespace
