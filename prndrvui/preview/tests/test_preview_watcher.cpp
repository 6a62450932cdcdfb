// The preview watcher over a mediator of the preview model: the preview words of state-text
// scenarios, the installed options and the tray table, the refresh gating counted on a pane
// that records what it is handed, and the preview commands.
#include "prnpreview/preview_watcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "preview_model_fixture.h"

namespace {

// A pane that counts what the watcher hands it.
class RecordingPane : public ContextDialog, public PreviewPaneTarget {
 public:
  // A real but never shown window backs the pane, so PaneWindow() has a handle to give while no
  // preview dialog is built.
  RecordingPane() {
    window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  // The window goes first, then the base destructors run. Tests delete panes that are still
  // registered, so the watcher has to let go of the pane during this destruction.
  ~RecordingPane() override { DestroyWindow(window); }
  // Keeps the last layout and counts the calls. The count is how the tests tell that a refresh
  // reached an ordinary pane, since an unchanged layout would look the same without it.
  void SetLayout(const PreviewLayout& l) override {
    layout = l;
    ++layouts;
  }
  // Only the last pair is kept and no counter is raised; the starting -7 shows a pane that was
  // never handed sizes.
  void SetPaperSizes(std::int32_t o, std::int32_t p) override {
    original = o;
    print = p;
  }
  void SetPreviewFlags(std::uint32_t bits) override {
    options = bits;
    ++option_calls;
  }
  void SetTrayPapers(const TrayPaperTable& t) override {
    trays = t;
    ++tray_calls;
  }
  // Besides counting, this sets the process-wide mode flag, because the command test reads
  // PreviewModeFlag() after a click. The flag outlives the pane, so a test that needs a certain
  // mode has to set it or leave it as found.
  void ShowPicture() override {
    ++pictures;
    SetPreviewModeFlag(1);
  }
  void ShowSummary() override {
    ++summaries;
    SetPreviewModeFlag(0);
  }
  HWND PaneWindow() const override { return window; }
  int IsPaperSourcePane() const override { return paper_source; }
  int IsConfigurationPane() const override { return configuration; }
  // Marking one kind does not clear the other. A pane marked as neither gets the layout on a
  // refresh, a marked one the options and the tray table.
  void MarkPaperSourcePane() override { paper_source = 1; }
  void MarkConfigurationPane() override { configuration = 1; }

  HWND window = nullptr;
  PreviewLayout layout;
  std::int32_t original = -7, print = -7;
  std::uint32_t options = 0;
  TrayPaperTable trays = EmptyTrayTable();
  int layouts = 0, option_calls = 0, tray_calls = 0, pictures = 0, summaries = 0;
  int paper_source = 0, configuration = 0;
};

class WatcherTest : public previewtest::PreviewModelTest {
 protected:
  // The layout starts at -1, all bits set, so a word left untouched or merely OR-ed into would
  // match no scenario. The finishing word starts at 0, so for it an untouched value looks the same
  // as "nothing chosen".
  std::pair<std::int32_t, std::int32_t> Words() {
    std::int32_t layout = -1, finishing = 0;
    watcher_->GetLayoutWords(&layout, &finishing);
    return {layout, finishing};
  }
};

// The bits expected in the layout word whatever the controls say, together 0x60001. Each scenario
// adds its own bits to them.
constexpr std::int32_t kAlways = 0x1 | 0x20000 | 0x40000;

// Pins the length, some fixed positions and the repeated 18089 at 21 and 44. Anything that removes
// duplicates or sorts the list fails here.
TEST_F(WatcherTest, FiftyFourWatchedEntriesWithTheWatermarkTwice) {
  const auto& w = watcher_->WatchedControls();
  ASSERT_EQ(54u, w.size());
  EXPECT_EQ(18056u, w[0]);
  EXPECT_EQ(18089u, w[21]);
  EXPECT_EQ(18089u, w[44]);
  EXPECT_EQ(19838u, w[53]);
  // The end is exclusive, so these are the twelve entries 26 to 37: for each of the six trays its
  // paper size control followed by its paper type control, whose id is 6 higher (2207 with 2213,
  // up to 2212 with 2218).
  const std::vector<std::uint32_t> trays(w.begin() + 26, w.begin() + 38);
  EXPECT_EQ((std::vector<std::uint32_t>{2207, 2213, 2208, 2214, 2209, 2215, 2210, 2216, 2211, 2217, 2212, 2218}),
            trays);
}

// Each scenario: stored states, list and combo selections (item data, or an index among
// items of data 0), and the two words expected.
struct Scenario {
  const char* name;
  // Control id to state text: a leading E or D for enabled or disabled, then the digits. A null
  // text stands for a control that is not there, as 18721 in one staple row.
  std::map<int, const char16_t*> states;
  std::map<int, int> picks;    // id -> selected item's data
  // Used where only the position counts: index 0 is the "none" entry of the watermark and overlay
  // lists, and a higher index is a choice.
  std::map<int, int> indexes;  // id -> selected index among four items
  std::int32_t layout;
  std::int32_t finishing;
};

// Each row sets a few controls on a fresh set and compares both words whole, so a stray bit fails
// as well as an absent one. Rows that leave 2120 alone still expect 0x4, because the fresh
// controls start as portrait.
TEST_F(WatcherTest, LayoutAndFinishingWordsOfStateScenarios) {
  // Several fields are numbers, not single flags. Pages per sheet fits (item - 4145) << 12: 4146
  // gives 0x1000, 4155 gives 10 << 12 = 0xA000. The print mode fits (item - 4083) << 5: 4086 gives
  // 3 << 5. A disabled D1 normally counts as off; the staple is the exception, where D1 still
  // counts unless 18721 is there and reads E0. Punch needs both its check box and its position
  // enabled.
  const Scenario scenarios[] = {
      {"portrait alone", {{2120, u"E1"}, {2121, u"E0"}}, {}, {}, kAlways | 0x4, 0},
      {"landscape", {{2120, u"E0"}, {2121, u"E1"}}, {}, {}, kAlways | 0x2, 0},
      {"disabled landscape", {{2120, u"E0"}, {2121, u"D1"}}, {}, {}, kAlways, 0},
      {"sort", {{2120, u"E1"}}, {{1002, 4046}}, {}, kAlways | 0x4 | 0x20, 0},
      {"group", {{2120, u"E1"}}, {{1002, 4047}}, {}, kAlways | 0x4 | 0x40, 0},
      {"rotated sort", {{2120, u"E1"}}, {{1002, 4048}}, {}, kAlways | 0x4 | 0x80000, 0},
      {"another copy item sorts", {{2120, u"E1"}}, {{1002, 4049}}, {}, kAlways | 0x4 | 0x20, 0},
      {"long edge", {{2124, u"E1"}}, {{1003, 4061}}, {}, kAlways | 0x4 | 0x8, 0},
      {"short edge", {{2124, u"E1"}}, {{1003, 4062}}, {}, kAlways | 0x4 | 0x10, 0},
      {"two-sided off", {{2124, u"E0"}}, {{1003, 4061}}, {}, kAlways | 0x4, 0},
      {"booklet left to right", {{2124, u"E1"}, {18718, u"E0"}}, {{1003, 4101}}, {}, kAlways | 0x4 | 0x80, 0},
      {"booklet right to left", {{2124, u"E1"}, {18718, u"E1"}}, {{1003, 4101}}, {}, kAlways | 0x4 | 0x100, 0},
      {"2 in 1", {{2125, u"E1"}}, {{18689, 4146}}, {}, kAlways | 0x4 | 0x1000, 0},
      {"16 in 1", {{2125, u"E1"}}, {{18689, 4155}}, {}, kAlways | 0x4 | 0xA000, 0},
      {"6 in 1", {{2125, u"E1"}}, {{18689, 4152}}, {}, kAlways | 0x4 | 0x7000, 0},
      {"pages per sheet checked but disabled", {{2125, u"D1"}}, {{18689, 4155}}, {}, kAlways | 0x4, 0},
      {"pages per sheet unchecked", {{2125, u"E0"}}, {{18689, 4155}}, {}, kAlways | 0x4, 0},
      {"borders", {{2130, u"E1"}}, {}, {}, kAlways | 0x4 | 0x10000, 0},
      {"staple", {{2126, u"E1"}}, {{18691, 4054}}, {}, kAlways | 0x4, 2},
      {"staple D1 with centre E1", {{2126, u"D1"}, {18721, u"E1"}}, {{18691, 4053}}, {}, kAlways | 0x4, 3},
      {"staple D1 with centre E0", {{2126, u"D1"}, {18721, u"E0"}}, {{18691, 4053}}, {}, kAlways | 0x4, 0},
      {"staple D1 without a centre control", {{2126, u"D1"}, {18721, nullptr}}, {{18691, 4435}}, {}, kAlways | 0x4, 5},
      {"staple off", {{2126, u"E0"}}, {{18691, 4052}}, {}, kAlways | 0x4, 0},
      {"punch", {{2127, u"E1"}, {18692, u"E12"}}, {{18692, 4059}}, {}, kAlways | 0x4, 0x200000},
      {"punch 4058", {{2127, u"E1"}, {18692, u"E21"}}, {{18692, 4058}}, {}, kAlways | 0x4, 0x100000},
      {"punch position disabled", {{2127, u"E1"}, {18692, u"D12"}}, {{18692, 4059}}, {}, kAlways | 0x4, 0},
      {"punch no action", {{2127, kNoActionText}, {18692, u"E12"}}, {{18692, 4059}}, {}, kAlways | 0x4, 0},
      {"punch D1", {{2127, u"D1"}, {18692, u"E12"}}, {{18692, 4059}}, {}, kAlways | 0x4, 0},
      {"proof print", {}, {{18693, 4086}}, {}, kAlways | 0x4, 3 << 5},
      {"store to box", {}, {{18693, 4088}}, {}, kAlways | 0x4, 5 << 5},
      {"front cover both sides", {{18068, u"E1"}}, {{18073, 4099}}, {}, kAlways | 0x4, 0x100 | 0x800},
      {"front cover one side", {{18068, u"E1"}}, {{18073, 4098}}, {}, kAlways | 0x4, 0x100 | 0x400},
      {"front cover not printed", {{18068, u"E1"}}, {{18073, 4097}}, {}, kAlways | 0x4, 0x100},
      {"front cover off", {{18068, u"E0"}}, {{18073, 4099}}, {}, kAlways | 0x4, 0},
      {"insert and interleave", {{18079, u"E1"}, {18248, u"E1"}}, {}, {}, kAlways | 0x4, 0x1000 | 0x2000 | 0x80000},
      {"insert", {{18079, u"E1"}}, {}, {}, kAlways | 0x4, 0x1000},
      {"back cover one side", {{18071, u"E1"}}, {{18077, 4098}}, {}, kAlways | 0x4, 0x8000 | 0x8000000},
      {"back cover both sides", {{18071, u"E1"}}, {{18077, 4099}}, {}, kAlways | 0x4, 0x8000 | 0x10000000},
      {"watermark none", {}, {}, {{18089, 0}}, kAlways | 0x4, 0},
      {"watermark every page", {{18237, u"E0"}}, {}, {{18089, 2}}, kAlways | 0x4, 0x8},
      {"watermark first page", {{18237, u"E1"}}, {}, {{18089, 1}}, kAlways | 0x4, 0x10},
      {"overlay", {}, {}, {{18005, 1}}, kAlways | 0x4, 0x4000000},
      {"overlay none", {}, {}, {{18005, 0}}, kAlways | 0x4, 0},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // Starts each row from the same controls; otherwise a staple or cover set by an earlier row
    // would add its bits to the later ones.
    SetUpFreshControls();
    for (const auto& [id, text] : s.states) State(id, text);
    for (const auto& [id, data] : s.picks) Pick(id, data);
    // All four items carry data 0, so the expected bits can come only from the selected index.
    for (const auto& [id, index] : s.indexes) Pick(id, {0, 0, 0, 0}, index);
    const auto [layout, finishing] = Words();
    EXPECT_EQ(s.layout, layout) << std::hex << layout;
    EXPECT_EQ(s.finishing, finishing) << std::hex << finishing;
  }
}

// The states to set and the whole option word they must give; the row's name labels a failure in
// the trace.
struct OptionRow {
  const char* name;
  std::map<int, const char16_t*> states;
  std::uint32_t bits;
};

// In a state text the digit 2 marks the selected item, and its position picks the option bit. For
// 18012, E1121 selects the third item and gives 0x2, while E1112 selects the fourth and gives 0x4.
// The letter is ignored for these three lists, but the duplexer 19861 counts only as E1, so D1
// adds no 0x8000000.
TEST_F(WatcherTest, InstalledOptionsFromTheSelectedItemsOfTheStates) {
  const OptionRow rows[] = {
      {"no drawer, no finisher, no punch",
       {{18012, u"E2111"}, {18008, u"E211111"}, {18010, u"E2111"}},
       0x10 | 0x400 | 0x100000},
      {"drawer 3, saddle stitch, 2/3 holes, duplexer",
       {{18012, u"E1121"}, {18008, u"E111211"}, {18010, u"E1121"}, {19861, u"E1"}},
       0x2 | 0x2000 | 0x400000 | 0x8000000},
      {"drawers 3 and 4, type A, 4 holes F",
       {{18012, u"E1112"}, {18008, u"E1111211"}, {18010, u"E11121"}},
       0x4 | 0x4000 | 0x800000},
      {"LCF, offset stacker, 4 holes S, disabled states still count",
       {{18012, u"D11112"}, {18008, u"D1111112"}, {18010, u"D11112"}},
       0x1 | 0x200 | 0x1000000},
      {"nothing selected, duplexer disabled",
       {{18012, u"E1111"}, {18008, u"E1111111"}, {18010, u"E1111"}, {19861, u"D1"}},
       0},
  };
  for (const OptionRow& r : rows) {
    SCOPED_TRACE(r.name);
    SetUpFreshControls();
    for (const auto& [id, text] : r.states) State(id, text);
    // Starts at 0, so the last row, which expects 0, shows that no bit is added when no digit is
    // 2.
    std::uint32_t bits = 0;
    watcher_->GetPreviewFlags(&bits);
    EXPECT_EQ(r.bits, bits) << std::hex << bits;
  }
}

// Follows one set of controls through three choices of paper source. The position of the 2 in
// 18051 picks the tray: the first item is automatic, and position p after it means entry p - 2, so
// E1121111 (third) marks t[1] and E1111112 (seventh) marks t[5].
TEST_F(WatcherTest, TrayTableFromTheDrawerStatesAndThePaperSource) {
  SetUpFreshControls();
  // The second item is selected, which reads as size 4002; E21 on the LCF below selects the first,
  // 4001.
  State(2207, u"E12");   // Drawer 1: A4
  State(2213, u"E112");  // recycled
  State(2208, u"D12");   // Drawer 2 disabled: stays unread
  State(2214, u"E211");
  State(2211, u"E21");        // LCF: Letter
  State(2212, u"E1");         // bypass: nothing selected
  State(18051, u"E1121111");  // Drawer 2
  State(18052, u"E121");      // thick
  // The table has to start empty: entries the watcher does not fill keep their -1 and 0, and the
  // checks on t[1] and t[5] rely on that.
  TrayPaperTable t = EmptyTrayTable();
  watcher_->GetTrayPapers(t);
  EXPECT_EQ(4002, t[0].paperSizeId);
  EXPECT_EQ(1, t[0].present);
  EXPECT_EQ(5031, t[0].paperTypeId);
  EXPECT_EQ(0, t[0].selected);
  // A disabled drawer gets no size and is not present, yet it can still be the chosen source and
  // carry a paper type.
  EXPECT_EQ(-1, t[1].paperSizeId);
  EXPECT_EQ(0, t[1].present);
  // 4038 comes from the job's type control 18052 and replaces 4036, the drawer's own type from
  // 2214, which shows again once the source is automatic.
  EXPECT_EQ(4038, t[1].paperTypeId) << "the job's paper type on the chosen tray";
  EXPECT_EQ(1, t[1].selected);
  EXPECT_EQ(4001, t[4].paperSizeId);
  // The bypass state E1 has no 2 in it, so no size is read and the tray counts as not present.
  EXPECT_EQ(-1, t[5].paperSizeId);
  EXPECT_EQ(0, t[5].present);
  // Entries 0 and 1 were checked above; together this shows that exactly one tray is marked.
  for (int i : {2, 3, 4, 5}) EXPECT_EQ(0, t[static_cast<std::size_t>(i)].selected) << i;

  // Automatic selection marks no tray and overrides no paper type.
  State(18051, u"E2111111");
  // The job's type becomes the third item, 5031. With an automatic source it must not reach any
  // tray, so t[1] shows its own 4036 below.
  State(18052, u"E112");
  // A new empty table keeps the marks and types of the previous read out of these checks.
  t = EmptyTrayTable();
  watcher_->GetTrayPapers(t);
  for (const TrayPaperEntry& e : t) EXPECT_EQ(0, e.selected);
  EXPECT_EQ(4036, t[1].paperTypeId);

  // The bypass tray and LCF by their source ids; a disabled source marks nothing.
  State(18051, u"E1111112");
  t = EmptyTrayTable();
  watcher_->GetTrayPapers(t);
  EXPECT_EQ(1, t[5].selected);
  // The bypass takes 5031 from 18052, set to its third item above, because it is now the chosen
  // source.
  EXPECT_EQ(5031, t[5].paperTypeId);
  // The sixth item would mark the LCF at t[4], but the leading D turns the whole source off.
  State(18051, u"D1111121");
  t = EmptyTrayTable();
  watcher_->GetTrayPapers(t);
  for (const TrayPaperEntry& e : t) EXPECT_EQ(0, e.selected);
}

// Covers three cases in which an output may or may not be written: no control window, a selected
// item, and a list with nothing selected.
TEST_F(WatcherTest, PaperSizesAndPageOrderFromTheSelections) {
  SetUpFreshControls();
  // The order starts at -5, which is no list index, so a value written without a control would
  // show.
  std::int32_t original = 0, print = 0, order = -5;
  watcher_->GetPaperSizes(&original, &print);
  watcher_->GetPageOrder(&order);
  EXPECT_EQ(0, original) << "no window: the caller's value stays";
  EXPECT_EQ(0, print);
  EXPECT_EQ(-5, order);
  Pick(18047, {4001, 0}, 1);
  Pick(18050, {4001, 4002}, 1);
  // The page order is the selected index, 2, and not the item's data, 4143; the paper sizes are
  // the reverse and use the data.
  Pick(18690, {4141, 4142, 4143, 4144}, 2);
  watcher_->GetPaperSizes(&original, &print);
  watcher_->GetPageOrder(&order);
  EXPECT_EQ(4349, original) << "item data 0 is the custom size";
  EXPECT_EQ(4002, print);
  EXPECT_EQ(2, order);
  SetUpFreshControls();
  // Index -1 leaves the list without a selection. The original size is set back to 0 next, so the
  // 4349 read earlier cannot hide a wrong write.
  Pick(18047, {4001, 4002}, -1);
  original = 0;
  watcher_->GetPaperSizes(&original, &print);
  EXPECT_EQ(0, original) << "no selection";
}

// In picture mode a change of an unwatched control recomputes and repaints nothing; in text
// mode it refreshes; null always recomputes; without a pane nothing happens.
TEST_F(WatcherTest, RefreshGatingCountedOnThePane) {
  SetUpFreshControls();
  // 18048 is the unwatched control of this test and 2120 the watched one; the same two observers
  // are used in both modes.
  CObserver* copies = M().FindObserver(u"18048");
  CObserver* portrait = M().FindObserver(u"2120");
  ASSERT_TRUE(copies && portrait);
  watcher_->Refresh(nullptr);
  EXPECT_EQ(0, watcher_->RecomputeCount()) << "no pane yet";

  RecordingPane pane;
  // The pane goes in as its ContextDialog base and comes back as its PreviewPaneTarget base. The
  // two base addresses of one object can differ, so each side has to be cast to the right base
  // before comparing.
  M().SetPreviewDialog(static_cast<ContextDialog*>(&pane));
  ASSERT_EQ(static_cast<PreviewPaneTarget*>(&pane), watcher_->Pane());
  SetPreviewModeFlag(1);
  watcher_->Refresh(copies);
  // Both counts stay at 0: the gate is applied before anything is computed, not just before the
  // pane is updated. Registering the pane did not refresh it either.
  EXPECT_EQ(0, pane.layouts);
  EXPECT_EQ(0, watcher_->RecomputeCount());
  watcher_->Refresh(portrait);
  EXPECT_EQ(1, pane.layouts);
  EXPECT_EQ(kAlways | 0x4, pane.layout.layoutBits);
  // A notification through the mediator with no observer acts like Refresh(nullptr) and passes the
  // gate in either mode.
  M().NotifyPreview(nullptr);
  EXPECT_EQ(2, pane.layouts);

  SetPreviewModeFlag(0);
  watcher_->Refresh(copies);
  EXPECT_EQ(3, pane.layouts) << "the summary shows every setting";
  // A pane marked as neither device kind gets layouts only, whichever mode refreshed it.
  EXPECT_EQ(0, pane.option_calls);

  // A control whose id text is not a number counts as unwatched in picture mode.
  SetPreviewModeFlag(1);
  // The id lives in the observer's shared description, so it is saved here and put back right
  // after the refresh; later lookups by id depend on it.
  const std::u16string id = portrait->description->id;
  portrait->description->id = u"21x20";
  watcher_->Refresh(portrait);
  portrait->description->id = id;
  EXPECT_EQ(3, pane.layouts);

  // Unregisters the pane, then shows that even a null refresh, which otherwise always recomputes,
  // leaves the layout count at 3.
  M().SetPreviewDialog(nullptr);
  watcher_->Refresh(nullptr);
  EXPECT_EQ(3, pane.layouts);
}

// The configuration and paper-source panes get the options and the tray table, not the layout.
TEST_F(WatcherTest, DevicePanesGetOptionsAndTrays) {
  for (bool configuration : {true, false}) {
    SCOPED_TRACE(configuration);
    SetUpFreshControls();
    State(19861, u"E1");
    State(2207, u"E12");
    RecordingPane pane;
    // The kind is set before the pane is registered, so the first refresh already sees it and
    // sends no layout.
    if (configuration) pane.MarkConfigurationPane();
    else pane.MarkPaperSourcePane();
    M().SetPreviewDialog(static_cast<ContextDialog*>(&pane));
    watcher_->Refresh(nullptr);
    EXPECT_EQ(0, pane.layouts);
    EXPECT_EQ(1, pane.option_calls);
    EXPECT_EQ(1, pane.tray_calls);
    // 0x8000000 comes from the duplexer state set above. The other three bits are those of the "no
    // drawer, no finisher, no punch" row, which the fresh controls give by themselves.
    EXPECT_EQ(0x8000000u | 0x10u | 0x400u | 0x100000u, pane.options);
    EXPECT_EQ(4002, pane.trays[0].paperSizeId);
    // The pane is a local of the loop body, so it is unregistered before it ends and the next pass
    // starts without one.
    M().SetPreviewDialog(nullptr);
  }
}

// The Basic tab's paper-source pane after a command: the options and trays, not the layout.
TEST_F(WatcherTest, PaperSourcePaneUpdatedForTheBasicTab) {
  SetUpFreshControls();
  State(19861, u"E1");
  State(2208, u"E21");
  RecordingPane pane;
  // The pane is neither registered nor marked as a paper-source pane. The function hands it the
  // options and trays directly, without going through the watcher's choice by kind.
  UpdatePaperSourcePane(context_, static_cast<ContextDialog*>(&pane));
  EXPECT_EQ(1, pane.option_calls);
  EXPECT_EQ(1, pane.tray_calls);
  EXPECT_EQ(0, pane.layouts);
  EXPECT_NE(0u, pane.options & 0x8000000u);
  EXPECT_EQ(4001, pane.trays[1].paperSizeId);
  EXPECT_EQ(nullptr, PreviewPaneOf(nullptr));
  UpdatePaperSourcePane(context_, nullptr);  // no pane: nothing
  // A null context is accepted like a null pane. The count still at 1 covers both calls.
  UpdatePaperSourcePane(nullptr, static_cast<ContextDialog*>(&pane));
  EXPECT_EQ(1, pane.option_calls);
}

// The command arrives as a WM_COMMAND WPARAM, with the control id in the low word and the
// notification in the high word. The answer is TRUE in each case here; only the effect on the pane
// differs.
TEST_F(WatcherTest, PreviewCommandsSwitchTheModeOnAClickOnly) {
  SetUpFreshControls();
  EXPECT_TRUE(watcher_->OnPreviewCommand(MAKEWPARAM(18181, BN_CLICKED))) << "no pane: only TRUE";
  RecordingPane pane;
  M().SetPreviewDialog(static_cast<ContextDialog*>(&pane));
  // The id is right but the notification is not a click, so neither the mode nor the layout may
  // change.
  EXPECT_TRUE(watcher_->OnPreviewCommand(MAKEWPARAM(18181, BN_SETFOCUS)));
  EXPECT_EQ(0, pane.summaries);
  EXPECT_EQ(0, pane.layouts);
  EXPECT_TRUE(watcher_->OnPreviewCommand(MAKEWPARAM(18181, BN_CLICKED)));
  EXPECT_EQ(1, pane.summaries);
  EXPECT_EQ(0, PreviewModeFlag());
  EXPECT_EQ(1, pane.layouts);
  EXPECT_TRUE(watcher_->OnPreviewCommand(MAKEWPARAM(18180, BN_CLICKED)));
  EXPECT_EQ(1, pane.pictures);
  EXPECT_EQ(1, PreviewModeFlag());
  // This click is neither of the two mode buttons, yet it refreshes. The three layouts counted
  // below are one each for 18181, 18180 and 1234.
  EXPECT_TRUE(watcher_->OnPreviewCommand(MAKEWPARAM(1234, BN_CLICKED)));
  EXPECT_EQ(1, pane.pictures) << "another id changes no mode";
  EXPECT_EQ(1, pane.summaries);
  EXPECT_EQ(3, pane.layouts) << "but refreshes";
  M().SetPreviewDialog(nullptr);
}

// A pane deleted while registered is never reached again, whatever drives the watcher; a pane
// registered afterwards is driven as before.
TEST_F(WatcherTest, APaneDeletedWhileRegisteredIsNeverReached) {
  SetUpFreshControls();
  CObserver* portrait = M().FindObserver(u"2120");
  ASSERT_NE(nullptr, portrait);
  // Each entry is one way into the watcher. They run separately, because a guard on one path would
  // not show that the others are covered.
  const std::vector<std::pair<const char*, std::function<void()>>> drives = {
      {"null refresh", [&] { watcher_->Refresh(nullptr); }},
      {"watched change", [&] { watcher_->Refresh(portrait); }},
      {"mediator", [&] { M().NotifyPreview(nullptr); }},
      {"preview command", [&] { watcher_->OnPreviewCommand(MAKEWPARAM(kShowSummaryCommand, BN_CLICKED)); }},
  };
  for (const auto& [name, drive] : drives) {
    SCOPED_TRACE(name);
    auto pane = std::make_unique<RecordingPane>();
    M().SetPreviewDialog(static_cast<ContextDialog*>(pane.get()));
    ASSERT_EQ(static_cast<PreviewPaneTarget*>(pane.get()), watcher_->Pane());
    // The pane ends without SetPreviewDialog(nullptr) being called. Its destruction alone must
    // clear the watcher's pointer, or the drive below would call into freed memory.
    pane.reset();
    EXPECT_EQ(nullptr, watcher_->Pane());
    // Compared as a difference, because the refreshes of the replacement panes raise the same
    // counter from one pass to the next.
    const int computed = watcher_->RecomputeCount();
    drive();
    EXPECT_EQ(computed, watcher_->RecomputeCount());
    // The summary command has no pane to switch, so the process-wide flag must stay at picture
    // mode.
    EXPECT_EQ(1, PreviewModeFlag());

    // This pane also goes out of scope while registered, so the next pass begins after one more
    // such end.
    RecordingPane next;
    M().SetPreviewDialog(static_cast<ContextDialog*>(&next));
    watcher_->Refresh(nullptr);
    EXPECT_EQ(1, next.layouts);
  }
}

// Two panes registered in turn, one deleted: the watcher keeps driving the pane registered last
// unless that is the one deleted; it never falls back to the other.
TEST_F(WatcherTest, TwoPanesOneDeleted) {
  SetUpFreshControls();
  struct Case {
    const char* name;
    std::vector<int> registered;  // panes 0 and 1, in the order they register
    int deleted;
    int driven;  // -1: none
  };
  // A registration replaces the one before it. With {0, 1, 0} pane 1 was registered once but is no
  // longer the current one, so deleting it must not clear pane 0; in the last row pane 1 never
  // registered at all.
  const Case cases[] = {
      {"first deleted, second registered last", {0, 1}, 0, 1},
      {"second deleted while registered last", {0, 1}, 1, -1},
      {"first registered again, second deleted", {0, 1, 0}, 1, 0},
      {"only the first registered, second deleted", {0}, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<RecordingPane> panes[2] = {std::make_unique<RecordingPane>(), std::make_unique<RecordingPane>()};
    for (int i : k.registered) M().SetPreviewDialog(static_cast<ContextDialog*>(panes[i].get()));
    panes[k.deleted].reset();
    M().NotifyPreview(nullptr);
    // Turns the deleted index into the other one: 0 gives 1 and 1 gives 0.
    const int kept = 1 - k.deleted;
    // Registering refreshes nothing, so the single notification accounts for the whole count: 1 if
    // the kept pane is the current one, else 0.
    EXPECT_EQ(k.driven == kept ? 1 : 0, panes[kept]->layouts);
    EXPECT_EQ(k.driven < 0 ? nullptr : static_cast<PreviewPaneTarget*>(panes[kept].get()), watcher_->Pane());
    panes[kept].reset();
    EXPECT_EQ(nullptr, watcher_->Pane());
    // With both panes gone the notification only has to return without reaching either.
    M().NotifyPreview(nullptr);
  }
}

// A watcher deleted before its pane (its mediator went first): the pane's end reaches no
// watcher. One pane driven by two watchers leaves both.
TEST(WatcherLifetime, EitherSideMayEndFirst) {
  // Works without the fixture: the watchers are made bare, with no mediator, so the test alone
  // decides the order in which watchers and panes end.
  auto pane = std::make_unique<RecordingPane>();
  auto first = std::make_unique<CDriverPreviewWindow>();
  auto second = std::make_unique<CDriverPreviewWindow>();
  first->SetPreviewDialog(static_cast<ContextDialog*>(pane.get()));
  second->SetPreviewDialog(static_cast<ContextDialog*>(pane.get()));
  // The watcher must take itself off the pane here. Otherwise the pane's own end further down
  // would notify a deleted object.
  first.reset();
  second->Refresh(nullptr);
  EXPECT_EQ(1, pane->layouts) << "the other watcher still drives the pane";
  pane.reset();
  EXPECT_EQ(nullptr, second->Pane());
  second->Refresh(nullptr);
  // The one recompute is from the refresh made while the pane lived; the refresh after its end
  // adds none.
  EXPECT_EQ(1, second->RecomputeCount());

  pane = std::make_unique<RecordingPane>();
  second->SetPreviewDialog(static_cast<ContextDialog*>(pane.get()));
  // The reverse order with a new pane: the watcher ends first, and the pane's end must then find
  // no watcher to tell.
  second.reset();
  pane.reset();
}

}  // namespace
