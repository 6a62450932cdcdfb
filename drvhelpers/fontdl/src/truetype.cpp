/*
 * Picks out of raw font bytes what a download needs: the table directory, the plan for the font
 * header, the character map and single glyph outlines. ReadDirectory must succeed first, because
 * it checks that each listed table lies inside the data, and TableData later cuts tables out
 * without checking again. The other readers take the same bytes and directory and check their own
 * offsets before reading. No state is kept between calls, and returned spans point into the
 * caller's bytes.
 */
#include "truetype.h"

#include <algorithm>
#include <numeric>

namespace fontdl {

namespace {

uint16_t U16(Span d, std::size_t at) { return static_cast<uint16_t>(d[at] << 8 | d[at + 1]); }
uint32_t U32(Span d, std::size_t at) { return uint32_t(U16(d, at)) << 16 | U16(d, at + 2); }
// Compares without adding `at` and `len`, so huge values cannot wrap round: in 100 bytes, 4 at 96
// fit and 5 do not.
bool Fits(std::size_t size, uint64_t at, uint64_t len) { return at <= size && len <= size - at; }

uint32_t Upper(uint32_t tag) {
  uint32_t r = 0;
  for (int s = 24; s >= 0; s -= 8) {
    uint32_t c = (tag >> s) & 0xFF;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    r |= c << s;
  }
  return r;
}

// Codes not yet given a glyph, found in near-constant time: the first segment that holds a code
// wins, so later segments only fill what is still open.
struct OpenCodes {
  // An open code points to itself and a closed one further on. The extra entry at kMapCodes is
  // never closed, so each search ends there at the latest.
  std::vector<uint32_t> next;
  OpenCodes() : next(kMapCodes + 1) { std::iota(next.begin(), next.end(), 0u); }
  uint32_t Find(uint32_t c) {
    uint32_t r = c;
    while (next[r] != r) r = next[r];
    while (next[c] != r) {
      const uint32_t n = next[c];
      next[c] = r;
      c = n;
    }
    return r;
  }
  void Close(uint32_t c) { next[c] = c + 1; }
};

}  // namespace

bool ReadDirectory(Span font, Directory* dir) {
  if (font.size() < 12) return false;
  dir->version = U32(font, 0);
  const uint16_t n = U16(font, 4);
  dir->search_range = U16(font, 6);
  dir->entry_selector = U16(font, 8);
  dir->range_shift = U16(font, 10);
  if (!Fits(font.size(), 12, 16ull * n)) return false;
  dir->tables.clear();
  for (uint16_t i = 0; i < n; ++i) {
    const std::size_t at = 12 + 16u * i;
    TableEntry t{U32(font, at), U32(font, at + 4), U32(font, at + 8), U32(font, at + 12)};
    if (!Fits(font.size(), t.offset, t.length)) return false;
    dir->tables.push_back(t);
  }
  return true;
}

const TableEntry* FindTable(const Directory& dir, uint32_t tag) {
  for (const TableEntry& t : dir.tables)
    if (t.tag == tag || t.tag == Upper(tag)) return &t;
  return nullptr;
}

Span TableData(Span font, const TableEntry& t) { return font.subspan(t.offset, t.length); }

bool IsKeptTag(uint32_t tag) {
  static constexpr uint32_t kKept[] = {Tag("cvt "), Tag("fpgm"), Tag("head"), Tag("hhea"),
                                       Tag("hmtx"), Tag("maxp"), Tag("prep")};
  if (tag == (Tag("cvt ") & 0xFFFFFF00u) || tag == (Tag("CVT ") & 0xFFFFFF00u)) return true;
  for (uint32_t k : kKept)
    if (tag == k || tag == Upper(k)) return true;
  return false;
}

HeaderPlan PlanHeader(const Directory& dir, std::size_t file_size) {
  HeaderPlan p;
  for (const TableEntry& t : dir.tables)
    if (IsKeptTag(t.tag)) p.kept.push_back(t);
  std::stable_sort(p.kept.begin(), p.kept.end(),
                   [](const TableEntry& a, const TableEntry& b) { return a.offset < b.offset; });
  const std::size_t d = p.kept.size();
  // 12 bytes of directory head, 16 for the 'gdir' entry and 16 per kept table: with seven tables
  // the data starts at 140.
  uint32_t at = static_cast<uint32_t>(28 + 16 * d);
  for (std::size_t i = 0; i < d; ++i) {
    const TableEntry& t = p.kept[i];
    uint64_t len;
    if (i + 1 < d) {
      len = (uint64_t(t.length) + 3) & ~uint64_t(3);
      // Padding stops where the next kept table starts: 10 bytes round up to 12, but go as 11 if
      // the next table begins 11 bytes on. The sort by offset keeps the difference from going
      // negative.
      len = std::min<uint64_t>(len, p.kept[i + 1].offset - t.offset);
    } else {
      // The last table's span runs to the end of the file: at offset 1000 with length 50 in 1200
      // bytes, 200 are planned.
      len = uint64_t(t.offset) + t.length < file_size ? file_size - t.offset : t.length;
    }
    p.sent.push_back(static_cast<uint32_t>(len));
    p.placed.push_back(at);
    at += static_cast<uint32_t>(len);
  }
  p.segment_size = at;
  return p;
}

bool GlyphCount(Span font, const Directory& dir, uint16_t* count) {
  const TableEntry* maxp = FindTable(dir, Tag("maxp"));
  if (!maxp || maxp->length < 6) return false;
  *count = U16(TableData(font, *maxp), 4);
  return true;
}

bool BuildCharMap(Span font, const Directory& dir, uint16_t glyph_count, std::vector<uint16_t>* map) {
  map->assign(kMapCodes, kNoGlyph);
  // Presets each code to the glyph of the same number; this is what remains when no platform-3
  // format-4 subtable turns up.
  for (uint32_t c = 0; c < std::min<uint32_t>(glyph_count, kMapCodes); ++c) (*map)[c] = static_cast<uint16_t>(c);
  const TableEntry* t = FindTable(dir, Tag("cmap"));
  if (!t) return false;
  const Span cmap = TableData(font, *t);
  if (cmap.size() < 4) return false;
  const uint16_t records = U16(cmap, 2);
  if (!Fits(cmap.size(), 4, 8ull * records)) return false;
  for (uint16_t r = 0; r < records; ++r) {
    const std::size_t rec = 4 + 8u * r;
    if (U16(cmap, rec) != 3) continue;
    const uint16_t encoding = U16(cmap, rec + 2);
    const uint32_t off = U32(cmap, rec + 4);
    if (!Fits(cmap.size(), off, 14)) return false;
    const Span sub = cmap.subspan(off);
    if (U16(sub, 0) != 4) continue;
    const std::size_t length = std::min<std::size_t>(U16(sub, 2), sub.size());
    const Span s = sub.first(length);
    if (s.size() < 14) return false;
    const uint32_t segs = U16(s, 6) / 2u;
    // The array of segment ends is followed by two bytes of padding, hence the extra 2. Two
    // segments give 14, 20, 24 and 28.
    const std::size_t ends = 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs, ranges = deltas + 2 * segs;
    if (!Fits(s.size(), ranges, 2ull * segs)) return false;
    // The glyph of `index` into the glyph array as segment i's idRangeOffset addresses it.
    auto array_glyph = [&](uint32_t i, uint32_t index, uint16_t* g) {
      // The range offset counts from its own position in the table: with `ranges` 28, segment 1,
      // offset 4 and index 3, the glyph is at 28 + 2 + 4 + 6 = 40.
      const uint64_t at = ranges + 2ull * i + U16(s, ranges + 2 * i) + 2ull * index;
      if (!Fits(s.size(), at, 2)) return false;
      *g = U16(s, static_cast<std::size_t>(at));
      return true;
    };
    if (encoding == 1) {
      OpenCodes open;
      for (uint32_t i = 0; i < segs; ++i) {
        const uint32_t start = U16(s, starts + 2 * i), end = std::min<uint32_t>(U16(s, ends + 2 * i), kMapCodes - 1);
        const uint16_t delta = U16(s, deltas + 2 * i), range = U16(s, ranges + 2 * i);
        for (uint32_t c = start <= end ? open.Find(start) : kMapCodes; c <= end; c = open.Find(c)) {
          // Without a range offset the code itself is the base, and the sum wraps at 65,536: code
          // 65 with delta 65,507 gives glyph 36.
          uint16_t g = static_cast<uint16_t>(c);
          if (range != 0 && !array_glyph(i, c - start, &g)) return false;
          (*map)[c] = static_cast<uint16_t>(g + delta);
          open.Close(c);
        }
      }
      // Codes no segment holds have no glyph.
      for (uint32_t c = open.Find(0); c < kMapCodes; c = open.Find(c)) {
        (*map)[c] = kNoGlyph;
        open.Close(c);
      }
    } else {
      for (uint32_t c = 0; c <= 254; ++c) {
        uint16_t g = kNoGlyph;
        for (uint32_t i = 0; i < segs; ++i) {
          const uint32_t start = U16(s, starts + 2 * i) & 0xFF, end = U16(s, ends + 2 * i) & 0xFF;
          if (c < start || c > end) continue;
          const uint16_t delta = U16(s, deltas + 2 * i);
          if (U16(s, ranges + 2 * i) == 0) {
            // The segment bounds were cut to their low byte, so the 0xF000 is put back before
            // adding: 0xF041 + 0x0FE3 wraps to 0x24, glyph 36.
            g = static_cast<uint16_t>(0xF000 + c + delta);
          } else {
            if (!array_glyph(i, c - start, &g)) return false;
            g = static_cast<uint16_t>(g + delta);
          }
          break;
        }
        (*map)[c] = g;
      }
    }
    return true;
  }
  return true;
}

Span GlyphOutline(Span font, const Directory& dir, uint32_t g) {
  const TableEntry *head = FindTable(dir, Tag("head")), *loca = FindTable(dir, Tag("loca")),
                   *glyf = FindTable(dir, Tag("glyf"));
  if (!head || !loca || !glyf || head->length < 52) return {};
  const bool long_offsets = U16(TableData(font, *head), 50) != 0;
  const Span l = TableData(font, *loca);
  uint64_t from, to;
  if (long_offsets) {
    // Entry g + 1 marks the end of the outline, so both entries must lie in the table.
    if (!Fits(l.size(), 4ull * g, 8)) return {};
    from = U32(l, 4 * g);
    to = U32(l, 4 * g + 4);
  } else {
    if (!Fits(l.size(), 2ull * g, 4)) return {};
    // Short entries hold half the offset: 100 and 150 mean bytes 200 to 300.
    from = 2ull * U16(l, 2 * g);
    to = 2ull * U16(l, 2 * g + 2);
  }
  if (to == 0 || to <= from || to - from > kMaxOutline) return {};
  const Span data = TableData(font, *glyf);
  if (!Fits(data.size(), from, to - from)) return {};
  return data.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

std::vector<uint16_t> Components(Span outline) {
  std::vector<uint16_t> out;
  if (outline.size() < 10 || !(outline[0] & 0x80)) return out;
  std::size_t at = 10;
  for (;;) {
    if (!Fits(outline.size(), at, 4)) break;
    const uint16_t flags = U16(outline, at);
    out.push_back(U16(outline, at + 2));
    // Skips the arguments and any scale: flags 0x0029 mean 4 fixed bytes, 4 of arguments and 2 of
    // scale, so the next record is 10 on.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    at += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
    if (!(flags & 0x0020)) break;
  }
  return out;
}

}  // namespace fontdl
