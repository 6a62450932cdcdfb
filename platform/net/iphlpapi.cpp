// The IP helper's adapter tables over getifaddrs and the namespace's IPv6 multicast list
// (win/iphlpapi.h). Both calls lay their records out in the caller's buffer: a first pass
// measures, a second writes.
#include "win/iphlpapi.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plat/unicode.h"
#include "win/winerror.h"

namespace {

// Tested by value against the ifa_flags word that ReadAdapters copies into each Adapter.
constexpr unsigned kHostUp = 0x1, kHostLoopback = 0x8;  // linux/if.h

// One network interface, gathered from its link-level entry and its address entries. Everything is
// copied by value, so the record stays valid after the getifaddrs list is freed.
struct Adapter {
  std::string name;
  unsigned index = 0;
  unsigned flags = 0;
  std::vector<sockaddr_in> v4;
  std::vector<sockaddr_in6> v6;
  std::vector<sockaddr_in6> multicast6;
  BYTE mac[MAX_ADAPTER_ADDRESS_LENGTH] = {};
  DWORD mac_length = 0;
};

// The namespace's IPv6 group memberships: "index name group users flags timer" per line.
void AddMulticast(std::map<unsigned, Adapter>& adapters) {
  // If the file cannot be opened, the loop ends at once and the adapters simply have no multicast
  // groups.
  std::ifstream in("/proc/net/igmp6");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    unsigned index = 0;
    std::string name, group;
    // A group is 32 hex digits without colons, two for each of the 16 address bytes. Short or odd
    // lines are passed over.
    if (!(fields >> index >> name >> group) || group.size() != 32) continue;
    auto it = adapters.find(index);
    // A group on an interface that getifaddrs did not report has no adapter to hang on, so it is
    // dropped.
    if (it == adapters.end()) continue;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    bool hex = true;
    for (int i = 0; i < 16 && hex; ++i) {
      const std::string byte = group.substr(i * 2, 2);
      char* end = nullptr;
      // Takes two digits at a time: "ff02..." gives 0xFF, then 0x02. The end pointer shows whether
      // both digits were used; "0g" stops after one, which ends the loop and drops the line.
      a.sin6_addr.s6_addr[i] = static_cast<uint8_t>(std::strtoul(byte.c_str(), &end, 16));
      hex = end == byte.c_str() + 2;
    }
    if (!hex) continue;  // a line of another shape is no group
    // Interface- and link-local groups belong to their interface.
    if ((a.sin6_addr.s6_addr[1] & 0x0F) <= 2) a.sin6_scope_id = index;
    it->second.multicast6.push_back(a);
  }
}

// Builds the adapters in two passes over one getifaddrs list, then adds the multicast groups. The
// map is keyed by interface index, so callers see adapters in index order. A failing getifaddrs
// gives an empty map, which both callers report as ERROR_NO_DATA.
std::map<unsigned, Adapter> ReadAdapters() {
  std::map<unsigned, Adapter> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  // Every interface has a link-level entry, which carries its index and hardware address.
  std::map<std::string, unsigned> indexes;
  // This pass must finish before the next: address entries name their interface but carry no
  // index, so they need the name table filled here.
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
    if (ll->sll_ifindex <= 0) continue;
    const auto index = static_cast<unsigned>(ll->sll_ifindex);
    indexes[i->ifa_name] = index;
    Adapter& a = adapters[index];
    a.name = i->ifa_name;
    a.index = index;
    a.flags = i->ifa_flags;
    // Bounds the copy by the size of `mac`; a longer hardware address keeps just its leading
    // bytes.
    a.mac_length = std::min<DWORD>(ll->sll_halen, MAX_ADAPTER_ADDRESS_LENGTH);
    std::memcpy(a.mac, ll->sll_addr, a.mac_length);
  }
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An address whose interface name had no link-level entry cannot be tied to an index and is
    // skipped.
    auto it = indexes.find(i->ifa_name);
    if (!i->ifa_addr || it == indexes.end()) continue;
    Adapter& a = adapters[it->second];
    if (i->ifa_addr->sa_family == AF_INET) a.v4.push_back(*reinterpret_cast<const sockaddr_in*>(i->ifa_addr));
    if (i->ifa_addr->sa_family == AF_INET6) a.v6.push_back(*reinterpret_cast<const sockaddr_in6*>(i->ifa_addr));
  }
  freeifaddrs(list);
  AddMulticast(adapters);
  return adapters;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" from the interface name: the same name always
