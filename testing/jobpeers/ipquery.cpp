// The IP-address library the printer and fax drivers load by the name their model data gives:
// GetIPAddress fills a 260-byte ANSI buffer with the computer's first IPv4 address that is not
// a loopback address, read from the machine's interfaces, or "127.0.0.1" when it has none,
// and returns 1.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "win/windef.h"

namespace {
constexpr std::size_t kAddressBufferSize = 260;
}

PLAT_EXPORT int GetIPAddress(char* buffer) {
  if (!buffer) return 0;
  std::memset(buffer, 0, kAddressBufferSize);
  std::strcpy(buffer, "127.0.0.1");
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 1;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP))
      continue;
    const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if ((ntohl(a->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text)) {
      std::memset(buffer, 0, kAddressBufferSize);
      std::memcpy(buffer, text, std::strlen(text));
      break;
    }
  }
  ::freeifaddrs(list);
  return 1;
}
