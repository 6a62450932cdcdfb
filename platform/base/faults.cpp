// Failing the layer's calls on purpose (plat/testing/faults.h, base/faults.h).
#include <array>
#include <atomic>

#include "base/faults.h"
#include "win/winerror.h"
#include "win/winsock2.h"

namespace plat {

namespace faults {
// Counts calls by kind and can make one chosen call report an error. Restart zeroes the counters,
// stores the armed kind, call number and error, and raises g_on last; Count then numbers each call
// it is told of and compares it with the armed values. StartCountingCalls arms nothing, so
// CallCount can show how many calls a run makes before FailNthCall picks one of them.
std::atomic<bool> g_on{false};
}  // namespace faults

namespace {

// One past the last valid kind, so no index that Count accepts can match it.
constexpr unsigned kNone = kFaultCallKinds;

std::array<std::atomic<std::uint64_t>, kFaultCallKinds> g_counts{};
std::atomic<unsigned> g_armed_kind{kNone};
std::atomic<std::uint64_t> g_armed_n{0};
std::atomic<DWORD> g_armed_error{0};
std::atomic<bool> g_hit{false};

struct KindInfo {
  const char* name;
  DWORD error;
};

// Looked up by the numeric value of FaultCall, so the rows must stay in the enum's order.
constexpr std::array<KindInfo, kFaultCallKinds> kKinds{{
    {"FileCreate", ERROR_ACCESS_DENIED},
    {"FileOpen", ERROR_ACCESS_DENIED},
    {"FileRead", ERROR_READ_FAULT},
    {"FileWrite", ERROR_DISK_FULL},
    {"FileFlush", ERROR_WRITE_FAULT},
    {"FileMove", ERROR_ACCESS_DENIED},
    {"FileDelete", ERROR_ACCESS_DENIED},
    {"RegistryOpen", ERROR_ACCESS_DENIED},
    {"RegistryCreate", ERROR_ACCESS_DENIED},
    {"RegistrySet", ERROR_ACCESS_DENIED},
    {"RegistryDelete", ERROR_ACCESS_DENIED},
    {"Spooler", RPC_S_SERVER_UNAVAILABLE},
    {"LibraryLoad", ERROR_MOD_NOT_FOUND},
    {"GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY},
    {"HeapAlloc", ERROR_NOT_ENOUGH_MEMORY},
    {"LocalAlloc", ERROR_NOT_ENOUGH_MEMORY},
    {"ProcessCreate", ERROR_NOT_ENOUGH_MEMORY},
    {"ThreadCreate", ERROR_NOT_ENOUGH_MEMORY},
    {"SocketCreate", WSAENOBUFS},
    {"SocketSend", WSAECONNRESET},
    {"SocketReceive", WSAECONNRESET},
    {"HttpOpen", ERROR_INTERNET_INTERNAL_ERROR},
    {"HttpRequest", ERROR_INTERNET_CANNOT_CONNECT},
}};

unsigned Index(FaultCall call) { return static_cast<unsigned>(call); }

void Restart(unsigned kind, std::uint64_t n, DWORD error) {
  faults::g_on.store(false);
  for (auto& c : g_counts) c.store(0);
  g_armed_kind.store(kind);
  g_armed_n.store(n);
  g_armed_error.store(error);
  g_hit.store(false);
  faults::g_on.store(true);
}

}  // namespace

namespace faults {

DWORD Count(FaultCall call) {
  const unsigned i = Index(call);
  if (i >= kFaultCallKinds) return 0;
  // fetch_add gives each call its own number, so even with several threads just one call meets the
  // armed one. Armed with 3, calls 1, 2 and 4 return 0 and call 3 gets the error.
  const std::uint64_t n = g_counts[i].fetch_add(1) + 1;
  if (g_armed_kind.load() != i || n != g_armed_n.load()) return 0;
  g_hit.store(true);
  const DWORD error = g_armed_error.load();
  // An armed error of 0 selects the default of the kind.
  return error ? error : kKinds[i].error;
}

}  // namespace faults

const char* FaultCallName(FaultCall call) { return Index(call) < kFaultCallKinds ? kKinds[Index(call)].name : "?"; }

DWORD DefaultFaultError(FaultCall call) { return Index(call) < kFaultCallKinds ? kKinds[Index(call)].error : 0; }

void StartCountingCalls() { Restart(kNone, 0, 0); }

std::uint64_t CallCount(FaultCall call) { return Index(call) < kFaultCallKinds ? g_counts[Index(call)].load() : 0; }

void FailNthCall(FaultCall call, std::uint64_t n, DWORD error) {
  // A kind out of range arms nothing, but counting still restarts from zero.
  Restart(Index(call) < kFaultCallKinds ? Index(call) : kNone, n, error);
}

bool CallFaultHit() { return g_hit.load(); }

// The counters keep their values and stay readable through CallCount until the next Restart.
void ClearCallFaults() {
  faults::g_on.store(false);
  g_armed_kind.store(kNone);
  g_hit.store(false);
}

}  // namespace plat
