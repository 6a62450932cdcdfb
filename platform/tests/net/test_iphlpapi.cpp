// The built-in IP helper found by name, as callers find it: the interface list and the adapter
// addresses of a private network the test makes (its loopback and a bridge of its own).

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mfpdevice/netlab.h"
#include "mfptest/root.h"
#include "plat/unicode.h"
#include "win/iphlpapi.h"
#include "win/libloaderapi.h"
#include "win/winerror.h"

namespace {

using GetInterfaceInfoFn = DWORD (*)(PIP_INTERFACE_INFO, ULONG*);
using GetAdaptersAddressesFn = ULONG (*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, ULONG*);

class IpHelper : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    mfpdevice::EnterPrivateNetwork();
    module_ = LoadLibraryW(u"Iphlpapi.dll");
    ASSERT_NE(module_, nullptr);
    interfaces_ = reinterpret_cast<GetInterfaceInfoFn>(GetProcAddress(module_, "GetInterfaceInfo"));
    addresses_ = reinterpret_cast<GetAdaptersAddressesFn>(GetProcAddress(module_, "GetAdaptersAddresses"));
    ASSERT_NE(interfaces_, nullptr);
    ASSERT_NE(addresses_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    TestRoot::TearDown();
  }
  // A bridge of the test's own network with the addresses given, up.
  static void AddBridge(const std::string& name, const std::vector<std::string>& cidrs) {
    mfpdevice::RunOrThrow({"ip", "link", "add", name, "type", "bridge"});
    for (const std::string& c : cidrs) {
      std::vector<std::string> argv = {"ip", "addr", "add", c, "dev", name};
      if (c.find(':') != std::string::npos) argv.push_back("nodad");
      mfpdevice::RunOrThrow(argv);
    }
    mfpdevice::RunOrThrow({"ip", "link", "set", name, "up"});
  }
  // The adapter table, asked as callers ask: the size first, then the records.
  std::vector<BYTE> Adapters(ULONG family, ULONG flags, ULONG* result) {
    ULONG size = 0;
    *result = addresses_(family, flags, nullptr, nullptr, &size);
    if (*result != ERROR_BUFFER_OVERFLOW) return {};
    std::vector<BYTE> buffer(size);
    ULONG small = size - 1;
    EXPECT_EQ(addresses_(family, flags, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()), &small),
              static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(small, size);
    *result = addresses_(family, flags, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()), &size);
    return buffer;
  }
  // The interface's index as the host's tools report it ("7: brx: ...").
  static unsigned Index(const std::string& name) {
    std::string out;
    if (mfpdevice::RunProgram({"ip", "-o", "link", "show", name}, &out) != 0) return 0;
    return static_cast<unsigned>(std::stoul(out));
  }
  static std::string Text(const SOCKET_ADDRESS& a) {
    char text[64] = {};
    const auto* s6 = reinterpret_cast<const sockaddr_in6*>(a.lpSockaddr);
    if (a.lpSockaddr->sa_family == AF_INET6) {
      inet_ntop(AF_INET6, &s6->sin6_addr, text, sizeof text);
      return std::string(text) + "%" + std::to_string(s6->sin6_scope_id);
    }
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a.lpSockaddr)->sin_addr, text, sizeof text);
    return text;
  }

  HMODULE module_ = nullptr;
  GetInterfaceInfoFn interfaces_ = nullptr;
  GetAdaptersAddressesFn addresses_ = nullptr;
};

