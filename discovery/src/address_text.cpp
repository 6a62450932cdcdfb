/*
 * Parses, checks and rewrites IPv4 and IPv6 texts without keeping any state between calls. IPv4
 * texts become four octets, on which the range filter and the subnet range work. IPv6 texts stay
 * strings: ExpandIPv6Text pads them to the full form, CompressIPv6Text shortens that form again,
 * and IsValidIPv6Text checks syntax by counting the bytes a text stands for. FullIPv6Form ties
 * these together, sending a text with dots through the check and ParseIpv4 before expanding it.
 * Refused input is reported as nullopt or false.
 */
#include "address_text.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace disc {
namespace {

// The cast matters because the ctype functions are undefined for negative char values, which bytes
// above 127 can be.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDec(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Limits the text as passed in, spaces included; kFullForm limits it after trimming and is 8
// groups of 4 digits plus 7 colons.
constexpr std::size_t kMaxInput = 60;
constexpr std::size_t kFullForm = 39;

// A decimal part of an embedded IPv4 address: 1 to 3 digits, 1..255 or exactly "0".
bool DecimalPart(const std::string& g, unsigned char* out) {
  if (g.empty() || g.size() > 3) return false;
  for (char c : g)
    if (!IsDec(c)) return false;
  if (g == "0") {
    *out = 0;
    return true;
  }
  // At most three digits get here, so stoi cannot overflow. Leading zeros pass if the number is
  // not zero: "010" gives 10, while "00" gives 0 and is refused.
  const int v = std::stoi(g);
  if (v < 1 || v > 255) return false;
  *out = static_cast<unsigned char>(v);
  return true;
}

// Appends a group as two bytes, high byte first: "1f" gives 00 1f. The group must hold 1 to 4 hex
// digits, as stoul throws on an empty text and longer values would lose their upper bits.
void PushGroup(const std::string& g, std::vector<unsigned char>* bytes) {
  const unsigned long v = std::stoul(g, nullptr, 16);
  bytes->push_back(static_cast<unsigned char>(v >> 8));
  bytes->push_back(static_cast<unsigned char>(v & 0xFF));
}

}  // namespace

std::optional<Ipv4> ParseIpv4(std::string_view text) {
  Ipv4 out{};
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    int value = 0, digits = 0;
    // Reading stops after a fourth digit, which is enough to refuse the part below and keeps value
    // at 9999 or less.
    while (i < text.size() && IsDec(text[i]) && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    out[part] = static_cast<unsigned char>(value);
  }
  // Text left after the fourth octet, even a space, refuses the whole address.
  if (i != text.size()) return std::nullopt;
  return out;
}

std::string FormatIpv4(const Ipv4& a) {
  // Fits the longest result, 15 characters and the terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  return buf;
}

bool IsAddressAtLeast(const Ipv4& a, const Ipv4& from) {
  // Every octet has to pass by itself: last octets 2.1 fail against a start of 1.5, since 1 < 5,
  // although the address as a number is higher.
  for (int i = 0; i < 4; ++i)
    if (a[i] < from[i]) return false;
  return true;
}

bool IsAddressAtMost(const Ipv4& a, const Ipv4& to) {
  for (int i = 0; i < 4; ++i)
    if (a[i] > to[i]) return false;
  return true;
}

