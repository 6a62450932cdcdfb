// The automatic download's wizard against the simulated device: its pages answered by scripts,
// what they write into the "Automatic DownLoad" key, and what they refuse.
#include <gtest/gtest.h>

#include <afx/afxwin.h>
#include <plat/testing/identity.h>
#include <win/libloaderapi.h>
#include <win/winreg.h>
#include <win/winuser.h>

#include <functional>

#include "AutoDownload/settings.h"
#include "AutoDownload/summary.h"
#include "AutoDownload/wizard.h"
#include "backend_fixture.h"
#include "boxbrowse/devices.h"

namespace {

namespace au = plat::automation;

// What the browser window was told: 0x407 values and WM_COMMAND ids.
std::vector<std::pair<UINT, WPARAM>> g_told;

// Stands in for the browser's main window. It records 0x407 (WM_USER + 7) and WM_COMMAND with
// their wParam in g_told and passes every message on, so a test can compare exactly what the
// wizard reported and in which order.
LRESULT CALLBACK BrowserProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 7 || m == WM_COMMAND) g_told.emplace_back(m, wp);
  return DefWindowProcW(w, m, wp, lp);
}

// A protected box 42 with three folders and a document at its top, and an open box 7.
std::string WizardProfile(bool engine = true) {
  // Without the "engine" part the simulated device does not support the time query; the options
  // page then behaves differently. The folder names ".." and "A:B?" are there because they are not
  // usable as Windows folder names, yet must be listed and stored unchanged.
  return std::string(R"({"version": "V1.0", "session_id": 9, )") +
         (engine ? R"("engine": {"version": "ENGINE V2.0", "mac": "00:11:22:33:44:55", "time": 1700000500},)" : "") +
         R"("boxes": [{"no": 7, "name": "Open", "documents": []},
        {"no": 42, "name": "Scans", "password": "secret7890", "protected": 1,
         "folders": [{"id": 1, "name": "Invoices"}, {"id": 2, "name": ".."}, {"id": 3, "name": "A:B?"}],
         "documents": [{"id": 10, "name": "report", "num_pages": 0, "pages": []}]}]})";
}

// A registry value reduced to its type and a text. Keeping the type makes the number 1 and the
// text "1" unequal, which matters because the polling interval is stored as text and the other
// numbers are not.
struct StoredValue {
  DWORD type = 0;
  std::string text;  // REG_SZ as UTF-8, REG_DWORD as its decimal number
  bool operator==(const StoredValue&) const = default;
};

// Reads the registry directly instead of through the back end, so a check does not depend on the
// code that wrote the value. A missing key and a missing value both give nullopt.
std::optional<StoredValue> Stored(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(kAutoDownloadKey).c_str(), 0, KEY_READ, &key) != 0)
    return std::nullopt;
  BYTE data[2048] = {};
  // Two bytes of the zeroed buffer are held back, so a text stored without its terminator still
  // ends in a UTF-16 null. A value above 2046 bytes makes the query fail and counts as not stored.
  DWORD type = 0, size = sizeof data - 2;
  const LONG rc = RegQueryValueExW(key, plat::FromUtf8(name).c_str(), nullptr, &type, data, &size);
  RegCloseKey(key);
  if (rc != 0) return std::nullopt;
  if (type == REG_DWORD) return StoredValue{type, std::to_string(*reinterpret_cast<DWORD*>(data))};
  return StoredValue{type, plat::ToUtf8(reinterpret_cast<const char16_t*>(data))};
}

// GoogleTest finds this function by its name and argument type and uses it to show a StoredValue
// readably when a comparison fails.
void PrintTo(const StoredValue& v, std::ostream* out) {
  *out << (v.type == REG_DWORD ? "REG_DWORD " : "REG_SZ ") << v.text;
}

StoredValue Sz(const std::string& text) { return {REG_SZ, text}; }
StoredValue Dword(DWORD n) { return {REG_DWORD, std::to_string(n)}; }

