/*
 * Turns a readable description into a Model, and a Model into the bytes of an XPI file. Write
 * builds the description block, the fonts and the patterns in separate buffers, so offsets within
 * each count from that part's own start; it then joins them behind the header and fills in the
 * absolute positions. Damage is applied at two points: faults inside the block before joining,
 * faults in the header or font table once the positions are known.
 */
#include "xpigen/xpigen.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace xpigen {

namespace {

constexpr uint32_t kHeader = 64;
constexpr uint32_t kFixedBlock = 280;

// Writes low byte first and grows the buffer with zeros when needed, so a write at the current
// size appends.
void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

struct DamageEntry {
  Damage d;
  const char* name;
};
// Serves both lookups, name to value and back. A new Damage needs a row here, or DamageFromName
// refuses it and DamageName answers "none".
constexpr DamageEntry kDamages[] = {
    {Damage::None, "none"},
    {Damage::DescriptionPastEnd, "description-past-end"},
    {Damage::ShortDescription, "short-description"},
    {Damage::ReferenceOutside, "reference-outside"},
    {Damage::NegativeReference, "negative-reference"},
    {Damage::NoPatternEnd, "no-pattern-end"},
    {Damage::HugePattern, "huge-pattern"},
    {Damage::NegativePattern, "negative-pattern"},
    {Damage::FontOffsetPastEnd, "font-offset-past-end"},
    {Damage::FontTablePastEnd, "font-table-past-end"},
    {Damage::PatternTablePastEnd, "pattern-table-past-end"},
    {Damage::UnendedSubstitutions, "unended-substitutions"},
};

}  // namespace

// Wraps modulo 256. Pattern 2, byte 3 gives 74 + 21 + 1 = 96.
uint8_t PatternByte(int16_t number, uint32_t i) { return uint8_t(number * 37 + i * 7 + 1); }

std::vector<uint8_t> FontRecord(const Font& font) {
  // The name starts at record byte 64. A two-letter face with 3 extra bytes gives 64 + 4 + 2 + 3 =
  // 73 bytes; nothing is padded to an even length.
  std::vector<uint8_t> r(16 + 48, 0);
  Put32(r, 12, 16);
  Put32(r, 16 + 8, 48);
  r[16 + 44] = font.type;
  for (char16_t c : font.face) {
    r.push_back(uint8_t(c));
    r.push_back(uint8_t(c >> 8));
  }
  r.push_back(0);
  r.push_back(0);
  for (uint32_t i = 0; i < font.extra; ++i) r.push_back(uint8_t(0xA0 + i % 16));
  return r;
}

