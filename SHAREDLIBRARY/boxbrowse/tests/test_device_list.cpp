// The device list dialog driven as a person would: the current device preselected, OK making
// the chosen one current and discarding the automatic-download configuration of another one.
#include <gtest/gtest.h>

#include <plat/testing/automation.h>
#include <plat/unicode.h>

#include <win/commctrl.h>
#include <win/winreg.h>

#include <cstring>
#include <memory>

#include "boxbrowse/devices.h"
#include "dialog_fixture.h"

namespace au = plat::automation;

namespace {

// Tests choose and expect rows by their index here, so the order matters. The host name in row 2
// is the only address with letters, which lets a test compare spellings that differ in case, and
// it is also the text the address column is measured by.
const std::vector<DeviceRecord> kDevices = {
    {"MFP One", "10.0.0.1", "Model A", "Lab 1"},
    {"MFP Two", "10.0.0.2", "Model B", "Lab 2"},
    {"Web Box", "mfp.example.com", "Model C", "Hall"},
};

// Each test starts with a saved automatic-download configuration, held both as a registry key and
// as a number in memory. Whether OK discarded it can then be read from the two together.
class DeviceList : public boxtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    SaveAutoDownloadSettings();
  }
  // A saved automatic-download configuration, setting 7.
  static void SaveAutoDownloadSettings() {
    // A non-zero number, because discarding the configuration leaves 0 here.
    g_nLastADSetting = 7;
    HKEY key = nullptr;
    // RegCreateKeyExA opens the key if it is there and creates it if not, so this helper also
    // restores a key that an earlier round of a test has lost. A failed ASSERT returns from this
    // helper only, not from the test.
    ASSERT_EQ(
        0, RegCreateKeyExA(HKEY_CURRENT_USER, kAutoDownloadKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const DWORD on = 1;
    RegSetValueExA(key, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
    RegCloseKey(key);
  }
  // Copies without a length check: both texts must fit the global buffers together with their
  // terminating zero.
  static void SetCurrent(const char* name, const char* address) {
    std::strcpy(g_szDeviceName, name);
    std::strcpy(g_szDeviceAddress, address);
  }
  // The presence of the key is what counts, not the value in it. A failure to open it for another
  // reason reads as absent too.
  static bool AutoDownloadKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kAutoDownloadKey, 0, KEY_READ, &key) != 0) return false;
    RegCloseKey(key);
    return true;
  }
  static std::u16string Heading(HWND list, int column) {
    char16_t text[64] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 64;
    if (!SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&c))) return u"<none>";
    return text;
  }
  static int Width(HWND list, int column) {
    return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
  }
};

TEST_F(DeviceList, ColumnsRowsPictureAndTheCurrentDevicePreselected) {
  SetCurrent("Web Box", "MFP.Example.COM");  // another letter case
  au::Session ui(Fail);
  // The script is registered before DoModal, since that call returns only when the dialog has
  // ended. The lambda runs while the dialog is open and has to close it itself.
  ui.ExpectDialog(4041, [](au::DialogDriver& d) {
    HWND list = d.Control(4000);
    EXPECT_EQ(au::ReadText(d.hwnd()), u"Select a Device");
    EXPECT_EQ(d.Text(IDOK), u"OK");
    EXPECT_EQ(d.Text(IDCANCEL), u"Cancel");
    const std::vector<std::u16string> headings = {u"Device Name", u"Address", u"Model", u"Location"};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Heading(list, c), headings[c]) << c;
    EXPECT_EQ(Width(list, 0), 120);
    // The address column follows its longest text plus 20 pixels. The list measures that text with
    // its own font, so the expectation holds for whatever font is in use.
    EXPECT_EQ(Width(list, 1),
              SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(u"mfp.example.com")) + 20);
    EXPECT_EQ(Width(list, 3), 180);
    const std::vector<std::vector<std::u16string>> rows = {
        {u"MFP One", u"10.0.0.1", u"Model A", u"Lab 1"},
        {u"MFP Two", u"10.0.0.2", u"Model B", u"Lab 2"},
        {u"Web Box", u"mfp.example.com", u"Model C", u"Hall"},
    };
    EXPECT_EQ(d.Rows(4000), rows);
    // Rows count from 0, so this is Web Box, found although the current address is spelled in
    // another letter case.
    EXPECT_EQ(d.Selection(4000), std::vector<int>{2});
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    // A failed ASSERT leaves only the lambda, before d.Ok() is reached.
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 1);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    // The list is as wide as its columns and 4 pixels; the buttons stand side by side below it.
    int columns = 0;
    // The widths are added up as measured, because column 1 depends on the font.
    for (int c = 0; c < 4; ++c) columns += Width(list, c);
    const RECT l = Place(d.hwnd(), list), ok = Place(d.hwnd(), d.Control(IDOK)),
               cancel = Place(d.hwnd(), d.Control(IDCANCEL));
    EXPECT_EQ(l.right - l.left, columns + 4);
    EXPECT_EQ(ok.right + 10, cancel.left);
    EXPECT_EQ(ok.top, cancel.top);
    // A loose check: the button may start above the lower edge of the list, but by less than its
    // own height. With the list ending at 200 and a button 23 high, its top must lie below 177.
    EXPECT_GT(ok.top, l.bottom - (ok.bottom - ok.top));
    d.Ok();
  });
  CSHLIBMfpList dialog(kDevices);
  EXPECT_EQ(dialog.DoModal(), 1);
  // The same device: the list's spelling is taken, the configuration stays.
  EXPECT_STREQ(g_szDeviceAddress, "mfp.example.com");
  EXPECT_TRUE(AutoDownloadKeyExists());
  EXPECT_EQ(g_nLastADSetting.load(), 7);
}

