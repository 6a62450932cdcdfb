// The archive reader on hand-made bytes, the fixture model's lookups and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "prnengine/dependency.h"
#include "prnengine/model.h"
#include "win/fileapi.h"
#include "win/winnls.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::u16string ReadText(const Bytes& b, std::size_t* used = nullptr) {
  CArchive ar(b.data(), b.size());
  std::u16string t = ar.ReadString();
  if (used) *used = ar.Offset();
  return t;
}

TEST(ArchiveText, PrefixForms) {
  std::size_t used = 0;
  EXPECT_EQ(ReadText({0x00}, &used), u"");
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(ReadText({0xFF, 0xFE, 0xFF, 0x00}, &used), u"");  // UTF-16 marker, length 0
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(ReadText({0x03, 'a', 'b', 'c'}), u"abc");

  // 255 one-byte characters: 0xFF, then a 16-bit length.
  Bytes b255 = {0xFF, 0xFF, 0x00};
  b255.insert(b255.end(), 255, 'x');
  EXPECT_EQ(ReadText(b255, &used), std::u16string(255, u'x'));
  EXPECT_EQ(used, 258u);

  // 300 UTF-16 characters: FF FE FF FF 2C 01 then 600 bytes.
  Bytes b300 = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
  for (int i = 0; i < 300; ++i) {
    b300.push_back(static_cast<std::uint8_t>(0x30 + i % 10));
    b300.push_back(0x04);  // Cyrillic block: not one-byte text
  }
  std::u16string t300 = ReadText(b300, &used);
  ASSERT_EQ(t300.size(), 300u);
  EXPECT_EQ(t300[0], u'\u0430');
  EXPECT_EQ(t300[299], static_cast<char16_t>(0x0430 + 9));
  EXPECT_EQ(used, 606u);

  // 32-bit length after 0xFF FFFF; 64-bit after 0xFFFFFFFF.
  EXPECT_EQ(ReadText({0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 'h', 'i'}), u"hi");
  EXPECT_EQ(ReadText({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 'z'}), u"z");
  // After the UTF-16 marker a 16-bit 0xFFFE is a plain length, not a second marker: the
  // 65,534 characters are not there, so this is the end of the file.
  try {
    ReadText({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 'a', 0});
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.cause(), ArchiveCause::kEndOfFile);
  }
  // One-byte texts above 0x7F are converted with the code page (Latin-1 without one).
  EXPECT_EQ(ReadText({0x01, 0xE9}).size(), 1u);
}

class ArchiveCodePage : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    SetThreadLocale(GetUserDefaultLCID());
    mfptest::TestRoot::TearDown();
  }
};

TEST_F(ArchiveCodePage, OneByteTextsFollowTheReadingThreadsLocale) {
  plat::SetMachineSetting("ACP", u"1252");
  EXPECT_EQ(ReadText({0x02, 0x82, 0xA0}), u"\u201A\u00A0");  // the machine's page
  ASSERT_TRUE(SetThreadLocale(0x0411));
  EXPECT_EQ(ReadText({0x02, 0x82, 0xA0}), u"\u3042");  // the thread's: code page 932
  EXPECT_EQ(ReadText({0x03, 'a', 0x82, 0xA0}), u"a\u3042");
}

TEST(ArchiveCount, Escapes) {
  struct Case {
    Bytes bytes;
    std::uint64_t value;
    std::size_t used;
  } cases[] = {
      {{0x00, 0x00}, 0, 2},
      {{0xFE, 0xFF}, 0xFFFE, 2},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 0xFFFF, 6},
      {{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}, 0x10000, 6},
      {{0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFE, 6},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0xFFFFFFFFull, 14},
  };
  for (const auto& c : cases) {
    CArchive ar(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ar.ReadCount(), c.value);
    EXPECT_EQ(ar.Offset(), c.used);
  }
}

