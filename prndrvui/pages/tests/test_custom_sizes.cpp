// The custom paper sizes' printer data records and the number rules of the two size fields,
// with ".", "," and a two-character decimal separator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "prndriver/uicontext.h"
#include "prnpages/custom_sizes.h"

namespace {

// Only the characters of `sep` are copied, with no terminator, so the rest of DecimalSeparator has
// to be zero in a new UIContext and the array has to hold the longest separator used here, "::".
std::unique_ptr<UIContext> WithSeparator(std::u16string sep) {
  auto c = std::make_unique<UIContext>();
  std::copy(sep.begin(), sep.end(), c->DecimalSeparator);
  return c;
}

// Slot i is named with the letter 'a' + i, so a test can tell which slot a default came from: slot
// 3 is "Default d" and slot 19 is "Default t".
std::array<std::u16string, kCustomSlots> DefaultNames() {
  std::array<std::u16string, kCustomSlots> names;
  for (std::size_t i = 0; i < kCustomSlots; ++i) names[i] = u"Default " + std::u16string(1, u'a' + i);
  return names;
}

// A record as the printer data holds it.
std::vector<std::uint8_t> Record(std::int32_t width, std::int32_t length, std::uint32_t reserved, std::int32_t unit,
                                 const std::u16string& name) {
  // The zero fill ends a name shorter than 64 characters with a NUL, as only its characters are
  // copied below.
  std::vector<std::uint8_t> r(kCustomEntryBytes, 0);
  std::memcpy(r.data(), &width, 4);
  std::memcpy(r.data() + 4, &length, 4);
  std::memcpy(r.data() + 8, &reserved, 4);
  std::memcpy(r.data() + 12, &unit, 4);
  // At most 64 characters go in. A name of exactly 64 fills the field and leaves no NUL, which the
  // sixty-three character test relies on.
  std::memcpy(r.data() + 16, name.data(), std::min<std::size_t>(name.size(), 64) * 2);
  return r;
}

TEST(CustomSizes, ACountOfWholeRecordsIsReadAndTheMissingSlotsGetTheirDefaultNames) {
  std::vector<std::uint8_t> value;
  for (int i = 0; i < 3; ++i) {
    // The width and the name both change with i, so reading a slot from the wrong record shows:
    // the third one must be 25002 and "Mine 2".
    auto r = Record(25000 + i, 20000, 0xABCD, 1, u"Mine " + std::u16string(1, u'0' + i));
    value.insert(value.end(), r.begin(), r.end());
  }
  value.resize(value.size() + 100, 0x41);  // part of a fourth record: not read
  const auto slots = ReadCustomSizes(value.data(), value.size(), DefaultNames());
  EXPECT_EQ(u"Mine 2", slots[2].name);
  EXPECT_EQ(25002, slots[2].width);
  EXPECT_EQ(20000, slots[2].length);
  EXPECT_EQ(1, slots[2].unit);
  EXPECT_EQ(u"Default d", slots[3].name) << "the partial record is a missing slot";
  EXPECT_EQ(u"Default t", slots[19].name);
  // The sizes of a missing slot are not pinned to exact numbers. They only have to lie within the
  // millimetre limits checked here, with a length no greater than the width.
  const SizeLimits mm = LimitsOf(1);
  EXPECT_GE(slots[19].width, mm.width_min);
  EXPECT_LE(slots[19].length, mm.length_max);
  EXPECT_LE(slots[19].length, slots[19].width);
}

TEST(CustomSizes, ANameWithoutItsNulEndsAtSixtyThreeCharacters) {
  auto r = Record(1, 2, 0, 0, std::u16string(64, u'X'));
  const auto slots = ReadCustomSizes(r.data(), r.size(), DefaultNames());
  // The 64th character is dropped even though the record holds it, since the last place is kept
  // for the NUL.
  EXPECT_EQ(std::u16string(63, u'X'), slots[0].name);
}

TEST(CustomSizes, WritingGrowsAShortValueToTwentyRecordsAndKeepsTheReservedWords) {
  // The value starts with a single record, so the write below has nineteen more to add.
  auto value = Record(1, 2, 0xDEADBEEF, 0, u"A");
  auto slots = ReadCustomSizes(value.data(), value.size(), DefaultNames());
  slots[0].width = 25000;
  slots[0].length = 20000;
  slots[0].unit = 1;
  slots[0].name = u"Long";
  WriteCustomSizes(value, slots);
  // Twenty records of 144 bytes: 16 bytes of numbers and 64 two-byte characters each.
  ASSERT_EQ(2880u, value.size());
  const std::vector<std::uint8_t> head(value.begin(), value.begin() + 16);
  // The four numbers are little-endian: 0x61A8 is 25000, 0x4E20 is 20000, then the reserved word
  // 0xDEADBEEF as it was before the write, then unit 1.
  EXPECT_EQ((std::vector<std::uint8_t>{0xA8, 0x61, 0, 0, 0x20, 0x4E, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE, 1, 0, 0, 0}), head);
  EXPECT_EQ('L', value[16]);
  // "Long" takes 8 bytes from offset 16, so offset 24 is the first byte after it.
  EXPECT_EQ(0, value[16 + 8]) << "the name field is zero-filled";
  EXPECT_EQ(u"Default t", ReadCustomSizes(value.data(), value.size(), DefaultNames())[19].name);
}

struct FormatCase {
  std::int32_t hundredths;
  const char16_t *mm, *inch;
};

TEST(CustomSizes, FormatSizeInBothUnitsAndEverySeparator) {
  // Sizes are hundredths of a millimetre, shown with one decimal in millimetres and two in inches.
  // Millimetres round to the nearest: 29718 is 297.18 and shows 297.2. Inches do not simply do so:
  // 14800 / 2540 is 5.8268 and shows 5.82, while 14808 / 2540 is 5.8299 and shows 5.83.
  const FormatCase cases[] = {{43180, u"431.8", u"17.00"}, {29718, u"297.2", u"11.70"}, {29700, u"297.0", u"11.69"},
                              {14808, u"148.1", u"5.83"},  {14800, u"148.0", u"5.82"},  {-2540, u"-25.4", u"-1.00"}};
  for (const std::u16string sep : {u".", u",", u"::"}) {
    auto c = WithSeparator(sep);
    for (const FormatCase& f : cases) {
      std::u16string mm = f.mm, inch = f.inch;
      // The table is written with "."; putting the separator in its place lets one table serve all
      // three, including the one that makes the text a character longer.
      mm.replace(mm.find(u'.'), 1, sep);
      inch.replace(inch.find(u'.'), 1, sep);
      EXPECT_EQ(mm, FormatSize(f.hundredths, 1, c.get())) << f.hundredths;
      EXPECT_EQ(inch, FormatSize(f.hundredths, 0, c.get())) << f.hundredths;
    }
  }
}

TEST(CustomSizes, ParseThousandths) {
  struct Case {
    const char16_t* sep;
    const char16_t* text;
    std::int32_t value;
  };
  // Results are thousandths of the unit in the text, so "5.83" gives 5830. A negative number, an
  // empty text and a "." where the separator is "," give 0. So does 9999999, whose thousandths
  // exceed 32 bits, while 2147483.647 is the largest value that fits.
  const Case cases[] = {
      {u".", u"148.1", 148100}, {u".", u"5.83", 5830}, {u".", u"5.831", 5831},   {u".", u"12", 12000},
      {u".", u".5", 500},       {u".", u"3 x", 3000},  {u".", u"1.2a5", 1005},   {u".", u"12a", 0},
      {u".", u"-3", 0},         {u".", u"", 0},        {u",", u"148,1", 148100}, {u",", u"148.1", 0},
      {u"::", u"1::25", 1250},  {u"::", u"1:5", 6000}, {u".", u"9999999", 0},    {u".", u"2147483.647", 2147483647},
  };
  for (const Case& k : cases) {
    auto c = WithSeparator(k.sep);
    EXPECT_EQ(k.value, ParseThousandths(k.text, c.get()))
        << std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text));
  }
}

