// Local servers: a class whose server program is started from LocalServer32, shared by the
// clients of a logon, called through proxies built from its type information, gone after
// its idle time; failures of the server and of its start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "com_registry.h"
#include "libs/calc.h"
#include "mfptest/root.h"
#include "plat/com.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/ole2.h"
#include "win/winreg.h"

namespace {

namespace fs = std::filesystem;
constexpr const char16_t* kServer = u"C:\\Program Files\\Calc\\comserver.exe";

std::u16string Text(REFGUID g) {
  OLECHAR b[39];
  StringFromGUID2(g, b, 39);
  return b;
}
bool Alive(LONG pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }
bool WaitGone(LONG pid, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (Alive(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

ICalc* Create(HRESULT* hr = nullptr) {
  ICalc* c = nullptr;
  const HRESULT r = CoCreateInstance(CLSID_Calc, nullptr, CLSCTX_LOCAL_SERVER, IID_ICalc, reinterpret_cast<void**>(&c));
  if (hr) *hr = r;
  return c;
}

// The server program installed into the root, its class and type library registered.
class ComServer : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");
    const fs::path dir = Host("drive_c/Program Files/Calc");
    fs::create_directories(dir);
    fs::copy_file(mfptest::BuildDir() / "bin" / "comserver", dir / "comserver.exe");
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(kServer, &lib), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib, kServer, nullptr), S_OK);
    lib->Release();
    Serve(u"idle=400");
  }
  void TearDown() override {
    CoUninitialize();
    TestRoot::TearDown();
  }
  static void Serve(const std::u16string& args) {
    SetClassesRootText(u"CLSID\\" + Text(CLSID_Calc) + u"\\LocalServer32",
                       u"\"" + std::u16string(kServer) + u"\" " + args);
  }
};

LONG PidOf(ICalc* c) {
  LONG pid = 0;
  EXPECT_EQ(c->ProcessId(&pid), S_OK);
  return pid;
}

MFPTEST_CHILD(com_client_pid) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ICalc* c = Create();
  if (!c) return 1;
  LONG pid = 0;
  c->ProcessId(&pid);
  std::printf("pid=%d\n", pid);
  std::fflush(stdout);
  if (!args.empty() && args[0] == "vanish") _exit(0);  // no Release: the connection's end frees it
  c->Release();
  CoUninitialize();
  return 0;
}

LONG ChildPid(const std::string& output) {
  const auto at = output.find("pid=");
  return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 4);
}

TEST_F(ComServer, ClientsShareOneServerWhoseCallsAgreeByTableAndByDispid) {
  HRESULT hr;
  ICalc* calc = Create(&hr);
  ASSERT_EQ(hr, S_OK);
  const LONG server = PidOf(calc);
  EXPECT_NE(server, static_cast<LONG>(::getpid()));
  // Another client of the logon reaches the same process.
  const auto child = mfptest::RunChild("com_client_pid");
  EXPECT_EQ(child.exit_code, 0) << child.output;
  EXPECT_EQ(ChildPid(child.output), server);

  // By the table and by DISPID: the same answer.
  LONG sum = 0;
  ASSERT_EQ(calc->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  VARIANT args[2];
  args[1].vt = VT_I4, args[1].lVal = 40;  // the last argument first
  args[0].vt = VT_I4, args[0].lVal = 2;
  DISPPARAMS p{args, nullptr, 2, 0};
  VARIANT r;
  VariantInit(&r);
  ASSERT_EQ(calc->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &p, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, sum);
  LPOLESTR name = const_cast<LPOLESTR>(u"Add");
  DISPID id = 0;
  EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);

  // Narrow text packed into a BSTR comes back with its odd byte length.
  BSTR odd = SysAllocStringByteLen("ftmt\0", 5);
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(calc->Echo(odd, &copy), S_OK);
  ASSERT_EQ(copy.vt, VT_BSTR);
  EXPECT_EQ(SysStringByteLen(copy.bstrVal), 5u);
  EXPECT_EQ(std::memcmp(copy.bstrVal, "ftmt", 5), 0);
  VariantClear(&copy);
  VARIANT in[2];
  in[1].vt = VT_BSTR, in[1].bstrVal = odd;
  in[0].vt = VT_BYREF | VT_VARIANT, in[0].pvarVal = &copy;
  DISPPARAMS pe{in, nullptr, 2, 0};
  ASSERT_EQ(calc->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &pe, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(SysStringByteLen(copy.bstrVal), 5u);
  VariantClear(&copy);
  SysFreeString(odd);

  // Doubles both ways, an in-out value, the method's own failure, an interface that comes back.
  double value = 1.5;
  EXPECT_EQ(calc->Scale(3.0, &value), S_OK);
  EXPECT_EQ(value, 4.5);
  EXPECT_EQ(calc->Fail(static_cast<LONG>(E_ACCESSDENIED)), E_ACCESSDENIED);
  EXPECT_EQ(calc->Fail(S_FALSE), S_FALSE);
  IDispatch* self = nullptr;
  ASSERT_EQ(calc->Self(&self), S_OK);
  ASSERT_NE(self, nullptr);
  ICalc* again = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_ICalc, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again, calc);  // one proxy per object and interface
  again->Release();
  IUnknown* u1 = nullptr;
  IUnknown* u2 = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1)), S_OK);
  ASSERT_EQ(calc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2)), S_OK);
  EXPECT_EQ(u1, u2);  // one identity
  u1->Release();
  u2->Release();
  self->Release();

  // Released and made again within the idle time: the same server.
  calc->Release();
  calc = Create();
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(PidOf(calc), server);
  calc->Release();
  // Idle: the server ends by itself.
  EXPECT_TRUE(WaitGone(server, 5000));
}