// A state record of class `name` (new class record) with `text` and no children.
Bytes NewState(const std::string& name, const std::string& text) {
  Bytes b = {0xFF, 0xFF, 0x01, 0x00, static_cast<std::uint8_t>(name.size()), 0x00};
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(static_cast<std::uint8_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  b.insert(b.end(), {0x00, 0x00});
  return b;
}

TEST(ArchiveObjects, LoadTableAndReferences) {
  // Index 1: class CCheckState, 2: object "E1"; then a class reference (0x8001) making object
  // 3 "E0"; a back reference to object 2; the null record; the 0x7FFF long tag naming class 1.
  Bytes b = Cat({NewState("CCheckState", "E1"),
                 {0x01, 0x80, 0x02, 'E', '0', 0x00, 0x00},
                 {0x02, 0x00},
                 {0x00, 0x00},
                 {0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80, 0x02, 'D', '1', 0x00, 0x00}});
  CArchive ar(b.data(), b.size());
  auto first = ar.ReadShared<CState>();
  auto second = ar.ReadShared<CState>();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetClassName(), u"CCheckState");
  EXPECT_EQ(first->Value(), u"E1");
  EXPECT_EQ(second->Value(), u"E0");
  // The back reference names the object read first: the very same object.
  auto again = ar.ReadShared<CState>();
  EXPECT_EQ(again.get(), first.get());
  EXPECT_EQ(ar.ReadShared<CState>(), nullptr);
  auto long_tag = ar.ReadShared<CState>();
  ASSERT_TRUE(long_tag);
  EXPECT_EQ(long_tag->GetClassName(), u"CCheckState");
  EXPECT_EQ(long_tag->Value(), u"D1");
  EXPECT_EQ(ar.Remaining(), 0u);
}

TEST(ArchiveObjects, ObjectsLiveAsLongAsTheirStore) {
  // An object that its first holder dropped is still the one a later reference finds: the
  // store, not the holder, owns it.
  Bytes b = Cat({NewState("CStaticState", "E"), {0x02, 0x00}, {0x02, 0x00}});
  CObjectStore store;
  CArchive ar(b.data(), b.size(), store);
  ModelPtr<CState> first = ar.ReadShared<CState>();
  const CState* seen = first.get();
  EXPECT_FALSE(first.get_deleter().Owns());
  first.reset();
  auto again = ar.ReadShared<CState>();
  EXPECT_EQ(again.get(), seen);
  EXPECT_EQ(again->Value(), u"E");
  EXPECT_EQ(store.Size(), 1u);
  // A pointer to an object made apart from any archive owns it.
  ModelPtr<CState> own = std::make_unique<CStaticState>();
  EXPECT_TRUE(own.get_deleter().Owns());
}

TEST(ArchiveObjects, ARecordMayReferToTheObjectBeingRead) {
  // A static state whose only child is a reference to itself (index 2).
  Bytes b = {0xFF, 0xFF, 0x01, 0x00, 0x0C, 0x00, 'C',  'S', 't',  'a',  't',  'i',
             'c',  'S',  't',  'a',  't',  'e',  0x01, 'E', 0x01, 0x00, 0x02, 0x00};
  CArchive ar(b.data(), b.size());
  auto s = ar.ReadShared<CState>();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Children().size(), 1u);
  EXPECT_EQ(s->Children()[0].get(), s.get());
  EXPECT_EQ(ar.Remaining(), 0u);
}

