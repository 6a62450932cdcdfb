// The shipped source "boxtwain.ds" beside the shipped browser and language library, loaded by
// the built-in source manager for the test application, as a scanning program would.
#include <filesystem>
#include <fstream>

#include <win/libloaderapi.h>

#include "source_fixture.h"
#include "twainapp/twainapp.h"

namespace {

using namespace twaintest;
using plat::testing::TakeTwainSourceMessages;
using plat::testing::TwainSourceMessage;

// The source, the browser and the language library go into this one folder. The tests below show
// that the source accepts the other two from nowhere else.
constexpr const char16_t* kSourceFolder = u"C:\\Windows\\twain_32\\ZKkvscan";
constexpr const char* kProduct = "Box Scanner Source";

// The browser's file name stays boxbrowse.dll whichever library is passed, so a test can put a
// different library in the place where the source looks for it.
void InstallSource(const std::string& browser = "boxbrowse") {
  mfptest::InstallLibrary("boxtwain", kSourceFolder, u"boxtwain.ds");
  mfptest::InstallLibrary(browser, kSourceFolder, u"boxbrowse.dll");
  mfptest::InstallLibrary("boxlang", kSourceFolder);
}

// Builds on the bare test root rather than SourceTest, since these tests reach the source through
// the manager, as an application does.
class TwainDeliverable : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // Empties the manager's message record, so that a test comparing the whole record sees only
    // its own messages.
    TakeTwainSourceMessages();
  }
};

