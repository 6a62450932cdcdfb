// The Basic tab in the real document sheet with the real resource library: the typing and
// focus rules of the scale and copies edits, their scroll bars, the check of the paper source
// against the device's trays at start, the texts it sets at start and the tab-paper dialog it
// opens.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "basic_fixture.h"
#include "prnengine/mediator.h"
#include "prnengine/state.h"
#include "prnengine/table.h"
#include "prnhandlers/handlers.h"

namespace {

using namespace basictest;

std::u16string State(UIContext* c, int id) {
  CState* s = c->Mediator->GetState(DecimalText(id));
  return s ? s->Value() : u"(none)";
}

constexpr int kScale = 18049, kCopies = 18054, kScaleBar = 18427, kCopiesBar = 18429;

std::u16string Separator(UIContext* c) { return std::u16string(plat::U16View(c->DecimalSeparator)); }

// Typing, pasting and leaving the two edits; each row starts from a fresh sheet (scale 100,
// copies 1) and runs under each decimal separator, which is only one more non-digit here.
TEST_F(BasicTest, NumberEditsKeepTheirRules) {
  enum Action { kPaste, kType, kPasteAndLeave };
  struct Case {
    const char* name;
    int edit;
    Action action;
    std::u16string text;  // "#" stands for the decimal separator
    std::u16string shown;
  };
  const Case cases[] = {
      {"letters leave the digits", kCopies, kPaste, u"1a2", u"12"},
      {"a separator is no digit", kScale, kPaste, u"1#5", u"15"},
      {"a fourth digit brings the last accepted text back", kCopies, kType, u"1234", u"123"},
      {"above the maximum brings the last accepted text back", kCopies, kPaste, u"1000", u"1"},
      {"above the scale's maximum", kScale, kType, u"401", u"40"},
      {"no lower bound while typing", kScale, kPaste, u"5", u"5"},
      {"an empty scale becomes 100 on leaving", kScale, kPasteAndLeave, u"", u"100"},
      {"a too small scale becomes 100, not its minimum", kScale, kPasteAndLeave, u"20", u"100"},
      {"empty copies become the minimum", kCopies, kPasteAndLeave, u"", u"1"},
      {"too few copies become the minimum", kCopies, kPasteAndLeave, u"0", u"1"},
      {"a valid entry stays on leaving", kCopies, kPasteAndLeave, u"25", u"25"},
  };
  Open();
  for (const std::u16string sep : {u".", u",", u"::"}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      SCOPED_TRACE(plat::ToUtf8(sep));
      std::u16string shown, state;
      RunBasic([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
        std::copy(sep.begin(), sep.end(), c->DecimalSeparator);
        c->DecimalSeparator[sep.size()] = 0;
        std::u16string text = k.text;
        if (const auto at = text.find(u'#'); at != std::u16string::npos) text.replace(at, 1, Separator(c));
        if (k.action == kType) {
          tab.SetText(k.edit, u"");
          tab.Type(k.edit, text);
        } else {
          tab.SetText(k.edit, text);
        }
        if (k.action == kPasteAndLeave) {
          SetFocus(tab.Control(k.edit));
          SetFocus(tab.Control(18047));
        }
        shown = tab.Text(k.edit);
        state = State(c, k.edit);
      });
      EXPECT_EQ(k.shown, shown);
      EXPECT_EQ(u"E" + k.shown, state);
    }
  }
}

