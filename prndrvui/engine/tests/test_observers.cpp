// The observers on headless pages made from the pages' templates, driven as a person would,
// and the builders and readers the feature handlers use.
#include <gtest/gtest.h>

#include "pages/pages.h"
#include "plat/testing/automation.h"

namespace {

namespace ui = plat::automation;
using enginetest::PagesTest;
using Items = std::vector<std::u16string>;

// Pages are opened by number and their observers checked from both sides: a driver acts on a
// control and the test reads the stored text, or Push hands an observer a text and the test reads
// the control. A text begins with E for enabled or D for disabled. In item texts one digit per
// value follows: 0 hides it, 1 offers it, 2 offers and selects it, so list indices count offered
// values. The services doubles record refreshes, notifications, edits and forwarded states, which
// shows whether a rule pass ran. The Builders tests call the observers' text builders and readers
// directly.
class Observers : public PagesTest {};

TEST_F(Observers, ChoosingAValueRefillsItsClientAndItsCompanionsFollow) {
  HWND page = OpenPage(101);
  ui::DialogDriver d(page);
  EXPECT_EQ(d.Items(18689), (Items{u"Letter", u"A4"}));
  EXPECT_EQ(d.Items(18691), (Items{u"Item A", u"Item B", u"Item C"}));
  EXPECT_EQ(d.Selection(18691), (std::vector<int>{0}));
  EXPECT_EQ(d.Text(3691), u"Staple:");
  EXPECT_TRUE(d.Enabled(3691));
  d.Choose(18689, 1);
  EXPECT_EQ(StateText(u"18689"), u"E12");
  EXPECT_EQ(StateText(u"18691"), u"D021");
  // D021 hides Item A and selects Item B, so Item B moves up to index 0. The selected index is the
  // same as before the choice although the selected value is another one.
  EXPECT_EQ(d.Items(18691), (Items{u"Item B", u"Item C"}));
  EXPECT_EQ(d.Selection(18691), (std::vector<int>{0}));
  EXPECT_FALSE(d.Enabled(18691));
  EXPECT_FALSE(d.Enabled(3691));
  // The page's handler heard of the change; the preview was refreshed by the rule pass.
  ASSERT_FALSE(services.handlers.notifications.empty());
  EXPECT_EQ(services.handlers.notifications.back(), (std::pair<std::u16string, WORD>{u"18689", CBN_SELCHANGE}));
  // One choice gives one refresh, even though the client's list and its companion changed as well.
  EXPECT_EQ(services.log.refreshes, 1);
}

TEST_F(Observers, ComboBoxShowsOfferedValuesAndFallsBackToTheDefault) {
  HWND page = OpenPage(101);
  ui::DialogDriver d(page);
  auto* combo = ObserverOf<COComboBox>(u"3100");
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(enginetest::HasClassLibraryObject(d.Control(3100)));    // widened by its wrapper
  EXPECT_FALSE(enginetest::HasClassLibraryObject(d.Control(18689)));  // one of the plain ids
  // The selected field is an index among the shown items, with -1 for no selection. E120 hides
  // Legal and selects A4, index 1; E111 offers three values but selects none, so index 0 is
  // expected.
  struct Case {
    const char16_t* id;
    const char16_t* pushed;
    Items items;
    int selected;
  } cases[] = {
      {u"3100", u"E120", {u"Letter", u"A4"}, 1},
      {u"3100", u"E111", {u"Letter", u"A4", u"Legal"}, 0},
      {u"3100", u"E000", {u"Letter", u"A4"}, 1},  // nothing offered: the default E120
      {u"3100", u"E12", {u"Letter", u"A4"}, 1},   // too short: the default
      {u"18271", u"E00", {}, -1},                 // the tab manufacturer shows what it gets
      {u"18271", u"E2", {u"Letter"}, 0},
  };
  // The rows run in order on the same controls. E000 after E111 must bring the list back from
  // three items to two, so a refill has to replace the old items.
  for (const auto& c : cases) {
    Push(c.id, c.pushed);
    const int id = ParseDecimal(c.id);
    EXPECT_EQ(d.Items(id), c.items) << plat::ToUtf8(c.pushed);
    EXPECT_EQ(d.Selection(id), c.selected < 0 ? std::vector<int>{} : std::vector<int>{c.selected})
        << plat::ToUtf8(c.pushed);
  }
  // The last row left the too-short E12 in place, so a full text goes in first. With the second
  // value selected the control value is 4002, not a digit or a list index.
  Push(u"3100", u"E120");
  EXPECT_EQ(combo->GetControlValue(), u"4002");
  // "No action" changes nothing, not even the enable flag.
  Push(u"3100", kNoActionText);
  EXPECT_TRUE(d.Enabled(3100));
  EXPECT_EQ(d.Items(3100).size(), 2u);
}

TEST_F(Observers, RebindingKeepsTheComboAnEarlierPageShows) {
  HWND first = OpenPage(101);
  HWND second = OpenPage(101);  // the page made again: the same observers bind to it
  HWND old_combo = GetDlgItem(first, 3100), new_combo = GetDlgItem(second, 3100);
  EXPECT_TRUE(IsWindow(old_combo));
  EXPECT_FALSE(enginetest::HasClassLibraryObject(old_combo));  // let go, not destroyed
  EXPECT_TRUE(enginetest::HasClassLibraryObject(new_combo));
  EXPECT_EQ(ui::Items(old_combo).size(), 2u);
  // E111 offers three values, so the new combo box grows to three items while the old one stays at
  // two. A push reaches the window bound last.
  Push(u"3100", u"E111");
  EXPECT_EQ(ui::Items(new_combo).size(), 3u);
  EXPECT_EQ(ui::Items(old_combo).size(), 2u);
}

TEST_F(Observers, ReadOnlyCheckBoxStaysCheckedAndStoresNothing) {
  HWND page = OpenPage(101);
  ui::DialogDriver d(page);
  EXPECT_EQ(d.CheckState(3200), BST_CHECKED);
  // The click must leave the mark, the stored text and the refresh count as they were. The same
  // click on 3201 below stores E1 and gives one refresh.
  d.Click(3200);
  EXPECT_EQ(d.CheckState(3200), BST_CHECKED);
  EXPECT_EQ(StateText(u"3200"), u"E1");
  EXPECT_EQ(services.log.refreshes, 0);
  d.Click(3201);
  EXPECT_EQ(StateText(u"3201"), u"E1");
  EXPECT_EQ(services.log.refreshes, 1);
  // Pushed marks: "E" enables and leaves the mark, "D0" clears it and disables.
  Push(u"3201", u"E");
  // The mark still comes from the click above, so this check depends on 3201 having been clicked
  // before the push.
  EXPECT_EQ(d.CheckState(3201), BST_CHECKED);
  Push(u"3201", u"D0");
  EXPECT_EQ(d.CheckState(3201), BST_UNCHECKED);
  EXPECT_FALSE(d.Enabled(3201));
}

TEST_F(Observers, EditBoxShowsItsTextWithoutARulePassAndTypingGivesOne) {
  HWND page = OpenPage(101);
  ui::DialogDriver d(page);
  EXPECT_EQ(d.Text(3300), u"Hello");
  // Showing the initial text does reach the edit handler, as the recorded 3300 below proves, but
  // it must not count as a change that needs the rules.
  EXPECT_EQ(services.log.refreshes, 0);
  ASSERT_FALSE(services.handlers.edits.empty());
  EXPECT_EQ(services.handlers.edits.back(), u"3300");
  d.Type(3300, u"X");
  EXPECT_EQ(services.log.refreshes, 1);
  // Where the X lands in the existing text is left open, so the stored text is compared with what
  // the box shows now and the X is looked for separately.
  EXPECT_EQ(StateText(u"3300"), u"E" + d.Text(3300));
  EXPECT_NE(d.Text(3300).find(u'X'), std::u16string::npos);
}

TEST_F(Observers, RunTimeComboBuildsTheRunTimeIndexAndSelectsItAgain) {
  HWND page = OpenPage(101);
  ui::DialogDriver d(page);
  Push(u"18050", u"E010S3");  // two values hidden; run-time entry 0
  EXPECT_EQ(d.Items(18050), (Items{u"Letter size", u"Run A", u"Run B"}));
  // The digits cover the three model values and the number after S goes on counting from there: S3
  // is run-time entry 0 and S4 is entry 1. One model value is offered, so they sit at list indices
  // 1 and 2.
  EXPECT_EQ(d.Selection(18050), (std::vector<int>{1}));
  d.Choose(18050, 2);
  EXPECT_EQ(StateText(u"18050"), u"E010S4");
  // The C ending means the selection is the 2 among the digits, here the second model value, which
  // is the first one shown.
  Push(u"18050", u"E020C");  // a model value selected
  EXPECT_EQ(d.Selection(18050), (std::vector<int>{0}));
  Push(u"18050", u"E010S4");
  EXPECT_EQ(d.Selection(18050), (std::vector<int>{2}));
}

TEST_F(Observers, StaticTextShowsTheStringOfItsState) {
  HWND page = OpenPage(101);
  ui::DialogDriver d(page);
  EXPECT_EQ(d.Text(3600), u"None");
  // A bare flag names no string, so the text stays None while the control is disabled. In E4001
  // below, the part after the flag selects the string Letter.
  Push(u"3600", u"D");
  EXPECT_FALSE(d.Enabled(3600));
  EXPECT_EQ(d.Text(3600), u"None");
  Push(u"3600", u"E4001");
  EXPECT_TRUE(d.Enabled(3600));
  EXPECT_EQ(d.Text(3600), u"Letter");
}

TEST_F(Observers, MultiKindsKeepEveryLivePageInStep) {
  HWND first = OpenPage(201), second = OpenPage(202), third = OpenPage(203);
  ui::DialogDriver d1(first), d3(third);
  // The middle page goes away before the first push, so the observers must get past a dead window
  // and still update the third page.
  DestroyWindow(second);
  Push(u"3400", u"D12");
  for (auto* d : {&d1, &d3}) {
    EXPECT_EQ(d->Selection(3400), (std::vector<int>{1}));
    EXPECT_FALSE(d->Enabled(3400));
  }
  Push(u"3500", u"D");
  EXPECT_FALSE(d1.Enabled(3500));
  EXPECT_FALSE(d3.Enabled(3500));
  // A choice on the third page is shown on the first.
  Push(u"3400", u"E12");
  d3.Choose(3400, 0);
  EXPECT_EQ(StateText(u"3400"), u"E21");
  EXPECT_EQ(d1.Selection(3400), (std::vector<int>{0}));
  // An entry without a window ends the walk of the buttons.
  auto* button = ObserverOf<COMultiButton>(u"3500");
  ASSERT_NE(button, nullptr);
  // The destroyed page's entry is still in the list, which makes index 1 the middle of three and
  // valid to overwrite.
  ASSERT_EQ(button->button_windows.size(), 3u);
  button->button_windows[1] = nullptr;
  Push(u"3500", u"E");
  // The D push left both buttons disabled. The first one enabled and the third still disabled
  // shows that the walk stopped at the null entry between them.
  EXPECT_TRUE(d1.Enabled(3500));
  EXPECT_FALSE(d3.Enabled(3500));
}

TEST_F(Observers, ListBoxImageSetFollowsThePortraitButton) {
  HWND page = OpenPage(153);
  ImageListBoxAccess* box = ListOf(153);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(enginetest::ChosenImageSet(box), 1);  // 2120 is E1
  EXPECT_EQ(SendDlgItemMessageW(page, 1003, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendDlgItemMessageW(page, 1003, LB_GETITEMDATA, 1, 0), 4302);
  ASSERT_EQ(box->Items().size(), 3u);
  EXPECT_EQ(box->Items()[0].text, u"One");
  struct Case {
    const char16_t* portrait;
    int set;
  } cases[] = {{u"E0", 0}, {u"D1", 0}, {u"E1", 1}};
  for (const auto& c : cases) {
    // Setting the stored text pushes nothing by itself. The image set is chosen anew when the
    // list's own state is pushed, so the portrait state must be set before that push.
    State(u"2120")->SetValue(c.portrait);
    Push(u"1003", u"E112");
    // D1 gives set 0 just as E0 does: a portrait button that is checked but disabled does not
    // count as chosen.
    EXPECT_EQ(enginetest::ChosenImageSet(box), c.set) << plat::ToUtf8(c.portrait);
  }
  // Each item keeps its own digit from the last push: E112 gives the third item 2 and the second
  // item 1.
  EXPECT_EQ(box->Items()[2].state, u'2');
  EXPECT_EQ(box->Items()[1].state, u'1');
}

TEST_F(Observers, RestoringOneTabKeepsTheListSelectionOfAnother) {
  OpenPage(101);
  HWND finishing = OpenPage(153);
  ui::DialogDriver d(finishing);
  d.Choose(1003, 2);
  EXPECT_EQ(StateText(u"1003"), u"E112");
  // 2120 is moved off its default so that its return to E1 proves the restore took place.
  State(u"2120")->SetValue(u"E0");
  mediator->GetStateStore().RestoreDefaults(u"101");
  EXPECT_EQ(StateText(u"2120"), u"E1");
  // The rules give E211 for the restored portrait setting; the list keeps the third item.
  EXPECT_EQ(StateText(u"1003"), u"E112");
  EXPECT_EQ(d.Selection(1003), (std::vector<int>{2}));
  // The pending state and the kept copy serve the restore alone here and must not outlast it, so
  // both pointers are null again.
  EXPECT_EQ(ObserverOf<COListBox>(u"1003")->pending_state, nullptr);
  EXPECT_EQ(ObserverOf<COListBox>(u"1003")->kept_copy, nullptr);
}

// The six document pages of a context, each with its profile panel.
class ProfilePage : public ContextDialog {
 public:
  // The panel window is borrowed. Nothing in this class destroys it, so the test does that itself
  // at its end.
  ProfilePage(int index, HWND panel) : index_(index), panel_(panel) {}
  int PageIndex() const override { return index_; }
  HWND ProfilePanelWindow() const override { return panel_; }

 private:
  int index_;
  HWND panel_;
};

TEST_F(Observers, RestoreButtonResetsTheProfilePanelsAndDisablesTheDeviceOptions) {
  HWND page = OpenPage(101);
  UIContext context;
  context.Mediator = mediator.get();
  std::vector<HWND> panels;
  for (int i = 0; i < 6; ++i) {
    HWND panel = CreateDialogParamW(
        mediator->GetResourceLibrary(), MAKEINTRESOURCEW(156), Frame(),
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(panel, nullptr);
    for (const char16_t* t : {u"Default", u"Mine"})
      SendDlgItemMessageW(panel, 18606, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // The second entry is selected so that the reset to index 0 can be seen.
    SendDlgItemMessageW(panel, 18606, CB_SETCURSEL, 1, 0);
    panels.push_back(panel);
    context.PageDialogs.push_back(std::make_unique<ProfilePage>(i, panel));
  }
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&context));
  ui::DialogDriver d(page);
  // Push changes what the control shows and SetValue what the store holds. Both leave the default
  // E120, so the click has something to restore.
  Push(u"3100", u"E111");
  State(u"3100")->SetValue(u"E111");
  d.Click(3700);
  EXPECT_EQ(StateText(u"3100"), u"E120");
  // The device options keep their mark and lose the enable flag, hence D1 and not D0.
  for (const char16_t* id : {u"2135", u"2136", u"18139"}) EXPECT_EQ(StateText(id), u"D1") << plat::ToUtf8(id);
  EXPECT_FALSE(d.Enabled(2135));
  for (HWND panel : panels) {
    EXPECT_EQ(SendDlgItemMessageW(panel, 18606, CB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, 18061)));
  }
  ASSERT_FALSE(services.handlers.notifications.empty());
  EXPECT_EQ(services.handlers.notifications.back(), (std::pair<std::u16string, WORD>{u"3700", BN_CLICKED}));
  // The context is a local of this test, so the page must not keep its address after the test
  // returns.
  SetWindowLongPtrW(page, DWLP_USER, 0);
  for (HWND panel : panels) DestroyWindow(panel);
}

TEST_F(Observers, NumberEditBoxesHandTheirStatesOverUntilBothUseTheNewUnit) {
  OpenPage(122);
  UIContext context;
  context.TabPaperUnits = 1;  // millimetres recorded; the "Inches" button (19818) is checked
  mediator->GetInterfaceHandler(101)->context = &context;
  auto& forwarded = services.handlers.forwarded;
  // The recorded unit is 1 but the checked button says inches, so the state goes to the handler.
  // One of the two boxes has been handed over, so the recorded unit stays as it is.
  Push(u"18704", u"E11");
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0], (std::pair<std::u16string, std::u16string>{u"18704", u"E11"}));
  EXPECT_EQ(context.TabPaperUnits, 1);
  // The second box completes the pair and the recorded unit becomes 0. From then on record and
  // button agree, and the next push to 18704 is not forwarded.
  Push(u"18533", u"E21");
  ASSERT_EQ(forwarded.size(), 2u);
  EXPECT_EQ(forwarded[1].first, u"18533");
  EXPECT_EQ(context.TabPaperUnits, 0);
  Push(u"18704", u"E12");
  EXPECT_EQ(forwarded.size(), 2u);
  EXPECT_EQ(StateText(u"18704"), u"E12");  // the number edit box stores what it shows
  // The handler holds a plain pointer to a local context, so it is cleared before that context
  // goes away.
  mediator->GetInterfaceHandler(101)->context = nullptr;
}

