// The layer's clock: the host's, or the machine's fixed clock a test set, with virtual waits.
//
// A fixed clock lives in the record "<root>/run/clock", mapped by every process of the root
// that runs under it: the moment, the tick count, a futex word bumped on every change (every
// waiter of the machine waits on it too), the auto-advance switch and one slot per process
// (its known and parked threads and the earliest pending end among the parked). A process
// holds a lock on one byte of the file per slot it owns, so a slot whose byte is free belongs
// to a process that ended. A watcher thread per process tells the window system of changes
// made by other processes and makes the auto-advance's jumps.
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "plat/sysroot.h"
#include "plat/testing/clock.h"

namespace plat {
namespace {

constexpr std::uint32_t kMagic = 0x4B4C4346;  // "FCLK"
constexpr int kSlots = 64;
constexpr off_t kSlotLockBase = 1 << 20;  // the byte locked by a slot's owner: base + slot
constexpr std::int64_t kTicksPerMs = 10'000;
constexpr int kSettleMs = 3;  // host time every thread must stay parked before a jump

struct Slot {
  std::int32_t pid;  // 0: free
  std::uint32_t known;
  std::uint32_t parked;
  std::uint32_t unused;
  std::uint64_t earliest;  // the earliest pending end of its parked threads
};

struct Record {
  std::uint32_t magic;
  std::uint32_t seq;  // futex word: bumped on every change of the clock
  std::uint32_t fixed;
  std::uint32_t auto_advance;
  std::uint32_t waits;  // sleeps and wait time-outs count on the fixed clock
  std::uint32_t unused;
  std::int64_t filetime;
  std::uint64_t tick_ms;
  std::uint64_t set_serial;  // bumped when the clock is fixed anew or released (a rebase)
  std::uint64_t park_epoch;  // bumped on every change of a slot
  pthread_mutex_t mu;        // robust, process-shared: every write
  Slot slots[kSlots];
};

template <typename T>
T Get(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}
template <typename T>
void Put(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

void LockRecord(Record* r) {
  if (pthread_mutex_lock(&r->mu) == EOWNERDEAD) pthread_mutex_consistent(&r->mu);
}
void UnlockRecord(Record* r) { pthread_mutex_unlock(&r->mu); }

void FutexWake(std::uint32_t* word) { ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

// Blocks until `a` or `b` differs from its value, or `timeout_ms` of host time passes.
void FutexWait2(std::uint32_t* a, std::uint32_t va, std::uint32_t* b, std::uint32_t vb, long timeout_ms) {
#ifdef SYS_futex_waitv
  static std::atomic<bool> no_waitv{false};
  if (!no_waitv.load(std::memory_order_relaxed)) {
    futex_waitv w[2] = {{va, reinterpret_cast<std::uint64_t>(a), FUTEX_32, 0},
                        {vb, reinterpret_cast<std::uint64_t>(b), FUTEX_32, 0}};
    timespec abs{};
    ::clock_gettime(CLOCK_MONOTONIC, &abs);
    abs.tv_sec += timeout_ms / 1000;
    abs.tv_nsec += (timeout_ms % 1000) * 1'000'000L;
    if (abs.tv_nsec >= 1'000'000'000L) {
      ++abs.tv_sec;
      abs.tv_nsec -= 1'000'000'000L;
    }
    if (::syscall(SYS_futex_waitv, w, 2u, 0u, &abs, CLOCK_MONOTONIC) >= 0 || errno != ENOSYS) return;
    no_waitv = true;
  }
#endif
  // No vector wait: watch the first word and look at the other every few milliseconds.
  (void)b;
  (void)vb;
  timespec rel{0, std::min<long>(timeout_ms, 5) * 1'000'000L};
  ::syscall(SYS_futex, a, FUTEX_WAIT, va, &rel, nullptr, 0);
}

std::uint64_t HostTickMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

void InitRecord(Record* r) {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&r->mu, &a);
  pthread_mutexattr_destroy(&a);
  for (auto& s : r->slots) s.earliest = kNoPendingEnd;
  Put(r->magic, kMagic);
}

// One parked thread of this process.
struct Parked {
  std::uint64_t end;
  long thread;  // its thread id (GetCurrentThreadId's)
  std::vector<const std::uint32_t*> words;
  std::vector<std::uint32_t> values;
};

// This process's view of the clock.
struct Local {
  std::mutex mu;  // loading, mapping, writing the clock, the watcher's record of what it saw
  bool loaded = false;
  std::filesystem::path mapped_root;
  int fd = -1;    // the mapped record's file (its slot lock), -1 for a record of this process only
  int slot = -1;  // this process's slot
  std::uint32_t seen_seq = 0;
  std::uint64_t seen_serial = 0;
  std::uint64_t seen_tick = 0;
  bool watcher = false;
  std::uint32_t poke = 0;  // futex word: wakes the watcher

  std::mutex park_mu;  // the parked threads and the counts; taken before a record's lock
  std::list<Parked> parked;
  std::uint32_t known = 0;
};

Local& L() {
  static Local* l = new Local;  // used until the very end of the process
  return *l;
}

std::atomic<Record*> g_rec{nullptr};  // the record this process follows (null: the host's clock)
std::atomic<bool> g_loaded{false};
std::atomic<ClockChangeHook> g_change_hook{nullptr};

void Notify(std::uint64_t old_tick, std::uint64_t new_tick, bool rebase) {
  if (auto hook = g_change_hook.load()) hook(old_tick, new_tick, rebase);
}

bool FixedIn(Record* r) { return r && Get(r->fixed) != 0; }
bool WaitsIn(Record* r) { return FixedIn(r) && Get(r->waits) != 0; }
std::uint64_t TickOf(Record* r) { return FixedIn(r) ? Get(r->tick_ms) : HostTickMs(); }

bool SlotAlive(const Local& l, int i) {
  if (i == l.slot) return true;
  if (l.fd < 0) return false;
  struct flock f {};
  f.l_type = F_WRLCK;
  f.l_whence = SEEK_SET;
  f.l_start = kSlotLockBase + i;
  f.l_len = 1;
  if (::fcntl(l.fd, F_OFD_GETLK, &f) != 0) return true;
  return f.l_type != F_UNLCK;
}

// Takes a free slot (or one of a process that ended) for this process. With the record's lock.
void TakeSlotLocked(Local& l, Record* r) {
  for (int i = 0; i < kSlots; ++i) {
    if (r->slots[i].pid != 0 && SlotAlive(l, i)) continue;
    if (l.fd >= 0) {
      struct flock f {};
      f.l_type = F_WRLCK;
      f.l_whence = SEEK_SET;
      f.l_start = kSlotLockBase + i;
      f.l_len = 1;
      if (::fcntl(l.fd, F_OFD_SETLK, &f) != 0) continue;
    }
    // The threads it knows already hold the clock from the start.
    r->slots[i] = Slot{static_cast<std::int32_t>(::getpid()), std::atomic_ref<std::uint32_t>(l.known).load(), 0, 0,
                       kNoPendingEnd};
    ++r->park_epoch;
    l.slot = i;
    return;
  }
}

Record* NewPrivateRecord() {
  auto* r = new Record{};
  InitRecord(r);
  return r;
}

// Maps "<root>/run/clock", made when `create`; null when it is missing or cannot be used.
Record* MapRecord(const std::filesystem::path& root, bool create, int* fd_out) {
  const std::filesystem::path dir = root / "run";
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
  }
  const std::string file = (dir / "clock").string();
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return nullptr;
  // The first process to find it empty sets it up, under a lock on the file's first byte.
  struct flock f {};
  f.l_type = F_WRLCK;
  f.l_whence = SEEK_SET;
  f.l_len = 1;
  while (::fcntl(fd, F_OFD_SETLKW, &f) != 0 && errno == EINTR) {
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  const bool fresh = ok && st.st_size < static_cast<off_t>(sizeof(Record));
  if (fresh && (!create || ::ftruncate(fd, sizeof(Record)) != 0)) ok = false;
  void* p = ok ? ::mmap(nullptr, sizeof(Record), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  Record* r = p == MAP_FAILED ? nullptr : static_cast<Record*>(p);
  if (r && fresh) InitRecord(r);
  if (r && Get(r->magic) != kMagic) {
    ::munmap(p, sizeof(Record));
    r = nullptr;
  }
  f.l_type = F_UNLCK;
  ::fcntl(fd, F_OFD_SETLK, &f);
  if (!r) {
    ::close(fd);
    return nullptr;
  }
  *fd_out = fd;
  return r;
}

void Watch();

// Makes `r` the record this process follows (an earlier one stays mapped: a thread may still
// read it). With the local lock.
void FollowLocked(Local& l, Record* r, int fd, const std::filesystem::path& root) {
  if (l.fd >= 0) ::close(l.fd);  // gives up the old slot
  l.fd = fd;
  l.slot = -1;
  l.mapped_root = root;
  LockRecord(r);
  TakeSlotLocked(l, r);
  l.seen_seq = r->seq;
  l.seen_serial = r->set_serial;
  l.seen_tick = TickOf(r);
  UnlockRecord(r);
  g_rec.store(r);
  if (!l.watcher) {
    l.watcher = true;
    std::thread(Watch).detach();
  }
}

// A child learns of the machine's fixed clock from MFP_FIXED_CLOCK: it follows the root's
// record, or (none there) a clock of its own at the variable's values.
void LoadLocked(Local& l) {
  if (l.loaded) return;
  l.loaded = true;
  const char* v = std::getenv(kFixedClockEnv);
  if (!v || !*v) {
    g_loaded.store(true);
    return;
  }
  char* end = nullptr;
  const long long ft = std::strtoll(v, &end, 10);
  if (end != v && ft >= 0) {
    unsigned long long tick = 3'600'000;
    if (*end == ',') tick = std::strtoull(end + 1, nullptr, 10);
    const std::filesystem::path root = SystemRoot();
    int fd = -1;
    Record* r = MapRecord(root, false, &fd);
    if (!r) {
      r = NewPrivateRecord();
      r->fixed = 1;
      r->filetime = ft;
      r->tick_ms = tick;
    }
    FollowLocked(l, r, fd, r && fd >= 0 ? root : std::filesystem::path());
  }
  g_loaded.store(true);
}

Record* Current() {
  if (!g_loaded.load(std::memory_order_acquire)) {
    Local& l = L();
    std::lock_guard lock(l.mu);
    LoadLocked(l);
  }
  return g_rec.load(std::memory_order_acquire);
}

void PublishEnvironment(Record* r) {
  if (FixedIn(r)) {
    const std::string v = std::to_string(Get(r->filetime)) + "," + std::to_string(Get(r->tick_ms));
    ::setenv(kFixedClockEnv, v.c_str(), 1);
  } else {
    ::unsetenv(kFixedClockEnv);
  }
}

// After a write of the clock, with both locks: the waiters look again.
void ChangedLocked(Local& l, Record* r) {
  ++r->seq;
  l.seen_seq = r->seq;
  l.seen_serial = r->set_serial;
  l.seen_tick = TickOf(r);
  FutexWake(&r->seq);
}

// --- Parking

// This process's counts into its slot, and the watcher woken when they may allow a jump.
void PublishLocked(Local& l) {
  Record* r = g_rec.load();
  if (!r || l.slot < 0) return;
  std::uint64_t earliest = kNoPendingEnd;
  for (const Parked& p : l.parked) earliest = std::min(earliest, p.end);
  LockRecord(r);
  Slot& s = r->slots[l.slot];
  s.known = l.known;
  s.parked = static_cast<std::uint32_t>(l.parked.size());
  Put(s.earliest, earliest);
  ++r->park_epoch;
  const bool wake = r->auto_advance && s.parked >= s.known;
  UnlockRecord(r);
  if (wake) {
    std::atomic_ref<std::uint32_t>(l.poke).fetch_add(1);
    FutexWake(&l.poke);
  }
}

struct KnownThread {
  bool on = false;
  ~KnownThread() {
    if (!on) return;
    Local& l = L();
    std::lock_guard lock(l.park_mu);
    std::atomic_ref<std::uint32_t>(l.known).fetch_sub(1);
    PublishLocked(l);
  }
};
thread_local KnownThread t_known;

// Whether a parked thread of this process is about to run: its end passed or a word moved.
bool LocalReady(Local& l, std::uint64_t now) {
  std::lock_guard lock(l.park_mu);
  for (const Parked& p : l.parked) {
    if (p.end <= now) return true;
    for (std::size_t i = 0; i < p.words.size(); ++i)
      if (std::atomic_ref<std::uint32_t>(*const_cast<std::uint32_t*>(p.words[i])).load() != p.values[i]) return true;
  }
  return false;
}

struct Census {
  bool all_parked = true;
  std::uint64_t earliest = kNoPendingEnd;
  std::uint64_t epoch = 0;
};

// Every live slot (the slots of ended processes freed). With the record's lock.
Census TakeCensusLocked(Local& l, Record* r) {
  Census c;
  c.epoch = r->park_epoch;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = r->slots[i];
    if (s.pid == 0) continue;
    if (!SlotAlive(l, i)) {
      s = Slot{0, 0, 0, 0, kNoPendingEnd};
      continue;
    }
    if (s.parked < s.known) c.all_parked = false;
    c.earliest = std::min(c.earliest, s.earliest);
  }
  return c;
}

// Jumps to the earliest pending end when every known thread of the machine has stayed parked
// (and none of this process is about to run) for a moment.
void TryAutoAdvance(Local& l, Record* r) {
  auto look = [&](Census* c) {
    LockRecord(r);
    const bool on = r->fixed && r->waits && r->auto_advance;
    *c = TakeCensusLocked(l, r);
    const std::uint64_t now = r->tick_ms;
    UnlockRecord(r);
    return on && c->all_parked && c->earliest != kNoPendingEnd && c->earliest > now && !LocalReady(l, now);
  };
  Census first;
  if (!look(&first)) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  Census again;
  if (!look(&again) || again.epoch != first.epoch || again.earliest != first.earliest) return;
  std::uint64_t old_tick, new_tick;
  {
    std::lock_guard lock(l.mu);
    if (g_rec.load() != r) return;
    LockRecord(r);
    const bool still = r->fixed && r->auto_advance && r->park_epoch == first.epoch && r->tick_ms < first.earliest;
    old_tick = r->tick_ms;
    if (still) {
      r->filetime += static_cast<std::int64_t>(first.earliest - old_tick) * kTicksPerMs;
      r->tick_ms = first.earliest;
      ChangedLocked(l, r);
    }
    new_tick = r->tick_ms;
    UnlockRecord(r);
    if (!still) return;
  }
  Notify(old_tick, new_tick, false);
}

// The watcher: tells this process of changes other processes made, and makes the jumps.
void Watch() {
  Local& l = L();
  for (;;) {
    Record* r = g_rec.load();
    const std::uint32_t seq = Get(r->seq);
    const std::uint32_t poke = std::atomic_ref<std::uint32_t>(l.poke).load();
    bool notify = false, rebase = false;
    std::uint64_t old_tick = 0, new_tick = 0;
    {
      std::lock_guard lock(l.mu);
      if (g_rec.load() == r && seq != l.seen_seq) {
        LockRecord(r);
        rebase = r->set_serial != l.seen_serial;
        old_tick = l.seen_tick;
        l.seen_seq = r->seq;
        l.seen_serial = r->set_serial;
        l.seen_tick = new_tick = TickOf(r);
        UnlockRecord(r);
        notify = rebase || new_tick != old_tick;
      }
    }
    if (notify) Notify(old_tick, new_tick, rebase);
    if (Get(r->auto_advance) && Get(r->fixed)) TryAutoAdvance(l, r);
    FutexWait2(&r->seq, seq, &l.poke, poke, 50);
  }
}

}  // namespace

std::int64_t NowFileTime() {
  Record* r = Current();
  if (FixedIn(r)) return Get(r->filetime);
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return kUnixEpochFileTime + static_cast<std::int64_t>(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100;
}

std::uint64_t NowTickMs() { return TickOf(Current()); }

bool ClockIsFixed() { return FixedIn(Current()); }

bool WaitsOnFixedClock() { return WaitsIn(Current()); }

std::uint32_t* FixedClockWord() {
  Record* r = Current();
  return WaitsIn(r) ? &r->seq : nullptr;
}

void SetClockChangeHook(ClockChangeHook hook) { g_change_hook.store(hook); }

void SetFixedClock(std::int64_t filetime, std::uint64_t tick_ms) {
  const std::filesystem::path root = SystemRoot();
  Local& l = L();
  std::uint64_t old_tick;
  {
    std::lock_guard lock(l.mu);
    LoadLocked(l);
    Record* r = g_rec.load();
    old_tick = TickOf(r);
    if (!r || l.fd < 0 || l.mapped_root != root) {
      // The root's record; without one (no run folder), a clock of this process only.
      int fd = -1;
      if (Record* mapped = MapRecord(root, true, &fd)) {
        r = mapped;
        FollowLocked(l, r, fd, root);
      } else if (!r) {
        r = NewPrivateRecord();
        FollowLocked(l, r, -1, {});
      }
    }
    LockRecord(r);
    Put(r->filetime, filetime);
    Put(r->tick_ms, tick_ms);
    Put(r->fixed, 1u);
    ++r->set_serial;
    ChangedLocked(l, r);
    UnlockRecord(r);
    PublishEnvironment(r);
  }
  {
    std::lock_guard lock(l.park_mu);
    PublishLocked(l);
  }
  Notify(old_tick, tick_ms, true);
}

void AdvanceFixedClock(std::int64_t ms) {
  Local& l = L();
  std::uint64_t old_tick, new_tick;
  {
    std::lock_guard lock(l.mu);
    LoadLocked(l);
    Record* r = g_rec.load();
    if (!FixedIn(r)) return;
    LockRecord(r);
    old_tick = r->tick_ms;
    Put(r->filetime, r->filetime + ms * kTicksPerMs);
    Put(r->tick_ms, r->tick_ms + static_cast<std::uint64_t>(ms));
    new_tick = r->tick_ms;
    ChangedLocked(l, r);
    UnlockRecord(r);
    PublishEnvironment(r);
  }
  Notify(old_tick, new_tick, false);
}

void ClearFixedClock() {
  Local& l = L();
  std::uint64_t old_tick, new_tick;
  {
    std::lock_guard lock(l.mu);
    LoadLocked(l);
    Record* r = g_rec.load();
    ::unsetenv(kFixedClockEnv);
    if (!FixedIn(r)) return;
    LockRecord(r);
    old_tick = r->tick_ms;
    Put(r->fixed, 0u);
    Put(r->auto_advance, 0u);
    Put(r->waits, 0u);
    ++r->set_serial;
    ChangedLocked(l, r);
    UnlockRecord(r);
    new_tick = HostTickMs();
  }
  Notify(old_tick, new_tick, true);
}

// A change of the switches: every waiter and the watcher look again.
void SetSwitches(Record* r, int waits, int auto_advance) {
  Local& l = L();
  {
    std::lock_guard lock(l.mu);
    LockRecord(r);
    if (waits >= 0) Put(r->waits, static_cast<std::uint32_t>(waits));
    if (auto_advance >= 0) Put(r->auto_advance, static_cast<std::uint32_t>(auto_advance));
    ChangedLocked(l, r);
    UnlockRecord(r);
  }
  std::atomic_ref<std::uint32_t>(l.poke).fetch_add(1);
  FutexWake(&l.poke);
}

void SetFixedClockWaits(bool on) {
  Record* r = Current();
  if (!FixedIn(r)) return;
  SetSwitches(r, on ? 1 : 0, on ? -1 : 0);
}

void SetFixedClockAutoAdvance(bool on) {
  Record* r = Current();
  if (!FixedIn(r)) return;
  SetSwitches(r, on ? 1 : -1, on ? 1 : 0);
}

std::uint64_t FixedClockPendingEnd() {
  Record* r = Current();
  if (!FixedIn(r)) return kNoPendingEnd;
  Local& l = L();
  LockRecord(r);
  const Census c = TakeCensusLocked(l, r);
  UnlockRecord(r);
  return c.earliest;
}

bool WaitForFixedClockPending(std::uint64_t tick, DWORD host_timeout_ms) {
  const std::uint64_t until = HostTickMs() + host_timeout_ms;
  for (;;) {
    if (FixedClockPendingEnd() == tick) return true;
    if (HostTickMs() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool WaitForFixedClockParked(std::uint64_t tick, DWORD thread_id, DWORD host_timeout_ms) {
  const std::uint64_t until = HostTickMs() + host_timeout_ms;
  Local& l = L();
  for (;;) {
    {
      std::lock_guard lock(l.park_mu);
      for (const Parked& p : l.parked)
        if (p.end == tick && p.thread == static_cast<long>(thread_id)) return true;
    }
    if (HostTickMs() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void KnowThisThread() {
  if (t_known.on) return;
  t_known.on = true;
  Current();  // a process on the machine's fixed clock takes its slot now
  Local& l = L();
  std::lock_guard lock(l.park_mu);
  std::atomic_ref<std::uint32_t>(l.known).fetch_add(1);
  PublishLocked(l);
}

ParkedScope::ParkedScope(std::uint64_t end_tick, const std::uint32_t* const* words, const std::uint32_t* values,
                         std::size_t n) {
  if (!WaitsOnFixedClock()) return;
  KnowThisThread();
  Local& l = L();
  std::lock_guard lock(l.park_mu);
  l.parked.push_back(Parked{end_tick, ::syscall(SYS_gettid), std::vector<const std::uint32_t*>(words, words + n),
                            std::vector<std::uint32_t>(values, values + n)});
  entry_ = &l.parked.back();
  PublishLocked(l);
}

ParkedScope::~ParkedScope() {
  if (!entry_) return;
  Local& l = L();
  std::lock_guard lock(l.park_mu);
  for (auto it = l.parked.begin(); it != l.parked.end(); ++it)
    if (&*it == entry_) {
      l.parked.erase(it);
      break;
    }
  PublishLocked(l);
}

void SleepOnFixedClock(DWORD ms) {
  std::uint64_t now = NowTickMs();
  const std::uint64_t end = ms == INFINITE ? kNoPendingEnd : now + ms;
  for (;;) {
    std::uint32_t* word = FixedClockWord();
    if (!word) {
      // The host's clock (or its time for waits) is back: what is left passes in host time.
      if (end != kNoPendingEnd && end > now) std::this_thread::sleep_for(std::chrono::milliseconds(end - now));
      if (end != kNoPendingEnd) return;
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    const std::uint32_t value = std::atomic_ref<std::uint32_t>(*word).load();
    now = NowTickMs();
    if (now >= end) return;
    const std::uint32_t* words[] = {word};
    ParkedScope park(end, words, &value, 1);
    ::syscall(SYS_futex, word, FUTEX_WAIT, value, nullptr, nullptr, 0);
  }
}

}  // namespace plat
