// The shipped library loaded by name with its language library: a document's pages chosen and
// handed to the scanner source through the exports, and pages deleted in the stand-alone browser.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tree_fixture.h"
#include "window_fixture.h"

namespace {

using namespace boxtest;

// Both tests drive the real window in a script, then check what came out of it: the exports in
// one, the requests seen by the device in the other.
class ShippedPages : public WindowTest {
 protected:
  // The thumbnail, both libraries and the stored device choice have to be in place before a test
  // calls Run.
  void SetUp() override {
    WindowTest::SetUp();
    StartDevice(PagesProfile(3, {1, 4, 1}));
    std::filesystem::create_directories(service_->dir() / "files" / "thumbs");
    std::ofstream(service_->dir() / "files" / "thumbs" / "42.jpg", std::ios::binary)
        << boxservice::JpegQuadrants(80, 60, 444);
    Install();
    mfptest::InstallLibrary("boxlang", u"C:\\Windows\\twain_32\\ZKkvscan");
    SeedChosenDevice();
    SeedLastSelected("Thumbnail", 1);
  }
  // Box 1 opened and the pages of "Report" listed.
  static void OpenReport(au::DialogDriver& d) {
    // Each click starts loading, and the next step needs its result: "Report" is not in the tree
    // until the box has loaded.
    HWND w = d.hwnd(), tree = d.Control(4004);
    ClickItem(tree, u"001 Scans");
    AwaitLoaded(w);
    ClickItem(tree, u"Report");
    AwaitLoaded(w);
  }
  // Rows chosen with Ctrl held, then a right click on the first (its menu closed unused).
  static void ChooseRows(au::Session& ui, au::DialogDriver& d, const std::vector<int>& rows) {
    // The first row is clicked without Ctrl, which drops any earlier selection; the others are
    // added to it. For rows 0 and 2 that leaves exactly those two chosen.
    for (std::size_t i = 0; i < rows.size(); ++i) d.Choose(4005, rows[i], i ? MK_CONTROL : 0);
    ui.ExpectPopupMenu(0u);
    d.RightClickItem(4005, rows[0]);
  }
  template <class F>
  F Export(int ordinal) {
    // GetProcAddress takes an ordinal in place of the name pointer, provided that it fits in the
    // low 16 bits.
    return reinterpret_cast<F>(GetProcAddress(library_, reinterpret_cast<const char*>(ordinal)));
  }
};

TEST_F(ShippedPages, ChosenPagesReachTheScannerSourceThroughTheExportsAfterTheLock) {
  au::Session ui(Fail);
  // The question comes up while the dialog is open, so it is announced before the dialog's script;
  // answering IDYES lets the transfer go on.
  ui.ExpectMessageBox(u"after the transfer?", [](HWND box) {
    au::SavePicture(box, PicturePath("question-31.png"));
    return IDYES;
  });
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    OpenReport(d);
    EXPECT_EQ(d.Rows(4005).size(), 3u);
    au::SavePicture(d.hwnd(), PicturePath("pages-icons.png"));
    d.ChooseMenu(32820);
    AwaitLoaded(d.hwnd());
    EXPECT_EQ(d.ItemText(4005, 1, 3), u"Colour");
    au::SavePicture(d.hwnd(), PicturePath("pages-report.png"));
    ChooseRows(ui, d, {0, 2});
    d.Click(4006);
  });
  EXPECT_EQ(Run(1), 6u);
  auto selected = Export<SelectedPageNode* (*)()>(5);
  auto total = Export<DWORD (*)()>(6);
  ASSERT_TRUE(selected && total);
  EXPECT_EQ(total(), 2u);
  std::vector<std::uint32_t> pages;
  // The list ends with a null next pointer. Each node repeats the number of the page that it
  // points to, and both must agree.
  for (SelectedPageNode* n = selected(); n; n = n->next) {
    pages.push_back(n->pageNumber);
    EXPECT_EQ(n->documentId, 42u);
    EXPECT_EQ(n->page->pageNumber, n->pageNumber);
  }
  // Rows count from 0 and pages from 1, so rows 0 and 2 are pages 1 and 3, in that order.
  EXPECT_EQ(pages, (std::vector<std::uint32_t>{1, 3}));
  int locks = 0;
  // Two pages of one document are chosen, but the document must be locked once and not once per
  // page.
  for (const auto& r : Requests()) locks += r.Operation() == "boxnwLockDoc";
  EXPECT_EQ(locks, 1);
}

TEST_F(ShippedPages, APageDeletedInTheStandAloneBrowserLeavesTheOthersListed) {
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"Do you want to delete the selected pages on the device?", [](HWND box) {
    au::SavePicture(box, PicturePath("question-30.png"));
    return IDYES;
  });
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    OpenReport(d);
    d.ChooseMenu(32820);
    AwaitLoaded(d.hwnd());
    // Row 1 is page 2, the middle one, so a mix-up of row and page number would delete the wrong
    // page.
    ChooseRows(ui, d, {1});
    d.Click(4007);
    AwaitLoaded(d.hwnd());
    const auto rows = d.Rows(4005);
    // An assertion, since the lines below index both rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], u"Page 1");
    EXPECT_EQ(rows[1][0], u"Page 3");
    d.Click(4020);
  });
  EXPECT_EQ(Run(0), 0u);
  // If no such request was sent, the body stays empty and the search below fails.
  std::string body;
  for (const auto& r : Requests())
    if (r.Operation() == "boxnwDeletePages") body = r.body;
  EXPECT_NE(body.find("TNP=1&PNO=2"), std::string::npos);
}

}  // namespace
