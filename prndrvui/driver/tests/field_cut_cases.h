// Texts cut to an ANSI byte field under code page 932, for the tests of the fields the driver
// and the pages write: a double-byte character straddling the field's end, a text that fits
// exactly, and ASCII cut at the field's length.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace drvtest {

struct FieldCutCase {
  const char* what;
  std::u16string text, kept;
};

// `field_bytes` is odd (the fields here end with one byte for the zero), so a run of two-byte
// characters one longer than half of it straddles the end.
inline std::vector<FieldCutCase> FieldCutCases(std::size_t field_bytes) {
  const std::u16string wide((field_bytes + 1) / 2, u'\u3042');  // HIRAGANA A: two bytes in 932
  const std::u16string fits = u"a" + wide.substr(0, field_bytes / 2);
  return {
      {"a double-byte character straddles the end", wide, wide.substr(0, field_bytes / 2)},
      {"a text that fits is unchanged", fits, fits},
      {"ASCII cut at the length", std::u16string(field_bytes + 3, u'x'), std::u16string(field_bytes, u'x')},
  };
}

}  // namespace drvtest