TEST_F(DeviceList, EndingTheDialog) {
  struct Case {
    const char* current;
    std::vector<DeviceRecord> devices;
    // The index of the row to choose, counted from 0.
    int choose;  // -1: the row as the dialog leaves it
    bool ok;
    // What DoModal returns: 1 for OK, 2 for Cancel.
    int end;
    const char* name;
    const char* address;
    // Stands for both halves of the configuration: true expects the key and the number 7, false
    // expects no key and the number 0.
    bool key_kept;
  } cases[] = {
      {"10.0.0.1", kDevices, 1, true, 1, "MFP Two", "10.0.0.2", false},  // another device
      {"10.0.0.1", kDevices, 0, true, 1, "MFP One", "10.0.0.1", true},   // the current one
      {"10.0.0.1", kDevices, 1, false, 2, "Old", "10.0.0.1", true},      // Cancel
      {"10.0.0.9", {}, -1, true, 1, "Old", "10.0.0.9", true},            // no row to choose
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // No record is called Old, so the name shows whether the dialog wrote anything. In the second
    // case it becomes MFP One while the unchanged address keeps the configuration.
    SetCurrent("Old", c.current);
    // The first case discards the configuration, so it is saved again for each round.
    SaveAutoDownloadSettings();
    au::Session ui(Fail);
    ui.ExpectDialog(4041, [&](au::DialogDriver& d) {
      // With the empty list there is no row to choose; OK still ends the dialog with 1 but leaves
      // name, address and configuration as they were.
      if (c.choose >= 0) d.Choose(4000, c.choose);
      if (c.ok) {
        d.Ok();
      } else {
        d.Cancel();
      }
    });
    CSHLIBMfpList dialog(c.devices);
    EXPECT_EQ(dialog.DoModal(), c.end);
    EXPECT_STREQ(g_szDeviceName, c.name);
    EXPECT_STREQ(g_szDeviceAddress, c.address);
    EXPECT_EQ(AutoDownloadKeyExists(), c.key_kept);
    EXPECT_EQ(g_nLastADSetting.load(), c.key_kept ? 7 : 0);
  }
}

TEST_F(DeviceList, FocusWithoutASelectionTakesTheFirstRow) {
  SetCurrent("Elsewhere", "10.9.9.9");
  au::Session ui(Fail);
  ui.ExpectDialog(4041, [](au::DialogDriver& d) {
    // The focus goes to the button first, because a window that already has the focus gets no
    // WM_SETFOCUS from another SetFocus, and the list would not react below.
    SetFocus(d.Control(IDOK));
    // Item -1 addresses all rows at once. The state is 0 and the mask names the selected and
    // focused bits, so both are cleared.
    SendMessageW(d.Control(4000), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), [] {
      // Static, because the message is sent after this inner lambda has returned and the pointer
      // must still be good then.
      static LVITEMW none{};
      none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      return reinterpret_cast<LPARAM>(&none);
    }());
    // Checks the starting point: with a row still selected, the test below would say nothing about
    // the focus.
    ASSERT_TRUE(d.Selection(4000).empty());
    SetFocus(d.Control(4000));
    EXPECT_EQ(d.Selection(4000), std::vector<int>{0});
    d.Ok();
  });
  CSHLIBMfpList dialog(kDevices);
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_STREQ(g_szDeviceAddress, "10.0.0.1");
}

