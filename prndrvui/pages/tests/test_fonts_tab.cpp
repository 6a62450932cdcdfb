// The Fonts tab in the real device sheet: the table from the screen faces, the model's printer
// fonts and the stored list (also one without its closing NULs), the printer-font combo, the
// option's effect on the table, Restore Defaults, a read-only view, and the apply's printer
// data and device-mode fields.
#include <cstring>

#include "plat/unicode.h"

#include "device_fixture.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prnpages/device_tabs.h"
#include "prnpreview/name_list.h"
#include "prndriver/utilities.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace devtest {
namespace {

constexpr int kFonts = 6;
const std::u16string kSoft = u"Download as Soft Font";

using Rows = std::vector<std::pair<std::u16string, std::u16string>>;

Rows RowsOf(UIContext* c) {
  Rows rows;
  auto* tab = dynamic_cast<CPdFontsDlg*>(PageTabOf(c, kFonts));
  if (!tab) return rows;
  for (int i = 0; i < tab->RowCount(); ++i) rows.emplace_back(tab->RowFace(i), tab->RowFont(i));
  return rows;
}

std::vector<BYTE> DeviceInfoWithOption(int16_t option) {
  std::vector<BYTE> info(40, 0);
  std::memcpy(info.data() + 28, &option, 2);
  return info;
}

class FontsTab : public DeviceSheetTest {
 protected:
  void InstallWith(std::vector<BYTE> font_sub_all, int16_t option = 2) {
    mfptest::PrinterBuilder b = Printer();
    b.Data(u"DeviceInfo", REG_BINARY, DeviceInfoWithOption(option))
        .Data(u"PrinterData", REG_BINARY, std::vector<BYTE>(864, 0))
        .Data(u"FontSubAll", REG_MULTI_SZ, std::move(font_sub_all));
    Install(b);
  }
};

TEST_F(FontsTab, RowsFromFacesPrinterFontsAndTheStoredList) {
  struct Case {
    const char* what;
    std::vector<BYTE> stored;
    Rows want;
  };
  const Case cases[] = {
      {"no stored pairs: a same-named printer font of the face's character set stands in",
       MultiString({}),
       {{u"Arial", u"Arial"}, {u"Bar (Baz)", kSoft}, {u"Foo", kSoft}}},
      {"a stored (face, empty) keeps the face downloaded",
       MultiString({u"Arial", u""}),
       {{u"Arial", kSoft}, {u"Bar (Baz)", kSoft}, {u"Foo", kSoft}}},
      {"a stored pair names the printer font",
       MultiString({u"Foo", u"Courier"}),
       {{u"Arial", u"Arial"}, {u"Bar (Baz)", kSoft}, {u"Foo", u"Courier"}}},
      {"without the closing NULs the list is read to its end, a cut pair left out",
       MultiString({u"Foo", u"Courier", u"Bar (Baz)"}, {'G', 0, 'o', 0}),
       {{u"Arial", u"Arial"}, {u"Bar (Baz)", kSoft}, {u"Foo", u"Courier"}}},
      {"a face no longer installed is ignored",
       MultiString({u"Gone", u"Courier"}),
       {{u"Arial", u"Arial"}, {u"Bar (Baz)", kSoft}, {u"Foo", kSoft}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    InstallWith(c.stored);
    Rows got;
    std::u16string option;
    bool table_enabled = false;
    Run([&](ui::SheetDriver& d) {
      UIContext* ctx = ContextOf(d);
      got = RowsOf(ctx);
      option = Tab(ctx, kFonts).Text(18001);
      table_enabled = Tab(ctx, kFonts).Enabled(18454);
      EXPECT_FALSE(Tab(ctx, kFonts).Visible(18037));
      EXPECT_EQ((std::vector<std::u16string>{kSoft}), Tab(ctx, kFonts).Items(18009));
      d.Cancel();
    });
    EXPECT_EQ(c.want, got);
    EXPECT_EQ(u"Use Font Substitution Table", option);
    EXPECT_TRUE(table_enabled);
  }
}

TEST_F(FontsTab, RowsPrinterFontsAndOptions) {
  InstallWith(MultiString({}));
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ui::DialogDriver t = Tab(c, kFonts);
    // Selecting a row offers the printer fonts of its face's character set, S first and chosen.
    t.Choose(18454, 1);  // Bar (Baz), character set 128
    EXPECT_EQ((std::vector<std::u16string>{kSoft, u"Gothic"}), t.Items(18009));
    t.Choose(18454, 0);  // Arial, which shows Arial
    EXPECT_EQ((std::vector<std::u16string>{kSoft, u"Arial", u"Courier"}), t.Items(18009));
    EXPECT_EQ(kSoft, t.Text(18009));
    t.Choose(18009, u"Courier");
    EXPECT_EQ((Rows{{u"Arial", u"Courier"}, {u"Bar (Baz)", kSoft}, {u"Foo", kSoft}}), RowsOf(c));
    EXPECT_EQ(std::vector<int>{0}, t.Selection(18454));
    EXPECT_TRUE(d.ButtonEnabled(ID_APPLY_NOW));
    // "Always Use Printer Fonts" disables the table and leaves only S; the table comes back.
    t.Choose(18001, u"Always Use Printer Fonts");
    EXPECT_FALSE(t.Enabled(18454));
    EXPECT_FALSE(t.Enabled(18009));
    EXPECT_TRUE(t.Selection(18454).empty());
    EXPECT_EQ((std::vector<std::u16string>{kSoft}), t.Items(18009));
    t.Choose(18001, u"Use Font Substitution Table");
    EXPECT_TRUE(t.Enabled(18454));
    EXPECT_TRUE(t.Enabled(18009));
    d.Cancel();
  });
}

TEST_F(FontsTab, RestoreDefaultsTakesTheBlocksOptionAndTheModelsPairs) {
  InstallWith(MultiString({u"Arial", u"", u"Foo", u"Gothic"}), 1);
  int16_t option = -1;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ui::DialogDriver t = Tab(c, kFonts);
    t.Click(18436);
    option = c->DeviceInfo->info.TrueTypeOption;
    // The default list: (Foo, Courier) for the installed face; Arial's stored download is gone.
    EXPECT_EQ((Rows{{u"Arial", u"Arial"}, {u"Bar (Baz)", kSoft}, {u"Foo", u"Courier"}}), RowsOf(c));
    EXPECT_EQ(t.Control(18436), GetFocus()) << GetDlgCtrlID(GetFocus());
    EXPECT_TRUE(t.Enabled(18454));
    d.Cancel();
  });
  // The factory block's option: the substitution table.
  EXPECT_EQ(2, option);
}

