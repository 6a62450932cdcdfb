// The Finishing, Paper Handling and tab-paper handlers: their device-mode fields, the
// inserted-pages grammar shared by the two tabs, and the calls on the open dialogs.
#include "handler_fixture.h"
#include "prnhandlers/dialogs.h"
#include "win/winuser.h"

namespace {

using namespace hdltest;

class FinishingTest : public HandlerTest {
 protected:
  // The tests use the result without a null check, so Handler(153) has to be of this class;
  // dynamic_cast gives null for a handler of another type.
  CFinishingInterfaceHandler* Finishing() { return dynamic_cast<CFinishingInterfaceHandler*>(Handler(153)); }
};

// Control states are text: E or D for enabled or disabled, then 0 or 1 for a check box, or one
// digit per list item with 2 at the selected one. E121 is thus a three-item list with its second
// item chosen.
TEST_F(FinishingTest, LoadTakesTheRememberedSelections) {
  Start();
  PrivateDevmode pd = Private();
  pd.PagesPerSheet() = 1;
  pd.Collate() = 0;
  pd.Alternation() = 1;  // no list value has these flags
  // Set beforehand because no item matches the flags above: the load has to leave this selection
  // alone instead of falling back to the first item.
  SetState(1002, u"E121");
  for (std::size_t i = 0; i < 4; ++i) pd.FinishingBytes()[i] = 0;
  ASSERT_EQ(1, Finishing()->LoadFromDevmode());
  EXPECT_EQ(u"E121", State(1002));
  // Remembered 0: the first item of each list where no item carries 0.
  EXPECT_EQ(u"E2111111", State(18689));
  EXPECT_EQ(u"E21", State(18690));
  EXPECT_EQ(u"E211", State(18691));
  EXPECT_EQ(u"E211", State(18692));

  // The first byte belongs to list 18689 and the fourth to 18692. The lists match on value, not on
  // index: 4 selects the third item in both.
  pd.FinishingBytes()[0] = 4;
  pd.FinishingBytes()[3] = 4;
  pd.Collate() = 1;
  pd.Alternation() = 1;
  pd.DuplexMode() = 2;
  pd.BookletMode() = 1;
  // The two bits restore check boxes: 0x800 comes back as 2124 and 0x1000 as 2125.
  pd.OutputFlags() = 0x800 | 0x1000;
  pd.CustomMarginOn() = 2;
  ASSERT_EQ(1, Finishing()->LoadFromDevmode());
  EXPECT_EQ(u"E112", State(1002));
  EXPECT_EQ(u"E112", State(1003));  // a mode with the booklet mark shows booklet
  EXPECT_EQ(u"E1", State(2124));
  EXPECT_EQ(u"E1", State(2125));
  EXPECT_EQ(u"E1121111", State(18689));
  EXPECT_EQ(u"E112", State(18692));
  EXPECT_EQ(u"E1", State(19827));
}

TEST_F(FinishingTest, SaveOfTwoSidedBookletAndPagesPerSheet) {
  Start();
  PrivateDevmode pd = Private();
  // Booklet fixes the sheet count at 2, even where the list holds the item for 16. Otherwise the
  // list counts only while 2125 is on, and the count is 1 when it is off. A disabled but checked
  // 2124 saves duplex 0 yet keeps its bit, so the tick survives while the feature is unavailable.
  struct Case {
    const char* what;
    std::u16string two_sided, mode, per_sheet_on, per_sheet;
    std::uint32_t duplex;
    std::int16_t booklet;
    std::int32_t sheets;
    bool bit11, bit12;
  } cases[] = {
      {"booklet", u"E1", u"E112", u"E0", u"E1121111", 1, 1, 2, true, false},
      {"booklet whatever 2125 says", u"E1", u"E112", u"E1", u"E1111112", 1, 1, 2, true, true},
      {"two-sided long edge", u"E1", u"E121", u"E1", u"E1121111", 2, 0, 4, true, true},
      {"two-sided disabled", u"D1", u"E112", u"E0", u"E1121111", 0, 0, 1, true, false},
      {"one-sided, 2125 off", u"E0", u"E112", u"E0", u"E1111112", 0, 0, 1, false, false},
  };
  // The order of the cases matters: the checks after the loop read what the last one saved, with
  // 2125 off and the seventh item selected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetState(2124, c.two_sided);
    SetState(1003, c.mode);
    SetState(2125, c.per_sheet_on);
    SetState(18689, c.per_sheet);
    ASSERT_EQ(1, Finishing()->SaveToDevmode());
    EXPECT_EQ(c.duplex, pd.DuplexMode());
    EXPECT_EQ(c.booklet, pd.BookletMode());
    EXPECT_EQ(c.sheets, pd.PagesPerSheet());
    EXPECT_EQ(c.bit11, (pd.OutputFlags() & 0x800) != 0);
    EXPECT_EQ(c.bit12, (pd.OutputFlags() & 0x1000) != 0);
    // A save writes the duplex value to the job settings as well as to the device mode, and the
    // two have to agree.
    EXPECT_EQ(c.duplex, context_->JobSettings->DuplexMode);
  }
  // The list keeps its selection in the remembered byte while the feature is off.
  EXPECT_EQ(16, pd.FinishingBytes()[0]);
  // The saved count is 1 here, so the seventh item can come back only from the remembered byte 16,
  // not from PagesPerSheet.
  ASSERT_EQ(1, Finishing()->LoadFromDevmode());
  EXPECT_EQ(u"E1111112", State(18689));
  EXPECT_EQ(u"E0", State(2125));
}