TEST_F(DeviceList, WithoutTheLanguageLibraryTheRowsStillComeWithoutColumns) {
  // A folder without the language library. The fixture's back end is replaced, so the global
  // pointer has to be set again to the new object.
  backend_ = std::make_unique<CSHLIBBackEndData>(u"C:\\nowhere\\");
  g_pBackEnd = backend_.get();
  ASSERT_EQ(g_pBackEnd->GetLanguageModule(), nullptr);
  SetCurrent("Old", "10.0.0.2");
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"Loading boxlang.dll is failed", IDOK);
  ui.ExpectDialog(4041, [](au::DialogDriver& d) {
    HWND list = d.Control(4000);
    EXPECT_EQ(Heading(list, 0), u"<none>");
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(d.ItemText(4000, 1), u"MFP Two");
    EXPECT_EQ(d.Selection(4000), std::vector<int>{1});
    d.Cancel();
  });
  CSHLIBMfpList dialog(kDevices);
  EXPECT_EQ(dialog.DoModal(), 2);
  const auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Error");
  // The flags also carry the button set, so the mask leaves only the icon bits to compare.
  EXPECT_EQ(boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
}

// The registry as the discovery and earlier runs leave it: text values, or numbers.
struct Stored {
  // One registry value: a text if the pointer is set, otherwise the number, which is ignored for
  // texts.
  const char* name;
  const char* text;  // null: the number
  DWORD number;
};
// Adds to the key and leaves its other values alone, so several calls build up one set. Callers
// that need an empty key delete it first.
void Store(const char* key_path, const std::vector<Stored>& values) {
  HKEY key = nullptr;
  ASSERT_EQ(0, RegCreateKeyExA(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  for (const Stored& v : values) {
    if (v.text) {
      // The size of a REG_SZ value counts the terminating zero, hence the 1.
      RegSetValueExA(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text), std::strlen(v.text) + 1);
    } else {
      RegSetValueExA(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number), sizeof v.number);
    }
  }
  RegCloseKey(key);
}

