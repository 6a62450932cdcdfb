// Matching and merge rules of every state kind.
#include <gtest/gtest.h>

#include "prnengine/state.h"

namespace {

// Checks the text rules of the state kinds without any window. Make builds a state from a type
// code and a text, and tables of cases then run it through matching, where a pattern is held
// against an actual state, and through merging, where the selection of a reference is carried into
// a result. The last two tests build small trees and a group node to check what cloning and
// copying take along and that copies share nothing with their source.
std::unique_ptr<CState> Make(const char16_t* type, std::u16string_view text) {
  auto s = CreateStateForType(type);
  s->SetValue(text);
  return s;
}

TEST(StateFactory, TypeCodes) {
  struct Case {
    std::u16string code;
    std::u16string cls;
  } cases[] = {
      {u"CMB", u"CComboState"},          {u"MCMB", u"CComboState"},        {u"LST", u"CListState"},
      {u"CHK", u"CCheckState"},          {u"EDT", u"CEditState"},          {u"SCRBAR", u"CScrollbarState"},
      {u"SLBAR", u"CSliderBarState"},    {u"RDB", u"CRadioState"},         {u"BUT", u"CCommandButtonState"},
      {u"MBUT", u"CCommandButtonState"}, {u"DCMB", u"CDynamicComboState"}, {u"CEDT", u"CCalcEditState"},
      {u"cmb", u"CStaticState"},         {u"", u"CStaticState"},           {u"STA", u"CStaticState"},
  };
  // Codes are compared with their case, so "cmb" ends up as a static state like the empty code. A
  // new state has an empty text, and its clone must keep the class.
  for (const auto& c : cases) {
    auto s = CreateStateForType(c.code);
    EXPECT_EQ(s->GetClassName(), c.cls);
    EXPECT_EQ(s->Value(), u"");
    EXPECT_EQ(s->Clone()->GetClassName(), c.cls);
  }
}

// Matching is not symmetric: the pattern is the object asked and may hold wildcards, while the
// actual state is its argument.
struct MatchCase {
  const char16_t* type;
  const char16_t* pattern;
  const char16_t* actual;
  bool matches;
};

TEST(StateMatching, PatternsAgainstActualStates) {
  // For item texts the 2 of the actual state decides: XX2X accepts E121, whose 2 stands at the
  // pattern's 2, and refuses E211. Other digits may differ, so E1121 accepts E0021. In a check box
  // pattern 2 stands for either mark. Edit conditions compare strictly: EG100 refuses 100, and
  // EB10;20 refuses both 10 and 20. In run-time combo boxes the ending counts too, so E12C refuses
  // E11S4.
  const MatchCase cases[] = {
      // base rule (buttons, bars)
      {u"BUT", u"E1211", u"E1121", false},
      {u"BUT", u"E1221", u"E1121", true},
      {u"BUT", u"E2", u"E12", false},
      {u"BUT", u"X", u"E", false},
      // item rule
      {u"CMB", u"XX2X", u"E121", true},
      {u"CMB", u"XX2X", u"E211", false},
      {u"CMB", u"E1121", u"E1211", false},
      {u"CMB", u"E1121", u"E0021", true},
      {u"LST", u"D111", u"D111", true},
      {u"LST", u"E111", u"E111", false},
      {u"CMB", u"X", u"E1211", true},
      {u"CMB", u"E", u"E", false},
      {u"CMB", u"E12", u"E1", false},
      // check box
      {u"CHK", u"X2", u"E1", true},
      {u"CHK", u"X2", u"D0", true},
      {u"CHK", u"E2", u"E0", true},
      {u"CHK", u"E2", u"D1", false},
      {u"CHK", u"E1", u"E10", false},
      {u"CHK", u"E", u"E", false},
      {u"CHK", u"X", u"D1", true},
      // radio button
      {u"RDB", u"E1", u"E1", true},
      {u"RDB", u"E", u"E1", false},
      {u"RDB", u"E", u"E", true},
      {u"RDB", u"E10", u"E1", true},
      // edit conditions
      {u"EDT", u"EG100", u"E150", true},
      {u"EDT", u"EG100", u"E100", false},
      {u"EDT", u"EG100", u"D150", false},
      {u"EDT", u"EB10;20", u"E15", true},
      {u"EDT", u"EB10;20", u"E10", false},
      {u"EDT", u"EB10;20", u"E20", false},
      {u"EDT", u"EB10", u"Eanything", true},
      {u"EDT", u"EL5", u"E-3", true},
      {u"EDT", u"EIGreen", u"EGreen", true},
      {u"EDT", u"EGreen", u"E5", true},
      {u"EDT", u"EGreen", u"E0", false},
      {u"CEDT", u"Eabc", u"Eabc", true},
      {u"CEDT", u"Eabc", u"EAbc", false},
      {u"EDT", u"E", u"Eabc", false},
      {u"EDT", u"EG0", u"E", false},
      {u"EDT", u"X", u"Eabc", false},
      {u"EDT", u"EG1", u"E99999999999", true},  // saturates
      // run-time combo
      {u"DCMB", u"XXXXS", u"E110S7", true},
      {u"DCMB", u"XXXS", u"E110S7", false},
      {u"DCMB", u"E11S4", u"E11S4", true},
      {u"DCMB", u"E11S4", u"E11S5", false},
      {u"DCMB", u"X11S4", u"E11S4", true},
      {u"DCMB", u"XXXS4", u"E11S4", false},
      {u"DCMB", u"E12C", u"E11S4", false},
      {u"DCMB", u"E12C", u"E12C", true},
      {u"DCMB", u"E21C", u"E12C", false},
      {u"DCMB", u"E11", u"E11", false},  // no marker
      {u"DCMB", u"X", u"E11", true},
      // static and group nodes: exact text
      {u"STA", u"E4100", u"E4100", true},
      {u"STA", u"X", u"E", false},
  };
  for (const auto& c : cases) {
    auto p = Make(c.type, c.pattern);
    EXPECT_EQ(p->Matches(std::u16string_view(c.actual)), c.matches)
        << p->GetClassName().size() << " pattern " << std::u16string(c.pattern).size();
    // The same row runs again with a state object as the argument. Both overloads must agree, and
    // DiffersFrom must be the exact opposite.
    auto a = Make(c.type, c.actual);
    EXPECT_EQ(p->Matches(*a), c.matches);
    EXPECT_EQ(p->DiffersFrom(*a), !c.matches);
  }
}

struct MergeCase {
  const char16_t* type;
  bool force;  // Select, else SelectIfUnselected
  // The result is the object that is changed in place, and the reference is only read.
  const char16_t* result;
  const char16_t* reference;
  const char16_t* merged;
};

TEST(StateMerging, SelectAndSelectIfUnselected) {
  // Select moves the 2: E1121 with E1211 becomes E1211. If the result hides the referenced value,
  // the first offered one is taken, so E1001 with E1201 becomes E2001. SelectIfUnselected leaves a
  // result that already has a 2 alone. A star protects the result's own digits once and is then
  // removed. Marks and run-time endings are carried over, but the result keeps its own flag, so
  // D110C with E110S4 becomes D110S4.
  const MergeCase cases[] = {
      // base
      {u"LST", true, u"E1121", u"E1211", u"E1211"},
      {u"LST", true, u"E1001", u"E1201", u"E2001"},
      {u"LST", true, u"E1121", u"E1111", u"E1121"},
      {u"LST", false, u"E1121", u"E1211", u"E1121"},
      {u"LST", false, u"E1111", u"E1121", u"E1121"},
      {u"LST", true, u"E11", u"E1112", u"E11"},  // reference beyond the end
      // combo star
      {u"CMB", true, u"*E1211", u"E1121", u"E1211"},
      {u"CMB", false, u"*E1111", u"E1121", u"E1111"},
      {u"CMB", false, u"*E1211", u"E1121", u"*E1211"},  // a "2" blocks first
      {u"CMB", false, u"E111", u"E121", u"E121"},
      // marks
      {u"CHK", true, u"E2", u"D1", u"E1"},
      {u"CHK", false, u"D2", u"E0", u"D0"},
      {u"CHK", true, u"D0", u"E1", u"D0"},
      {u"RDB", false, u"E2", u"E", u"E2"},
      // edit boxes change nothing
      {u"EDT", true, u"E", u"Eabc", u"E"},
      {u"CEDT", false, u"D", u"Eabc", u"D"},
      // run-time combo
      {u"DCMB", true, u"E110C", u"E110S4", u"E110S4"},
      {u"DCMB", true, u"E210C", u"E110S4", u"E110S4"},
      {u"DCMB", true, u"D110C", u"E110S4", u"D110S4"},
      {u"DCMB", false, u"E210C", u"E110S4", u"E210C"},
      {u"DCMB", false, u"E110C", u"E110S4", u"E110S4"},
      {u"DCMB", true, u"E110C", u"E120C", u"E120C"},
      {u"DCMB", true, u"*E12C", u"E21C", u"E12C"},
      {u"DCMB", true, u"E11C", u"E11", u"E11C"},
  };
  for (const auto& c : cases) {
    auto r = Make(c.type, c.result);
    auto ref = Make(c.type, c.reference);
    if (c.force) r->Select(*ref);
    else r->SelectIfUnselected(*ref);
    EXPECT_EQ(r->Value(), std::u16string(c.merged));
  }
  CBitMapState bitmap;
  // The bitmap state already has a selection, yet it takes over the second value. The rule that an
  // existing 2 blocks the merge does not hold for this kind.
  bitmap.SetValue(u"E21");
  bitmap.SelectIfUnselected(u"E12");
  EXPECT_EQ(bitmap.Value(), u"E12");
}

TEST(StateTree, CloneCopyAndChildren) {
  CStaticState root;
  root.SetValue(u"root");
  for (int i = 0; i < 2; ++i) {
    CCheckState child;
    child.SetValue(i ? u"E1" : u"E0");
    CComboState leaf;
    leaf.SetValue(u"E12");
    // AppendClone stores a copy of the node as it is at that moment, so the leaf must be in the
    // child before the child goes into the root.
    child.AppendClone(leaf);
    root.AppendClone(child);
  }
  auto copy = root.Clone();
  ASSERT_EQ(copy->Children().size(), 2u);
  EXPECT_NE(copy->Children()[0].get(), root.Children()[0].get());
  EXPECT_EQ(copy->Children()[1]->Children()[0]->Value(), u"E12");
  // The root has two children, so there is no single one to return. Each child has exactly one
  // leaf, which the next line reads.
  EXPECT_EQ(copy->GetSingleChild(), nullptr);
  EXPECT_EQ(copy->Children()[0]->GetSingleChild()->GetClassName(), u"CComboState");
  CCheckState probe;
  probe.SetValue(u"E1");
  // The result is the root's own node and not a copy, so it lives no longer than the root does.
  EXPECT_EQ(root.FindMatchingChild(probe), root.Children()[1].get());
  // Dropping the clone must leave the root's leaves readable, which shows that the two trees share
  // no nodes.
  copy.reset();
  EXPECT_EQ(root.Children()[1]->Children()[0]->Value(), u"E12");

  CStaticState other;
  other.SetValue(u"x");
  other.AppendClone(probe);
  other.CopyFrom(root);
  EXPECT_EQ(other.Value(), u"root");
  EXPECT_EQ(other.Children().size(), 1u);  // CopyFrom copies no children
  root.CopyChildrenTo(other);
  // The one child kept from before plus the two copied from the root make three.
  EXPECT_EQ(other.Children().size(), 3u);  // appended to the existing ones
}

TEST(GroupNode, LookupAndClone) {
  CControlIDGroupState g;
  EXPECT_EQ(g.Value(), u"____CONTROLID_GROUP_STATE____");
  g.ValueIds() = {u"1", u"9"};
  g.SetDependencyText(u"dep");
  EXPECT_EQ(g.LookupValue(u"9"), u"9");
  // Ids are compared as text and not as numbers, so "09" does not find "9" and the marker text
  // comes back.
  EXPECT_EQ(g.LookupValue(u"09"), u"____NO_DEP_SET____");
  auto c = g.Clone();
  auto* gc = dynamic_cast<CControlIDGroupState*>(c.get());
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(gc->ValueIds(), g.ValueIds());
  EXPECT_EQ(gc->DependencyText(), u"dep");
  // A group node matches on its exact text, which is the same fixed text in the clone.
  EXPECT_TRUE(g.Matches(*gc));
}

}  // namespace
