// The device sheet's data apart from its windows: the stored substitution list read within its
// size, the tray conversions of a fetched configuration record, the TrueType option table.
#include "prnpages/device_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prndriver/uicontext.h"
#include "utf16_bytes.h"

namespace {

// The strings without the closing empty string, then `tail`.
std::vector<BYTE> Multi(const std::vector<std::u16string>& strings, std::vector<BYTE> tail = {}) {
  return devtest::MultiString(strings, std::move(tail));
}

std::vector<BYTE> Utf16(const std::u16string& s) {
  std::vector<BYTE> b = Multi({s});
  // Dropping the last two bytes removes the string's NUL, which makes a string cut off by the end
  // of the value.
  b.resize(b.size() - 2);
  return b;
}

std::vector<BYTE> Join(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

TEST(FontSubstitutionList, ReadWithinItsSize) {
  struct Case {
    const char* what;
    std::vector<BYTE> value;
    Pairs want;
  };
  // A pair counts only when both of its strings end with a NUL inside the value. An empty face
  // ends the list, but an empty printer font does not: "Foo" with "" is still a pair.
  const Case cases[] = {
      {"two pairs and the closing NUL",
       Multi({u"Arial", u"Helvetica", u"Foo", u""}, {0, 0}),
       {{u"Arial", u"Helvetica"}, {u"Foo", u""}}},
      {"the walk stops at the first empty face",
       Multi({u"Arial", u"Helvetica", u"", u"Foo", u"Courier"}),
       {{u"Arial", u"Helvetica"}}},
      {"no double NUL: the value's end ends the walk",
       Multi({u"Arial", u"Helvetica", u"Foo", u"Courier"}),
       {{u"Arial", u"Helvetica"}, {u"Foo", u"Courier"}}},
      {"a face cut by the value's end is left out",
       Join(Multi({u"Arial", u"Helvetica"}), Utf16(u"Fo")),
       {{u"Arial", u"Helvetica"}}},
      {"a printer font cut by the value's end is left out",
       Join(Multi({u"Arial", u"Helvetica", u"Foo"}), Utf16(u"Cou")),
       {{u"Arial", u"Helvetica"}}},
      {"an odd last byte is not a character", Multi({u"Arial", u"X"}, {0x41}), {{u"Arial", u"X"}}},
      {"one lone byte", {0x41}, {}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A block of exactly the value's size: a read past it shows under the sanitizer.
    std::vector<BYTE> exact(c.value);
    Pairs got;
    // The size goes in as bytes, not characters, which is what lets the odd-length cases be
    // expressed.
    for (const FontSubstitutionPair& p : ReadFontSubstitutionPairs(exact.data(), exact.size()))
      got.emplace_back(p.face, p.device);
    EXPECT_EQ(c.want, got);
  }
}

TEST(FontSubstitutionList, ContextCopyUsesItsRecordedSize) {
  UIContext c;
  const std::vector<BYTE> value = Multi({u"Arial", u"Helvetica", u"Foo", u"Courier"}, {0, 0});
  c.FontSubs = std::make_unique<BYTE[]>(value.size());
  std::copy(value.begin(), value.end(), c.FontSubs.get());
  // The recorded size covers the first pair only, although the block holds two. A walk that went
  // by the closing NULs instead of the size would also return "Foo".
  c.FontSubsSize = static_cast<int16_t>(Multi({u"Arial", u"Helvetica"}).size());
  const auto pairs = ContextFontSubstitutions(&c);
  ASSERT_EQ(1u, pairs.size());
  EXPECT_EQ(u"Arial", pairs[0].face);
  // The recorded size stays non-zero here, so the empty result must come from checking the
  // pointer.
  c.FontSubs.reset();
  EXPECT_TRUE(ContextFontSubstitutions(&c).empty());
  EXPECT_TRUE(ContextFontSubstitutions(nullptr).empty());
}

TEST(TrayConversions, Tables) {
  // The first number is the code in the record, the second the paper id. Codes 1 to 18 have their
  // own entry; others, such as 0, 19 and -3, fall back to 1.
  const std::pair<int, int> papers[] = {{1, 270},  {2, 9},    {3, 271},  {4, 5},    {5, 6},    {6, 4},    {7, 14},
                                        {8, 8},    {9, 11},   {10, 12},  {11, 13},  {12, 272}, {13, 258}, {14, 262},
                                        {15, 261}, {16, 264}, {17, 273}, {18, 263}, {0, 1},    {19, 1},   {-3, 1}};
  for (auto [code, id] : papers) EXPECT_EQ(id, MapTrayPaperSize(code)) << code;
  // Media codes without an entry also give 1, and 13 is one of them, which matters for attribute 4
  // in the record test.
  const std::pair<int, int> media[] = {{3, 2},   {12, 12}, {15, 11}, {105, 13}, {107, 3},
                                       {108, 5}, {13, 1},  {0, 1},   {4, 1},    {99, 1}};
  for (auto [code, id] : media) EXPECT_EQ(id, MapTrayMediaType(code)) << code;
  // Attribute 4 replaces the media code by 13; with attribute 5 the code 3 passes through
  // unchanged.
  EXPECT_EQ(13, MapTrayMediaKind(3, 4));
  EXPECT_EQ(3, MapTrayMediaKind(3, 5));
}

TEST(TrayConversions, FetchedRecord) {
  std::vector<BYTE> r(864, 0);
  // Paper, media and attribute are three separate arrays of 4-byte fields, so a slot is found by
  // adding 4 * s to each array's offset.
  auto slot = [&](std::size_t s, int paper, int media, int attribute) {
    SetRecordField(r.data(), kTrayPaperOffset + 4 * s, paper);
    SetRecordField(r.data(), kTrayMediaOffset + 4 * s, media);
    SetRecordField(r.data(), kTrayAttributeOffset + 4 * s, attribute);
  };
  slot(0, 2, 12, 4);    // Drawer1: A4, its attribute 4 turns the media into 13, which has no id
  slot(1, 5, 105, 4);   // Bypass Tray: paper 0, media and attribute as given
  slot(2, 42, 3, 0);    // Drawer2: a code outside the table is Letter
  slot(3, 8, 107, 1);   // Drawer3
  slot(4, 11, 108, 2);  // Drawer4
  slot(5, 18, 15, 3);   // LCF
  slot(6, 3, 12, 4);    // External LCF: unconverted
  // The record is converted in place, so converting it a second time would map ids as if they were
  // codes.
  ConvertDeviceRecord(r.data());
  struct Want {
    std::size_t slot;
    int paper, media, attribute;
  };
  // Slot 0 shows both steps: paper 2 becomes 9, while media 12 with attribute 4 becomes 13 and
  // then 1. Slot 4 has attribute 2, so its media 108 maps straight to 5 and its paper 11 to 13.
  // The attributes keep their values in all seven slots.
  const Want want[] = {{0, 9, 1, 4},  {1, 0, 105, 4},  {2, 1, 2, 0}, {3, 8, 3, 1},
                       {4, 13, 5, 2}, {5, 263, 11, 3}, {6, 3, 12, 4}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.slot);
    EXPECT_EQ(w.paper, RecordField(r.data(), kTrayPaperOffset + 4 * w.slot));
    EXPECT_EQ(w.media, RecordField(r.data(), kTrayMediaOffset + 4 * w.slot));
    EXPECT_EQ(w.attribute, RecordField(r.data(), kTrayAttributeOffset + 4 * w.slot));
  }
}

TEST(TrueTypeOptions, TableIsMadeOncePerContext) {
  UIContext c;
  ComboIdEntry* t = TrueTypeOptionTable(&c);
  ASSERT_NE(nullptr, t);
  // The second call must hand back the same pointer, so addresses held in the table stay good
  // across calls.
  EXPECT_EQ(t, TrueTypeOptionTable(&c));
  // The entry with string id 0 closes the table after the four options.
  const int strings[] = {4199, 4200, 4201, 4202, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(strings[i], t[i].string_id);
    // The closing entry's value is left unchecked; only its string id and mask are fixed.
    if (i < 4) {
      EXPECT_EQ(i, t[i].value);
    }
    EXPECT_EQ(-1, t[i].mask);
  }
  EXPECT_EQ(nullptr, TrueTypeOptionTable(nullptr));
}

}  // namespace