// Fixture that runs the wizard's pages against a simulated device and a plain window in the
// browser's place. A test usually calls Connect, fills the key with Seed, registers scripts for
// the dialogs and message boxes it expects, and then runs the wizard or a single page. The modal
// call plays the scripts, and afterwards the test compares the key, the globals and g_told.
class WizardTest : public boxtest::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    g_told.clear();
    g_adSettings = AutoDownloadSettings{};
    g_strLongestFolderName.clear();
    g_bFirstPass = 0;
    g_bTimeQuerySupported = 1;
    // Starts at 1 so that a cancelled wizard, which sets it to 0, can be told from one that left
    // it alone.
    g_nLastADSetting = 1;
    std::snprintf(g_szDeviceName, sizeof g_szDeviceName, "%s", "Office MFP");
    std::snprintf(g_szDeviceAddress, sizeof g_szDeviceAddress, "%s", boxtest::kDevice);
    WNDCLASSW wc{};
    wc.lpfnWndProc = BrowserProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"WizardBrowser";
    // The class stays registered for the life of the process. When several tests run in one
    // process, the later calls fail because it exists, so the result is not checked; creating the
    // window needs only the class.
    RegisterClassW(&wc);
    browser_hwnd_ = CreateWindowExW(0, u"WizardBrowser", u"browser", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                    nullptr, wc.hInstance, nullptr);
    browser_.Attach(browser_hwnd_);
  }
  void TearDown() override {
    FreeModuleCollection();
    // Detach comes before DestroyWindow, so that browser_ does not keep the handle of a destroyed
    // window and try to destroy it again in its destructor.
    browser_.Detach();
    DestroyWindow(browser_hwnd_);
    // boxes_ and g_pBoxEntries come from the same GetBoxList call, so the global pointer and the
    // count are cleared together with the block and the next test finds no old list.
    if (boxes_) GlobalFree(boxes_);
    g_pBoxEntries = nullptr;
    g_nBoxCount = 0;
    if (library_) {
      // MFC must be pointed back to the program's own resources before the library goes, or later
      // dialogs would be looked up in an unloaded module.
      AfxSetResourceHandle(own_resources_);
      FreeLibrary(library_);
    }
    BrowserTest::TearDown();
  }
  // The device on loopback, connected, its box list as the browser keeps it.
  void Connect(const std::string& profile = WizardProfile()) {
    StartDevice(profile);
    CSHLIBException error;
    ASSERT_TRUE(backend_->OpenConnection(boxtest::kDevice, &error)) << error.GetCode();
    int count = 0;
    // The call fills the count and the entry pointer and returns a memory handle which the fixture
    // owns; TearDown frees it. The wizard takes its boxes from the globals, so they must be set
    // before it runs.
    boxes_ = backend_->GetBoxList(&count, &g_pBoxEntries, &error);
    ASSERT_NE(boxes_, nullptr);
    g_nBoxCount = count;
  }
  // Runs the given function, which queues values, and then writes the whole queue into the key in
  // one go. Values already in the key and not queued again stay.
  static void Seed(const std::function<void()>& queue) {
    queue();
    CSHLIBException error;
    g_pBackEnd->WriteSettings(kAutoDownloadKey, &error);
  }
  static RECT Place(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // GetWindowRect gives screen coordinates. Mapping two points converts both corners of the RECT
    // into the dialog's client area, where the expected places are calculated.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // Back, Next and Cancel 35 units above the bottom, 95 × 27, 315/210/105 left of the right edge.
  static void ExpectButtonsPlaced(HWND page) {
    RECT client;
    GetClientRect(page, &client);
    const int ids[] = {1013, 1011, IDCANCEL}, lefts[] = {315, 210, 105};
    for (int i = 0; i < 3; ++i) {
      RECT units{lefts[i], 35, 95, 27};
      // The fields carry the distance from the right edge, the distance from the bottom, the width
      // and the height. The mapping scales the horizontal and vertical ones separately, so the
      // check holds for any dialog font.
      MapDialogRect(page, &units);
      const RECT r = Place(page, ids[i]);
      EXPECT_EQ(r.left, client.right - units.left) << ids[i];
      EXPECT_EQ(r.top, client.bottom - units.top) << ids[i];
      EXPECT_EQ(r.right - r.left, units.right) << ids[i];
      EXPECT_EQ(r.bottom - r.top, units.bottom) << ids[i];
    }
  }
  static void Picture(HWND page, const char* name) { au::SavePicture(page, mfptest::PictureDir("boxbrowse") / name); }
  static void Fail(const std::string& why) { ADD_FAILURE() << why; }

  HWND browser_hwnd_ = nullptr;
  CWnd browser_;
  HGLOBAL boxes_ = nullptr;
  // Set only by the test that loads the pages from the shipped library; null tells TearDown that
  // the resource handle was never changed.
  HMODULE library_ = nullptr;
  HINSTANCE own_resources_ = nullptr;
};

