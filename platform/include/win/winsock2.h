// The sockets calls the system makes besides plain datagram traffic: start-up and clean-up,
// socket handles, the computer's host name and its lookup, the interface and address lists,
// socket options for time-outs, and the numeric text of an address.
//
// Sockets are the host's; the address records are the host's (`sockaddr`, `sockaddr_in`,
// `sockaddr_in6`, with the host's AF_INET6 number). Every answer comes from the network
// namespace the process runs in: the host name is the computer name, and looking it up gives
// the addresses of the interfaces that are up there (loopback ones last). Names other than the
// computer name and "localhost", and numeric addresses, are not looked up.
//
// Failures set the thread's last error (WSAGetLastError): WSANOTINITIALISED before
// WSAStartup, WSAEFAULT for a buffer too small, WSAENOTSOCK for a handle these calls did not
// make, WSAHOST_NOT_FOUND for a name not known here, WSAEACCES for a raw socket the process may
// not have (it needs the network privilege of the namespace it runs in).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "windef.h"

using SOCKET = UINT_PTR;
#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<UINT_PTR>(0)))
#define SOCKET_ERROR (-1)

#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAENOTSOCK 10038
#define WSAENOPROTOOPT 10042
#define WSAEAFNOSUPPORT 10047
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEOPNOTSUPP 10045
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;

// Versions 1.0 to 2.2; more than one WSAStartup needs as many WSACleanup calls.
WINBASEAPI int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
WINBASEAPI int WSACleanup();
WINBASEAPI int WSAGetLastError();

WINBASEAPI SOCKET WSASocketW(int af, int type, int protocol, void* lpProtocolInfo, unsigned int g, DWORD dwFlags);
WINBASEAPI int closesocket(SOCKET s);

// Socket options of the handles WSASocketW made: SO_RCVTIMEO and SO_SNDTIMEO at SOL_SOCKET,
// each a DWORD of milliseconds (0: no time-out). Other options give WSAENOPROTOOPT, a value
// shorter than a DWORD WSAEFAULT. (An overload of the host's call, which keeps its own.)
__attribute__((visibility("default"))) int setsockopt(SOCKET s, int level, int optname, const char* optval,
                                                      int optlen);

// The computer name, with its terminator; WSAEFAULT when `namelen` characters do not hold it.
WINBASEAPI int GetHostNameW(PWSTR name, int namelen);

#define AI_PASSIVE 0x1
#define AI_CANONNAME 0x2
#define AI_NUMERICHOST 0x4

struct ADDRINFOW {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  PWSTR ai_canonname;
  sockaddr* ai_addr;
  ADDRINFOW* ai_next;
};
using PADDRINFOW = ADDRINFOW*;

// Returns 0 and a list freed with FreeAddrInfoW, or the error (also the last error).
WINBASEAPI int GetAddrInfoW(PCWSTR pNodeName, PCWSTR pServiceName, const ADDRINFOW* pHints, PADDRINFOW* ppResult);
WINBASEAPI void FreeAddrInfoW(PADDRINFOW pAddrInfo);

// Interface list (IPv4 sockets): one INTERFACE_INFO per IPv4 address of an interface that is up.
#define SIO_GET_INTERFACE_LIST 0x4004747Fu
// Address list of the socket's family on the interfaces that are up, and its sorting in order
// of preference (global, then site and unique-local, then link-local, then loopback; equal
// ones keep their order).
#define SIO_ADDRESS_LIST_QUERY 0x48000016u
#define SIO_ADDRESS_LIST_SORT 0xC8000019u

#define IFF_UP 0x1
#define IFF_BROADCAST 0x2
#define IFF_LOOPBACK 0x4
#define IFF_POINTTOPOINT 0x8
#define IFF_MULTICAST 0x10

union sockaddr_gen {
  sockaddr Address;
  sockaddr_in AddressIn;
  unsigned char AddressIn6[24];
};
static_assert(sizeof(sockaddr_gen) == 24);

struct INTERFACE_INFO {
  ULONG iiFlags;
  sockaddr_gen iiAddress;
  sockaddr_gen iiBroadcastAddress;
  sockaddr_gen iiNetmask;
};
static_assert(sizeof(INTERFACE_INFO) == 76);

struct SOCKET_ADDRESS {
  sockaddr* lpSockaddr;
  INT iSockaddrLength;
};
struct SOCKET_ADDRESS_LIST {
  INT iAddressCount;
  SOCKET_ADDRESS Address[1];
};

// Overlapped operation is not offered: `lpOverlapped` and the routine must be null. The result
// bytes go to `*lpcbBytesReturned`; a short buffer gives WSAEFAULT with the size needed there.
WINBASEAPI int WSAIoctl(SOCKET s, DWORD dwIoControlCode, void* lpvInBuffer, DWORD cbInBuffer, void* lpvOutBuffer,
                        DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, void* lpOverlapped, void* lpCompletionRoutine);

// "a.b.c.d[:port]", or "addr[%scope]" and "[addr%scope]:port" for IPv6. `*lpdwAddressStringLength`
// is the buffer's size in characters and becomes the length with the terminator.
WINBASEAPI int WSAAddressToStringA(sockaddr* lpsaAddress, DWORD dwAddressLength, void* lpProtocolInfo,
                                   LPSTR lpszAddressString, LPDWORD lpdwAddressStringLength);
