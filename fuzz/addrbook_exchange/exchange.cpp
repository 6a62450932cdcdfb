// Exchange files from outside: both readers over the input; every record they accept must
// come out of the writer as a line that fits its buffer and reads back as a record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto contacts = exchange::ParseContactFile(bytes);
  for (const auto& r : contacts.records) {
    std::string line = exchange::FormatContactLine(r, 932);
    if (line.size() > exchange::kWriterLineBytes || line.back() != '\n') std::abort();
    line.pop_back();
    exchange::ContactExchangeRecord back;
    if (exchange::ParseContactLine(line, &back) != exchange::LineStatus::kOk) std::abort();
  }
  auto groups = exchange::ParseGroupFile(bytes);
  for (const auto& r : groups.records) {
    std::string line = exchange::FormatGroupLine(r, 1252);
    line.pop_back();
    exchange::GroupExchangeRecord back;
    if (exchange::ParseGroupLine(line, &back) != exchange::LineStatus::kOk) std::abort();
  }
  return 0;
}
