// The Basic tab's handler: load and save of paper, scaling, source, type, copies and
// orientation, the fit-to-page scale and the reactions to its controls.
#include "handler_fixture.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/driver_defaults.h"
#include "win/winuser.h"

namespace {

using namespace hdltest;

// Drives the handler of page 101 in both directions between the control states and the device
// mode. Start() comes first in each test, then states or device mode fields are set by hand, one
// handler method runs, and the other side is compared. A state is text: an enable letter, E or D,
// followed by the content, such as "E150" for an edit or one digit per item for a list, where '2'
// marks the selected item. With four papers, "E1211C" therefore selects the second, A4. The
// handler and the tests share context_, so values set in one table row stay until the next row
// overwrites them.
class BasicTest : public HandlerTest {
 protected:
  CBasicInterfaceHandler* Basic() { return dynamic_cast<CBasicInterfaceHandler*>(Handler(101)); }
  // The configuration is a raw byte buffer, so the 4-byte value is copied to offset 268 rather
  // than assigned to a field.
  void SetPedestal(std::int32_t kind) { std::memcpy(context_->DeviceInfo->config.data() + 268, &kind, 4); }
};

// OutputPaperSize has two meanings here. In mode 1 it is a paper number, so 9 selects A4 in 18050,
// which sits one place later than in 18047 because "same as original" comes first. In modes 2 and
// 128 it is the percentage, so 150 loads as "E150" with the manual check on. Modes 0 and 1 show a
// scale of 100.
TEST_F(BasicTest, LoadShowsTheDeviceModeInTheStates) {
  Start();
  struct Case {
    const char* what;
    std::int16_t mode, paper, source;
    std::int32_t pedestal;
    std::u16string print_paper, manual, scale, source_state;
  } cases[] = {
      {"same as original", 0, 0, 265, 9, u"E21111C", u"E0", u"E100", u"E111121"},
      {"fit to A4", 1, 9, 256, 9, u"E11211C", u"E0", u"E100", u"E211111"},
      {"manual", 2, 150, 260, 1, u"E21111C", u"E1", u"E150", u"E111211"},
      {"manual through dmScale", 128, 80, 260, 5, u"E21111C", u"E1", u"E80", u"E111112"},
      {"260 shown as 355 on pedestal 9", 2, 90, 260, 9, u"E21111C", u"E1", u"E90", u"E111112"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Public()->dmPaperSize = 9;
    Private().OutputSizeMode() = c.mode;
    Private().OutputPaperSize() = c.paper;
    Private().PaperSource() = c.source;
    // This has to precede the load: source 260 selects the fourth item of 18051 on pedestal 1, but
    // the sixth on 5 and 9.
    SetPedestal(c.pedestal);
    ASSERT_EQ(1, Basic()->LoadFromDevmode());
    EXPECT_EQ(c.print_paper, State(18050));
    EXPECT_EQ(c.manual, State(18048));
    EXPECT_EQ(c.scale, State(18049));
    EXPECT_EQ(c.source_state, State(18051));
  }
  // Orientation 2 is landscape. The load must clear 2120 as well as set 2121, since the two radio
  // buttons have separate states.
  Public()->dmOrientation = 2;
  Public()->dmCopies = 7;
  Basic()->LoadFromDevmode();
  EXPECT_EQ(u"E0", State(2120));
  EXPECT_EQ(u"E1", State(2121));
  EXPECT_EQ(u"E7", State(18054));
}

// The fourth expected value is a percentage in mode 2 and a paper number otherwise, with 257
// standing beside mode 0. Widths and lengths are in tenths of a millimetre, so Letter gives 2159
// by 2794. A percentage out of range falls back to 100 and is not clamped to the nearest limit:
// both 500 and 10 are saved as 100, still in mode 2.
TEST_F(BasicTest, SaveWritesTheStatesIntoTheDeviceMode) {
  Start();
  CBasicInterfaceHandler* h = Basic();
  struct Case {
    const char* what;
    std::u16string manual, scale, print_paper;
    std::int16_t mode, percent_or_paper, width, length;
  } cases[] = {
      {"same as original", u"E0", u"E100", u"E21111C", 0, 257, 2100, 2970},
      {"fit to Letter", u"E0", u"E100", u"E12111C", 1, 1, 2159, 2794},
      {"manual 150", u"E1", u"E150", u"E21111C", 2, 150, 2100, 2970},
      {"manual 500 above the range", u"E1", u"E500", u"E21111C", 2, 100, 2100, 2970},
      {"manual 10 below the range", u"E1", u"E10", u"E21111C", 2, 100, 2100, 2970},
      {"manual disabled counts as off", u"D1", u"E150", u"E21111C", 0, 257, 2100, 2970},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The original paper stays A4 in each row, which shows that fitting to Letter changes only the
    // output size and leaves dmPaperSize at 9.
    SetState(18047, u"E1211C");  // A4
    SetState(18048, c.manual);
    SetState(18049, c.scale);
    SetState(18050, c.print_paper);
    ASSERT_EQ(1, h->SaveToDevmode());
    EXPECT_EQ(9, Public()->dmPaperSize);
    EXPECT_EQ(c.mode, Private().OutputSizeMode());
    EXPECT_EQ(c.percent_or_paper, Private().OutputPaperSize());
    EXPECT_EQ(c.width, Private().OutputPaperWidth());
    EXPECT_EQ(c.length, Private().OutputPaperLength());
  }
}

TEST_F(BasicTest, SaveOfSourceTypeCopiesOrientationAndInsertedPages) {
  Start();
  CBasicInterfaceHandler* h = Basic();
  SetState(18051, u"E111112");  // 355 is stored as 260
  SetState(18052, u"E11112");   // 13
  SetState(18054, u"E12");
  SetState(2120, u"E0");
  SetState(2121, u"E1");
  // Colour and duplex start at 2 so that the 1 expected after the save, monochrome and one-sided,
  // can only have been written by it.
  Public()->dmColor = 2;
  Public()->dmDuplex = 2;
  ASSERT_EQ(1, h->SaveToDevmode());
  EXPECT_EQ(260, Private().PaperSource());
  EXPECT_EQ(260, Public()->dmDefaultSource);
  EXPECT_EQ(13, Private().MediaType());
  EXPECT_EQ(13, Word(1504));
  EXPECT_EQ(12, Public()->dmCopies);
  EXPECT_EQ(2, Public()->dmOrientation);
  // The job settings count orientation from 0, so landscape is 1 here and 2 in dmOrientation.
  EXPECT_EQ(1u, context_->JobSettings->SheetOrientation);
  EXPECT_EQ(1, Public()->dmColor);
  EXPECT_EQ(1u, Private().ColourMode());
  EXPECT_EQ(1, Public()->dmDuplex);  // inserted pages off
  EXPECT_EQ(0u, Private().JobFlags() & 0x10000);

  // With inserted pages on, the save replaces the source 260 by 1025 in dmDefaultSource, clears
  // the media word at 1504 that held 13, and sets the buffer size and the 0x10000 job flag.
  SetState(18079, u"E1");
  h->SaveToDevmode();
  EXPECT_EQ(1025, Public()->dmDefaultSource);
  EXPECT_EQ(0, Word(1504));
  EXPECT_EQ(512, Private().SheetBufferSize());
  EXPECT_EQ(0x10000u, Private().JobFlags() & 0x10000);

  // Set back to 2 so that the 1 below is the work of this last save.
  Public()->dmDuplex = 2;
  SetState(18079, u"D1");  // checked but disabled: off
  h->SaveToDevmode();
  EXPECT_EQ(1, Public()->dmDuplex);
  EXPECT_EQ(0, Private().SheetBufferSize());
}

// The 32-bit value at offset 32 of the default block's device information selects the route. When
// it is 1, the manual percentage goes to dmScale, the mode becomes 128 and DM_SCALE is set. When
// it is 0, a save must also remove DM_SCALE, or the flag from the earlier save would remain.
TEST_F(BasicTest, IEPrintModePassesTheManualScaleThroughDmScale) {
  CMediator& m = Start();
  CDriverDefaultValues* d = DriverDefaults(&m);
  ASSERT_NE(nullptr, d);
  std::uint32_t one = 1, zero = 0;
  std::memcpy(d->device_info.data() + 32, &one, 4);
  SetState(18048, u"E1");
  SetState(18049, u"E150");
  Basic()->SaveToDevmode();
  EXPECT_EQ(150, Public()->dmScale);
  EXPECT_EQ(128, Private().OutputSizeMode());
  EXPECT_NE(0u, Public()->dmFields & DM_SCALE);
  std::memcpy(d->device_info.data() + 32, &zero, 4);
  Basic()->SaveToDevmode();
  EXPECT_EQ(0u, Public()->dmFields & DM_SCALE);
}

TEST_F(BasicTest, AnUnknownOriginalPaperBecomesTheDefaultPaper) {
  CMediator& m = Start();
  // The states below never select A4, so a 9 after the save can only come from this default.
  DriverDefaults(&m)->devmode.Public()->dmPaperSize = 9;
  SetState(18047, u"E2111C");
  Basic()->SetDynamicComboValue(18047, 5);  // not in the list: the first fixed item, Letter
  SetState(18047, u"E0000S3");              // a run-time item: 3 - 4 + 306 = 305, no such paper
  Basic()->SaveToDevmode();
  EXPECT_EQ(9, Public()->dmPaperSize);
  EXPECT_EQ(2100, Public()->dmPaperWidth);
  EXPECT_EQ(2970, Public()->dmPaperLength);
  // The second argument is the number of fixed items. Run-time items start at 306, so index 4
  // would give 306, and index 3 falls one short of that range.
  EXPECT_EQ(305, Basic()->DynamicIndexToValue(3, 4));
}

// The scale is the smaller of the width and height ratios, as a whole percentage. For 2 up the
// halves give 3407/4760 = 0.7158 and 4760/6814 = 0.6986, hence 70. The row with pages per sheet
// off keeps 16 up selected and still expects 100, so the choice counts only while 2125 is checked.
// The booklet rows start from the whole sheet of 7014 by 4960 dots, not from the printable area.
TEST_F(BasicTest, FitToPageScale) {
  Start();
  CBasicInterfaceHandler* h = Basic();
  struct Case {
    const char* what;
    std::u16string original, print, two_sided, mode, per_sheet_on, per_sheet, centre, outer, inches;
    std::u16string scale;
  } cases[] = {
      {"same paper", u"E1211C", u"E21111C", u"E0", u"E211", u"E0", u"E1211111", u"E0", u"E0", u"E1", u"100"},
      // A4 on Letter: min(4900/4760, 6400/6814) = 0.93924...
      {"A4 on Letter", u"E1211C", u"E12111C", u"E0", u"E211", u"E0", u"E1211111", u"E0", u"E0", u"E1", u"94"},
      // 2 up on the same paper: swapped, halved: min(6814/2/4760, 4760/6814)
      {"2 up", u"E1211C", u"E21111C", u"E0", u"E211", u"E1", u"E1211111", u"E0", u"E0", u"E1", u"70"},
      {"4 up", u"E1211C", u"E21111C", u"E0", u"E211", u"E1", u"E1121111", u"E0", u"E0", u"E1", u"50"},
      {"16 up", u"E1211C", u"E21111C", u"E0", u"E211", u"E1", u"E1111112", u"E0", u"E0", u"E1", u"25"},
      {"pages per sheet off", u"E1211C", u"E21111C", u"E0", u"E211", u"E0", u"E1111112", u"E0", u"E0", u"E1", u"100"},
      // booklet on A4: Pw = (7014 - 0 - 0) / 2, Pl = 4960: min(3507/4760, 4960/6814) = 0.7279
      {"booklet", u"E1211C", u"E21111C", u"E1", u"E112", u"E0", u"E1211111", u"E0", u"E0", u"E1", u"73"},
      // 0.5 in outer margin = 300 dots: min((7014 - 600) / 2 / 4760, (4960 - 600) / 6814) = 0.6399
      {"booklet outer 0.5 in", u"E1211C", u"E21111C", u"E1", u"E112", u"E0", u"E1211111", u"E0", u"E0.5", u"E1", u"64"},
      // 12.70 mm is the same 300 dots
      {"booklet outer 12.70 mm", u"E1211C", u"E21111C", u"E1", u"E112", u"E0", u"E1211111", u"E0", u"E12.70", u"E0",
       u"64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The nine states are written in each round, so no row depends on what the one before it left
    // behind.
    SetState(18047, c.original);
    SetState(18050, c.print);
    SetState(2124, c.two_sided);
    SetState(1003, c.mode);
    SetState(2125, c.per_sheet_on);
    SetState(18689, c.per_sheet);
    SetState(18015, c.centre);
    SetState(18100, c.outer);
    SetState(18719, c.inches);
    EXPECT_EQ(c.scale, h->GetFitToPageScale());
  }
}

// The booklet margins are read with the user's decimal separator, of one character or two:
// "0,50" inches is the same 300 dots as "0.5".
TEST_F(BasicTest, FitToPageReadsTheBookletMarginsWithTheUsersSeparator) {
  Start();
  CBasicInterfaceHandler* h = Basic();
  SetState(18047, u"E1211C");
  SetState(18050, u"E21111C");
  SetState(2124, u"E1");
  SetState(1003, u"E112");
  SetState(18719, u"E1");
  const struct {
    // The centre margin is taken once and from the width only, the outer margin twice and from
    // both directions. In the third row, 0,50 centre is 300 dots and 0,25 outer is 150, doubled to
    // 300. The width ratio 0.6737 is then below the height ratio 0.6839, which gives 67.
    const char16_t *separator, *centre, *outer;
  } cases[] = {{u",", u"E0", u"E0,50"}, {u"::", u"E0", u"E0::50"}, {u",", u"E0,50", u"E0,25"}};
  // With the centre margin too: min((7014 - 300 - 300) / 2 / 4760, (4960 - 300) / 6814) = 0.6737
  const char16_t* expected[] = {u"64", u"64", u"67"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // The copy below writes no terminator. Clearing the whole array ends the new text and removes
    // the second colon before the third row goes back to a single comma.
    std::fill(std::begin(context_->DecimalSeparator), std::end(context_->DecimalSeparator), u'\0');
    std::copy_n(cases[i].separator, std::char_traits<char16_t>::length(cases[i].separator),
                context_->DecimalSeparator);
    SetState(18015, cases[i].centre);
    SetState(18100, cases[i].outer);
    EXPECT_EQ(expected[i], h->GetFitToPageScale());
  }
}

// Papers whose printable areas give exact ratios, for the rounding rule.
TEST_F(BasicTest, FitToPageRoundsAHalfDownAbove50AndUpBelow) {
  Start("rounding.model");
  CBasicInterfaceHandler* h = Basic();
  struct Case {
    std::u16string print, scale;
  } cases[] = {{u"E1211C", u"70"}, {u"E1121C", u"71"}, {u"E1112C", u"31"}, {u"E2111C", u"100"}};
  // The original paper is fixed for the loop, so only the print paper changes the ratio.
  SetState(18047, u"E2111C");
  for (const Case& c : cases) {
    SetState(18050, c.print);
    EXPECT_EQ(c.scale, h->GetFitToPageScale()) << std::string(c.print.begin(), c.print.end());
  }
  // A paper without printable area divides by nothing: the scale stays 100.
  SetState(18047, u"E0001C");
  SetState(18050, u"E1211C");
  EXPECT_EQ(u"100", h->GetFitToPageScale());
}

// One object stands in for both dialogs and records the calls in order, with the control id where
// one is passed. The password and schedule methods leave no entry.
struct DialogCalls : CPdBasicDlg, CPdPrintJobWindowDlg {
  std::vector<std::string> calls;
  void UpdateScaleScrollEnable() override { calls.push_back("scroll"); }
  void OpenTwinColorDialog() override { calls.push_back("twin"); }
  void OpenPrimaryTabDialog() override { calls.push_back("tab"); }
  void ValidateNumberEdit(int id) override { calls.push_back("validate " + std::to_string(id)); }
  void RestoreEmptyNumber(int id) override { calls.push_back("restore " + std::to_string(id)); }
  void ApplyPrintModeAvailability() override { calls.push_back("modes"); }
  void OpenPrivatePrintPassword() override {}
  int PickScheduleTime(WCHAR*, WCHAR*, HANDLE) override { return 0; }
};

// The same notification can have different effects depending on the manual check: a new original
// paper in 18047 updates the scroll control only while manual scaling is off, but the print modes
// in both cases. 18053 must call nothing.
TEST_F(BasicTest, NotificationsReachTheOpenDialogs) {
  Start();
  CBasicInterfaceHandler* h = Basic();
  DialogCalls d;
  struct Case {
    int control;
    WORD code;
    std::u16string manual;
    std::vector<std::string> calls;
  } cases[] = {
      {18047, 0, u"E0", {"scroll", "modes"}},
      {18047, 0, u"E1", {"modes"}},
      {18048, 0, u"E1", {"scroll"}},
      {18049, EN_KILLFOCUS, u"E0", {"restore 18049"}},
      {18054, EN_CHANGE, u"E0", {"validate 18054"}},
      {2117, 0, u"E0", {"twin"}},
      {18053, 0, u"E0", {}},
  };
  context_->Dialogs.Basic = &d;
  context_->Dialogs.PrintJob = &d;
  for (const Case& c : cases) {
    d.calls.clear();
    // Must be set before the notification, because the handler's reaction to 18047 depends on this
    // check.
    SetState(18048, c.manual);
    h->OnControlNotify(DecimalText(c.control), c.code);
    EXPECT_EQ(c.calls, d.calls) << c.control;
  }
  // The scale edit keeps its own enable letter when the fit-to-page text goes in.
  SetState(18049, u"D55");
  // With manual scaling off, the notification for 1004 writes the fit-to-page result into 18049.
  // Only the number changes, from 55 to 100, and the D stays.
  SetState(18048, u"E0");
  h->OnControlNotify(u"1004", 0);
  EXPECT_EQ(u"D100", State(18049));
  // Without open dialogs nothing is called and nothing fails.
  context_->Dialogs = {};
  // 2117 opened the twin colour dialog in the table above; with the pointers reset, the same
  // notification must pass without a call.
  h->OnControlNotify(u"2117", 0);
  EXPECT_EQ(1, h->OnEditUpdated(u"18049"));
}

}  // namespace
