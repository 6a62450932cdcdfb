// The registry: one tree of keys in the registry's database (store/registry_db.h).
//
// The tree is table `keys`: row 1 is the machine ("MACHINE"), row 2 holds the user hives
// ("USER"), whose children are named after users. Each key keeps its name as first created
// (UTF-16 bytes) and a folded form (upper-cased with UpperChar, big-endian UTF-16 bytes) that is
// unique among its siblings; ordering on the folded bytes gives the platform's order of
// subkeys. Values in `vals` keep the order they were first created in (their row id). Per-user
// permissions in `acl` apply to a key and every key below it that has none of its own. Ids are
// never reused (AUTOINCREMENT), so a handle to a deleted key can tell that it was deleted.
//
// Each call is one transaction (BEGIN IMMEDIATE when it writes) under the process's connection,
// rolled back when the call fails, so a failed call changes nothing.

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/faults.h"
#include "base/handles.h"
#include "plat/identity.h"
#include "plat/testing/machine.h"
#include "plat/testing/registry.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "store/registry_db.h"
#include "registry_internal.h"
#include "win/errhandlingapi.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winreg.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

using namespace regdb;

constexpr std::size_t kMaxKeyNameChars = 255;
constexpr std::size_t kMaxValueNameChars = 16383;
// Bounds the walks up and down the tree, so that a damaged database whose parents form a
// cycle ends them instead of looping.
constexpr int kMaxDepth = 65536;

constexpr DWORD kFullAccess = KEY_ALL_ACCESS | SYNCHRONIZE;
constexpr DWORD kReadAccess = KEY_READ | SYNCHRONIZE;

// An open key: its row, the rights granted when it was opened, and the database it lives in.
class KeyObject : public KernelObject {
 public:
  KeyObject(std::int64_t id, DWORD access, fs::path db) : id(id), access(access), db(std::move(db)) {}
  const std::int64_t id;
  const DWORD access;
  const fs::path db;
};

enum class Root { None, ClassesRoot, CurrentUser, LocalMachine, Users };

Root RootOf(HKEY h) {
  if (h == HKEY_CLASSES_ROOT) return Root::ClassesRoot;
  if (h == HKEY_CURRENT_USER) return Root::CurrentUser;
  if (h == HKEY_LOCAL_MACHINE) return Root::LocalMachine;
  if (h == HKEY_USERS) return Root::Users;
  return Root::None;
}

DWORD MapGeneric(DWORD sam) {
  if (sam & GENERIC_READ) sam |= KEY_READ;
  if (sam & GENERIC_WRITE) sam |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) sam |= KEY_EXECUTE;
  if (sam & GENERIC_ALL) sam |= KEY_ALL_ACCESS;
  return sam & (kFullAccess | MAXIMUM_ALLOWED);  // the 32/64-bit view flags select nothing here
}

