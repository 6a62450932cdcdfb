// The server as its clients see it: started by the object model from its registration, called
// through proxies by the table of methods and by DISPID, and ended five seconds after its last
// object went (on the machine's fixed clock, advanced by the test); a client that dies with an
// object counts as its release.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <mfpdevice/processes.h>

#include "mfptest/libraries.h"
#include "plat/codepage.h"
#include "plat/filestream.h"
#include "plat/testing/clock.h"
#include "server_fixture.h"
#include "win/oleauto.h"
#include "win/sysinfoapi.h"

namespace {

using svrtest::Text;
namespace fs = std::filesystem;

class Server : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");
    svrtest::InstallServer(*this, root());
    ASSERT_EQ(svrtest::RunProgram(u"/RegServer"), 0);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    for (int pid : ServerPids()) ::kill(pid, SIGKILL);
    TestRoot::TearDown();
  }
  // The processes running this root's server program.
  std::vector<int> ServerPids() const {
    return mfpdevice::ProcessesRunning(Host("drive_c/Program Files/mfpquery/mfpquerysvr.exe"));
  }
  int OnlyServer() const {
    const auto pids = ServerPids();
    return pids.size() == 1 ? pids[0] : -static_cast<int>(pids.size());
  }
  bool GoneWithin(int pid, int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (::kill(pid, 0) == 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  static mfpsvr::ISnmpCalls* Create() {
    CLSID clsid{};
    if (CLSIDFromProgID(u"mfpquery.SnmpCalls", &clsid) != S_OK) return nullptr;
    mfpsvr::ISnmpCalls* calls = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, mfpsvr::IID_ISnmpCalls, reinterpret_cast<void**>(&calls));
    return calls;
  }
};

MFPTEST_CHILD(svr_client_vanishes) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CLSID clsid{};
  CLSIDFromProgID(u"mfpquery.SnmpCalls", &clsid);
  IDispatch* d = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d))))
    return 1;
  std::FILE* ready = std::fopen(args.at(0).c_str(), "w");
  if (ready) std::fclose(ready);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // killed with its object
}

MFPTEST_CHILD(svr_second_client) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CLSID clsid{};
  CLSIDFromProgID(u"mfpquery.SnmpCalls", &clsid);
  mfpsvr::ISnmpCalls* calls = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, mfpsvr::IID_ISnmpCalls,
                              reinterpret_cast<void**>(&calls))))
    return 1;
  if (args.size() > 1)
    if (std::FILE* created = std::fopen(args[1].c_str(), "w")) std::fclose(created);
  const auto pids = mfpdevice::ProcessesRunning(args.at(0));
  std::printf("servers=%zu pid=%d\n", pids.size(), pids.empty() ? 0 : pids[0]);
  calls->Release();
  CoUninitialize();
  return 0;
}