TEST_F(FinishingTest, PunchedEdgeFollowsTheSheet) {
  Start();
  PrivateDevmode pd = Private();
  // With kind E211, portrait gives edge 2 and landscape 1. The second, fourth and fifth per-sheet
  // items turn the portrait result into 1 as well, while the first and third leave it at 2. Kind
  // E112 gives 1 for portrait and 4 for landscape with the first item.
  struct Case {
    std::u16string portrait, per_sheet, kind;
    std::uint32_t edge;
  } cases[] = {
      {u"E1", u"E2111111", u"E211", 2}, {u"E0", u"E2111111", u"E211", 1}, {u"E1", u"E1211111", u"E211", 1},
      {u"E1", u"E1112111", u"E211", 1}, {u"E1", u"E1111211", u"E211", 1}, {u"E1", u"E1121111", u"E211", 2},
      {u"E1", u"E2111111", u"E112", 1}, {u"E0", u"E2111111", u"E112", 4},
  };
  SetState(2127, u"E1");
  for (const Case& c : cases) {
    SetState(2120, c.portrait);
    // 2120 and 2121 are kept opposite, so a save never sees both orientations on or both off.
    SetState(2121, c.portrait == u"E1" ? u"E0" : u"E1");
    SetState(18689, c.per_sheet);
    SetState(18692, c.kind);
    ASSERT_EQ(1, Finishing()->SaveToDevmode());
    EXPECT_EQ(c.edge, pd.PunchCode()) << std::string(c.per_sheet.begin(), c.per_sheet.end());
  }
  // Disabled while still checked: the code and position are cleared, but bit 0x4000 keeps the
  // tick, as bit 0x800 does for two-sided printing.
  SetState(2127, u"D1");
  Finishing()->SaveToDevmode();
  EXPECT_EQ(0u, pd.PunchCode());
  EXPECT_EQ(0, pd.PunchPosition());
  EXPECT_NE(0u, pd.OutputFlags() & 0x4000);
}

TEST_F(FinishingTest, OneSidedTextOfTheInsertedPages) {
  // A pair shrinks to its first page with a b, so (5,6) becomes 5b, and the lone (999) becomes
  // 999b. Plain pages and entries that already end in b stay, separators are normalized to a comma
  // and a space, and a text with no entries is left as it is.
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"E3, (5,6), 7b, (999)", u"E3, 5b, 7b, 999b"},
      {u"E(1,2)", u"E1b"},
      {u"E3,5b", u"E3, 5b"},
      {u"E", u"E"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, CFinishingInterfaceHandler::OneSidedInsertPagesText(c.in))
        << std::string(c.in.begin(), c.in.end());
}

TEST_F(FinishingTest, RestoreDefaultsWithOneSidedPrintingRewritesTheInsertedSheets) {
  Start();
  PrivateDevmode pd = Private();
  SetState(18105, u"E3, (5,6), 7b, (999)");
  SetState(2124, u"E1");
  // With two-sided printing on, the same click must leave the pairs alone; this is the control for
  // the second click below.
  Finishing()->OnControlNotify(u"1001", BN_CLICKED);
  EXPECT_EQ(u"E3, (5,6), 7b, (999)", State(18105));
  SetState(2124, u"E0");
  Finishing()->OnControlNotify(u"1001", BN_CLICKED);
  EXPECT_EQ(u"E3, 5b, 7b, 999b", State(18105));
  const std::int16_t pages[] = {3, 5, 7, 999};
  // Style 1 is a plain page and 0 a page with b. A pair would be stored as 2, so the zeros show
  // that the table was filled from the rewritten text and not from the old one.
  const std::uint8_t styles[] = {1, 0, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pages[i], pd.InsertPage()[i]) << i;
    EXPECT_EQ(styles[i], pd.InsertKind()[i]) << i;
  }
}

