// The five exports every discovery build has (plain C names, ANSI texts), as callers bind
// them after loading the build's library.
#pragma once

#include <cstdint>

extern "C" {

// What GetPrinterAddress gives back: always an empty address and status 1.
struct DiscoveryPrinterAddress {
  const char* address;
  std::int32_t status;
};

using DoNetworkDiscoveryFn = std::int32_t (*)(std::int32_t code);
using DoNetworkDiscoveryFaxFn = std::int32_t (*)(std::int32_t code, const char* port_name);
using DoNetworkDiscoveryInstallerFn = std::int32_t (*)(std::int32_t code);
using DoNetworkDiscoveryDvFn = std::int32_t (*)();
using GetPrinterAddressFn = DiscoveryPrinterAddress (*)(const char* text);
}
