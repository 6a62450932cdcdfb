// The automatic download's stored configuration, its log and its file names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <plat/testing/automation.h>
#include <plat/testing/identity.h>
#include <plat/testing/machine.h>
#include <plat/unicode.h>

#include <win/winreg.h>

#include "AutoDownload/logger.h"
#include "AutoDownload/names.h"
#include "AutoDownload/settings.h"
#include "AutoDownload/summary.h"
#include "dialog_fixture.h"
#include "boxbrowse/devices.h"

namespace {

// Fixture for the cases that need stored settings, the log or files. A test queues values, flushes
// them with WriteSettings into the kAutoDownloadKey key, lets manager_ read them back and checks
// the globals it filled. Those globals outlive a test, so SetUp puts them to known values and
// TearDown undoes the logger and the impersonation. Paths go through Host(), which maps a
// simulated drive such as C:\T to the host folder drive_c/T.
class AutoDownloadSettingsTest : public boxtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_szBoxPassword[0] = 0;
    g_adSettings = AutoDownloadSettings{};
    g_nLastADSetting = 0;
    g_bResumeAD = 0;
    g_nLastDownloadTime = 0;
    // CheckLastState compares the stored "Last IP Selected" with this address, and SaveState
    // writes it there, so the tables below use the same "mfp.example".
    std::snprintf(g_szDeviceAddress, sizeof g_szDeviceAddress, "%s", "mfp.example");
  }
  void TearDown() override {
    CADLogger::Release();
    // A test may end while still impersonating another user, as PasswordIsProtectedForTheUser
    // does. Ending it here keeps the next test's password protection tied to the normal user.
    plat::SetThreadImpersonation(std::nullopt);
    DialogTest::TearDown();
  }
  // The values the wizard writes for box 42 with two chosen folders.
  void WriteConfiguration(bool with_name = true, int pairs = 2) {
    // The key holds the format counted from 0, while g_adSettings counts from 1: the 2 stored here
    // is expected back as 3, which the dialogs show as PDF.
    QueueNumber("File Format", 2);
    QueueNumber("Compression", 1);
    // The interval is stored as text although it is a number; RestoreAll is expected to turn "15"
    // into the integer 15.
    QueueText("Polling Interval", "15");
    QueueNumber("Delete after download", 1);
    QueueText("Target Folder", "C:\\AD\\");
    QueueNumber("Last Selected Box ID", 42);
    QueueNumber("Last Selected Box num", 3);
    QueueNumber("Last Download Time", 1700000000);
    QueueBoxPassword("secret7890");
    if (with_name) QueueText("MFP Name", "Scans");
    QueueNumber("Advanced setting", 1);
    QueueNumber("Folders Selected", 3);
    // Three names are available, so pairs may be at most 3. With the default of 2, "Third" stays
    // unwritten although "Folders Selected" says 3.
    const char* names[] = {"Invoices", "A:B?", "Third"};
    for (int i = 0; i < pairs; ++i) {
      QueueNumber("Folder" + std::to_string(i), 10 + i);
      QueueText("Name" + std::to_string(i), names[i]);
    }
    CSHLIBException error;
    // A failed ASSERT in a helper leaves only the helper, not the calling test, which goes on and
    // reports its own mismatches as well.
    ASSERT_TRUE(g_pBackEnd->WriteSettings(kAutoDownloadKey, &error));
  }
  // Reads one text value through the back end and gives an empty string when it is missing or is
  // not text. Kind 1 means that v.value carries a pointer to the string; the text is copied out
  // first, because that string is freed here together with the duplicated name.
  std::string ReadValueText(const char* name) {
    SettingValue v;
    v.name = strdup(name);
    CSHLIBException error;
    std::string text;
    if (g_pBackEnd->ReadSetting(kAutoDownloadKey, &v, &error) && v.kind == 1)
      text = reinterpret_cast<const char*>(v.value);
    std::free(v.name);
    if (v.kind == 1) std::free(reinterpret_cast<char*>(v.value));
    return text;
  }
  // Binary mode brings the bytes back unchanged, so log sizes and line ends can be compared
  // exactly. A file that cannot be opened gives an empty string.
  std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  CADRestartManager manager_{nullptr, nullptr};
};

