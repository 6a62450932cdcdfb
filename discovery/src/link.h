// The web link of a listed device. Its text may come from the device's own name, so it is
// opened only when it is a plain http URL whose host is a host name, an IPv4 address or a
// bracketed IPv6 address, with an optional port and nothing after it.
#pragma once

#include <string_view>

namespace disc {

bool IsSafeHttpLink(std::string_view link);

}  // namespace disc