// One recorder stands in for several dialogs: it derives from all four interfaces, so its address
// fits each dialog slot of the context. The overrides only note the call, which lets a test
// compare both which calls came and in what order.
struct FinishingCalls : CPdFinishingDlg, CPdPaperHandlingDlg, CDialog100, CPdPrimaryTabDlg {
  std::vector<std::string> calls;
  void OpenBookletDetails() override { calls.push_back("booklet"); }
  void OpenCustomMargin() override { calls.push_back("margin"); }
  void RebuildInsertPagesText() override { calls.push_back("rebuild"); }
  void OpenInsertPages() override { calls.push_back("insert"); }
  void ResetInsertPages() override { calls.push_back("reset"); }
  void OnManufacturerChanged() override { calls.push_back("maker"); }
  void ValidateEdit(int id) override { calls.push_back("validate " + std::to_string(id)); }
  void NormalizeImageShiftText() override { calls.push_back("shift left"); }
  void NormalizeTabExtensionText() override { calls.push_back("extension left"); }
  void OnStateChanged(const std::u16string& id, CState&) override {
    calls.push_back("state " + std::string(id.begin(), id.end()));
  }
};

TEST_F(FinishingTest, NotificationsReachTheDialogAndTheBasicScale) {
  Start();
  FinishingCalls d;
  context_->Dialogs.Finishing = &d;
  // 18048 at E0 is the fit-to-page choice. A change of the per-sheet list then has to throw away
  // the old 55 percent and return the scale to 100.
  SetState(18048, u"E0");
  SetState(18049, u"E55");
  SetState(2124, u"E0");
  SetState(1003, u"E211");
  Finishing()->OnControlNotify(u"18689", 0);
  EXPECT_EQ(u"E100", State(18049));  // the Basic tab's fit-to-page scale
  Finishing()->OnControlNotify(u"2124", BN_CLICKED);
  Finishing()->OnControlNotify(u"2128", BN_CLICKED);
  Finishing()->OnControlNotify(u"2131", BN_CLICKED);
  // The list is compared whole, so it also shows that the 18689 notification made no dialog call
  // of its own.
  EXPECT_EQ((std::vector<std::string>{"rebuild", "booklet", "margin"}), d.calls);
  SetState(18048, u"E1");
  SetState(18049, u"E55");
  Finishing()->OnControlNotify(u"1003", 0);
  EXPECT_EQ(u"E55", State(18049));  // manual scale stays
}

// ---- Paper Handling

class PaperHandlingTest : public HandlerTest {
 protected:
  CPaperHandlingInterfaceHandler* Paper() { return dynamic_cast<CPaperHandlingInterfaceHandler*>(Handler(124)); }
  // Fills the inserted-pages table directly. The page numbers are cleared first because a page of
  // 0 ends the list; styles behind that end are left as they were. At most 50 entries may be
  // passed, the size of the table.
  void Table(std::initializer_list<std::pair<std::int16_t, std::uint8_t>> entries) {
    PrivateDevmode pd = Private();
    for (std::size_t i = 0; i < 50; ++i) pd.InsertPage()[i] = 0;
    std::size_t i = 0;
    for (auto [page, style] : entries) {
      pd.InsertPage()[i] = page;
      pd.InsertKind()[i++] = style;
    }
  }
};

