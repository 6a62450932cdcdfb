// The Configuration tab and its Drawer Settings dialog without a device: the stored records
// shown and kept, Cancel and OK of the dialog, its object reused, and a read-only user.
#include <cstring>

#include "device_fixture.h"
#include "field_cut_cases.h"
#include "stub_log.h"
#include "plat/codepage.h"
#include "prndriver/printer.h"
#include "prnpages/device_data.h"
#include "prnpages/device_tabs.h"

namespace devtest {
namespace {

constexpr int kConfiguration = 7;

class ConfigurationTab : public DeviceSheetTest {
 protected:
  void InstallWith(uint32_t memory_mb, int32_t drawer1_paper) {
    std::vector<BYTE> info(40, 0), config(864, 0);
    std::memcpy(info.data(), &memory_mb, 4);
    SetRecordField(config.data(), kTrayPaperOffset, drawer1_paper);
    SetRecordField(config.data(), kConfigMemoryKbOffset, static_cast<int32_t>(memory_mb * 1024));
    mfptest::PrinterBuilder b = Printer();
    b.Data(u"DeviceInfo", REG_BINARY, info).Data(u"PrinterData", REG_BINARY, config);
    Install(b);
  }
};

TEST_F(ConfigurationTab, DrawerSettingsCancelRestoresAndOkWrites) {
  InstallWith(256, 9);
  std::vector<std::u16string> shown;
  int32_t after_cancel = 0, after_ok = 0;
  bool changed_after_cancel = true, changed_after_ok = false;
  const int made_before = SubDialogObjectsMade(155);
  int objects = 0;
  Run(
      [&](ui::SheetDriver& d) {
        d.ChoosePage(u"Configuration");
        UIContext* c = ContextOf(d);
        ui::DialogDriver t = Tab(c, kConfiguration);
        c->ApplyPending = 0;  // (the page's activation marked the sheet changed)
        t.Click(2138);        // Letter chosen, then Cancel
        after_cancel = RecordField(c->DeviceInfo->config.data(), kTrayPaperOffset);
        changed_after_cancel = c->ApplyPending != 0;
        t.Click(2138);  // shows A4 again; Letter chosen, then OK
        t.Click(2138);  // shows Letter
        after_ok = RecordField(c->DeviceInfo->config.data(), kTrayPaperOffset);
        changed_after_ok = c->ApplyPending != 0;
        objects = SubDialogObjectsMade(155) - made_before;
        d.Ok();
      },
      [&](ui::Session& s) {
        s.ExpectDialog(155, [&](ui::DialogDriver& dlg) {
          shown.push_back(dlg.Text(2207));
          dlg.Choose(2207, u"Letter (8 1/2 x 11'')");
          dlg.Cancel();
        });
        s.ExpectDialog(155, [&](ui::DialogDriver& dlg) {
          shown.push_back(dlg.Text(2207));
          dlg.Choose(2207, u"Letter (8 1/2 x 11'')");
          dlg.Ok();
        });
        s.ExpectDialog(155, [&](ui::DialogDriver& dlg) {
          shown.push_back(dlg.Text(2207));
          WCHAR title[64] = {};
          GetWindowTextW(dlg.hwnd(), title, 64);
          EXPECT_EQ(std::u16string(u"Drawer Settings"), title);
          EXPECT_EQ(u"Paper Size:", dlg.Text(2204));
          dlg.Cancel();
        });
      });
  EXPECT_EQ((std::vector<std::u16string>{u"A4 (210 x 297mm)", u"A4 (210 x 297mm)", u"Letter (8 1/2 x 11'')"}), shown);
  EXPECT_EQ(9, after_cancel);
  EXPECT_FALSE(changed_after_cancel) << "Cancel leaves the sheet unchanged";
  EXPECT_EQ(1, after_ok);
  EXPECT_TRUE(changed_after_ok);
  EXPECT_EQ(1, objects) << "one dialog object per sheet";
  // OK of the sheet stores the stored memory back unchanged and the drawer's new paper.
  const std::vector<BYTE> info = PrinterData(u"DeviceInfo"), config = PrinterData(u"PrinterData");
  ASSERT_EQ(40u, info.size());
  ASSERT_EQ(864u, config.size());
  EXPECT_EQ(256u, static_cast<uint32_t>(info[0] | info[1] << 8));
  EXPECT_EQ(1, RecordField(config.data(), kTrayPaperOffset));
  EXPECT_EQ(256 * 1024, RecordField(config.data(), kConfigMemoryKbOffset));
}

TEST_F(ConfigurationTab, TextsAndTheReadOnlyUser) {
  InstallWith(128, 1);
  for (bool writer : {true, false}) {
    SCOPED_TRACE(writer);
    plat::SetMachineSetting("Administrators", writer ? u"tester" : u"someone");
    Run([&](ui::SheetDriver& d) {
      d.ChoosePage(u"Configuration");
      ui::DialogDriver t = Tab(ContextOf(d), kConfiguration);
      EXPECT_EQ(u"128MB", t.Text(18437));
      EXPECT_EQ(u"External &LCF", t.Text(19859));
      EXPECT_EQ(u"Option", t.Text(2142));
      for (int id : {2140, 2141, 2142, 18143, 18012, 18141, 18008, 18142, 18010, 18439, 18437, 2138, 2137, 18432, 18519,
                     18469, 19859, 19861, 19860})
        EXPECT_EQ(writer, t.Enabled(id)) << id;
      // On a local port the update controls are off for everyone.
      for (int id : {2135, 2136, 18139}) EXPECT_FALSE(t.Enabled(id)) << id;
      d.Cancel();
    });
  }
}

// "DeviceInfo" or "PrinterData" of another size than their own is not read: the factory
// defaults are shown (the model's memory item, 64 MB; the substitution table) and OK stores
// records of the right sizes.
TEST_F(ConfigurationTab, RecordsOfTheWrongSizeGiveTheDefaults) {
  struct Case {
    std::size_t info, config;
  };
  for (const Case& k : {Case{39, 864}, Case{41, 864}, Case{40, 863}, Case{40, 865}}) {
    SCOPED_TRACE(std::to_string(k.info) + " " + std::to_string(k.config));
    TearDown();
    SetUp();
    std::vector<BYTE> info(k.info, 0x11), config(k.config, 0x22);
    mfptest::PrinterBuilder b = Printer();
    b.Data(u"DeviceInfo", REG_BINARY, info).Data(u"PrinterData", REG_BINARY, config);
    Install(b);
    std::u16string memory, option;
    Run([&](ui::SheetDriver& d) {
      option = Tab(ContextOf(d), 6).Text(18001);
      d.ChoosePage(u"Configuration");
      memory = Tab(ContextOf(d), kConfiguration).Text(18437);
      d.Ok();
    });
    EXPECT_EQ(u"Plain", memory);
    EXPECT_EQ(u"Use Font Substitution Table", option);
    const std::vector<BYTE> stored = PrinterData(u"DeviceInfo");
    ASSERT_EQ(40u, stored.size());
    EXPECT_EQ(64, stored[0]);
    EXPECT_EQ(864u, PrinterData(u"PrinterData").size());
  }
}

TEST_F(ConfigurationTab, VersionInformationOpensTheVersionDialog) {
  InstallWith(128, 1);
  int shown = 0;
  Run(
      [&](ui::SheetDriver& d) {
        d.ChoosePage(u"Configuration");
        Tab(ContextOf(d), kConfiguration).Click(2137);
        d.Cancel();
      },
      [&](ui::Session& s) {
        s.ExpectDialog(161, [&](ui::DialogDriver& dlg) {
          ++shown;
          EndDialog(dlg.hwnd(), IDOK);
        });
      });
  EXPECT_EQ(1, shown);
}

// Update Now hands the device-configuration library the printer's name in the OEM code page in
// the record's 260-byte field, cut at a character's boundary before its zero.
TEST_F(ConfigurationTab, UpdateNowGivesThePrinterNameCutAtACharactersBoundary) {
  const pagestest::StubLog log("DEVCONFIG_STUB_LOG");
  for (const drvtest::FieldCutCase& k : drvtest::FieldCutCases(259)) {
    SCOPED_TRACE(k.what);
    if (k.text.size() >= MAX_PATH) continue;  // a printer's name is shorter: ASCII always fits
    log.Clear();
    name_ = k.text;
    mfptest::PrinterBuilder b = Printer(u"IP_127.0.0.9");
    b.DependentFile(u"devconfig.dll", BuiltLibrary("devconfig_stub"));
    b.Data(u"DeviceInfo", REG_BINARY, std::vector<BYTE>(40, 0))
        .Data(u"PrinterData", REG_BINARY, std::vector<BYTE>(864, 0));
    Install(b);
    plat::SetMachineSetting("OEMCP", u"932");
    Run([&](ui::SheetDriver& d) {
      d.ChoosePage(u"Configuration");
      Tab(ContextOf(d), kConfiguration).Click(18139);
      d.Cancel();
    });
    const std::string sent = log.Last("config printer=");
    EXPECT_EQ(plat::ToOem(k.kept), sent);
    EXPECT_EQ(k.kept, plat::FromOem(sent)) << "no broken character at the end";
  }
}

}  // namespace
}  // namespace devtest