TEST_F(FontsTab, WithoutWriteAccessEveryControlIsDisabled) {
  InstallWith(MultiString({}));
  plat::SetMachineSetting("Administrators", u"someone");
  Run([&](ui::SheetDriver& d) {
    ui::DialogDriver t = Tab(ContextOf(d), kFonts);
    for (int id : {18436, 18174, 18009, 18173, 18172, 18171, 18454, 18001, 18169}) EXPECT_FALSE(t.Enabled(id)) << id;
    EXPECT_EQ(3u, RowsOf(ContextOf(d)).size()) << "the table is still shown";
    d.Cancel();
  });
}

// Starting the tab lists the profiles once: a record whose profile file is gone is dropped.
TEST_F(FontsTab, StartingDropsProfilesWhoseFileIsGone) {
  InstallWith(MultiString({}));
  UIContext list;
  list.Printer = printer_;
  WCHAR folder[260] = {};
  ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
  const std::u16string kept = std::u16string(plat::U16View(folder)) + u"\\7.gps";
  HANDLE f = CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  CloseHandle(f);
  ASSERT_EQ(1, AddProfile(&list, u"Gone", u"8.gps"));
  ASSERT_EQ(1, AddProfile(&list, u"Kept", u"7.gps"));
  std::vector<std::u16string> listed;
  Run([&](ui::SheetDriver& d) {
    ASSERT_NE(nullptr, Tab(ContextOf(d), kFonts).hwnd());
    for (const NameFileEntry& e : namelist::Entries(plat::U16View(folder).data(), NameListKind::kProfiles))
      listed.push_back(e.display_name);
    d.Cancel();
  });
  EXPECT_EQ(std::vector<std::u16string>{u"Kept"}, listed);
}

TEST_F(FontsTab, ApplyWritesTheOptionTheListsAndTheDeviceModeFields) {
  struct Case {
    const char* option;
    int16_t value;
    uint32_t font_count;
    uint16_t bitmap;
  };
  const Case cases[] = {{"Download as Bitmap", 3, 0, 0x7FFF},
                        {"Use Font Substitution Table", 2, 3, 0},
                        {"Always Use TrueType Fonts", 0, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.option);
    TearDown();
    SetUp();
    InstallWith(MultiString({}), 2);
    uint32_t font_count = 99;
    uint16_t bitmap = 1;
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      ui::DialogDriver t = Tab(c, kFonts);
      t.Choose(18001, std::u16string(plat::FromUtf8(k.option)));
      if (k.value == 2) {
        t.Choose(18454, 2);  // Foo
        t.Choose(18009, u"Courier");
      }
      d.Apply();
      ConstPrivateDevmode pd(c->PrivateDevmode);
      font_count = pd.DeviceFontCount();
      bitmap = static_cast<uint16_t>(pd.FontOptionValue());
      d.Ok();
    });
    EXPECT_EQ(k.font_count, font_count);
    EXPECT_EQ(k.bitmap, bitmap);
    const std::vector<BYTE> info = PrinterData(u"DeviceInfo");
    ASSERT_EQ(40u, info.size());
    EXPECT_EQ(k.value, info[28] | info[29] << 8);
    for (int i = 8; i < 16; ++i) EXPECT_EQ(0, info[static_cast<std::size_t>(i)]) << "no address is stored";
    // The table: Foo's pair when set, Arial's same-named pair dropped.
    // Two NULs end the list after its last pair, as after none.
    const std::vector<BYTE> want = k.value == 2 ? MultiString({u"Foo", u"Courier"}, {0, 0, 0, 0}) : MultiString({}, {0, 0, 0, 0});
    EXPECT_EQ(want, PrinterData(u"FontSubAll"));
    EXPECT_EQ(want, PrinterData(u"FontSubs"));
  }
}

}  // namespace
}  // namespace devtest
