// The watermark list's bytes as the reader takes them: any bytes in, either a refusal with
// nothing handed out or whole records whose texts end within their fields, from which a
// renderer request is built with every text ended within its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "prndriver/watermark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 24 * WatermarkData::kSize) return 0;  // a full list is 22 records
  auto bytes = std::make_unique<BYTE[]>(size ? size : 1);
  std::memcpy(bytes.get(), data, size);
  std::unique_ptr<BYTE[]> list;
  const int last = TakeWatermarkList(std::move(bytes), size, &list);
  if (last < 0) {
    if (list) std::abort();
    return 0;
  }
  if (!list || static_cast<std::size_t>(last + 1) * WatermarkData::kSize != size) std::abort();
  for (int i = 0; i <= last; ++i) {
    WatermarkData r(list.get() + static_cast<std::size_t>(i) * WatermarkData::kSize);
    if (r.Caption().size() > 64 || r.Face().size() > 63 || r.File().size() > 259 || r.ColorFile().size() > 259)
      std::abort();
    const WatermarkRenderRequest q = BuildRenderRequest(u"P", r, r.CharSet());
    for (auto [offset, field] : {std::pair<std::size_t, std::size_t>{0, 256}, {256, 256}, {512, 128}, {640, 32}})
      if (strnlen(reinterpret_cast<const char*>(q.bytes.data() + offset), field) >= field) std::abort();
    const uint32_t angle = q.Get<uint32_t>(WatermarkRenderRequest::kAngle);
    if (angle > 3599) std::abort();
  }
  return 0;
}