TEST_F(Server, MethodsByTheTableAndByDispidAgree) {
  mfpsvr::ISnmpCalls* calls = Create();
  ASSERT_NE(calls, nullptr);
  EXPECT_GT(OnlyServer(), 0);
  // A local printer on a port no rule takes: found; no bit: not found.
  Text printer("p"), port("LPT1:"), server("");
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(calls->GetMFPAddrAndValidate(printer, 0, port, server, 0x40, &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 1);
  ASSERT_EQ(calls->GetMFPAddrAndValidate(printer, 0, port, server, 0, &v), S_OK);
  EXPECT_EQ(v.lVal, 0);
  // The answer text is four narrow bytes.
  ASSERT_EQ(calls->PrintScanFaxBoardCheck(printer, 0, port, server, 0, &v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(SysStringByteLen(v.bstrVal), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.bstrVal), 4), "ftmt");
  VariantClear(&v);
  // Untouched through the server: the [out] value does not travel, the client sees VT_EMPTY.
  v.vt = VT_I4;
  v.lVal = 77;
  EXPECT_EQ(calls->RetrieveMFPModel(0, port, server, 0, &v), S_FALSE);
  EXPECT_EQ(v.vt, VT_EMPTY);

  // DISPIDs 1 to 8 by name, and a call by Invoke.
  const char16_t* names[] = {
      u"PrintScanFaxBoardCheck", u"GetMFPAddrAndValidate",       u"LocalDiscoveryforFax",     u"InvokeABV",
      u"RetrieveMFPModel",       u"UserAccountEnforcementCheck", u"DeptCodeEnforcementCheck", u"DeptCodeValidation"};
  for (int i = 0; i < 8; ++i) {
    LPOLESTR name = const_cast<LPOLESTR>(names[i]);
    DISPID id = 0;
    ASSERT_EQ(calls->GetIDsOfNames(IID_NULL, &name, 1, 0x409, &id), S_OK) << i;
    EXPECT_EQ(id, i + 1);
  }
  VARIANT args[6];
  for (auto& a : args) VariantInit(&a);
  VARIANT answer;
  VariantInit(&answer);
  // Arguments last first: the out VARIANT by reference, attributes, server, port, family, code.
  args[0].vt = VT_VARIANT | VT_BYREF;
  args[0].pvarVal = &answer;
  args[1].vt = VT_I4;
  args[1].lVal = 0;  // no bit: not found
  args[2].vt = VT_BSTR;
  args[2].bstrVal = server;
  args[3].vt = VT_BSTR;
  args[3].bstrVal = port;
  args[4].vt = VT_I4;
  args[4].lVal = 0;
  args[5].vt = VT_BSTR;
  Text code("12345");
  args[5].bstrVal = code;
  DISPPARAMS params{args, nullptr, 6, 0};
  ASSERT_EQ(calls->Invoke(8, IID_NULL, 0x409, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(answer.vt, VT_I4);
  EXPECT_EQ(answer.lVal, -1);

  // The error-information question, asked across the processes.
  ISupportErrorInfo* info = nullptr;
  ASSERT_EQ(calls->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(mfpsvr::IID_ISnmpCalls), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  info->Release();
  calls->Release();
}

// On the machine's fixed clock: the server's monitor and its closing sleep wait on it, so each
// test advances to the millisecond that matters.
class ServerOnVirtualTime : public Server {
 protected:
  static constexpr std::uint64_t kTick = 9'000'000;
  void SetUp() override {
    Server::SetUp();
    plat::SetFixedClock(SYSTEMTIME{2025, 5, 0, 20, 9, 0, 0, 0}, kTick);
    plat::SetFixedClockWaits(true);
  }
  void TearDown() override {
    Server::TearDown();
    plat::ClearFixedClock();
  }
  // Waits until the machine's next pending end (the monitor's wait, the closing sleep) is `ms`
  // from now.
  static bool PendingIn(std::uint64_t ms) { return plat::WaitForFixedClockPending(GetTickCount64() + ms); }
  // The server's end after its closing sleep, and its exit code (only for a server this
  // process started).
  static std::optional<DWORD> EndOf(int pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (auto code = plat::EndedChildExitCode(pid)) return code;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }
};

TEST_F(ServerOnVirtualTime, EndsFiveIdleSecondsAfterTheLastObjectAndNotBefore) {
  mfpsvr::ISnmpCalls* calls = Create();
  ASSERT_NE(calls, nullptr);
  const int pid = OnlyServer();
  ASSERT_GT(pid, 0);
  calls->Release();
  ASSERT_TRUE(PendingIn(5000));
  plat::AdvanceFixedClock(4999);
  calls = Create();  // within the five seconds: the same process serves it
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(OnlyServer(), pid);
  calls->Release();
  // Five idle seconds from this release; then the class object is revoked and a second passes.
  ASSERT_TRUE(PendingIn(5000));
  plat::AdvanceFixedClock(4999);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(OnlyServer(), pid);
  EXPECT_EQ(plat::FixedClockPendingEnd(), GetTickCount64() + 1);
  plat::AdvanceFixedClock(1);
  ASSERT_TRUE(PendingIn(1000));
  plat::AdvanceFixedClock(999);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(OnlyServer(), pid);
  EXPECT_EQ(plat::EndedChildExitCode(pid), std::nullopt);
  plat::AdvanceFixedClock(1);
  EXPECT_EQ(EndOf(pid), std::optional<DWORD>(0));
}

TEST_F(ServerOnVirtualTime, AServerLockHoldsTheProcess) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"mfpquery.SnmpCalls", &clsid), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(
      CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
      S_OK);
  const int pid = OnlyServer();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  mfpsvr::ISnmpCalls* calls = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, mfpsvr::IID_ISnmpCalls, reinterpret_cast<void**>(&calls)), S_OK);
  calls->Release();
  // Locked: the object's release does not end it, however long it stays idle.
  plat::AdvanceFixedClock(60'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(OnlyServer(), pid);
  EXPECT_EQ(plat::FixedClockPendingEnd(), UINT64_MAX);  // the monitor waits without limit
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  ASSERT_TRUE(PendingIn(5000));
  plat::AdvanceFixedClock(5000);
  ASSERT_TRUE(PendingIn(1000));
  plat::AdvanceFixedClock(1000);
  EXPECT_EQ(EndOf(pid), std::optional<DWORD>(0));
}

TEST_F(ServerOnVirtualTime, AClientKilledWithAnObjectEndsItFiveSecondsLater) {
  const std::string ready = Host("client-ready").string();
  mfptest::Child client("svr_client_vanishes", {ready});
  ASSERT_TRUE(mfptest::WaitForFile(ready));
  const int pid = OnlyServer();
  ASSERT_GT(pid, 0);
  plat::AdvanceFixedClock(30'000);  // the object is alive: nothing ends
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(OnlyServer(), pid);
  client.Kill();
  ASSERT_TRUE(PendingIn(5000));
  plat::AdvanceFixedClock(4999);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(OnlyServer(), pid);
  plat::AdvanceFixedClock(1);
  ASSERT_TRUE(PendingIn(1000));
  plat::AdvanceFixedClock(1000);
  EXPECT_TRUE(GoneWithin(pid, 10000));  // the killed client started it: its exit code is not ours
}

// A second client of the logon reaches the process that serves the first, and its request
// waits while a call of the first client runs (the viewer stand-in waiting for "ABVGO").
TEST_F(ServerOnVirtualTime, TwoClientsShareOneProcessAndItsCallsOneAtATime) {
  mfptest::InstallLibrary("abvstand3", u"C:\\Program Files\\mfpquery", u"abviewer.dll");
  plat::WriteWholeFile(u"C:\\ABV.MODE", "wait");
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"ABVGO");
  ASSERT_NE(go, nullptr);
  mfpsvr::ISnmpCalls* calls = Create();
  ASSERT_NE(calls, nullptr);
  const int pid = OnlyServer();
  ASSERT_GT(pid, 0);
  std::atomic<bool> returned{false};
  std::atomic<HRESULT> answer{E_FAIL};
  std::thread first([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    mfpsvr::ISnmpCalls* mine = Create();
    if (mine) {
      answer = mine->InvokeABV(Text("dev"), 5, Text("C:\\Users\\tester\\r.txt"), 1, 0, 0);
      mine->Release();
    }
    returned = true;
    CoUninitialize();
  });
  const bool open = mfptest::WaitForFile(Host("drive_c/Users/tester/r.txt"));  // the viewer is open
  EXPECT_TRUE(open);
  const std::string exe = Host("drive_c/Program Files/mfpquery/mfpquerysvr.exe").string();
  const fs::path created = Host("second-created");
  mfptest::Child second("svr_second_client", {exe, created.string()});
  if (open) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(returned.load());
    EXPECT_FALSE(fs::exists(created)) << "the second client's request did not wait for the call";
  }
  SetEvent(go);
  first.join();
  EXPECT_EQ(answer.load(), S_OK);
  const auto ended = second.Wait(20000);
  EXPECT_EQ(ended.exit_code, 0) << ended.output;
  EXPECT_NE(ended.output.find("servers=1 pid=" + std::to_string(pid)), std::string::npos) << ended.output;
  CloseHandle(go);
  calls->Release();
}