// The whole road: box 42 with its password, Advanced, two folders, a target made after the
// question, PDF, interval 1, Finish; the pages come from the shipped library, loaded by name,
// and their texts from boxlang.
TEST_F(WizardTest, WizardWritesTheChoicesIntoTheKey) {
  Connect();
  mfptest::InstallLibrary("boxlang", u"C:\\Program Files\\Box Browser");
  const std::u16string shipped = mfptest::InstallLibrary("boxbrowse", u"C:\\Program Files\\Box Browser");
  // The library has to be loaded and made the resource source before the first page opens, since
  // the dialog templates are looked up there by number. The former handle is kept for TearDown.
  library_ = LoadLibraryW(shipped.c_str());
  ASSERT_NE(library_, nullptr);
  own_resources_ = AfxGetResourceHandle();
  AfxSetResourceHandle(library_);
  // The assignment destroys the back end that Connect used, so g_pBackEnd must be pointed to the
  // new one before anything else uses it. The new one has no connection yet, hence the second
  // OpenConnection.
  backend_ = std::make_unique<CSHLIBBackEndData>(u"C:\\Program Files\\Box Browser\\");
  g_pBackEnd = backend_.get();
  CSHLIBException error;
  ASSERT_TRUE(backend_->OpenConnection(boxtest::kDevice, &error));
  // The browser stands on box 7, row 0, while the test chooses box 42, so the stored index 1 and
  // number 42 cannot be left over from the start.
  g_nBoxIndex = 0;
  g_nBoxNumber = 7;

  au::Session ui(Fail);
  ui.ExpectDialog(102, [&](au::DialogDriver& d) {
    EXPECT_EQ(au::ReadText(d.hwnd()), u"Automatic Download: Box");
    EXPECT_EQ(d.Rows(1000), (std::vector<std::vector<std::u16string>>{{u"007 Open"}, {u"042 Scans"}}));
    EXPECT_EQ(d.Text(4212), u"Office MFP");
    // With no box chosen, Next (1011), Advanced (4253) and the password field (1010) are all off.
    // Choosing the protected box opens only the field, and the two buttons wait for a password.
    EXPECT_FALSE(d.Enabled(1011));
    EXPECT_FALSE(d.Enabled(4253));
    EXPECT_FALSE(d.Enabled(1010));
    ExpectButtonsPlaced(d.hwnd());
    d.Choose(1000, 1);
    EXPECT_TRUE(d.Enabled(1010));
    EXPECT_FALSE(d.Enabled(1011));
    d.Type(1010, u"secret7890");
    EXPECT_TRUE(d.Enabled(4253));
    Picture(d.hwnd(), "autodownload-wizard-box.png");
    d.Click(4253);
  });
  ui.ExpectDialog(4363, [&](au::DialogDriver& d) {
    EXPECT_EQ(au::ReadText(d.hwnd()), u"Automatic Download: Folders");
    EXPECT_EQ(d.Text(4212), u"042 Scans");
    // Only the folders of the top level, never its document.
    EXPECT_EQ(d.Rows(4243), (std::vector<std::vector<std::u16string>>{{u"001 Invoices"}, {u"002 .."}, {u"003 A:B?"}}));
    ExpectButtonsPlaced(d.hwnd());
    d.CheckItem(4243, 0, true);
    // Rows 0 and 2 are the folders with the ids 1 and 3. The gap between them shows later that ids
    // are stored, not row numbers.
    d.CheckItem(4243, 2, true);
    EXPECT_EQ(d.Selection(4243), (std::vector<int>{0, 2}));
    Picture(d.hwnd(), "autodownload-wizard-folders.png");
    d.Click(1011);
  });
  ui.ExpectDialog(134, [&](au::DialogDriver& d) {
    EXPECT_EQ(au::ReadText(d.hwnd()), u"Automatic Download: Target Folder");
    // No stored target yet: the user's documents folder.
    EXPECT_EQ(d.Text(4164), u"C:\\Users\\tester\\Documents");
    ExpectButtonsPlaced(d.hwnd());
    d.SetText(4164, u"");
    // The blanks around the path are to be dropped and a closing backslash added, so "  C:\AD  "
    // is stored as C:\AD\.
    d.Type(4164, u"  C:\\AD  ");
    Picture(d.hwnd(), "autodownload-wizard-target.png");
    d.Click(1011);
  });
  // C:\AD does not exist yet, so Next on the target page asks first. Yes creates it, which the
  // directory check after the wizard confirms.
  ui.ExpectMessageBox(u"does not exist", IDYES);
  ui.ExpectDialog(132, [&](au::DialogDriver& d) {
    EXPECT_EQ(au::ReadText(d.hwnd()), u"Automatic Download: Options");
    EXPECT_EQ(d.Items(4043), (std::vector<std::u16string>{u"Single-page TIFF", u"Multi-page TIFF", u"PDF", u"JPEG"}));
    // Row 2 is PDF. The key keeps this 2, while g_adSettings.fileFormat holds 3, because it counts
    // from 1.
    EXPECT_EQ(d.Selection(4043), std::vector<int>{2});
    EXPECT_EQ(d.Text(1003), u"5");
    EXPECT_EQ(d.CheckState(4251), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(d.Enabled(4251));
    ExpectButtonsPlaced(d.hwnd());
    d.SetText(1003, u"");
    d.Type(1003, u"1");
    Picture(d.hwnd(), "autodownload-wizard-options.png");
    d.Click(1011);
  });
  ui.ExpectDialog(135, [&](au::DialogDriver& d) {
    EXPECT_EQ(d.Text(4199), u": 042 Scans");
    EXPECT_EQ(d.Text(4200), u": C:\\AD\\");
    EXPECT_EQ(d.Text(4201), u": PDF");
    EXPECT_EQ(d.Text(4204), u": 1 minutes");
    d.Click(4184);
  });
  // All dialogs and the question scripted above appear inside this one modal call; true means that
  // the wizard was finished and not cancelled.
  ASSERT_TRUE(RunAutoDownloadWizard(&browser_));
  EXPECT_TRUE(std::filesystem::is_directory(Host("drive_c/AD")));
  EXPECT_EQ(g_bFirstPass.load(), 1);
  // "Last Selected Box num" is the row in the list and "Last Selected Box ID" the number of the
  // box. The folder pairs are numbered from 0 without gaps in the order of choice, so "Folder1"
  // holds id 3.
  const std::pair<const char*, StoredValue> expected[] = {{"Last Selected Box num", Dword(1)},
                                                          {"Last Selected Box ID", Dword(42)},
                                                          {"MFP Name", Sz("Scans")},
                                                          {"Folders Selected", Dword(2)},
                                                          {"Folder0", Dword(1)},
                                                          {"Name0", Sz("Invoices")},
                                                          {"Folder1", Dword(3)},
                                                          {"Name1", Sz("A:B?")},
                                                          {"Target Folder", Sz("C:\\AD\\")},
                                                          {"File Format", Dword(2)},
                                                          {"Compression", Dword(0)},
                                                          {"Polling Interval", Sz("1")},
                                                          {"Delete after download", Dword(1)}};
  for (const auto& [name, value] : expected) EXPECT_EQ(Stored(name), std::optional<StoredValue>(value)) << name;
  const std::optional<StoredValue> password = Stored("Box Password");
  ASSERT_TRUE(password);
  EXPECT_EQ(password->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(password->text.find("secret7890"), std::string::npos);
  EXPECT_EQ(UnprotectBoxPassword(password->text), std::optional<std::string>("secret7890"));
  plat::SetThreadImpersonation(u"intruder");
  EXPECT_FALSE(UnprotectBoxPassword(password->text));
  // The impersonation has to end here, because RestoreAll below must open the password again and
  // would count it as missing for another user.
  plat::SetThreadImpersonation(std::nullopt);
  const AutoDownloadSettings& s = g_adSettings;
  EXPECT_EQ(s.boxNumber, 42);
  EXPECT_EQ(s.boxText, "042 Scans");
  EXPECT_EQ(s.advanced, 1);
  EXPECT_EQ(s.folderNumbers, (std::vector<int>{1, 3}));
  EXPECT_EQ(s.folderKinds, (std::vector<int>{0, 0}));
  EXPECT_EQ(s.folderCount, 2);
  EXPECT_EQ(g_strLongestFolderName, "Invoices");
  EXPECT_EQ(s.targetFolder, "C:\\AD\\");
  EXPECT_EQ(s.fileFormat, 3);
  EXPECT_EQ(s.compression, 0);
  EXPECT_EQ(s.pollingInterval, 1);
  EXPECT_EQ(s.deleteAfterDownload, 1);
  EXPECT_STREQ(g_szBoxPassword, "secret7890");
  // The restart manager reads back what the wizard wrote.
  Seed([] { QueueNumber("Last Download Time", 0); });
  // Emptying the settings first makes sure that what is checked below was read from the key and
  // not left in memory by the wizard.
  g_adSettings = AutoDownloadSettings{};
  CADRestartManager manager(nullptr, nullptr);
  ASSERT_EQ(manager.RestoreAll(kAutoDownloadKey, &error), 1);
  EXPECT_EQ(g_adSettings.targetFolder, "C:\\AD\\");
  EXPECT_EQ(g_adSettings.fileFormat, 3);
}

// Cancel on each page (and the creation question's Cancel) deletes the whole key and puts the
// browser's box back.
TEST_F(WizardTest, CancelOnAnyPageDeletesTheKey) {
  Connect();
  const std::vector<WORD> road = {102, 4363, 134, 132, 135};
  // The values 0 to 4 cancel on the page with that index. The extra round 5, equal to road.size(),
  // goes as far as the target page and answers its question with Cancel.
  for (size_t at = 0; at <= road.size(); ++at) {
    SCOPED_TRACE(at);
    // Each round needs a key to delete, and the stored target lets the rounds that go past the
    // target page press Next there without typing a folder.
    Seed([] { QueueText("Target Folder", "C:\\Old\\"); });
    std::filesystem::remove_all(Host("drive_c/Fresh"));
    g_nBoxIndex = 0;
    g_nBoxNumber = 7;
    g_nLastADSetting = 1;
    au::Session ui(Fail);
    auto leave = [&](au::DialogDriver& d, size_t page) {
      if (page == at && page == 4) d.Click(IDOK);  // the summary's Cancel is button 1
      else if (page == at) d.Cancel();
      else if (page == 0) {
        d.Choose(1000, 1);
        d.Type(1010, u"secret7890");
        d.Click(4253);
      } else if (page == 2 && at == road.size()) {
        d.SetText(4164, u"C:\\Fresh");  // the question's Cancel ends the wizard
        d.Click(1011);
      } else if (page == 4) {
        d.Click(4184);
      } else {
        d.Click(1011);
      }
    };
    for (size_t page = 0; page < road.size() && page <= at; ++page) {
      // In the extra round the wizard ends at the target page, index 2, so no scripts are
      // registered for the options and the summary, which never open.
      if (at == road.size() && page > 2) break;
      // page is captured by value because the script runs later, inside the wizard, when the loop
      // has long moved on. The other variables still exist then and can be captured by reference.
      ui.ExpectDialog(road[page], [&, page](au::DialogDriver& d) { leave(d, page); });
    }
    if (at == road.size()) ui.ExpectMessageBox(u"does not exist", IDCANCEL);
    EXPECT_FALSE(RunAutoDownloadWizard(&browser_));
    EXPECT_FALSE(CADRestartManager::KeyExists(kAutoDownloadKey));
    // The rounds past the first page chose row 1, box 42, so index 0 and number 7 show that the
    // browser's former choice was put back.
    EXPECT_EQ(g_nBoxIndex.load(), 0);
    EXPECT_EQ(g_nBoxNumber.load(), 7u);
    EXPECT_EQ(g_nLastADSetting.load(), 0);
    EXPECT_EQ(g_adSettings.folderCount, 0);
  }
}

// Back goes to the page before; the target page's Back returns to the folder page only after
// Advanced.
TEST_F(WizardTest, BackReturnsAlongTheRoad) {
  Connect();
  au::Session ui(Fail);
  ui.ExpectDialog(102, [](au::DialogDriver& d) {
    EXPECT_FALSE(d.Enabled(1013));
    // Row 0 is the open box 7: its password field stays off and Next is available at once, unlike
    // with the protected box.
    d.Choose(1000, 0);
    EXPECT_FALSE(d.Enabled(1010));
    EXPECT_TRUE(d.Enabled(1011));
    d.Click(4253);
  });
  ui.ExpectDialog(4363, [](au::DialogDriver& d) { d.Click(1011); });
  ui.ExpectDialog(134, [](au::DialogDriver& d) { d.Click(1013); });
  ui.ExpectDialog(4363, [](au::DialogDriver& d) { d.Click(1013); });
  // On this second visit the box page is left with Next instead of Advanced. The folder page is
  // skipped, so Back on the target page leads straight to the box page.
  ui.ExpectDialog(102, [](au::DialogDriver& d) {
    d.Choose(1000, 0);
    d.Click(1011);
  });
  ui.ExpectDialog(134, [](au::DialogDriver& d) { d.Click(1013); });
  ui.ExpectDialog(102, [](au::DialogDriver& d) { d.Cancel(); });
  EXPECT_FALSE(RunAutoDownloadWizard(&browser_));
}

TEST_F(WizardTest, BoxPageRefusesCharactersAndWrongPasswords) {
  Connect();
  Seed([] { QueueNumber("Last Selected Box ID", 42); });
  au::Session ui(Fail);
  ui.ExpectDialog(102, [&](au::DialogDriver& d) {
    // The stored box is chosen at opening.
    EXPECT_EQ(d.Selection(1000), std::vector<int>{1});
    d.Type(1010, u"ab$cd");
    EXPECT_EQ(d.Text(1010), u"abcd");  // typed one by one: the "$" went, the rest came after it
    d.SetText(1010, u"ab$");
    EXPECT_EQ(d.Text(1010), u"ab");
    EXPECT_FALSE(d.Enabled(1011));
    EXPECT_FALSE(d.Enabled(4253));
    // Setting a whole text works differently from typing: the text is cut at the first refused
    // character. "x-y" therefore becomes "x", while typing "ab$cd" lost only the "$".
    for (const char16_t* refused : {u"x*", u"x.", u"x ", u"x_", u"x;", u"x-y", u"x'"}) {
      d.SetText(1010, refused);
      EXPECT_EQ(d.Text(1010), u"x") << plat::ToUtf8(refused);
    }
    d.SetText(1010, u"");
    // Any non-empty password turns Next on; whether it is right is known only when the device has
    // been asked.
    d.Type(1010, u"wrong");
    EXPECT_TRUE(d.Enabled(1011));
    d.Click(1011);  // the device refuses the password: 52, the field emptied
    EXPECT_EQ(d.Text(1010), u"");
    EXPECT_FALSE(d.Enabled(1011));
    // Advanced with a wrong password: the device's message; the connection stands.
    d.Type(1010, u"wrong");
    d.Click(4253);
    EXPECT_EQ(d.Text(1010), u"");
    EXPECT_FALSE(d.Enabled(4253));
    d.Cancel();
  });
  ui.ExpectMessageBox(u"The box password is wrong", IDOK);
  ui.ExpectMessageBox(u"", IDOK);
  EXPECT_FALSE(RunAutoDownloadWizard(&browser_));
  const auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Box Browser");
  EXPECT_EQ(boxes[1].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  // A refused password is no lost connection, so the browser must not be told anything.
  EXPECT_TRUE(g_told.empty());
}

// Advanced failing with the connection lost tells the browser (0x407 with 3).
TEST_F(WizardTest, AdvancedOnALostDeviceTellsTheBrowser) {
  Connect();
  // Makes the device answer the request for the folder list with status 500, so the failure comes
  // from the connection and not from a password.
  service_->SetFaults(R"([{"match": "boxnwGetFolderDocList", "action": "status", "value": 500}])");
  au::Session ui(Fail);
  ui.ExpectDialog(102, [&](au::DialogDriver& d) {
    d.Choose(1000, 0);
    d.Click(4253);
    // The failed step leaves the box page open, so the user can choose again or cancel.
    EXPECT_TRUE(au::IsVisible(d.hwnd()));
    d.Cancel();
  });
  ui.ExpectMessageBox(u"", IDOK);
  EXPECT_FALSE(RunAutoDownloadWizard(&browser_));
  // The comparison covers the whole list: exactly one 0x407 with the value 3 and no WM_COMMAND.
  EXPECT_EQ(g_told, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 7, 3}}));
}