TEST_F(AutoDownloadSettingsTest, RestoreAllReadsEveryValue) {
  WriteConfiguration();
  CSHLIBException error;
  ASSERT_EQ(manager_.RestoreAll(kAutoDownloadKey, &error), 1);
  const AutoDownloadSettings& s = g_adSettings;
  EXPECT_EQ(s.fileFormat, 3);
  EXPECT_EQ(s.compression, 1);
  EXPECT_EQ(s.pollingInterval, 15);
  EXPECT_EQ(s.deleteAfterDownload, 1);
  EXPECT_EQ(s.targetFolder, "C:\\AD\\");
  EXPECT_EQ(g_nBoxNumber.load(), 42u);
  EXPECT_EQ(g_nBoxIndex.load(), 3);
  EXPECT_EQ(g_nLastDownloadTime.load(), 1700000000u);
  EXPECT_STREQ(g_szBoxPassword, "secret7890");
  // The box text is put together from two stored values: the number 42 padded to three digits, a
  // blank, and "MFP Name".
  EXPECT_EQ(s.boxText, "042 Scans");
  EXPECT_EQ(s.boxNumber, 42);
  EXPECT_EQ(s.advanced, 1);
  // "Folders Selected" says 3, but only two complete pairs are stored.
  EXPECT_EQ(s.folderCount, 2);
  // WriteConfiguration stored 10 + i under "Folder0" and "Folder1", hence 10 and 11 in the order
  // of their index.
  EXPECT_EQ(s.folderNumbers, (std::vector<int>{10, 11}));
  EXPECT_EQ(s.folderKinds, (std::vector<int>{0, 0}));
  // Of the two restored names, "Invoices" has 8 characters and "A:B?" has 4. The wizard's target
  // page uses this length to judge how much room a path needs.
  EXPECT_EQ(g_strLongestFolderName, "Invoices");
}

TEST_F(AutoDownloadSettingsTest, MissingBoxNameGivesZeroAndKeepsWhatWasRead) {
  WriteConfiguration(false);
  CSHLIBException error;
  EXPECT_EQ(manager_.RestoreAll(kAutoDownloadKey, &error), 0);
  // 2 is the Windows code for something not found, here the "MFP Name" value that was left out.
  EXPECT_EQ(error.GetCode(), 2u);
  EXPECT_EQ(g_adSettings.fileFormat, 3);
  EXPECT_EQ(g_adSettings.targetFolder, "C:\\AD\\");
  EXPECT_EQ(g_nBoxNumber.load(), 42u);
  EXPECT_STREQ(g_szBoxPassword, "secret7890");
  // Both folder pairs are in the key, yet none is loaded: the missing name ends the restore before
  // the folders, while the values read earlier stay in the globals.
  EXPECT_EQ(g_adSettings.folderCount, 0);
}

TEST_F(AutoDownloadSettingsTest, AdvancedOffLeavesTheChosenFolders) {
  WriteConfiguration();
  QueueNumber("Advanced setting", 0);
  CSHLIBException error;
  // This second write changes only "Advanced setting"; the other values remain in the key,
  // otherwise the RestoreAll below could not give 1.
  g_pBackEnd->WriteSettings(kAutoDownloadKey, &error);
  // Folder 7 exists only in memory, while the key holds 10 and 11. Finding 7 afterwards shows that
  // the stored pairs are not loaded when the advanced setting is 0.
  g_adSettings.folderNumbers = {7};
  g_adSettings.folderCount = 1;
  g_adSettings.advanced = 1;
  ASSERT_EQ(manager_.RestoreAll(kAutoDownloadKey, &error), 1);
  EXPECT_EQ(g_adSettings.advanced, 0);
  EXPECT_EQ(g_adSettings.folderNumbers, std::vector<int>{7});
}