TEST_F(DeviceList, TheDiscoveryHandOverReadIntoTheDeviceList) {
  // Both values are needed in each case: without the name the read stops before the device list,
  // as the end of this test shows.
  const std::vector<Stored> chosen = {{"Last Selected IP", "10.0.0.2", 0}, {"Last Selected Name", "MFP Two", 0}};
  struct Case {
    std::vector<Stored> values;
    BOOL result;
    std::vector<std::vector<std::string>> devices;  // name, address, model, location
  } cases[] = {
      // Device 2 has a name but no address: the list ends before it. Missing model and location are empty.
      {{{"Name0", "MFP One", 0},
        {"Address0", "10.0.0.1", 0},
        {"Model0", "Model A", 0},
        {"Location0", "Lab 1", 0},
        {"Name1", "MFP Two", 0},
        {"Address1", "10.0.0.2", 0},
        {"Name2", "Lost", 0}},
       TRUE,
       {{"MFP One", "10.0.0.1", "Model A", "Lab 1"}, {"MFP Two", "10.0.0.2", "", ""}}},
      // No name for device 0: read, with an empty list.
      {{{"Address0", "10.0.0.1", 0}}, TRUE, {}},
      // A number where a name belongs ends the list too.
      {{{"Name0", nullptr, 5}, {"Address0", "10.0.0.1", 0}}, TRUE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // Without this, values of the case before, such as Name1, would still be there and lengthen
    // the list.
    RegDeleteKeyA(HKEY_CURRENT_USER, kTwainClientKey);
    Store(kTwainClientKey, chosen);
    Store(kTwainClientKey, c.values);
    // A leftover entry, to show that the read replaces the list and does not append to it, even
    // when it finds no device.
    g_devices = {{"stale", "1.1.1.1", "", ""}};
    EXPECT_EQ(ReadBrowserSettings(kTwainClientKey, nullptr), c.result);
    EXPECT_STREQ(g_szChosenAddress, "10.0.0.2");
    EXPECT_STREQ(g_szChosenName, "MFP Two");
    std::vector<std::vector<std::string>> read;
    for (const DeviceRecord& d : g_devices) read.push_back({d.name, d.address, d.model, d.location});
    EXPECT_EQ(read, c.devices);
    // The index of the last device read: 1 for two devices, -1 for none. The cast comes before the
    // subtraction because an unsigned 0 minus 1 would wrap.
    EXPECT_EQ(g_nLastDeviceIndex, static_cast<int>(c.devices.size()) - 1);
  }
  // Without the chosen device's name nothing else is read.
  RegDeleteKeyA(HKEY_CURRENT_USER, kTwainClientKey);
  // Name0 and Address0 would make a complete device, so the untouched list shows that the read
  // ended before them.
  Store(kTwainClientKey, {{"Last Selected IP", "10.0.0.2", 0}, {"Name0", "A", 0}, {"Address0", "B", 0}});
  g_devices = {{"stale", "1.1.1.1", "", ""}};
  EXPECT_FALSE(ReadBrowserSettings(kTwainClientKey, nullptr));
  ASSERT_EQ(g_devices.size(), 1u);
  EXPECT_EQ(g_devices[0].name, "stale");
}

TEST_F(DeviceList, LastSelectedSettingsEndAtTheFirstMissingValue) {
  Store(kTwainClientKey, {{"Last Selected IP", "10.0.0.2", 0}, {"Last Selected Name", "MFP Two", 0}});
  const std::vector<Stored> four = {{"Selected Device Name", "MFP One", 0},
                                    {"Last Selected View", "Details", 0},
                                    {"Last Selected Device IP Address", "10.0.0.1", 0},
                                    {"Shrink To Half", nullptr, 0}};
  Store(kLastSelectedKey, four);
  SetCurrent("Old", "10.9.9.9");
  // Starts at 1 so that the stored 0 is seen as a change.
  g_bShrinkToHalf = 1;
  // A number that is stored nowhere: finding it again after the failed read shows that the
  // variable was not written.
  int thumb = 9;
  // "Thumbnail Size" missing: unreadable, the values before it taken all the same.
  EXPECT_FALSE(ReadBrowserSettings(kLastSelectedKey, &thumb));
  EXPECT_STREQ(g_szDeviceName, "MFP One");
  EXPECT_STREQ(g_szLastView, "Details");
  EXPECT_STREQ(g_szDeviceAddress, "10.0.0.1");
  EXPECT_EQ(g_bShrinkToHalf.load(), 0);
  EXPECT_EQ(thumb, 9);
  // Only the missing value is added; the four from before are still in the key, and now the read
  // gets to its end.
  Store(kLastSelectedKey, {{"Thumbnail Size", nullptr, 3}});
  EXPECT_TRUE(ReadBrowserSettings(kLastSelectedKey, &thumb));
  EXPECT_EQ(thumb, 3);
}

TEST_F(DeviceList, ShowsTheDevicesTheHandOverListed) {
  Store(kTwainClientKey, {{"Last Selected IP", "10.0.0.2", 0},
                          {"Last Selected Name", "MFP Two", 0},
                          {"Name0", "MFP One", 0},
                          {"Address0", "10.0.0.1", 0},
                          {"Name1", "MFP Two", 0},
                          {"Address1", "10.0.0.2", 0}});
  ASSERT_TRUE(ReadBrowserSettings(kTwainClientKey, nullptr));
  SetCurrent("MFP One", "10.0.0.1");
  au::Session ui(Fail);
  ui.ExpectDialog(4041, [](au::DialogDriver& d) {
    EXPECT_EQ(SendMessageW(d.Control(4000), LVM_GETITEMCOUNT, 0, 0), 2);
    d.Choose(4000, 1);
    d.Ok();
  });
  // Built without a list, the dialog shows the devices that the read above left in g_devices.
  CSHLIBMfpList dialog;
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_STREQ(g_szDeviceAddress, "10.0.0.2");
}

}  // namespace
