// The registry's database (store/registry_db.h).
//
// Concurrency: one connection per process behind a mutex; WAL mode and a busy time-out between
// processes; each registry call is one transaction (BEGIN IMMEDIATE when it writes), rolled
// back when the call fails, so a failed call changes nothing.
#include "store/registry_db.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace fs = std::filesystem;

namespace plat::regdb {
namespace {

constexpr int kBusyTimeoutMs = 15000;
constexpr int kSchemaVersion = 1;

}  // namespace

Failure SqliteFailure(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_NOMEM:
      return {ERROR_OUTOFMEMORY};
    case SQLITE_TOOBIG:  // a value past the database's size limit
      return {ERROR_INVALID_PARAMETER};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:  // a database without our tables, or with other ones
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
      return {ERROR_REGISTRY_CORRUPT, true};
    default:  // I/O errors, a full disk, a read-only or unopenable file, a lock held too long
      return {ERROR_REGISTRY_IO_FAILED, true};
  }
}

std::string NameBytes(std::u16string_view s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
}
std::string FoldBytes(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char16_t c : s) {
    const char16_t u = UpperChar(c);
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  }
  return out;
}
std::u16string NameFromBytes(const void* p, int n) {
  std::u16string out(static_cast<std::size_t>(n) / 2, u'\0');
  if (n > 0 && p) std::memcpy(out.data(), p, out.size() * 2);
  return out;
}

std::int64_t FileTimeNow() {
  using namespace std::chrono;
  const auto since_unix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return since_unix + 116444736000000000LL;  // 100 ns units from 1601 to 1970
}

Query::Query(Db& db, const char* sql) : s_(db.Prepare(sql)) {
  // The cached statement is in use by an enclosing query of the same text: use a private one.
  if (sqlite3_stmt_busy(s_)) {
    sqlite3_stmt* own = nullptr;
    const int rc = sqlite3_prepare_v2(sqlite3_db_handle(s_), sql, -1, &own, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(own);
      throw SqliteFailure(rc);
    }
    own_.reset(own);
    s_ = own;
  }
}

Db::Db(fs::path path) : path_(std::move(path)) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  db_.reset(raw);  // closed even when the open failed
  if (rc != SQLITE_OK) throw Failure{ERROR_REGISTRY_IO_FAILED};
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  SwitchToWal();
  Exec("PRAGMA synchronous=NORMAL");
  CreateSchema();
}

sqlite3_stmt* Db::Prepare(const char* sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) return it->second.get();
  sqlite3_stmt* s = nullptr;
  const int rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    throw SqliteFailure(rc);
  }
  cache_.emplace(sql, std::unique_ptr<sqlite3_stmt, StmtFinalize>(s));
  return s;
}

void Db::Exec(const char* sql) {
  const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw SqliteFailure(rc);
}

void Db::CreateSchema() {
  Exec("BEGIN IMMEDIATE");
  try {
    int version = 0;
    {
      Query q(*this, "PRAGMA user_version");
      if (q.Step()) version = static_cast<int>(q.ColInt(0));
    }
    if (version == 0) {
      Exec(
          "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
          " name BLOB NOT NULL, fold BLOB NOT NULL, class BLOB, owner BLOB, written INTEGER NOT NULL,"
          " UNIQUE(parent, fold));"
          "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
          " name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
          " UNIQUE(key, fold));"
          "CREATE TABLE acl(key INTEGER NOT NULL, user BLOB NOT NULL, access INTEGER NOT NULL,"
          " PRIMARY KEY(key, user));"
          "PRAGMA user_version=1;");
      for (auto [id, name] : {std::pair{kMachineId, u"MACHINE"}, std::pair{kUsersId, u"USER"}}) {
        Query q(*this, "INSERT INTO keys(id, parent, name, fold, written) VALUES(?, 0, ?, ?, ?)");
        q.Int(1, id).Blob(2, NameBytes(name)).Blob(3, FoldBytes(name)).Int(4, FileTimeNow()).Run();
      }
    } else if (version != kSchemaVersion) {
      throw Failure{ERROR_REGISTRY_CORRUPT, true};
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Turning a new database to WAL needs it to itself for a moment, and SQLite reports another
// process's open connection as busy without waiting: retry within the busy time-out.
void Db::SwitchToWal() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    const int rc = sqlite3_exec(db_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) throw SqliteFailure(rc);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

std::mutex g_mu;
std::unique_ptr<Db> g_db;  // guarded by g_mu

}  // namespace

std::mutex& Mutex() { return g_mu; }

fs::path DatabasePath() { return SystemRoot() / "registry.db"; }

Db& Connection() {
  const fs::path path = DatabasePath();
  if (!g_db || g_db->path() != path) {
    g_db.reset();
    g_db = std::make_unique<Db>(path);
  }
  return *g_db;
}

void DropConnection() { g_db.reset(); }

}  // namespace plat::regdb