TEST_F(IpHelper, TheLoopbackAloneIsNoInterfaceButAnIPv6Adapter) {
  ULONG size = 264;
  std::vector<BYTE> buffer(size);
  EXPECT_EQ(interfaces_(reinterpret_cast<PIP_INTERFACE_INFO>(buffer.data()), &size), static_cast<DWORD>(ERROR_NO_DATA));
  ULONG result = 0;
  auto table = Adapters(AF_INET6, 0, &result);
  ASSERT_EQ(result, static_cast<ULONG>(NO_ERROR));
  const auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(table.data());
  EXPECT_EQ(a->Next, nullptr);
  EXPECT_EQ(a->IfType, static_cast<DWORD>(IF_TYPE_SOFTWARE_LOOPBACK));
  EXPECT_EQ(plat::ToUtf8(a->FriendlyName), "lo");
  ASSERT_NE(a->FirstUnicastAddress, nullptr);
  EXPECT_EQ(Text(a->FirstUnicastAddress->Address), "::1%0");
  EXPECT_EQ(a->FirstUnicastAddress->Next, nullptr);
  // The other platform's IPv6 number is no family here.
  EXPECT_EQ(addresses_(23, 0, nullptr, nullptr, &size), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(IpHelper, BothTablesNameTheSameAdapterAndItsLinkLocalScope) {
  AddBridge("brx", {"192.0.2.50/24", "fe80::5/64", "fd00:9::5/64"});
  AddBridge("bry", {"fd00:8::5/64"});  // IPv6 only: not in the interface list
  const unsigned index = Index("brx");
  ASSERT_NE(index, 0u);

  // The interface list: a record too short for it says the size it needs.
  ULONG size = 8;
  std::vector<BYTE> small(size);
  ASSERT_EQ(interfaces_(reinterpret_cast<PIP_INTERFACE_INFO>(small.data()), &size),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, offsetof(IP_INTERFACE_INFO, Adapter) + sizeof(IP_ADAPTER_INDEX_MAP));
  std::vector<BYTE> buffer(size);
  auto* info = reinterpret_cast<PIP_INTERFACE_INFO>(buffer.data());
  ASSERT_EQ(interfaces_(info, &size), static_cast<DWORD>(NO_ERROR));
  ASSERT_EQ(info->NumAdapters, 1);
  EXPECT_EQ(info->Adapter[0].Index, index);
  const std::string name = plat::ToUtf8(info->Adapter[0].Name);
  ASSERT_EQ(name.rfind("\\DEVICE\\TCPIP_{", 0), 0u) << name;
  const std::string id = name.substr(name.find('{'));
  EXPECT_EQ(id.size(), 38u);
  EXPECT_EQ(id.back(), '}');

  ULONG result = 0;
  auto table = Adapters(AF_INET6, GAA_FLAG_SKIP_MULTICAST, &result);
  ASSERT_EQ(result, static_cast<ULONG>(NO_ERROR));
  std::vector<std::string> names, brx;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(table.data()); a; a = a->Next) {
    names.push_back(plat::ToUtf8(a->FriendlyName));
    EXPECT_EQ(a->FirstMulticastAddress, nullptr);
    if (a->AdapterName != id) continue;
    EXPECT_EQ(a->IfIndex, index);
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) brx.push_back(Text(u->Address));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"lo", "brx", "bry"}));  // in index order
  // The kernel may add a link-local address of its own; every link-local one has the scope.
  const std::string scope = "%" + std::to_string(index);
  EXPECT_NE(std::find(brx.begin(), brx.end(), "fe80::5" + scope), brx.end());
  EXPECT_NE(std::find(brx.begin(), brx.end(), "fd00:9::5%0"), brx.end());
  for (const std::string& a : brx) {
    if (a.rfind("fe80:", 0) == 0) {
      EXPECT_EQ(a.substr(a.find('%')), scope) << a;
    }
  }

  // Asked again, the identifiers are the same; IPv4 lists the bridge's IPv4 address only.
  table = Adapters(AF_INET, 0, &result);
  ASSERT_EQ(result, static_cast<ULONG>(NO_ERROR));
  const auto* v4 = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(table.data());
  while (v4 && std::string(v4->AdapterName) != id) v4 = v4->Next;
  ASSERT_NE(v4, nullptr);
  ASSERT_NE(v4->FirstUnicastAddress, nullptr);
  EXPECT_EQ(Text(v4->FirstUnicastAddress->Address), "192.0.2.50");
  EXPECT_EQ(v4->FirstUnicastAddress->Next, nullptr);
}

}  // namespace
