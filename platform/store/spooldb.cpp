#include "store/spooldb.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <new>

#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace fs = std::filesystem;

namespace plat::spool {
namespace {

constexpr int kBusyTimeoutMs = 10000;

// Dependent files are kept as one text, separated by '|' (a character no file name holds).
constexpr char16_t kListSep = u'|';

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS ports(
  key TEXT PRIMARY KEY, name TEXT NOT NULL, monitor TEXT NOT NULL, description TEXT NOT NULL,
  type INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS drivers(
  key TEXT NOT NULL, environment TEXT NOT NULL, name TEXT NOT NULL, version INTEGER NOT NULL,
  driver_path TEXT NOT NULL, data_file TEXT NOT NULL, config_file TEXT NOT NULL,
  help_file TEXT NOT NULL, dependent_files TEXT NOT NULL, monitor TEXT NOT NULL,
  datatype TEXT NOT NULL, PRIMARY KEY(key, environment));
CREATE TABLE IF NOT EXISTS printers(
  id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, name TEXT NOT NULL, share_name TEXT NOT NULL,
  port TEXT NOT NULL, driver TEXT NOT NULL, comment TEXT NOT NULL, location TEXT NOT NULL,
  sep_file TEXT NOT NULL, print_processor TEXT NOT NULL, datatype TEXT NOT NULL,
  parameters TEXT NOT NULL, attributes INTEGER NOT NULL, priority INTEGER NOT NULL,
  default_priority INTEGER NOT NULL, start_time INTEGER NOT NULL, until_time INTEGER NOT NULL,
  status INTEGER NOT NULL, devmode BLOB);
CREATE TABLE IF NOT EXISTS printer_data(
  printer_id INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,
  key_key TEXT NOT NULL, key_name TEXT NOT NULL, value_key TEXT NOT NULL, value_name TEXT NOT NULL,
  type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(printer_id, key_key, value_key));
PRAGMA user_version = 1;
)sql";

// The ports every machine has.
constexpr const char16_t* kLocalPorts[] = {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:",
                                            u"COM3:", u"COM4:", u"FILE:"};

void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw DbError{rc};
  (void)db;
}

void Exec(sqlite3* db, const char* sql) { Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

// One connection per process to the current root's database, reopened when the root (or the
// file behind it) changes, as it does between tests.
struct Connection {
  sqlite3* db = nullptr;
  fs::path path;
  dev_t dev = 0;
  ino_t ino = 0;
};

std::mutex g_mu;
Connection g_conn;

void CloseConnection() {
  if (g_conn.db) sqlite3_close_v2(g_conn.db);
  g_conn = Connection{};
}

void CreateSchema(sqlite3* db) {
  Exec(db, "BEGIN IMMEDIATE");
  try {
    Exec(db, kSchema);
    for (const char16_t* port : kLocalPorts) {
      Stmt s(db, "INSERT OR IGNORE INTO ports(key, name, monitor, description, type) VALUES(?,?,?,?,?)");
      s.Bind(1, NameKey(port)).Bind(2, port).Bind(3, u"Local Port").Bind(4, u"Local Port");
      s.Bind(5, std::int64_t{PORT_TYPE_WRITE | PORT_TYPE_READ}).Run();
    }
    Exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

sqlite3* Connect() {
  const fs::path path = SystemRoot() / "spooler.db";
  struct stat st {};
  const bool present = ::stat(path.c_str(), &st) == 0;
  if (g_conn.db && (g_conn.path != path || !present || st.st_dev != g_conn.dev || st.st_ino != g_conn.ino)) {
    CloseConnection();
  }
  if (g_conn.db) return g_conn.db;

  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    if (db) sqlite3_close_v2(db);
    throw DbError{rc};
  }
  try {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=NORMAL");
    Exec(db, "PRAGMA foreign_keys=ON");
    CreateSchema(db);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  if (::stat(path.c_str(), &st) != 0) {
    sqlite3_close_v2(db);
    throw DbError{SQLITE_CANTOPEN};
  }
  g_conn = Connection{db, path, st.st_dev, st.st_ino};
  return db;
}

DWORD ErrorOf(int sqlite_code) {
  switch (sqlite_code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CANTOPEN:
      return ERROR_OPEN_FAILED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_FILE_CORRUPT;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return ERROR_ACCESS_DENIED;
    case SQLITE_TOOBIG:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INTERNAL_ERROR;
  }
}

std::u16string JoinList(const std::vector<std::u16string>& items) {
  std::u16string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += kListSep;
    out += items[i];
  }
  return out;
}

std::vector<std::u16string> SplitList(std::u16string_view text) {
  std::vector<std::u16string> out;
  if (text.empty()) return out;
  std::size_t i = 0;
  for (;;) {
    const std::size_t j = text.find(kListSep, i);
    out.emplace_back(text.substr(i, j == std::u16string_view::npos ? std::u16string_view::npos : j - i));
    if (j == std::u16string_view::npos) break;
    i = j + 1;
  }
  return out;
}

constexpr const char* kPrinterColumns =
    "id, name, share_name, port, driver, comment, location, sep_file, print_processor, datatype, "
    "parameters, attributes, priority, default_priority, start_time, until_time, status, devmode";

PrinterRec ReadPrinter(const Stmt& s) {
  PrinterRec p;
  p.id = s.Int(0);
  p.name = s.Text(1);
  p.share_name = s.Text(2);
  p.port = s.Text(3);
  p.driver = s.Text(4);
  p.comment = s.Text(5);
  p.location = s.Text(6);
  p.sep_file = s.Text(7);
  p.print_processor = s.Text(8);
  p.datatype = s.Text(9);
  p.parameters = s.Text(10);
  p.attributes = s.Dword(11);
  p.priority = s.Dword(12);
  p.default_priority = s.Dword(13);
  p.start_time = s.Dword(14);
  p.until_time = s.Dword(15);
  p.status = s.Dword(16);
  if (!s.IsNull(17)) p.devmode = s.Blob(17);
  return p;
}

constexpr const char* kDriverColumns =
    "name, environment, version, driver_path, data_file, config_file, help_file, dependent_files, "
    "monitor, datatype";

DriverRec ReadDriver(const Stmt& s) {
  DriverRec d;
  d.name = s.Text(0);
  // Environments are stored in key form; the only one is given back as the platform spells it.
  d.environment = s.Text(1);
  if (d.environment == NameKey(kEnvironment)) d.environment = kEnvironment;
  d.version = s.Dword(2);
  d.driver_path = s.Text(3);
  d.data_file = s.Text(4);
  d.config_file = s.Text(5);
  d.help_file = s.Text(6);
  d.dependent_files = SplitList(s.Text(7));
  d.monitor = s.Text(8);
  d.datatype = s.Text(9);
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------------- statements

Stmt::Stmt(sqlite3* db, const char* sql) : db_(db) {
  Check(db_, sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr));
}

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

Stmt& Stmt::Bind(int index, std::u16string_view text) {
  const std::string utf8 = ToUtf8(text);
  Check(db_, sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
  return *this;
}

Stmt& Stmt::Bind(int index, std::int64_t value) {
  Check(db_, sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Stmt& Stmt::BindBlob(int index, const std::vector<BYTE>& bytes) {
  // A zero-length blob is still a blob (not NULL): pass a valid pointer.
  static const BYTE empty = 0;
  Check(db_, sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &empty : bytes.data(), bytes.size(),
                                 SQLITE_TRANSIENT));
  return *this;
}

Stmt& Stmt::BindNull(int index) {
  Check(db_, sqlite3_bind_null(stmt_, index));
  return *this;
}

bool Stmt::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbError{rc};
}

std::u16string Stmt::Text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? FromUtf8(std::string_view(p, static_cast<std::size_t>(n))) : std::u16string();
}

std::int64_t Stmt::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::vector<BYTE> Stmt::Blob(int column) const {
  const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p && n > 0 ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
}

bool Stmt::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int Db::Changes() const { return sqlite3_changes(db_); }

// -------------------------------------------------------------------------------- transactions

DWORD Transact(bool write, const std::function<DWORD(Db&)>& fn) {
  std::lock_guard lock(g_mu);
  sqlite3* raw = nullptr;
  try {
    raw = Connect();
    Exec(raw, write ? "BEGIN IMMEDIATE" : "BEGIN");
  } catch (const DbError& e) {
    CloseConnection();
    return ErrorOf(e.sqlite_code);
  }
  DWORD result = ERROR_SUCCESS;
  try {
    Db db(raw);
    result = fn(db);
    if (!write || result == ERROR_SUCCESS) {
      Exec(raw, "COMMIT");
      return result;
    }
  } catch (const DbError& e) {
    result = ErrorOf(e.sqlite_code);
  } catch (const std::bad_alloc&) {
    result = ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    result = ERROR_INTERNAL_ERROR;
  }
  sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  return result;
}

std::u16string NameKey(std::u16string_view name) { return ToUpper(name); }

// ------------------------------------------------------------------------------------- ports

std::optional<PortRec> FindPort(Db& db, std::u16string_view name) {
  Stmt s(db.raw(), "SELECT name, monitor, description, type FROM ports WHERE key = ?");
  s.Bind(1, NameKey(name));
  if (!s.Step()) return std::nullopt;
  return PortRec{s.Text(0), s.Text(1), s.Text(2), s.Dword(3)};
}

std::vector<PortRec> ListPorts(Db& db) {
  Stmt s(db.raw(), "SELECT name, monitor, description, type FROM ports ORDER BY rowid");
  std::vector<PortRec> out;
  while (s.Step()) out.push_back(PortRec{s.Text(0), s.Text(1), s.Text(2), s.Dword(3)});
  return out;
}

void PutPort(Db& db, const PortRec& port) {
  Stmt s(db.raw(),
         "INSERT INTO ports(key, name, monitor, description, type) VALUES(?,?,?,?,?) "
         "ON CONFLICT(key) DO UPDATE SET monitor = excluded.monitor, description = excluded.description, "
         "type = excluded.type");
  s.Bind(1, NameKey(port.name)).Bind(2, port.name).Bind(3, port.monitor).Bind(4, port.description);
  s.Bind(5, std::int64_t{port.type}).Run();
}

// ----------------------------------------------------------------------------------- drivers

std::optional<DriverRec> FindDriver(Db& db, std::u16string_view name, std::u16string_view environment) {
  const std::string sql = std::string("SELECT ") + kDriverColumns + " FROM drivers WHERE key = ? AND environment = ?";
  Stmt s(db.raw(), sql.c_str());
  s.Bind(1, NameKey(name)).Bind(2, NameKey(environment));
  if (!s.Step()) return std::nullopt;
  return ReadDriver(s);
}

std::vector<DriverRec> ListDrivers(Db& db, std::optional<std::u16string_view> environment) {
  std::string sql = std::string("SELECT ") + kDriverColumns + " FROM drivers";
  if (environment) sql += " WHERE environment = ?";
  sql += " ORDER BY rowid";
  Stmt s(db.raw(), sql.c_str());
  if (environment) s.Bind(1, NameKey(*environment));
  std::vector<DriverRec> out;
  while (s.Step()) {
    out.push_back(ReadDriver(s));
  }
  return out;
}

void PutDriver(Db& db, const DriverRec& d) {
  Stmt s(db.raw(),
         "INSERT INTO drivers(key, environment, name, version, driver_path, data_file, config_file, "
         "help_file, dependent_files, monitor, datatype) VALUES(?,?,?,?,?,?,?,?,?,?,?) "
         "ON CONFLICT(key, environment) DO UPDATE SET name = excluded.name, version = excluded.version, "
         "driver_path = excluded.driver_path, data_file = excluded.data_file, "
         "config_file = excluded.config_file, help_file = excluded.help_file, "
         "dependent_files = excluded.dependent_files, monitor = excluded.monitor, "
         "datatype = excluded.datatype");
  s.Bind(1, NameKey(d.name)).Bind(2, NameKey(d.environment)).Bind(3, d.name).Bind(4, std::int64_t{d.version});
  s.Bind(5, d.driver_path).Bind(6, d.data_file).Bind(7, d.config_file).Bind(8, d.help_file);
  s.Bind(9, JoinList(d.dependent_files)).Bind(10, d.monitor).Bind(11, d.datatype).Run();
}

void RemoveDriver(Db& db, std::u16string_view name, std::u16string_view environment) {
  Stmt s(db.raw(), "DELETE FROM drivers WHERE key = ? AND environment = ?");
  s.Bind(1, NameKey(name)).Bind(2, NameKey(environment)).Run();
}

bool DriverInUse(Db& db, std::u16string_view name) {
  // Printers keep the driver's name as given; compare in key form.
  Stmt s(db.raw(), "SELECT driver FROM printers");
  const std::u16string key = NameKey(name);
  while (s.Step()) {
    if (NameKey(s.Text(0)) == key) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------- printers

std::optional<PrinterRec> FindPrinter(Db& db, std::u16string_view name) {
  const std::string sql = std::string("SELECT ") + kPrinterColumns + " FROM printers WHERE key = ?";
  Stmt s(db.raw(), sql.c_str());
  s.Bind(1, NameKey(name));
  if (!s.Step()) return std::nullopt;
  return ReadPrinter(s);
}

std::optional<PrinterRec> FindPrinterById(Db& db, std::int64_t id) {
  const std::string sql = std::string("SELECT ") + kPrinterColumns + " FROM printers WHERE id = ?";
  Stmt s(db.raw(), sql.c_str());
  s.Bind(1, id);
  if (!s.Step()) return std::nullopt;
  return ReadPrinter(s);
}

std::vector<PrinterRec> ListPrinters(Db& db) {
  const std::string sql = std::string("SELECT ") + kPrinterColumns + " FROM printers ORDER BY id";
  Stmt s(db.raw(), sql.c_str());
  std::vector<PrinterRec> out;
  while (s.Step()) out.push_back(ReadPrinter(s));
  return out;
}

std::int64_t PutPrinter(Db& db, const PrinterRec& p) {
  const char* sql =
      p.id == 0
          ? "INSERT INTO printers(key, name, share_name, port, driver, comment, location, sep_file, "
            "print_processor, datatype, parameters, attributes, priority, default_priority, start_time, "
            "until_time, status, devmode) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
          : "UPDATE printers SET key = ?, name = ?, share_name = ?, port = ?, driver = ?, comment = ?, "
            "location = ?, sep_file = ?, print_processor = ?, datatype = ?, parameters = ?, attributes = ?, "
            "priority = ?, default_priority = ?, start_time = ?, until_time = ?, status = ?, devmode = ? "
            "WHERE id = ?";
  Stmt s(db.raw(), sql);
  s.Bind(1, NameKey(p.name)).Bind(2, p.name).Bind(3, p.share_name).Bind(4, p.port).Bind(5, p.driver);
  s.Bind(6, p.comment).Bind(7, p.location).Bind(8, p.sep_file).Bind(9, p.print_processor);
  s.Bind(10, p.datatype).Bind(11, p.parameters).Bind(12, std::int64_t{p.attributes});
  s.Bind(13, std::int64_t{p.priority}).Bind(14, std::int64_t{p.default_priority});
  s.Bind(15, std::int64_t{p.start_time}).Bind(16, std::int64_t{p.until_time}).Bind(17, std::int64_t{p.status});
  if (p.devmode) {
    s.BindBlob(18, *p.devmode);
  } else {
    s.BindNull(18);
  }
  if (p.id != 0) s.Bind(19, p.id);
  s.Run();
  return p.id != 0 ? p.id : sqlite3_last_insert_rowid(db.raw());
}

void RemovePrinterRow(Db& db, std::int64_t id) {
  Stmt s(db.raw(), "DELETE FROM printers WHERE id = ?");
  s.Bind(1, id).Run();
}

// ------------------------------------------------------------------------------ printer data

std::optional<DataRec> FindData(Db& db, std::int64_t printer, std::u16string_view key, std::u16string_view name) {
  Stmt s(db.raw(),
         "SELECT value_name, type, data FROM printer_data WHERE printer_id = ? AND key_key = ? AND value_key = ?");
  s.Bind(1, printer).Bind(2, NameKey(key)).Bind(3, NameKey(name));
  if (!s.Step()) return std::nullopt;
  return DataRec{s.Text(0), s.Dword(1), s.Blob(2)};
}

std::vector<DataRec> ListData(Db& db, std::int64_t printer, std::u16string_view key) {
  Stmt s(db.raw(),
         "SELECT value_name, type, data FROM printer_data WHERE printer_id = ? AND key_key = ? ORDER BY rowid");
  s.Bind(1, printer).Bind(2, NameKey(key));
  std::vector<DataRec> out;
  while (s.Step()) out.push_back(DataRec{s.Text(0), s.Dword(1), s.Blob(2)});
  return out;
}

void PutData(Db& db, std::int64_t printer, std::u16string_view key, const DataRec& value) {
  Stmt s(db.raw(),
         "INSERT INTO printer_data(printer_id, key_key, key_name, value_key, value_name, type, data) "
         "VALUES(?,?,?,?,?,?,?) ON CONFLICT(printer_id, key_key, value_key) DO UPDATE SET "
         "type = excluded.type, data = excluded.data");
  s.Bind(1, printer).Bind(2, NameKey(key)).Bind(3, key).Bind(4, NameKey(value.name)).Bind(5, value.name);
  s.Bind(6, std::int64_t{value.type}).BindBlob(7, value.bytes).Run();
}

bool RemoveData(Db& db, std::int64_t printer, std::u16string_view key, std::u16string_view name) {
  Stmt s(db.raw(), "DELETE FROM printer_data WHERE printer_id = ? AND key_key = ? AND value_key = ?");
  s.Bind(1, printer).Bind(2, NameKey(key)).Bind(3, NameKey(name)).Run();
  return db.Changes() > 0;
}

// ------------------------------------------------------------------------------------- names

bool ValidPrinterName(std::u16string_view name) {
  if (name.empty() || name.size() >= MAX_PATH) return false;
  for (char16_t c : name) {
    if (c == u'\\' || c == u',' || c < 0x20) return false;
  }
  return true;
}

bool ValidDriverFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u".." || name.size() >= MAX_PATH) return false;
  for (char16_t c : name) {
    switch (c) {
      case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return false;
      default:
        if (c < 0x20) return false;
    }
  }
  return true;
}

DWORD CheckDriverFiles(const DriverRec& d) {
  if (d.name.empty() || d.driver_path.empty() || d.data_file.empty() || d.config_file.empty()) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<std::u16string> files = {d.driver_path, d.data_file, d.config_file};
  if (!d.help_file.empty()) files.push_back(d.help_file);
  files.insert(files.end(), d.dependent_files.begin(), d.dependent_files.end());
  for (const auto& f : files) {
    if (!ValidDriverFileName(f)) return ERROR_INVALID_NAME;
    DWORD error = ERROR_SUCCESS;
    auto mapped = MapPath(DriverFilePath(f), PathUse::Existing, &error);
    if (!mapped) return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
    std::error_code ec;
    if (!fs::is_regular_file(mapped->host, ec)) return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

std::u16string DriverFilePath(std::u16string_view file) {
  if (file.empty()) return {};
  return DriverDirectory() + u"\\" + std::u16string(file);
}

}  // namespace plat::spool
