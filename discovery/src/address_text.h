// Address texts of the discovery dialog: IPv4 octets and the search range, the subnet range,
// and the IPv6 forms (full 39-character text, compressed text, syntax check).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace disc {

using Ipv4 = std::array<unsigned char, 4>;

// Four decimal octets 0..255 joined by "."; nothing else.
std::optional<Ipv4> ParseIpv4(std::string_view text);
std::string FormatIpv4(const Ipv4& a);  // "%d.%d.%d.%d"

// The range filter compares octet by octet, not the address as one number.
bool IsAddressAtLeast(const Ipv4& a, const Ipv4& from);
bool IsAddressAtMost(const Ipv4& a, const Ipv4& to);

// From and To of the local subnet: per octet, the block of 2^(low zero bits of the mask
// octet) that holds the address octet; a mask of 0.0.0.0 gives 0.0.0.0 for both.
std::pair<std::string, std::string> ComputeSubnetRange(const Ipv4& mask, const Ipv4& address);

// Equal without regard to the case of ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);

// Leading spaces dropped, then cut at the first space.
std::string TrimSpaces(std::string_view text);

// The full form: eight lower-case groups of four digits joined by ":"; nullopt when refused.
std::optional<std::string> ExpandIPv6Text(const char* text);
// The syntax check of IPv6 entries (embedded IPv4 allowed, no scope).
bool IsValidIPv6Text(const char* text);
// The form IPv6 range ends and answers are compared in: a text with an embedded IPv4 part that
// IsValidIPv6Text takes has that part written as its last two groups and is then expanded
// ("::ffff:192.168.1.10" gives "0000:0000:0000:0000:0000:ffff:c0a8:010a"); any other text of 39
// characters or more is taken as it is, a shorter one expanded; nullopt when refused.
std::optional<std::string> FullIPv6Form(std::string_view text);
// A colon and a second colon after it.
bool IsIPv6Text(std::string_view text);
// The full form shortened: the first run of "0000" groups becomes "::", every group loses its
// leading zeros; nullopt unless the trimmed text is a full form.
std::optional<std::string> CompressIPv6Text(const char* text);

}  // namespace disc