TEST_F(WizardTest, FolderPageWithNoneCheckedStoresNoFolders) {
  Connect();
  // The target folder already exists, so the target page asks nothing and no message box needs to
  // be scripted.
  std::filesystem::create_directories(Host("drive_c/AD"));
  // Two pairs of an earlier run are put into the key, so the test can see that the folder page
  // removes them and does not only lower the count.
  Seed([] {
    QueueNumber("Folder0", 5);
    QueueText("Name0", "old");
    QueueNumber("Folder1", 6);
    QueueText("Name1", "older");
    QueueNumber("Folders Selected", 2);
    QueueText("Target Folder", "C:\\AD\\");
  });
  au::Session ui(Fail);
  ui.ExpectDialog(102, [](au::DialogDriver& d) {
    d.Choose(1000, 1);
    d.Type(1010, u"secret7890");
    d.Click(4253);
  });
  ui.ExpectDialog(4363, [](au::DialogDriver& d) {
    d.CheckItem(4243, 1, true);
    EXPECT_EQ(d.Selection(4243), std::vector<int>{1});
    // Checking a row and clearing it again must leave the same result as never touching it.
    d.CheckItem(4243, 1, false);
    EXPECT_TRUE(d.Selection(4243).empty());
    d.Click(1011);
  });
  ui.ExpectDialog(134, [](au::DialogDriver& d) { d.Click(1011); });
  ui.ExpectDialog(132, [](au::DialogDriver& d) { d.Click(1011); });
  ui.ExpectDialog(135, [](au::DialogDriver& d) { d.Click(4184); });
  ASSERT_TRUE(RunAutoDownloadWizard(&browser_));
  // The count is written as 0 and not left out, while the old pairs are deleted.
  EXPECT_EQ(Stored("Folders Selected"), std::optional<StoredValue>(Dword(0)));
  for (const char* gone : {"Folder0", "Name0", "Folder1", "Name1"}) EXPECT_FALSE(Stored(gone)) << gone;
  EXPECT_EQ(g_adSettings.folderCount, 0);
  // The advanced choice remains 1 although no folder was chosen; it records the way through the
  // folder page, not the number of folders.
  EXPECT_EQ(g_adSettings.advanced, 1);
}