// A click on an arrow steps the edit within its limits, a value outside them comes back into
// them, and every scroll message stores and marks the sheet changed, also one that does not
// step; a read-only edit's bar changes nothing. (A bar without a range has no page parts to
// click: page and thumb messages are sent as the bar would send them.)
TEST_F(BasicTest, ScrollBarsStepWithinTheLimits) {
  struct Case {
    const char* name;
    int bar, edit;
    std::u16string from;  // stored state text before the click
    int code;
    std::u16string to;
  };
  const Case cases[] = {
      {"up", kScaleBar, kScale, u"100", SB_LINEUP, u"101"},
      {"down by a page", kCopiesBar, kCopies, u"5", SB_PAGEDOWN, u"4"},
      {"up by a page", kScaleBar, kScale, u"120", SB_PAGEUP, u"121"},
      {"the thumb leaves the number", kCopiesBar, kCopies, u"7", SB_THUMBPOSITION, u"7"},
      {"up at the maximum", kScaleBar, kScale, u"400", SB_LINEUP, u"400"},
      {"down at the minimum", kCopiesBar, kCopies, u"1", SB_LINEDOWN, u"1"},
      {"stored above the range", kScaleBar, kScale, u"500", SB_LINEUP, u"400"},
      {"stored below the range", kScaleBar, kScale, u"3", SB_LINEDOWN, u"25"},
      {"not a number", kCopiesBar, kCopies, u"x", SB_LINEUP, u"1"},
  };
  Open();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::u16string shown, state;
    uint8_t changed = 0;
    RunBasic([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
      if (k.bar == kScaleBar) tab.Click(18048);  // the scale's bar works with Manual Scale
      c->Mediator->GetState(DecimalText(k.edit))->SetValue(u"E" + k.from);
      c->ApplyPending = 0;
      if (k.code == SB_LINEUP || k.code == SB_LINEDOWN) tab.Scroll(k.bar, k.code);
      else SendMessageW(tab.hwnd(), WM_VSCROLL, k.code, reinterpret_cast<LPARAM>(tab.Control(k.bar)));
      shown = tab.Text(k.edit);
      state = State(c, k.edit);
      changed = c->ApplyPending;
    });
    EXPECT_EQ(k.to, shown);
    EXPECT_EQ(u"E" + k.to, state);
    EXPECT_EQ(1, changed);
  }

  Open(u"R", {{"min=1 max=999", "min=1 max=999 readonly=1"}});
  std::u16string shown;
  uint8_t changed = 1;
  RunBasic([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
    c->ApplyPending = 0;
    tab.Scroll(kCopiesBar, SB_LINEUP);
    shown = tab.Text(kCopies);
    changed = c->ApplyPending;
  });
  EXPECT_EQ(u"1", shown);
  EXPECT_EQ(0, changed) << "a read-only edit's bar marks nothing changed";
}

// The scale bar follows Manual Scale.
TEST_F(BasicTest, ScaleBarFollowsManualScale) {
  Open();
  bool at_start = true, ticked = false, unticked = true;
  RunBasic([&](ui::SheetDriver&, UIContext*, ui::DialogDriver& tab) {
    at_start = tab.Enabled(kScaleBar);
    tab.Click(18048);
    ticked = tab.Enabled(kScaleBar);
    tab.Click(18048);
    unticked = tab.Enabled(kScaleBar);
  });
  EXPECT_FALSE(at_start);
  EXPECT_TRUE(ticked);
  EXPECT_FALSE(unticked);
}

// At start the paper source is kept when the device's tray holds the chosen paper (also
// through a paper code that stands for it), for "Auto" and "Bypass Tray", and otherwise the
// first source is selected in the combo box and in the stored state, no rule run. A source that
// names no tray ("External LCF") is compared with the paper type itself and so reset.
TEST_F(BasicTest, PaperSourceCheckedAgainstTheTraysAtStart) {
  struct Case {
    const char* name;
    int source;       // position in 18051
    int paper_at;     // offset of the tray's paper size
    int32_t paper;    // the tray's paper size
    int32_t media;    // the tray's media type (the paper type chosen is Plain, 1)
    int print_paper;  // position in 18050: 2 A4 (9), 1 Letter (1)
    bool kept;
  };
  const Case cases[] = {
      {"drawer 2 holds A4 plain", 2, 292, 9, 1, 2, true},
      {"drawer 2 holds another media", 2, 292, 9, 2, 2, false},
      {"drawer 2 holds another paper", 2, 292, 1, 1, 2, false},
      {"drawer 2's code 271 stands for A4", 2, 292, 271, 1, 2, true},
      {"drawer 1's code 270 stands for Letter", 1, 284, 270, 1, 1, true},
      {"drawer 1's code 270 is not A4", 1, 284, 270, 1, 2, false},
      {"LCF holds A4 plain", 5, 304, 9, 1, 2, true},
      {"Auto is never reset", 0, 292, 0, 7, 2, true},
      {"Bypass Tray is never reset", 7, 292, 0, 7, 2, true},
      {"External LCF has no tray", 6, 308, 9, 1, 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string source = "E", print = "E";
    for (int i = 0; i < 8; ++i) source += i == k.source ? '2' : '1';
    for (int i = 0; i < 5; ++i) print += i == k.print_paper ? '2' : '1';
    const std::size_t media_at = static_cast<std::size_t>(k.paper_at == 284 ? 312 : k.paper_at + 28);
    Open(u"P" + plat::FromUtf8(std::to_string(&k - cases)),
         {{"default=E21111111", "default=" + source},
          {"default=E21111 values=4010", "default=" + print + " values=4010"}},
         false, {{static_cast<std::size_t>(k.paper_at), k.paper}, {media_at, k.media}});
    int selected = -2;
    std::u16string state;
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      selected = Tab(c, 0).Selection(18051).empty() ? -1 : Tab(c, 0).Selection(18051)[0];
      state = State(c, 18051);
      d.Cancel();
    });
    const std::string expected = k.kept ? source : "E21111111";
    EXPECT_EQ(k.kept ? k.source : 0, selected);
    EXPECT_EQ(plat::FromUtf8(expected), state);
  }
}