TEST(ArchiveObjects, Faults) {
  struct Case {
    const char* what;
    Bytes bytes;
    ArchiveCause cause;
  } cases[] = {
      {"unknown class", NewState("CNoSuch", "E"), ArchiveCause::kBadClass},
      {"lower-case class name", NewState("ccheckstate", "E"), ArchiveCause::kBadClass},
      {"64-character name", NewState(std::string(64, 'C'), "E"), ArchiveCause::kBadClass},
      {"schema 2",
       {0xFF, 0xFF, 0x02, 0x00, 0x0B, 0x00, 'C', 'C', 'h', 'e', 'c', 'k', 'S', 't', 'a', 't', 'e'},
       ArchiveCause::kBadSchema},
      {"object index past the table", {0x05, 0x00}, ArchiveCause::kBadIndex},
      {"class index past the table", {0x05, 0x80}, ArchiveCause::kBadIndex},
      {"class index 0", {0x00, 0x80}, ArchiveCause::kBadIndex},
      {"class index naming an object", Cat({NewState("CCheckState", "E1"), {0x02, 0x80}}), ArchiveCause::kBadIndex},
      {"object index naming a class", Cat({NewState("CCheckState", "E1"), {0x01, 0x00}}), ArchiveCause::kBadIndex},
      {"a model class where a state belongs", NewState("CPalControlValues", ""), ArchiveCause::kBadClass},
      {"a state's child referring to its class",
       {0xFF, 0xFF, 0x01, 0x00, 0x0C, 0x00, 'C',  'S',  't',  'a',  't', 'i',
        'c',  'S',  't',  'a',  't',  'e',  0x00, 0x01, 0x00, 0x01, 0x00},
       ArchiveCause::kBadIndex},
      {"children count past the end",
       {0xFF, 0xFF, 0x01, 0x00, 0x0C, 0x00, 'C',  'S',  't',  'a',  't',  'i', 'c',
        'S',  't',  'a',  't',  'e',  0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       ArchiveCause::kEndOfFile},
      {"truncated tag", {0xFF}, ArchiveCause::kEndOfFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      CArchive ar(c.bytes.data(), c.bytes.size());
      auto s = ar.ReadShared<CState>();
      // The second read covers the cases whose fault is in the record after the first.
      s = ar.ReadShared<CState>();
      FAIL() << "no fault";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.cause(), c.cause) << e.what();
    }
  }
}

TEST(ArchiveObjects, DeepNestingIsBounded) {
  // Each record is a new static state with one child, the next record: far deeper than the bound.
  Bytes b = NewState("CStaticState", "E");
  b.resize(b.size() - 2);
  b.insert(b.end(), {0x01, 0x00});
  for (int i = 0; i < 5000; ++i) b.insert(b.end(), {0x01, 0x80, 0x00, 0x01, 0x00});
  try {
    CArchive ar(b.data(), b.size());
    ar.ReadShared<CState>();
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.cause(), ArchiveCause::kTooDeep);
  }
}

TEST(ArchiveObjects, CopiesOfLongChainsOfSharedChildrenAreBounded) {
  // Each state is a new record at the top level whose child is the state before it: the
  // chain is as long as the file, while no record nests.
  Bytes b = NewState("CStaticState", "E");
  const std::uint16_t kStates = 1000;
  for (std::uint16_t prev = 2; prev < 2 + kStates - 1; ++prev)
    b.insert(b.end(), {0x01, 0x80, 0x01, 'E', 0x01, 0x00, static_cast<std::uint8_t>(prev),
                       static_cast<std::uint8_t>(prev >> 8)});
  CArchive ar(b.data(), b.size());
  ModelPtr<CState> last;
  for (int i = 0; i < kStates; ++i) last = ar.ReadShared<CState>();
  ASSERT_TRUE(last);
  auto copy = last->Clone();
  int depth = 0;
  for (const CState* s = copy.get(); s; s = s->GetSingleChild()) ++depth;
  EXPECT_EQ(depth, CArchive::kMaxDepth + 1);
}

TEST(CommaList, Splitting) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {u"", {}},       {u"a,b", {u"a", u"b"}}, {u"a,,b", {u"a", u"", u"b"}}, {u" a , b ", {u" a ", u"b"}},
      {u"a,", {u"a"}}, {u"a, ", {u"a"}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> out = {u"old"};
    SplitCommaList(c.text, out);
    EXPECT_EQ(out, c.pieces);
  }
}

class FixtureModel : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = enginetest::FixtureBytes();
    ASSERT_EQ(layer_.LoadFromBytes(bytes_.data(), bytes_.size()), 1) << layer_.LoadError()->what();
  }
  std::vector<std::uint8_t> bytes_;
  CPalDataLayer layer_;
};

