// The layer's one SQLite store, under the registry's and the spooler's databases
// ("<root>/registry.db", "<root>/spooler.db"): one connection per database, system root and
// process behind the database's mutex, prepared statements owned by the connection or by the
// statement that made them, one transaction helper, and one table from SQLite failures to the
// platform's error codes.
//
// A connection is opened with extended result codes and the busy time-out, turned to WAL mode
// (retried within the time-out: SQLite reports another process that has the new file open as
// busy without waiting), with synchronous=NORMAL, the database's own pragmas, and its schema
// made in one write transaction. Failures are thrown as SqliteError; callers turn them into
// their errors at their boundary with ErrorCodesOf.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win/winerror.h"

namespace plat::store {

// A failure of SQLite (its extended result code), or one the store reports in SQLite's terms
// (SQLITE_TOOBIG for a value too long to bind, SQLITE_CORRUPT for a schema it does not know).
struct SqliteError {
  int code;
};

// What a SQLite failure is for the layer's calls.
struct ErrorCodes {
  DWORD error;    // the platform's error (the spooler's calls)
  LONG registry;  // the registry's error for the same failure
  bool reopen;    // the connection is dropped: the next call opens the database again
};
ErrorCodes ErrorCodesOf(int sqlite_code);

class Connection;

// One statement: the connection's cached one for its SQL text, reset when the statement ends,
// or, when that one is in use by an enclosing statement of the same text, a private one,
// finalized when it ends. Binders and Step throw SqliteError.
class Statement {
 public:
  Statement(Connection& c, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Int(int i, std::int64_t v);
  // UTF-16 text stored as UTF-8 text.
  Statement& Text(int i, std::u16string_view v);
  // Never binds NULL: an empty blob stays an empty blob.
  Statement& Blob(int i, std::string_view v);
  Statement& Blob(int i, const void* p, std::size_t n);
  Statement& Blob(int i, const std::vector<BYTE>& v) { return Blob(i, v.data(), v.size()); }
  Statement& Null(int i);
  // True with a row, false at the end.
  bool Step();
  void Run() {
    while (Step()) {
    }
  }

  std::int64_t ColInt(int c) const { return sqlite3_column_int64(s_, c); }
  DWORD ColDword(int c) const { return static_cast<DWORD>(ColInt(c)); }
  bool ColNull(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  std::u16string ColText(int c) const;
  std::string ColBlob(int c) const;
  std::vector<BYTE> ColBytes(int c) const;
  // A blob that holds UTF-16 units.
  std::u16string ColUtf16(int c) const;

 private:
  sqlite3_stmt* s_;
  bool own_ = false;
};

// What a database is: its file in the system root, its busy time-out, its pragmas and schema.
struct DatabaseKind {
  const char* file_name;
  int busy_timeout_ms;
  const char* pragmas;            // run on each new connection, or null
  void (*schema)(Connection& c);  // run in a write transaction on each new connection
};

class Connection {
 public:
  Connection(std::filesystem::path path, const DatabaseKind& kind);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Whether `path` still names the file this connection has open.
  bool Serves(const std::filesystem::path& path) const;
  // The cached statement of this SQL text (made on first use); the connection finalizes it.
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  bool InTransaction() const { return !sqlite3_get_autocommit(db_); }
  std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  int Changes() const { return sqlite3_changes(db_); }

  // What tells whether the database changed between two reads: the connection (a new one after
  // the file was replaced), the rows changed through it, and SQLite's data version, which moves
  // when another connection commits. Read within a transaction, so that the data version is that
  // of the snapshot the transaction reads.
  struct Stamp {
    std::uint64_t connection = 0;
    std::int64_t own_changes = 0;
    std::int64_t data_version = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp StampNow();

 private:
  void SwitchToWal(int busy_timeout_ms);

  std::filesystem::path path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  sqlite3* db_ = nullptr;
  std::uint64_t serial_ = 0;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// One transaction (BEGIN IMMEDIATE when it writes, so the write lock is taken at once); rolled
// back when it ends uncommitted.
class Transaction {
 public:
  Transaction(Connection& c, bool write);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& c_;
  bool done_ = false;
};

// One database of the machine: the process's connection to it in the current system root.
class Database {
 public:
  explicit Database(const DatabaseKind& kind) : kind_(kind) {}

  // Held by every call while it uses the connection.
  std::mutex& Mutex() { return mu_; }
  // Under Mutex(): the connection, opened (again) when there is none, the system root changed
  // or the file was replaced or removed.
  Connection& Open();
  // Under Mutex(): closes the connection; the next Open makes a new one.
  void Drop() { conn_.reset(); }
  std::filesystem::path Path() const;

 private:
  const DatabaseKind& kind_;
  std::mutex mu_;
  std::unique_ptr<Connection> conn_;  // guarded by mu_
};

}  // namespace plat::store