// ---- builders and readers, without windows

class Builders : public PagesTest {};

TEST_F(Builders, ItemBuildersAndReaders) {
  auto* combo = ObserverOf<COComboBox>(u"3100");         // E120; values 1, 2, 3
  auto* dynamic = ObserverOf<CODynamiccombo>(u"18050");  // E010C; values 257, 1, 9
  ASSERT_TRUE(combo && dynamic);
  auto text = [](CState* built) { return built ? built->Value() : u"(null)"; };
  EXPECT_EQ(text(combo->StateFromValue(5)), u"E210");  // no value carries 5: the first offered is chosen
  EXPECT_EQ(text(combo->StateFromValue(2)), u"E120");
  EXPECT_EQ(text(dynamic->StateFromValue(1)), u"E020C");     // a model value
  // 701 belongs to the handler's entry 1, and after three model values that is written S4. No
  // digit is 2, because the selection lies outside the model values.
  EXPECT_EQ(text(dynamic->StateFromValue(701)), u"E010S4");  // the handler's run-time entry
  EXPECT_EQ(text(dynamic->StateFromValue(999)), u"E020C");   // neither: the default
  // The built state belongs to the observer and the pending pointer refers to that same object, so
  // a caller must not free it.
  EXPECT_EQ(combo->pending_state, combo->own_state.get());
  auto state = [](const char16_t* text) {
    auto s = std::make_unique<CComboState>();
    s->SetValue(text);
    return s;
  };
  // The place of the 2 picks the value: in E012 it is the third digit, and the third value is 3.
  // Without a 2 the answer is 0.
  EXPECT_EQ(combo->ValueFromState(state(u"E012").get()), 3);
  EXPECT_EQ(combo->ValueFromState(state(u"E111").get()), 0);
  EXPECT_EQ(combo->ValueFromState(state(u"E1").get()), 0);  // short text: nothing past its end
  EXPECT_EQ(combo->ValueFromState(nullptr), 0);
  EXPECT_EQ(dynamic->ValueFromState(state(u"E010S4").get()), 701);
  EXPECT_EQ(dynamic->ValueFromState(state(u"E002C").get()), 9);
  EXPECT_EQ(dynamic->ValueFromState(state(u"E010S9").get()), 0);  // the handler knows none
}

