// Waitable kernel objects: the shared state cell, named cells in mapped files, acquiring and
// releasing, and waiting on several objects at once.
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "kernel/kobjects.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/synchapi.h"

namespace plat {

// Implements waitable objects over a shared state cell that lives on the heap or in a mapped file.
// Creating or opening an object yields a holder that keeps the cell's memory alive, and a
// SyncObject wraps that holder. Each operation locks the cell, changes its fields and, when a
// waiter may now proceed, bumps seq and wakes the futex before unlocking. WaitForObjects notes seq
// under the same lock, tries Ready and then Take, and sleeps only while seq is unchanged, so a
// change between the check and the sleep is not missed. Owned mutexes are also listed per thread,
// so a thread's exit can abandon them.
struct SyncCell {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t kind;
  std::uint32_t seq;      // futex word: bumped on every change that may release a waiter
  pthread_mutex_t lock;   // robust, process-shared: guards everything below
  pthread_mutex_t token;  // robust, process-shared: held by the thread that owns a mutex
  std::int32_t signaled;  // event, process, thread
  std::int32_t manual_reset;
  std::int32_t count;  // semaphore
  std::int32_t max_count;
  std::int32_t owner_pid;  // mutex: owner, 0 when free
  std::int32_t owner_tid;
  // Counts the owner's unreleased acquisitions; 0 when the mutex is free.
  std::uint32_t recursion;
  std::int32_t abandoned;  // mutex: the next taker gets WAIT_ABANDONED
  std::uint32_t exit_code;
  // Names are compared by this length and not up to a terminator, so a zero unit inside a name
  // counts as part of it.
  std::uint32_t name_len;
  char16_t name[MAX_PATH + 1];
};

namespace {

constexpr std::uint32_t kCellMagic = 0x4A424F4Bu;
// AttachFile refuses a cell of another version. Processes share this layout through the file, so a
// change to SyncCell needs a new number here.
constexpr std::uint32_t kCellVersion = 1;
// How often a waiter looks whether a mutex's owner has died (its death wakes no one).
constexpr DWORD kOwnerCheckMs = 20;
// How often objects that are not the layer's own are polled in a multiple wait.
constexpr DWORD kForeignPollMs = 2;

// Cached per thread, because every ownership check under a cell's lock needs it.
pid_t Tid() {
  static thread_local pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  return tid;
}

// Must run before anyone else can reach the cell: NewLocalObject calls it on a fresh heap cell,
// CreateFile before the file gets its name. Zeroing first leaves the mutex free, not abandoned,
// and seq at 0.
void InitCell(SyncCell* c, const SyncParams& p) {
  std::memset(static_cast<void*>(c), 0, sizeof *c);
  c->magic = kCellMagic;
  c->version = kCellVersion;
  c->kind = static_cast<std::uint32_t>(p.kind);
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&c->lock, &a);
  // Set after `lock` is initialised, so it applies to the token only. With error checking, a
  // thread that locks a token it already holds gets an error instead of hanging.
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_init(&c->token, &a);
  pthread_mutexattr_destroy(&a);
  c->manual_reset = p.manual_reset ? 1 : 0;
  c->signaled = p.initial_state ? 1 : 0;
  c->count = p.initial_count;
  c->max_count = p.max_count;
}

// EOWNERDEAD means the previous holder died inside the lock and this thread now has it. It must be
// marked consistent before it is unlocked, or every later lock attempt would fail for good. The
// fields stay as the dead thread left them.
void LockCell(SyncCell* c) {
  if (pthread_mutex_lock(&c->lock) == EOWNERDEAD) pthread_mutex_consistent(&c->lock);
}
// False only means that the lock was not obtained; the wait for all then backs off and starts
// over.
bool TryLockCell(SyncCell* c) {
  const int r = pthread_mutex_trylock(&c->lock);
  if (r == EOWNERDEAD) pthread_mutex_consistent(&c->lock);
  return r == 0 || r == EOWNERDEAD;
}
void UnlockCell(SyncCell* c) { pthread_mutex_unlock(&c->lock); }

// Called with the cell's lock held, after the fields have changed. The bump comes before the wake:
// a waiter that read the old seq but is not asleep yet finds the word different and does not
// sleep. All sleepers wake and compete again under the lock. The futex is not marked private,
// since the word may be mapped by several processes.
void Wake(SyncCell* c) {
  __atomic_add_fetch(&c->seq, 1, __ATOMIC_SEQ_CST);
  ::syscall(SYS_futex, &c->seq, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}
std::uint32_t Seq(SyncCell* c) { return __atomic_load_n(&c->seq, __ATOMIC_SEQ_CST); }

}  // namespace

// Owns one cell's memory.
class CellHolder {
 public:
  virtual ~CellHolder() = default;
  SyncCell* cell = nullptr;
};

namespace {

// The memory is not usable until InitCell has run on it, and the destructor relies on that to
// destroy both locks.
class HeapCell : public CellHolder {
 public:
  HeapCell() { cell = &storage_; }
  ~HeapCell() override {
    pthread_mutex_destroy(&storage_.lock);
    pthread_mutex_destroy(&storage_.token);
  }

