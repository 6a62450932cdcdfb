// The handler base: the factory by page id, the typed state helpers across pages and the
// model look-ups by print-schema option name.
#include "handler_fixture.h"

namespace {

using namespace hdltest;

// Exercises what the page handlers have in common: creation by page number, access to control
// states by value, and look-ups in the model. Setters turn a value into the position of its item
// and store that as state text, and getters go back from the selected position to the value, so
// most checks compare the stored text or the value read back. The tests run on the ordinary
// printer model and use control 4242, which no page has, for the failure paths. The mediator from
// Start() has to exist before a handler can be fetched or made.
class HandlerBaseTest : public HandlerTest {};

TEST_F(HandlerBaseTest, TheFactoryMakesTheClassOfEachPageAndNothingElse) {
  CMediator& m = Start();
  struct Case {
    int page;
    bool made;
  } cases[] = {{101, true}, {102, true}, {104, true}, {106, true},  {107, true},  {109, true},
               {120, true}, {121, true}, {122, true}, {124, true},  {149, true},  {153, true},
               {155, true}, {158, true}, {159, true}, {100, false}, {103, false}, {130, false}};
  for (const Case& c : cases) {
    // The factory hands over a new object that the caller must delete, hence the unique_ptr. For a
    // page it does not know it returns null.
    std::unique_ptr<CInterfaceHandler> h(m.Services().CreateInterfaceHandler(c.page, m));
    EXPECT_EQ(c.made, h != nullptr) << c.page;
    if (h) {
      EXPECT_EQ(DecimalText(c.page), h->page_id);
    }
  }
  EXPECT_NE(nullptr, dynamic_cast<CBasicInterfaceHandler*>(Handler(101)));
  std::unique_ptr<CInterfaceHandler> paper(m.Services().CreateInterfaceHandler(122, m));
  EXPECT_NE(nullptr, dynamic_cast<CTabPaperInterfaceHandler*>(paper.get()));
}

// Value 260 belongs to the fourth item of 18051, so it is stored as "E111211", and reading finds
// the '2' there and returns 260 again. An unknown value is not an error: 999 selects the first
// item, which then reads as 256.
TEST_F(HandlerBaseTest, SettersBuildFromTheModelAndGettersReadThroughTheObserver) {
  Start();
  CInterfaceHandler* h = Handler(124);  // another page's handler reaches page 101's controls
  ASSERT_NE(nullptr, h);
  struct Case {
    const char* what;
    std::function<void()> set;
    int control;
    std::u16string stored;
  } cases[] = {
      {"combo value", [&] { h->SetComboValue(18051, 260); }, 18051, u"E111211"},
      // no item carries 999: the first becomes selected in an enabled state
      {"combo unknown value", [&] { h->SetComboValue(18051, 999); }, 18051, u"E211111"},
      {"dynamic fixed value", [&] { h->SetDynamicComboValue(18047, 9); }, 18047, u"E1211C"},
      {"list value", [&] { h->SetListValue(1003, 3); }, 1003, u"E112"},
      {"edit text", [&] { h->SetEditText(18049, u"150"); }, 18049, u"E150"},
      {"check", [&] { h->SetCheck(18048, 1); }, 18048, u"E1"},
      {"radio", [&] { h->SetRadioCheck(2121, 1); }, 2121, u"E1"},
  };
  for (auto& c : cases) {
    c.set();
    EXPECT_EQ(c.stored, State(c.control)) << c.what;
  }
  EXPECT_EQ(256, h->GetComboValue(18051));  // the unknown value left the first item selected
  // Selects a known item again, since the table's 999 row left 18051 on its first one.
  h->SetComboValue(18051, 260);
  EXPECT_EQ(260, h->GetComboValue(18051));
  EXPECT_EQ(9, h->GetDynamicComboValue(18047));
  EXPECT_EQ(3, h->GetListValue(1003));
  EXPECT_EQ(u"150", h->GetEditText(18049));
  EXPECT_EQ(1, h->GetCheck(18048));
  // The enable letter does not matter to the check reader; a state without '2' reads 0.
  SetState(18048, u"D1");
  EXPECT_EQ(1, h->GetCheck(18048));
  SetState(18048, u"E0");
  EXPECT_EQ(0, h->GetCheck(18048));
  // No digit is '2', so nothing is selected. Reading gives 0 and, unlike setting an unknown value,
  // does not fall back to the first item.
  SetState(18051, u"E111111");
  EXPECT_EQ(0, h->GetComboValue(18051));
}

TEST_F(HandlerBaseTest, AControlNoPageHasStoresNothingAndReadsEmpty) {
  CMediator& m = Start();
  CInterfaceHandler* h = Handler(101);
  // The count is compared because a setter for an unknown control must not create an entry for it.
  const std::size_t before = m.GetStateStore().States().size();
  h->SetComboValue(4242, 1);
  h->SetEditText(4242, u"x");
  h->SetCheck(4242, 1);
  EXPECT_EQ(before, m.GetStateStore().States().size());
  EXPECT_EQ(0, h->GetComboValue(4242));
  EXPECT_EQ(u"", h->GetEditText(4242));
  EXPECT_EQ(0, h->GetCheck(4242));
}

TEST_F(HandlerBaseTest, FindValueByNameComparesWithoutThePrefixAndLeaves306) {
  Start();
  CInterfaceHandler* h = Handler(101);
  struct Case {
    std::u16string name;
    int result, value;
  } cases[] = {
      {u"ISOA4", 1, 9},   {u"A4Tab", 1, 267},  // "psk:" and the private prefix come off
      {u"isoa4", 0, 306}, {u"psk:ISOA4", 0, 306}, {u"Unknown", 0, 306},
  };
  for (const Case& c : cases) {
    // -7 is no result the look-up gives, so it shows whether the output was written. A name that
    // is not found still overwrites it with 306, while an unknown control leaves it alone.
    int value = -7;
    EXPECT_EQ(c.result, h->FindValueByName(18047, &value, c.name)) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(c.value, value);
  }
  int untouched = -7;
  EXPECT_EQ(0, h->FindValueByName(4242, &untouched, u"ISOA4"));
  EXPECT_EQ(-7, untouched);
}

// A value without an item still returns 1 and delivers the first item's texts, so the result alone
// does not tell a caller that 777 was missing. Only a control that does not exist returns 0.
TEST_F(HandlerBaseTest, GetItemTextFallsBackToTheFirstItem) {
  Start();
  CInterfaceHandler* h = Handler(101);
  std::u16string display, option;
  EXPECT_EQ(1, h->GetItemText(18052, 13, &display, &option));
  EXPECT_EQ(u"vrel:Tab", option);
  EXPECT_EQ(1, h->GetItemText(18052, 777, &display, &option));
  EXPECT_EQ(u"psk:Plain", option);
  EXPECT_EQ(0, h->GetItemText(4242, 1, &display, &option));
}

TEST_F(HandlerBaseTest, SetUIContextReportsAMissingGroupButAttaches) {
  CMediator& m = Start();
  // Page 777 has no group in the model. The return value 0 reports that, yet the context pointer
  // is stored all the same, so the result must not be read as "not attached".
  CBasicInterfaceHandler orphan(u"777", &m);
  EXPECT_EQ(0, orphan.SetUIContext(context_));
  EXPECT_EQ(context_, orphan.context);
  EXPECT_EQ(1, Handler(101)->SetUIContext(context_));
}

}  // namespace