TEST_F(PaperHandlingTest, InsertedPagesTextRoundTrip) {
  Start();
  PrivateDevmode pd = Private();
  // Style 1 prints the page alone, 0 adds b, and 2 prints a pair with the following page, so 7
  // becomes (7,8). Page 999 is the top of the range and has no partner, hence (999).
  Table({{3, 1}, {5, 0}, {7, 2}, {999, 2}});
  Paper()->BuildInsertPagesText();
  EXPECT_EQ(u"E3, 5b, (7,8), (999)", State(18105));
  // Emptied so that the page numbers checked below must come from parsing the text.
  Table({});
  Paper()->ParseInsertPagesText();
  const std::int16_t pages[] = {3, 5, 7, 999, 0};
  const std::uint8_t styles[] = {1, 0, 2, 2};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(pages[i], pd.InsertPage()[i]) << i;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(styles[i], pd.InsertKind()[i]) << i;

  // The cases run over one table without clearing it. The closing 0 in each list therefore
  // matters: after (7,8) the second entry must no longer hold the 4 left by the case before.
  struct Case {
    std::u16string text;
    std::vector<std::int16_t> pages;
  } cases[] = {
      {u"E", {0}},
      {u"E2, 1000, 4b", {2, 4, 0}},  // above the copies range (999): dropped
      {u"E(7,8)", {7, 0}},
  };
  for (const Case& c : cases) {
    SetState(18105, c.text);
    Paper()->ParseInsertPagesText();
    for (std::size_t i = 0; i < c.pages.size(); ++i) EXPECT_EQ(c.pages[i], pd.InsertPage()[i]) << i;
  }
}

TEST_F(PaperHandlingTest, MoreThanFiftyEntriesStopAtTheTable) {
  Start();
  PrivateDevmode pd = Private();
  std::u16string text = u"E";
  for (int i = 1; i <= 60; ++i) text += DecimalText(i) + (i < 60 ? u", " : u"");
  SetState(18105, text);
  // The byte right behind the 50 one-byte styles. It and the whole buffer are saved before the
  // parse, since a 51st entry would write there.
  const BYTE after = dm_.PrivateBytes()[PrivateDevmode::kInsertKind + 50];
  const DevmodeBuffer before = dm_;
  Paper()->ParseInsertPagesText();
  // Entries 1 to 50 are taken in order, so the last slot holds page 50; 51 to 60 are dropped.
  EXPECT_EQ(50, pd.InsertPage()[49]);
  EXPECT_EQ(after, dm_.PrivateBytes()[PrivateDevmode::kInsertKind + 50]);
  // Nothing past the two tables changed.
  EXPECT_EQ(0, std::memcmp(before.bytes.data() + kPublicDevmodeSize + PrivateDevmode::kInsertSource,
                           dm_.bytes.data() + kPublicDevmodeSize + PrivateDevmode::kInsertSource, 100));
}

TEST_F(PaperHandlingTest, CoversTakeTheirDrawersPaper) {
  Start();
  PrivateDevmode pd = Private();
  SetState(2207, u"E112");  // drawer 1: 270, stored as 1
  SetState(2213, u"E12");   // drawer 1 type 2
  SetState(18068, u"E1");
  SetState(18072, u"E211111");  // 256
  SetState(18073, u"E211");     // style 0
  SetState(18071, u"D1");       // back covers checked but disabled
  SetState(18076, u"E111112");  // shown 355
  ASSERT_EQ(1, Paper()->SaveToDevmode());
  EXPECT_EQ(1, pd.CoverMode());
  EXPECT_EQ(1, pd.FrontCoverKind());
  EXPECT_EQ(256, pd.FrontCoverSource());
  EXPECT_EQ(1, pd.FrontCoverPaper());
  std::int32_t media;
  // Copied out because the media field is a run of bytes; memcpy reads it as a 32-bit number
  // without relying on its alignment.
  std::memcpy(&media, pd.FrontCoverMedia().data(), 4);
  EXPECT_EQ(2, media);
  EXPECT_EQ(0, pd.BackCoverKind());
  // The source is saved even though the back cover is disabled, and the displayed 355 is turned
  // back into the stored 260.
  EXPECT_EQ(260, pd.BackCoverSource());
  EXPECT_NE(0u, pd.OutputFlags() & 0x4);
  EXPECT_EQ(0, pd.InsertPaperKeep());
  EXPECT_EQ(-1, pd.InsertPaper());

  SetState(18073, u"E121");  // style 1: no size
  SetState(18079, u"E1");    // sheets inserted: the job's cover waits
  ASSERT_EQ(1, Paper()->SaveToDevmode());
  EXPECT_EQ(2, pd.CoverMode());
  EXPECT_EQ(0, pd.FrontCoverKind());
  EXPECT_EQ(-1, pd.FrontCoverPaper());

  // 260 shows as 355 only on pedestal kinds 5 and 9.
  for (std::int32_t pedestal : {1, 5, 9}) {
    // The pedestal kind is a 32-bit number inside the raw device configuration, 268 bytes in.
    // Changing it between loads alters only how the same stored source is shown.
    std::memcpy(context_->DeviceInfo->config.data() + 268, &pedestal, 4);
    ASSERT_EQ(1, Paper()->LoadFromDevmode());
    EXPECT_EQ(pedestal == 1 ? u"E111211" : u"E111112", State(18076)) << pedestal;
  }
  // The style is still 1 after the loads, although the front cover kind was saved as 0 because of
  // the inserted sheets.
  EXPECT_EQ(u"E121", State(18073));
}

