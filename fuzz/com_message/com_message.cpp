// The arguments of a dispatch call as a local server reads them: any bytes in, whole
// arguments or a clean refusal out, nothing allocated past what the message holds.
#include <cstdint>

#include "plat/com.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::com::CheckDispatchArguments(data, size);
  return 0;
}
