// The SQLite store under the registry and the spooler: opening a new database from several
// connections at once, the statements, transactions and connections it keeps, and what a
// SQLite failure becomes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mfptest/root.h"
#include "plat/sysroot.h"
#include "store/sqlite.h"

namespace {

namespace fs = std::filesystem;

std::string JournalMode(const fs::path& db) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  }
  sqlite3_finalize(s);
  sqlite3_close_v2(raw);
  return mode;
}

class Store : public mfptest::TestRoot {};

// What the calls report for a failure: the spooler's platform error and the registry's, and
// whether the connection is opened afresh after it.
TEST(StoreErrors, EachFailureHasItsCodes) {
  struct Case {
    int sqlite;
    DWORD error;
    LONG registry;
    bool reopen;
  };
  const Case cases[] = {
      {SQLITE_BUSY, ERROR_BUSY, ERROR_REGISTRY_IO_FAILED, true},
      {SQLITE_BUSY_SNAPSHOT, ERROR_BUSY, ERROR_REGISTRY_IO_FAILED, true},
      {SQLITE_LOCKED, ERROR_BUSY, ERROR_REGISTRY_IO_FAILED, true},
      {SQLITE_FULL, ERROR_DISK_FULL, ERROR_REGISTRY_IO_FAILED, true},
      {SQLITE_CANTOPEN, ERROR_OPEN_FAILED, ERROR_REGISTRY_IO_FAILED, true},
      {SQLITE_READONLY_DBMOVED, ERROR_ACCESS_DENIED, ERROR_REGISTRY_IO_FAILED, true},
      {SQLITE_PERM, ERROR_ACCESS_DENIED, ERROR_REGISTRY_IO_FAILED, true},
      {SQLITE_CORRUPT, ERROR_FILE_CORRUPT, ERROR_REGISTRY_CORRUPT, true},
      {SQLITE_NOTADB, ERROR_FILE_CORRUPT, ERROR_REGISTRY_CORRUPT, true},
      {SQLITE_ERROR, ERROR_INTERNAL_ERROR, ERROR_REGISTRY_CORRUPT, true},
      {SQLITE_SCHEMA, ERROR_INTERNAL_ERROR, ERROR_REGISTRY_CORRUPT, true},
      {SQLITE_IOERR_WRITE, ERROR_INTERNAL_ERROR, ERROR_REGISTRY_IO_FAILED, true},
      {SQLITE_NOMEM, ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY, false},
      {SQLITE_TOOBIG, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(sqlite3_errstr(c.sqlite));
    const plat::store::ErrorCodes got = plat::store::ErrorCodesOf(c.sqlite);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.registry, c.registry);
    EXPECT_EQ(got.reopen, c.reopen);
  }
}

// A database of the tests' own: one table, the schema made on each new connection.
std::atomic<int> g_schema_runs{0};
void TestSchema(plat::store::Connection& c) {
  ++g_schema_runs;
  c.Exec("CREATE TABLE IF NOT EXISTS t(x INTEGER)");
}
const plat::store::DatabaseKind kTestKind{"test.db", 2000, nullptr, &TestSchema};

int Count(plat::store::Connection& c) {
  plat::store::Statement q(c, "SELECT count(*) FROM t");
  return q.Step() ? static_cast<int>(q.ColInt(0)) : -1;
}

// Connections opening a database that does not exist yet, all at the same moment, as the
// processes of a machine starting together do: each one gets the database in WAL mode.
TEST_F(Store, ConnectionsCreatingOneDatabaseAtOnceAllOpenIt) {
  constexpr int kRounds = 30;
  constexpr int kThreads = 4;
  const fs::path db = plat::SystemRoot() / "race.db";
  for (int round = 0; round < kRounds; ++round) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
    std::atomic<int> ready{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
        try {
          plat::store::Connection c(db, kTestKind);
        } catch (const plat::store::SqliteError& e) {
          std::printf("open: %s\n", sqlite3_errstr(e.code));
          failed.fetch_add(1);
        }
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(failed.load(), 0) << "round " << round;
    EXPECT_EQ(JournalMode(db), "wal");
  }
}

TEST_F(Store, TransactionRollsBackUnlessCommittedAndNestedStatementsOfOneTextWork) {
  plat::store::Database d(kTestKind);
  std::lock_guard lock(d.Mutex());
  auto& c = d.Open();
  {
    plat::store::Transaction t(c, true);
    for (int i = 1; i <= 3; ++i) plat::store::Statement(c, "INSERT INTO t(x) VALUES(?)").Int(1, i).Run();
    t.Commit();
  }
  {
    plat::store::Transaction t(c, true);
    plat::store::Statement(c, "INSERT INTO t(x) VALUES(?)").Int(1, 99).Run();
  }
  EXPECT_EQ(Count(c), 3);
  // An inner statement of the same text as the running outer one gets a statement of its own.
  int pairs = 0;
  plat::store::Statement outer(c, "SELECT x FROM t ORDER BY x");
  while (outer.Step()) {
    plat::store::Statement inner(c, "SELECT x FROM t ORDER BY x");
    while (inner.Step()) ++pairs;
  }
  EXPECT_EQ(pairs, 9);
}

TEST_F(Store, ConnectionIsMadeAgainWhenItsFileIsRemoved) {
  plat::store::Database d(kTestKind);
  std::lock_guard lock(d.Mutex());
  g_schema_runs = 0;
  plat::store::Statement(d.Open(), "INSERT INTO t(x) VALUES(1)").Run();
  plat::store::Statement(d.Open(), "INSERT INTO t(x) VALUES(2)").Run();
  EXPECT_EQ(g_schema_runs, 1);  // the same connection
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(d.Path().string() + suffix);
  EXPECT_EQ(Count(d.Open()), 0);  // a new, empty database, not the removed file
  EXPECT_EQ(g_schema_runs, 2);
  EXPECT_TRUE(fs::exists(d.Path()));
}

TEST_F(Store, UnopenableFileIsACantOpenFailure) {
  plat::store::Database d(kTestKind);
  fs::create_directory(d.Path());
  std::lock_guard lock(d.Mutex());
  try {
    d.Open();
    ADD_FAILURE() << "opened a folder";
  } catch (const plat::store::SqliteError& e) {
    EXPECT_EQ(plat::store::ErrorCodesOf(e.code).error, static_cast<DWORD>(ERROR_OPEN_FAILED)) << e.code;
  }
}

}  // namespace
