// The sockets calls: the host name and its lookup, the interface and address lists of the
// network namespace the process runs in, address texts, and the refusals.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mfpdevice/netlab.h"
#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "win/winsock2.h"

namespace {

// Drives the sockets calls against a machine state that each test arranges first: a computer name,
// a hosts file, or a private network entered before addresses are read. The fixture brackets each
// test with WSAStartup and WSACleanup, so the calls in between run in a started library. The
// static helpers make the call, check it and turn the resulting address structures into text,
// which lets the tests compare plain strings. Since the text form is itself the work of
// WSAAddressToStringA, a fault there shows up in many tests at once.
class Winsock : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    WSADATA data;
    // The version asked for, 2.0, must come back unchanged in wVersion.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
  }
  void TearDown() override {
    // Clean-up must still succeed here, so a test that calls WSACleanup itself has to start up
    // again before it ends.
    EXPECT_EQ(WSACleanup(), 0);
    TestRoot::TearDown();
  }

  static std::string Text(const sockaddr* sa) {
    char buf[80];
    DWORD len = sizeof buf;
    const DWORD cb = sa->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (WSAAddressToStringA(const_cast<sockaddr*>(sa), cb, nullptr, buf, &len) != 0) return "?";
    return buf;
  }
  // The computer name looked up in one family.
  static std::vector<std::string> Lookup(const char16_t* name, int family) {
    ADDRINFOW hints{};
    hints.ai_family = family;
    PADDRINFOW result = nullptr;
    std::vector<std::string> out;
    // A failed lookup gives an empty list, so tests expect {} for an unknown name. It returns
    // before the free because there is no result list to release.
    if (GetAddrInfoW(name, nullptr, &hints, &result) != 0) return out;
    for (ADDRINFOW* a = result; a; a = a->ai_next) out.push_back(Text(a->ai_addr));
    FreeAddrInfoW(result);
    return out;
  }
  static std::vector<std::string> HostAddresses(int family) {
    WCHAR name[260];
    // The lookup uses the name the library itself reports, so these tests hold whatever the
    // machine is called.
    EXPECT_EQ(GetHostNameW(name, 260), 0);
    return Lookup(name, family);
  }
  struct Interface {
    std::string address, mask, broadcast;
    ULONG flags;
  };
  static std::vector<Interface> Interfaces() {
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    INTERFACE_INFO info[20];
    DWORD got = 0;
    EXPECT_EQ(WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, info, sizeof info, &got, nullptr, nullptr), 0);
    closesocket(s);
    std::vector<Interface> out;
    // The call reports bytes, not records, hence the division; info has room for 20 interfaces.
    // The broadcast address is read only where IFF_BROADCAST is set and is left empty otherwise.
    for (DWORD i = 0; i < got / sizeof(INTERFACE_INFO); ++i)
      out.push_back({Text(&info[i].iiAddress.Address), Text(&info[i].iiNetmask.Address),
                     info[i].iiFlags & IFF_BROADCAST ? Text(&info[i].iiBroadcastAddress.Address) : "",
                     info[i].iiFlags});
    return out;
  }
  // The IPv6 address list, sorted, as the discovery dialog asks for it.
  static std::vector<std::string> SortedIPv6() {
    const SOCKET s = WSASocketW(AF_INET6, SOCK_STREAM, 0, nullptr, 0, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    std::vector<char> buf(65535);
    DWORD got = 0;
    EXPECT_EQ(WSAIoctl(s, SIO_ADDRESS_LIST_QUERY, nullptr, 0, buf.data(), 65535, &got, nullptr, nullptr), 0);
    // The same buffer is input and output, so the sort has to work in place. The socket is closed
    // before the list is read, so the entries must not depend on it.
    EXPECT_EQ(WSAIoctl(s, SIO_ADDRESS_LIST_SORT, buf.data(), 65535, buf.data(), 65535, &got, nullptr, nullptr), 0);
    closesocket(s);
    std::vector<std::string> out;
    const auto* list = reinterpret_cast<const SOCKET_ADDRESS_LIST*>(buf.data());
    for (int i = 0; i < list->iAddressCount; ++i) out.push_back(Text(list->Address[i].lpSockaddr));
    return out;
  }
};

