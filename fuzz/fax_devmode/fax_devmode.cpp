// An input device mode through the fax driver's merge without a sheet: the first four bytes
// choose the mode and the output size offered, the rest is the input (the input buffer is
// always as large as its sizes say). The output is never written past the size offered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../fuzz_root.h"
#include "faxdriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzroot::Profile("fax_devmode");
  if (size < 4) return 0;
  const DWORD mode = data[0] & 0x0F;
  const DWORD cb_out = (static_cast<DWORD>(data[1]) | static_cast<DWORD>(data[2]) << 8) % 4600;
  data += 4;
  size -= 4;
  std::vector<BYTE> in(std::max<std::size_t>(size, 8192), 0);
  std::memcpy(in.data(), data, size);
  std::vector<BYTE> out(cb_out + 64, 0xA5);
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.pdmIn = size ? reinterpret_cast<DEVMODEW*>(in.data()) : nullptr;
  h.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
  h.cbOut = cb_out;
  h.fMode = mode;
  const LONG r = fax::DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
  if (r != 1 && r != 4088) std::abort();
  for (std::size_t i = cb_out; i < out.size(); ++i)
    if (out[i] != 0xA5) std::abort();
  DEVMODEW check;
  std::memcpy(&check, in.data(), sizeof check);
  fax::CheckFaxPublicDevmode(&check);
  return 0;
}