 private:
  SyncCell storage_;
};

// --- Mutex ownership -------------------------------------------------------------------------

// Mutexes the calling thread owns, so they can be abandoned when it ends; the references also
// keep their cells mapped while the token lock is held.
struct OwnedList {
  std::vector<std::shared_ptr<CellHolder>> cells;
  // The body runs before `cells` is destroyed, so AbandonOwnedMutexes can still read the list
  // through Owned().
  ~OwnedList() { AbandonOwnedMutexes(); }
};
OwnedList& Owned() {
  static thread_local OwnedList list;
  return list;
}

// Both ids are compared because the cell may be shared with other processes. The caller holds the
// cell's lock.
bool IsMine(const SyncCell* c) { return c->owner_tid == Tid() && c->owner_pid == ::getpid(); }

// Under the cell's lock: a mutex whose owner died is turned into a free, abandoned one.
// True when the calling thread may take the mutex now.
bool MutexAvailable(SyncCell* c) {
  // An owner may always take its mutex again, so its own token is not probed; trylock would report
  // it as busy.
  if (c->owner_tid == 0 || IsMine(c)) return true;
  const int r = pthread_mutex_trylock(&c->token);
  // A busy token proves that the recorded owner still lives and holds the mutex.
  if (r == EBUSY) return false;
  // Without this the unlock below would make the token unusable for every process.
  if (r == EOWNERDEAD) pthread_mutex_consistent(&c->token);
  // The owner thread (or its process) ended without releasing: the token is ours now.
  c->owner_pid = 0;
  c->owner_tid = 0;
  c->recursion = 0;
  // Stays set until a Take reads it, even if this caller ends up not taking the mutex, so the news
  // of the dead owner is not lost.
  c->abandoned = 1;
  // Given back so that Take acquires a free and an abandoned mutex in the same way. No one can
  // slip in between, as the cell's lock is still held.
  pthread_mutex_unlock(&c->token);
  return true;
}

// A dead holder can turn up here although owner_tid is 0: a thread may die after locking the token
// and before writing its ids.
bool TakeMutexToken(SyncCell* c) {
  const int r = pthread_mutex_trylock(&c->token);
  if (r == EOWNERDEAD) pthread_mutex_consistent(&c->token);
  return r == 0 || r == EOWNERDEAD;
}

// Under the lock: whether the object can be acquired now.
bool Ready(SyncCell* c) {
  // For a mutex this is more than a test: MutexAvailable may clear a dead owner. For the other
  // kinds nothing changes.
  switch (static_cast<SyncKind>(c->kind)) {
    case SyncKind::Mutex: return MutexAvailable(c);
    case SyncKind::Semaphore: return c->count > 0;
    default: return c->signaled != 0;
  }
}

// Under the lock, after Ready(): acquires. WAIT_OBJECT_0 or WAIT_ABANDONED.
DWORD Take(const std::shared_ptr<CellHolder>& h) {
  SyncCell* c = h->cell;
  switch (static_cast<SyncKind>(c->kind)) {
    case SyncKind::Mutex: {
      // A repeated acquisition only counts up: the token stays locked once and the mutex stays
      // listed once in Owned(). After two waits recursion is 2, and two releases are needed.
      if (IsMine(c)) {
        ++c->recursion;
        return WAIT_OBJECT_0;
      }
      if (!TakeMutexToken(c)) return WAIT_TIMEOUT;
      c->owner_pid = ::getpid();
      c->owner_tid = Tid();
      c->recursion = 1;
      // Read and cleared in one step under the lock, so exactly one taker is told; the next one
      // gets WAIT_OBJECT_0.
      const bool abandoned = c->abandoned != 0;
      c->abandoned = 0;
      // The reference keeps the cell's memory in place while this thread holds the token, even if
      // the last handle is closed.
      Owned().cells.push_back(h);
      return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }
    case SyncKind::Semaphore: --c->count; return WAIT_OBJECT_0;
    case SyncKind::Event:
      // An auto-reset event lets one waiter through per signal; a manual-reset event stays
      // signalled for all.
      if (!c->manual_reset) c->signaled = 0;
      return WAIT_OBJECT_0;
    // Processes and threads stay signalled once finished, so acquiring them changes nothing.
    default: return WAIT_OBJECT_0;
  }
}

// Tells the wait loop that it must wake up now and then, since the owner could die without bumping
// seq.
bool MutexOwnedByOther(SyncCell* c) {
  return static_cast<SyncKind>(c->kind) == SyncKind::Mutex && c->owner_tid != 0 && !IsMine(c);
}

// Needs no lock, as the list belongs to the calling thread.
void ForgetOwned(const CellHolder* h) {
  auto& v = Owned().cells;
  auto it = std::find_if(v.begin(), v.end(), [h](const auto& p) { return p.get() == h; });
  if (it != v.end()) v.erase(it);
}

// --- Named cells -----------------------------------------------------------------------------

class MappedCell : public CellHolder {
 public:
  // Takes over both the descriptor and the mapping. The descriptor stays open for the holder's
  // whole life because the shared flock on it is what marks the file as in use.
  MappedCell(int fd, void* map, std::string path) : fd_(fd), map_(map), path_(std::move(path)) {
    cell = static_cast<SyncCell*>(map);
  }
  ~MappedCell() override {
    ::munmap(map_, sizeof(SyncCell));
    // The last holder on the machine gets the exclusive lock and removes the name.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && SamePath()) ::unlink(path_.c_str());
    ::close(fd_);
  }
  // Compares device and inode, because the path may by now name a newer file made by another
  // process; removing that one would take a live object's name away.
  bool SamePath() const {
    struct stat a, b;
    return ::stat(path_.c_str(), &a) == 0 && ::fstat(fd_, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }

 private:
  int fd_;
  void* map_;
  std::string path_;
};

// One holder per path in this process, so that two handles to the same name share it. The
// duplicate check in WaitForObjects and the search in ForgetOwned compare holder pointers and
// depend on this. The weak pointers keep no cell alive.
struct Registry {
  std::mutex mu;
  std::map<std::string, std::weak_ptr<MappedCell>> cells;
};
Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: handles may be closed during exit
  return *r;
}

DWORD ErrnoError(int e) {
  switch (e) {
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// The name's file: the hex SHA-256 of its UTF-16 units, so that any text is a safe file name.
std::string CellPath(std::u16string_view name) {
  std::string bytes;
  // Low byte first: the unit 0x0041 adds the bytes 41 00.
  for (char16_t u : name) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string file;
  for (unsigned i = 0; i < len; ++i) {
    // High half first: the byte 0xAF becomes "af". A 32-byte digest thus gives a 64-character
    // name.
    file.push_back(hex[md[i] >> 4]);
    file.push_back(hex[md[i] & 15]);
  }
  return (SystemRoot() / "run" / "kobjects" / file).string();
}

void* MapCell(int fd) {
  void* m = ::mmap(nullptr, sizeof(SyncCell), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return m == MAP_FAILED ? nullptr : m;
}

// Retry means that the file under the path changed and NamedCell should look again; Bad ends the
// search.
enum class Attach { Ok, Retry, Bad };

// Takes a holder's share of an existing file; a file nobody holds is stale and removed.
Attach AttachFile(int fd, const std::string& path, std::shared_ptr<MappedCell>* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < sizeof(SyncCell)) {
    // A creator links its file only once it is complete: this is not one of ours.
    ::close(fd);
    return Attach::Bad;
  }
  // Every holder has a shared lock, so getting the exclusive one proves that there is none. The
  // file is unlinked only if the path still leads to this very file.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    struct stat p;
    if (::stat(path.c_str(), &p) == 0 && p.st_ino == st.st_ino && p.st_dev == st.st_dev) ::unlink(path.c_str());
    ::close(fd);
    return Attach::Retry;
  }
  // Can block for a moment while another process holds the exclusive lock to remove the file; that
  // is why the path is checked again afterwards.
  while (::flock(fd, LOCK_SH) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return Attach::Bad;
    }
  }
  struct stat p;
  if (::stat(path.c_str(), &p) != 0 || p.st_ino != st.st_ino || p.st_dev != st.st_dev) {
    ::close(fd);  // removed (or replaced) while we waited
    return Attach::Retry;
  }
  void* m = MapCell(fd);
  if (!m) {
    ::close(fd);
    return Attach::Bad;
  }
  // From here the holder owns the descriptor and the mapping, so the refusal below needs no
  // clean-up of its own.
  auto cell = std::make_shared<MappedCell>(fd, m, path);
  if (cell->cell->magic != kCellMagic || cell->cell->version != kCellVersion) return Attach::Bad;
  *out = std::move(cell);
  return Attach::Ok;
}

// Makes a complete new file and links it under `path`; Retry when the name was taken meanwhile.
Attach CreateFile(const std::string& path, const SyncParams& p, std::u16string_view name,
                  std::shared_ptr<MappedCell>* out, DWORD* error) {
  // The temporary file goes in the same folder as the final one, since a hard link cannot cross
  // file systems.
  std::string tmpl = path.substr(0, path.rfind('/') + 1) + ".new-XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = ErrnoError(errno);
    return Attach::Bad;
  }
  void* m = nullptr;
  // The shared lock is taken before the file gets its name. Otherwise another process could open
  // it, find no holder and remove it as stale.
  if (::ftruncate(fd, sizeof(SyncCell)) != 0 || ::flock(fd, LOCK_SH) != 0 || !(m = MapCell(fd))) {
    *error = ErrnoError(errno);
    ::unlink(tmpl.c_str());
    ::close(fd);
    return Attach::Bad;
  }
  auto cell = std::make_shared<MappedCell>(fd, m, path);
  SyncCell* c = cell->cell;
  InitCell(c, p);
  c->name_len = static_cast<std::uint32_t>(name.size());
  // Fits because NamedCell has already refused names over MAX_PATH. The zeroed cell leaves a
  // terminator behind even the longest name.
  std::copy(name.begin(), name.end(), c->name);
  const bool own = p.kind == SyncKind::Mutex && p.initial_owner;
  // Ownership is complete before the link, so no other process ever sees the new mutex free.
  if (own) {
    pthread_mutex_lock(&c->token);
    c->owner_pid = ::getpid();
    c->owner_tid = Tid();
    c->recursion = 1;
  }
  // link fails with EEXIST when the name is taken, where a rename would replace the other
  // process's file. Its errno is saved because the unlink that follows may overwrite it.
  const int linked = ::link(tmpl.c_str(), path.c_str());
  const int link_errno = errno;
  ::unlink(tmpl.c_str());
  if (linked != 0) {
    // The token must be released while the cell is still mapped, as the thread's list of held
    // robust locks points into it.
    if (own) pthread_mutex_unlock(&c->token);
    // The destructor's clean-up finds the temporary name gone and leaves `path` alone.
    cell.reset();
    if (link_errno == EEXIST) return Attach::Retry;
    *error = ErrnoError(link_errno);
    return Attach::Bad;
  }
  if (own) Owned().cells.push_back(cell);
  *out = std::move(cell);
  return Attach::Ok;
}

// Strips at most one prefix and minds the case, so "Global\x", "Local\x" and "x" are the same
// object.
std::u16string_view StripPrefix(std::u16string_view name) {
  for (std::u16string_view prefix : {std::u16string_view(u"Global\\"), std::u16string_view(u"Local\\")}) {
    if (name.substr(0, prefix.size()) == prefix) return name.substr(prefix.size());
  }
  return name;
}

// Finds (or, with `create`, makes) the cell of a name.
std::shared_ptr<MappedCell> NamedCell(std::u16string_view raw_name, const SyncParams* create, bool* existed,
                                      DWORD* error) {
  const std::u16string_view name = StripPrefix(raw_name);
  // The limit applies to the name as given, prefix included.
  if (raw_name.size() > MAX_PATH) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return nullptr;
  }
  const std::string path = CellPath(name);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  auto& r = registry();
  // Held through the whole search, so two threads of this process cannot build separate holders
  // for one name.
  std::lock_guard lock(r.mu);
  std::shared_ptr<MappedCell> cell;
  if (auto it = r.cells.find(path); it != r.cells.end()) cell = it->second.lock();
  bool found = cell != nullptr;
  // Each round opens the file or creates it. A file that vanishes or appears between the two steps
  // leads to another round, and the bound stops an endless contest with other processes.
  for (int attempt = 0; !cell && attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      const Attach a = AttachFile(fd, path, &cell);
      if (a == Attach::Bad) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
      }
      // After Retry this is false again, so a stale file that was removed and made anew counts as
      // created.
      found = a == Attach::Ok;
      continue;
    }
    if (errno != ENOENT) {
      *error = ErrnoError(errno);
      return nullptr;
    }
    if (!create) {
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    // Ok ends the loop with `found` still false. Retry means another process linked the name
    // first, and the next round attaches to its file.
    if (CreateFile(path, *create, name, &cell, error) == Attach::Bad) return nullptr;
  }
  if (!cell) {
    *error = ERROR_GEN_FAILURE;
    return nullptr;
  }
  const SyncCell* c = cell->cell;
  if (c->name_len != name.size() || std::u16string_view(c->name, c->name_len) != name) {
    *error = ERROR_INVALID_HANDLE;  // another name with the same digest
    return nullptr;
  }
  // Entries whose holders are gone are swept here, which keeps the map from growing with every
  // name ever used.
  for (auto it = r.cells.begin(); it != r.cells.end();) it = it->second.expired() ? r.cells.erase(it) : std::next(it);
  r.cells[path] = cell;
  *existed = found;
  return cell;
}

