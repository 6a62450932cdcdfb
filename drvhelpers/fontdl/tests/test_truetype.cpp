// The TrueType reader on fonts built by hand: the tables a header keeps and their lengths, the
// character map's first-segment rule, and the limits of outlines and components.
#include "truetype.h"

#include "fixture.h"

namespace {

using namespace fontdltest;

fontdl::Directory Dir(const Bytes& font) {
  fontdl::Directory d;
  EXPECT_TRUE(fontdl::ReadDirectory(font, &d));
  return d;
}

// A format-4 Unicode subtable of the given segments (start, end, delta), the glyph array empty.
Bytes Cmap(std::vector<std::array<uint16_t, 3>> segs, uint16_t platform = 3) {
  Bytes sub;
  for (uint32_t v : {4u, 0u, 0u, uint32_t(2 * segs.size()), 0u, 0u, 0u}) be16(sub, v);
  for (auto& s : segs) be16(sub, s[1]);
  be16(sub, 0);
  for (auto& s : segs) be16(sub, s[0]);
  for (auto& s : segs) be16(sub, s[2]);
  for (std::size_t i = 0; i < segs.size(); ++i) be16(sub, 0);
  sub[3] = uint8_t(sub.size());
  sub[2] = uint8_t(sub.size() >> 8);
  Bytes cmap;
  for (uint32_t v : {0u, 1u, uint32_t(platform), 1u}) be16(cmap, v);
  be32(cmap, 12);
  cmap.insert(cmap.end(), sub.begin(), sub.end());
  return cmap;
}

TEST(TrueType, KeptTablesInFileOrderWithTheirSpellings) {
  Bytes font = Sfnt({{std::string("CVT\0", 4), Bytes(6, 1)},
                     {"FPGM", Bytes(8, 2)},
                     {"glyf", Bytes(8, 3)},
                     {"hmtx", Bytes(10, 4)},
                     {"name", Bytes(4, 5)}});
  // Entries 1 (FPGM) and 3 (hmtx) swap places in the file: hmtx comes before FPGM.
  for (int i = 0; i < 4; ++i) std::swap(font[12 + 16 + 8 + i], font[12 + 48 + 8 + i]);
  fontdl::Directory d = Dir(font);
  ASSERT_EQ(5u, d.tables.size());
  const uint32_t cvt_at = d.tables[0].offset, hmtx_at = d.tables[3].offset, fpgm_at = d.tables[1].offset;
  ASSERT_LT(hmtx_at, fpgm_at);
  const fontdl::HeaderPlan plan = fontdl::PlanHeader(d, font.size() + 100);
  std::vector<uint32_t> tags;
  for (const auto& t : plan.kept) tags.push_back(t.tag);
  EXPECT_EQ((std::vector<uint32_t>{fontdl::Tag("CVT ") & 0xFFFFFF00u, fontdl::Tag("hmtx"), fontdl::Tag("FPGM")}), tags);
  // Rounded up to 4 but never past the next kept table; the last runs to the end of the file.
  EXPECT_EQ(std::min(8u, hmtx_at - cvt_at), plan.sent[0]);
  EXPECT_EQ(std::min(12u, fpgm_at - hmtx_at), plan.sent[1]);
  EXPECT_EQ(font.size() + 100 - fpgm_at, plan.sent[2]);
  const uint32_t first = 28 + 16 * 3;
  EXPECT_EQ((std::vector<uint32_t>{first, first + plan.sent[0], first + plan.sent[0] + plan.sent[1]}), plan.placed);
  EXPECT_EQ(plan.placed[2] + plan.sent[2], plan.segment_size);
  // A last table that reaches the end of the file is sent at its declared length.
  EXPECT_EQ(8u, fontdl::PlanHeader(d, fpgm_at + 8).sent[2]);
}

TEST(TrueType, CharacterMaps) {
  struct Case {
    const char* name;
    Bytes cmap;
    uint16_t glyphs;
    std::vector<std::pair<uint16_t, uint16_t>> want;  // code, glyph
  };
  const Case cases[] = {
      {"the first segment holding a code wins",
       Cmap({{0x41, 0x5A, 1}, {0x30, 0x45, 100}, {0xFFFF, 0xFFFF, 1}}),
       200,
       {{0x41, 0x42}, {0x45, 0x46}, {0x46, 0x47}, {0x30, 0x30 + 100}, {0x40, 0x40 + 100}, {0x2F, 32}, {0x5B, 32}}},
      {"the delta wraps", Cmap({{0x20, 0x20, 0xFFF0}, {0xFFFF, 0xFFFF, 1}}), 50, {{0x20, 0x10}}},
      {"no Windows subtable: codes below the glyph count keep their own",
       Cmap({{0x20, 0x7E, 1}}, 1),
       40,
       {{0x20, 0x20}, {39, 39}, {40, 32}, {0x41, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes font = Sfnt({{"cmap", c.cmap}});
    std::vector<uint16_t> map;
    ASSERT_TRUE(fontdl::BuildCharMap(font, Dir(font), c.glyphs, &map));
    ASSERT_EQ(65535u, map.size());
    for (auto [code, glyph] : c.want) EXPECT_EQ(glyph, map[code]) << code;
  }
}

TEST(TrueType, DamagedMapsFail) {
  Bytes bad_array = Cmap({{0x20, 0x30, 0}, {0xFFFF, 0xFFFF, 1}});
  // Segment 0's idRangeOffset (after end codes, pad, start codes, deltas) points far past the table.
  const std::size_t range0 = 12 + 14 + 2 * 2 + 2 + 2 * 2 + 2 * 2;
  bad_array[range0] = 0x10;
  Bytes short_sub = Cmap({{0x20, 0x30, 0}});
  short_sub.resize(short_sub.size() - 4);
  for (const Bytes& cmap : {bad_array, short_sub}) {
    const Bytes font = Sfnt({{"cmap", cmap}});
    std::vector<uint16_t> map;
    EXPECT_FALSE(fontdl::BuildCharMap(font, Dir(font), 10, &map));
  }
  const Bytes none = Sfnt({{"head", Bytes(54, 0)}});
  std::vector<uint16_t> map;
  EXPECT_FALSE(fontdl::BuildCharMap(none, Dir(none), 10, &map));
}

TEST(TrueType, OutlinesAndComponents) {
  Bytes head(54, 0);
  head[51] = 1;
  Bytes glyf(70000, 0);
  Bytes loca;
  // Glyph 0: 0..65529, glyph 1: 65529..65529+65530 (too long), glyph 2: past the table, glyph 3
  // backwards.
  for (uint32_t v : {0u, 65529u, 65529u + 65530u, 70000u + 8u, 4u}) be32(loca, v);
  const Bytes font = Sfnt({{"glyf", glyf}, {"head", head}, {"loca", loca}});
  const fontdl::Directory d = Dir(font);
  EXPECT_EQ(65529u, fontdl::GlyphOutline(font, d, 0).size());
  EXPECT_TRUE(fontdl::GlyphOutline(font, d, 1).empty()) << "longer than a glyph record holds";
  EXPECT_TRUE(fontdl::GlyphOutline(font, d, 2).empty()) << "past the table";
  EXPECT_TRUE(fontdl::GlyphOutline(font, d, 3).empty()) << "ends before it starts";
  EXPECT_TRUE(fontdl::GlyphOutline(font, d, 4).empty()) << "past loca";

  struct Case {
    const char* name;
    Bytes records;
    std::vector<uint16_t> want;
  };
  auto rec = [](std::initializer_list<uint32_t> words) {
    Bytes b = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t w : words) be16(b, w);
    return b;
  };
  const Case cases[] = {
      {"word arguments, more, then byte arguments with a scale", rec({0x0021, 5, 0, 0, 0x0008, 6, 0, 0x4000}), {5, 6}},
      {"x and y scales", rec({0x0060, 7, 0, 0, 0, 0x0000, 8, 0}), {7, 8}},
      {"a two by two matrix", rec({0x00A0, 9, 0, 0, 0, 0, 0, 0x0000, 10, 0}), {9, 10}},
      {"cut short after the first", rec({0x0020, 11, 0}), {11}},
      {"a simple glyph has none", Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, fontdl::Components(c.records));
  }
}

}  // namespace
