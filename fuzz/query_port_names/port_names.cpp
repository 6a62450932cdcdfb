// Any text as a printer's port name through the address rules: every part taken out of it is
// no longer than the name, a name passed as an IPv6 literal becomes one that parses, and a
// literal that already parses stays as it is.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "mfpquery/address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string port(reinterpret_cast<const char*>(data), size);
  for (const std::string& part :
       {mfpq::UrlHost(port), mfpq::UncServerPart(port), mfpq::HostAndPortHost(port), mfpq::FirstComponent(port)})
    if (part.size() > port.size()) __builtin_trap();
  (void)mfpq::IsDottedAddress(port);
  (void)mfpq::IsPlainKeyName(port);
  (void)mfpq::ClassifyDeviceAddress(port);
  if (mfpq::IsIpv6AddressText(port) && std::count(port.begin(), port.end(), ':') < 2) {
    // The hyphenated form: only a part that really is an IPv6 literal counts.
    std::string literal = mfpq::NormaliseIpv6Form(port);
    if (std::size_t scope = literal.find('s'); scope != std::string::npos) literal.resize(scope);  // "s<n>"
    in6_addr a{};
    if (literal.find('\0') != std::string::npos || inet_pton(AF_INET6, literal.c_str(), &a) != 1) __builtin_trap();
  }
  in6_addr parsed{};
  if (port.find('\0') == std::string::npos && inet_pton(AF_INET6, port.c_str(), &parsed) == 1 &&
      mfpq::NormaliseIpv6Form(port) != port)
    __builtin_trap();
  return 0;
}