std::optional<std::int64_t> ChildOf(Db& db, std::int64_t parent, std::u16string_view name) {
  Query q(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
  q.Int(1, parent).Blob(2, FoldBytes(name));
  if (!q.Step()) return std::nullopt;
  return q.ColInt(0);
}

bool IsVolatile(Db& db, std::int64_t id) {
  Query q(db, "SELECT volatile FROM keys WHERE id = ?");
  q.Int(1, id);
  return q.Step() && q.ColInt(0) != 0;
}

bool KeyExists(Db& db, std::int64_t id) {
  Query q(db, "SELECT 1 FROM keys WHERE id = ?");
  q.Int(1, id);
  return q.Step();
}

void Touch(Db& db, std::int64_t id) {
  Query q(db, "UPDATE keys SET written = ? WHERE id = ?");
  q.Int(1, FileTimeNow()).Int(2, id).Run();
}

// Adds a key under `parent`; its hive owner comes from the parent, or is the new key's own
// name for a hive made directly under the users' key. A volatile key goes at the machine's
// next start (RestartMachine) with everything below it.
std::int64_t InsertKey(Db& db, std::int64_t parent, std::u16string_view name, const std::u16string* cls,
                       bool is_volatile = false) {
  std::string owner;
  bool has_owner = false;
  if (parent == kUsersId) {
    owner = FoldBytes(name);
    has_owner = true;
  } else {
    Query q(db, "SELECT owner FROM keys WHERE id = ?");
    q.Int(1, parent);
    if (q.Step() && !q.ColNull(0)) {
      owner = q.ColBlob(0);
      has_owner = true;
    }
  }
  Query q(db, "INSERT INTO keys(parent, name, fold, class, owner, written, volatile) VALUES(?, ?, ?, ?, ?, ?, ?)");
  q.Int(1, parent).Blob(2, NameBytes(name)).Blob(3, FoldBytes(name));
  if (cls) q.Blob(4, NameBytes(*cls));
  else q.Null(4);
  if (has_owner) q.Blob(5, owner);
  else q.Null(5);
  q.Int(6, FileTimeNow()).Int(7, is_volatile ? 1 : 0).Run();
  Touch(db, parent);
  return db.LastInsertId();
}

// What `user` may do with key `id`: the nearest permission set on the key or above it, else
// the built-in rule (machine keys: full for administrators, read for others; a hive: full for
// its user and administrators, nothing for others).
// The walk up is made of point lookups: a recursive query builds and sorts a table of its own
// each time, and an open runs this once or twice.
DWORD AllowedFor(Db& db, std::int64_t id, std::u16string_view user) {
  const std::string who = FoldBytes(user);
  bool any = false;
  {
    Query q(db, "SELECT 1 FROM acl WHERE user = ? LIMIT 1");
    q.Blob(1, who);
    any = q.Step();
  }
  for (std::int64_t at = id, depth = 0; any && at != 0 && depth <= kMaxDepth; ++depth) {
    {
      Query q(db, "SELECT access FROM acl WHERE key = ? AND user = ?");
      q.Int(1, at).Blob(2, who);
      if (q.Step()) return static_cast<DWORD>(q.ColInt(0));
    }
    Query q(db, "SELECT parent FROM keys WHERE id = ?");
    q.Int(1, at);
    at = q.Step() ? q.ColInt(0) : 0;
  }
  Query q(db, "SELECT owner FROM keys WHERE id = ?");
  q.Int(1, id);
  if (!q.Step()) return 0;
  if (IsAdministrator(user)) return kFullAccess;
  if (q.ColNull(0)) return kReadAccess;
  return q.ColBlob(0) == FoldBytes(user) ? kFullAccess : 0;
}

// The rights to grant for `sam` on key `id`, or ERROR_ACCESS_DENIED.
LONG Grant(Db& db, std::int64_t id, DWORD sam, DWORD* granted) {
  const DWORD allowed = AllowedFor(db, id, EffectiveUser());
  const DWORD wanted = MapGeneric(sam);
  if (allowed == 0) return ERROR_ACCESS_DENIED;  // not even an open without rights
  if (wanted & MAXIMUM_ALLOWED) {
    *granted = allowed;
    return ERROR_SUCCESS;
  }
  if (wanted & ~allowed) return ERROR_ACCESS_DENIED;
  *granted = wanted;
  return ERROR_SUCCESS;
}

// The key row of a predefined root, made when missing (a hive appears with its user's first
// use, as a profile is loaded at logon); nullopt when it is missing and `create` is false.
std::optional<std::int64_t> RootKey(Db& db, Root root, bool create) {
  auto child = [&](std::int64_t parent, std::u16string_view name) -> std::optional<std::int64_t> {
    if (auto id = ChildOf(db, parent, name)) return id;
    if (!create) return std::nullopt;
    return InsertKey(db, parent, name, nullptr);
  };
  switch (root) {
    case Root::LocalMachine: return kMachineId;
    case Root::Users: return kUsersId;
    case Root::CurrentUser: return child(kUsersId, EffectiveUser());
    case Root::ClassesRoot: {
      auto software = child(kMachineId, u"Software");
      if (!software) return std::nullopt;
      return child(*software, u"Classes");
    }
    case Root::None: break;
  }
  return std::nullopt;
}

// A handle resolved to its key and the rights it carries.
struct Key {
  std::int64_t id = 0;
  DWORD access = 0;
  bool root = false;  // a predefined root
};

LONG ResolveKey(Db& db, HKEY h, Key* out) {
  const Root root = RootOf(h);
  if (root != Root::None) {
    auto id = RootKey(db, root, false);
    if (!id) return ERROR_FILE_NOT_FOUND;  // made by the call's preparation; gone since
    out->id = *id;
    out->root = true;
    // A predefined root is open with the most its user may have, decided now.
    out->access = AllowedFor(db, *id, EffectiveUser());
    return ERROR_SUCCESS;
  }
  auto obj = LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(h));
  if (!obj) return ERROR_INVALID_HANDLE;
  if (obj->db != db.path() || !KeyExists(db, obj->id)) return ERROR_KEY_DELETED;
  out->id = obj->id;
  out->access = obj->access;
  return ERROR_SUCCESS;
}