// gives the same identifier.
std::string Identifier(const std::string& name) {
  // Two 64-bit hashes over the same bytes give the 128 bits needed. They differ in their starting
  // value and in the `k` added to each byte. Nothing random or stored goes in, which keeps the
  // identifier stable across calls and processes.
  std::uint64_t h[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
  for (int k = 0; k < 2; ++k)
    for (unsigned char c : name) h[k] = (h[k] ^ (c + k)) * 0x100000001b3ull;
  unsigned char b[16];
  // Shifting out the bytes, lowest first, makes the text independent of the machine's byte order.
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<unsigned char>(h[0] >> (8 * i));
    b[8 + i] = static_cast<unsigned char>(h[1] >> (8 * i));
  }
  // The text is 38 characters, 39 with its NUL, so it fits.
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

// Space in the caller's buffer, 8-byte aligned; with no base it only counts.
class Arena {
 public:
  explicit Arena(BYTE* base) : base_(base) {}
  // Advances `used_` with or without a base, so the same sequence of calls yields the same offsets
  // when measuring and when writing. The result is null when measuring, and callers must test it
  // before storing anything.
  template <typename T>
  T* Take(std::size_t bytes = sizeof(T)) {
    T* p = base_ ? reinterpret_cast<T*>(base_ + used_) : nullptr;
    // Rounds up to a multiple of 8: 39 bytes take 40, and 40 stay 40. The next block therefore
    // starts aligned, provided the base itself is.
    used_ += (bytes + 7) & ~std::size_t{7};
    if (p) std::memset(p, 0, bytes);
    return p;
  }
  std::size_t used() const { return used_; }

 private:
  BYTE* base_;
  std::size_t used_ = 0;
};

// The extra character is the terminator, which Take has already zeroed.
WCHAR* WideText(Arena& arena, const std::string& text) {
  const std::u16string w = plat::FromUtf8(text);
  WCHAR* p = arena.Take<WCHAR>((w.size() + 1) * sizeof(WCHAR));
  if (p) std::copy(w.begin(), w.end(), p);
  return p;
}

// Appends one address record to the list at `first`. Both blocks are taken before the null test,
// because the measuring pass has to count them too.
template <typename Record, typename Address>
void Link(Arena& arena, Record** first, const Address& address) {
  Record* r = arena.template Take<Record>();
  auto* a = arena.template Take<Address>();
  if (!r) return;
  *a = address;
  r->Length = sizeof(Record);
  r->Address.lpSockaddr = reinterpret_cast<sockaddr*>(a);
  r->Address.iSockaddrLength = sizeof(Address);
  // `at` is the link to fill: the list head when the list is empty, otherwise the last record's
  // Next. Records thus keep the order of the source vector.
  Record** at = first;
  while (*at) at = &(*at)->Next;
  *at = r;
}

// Runs once to measure and once to write, and both runs must make the same Take calls in the same
// order. Any new field that needs space has to be taken before the null test on `r`, or the
// measured size will be too small for the second run.
void LayOut(Arena& arena, const std::vector<const Adapter*>& adapters, ULONG family, ULONG flags) {
  IP_ADAPTER_ADDRESSES* previous = nullptr;
  for (const Adapter* a : adapters) {
    auto* r = arena.Take<IP_ADAPTER_ADDRESSES>();
    const std::string id = Identifier(a->name);
    char* name = arena.Take<char>(id.size() + 1);
    WCHAR* suffix = WideText(arena, "");
    WCHAR* description = WideText(arena, a->name);
    WCHAR* friendly = WideText(arena, a->name);
    IP_ADAPTER_UNICAST_ADDRESS* unicast = nullptr;
    IP_ADAPTER_MULTICAST_ADDRESS* multicast = nullptr;
    if (!(flags & GAA_FLAG_SKIP_UNICAST)) {
      // AF_UNSPEC passes both family tests, so IPv4 addresses come first and IPv6 ones follow in
      // the same list.
      if (family != AF_INET6)
        for (const sockaddr_in& s : a->v4) Link(arena, &unicast, s);
      if (family != AF_INET)
        for (const sockaddr_in6& s : a->v6) Link(arena, &unicast, s);
    }
    if (!(flags & GAA_FLAG_SKIP_MULTICAST) && family != AF_INET)
      for (const sockaddr_in6& s : a->multicast6) Link(arena, &multicast, s);
    // The measuring pass stops here for this adapter; from this point on there is memory to write
    // to.
    if (!r) continue;
    std::memcpy(name, id.c_str(), id.size() + 1);
    r->Length = sizeof *r;
    r->IfIndex = a->index;
    r->AdapterName = name;
    r->FirstUnicastAddress = unicast;
    r->FirstMulticastAddress = multicast;
    r->DnsSuffix = suffix;
    r->Description = description;
    r->FriendlyName = friendly;
    // Copies the whole array; bytes past the hardware address length are zero from Adapter's
    // initialiser.
    std::memcpy(r->PhysicalAddress, a->mac, sizeof r->PhysicalAddress);
    r->PhysicalAddressLength = a->mac_length;
    r->IfType = (a->flags & kHostLoopback) ? IF_TYPE_SOFTWARE_LOOPBACK : IF_TYPE_ETHERNET_CSMACD;
    r->OperStatus = (a->flags & kHostUp) ? IfOperStatusUp : IfOperStatusDown;
    r->Ipv6IfIndex = a->v6.empty() ? 0 : a->index;
    // The last record's Next stays null from Take's zeroing, which ends the list.
    if (previous) previous->Next = r;
    previous = r;
  }
}

}  // namespace

