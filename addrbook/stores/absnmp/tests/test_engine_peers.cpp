// CreateEngineAB as the manager calls it: "absnmp.dll" loaded by name, the progress dialog
// on the calling thread, the worker behind it, a person pressing Cancel.
#include <atomic>
#include <thread>

#include "engine_fixture.h"
#include "mfptest/libraries.h"
#include "plat/testing/automation.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/synchapi.h"
#include "win/winuser.h"

using namespace enginetest;

namespace {

using CreateEngineFn = std::int32_t (*)(const char*);

class AbsnmpEngine : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    mfptest::InstallLibrary("absnmp", u"C:\\Windows\\System32");
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    EngineTest::TearDown();
  }
  CreateEngineFn Load() {
    module_ = LoadLibraryW(u"absnmp.dll");
    if (!module_) return nullptr;
    return reinterpret_cast<CreateEngineFn>(GetProcAddress(module_, "CreateEngineAB"));
  }
  HMODULE module_ = nullptr;
};

// Waits (bounded) for the progress dialog to open and returns it.
HWND WaitForProgressDialog() {
  for (int i = 0; i < 500; ++i) {
    if (HWND d = plat::automation::FindDialog(101)) return d;
    Sleep(10);
  }
  return nullptr;
}

// Joins a thread that may still send messages to this thread's windows.
void JoinWhilePumping(std::thread& t, const std::atomic<bool>& done) {
  while (!done.load()) {
    MSG m{};
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(5);
  }
  t.join();
}

// The contact count answers after two seconds (within the time-out), which keeps the dialog
// open while a watcher reads it.
TEST_F(AbsnmpEngine, FetchBehindTheProgressDialogGivesTheFilesAndShowsTheLanguageTexts) {
  mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  SetValue(u"TimeOut", 1000);
  mfpdevice::FaultOptions o;
  o.listen = {"127.0.0.9:161"};
  o.mode = "late-cell";
  o.delay_ms = 2000;
  o.late_cell = ab::kContactCount;
  o.late_count = 1;
  o.dir = Host("peers/fault");
  mfpdevice::FaultResponder responder(FamilyProfile(), o);
  CreateEngineFn create = Load();
  ASSERT_NE(nullptr, create);
  std::u16string title, message, cancel;
  bool visible = false;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    if (HWND d = WaitForProgressDialog()) {
      plat::automation::DialogDriver driver(d);
      title = plat::automation::ReadText(d);
      message = driver.Text(1001);
      cancel = driver.Text(IDCANCEL);
      visible = plat::automation::IsVisible(d);
    }
    done = true;
  });
  EXPECT_EQ(absnmp::kFamilyDevice, create("127.0.0.9"));
  JoinWhilePumping(watcher, done);
  EXPECT_EQ(u"Downloading.....", title);
  EXPECT_EQ(u"Downloading contacts from MFP..... \n\n Please Wait", message);
  EXPECT_EQ(u"Cancel", cancel);
  EXPECT_TRUE(visible);
  EXPECT_EQ(std::optional<std::string>(kFamilyContacts), Read(ContactFile()));
  EXPECT_EQ(std::optional<std::string>(kFamilyGroups), Read(GroupFile()));
  EXPECT_EQ(nullptr, plat::automation::FindDialog(101));  // destroyed before the return
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(AbsnmpEngine, WithoutTheLanguageLibraryTheDialogSaysSoAndKeepsItsOwnTexts) {
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectMessageBox(u"Unable to load Language dll", IDOK);
  CreateEngineFn create = Load();
  ASSERT_NE(nullptr, create);
  EXPECT_EQ(absnmp::kBadAddress, create("123456789012345678901234567890"));
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Korvath Norv AddressBook", boxes[0].caption);
  EXPECT_EQ(MB_ICONERROR, boxes[0].flags & MB_ICONMASK);
}