// A box and a folder name of 255 characters are stored whole; with that folder chosen no target
// leaves room for its path.
TEST_F(WizardTest, LongNamesAreStoredWholeAndLeaveNoRoomForATarget) {
  const std::string box(255, 'N'), folder = std::string(253, 'F') + "\xc3\xa9";  // 255 bytes, the last character two
  Connect(R"({"version": "V1.0", "session_id": 9, "boxes": [{"no": 5, "name": ")" + box +
          R"(", "folders": [{"id": 4, "name": ")" + folder + R"("}], "documents": []}]})");
  std::filesystem::create_directories(Host("drive_c/AD"));
  au::Session ui(Fail);
  ui.ExpectDialog(102, [&](au::DialogDriver& d) {
    // The row shows the number padded to three digits and a blank before the name, so the label is
    // four characters longer than the 255 that are stored.
    EXPECT_EQ(d.ItemText(1000, 0), plat::FromUtf8("005 " + box));
    d.Choose(1000, 0);
    d.Click(4253);
  });
  ui.ExpectDialog(4363, [&](au::DialogDriver& d) {
    EXPECT_EQ(d.ItemText(4243, 0), plat::FromUtf8("004 " + folder));
    d.CheckItem(4243, 0, true);
    d.Click(1011);
  });
  std::optional<StoredValue> name, folder_name;
  ui.ExpectDialog(134, [&](au::DialogDriver& d) {
    // Read before the cancel deletes the key.
    name = Stored("MFP Name");
    folder_name = Stored("Name0");
    EXPECT_EQ(g_strLongestFolderName, folder);
    d.SetText(4164, u"C:\\AD");
    d.Click(1011);
    EXPECT_EQ(d.Text(4164), u"");
    d.Cancel();
  });
  ui.ExpectMessageBox(u"could not be written", IDOK);
  EXPECT_FALSE(RunAutoDownloadWizard(&browser_));
  EXPECT_EQ(name, std::optional<StoredValue>(Sz(box)));
  EXPECT_EQ(folder_name, std::optional<StoredValue>(Sz(folder)));
}

