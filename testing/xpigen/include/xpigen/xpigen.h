// Writes model description files (".XPI") for tests, and damaged variants of them.
//
// Layout written (little-endian): the 64-byte header; the description block at 64 (its fixed
// part of 280 bytes, then the pattern table of 30-byte entries and its zero end entry, then the
// substitution list); the font offset table; the font data; the pattern offset table (one u32
// per pattern number up to the highest); the pattern data.
//
// A font record is 16 bytes whose u32 at 12 is 16 (the font block follows), then the font
// block: u32 at 8 the offset of the face name (48), byte 44 the font type, the UTF-16 face name
// with its NUL at 48, then `extra` bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xpigen {

struct Font {
  std::u16string face;
  uint8_t type = 0;
  uint32_t extra = 0;  // filler bytes after the face name (records of any length)
};

struct Pattern {
  int16_t size = 0;    // s: 32*s*s bytes of data, 0 none
  int16_t number = 0;  // slot in the pattern offset table
};

struct Model {
  uint16_t kind = 1;
  int16_t default_pattern = 0;
  std::vector<Font> fonts;
  std::vector<Pattern> patterns;
  // ANSI pairs (TrueType face, device font); none writes no list (slot 8 stays 0).
  std::vector<std::pair<std::string, std::string>> substitutions;
  // Further self-relative slots to fill: slot offset -> offset from the block's start.
  std::vector<std::pair<uint32_t, uint32_t>> slots;
};

// Damaged variants, each a single fault a reader must refuse cleanly.
enum class Damage {
  None,
  DescriptionPastEnd,    // the description block's start lies beyond the file
  ShortDescription,      // the header states a block of 100 bytes
  ReferenceOutside,      // slot 24 points past the block
  NegativeReference,     // slot 32 holds -8
  NoPatternEnd,          // the pattern table's end entry is overwritten up to the block's end
  HugePattern,           // the first pattern's size becomes 32767
  NegativePattern,       // the first pattern's size becomes -4
  FontOffsetPastEnd,     // the last font offset points far beyond the file
  FontTablePastEnd,      // the font offset table's position lies beyond the file
  PatternTablePastEnd,   // the pattern offset table's position lies beyond the file
  UnendedSubstitutions,  // the substitution list runs to the end of the block without its end
};

std::vector<uint8_t> Write(const Model& model, Damage damage = Damage::None);
// The byte value of pattern data byte `i` of pattern `number` (what Write puts there).
uint8_t PatternByte(int16_t number, uint32_t i);
// The bytes of font record `index` (from 0) as Write lays them out.
std::vector<uint8_t> FontRecord(const Font& font);
// Names of the damages for the program ("description-past-end", ...); None is "none".
const char* DamageName(Damage d);
bool DamageFromName(const std::string& name, Damage* out);

// Reads the program's description: one item a line, '#' starts a comment:
//   kind 3 | default-pattern 2 | font <type> <extra-bytes> <face...> | pattern <size> <number>
//   subst <face>|<device> | slot <slot> <offset>
bool ParseModel(const std::string& text, Model* out, std::string* error);

}  // namespace xpigen
