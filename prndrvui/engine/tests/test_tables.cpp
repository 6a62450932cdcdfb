// Decision tables in text and archive form, their filters, and the rule engine's choice of a
// result.
#include <gtest/gtest.h>

#include "doubles.h"

namespace {

using enginetest::DriverFolder;

TEST(Split, Pieces) {
  struct Case {
    std::u16string text, sep;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {u"a,b", u",", {u"a", u"b"}},
      {u"a,", u",", {u"a", u""}},
      {u"", u",", {u""}},
      {u"a,,b", u",", {u"a", u"", u"b"}},
      {u"a:b:c", u":", {u"a", u"b", u"c"}},
      {u"SP:StaplePunch", u":", {u"SP", u"StaplePunch"}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> out = {u"kept"};
    SplitString(c.text, c.sep, out);
    std::vector<std::u16string> want = {u"kept"};
    want.insert(want.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(out, want);
  }
}

std::vector<std::u16string> CellTexts(const CTable& t, std::size_t row) {
  std::vector<std::u16string> out;
  for (const auto& c : t.Rows()[row]->Cells()) out.push_back(c->Value());
  return out;
}

class Tables : public DriverFolder {
 protected:
  void SetUp() override {
    DriverFolder::SetUp();
    m = Build();
    table.SetMediator(m.get());
  }
  void Set(const char16_t* id, const char16_t* type, const char16_t* text) {
    auto s = CreateStateForType(type);
    s->SetValue(text);
    m->GetStateStore().SetState(id, s.get());
  }
  std::unique_ptr<CMediator> m;
  CTable table;
};

TEST_F(Tables, TextForm) {
  // Columns as written (untrimmed); kinds looked up with trimmed ids; cells trimmed; lines
  // whose cell count differs and a trailing line feed add nothing.
  table.LoadFromText(u" 2126,18691,18692\nE1, E111 ,X\nE0,D200\n\n");
  EXPECT_EQ(table.Columns(), (std::vector<std::u16string>{u" 2126", u"18691", u"18692"}));
  ASSERT_EQ(table.Rows().size(), 1u);
  EXPECT_EQ(CellTexts(table, 0), (std::vector<std::u16string>{u"E1", u"E111", u"X"}));
  EXPECT_EQ(table.Rows()[0]->Cells()[0]->GetClassName(), u"CCheckState");
  EXPECT_EQ(table.Rows()[0]->Cells()[1]->GetClassName(), u"CComboState");
  EXPECT_EQ(table.FindColumn(u"2126"), -1);
  EXPECT_EQ(table.FindColumn(u"18692"), 2);
  // Rows from a second text are appended; a column the model lacks gives static cells.
  table.LoadFromText(u"4242,18692\nE1,E12");
  ASSERT_EQ(table.Rows().size(), 2u);
  EXPECT_EQ(table.Rows()[1]->Cells()[0]->GetClassName(), u"CStaticState");

  // Without a mediator only one-column tables get rows; an empty line is such a row.
  CTable bare;
  bare.LoadFromText(u"2126,2127\nE1,E0");
  EXPECT_TRUE(bare.Rows().empty());
  bare.LoadFromText(u"9\nE1\n");
  ASSERT_EQ(bare.Rows().size(), 2u);
  EXPECT_EQ(bare.Rows()[1]->Cells()[0]->Value(), u"");
  bare.LoadFromText(u"");
  EXPECT_EQ(bare.Columns(), std::vector<std::u16string>{u""});
}

TEST_F(Tables, FiltersAndCollapse) {
  table.LoadFromText(u"2126,2124,18692\nE1,X,E12\nX,E1,E12\nE1,E0,E21");
  auto on = CreateStateForType(u"CHK");
  on->SetValue(u"E1");
  auto off = CreateStateForType(u"CHK");
  off->SetValue(u"E0");
  StateMap map = {{u"2126", on.get()}, {u"2124", on.get()}};

  CTable t;
  t.CopyFrom(table);
  t.FilterByStates(map);
  ASSERT_EQ(t.Rows().size(), 2u);
  t.CollapseSameResult();  // both yield E12
  ASSERT_EQ(t.Rows().size(), 1u);
  EXPECT_EQ(CellTexts(t, 0)[0], u"E1");

  t.CopyFrom(table);
  t.FilterDontCare(map, u"2124");  // the first row is don't-care for the trigger
  ASSERT_EQ(t.Rows().size(), 1u);
  EXPECT_EQ(CellTexts(t, 0)[0], u"X");
  t.CopyFrom(table);
  t.FilterDontCare(map, u"9999");  // a trigger that is no column drops nothing
  EXPECT_EQ(t.Rows().size(), 2u);

  t.CopyFrom(table);
  t.FilterByStates({{u"2126", on.get()}, {u"2124", nullptr}});
  EXPECT_TRUE(t.Rows().empty());
  t.CopyFrom(table);
  t.FilterByStates({});
  EXPECT_TRUE(t.Rows().empty());
  t.CopyFrom(table);
  t.FilterByStates({{u"2126", on.get()}, {u"2124", off.get()}});
  ASSERT_EQ(t.Rows().size(), 2u);  // E12 and E21 differ
  t.CollapseSameResult();
  EXPECT_EQ(t.Rows().size(), 2u);
  EXPECT_EQ(t.Columns().size(), 3u);
}

TEST_F(Tables, RuleEngineChoosesOneResult) {
  CRuleEngine& e = *m->GetRuleEngine();
  CTable& t3021 = *m->GetDataLayer()->GetControlTable(u"3021");
  Set(u"3020", u"CHK", u"E1");
  Set(u"2124", u"CHK", u"E1");
  struct Case {
    const char16_t* text;
    const char16_t* trigger;
    const char16_t* result;  // null: no result
  } cases[] = {
      {u"3021\nE1", u"", nullptr},                  // only the client's column
      {u"3020,3021\nE1,E1\nX,E1", u"", u"E1"},      // same result: the first row
      {u"3020,3021\nE1,E1\nX,E0", u"", nullptr},    // different results
      {u"3020,3021\nE1,E1\nX,E0", u"3020", u"E1"},  // "X" in the trigger's column
      {u"3020,2124,3021\nX,E1,E0\nE1,X,E1", u"2124", u"E0"},
      {u"3020,3021\nE0,E1", u"", nullptr},  // no row
      {u"4242,3021\nX,E1", u"", nullptr},   // a condition without a state
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(plat::ToUtf8(c.text)));
    t3021.Clear();
    t3021.LoadFromText(c.text);
    e.trigger_id = c.trigger;
    auto r = e.EvaluateControl(u"3021", 0);
    if (c.result) {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Value(), c.result);
    } else {
      EXPECT_EQ(r, nullptr);
    }
  }
  e.trigger_id.clear();
  // No table at all.
  EXPECT_EQ(e.EvaluateControl(u"4242", 0), nullptr);
  EXPECT_EQ(e.working_table.GetId(), u"____TABLE_NULL____");
}

TEST_F(Tables, MissingDependencyIsNoAction) {
  CRuleEngine& e = *m->GetRuleEngine();
  Set(u"3020", u"CHK", u"E1");
  e.SetClients({u"3021"});
  e.EvaluateClients();
  EXPECT_EQ(m->GetState(u"3021")->Value(), u"____NO_ACTION____");
  ASSERT_EQ(e.previous_states.count(u"3021"), 1u);
  EXPECT_EQ(e.previous_states[u"3021"]->Value(), u"E0");
  // A copy taken out stays valid after the next SetClients.
  std::map<std::u16string, std::unique_ptr<CState>> copy;
  e.CopyPreviousStates(copy);
  e.SetClients({});
  EXPECT_TRUE(e.previous_states.empty());
  EXPECT_EQ(copy[u"3021"]->Value(), u"E0");
  // Through the store's pass the client keeps its text and is not pushed.
  Set(u"3021", u"CHK", u"E0");
  Set(u"3020", u"CHK", u"E0");
  Change(*m, u"3020", u"E1");
  EXPECT_EQ(services.log.refreshes, 1);
  EXPECT_EQ(m->GetState(u"3021")->Value(), u"E0");
  EXPECT_TRUE(services.log.pushes.empty());
  // So do the evaluations that push nothing.
  m->GetStateStore().PropagateChange(u"3020");
  EXPECT_EQ(m->GetState(u"3021")->Value(), u"E0");
}

TEST_F(Tables, ColonClientsAndForce) {
  CRuleEngine& e = *m->GetRuleEngine();
  struct Case {
    const char16_t* id;
    const char16_t* originating;
    bool applies;
    const char16_t* resolved;
  } cases[] = {
      {u"2124", u"", true, u"2124"},        {u"2126:18692", u"2126", true, u"18692"},
      {u"2126:18692", u"2127", false, u""}, {u"2126:18692", u"", false, u""},
      {u":18692", u"", false, u""},         {u"2126:", u"2126", false, u""},
      {u"a:b:c", u"a", false, u""},
  };
  for (const auto& c : cases) {
    e.originating_id = c.originating;
    std::u16string id = c.id;
    EXPECT_EQ(e.ResolveClientId(id), c.applies) << plat::ToUtf8(c.id);
    EXPECT_EQ(id, c.resolved);
  }
  e.originating_id.clear();

  // With the force flag the current selection is carried over although the rule selects.
  CTable& t = *m->GetDataLayer()->GetControlTable(u"3011");
  t.Clear();
  t.LoadFromText(u"3020,3011\nX,E21");
  Set(u"3011", u"CMB", u"E12");
  EXPECT_EQ(e.EvaluateControl(u"3011", 0)->Value(), u"E21");
  EXPECT_EQ(e.EvaluateControl(u"3011", 1)->Value(), u"E12");
  // The flag does not count for 19825 and 19826.
  m->GetDataLayer()->GetControlInfo(u"3011")->id = u"19825";
  Set(u"19825", u"CMB", u"E12");
  EXPECT_EQ(e.EvaluateControl(u"19825", 1)->Value(), u"E21");
}

}  // namespace
