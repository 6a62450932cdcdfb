// The pages that map controls one to one onto stored fields: Configuration, Drawer Settings,
// Image Quality, Others and PostScript Settings, and the Booklet Details dialog.
#include "handler_fixture.h"
#include "plat/testing/machine.h"
#include "prndriver/utilities.h"
#include "prnhandlers/dialogs.h"
#include "win/winuser.h"

namespace {

using namespace hdltest;

// The device options live partly in named fields of info and partly in config, a run of bytes read
// by offset. These helpers bypass the handler, so a save is checked against the stored bytes and a
// load starts from values that no control has set.
class SmallPagesTest : public HandlerTest {
 protected:
  // memcpy reads the four bytes without needing an aligned int there. Nothing checks the range, so
  // offset + 4 must stay within config.
  std::int32_t Config(std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, context_->DeviceInfo->config.data() + offset, 4);
    return v;
  }
  void SetConfig(std::size_t offset, std::int32_t v) {
    std::memcpy(context_->DeviceInfo->config.data() + offset, &v, 4);
  }
  DeviceInfo& Info() { return context_->DeviceInfo->info; }
};

// Saves the page once, then plants other values and loads them, so each direction is judged apart.
// In a state string the letter tells enabled (E) from disabled (D); for a list, the digit 2 marks
// the selected item among 1s, so E112 is the third item.
TEST_F(SmallPagesTest, ConfigurationMovesTheDeviceOptions) {
  Start();
  CInterfaceHandler* h = Handler(109);
  SetState(18437, u"E112");  // 256 MB
  SetState(18012, u"E121");  // pedestal kind 5
  SetState(18519, u"E1");
  SetState(2135, u"E0");  // both update radios cleared: manual
  SetState(2136, u"E0");
  SetState(19861, u"E1");
  ASSERT_EQ(1, h->SaveToDevmode());
  EXPECT_EQ(256u, Info().MemoryMB);
  // The memory choice is stored twice, in MemoryMB and at offset 280 multiplied by 1024: 256 *
  // 1024 = 262144.
  EXPECT_EQ(262144, Config(280));
  EXPECT_EQ(5, Config(268));
  EXPECT_EQ(1, Info().SnmpEnabled);
  EXPECT_EQ(0, Info().AutoUpdate);
  EXPECT_EQ(1, Config(340));

  Info().AutoUpdate = 1;
  Info().SnmpEnabled = 0;
  // Kind 9 is the third list item and kind 5 was the second, so 18012 has to move from E121 to
  // E112.
  SetConfig(268, 9);
  ASSERT_EQ(1, h->LoadFromDevmode());
  EXPECT_EQ(u"E112", State(18437));
  EXPECT_EQ(u"E112", State(18012));
  EXPECT_EQ(u"E0", State(18519));
  EXPECT_EQ(u"E1", State(2135));
  EXPECT_EQ(u"E0", State(2136));
}

TEST_F(SmallPagesTest, DrawerSettingsRowsLandAtTheirOffsets) {
  Start();
  CInterfaceHandler* h = Handler(155);
  // The offsets do not follow the control numbers, so they cannot be computed from the row: 2212
  // is stored at 288, between 2207 at 284 and 2208 at 292. Within a row the type lies 28 bytes
  // after the size and the attribute 60 bytes after it, as in 284, 312 and 344.
  struct Row {
    int size, type, attribute;
    std::size_t size_at, type_at, attribute_at;
  } rows[] = {{2207, 2213, 2219, 284, 312, 344},   {2208, 2214, 2220, 292, 320, 352}, {2209, 2215, 2221, 296, 324, 356},
              {2210, 2216, 2222, 300, 328, 360},   {2211, 2217, 2223, 304, 332, 364}, {2212, 2218, 2224, 288, 316, 348},
              {19837, 19838, 19839, 308, 336, 368}};
  for (const Row& r : rows) {
    SetState(r.size, u"E112");      // 270
    SetState(r.type, u"E12");       // 2
    SetState(r.attribute, u"E21");  // 0
  }
  SetState(19828, u"E1");
  ASSERT_EQ(1, h->SaveToDevmode());
  for (const Row& r : rows) {
    EXPECT_EQ(270, Config(r.size_at)) << r.size;
    EXPECT_EQ(2, Config(r.type_at)) << r.type;
    EXPECT_EQ(0, Config(r.attribute_at)) << r.attribute;
  }
  EXPECT_EQ(1, Info().OverrideSource);
  // Size 9 is the second list item and 270 the third. Only the first row changes, so 2207 must
  // move while 2208 keeps its state.
  SetConfig(284, 9);
  ASSERT_EQ(1, h->LoadFromDevmode());
  EXPECT_EQ(u"E121", State(2207));
  EXPECT_EQ(u"E112", State(2208));
}