// What the target page makes of the typed folder.
TEST_F(WizardTest, TargetFolderTable) {
  std::filesystem::create_directories(Host("drive_x/Docs"));
  std::filesystem::create_directories(Host("drive_c/Have"));
  const std::u16string long_folder = u"C:\\" + std::u16string(254, u'a');  // 257 with its backslash
  struct Case {
    std::u16string typed;
    int advanced;
    std::u16string message;  // empty: none
    int answer;              // for the creation question
    INT_PTR end;             // 0: the page stays and is cancelled
    std::string stored;
  } cases[] = {
      {u"X:\\Docs", 0, u"", 0, CADWizardPage::kNext, "X:\\Docs\\"},
      {u"X:\\Docs\\\\\\", 0, u"could not be created", 0, 0, ""},  // two backslashes in a row
      {u"Docs\\Out", 0, u"could not be created", 0, 0, ""},
      {u"X:\\Docs\\\\Out", 0, u"could not be created", 0, 0, ""},
      {u"\\\\\\x", 0, u"could not be created", 0, 0, ""},
      {long_folder, 0, u"could not be created", 0, 0, ""},
      {u"C:\\" + std::u16string(252, u'c'), 0, u"does not exist", IDNO, 0, ""},  // 256 with its backslash
      {u"C:\\" + std::u16string(1021, u'c'), 0, u"could not be created", 0, 0, ""},
      {u"C:\\" + std::u16string(65533, u'c'), 0, u"could not be created", 0, 0, ""},
      {u"C:\\" + std::u16string(191, u'd'), 1, u"does not exist", IDNO, 0, ""},  // 195 + 60 + 1 = 256
      {u"C:\\" + std::u16string(192, u'd'), 1, u"could not be written", 0, 0, ""},
      {u"C:\\" + std::u16string(200, u'b'), 1, u"could not be written", 0, 0, ""},
      {u"C:\\Have", 1, u"", 0, CADWizardPage::kNext, "C:\\Have\\"},
      {u"C:\\New\\Sub", 0, u"does not exist", IDYES, CADWizardPage::kNext, "C:\\New\\Sub\\"},
      {u"C:\\Not", 0, u"does not exist", IDNO, 0, ""},
      {u"C:\\Gone", 0, u"does not exist", IDCANCEL, IDCANCEL, ""},
      {u"Q:\\Out", 0, u"cannot find the drive", 0, 0, ""},  // any other failure: the system's text
  };
  // A fixed length of 60 makes the sums in the table exact. It counts only in the rows with
  // advanced set to 1: there 192 letters are too many, while 252 are accepted as far as the
  // question without it.
  g_strLongestFolderName = std::string(60, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.typed));
    CSHLIBException error;
    // The key is removed for each row, so a stored target can only come from the page just run,
    // and a refused folder must leave nothing.
    g_pBackEnd->DeleteSettingsKey(kAutoDownloadKey, &error);
    g_adSettings = AutoDownloadSettings{};
    g_adSettings.advanced = c.advanced;
    au::Session ui(Fail);
    ui.ExpectDialog(134, [&](au::DialogDriver& d) {
      d.SetText(4164, c.typed);
      EXPECT_TRUE(d.Enabled(1011));
      d.Click(1011);
      // The page has accepted the folder or ended through the question, so its controls must not
      // be touched any more.
      if (c.end) return;
      if (c.answer == IDNO) {
        EXPECT_EQ(d.Text(4164), c.typed);
        // EM_GETSEL returns the start of the selection in the low word and the end in the high
        // word. Their difference equals the text's length: after No, the whole path stays and is
        // selected for typing over.
        const DWORD sel = static_cast<DWORD>(SendMessageW(d.Control(4164), EM_GETSEL, 0, 0));
        EXPECT_EQ(HIWORD(sel) - LOWORD(sel), c.typed.size());
      } else if (c.answer != IDYES) {
        EXPECT_EQ(d.Text(4164), u"");  // refused: the field emptied
      }
      d.Cancel();
    });
    if (!c.message.empty()) ui.ExpectMessageBox(c.message, c.answer ? c.answer : IDOK);
    if (c.answer == IDYES && !c.end) ui.ExpectMessageBox(u"could not be created", IDOK);
    CADWizardDlgStep2 page(&browser_);
    // An end of 0 in the table means that the page stayed open and the script cancelled it, hence
    // IDCANCEL. In the "C:\Gone" row the same code comes from the question's own Cancel.
    EXPECT_EQ(page.DoModal(), c.end ? c.end : IDCANCEL);
    EXPECT_EQ(Stored("Target Folder"), c.stored.empty() ? std::nullopt : std::optional<StoredValue>(Sz(c.stored)));
    if (!c.stored.empty()) EXPECT_EQ(g_adSettings.targetFolder, c.stored);
  }
  // The field drops the refused characters as they are typed; blanks alone leave Next off.
  au::Session ui(Fail);
  ui.ExpectDialog(134, [](au::DialogDriver& d) {
    d.SetText(4164, u"");
    // Seven refused characters stand between the letters and each one is dropped alone; the colon
    // and the backslash belong to a path and stay.
    d.Type(4164, u"C:\\a?b*c|d\"e<f>g/h");
    EXPECT_EQ(d.Text(4164), u"C:\\abcdefgh");
    d.SetText(4164, u"   ");
    EXPECT_FALSE(d.Enabled(1011));
    d.Cancel();
  });
  Seed([] { QueueText("Target Folder", "C:\\Stored"); });
  ui.ExpectDialog(134, [](au::DialogDriver& d) {
    EXPECT_EQ(d.Text(4164), u"C:\\Stored\\");  // made when the page opens
    d.Cancel();
  });
  // The two scripts are used in the order they were registered. Both pages open with C:\Stored in
  // the key, which is why the first script empties the field before it types.
  for (int i = 0; i < 2; ++i) {
    CADWizardDlgStep2 page(&browser_);
    page.DoModal();
  }
  EXPECT_TRUE(std::filesystem::is_directory(Host("drive_c/Stored")));
}

