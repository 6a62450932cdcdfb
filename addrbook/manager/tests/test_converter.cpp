// The address-book file converter (GetConverterSettings): its choices, the command line it
// builds and what happens when no converter can be started.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "converter.h"
#include "plat/codepage.h"
#include "plat/testing/clock.h"
#include "plat/unicode.h"
#include "settings_fixture.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/winuser.h"

namespace {

using namespace settingstest;
using ui::CommonDialog;
using ui::CommonDialogAnswer;

TEST(ConverterCommand, PiecesFollowEachOtherExactly) {
  struct Case {
    abmanager::ConverterChoice choice;
    std::string line;
  } const cases[] = {
      {{"D:\\in\\book.ABC", "D:\\out", "backup", "restore", "HV3320"},
       "java -jar \"C:\\Windows\\System32\\abc.jar\" -i \"D:\\in\\book.ABC\" -t backup -o \"D:\\out\" -T restore -v "
       "HV3320"},
      {{"C:\\a b\\x.csv", "C:\\c\\y.csv", "export", "import", "HV3310J"},
       "java -jar \"C:\\Windows\\System32\\abc.jar\" -i \"C:\\a b\\x.csv\" -t export -o \"C:\\c\\y.csv\" -T import -v "
       "HV3310J"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, abmanager::ConverterCommandLine("C:\\Windows\\System32", c.choice));
  // 1,023 characters fit the converter's buffer; one more is refused, never cut.
  abmanager::ConverterChoice longest{"", "C:\\out", "backup", "restore", "HV3320"};
  const std::size_t rest = abmanager::ConverterCommandLine("C:\\Windows\\System32", longest)->size();
  longest.source = std::string(1023 - rest, 'a');
  EXPECT_EQ(1023u, abmanager::ConverterCommandLine("C:\\Windows\\System32", longest)->size());
  longest.source += 'a';
  EXPECT_FALSE(abmanager::ConverterCommandLine("C:\\Windows\\System32", longest).has_value());
}

TEST(ConverterCommand, BackupFolderIsThePathBeforeTheFileName) {
  EXPECT_EQ("D:\\out", abmanager::BackupFolder("D:\\out\\BACKUP_ADDR070629.tbf", "BACKUP_ADDR070629.tbf"));
  EXPECT_EQ("C:", abmanager::BackupFolder("C:\\b.tbf", "b.tbf"));
  const std::string name = abmanager::ProposedBackupName();
  ASSERT_EQ(21u, name.size());
  EXPECT_EQ(0u, name.rfind("BACKUP_ADDR", 0));
  EXPECT_EQ(".tbf", name.substr(17));
}

class Converter : public SettingsDialogs {
 protected:
  void SetUp() override {
    SettingsDialogs::SetUp();
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    std::filesystem::create_directories(Host("drive_c/in"));
    std::filesystem::create_directories(Host("drive_c/out"));
    std::ofstream(Host("drive_c/in/book.ABC")) << "x";
    std::ofstream(Host("drive_c/in/list.csv")) << "x";
    std::ofstream(Host("drive_c/in/notes.txt")) << "x";
  }
  std::uint8_t Run(std::function<void(ui::DialogDriver&)> script) {
    auto fn = Export<std::uint8_t (*)()>("GetConverterSettings");
    if (!fn) return 99;
    session_.ExpectDialog(1009, script);
    const std::uint8_t r = fn();
    EXPECT_EQ(0u, session_.PendingExpectations());
    return r;
  }
  static void Source(const char16_t* path) {
    ui::ExpectCommonDialog(CommonDialog::kOpenFile, CommonDialogAnswer::File(path));
  }
  static void Destination(const char16_t* path, int filter) {
    CommonDialogAnswer a = CommonDialogAnswer::File(path);
    a.filter_index = filter;
    ui::ExpectCommonDialog(CommonDialog::kSaveFile, a);
  }
  ui::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST_F(Converter, ChoicesAndTheirRefusals) {
  session_.ExpectMessageBox(u"Choose a backup (.abc)", IDOK);
  session_.ExpectMessageBox(u"cannot be converted into a device backup", IDOK);
  const std::uint8_t r = Run([](ui::DialogDriver& d) {
    // The machine types of a code page 1252 system without settings file.
    EXPECT_EQ((std::vector<std::u16string>{u"HV3310-V2", u"HV3310-V1", u"HV3320", u"HV3320EU"}), d.Items(1190));
    EXPECT_EQ((std::vector<int>{0}), d.Selection(1190));
    Source(u"C:\\in\\notes.txt");
    d.Click(1189);
    EXPECT_EQ(u"", d.Text(1186));
    Source(u"C:\\in\\list.csv");
    d.Click(1189);
    EXPECT_EQ(u"C:\\in\\list.csv", d.Text(1186));
    // A CSV source cannot become a device backup.
    Destination(u"C:\\out\\", 1);
    d.Click(1194);
    EXPECT_EQ(u"", d.Text(1193));
    Destination(u"C:\\out\\mine.csv", 2);
    d.Click(1194);
    EXPECT_EQ(u"C:\\out\\mine.csv", d.Text(1193));
    d.Cancel();
  });
  EXPECT_EQ(0, r);
  std::vector<std::u16string> boxes;
  for (auto& b : session_.MessageBoxes()) boxes.push_back(b.text);
  ASSERT_EQ(2u, boxes.size());
  EXPECT_NE(std::u16string::npos, boxes[0].find(u"Choose a backup (.abc)"));
  EXPECT_NE(std::u16string::npos, boxes[1].find(u"cannot be converted into a device backup"));
  // The source dialog's filter and title.
  auto dialogs = ui::CommonDialogs();
  ASSERT_GE(dialogs.size(), 3u);
  EXPECT_EQ(u"Backup files (*.abc)|*.abc|CSV files (*.csv)|*.csv", dialogs[0].filter);
  EXPECT_EQ(u"Address Book Converter", dialogs[0].title);
  EXPECT_EQ(u"csv", dialogs[2].default_ext);
  EXPECT_EQ(u"Device backup files (*.tbf)|*.tbf|CSV files (*.csv)|*.csv", dialogs[2].filter);
}

TEST_F(Converter, BackupDestinationFixesTheProposedName) {
  session_.ExpectMessageBox(u"into the chosen device backup", IDOK);
  const std::u16string proposed = plat::FromAnsi(abmanager::ProposedBackupName());
  Run([&](ui::DialogDriver& d) {
    ui::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const ui::CommonDialogRequest& r) {
      ui::DialogDriver file(r.dialog);
      HWND name = GetDlgItem(r.dialog, edt1);
      EXPECT_TRUE(GetWindowLongPtrW(name, GWL_STYLE) & ES_READONLY);
      EXPECT_EQ(proposed, file.Text(edt1));
      file.Choose(cmb1, 1);
      EXPECT_FALSE(GetWindowLongPtrW(name, GWL_STYLE) & ES_READONLY);
      EXPECT_EQ(u"", file.Text(edt1));
      file.Choose(cmb1, 0);
      EXPECT_EQ(proposed, file.Text(edt1));
      return CommonDialogAnswer::File(u"C:\\out\\");
    });
    d.Click(1194);
    EXPECT_EQ(u"C:\\out\\" + proposed, d.Text(1193));
    // A CSV source after a backup destination is refused.
    Source(u"C:\\in\\list.csv");
    d.Click(1189);
    EXPECT_EQ(u"", d.Text(1186));
    d.Cancel();
  });
  ASSERT_EQ(1u, session_.MessageBoxes().size());
  EXPECT_NE(std::u16string::npos, session_.MessageBoxes()[0].text.find(u"into the chosen device backup"));
}

TEST_F(Converter, OkNeedsBothFilesAndWithoutJavaEndsWithOneAndNoOldLog) {
  plat::SetMachineSetting("JavaHome", u"/nonexistent/jvm");
  std::ofstream(Host("drive_c/Users/tester/abviewer/ErrorLog.log")) << "CONVERSION SUCCESSFUL\n";
  session_.ExpectMessageBox(u"Choose the source file.", IDOK);
  session_.ExpectMessageBox(u"Choose the destination file.", IDOK);
  session_.ExpectMessageBox(u"no Java run time", IDOK);
  const std::uint8_t r = Run([](ui::DialogDriver& d) {
    d.Ok();
    EXPECT_EQ(d.Control(1186), GetFocus());
    Source(u"C:\\in\\book.ABC");
    d.Click(1189);
    d.Ok();
    EXPECT_EQ(d.Control(1193), GetFocus());
    Destination(u"C:\\out\\", 1);
    d.Click(1194);
    d.Ok();
  });
  EXPECT_EQ(1, r);
  // The log of an earlier run is gone: the caller cannot take it for this run's success.
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/abviewer/ErrorLog.log")));
}

TEST_F(Converter, SettingsFileListsTheMachineTypes) {
  SetDwordValue(kSettingsKey, "UseConfigFile", 1);
  struct Case {
    std::string options;
    std::vector<std::u16string> items;
    int selected;
  } const cases[] = {
      {"<HV3310J a=\"1\">1</HV3310J>", {u"HV3310J"}, 0},
      {"<HV-3310_V2.0.0orlater>1</HV-3310_V2.0.0orlater><HV3320EU a=\"1\">1</HV3320EU><HV3320J a=\"1\">1</HV3320J>",
       {u"HV3310-V2", u"HV3320EU", u"HV3320J"},
       1},
      {"<HV3320>0</HV3320>", {u"HV3310-V2", u"HV3310-V1", u"HV3320", u"HV3320EU", u"HV3310J", u"HV3320J"}, 0},
  };
  for (const Case& c : cases) {
    std::ofstream(Host("drive_c/Windows/System32/abviewerset.xml"))
        << "<Settings><ConverterSettings>" << c.options << "</ConverterSettings></Settings>";
    Run([&c](ui::DialogDriver& d) {
      EXPECT_EQ(c.items, d.Items(1190));
      EXPECT_EQ((std::vector<int>{c.selected}), d.Selection(1190));
      d.Cancel();
    });
  }
  std::filesystem::remove(Host("drive_c/Windows/System32/abviewerset.xml"));
  session_.ExpectMessageBox(u"address book file could not be read", IDOK);
  auto fn = Export<std::uint8_t (*)()>("GetConverterSettings");
  EXPECT_EQ(0, fn());
}

}  // namespace

