// Layer-internal switches of the Internet layer (win/wininet.h).
#pragma once

namespace plat {

// Makes InternetGetConnectedState report the machine offline (tests of the offline path).
void SetInternetOffline(bool offline);

}  // namespace plat
