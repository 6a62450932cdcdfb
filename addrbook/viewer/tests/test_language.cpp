// The viewer's messages with the shipped language library, a missing text and no library.
#include <gtest/gtest.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include "language.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

class Language : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"1252");
  }
  // Problems the automation reports become failures of the running test.
  ui::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST_F(Language, MessageShowsTheLibraryTextsAndMarksTheBoxOpen) {
  mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  int open_while_shown = -1;
  abviewer::BoxOpenFlag box_open{0};
  // The handler runs while the box is up, the one moment the flag can be seen at 1; it must be
  // back at 0 after the call. The IDYES returned here becomes the function's result.
  session_.ExpectMessageBox(u"", [&](HWND) {
    open_while_shown = box_open;
    return IDYES;
  });
  EXPECT_EQ(IDYES, abviewer::ShowLanguageMessage(nullptr, 60, 58, MB_YESNO | MB_ICONQUESTION, &box_open));
  EXPECT_EQ(1, open_while_shown);
  EXPECT_EQ(0, box_open);
  auto boxes = session_.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Device Address Book", boxes[0].text);
  EXPECT_EQ(u"Address Book Viewer", boxes[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), boxes[0].flags);
}

// Text 65000 is not in the library. The failure is told in a box with a fixed caption; then the
// requested box still appears, without text but with its caption from text 58, and its button is
// the result.
TEST_F(Language, MissingTextShowsTheFixedMessageThenAnEmptyBox) {
  mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  session_.ExpectMessageBox(u"Failed to load the string from the Language Dll", IDOK);
  session_.ExpectMessageBox(u"", IDOK);
  EXPECT_EQ(IDOK, abviewer::ShowLanguageMessage(nullptr, 65000, 58, MB_ICONERROR));
  auto boxes = session_.MessageBoxes();
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(u"Korvath Norv AddressBook", boxes[0].caption);
  EXPECT_EQ(u"", boxes[1].text);
  EXPECT_EQ(u"Address Book Viewer", boxes[1].caption);
}

// No library is installed here, so no second box follows, and the result is 0, a value no message
// box button has.
TEST_F(Language, WithoutTheLibraryOneFixedMessageAndZero) {
  session_.ExpectMessageBox(u"Unable to load Language dll", IDOK);
  EXPECT_EQ(0, abviewer::ShowLanguageMessage(nullptr, 60, 58, MB_ICONERROR));
  auto boxes = session_.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Korvath Norv AddressBook", boxes[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), boxes[0].flags);
}

}  // namespace
