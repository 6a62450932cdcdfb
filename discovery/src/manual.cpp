/*
 * Turns the Manual Selection form into either a refusal or an address text, and adds a device to
 * the list. CheckManualSelection stops at the first rule that fails, so one message is reported at
 * a time. AddManualDevice is a separate step that takes plain texts: it does not repeat the form's
 * checks, and tests only for room and for duplicates. No state is kept here; the list passed in is
 * the one thing changed.
 */
#include "manual.h"

#include <cctype>
#include <cstdio>

#include "address_text.h"

namespace disc {
namespace {

ManualOutcome Refuse(int text, int focus, bool emptied) { return {ManualMessage{text, focus, emptied}, {}}; }

// Comparison form of an IPv6 text. 39 characters is eight groups of four digits and seven colons,
// so a text of that length is taken as already full; a shorter one that cannot be expanded gives
// an empty string.
std::string FullLower(const std::string& text) {
  std::string full = text.size() < 39 ? ExpandIPv6Text(text.c_str()).value_or(std::string()) : text;
  for (char& c : full) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return full;
}

}  // namespace

ManualOutcome CheckManualSelection(const ManualForm& f) {
  if (f.name.find_first_not_of(' ') == std::string::npos) return Refuse(51, kIdcName, true);
  if (f.name.size() > 32) return Refuse(52, kIdcName, false);
  if (f.location.size() > 64) return Refuse(53, kIdcLocation, false);
  ManualOutcome ok;
  // IPX is judged when no IP protocol is offered, even with both edits empty, or when something
  // was typed in either IPX edit. The block returns, so an IPX entry wins over whatever the IP
  // controls hold.
  const bool ipx_entry =
      (!f.ip_available && !f.ipv6_available) || (f.ipx_available && (!f.ipx_network.empty() || !f.ipx_node.empty()));
  if (ipx_entry) {
    if (f.ipx_network.size() != 8) return Refuse(88, kIdcIpxNetwork, true);
    if (f.ipx_network.find(' ') != std::string::npos) return Refuse(90, kIdcIpxNetwork, true);
    // The length is already known to be 8, so this match means the whole network number is zero.
    // The node test below works the same way with 12.
    if (f.ipx_network.find("00000000") != std::string::npos) return Refuse(92, kIdcIpxNetwork, true);
    if (f.ipx_node.size() != 12) return Refuse(89, kIdcIpxNode, true);
    if (f.ipx_node.find(' ') != std::string::npos) return Refuse(91, kIdcIpxNode, true);
    if (f.ipx_node.find("000000000000") != std::string::npos) return Refuse(93, kIdcIpxNode, true);
    ok.address = f.ipx_network + ":" + f.ipx_node;
    return ok;
  }
  if (!f.ip_available) return ok;
  if (f.ipv4_mode) {
    const auto& a = f.ipv4;
    if (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) return Refuse(54, kIdcIpv4, false);
    if (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255) return Refuse(119, kIdcIpv4, false);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    ok.address = buf;
  } else if (f.ipv6_mode && f.ipv6_available) {
    if (!IsValidIPv6Text(f.ipv6.c_str())) return Refuse(133, kIdcIpv6, true);
    // Without a digit other than 0 the text is the all-zero address, such as "::" or "0::0".
    if (f.ipv6.find_first_of("123456789abcdefABCDEF") == std::string::npos) return Refuse(137, kIdcIpv6, true);
    ok.address = f.ipv6;
  }
  return ok;
}

int AddManualDevice(DeviceList& list, const std::string& name, const std::string& address,
                    const std::string& location) {
  if (list.rows().size() >= kMaxListedRows) return 47;
  std::string shown = address;
  if (IsIPv6Text(address)) {
    const std::string typed = FullLower(address);
    for (const ListedDevice& row : list.rows()) {
      if (!IsIPv6Text(row.address)) continue;
      const std::string listed = FullLower(row.address);
      // Both lengths are tested because two failed expansions are both empty and would otherwise
      // count as equal.
      if (typed.size() == 39 && listed.size() == 39 && typed == listed) return 60;
    }
    if (const auto compressed = CompressIPv6Text(typed.c_str())) shown = *compressed;
  } else {
    for (const ListedDevice& row : list.rows())
      if (row.address == address) return 60;
  }
  ListedDevice row;
  row.name = name;
  row.address = shown;
  row.location = location;
  list.AppendManual(row);
  return 0;
}

}  // namespace disc
