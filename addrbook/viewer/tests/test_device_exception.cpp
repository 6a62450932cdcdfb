// Device Setting whose device choice ends by an exception: the viewer shows itself again,
// says so with the shipped language library's text and closes, its libraries freed.
// The manager here is a test double (the one road that needs it: the shipped manager has no
// way to fail so); the viewer and its language library are the shipped ones.
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

class ChoiceFailure : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    mfptest::InstallLibrary("abmanager_throwing", u"C:\\Windows\\System32", u"abmanager.dll");
  }
};

TEST_F(ChoiceFailure, AnExceptionOfTheDeviceChoiceShowsTheViewerSaysSoAndClosesIt) {
  HWND viewer = nullptr;
  bool visible_at_box = false, visible_after = true, manager_loaded_after = true;
  session_.ExpectMessageBox(u"The device could not be chosen. The address book viewer closes.", [&](HWND) {
    visible_at_box = ui::IsVisible(viewer);
    return IDOK;
  });
  session_.ExpectDialog(kMainWindow, [&](ui::DialogDriver& d) {
    viewer = d.hwnd();
    ui::ChooseMenuCommand(d.hwnd(), 32795);
    visible_after = ui::IsVisible(d.hwnd());
    manager_loaded_after = GetModuleHandleW(u"abmanager.dll") != nullptr;
    if (visible_after) ui::Close(d.hwnd());  // so that a viewer left open does not hang the test
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(0u, session_.PendingExpectations());
  EXPECT_TRUE(visible_at_box) << "the window is shown again before the message";
  EXPECT_FALSE(visible_after) << "the viewer closed after the message";
  EXPECT_FALSE(manager_loaded_after);
  const auto boxes = session_.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Address Book Viewer", boxes[0].caption);
  EXPECT_EQ(viewer, boxes[0].owner);
  // Closing went through the window's own close: its published key is gone.
  EXPECT_FALSE(UserText("SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\AddressBook", "CLSID").has_value());
}

}  // namespace
