// The SQLite store (store/sqlite.h).
#include "store/sqlite.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace fs = std::filesystem;

namespace plat::store {

// Turns SQLite result codes into Windows error codes and runs statements, transactions and
// connections over one database file. Database::Open hands out a connection, a Statement borrows a
// compiled statement from that connection's cache, and a Transaction issues its BEGIN, COMMIT and
// ROLLBACK through Statements. Failures to bind, step or prepare travel as SqliteError with the
// raw code. ErrorCodesOf looks at the low byte, which holds the primary code, so
// SQLITE_BUSY_SNAPSHOT (517) is handled as SQLITE_BUSY (5). Statements and transactions must end
// before their connection does, since they work on its handle.
ErrorCodes ErrorCodesOf(int sqlite_code) {
  switch (sqlite_code & 0xFF) {
    case SQLITE_NOMEM: return {ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY, false};
    case SQLITE_TOOBIG:  // a value past the database's size limit
      return {ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER, false};
    case SQLITE_BUSY:  // another process held its lock past the busy time-out
    case SQLITE_LOCKED: return {ERROR_BUSY, ERROR_REGISTRY_IO_FAILED, true};
    case SQLITE_FULL: return {ERROR_DISK_FULL, ERROR_REGISTRY_IO_FAILED, true};
    case SQLITE_CANTOPEN: return {ERROR_OPEN_FAILED, ERROR_REGISTRY_IO_FAILED, true};
    case SQLITE_READONLY:
    case SQLITE_PERM: return {ERROR_ACCESS_DENIED, ERROR_REGISTRY_IO_FAILED, true};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return {ERROR_FILE_CORRUPT, ERROR_REGISTRY_CORRUPT, true};
    case SQLITE_FORMAT:
    case SQLITE_ERROR:  // a database without our tables, or with other ones
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH: return {ERROR_INTERNAL_ERROR, ERROR_REGISTRY_CORRUPT, true};
    default:  // I/O errors and the rest
      return {ERROR_INTERNAL_ERROR, ERROR_REGISTRY_IO_FAILED, true};
  }
}

namespace {

void Check(int rc) {
  if (rc != SQLITE_OK) throw SqliteError{rc};
}

}  // namespace

// ---------------------------------------------------------------------------------- statements

Statement::Statement(Connection& c, const char* sql) : s_(c.Prepare(sql)) {
  // Busy means stepped but neither finished nor reset, as when a loop over rows runs the same SQL
  // again inside. Binding to it would fail with SQLITE_MISUSE, so this object compiles a private
  // copy.
  if (sqlite3_stmt_busy(s_)) {
    sqlite3_stmt* own = nullptr;
    const int rc = sqlite3_prepare_v2(sqlite3_db_handle(s_), sql, -1, &own, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(own);
      throw SqliteError{rc};
    }
    s_ = own;
    own_ = true;
  }
}

// A private copy is freed. A cached statement stays compiled for its next user: the reset ends any
// read it still holds open, and clearing the bindings keeps old values out of parameters the next
// user leaves unbound.
Statement::~Statement() {
  if (own_) {
    sqlite3_finalize(s_);
  } else {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
}

Statement& Statement::Int(int i, std::int64_t v) {
  Check(sqlite3_bind_int64(s_, i, v));
  return *this;
}

Statement& Statement::Text(int i, std::u16string_view v) {
  const std::string utf8 = ToUtf8(v);
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw SqliteError{SQLITE_TOOBIG};
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; utf8 is gone once this method
  // returns.
  Check(sqlite3_bind_text(s_, i, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::Blob(int i, std::string_view v) {
  // A null pointer would bind SQL NULL instead of a zero-length blob, and an empty view may hold
  // one, so empty input points at this byte.
  static const char empty = 0;
  if (v.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw SqliteError{SQLITE_TOOBIG};
  Check(sqlite3_bind_blob(s_, i, v.empty() ? &empty : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::Blob(int i, const void* p, std::size_t n) {
  return Blob(i, std::string_view(n ? static_cast<const char*>(p) : "", n));
}

Statement& Statement::Null(int i) {
  Check(sqlite3_bind_null(s_, i));
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw SqliteError{rc};
}

// The text is fetched before its length: sqlite3_column_text may convert the value to UTF-8, and
// the byte count must be that of the converted form. NULL reads as an empty string.
std::u16string Statement::ColText(int c) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
  const int n = sqlite3_column_bytes(s_, c);
  return p ? FromUtf8(std::string_view(p, static_cast<std::size_t>(n))) : std::u16string();
}

std::string Statement::ColBlob(int c) const {
  const void* p = sqlite3_column_blob(s_, c);
  const int n = sqlite3_column_bytes(s_, c);
  return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::vector<BYTE> Statement::ColBytes(int c) const {
  const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(s_, c));
  const int n = sqlite3_column_bytes(s_, c);
  return p && n > 0 ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
}

// Reads the blob as UTF-16 units in the machine's byte order. An odd last byte is dropped, so 5
// bytes give 2 units; memcpy is used because the blob need not be aligned for char16_t.
std::u16string Statement::ColUtf16(int c) const {
  const void* p = sqlite3_column_blob(s_, c);
  const int n = sqlite3_column_bytes(s_, c);
  std::u16string out(static_cast<std::size_t>(n) / 2, u'\0');
  if (p && !out.empty()) std::memcpy(out.data(), p, out.size() * 2);
  return out;
}

// --------------------------------------------------------------------------------- connection

namespace {
std::atomic<std::uint64_t> g_connections{0};
}  // namespace

Connection::Connection(fs::path path, const DatabaseKind& kind) : path_(std::move(path)), serial_(++g_connections) {
  const int rc =
      sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The destructor does not run when a constructor throws, so the catch block has to free the
  // cached statements and the handle itself.
  try {
    Check(rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kind.busy_timeout_ms);
    SwitchToWal(kind.busy_timeout_ms);
    Exec("PRAGMA synchronous=NORMAL");
    if (kind.pragmas) Exec(kind.pragmas);
    if (kind.schema) {
      // A write transaction takes the write lock at once, so processes opening the same new
      // database run the schema step one after another.
      Transaction t(*this, true);
      kind.schema(*this);
      t.Commit();
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) throw SqliteError{SQLITE_CANTOPEN};
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  } catch (...) {
    for (auto& [sql, s] : cache_) sqlite3_finalize(s);
    sqlite3_close_v2(db_);  // closed even when the open failed
    throw;
  }
}

Connection::~Connection() {
  for (auto& [sql, s] : cache_) sqlite3_finalize(s);
  sqlite3_close_v2(db_);
}

// Device and inode show whether the path still leads to the file that was opened; one deleted or
// replaced under the same name fails the test.
bool Connection::Serves(const fs::path& path) const {
  struct stat st {};
  // The texts are compared whole: both come from the same root and name, and comparing paths
  // component by component costs more than the query it guards.
  return path.native() == path_.native() && ::stat(path.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

// data_version moves when another connection commits, total_changes64 counts rows changed through
// this one, and the serial tells a reopened connection from its predecessor.
Connection::Stamp Connection::StampNow() {
  Statement s(*this, "PRAGMA data_version");
  const std::int64_t version = s.Step() ? s.ColInt(0) : -1;
  return Stamp{serial_, sqlite3_total_changes64(db_), version};
}

sqlite3_stmt* Connection::Prepare(const char* sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    throw SqliteError{rc};
  }
  // The cache owns the statement only once emplace succeeds; until then a throw would leak it.
  try {
    cache_.emplace(sql, s);
  } catch (...) {
    sqlite3_finalize(s);
    throw;
  }
  return s;
}

void Connection::Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

// Turning a new database to WAL needs it to itself for a moment, and SQLite reports another
// process's open connection as busy without waiting: retry within the busy time-out.
void Connection::SwitchToWal(int busy_timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
  for (;;) {
    const int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    // Extended result codes are on by now, so the low byte is compared. The deadline is checked
    // after the attempt, so even a zero time-out tries once.
    if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) throw SqliteError{rc};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// ------------------------------------------------------------------------------- transactions

// The transaction statements are the connection's cached ones: each call of the layer is one
// transaction, and parsing these texts anew was a good part of a short read's time.
Transaction::Transaction(Connection& c, bool write) : c_(c) {
  Statement(c_, write ? "BEGIN IMMEDIATE" : "BEGIN").Run();
}

// Without a successful Commit the work is undone. SQLite may already have rolled back by itself
// after some errors, hence the InTransaction test, and nothing may be thrown out of a destructor.
Transaction::~Transaction() {
  if (!done_ && c_.InTransaction()) {
    try {
      Statement(c_, "ROLLBACK").Run();
    } catch (...) {
    }
  }
}

void Transaction::Commit() {
  Statement(c_, "COMMIT").Run();
  // Reached only if COMMIT succeeded; when it throws, the destructor still rolls back.
  done_ = true;
}

// ---------------------------------------------------------------------------------- databases

fs::path Database::Path() const { return SystemRoot() / kind_.file_name; }

// The path is worked out on each call, so a changed system root leads to a new connection. That
// destroys the old one, and references from earlier calls then dangle.
Connection& Database::Open() {
  const fs::path path = Path();
  if (conn_ && !conn_->Serves(path)) conn_.reset();
  if (!conn_) conn_ = std::make_unique<Connection>(path, kind_);
  return *conn_;
}

}  // namespace plat::store