TEST_F(WizardTest, TargetFolderBrowseFillsTheField) {
  std::filesystem::create_directories(Host("drive_c/Picked"));
  au::Session ui(Fail);
  // The folder dialog of the system is answered by this function, registered before the click on
  // Browse (1004) opens it. The page adds the closing backslash to the folder it gets back.
  au::ExpectCommonDialog(au::CommonDialog::kFolder, [](const au::CommonDialogRequest& r) {
    EXPECT_EQ(r.title, u"Choose the target folder");
    return au::CommonDialogAnswer::Folder(u"C:\\Picked");
  });
  ui.ExpectDialog(134, [](au::DialogDriver& d) {
    d.Click(1004);
    EXPECT_EQ(d.Text(4164), u"C:\\Picked\\");
    d.Click(1011);
  });
  CADWizardDlgStep2 page(&browser_);
  EXPECT_EQ(page.DoModal(), CADWizardPage::kNext);
  EXPECT_EQ(Stored("Target Folder"), std::optional<StoredValue>(Sz("C:\\Picked\\")));
}

TEST_F(WizardTest, OptionsPageTable) {
  Connect();
  au::Session ui(Fail);
  // A zero interval is refused; letters clear the field.
  ui.ExpectDialog(132, [&](au::DialogDriver& d) {
    d.SetText(1003, u"");
    d.Type(1003, u"0");
    // The button only looks at whether something is entered, so "0" still turns Next on; the value
    // itself is checked on the click, which shows the message and empties the field.
    EXPECT_TRUE(d.Enabled(1011));
    d.Click(1011);
    EXPECT_EQ(d.Text(1003), u"");
    d.SetText(1003, u"1a");
    EXPECT_EQ(d.Text(1003), u"");
    EXPECT_FALSE(d.Enabled(1011));
    d.Type(1003, u"123456");
    EXPECT_EQ(d.Text(1003), u"1234");  // at most four digits
    d.Choose(4043, 3);
    EXPECT_EQ(d.Text(4034),
              u"One JPEG file is written for every page; black-and-white pages are written as TIFF files.");
    d.Choose(4043, 1);
    EXPECT_EQ(d.Text(4034), u"One multi-page TIFF file is written for every document.");
    d.Choose(4109, 2);
    d.SetChecked(4251, false);
    d.Click(1009);  // halving off: the browser follows
    d.Click(1011);
  });
  ui.ExpectMessageBox(u"at least 1 minute", IDOK);
  // The page must open with halving on, so that the one click on 1009 turns it off and the browser
  // is told by WM_COMMAND.
  g_bShrinkToHalf = 1;
  CADWizardDlgStep3 page(&browser_);
  EXPECT_EQ(page.DoModal(), CADWizardPage::kNext);
  EXPECT_EQ(ui.MessageBoxes().at(0).caption, u"Box Browser");
  EXPECT_EQ(g_bShrinkToHalf.load(), 0);
  EXPECT_EQ(g_told, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 32783}}));
  EXPECT_EQ(g_bTimeQuerySupported.load(), 1);
  for (const auto& [name, value] : {std::pair{"File Format", Dword(1)},
                                    {"Compression", Dword(2)},
                                    {"Polling Interval", Sz("1234")},
                                    {"Delete after download", Dword(0)}})
    EXPECT_EQ(Stored(name), std::optional<StoredValue>(value)) << name;
  // The same choice appears twice with different counting: row 1 is stored as 1 and held in memory
  // as 2. The compression has no such shift and is 2 in both.
  EXPECT_EQ(g_adSettings.fileFormat, 2);
  EXPECT_EQ(g_adSettings.compression, 2);
  EXPECT_EQ(g_adSettings.pollingInterval, 1234);
  EXPECT_EQ(g_adSettings.deleteAfterDownload, 0);
  // Opened again, the page shows the stored choices.
  ui.ExpectDialog(132, [](au::DialogDriver& d) {
    EXPECT_EQ(d.Selection(4043), std::vector<int>{1});
    EXPECT_EQ(d.Selection(4109), std::vector<int>{2});
    EXPECT_EQ(d.Text(1003), u"1234");
    EXPECT_EQ(d.CheckState(4251), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(d.CheckState(1009), static_cast<UINT>(BST_UNCHECKED));
    d.Click(1013);
  });
  // A new page object has none of the first one's fields, so the choices it shows must have been
  // read again from the stored settings.
  CADWizardDlgStep3 again(&browser_);
  EXPECT_EQ(again.DoModal(), CADWizardPage::kBack);
}