// Splits "a\b\c" into its names. A leading "\" or an empty name inside is refused; trailing
// separators are ignored.
LONG SplitPath(std::u16string_view path, std::vector<std::u16string_view>* out) {
  while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  if (path.empty()) return ERROR_SUCCESS;
  if (path.front() == u'\\') return ERROR_BAD_PATHNAME;
  std::size_t i = 0;
  for (;;) {
    const std::size_t j = path.find(u'\\', i);
    const std::u16string_view name = path.substr(i, j == std::u16string_view::npos ? std::u16string_view::npos : j - i);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (name.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    out->push_back(name);
    if (j == std::u16string_view::npos) return ERROR_SUCCESS;
    i = j + 1;
  }
}

// ---- Change notifications ----
//
// A request remembers a digest of what its filter watches under its key; every write call of
// this process compares the digests once it has committed, and a thread compares them when
// another process has committed (SQLite's data version moved). A changed digest, a deleted
// key or the key's handle closed signals the event and spends the request.

struct Watch {
  HANDLE handle = nullptr;  // the key handle the request came with
  std::int64_t key = 0;
  bool subtree = false;
  DWORD filter = 0;
  std::shared_ptr<KernelObject> event;
  std::uint64_t digest = 0;
  fs::path db;
};

std::mutex& WatchMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<Watch>& Watches() {
  static auto* w = new std::vector<Watch>;
  return *w;
}
std::atomic<int> g_watchCount{0};
std::atomic<bool> g_watcherRunning{false};

class Digest {
 public:
  void Add(std::int64_t n) { Add(&n, sizeof n); }
  void Add(const std::string& bytes) {
    Add(static_cast<std::int64_t>(bytes.size()));
    Add(bytes.data(), bytes.size());
  }
  std::uint64_t value() const { return h_; }

 private:
  void Add(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;
  }
  std::uint64_t h_ = 14695981039346656037ull;
};

// The digest of what `filter` watches, or nullopt when the key is gone.
std::optional<std::uint64_t> WatchDigest(Db& db, std::int64_t key, bool subtree, DWORD filter) {
  if (!KeyExists(db, key)) return std::nullopt;
  std::vector<std::int64_t> below;  // the keys whose names count
  {
    Query q(db,
            "WITH RECURSIVE sub(id, depth) AS (SELECT ?1, 0 UNION ALL"
            " SELECT k.id, sub.depth + 1 FROM keys k JOIN sub ON k.parent = sub.id WHERE sub.depth < ?2)"
            " SELECT id FROM sub WHERE id != ?1 ORDER BY id");
    q.Int(1, key).Int(2, subtree ? kMaxDepth : 1);
    while (q.Step()) below.push_back(q.ColInt(0));
  }
  std::vector<std::int64_t> scope{key};  // the keys whose values, class and permissions count
  if (subtree) scope.insert(scope.end(), below.begin(), below.end());
  Digest d;
  if (filter & REG_NOTIFY_CHANGE_NAME) {
    for (std::int64_t id : below) {
      Query q(db, "SELECT parent, fold FROM keys WHERE id = ?");
      q.Int(1, id);
      if (!q.Step()) continue;
      d.Add(id);
      d.Add(q.ColInt(0));
      d.Add(q.ColBlob(1));
    }
  }
  for (std::int64_t id : scope) {
    d.Add(id);
    if (filter & REG_NOTIFY_CHANGE_ATTRIBUTES) {
      Query q(db, "SELECT class, volatile FROM keys WHERE id = ?");
      q.Int(1, id);
      if (q.Step()) {
        d.Add(q.ColNull(0) ? std::string("\\0") : q.ColBlob(0));
        d.Add(q.ColInt(1));
      }
    }
    if (filter & REG_NOTIFY_CHANGE_LAST_SET) {
      Query q(db, "SELECT id, fold, type, data FROM vals WHERE key = ? ORDER BY id");
      q.Int(1, id);
      while (q.Step()) {
        d.Add(q.ColInt(0));
        d.Add(q.ColBlob(1));
        d.Add(q.ColInt(2));
        d.Add(q.ColBlob(3));
      }
    }
    if (filter & REG_NOTIFY_CHANGE_SECURITY) {
      Query q(db, "SELECT user, access FROM acl WHERE key = ? ORDER BY user");
      q.Int(1, id);
      while (q.Step()) {
        d.Add(q.ColBlob(0));
        d.Add(q.ColInt(1));
      }
    }
  }
  return d.value();
}

void Signal(const std::shared_ptr<KernelObject>& event) {
  // A handle of our own: the caller may have closed its handle to the event meanwhile.
  if (!event) return;
  HANDLE h = InsertHandle(event);
  SetEvent(h);
  RemoveHandle(h);
}

// Under Mutex(): signals and spends every request whose key changed or is gone.
void CheckWatches(Db& db) {
  if (g_watchCount.load() == 0) return;
  std::vector<std::shared_ptr<KernelObject>> fired;
  {
    std::lock_guard lock(WatchMutex());
    auto& all = Watches();
    for (auto it = all.begin(); it != all.end();) {
      std::optional<std::uint64_t> now;
      bool known = true;
      try {
        now = WatchDigest(db, it->key, it->subtree, it->filter);
      } catch (...) {
        known = false;  // compared again at the next change
      }
      if (it->db == db.path() && known && (!now || *now != it->digest)) {
        fired.push_back(it->event);
        it = all.erase(it);
      } else {
        ++it;
      }
    }
    g_watchCount = static_cast<int>(all.size());
  }
  for (auto& e : fired) Signal(e);
}

// The thread that notices other processes' commits while any request waits.
void RunWatcher() {
  std::optional<store::Connection::Stamp> last;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    std::lock_guard lock(Mutex());
    if (g_watchCount.load() == 0) {
      g_watcherRunning = false;
      return;
    }
    try {
      Db& db = Connection();
      store::Connection::Stamp stamp;
      {
        Transaction t(db, false);
        stamp = db.StampNow();
      }
      if (!last || !(stamp == *last)) CheckWatches(db);
      last = stamp;
    } catch (...) {
      // The database is busy or gone for a moment: tried again at the next turn.
    }
  }
}