TEST_F(Winsock, HostNameIsTheComputerName) {
  plat::SetMachineSetting("ComputerName", u"Disc-WS1");
  // "Disc-WS1" has 8 characters and needs a ninth for the terminator. A size of 9 therefore just
  // fits, and 8 must fail instead of cutting the name short.
  WCHAR name[9];
  ASSERT_EQ(GetHostNameW(name, 9), 0);
  EXPECT_EQ(std::u16string(name), u"Disc-WS1");
  EXPECT_EQ(GetHostNameW(name, 8), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

// A private network with its loopback alone: the computer name gives 127.0.0.1 only.
TEST_F(Winsock, LoopbackOnlyNetwork) {
  mfpdevice::EnterPrivateNetwork();
  EXPECT_EQ(HostAddresses(AF_INET), std::vector<std::string>{"127.0.0.1"});
  const std::vector<Interface> ifs = Interfaces();
  ASSERT_EQ(ifs.size(), 1u);
  EXPECT_EQ(ifs[0].address, "127.0.0.1");
  EXPECT_EQ(ifs[0].mask, "255.0.0.0");
  // Masking with the two flags lets the interface carry others without failing the test.
  EXPECT_EQ(ifs[0].flags & (IFF_UP | IFF_LOOPBACK), static_cast<ULONG>(IFF_UP | IFF_LOOPBACK));
  EXPECT_EQ(SortedIPv6(), std::vector<std::string>{"::1"});
}

// The bridge lab: the workstation's bridge address comes first, with its mask, and the
// unique local IPv6 address sorts before link-local and loopback ones.
TEST_F(Winsock, LabNetwork) {
  // The private network is entered first, so that the lab is built inside it and not on the host's
  // own network.
  mfpdevice::EnterPrivateNetwork();
  mfpdevice::Lab lab;
  const std::vector<std::string> v4 = HostAddresses(AF_INET);
  ASSERT_EQ(v4.size(), 2u);
  EXPECT_EQ(v4.front(), "192.0.2.1");
  EXPECT_EQ(v4.back(), "127.0.0.1");
  const std::vector<Interface> ifs = Interfaces();
  const auto br = std::find_if(ifs.begin(), ifs.end(), [](const Interface& i) { return i.address == "192.0.2.1"; });
  ASSERT_NE(br, ifs.end());
  EXPECT_EQ(br->mask, "255.255.255.0");
  EXPECT_EQ(br->broadcast, "192.0.2.255");
  EXPECT_EQ(br->flags & IFF_LOOPBACK, 0u);
  const std::vector<std::string> v6 = SortedIPv6();
  // A lower bound, with only the first and last entries checked, leaves room for link-local
  // addresses between them.
  ASSERT_GE(v6.size(), 2u);
  EXPECT_EQ(v6.front(), "fd00:77::1");
  EXPECT_EQ(v6.back(), "::1");
  const std::vector<std::string> both = HostAddresses(AF_UNSPEC);
  EXPECT_NE(std::find(both.begin(), both.end(), "fd00:77::1"), both.end());
}

TEST_F(Winsock, LookupOfOtherNames) {
  EXPECT_EQ(Lookup(u"localhost", AF_INET), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(Lookup(u"localhost", AF_INET6), std::vector<std::string>{"::1"});
  EXPECT_EQ(Lookup(u"192.0.2.17", AF_UNSPEC), std::vector<std::string>{"192.0.2.17"});
  EXPECT_EQ(Lookup(u"fe80::1", AF_INET), std::vector<std::string>{});  // not of the family asked
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  PADDRINFOW result = nullptr;
  EXPECT_EQ(GetAddrInfoW(u"printer.example", nullptr, &hints, &result), WSAHOST_NOT_FOUND);
  EXPECT_EQ(result, nullptr);
  // A numeric service becomes the port of the result, while a service name such as "http" is
  // refused below.
  ASSERT_EQ(GetAddrInfoW(u"192.0.2.17", u"161", &hints, &result), 0);
  EXPECT_EQ(Text(result->ai_addr), "192.0.2.17:161");
  FreeAddrInfoW(result);
  EXPECT_EQ(GetAddrInfoW(u"192.0.2.17", u"http", &hints, &result), WSAEINVAL);
}

TEST_F(Winsock, NamesFromTheHostsFile) {
  std::filesystem::create_directories(Host("drive_c/Windows/System32/drivers/etc"));
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the first lookup reads it. The lines mix CRLF and LF endings, tabs and spaces, a
  // trailing comment, a commented-out entry and an address without a name.
  std::ofstream(Host("drive_c/Windows/System32/drivers/etc/hosts"))
      << "# the machine's names\r\n127.0.0.1 localhost\r\n"
      << "10.1.2.3\tprintserver  PRINTSERVER.example # the office's\r\n"
      << "fd00::5 printserver\n#10.9.9.9 commented\n10.1.2.4\n";
  // Host names match without regard to case, and each name on a line counts.
  EXPECT_EQ(Lookup(u"PrintServer", AF_INET), std::vector<std::string>{"10.1.2.3"});
  EXPECT_EQ(Lookup(u"printserver.EXAMPLE", AF_INET), std::vector<std::string>{"10.1.2.3"});
  EXPECT_EQ(Lookup(u"printserver", AF_INET6), std::vector<std::string>{"fd00::5"});
  // The name stands on two lines, one per family; with no family asked for, both addresses come
  // back.
  EXPECT_EQ(Lookup(u"printserver", AF_UNSPEC), (std::vector<std::string>{"10.1.2.3", "fd00::5"}));
  EXPECT_EQ(Lookup(u"commented", AF_INET), std::vector<std::string>{});
  EXPECT_EQ(Lookup(u"10.1.2.4", AF_INET), std::vector<std::string>{"10.1.2.4"});
  // A name must match whole: "print" is just the start of "printserver".
  EXPECT_EQ(Lookup(u"print", AF_INET), std::vector<std::string>{});
}

TEST_F(Winsock, AddressTexts) {
  sockaddr_in6 s{};
  s.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::1", &s.sin6_addr);
  s.sin6_scope_id = 4;
  EXPECT_EQ(Text(reinterpret_cast<sockaddr*>(&s)), "fe80::1%4");
  s.sin6_port = htons(161);
  // With a port, brackets keep the address's own colons apart from the one before the port.
  EXPECT_EQ(Text(reinterpret_cast<sockaddr*>(&s)), "[fe80::1%4]:161");
  char small[4];
  DWORD len = sizeof small;
  EXPECT_EQ(WSAAddressToStringA(reinterpret_cast<sockaddr*>(&s), sizeof s, nullptr, small, &len), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  // The length goes in as the room available and comes back as the room needed: "[fe80::1%4]:161"
  // is 15 characters, plus the terminator.
  EXPECT_EQ(len, 16u);
}

// Sorting takes any list: global, unique local, link-local, loopback; equal ones keep order.
TEST_F(Winsock, SortOrdersByPreference) {
  // 2001:db8::2 stands before 2001:db8::1 on purpose: a sort by numeric value would swap them,
  // while one that keeps equal ranks in order does not.
  const char* given[] = {"::1", "fe80::1", "2001:db8::2", "fd00::1", "2001:db8::1"};
  std::vector<sockaddr_in6> addrs(5);
  // SOCKET_ADDRESS_LIST already holds one entry, so this has room for six. The entries point into
  // addrs, which must stay alive and unmoved until the sort calls are done.
  std::vector<char> buf(sizeof(SOCKET_ADDRESS_LIST) + 5 * sizeof(SOCKET_ADDRESS));
  auto* list = reinterpret_cast<SOCKET_ADDRESS_LIST*>(buf.data());
  list->iAddressCount = 5;
  for (int i = 0; i < 5; ++i) {
    addrs[i].sin6_family = AF_INET6;
    inet_pton(AF_INET6, given[i], &addrs[i].sin6_addr);
    list->Address[i] = {reinterpret_cast<sockaddr*>(&addrs[i]), sizeof(sockaddr_in6)};
  }
  const SOCKET s = WSASocketW(AF_INET6, SOCK_STREAM, 0, nullptr, 0, 0);
  std::vector<char> out(1024);
  DWORD got = 0;
  ASSERT_EQ(WSAIoctl(s, SIO_ADDRESS_LIST_SORT, buf.data(), static_cast<DWORD>(buf.size()), out.data(), 1024, &got,
                     nullptr, nullptr),
            0);
  const auto* sorted = reinterpret_cast<const SOCKET_ADDRESS_LIST*>(out.data());
  std::vector<std::string> texts;
  for (int i = 0; i < sorted->iAddressCount; ++i) texts.push_back(Text(sorted->Address[i].lpSockaddr));
  EXPECT_EQ(texts, (std::vector<std::string>{"2001:db8::2", "2001:db8::1", "fd00::1", "fe80::1", "::1"}));
  // A buffer too small: WSAEFAULT and the size needed.
  ASSERT_EQ(WSAIoctl(s, SIO_ADDRESS_LIST_SORT, buf.data(), static_cast<DWORD>(buf.size()), out.data(), 16, &got,
                     nullptr, nullptr),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  // The size covers the list header, five entries and the five addresses stored with them. The
  // subtraction removes the entry already counted in the list type. With 8-byte pointers that is 8
  // + 80 + 140 = 228 bytes.
  EXPECT_EQ(got, sizeof(SOCKET_ADDRESS_LIST) - sizeof(SOCKET_ADDRESS) + 5 * sizeof(SOCKET_ADDRESS) +
                     5 * sizeof(sockaddr_in6));
  closesocket(s);
}

// A raw ICMP socket needs the network privilege: refused with WSAEACCES to a user without it,
// given inside the test's own network namespace, where its time-outs are set in milliseconds.
TEST_F(Winsock, RawIcmpSocketAndItsTimeOuts) {
  // This check must come before the private network is entered, because the privilege is held
  // inside it. Root is skipped, as it may hold the privilege already.
  if (getuid() != 0) {
    EXPECT_EQ(WSASocketW(AF_INET, SOCK_RAW, IPPROTO_ICMP, nullptr, 0, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEACCES);
  }
  mfpdevice::EnterPrivateNetwork();
  const SOCKET s = WSASocketW(AF_INET, SOCK_RAW, IPPROTO_ICMP, nullptr, 0, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  const DWORD receive = 1000, send = 2500;
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receive), sizeof receive), 0);
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&send), sizeof send), 0);
  // The time-outs are read back as seconds and microseconds to prove the conversion: 2500 ms must
  // become 2 s and 500000 µs.
  timeval tv{};
  socklen_t len = sizeof tv;
  ASSERT_EQ(getsockopt(static_cast<int>(s), SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
  EXPECT_EQ(tv.tv_sec, 1);
  EXPECT_EQ(tv.tv_usec, 0);
  ASSERT_EQ(getsockopt(static_cast<int>(s), SOL_SOCKET, SO_SNDTIMEO, &tv, &len), 0);
  EXPECT_EQ(tv.tv_sec, 2);
  EXPECT_EQ(tv.tv_usec, 500000);
  // Other options, short values and foreign handles are refused.
  const DWORD one = 1;
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof one), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  // Two bytes are fewer than the DWORD a time-out needs, so the value is refused instead of being
  // read past its stated length.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&one), 2), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receive), sizeof receive),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

// A handle these calls did not make is refused and left open; nothing works before start-up.
TEST_F(Winsock, RefusesForeignHandlesAndCallsBeforeStartUp) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(closesocket(static_cast<SOCKET>(fd)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  // F_GETFD gives -1 on a closed descriptor, so getting the flag back proves that the refused
  // close left it alone.
  EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);  // still open
  close(fd);
  const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);  // closed once only
  // The output pointers are null as well, yet the error expected is the one for the handle: a
  // closed socket is reported ahead of bad buffers.
  EXPECT_EQ(WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

  // This undoes the start-up made in SetUp, after which the calls must fail with
  // WSANOTINITIALISED.
  ASSERT_EQ(WSACleanup(), 0);
  WCHAR name[64];
  EXPECT_EQ(GetHostNameW(name, 64), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0), INVALID_SOCKET);
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);  // for TearDown's clean-up
}

}  // namespace
