// Opening the viewer through its three exports: the range test, the result-path probe, one
// window per logon, and what the window leaves in the registry.
#include <fstream>

#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// Picks the export a table row is sent through. The three take different argument lists, so the
// loop below needs a switch and not a shared function pointer.
enum class Call { kPlain, kNew, kSuccess };

// With a printer name the accepted maximum runs from 0 to 400 inclusive. The plain and success
// entries answer -1 outside it, while the new entry still answers 1 and just opens no window.
// Without a printer name the plain and success entries skip the range test, so 401 and -1 pass
// there.
TEST_F(ViewerTest, RangeAndProbePerEntry) {
  const struct {
    Call call;
    const char* printer;
    std::int32_t max;
    const char* path;
    std::int32_t result;
    // Kept apart from the result because 1 does not prove that a window opened: the plain entry
    // with "Office", 5 and a missing folder returns 1 and shows nothing.
    bool window;
  } cases[] = {
      {Call::kPlain, "Office", 400, kResultPath, 1, true},
      {Call::kPlain, "Office", 401, kResultPath, -1, false},
      {Call::kPlain, "Office", -1, kResultPath, -1, false},
      {Call::kPlain, "", 401, kResultPath, 1, true},
      {Call::kPlain, "", 5, "C:\\Missing\\FaxData", 1, true},
      {Call::kPlain, "Office", 5, "C:\\Missing\\FaxData", 1, false},
      {Call::kSuccess, "Office", 0, kResultPath, 1, true},
      {Call::kSuccess, "Office", 401, kResultPath, -1, false},
      {Call::kSuccess, "Office", -1, kResultPath, -1, false},
      {Call::kSuccess, "", -1, kResultPath, 1, true},
      {Call::kSuccess, "", 5, "C:\\Missing\\FaxData", 1, false},
      {Call::kNew, "Office", 400, kResultPath, 1, true},
      {Call::kNew, "Office", 401, kResultPath, 1, false},
      {Call::kNew, "Office", -1, kResultPath, 1, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    // Queued before the call, since the window opens and closes inside the export and there is no
    // later moment to attach a handler.
    if (c.window) ExpectWindow();
    std::int32_t r = 0;
    switch (c.call) {
      case Call::kPlain: r = plain_(c.printer, c.max, c.path); break;
      case Call::kNew: r = new_(c.printer, c.max, c.path, 1, 1); break;
      case Call::kSuccess: r = success_(c.printer, c.max, c.path, 1, 1, nullptr); break;
    }
    EXPECT_EQ(c.result, r);
    // Checked per row, so that a window that failed to appear is reported here and its expectation
    // is not used up by the next row.
    EXPECT_EQ(0u, session_.PendingExpectations());
  }
}

TEST_F(ViewerTest, ProbeRemovesAnExistingResultOnlyWhenItRuns) {
  const auto file = Host("drive_c/Users/tester/Fax/FaxData");
  // The temporary stream is destroyed at the end of the statement, so the file is closed before
  // the viewer looks at it.
  std::ofstream(file) << "stale";
  ExpectWindow();
  EXPECT_EQ(1, plain_("", 5, kResultPath));
  EXPECT_TRUE(std::filesystem::exists(file)) << "no printer name: the oldest entry does not probe";
  // Looking from inside the handler shows the file is already gone while the window is open, not
  // merely after it closes. The file is the one the first call left in place, so the two calls
  // cannot be swapped.
  ExpectWindow([&](ui::DialogDriver&) { EXPECT_FALSE(std::filesystem::exists(file)); });
  EXPECT_EQ(1, success_("", 5, kResultPath, 0, 0, nullptr));
}

TEST_F(ViewerTest, SecondCallBringsTheOpenWindowBackAndOpensNothing) {
  HWND seen = nullptr;
  std::int32_t second = 0;
  ExpectWindow([&](ui::DialogDriver& d) {
    seen = d.hwnd();
    // Minimized first, so that the restore done by the second call can be observed.
    ShowWindow(d.hwnd(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(d.hwnd()));
    // Runs while the outer plain_ call is still waiting on its window. No second window is queued:
    // the call has to return 1 by finding the open one.
    second = new_("Office", 3, kResultPath, 1, 1);
    EXPECT_FALSE(IsIconic(d.hwnd())) << "restored";
    EXPECT_EQ(d.hwnd(), GetForegroundWindow());
    EXPECT_EQ(8060, SendMessageW(d.hwnd(), 8060, 0, 0));
  });
  EXPECT_EQ(1, plain_("Office", 3, kResultPath));
  EXPECT_EQ(1, second);
  // The checks in the handler count only if it ran; a null handle here would mean they were all
  // skipped.
  EXPECT_NE(nullptr, seen);
  EXPECT_EQ(0u, session_.PendingExpectations());
}

TEST_F(ViewerTest, FailedCallLeavesTheNameFree) {
  EXPECT_EQ(-1, success_("Office", 401, kResultPath, 1, 1, nullptr));
  ExpectWindow();
  EXPECT_EQ(1, success_("Office", 400, kResultPath, 1, 1, nullptr));
  // The result alone could not tell the cases apart, because a call that finds the name taken also
  // returns 1. Only the used-up expectation shows that a new window opened after the refused 401.
  EXPECT_EQ(0u, session_.PendingExpectations());
}

TEST_F(ViewerTest, WindowPublishesItselfAndCloseStoresTheSortOrder) {
  const std::string published = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\AddressBook";
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "5550000", "")}));  // no first-paint notice
  ExpectWindow([&](ui::DialogDriver& d) {
    // The stored text is compared with its terminating null included.
    EXPECT_EQ(std::string("{314274C6-3A59-48ec-9E6D-98167EB332A2}") + '\0', UserText(published, "CLSID"));
    EXPECT_EQ(std::string("Korvath Norv AddressBook") + '\0', UserText(published, "WndTitle"));
    EXPECT_TRUE(std::filesystem::exists(Host("drive_c/Users/tester/TempSel.dat")));
    EXPECT_TRUE(std::filesystem::exists(Host("drive_c/Users/tester/TempGrpSel.dat")));
    EXPECT_EQ(400u, UserDword("SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility", "FTPContact"));
    EXPECT_EQ(200u, UserDword("SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility", "FTPGroup"));
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_browsing.png");
  });
  EXPECT_EQ(1, plain_("Office", 10, kResultPath));
  // The published values and both selection files last only as long as the window, so the same
  // lookups must now find nothing.
  EXPECT_FALSE(UserText(published, "CLSID"));
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/TempSel.dat")));
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/TempGrpSel.dat")));
  const std::string sort = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\SortOrder";
  // Nothing in the handler sorts the list, so 0 and 1 are what gets stored when the order is left
  // untouched.
  EXPECT_EQ(0u, UserDword(sort, "SortingField"));
  EXPECT_EQ(1u, UserDword(sort, "SortingOrder"));
}

