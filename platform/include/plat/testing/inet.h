// Layer-internal switches of the Internet layer (win/wininet.h).
#pragma once

#include <string>

#include "win/windef.h"

namespace plat {

// Makes InternetGetConnectedState report the machine offline (tests of the offline path).
void SetInternetOffline(bool offline);

// The platform error for a libcurl result code (`code` is a CURLcode; `message` is libcurl's
// error text, which tells a certificate for another name or an expired one from an untrusted
// chain). A missing or unreadable trust store is ERROR_INTERNET_INVALID_CA; only this side's
// own failures are ERROR_INTERNET_INTERNAL_ERROR.
DWORD InternetErrorOfCurl(int code, const char* message);

// libcurl's own reason for this thread's last failed HttpSendRequestA (empty before one). The
// same reason goes to the debugger trace as "Internet layer: error N (libcurl C: reason)".
std::string LastInternetFailureReason();

}  // namespace plat