TEST_F(SmallPagesTest, ImageQualityAndOthersKeepTheirBitsAndTheJobSettings) {
  Start();
  PrivateDevmode pd = Private();
  // 0x04 belongs to none of the states set here and has to survive the save. The result 0x0C is
  // that bit plus 0x08; 0x02, which loads as 2388 set, stays clear because 2388 is E0.
  pd.ImageQualityFlags() = 0x04;
  SetState(19863, u"E1");
  SetState(2388, u"E0");
  SetState(2387, u"E1");
  SetState(2385, u"E12");
  ASSERT_EQ(1, Handler(107)->SaveToDevmode());
  EXPECT_EQ(0x0C, pd.ImageQualityFlags());
  EXPECT_EQ(1, pd.UseBlackForText());
  EXPECT_EQ(1u, pd.Halftone());
  pd.ImageQualityFlags() = 0x02;
  ASSERT_EQ(1, Handler(107)->LoadFromDevmode());
  EXPECT_EQ(u"E0", State(19863));
  EXPECT_EQ(u"E1", State(2388));

  SetState(1007, u"E1");
  SetState(1008, u"E0");
  ASSERT_EQ(1, Handler(149)->SaveToDevmode());
  EXPECT_EQ(1u, pd.TonerSave());
  EXPECT_EQ(0u, pd.SkipBlankPages());
  EXPECT_EQ(1u, context_->JobSettings->TonerSave);
  std::int32_t menu;
  // Reads the value by its raw position, 1820 + 1348 = 3168 bytes into the private part, so this
  // check does not depend on the accessors.
  std::memcpy(&menu, dm_.PrivateBytes() + 1820 + 1348, 4);
  EXPECT_EQ(1, menu);

  // Without a context these pages do nothing and say so.
  for (int page : {107, 149, 155}) {
    CInterfaceHandler* h = Handler(page);
    // The context is not put back, so this loop has to stay at the end of the test: pages 107 and
    // 149 are used with a context above.
    h->context = nullptr;
    EXPECT_EQ(0, h->LoadFromDevmode()) << page;
    EXPECT_EQ(0, h->SaveToDevmode()) << page;
  }
}

TEST_F(SmallPagesTest, PostScriptSettingsBits) {
  Start();
  CInterfaceHandler* h = Handler(121);
  PrivateDevmode pd = Private();
  // The three switches are stored inverted: a clear bit loads as E1, so 0x07 turns all of them
  // off. The format is a combination of bits: none is item 0, 0x80 with 0x100 item 1, 0x200 alone
  // item 2, 0x100 with 0x200 item 3. The bits in 0x62080000 belong to neither group.
  struct Case {
    std::uint32_t flags;
    std::u16string format, error_info, compress, pass_through;
  } loads[] = {
      {0x62080000u, u"E2111", u"E1", u"E1", u"E1"},
      {0x62080000u | 0x80 | 0x100, u"E1211", u"E1", u"E1", u"E1"},
      {0x62080000u | 0x100 | 0x200, u"E1112", u"E1", u"E1", u"E1"},
      {0x62080000u | 0x200 | 0x07, u"E1121", u"E0", u"E0", u"E0"},
  };
  for (const Case& c : loads) {
    pd.JobFlags() = c.flags;
    ASSERT_EQ(1, h->LoadFromDevmode());
    EXPECT_EQ(c.format, State(18198)) << std::hex << c.flags;
    EXPECT_EQ(c.error_info, State(18003));
    EXPECT_EQ(c.compress, State(18196));
    EXPECT_EQ(c.pass_through, State(18044));
  }
  pd.JobFlags() = 0x62080000u | 0x80 | 0x200 | 0x100;
  SetState(18198, u"E2111");  // format 0 clears all three format bits
  // Switched off means that its bit is set, which is the 0x04 in the expected flags; the two
  // switches at E1 leave 0x01 and 0x02 clear.
  SetState(18003, u"E0");
  SetState(18196, u"E1");
  SetState(18044, u"E1");
  ASSERT_EQ(1, h->SaveToDevmode());
  EXPECT_EQ(0x62080000u | 0x04, pd.JobFlags());
}