// Cancel pressed while the walk waits on a late cell of row 3: rows 1 and 2 are kept, the
// rest of both files is written empty, and the result is -107. A second call meanwhile is
// refused without touching the running fetch.
TEST_F(AbsnmpEngine, CancelMidWalkGivesIncompleteWithThePartialFiles) {
  mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  SetValue(u"TimeOut", 300);
  SetValue(u"Retry", 5);
  mfpdevice::FaultOptions o;
  o.listen = {"127.0.0.9:161"};
  o.mode = "late-cell";
  o.delay_ms = 5000;
  o.late_cell = ab::ContactCell(3, 3);
  o.late_count = 100;
  o.dir = Host("peers/fault");
  mfpdevice::FaultResponder responder(FamilyProfile(), o);
  CreateEngineFn create = Load();
  ASSERT_NE(nullptr, create);
  std::atomic<std::int32_t> second{0};
  LRESULT range_high = -1;
  std::atomic<bool> done{false};
  std::thread person([&] {
    struct Done {
      std::atomic<bool>& d;
      ~Done() { d = true; }
    } mark{done};
    HWND d = WaitForProgressDialog();
    if (!d) return;
    // The dialog can be found before its controls are made: the bar is looked up each time.
    HWND bar = nullptr;
    for (int i = 0; i < 1000 && !((bar = GetDlgItem(d, 1000)) && SendMessageW(bar, PBM_GETPOS, 0, 0) >= 2); ++i)
      Sleep(10);
    range_high = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
    second = create("127.0.0.9");
    plat::automation::DialogDriver(d).Cancel();
  });
  EXPECT_EQ(absnmp::kIncomplete, create("127.0.0.9"));
  JoinWhilePumping(person, done);
  EXPECT_EQ(absnmp::kNoResources, second.load());
  EXPECT_EQ(6, range_high);
  std::string contacts(kFamilyContacts);
  std::size_t two_lines = contacts.find('\n', contacts.find('\n') + 1) + 1;
  EXPECT_EQ(std::optional<std::string>(contacts.substr(0, two_lines) + EmptyContactLine()), Read(ContactFile()));
  EXPECT_EQ(std::optional<std::string>(EmptyGroupLine() + EmptyGroupLine() + EmptyGroupLine()), Read(GroupFile()));
  // One try of the late cell, then the cancel flag stopped the repetitions.
  int asked = 0;
  for (const auto& r : responder.Requests()) asked += r == "get " + ab::ContactCell(3, 3);
  EXPECT_EQ(1, asked);
}

// A quit message that arrives while the engine pumps is still there for the caller's loop.
TEST_F(AbsnmpEngine, QuitMessageTakenByThePumpIsPostedAgain) {
  mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  CreateEngineFn create = Load();
  ASSERT_NE(nullptr, create);
  PostQuitMessage(7);
  EXPECT_EQ(absnmp::kCountTimedOut, create("127.0.0.7"));  // nothing answers there
  MSG m{};
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_QUIT), m.message);
  EXPECT_EQ(7u, m.wParam);
}

}  // namespace

namespace {

// A log that cannot be opened is given up while the library stays loaded; a fresh load
// tries again.
TEST_F(AbsnmpEngine, LogThatCannotBeOpenedIsGivenUpUntilTheLibraryIsLoadedAgain) {
  mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  std::filesystem::remove_all(Host("drive_c/Users/tester/abviewer"));
  CreateEngineFn create = Load();
  ASSERT_NE(nullptr, create);
  EXPECT_EQ(absnmp::kCountTimedOut, create("127.0.0.7"));  // one failed GET, not logged
  std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
  EXPECT_EQ(absnmp::kCountTimedOut, create("127.0.0.7"));
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
  FreeLibrary(module_);
  create = Load();
  ASSERT_NE(nullptr, create);
  EXPECT_EQ(absnmp::kCountTimedOut, create("127.0.0.7"));
  auto lines = LogLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos,
            lines[0].find(" \tsnmp.get \t" + std::string(ab::kContactCount) + " \tError Code:-5 \r"));
}

}  // namespace