// --- Waiting ---------------------------------------------------------------------------------

// Blocks until one of the futex words differs from its value, or `timeout_ms` passes.
void WaitWords(const std::vector<std::uint32_t*>& words, const std::vector<std::uint32_t>& values, DWORD timeout_ms) {
  // Happens when only foreign objects are waited for. There is no word to sleep on, so this is a
  // plain pause of at most one second.
  if (words.empty()) {
    ::usleep(static_cast<useconds_t>(std::min<DWORD>(timeout_ms, 1000)) * 1000);
    return;
  }
  // 1500 ms becomes 1 s and 500000000 ns. For INFINITE the value is computed but not passed on.
  timespec rel{static_cast<time_t>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000000L};
  if (words.size() == 1) {
    ::syscall(SYS_futex, words[0], FUTEX_WAIT, values[0], timeout_ms == INFINITE ? nullptr : &rel, nullptr, 0);
    return;
  }
#ifdef SYS_futex_waitv
  // Remembers that the kernel lacks the call, so later waits go straight to the fallback.
  static std::atomic<bool> no_waitv{false};
  if (!no_waitv.load(std::memory_order_relaxed)) {
    // Has the memory layout the kernel expects for each futex_waitv entry.
    struct Waiter {
      std::uint64_t val;
      std::uint64_t uaddr;
      std::uint32_t flags;
      std::uint32_t reserved;
    };
    std::vector<Waiter> w;
    for (std::size_t i = 0; i < words.size(); ++i)
      w.push_back({values[i], reinterpret_cast<std::uint64_t>(words[i]), FUTEX_32, 0});
    // futex_waitv takes a point in time, unlike FUTEX_WAIT above, which takes a duration.
    timespec abs{};
    timespec* deadline = nullptr;
    if (timeout_ms != INFINITE) {
      ::clock_gettime(CLOCK_MONOTONIC, &abs);
      abs.tv_sec += rel.tv_sec;
      abs.tv_nsec += rel.tv_nsec;
      // Nanoseconds must stay below one second: 900000000 + 200000000 gives one more second and
      // 100000000 ns.
      if (abs.tv_nsec >= 1000000000L) {
        ++abs.tv_sec;
        abs.tv_nsec -= 1000000000L;
      }
      deadline = &abs;
    }
    if (::syscall(SYS_futex_waitv, w.data(), static_cast<unsigned>(w.size()), 0u, deadline, CLOCK_MONOTONIC) >= 0 ||
        errno != ENOSYS)
      return;
    no_waitv = true;
  }
#endif
  // No vector wait: watch the first word and look at the others every few milliseconds.
  const DWORD slice = std::min<DWORD>(timeout_ms, 5);
  // The short slice bounds how long a change to one of the other words goes unnoticed, because the
  // caller looks at every object again after it.
  rel = {0, static_cast<long>(slice) * 1000000L};
  ::syscall(SYS_futex, words[0], FUTEX_WAIT, values[0], &rel, nullptr, 0);
}