// Takes the place of both dialogs at once and records the calls in one list, so no window is
// needed and an unexpected call shows up as an extra entry.
struct PageCalls : CPdConfigurationDlg, CPdOthersDlg {
  std::vector<std::string> calls;
  void UpdateNow() override { calls.push_back("update"); }
  void ShowVersionDialog() override { calls.push_back("version"); }
  void ShowDrawerSettings() override { calls.push_back("drawers"); }
  void ValidateDigitsEdit(int id) override { calls.push_back("digits " + std::to_string(id)); }
  void OpenPSSettings() override { calls.push_back("ps"); }
  void OpenVersion() override { calls.push_back("others version"); }
  void OpenCustomPaperSize() override { calls.push_back("custom"); }
  void DisableCustomPaperButton() override { calls.push_back("disable custom"); }
};

TEST_F(SmallPagesTest, NotificationsReachTheOpenDialogs) {
  Start();
  PageCalls d;
  // Closed dialogs: nothing is called.
  Handler(109)->OnControlNotify(u"18139", 0);
  Handler(149)->OnControlNotify(u"18036", 0);
  EXPECT_TRUE(d.calls.empty());
  context_->Dialogs.Configuration = &d;
  context_->Dialogs.Others = &d;
  // Control 2135 asks for an update only while 18519 is on; 18139 does so with both states off.
  // Control 18036 leads to the same call from pages 149 and 121, and 2207 of page 155 to none.
  struct Case {
    int page, control;
    std::u16string auto_update, snmp;
    std::vector<std::string> calls;
  } cases[] = {
      {109, 2135, u"E1", u"E1", {"update"}},  {109, 2135, u"E1", u"E0", {}},
      {109, 18139, u"E0", u"E0", {"update"}}, {109, 2137, u"E0", u"E0", {"version"}},
      {109, 2138, u"E0", u"E0", {"drawers"}}, {149, 1006, u"E0", u"E0", {"digits 1006"}},
      {149, 18036, u"E0", u"E0", {"ps"}},     {149, 18688, u"E0", u"E0", {"others version"}},
      {149, 18695, u"E0", u"E0", {"custom"}}, {121, 18036, u"E0", u"E0", {"ps"}},
      {155, 2207, u"E0", u"E0", {}},
  };
  for (const Case& c : cases) {
    d.calls.clear();
    // Both states are set for every case, since a value left over from the case before could
    // decide the outcome for 2135.
    SetState(2135, c.auto_update);
    SetState(18519, c.snmp);
    Handler(c.page)->OnControlNotify(DecimalText(c.control), 0);
    EXPECT_EQ(c.calls, d.calls) << c.page << " " << c.control;
  }
  // Restore Defaults for a user who cannot write the printer data disables custom papers.
  d.calls.clear();
  context_->PrinterDataReadOnly = 1;
  Handler(149)->OnControlNotify(u"18701", 0);
  EXPECT_EQ(std::vector<std::string>{"disable custom"}, d.calls);
  // A handler without a context (a job's or a print ticket's) has nothing to disable, also for
  // a user who may write the printer's settings.
  plat::SetMachineSetting("Administrators", u"tester");
  ASSERT_TRUE(CanWriteToRegistry());
  Handler(149)->SetUIContext(nullptr);
  Handler(149)->OnControlNotify(u"18701", 0);
  Handler(149)->SetUIContext(context_);
}