void StartWatcher() {
  if (g_watcherRunning.exchange(true)) return;
  try {
    std::thread(RunWatcher).detach();
  } catch (...) {
    g_watcherRunning = false;
  }
}

// RegCloseKey: the requests that came with the handle are signalled and spent.
void EndWatchesOf(HANDLE handle) {
  if (g_watchCount.load() == 0) return;
  std::vector<std::shared_ptr<KernelObject>> fired;
  {
    std::lock_guard lock(WatchMutex());
    auto& all = Watches();
    for (auto it = all.begin(); it != all.end();) {
      if (it->handle == handle) {
        fired.push_back(it->event);
        it = all.erase(it);
      } else {
        ++it;
      }
    }
    g_watchCount = static_cast<int>(all.size());
  }
  for (auto& e : fired) Signal(e);
}

// Runs one call: the connection, the preparation of a predefined root that may need making,
// one transaction, committed only when `body` succeeds.
template <class F>
LONG Call(HKEY h, bool write, F&& body) {
  std::lock_guard lock(Mutex());
  try {
    Db& db = Connection();
    const Root root = RootOf(h);
    if (root == Root::CurrentUser || root == Root::ClassesRoot) {
      if (!RootKey(db, root, false)) {
        Transaction t(db, true);
        RootKey(db, root, true);
        t.Commit();
      }
    }
    Transaction t(db, write);
    const LONG rc = body(db);
    if (rc == ERROR_SUCCESS) t.Commit();
    if (write && rc == ERROR_SUCCESS) CheckWatches(db);
    return rc;
  } catch (const store::SqliteError& e) {
    const store::ErrorCodes codes = store::ErrorCodesOf(e.code);
    if (codes.reopen) DropConnection();
    return codes.registry;
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return ERROR_OUTOFMEMORY;
  }
}

// A key a call opened; it becomes a handle only once the call's transaction has committed.
struct Opened {
  std::int64_t id = 0;
  DWORD access = 0;
  fs::path db;
};

