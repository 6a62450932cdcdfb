// The dialog exports of the manager: the LDAP server list, the protocol and device settings and
// the address-book file converter.
#pragma once

#include <cstdint>
#include <string>

namespace abmanager {

void GetLDAPServerSettings();
void GetProtocolSettings();
void GetDeviceSettings();
std::uint8_t GetConverterSettings();

}  // namespace abmanager
