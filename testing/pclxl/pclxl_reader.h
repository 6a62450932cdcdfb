// A reader of PCL XL binary streams (little-endian binding) for tests: every data value,
// attribute, operator and embedded block of a stream, with the byte range each operator took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pclxl {

struct Value {
  uint8_t tag = 0;              // the data type byte
  std::vector<double> numbers;  // scalars, pairs, boxes and array elements
  std::vector<uint8_t> raw;     // the element bytes of an array
};

struct Attribute {
  unsigned id = 0;
  Value value;
};

struct Operator {
  uint8_t code = 0;
  std::vector<Attribute> attributes;
  std::vector<uint8_t> data;  // the embedded block after the operator
  std::size_t begin = 0, end = 0;
  const Attribute* Find(unsigned id) const;
  double Number(unsigned id, std::size_t i = 0) const;  // NaN when missing
};

// Decodes `bytes` from `from`; false with a message naming the offset on any malformed input.
bool Read(const std::vector<uint8_t>& bytes, std::size_t from, std::vector<Operator>* out, std::string* error);

// The operator's name, or "op 0xNN".
std::string Name(uint8_t code);

}  // namespace pclxl