namespace {

// While the converter runs, the progress window (1011) over the converter dialog shows text 444
// and plays its clip: on the test's clock each frame period moves the clip one frame on,
// although the dialog's thread is waiting for the converter.
// Bitmap 1015 stands centred on the source group with its lower edge on the destination
// group's upper edge; its pure green is not drawn.
TEST_F(Converter, ItsPictureStandsAboveTheDestinationGroup) {
  Run([](ui::DialogDriver& d) {
    const plat::Image image = d.Picture();
    const RECT w = ui::ScreenRect(d.hwnd()), source = ui::ScreenRect(d.Control(1198)),
               destination = ui::ScreenRect(d.Control(1199));
    const int centre = (source.left + source.right) / 2 - w.left, bottom = destination.top - w.top;
    const COLORREF arrow = RGB(0x20, 0x50, 0xA0);
    EXPECT_EQ(arrow, image.at(centre, bottom - 4));   // the head
    EXPECT_EQ(arrow, image.at(centre, bottom - 28));  // the shaft
    EXPECT_NE(arrow, image.at(centre, bottom + 2));
    EXPECT_NE(arrow, image.at(centre, bottom - 40));
    int green = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) green += image.at(x, y) == RGB(0, 255, 0);
    EXPECT_EQ(0, green);
    d.Cancel();
  });
}

