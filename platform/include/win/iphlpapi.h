// The IP helper's adapter tables, served by the built-in "IPHLPAPI.DLL" from the process's
// network namespace (getifaddrs). Adapters are the host's interfaces in index order; each has
// an identifier "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" made from its interface name, the
// same in both tables. Addresses are the host's records (`sockaddr_in`, `sockaddr_in6` with
// the host's AF_INET6 number and the interface's scope).
#pragma once

#include <cstddef>

#include "win/windef.h"
#include "win/winsock2.h"

#define MAX_ADAPTER_NAME 128

struct IP_ADAPTER_INDEX_MAP {
  ULONG Index;
  WCHAR Name[MAX_ADAPTER_NAME];  // "\DEVICE\TCPIP_" and the adapter's identifier
};
struct IP_INTERFACE_INFO {
  LONG NumAdapters;
  IP_ADAPTER_INDEX_MAP Adapter[1];
};
using PIP_INTERFACE_INFO = IP_INTERFACE_INFO*;
static_assert(sizeof(IP_ADAPTER_INDEX_MAP) == 260);

struct IP_ADAPTER_UNICAST_ADDRESS {
  ULONG Length;
  DWORD Flags;
  IP_ADAPTER_UNICAST_ADDRESS* Next;
  SOCKET_ADDRESS Address;
  INT PrefixOrigin;
  INT SuffixOrigin;
  INT DadState;
  ULONG ValidLifetime;
  ULONG PreferredLifetime;
  ULONG LeaseLifetime;
};
struct IP_ADAPTER_MULTICAST_ADDRESS {
  ULONG Length;
  DWORD Flags;
  IP_ADAPTER_MULTICAST_ADDRESS* Next;
  SOCKET_ADDRESS Address;
};

#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define IF_TYPE_ETHERNET_CSMACD 6
#define IF_TYPE_SOFTWARE_LOOPBACK 24
#define IfOperStatusUp 1
#define IfOperStatusDown 2

// The first version of the record: what the callers here read.
struct IP_ADAPTER_ADDRESSES {
  ULONG Length;
  DWORD IfIndex;
  IP_ADAPTER_ADDRESSES* Next;
  char* AdapterName;  // the identifier
  IP_ADAPTER_UNICAST_ADDRESS* FirstUnicastAddress;
  void* FirstAnycastAddress;  // none
  IP_ADAPTER_MULTICAST_ADDRESS* FirstMulticastAddress;
  void* FirstDnsServerAddress;  // none
  PWCHAR DnsSuffix;             // empty
  PWCHAR Description;           // the interface name
  PWCHAR FriendlyName;          // the interface name
  BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD PhysicalAddressLength;
  DWORD Flags;
  DWORD Mtu;  // 0: not served
  DWORD IfType;
  INT OperStatus;
  DWORD Ipv6IfIndex;
  DWORD ZoneIndices[16];
  void* FirstPrefix;  // none
};
using PIP_ADAPTER_ADDRESSES = IP_ADAPTER_ADDRESSES*;
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Next) == 8);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, PhysicalAddress) == 80);
static_assert(offsetof(IP_ADAPTER_UNICAST_ADDRESS, Address) == 16);

#define GAA_FLAG_SKIP_UNICAST 0x0001u
#define GAA_FLAG_SKIP_ANYCAST 0x0002u
#define GAA_FLAG_SKIP_MULTICAST 0x0004u
#define GAA_FLAG_SKIP_DNS_SERVER 0x0008u

// The adapters with an IPv4 address, loopback excluded. A short buffer (`*dwOutBufLen` its
// size) gives ERROR_INSUFFICIENT_BUFFER and the size needed; none gives ERROR_NO_DATA.
WINBASEAPI DWORD GetInterfaceInfo(PIP_INTERFACE_INFO pIfTable, ULONG* dwOutBufLen);
// The adapters with an address of `Family` (AF_UNSPEC, AF_INET, AF_INET6), their unicast and
// (unless skipped) multicast addresses of that family. A short buffer gives
// ERROR_BUFFER_OVERFLOW and the size needed; no adapter ERROR_NO_DATA; another family
// ERROR_INVALID_PARAMETER.
WINBASEAPI ULONG GetAdaptersAddresses(ULONG Family, ULONG Flags, PVOID Reserved, PIP_ADAPTER_ADDRESSES AdapterAddresses,
                                      ULONG* SizePointer);