TEST_F(ViewerTest, TreeHoldsTheBooksWithTheirNodes) {
  std::vector<TreeNode> tree;
  // Copied out in the handler because the control no longer exists once the export returns.
  ExpectWindow([&](ui::DialogDriver& d) { tree = Tree(d.Control(3000)); });
  EXPECT_EQ(1, plain_("", 0, ""));
  // Depth, label and number of each node, from top to bottom. The numbers do not follow the tree
  // order: "One-Touch Dial" is 1018 yet stands before 1014. The MAPI, Outlook and
  // directory-results books have no "Groups" node.
  const std::vector<TreeNode> expected = {
      {0, u"Address Book Viewer", 1001},  {1, u"Private Address Book", 1002},  {2, u"Groups", 1008},
      {2, u"All Contacts", 1013},         {1, u"Device Address Book", 1003},   {2, u"Groups", 1009},
      {2, u"One-Touch Dial", 1018},       {1, u"MAPI Address Book", 1004},     {2, u"All Contacts", 1014},
      {1, u"Outlook Address Book", 1005}, {2, u"All Contacts", 1015},          {1, u"Directory Results", 1006},
      {2, u"All Contacts", 1016},         {1, u"Imported Address Book", 1007}, {2, u"Groups", 1012},
      {2, u"All Contacts", 1017},
  };
  EXPECT_EQ(expected, tree);
}

}  // namespace

namespace {

// Escape closes the window only when it was opened for destinations; the close box always.
TEST_F(ViewerTest, EscapeClosesOnlyInSelectionMode) {
  const struct {
    const char* printer;
    bool escape_closes;
  } cases[] = {{"", false}, {"Office", true}};
  for (const auto& c : cases) {
    bool open_after_escape = false;
    session_.ExpectDialog(kMainWindow, [&](ui::DialogDriver& d) {
      ui::PressKey(d.Control(3000), VK_ESCAPE);
      // Visibility is tested as well, so a window that is hidden but not yet destroyed counts as
      // closed.
      open_after_escape = IsWindow(d.hwnd()) && IsWindowVisible(d.hwnd());
      // With an empty printer name Escape leaves the window up, and the export would not return
      // until something else closes it.
      if (open_after_escape) ui::Close(d.hwnd());
    });
    EXPECT_EQ(1, plain_(c.printer, 1, kResultPath));
    EXPECT_EQ(!c.escape_closes, open_after_escape) << c.printer;
    EXPECT_EQ(0u, session_.PendingExpectations());
  }
}

// In selection mode the window starts with empty selection files; when one cannot be made
// (here a folder stands in its place) the window says so and ends before it shows.
TEST_F(ViewerTest, ASelectionFileThatCannotBeMadeEndsTheWindowBeforeItShows) {
  std::filesystem::create_directories(Host("drive_c/Users/tester/TempSel.dat"));
  session_.ExpectMessageBox(u"The address book file cannot be opened.", IDOK);
  // The result is still 1, so a caller cannot learn of this failure from the return value; only
  // the message box tells.
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  EXPECT_EQ(0u, session_.PendingExpectations());
  // Exactly one box: the viewer stops at the first file that fails and does not report again.
  ASSERT_EQ(1u, session_.MessageBoxes().size());
}

}  // namespace