TEST_F(FixtureModel, TopLevelAndPrinterDescription) {
  EXPECT_EQ(layer_.titles[0], u"Fixture UC");
  EXPECT_EQ(layer_.titles[2], u"(c) fixture");
  EXPECT_EQ(layer_.tab_count, 3);
  EXPECT_EQ(layer_.GetTabId(1), 153);

  CPaperSizeHandler* papers = layer_.GetPaperSizeHandler(u"");
  ASSERT_NE(papers, nullptr);
  EXPECT_EQ(papers, layer_.GetPaperSizeHandler(u"600,600"));
  EXPECT_EQ(layer_.GetPaperSizeHandler(u"300,300"), nullptr);
  EXPECT_NE(layer_.GetPaperSizeHandler(u"1200,1200"), nullptr);
  EXPECT_EQ(papers->GetCount(), 3);
  ASSERT_NE(papers->FindPaper(9), nullptr);
  EXPECT_EQ(papers->FindPaper(9)->width_tenth_mm, 2100);
  EXPECT_EQ(papers->FindPaper(9)->length_dots, 7014);
  EXPECT_EQ(papers->GetPaper(0).name_id, 4001);

  EXPECT_EQ(layer_.GetGeneralPrinterInfo().model_setting, 3);
  EXPECT_EQ(layer_.GetCapabilityInfo().max_copies, 999);
  EXPECT_EQ(layer_.GetCapabilityInfo().colour, 1);
  EXPECT_EQ(layer_.GetCapabilityInfo().reserved_list, (std::vector<std::int32_t>{7, 8}));
  auto& files = layer_.GetPrinterFileInfo();
  EXPECT_EQ(files.GetJobMonitorDll(), u"devconfig.dll");
  EXPECT_EQ(files.GetAccountingDll(), u"mfpquery.dll");
  EXPECT_EQ(files.GetDateTimeDll(), u"dtpicker.dll");
  EXPECT_EQ(files.GetAddressDll(), u"ipquery.dll");
  EXPECT_EQ(files.GetHelpFileName(), u"prndrv.chm");
  EXPECT_EQ(layer_.GetMiscPrinterInfo().GetModelCode(), u"5");

  auto& wm = layer_.GetDefaultWatermarkInfo();
  EXPECT_EQ(wm.GetListSize(), 4);
  EXPECT_EQ(wm.GetCaptionId(0), 4390);
  EXPECT_EQ(wm.GetRendererValue(0), 1);
  EXPECT_EQ(WatermarkStyle(wm.GetStyleId(0)), 4321);
  EXPECT_EQ(WatermarkStyle(wm.GetStyleId(1)), 4318);
  BYTE r = 1, g = 1, b = 1;
  EXPECT_TRUE(WatermarkColour(wm.GetColor(0), r, g, b));
  EXPECT_EQ(r, 128);
  EXPECT_FALSE(WatermarkColour(wm.GetColor(1), r, g, b));

  auto& media = layer_.GetMediaTypeInfo();
  EXPECT_EQ(media.GetCount(), 13);
  EXPECT_EQ(media.GetName(0), u"Plain");
  EXPECT_EQ(media.GetName(12), u"Tab");

  auto& summary = layer_.GetTextPreviewInfo();
  ASSERT_EQ(summary.tab_count, 1);
  EXPECT_EQ(summary.GetTab(0).heading_id, 4901);
  ASSERT_NE(summary.GetTab(0).FindControl(2124), nullptr);
  EXPECT_EQ(summary.GetTab(0).FindControl(2124)->GetLabelId(), 4904);
  EXPECT_EQ(summary.GetTab(0).GetControl(0).GetText(), u"E");
}

