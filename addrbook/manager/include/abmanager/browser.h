// The address the no-backup dialog hands to the shell.
#pragma once

#include <string>

namespace abmanager {

// True when `address` is an IPv4 or IPv6 literal (with an optional "%scope") or a host name
// of letters, digits, '-' and '.', so that it can only ever be one address argument.
bool IsSafeDeviceAddress(const std::string& address);

}  // namespace abmanager