TEST_F(AutoDownloadSettingsTest, PasswordIsProtectedForTheUser) {
  WriteConfiguration();
  const std::string stored = ReadValueText("Box Password");
  EXPECT_EQ(stored.find("secret7890"), std::string::npos);
  EXPECT_EQ(UnprotectBoxPassword(stored), std::optional<std::string>("secret7890"));
  // No file of the root holds the clear text.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Host(""))) {
    // Files above 4 MiB (4 << 20 bytes) are skipped to keep the search short; directories have no
    // content to read.
    if (!entry.is_regular_file() || entry.file_size() > (4 << 20)) continue;
    EXPECT_EQ(ReadFile(entry.path()).find("secret7890"), std::string::npos) << entry.path();
  }
  plat::SetThreadImpersonation(u"intruder");
  EXPECT_FALSE(UnprotectBoxPassword(stored));
  // As another user, the value counts as missing.
  g_szBoxPassword[0] = 0;
  CSHLIBException error;
  EXPECT_EQ(manager_.RestoreAll(kAutoDownloadKey, &error), 0);
  EXPECT_STREQ(g_szBoxPassword, "");
}

TEST_F(AutoDownloadSettingsTest, DamagedPasswordValuesCountAsMissing) {
  const std::string good = ProtectBoxPassword("ab12");
  std::string flipped = good;
  // The replacement depends on the character already there, 'A' becoming 'B' and all others 'A',
  // so the text differs from the good one whatever the protection produced.
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
  for (const std::string& bad :
       {std::string(), std::string("secret7890"), good.substr(0, good.size() - 4), flipped, std::string("====")}) {
    EXPECT_FALSE(UnprotectBoxPassword(bad)) << bad;
  }
  // The longest password that survives the round trip has 259 bytes; one of 260 gives no value at
  // all instead of a shortened one.
  EXPECT_FALSE(UnprotectBoxPassword(ProtectBoxPassword(std::string(260, 'x'))));
  EXPECT_EQ(UnprotectBoxPassword(ProtectBoxPassword(std::string(259, 'x'))), std::string(259, 'x'));
  // A box without a password keeps an empty one.
  EXPECT_EQ(UnprotectBoxPassword(ProtectBoxPassword("")), std::string());
}

TEST_F(AutoDownloadSettingsTest, CheckLastStateTable) {
  struct Case {
    const char* saved;  // "Last IP Selected"; null: not stored
    int status;         // -1: "Last AD Status" not stored
    bool expected;
    bool key_kept;
  } cases[] = {
      {"mfp.example", 1, true, true},     {"MFP.Example", 1, true, true}, {"mfp.example", 0, false, true},
      {"other.example", 1, false, false}, {nullptr, 1, false, false},     {"other.example", -1, false, true},
  };
  // The rows show the order of the checks. A status of 0 or a missing one gives false and keeps
  // the key, even with another address. Only with status 1 does the address decide: a match,
  // ignoring case, gives true, while a different or missing address gives false and deletes the
  // key.
  for (const Case& c : cases) {
    CSHLIBException error;
    // Writing adds to what a key already holds, so each row starts without one. Otherwise a row
    // that leaves out the status or the address could find the value of an earlier row.
    g_pBackEnd->DeleteSettingsKey(kAutoDownloadKey, &error);
    QueueNumber("Last AD Setting", 1);
    if (c.status >= 0) QueueNumber("Last AD Status", static_cast<DWORD>(c.status));
    if (c.saved) QueueText("Last IP Selected", c.saved);
    g_pBackEnd->WriteSettings(kAutoDownloadKey, &error);
    EXPECT_EQ(manager_.CheckLastState(kAutoDownloadKey), c.expected) << (c.saved ? c.saved : "none") << c.status;
    EXPECT_EQ(CADRestartManager::KeyExists(kAutoDownloadKey) != 0, c.key_kept) << (c.saved ? c.saved : "none");
    // The last setting is loaded in every row, also where the answer is false or the key has just
    // been deleted.
    EXPECT_EQ(g_nLastADSetting.load(), 1);
  }
}