// The viewer library from the server's folder before the system directory, never from the
// current directory; its entries in their order, with their arguments as the stand-ins log them.
TEST_F(Server, ViewerEntriesInTheirOrderFromTheServersFolder) {
  const std::u16string folder = u"C:\\Program Files\\mfpquery";
  const std::u16string log = u"C:\\ABV.LOG";
  const std::string result = "C:\\Users\\tester\\r.txt";
  mfpsvr::ISnmpCalls* calls = Create();
  ASSERT_NE(calls, nullptr);
  auto invoke = [&](const std::string& name, LONG maximum, const std::string& file, LONG parent = -2) {
    plat::WriteWholeFile(log, "");
    return calls->InvokeABV(Text(name), maximum, Text(file), 1, 0, parent);
  };
  // None installed anywhere the server looks: the current directory does not count.
  mfptest::InstallLibrary("abvstand3", u"C:\\Users\\tester", u"abviewer.dll");
  EXPECT_EQ(invoke("dev", 5, result), S_FALSE);
  // The system directory's plain viewer, then the server folder's full one before it.
  mfptest::InstallLibrary("abvstand1", u"C:\\Windows\\System32", u"abviewer.dll");
  EXPECT_EQ(invoke("dev", 5, result), S_OK);
  EXPECT_EQ(plat::ReadWholeFile(log).value_or(""), "Plain dev 5 " + result + "\n");
  mfptest::InstallLibrary("abvstand3", folder, u"abviewer.dll");
  EXPECT_EQ(invoke("dev", 5, result), S_OK);
  EXPECT_EQ(plat::ReadWholeFile(log).value_or(""), "Success dev 5 " + result + " 1 0 -2\n");  // sign-extended
  EXPECT_EQ(plat::ReadWholeFile(plat::FromAnsi(result)).value_or(""), "destination\n");
  // Answers of the contract: any non-zero one (-1 too) is S_OK, 0 is S_FALSE.
  EXPECT_EQ(invoke("dev", 401, result), S_OK);                     // -1
  EXPECT_EQ(invoke("dev", 5, "C:\\no such folder\\r.txt"), S_OK);  // 1 at once
  HANDLE open = CreateMutexW(nullptr, TRUE, u"KORVATHABVmutex");   // a viewer open elsewhere
  EXPECT_EQ(invoke("dev", 5, result), S_OK);
  ReleaseMutex(open);
  CloseHandle(open);
  plat::WriteWholeFile(u"C:\\ABV.MODE", "0");
  EXPECT_EQ(invoke("dev", 5, result), S_FALSE);
  // A library without any entry.
  calls->Release();
  calls = nullptr;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mfptest::InstallLibrary("abvstand0", folder, u"abviewer.dll");
  calls = Create();
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(invoke("dev", 5, result), S_FALSE);
  EXPECT_EQ(plat::ReadWholeFile(log).value_or(""), "");
  calls->Release();
}

