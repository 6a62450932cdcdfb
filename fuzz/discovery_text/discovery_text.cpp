// The discovery's text helpers over any bytes: the IPv6 forms, IPv4 text, identifier and
// address classes, the link check. Full forms must survive compression and expansion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "address_text.h"
#include "identify.h"
#include "link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* c = text.c_str();  // cut at the first NUL, as the C callers see it
  disc::TrimSpaces(text);
  disc::IsValidIPv6Text(c);
  disc::IsIPv6Text(text);
  disc::ClassifyAddress(text);
  disc::ClassifyIdentifier(text);
  disc::ParseIpv4(text);
  disc::IsSafeHttpLink(text);
  if (const auto full = disc::ExpandIPv6Text(c)) {
    if (full->size() > 39) std::abort();
    if (full->size() == 39) {
      const auto shortened = disc::CompressIPv6Text(full->c_str());
      if (!shortened || shortened->size() > 39) std::abort();
      const auto again = disc::ExpandIPv6Text(shortened->c_str());
      if (!again || *again != *full) std::abort();
    }
  }
  if (const auto shortened = disc::CompressIPv6Text(c))
    if (shortened->size() > 39) std::abort();
  return 0;
}