TEST_F(FixtureModel, StapleTable) {
  CStaplePJLInfo* st = layer_.GetStaplePJLInfo();
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(st->row_count, 2);
  EXPECT_EQ(st->FindIndex(9), 1);
  EXPECT_EQ(st->FindIndex(65545), 1);  // low 16 bits
  EXPECT_EQ(st->FindIndex(4), 0);      // unlisted sizes share the first row
  // Interleaved per position: portrait codes, portrait high bits, landscape codes, landscape
  // high bits; the first array, then the second.
  EXPECT_EQ(st->rows[CStaplePJLInfo::kPortraitCodes][0].first[0], 0x00);
  EXPECT_EQ(st->rows[CStaplePJLInfo::kPortraitHigh][0].first[0], 0x01);
  EXPECT_EQ(st->rows[CStaplePJLInfo::kLandscapeHigh][0].first[1], 0x07);
  EXPECT_EQ(st->rows[CStaplePJLInfo::kPortraitCodes][0].second[0], 0x28);
  EXPECT_EQ(st->rows[CStaplePJLInfo::kLandscapeHigh][1].second[9], 0xEF);
}

TEST_F(FixtureModel, ControlLookups) {
  CPalControlInfo* c = layer_.GetControlInfo(u"2120");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->default_value, u"E1");  // the earlier tab wins
  EXPECT_EQ(layer_.GetTabInfo(u"130")->FindControl(u"2120")->default_value, u"E0");
  EXPECT_EQ(layer_.GetTabInfo(u"0130"), nullptr);
  EXPECT_EQ(layer_.GetControlInfo(u"99"), nullptr);
  EXPECT_EQ(layer_.GetControlTypeCode(u"18050"), u"DCMB");
  EXPECT_EQ(layer_.GetControlTypeCode(u"99"), u"");
  EXPECT_EQ(layer_.GetControlInfo(u"1006")->read_only, 1);
  EXPECT_EQ(layer_.GetControlInfo(u"18050")->profile_flag, 1);
  EXPECT_EQ(layer_.GetControlInfo(u"1006")->maximum, u"99999");

  std::vector<std::u16string> list;
  layer_.GetControlInfo(u"2127")->GetClients(list);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"2126", u"2126:18692"}));
  c->GetCompanionIds(list);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"2121", u"2122"}));
  c->GetCompanionStringIds(list);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"4100"}));

  EXPECT_EQ(layer_.GetControlValueText(u"3011", 7), u"4701");  // "007" compares as 7
  EXPECT_EQ(layer_.GetControlValueText(u"3011", 9), u"");
  std::u16string shown;
  layer_.message_sink = [&](const std::u16string& t) { shown = t; };
  EXPECT_EQ(layer_.GetControlValueText(u"4242", 1), u"");
  EXPECT_EQ(shown, u"Control with ID 4242 does not exist.");

  // Archive-form table with its rows; text tables are still text until linking.
  CTable* t = layer_.GetControlTable(u"18691");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetId(), u"T18691");
  ASSERT_EQ(t->Rows().size(), 3u);
  EXPECT_EQ(t->Rows()[0]->Cells()[0]->GetClassName(), u"CCheckState");
  EXPECT_EQ(t->Rows()[0]->Cells()[1]->GetClassName(), u"CComboState");
  EXPECT_EQ(t->Rows()[2]->Cells()[1]->Value(), u"D200");
  layer_.LinkDecisionTables();
  // An empty table text leaves the archive table as it was.
  EXPECT_EQ(t->Columns(), (std::vector<std::u16string>{u"2126", u"18691"}));
  EXPECT_EQ(t->Rows().size(), 3u);
  EXPECT_FALSE(layer_.GetControlInfo(u"2126")->table_text.has_value());
}

TEST_F(FixtureModel, DependencyMap) {
  auto* sp = dynamic_cast<CStapleAndHolePunchDependency*>(layer_.FindDependency(u"StaplePunch"));
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->ControlIds().size(), 4u);
  ASSERT_EQ(sp->Groups().size(), 2u);
  EXPECT_EQ(sp->FindGroup(u"1"), sp->Groups()[0].get());
  EXPECT_EQ(sp->FindGroup(u"257"), sp->Groups()[1].get());
  EXPECT_EQ(sp->FindGroup(u"____NO_DEP_SET____"), nullptr);
  EXPECT_EQ(sp->Groups()[0]->DependencyText(), u"____NO_DEP_SET____");
  // Two pairs with one key: the later one is kept.
  ASSERT_NE(layer_.FindDependency(u"Dup"), nullptr);
  EXPECT_EQ(layer_.FindDependency(u"Dup")->GetName(), u"DupLater");
}