TEST_F(Builders, MarkAndTextBuilders) {
  auto* free_box = ObserverOf<COCheckBox>(u"3201");   // E0, no triggers
  auto* disabled = ObserverOf<COCheckBox>(u"3202");   // D0, no triggers
  auto* triggered = ObserverOf<COCheckBox>(u"3203");  // D0, triggered by 3201
  auto* edit = ObserverOf<COEditbox>(u"3300");
  ASSERT_TRUE(free_box && disabled && triggered && edit);
  // A mark of 2 means leave it unchanged, so the text carries the flag alone.
  EXPECT_EQ(free_box->MakeState(2)->Value(), u"E");
  // Without triggers a box keeps the enable flag it has. 3203 also starts as D0, but it has a
  // trigger and its new text begins with E.
  EXPECT_EQ(disabled->MakeState(1)->Value(), u"D1");
  EXPECT_EQ(triggered->MakeState(1)->Value(), u"E1");
  EXPECT_EQ(free_box->IsCheckedState(free_box->MakeState(1)), 1);
  EXPECT_EQ(edit->StateFromText(u"abc")->Value(), u"Eabc");
  auto empty = std::make_unique<CEditState>();
  empty->SetValue(u"E");
  // The flag is not part of the text, so a state with nothing after it reads as empty.
  EXPECT_EQ(edit->TextFromState(empty.get()), u"");
}

