// The mediator on the fixture model: Init, region choice, lookups and rule passes seen by
// recording observers.
#include <gtest/gtest.h>

#include "doubles.h"
#include "prnengine/dependency.h"
#include "prnengine/model.h"

namespace {

using enginetest::DriverFolder;
using enginetest::RecordingObserver;
using Pushes = std::vector<std::pair<std::u16string, std::u16string>>;

class Mediator : public DriverFolder {};

TEST_F(Mediator, RegionFollowsTheUsersLanguage) {
  struct Case {
    LANGID lang;
    const char16_t* file;
    std::int16_t region;
  } cases[] = {
      {MAKELANGID(9, 1), u"prndrvuc.bin", 0},   // English (United States)
      {MAKELANGID(9, 4), u"prndrvuc.bin", 0},   // English (Canada)
      {MAKELANGID(9, 2), u"prndrveu.bin", 2},   // English (United Kingdom)
      {MAKELANGID(12, 3), u"prndrvuc.bin", 0},  // French (Canada)
      {MAKELANGID(12, 1), u"prndrveu.bin", 2},  // French (France)
      {MAKELANGID(17, 1), u"prndrvjp.bin", 1},  // Japanese
      {MAKELANGID(7, 1), u"prndrveu.bin", 2},   // German
  };
  for (const auto& c : cases) {
    services.lang = c.lang;
    auto m = Build();
    EXPECT_EQ(m->ModelFileName(), c.file);
    EXPECT_EQ(m->GetRegion(), c.region);
    std::u16string title = m->GetDataLayer()->titles[0];
    EXPECT_EQ(title, u"Fixture " + std::u16string(c.file).substr(6, 2));
  }
}

TEST_F(Mediator, InitBuildsEverythingForTheModel) {
  auto m = Build();
  EXPECT_EQ(services.loads, 1);
  EXPECT_NE(m->GetResourceLibrary(), nullptr);
  EXPECT_EQ(m->GroupCount(), 3);
  EXPECT_EQ(m->HandlerCount(), 3);
  EXPECT_NE(m->GetInterfaceHandler(101), nullptr);
  EXPECT_NE(m->FindInterfaceHandler(u"153"), nullptr);
  EXPECT_EQ(m->Handler(2), nullptr);  // tab 130 has no handler class
  EXPECT_EQ(m->FindInterfaceHandler(u"0101"), nullptr);
  EXPECT_EQ(m->FindInterfaceHandler(u" 101"), nullptr);
  // One state per control, from the model's defaults; the earlier tab's description wins.
  EXPECT_EQ(StateOf(*m, u"2120"), u"E1");
  EXPECT_EQ(m->GetState(u"18050")->GetClassName(), u"CDynamicComboState");
  EXPECT_EQ(m->GetState(u"3010")->GetClassName(), u"CStaticState");
  EXPECT_EQ(StateOf(*m, u"1006"), u"Eabc");
  // Loading the defaults again over changed states gives the same states back.
  Change(*m, u"2120", u"E0");
  Change(*m, u"1006", u"Exyz");
  m->LoadModelDefaults(nullptr);
  EXPECT_EQ(StateOf(*m, u"2120"), u"E1");
  EXPECT_EQ(StateOf(*m, u"1006"), u"Eabc");
  // One observer per control id, listed in the group of each tab it stands on.
  EXPECT_EQ(m->GetObserverGroup(101)->FindObserver(u"2120"), m->GetObserverGroup(130)->FindObserver(u"2120"));
  EXPECT_EQ(m->GetObserverGroup(153)->control_count, 6);
  EXPECT_EQ(m->GetObserverGroup(999), nullptr);
  // Tables and dependencies point back to the mediator; text tables are parsed.
  CTable* t = m->GetDataLayer()->GetControlTable(u"2127");
  EXPECT_EQ(t->GetMediator(), m.get());
  ASSERT_EQ(t->Rows().size(), 3u);
  EXPECT_EQ(t->Rows()[0]->Cells()[0]->GetClassName(), u"CCheckState");
  EXPECT_EQ(m->GetDataLayer()->FindDependency(u"StaplePunch")->GetMediator(), m.get());
  EXPECT_EQ(m->UpdateObserver(u"2120", m->GetState(u"2120")), 1);
  EXPECT_EQ(m->UpdateObserver(u"4242", m->GetState(u"2120")), 0);
  EXPECT_EQ(m->RefreshTab(999), 0);
  m.reset();
  EXPECT_EQ(services.frees, 1);
}

// The printer's stored custom sizes go to the custom papers (id 256) of the 600-dpi table, one
// slot each in table order: name, length and width in tenths and in dots, margins of 118.
TEST_F(Mediator, TheStoredCustomSizesGoToTheCustomPapers) {
  auto desc = enginetest::FixtureDesc();
  ASSERT_EQ("600,600", desc.paper_tables[0].first);
  modelgen::PaperDesc second;
  second.name_id = 4003;
  second.paper_id = 256;
  second.name = "Custom";
  desc.paper_tables[0].second.push_back(second);
  services.WriteFile("prndrvuc.bin", modelgen::Encode(desc));
  const auto record = [](std::int32_t width, std::int32_t length, std::u16string_view name) {
    std::vector<std::uint8_t> r(144, 0);
    for (int i = 0; i < 4; ++i) {
      r[i] = static_cast<std::uint8_t>(width >> (8 * i));
      r[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    r[8] = 0x5A;  // the reserved word is not the paper's
    for (std::size_t k = 0; k < name.size(); ++k) {
      r[16 + 2 * k] = static_cast<std::uint8_t>(name[k]);
      r[17 + 2 * k] = static_cast<std::uint8_t>(name[k] >> 8);
    }
    return r;
  };
  for (const auto& slot : {record(25000, 20000, u"Mine"), record(29700, 21000, u"Second"), record(43180, 29718, u"X")})
    services.custom_sizes.insert(services.custom_sizes.end(), slot.begin(), slot.end());
  services.custom_sizes.resize(services.custom_sizes.size() + 100);  // part of a fourth record
  auto m = Build();
  CPaperSizeHandler* papers = m->GetDataLayer()->GetPaperSizeHandler(u"600,600");
  ASSERT_NE(nullptr, papers);
  ASSERT_EQ(4, papers->GetCount());
  struct Expected {
    int index;
    std::u16string name;
    std::int32_t w, l, wd, ld, margin;
  } cases[] = {
      {2, u"Mine", 2000, 2500, 4724, 5905, 118},
      {3, u"Second", 2100, 2970, 4960, 7015, 118},
      {1, u"A4", 2100, 2970, 4960, 7014, 100},  // not a custom paper
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.index);
    const CPaperDimensionInfo& p = papers->GetPaper(e.index);
    EXPECT_EQ(e.name, p.name_text);
    EXPECT_EQ(e.w, p.width_tenth_mm);
    EXPECT_EQ(e.l, p.length_tenth_mm);
    EXPECT_EQ(e.wd, p.width_dots);
    EXPECT_EQ(e.ld, p.length_dots);
    EXPECT_EQ(e.margin, p.left_margin_dots);
    EXPECT_EQ(e.margin, p.right_margin_dots);
    EXPECT_EQ(e.margin, p.top_margin_dots);
    EXPECT_EQ(e.margin, p.bottom_margin_dots);
  }
  EXPECT_EQ(10200, m->GetDataLayer()->GetPaperSizeHandler(u"1200,1200")->GetPaper(0).width_dots);
  // Without the value the custom papers stay as the model has them.
  services.custom_sizes.clear();
  auto plain = Build();
  EXPECT_EQ(0, plain->GetDataLayer()->GetPaperSizeHandler(u"600,600")->GetPaper(2).width_tenth_mm);
  EXPECT_EQ(u"Custom", plain->GetDataLayer()->GetPaperSizeHandler(u"600,600")->GetPaper(2).name_text);
}

TEST_F(Mediator, AFailedDefaultDevmodeLeavesNoDefaultsBlock) {
  services.failing_defaults = true;
  auto m = Build();
  EXPECT_EQ(m->GetDefaults(), nullptr);
}

TEST_F(Mediator, WithoutModelOrResourcesInitStillGivesAnEmptyModel) {
  std::filesystem::remove(services.folder / "prndrvuc.bin");
  services.with_resources = false;
  auto m = Build();
  EXPECT_EQ(m->GetResourceLibrary(), nullptr);
  EXPECT_EQ(m->GroupCount(), 0);
  EXPECT_EQ(m->HandlerCount(), 0);
  EXPECT_EQ(m->GetState(u"2124"), nullptr);
  EXPECT_EQ(m->GetDataLayer()->GetControlInfo(u"2124"), nullptr);
  m.reset();
  EXPECT_EQ(services.frees, 0);
}

TEST_F(Mediator, DamagedModelLeavesTheEmptyModel) {
  auto bytes = enginetest::FixtureBytes();
  bytes.resize(bytes.size() / 2);
  services.WriteFile("prndrvuc.bin", bytes);
  auto m = Build();
  EXPECT_EQ(m->GroupCount(), 0);
  EXPECT_EQ(m->GetState(u"2124"), nullptr);
  ASSERT_TRUE(m->GetDataLayer()->LoadError().has_value());
  EXPECT_EQ(m->GetDataLayer()->LoadError()->cause(), ArchiveCause::kEndOfFile);
}

TEST_F(Mediator, ChangeReachesEveryDependentInOrder) {
  auto m = Build();
  Change(*m, u"2126", u"E1");  // staple on
  // 2127 changes and runs its own pass: 2126 is left out of it (2127 has triggers), and the
  // colon client "2126:18692" applies since 2126 started the pass; the staple-and-punch
  // dependency gives 18692 its positions. 18691 did not change, so it is pushed without a pass.
  EXPECT_EQ(services.log.pushes, (Pushes{{u"2127", u"D0"}, {u"18692", u"E121"}, {u"18691", u"E211"}}));
  EXPECT_EQ(services.log.refreshes, 1);
  EXPECT_EQ(StateOf(*m, u"2127"), u"D0");
  EXPECT_EQ(StateOf(*m, u"18692"), u"E121");
  EXPECT_EQ(m->GetStateStore().OriginatingId(), u"2126");
  EXPECT_TRUE(m->GetStateStore().Visited().empty());
  EXPECT_EQ(m->GetRuleEngine()->originating_id, u"");
  EXPECT_EQ(m->GetRuleEngine()->trigger_id, u"");
}

TEST_F(Mediator, ColonClientIsSkippedOutsideItsOriginatorsPass) {
  auto m = Build();
  Change(*m, u"2127", u"E1");
  // 2126 evaluates to its own state (pushed, no pass); "2126:18692" does not apply.
  EXPECT_EQ(services.log.pushes, (Pushes{{u"2126", u"E0"}}));
  EXPECT_EQ(StateOf(*m, u"18692"), u"E211");
}

TEST_F(Mediator, EditBoxKeepsItsTextAndComboFallsBackToTheDefault) {
  auto m = Build();
  Change(*m, u"2124", u"E1");
  EXPECT_EQ(StateOf(*m, u"1006"), u"Dabc");
  EXPECT_EQ(StateOf(*m, u"2126"), u"D0");
  EXPECT_EQ(StateOf(*m, u"18691"), u"D200");
  // 18692's dependency finds no branch for a disabled staple: no action, and its state stays.
  EXPECT_EQ(StateOf(*m, u"18692"), u"E211");
  for (const auto& [id, text] : services.log.pushes) {
    EXPECT_NE(id, u"18692");
    EXPECT_NE(text, u"____NO_ACTION____");
  }

  auto s = CreateStateForType(u"CMB");
  s->SetValue(u"D2");
  m->GetStateStore().SetState(u"18051", s.get());
  Change(*m, u"18056", u"E12");
  EXPECT_EQ(StateOf(*m, u"18051"), u"E2");  // "E0" becomes the model default
}

TEST_F(Mediator, NeverSettlingTablesEnd) {
  auto m = Build();
  Change(*m, u"3001", u"E1");
  // 3002 and 3003 flip each other; the pass stops at its depth bound.
  EXPECT_GE(services.log.pushes.size(), 4u);
  EXPECT_LE(services.log.pushes.size(), static_cast<std::size_t>(CStateStore::kMaxPassDepth) + 1);
  EXPECT_EQ(services.log.refreshes, 1);
}

TEST_F(Mediator, UnchangedStateRunsNoPass) {
  auto m = Build();
  RecordingObserver* o = Observer(*m, u"2124");
  o->SetUserState(u"E0");
  EXPECT_EQ(m->GetStateStore().StoreObserverState(*o), 0);
  o->SetUserState(u"E1", u"7");
  EXPECT_EQ(m->GetStateStore().StoreObserverState(*o), 1);
  EXPECT_EQ(m->GetStateStore().GetControlValue(u"2124"), u"7");
}

TEST_F(Mediator, ControlWithoutClientsRefreshesOnce) {
  auto m = Build();
  Change(*m, u"18050", u"E112C");
  EXPECT_TRUE(services.log.pushes.empty());
  EXPECT_EQ(services.log.refreshes, 1);
}

TEST_F(Mediator, OnControlChangedEvaluatesWithoutPushing) {
  auto m = Build();
  RecordingObserver* o = Observer(*m, u"2126");
  o->SetUserState(u"E1");
  m->OnControlChanged(*o);
  EXPECT_EQ(StateOf(*m, u"2127"), u"D0");
  EXPECT_TRUE(services.log.pushes.empty());
  EXPECT_EQ(services.log.refreshes, 1);
}

TEST_F(Mediator, StoreOperations) {
  auto m = Build();
  CStateStore& store = m->GetStateStore();
  // Value of the selected item when no value text is stored.
  EXPECT_EQ(store.GetControlValue(u"18050"), u"1");
  EXPECT_EQ(store.GetControlValue(u"2124"), u"");
  // Saving and restoring a tab.
  std::map<std::u16string, std::unique_ptr<CState>> saved;
  store.SaveTabStates(u"153", saved);
  EXPECT_EQ(saved.size(), 6u);
  Change(*m, u"2126", u"E1");
  store.RestoreStates(saved);
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(StateOf(*m, u"2127"), u"E0");
  // PropagateChange re-derives dependents without pushing.
  services.log.pushes.clear();
  store.SetState(u"2126", m->GetState(u"2126"));  // storing the stored object itself
  auto on = CreateStateForType(u"CHK");
  on->SetValue(u"E1");
  store.SetState(u"2126", on.get());
  store.PropagateChange(u"2126");
  EXPECT_EQ(StateOf(*m, u"2127"), u"D0");
  EXPECT_TRUE(services.log.pushes.empty());
  store.PropagateTab(999);
  // AdjustState re-evaluates one control.
  auto off = CreateStateForType(u"CHK");
  off->SetValue(u"E0");
  store.SetState(u"2126", off.get());
  store.AdjustState(u"2127", 0);
  EXPECT_EQ(StateOf(*m, u"2127"), u"E0");
  store.SetState(u"2127", nullptr);
  EXPECT_EQ(m->GetState(u"2127"), nullptr);
}

TEST_F(Mediator, DependencyWalk) {
  auto m = Build();
  auto* sp = m->GetDataLayer()->FindDependency(u"StaplePunch");
  CStateStore& store = m->GetStateStore();
  auto set = [&](const char16_t* id, const char16_t* type, const char16_t* text) {
    auto s = CreateStateForType(type);
    s->SetValue(text);
    store.SetState(id, s.get());
  };
  set(u"2126", u"CHK", u"E1");
  const CState* r = sp->Evaluate();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Value(), u"E121");
  EXPECT_EQ(sp->Evaluate(), r);  // unchanged states: the same object
  set(u"2126", u"CHK", u"E0");
  EXPECT_EQ(sp->Evaluate()->Value(), u"E112");
  // A middle level without a state is skipped: the walk ends on the first level's node,
  // whose single child is the "X" node.
  store.SetState(u"2127", nullptr);
  EXPECT_EQ(sp->Evaluate()->Value(), u"X");
  set(u"2127", u"CHK", u"E0");
  // No state for the first level: no result.
  store.SetState(u"2126", nullptr);
  EXPECT_EQ(sp->Evaluate(), nullptr);
  // Key 257 selects the second group, which accepts anything.
  set(u"2126", u"CHK", u"D0");
  set(u"18050", u"DCMB", u"E211C");
  EXPECT_EQ(sp->Evaluate()->Value(), u"E211");
  // A stored value text wins over the selected item; an empty key gives nothing.
  store.SetControlValue(u"18050", u"");
  EXPECT_EQ(sp->Evaluate(), nullptr);
  store.SetControlValue(u"18050", u"____NO_DEP_SET____");
  EXPECT_EQ(sp->Evaluate(), nullptr);
}

}  // namespace