// A device without the engine request (1630): delete-after checked and fixed, and stored as 1.
TEST_F(WizardTest, OptionsOnADeviceWithoutTheTimeQueryAlwaysDelete) {
  Connect(WizardProfile(false));
  // The stored 0 asks to keep the documents, but on this device the page must override it: the box
  // opens checked, cannot be changed, and 1 is written.
  Seed([] { QueueNumber("Delete after download", 0); });
  au::Session ui(Fail);
  ui.ExpectDialog(132, [](au::DialogDriver& d) {
    EXPECT_EQ(d.CheckState(4251), static_cast<UINT>(BST_CHECKED));
    EXPECT_FALSE(d.Enabled(4251));
    EXPECT_FALSE(d.Enabled(4250));
    EXPECT_FALSE(d.Enabled(4252));
    d.Click(1011);
  });
  CADWizardDlgStep3 page(&browser_);
  EXPECT_EQ(page.DoModal(), CADWizardPage::kNext);
  // SetUp starts with 1, so the 0 was found out by the page itself when it asked the device.
  EXPECT_EQ(g_bTimeQuerySupported.load(), 0);
  EXPECT_EQ(Stored("Delete after download"), std::optional<StoredValue>(Dword(1)));
  EXPECT_EQ(g_adSettings.deleteAfterDownload, 1);
}

// Any other failure of the engine request: 516 and the device's message, then Back.
TEST_F(WizardTest, OptionsOnAFailingDeviceGoBack) {
  Connect();
  service_->SetFaults(R"([{"match": "boxnwGetEngineVersion", "action": "status", "value": 500}])");
  au::Session ui(Fail);
  // No dialog script is registered, because the request fails while the page is opening: the
  // message appears and DoModal returns kBack without the page being used.
  ui.ExpectMessageBox(u"The device did not answer.\n", IDOK);
  CADWizardDlgStep3 page(&browser_);
  EXPECT_EQ(page.DoModal(), CADWizardPage::kBack);
  EXPECT_EQ(g_told, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 7, 3}}));
  // Nothing may be written on this way out, so the key still lacks the first value that the
  // options page would store.
  EXPECT_FALSE(Stored("File Format"));
}

TEST_F(WizardTest, F1OpensTheWizardsHelp) {
  Connect();
  au::Session ui(Fail);
  ui.ExpectDialog(134, [](au::DialogDriver& d) {
    // The key is pressed in the path field, not in the dialog itself, so the test also shows that
    // F1 reaches the page from a control that has the focus.
    d.PressKey(4164, VK_F1);
    d.Cancel();
  });
  CADWizardDlgStep2 page(&browser_);
  page.DoModal();
  const auto calls = au::HelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].data, 20480u);
  EXPECT_NE(calls[0].file.find(u"\\boxbrowse.chm"), std::u16string::npos);
}

}  // namespace
