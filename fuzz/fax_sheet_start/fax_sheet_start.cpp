// Any bytes as the input device mode of a fax document sheet: the sheet's output device mode
// takes the input's private part only when both checks pass, and the working settings loaded
// from its fax settings block store back to a block that loads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../fuzz_root.h"
#include "faxdriver.h"
#include "sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzroot::Profile("fax_sheet_start");
  // The input buffer is as large as the largest sizes it may claim.
  std::vector<BYTE> in(65536 + fax::kDevmodeSize, 0);
  std::memcpy(in.data(), data, std::min(size, in.size()));
  std::vector<BYTE> out(fax::kDevmodeSize, 0xA5);
  fax::PrepareSheetDevmode(size ? reinterpret_cast<const DEVMODEW*>(in.data()) : nullptr, nullptr, out.data());
  const auto* input = reinterpret_cast<const DEVMODEW*>(in.data());
  DEVMODEW check;
  std::memcpy(&check, in.data(), sizeof check);
  if (size && fax::CheckFaxPublicDevmode(&check) && input->dmDriverExtra >= fax::kPrivateSize &&
      fax::CheckFaxSignature(in.data() + input->dmSize) &&
      std::memcmp(out.data() + fax::kPublicSize, in.data() + input->dmSize, fax::kPrivateSize) != 0)
    std::abort();
  fax::FaxSheetSettings first, second;
  first.cover = std::make_unique<fax::CoverSheetSettings>();
  second.cover = std::make_unique<fax::CoverSheetSettings>();
  BYTE* block = out.data() + fax::kPublicSize + fax::kBlockOffset;
  fax::LoadSheetSettings(block, first);
  std::vector<BYTE> stored(block, block + 2048);
  fax::StoreSheetSettings(first, stored.data());
  fax::LoadSheetSettings(stored.data(), second);
  std::vector<BYTE> again = stored;
  fax::StoreSheetSettings(second, again.data());
  if (again != stored) std::abort();
  return 0;
}