LONG NewHandle(Opened o, PHKEY out) {
  try {
    *out = reinterpret_cast<HKEY>(InsertHandle(std::make_shared<KeyObject>(o.id, o.access, std::move(o.db))));
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
}

// Copies a name and its NUL into a buffer of `*cch` characters.
LONG CopyName(std::u16string_view name, LPWSTR buf, LPDWORD cch) {
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::memcpy(buf, name.data(), name.size() * sizeof(char16_t));
  buf[name.size()] = u'\0';
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

std::u16string_view ValueName(LPCWSTR name) { return U16View(name); }

// Deletes a key's row with its values and permissions (its subkeys must be gone).
void DeleteKeyRow(Db& db, std::int64_t id) {
  Query(db, "DELETE FROM vals WHERE key = ?").Int(1, id).Run();
  Query(db, "DELETE FROM acl WHERE key = ?").Int(1, id).Run();
  std::int64_t parent = 0;
  {
    Query q(db, "SELECT parent FROM keys WHERE id = ?");
    q.Int(1, id);
    if (q.Step()) parent = q.ColInt(0);
  }
  Query(db, "DELETE FROM keys WHERE id = ?").Int(1, id).Run();
  if (parent) Touch(db, parent);
}

bool HasSubkeys(Db& db, std::int64_t id) {
  Query q(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
  q.Int(1, id);
  return q.Step();
}

bool IsTopKey(std::int64_t id) { return id == kMachineId || id == kUsersId; }

// Walks `names` down from `id`; nullopt when a level is missing.
std::optional<std::int64_t> Walk(Db& db, std::int64_t id, const std::vector<std::u16string_view>& names) {
  for (auto n : names) {
    auto next = ChildOf(db, id, n);
    if (!next) return std::nullopt;
    id = *next;
  }
  return id;
}

// Deletes every key below `id` (children first) and, when `self`, `id` itself, after checking
// that the user may delete each of them.
LONG DeleteTree(Db& db, std::int64_t id, bool self) {
  std::vector<std::int64_t> order;  // parents before children
  {
    Query q(db,
            "WITH RECURSIVE sub(id, depth) AS (SELECT ?1, 0 UNION ALL"
            " SELECT k.id, sub.depth + 1 FROM keys k JOIN sub ON k.parent = sub.id WHERE sub.depth < ?2)"
            " SELECT id FROM sub ORDER BY depth");
    q.Int(1, id).Int(2, kMaxDepth);
    while (q.Step()) order.push_back(q.ColInt(0));
  }
  const std::u16string user = EffectiveUser();
  for (auto k : order) {
    if (k == id && !self) continue;
    if (IsTopKey(k) || !(AllowedFor(db, k, user) & DELETE)) return ERROR_ACCESS_DENIED;
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (*it == id) {
      if (self) DeleteKeyRow(db, id);
    } else {
      DeleteKeyRow(db, *it);
    }
  }
  if (!self) {
    Query(db, "DELETE FROM vals WHERE key = ?").Int(1, id).Run();
    Touch(db, id);
  }
  return ERROR_SUCCESS;
}

}  // namespace

LONG CopyValueData(const std::string& data, LPBYTE buf, LPDWORD cb) {
  if (!cb) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(data.size());
  if (buf) {
    if (*cb < size) {
      *cb = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(buf, data.data(), size);
  }
  *cb = size;
  return ERROR_SUCCESS;
}

LONG SetRegistryKeyAccess(HKEY root, std::u16string_view subkey, std::u16string_view user, RegistryAccess access) {
  std::vector<std::u16string_view> names;
  if (LONG rc = SplitPath(subkey, &names); rc != ERROR_SUCCESS) return rc;
  return Call(root, true, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, root, &k); rc != ERROR_SUCCESS) return rc;
    auto id = Walk(db, k.id, names);
    if (!id) return ERROR_FILE_NOT_FOUND;
    if (access == RegistryAccess::Default) {
      Query(db, "DELETE FROM acl WHERE key = ? AND user = ?").Int(1, *id).Blob(2, FoldBytes(user)).Run();
      return ERROR_SUCCESS;
    }
    const DWORD mask = access == RegistryAccess::ReadWrite  ? kFullAccess
                       : access == RegistryAccess::ReadOnly ? kReadAccess
                                                            : 0;
    Query(db,
          "INSERT INTO acl(key, user, access) VALUES(?, ?, ?) ON CONFLICT(key, user) DO UPDATE SET access = "
          "excluded.access")
        .Int(1, *id)
        .Blob(2, FoldBytes(user))
        .Int(3, mask)
        .Run();
    return ERROR_SUCCESS;
  });
}

