// Failing the layer's calls on purpose (plat/testing/faults.h), and files replaced whole
// (plat/filestream.h) under each such failure.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

#include "mfptest/root.h"
#include "mfptest/sweep.h"
#include "plat/filestream.h"
#include "plat/sockets.h"
#include "plat/testing/faults.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/inifile.h"
#include "win/libloaderapi.h"
#include "win/memoryapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/wininet.h"
#include "win/winreg.h"
#include "win/winsock2.h"
#include "win/winspool.h"

namespace fs = std::filesystem;
using plat::FaultCall;

namespace {

// The same folder in two notations: kDir is the path the layer's calls take, kHostDir the place
// under the test root where the file really lies. The tests act through the first and check
// through the second, so the two must be changed together.
constexpr const char16_t* kDir = u"C:\\Users\\tester\\AppData";
constexpr const char* kHostDir = "drive_c/Users/tester/AppData";

// Reads through the host's own file stream, past the layer, so neither an armed fault nor a share
// mode has a say in what a check sees. A missing file gives the same empty string as an empty one;
// tests that care ask fs::exists or compare with non-empty bytes.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Faults : public mfptest::TestRoot {
 protected:
  // Faults are disarmed before the base class cleans up. A failed ASSERT leaves the test body
  // early, and a fault still armed at that point could otherwise strike a call made during the
  // cleanup or in the next test.
  void TearDown() override {
    plat::ClearCallFaults();
    TestRoot::TearDown();
  }

 public:
  // Public, unlike TearDown, because the KindCase lambdas reach these helpers through a plain
  // Faults reference, which protected access would not allow from the derived test class.
  std::u16string In(const char16_t* name) const { return std::u16string(kDir) + u"\\" + name; }
  fs::path HostIn(const char* name) const { return Host(kHostDir) / name; }
};

// Opens with share mode 0, so the handle has to be closed before the same name is opened again.
// The default disposition empties a file that is already there.
HANDLE NewFile(const std::u16string& path, DWORD disposition = CREATE_ALWAYS) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
}

// One call of each kind; true when it succeeded, with the last error left as it failed.
struct KindCase {
  FaultCall call;
  // Has to be repeatable: the loop runs it three times, untouched, with the fault armed and once
  // more after it, so each case puts back whatever it uses up.
  std::function<bool(Faults&)> run;
};

}  // namespace

TEST_F(Faults, OffByDefaultAndCountsOnlyWhileATestAsks) {
  const std::u16string path = In(u"a.bin");
  HANDLE h = NewFile(path);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // The create above succeeded, yet it came before counting was asked for and leaves the count at
  // 0.
  EXPECT_EQ(plat::CallCount(FaultCall::FileCreate), 0u);

  plat::StartCountingCalls();
  for (int i = 0; i < 3; ++i) {
    // From the second round on the file already exists, but CREATE_ALWAYS still counts as a create
    // and not as an open. Three rounds with two writes each give the 3 creates and 6 writes
    // expected below.
    h = NewFile(path);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, "abcd", 4, &put, nullptr));
    ASSERT_TRUE(WriteFile(h, "efgh", 4, &put, nullptr));
    CloseHandle(h);
  }
  HLOCAL block = LocalAlloc(LMEM_FIXED, 16);
  LocalFree(block);
  EXPECT_EQ(plat::CallCount(FaultCall::FileCreate), 3u);
  EXPECT_EQ(plat::CallCount(FaultCall::FileWrite), 6u);
  EXPECT_EQ(plat::CallCount(FaultCall::LocalAlloc), 1u);
  EXPECT_EQ(plat::CallCount(FaultCall::GlobalAlloc), 0u);
  EXPECT_FALSE(plat::CallFaultHit());

  // Ends the counting but keeps the numbers readable: the fourth create that follows leaves
  // FileCreate at 3.
  plat::ClearCallFaults();
  h = NewFile(path);
  CloseHandle(h);
  EXPECT_EQ(plat::CallCount(FaultCall::FileCreate), 3u) << "counting ended";
}

