// The device-address text rules over any bytes: every cut is a piece of its input, an
// Internet connection name gives an address that fits the caller's buffer or none, and the
// address kinds agree with the colon rule. (The port-name rule is left out: the SNMP library
// resolves host names, which a replay must not send.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "address.h"
#include "probe.h"

namespace {

void MustBePiece(const std::string& whole, const std::string& piece) {
  if (!piece.empty() && whole.find(piece) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* c = text.c_str();
  if (auto a = abviewer::ConnectionAddress(text)) MustBePiece(text, *a);
  MustBePiece(text, abviewer::ServerName(text));
  MustBePiece(text, abviewer::AippAddress(text));
  MustBePiece(text, abviewer::UrlPortAddress(text));
  const bool v6 = abviewer::IsIPv6AddressText(c);
  const std::string cut(c);
  if (v6 != (abviewer::AddressKindOf(cut) == abviewer::AddressKind::kIpv6)) std::abort();
  if (!v6 && cut.size() > 21 && abviewer::AddressKindOf(cut) != abviewer::AddressKind::kNone) std::abort();
  // Internet connection names never reach the spooler: the buffer is all that is touched.
  if (cut.find("\\\\") != std::string::npos && cut.find("http:") != std::string::npos) {
    char buffer[abviewer::kDeviceAddressBytes + 8];
    std::memset(buffer, 0x5A, sizeof buffer);
    if (abviewer::FindDeviceAddress(c, buffer)) {
      if (std::strlen(buffer) >= abviewer::kDeviceAddressBytes) std::abort();
      MustBePiece(cut, buffer);
    }
    for (std::size_t i = abviewer::kDeviceAddressBytes; i < sizeof buffer; ++i)
      if (buffer[i] != 0x5A) std::abort();
  }
  return 0;
}
