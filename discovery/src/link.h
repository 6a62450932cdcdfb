// The web link of a listed device. Its text may come from the device's own name, so it is
// opened only when it is a plain http URL whose host is a host name, an IPv4 address or a
// bracketed IPv6 address (its scope encoded), with an optional port and nothing after it.
#pragma once

#include <string>
#include <string_view>

#include "win/windef.h"

namespace disc {

// An IPv6 address's scope is written "%25<digits>", the encoded "%" a URL needs.
bool IsSafeHttpLink(std::string_view link);

// The web address of a device that links to itself: "http://<address>:8080", an IPv6 address
// between "[" and "]" with the "%" of its scope encoded as "%25".
std::string DeviceLinkUrl(std::string_view address);

// A click on the link: an empty link does nothing; a safe one is handed to the shell's "open"
// as one argument (true when the shell took it: the link shows as visited); anything else,
// or a refusal by the shell, gives the default beep.
bool OpenDeviceLink(HWND owner, std::string_view link);

}  // namespace disc