std::vector<uint8_t> Write(const Model& m, Damage damage) {
  // The description block.
  std::vector<uint8_t> block(kFixedBlock, 0);
  Put16(block, 2, m.kind);
  Put16(block, 120, uint16_t(m.default_pattern));
  Put16(block, 156, uint16_t(m.fonts.size()));
  const uint32_t table = uint32_t(block.size());
  Put32(block, 174, table);
  for (const Pattern& p : m.patterns) {
    const std::size_t at = block.size();
    block.resize(at + 30, 0);
    Put32(block, at, 0x50415454);  // a non-zero first value marks an entry
    Put16(block, at + 14, uint16_t(p.size));
    Put16(block, at + 16, uint16_t(p.number));
  }
  const std::size_t end_entry = block.size();
  // The zero entry is written even without patterns, so a walk of the table always meets an end.
  block.resize(end_entry + 30, 0);
  if (!m.substitutions.empty()) {
    // Taken before the names are appended, so slot 8 points at the first one. The pair A, B
    // becomes 41 00 42 00 and a final 00, an empty name that ends the list.
    Put32(block, 8, uint32_t(block.size()));
    for (const auto& [face, device] : m.substitutions) {
      block.insert(block.end(), face.begin(), face.end());
      block.push_back(0);
      block.insert(block.end(), device.begin(), device.end());
      block.push_back(0);
    }
    block.push_back(0);
  }
  // Runs after the regular fields, so a slot can override them, but before the damage, which wins
  // on slots 24 and 32. A slot beyond the block enlarges it.
  for (const auto& [slot, offset] : m.slots) Put32(block, slot, offset);

  switch (damage) {
    case Damage::ReferenceOutside: Put32(block, 24, uint32_t(block.size() + 16)); break;
    case Damage::NegativeReference: Put32(block, 32, uint32_t(-8)); break;
    case Damage::NoPatternEnd:
      // Cuts off whatever follows the end entry, so no zero remains after the last real entry.
      block.resize(end_entry + 30);
      std::fill(block.begin() + long(end_entry), block.end(), 0x11);
      break;
    case Damage::HugePattern:
      // Only the entry's stated size changes; the pattern data below still follows the model.
      if (!m.patterns.empty()) Put16(block, table + 14, 32767);
      break;
    case Damage::NegativePattern:
      if (!m.patterns.empty()) Put16(block, table + 14, uint16_t(-4));
      break;
    case Damage::UnendedSubstitutions:
      if (!m.substitutions.empty()) {
        block.pop_back();  // the end's empty name
        // Overwrites the last device name's NUL too: 41 00 42 00 00 becomes 41 00 42 78.
        block.back() = 'x';
      }
      break;
    default: break;
  }

  // Fonts: offset table and data.
  std::vector<uint8_t> fonts;
  // One more offset than fonts: record i runs from offset i to offset i + 1, and the last offset
  // is the total size.
  std::vector<uint32_t> offsets{0};
  for (const Font& f : m.fonts) {
    std::vector<uint8_t> r = FontRecord(f);
    fonts.insert(fonts.end(), r.begin(), r.end());
    offsets.push_back(uint32_t(fonts.size()));
  }

  // Patterns: offset table over the numbers used, data in entry order.
  int16_t max_number = -1;
  // Starting at -1 gives an empty table when there are no patterns. Patterns without data count
  // too, so a highest number of 5 means six slots.
  for (const Pattern& p : m.patterns) max_number = std::max(max_number, p.number);
  std::vector<uint32_t> pattern_offsets(std::size_t(max_number + 1), 0);
  std::vector<uint8_t> patterns;
  for (const Pattern& p : m.patterns) {
    if (p.size <= 0) continue;
    // If a number occurs twice, the later entry's offset wins, though both data runs are written.
    // Size 2 takes 32 * 2 * 2 = 128 bytes.
    pattern_offsets[std::size_t(p.number)] = uint32_t(patterns.size());
    const uint32_t n = 32u * uint32_t(p.size) * uint32_t(p.size);
    for (uint32_t i = 0; i < n; ++i) patterns.push_back(PatternByte(p.number, i));
  }

  std::vector<uint8_t> out(kHeader, 0);
  std::memcpy(out.data(), "XPI\x1a", 4);
  const uint32_t desc_at = uint32_t(out.size());
  out.insert(out.end(), block.begin(), block.end());
  const uint32_t font_table = uint32_t(out.size());
  for (uint32_t o : offsets) Put32(out, out.size(), o);
  const uint32_t font_data = uint32_t(out.size());
  out.insert(out.end(), fonts.begin(), fonts.end());
  const uint32_t pattern_table = uint32_t(out.size());
  for (uint32_t o : pattern_offsets) Put32(out, out.size(), o);
  const uint32_t pattern_data = uint32_t(out.size());
  out.insert(out.end(), patterns.begin(), patterns.end());

  Put32(out, 8, desc_at);
  // Header field 12 holds the block's end, not its length.
  Put32(out, 12, desc_at + uint32_t(block.size()));
  Put32(out, 32, font_table);
  Put32(out, 36, font_data);
  Put32(out, 56, pattern_table);
  Put32(out, 60, pattern_data);

  switch (damage) {
    case Damage::DescriptionPastEnd:
      Put32(out, 8, uint32_t(out.size() + 4));
      // Start and end move together, so the stated length stays right and only the position is
      // wrong.
      Put32(out, 12, uint32_t(out.size() + 4 + block.size()));
      break;
    case Damage::ShortDescription: Put32(out, 12, desc_at + 100); break;
    case Damage::FontOffsetPastEnd:
      if (!m.fonts.empty()) Put32(out, font_table + 4 * m.fonts.size(), 0x7FFFFFF0);
      break;
    case Damage::FontTablePastEnd: Put32(out, 32, uint32_t(out.size() + 100)); break;
    case Damage::PatternTablePastEnd: Put32(out, 56, 0xFFFFFFF0); break;
    default: break;
  }
  return out;
}

const char* DamageName(Damage d) {
  for (const DamageEntry& e : kDamages)
    if (e.d == d) return e.name;
  return "none";
}

bool DamageFromName(const std::string& name, Damage* out) {
  for (const DamageEntry& e : kDamages)
    if (name == e.name) {
      *out = e.d;
      return true;
    }
  return false;
}

// Fills a local model and hands it over only at the end, so a failure leaves *out untouched. Blank
// and comment lines count towards the reported line number.
bool ParseModel(const std::string& text, Model* out, std::string* error) {
  Model m;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "kind") {
      if (!(in >> m.kind)) return fail("kind needs a number");
    } else if (word == "default-pattern") {
      if (!(in >> m.default_pattern)) return fail("default-pattern needs a number");
    } else if (word == "font") {
      Font f;
      // Read as an int because extracting into a uint8_t would take one character: "1" would
      // become 49.
      int type = 0;
      if (!(in >> type >> f.extra)) return fail("font needs a type and an extra size");
      f.type = uint8_t(type);
      std::string face;
      std::getline(in >> std::ws, face);
      if (face.empty()) return fail("font needs a face name");
      // Each byte becomes one UTF-16 unit. Going through unsigned char keeps 0xE9 as 0x00E9
      // instead of sign-extending it.
      for (unsigned char c : face) f.face.push_back(char16_t(c));
      m.fonts.push_back(f);
    } else if (word == "pattern") {
      Pattern p;
      // Write uses the number as a table index, so negative ones are refused here; a zero or
      // negative size passes and simply gets no data.
      if (!(in >> p.size >> p.number) || p.number < 0) return fail("pattern needs a size and a number");
      m.patterns.push_back(p);
    } else if (word == "subst") {
      std::string rest;
      std::getline(in >> std::ws, rest);
      // Splits at the first bar, so the device name may contain more: "A|B|C" gives A and "B|C".
      const auto bar = rest.find('|');
      if (bar == std::string::npos) return fail("subst needs <face>|<device>");
      m.substitutions.emplace_back(rest.substr(0, bar), rest.substr(bar + 1));
    } else if (word == "slot") {
      uint32_t slot = 0, offset = 0;
      if (!(in >> slot >> offset)) return fail("slot needs an offset and a value");
      m.slots.emplace_back(slot, offset);
    } else {
      return fail("unknown item " + word);
    }
  }
  *out = std::move(m);
  return true;
}

}  // namespace xpigen
