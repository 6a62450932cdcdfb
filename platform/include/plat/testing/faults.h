// Failing the layer's calls on purpose, for tests of a caller's error paths. A test names a kind
// of call and a count: the n-th call of that kind in this process (on any thread) fails as the
// layer would fail it, with the kind's own error code or one the test names. While a test counts
// or fails calls, every kind's calls are counted, so a test can first learn how many calls a
// road makes and then fail each in turn. Off until a test starts it; off again after
// ClearCallFaults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/windef.h"

namespace plat {

enum class FaultCall : unsigned {
  FileCreate,      // CreateFileW that may create (CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS)
  FileOpen,        // CreateFileW of an existing file (OPEN_EXISTING, TRUNCATE_EXISTING)
  FileRead,        // ReadFile
  FileWrite,       // WriteFile: half the bytes land, then the disk is full
  FileFlush,       // FlushFileBuffers
  FileMove,        // MoveFileExW (MoveFileW)
  FileDelete,      // DeleteFileW
  RegistryOpen,    // RegOpenKeyExW
  RegistryCreate,  // RegCreateKeyExW
  RegistrySet,     // RegSetValueExW
  RegistryDelete,  // RegDeleteValueW, RegDeleteKeyW, RegDeleteTreeW
  Spooler,         // the spooler's calls (OpenPrinterW, GetPrinterW, AddPrinterW, ...)
  LibraryLoad,     // LoadLibraryExW (and the forms over it)
  GlobalAlloc,     // GlobalAlloc, GlobalReAlloc
  HeapAlloc,       // HeapAlloc, HeapReAlloc
  LocalAlloc,      // LocalAlloc, LocalReAlloc
  ProcessCreate,   // CreateProcessW
  ThreadCreate,    // CreateThread
  SocketCreate,    // WSASocketW, plat::HostSocket
  SocketSend,      // plat::HostSendTo (plat/sockets.h)
  SocketReceive,   // plat::HostReceiveFrom
  HttpOpen,        // InternetOpenA, InternetConnectA, HttpOpenRequestA
  HttpRequest,     // HttpSendRequestA
  kCount
};

inline constexpr unsigned kFaultCallKinds = static_cast<unsigned>(FaultCall::kCount);

// "FileWrite", ... (for test messages).
const char* FaultCallName(FaultCall call);
// The error a failed call of `call` gives unless the test names another.
DWORD DefaultFaultError(FaultCall call);

// Counts every kind's calls from zero from now on, failing none.
void StartCountingCalls();
// Calls of `call` counted since counting or failing started.
std::uint64_t CallCount(FaultCall call);
// Counts every kind's calls from zero from now on; the `n`-th call (1 for the next) of `call`
// fails with `error` (0: the kind's own), and only that one.
void FailNthCall(FaultCall call, std::uint64_t n, DWORD error = 0);
// Whether the call FailNthCall armed has failed.
bool CallFaultHit();
// Counting and failing end.
void ClearCallFaults();

// Handles open in this process (files, keys, printers, events, threads, ...), for tests that
// check a failed road closed what it opened.
std::size_t OpenHandleCount();

// Ends counting and failing when it goes out of scope.
struct CallFaultScope {
  CallFaultScope() = default;
  CallFaultScope(const CallFaultScope&) = delete;
  CallFaultScope& operator=(const CallFaultScope&) = delete;
  ~CallFaultScope() { ClearCallFaults(); }
};

}  // namespace plat