fs::path RegistryDatabasePath() { return DatabasePath(); }

bool RestartMachine() {
  // The registry: every volatile key with all below it (a key below a volatile one is
  // volatile itself, but a damaged or older tree is cleared whole as well).
  const LONG rc = Call(HKEY_LOCAL_MACHINE, true, [&](Db& db) -> LONG {
    std::vector<std::int64_t> gone;
    {
      Query q(db,
              "WITH RECURSIVE sub(id, depth) AS (SELECT id, 0 FROM keys WHERE volatile != 0 UNION"
              " SELECT k.id, sub.depth + 1 FROM keys k JOIN sub ON k.parent = sub.id WHERE sub.depth < ?1)"
              " SELECT DISTINCT id FROM sub");
      q.Int(1, kMaxDepth);
      while (q.Step()) gone.push_back(q.ColInt(0));
    }
    for (std::int64_t id : gone) {
      if (IsTopKey(id)) continue;
      Query(db, "DELETE FROM vals WHERE key = ?").Int(1, id).Run();
      Query(db, "DELETE FROM acl WHERE key = ?").Int(1, id).Run();
      Query(db, "DELETE FROM keys WHERE id = ?").Int(1, id).Run();
    }
    return ERROR_SUCCESS;
  });
  // The named objects, windows, registered messages and share records of the processes
  // that ran: a machine starts with an empty run folder.
  std::error_code ec;
  const fs::path run = SystemRoot() / "run";
  bool emptied = true;
  for (auto it = fs::directory_iterator(run, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code remove_error;
    fs::remove_all(it->path(), remove_error);
    if (remove_error) emptied = false;
  }
  if (ec && ec != std::errc::no_such_file_or_directory) emptied = false;
  fs::create_directories(run, ec);
  return rc == ERROR_SUCCESS && emptied;
}

void CloseRegistryDatabase() {
  std::lock_guard lock(Mutex());
  DropConnection();
}

}  // namespace plat

