// The registry's database, "<root>/registry.db" (SQLite): the process's one connection
// behind a mutex, its prepared statements, transactions, the schema, and how SQLite failures
// become the registry's errors. The registry (registry/registry.cpp) keeps its key tree in it.
//
// Tables: `keys` (id, parent, name, fold, class, owner, written), row 1 the machine
// ("MACHINE"), row 2 the user hives ("USER"); `vals` (id, key, name, fold, type, data);
// `acl` (key, user, access). Names are stored as their UTF-16 bytes, with a folded form for
// comparing (FoldBytes).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "win/winerror.h"

namespace plat::regdb {

inline constexpr std::int64_t kMachineId = 1;
inline constexpr std::int64_t kUsersId = 2;

// A failure inside a call; `reopen` drops the connection so that the next call starts afresh.
struct Failure {
  LONG code;
  bool reopen = false;
};
// The registry error of a SQLite result code.
Failure SqliteFailure(int rc);

struct DbClose {
  void operator()(sqlite3* d) const { sqlite3_close_v2(d); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Names as stored: the UTF-16 units' bytes; the folded form big-endian, so that comparing the
// bytes compares upper-cased units in order.
std::string NameBytes(std::u16string_view s);
std::string FoldBytes(std::u16string_view s);
std::u16string NameFromBytes(const void* p, int n);
// Now, as a file time (the keys' last-written times).
std::int64_t FileTimeNow();

class Db;

// One prepared statement of the connection's cache, reset when the query ends.
class Query {
 public:
  Query(Db& db, const char* sql);
  ~Query() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Int(int i, std::int64_t v) {
    Check(sqlite3_bind_int64(s_, i, v));
    return *this;
  }
  // Never binds NULL: an empty blob stays an empty blob.
  Query& Blob(int i, std::string_view v) {
    static const char empty = 0;
    if (v.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw Failure{ERROR_INVALID_PARAMETER};
    Check(sqlite3_bind_blob(s_, i, v.empty() ? &empty : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Query& Blob(int i, const void* p, std::size_t n) {
    return Blob(i, std::string_view(n ? static_cast<const char*>(p) : "", n));
  }
  Query& Null(int i) {
    Check(sqlite3_bind_null(s_, i));
    return *this;
  }
  // True with a row, false at the end.
  bool Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqliteFailure(rc);
  }
  void Run() {
    while (Step()) {
    }
  }
  std::int64_t ColInt(int c) { return sqlite3_column_int64(s_, c); }
  bool ColNull(int c) { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  std::string ColBlob(int c) {
    const void* p = sqlite3_column_blob(s_, c);
    const int n = sqlite3_column_bytes(s_, c);
    return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
  }
  std::u16string ColName(int c) {
    const void* p = sqlite3_column_blob(s_, c);
    return NameFromBytes(p, sqlite3_column_bytes(s_, c));
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw SqliteFailure(rc);
  }
  sqlite3_stmt* s_;
  std::unique_ptr<sqlite3_stmt, StmtFinalize> own_;
};

// The process's connection to one registry database: opened in WAL mode with the busy
// time-out, the schema made when the file is new; prepared statements are kept per SQL text.
class Db {
 public:
  explicit Db(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  bool InTransaction() const { return !sqlite3_get_autocommit(db_.get()); }
  std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_.get()); }
  int Changes() const { return sqlite3_changes(db_.get()); }

 private:
  void CreateSchema();
  void SwitchToWal();

  std::filesystem::path path_;
  std::unique_ptr<sqlite3, DbClose> db_;
  // Keyed by the SQL text's address: every statement is a string literal. Declared after the
  // connection so that the statements are finalized first.
  std::unordered_map<const char*, std::unique_ptr<sqlite3_stmt, StmtFinalize>> cache_;
};

// One transaction; rolled back unless committed.
class Transaction {
 public:
  Transaction(Db& db, bool write) : db_(db) { db_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  ~Transaction() {
    if (db_.InTransaction()) {
      try {
        db_.Exec("ROLLBACK");
      } catch (...) {
      }
    }
  }
  void Commit() { db_.Exec("COMMIT"); }

 private:
  Db& db_;
};

// The process's connection and the mutex every registry call holds while it uses it.
std::mutex& Mutex();
// Under Mutex(): the connection to the current system root's database, opened (again) when
// there is none or the root changed.
Db& Connection();
// Under Mutex(): closes the connection; the next call opens it again.
void DropConnection();
std::filesystem::path DatabasePath();

}  // namespace plat::regdb