TEST_F(FixtureModel, EveryEncodingFormReadsTheSame) {
  auto desc = enginetest::FixtureDesc();
  desc.wide_texts = desc.long_counts = desc.big_tags = true;
  auto bytes = modelgen::Encode(desc);
  EXPECT_GT(bytes.size(), bytes_.size());
  CPalDataLayer other;
  ASSERT_EQ(other.LoadFromBytes(bytes.data(), bytes.size()), 1) << other.LoadError()->what();
  EXPECT_EQ(other.titles[1], layer_.titles[1]);
  EXPECT_EQ(other.GetControlInfo(u"18692")->table_text, layer_.GetControlInfo(u"18692")->table_text);
  EXPECT_EQ(other.GetControlTable(u"18691")->Rows().size(), 3u);
  EXPECT_EQ(other.GetMediaTypeInfo().GetName(12), u"Tab");
}

// A model whose file names objects from several places: cell "c" stands in both tables and
// in a dependency tree, row "r" in both tables, one dependency under two keys, and a tree
// node whose child is the node itself.
constexpr char kSharedModel[] = R"(
tab 101 Shared
control 2124 CHK default=E0
control 18691 CMB default=E21 values=4501:0,4502:1
tableid T1
columns 2124,18691
row #r #c:E1,E12
row E0,D21
control 18692 CMB default=E21 values=4601:0,4602:1
tableid T2
columns 2124,18692
row &c,E21
row &r
depend First label=d ids=2124,18691
group values=1
node 1 &c
node 1 CStaticState E #self
node 2 &self
depend Second ref=d
)";

class SharedModel : public ::testing::Test {
 protected:
  void SetUp() override {
    modelgen::ModelDesc desc;
    std::string error;
    ASSERT_TRUE(modelgen::ParseModel(kSharedModel, desc, error)) << error;
    bytes_ = modelgen::Encode(desc);
    ASSERT_EQ(layer_.LoadFromBytes(bytes_.data(), bytes_.size()), 1) << layer_.LoadError()->what();
    t1_ = layer_.GetControlTable(u"18691");
    t2_ = layer_.GetControlTable(u"18692");
    ASSERT_TRUE(t1_ && t2_);
    ASSERT_EQ(t1_->Rows().size(), 2u);
    ASSERT_EQ(t2_->Rows().size(), 2u);
    dep_ = dynamic_cast<CStapleAndHolePunchDependency*>(layer_.FindDependency(u"First"));
    ASSERT_NE(dep_, nullptr);
    ASSERT_EQ(dep_->Groups().size(), 1u);
    ASSERT_EQ(dep_->Groups()[0]->Children().size(), 2u);
  }
  std::vector<std::uint8_t> bytes_;
  CPalDataLayer layer_;
  CTable* t1_ = nullptr;
  CTable* t2_ = nullptr;
  CStapleAndHolePunchDependency* dep_ = nullptr;
};

TEST_F(SharedModel, BackReferencesYieldTheObjectReadFirst) {
  const CState* cell = t1_->Rows()[0]->Cells()[0].get();
  EXPECT_EQ(cell->Value(), u"E1");
  EXPECT_EQ(t2_->Rows()[0]->Cells()[0].get(), cell);                             // a cell in two tables
  EXPECT_EQ(dep_->Groups()[0]->Children()[0].get(), cell);                       // and in a dependency tree
  EXPECT_EQ(t2_->Rows()[1].get(), t1_->Rows()[0].get());                         // a row in two tables
  EXPECT_EQ(layer_.FindDependency(u"Second"), layer_.FindDependency(u"First"));  // one under two keys
  // A change through one owner is seen through the others.
  t1_->Rows()[0]->Cells()[0]->SetValue(u"E9");
  EXPECT_EQ(t2_->Rows()[0]->Cells()[0]->Value(), u"E9");
  EXPECT_EQ(dep_->Groups()[0]->Children()[0]->Value(), u"E9");
}