using namespace plat;

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (LONG e = plat::CallFault(plat::FaultCall::RegistryCreate)) return e;
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  if (dwOptions & ~(REG_OPTION_VOLATILE | REG_OPTION_BACKUP_RESTORE | REG_OPTION_OPEN_LINK))
    return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string_view> names;
  if (LONG rc = SplitPath(U16View(lpSubKey), &names); rc != ERROR_SUCCESS) return rc;
  std::optional<std::u16string> cls;
  if (lpClass) cls = std::u16string(U16View(lpClass));
  Opened opened;
  bool created = false;
  const LONG result = Call(hKey, true, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    const std::u16string user = EffectiveUser();
    std::int64_t id = k.id;
    created = false;
    const bool make_volatile = (dwOptions & REG_OPTION_VOLATILE) != 0;
    for (auto n : names) {
      if (auto next = ChildOf(db, id, n)) {
        id = *next;
        continue;
      }
      // Making a key needs the user's right on its parent and, when that parent is the
      // handle's own key, the handle's right too (a handle opened for reading makes nothing).
      if (id == k.id && !(k.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      if (!(AllowedFor(db, id, user) & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      // Every level this call makes takes the call's option; a stable key cannot outlive
      // the volatile one above it.
      if (!make_volatile && IsVolatile(db, id)) return ERROR_CHILD_MUST_BE_VOLATILE;
      id = InsertKey(db, id, n, cls ? &*cls : nullptr, make_volatile);
      created = true;
    }
    opened = {id, 0, db.path()};
    return Grant(db, id, samDesired, &opened.access);
  });
  if (result != ERROR_SUCCESS) return result;
  if (LONG rc = NewHandle(std::move(opened), phkResult); rc != ERROR_SUCCESS) return rc;
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (LONG e = plat::CallFault(plat::FaultCall::RegistryOpen)) return e;
  std::vector<std::u16string_view> names;
  if (LONG rc = SplitPath(U16View(lpSubKey), &names); rc != ERROR_SUCCESS) return rc;
  Opened opened;
  const LONG result = Call(hKey, false, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    auto id = Walk(db, k.id, names);
    if (!id) return ERROR_FILE_NOT_FOUND;
    opened = {*id, 0, db.path()};
    return Grant(db, *id, samDesired, &opened.access);
  });
  if (result != ERROR_SUCCESS) return result;
  return NewHandle(std::move(opened), phkResult);
}

LONG RegCloseKey(HKEY hKey) {
  if (RootOf(hKey) != Root::None) return ERROR_SUCCESS;
  if (!hKey || !LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(hKey))) return ERROR_INVALID_HANDLE;
  if (!RemoveHandle(reinterpret_cast<HANDLE>(hKey))) return ERROR_INVALID_HANDLE;
  EndWatchesOf(reinterpret_cast<HANDLE>(hKey));
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return Call(hKey, false, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    Query q(db, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
    q.Int(1, k.id).Blob(2, FoldBytes(ValueName(lpValueName)));
    if (!q.Step()) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = static_cast<DWORD>(q.ColInt(0));
    return CopyValueData(q.ColBlob(1), lpData, lpcbData);
  });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (LONG e = plat::CallFault(plat::FaultCall::RegistrySet)) return e;
  if (Reserved) return ERROR_INVALID_PARAMETER;
  if (!lpData && cbData) return ERROR_NOACCESS;
  const std::u16string_view name = ValueName(lpValueName);
  if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  return Call(hKey, true, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // An existing value keeps its place in the order and the case of its name.
    Query(db,
          "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)"
          " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data")
        .Int(1, k.id)
        .Blob(2, NameBytes(name))
        .Blob(3, FoldBytes(name))
        .Int(4, dwType)
        .Blob(5, lpData, cbData)
        .Run();
    Touch(db, k.id);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  if (LONG e = plat::CallFault(plat::FaultCall::RegistryDelete)) return e;
  return Call(hKey, true, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    Query(db, "DELETE FROM vals WHERE key = ? AND fold = ?")
        .Int(1, k.id)
        .Blob(2, FoldBytes(ValueName(lpValueName)))
        .Run();
    if (db.Changes() == 0) return ERROR_FILE_NOT_FOUND;
    Touch(db, k.id);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (LONG e = plat::CallFault(plat::FaultCall::RegistryDelete)) return e;
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string_view> names;
  if (LONG rc = SplitPath(U16View(lpSubKey), &names); rc != ERROR_SUCCESS) return rc;
  return Call(hKey, true, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    std::int64_t id = k.id;
    if (names.empty()) {
      // The handle's own key: the handle must have been opened with DELETE.
      if (k.root || !(k.access & DELETE)) return ERROR_ACCESS_DENIED;
    } else {
      auto found = Walk(db, k.id, names);
      if (!found) return ERROR_FILE_NOT_FOUND;
      id = *found;
      if (!(AllowedFor(db, id, EffectiveUser()) & DELETE)) return ERROR_ACCESS_DENIED;
    }
    if (IsTopKey(id) || HasSubkeys(db, id)) return ERROR_ACCESS_DENIED;
    DeleteKeyRow(db, id);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  if (LONG e = plat::CallFault(plat::FaultCall::RegistryDelete)) return e;
  std::vector<std::u16string_view> names;
  if (LONG rc = SplitPath(U16View(lpSubKey), &names); rc != ERROR_SUCCESS) return rc;
  return Call(hKey, true, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    if (names.empty()) {  // the handle's own key: emptied, not deleted
      constexpr DWORD need = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
      if ((k.access & need) != need) return ERROR_ACCESS_DENIED;
      return DeleteTree(db, k.id, false);
    }
    auto id = Walk(db, k.id, names);
    if (!id) return ERROR_FILE_NOT_FOUND;
    return DeleteTree(db, *id, true);
  });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return Call(hKey, false, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    if (!(k.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    Query q(db, "SELECT name, class, written FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
    q.Int(1, k.id).Int(2, dwIndex);
    if (!q.Step()) return ERROR_NO_MORE_ITEMS;
    if (LONG rc = CopyName(q.ColUtf16(0), lpName, lpcchName); rc != ERROR_SUCCESS) return rc;
    if (lpClass) {
      if (LONG rc = CopyName(q.ColUtf16(1), lpClass, lpcchClass); rc != ERROR_SUCCESS) return rc;
    }
    if (lpftLastWriteTime) {
      const auto t = static_cast<std::uint64_t>(q.ColInt(2));
      lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(t);
      lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(t >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return Call(hKey, false, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    Query q(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
    q.Int(1, k.id).Int(2, dwIndex);
    if (!q.Step()) return ERROR_NO_MORE_ITEMS;
    if (LONG rc = CopyName(q.ColUtf16(0), lpValueName, lpcchValueName); rc != ERROR_SUCCESS) return rc;
    if (lpType) *lpType = static_cast<DWORD>(q.ColInt(1));
    return CopyValueData(q.ColBlob(2), lpData, lpcbData);
  });
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                      LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return Call(hKey, false, [&](Db& db) -> LONG {
    Key k;
    if (LONG rc = ResolveKey(db, hKey, &k); rc != ERROR_SUCCESS) return rc;
    if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    std::u16string cls;
    std::int64_t written = 0;
    {
      Query q(db, "SELECT class, written FROM keys WHERE id = ?");
      q.Int(1, k.id);
      if (!q.Step()) return ERROR_KEY_DELETED;
      cls = q.ColUtf16(0);
      written = q.ColInt(1);
    }
    if (lpClass) {
      if (LONG rc = CopyName(cls, lpClass, lpcchClass); rc != ERROR_SUCCESS) {
        *lpcchClass = static_cast<DWORD>(cls.size());
        return rc;
      }
    } else if (lpcchClass) {
      *lpcchClass = static_cast<DWORD>(cls.size());
    }
    {
      Query q(db,
              "SELECT count(*), ifnull(max(length(name)), 0) / 2, ifnull(max(length(class)), 0) / 2"
              " FROM keys WHERE parent = ?");
      q.Int(1, k.id);
      q.Step();
      if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(q.ColInt(0));
      if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(q.ColInt(1));
      if (lpcbMaxClassLen) *lpcbMaxClassLen = static_cast<DWORD>(q.ColInt(2));
    }
    {
      Query q(
          db,
          "SELECT count(*), ifnull(max(length(name)), 0) / 2, ifnull(max(length(data)), 0) FROM vals WHERE key = ?");
      q.Int(1, k.id);
      q.Step();
      if (lpcValues) *lpcValues = static_cast<DWORD>(q.ColInt(0));
      if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(q.ColInt(1));
      if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(q.ColInt(2));
    }
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) {
      const auto t = static_cast<std::uint64_t>(written);
      lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(t);
      lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(t >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LONG RegFlushKey(HKEY hKey) {
  return Call(hKey, false, [&](Db& db) -> LONG {
    Key k;
    return ResolveKey(db, hKey, &k);
  });
}

LONG RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent, BOOL fAsynchronous) {
  constexpr DWORD kKinds =
      REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;
  if ((dwNotifyFilter & ~(kKinds | REG_NOTIFY_THREAD_AGNOSTIC)) || !(dwNotifyFilter & kKinds))
    return ERROR_INVALID_PARAMETER;
  if (fAsynchronous && !hEvent) return ERROR_INVALID_PARAMETER;
  HANDLE own_event = nullptr;
  if (!fAsynchronous) {
    own_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!own_event) return static_cast<LONG>(GetLastError());
    hEvent = own_event;
  }
  std::shared_ptr<KernelObject> event = LookupHandle(hEvent);
  if (!event) return ERROR_INVALID_HANDLE;
  const LONG rc = Call(hKey, false, [&](Db& db) -> LONG {
    Key k;
    if (LONG e = ResolveKey(db, hKey, &k); e != ERROR_SUCCESS) return e;
    if (!k.root && !(k.access & KEY_NOTIFY)) return ERROR_ACCESS_DENIED;
    const DWORD filter = dwNotifyFilter & kKinds;
    auto digest = WatchDigest(db, k.id, bWatchSubtree != FALSE, filter);
    if (!digest) return ERROR_KEY_DELETED;
    std::lock_guard lock(WatchMutex());
    Watches().push_back(
        Watch{reinterpret_cast<HANDLE>(hKey), k.id, bWatchSubtree != FALSE, filter, event, *digest, db.path()});
    g_watchCount = static_cast<int>(Watches().size());
    return ERROR_SUCCESS;
  });
  if (rc == ERROR_SUCCESS) StartWatcher();
  if (own_event) {
    if (rc == ERROR_SUCCESS) WaitForSingleObject(own_event, INFINITE);
    CloseHandle(own_event);
  }
  return rc;
}