// Atomic because one thread may install the hook while others read it.
std::atomic<MessageQueueWaitable> g_queue_hook{nullptr};

std::shared_ptr<SyncObject> PseudoObject(SyncKind kind) {
  SyncParams p;
  p.kind = kind;
  return NewLocalObject(p);
}

}  // namespace

// --- SyncObject ------------------------------------------------------------------------------

SyncObject::SyncObject(std::shared_ptr<CellHolder> holder) : holder_(std::move(holder)) {}

SyncKind SyncObject::Kind() const { return static_cast<SyncKind>(holder_->cell->kind); }

// Never blocks: an object that is not ready gives WAIT_TIMEOUT.
DWORD SyncObject::TryAcquire() {
  SyncCell* c = holder_->cell;
  LockCell(c);
  const DWORD r = Ready(c) ? Take(holder_) : WAIT_TIMEOUT;
  UnlockCell(c);
  return r;
}

DWORD SyncObject::Wait(DWORD timeout_ms) {
  // Shares no ownership, so the caller must keep this object alive until the wait ends.
  std::shared_ptr<KernelObject> self(std::shared_ptr<KernelObject>{}, this);  // non-owning
  DWORD error = 0;
  return WaitForObjects({self}, false, timeout_ms, &error);
}

std::shared_ptr<SyncObject> NewLocalObject(const SyncParams& params) {
  auto h = std::make_shared<HeapCell>();
  InitCell(h->cell, params);
  // The same steps as for a named mutex: token, ids, count and list entry must agree, or the
  // release and the abandoning at thread exit would not work.
  if (params.kind == SyncKind::Mutex && params.initial_owner) {
    pthread_mutex_lock(&h->cell->token);
    h->cell->owner_pid = ::getpid();
    h->cell->owner_tid = Tid();
    h->cell->recursion = 1;
    Owned().cells.push_back(h);
  }
  return std::make_shared<SyncObject>(h);
}

