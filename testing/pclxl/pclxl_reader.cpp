/*
 * Splits a byte stream into operators with their attributes and embedded data. Read is a small
 * state machine over a bounds-checked cursor: a value waits for its attribute id, finished
 * attributes wait for an operator code, and embedded data joins the operator just completed. A
 * token out of that order, or one cut short, stops the reading with a message that gives a byte
 * position. Find and Number then look up attributes in the result.
 */
#include "pclxl_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace pclxl {

namespace {

// Element sizes of the scalar kinds, by the low three bits of a data type byte.
int ElementSize(uint8_t kind) {
  // Size 0 marks a kind that does not exist, and callers use it as the validity test.
  switch (kind) {
    case 0: return 1;  // ubyte
    case 1: return 2;  // uint16
    case 2: return 4;  // uint32
    case 3: return 2;  // sint16
    case 4: return 4;  // sint32
    case 5: return 4;  // real32
    default: return 0;
  }
}

// Reading position over a byte vector it does not own; the vector must outlive it. A failed Take
// leaves the position where it was.
class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& b, std::size_t at) : b_(b), at_(at) {}
  bool More() const { return at_ < b_.size(); }
  std::size_t At() const { return at_; }
  bool Take(std::size_t n, const uint8_t** p) {
    // Compares with what is left instead of adding n to the position, so a huge length from the
    // stream cannot overflow the sum.
    if (b_.size() - at_ < n) return false;
    *p = b_.data() + at_;
    at_ += n;
    return true;
  }
  bool Byte(uint8_t* v) {
    const uint8_t* p;
    if (!Take(1, &p)) return false;
    *v = *p;
    return true;
  }
  // One element of `kind`, little-endian.
  bool Element(uint8_t kind, double* v) {
    const int n = ElementSize(kind);
    const uint8_t* p;
    if (n == 0 || !Take(static_cast<std::size_t>(n), &p)) return false;
    uint32_t u = 0;
    // Starts at the last byte, the highest one: 34 12 gives 0x1234.
    for (int i = n - 1; i >= 0; --i) u = u << 8 | p[i];
    switch (kind) {
      // The narrowing cast brings back the sign: FF FF is 65535 in u and becomes -1.
      case 3: *v = static_cast<int16_t>(u); break;
      case 4: *v = static_cast<int32_t>(u); break;
      case 5: {
        float f;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&f, &u, 4);
        *v = f;
        break;
      }
      default: *v = u;
    }
    return true;
  }

 private:
  const std::vector<uint8_t>& b_;
  std::size_t at_;
};

std::string At(const char* what, std::size_t at) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s at byte %zu", what, at);
  return buf;
}

}  // namespace

// The first match wins. The pointer leads into this operator's own list and lasts only as long as
// that list is unchanged.
const Attribute* Operator::Find(unsigned id) const {
  for (const Attribute& a : attributes)
    if (a.id == id) return &a;
  return nullptr;
}

// NaN stands both for a missing attribute and for an index past its values. It compares unequal
// even to itself, so test the result with std::isnan.
double Operator::Number(unsigned id, std::size_t i) const {
  const Attribute* a = Find(id);
  return a && i < a->value.numbers.size() ? a->value.numbers[i] : std::nan("");
}