// The viewer rows that need no person, against the viewer the build ships: each answer is
// non-zero, so each call is S_OK, and no window opens.
TEST_F(Server, TheShippedViewerAnswersTheRowsThatNeedNoPerson) {
  mfptest::InstallLibrary("abviewer", u"C:\\Program Files\\mfpquery", u"abviewer.dll");
  for (const char* lib : {"ablang", "abmanager", "contactdb"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
  mfpsvr::ISnmpCalls* calls = Create();
  ASSERT_NE(calls, nullptr);
  const std::string result = "C:\\Users\\tester\\r.txt";
  auto invoke = [&](LONG maximum, const std::string& file) {
    return calls->InvokeABV(Text("dev"), maximum, Text(file), 1, 0, 0);
  };
  EXPECT_EQ(invoke(401, result), S_OK);                           // -1: a maximum over 400 with a name
  EXPECT_EQ(invoke(5, "C:\\no such folder\\r.txt"), S_OK);        // 1 at once: no result folder
  HANDLE open = CreateMutexW(nullptr, TRUE, u"KORVATHABVmutex");  // a viewer open elsewhere: 1
  EXPECT_EQ(invoke(5, result), S_OK);
  ReleaseMutex(open);
  CloseHandle(open);
  EXPECT_FALSE(plat::ReadWholeFile(plat::FromAnsi(result)).has_value());
  calls->Release();
}

}  // namespace