std::pair<std::string, std::string> ComputeSubnetRange(const Ipv4& mask, const Ipv4& address) {
  // Without this case the loop would give 0 to 255 for every octet.
  if (mask == Ipv4{0, 0, 0, 0}) return {"0.0.0.0", "0.0.0.0"};
  Ipv4 from{}, to{};
  for (int i = 0; i < 4; ++i) {
    int zeros = 0;
    while (zeros < 8 && !(mask[i] & (1 << zeros))) ++zeros;
    // Mask octet 240 has 4 low zero bits, so the block is 16 and address octet 77 gives 64 to 79.
    // Mask 255 gives a block of 1, the octet itself; mask 0 gives 256, so 0 to 255.
    const int block = 1 << zeros;
    const int start = address[i] / block * block;
    from[i] = static_cast<unsigned char>(start);
    to[i] = static_cast<unsigned char>(start + block - 1);
  }
  return {FormatIpv4(from), FormatIpv4(to)};
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string TrimSpaces(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::string();
  text.remove_prefix(start);
  return std::string(text.substr(0, text.find(' ')));
}

std::optional<std::string> ExpandIPv6Text(const char* text) {
  if (!text || std::strlen(text) > kMaxInput) return std::nullopt;
  const std::string s = TrimSpaces(text);
  if (s.size() > kFullForm) return std::nullopt;
  const std::size_t dc = s.find("::");
  // Searching from dc + 1 also catches ":::", whose second pair overlaps the first.
  if (dc != std::string::npos && s.find("::", dc + 1) != std::string::npos) return std::nullopt;
  // The groups on each side of "::" (or all of them without it).
  auto split = [](const std::string& part, std::vector<std::string>* groups) {
    // An empty side of "::" adds no group, so "::1" has an empty head and one tail group.
    if (part.empty()) return true;
    std::size_t pos = 0;
    while (true) {
      const std::size_t colon = part.find(':', pos);
      std::string g = part.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
      if (g.size() > 4) return false;
      for (char c : g)
        if (!IsHex(c)) return false;
      groups->push_back(std::move(g));
      if (colon == std::string::npos) return true;
      pos = colon + 1;
    }
  };
  std::vector<std::string> head, tail;
  if (dc == std::string::npos) {
    if (!split(s, &head)) return std::nullopt;
  } else if (!split(s.substr(0, dc), &head) || !split(s.substr(dc + 2), &tail)) {
    return std::nullopt;
  }
  // More than eight groups would not fit the full form.
  if (head.size() + tail.size() > 8) return std::nullopt;
  std::string out;
  auto write = [&out](const std::string& g) {
    out.append(4 - g.size(), '0');
    for (char c : g) out += Lower(c);
    out += ':';
  };
  for (const std::string& g : head) write(g);
  // Fills the gap up to eight groups: "fe80::1" has one group on each side, so six zero groups are
  // written between them.
  if (dc != std::string::npos)
    for (std::size_t n = head.size() + tail.size(); n < 8; ++n) out += "0000:";
  for (const std::string& g : tail) write(g);
  // write ends each group with a colon, so the last one is dropped.
  if (!out.empty()) out.pop_back();
  return out;
}

// Collects digits in group and turns them into bytes at the next separator: two for a hex group
// before a colon, one for a decimal part before a dot. The last group has no separator after it
// and is handled after the loop.
bool IsValidIPv6Text(const char* text) {
  if (!text || std::strlen(text) > kMaxInput) return false;
  const std::string s = TrimSpaces(text);
  if (s.empty() || s.size() > kFullForm) return false;
  std::string group;
  std::vector<unsigned char> bytes;
  int colons = 0, dots = 0;
  bool double_colon = false;
  char last_sep = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (IsHex(c)) {
      if (group.size() == 4) return false;
      group += Lower(c);
    } else if (c == ':') {
      // The IPv4 part has to come last, so no colon may follow a dot.
      if (dots > 0) return false;
      if (i > 0 && s[i - 1] == ':') {
        if (double_colon) return false;
        double_colon = true;
      } else if (!group.empty()) {
        PushGroup(group, &bytes);
        group.clear();
      }
      ++colons;
      last_sep = ':';
    } else if (c == '.') {
      unsigned char b = 0;
      if (!DecimalPart(group, &b) || ++dots > 3) return false;
      bytes.push_back(b);
      group.clear();
      last_sep = '.';
    } else {
      return false;
    }
  }
  if (!group.empty()) {
    // A text of hex digits without a separator is no address.
    if (last_sep == 0) return false;
    if (last_sep == '.') {
      unsigned char b = 0;
      if (!DecimalPart(group, &b)) return false;
      bytes.push_back(b);
    } else {
      PushGroup(group, &bytes);
    }
  }
  if (colons < 2 || colons > 7) return false;
  if (dots > 0 && dots != 3) return false;
  // Eight groups, or six groups and an IPv4 part, make 16 bytes; "::" may stand for the missing
  // ones.
  return double_colon ? bytes.size() <= 16 : bytes.size() == 16;
}

std::optional<std::string> FullIPv6Form(std::string_view text) {
  std::string s(text);
  if (s.find('.') == std::string::npos) {
    if (s.size() >= kFullForm) return s;
    return ExpandIPv6Text(s.c_str());
  }
  if (!IsValidIPv6Text(s.c_str())) return std::nullopt;
  s = TrimSpaces(s);
  const std::size_t colon = s.rfind(':');
  // The check above guarantees at least two colons, and what follows the last one is the IPv4
  // part.
  const auto v4 = ParseIpv4(std::string_view(s).substr(colon + 1));
  if (!v4) return std::nullopt;
  char groups[16];
  // Octets 192 and 168 become c0a8, 1 and 10 become 10a; ExpandIPv6Text adds the missing leading
  // zero.
  std::snprintf(groups, sizeof groups, "%x:%x", (*v4)[0] << 8 | (*v4)[1], (*v4)[2] << 8 | (*v4)[3]);
  return ExpandIPv6Text((s.substr(0, colon + 1) + groups).c_str());
}

bool IsIPv6Text(std::string_view text) {
  const std::size_t first = text.find(':');
  return first != std::string_view::npos && text.find(':', first + 1) != std::string_view::npos;
}

std::optional<std::string> CompressIPv6Text(const char* text) {
  // One character more than the full form, so a full form may have just one space around it.
  if (!text || std::strlen(text) > 40) return std::nullopt;
  const std::string s = TrimSpaces(text);
  if (s.size() != kFullForm) return std::nullopt;
  std::vector<std::string> groups;
  for (int i = 0; i < 8; ++i) {
    // Each group takes five characters with its colon, so group i starts at i * 5.
    const std::string g = s.substr(i * 5, 4);
    for (char c : g)
      if (!IsHex(c)) return std::nullopt;
    if (i < 7 && s[i * 5 + 4] != ':') return std::nullopt;
    groups.push_back(g);
  }
  auto shortened = [](const std::string& g) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(std::stoul(g, nullptr, 16)));
    return std::string(buf);
  };
  std::size_t run = 0;
  while (run < 8 && groups[run] != "0000") ++run;
  std::string out;
  if (run == 8) {
    for (std::size_t i = 0; i < 8; ++i) out += (i ? ":" : "") + shortened(groups[i]);
    return out;
  }
  // Only the first run is replaced, even if it is a single group and a longer one follows; later
  // zero groups are written as "0".
  std::size_t end = run;
  while (end < 8 && groups[end] == "0000") ++end;
  for (std::size_t i = 0; i < run; ++i) out += (i ? ":" : "") + shortened(groups[i]);
  out += "::";
  // No colon before the first group here, as "::" already ends in one. Eight zero groups leave
  // both loops empty and give just "::".
  for (std::size_t i = end; i < 8; ++i) out += (i > end ? ":" : "") + shortened(groups[i]);
  return out;
}

}  // namespace disc