// Appends to `out` without clearing it, and operators read before an error stay there.
bool Read(const std::vector<uint8_t>& bytes, std::size_t from, std::vector<Operator>* out, std::string* error) {
  Cursor c(bytes, from);
  std::vector<Attribute> pending;
  bool have_value = false;
  Value value;
  std::size_t op_begin = from;
  while (c.More()) {
    const std::size_t here = c.At();
    uint8_t t;
    c.Byte(&t);
    // Skipped between tokens only; the same bytes inside a value or embedded data are consumed by
    // the cursor.
    if (t == 0x00 || (t >= 0x09 && t <= 0x0D) || t == 0x20) continue;
    // Marks the first byte that belongs to the next operator: its first value, or its code if it
    // has no attributes.
    if (!have_value && pending.empty()) op_begin = here;
    if (t >= 0xC0 && t <= 0xE5 && ElementSize(t & 7) != 0 && (t & 0xF0) != 0xF0) {
      // The comma expression stores the message and then returns false.
      if (have_value) return *error = At("two values without an attribute", here), false;
      value = Value{};
      value.tag = t;
      const uint8_t group = t & 0xF8;
      // The high bits give the shape and the low three the element kind: 0xD1 is a pair of uint16
      // values, four bytes in all.
      std::size_t count = group == 0xC0 ? 1 : group == 0xD0 ? 2 : group == 0xE0 ? 4 : 0;
      if (group == 0xC8) {  // array: its length is a ubyte or uint16 value
        uint8_t lt;
        double len;
        if (!c.Byte(&lt) || (lt != 0xC0 && lt != 0xC1) || !c.Element(lt & 7, &len))
          return *error = At("bad array length", here), false;
        count = static_cast<std::size_t>(len);
      } else if (count == 0) {
        return *error = At("unknown data type", here), false;
      }
      // Taken after the length field, so raw holds the array's elements only.
      const std::size_t start = c.At();
      for (std::size_t i = 0; i < count; ++i) {
        double v;
        if (!c.Element(t & 7, &v)) return *error = At("value runs past the end", here), false;
        value.numbers.push_back(v);
      }
      if (group == 0xC8) value.raw.assign(bytes.begin() + start, bytes.begin() + c.At());
      have_value = true;
    } else if (t == 0xF8 || t == 0xF9) {
      double id;
      if (!c.Element(t == 0xF8 ? 0 : 1, &id)) return *error = At("attribute id runs past the end", here), false;
      if (!have_value) return *error = At("attribute without a value", here), false;
      pending.push_back({static_cast<unsigned>(id), value});
      have_value = false;
    } else if (t == 0xFA || t == 0xFB) {
      double len;
      if (!c.Element(t == 0xFA ? 2 : 0, &len)) return *error = At("data length runs past the end", here), false;
      // Data is accepted only when nothing is pending, as it belongs to the last finished
      // operator.
      if (out->empty() || have_value || !pending.empty())
        return *error = At("embedded data not after an operator", here), false;
      const uint8_t* p;
      if (!c.Take(static_cast<std::size_t>(len), &p))
        return *error = At("embedded data runs past the end", here), false;
      out->back().data.assign(p, p + static_cast<std::size_t>(len));
      // Stretches the operator's range over its data.
      out->back().end = c.At();
    } else if (t >= 0x41 && t <= 0xB9) {
      if (have_value) return *error = At("value without an attribute before an operator", here), false;
      Operator o;
      o.code = t;
      o.attributes = std::move(pending);
      // A moved-from vector has no guaranteed content, so it is emptied before the next operator
      // uses it.
      pending.clear();
      o.begin = op_begin;
      o.end = c.At();
      out->push_back(std::move(o));
    } else {
      return *error = At("unknown byte", here), false;
    }
  }
  // Values or attributes left over mean that the operator code they were meant for never came.
  if (have_value || !pending.empty()) return *error = At("stream ends inside an operator", c.At()), false;
  return true;
}

std::string Name(uint8_t code) {
  static const std::map<uint8_t, const char*> names = {
      {0x43, "BeginPage"},      {0x44, "EndPage"},          {0x4F, "BeginFontHeader"},
      {0x50, "ReadFontHeader"}, {0x51, "EndFontHeader"},    {0x52, "BeginChar"},
      {0x53, "ReadChar"},       {0x54, "EndChar"},          {0x55, "RemoveFont"},
      {0x64, "SetCharAngle"},   {0x66, "SetCharShear"},     {0x68, "SetClipRectangle"},
      {0x6B, "SetCursor"},      {0x6F, "SetFont"},          {0x79, "SetPenSource"},
      {0x7B, "SetROP"},         {0x7D, "SetCharBoldValue"}, {0x85, "NewPath"},
      {0x86, "PaintPath"},      {0xA1, "RectanglePath"},    {0xA8, "Text"}};
  // Codes not in the table are shown in hex, such as "op 0x41".
  auto it = names.find(code);
  if (it != names.end()) return it->second;
  char buf[16];
  std::snprintf(buf, sizeof buf, "op 0x%02X", code);
  return buf;
}

}  // namespace pclxl