TEST_F(ComServer, AClientsReferencesDieWithItsConnection) {
  const auto child = mfptest::RunChild("com_client_pid", {"vanish"});
  const LONG server = ChildPid(child.output);
  ASSERT_GT(server, 0) << child.output;
  EXPECT_TRUE(WaitGone(server, 5000));
}

TEST_F(ComServer, AServerKilledDuringACallFailsItAndEveryLaterCall) {
  ICalc* calc = Create();
  ASSERT_NE(calc, nullptr);
  const LONG server = PidOf(calc);
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(static_cast<pid_t>(server), SIGKILL);
  });
  EXPECT_EQ(calc->Wait(10000), HRESULT_FROM_WIN32(RPC_S_CALL_FAILED));
  killer.join();
  EXPECT_EQ(static_cast<DWORD>(HRESULT_FROM_WIN32(RPC_S_CALL_FAILED)), 0x800706BEu);
  LONG sum = 0;
  EXPECT_EQ(calc->Add(1, 2, &sum), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
  EXPECT_EQ(static_cast<DWORD>(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)), 0x800706BAu);
  calc->Release();
  // A new request starts a new server.
  calc = Create();
  ASSERT_NE(calc, nullptr);
  EXPECT_NE(PidOf(calc), server);
  calc->Release();
}

TEST_F(ComServer, MissingSilentOrFailingServersFailInBoundedTime) {
  struct Case {
    const char* label;
    std::u16string command;
    int start_timeout_ms;
    int max_ms;  // a program that ends early fails long before its time-out
  };
  const Case cases[] = {
      {"no such program", u"C:\\Program Files\\Calc\\absent.exe", 20000, 2000},
      {"ends without registering", u"\"" + std::u16string(kServer) + u"\" mode=exit", 20000, 10000},
      {"never registers", u"\"" + std::u16string(kServer) + u"\" mode=silent", 1500, 2900},
  };
  for (const auto& c : cases) {
    plat::com::SetServerStartTimeoutMs(c.start_timeout_ms);
    SetClassesRootText(u"CLSID\\" + Text(CLSID_Calc) + u"\\LocalServer32", c.command);
    const auto start = std::chrono::steady_clock::now();
    HRESULT hr;
    ICalc* calc = Create(&hr);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE) << c.label;
    EXPECT_EQ(calc, nullptr) << c.label;
    EXPECT_LT(ms, c.max_ms) << c.label;
  }
  plat::com::SetServerStartTimeoutMs(30000);
  CLSID unknown = CLSID_Calc;
  unknown.Data1 ^= 1;
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER, IID_ICalc, &p), REGDB_E_CLASSNOTREG);
}

// Frames sent straight to a server's socket.
int ConnectRaw(const fs::path& registration) {
  std::ifstream in(registration);
  std::string name;
  std::getline(in, name);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path + 1, name.data(), name.size());
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), len), 0) << name;
  return fd;
}
bool Dropped(int fd) {
  char b;
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const ssize_t r = ::recv(fd, &b, 1, 0);
  const bool gone = r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);  // closed, or reset
  ::close(fd);
  return gone;
}

TEST_F(ComServer, ABadMessageDropsOnlyItsConnection) {
  ICalc* calc = Create();
  ASSERT_NE(calc, nullptr);
  const fs::path reg = root() / "run" / "com" / "TESTER" / plat::ToUtf8(Text(CLSID_Calc));
  ASSERT_TRUE(fs::exists(reg));
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
  };
  // A greeting frame: length, kind 1, protocol 1, the logon's name as counted UTF-16.
  auto hello = [](const char16_t* user) {
    const std::u16string u(user);
    const std::uint32_t n = static_cast<std::uint32_t>(u.size() * 2);
    const std::uint32_t len = 1 + 4 + 4 + n;
    std::vector<std::uint8_t> f(4 + len);
    std::memcpy(f.data(), &len, 4);
    f[4] = 1;
    f[5] = 1;
    std::memcpy(f.data() + 9, &n, 4);
    std::memcpy(f.data() + 13, u.data(), n);
    return f;
  };
  const Case cases[] = {
      {"a frame larger than any message", {0xFF, 0xFF, 0xFF, 0x7F, 1}},
      {"an empty frame", {0, 0, 0, 0}},
      {"not a greeting", {3, 0, 0, 0, 9, 9, 9}},
      {"another logon", hello(u"mallory")},
  };
  for (const auto& c : cases) {
    const int fd = ConnectRaw(reg);
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    EXPECT_TRUE(Dropped(fd)) << c.label;
  }
  // After a good greeting, a call whose text claims more bytes than the frame holds.
  const int fd = ConnectRaw(reg);
  auto h = hello(u"tester");
  ASSERT_EQ(::send(fd, h.data(), h.size(), MSG_NOSIGNAL), static_cast<ssize_t>(h.size()));
  char ack[9];
  ASSERT_EQ(::recv(fd, ack, 9, MSG_WAITALL), 9);
  std::vector<std::uint8_t> call = {0, 0, 0, 0, 2};  // GetClass with a cut class id
  call.insert(call.end(), 7, 0xAB);
  call[0] = static_cast<std::uint8_t>(call.size() - 4);
  ASSERT_EQ(::send(fd, call.data(), call.size(), MSG_NOSIGNAL), static_cast<ssize_t>(call.size()));
  EXPECT_TRUE(Dropped(fd));
  // The server still serves its client.
  LONG sum = 0;
  EXPECT_EQ(calc->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  calc->Release();
}

}  // namespace
