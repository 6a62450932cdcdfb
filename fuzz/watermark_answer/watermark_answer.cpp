// The renderer's answer as the exchange reads it back: any 732 bytes (shorter inputs padded
// with zeros) give sizes of 16 bits and, when the face was replaced, a face that fits the
// record's field and goes back into the colour pass's request within its field.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "prndriver/watermark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WatermarkRenderRequest answer;
  std::memcpy(answer.bytes.data(), data, std::min(size, WatermarkRenderRequest::kSize));
  const RenderAnswer a = ReadRenderAnswer(answer);
  if (a.face) {
    if (a.face->size() > 32) std::abort();
    std::vector<BYTE> record(WatermarkData::kSize, 0);
    WatermarkData r(record.data());
    r.SetFace(*a.face);
    if (r.Face().size() > 63) std::abort();
    answer.SetAnsi(WatermarkRenderRequest::kFace, 32, r.Face());
    if (strnlen(reinterpret_cast<const char*>(answer.bytes.data() + WatermarkRenderRequest::kFace), 32) >= 32)
      std::abort();
  }
  return 0;
}