TEST_F(PaperHandlingTest, NotificationsReachTheOpenDialogs) {
  Start();
  FinishingCalls d;
  // The recorder is not in the context yet, so this notification must pass without reaching it.
  Paper()->OnControlNotify(u"2145", 0);
  EXPECT_TRUE(d.calls.empty());
  context_->Dialogs.PaperHandling = &d;
  context_->Dialogs.InsertPages = &d;
  Paper()->OnControlNotify(u"1017", 0);
  Paper()->OnControlNotify(u"2145", 0);
  EXPECT_EQ((std::vector<std::string>{"reset", "insert"}), d.calls);
}

// ---- Tab paper

class TabPaperTest : public HandlerTest {
 protected:
  CTabPaperPageHandler* Tab() { return dynamic_cast<CTabPaperPageHandler*>(Handler(122)); }
};

TEST_F(TabPaperTest, SetsOfTheTwoTabStocks) {
  Start();
  PrivateDevmode pd = Private();
  // Index 0 is the letter tab and index 1 the A4 tab. Both have different values so that the
  // controls reveal which set the load left in them.
  pd.TabManufacturer()[0] = 0;
  pd.TabManufacturer()[1] = 1;
  pd.TabUnits()[0] = 1;
  pd.TabUnits()[1] = 0;  // any unit but millimetres shows inches
  pd.TabExtension()[0] = 12.5;
  pd.TabExtension()[1] = 0.5;
  pd.TabImageShift()[1] = 0.25;
  ASSERT_EQ(1, Tab()->LoadFromDevmode());
  EXPECT_EQ(u"E12", State(18271));  // the A4 tab's values stay
  EXPECT_EQ(u"E0.500", State(18704));
  EXPECT_EQ(u"E0.250", State(18533));
  EXPECT_EQ(u"E1", State(19818));

  // The dialog for the letter tab: its set from the job settings, and back.
  JobSettings& job = *context_->JobSettings;
  job.TabUnits[0] = 1;
  job.TabExtension[0] = 12.5;
  // The print paper decides which set the dialog works on, so it has to be selected before
  // LoadTabSettings and SaveTabSettings; 266 means index 0.
  SetState(18050, u"E11121C");  // print paper 266
  Tab()->LoadTabSettings();
  EXPECT_EQ(u"E12.500", State(18704));
  EXPECT_EQ(u"E1", State(19819));
  SetState(18704, u"E3.125");
  // Text that is no number is saved as 0.0, and does not keep the save from storing the other
  // fields.
  SetState(18533, u"Ejunk");
  SetState(19818, u"E1");
  SetState(18271, u"E12");
  Tab()->SaveTabSettings();
  EXPECT_DOUBLE_EQ(3.125, job.TabExtension[0]);
  EXPECT_DOUBLE_EQ(0.0, job.TabImageShift[0]);
  EXPECT_EQ(2u, job.TabUnits[0]);
  EXPECT_EQ(1u, job.TabManufacturer[0]);
  // Changed behind the dialog's back: SaveToDevmode copies both sets from the job settings,
  // whichever paper is selected.
  job.TabExtension[1] = 7.0;
  ASSERT_EQ(1, Tab()->SaveToDevmode());
  EXPECT_DOUBLE_EQ(3.125, pd.TabExtension()[0]);
  EXPECT_DOUBLE_EQ(7.0, pd.TabExtension()[1]);

  // Another print paper: nothing moves.
  SetState(18050, u"E12111C");
  job.TabExtension[0] = 1.0;
  Tab()->SaveTabSettings();
  EXPECT_DOUBLE_EQ(1.0, job.TabExtension[0]);
}