// Lists the interfaces that have an IPv4 address, leaving out loopback. `chosen` points into
// `adapters`, so that map must live until the table is filled.
DWORD GetInterfaceInfo(PIP_INTERFACE_INFO pIfTable, ULONG* dwOutBufLen) {
  if (!dwOutBufLen) return ERROR_INVALID_PARAMETER;
  std::vector<const Adapter*> chosen;
  const auto adapters = ReadAdapters();
  for (const auto& [index, a] : adapters)
    if (!a.v4.empty() && !(a.flags & kHostLoopback)) chosen.push_back(&a);
  if (chosen.empty()) return ERROR_NO_DATA;
  // The table is a header with a trailing array, so the size is the array's offset plus one entry
  // per chosen adapter.
  const ULONG size =
      static_cast<ULONG>(offsetof(IP_INTERFACE_INFO, Adapter) + chosen.size() * sizeof(IP_ADAPTER_INDEX_MAP));
  if (!pIfTable || *dwOutBufLen < size) {
    *dwOutBufLen = size;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::memset(pIfTable, 0, size);
  pIfTable->NumAdapters = static_cast<LONG>(chosen.size());
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    IP_ADAPTER_INDEX_MAP& m = pIfTable->Adapter[i];
    m.Index = chosen[i]->index;
    const std::u16string name = plat::FromUtf8("\\DEVICE\\TCPIP_" + Identifier(chosen[i]->name));
    // Copies at most MAX_ADAPTER_NAME - 1 characters, so the zeroed table leaves a terminator.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), MAX_ADAPTER_NAME - 1), m.Name);
  }
  return NO_ERROR;
}

// Unlike GetInterfaceInfo, this keeps loopback. An adapter is chosen for having an address of the
// wanted family; the skip flags affect what is laid out, not which adapters appear.
ULONG GetAdaptersAddresses(ULONG Family, ULONG Flags, PVOID, PIP_ADAPTER_ADDRESSES AdapterAddresses,
                           ULONG* SizePointer) {
  if (!SizePointer || (Family != AF_UNSPEC && Family != AF_INET && Family != AF_INET6)) return ERROR_INVALID_PARAMETER;
  std::vector<const Adapter*> chosen;
  const auto adapters = ReadAdapters();
  for (const auto& [index, a] : adapters)
    if ((Family != AF_INET6 && !a.v4.empty()) || (Family != AF_INET && !a.v6.empty())) chosen.push_back(&a);
  if (chosen.empty()) return ERROR_NO_DATA;
  // Finds the exact size without touching the caller's buffer, so a null or short buffer gets the
  // needed size back.
  Arena measure(nullptr);
  LayOut(measure, chosen, Family, Flags);
  const auto size = static_cast<ULONG>(measure.used());
  if (!AdapterAddresses || *SizePointer < size) {
    *SizePointer = size;
    return ERROR_BUFFER_OVERFLOW;
  }
  Arena arena(reinterpret_cast<BYTE*>(AdapterAddresses));
  LayOut(arena, chosen, Family, Flags);
  return NO_ERROR;
}
