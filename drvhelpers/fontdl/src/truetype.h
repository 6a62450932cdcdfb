// Reading the parts of a TrueType font that a download needs. Every offset, length and index
// is checked against the data it points into; damage is reported, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fontdl {

using Span = std::span<const uint8_t>;

constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint32_t(uint8_t(t[3]));
}

struct TableEntry {
  uint32_t tag = 0, checksum = 0, offset = 0, length = 0;
};

struct Directory {
  uint32_t version = 0;
  uint16_t search_range = 0, entry_selector = 0, range_shift = 0;
  std::vector<TableEntry> tables;  // in directory order
};

// False when the directory or a table it lists lies outside the data.
bool ReadDirectory(Span font, Directory* dir);

// The table with `tag`, also under its upper-case spelling; null when there is none.
const TableEntry* FindTable(const Directory& dir, uint32_t tag);
Span TableData(Span font, const TableEntry& t);

// The tables a font header carries, in file order, with the lengths sent and their new offsets.
struct HeaderPlan {
  std::vector<TableEntry> kept;
  std::vector<uint32_t> sent;    // download length of each kept table
  std::vector<uint32_t> placed;  // offset in the segment
  uint32_t segment_size = 0;
};
bool IsKeptTag(uint32_t tag);
HeaderPlan PlanHeader(const Directory& dir, std::size_t file_size);

// numGlyphs of 'maxp'; false when the table is missing or short.
bool GlyphCount(Span font, const Directory& dir, uint16_t* count);

constexpr uint32_t kMapCodes = 65535;  // codes 0 to 65,534
constexpr uint16_t kNoGlyph = 32;
// The glyph of every code from the first platform-3 format-4 subtable of 'cmap'. False when
// there is no 'cmap' or a subtable is damaged.
bool BuildCharMap(Span font, const Directory& dir, uint16_t glyph_count, std::vector<uint16_t>* map);

constexpr std::size_t kMaxOutline = 65529;  // the character header's 16-bit size less its fields
// The outline bytes of glyph `g` from 'glyf' at the offsets of 'loca'. Empty when the glyph has
// no outline or it cannot be read (out of the tables, or longer than kMaxOutline).
Span GlyphOutline(Span font, const Directory& dir, uint32_t g);
// The component glyphs of a composite outline; empty for a simple one.
std::vector<uint16_t> Components(Span outline);

}  // namespace fontdl
