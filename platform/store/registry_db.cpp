// The registry's database (store/registry_db.h).
//
// Concurrency: one connection per process behind a mutex; WAL mode and a busy time-out between
// processes (store/sqlite.h); each registry call is one transaction (BEGIN IMMEDIATE when it
// writes), rolled back when the call fails, so a failed call changes nothing.
#include "store/registry_db.h"

#include <chrono>

#include "plat/unicode.h"

namespace fs = std::filesystem;

namespace plat::regdb {
namespace {

// 2 added the keys' volatile mark; a database of version 1 gets the column (every key of it
// stable) when it is first opened.
constexpr int kSchemaVersion = 2;
constexpr int kBusyTimeoutMs = 15000;

void CreateSchema(Db& db) {
  int version = 0;
  {
    Query q(db, "PRAGMA user_version");
    if (q.Step()) version = static_cast<int>(q.ColInt(0));
  }
  if (version == 0) {
    db.Exec(
        "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        " name BLOB NOT NULL, fold BLOB NOT NULL, class BLOB, owner BLOB, written INTEGER NOT NULL,"
        " volatile INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, fold));"
        "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
        " name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
        " UNIQUE(key, fold));"
        "CREATE TABLE acl(key INTEGER NOT NULL, user BLOB NOT NULL, access INTEGER NOT NULL,"
        " PRIMARY KEY(key, user));"
        "PRAGMA user_version=2;");
    for (auto [id, name] : {std::pair{kMachineId, u"MACHINE"}, std::pair{kUsersId, u"USER"}}) {
      Query q(db, "INSERT INTO keys(id, parent, name, fold, written) VALUES(?, 0, ?, ?, ?)");
      q.Int(1, id).Blob(2, NameBytes(name)).Blob(3, FoldBytes(name)).Int(4, FileTimeNow()).Run();
    }
  } else if (version == 1) {
    db.Exec("ALTER TABLE keys ADD COLUMN volatile INTEGER NOT NULL DEFAULT 0; PRAGMA user_version=2;");
  } else if (version != kSchemaVersion) {
    throw store::SqliteError{SQLITE_CORRUPT};  // a schema this layer does not know
  }
}

const store::DatabaseKind kRegistry{"registry.db", kBusyTimeoutMs, nullptr, &CreateSchema};

store::Database& Registry() {
  static store::Database d(kRegistry);
  return d;
}

}  // namespace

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

std::int64_t FileTimeNow() {
  using namespace std::chrono;
  const auto since_unix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return since_unix + 116444736000000000LL;  // 100 ns units from 1601 to 1970
}

std::mutex& Mutex() { return Registry().Mutex(); }
fs::path DatabasePath() { return Registry().Path(); }
Db& Connection() { return Registry().Open(); }
void DropConnection() { Registry().Drop(); }

}  // namespace plat::regdb