namespace {

class SampleModel : public enginetest::DriverFolder {
 protected:
  void SetUp() override {
    DriverFolder::SetUp();
    modelgen::ModelDesc desc;
    std::string error;
    ASSERT_TRUE(modelgen::ParseModel(enginetest::ReadText(std::string(ENGINE_TEST_DATA) +
                                                          "/../../../../testing/modelgen/models/sample-colour.model"),
                                     desc, error))
        << error;
    services.WriteFile("prndrvuc.bin", modelgen::Encode(desc));
  }
};

TEST_F(SampleModel, FinishingRules) {
  auto m = Build();
  ASSERT_EQ(m->GroupCount(), 7);  // Basic, Finishing, Paper Handling, Others, Effect and its panel, Print job
  Change(*m, u"2124", u"E1");     // two-sided: no staples
  EXPECT_EQ(StateOf(*m, u"2126"), u"D0");
  EXPECT_EQ(StateOf(*m, u"18691"), u"D21111");
  Change(*m, u"1003", u"E12");  // booklet: two-sided forced on, saddle stitch allowed
  EXPECT_EQ(StateOf(*m, u"2124"), u"D1");
  EXPECT_EQ(StateOf(*m, u"2126"), u"E0");
  Change(*m, u"2126", u"E1");
  EXPECT_EQ(StateOf(*m, u"18691"), u"E21111");  // every position offered, Upper Left selected
  // Punch positions follow the paper.
  Change(*m, u"2127", u"E1");
  EXPECT_EQ(StateOf(*m, u"18692"), u"E21");  // the original's size: either edge
  Change(*m, u"18692", u"E12");
  Change(*m, u"18050", u"E11112C", u"8");  // A3: the top edge only
  EXPECT_EQ(StateOf(*m, u"18692"), u"E20");
}

}  // namespace
