// The reader of the stored font substitution list ("FontSubAll"): any bytes in, pairs whose
// texts lie inside the value out. The input is copied into a block of exactly its size, so a
// read past the value's end shows under the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "prnpages/device_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto copy = std::make_unique<BYTE[]>(size ? size : 1);
  if (size) std::memcpy(copy.get(), data, size);
  std::size_t used = 0;
  for (const FontSubstitutionPair& p : ReadFontSubstitutionPairs(copy.get(), size)) {
    if (p.face.empty()) std::abort();
    for (char16_t ch : p.face + p.device)
      if (ch == 0) std::abort();
    used += p.face.size() + p.device.size() + 2;
  }
  if (used > size / 2) std::abort();
  return 0;
}