TEST_F(Builders, IsControlEnabledReadsTheStoredState) {
  CObserver* o = mediator->FindObserver(u"3100");
  ASSERT_NE(o, nullptr);
  CStateStore& store = mediator->GetStateStore();
  struct Case {
    const char16_t* text;  // null: no state stored
    int enabled;
  } cases[] = {{nullptr, 1}, {u"E12", 1}, {u"D12", 0}, {u"", 1}};
  // Of these rows a leading D alone gives 0. A control with no stored state or an empty text
  // counts as enabled.
  for (const auto& c : cases) {
    std::unique_ptr<CState> s;
    if (c.text) {
      s = std::make_unique<CCheckState>();
      s->SetValue(c.text);
    }
    store.SetState(u"2135", s.get());
    EXPECT_EQ(o->IsControlEnabled(2135), c.enabled) << (c.text ? plat::ToUtf8(c.text) : "none");
  }
}

TEST_F(Builders, CompanionListsOfDifferentLengthBindNothing) {
  CPalControlInfo* info = mediator->GetDataLayer()->GetControlInfo(u"18691");
  ASSERT_NE(info, nullptr);
  CObserver* o = mediator->FindObserver(u"18691");
  // Two companions against one string id: the count must be 0 and not 1, so the pair that would
  // fit is not bound either.
  info->companion_ids = u"3691,3692";
  info->companion_string_ids = u"4200";
  o->BindCompanions(info);
  EXPECT_EQ(o->companion_count, 0);
}

TEST_F(Builders, GroupRoutesByTheLowWordAndPassesTheWholeCommand) {
  CObserverGroup* group = mediator->GetObserverGroup(101);
  ASSERT_NE(group, nullptr);
  // The low word holds the control id and the high word the notification code. The result is 1
  // when an observer of the group takes the command and 0 for an id it does not know.
  EXPECT_EQ(group->OnCommand(MAKEWPARAM(18689, CBN_SELCHANGE), 0), 1);
  EXPECT_EQ(group->OnCommand(MAKEWPARAM(4242, 0), 0), 0);
  EXPECT_EQ(mediator->AttachDialog(101, nullptr), 1);
  // A lower-case type code is a static text.
  std::unique_ptr<CObserver> lower(mediator->CreateObserver(u"cmb"));
  EXPECT_NE(dynamic_cast<COStaticBox*>(lower.get()), nullptr);
}

}  // namespace