TEST_F(AutoDownloadSettingsTest, SaveStateWritesOnlyAnExistingKey) {
  CSHLIBException error;
  // SetUp does not touch this global. The value 1 matters at the end, because CheckLastState gives
  // true only for a stored status of 1.
  g_nLastADStatus = 1;
  EXPECT_EQ(manager_.SaveState(kAutoDownloadKey, &error), 0);
  EXPECT_FALSE(CADRestartManager::KeyExists(kAutoDownloadKey));
  // Any single value is enough to create the key, and from then on SaveState writes and returns 1.
  QueueNumber("Last AD Setting", 0);
  g_pBackEnd->WriteSettings(kAutoDownloadKey, &error);
  g_nLastADSetting = 1;
  g_nLastDownloadTime = 77;
  EXPECT_EQ(manager_.SaveState(kAutoDownloadKey, &error), 1);
  // True needs both a status of 1 and the matching address in the key. Neither was queued by this
  // test, so both must come from SaveState.
  EXPECT_TRUE(manager_.CheckLastState(kAutoDownloadKey));
  EXPECT_EQ(ReadValueText("Last IP Selected"), "mfp.example");
}

TEST_F(AutoDownloadSettingsTest, RestartFromStartMakesTheTargetFolder) {
  WriteConfiguration();
  QueueText("Target Folder", "C:\\AD\\deep\\er\\");
  CSHLIBException error;
  g_pBackEnd->WriteSettings(kAutoDownloadKey, &error);
  // SetUp leaves 0 here; the folder is expected with the value 1, which has to be in place before
  // RestoreAll runs.
  g_nLastADSetting = 1;
  ASSERT_EQ(manager_.RestoreAll(kAutoDownloadKey, &error), 1);
  // None of the three levels AD, deep and er existed before, so the parents have to be created
  // too.
  EXPECT_TRUE(std::filesystem::is_directory(Host("drive_c/AD/deep/er")));
  // An existing empty folder is no failure.
  ASSERT_EQ(manager_.RestoreAll(kAutoDownloadKey, &error), 1);
}

TEST_F(AutoDownloadSettingsTest, LogIsRewrittenAndLinesAreCut) {
  std::filesystem::create_directories(Host("drive_c/T"));
  ASSERT_NE(CADLogger::GetInstance("C:\\T\\", nullptr), nullptr);
  LogText("old line\n");
  // The logger is a single shared instance. Releasing it lets the next GetInstance open
  // LogFile.txt anew, which drops "old line".
  CADLogger::Release();
  ASSERT_NE(CADLogger::GetInstance("C:\\T\\", nullptr), nullptr);
  // LogText writes its text as it is, so the percent signs must come through untouched; only
  // LogPrintf in the next line treats them as a format.
  LogText("100% plain %s %n\n");
  LogPrintf("%s-%d\n", "x", 7);
  LogText(std::string(2000, 'y'));
  CADLogger::Release();
  const std::string log = ReadFile(Host("drive_c/T/LogFile.txt"));
  // The 2000 characters end at kLogLineBytes and nothing is added behind the cut, not even a line
  // break.
  EXPECT_EQ(log, "100% plain %s %n\nx-7\n" + std::string(kLogLineBytes, 'y'));
  EXPECT_EQ(LogText("no logger"), 0);
}

TEST_F(AutoDownloadSettingsTest, LongLinesAreCutOnACharacterBoundary) {
  // Code page 932 writes the character used below in two bytes, where UTF-8 needs three. It is set
  // before the logger is opened.
  plat::SetMachineSetting("ACP", u"932");
  std::filesystem::create_directories(Host("drive_c/T"));
  ASSERT_NE(CADLogger::GetInstance("C:\\T\\", nullptr), nullptr);
  std::string line = "aa";
  for (int i = 0; i < 400; ++i) line += "\xe3\x81\x82";  // a double-byte character in the log's code page
  LogText(line);
  CADLogger::Release();
  const std::string log = ReadFile(Host("drive_c/T/LogFile.txt"));
  // 779 bytes would split the 389th character: it is left out whole.
  ASSERT_EQ(log.size(), 778u);
  // "aa" takes 2 bytes and 388 whole characters take 776, together 778. The last pair, at offset
  // 776, is 82 A0, the complete character in code page 932.
  EXPECT_EQ(log.substr(776), "\x82\xa0");
}