std::shared_ptr<SyncObject> CreateNamedObject(const SyncParams& params, std::u16string_view name, bool* existed,
                                              DWORD* error) {
  auto cell = NamedCell(name, &params, existed, error);
  if (!cell) return nullptr;
  // An existing object of another kind may have been found. Returning drops the holder, and with
  // it this call's share of the file.
  if (cell->cell->kind != static_cast<std::uint32_t>(params.kind)) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return std::make_shared<SyncObject>(cell);
}

std::shared_ptr<SyncObject> OpenNamedObject(SyncKind kind, std::u16string_view name, DWORD* error) {
  bool existed = false;
  // With no creation parameters a missing name is an error instead of a reason to make the object.
  auto cell = NamedCell(name, nullptr, &existed, error);
  if (!cell) return nullptr;
  if (cell->cell->kind != static_cast<std::uint32_t>(kind)) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return std::make_shared<SyncObject>(cell);
}

bool ReleaseMutexObject(SyncObject& mutex, DWORD* error) {
  if (mutex.Kind() != SyncKind::Mutex) {
    *error = ERROR_INVALID_HANDLE;
    return false;
  }
  SyncCell* c = mutex.Holder()->cell;
  LockCell(c);
  // Ownership is by thread, so another thread of the same process is refused as well.
  if (!IsMine(c)) {
    UnlockCell(c);
    *error = ERROR_NOT_OWNER;
    return false;
  }
  // Only the last release frees the mutex: from recursion 2 the first call leaves 1, wakes no one
  // and still succeeds.
  const bool freed = --c->recursion == 0;
  if (freed) {
    c->owner_pid = 0;
    c->owner_tid = 0;
    // Only the thread that locked the token can unlock it, which the ownership check above has
    // settled.
    pthread_mutex_unlock(&c->token);
    Wake(c);
  }
  UnlockCell(c);
  if (freed) ForgetOwned(mutex.Holder().get());
  return true;
}