TEST_F(SharedModel, AStateMayHoldItself) {
  const CState* self = dep_->Groups()[0]->Children()[1].get();
  ASSERT_EQ(self->Children().size(), 1u);
  EXPECT_EQ(self->Children()[0].get(), self);
  EXPECT_EQ(self->GetSingleChild(), self);
  // A copy is a tree: the reference back up the copied path becomes an empty entry.
  auto copy = self->Clone();
  ASSERT_EQ(copy->Children().size(), 1u);
  EXPECT_EQ(copy->Children()[0], nullptr);
  auto group = dep_->Groups()[0]->Clone();
  ASSERT_EQ(group->Children().size(), 2u);
  EXPECT_EQ(group->Children()[0]->Value(), u"E1");
  ASSERT_EQ(group->Children()[1]->Children().size(), 1u);
  EXPECT_EQ(group->Children()[1]->Children()[0], nullptr);
}

TEST_F(SharedModel, SharedRowsAndCellsCopyAndLinkLikeOthers) {
  CTable copy;
  copy.CopyFrom(*t2_);
  ASSERT_EQ(copy.Rows().size(), 2u);
  EXPECT_NE(copy.Rows()[1].get(), t1_->Rows()[0].get());
  EXPECT_EQ(copy.Rows()[1]->Cells()[1]->Value(), u"E12");
  copy.Rows()[1]->Cells()[1]->SetValue(u"E22");  // the copy is the copy's own
  EXPECT_EQ(t1_->Rows()[0]->Cells()[1]->Value(), u"E12");
  layer_.LinkDecisionTables();
  EXPECT_EQ(t1_->Rows().size(), 2u);
  // Loading again drops the shared objects once and reads them anew.
  ASSERT_EQ(layer_.LoadFromBytes(bytes_.data(), bytes_.size()), 1);
  EXPECT_EQ(layer_.GetControlTable(u"18692")->Rows()[1].get(), layer_.GetControlTable(u"18691")->Rows()[0].get());
}

TEST(DamagedModel, AReferenceToAnObjectOfAnotherClassIsABadClass) {
  // The second table's row refers back to a cell where a row belongs.
  modelgen::ModelDesc desc;
  std::string error;
  ASSERT_TRUE(modelgen::ParseModel(R"(
tab 101 T
control 2124 CHK default=E0
columns 2124
row #c:E1
control 2125 CHK default=E0
columns 2124
row &c
)",
                                   desc, error))
      << error;
  auto bytes = modelgen::Encode(desc);
  CPalDataLayer layer;
  EXPECT_EQ(layer.LoadFromBytes(bytes.data(), bytes.size()), 0);
  ASSERT_TRUE(layer.LoadError().has_value());
  EXPECT_EQ(layer.LoadError()->cause(), ArchiveCause::kBadClass);
  EXPECT_EQ(layer.tab_count, 0);
}