TEST_F(AutoDownloadSettingsTest, TextsOfAnOddByteCountAreReadSafely) {
  WriteConfiguration();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(kAutoDownloadKey).c_str(), 0, KEY_ALL_ACCESS, &key), 0);
  // The registry is written directly here in order to give a length of 3 bytes: the two of the
  // UTF-16 "C" and the low byte of ":", without a terminator. The colon can come back only if its
  // absent high byte counts as zero.
  RegSetValueExW(key, u"Target Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"C:\\X"), 3);
  RegCloseKey(key);
  CSHLIBException error;
  ASSERT_EQ(manager_.RestoreAll(kAutoDownloadKey, &error), 1);
  EXPECT_EQ(g_adSettings.targetFolder, "C:");  // the half character past the data is dropped
}

TEST_F(AutoDownloadSettingsTest, StartAndStopBanners) {
  std::filesystem::create_directories(Host("drive_c/T"));
  ASSERT_NE(CADLogger::GetInstance("C:\\T\\", nullptr), nullptr);
  // The last five numbers appear in the log as PDF (3), halving on (1), high quality (0), 5
  // minutes and deletion after the download (1).
  WriteStartBanner({"Office", "127.0.0.7", "042 Scans", "C:\\AD\\", 3, 1, 0, 5, 1});
  WriteStopBanner("Stopped by the user.\n", "now", "2 documents, 5 pages", "1.00 KB");
  // The stop banner also ends the logger, so the file can be read at once without a call of
  // Release.
  EXPECT_EQ(CADLogger::Current(), nullptr);
  const std::string log = ReadFile(Host("drive_c/T/LogFile.txt"));
  const std::string stars(77, '*');
  // Every entry is searched for on its own, so the order is fixed only inside the entries that
  // join several lines: the heading with its rows of 77 stars, and the size with the closing row.
  for (const std::string& line : std::vector<std::string>{
           stars + "\nAutomatic download log\n" + stars + "\nBox Browser\nDevice: Office\n", "Device: Office\n",
           "Device address: 127.0.0.7\n", "Box: 042 Scans\n", "Target folder: C:\\AD\\\n", "File format: PDF\n",
           "Shrink to half: On\n", "compression: High quality\n", "Polling interval: 5 minutes\n",
           "After the download: Delete the documents after the download\n", "Stopped: Stopped by the user.\n",
           "Stop time: now\n", "Downloaded: 2 documents, 5 pages\n", "Size: 1.00 KB\n" + stars + "\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n---\n" << log;
  }
}

TEST_F(AutoDownloadSettingsTest, StatusDialogShowsTheConfigurationAndTheRun) {
  namespace au = plat::automation;
  std::snprintf(g_szDeviceName, sizeof g_szDeviceName, "%s", "Office");
  g_adSettings.boxText = "042 Scans";
  g_adSettings.targetFolder = "C:\\AD\\";
  g_adSettings.fileFormat = 3;
  g_adSettings.compression = 2;
  g_adSettings.pollingInterval = 5;
  g_adSettings.deleteAfterDownload = 0;
  g_bShrinkToHalf = 0;
  struct Case {
    int state;
    const char16_t *title, *ok, *status;
  } cases[] = {{2, u"Automatic Download Status", u"Cancel", u"Waiting for the next automatic download."},
               {0, u"Automatic Download Summary", u"OK", u"Stopped by the user.\n"},
               {-1, u"Automatic Download Summary", u"OK", u"The automatic download has failed."}};
  // State 2 is a running download, whose button says "Cancel"; 0 is a stopped one and -1 a failed
  // one, both with "OK". The caption changes but the control is IDOK each time, so DoModal gives
  // IDOK in all three rounds.
  for (const Case& c : cases) {
    au::Session ui(Fail);
    // The script is registered before DoModal, which does not return until the dialog closes; the
    // script runs inside that call and has to end it with a click.
    ui.ExpectDialog(135, [&](au::DialogDriver& d) {
      EXPECT_EQ(au::ReadText(d.hwnd()), c.title);
      EXPECT_EQ(d.Text(IDOK), c.ok);
      EXPECT_EQ(d.Text(1012), u"View Log File");
      EXPECT_FALSE(au::IsVisible(d.Control(1013)));
      EXPECT_FALSE(au::IsVisible(d.Control(4184)));
      const std::pair<int, std::u16string> values[] = {{4263, u": Office"},
                                                       {4199, u": 042 Scans"},
                                                       {4200, u": C:\\AD\\"},
                                                       {4201, u": PDF"},
                                                       {4202, u": Small files compression"},
                                                       {4203, u": Off"},
                                                       {4204, u": 5 minutes"},
                                                       {4256, u": Keep the documents on the device"},
                                                       {4205, u": start"},
                                                       {4206, u": stop"},
                                                       {4207, u": 2 documents, 3 pages"},
                                                       {4208, u": 1.50 KB"},
                                                       {4209, std::u16string(u": ") + c.status}};
      for (const auto& [id, text] : values) EXPECT_EQ(d.Text(id), text) << id;
      // OK 105 units left of the right edge, the log button 10 from the left, 35 above the bottom.
      RECT client, units{10, 35, 105, 27};
      GetClientRect(d.hwnd(), &client);
      // The RECT serves as four separate measures, not as a rectangle. MapDialogRect scales left
      // and right by the horizontal dialog unit, top and bottom by the vertical one, so 10 and 105
      // become widths, 35 and 27 heights in pixels.
      MapDialogRect(d.hwnd(), &units);
      const RECT ok = Place(d.hwnd(), d.Control(IDOK)), log = Place(d.hwnd(), d.Control(1012));
      EXPECT_EQ(ok.left, client.right - units.right);
      EXPECT_EQ(log.left, units.left);
      EXPECT_EQ(ok.top, client.bottom - units.top);
      EXPECT_EQ(ok.bottom - ok.top, units.bottom);
      if (c.state == 2) au::SavePicture(d.hwnd(), mfptest::PictureDir("boxbrowse") / "autodownload-status.png");
      d.Click(IDOK);
    });
    CADSumry dialog(nullptr, "start", "stop", "2 documents, 3 pages", "C:\\T\\LogFile.txt", "1.50 KB", c.state);
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
  // The status dialog changes no setting.
  EXPECT_EQ(g_adSettings.folderCount, 0);
  EXPECT_EQ(g_adSettings.pollingInterval, 5);
}

TEST_F(AutoDownloadSettingsTest, SummaryPageEndsTheWizardAsChosen) {
  namespace au = plat::automation;
  g_adSettings.boxText = "042 Scans";
  g_adSettings.fileFormat = 2;
  struct Case {
    int button;  // 0: Esc
    INT_PTR end;
    int first_pass;
  } cases[] = {{4184, -1, 1}, {1013, -3, 0}, {IDOK, IDOK, 1}, {0, IDCANCEL, 0}};
  for (const Case& c : cases) {
    // Only the Cancel case starts with 1, so its expected 1 shows that Cancel leaves the flag
    // alone. The others start with 0, so the 1 after Finish was set by the page.
    g_bFirstPass = c.button == IDOK ? 1 : 0;
    g_adSettings.folderNumbers = {3};
    g_adSettings.folderKinds = {0};
    g_adSettings.folderCount = 1;
    au::Session ui(Fail);
    ui.ExpectDialog(135, [&](au::DialogDriver& d) {
      EXPECT_EQ(au::ReadText(d.hwnd()), u"Automatic Download: Summary");
      EXPECT_EQ(d.Text(1013), u"< &Back");
      EXPECT_EQ(d.Text(4184), u"&Finish");
      EXPECT_EQ(d.Text(IDOK), u"Cancel");
      EXPECT_FALSE(au::IsVisible(d.Control(1012)));
      EXPECT_EQ(d.Text(4201), u": Multi-page TIFF");
      // The wizard's summary has no run to report yet, so the start time consists of the leading
      // colon and blank only.
      EXPECT_EQ(d.Text(4205), u": ");
      RECT client, units[3] = {{315, 35, 95, 27}, {210, 35, 95, 27}, {105, 35, 95, 27}};
      GetClientRect(d.hwnd(), &client);
      const int ids[] = {1013, 4184, IDOK};
      for (int i = 0; i < 3; ++i) {
        // Each row holds the distance from the right edge, the distance from the bottom, the width
        // and the height in dialog units; the call turns them into pixels in place.
        MapDialogRect(d.hwnd(), &units[i]);
        const RECT r = Place(d.hwnd(), d.Control(ids[i]));
        EXPECT_EQ(r.left, client.right - units[i].left) << ids[i];
        EXPECT_EQ(r.right - r.left, units[i].right) << ids[i];
        EXPECT_EQ(r.top, client.bottom - units[i].top) << ids[i];
      }
      if (c.button == 4184) au::SavePicture(d.hwnd(), mfptest::PictureDir("boxbrowse") / "autodownload-summary.png");
      if (c.button) d.Click(c.button);
      else au::ClickCloseBox(d.hwnd());
    });
    CADWizardDlgSmry page;
    EXPECT_EQ(page.DoModal(), c.end) << c.button;
    EXPECT_EQ(g_bFirstPass.load(), c.first_pass) << c.button;
    // Closing with Esc also empties the chosen folders, while the three buttons leave the one
    // folder set above.
    EXPECT_EQ(g_adSettings.folderCount, c.button ? 1 : 0) << c.button;
  }
}

TEST(AutoDownloadNames, SanitiseTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"report", "report"},
      {"A:B?", "A_B_"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {" . ", "___"},
      {"a\\b/c*d<e>f|g\"h", "a_b_c_d_e_f_g_h"},
      {"tab\there\n", "tab_here_"},
      {"x..y", "x..y"},
      {"...a", "...a"},
  };
  // Each forbidden or control character becomes one underscore, so the length stays the same.
  // Names made only of dots and blanks are replaced entirely, as ".." would climb a level; "x..y"
  // and "...a" contain a letter and stay. An empty name becomes "_".
  for (const auto& [in, out] : cases) EXPECT_EQ(SanitiseName(in), out) << in;
}

TEST(AutoDownloadNames, PathsStayUnderTheTarget) {
  EXPECT_TRUE(IsUnderTarget("C:\\AD\\", "C:\\AD\\report.pdf"));
  EXPECT_TRUE(IsUnderTarget("C:\\AD\\", "C:\\ad\\__\\x.pdf"));
  EXPECT_TRUE(IsUnderTarget("C:\\AD\\x\\..\\", "C:\\AD\\a\\.\\b.pdf"));
  EXPECT_FALSE(IsUnderTarget("C:\\AD\\", "C:\\AD\\..\\x.pdf"));
  // A shared beginning of the text is not enough; the match has to end at a folder boundary. The
  // target itself, in the next line, does not count as under it either.
  EXPECT_FALSE(IsUnderTarget("C:\\AD\\", "C:\\ADX\\x.pdf"));
  EXPECT_FALSE(IsUnderTarget("C:\\AD\\", "C:\\AD\\"));
  EXPECT_FALSE(IsUnderTarget("C:\\AD\\", "C:\\..\\..\\x"));
}

TEST_F(AutoDownloadSettingsTest, UniqueNamesNeverOverwrite) {
  std::filesystem::create_directories(Host("drive_c/U"));
  std::ofstream(Host("drive_c/U/report.pdf")) << "1";
  std::ofstream(Host("drive_c/U/report-1.pdf")) << "2";
  std::string base = "C:\\U\\report";
  // The name is changed in place and stays without its extension, which is passed only for the
  // look on the disk. With report.pdf and report-1.pdf present, the first free number is 2; a free
  // name keeps its form.
  ASSERT_TRUE(MakeUniqueName(&base, ".pdf"));
  EXPECT_EQ(base, "C:\\U\\report-2");
  base = "C:\\U\\other";
  ASSERT_TRUE(MakeUniqueName(&base, ".pdf"));
  EXPECT_EQ(base, "C:\\U\\other");
}

}  // namespace
