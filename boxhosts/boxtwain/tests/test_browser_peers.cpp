// The shipped source running the shipped browser against the simulated device: the application
// enables the source, the browser opens in scanner mode, and what the user does there decides
// what the application hears.
#include "source_fixture.h"
#include "twainapp/twainapp.h"
#include "window_fixture.h"

namespace {

using plat::testing::TakeTwainSourceMessages;
using plat::testing::TwainSourceMessage;
namespace au = plat::automation;

constexpr const char16_t* kSourceFolder = u"C:\\Windows\\twain_32\\ZKkvscan";

class TwainBrowser : public boxtest::WindowTest {};

TEST_F(TwainBrowser, ClosingTheBrowserCancelsTheEnableAndAsksForTheClose) {
  StartDevice();
  mfptest::InstallLibrary("boxtwain", kSourceFolder, u"boxtwain.ds");
  mfptest::InstallLibrary("boxbrowse", kSourceFolder, u"boxbrowse.dll");
  mfptest::InstallLibrary("boxlang", kSourceFolder);
  SeedChosenDevice();
  SeedLastSelected();
  TakeTwainSourceMessages();

  twainapp::Application app;
  ASSERT_TRUE(app.OpenManager());
  ASSERT_EQ(app.OpenSource("Box Scanner Source"), TWRC_SUCCESS);
  ASSERT_EQ(app.SetOneValue(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
  au::Session ui(Fail);
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    char16_t title[100] = {};
    GetWindowTextW(d.hwnd(), title, 100);
    EXPECT_EQ(std::u16string(title), u"Box Browser (Scanner)");
    d.Click(4020);
  });
  EXPECT_EQ(app.Enable(), TWRC_CANCEL);
  EXPECT_EQ(app.Condition(), 0);  // a cancel is no failure: no status asked
  EXPECT_EQ(app.AskStatus(), TWCC_OPERATIONERROR);
  EXPECT_EQ(app.RunEvents(3000), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
  EXPECT_EQ(TakeTwainSourceMessages(),
            (std::vector<TwainSourceMessage>{{app.source().Id, app.identity().Id, MSG_CLOSEDSREQ}}));
  // A second enable is possible: the source is back in state 4.
  TW_USERINTERFACE none{};
  EXPECT_EQ(app.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &none), TWRC_FAILURE);
  EXPECT_EQ(app.Condition(), TWCC_SEQERROR);
  EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
}

}  // namespace