TEST_F(TabPaperTest, NotificationsOnlyWhileTheDialogIsOpen) {
  Start();
  FinishingCalls d;
  CEditState state;
  Tab()->OnControlNotify(u"18271", 0);
  Tab()->ForwardStateToDialog(u"18704", state);
  EXPECT_TRUE(d.calls.empty());
  context_->Dialogs.TabPaper = &d;
  // The notification code matters for the edit fields: on 18533, losing the focus normalizes the
  // text, while EN_CHANGE only validates it.
  Tab()->OnControlNotify(u"18271", CBN_SELCHANGE);
  Tab()->OnControlNotify(u"18533", EN_KILLFOCUS);
  Tab()->OnControlNotify(u"18533", EN_CHANGE);
  Tab()->OnControlNotify(u"18704", EN_KILLFOCUS);
  Tab()->ForwardStateToDialog(u"18704", state);
  EXPECT_EQ((std::vector<std::string>{"maker", "shift left", "validate 18533", "extension left", "state 18704"}),
            d.calls);
}

// The tab paper's number forms with one- and two-character separators; a case's '.' stands
// for the separator.
TEST(TabPaperNumbers, ParseAndFormatWithEachSeparator) {
  struct Parse {
    std::u16string text;
    int thousandths;
  };
  // Fractions are cut after three digits, and a negative whole part gives 0, though -0.5 still
  // counts its fraction. A letter discards the digits before it in its own part: 12a becomes 0,
  // and 12.3a5 keeps 12 and just the 5, as thousandths. A space after the number ends it
  // harmlessly.
  const Parse parses[] = {
      {u"12.5", 12500},
      {u"0.393", 393},
      {u"12.", 12000},
      {u".5", 500},
      {u"7", 7000},
      {u"1.2345", 1234},
      {u"12.3a5", 12005},
      {u"12a", 0},
      {u"-3", 0},
      {u"", 0},
      {u" 12.5", 12500},
      {u"12.5 x", 12500},
      {u"-0.5", 500},
      {u"-.5", 0},
      {u"+4", 4000},
      {u"2147483", 2147483000},
      // Past the 32-bit range: above every limit, never wrapped into one ("4294967" wrapped to -296).
      {u"2147484", INT32_MAX},
      {u"4294967", INT32_MAX},
      {u"99999999999999", INT32_MAX},
  };
  struct Format {
    double thousandths;
    std::u16string text;
  };
  // Below 30000 the decimals are kept and cut, not rounded: 29999.9 gives 29.999. From 30000 up
  // only the whole part is shown, so 30999 gives 30.000. Negative values become 0, and huge ones
  // are held at the 32-bit limit before formatting.
  const Format formats[] = {{12500, u"12.500"}, {393, u"0.393"}, {30999, u"30.000"},   {30500, u"30.000"},
                            {45600, u"45.000"}, {-20, u"0.000"}, {29999.9, u"29.999"}, {1e12, u"2147483.000"}};
  for (const std::u16string separator : {u".", u",", u"::"}) {
    SCOPED_TRACE(std::string(separator.begin(), separator.end()));
    // Zero-filled on purpose: the copy below brings no terminator, so the zeros behind the
    // separator are what end it.
    UIContext c{};
    std::copy(separator.begin(), separator.end(), c.DecimalSeparator);
    const auto with = [&](std::u16string text) {
      // The search resumes behind the inserted separator. With '.' as the separator it would
      // otherwise find its own replacement again and never finish.
      for (std::size_t at = text.find(u'.'); at != std::u16string::npos; at = text.find(u'.', at + separator.size()))
        text.replace(at, 1, separator);
      return text;
    };
    for (const Parse& p : parses)
      EXPECT_EQ(p.thousandths, CPdPrimaryTabDlg::ParseThousandths(with(p.text), &c))
          << std::string(p.text.begin(), p.text.end());
    for (const Format& f : formats) EXPECT_EQ(with(f.text), CPdPrimaryTabDlg::FormatThousandths(&c, f.thousandths));
    // FormatDecimalText takes the value itself, not thousandths, and rounds where
    // FormatThousandths cuts: 0.3937 becomes 0.394, and 19.9898 carries over to 19.990.
    EXPECT_EQ(with(u"0.394"), CPdPrimaryTabDlg::FormatDecimalText(&c, 0.3937));
    EXPECT_EQ(with(u"19.990"), CPdPrimaryTabDlg::FormatDecimalText(&c, 19.9898));
    EXPECT_EQ(with(u"10.000"), CPdPrimaryTabDlg::FormatDecimalText(&c, 10));
    if (separator != u".") {
      EXPECT_EQ(0, CPdPrimaryTabDlg::ParseThousandths(u"12.5", &c)) << "'.' is no separator";
    }
  }
  // Without a context there is no separator to go by, and even a well-formed number gives 0.
  EXPECT_EQ(0, CPdPrimaryTabDlg::ParseThousandths(u"12.5", nullptr));
}

}  // namespace