bool SetEventObject(SyncObject& event, bool signaled, DWORD* error) {
  if (event.Kind() != SyncKind::Event) {
    *error = ERROR_INVALID_HANDLE;
    return false;
  }
  SyncCell* c = event.Holder()->cell;
  LockCell(c);
  c->signaled = signaled ? 1 : 0;
  // Clearing the event cannot release a waiter, so it needs no wake. Signals do not add up:
  // setting an auto-reset event twice before anyone waits lets one waiter through.
  if (signaled) Wake(c);
  UnlockCell(c);
  return true;
}

bool ReleaseSemaphoreObject(SyncObject& semaphore, LONG count, LONG* previous, DWORD* error) {
  if (semaphore.Kind() != SyncKind::Semaphore) {
    *error = ERROR_INVALID_HANDLE;
    return false;
  }
  if (count <= 0) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  SyncCell* c = semaphore.Holder()->cell;
  LockCell(c);
  // Written as a subtraction so that a large count cannot overflow the sum. With count 3 of
  // max_count 5, releasing 3 fails since 3 > 2, and nothing is changed.
  if (count > c->max_count - c->count) {
    UnlockCell(c);
    *error = ERROR_TOO_MANY_POSTS;
    return false;
  }
  if (previous) *previous = c->count;
  c->count += count;
  Wake(c);
  UnlockCell(c);
  return true;
}

