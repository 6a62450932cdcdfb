// What the workstation offers the search, found through the sockets calls when the dialog
// starts: IPv4 (a host name that resolves to an address other than 127.0.0.1 or 0.0.0.0),
// IPv6 (an address other than loopback, an embedded IPv4 form or fe80::1%...), and the mask
// of the first interface that is not loopback.
#pragma once

#include <functional>

#include "search_settings.h"

namespace disc {

// `netware_ok` is the NetWare client check; IPX needs it and IPv4.
Workstation FindWorkstation(const std::function<bool()>& netware_ok);

}  // namespace disc