// Walks through a complete session: open the manager, list, open the source, negotiate, enable,
// disable, close the source, close the manager. Each closing step undoes the matching opening one,
// and the order cannot be swapped.
TEST_F(TwainDeliverable, TheManagerListsOpensAndClosesTheSource) {
  InstallSource();
  // A file of the manager's name on the search path is not what the programs get.
  mfptest::InstallLibrary("boxbrowse_standin", kSystem, u"TWAIN_32.DLL");
  twainapp::Application app;
  ASSERT_TRUE(app.OpenManager());
  const std::vector<TW_IDENTITY> sources = app.Sources();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_STREQ(sources[0].ProductName, kProduct);
  EXPECT_STREQ(sources[0].Manufacturer, "Box Tools");
  EXPECT_EQ(+sources[0].ProtocolMinor, 9);

  ASSERT_EQ(app.OpenSource(kProduct), TWRC_SUCCESS) << app.Condition();
  // The two ids must differ, because the message record checked below tells sender and receiver
  // apart by them.
  EXPECT_NE(app.source().Id, 0u);
  EXPECT_NE(app.source().Id, app.identity().Id);
  twainapp::CapReply reply;
  ASSERT_EQ(app.Capability(MSG_GET, ICAP_XFERMECH, &reply), TWRC_SUCCESS);
  EXPECT_EQ(reply.container, TWON_ENUMERATION);
  EXPECT_EQ(reply.items, (std::vector<double>{0, 2, 1}));
  TW_UINT16 answered = 0;
  ASSERT_EQ(app.Capability(MSG_GETCURRENT, ICAP_BITDEPTH, &reply, &answered), TWRC_SUCCESS);
  EXPECT_EQ(answered, 0x9002);
  EXPECT_EQ(app.SetOneValue(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
  EXPECT_EQ(app.SetOneValue(ICAP_XFERMECH, TWTY_UINT16, 3), TWRC_FAILURE);
  EXPECT_EQ(app.Condition(), TWCC_BADVALUE);

  // Enabled for its settings only, the source says the application may close it.
  ASSERT_EQ(app.EnableUiOnly(), TWRC_SUCCESS);
  EXPECT_EQ(app.RunEvents(2000), std::vector<TW_UINT16>{MSG_CLOSEDSOK});
  EXPECT_EQ(TakeTwainSourceMessages(),
            (std::vector<TwainSourceMessage>{{app.source().Id, app.identity().Id, MSG_CLOSEDSOK}}));
  // The message only tells the application that it may close. The source remains enabled until the
  // application disables it, and that has to happen before the close.
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
  EXPECT_EQ(app.CloseManager(), TWRC_SUCCESS);
}

// A source that cannot load is neither listed nor reported as broken. The application sees an
// empty list, and an open by name fails as if no such source existed.
TEST_F(TwainDeliverable, ABrowserWithoutTheNineCallsKeepsTheSourceFromLoading) {
  InstallSource("boxbrowse_standin");
  twainapp::Application app;
  ASSERT_TRUE(app.OpenManager());
  EXPECT_TRUE(app.Sources().empty());
  EXPECT_EQ(app.OpenSource(kProduct), TWRC_FAILURE);
  EXPECT_EQ(app.Condition(), TWCC_NODS);
}

// The right browser in the wrong folder has the same result as a wrong browser in the right one.
TEST_F(TwainDeliverable, TheBrowserComesFromTheSourcesOwnFolderOnly) {
  mfptest::InstallLibrary("boxtwain", kSourceFolder, u"boxtwain.ds");
  mfptest::InstallLibrary("boxlang", kSourceFolder);
  mfptest::InstallLibrary("boxbrowse", kSystem);  // on the search path only
  twainapp::Application app;
  ASSERT_TRUE(app.OpenManager());
  EXPECT_TRUE(app.Sources().empty());
  EXPECT_EQ(app.OpenSource(kProduct), TWRC_FAILURE);
  EXPECT_EQ(app.Condition(), TWCC_NODS);
}

// Unlike a missing browser, a missing language library does not keep the source from loading. The
// user gets a message box, and the source is still listed.
TEST_F(TwainDeliverable, TheSourceTakesTheLanguageLibraryFromItsOwnFolderOnly) {
  mfptest::InstallLibrary("boxtwain", kSourceFolder, u"boxtwain.ds");
  mfptest::InstallLibrary("boxbrowse", kSourceFolder, u"boxbrowse.dll");
  mfptest::InstallLibrary("boxlang", kSystem);  // on the search path, not beside the source
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  // This has to be set up before the manager loads the source, because the message box appears
  // during loading and needs an answer for the test to go on.
  ui.ExpectMessageBox(u"Loading boxlang.dll is failed", IDOK);
  twainapp::Application app;
  ASSERT_TRUE(app.OpenManager());
  const std::vector<TW_IDENTITY> sources = app.Sources();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_STREQ(sources[0].ProductName, "");
  EXPECT_STREQ(sources[0].Version.Info, "Version number");
}

// A second process: opens the source and holds it until told to end.
MFPTEST_CHILD(hold_source) {
  twainapp::Application app;
  // On failure the file the parent waits for is never written, so the parent's wait runs out.
  if (!app.OpenManager() || app.OpenSource(kProduct) != TWRC_SUCCESS) return 3;
  // Written only once the source is open, so the file's existence tells the parent that the source
  // is now held.
  std::ofstream(args.at(0)) << "open";
  while (!std::filesystem::exists(args.at(1))) Sleep(20);
  app.CloseSource();
  return 0;
}

bool WaitForFile(const std::filesystem::path& p) {
  // Gives up after 1500 waits of 20 ms, about 30 seconds.
  for (int i = 0; i < 1500 && !std::filesystem::exists(p); ++i) Sleep(20);
  return std::filesystem::exists(p);
}

// While a child process holds the source, an open from this process fails with TWCC_NODS. The
// first round ends the child normally. The second kills it before it can close the source, so the
// hold must disappear with the process itself.
TEST_F(TwainDeliverable, OneProcessAtATime) {
  InstallSource();
  for (bool kill : {false, true}) {
    // Each round has its own file names, because the files of the first round are still there and
    // would satisfy the second round's waits at once.
    const std::filesystem::path open = root() / (kill ? "open2" : "open1"), release = root() / (kill ? "end2" : "end1");
    mfptest::Child child("hold_source", {open.string(), release.string()});
    ASSERT_TRUE(WaitForFile(open));
    {
      twainapp::Application app;
      ASSERT_TRUE(app.OpenManager());
      EXPECT_EQ(app.OpenSource(kProduct), TWRC_FAILURE);
      EXPECT_EQ(app.Condition(), TWCC_NODS);
    }
    if (kill) {
      child.Kill();
    } else {
      std::ofstream(release) << "end";
      // Waiting for the exit ensures the child has let go of the source before the open below.
      EXPECT_EQ(child.Wait().exit_code, 0);
    }
    twainapp::Application app;
    ASSERT_TRUE(app.OpenManager());
    EXPECT_EQ(app.OpenSource(kProduct), TWRC_SUCCESS) << (kill ? "after kill -9" : "after the end");
    EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
  }
}

}  // namespace

namespace {

// Covers the requests the manager answers itself. The first part needs an empty source folder, so
// the source is installed only halfway through.
TEST_F(TwainDeliverable, TheManagersOwnRefusals) {
  twainapp::Application app;
  ASSERT_TRUE(app.OpenManager());
  EXPECT_TRUE(app.Sources().empty());
  HMODULE manager = LoadLibraryW(u"TWAIN_32.DLL");
  // The raw entry point allows requests with made-up identities.
  auto entry = reinterpret_cast<DSMENTRYPROC>(GetProcAddress(manager, "DSM_Entry"));
  ASSERT_NE(entry, nullptr);
  TW_IDENTITY id{};
  TW_STATUS status{};
  EXPECT_EQ(entry(&app.identity(), nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id), TWRC_FAILURE);
  // With no destination the status is the manager's own, and it gives the reason for the failure
  // just before it.
  entry(&app.identity(), nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
  EXPECT_EQ(+status.ConditionCode, TWCC_NODS);
  // A source that is not open.
  TW_IDENTITY nobody{};
  nobody.Id = 999;
  EXPECT_EQ(entry(&app.identity(), &nobody, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
  entry(&app.identity(), nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
  EXPECT_EQ(+status.ConditionCode, TWCC_BADDEST);
  // An application the manager does not know.
  TW_IDENTITY stranger{};
  stranger.Id = 555;
  EXPECT_EQ(entry(&stranger, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_FAILURE);

  InstallSource();
  // The manager was opened before the source was installed and must find it all the same.
  ASSERT_EQ(app.OpenSource(kProduct), TWRC_SUCCESS);
  EXPECT_EQ(app.CloseManager(), TWRC_FAILURE);  // a source is still open
  EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
  EXPECT_EQ(app.CloseManager(), TWRC_SUCCESS);
  FreeLibrary(manager);
}

}  // namespace
