// The device's address derived from the printer the caller named: its connection name, its
// print server or its port.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace abviewer {

// The caller's address buffer; an address that does not fit with its terminator counts as none.
inline constexpr std::size_t kDeviceAddressBytes = 64;

// The text rules, one per kind of name. A rule whose cut finds no separator takes the rest.
// Internet printer connection ("\\" and "http:" in the name): the host after "//", cut at
// ':' or else at '\'. Not applicable (no '/'): nullopt.
std::optional<std::string> ConnectionAddress(std::string_view printer_name);
// The print server of a "\\server\queue" name: the text from the third character up to the
// next '\'.
std::string ServerName(std::string_view unc_name);
// An AIPP port's URL: the host and port after "//" up to the next '/'; "" without '/'.
std::string AippAddress(std::string_view url);
// A port named by a URL: the whole name without '/', else the host after "//" cut at ':'.
std::string UrlPortAddress(std::string_view port_name);
// A port whose name the SNMP library reads as an IP or IPX address.
bool IsAddressName(std::string_view port_name);

// The address of the device behind `printer_name`, or nullopt when none can be derived.
std::optional<std::string> DeriveDeviceAddress(std::string_view printer_name);
// Into the caller's 64-byte buffer (unchanged on false).
bool FindDeviceAddress(const char* printer_name, char* address);

// The refresh's second chance for a device that no longer answers at its stored address: its
// name looked up (or read as a dotted address) into `address` as dotted IPv4 text. 1 when it
// resolves; 0 when it does not, when the sockets library does not start or when the system
// refuses the raw ICMP socket (or its 1000 ms time-outs) that is opened first.
int ResolveHostAddress(const char* host, char* address, std::size_t capacity);

}  // namespace abviewer