TEST(DamagedModel, EachDamageGivesItsCauseAndAnEmptyModel) {
  using D = modelgen::ArchiveWriter::Damage;
  struct Case {
    const char* what;
    D damage;
    ArchiveCause cause;
  } cases[] = {
      {"unknown class", D::kUnknownClass, ArchiveCause::kBadClass},
      {"long class name", D::kLongClassName, ArchiveCause::kBadClass},
      {"wrong schema", D::kWrongSchema, ArchiveCause::kBadSchema},
      {"index out of range", D::kIndexOutOfRange, ArchiveCause::kBadIndex},
      {"class index to an object", D::kClassIndexToObject, ArchiveCause::kBadIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = enginetest::FixtureBytes(c.damage);
    CPalDataLayer layer;
    EXPECT_EQ(layer.LoadFromBytes(bytes.data(), bytes.size()), 0);
    ASSERT_TRUE(layer.LoadError().has_value());
    EXPECT_EQ(layer.LoadError()->cause(), c.cause);
    EXPECT_EQ(layer.tab_count, 0);
    EXPECT_EQ(layer.GetControlInfo(u"2124"), nullptr);
    EXPECT_EQ(layer.GetStaplePJLInfo(), nullptr);
    EXPECT_EQ(layer.GetMediaTypeInfo().GetCount(), -1);
    EXPECT_EQ(layer.GetDefaultWatermarkInfo().GetListSize(), 1);
  }
}

TEST(DamagedModel, EveryTruncationEndsAsEndOfFile) {
  auto bytes = enginetest::FixtureBytes();
  // The fixture ends with four bytes after the media types, which are not read.
  CPalDataLayer whole;
  ASSERT_EQ(whole.LoadFromBytes(bytes.data(), bytes.size() - 4), 1);
  for (std::size_t n = 0; n < bytes.size() - 4; ++n) {
    CPalDataLayer layer;
    ASSERT_EQ(layer.LoadFromBytes(bytes.data(), n), 0) << n;
    ASSERT_EQ(layer.LoadError()->cause(), ArchiveCause::kEndOfFile) << n;
    ASSERT_EQ(layer.tab_count, 0);
  }
}

TEST(DamagedModel, HugeCountsEndTheReadWithoutAllocating) {
  // Tab count 0x7FFFFFFF right after an otherwise empty description.
  modelgen::ModelDesc desc;
  auto bytes = modelgen::Encode(desc);
  // Layout: 3 texts, paper count, general (2 texts, int, 2 texts), caps (...), 7 texts,
  // 2 texts, summary count, then the tab count at a known place: find it from the end.
  // The empty model ends: tab count 0, staple 0, map count (2 bytes), watermarks 0, media 0.
  std::size_t tab_count_at = bytes.size() - (4 + 4 + 2 + 4 + 4);
  bytes[tab_count_at + 3] = 0x7F;
  bytes[tab_count_at] = bytes[tab_count_at + 1] = bytes[tab_count_at + 2] = 0xFF;
  CPalDataLayer layer;
  EXPECT_EQ(layer.LoadFromBytes(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(layer.LoadError()->cause(), ArchiveCause::kEndOfFile);
  bytes[tab_count_at + 3] = 0xFF;  // negative
  EXPECT_EQ(layer.LoadFromBytes(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(layer.LoadError()->cause(), ArchiveCause::kMemory);
}

// The model file is read through the platform's file calls, sharing reading and writing: a
// missing file or one held without sharing gives 0 and keeps the defaults.
class ModelFile : public mfptest::TestRoot {};

TEST_F(ModelFile, ReadThroughThePlatformWithItsShareModes) {
  const std::u16string path = u"C:\\Drivers\\prndrvuc.bin";
  std::filesystem::create_directories(Host("drive_c/Drivers"));
  {
    CPalDataLayer layer;
    EXPECT_EQ(layer.LoadFromFile(path), 0);
    EXPECT_FALSE(layer.LoadError().has_value());
    EXPECT_EQ(layer.tab_count, 0);
    EXPECT_EQ(layer.GetControlInfo(u"1"), nullptr);
    EXPECT_EQ(layer.GetPaperSizeHandler(u""), nullptr);
  }
  auto bytes = enginetest::FixtureBytes();
  std::ofstream(Host("drive_c/Drivers/prndrvuc.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  struct Case {
    const char* name;
    DWORD access, share;  // of another open held meanwhile (no access: none)
    int loaded;
  } cases[] = {
      {"no other open", 0, 0, 1},
      {"a writer sharing reading and writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 1},
      {"a writer sharing reading", GENERIC_WRITE, FILE_SHARE_READ, 1},
      {"a reader sharing nothing", GENERIC_READ, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.access) {
      held = CreateFileW(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    CPalDataLayer layer;
    EXPECT_EQ(layer.LoadFromFile(u"c:/drivers/PRNDRVUC.BIN"), c.loaded);
    EXPECT_EQ(layer.file_path, u"c:/drivers/PRNDRVUC.BIN");
    EXPECT_EQ(layer.tab_count, c.loaded ? 3 : 0);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  CPalDataLayer layer;
  EXPECT_EQ(layer.LoadFromFile(path), 1);  // reading needs no write access
}

}  // namespace
