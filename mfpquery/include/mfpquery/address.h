// Address texts of the device queries: the pure rules that turn port names into host texts,
// the address tests and the channel choice. The automation server and the device
// configuration library compose their own resolvers from these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mfpq {

// Every address text lives in a caller buffer of this size (at most 259 characters).
inline constexpr std::size_t kAddressSize = 260;

// An IPv6 literal: at least two ':', or a hyphenated literal (at least two '-' and fewer than
// two ':') whose part before the first '.' becomes a valid IPv6 address once its '-' are ':'.
// Host names such as "my-print-srv.corp" are no literal.
bool IsIpv6AddressText(std::string_view text);
// One to four groups of one to three decimal digits separated by '.', each at most 255
// (empty groups are skipped); the empty text is no dotted address.
bool IsDottedAddress(std::string_view text);

// The last step of every resolution: the hyphenated form is cut at its first '.' and its '-'
// become ':' (with its domain it becomes the plain form); any other text, a literal with its
// ':' among them (an IPv4-mapped one keeps its dots), is returned as it stands.
std::string NormaliseIpv6Form(std::string text);

// "\\server\queue" gives "server": cut at the last backslash, drop the first two characters.
std::string UncServerPart(std::string_view port);
// The text before the last ':' ("host:9100" gives "host", "LPT1:" gives "LPT1").
std::string HostAndPortHost(std::string_view port);
// The host of a URL: the text after the first "/x" pair; a bracketed IPv6 host is the text
// between '[' and ']', any other host the text up to the first '/', cut at its first ':'.
std::string UrlHost(std::string_view url);
// The first component of a UNC-like name: the text after the leading backslashes up to the
// next backslash (or the end).
std::string FirstComponent(std::string_view name);

// Where the reads of a query go.
enum class Channel { kUdp4, kUdp6, kIpx };
// IPv6 literal: UDP bound for IPv6; otherwise 16 to 21 characters: IPX (UDP bound for IPv4 as
// the fallback); anything else: UDP over IPv4.
Channel ClassifyDeviceAddress(std::string_view address);

// Port kinds of a local printer, in the order they are tested.
enum class LocalPortKind {
  kHttp = 2,
  kHttps = 11,
  kIpp = 10,
  kTcpIp = 1,
  kWsd = 12,
  kTcpKey = 9,
  kUnc = 0,
  kHostPort = 8,
  kAddress = 3,
  kUnknown = 254
};
// Port kinds of a network printer.
enum class NetworkPortKind { kWsd = 13, kTcpIp = 5, kTcpKey = 9, kUnc = 4, kHostPort = 8, kPrintServer = 6 };

// The tests that need the machine are asked only when their turn comes: whether the Standard
// TCP/IP port key of the port exists, and whether the port name is a host the machine can
// probe.
LocalPortKind ClassifyLocalPort(std::string_view port, const std::function<bool()>& tcp_key_exists,
                                const std::function<bool()>& probe_succeeds);
NetworkPortKind ClassifyNetworkPort(std::string_view port, const std::function<bool()>& tcp_key_exists);

// A port name with a backslash is never a registry key name (it would name other keys).
bool IsPlainKeyName(std::string_view name);

// The standard text of a security identifier: "S-1-", the authority ("0x" and six bytes in
// hexadecimal when either of its first two bytes is set, else the last four as a decimal
// number), then "-N" for every sub-authority.
std::string SidText(std::uint8_t revision, const std::uint8_t (&authority)[6],
                    const std::vector<std::uint32_t>& sub_authorities);
// Bytes the SID text needs, terminator included: 28 + 12 per sub-authority.
inline std::size_t SidTextSize(std::size_t sub_authorities) { return 28 + 12 * sub_authorities; }

// Copies `text` into a buffer of `size` bytes: at most size - 1 characters and a terminator.
void CopyText(char* buffer, std::size_t size, std::string_view text);
// Whether `text` holds `part` byte for byte (object identifiers, port names; names are
// compared folded, mfpquery/names.h).
inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The C library's text-to-integer rule: leading blanks, a sign, digits; 0 when no number.
int TextToInt(const char* text);

}  // namespace mfpq