void FinishObject(SyncObject& object, DWORD exit_code) {
  SyncCell* c = object.Holder()->cell;
  LockCell(c);
  // The first exit code stands; later calls have no effect.
  if (!c->signaled) {
    c->exit_code = exit_code;
    c->signaled = 1;
    Wake(c);
  }
  UnlockCell(c);
}

bool ObjectFinished(SyncObject& object, DWORD* exit_code) {
  SyncCell* c = object.Holder()->cell;
  LockCell(c);
  const bool done = c->signaled != 0;
  // The caller's variable is left untouched while the object is unfinished, and may be null.
  if (done && exit_code) *exit_code = c->exit_code;
  UnlockCell(c);
  return done;
}

void AbandonOwnedMutexes() {
  // The list is moved out first; the local copy keeps each cell in memory until all of them are
  // unlocked.
  auto cells = std::move(Owned().cells);
  Owned().cells.clear();
  for (auto& h : cells) {
    SyncCell* c = h->cell;
    LockCell(c);
    if (IsMine(c)) {
      c->owner_pid = 0;
      c->owner_tid = 0;
      // Drops every level at once, however often the thread had acquired the mutex.
      c->recursion = 0;
      c->abandoned = 1;
      pthread_mutex_unlock(&c->token);
      Wake(c);
    }
    UnlockCell(c);
  }
}

// The values -1 and -2 stand for the current process and thread. Their objects are made once,
// shared by all callers and never destroyed.
std::shared_ptr<KernelObject> WaitableOf(HANDLE handle) {
  const auto v = reinterpret_cast<LONG_PTR>(handle);
  if (v == -1) {
    static auto* process = new std::shared_ptr<SyncObject>(PseudoObject(SyncKind::Process));
    return *process;
  }
  if (v == -2) {
    static auto* thread = new std::shared_ptr<SyncObject>(PseudoObject(SyncKind::Thread));
    return *thread;
  }
  return LookupHandle(handle);
}