TEST_F(SmallPagesTest, SnmpSwitchOnALocalPortDisablesTheUpdateControls) {
  Start();
  PageCalls d;
  context_->Dialogs.Configuration = &d;
  SetState(2135, u"E1");
  SetState(2136, u"E0");
  context_->NetworkPort = 1;
  Handler(109)->OnControlNotify(u"18519", 0);
  EXPECT_EQ(u"E1", State(2135));
  // Without a network port only the leading letter changes, E1 to D1 and E0 to D0: the controls
  // are disabled but keep their choice.
  context_->NetworkPort = 0;
  Handler(109)->OnControlNotify(u"18519", 0);
  EXPECT_EQ(u"D1", State(2135));
  EXPECT_EQ(u"D0", State(2136));
}

// ---- Booklet Details

class BookletTest : public HandlerTest {
 protected:
  void Booklet(bool on) {
    SetState(2124, on ? u"E1" : u"E0");
    SetState(1003, u"E112");
  }
};

TEST_F(BookletTest, MarginsInDotsForBothUnits) {
  Start();
  CInterfaceHandler* h = Handler(104);
  PrivateDevmode pd = Private();
  // The margin is stored as a number in the chosen unit and as dots at 600 per inch: 12.7 mm is
  // 0.5 inch, so 300 dots; 0.05 mm is 1.18 dots, stored as 1. A negative number or one with
  // trailing junk gives 0, as does 0.50 while the separator is "::", but a plain 1 needs no
  // separator.
  struct Case {
    const char* what;
    std::u16string inches, mm, centre, outer;
    std::int16_t unit, centre_dots, outer_dots;
    double centre_value, outer_value;
    std::u16string separator = u".";
  } cases[] = {
      {"12.70 mm", u"E0", u"E1", u"E12.70", u"E0.00", 1, 300, 0, 12.7, 0.0},
      {"0.50 in", u"E1", u"E0", u"E0.00", u"E0.50", 2, 0, 300, 0.0, 0.5},
      {"no unit chosen counts as inches", u"E0", u"E0", u"E1.00", u"E0.25", 2, 600, 150, 1.0, 0.25},
      {"negative and junk", u"E0", u"E1", u"E-1.00", u"E3x", 1, 0, 0, 0.0, 0.0},
      // The context's separator, a two-character one passed over whole.
      {"12,70 mm", u"E0", u"E1", u"E12,70", u"E25,4", 1, 300, 600, 12.7, 25.4, u","},
      {"0::50 in", u"E1", u"E0", u"E0::50", u"E1::00", 2, 300, 600, 0.5, 1.0, u"::"},
      {"12::7 mm", u"E0", u"E1", u"E12::7", u"E0::05", 1, 300, 1, 12.7, 0.05, u"::"},
      {"'.' under \"::\"", u"E1", u"E0", u"E0.50", u"E1", 2, 0, 600, 0.0, 1.0, u"::"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(context_->DecimalSeparator, 0, sizeof context_->DecimalSeparator);
    std::memcpy(context_->DecimalSeparator, c.separator.data(), c.separator.size() * 2);
    SetState(18719, c.inches);
    SetState(18720, c.mm);
    SetState(18015, c.centre);
    SetState(18100, c.outer);
    ASSERT_EQ(1, h->SaveToDevmode());
    EXPECT_EQ(c.unit, pd.BookletUnits());
    EXPECT_EQ(c.centre_dots, pd.BookletCenterGutter());
    EXPECT_EQ(c.outer_dots, pd.BookletOuterGutter());
    EXPECT_DOUBLE_EQ(c.centre_value, pd.BookletCenterMargin());
    EXPECT_DOUBLE_EQ(c.outer_value, pd.BookletOuterMargin());
  }
  // The dot fields still hold the last case's 0 and 600, so the text has to come from these
  // values. The unit is millimetres, yet 0.5 appears as 0.50: loading converts nothing.
  pd.BookletCenterMargin() = 12.7;
  pd.BookletOuterMargin() = 0.5;
  pd.BookletUnits() = 1;
  for (const std::u16string separator : {u".", u",", u"::"}) {
    SCOPED_TRACE(std::string(separator.begin(), separator.end()));
    // The separator is copied without a terminator, and the one before may have been longer: "."
    // written over "::" without this clearing would read as ".:".
    std::memset(context_->DecimalSeparator, 0, sizeof context_->DecimalSeparator);
    std::copy(separator.begin(), separator.end(), context_->DecimalSeparator);
    ASSERT_EQ(1, h->LoadFromDevmode());
    EXPECT_EQ(u"E12" + separator + u"70", State(18015));
    EXPECT_EQ(u"E0" + separator + u"50", State(18100));
    EXPECT_EQ(u"E1", State(18720));
    EXPECT_EQ(u"E0", State(18719));
  }
}

TEST_F(BookletTest, StapleAndOrderOnlyWhileBookletPrinting) {
  Start();
  CInterfaceHandler* h = Handler(104);
  PrivateDevmode pd = Private();
  // These differ from what a save with booklet printing on stores (1, 6, 0x100 and 1), so any
  // write made while it is off would show.
  pd.BookletDirection() = 7;
  pd.StaplePosition() = 3;
  pd.OutputFlags() = 0;
  pd.StapleCenter() = 9;
  Booklet(false);
  SetState(18721, u"E1");
  SetState(18718, u"E1");
  SetState(18717, u"E0");
  ASSERT_EQ(1, h->SaveToDevmode());
  EXPECT_EQ(7, pd.BookletDirection());
  EXPECT_EQ(3, pd.StaplePosition());
  EXPECT_EQ(0u, pd.OutputFlags());
  EXPECT_EQ(9u, pd.StapleCenter());

  Booklet(true);
  ASSERT_EQ(1, h->SaveToDevmode());
  EXPECT_EQ(1, pd.BookletDirection());
  EXPECT_EQ(6, pd.StaplePosition());
  EXPECT_EQ(0x100u, pd.OutputFlags());
  EXPECT_EQ(1u, pd.StapleCenter());

  // Disabled at save: stapling down the centre is unavailable, and the next load leaves the
  // model's disabled state as it is.
  SetState(18721, u"D1");
  ASSERT_EQ(1, h->SaveToDevmode());
  EXPECT_EQ(-1, pd.StaplePosition());
  EXPECT_EQ(0u, pd.OutputFlags());
  EXPECT_EQ(0u, pd.StapleCenter());
  ASSERT_EQ(1, h->LoadFromDevmode());
  EXPECT_EQ(u"D0", State(18721));
  EXPECT_EQ(u"E1", State(18718));

  // Available again: the load re-enables the check box.
  pd.OutputFlags() = 0x100;
  pd.StaplePosition() = 6;
  pd.StapleCenter() = 1;
  ASSERT_EQ(1, h->LoadFromDevmode());
  EXPECT_EQ(u"E1", State(18721));

  h->context = nullptr;
  EXPECT_EQ(0, h->SaveToDevmode());
  EXPECT_EQ(0, h->LoadFromDevmode());
}

struct BookletCalls : CPDBookletDetails {
  std::vector<std::string> calls;
  void ValidateMarginEdit(int id) override { calls.push_back("validate " + std::to_string(id)); }
  void ClampMargin(int id) override { calls.push_back("clamp " + std::to_string(id)); }
  void ConvertMargins() override { calls.push_back("convert"); }
  void UpdateUnits() override { calls.push_back("units"); }
};

TEST_F(BookletTest, NotificationsAndRestoreDefaults) {
  Start();
  CInterfaceHandler* h = Handler(104);
  BookletCalls d;
  SetState(18707, u"E12");
  h->OnControlNotify(u"18722", 0);  // the layout returns to its default even with the dialog closed
  EXPECT_EQ(u"E21", State(18707));
  EXPECT_TRUE(d.calls.empty());
  context_->Dialogs.BookletDetails = &d;
  // For the edit boxes the notification code matters: losing the focus validates, a change clamps.
  // The last click, on 18721, must add nothing to the list.
  h->OnControlNotify(u"18015", EN_KILLFOCUS);
  h->OnControlNotify(u"18100", EN_CHANGE);
  h->OnControlNotify(u"18720", BN_CLICKED);
  h->OnControlNotify(u"18722", BN_CLICKED);
  h->OnControlNotify(u"18721", BN_CLICKED);
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"validate 18015", "clamp 18100", "convert", "units"}), d.calls);
}

}  // namespace