TEST(CustomSizes, TypingRules) {
  // `last` is the field's text before the keystroke, `typed` the text after it and `kept` what the
  // field must end up with. `corrected` is the returned flag. It is not the same as "the text was
  // changed": "1.2." goes back to "1.2" with the flag false.
  struct Case {
    const char16_t* sep;
    int unit;
    bool width;
    const char16_t *last, *typed, *kept;
    bool corrected;
  };
  const Case cases[] = {
      {u".", 1, true, u"43", u"432", u"43", true},          // above 431.8
      {u".", 1, true, u"431.", u"431.8", u"431.8", false},  // the maximum itself
      {u".", 0, true, u"5.83", u"5.831", u"5.83", true},    // a third decimal in inches
      {u".", 1, true, u"14", u"14a", u"14", true},          // a letter goes
      {u".", 1, true, u"1.2", u"1.2.", u"1.2", false},      // two points: put back, caret left alone
      {u".", 1, false, u"29", u"297.1", u"29", true},       // length above 297.0
      {u".", 1, false, u"1000", u"1000.", u"1000", true},   // four digits before the separator
      {u",", 1, true, u"148", u"148,5", u"148,5", false},
      {u",", 1, true, u"148,5", u"148,55", u"148,5", true},
      {u"::", 0, true, u"5", u"5::8", u"5::8", false},
      {u"::", 0, true, u"5::83", u"5::831", u"5::83", true},  // a third decimal in inches
      // Five characters at most, the separator counting as one: "210.5" in every locale.
      {u".", 1, false, u"210.", u"210.5", u"210.5", false},
      {u",", 1, false, u"210,", u"210,5", u"210,5", false},
      {u"::", 1, false, u"210::", u"210::5", u"210::5", false},
      {u"::", 1, true, u"431::", u"431::8", u"431::8", false},  // the width's maximum
      {u"::", 1, true, u"431::", u"431::9", u"431::", true},    // above it
      {u"::", 0, true, u"11::6", u"11::69", u"11::69", false},
      {u".", 1, false, u"210.5", u"210.55", u"210.5", true},  // two decimals in millimetres
      {u"::", 1, false, u"210::5", u"210::55", u"210::5", true},
      // Only the whole separator counts as one: a lone ':' leaves six characters.
      {u"::", 1, true, u"148", u"148:55", u"148", true},
  };
  for (const Case& k : cases) {
    auto c = WithSeparator(k.sep);
    std::u16string out;
    // The maximum depends on both the field and the unit, so "431.8" passes as a width in
    // millimetres while "297.1" fails as a length.
    const bool corrected = ValidateSizeText(k.typed, k.last, k.unit, FieldMaximum(k.width, k.unit), c.get(), &out);
    // The message is the row's index in the table, as the texts alone do not tell similar rows
    // apart.
    EXPECT_EQ(std::u16string(k.kept), out) << int(&k - cases);
    EXPECT_EQ(k.corrected, corrected) << int(&k - cases);
  }
}