DWORD WaitForObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool wait_all, DWORD timeout_ms,
                     DWORD* error) {
  const std::size_t n = objects.size();
  if (n == 0 || n > MAXIMUM_WAIT_OBJECTS) {
    *error = ERROR_INVALID_PARAMETER;
    return WAIT_FAILED;
  }
  std::vector<SyncObject*> sync(n, nullptr);
  bool any_foreign = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!objects[i] || !objects[i]->Waitable()) {
      *error = ERROR_INVALID_HANDLE;
      return WAIT_FAILED;
    }
    // Null marks a foreign object, which has no cell to lock or sleep on and is polled through
    // TryAcquire.
    sync[i] = dynamic_cast<SyncObject*>(objects[i].get());
    if (!sync[i]) any_foreign = true;
  }
  // A cell met twice could never be locked twice by the loop below, which would back off forever.
  // Two handles to one named object share a holder, so holders are compared too.
  if (wait_all) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (objects[i] == objects[j] || (sync[i] && sync[j] && sync[i]->Holder() == sync[j]->Holder())) {
          *error = ERROR_INVALID_PARAMETER;
          return WAIT_FAILED;
        }
  }
  using clock = std::chrono::steady_clock;
  // Taken once, so repeated wake-ups do not extend the time-out.
  const auto start = clock::now();
  // On a fixed clock the time-out counts on it: the wait also watches the clock's word.
  const bool fixed = plat::WaitsOnFixedClock();
  const std::uint64_t fixed_end =
      fixed && timeout_ms != INFINITE ? plat::NowTickMs() + timeout_ms : plat::kNoPendingEnd;
  std::vector<std::uint32_t*> words;
  std::vector<std::uint32_t> values;
  for (;;) {
    words.clear();
    values.clear();
    bool owner_check = false;
    if (!wait_all) {
      // Objects are tried in order and the first one ready is taken, so the lowest index wins when
      // several are.
      for (std::size_t i = 0; i < n; ++i) {
        DWORD r;
        if (sync[i]) {
          SyncCell* c = sync[i]->Holder()->cell;
          LockCell(c);
          words.push_back(&c->seq);
          // Read under the lock and before the check. Any later change bumps seq, so WaitWords
          // returns at once instead of sleeping through it.
          values.push_back(Seq(c));
          r = Ready(c) ? Take(sync[i]->Holder()) : WAIT_TIMEOUT;
          owner_check |= r == WAIT_TIMEOUT && MutexOwnedByOther(c);
          UnlockCell(c);
        } else {
          r = objects[i]->TryAcquire();
        }
        if (r == WAIT_OBJECT_0) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        if (r == WAIT_ABANDONED) return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
        if (r != WAIT_TIMEOUT) {
          *error = ERROR_INVALID_HANDLE;
          return WAIT_FAILED;
        }
      }
    } else {
      // Lock every cell (backing off when one is busy, so no order is needed), check, take.
      std::vector<SyncCell*> locked;
      for (std::size_t i = 0; i < n;) {
        if (!sync[i]) {
          ++i;
          continue;
        }
        SyncCell* c = sync[i]->Holder()->cell;
        if (TryLockCell(c)) {
          locked.push_back(c);
          ++i;
          continue;
        }
        // Nothing is held while waiting for a busy cell, so two waits over the same objects in
        // different orders cannot deadlock.
        for (SyncCell* l : locked) UnlockCell(l);
        locked.clear();
        i = 0;
        ::sched_yield();
      }
      bool all = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (!sync[i]) continue;
        SyncCell* c = sync[i]->Holder()->cell;
        words.push_back(&c->seq);
        values.push_back(Seq(c));
        // The loop goes on after an object that is not ready, because the sleep needs the words of
        // all of them.
        if (!Ready(c)) {
          all = false;
          owner_check |= MutexOwnedByOther(c);
        }
      }
      // Foreign objects are tried only when all cells are ready, since TryAcquire may already take
      // them.
      for (std::size_t i = 0; all && i < n; ++i) {
        if (sync[i]) continue;
        const DWORD r = objects[i]->TryAcquire();
        if (r == WAIT_TIMEOUT) all = false;
      }
      DWORD result = WAIT_OBJECT_0;
      if (all) {
        for (std::size_t i = 0; i < n; ++i) {
          if (!sync[i]) continue;
          // The first abandoned mutex in order decides the result, but the remaining objects are
          // still taken.
          if (Take(sync[i]->Holder()) == WAIT_ABANDONED && result == WAIT_OBJECT_0)
            result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
        }
      }
      // The locks are kept until everything is taken, so no other thread can grab one of the cells
      // between the check and the taking.
      for (SyncCell* l : locked) UnlockCell(l);
      if (all) return result;
    }
    DWORD left = INFINITE;
    if (fixed && timeout_ms != INFINITE) {
      if (std::uint32_t* word = plat::FixedClockWord()) {
        words.push_back(word);
        // The word is read before the time is compared, so a change after the comparison still
        // ends the sleep.
        values.push_back(std::atomic_ref<std::uint32_t>(*word).load());
        if (plat::NowTickMs() >= fixed_end) return WAIT_TIMEOUT;
      } else {
        return WAIT_TIMEOUT;  // the host's clock came back during the wait
      }
    } else if (timeout_ms != INFINITE) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
      // Comes after a full attempt, so a time-out of 0 tests the objects once and returns.
      if (spent >= static_cast<long long>(timeout_ms)) return WAIT_TIMEOUT;
      // With a time-out of 100 ms and 30 ms spent, 70 ms are left.
      left = timeout_ms - static_cast<DWORD>(spent);
    }
    // Shortens only this sleep, not the whole wait: the loop comes round, MutexAvailable probes
    // the token again, and the time-out is still counted from the start.
    if (owner_check) left = std::min(left, kOwnerCheckMs);
    if (any_foreign) left = std::min(left, kForeignPollMs);
    if (fixed) {
      plat::ParkedScope park(fixed_end, words.data(), values.data(), words.size());
      WaitWords(words, values, left);
    } else {
      WaitWords(words, values, left);
    }
  }
}

void SetMessageQueueHook(MessageQueueWaitable hook) { g_queue_hook.store(hook); }
MessageQueueWaitable GetMessageQueueHook() { return g_queue_hook.load(); }

}  // namespace plat