// The tab's start: the orientation label, the box of the preview summary (the job's box
// cleared for every mode but store to box, "Public Box" shown), the current time for the
// summary, and the fit-to-page scale in the two modes that follow the paper sizes.
TEST_F(BasicTest, StartSetsTheTabsTexts) {
  Open(u"P1", {{"default=E21111 values=4010", "default=E11211 values=4010"}});
  std::u16string label, box, time, scale, fit;
  std::u16string job_box = u"?";
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    label = Tab(c, 0).Text(18159);
    box = std::u16string(plat::U16View(c->BoxNameText));
    time = std::u16string(plat::U16View(c->ScheduleDisplayText));
    job_box = std::u16string(plat::U16View(c->JobSettings->BoxNumber));
    scale = Tab(c, 0).Text(kScale);
    fit = dynamic_cast<CBasicInterfaceHandler*>(c->Mediator->GetInterfaceHandler(101))->GetFitToPageScale();
    d.Cancel();
  });
  EXPECT_EQ(u"Orientation:", label);
  EXPECT_EQ(u"Public Box", box);
  EXPECT_FALSE(time.empty()) << "the date-and-time library's current time";
  EXPECT_EQ(u"", job_box);
  EXPECT_NE(u"100", fit) << "A4 printed from Letter is scaled";
  EXPECT_EQ(fit, scale);
}

// The box the preview summary shows at start: for every mode but store to box the job's box is
// cleared and "Public Box" shown; a store-to-box job keeps its box, shown as "Public Box" when
// the device cannot be asked for its boxes (SNMP off, or a local port).
TEST_F(BasicTest, StartShowsTheJobsBox) {
  struct Case {
    const char* name;
    bool store_to_box, snmp;
    std::u16string job_box;
  };
  const Case cases[] = {
      {"normal print", false, true, u""},
      {"store to box, SNMP off", true, false, u"12"},
      {"store to box on a local port", true, true, u"12"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open(u"P" + plat::FromUtf8(std::to_string(&k - cases)), {}, k.snmp);
    std::u16string box, job_box = u"?";
    RunOn(
        [&](PrivateDevmode pd) {
          pd.PrintMode() = k.store_to_box ? 5 : 1;
          pd.StoreToBox() = k.store_to_box ? 1 : 0;
          pd.BoxNumber().Set(u"12");
          pd.BoxName().Set("Sales");
        },
        [&](ui::SheetDriver& d) {
          UIContext* c = ContextOf(d);
          box = std::u16string(plat::U16View(c->BoxNameText));
          job_box = std::u16string(plat::U16View(c->JobSettings->BoxNumber));
          d.Cancel();
        });
    EXPECT_EQ(u"Public Box", box);
    EXPECT_EQ(k.job_box, job_box);
  }
}

// Choosing a tab paper marks the sheet changed before the tab-paper dialog opens; so does a
// change of source or type while a tab paper is chosen, but not to the bypass tray.
TEST_F(BasicTest, TabPaperOpensTheTabPaperDialog) {
  Open();
  int opened = 0;
  std::vector<uint8_t> changed_when_open;
  UIContext* context = nullptr;
  auto expect_dialog = [&] {
    Session().ExpectDialog(122, [&](ui::DialogDriver& dlg) {
      ++opened;
      changed_when_open.push_back(context->ApplyPending);
      EndDialog(dlg.hwnd(), IDCANCEL);  // the dialog's own object is not under test here
    });
  };
  RunBasic([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
    context = c;
    c->ApplyPending = 0;
    expect_dialog();
    tab.Choose(18050, 4);  // A4 Tab
    c->ApplyPending = 0;
    expect_dialog();
    tab.Choose(18052, 1);
    tab.Choose(18051, 7);  // Bypass Tray: no dialog
    tab.Choose(18050, 2);  // A4: no dialog
  });
  EXPECT_EQ(2, opened);
  EXPECT_EQ((std::vector<uint8_t>{1, 1}), changed_when_open);
  EXPECT_EQ(0u, Session().PendingExpectations());
}

}  // namespace
