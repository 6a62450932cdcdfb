// The picture table and the name rules of the composed preview: the table's ids, the names of
// worked examples slot by slot, every reachable combination's names listed in the table, the
// name-set operations and the paper labels.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "plat/unicode.h"
#include "prnpreview/pictures.h"

namespace {

// Returns a freshly built table by value, so a test that calls it works on its own copy and shares
// no state with the others. Build() runs before the return, so callers can go straight to
// Entries() or Find().
PictureTable Table() {
  PictureTable t;
  t.Build();
  return t;
}

// Checks the table as a whole first (size, unique names, unique ids, common prefix), then looks up
// sample names one by one. A new picture changes the entry count, so kPictureTableSize has to move
// with it.
TEST(PictureTable, IdsRunsAndExactNames) {
  const PictureTable t = Table();
  ASSERT_EQ(kPictureTableSize, t.Entries().size());
  std::set<std::u16string> names;
  std::set<int> ids;
  for (const auto& e : t.Entries()) {
    // insert().second is false when the name is already in the set, so a duplicate fails here and
    // prints the repeated name.
    EXPECT_TRUE(names.insert(e.name).second) << plat::ToUtf8(e.name);
    ids.insert(e.bitmap_id);
    // Starting rfind at position 0 leaves only index 0 as a possible match, which makes this a
    // prefix test; a name without the prefix gives npos.
    EXPECT_EQ(0u, e.name.rfind(u"IDB_", 0));
  }
  // Ids are not checked inside the loop. A repeated id would leave the set smaller than the table,
  // so equal sizes prove that they are unique.
  EXPECT_EQ(kPictureTableSize, ids.size());
  const struct {
    const char16_t* name;
    int id;
  } cases[] = {
      {u"IDB_BACKGROUND", 20000},
      {u"IDB_ENLARGE", 20001},
      {u"IDB_GENERAL", 20006},
      {u"IDB_LANDSCAPE", 20008},
      {u"IDB_LANDSCAPE_STAPLE_UPPER_RIGHT_OPEN_TO_LEFT", 20138},
      {u"IDB_LINE_ART", 20140},
      {u"IDB_OVERLAY", 20143},
      {u"IDB_PHOTOGRAPH", 20147},
      {u"IDB_PROOF_PRINT", 20281},
      {u"IDB_REDUCE", 20283},
      {u"IDB_SCHEDULED_PRINT", 20287},
      {u"IDB_WATERMARK", 20289},
      {u"IDB_ZOOM", 20290},
      {u"IDB_G_PORTRAIT", 20329},
      {u"IDB_G_PRESENTATION", 20364},
      {u"IDB_PORTRAIT_TAB_PAPER", 20373},
      {u"IDB_PORTRAIT_2_INSERT_PAGES_SINGLE", 20388},
      {u"IDB_G_PORTRAIT_ENVELOPE", 20471},
      // Not in the table: another case, the colour envelope, the bare prefix.
      {u"idb_g_portrait", 0},
      {u"IDB_PORTRAIT_ENVELOPE", 0},
      {u"IDB_", 0},
      {u"", 0},
  };
  // Find matches the whole name and its case, and 0 means not found. That is why the lower-case
  // name, the bare prefix and the empty string expect 0, and why no real picture can use 0 as its
  // id.
  for (const auto& c : cases) EXPECT_EQ(c.id, t.Find(c.name)) << plat::ToUtf8(c.name);
}

// Layout words of the cases below.
constexpr uint32_t kGrey = 0x1, kLandscape = 0x2, kPortrait = 0x4, kLongEdge = 0x8, kShortEdge = 0x10, kBooklet = 0x80,
                   kBookletRtl = 0x100, k2Up = 0x1000, k4Up = 0x3000, k6Up = 0x7000, k16Up = 0xA000, kBorders = 0x10000,
                   kSort = 0x20;

// One slot and the exact text it must hold after both build steps. An empty name is a real
// expectation: the slot must stay empty.
struct Expect {
  std::size_t slot;
  const char16_t* name;
};
// In words, the first value holds the layout bits, the second the watermark, cover, insert,
// staple, punch, print mode and overlay bits, and the third the page order. original and print are
// paper ids. Slots left out of expect are not checked, so a case pins down just the rule it is
// about.
struct NameCase {
  const char* what;
  LayoutWords words;
  int original, print;
  std::vector<Expect> expect;
};

// Runs the two build steps in order on one new set, so a slot that neither step writes reads as
// empty. The finishing step receives the original paper and not the print paper, which matters for
// the punch cases.
PictureNameSet Names(const LayoutWords& w, int original, int print, const FinishingFacts& facts) {
  PictureNameSet s;
  BuildLayoutNames(w, original, print, s);
  BuildFinishingNames(w, &facts, original, s);
  return s;
}

// One facts object serves all cases; just its two texts are set, the rest keeps its defaults. The
// cases also fix when the sheet turns: portrait with two or six pages takes LANDSCAPE cover,
// insert and staple names, while portrait with four pages stays PORTRAIT.
TEST(PictureNames, WorkedExamples) {
  FinishingFacts facts;
  facts.schedule_text = u"10:30";
  facts.release_text = u"Release at Copier Panel";
  // The second word mixes small number fields with single bits. Staple is the low three bits, so 5
  // is one code and not 1 plus 4. Print mode sits in 0xE0: 0x60 is mode 3 (proof), 0xA0 is mode 5
  // (box), 0xC0 is mode 6 (no picture). Where two bits of a pair are set, one wins: 0x18 gives the
  // all-pages watermark, 0x400 with 0x800 the single-sided cover.
  const NameCase cases[] = {
      {"landscape, short edge, four up",
       {kGrey | kLandscape | kShortEdge | k4Up, 0, 0},
       4001,
       4001,
       {{kLayoutSlot, u"IDB_G_LANDSCAPE_4PAGES_LEFT_TO_RIGHT_OPEN_TO_TOP"}, {kPagesSlot, u"_4PAGES"}}},
      {"envelope", {kGrey | kPortrait, 0, 0}, 4001, 4019, {{kLayoutSlot, u"IDB_G_PORTRAIT_ENVELOPE"}}},
      {"envelope, two-sided wins",
       {kGrey | kPortrait | kLongEdge, 0, 0},
       4001,
       5050,
       {{kLayoutSlot, u"IDB_G_PORTRAIT_2_SIDED_OPEN_TO_LEFT"}, {kTwoSidedSlot, u"_2_SIDED"}}},
      {"original size: envelope of the original",
       {kGrey | kPortrait, 0, 0},
       5048,
       kSameAsOriginalPaper,
       {{kLayoutSlot, u"IDB_G_PORTRAIT_ENVELOPE"}}},
      {"print paper an envelope, same as original off",
       {kGrey | kPortrait, 0, 0},
       5048,
       4001,
       {{kLayoutSlot, u"IDB_G_PORTRAIT"}}},
      {"two up, order by columns",
       {kGrey | kPortrait | k2Up, 0, 2},
       4001,
       4001,
       {{kLayoutSlot, u"IDB_G_PORTRAIT"}, {kPagesOrderSlot, u""}, {kPagesSlot, u"_2PAGES"}}},
      {"one page, watermark on the first",
       {kGrey | kPortrait, 0x10, 0},
       4001,
       4001,
       {{kWatermarkSlot, u"IDB_WATERMARK"}}},
      {"four up right to left, both watermark bits",
       {kGrey | kPortrait | k4Up, 0x18, 1},
       4001,
       4001,
       {{kWatermarkSlot, u"IDB_PORTRAIT_4PAGES_WATERMARK"}}},
      {"four up right to left, first page",
       {kGrey | kPortrait | k4Up, 0x10, 1},
       4001,
       4001,
       {{kWatermarkSlot, u"IDB_PORTRAIT_4PAGES_RIGHT_TO_LEFT_WATERMARK_FOR_FIRST_PAGES"}}},
      {"booklet right to left, first page",
       {kGrey | kLandscape | kBookletRtl, 0x10, 0},
       4001,
       4001,
       {{kLayoutSlot, u"IDB_G_LANDSCAPE_BOOKLET_PAGES_FROM_RIGHT_TO_LEFT"},
        {kWatermarkSlot, u"IDB_LANDSCAPE_BOOKLET_WATERMARK_FOR_FIRST_PAGES_RIGHT_TO_LEFT"}}},
      {"landscape two up long edge, all pages",
       {kGrey | kLandscape | kLongEdge | k2Up, 0x8, 0},
       4001,
       4001,
       {{kWatermarkSlot, u"IDB_LANDSCAPE_2PAGES_WATERMARK"}}},
      {"portrait two up long edge, all pages",
       {kGrey | kPortrait | kLongEdge | k2Up, 0x8, 0},
       4001,
       4001,
       {{kWatermarkSlot, u"IDB_PORTRAIT_2PAGES_OPEN_TO_LEFT_WATERMARK"}}},
      {"cover one-sided, two up",
       {kGrey | kPortrait | k2Up, 0x100 | 0x400, 0},
       4001,
       4001,
       {{kFrontCoverSlot, u"IDB_LANDSCAPE_COVER_OPEN_TO_LEFT"},
        {kFrontCoverSideSlot, u"IDB_LANDSCAPE_COVER_OPEN_TO_LEFT_SINGLE"}}},
      {"cover both sides wins nothing over one side",
       {kGrey | kPortrait, 0x100 | 0x400 | 0x800, 0},
       4001,
       4001,
       {{kFrontCoverSlot, u"IDB_PORTRAIT_COVER_OPEN_TO_LEFT"},
        {kFrontCoverSideSlot, u"IDB_PORTRAIT_COVER_OPEN_TO_LEFT_SINGLE"}}},
      {"cover of a booklet",
       {kGrey | kPortrait | kBooklet, 0x100 | 0x800, 0},
       4001,
       4001,
       {{kFrontCoverSlot, u"IDB_PORTRAIT_COVER"}, {kFrontCoverSideSlot, u"IDB_PORTRAIT_COVER_DUPLEX"}}},
      {"four up: the cover is not turned",
       {kGrey | kPortrait | k4Up, 0x100, 0},
       4001,
       4001,
       {{kFrontCoverSlot, u"IDB_PORTRAIT_COVER_OPEN_TO_LEFT"}, {kFrontCoverSideSlot, u""}}},
      {"inserted and interleaved",
       {kGrey | kPortrait, 0x1000 | 0x2000, 0},
       4001,
       4001,
       {{kInsertSlot, u"IDB_PORTRAIT_INSERT_PAGES_INTERLEAVE"},
        {kInterleaveSlot, u""},
        {kInsertBaseSlot, u"IDB_PORTRAIT_BASE_INSERT_PAGES_INTERLEAVE_PAGES"}}},
      {"interleaved alone, six up turns the sheet",
       {kGrey | kPortrait | k6Up, 0x2000, 0},
       4001,
       4001,
       {{kInsertSlot, u""},
        {kInterleaveSlot, u"IDB_LANDSCAPE_INTERLEAVE"},
        {kInsertBaseSlot, u"IDB_LANDSCAPE_BASE_INSERT_PAGES_INTERLEAVE_PAGES"}}},
      {"back cover both sides with inserts, short edge",
       {kGrey | kLandscape | kShortEdge, 0x8000 | 0x10000000 | 0x1000, 0},
       4001,
       4001,
       {{kBackCoverSlot, u"IDB_LANDSCAPE_BACK_COVER_OPEN_TO_TOP_DUPLEX_INSERT_PAGES_INTERLEAVE_PAGES"}}},
      {"borders, sixteen up, long edge",
       {kGrey | kLandscape | kLongEdge | k16Up | kBorders, 0, 0},
       4001,
       4001,
       {{kBordersSlot, u"IDB_LANDSCAPE_16PAGES_OPEN_TO_LEFT_BORDERS"}}},
      {"borders need pages", {kGrey | kLandscape | kBorders, 0, 0}, 4001, 4001, {{kBordersSlot, u""}}},
      {"staple upper left, two up portrait",
       {kGrey | kPortrait | k2Up, 1, 0},
       4001,
       4001,
       {{kStapleSlot, u"IDB_LANDSCAPE_STAPLE_UPPER_LEFT"}}},
      {"staple double, long edge",
       {kGrey | kPortrait | kLongEdge, 5, 0},
       4001,
       4001,
       {{kStapleSlot, u"IDB_PORTRAIT_STAPLE_CENTER_DOUBLE_OPEN_TO_LEFT"}}},
      {"staple double, landscape booklet",
       {kGrey | kLandscape | kBooklet, 5, 0},
       4001,
       4001,
       {{kStapleSlot, u"IDB_LANDSCAPE_STAPLE_DOWN_THE_CENTER"}}},
      {"staple codes 6 and 7 draw nothing", {kGrey | kPortrait, 6, 0}, 4001, 4001, {{kStapleSlot, u""}}},
      {"copy handling sort, two up turns",
       {kGrey | kPortrait | k2Up | kSort, 0, 0},
       4001,
       4001,
       {{kCopyHandlingSlot, u"IDB_LANDSCAPE_COPYHANDLING_SORT"}}},
      {"copy handling alternation",
       {kGrey | kLandscape | 0x80000, 0, 0},
       4001,
       4001,
       {{kCopyHandlingSlot, u"IDB_LANDSCAPE_COPYHANDLING_ALTERNATION"}}},
      {"no copy handling value: no picture", {kGrey | kLandscape, 0, 0}, 4001, 4001, {{kCopyHandlingSlot, u""}}},
      {"private print",
       {kGrey | kPortrait, 0x40, 0},
       4001,
       4001,
       {{kPrintModeSlot, u"IDB_PRIVATE_PRINT"}, {kPrintModeTextSlot, u"Release at Copier Panel"}}},
      {"proof print",
       {kGrey | kPortrait, 0x60, 0},
       4001,
       4001,
       {{kPrintModeSlot, u"IDB_PROOF_PRINT"}, {kPrintModeTextSlot, u"Release at Copier Panel"}}},
      {"scheduled print",
       {kGrey | kPortrait, 0x20, 0},
       4001,
       4001,
       {{kPrintModeSlot, u"IDB_SCHEDULED_PRINT"}, {kPrintModeTextSlot, u"10:30"}}},
      {"overlay with print to overlay file",
       {kGrey | kPortrait, 0x80 | 0x4000000, 0},
       4001,
       4001,
       {{kOverlaySlot, u"IDB_OVERLAY"}, {kPrintModeSlot, u"IDB_OVERLAY_FILE"}, {kPrintModeTextSlot, u""}}},
      {"store to box", {kGrey | kPortrait, 0xA0, 0}, 4001, 4001, {{kPrintModeSlot, u"IDB_SAVE_TO_BOX"}}},
      {"print mode 6 and 7: nothing",
       {kGrey | kPortrait, 0xC0, 0},
       4001,
       4001,
       {{kPrintModeSlot, u""}, {kPrintModeTextSlot, u""}}},
  };
  for (const NameCase& c : cases) {
    // Adds the case's description to a failure message, since the slot number alone would not tell
    // which case broke.
    SCOPED_TRACE(c.what);
    const PictureNameSet s = Names(c.words, c.original, c.print, facts);
    for (const Expect& e : c.expect) EXPECT_EQ(std::u16string(e.name), s[e.slot]) << "slot " << e.slot;
  }
}

// The time is held back in just one of the four combinations: a profile is selected and
// schedule_chosen is 0. Without a profile, schedule_chosen has no effect on the text.
TEST(PictureNames, ScheduledTextFollowsTheProfileAndTheTimeChosen) {
  const LayoutWords w{kGrey | kPortrait, 0x20, 0};
  const struct {
    bool profile;
    int chosen;
    const char16_t* text;
  } cases[] = {{true, 0, u""}, {true, 1, u"10:30"}, {false, 0, u"10:30"}, {false, 1, u"10:30"}};
  for (const auto& c : cases) {
    FinishingFacts f;
    f.schedule_text = u"10:30";
    f.profile_selected = c.profile;
    f.schedule_chosen = c.chosen;
    // The two streamed values print as adjacent digits, so a failure ending in 10 means profile
    // selected, time not chosen.
    EXPECT_EQ(std::u16string(c.text), Names(w, 4001, 4001, f)[kPrintModeTextSlot]) << c.profile << c.chosen;
  }
}

// With kTwoOrThreeHoles the paper, the position and the turned sheet together decide the count.
// Paper 4001 gives three holes for portrait at the left, but two once two up turns that sheet to
// landscape. The four-hole names instead gain an OPEN_TO suffix when portrait binds on the short
// edge or landscape on the long edge. No position, or both at once, gives no picture.
TEST(PictureNames, PunchByUnitPositionEdgeAndPaper) {
  constexpr uint32_t kTop = kPunchCenterTop, kLeft = kPunchMiddleLeft;
  const struct {
    uint32_t layout, position;
    int unit, paper;
    const char16_t* name;
  } cases[] = {
      {kLandscape, kTop, kTwoOrThreeHoles, 4001, u"IDB_LANDSCAPE_HOLE_PUNCH_3HOLES_CENTER_TOP"},
      {kLandscape, kTop, kTwoOrThreeHoles, 4012, u"IDB_LANDSCAPE_HOLE_PUNCH_CENTER_TOP"},
      {kPortrait, kTop, kTwoOrThreeHoles, 4006, u"IDB_PORTRAIT_HOLE_PUNCH_CENTER_TOP"},
      {kPortrait, kTop, kTwoOrThreeHoles, 4002, u"IDB_PORTRAIT_HOLE_PUNCH_3HOLES_CENTER_TOP"},
      {kPortrait, kLeft, kTwoOrThreeHoles, 4001, u"IDB_PORTRAIT_HOLE_PUNCH_3HOLES_MIDDLE_LEFT"},
      {kPortrait | k2Up, kLeft, kTwoOrThreeHoles, 4001, u"IDB_LANDSCAPE_HOLE_PUNCH_MIDDLE_LEFT"},
      {kPortrait | k2Up, kTop, kTwoOrThreeHoles, 4007, u"IDB_LANDSCAPE_HOLE_PUNCH_3HOLES_CENTER_TOP"},
      {kPortrait | kShortEdge, kLeft, kFourHolesF, 4001, u"IDB_PORTRAIT_HOLE_PUNCH_4HOLES_F_MIDDLE_LEFT_OPEN_TO_TOP"},
      {kPortrait | kLongEdge, kLeft, kFourHolesF, 4001, u"IDB_PORTRAIT_HOLE_PUNCH_4HOLES_F_MIDDLE_LEFT"},
      {kLandscape | kLongEdge, kTop, kFourHolesS, 4002, u"IDB_LANDSCAPE_HOLE_PUNCH_4HOLES_S_CENTER_TOP_OPEN_TO_LEFT"},
      {kPortrait, kTop, 0, 4002, u"IDB_PORTRAIT_HOLE_PUNCH_CENTER_TOP"},  // no unit: two holes
      {kPortrait, 0, kFourHolesF, 4001, u""},
      {kPortrait, kTop | kLeft, kTwoOrThreeHoles, 4001, u""},
  };
  for (const auto& c : cases) {
    FinishingFacts f;
    f.punch_unit = c.unit;
    // c.paper goes in as the original paper while the print paper stays 4001, so the hole count
    // asserted here follows the original size.
    EXPECT_EQ(std::u16string(c.name), Names({kGrey | c.layout, c.position, 0}, c.paper, 4001, f)[kPunchSlot])
        << plat::ToUtf8(c.name);
  }
}

// Null facts make the finishing step leave its slots as they were. The layout step runs on the
// same set first, so the test also shows that it does not clear staple or overlay.
TEST(PictureNames, WithoutFactsTheFinishingSlotsKeepTheirTexts) {
  PictureNameSet s;
  s[kStapleSlot] = u"kept";
  s[kOverlaySlot] = u"mark";
  // Staple code 1 and the overlay bit are both set on purpose: with facts present these slots
  // would be rewritten, so the kept texts can be put down to the null pointer alone.
  const LayoutWords w{kGrey | kPortrait, 1 | 0x4000000, 0};
  BuildLayoutNames(w, 4001, 4001, s);
  BuildFinishingNames(w, nullptr, 4001, s);
  EXPECT_EQ(u"kept", s[kStapleSlot]);
  EXPECT_EQ(u"mark", s[kOverlaySlot]);
  // Without the overlay bit the overlay slot is not touched.
  FinishingFacts f;
  // Same staple code, now with facts and without the overlay bit. The staple text is replaced and
  // the overlay text survives, so a caller that reuses a set must clear an old overlay name
  // itself.
  BuildFinishingNames({kGrey | kPortrait, 1, 0}, &f, 4001, s);
  EXPECT_EQ(u"mark", s[kOverlaySlot]);
  EXPECT_EQ(u"IDB_PORTRAIT_STAPLE_UPPER_LEFT", s[kStapleSlot]);
}

// Every combination the watcher can report: one orientation, at most one of two-sided and
// booklet, every pages-per-sheet value with its orders, borders, every copy handling; every
// watermark, cover, insert, back-cover, staple, punch and unit value; envelope and other
// papers. Every picture name the rules make is one the table lists.
TEST(PictureNames, EveryReachableNameIsInTheTable) {
  const PictureTable t = Table();
  std::set<std::u16string> listed;
  for (const auto& e : t.Entries()) listed.insert(e.name);
  // A set, so a name that many combinations produce is reported once instead of flooding the
  // output.
  std::set<std::u16string> missing;
  long checked = 0;
  // An empty slot means no picture and is neither looked up nor counted. Callers pass picture
  // slots only; slots such as kPagesSlot hold fragments like _4PAGES, which the table does not
  // list.
  auto check = [&](const PictureNameSet& s, std::initializer_list<std::size_t> slots) {
    for (std::size_t slot : slots) {
      if (s[slot].empty()) continue;
      ++checked;
      if (!listed.count(s[slot])) missing.insert(s[slot]);
    }
  };
  const uint32_t sides[] = {0, kLongEdge, kShortEdge, kBooklet, kBookletRtl};
  // Pages per sheet is one multi-bit value, not a set of flags: k4Up (0x3000) contains the bit of
  // k2Up (0x1000), and k6Up contains both. Compare the whole field; a plain bit test for two up
  // would also match four up.
  const uint32_t pages[] = {0, k2Up, k4Up, k6Up, 0x8000, 0x9000, k16Up};
  // Order has four values for two and four up and one otherwise, so the outer loops give 2 x 5 x
  // 13 x 2 = 260 layouts. The layout and finishing sweeps below run side by side, adding 512 and
  // 864 combinations per layout instead of multiplying them.
  for (uint32_t o : {kLandscape, kPortrait})
    for (uint32_t side : sides)
      for (uint32_t up : pages)
        for (int order = 0; order < ((up == k2Up || up == k4Up) ? 4 : 1); ++order)
          for (uint32_t borders : {0u, kBorders}) {
            const uint32_t lb = kGrey | o | side | up | borders;
            // The wider constants are combinations: 0x500 is the front cover bit with 0x400, 0x900
            // the same with 0x800, and both large back-cover values include 0x8000. The side bits
            // are not tried without their cover bit.
            for (uint32_t wm : {0u, 0x8u, 0x10u, 0x18u})
              for (uint32_t cover : {0u, 0x100u, 0x500u, 0x900u})
                for (uint32_t sheets : {0u, 0x1000u, 0x2000u, 0x3000u})
                  for (uint32_t back : {0u, 0x8000u, 0x8008000u, 0x10008000u})
                    for (int paper : {4001, 4019}) {
                      // A new set for each combination keeps a name from an earlier round out of
                      // the check.
                      PictureNameSet s;
                      BuildLayoutNames({lb, wm | cover | sheets | back, order}, paper, paper, s);
                      check(s, {kLayoutSlot, kBordersSlot, kFrontCoverSlot, kFrontCoverSideSlot, kBackCoverSlot,
                                kInsertSlot, kInterleaveSlot, kInsertBaseSlot, kWatermarkSlot});
                    }
            for (uint32_t handling : {0x20u, 0x40u, 0x80000u})
              for (uint32_t staple = 0; staple < 8; ++staple)
                for (uint32_t punch : {0u, kPunchCenterTop, kPunchMiddleLeft})
                  for (int unit : {0, kFourHolesF, kFourHolesS, kTwoOrThreeHoles})
                    for (int paper : {4001, 4002, 4012}) {
                      FinishingFacts f;
                      f.punch_unit = unit;
                      // The overlay bit is always on here, because without it the overlay slot
                      // would stay empty and its name would never be checked.
                      const LayoutWords w{lb | handling, staple | punch | 0x4000000, order};
                      check(Names(w, paper, paper, f), {kOverlaySlot, kCopyHandlingSlot, kStapleSlot, kPunchSlot});
                    }
          }
  // Guards against an empty pass: if the rules stopped producing names, nothing would be looked up
  // and the loop below would report no failure.
  EXPECT_GT(checked, 1000000);
  for (const auto& m : missing) ADD_FAILURE() << "not in the table: " << plat::ToUtf8(m);
}

// Follows one pair of sets through comparing, copying and clearing. The prefix slot lies outside
// the range that starts at kLayoutSlot, and each operation treats it differently: SameAs ignores
// it, Assign copies it, ClearPictures keeps it.
TEST(PictureNameSet, SameAsClearAndAssign) {
  PictureNameSet a, b;
  EXPECT_TRUE(a.SameAs(b));
  a[kPrefixSlot] = u"IDB_";  // a name part: not compared
  EXPECT_TRUE(a.SameAs(b));
  // Fills one slot at a time in a new set, so a comparison that skipped any of these slots would
  // fail on its own, with the slot number shown.
  for (std::size_t slot : {kLayoutSlot, kFrontCoverSideSlot, kOverlaySlot, kPrintModeTextSlot, kPunchSlot}) {
    PictureNameSet c;
    c[slot] = u"x";
    EXPECT_FALSE(c.SameAs(b)) << slot;
  }
  for (std::size_t i = kLayoutSlot; i < kPictureSlots; ++i) a[i] = u"n";
  b.Assign(a);
  EXPECT_TRUE(b.SameAs(a));
  // The prefix was set in a alone, and SameAs does not look at it, so this separate check is what
  // proves that Assign copied it.
  EXPECT_EQ(u"IDB_", b[kPrefixSlot]);
  b.ClearPictures();
  // One assertion covers both outcomes: the overlay slot must still hold its text and every other
  // slot in the range must be empty.
  for (std::size_t i = kLayoutSlot; i < kPictureSlots; ++i) EXPECT_EQ(i == kOverlaySlot, !b[i].empty()) << i;
  EXPECT_EQ(u"IDB_", b[kPrefixSlot]);
}

// Short labels come from a match on the whole, case-sensitive text, and an unknown label is
// returned unchanged, as with the lower-case letter.
TEST(PaperLabels, ShortLabelsAndShortenedTexts) {
  const struct {
    const char16_t *in, *out;
  } shorts[] = {{u"Letter Tab", u"LT-Tab"}, {u"Statement", u"ST-R"},    {u"A4 Tab", u"A4-Tab"},
                {u"13\"LG", u"13\"LG"},     {u"8.5\"SQ", u"8.5\"SQ"},   {u"Letter", u"LT"},
                {u"letter", u"letter"},     {u"Postcard", u"Postcard"}, {u"", u""}};
  for (const auto& c : shorts) EXPECT_EQ(std::u16string(c.out), GetShortPaperLabel(c.in)) << plat::ToUtf8(c.in);
  // Text before a bracket is kept up to the bracket, including the trailing space. When the text
  // starts with the bracket, the inside is used instead, so () becomes empty. An opening bracket
  // that is never closed leaves the text as it is.
  const struct {
    const char16_t *in, *out;
  } cut[] = {{u"Letter (8 1/2 x 11'')", u"Letter "},
             {u"(12 x 18'')", u"12 x 18''"},
             {u"(12 x 18", u"(12 x 18"},
             {u"Auto", u"Auto"},
             {u"()", u""},
             {u"", u""}};
  for (const auto& c : cut) EXPECT_EQ(std::u16string(c.out), ShortenPaperLabel(c.in)) << plat::ToUtf8(c.in);
}

}  // namespace