TEST(CustomSizes, LeavingAFieldRaisesItToItsMinimum) {
  auto dot = WithSeparator(u".");
  // An empty field counts as below the minimum, so it is filled with the minimum itself.
  EXPECT_EQ(u"148.0", LeaveSizeText(u"", 1, FieldMinimum(true, 1), dot.get()));
  EXPECT_EQ(u"3.94", LeaveSizeText(u"3", 0, FieldMinimum(false, 0), dot.get()));
  // 100.05 is above the minimum and only loses its second decimal; it does not become 100.1.
  EXPECT_EQ(u"100.0", LeaveSizeText(u"100.05", 1, FieldMinimum(false, 1), dot.get()));
  EXPECT_EQ(u"5.83", LeaveSizeText(u"5.83", 0, FieldMinimum(true, 0), dot.get()));
  auto two = WithSeparator(u"::");
  // A value within the limits is still rewritten in full form, with the context's separator and
  // the missing decimal.
  EXPECT_EQ(u"250::0", LeaveSizeText(u"250", 1, FieldMinimum(true, 1), two.get()));
}

TEST(CustomSizes, SpinStepsStopAtTheLimits) {
  auto dot = WithSeparator(u".");
  // One step is 0.1 in millimetres and 0.01 in inches, so 431.7 reaches the maximum exactly and
  // the next step up stays there.
  EXPECT_EQ(u"431.8", StepSizeText(u"431.7", true, 1, 148.0, 431.8, dot.get()));
  EXPECT_EQ(u"431.8", StepSizeText(u"431.8", true, 1, 148.0, 431.8, dot.get()));
  EXPECT_EQ(u"3.94", StepSizeText(u"3.95", false, 0, 3.94, 11.7, dot.get()));
  EXPECT_EQ(u"3.94", StepSizeText(u"3.94", false, 0, 3.94, 11.7, dot.get()));
  // A text already beyond the maximum is brought back to it by a step up, not left at 99.
  EXPECT_EQ(u"17.00", StepSizeText(u"99", true, 0, 5.83, 17.0, dot.get()));
  auto comma = WithSeparator(u",");
  EXPECT_EQ(u"148,1", StepSizeText(u"148,0", true, 1, 148.0, 431.8, comma.get()));
}

}  // namespace