TEST_F(Faults, TheNthCallOfTheKindFailsAndOnlyIt) {
  plat::FailNthCall(FaultCall::FileCreate, 2);
  HANDLE a = NewFile(In(u"a.bin"));
  HANDLE b = NewFile(In(u"b.bin"));
  // Taken at once, since the create of c.bin that follows may change the last error.
  const DWORD error = GetLastError();
  HANDLE c = NewFile(In(u"c.bin"));
  EXPECT_NE(a, INVALID_HANDLE_VALUE);
  EXPECT_EQ(b, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_NE(c, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(plat::CallFaultHit());
  EXPECT_FALSE(fs::exists(HostIn("b.bin"))) << "a failed create makes nothing";
  CloseHandle(a);
  CloseHandle(c);

  // An error the test names instead of the kind's own.
  plat::FailNthCall(FaultCall::FileOpen, 1, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(CreateFileW(In(u"a.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(Faults, EachKindFailsAsTheLayerWouldWithItsOwnError) {
  WSADATA wsa{};
  ASSERT_EQ(WSAStartup(0x0202, &wsa), 0);
  // Shares reading and writing so that the FileOpen case can open k.bin a second time while this
  // handle stays open for the read, write and flush cases.
  HANDLE file = CreateFileW(In(u"k.bin").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &put, nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\FaultTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&put), 4), ERROR_SUCCESS);

  CloseHandle(NewFile(In(u"m1")));
  // A datagram socket on loopback that sends to itself.
  const int udp = plat::HostSocket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(udp, 0);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in self is still 0, so the system picks a free one. getsockname then writes the
  // chosen port back into self, which makes it the address the socket sends to.
  ASSERT_EQ(::bind(udp, reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
  socklen_t self_size = sizeof self;
  ASSERT_EQ(::getsockname(udp, reinterpret_cast<sockaddr*>(&self), &self_size), 0);
  // Registry calls return their error instead of leaving it as the last error. This copies it
  // there, so the loop can check the registry kinds with GetLastError like the rest.
  const auto reg = [](LONG rc) {
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
  };
  const std::vector<KindCase> cases = {
      {FaultCall::FileCreate,
       [](Faults& t) {
         HANDLE h = NewFile(t.In(u"n.bin"));
         if (h == INVALID_HANDLE_VALUE) return false;
         CloseHandle(h);
         return true;
       }},
      {FaultCall::FileOpen,
       [](Faults& t) {
         HANDLE h = CreateFileW(t.In(u"k.bin").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
         if (h == INVALID_HANDLE_VALUE) return false;
         CloseHandle(h);
         return true;
       }},
      {FaultCall::FileRead,
       [file](Faults&) {
         char b[4];
         DWORD got = 0;
         // The setup write left the pointer at the end, so a read here may get no bytes. That is
         // still a success, which is why the count is not looked at.
         return ReadFile(file, b, 4, &got, nullptr) != FALSE;
       }},
      {FaultCall::FileWrite,
       [file](Faults&) {
         DWORD n = 0;
         return WriteFile(file, "ab", 2, &n, nullptr) != FALSE;
       }},
      {FaultCall::FileFlush, [file](Faults&) { return FlushFileBuffers(file) != FALSE; }},
      {FaultCall::FileMove,
       [](Faults& t) {
         // Moves in whichever direction is possible. The untouched run takes m1 to m2, the failing
         // run tries m2 to m1 and leaves m2 in place, and the last run then completes that move.
         const bool here = GetFileAttributesW(t.In(u"m1").c_str()) != INVALID_FILE_ATTRIBUTES;
         return MoveFileExW(t.In(here ? u"m1" : u"m2").c_str(), t.In(here ? u"m2" : u"m1").c_str(), 0) != FALSE;
       }},
      {FaultCall::FileDelete,
       [](Faults& t) {
         // A successful delete uses the file up, so each run makes it anew. The create is of
         // another kind and does not disturb the count of deletes.
         CloseHandle(NewFile(t.In(u"d.bin")));
         return DeleteFileW(t.In(u"d.bin").c_str()) != FALSE;
       }},
      {FaultCall::RegistryOpen,
       [reg](Faults&) {
         HKEY k = nullptr;
         const bool ok = reg(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\FaultTest", 0, KEY_READ, &k));
         if (ok) RegCloseKey(k);
         return ok;
       }},
      {FaultCall::RegistryCreate,
       [reg](Faults&) {
         HKEY k = nullptr;
         const bool ok = reg(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\FaultTest\\Sub", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &k, nullptr));
         if (ok) RegCloseKey(k);
         return ok;
       }},
      {FaultCall::RegistrySet,
       [reg, key](Faults&) {
         const DWORD v = 7;
         return reg(RegSetValueExW(key, u"w", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
       }},
      {FaultCall::RegistryDelete,
       [reg, key](Faults&) {
         const DWORD v = 1;
         // Puts the value back first, because deleting a value that is gone would fail without a
         // fault. Setting is a different kind from the one armed here.
         RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
         return reg(RegDeleteValueW(key, u"v"));
       }},
      {FaultCall::Spooler,
       [](Faults&) {
         DWORD needed = 0, returned = 0;
         // A query with no buffer succeeds when there are no printers and reports a short buffer
         // when there are some. Both mean the spooler answered, so both count as success.
         return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned) != FALSE ||
                GetLastError() == ERROR_INSUFFICIENT_BUFFER;
       }},
      {FaultCall::LibraryLoad,
       [](Faults&) {
         HMODULE m = LoadLibraryW(u"USERENV.DLL");
         if (m) FreeLibrary(m);
         return m != nullptr;
       }},
      {FaultCall::GlobalAlloc,
       [](Faults&) {
         HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 8);
         if (g) GlobalFree(g);
         return g != nullptr;
       }},
      {FaultCall::HeapAlloc,
       [](Faults&) {
         void* p = HeapAlloc(GetProcessHeap(), 0, 8);
         if (p) HeapFree(GetProcessHeap(), 0, p);
         return p != nullptr;
       }},
      {FaultCall::LocalAlloc,
       [](Faults&) {
         HLOCAL l = LocalAlloc(LMEM_FIXED, 8);
         if (l) LocalFree(l);
         return l != nullptr;
       }},
      {FaultCall::ThreadCreate,
       [](Faults&) {
         HANDLE t = CreateThread(
             nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
         if (!t) return false;
         WaitForSingleObject(t, INFINITE);
         CloseHandle(t);
         return true;
       }},
      {FaultCall::SocketCreate,
       [](Faults&) {
         SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
         if (s == INVALID_SOCKET) return false;
         closesocket(s);
         return true;
       }},
      {FaultCall::SocketSend,
       [udp, &self](Faults&) {
         // The host-level call reports through errno, so a reset connection is translated to its
         // Winsock code for the shared check. Another errno becomes 0. The comma expression makes
         // the whole branch yield false.
         return plat::HostSendTo(udp, "x", 1, 0, reinterpret_cast<const sockaddr*>(&self), sizeof self) == 1 ||
                (SetLastError(static_cast<DWORD>(errno == ECONNRESET ? WSAECONNRESET : 0)), false);
       }},
      {FaultCall::SocketReceive,
       [udp, &self](Faults&) {
         ::sendto(udp, "y", 1, 0, reinterpret_cast<const sockaddr*>(&self), sizeof self);
         // The datagram was queued with the plain system call, which gives the receive something
         // to take instead of waiting. A datagram left over from the SocketSend case may arrive
         // first; those are one byte long too, so the result is 1 either way.
         char b[4];
         return plat::HostReceiveFrom(udp, b, sizeof b, 0, nullptr, nullptr) == 1 ||
                (SetLastError(static_cast<DWORD>(errno == ECONNRESET ? WSAECONNRESET : 0)), false);
       }},
      {FaultCall::HttpOpen,
       [](Faults&) {
         HINTERNET i = InternetOpenA("fault-test", 0, nullptr, nullptr, 0);
         if (i) InternetCloseHandle(i);
         return i != nullptr;
       }},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(plat::FaultCallName(c.call));
    // Also drops the previous case's fault and stops counting, so the untouched run below is not
    // part of the count of 1 checked after the failure.
    plat::ClearCallFaults();
    ASSERT_TRUE(c.run(*this)) << "succeeds untouched";
    plat::FailNthCall(c.call, 1);
    // Clears the last error so that a value left by the untouched run cannot pass for the fault's.
    SetLastError(0);
    EXPECT_FALSE(c.run(*this));
    EXPECT_EQ(GetLastError(), plat::DefaultFaultError(c.call));
    EXPECT_TRUE(plat::CallFaultHit());
    EXPECT_EQ(plat::CallCount(c.call), 1u);
    EXPECT_TRUE(c.run(*this)) << "only the one call fails";
  }
  // The handles and the socket are released with no fault armed.
  plat::ClearCallFaults();
  RegCloseKey(key);
  CloseHandle(file);
  ::close(udp);
  WSACleanup();
}

TEST_F(Faults, ProcessStartFailsBeforeLookingForTheProgram) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Held in a string rather than passed as a literal because CreateProcessW takes a writable
  // command line. The program does not exist, so an out-of-memory error can come from the fault
  // alone, while the second, unarmed call has to fail for another reason.
  std::u16string line = u"C:\\nowhere\\missing.exe";
  plat::FailNthCall(FaultCall::ProcessCreate, 1);
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  plat::ClearCallFaults();
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(Faults, AFailedWriteIsTornHalfLandsThenTheDiskIsFull) {
  HANDLE h = NewFile(In(u"t.bin"));
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  plat::FailNthCall(FaultCall::FileWrite, 1);
  // A start value the call cannot leave by accident: of 10 bytes asked for, half must be reported,
  // so 99 has to become 5 and the file must hold the first five digits.
  DWORD put = 99;
  EXPECT_FALSE(WriteFile(h, "0123456789", 10, &put, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(put, 5u);
  CloseHandle(h);
  EXPECT_EQ(Slurp(HostIn("t.bin")), "01234");
}

// Every call a whole-file replacement makes, failed in turn: the old file is as it was and no
// temporary is left beside it, or the new file is complete.
TEST_F(Faults, AReplacedFileIsOldOrWholeWhicheverCallFails) {
  const std::u16string path = In(u"list.dat");
  // Old and new differ in both letter and length, so a cut, mixed or half-overwritten file equals
  // neither.
  const std::string old_bytes(3000, 'o');
  const std::string new_bytes(5000, 'n');
  ASSERT_TRUE(plat::WriteWholeFile(path, old_bytes));

  // A run without faults first, to learn which calls a replacement makes. The sweep below is built
  // from these counts and follows the implementation if it changes.
  plat::StartCountingCalls();
  ASSERT_TRUE(plat::ReplaceWholeFile(path, new_bytes));
  ASSERT_EQ(Slurp(HostIn("list.dat")), new_bytes);
  std::vector<std::pair<FaultCall, std::uint64_t>> calls;
  for (unsigned k = 0; k < plat::kFaultCallKinds; ++k) {
    const auto kind = static_cast<FaultCall>(k);
    // Unrolls the counts into single targets: a kind called twice gives the pairs #1 and #2, a
    // kind not called gives none.
    for (std::uint64_t n = 1; n <= plat::CallCount(kind); ++n) calls.emplace_back(kind, n);
  }
  ASSERT_GE(calls.size(), 4u) << "create, write, flush and move at least";
  int failed = 0;
  for (auto [kind, n] : calls) {
    SCOPED_TRACE(std::string(plat::FaultCallName(kind)) + " #" + std::to_string(n));
    plat::ClearCallFaults();
    // Restored after the clear and before arming, so the calls of this write are not the ones that
    // fail.
    ASSERT_TRUE(plat::WriteWholeFile(path, old_bytes));
    plat::FailNthCall(kind, n);
    const bool ok = plat::ReplaceWholeFile(path, new_bytes);
    // Read before clearing and before looking at the file, either of which could change it.
    const DWORD error = GetLastError();
    plat::ClearCallFaults();
    const std::string now = Slurp(HostIn("list.dat"));
    // A replacement may get over the failure of some call. It may then report success, but the new
    // contents must be complete.
    if (ok) {
      EXPECT_EQ(now, new_bytes);
    } else {
      ++failed;
      EXPECT_NE(error, 0u);
      EXPECT_EQ(now, old_bytes) << "the old file stays whole";
    }
    EXPECT_EQ(mfptest::StrayTemporaries(Host(kHostDir)), std::vector<std::string>{}) << "no temporary left behind";
  }
  // If no fault ever made the replacement fail, the old-file branch above would have gone
  // untested.
  EXPECT_GT(failed, 0);
  std::cout << "[ sweep ] whole-file replacement: " << calls.size() << " calls failed in turn, " << failed
            << " made it fail\n";
}

TEST_F(Faults, ASettingsFileReplacedThroughTheSettingsCallsIsOldOrWhole) {
  const std::u16string path = In(u"result.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Old", u"Key", u"old value", path.c_str()));
  // With all names null the call asks for cached settings to be written out, so that the file read
  // next through the host is complete. Its result is not meaningful here and is ignored.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
  const std::string old_bytes = Slurp(HostIn("result.ini"));
  ASSERT_FALSE(old_bytes.empty());

  // Builds the new settings in the temporary file and puts it in place with Commit as the last
  // step. A failed write returns before Commit, so the target has not been touched by then.
  const auto replace = [&] {
    plat::ReplacingFile file(path);
    if (!file.Ok()) return false;
    for (int i = 0; i < 40; ++i) {
      // The 40 rounds use 26 section names, RecordA to RecordZ, then RecordA to RecordN again, so
      // the sweep covers both adding a section and rewriting a key that exists.
      const std::u16string section = u"Record" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
      if (!WritePrivateProfileStringW(section.c_str(), u"Name", std::u16string(200, u'x').c_str(),
                                      file.Temporary().c_str()))
        return false;
    }
    return file.Commit();
  };
  plat::StartCountingCalls();
  ASSERT_TRUE(replace());
  const std::string new_bytes = Slurp(HostIn("result.ini"));
  ASSERT_NE(new_bytes, old_bytes);
  const std::uint64_t writes = plat::CallCount(FaultCall::FileWrite);
  ASSERT_GE(writes, 1u);
  for (std::uint64_t n = 1; n <= writes; ++n) {
    plat::ClearCallFaults();
    plat::ReplaceWholeFile(path, old_bytes);
    plat::FailNthCall(FaultCall::FileWrite, n);
    // Unlike the sweep above, no write may fail unnoticed here: each one carries settings, so
    // losing it must stop the commit.
    EXPECT_FALSE(replace()) << "a torn write fails the replacement";
    plat::ClearCallFaults();
    EXPECT_EQ(Slurp(HostIn("result.ini")), old_bytes);
    EXPECT_EQ(mfptest::StrayTemporaries(Host(kHostDir)), std::vector<std::string>{});
  }
}
