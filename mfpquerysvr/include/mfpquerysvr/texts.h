// The automation server's pure rules on its clients' texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mfpquery/address.h"
#include "win/oleauto.h"

namespace mfpsvr {

// The caller code the server hands to the fax discovery.
inline constexpr int kFaxCallerCode = 95;

// A BSTR's narrow text: its bytes up to the first zero byte (a null BSTR is empty). A text of
// kAddressSize bytes or more does not fit the server's buffers and is refused (nullopt).
std::optional<std::string> NarrowText(BSTR text);

// The address kinds of the server: two or more ':' an IPv6 address, else 16 to 21 characters
// an IPX address, else an IPv4 address or a host name.
mfpq::Channel ServerChannel(std::string_view address);

// A library the fax discovery may load: a full local path ("X:\...", no ".." level) whose file
// name is one of the discovery libraries, in any case.
bool IsDiscoveryLibraryPath(std::string_view path);

}  // namespace mfpsvr