// A help file that matches but cannot be opened gives text 102.
TEST_F(Converter, HelpThatCannotOpenShowsTheGeneralError) {
  std::filesystem::create_directories(Host("drive_c/Windows/System32/abviewer1.chm"));  // a folder
  session_.ExpectMessageBox(u"An internal error occurred.", IDOK);
  Run([](ui::DialogDriver& d) {
    d.Click(1182);
    d.Cancel();
  });
}

TEST_F(Converter, TheProgressWindowPlaysItsClipWhileTheConverterRuns) {
  // A Java run time that runs until the test lets it end.
  const std::filesystem::path release = Host("release");
  std::filesystem::create_directories(Host("jre/bin"));
  std::ofstream(Host("jre/bin/java")) << "#!/bin/sh\nwhile [ ! -e '" << release.string()
                                      << "' ]; do sleep 0.01; done\n";
  std::filesystem::permissions(Host("jre/bin/java"), std::filesystem::perms::owner_all);
  plat::SetMachineSetting("JavaHome", plat::FromUtf8(Host("jre").string()));
  plat::SetFixedClock(SYSTEMTIME{2026, 3, 0, 2, 9, 0, 0, 0});
  struct Seen {
    bool shown = false, owned = false, centred = false;
    LRESULT playing = 0;
    std::u16string text;
  } seen;
  const std::uint8_t r = Run([&](ui::DialogDriver& d) {
    Source(u"C:\\in\\book.ABC");
    d.Click(1189);
    Destination(u"C:\\out\\", 1);
    d.Click(1194);
    HWND converter = d.hwnd();
    std::thread watcher([&] {
      // The window exists a moment before it is placed and shown: wait until it is shown.
      HWND progress = nullptr;
      for (int i = 0; i < 3000; ++i) {
        progress = ui::FindDialog(1011);
        if (progress && IsWindowVisible(progress)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (progress) {
        HWND clip = GetDlgItem(progress, 1196);
        seen.shown = IsWindowVisible(progress) != FALSE;
        seen.owned = GetWindow(progress, GW_OWNER) == converter;
        RECT p = ui::ScreenRect(progress), c = ui::ScreenRect(converter);
        seen.centred = std::abs((p.left + p.right) - (c.left + c.right)) <= 1;
        seen.text = ui::ReadText(GetDlgItem(progress, 1197));
        // The answers come from the waiting thread; each advance is one frame period, and the
        // sends after it let the thread show that frame before the next advance.
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(clip, ACM_ISPLAYING, 0, 0, SMTO_BLOCK, 10000, &answer);
        seen.playing = static_cast<LRESULT>(answer);
        for (int frame = 1; frame <= 3; ++frame) {
          plat::AdvanceFixedClock(100);
          for (int k = 0; k < 4; ++k) SendMessageTimeoutW(clip, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &answer);
        }
      }
      std::ofstream(release) << "go";
    });
    d.Ok();
    watcher.join();
    // The clip shows its fourth frame: the sheet has moved three steps from the book.
    HWND progress = ui::FindDialog(1011);
    ASSERT_NE(nullptr, progress);
    const plat::Image picture = ui::Picture(GetDlgItem(progress, 1196));
    ASSERT_EQ(48, picture.width);
    EXPECT_EQ(RGB(255, 255, 255), picture.at(22, 12));
    EXPECT_EQ(RGB(0xEC, 0xE9, 0xD8), picture.at(13, 12));
  });
  plat::ClearFixedClock();
  EXPECT_EQ(1, r);
  EXPECT_TRUE(seen.shown);
  EXPECT_TRUE(seen.owned);
  EXPECT_TRUE(seen.centred);
  EXPECT_EQ(u"Converting the address book..... Please wait", seen.text);
  EXPECT_EQ(TRUE, seen.playing);
}

}  // namespace
