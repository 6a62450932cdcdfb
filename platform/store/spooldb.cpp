/*
 * Keeps the spooler's ports, drivers, printers, printer data and user connections as rows of one
 * SQLite database. Transact takes the database's mutex, opens the connection and a transaction,
 * and hands the connection to a callback; the Find, List, Put and Remove functions take that
 * connection and run one statement each. Their failures leave as exceptions, which Transact turns
 * into platform error codes. Names are looked up in the form NameKey gives, while the spelling the
 * caller used is stored beside it for display. The checks at the end work on names and driver
 * files and do not touch the database.
 */
#include "store/spooldb.h"

#include <filesystem>
#include <mutex>
#include <new>

#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace fs = std::filesystem;

namespace plat::spool {
namespace {

// Dependent files are kept as one text, separated by '|' (a character no file name holds).
constexpr char16_t kListSep = u'|';

// The script runs on every new connection, so each table is made only when it is absent. Columns
// that end in "key" and hold text contain NameKey forms, and the name columns next to them hold
// the spelling as given. Deleting a printer takes its data and connections along through ON DELETE
// CASCADE.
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
CREATE TABLE IF NOT EXISTS connections(
  user_key TEXT NOT NULL, printer_id INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,
  PRIMARY KEY(user_key, printer_id));
PRAGMA user_version = 1;
)sql";

// The ports every machine has.
constexpr const char16_t* kLocalPorts[] = {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:",
                                           u"COM2:", u"COM3:", u"COM4:", u"FILE:"};

// The standard ports are offered again on each new connection; OR IGNORE leaves a row that already
// has the key as it is, including changes made through PutPort.
void CreateSchema(Db& db) {
  db.Exec(kSchema);
  for (const char16_t* port : kLocalPorts) {
    Stmt s(db, "INSERT OR IGNORE INTO ports(key, name, monitor, description, type) VALUES(?,?,?,?,?)");
    s.Text(1, NameKey(port)).Text(2, port).Text(3, u"Local Port").Text(4, u"Local Port");
    s.Int(5, std::int64_t{PORT_TYPE_WRITE | PORT_TYPE_READ}).Run();
  }
}

constexpr int kBusyTimeoutMs = 10000;
const store::DatabaseKind kSpooler{"spooler.db", kBusyTimeoutMs, "PRAGMA foreign_keys=ON", &CreateSchema};

// Built on first use, so it does not depend on the order in which static objects are set up.
store::Database& Spooler() {
  static store::Database d(kSpooler);
  return d;
}

// Puts the separator between items only, so an empty list becomes empty text.
std::u16string JoinList(const std::vector<std::u16string>& items) {
  std::u16string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += kListSep;
    out += items[i];
  }
  return out;
}

// Reverses JoinList. For "a.dll|b.dll" the first find gives j = 5, so "a.dll" is taken and i moves
// to 6; the next find gives npos, and the rest, "b.dll", ends the list. Empty text means no items,
// not one empty item.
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

// ReadPrinter reads these columns by position, so a change of order or a new column must be made
// in both places.
constexpr const char* kPrinterColumns =
    "id, name, share_name, port, driver, comment, location, sep_file, print_processor, datatype, "
    "parameters, attributes, priority, default_priority, start_time, until_time, status, devmode";

PrinterRec ReadPrinter(const Stmt& s) {
  PrinterRec p;
  p.id = s.ColInt(0);
  p.name = s.ColText(1);
  p.share_name = s.ColText(2);
  p.port = s.ColText(3);
  p.driver = s.ColText(4);
  p.comment = s.ColText(5);
  p.location = s.ColText(6);
  p.sep_file = s.ColText(7);
  p.print_processor = s.ColText(8);
  p.datatype = s.ColText(9);
  p.parameters = s.ColText(10);
  p.attributes = s.ColDword(11);
  p.priority = s.ColDword(12);
  p.default_priority = s.ColDword(13);
  p.start_time = s.ColDword(14);
  p.until_time = s.ColDword(15);
  p.status = s.ColDword(16);
  // NULL leaves devmode unset, which differs from an empty blob: that one yields a present but
  // empty vector.
  if (!s.ColNull(17)) p.devmode = s.ColBytes(17);
  return p;
}

// The order is the contract with ReadDriver, which picks the columns by index.
constexpr const char* kDriverColumns =
    "name, environment, version, driver_path, data_file, config_file, help_file, dependent_files, "
    "monitor, datatype";

DriverRec ReadDriver(const Stmt& s) {
  DriverRec d;
  d.name = s.ColText(0);
  // Environments are stored in key form; the only one is given back as the platform spells it.
  d.environment = s.ColText(1);
  // Other environments come back in their upper-case key form, because no column keeps their
  // original spelling.
  if (d.environment == NameKey(kEnvironment)) d.environment = kEnvironment;
  d.version = s.ColDword(2);
  d.driver_path = s.ColText(3);
  d.data_file = s.ColText(4);
  d.config_file = s.ColText(5);
  d.help_file = s.ColText(6);
  d.dependent_files = SplitList(s.ColText(7));
  d.monitor = s.ColText(8);
  d.datatype = s.ColText(9);
  return d;
}

}  // namespace

// -------------------------------------------------------------------------------- transactions

DWORD Transact(bool write, const std::function<DWORD(Db&)>& fn) {
  store::Database& spooler = Spooler();
  // Held until the callback has returned and the transaction has ended. The mutex is not
  // recursive, so a callback must not call Transact again; it uses the Db it is given.
  std::lock_guard lock(spooler.Mutex());
  try {
    Db& db = spooler.Open();
    store::Transaction t(db, write);
    const DWORD result = fn(db);
    // A write whose callback reports an error skips the commit, and the destructor of t rolls it
    // back. A read commits whatever the result, as it has nothing to undo.
    if (!write || result == ERROR_SUCCESS) t.Commit();
    return result;
  } catch (const store::SqliteError& e) {
    const store::ErrorCodes codes = store::ErrorCodesOf(e.code);
    // By now t is destroyed and the rollback is over, while the lock, taken outside the try block,
    // is still held as Drop requires.
    if (codes.reopen) spooler.Drop();
    return codes.error;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_INTERNAL_ERROR;
  }
}

// Two names that differ only in case give the same key: "Laser" and "LASER" both become "LASER".
// Stored keys depend on this mapping, so changing it would leave existing rows unreachable.
std::u16string NameKey(std::u16string_view name) { return ToUpper(name); }

// ------------------------------------------------------------------------------------- ports

std::optional<PortRec> FindPort(Db& db, std::u16string_view name) {
  Stmt s(db, "SELECT name, monitor, description, type FROM ports WHERE key = ?");
  s.Text(1, NameKey(name));
  if (!s.Step()) return std::nullopt;
  return PortRec{s.ColText(0), s.ColText(1), s.ColText(2), s.ColDword(3)};
}

std::vector<PortRec> ListPorts(Db& db) {
  // Row order is the order of first insertion, since an update through PutPort keeps the row.
  Stmt s(db, "SELECT name, monitor, description, type FROM ports ORDER BY rowid");
  std::vector<PortRec> out;
  while (s.Step()) out.push_back(PortRec{s.ColText(0), s.ColText(1), s.ColText(2), s.ColDword(3)});
  return out;
}

void PutPort(Db& db, const PortRec& port) {
  // On a conflict the name column is left out of the update, so a port keeps the spelling it was
  // first stored with.
  Stmt s(db,
         "INSERT INTO ports(key, name, monitor, description, type) VALUES(?,?,?,?,?) "
         "ON CONFLICT(key) DO UPDATE SET monitor = excluded.monitor, description = excluded.description, "
         "type = excluded.type");
  s.Text(1, NameKey(port.name)).Text(2, port.name).Text(3, port.monitor).Text(4, port.description);
  s.Int(5, std::int64_t{port.type}).Run();
}

// ----------------------------------------------------------------------------------- drivers

std::optional<DriverRec> FindDriver(Db& db, std::u16string_view name, std::u16string_view environment) {
  const std::string sql = std::string("SELECT ") + kDriverColumns + " FROM drivers WHERE key = ? AND environment = ?";
  Stmt s(db, sql.c_str());
  s.Text(1, NameKey(name)).Text(2, NameKey(environment));
  if (!s.Step()) return std::nullopt;
  return ReadDriver(s);
}

std::vector<DriverRec> ListDrivers(Db& db, std::optional<std::u16string_view> environment) {
  std::string sql = std::string("SELECT ") + kDriverColumns + " FROM drivers";
  // The same condition guards the placeholder here and its binding below; the two must stay
  // together.
  if (environment) sql += " WHERE environment = ?";
  sql += " ORDER BY rowid";
  Stmt s(db, sql.c_str());
  if (environment) s.Text(1, NameKey(*environment));
  std::vector<DriverRec> out;
  while (s.Step()) {
    out.push_back(ReadDriver(s));
  }
  return out;
}

void PutDriver(Db& db, const DriverRec& d) {
  // Unlike PutPort, an update also takes over the new spelling of the name. The same driver name
  // may exist once per environment.
  Stmt s(db,
         "INSERT INTO drivers(key, environment, name, version, driver_path, data_file, config_file, "
         "help_file, dependent_files, monitor, datatype) VALUES(?,?,?,?,?,?,?,?,?,?,?) "
         "ON CONFLICT(key, environment) DO UPDATE SET name = excluded.name, version = excluded.version, "
         "driver_path = excluded.driver_path, data_file = excluded.data_file, "
         "config_file = excluded.config_file, help_file = excluded.help_file, "
         "dependent_files = excluded.dependent_files, monitor = excluded.monitor, "
         "datatype = excluded.datatype");
  s.Text(1, NameKey(d.name)).Text(2, NameKey(d.environment)).Text(3, d.name).Int(4, std::int64_t{d.version});
  s.Text(5, d.driver_path).Text(6, d.data_file).Text(7, d.config_file).Text(8, d.help_file);
  s.Text(9, JoinList(d.dependent_files)).Text(10, d.monitor).Text(11, d.datatype).Run();
}

void RemoveDriver(Db& db, std::u16string_view name, std::u16string_view environment) {
  Stmt s(db, "DELETE FROM drivers WHERE key = ? AND environment = ?");
  s.Text(1, NameKey(name)).Text(2, NameKey(environment)).Run();
}

// Scans the printers until one matches. The environment plays no part: a printer using the name
// counts for every environment's driver of that name.
bool DriverInUse(Db& db, std::u16string_view name) {
  // Printers keep the driver's name as given; compare in key form.
  Stmt s(db, "SELECT driver FROM printers");
  const std::u16string key = NameKey(name);
  while (s.Step()) {
    if (NameKey(s.ColText(0)) == key) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------- printers

std::optional<PrinterRec> FindPrinter(Db& db, std::u16string_view name) {
  const std::string sql = std::string("SELECT ") + kPrinterColumns + " FROM printers WHERE key = ?";
  Stmt s(db, sql.c_str());
  s.Text(1, NameKey(name));
  if (!s.Step()) return std::nullopt;
  return ReadPrinter(s);
}

std::optional<PrinterRec> FindPrinterById(Db& db, std::int64_t id) {
  const std::string sql = std::string("SELECT ") + kPrinterColumns + " FROM printers WHERE id = ?";
  Stmt s(db, sql.c_str());
  s.Int(1, id);
  if (!s.Step()) return std::nullopt;
  return ReadPrinter(s);
}

std::optional<std::u16string> FindPrinterDriverName(Db& db, std::int64_t id) {
  Stmt s(db, "SELECT driver FROM printers WHERE id = ?");
  s.Int(1, id);
  if (!s.Step()) return std::nullopt;
  return s.ColText(0);
}

bool PrinterExists(Db& db, std::int64_t id) {
  Stmt s(db, "SELECT 1 FROM printers WHERE id = ?");
  s.Int(1, id);
  return s.Step();
}

std::vector<PrinterRec> ListPrinters(Db& db) {
  const std::string sql = std::string("SELECT ") + kPrinterColumns + " FROM printers ORDER BY id";
  Stmt s(db, sql.c_str());
  std::vector<PrinterRec> out;
  while (s.Step()) out.push_back(ReadPrinter(s));
  return out;
}

std::int64_t PutPrinter(Db& db, const PrinterRec& p) {
  // Both statements list the same 18 columns in the same order, so the binders below serve either
  // one. Only the update has a 19th parameter, the id. A name whose key belongs to another printer
  // violates the UNIQUE constraint, and Run throws.
  const char* sql =
      p.id == 0 ? "INSERT INTO printers(key, name, share_name, port, driver, comment, location, sep_file, "
                  "print_processor, datatype, parameters, attributes, priority, default_priority, start_time, "
                  "until_time, status, devmode) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
                : "UPDATE printers SET key = ?, name = ?, share_name = ?, port = ?, driver = ?, comment = ?, "
                  "location = ?, sep_file = ?, print_processor = ?, datatype = ?, parameters = ?, attributes = ?, "
                  "priority = ?, default_priority = ?, start_time = ?, until_time = ?, status = ?, devmode = ? "
                  "WHERE id = ?";
  Stmt s(db, sql);
  s.Text(1, NameKey(p.name)).Text(2, p.name).Text(3, p.share_name).Text(4, p.port).Text(5, p.driver);
  s.Text(6, p.comment).Text(7, p.location).Text(8, p.sep_file).Text(9, p.print_processor);
  s.Text(10, p.datatype).Text(11, p.parameters).Int(12, std::int64_t{p.attributes});
  s.Int(13, std::int64_t{p.priority}).Int(14, std::int64_t{p.default_priority});
  s.Int(15, std::int64_t{p.start_time}).Int(16, std::int64_t{p.until_time}).Int(17, std::int64_t{p.status});
  if (p.devmode) {
    s.Blob(18, *p.devmode);
  } else {
    s.Null(18);
  }
  if (p.id != 0) s.Int(19, p.id);
  s.Run();
  // The insert id is read from this connection right after the insert; another insert in between
  // would change it.
  return p.id != 0 ? p.id : db.LastInsertId();
}

// The printer's rows in printer_data and connections go with it by cascade.
void RemovePrinterRow(Db& db, std::int64_t id) {
  Stmt s(db, "DELETE FROM printers WHERE id = ?");
  s.Int(1, id).Run();
}

// The length test excludes a bare "\\" with nothing after it.
bool IsNetworkPrinter(const PrinterRec& p) { return p.name.size() > 2 && p.name.starts_with(u"\\\\"); }

std::u16string ServerOf(const PrinterRec& p) {
  if (!IsNetworkPrinter(p)) return {};
  // The search starts behind the two leading backslashes. For "\\srv\laser" it finds index 5, so
  // the first five characters, "\\srv", are returned. Without a further backslash the whole name
  // is.
  return p.name.substr(0, p.name.find(u'\\', 2));
}

std::vector<PrinterRec> ListConnections(Db& db, std::u16string_view user) {
  // The order is by printer id, not by when the user connected.
  const std::string sql = std::string("SELECT ") + kPrinterColumns +
                          " FROM printers WHERE id IN (SELECT printer_id FROM connections WHERE user_key = ?) "
                          "ORDER BY id";
  Stmt s(db, sql.c_str());
  s.Text(1, NameKey(user));
  std::vector<PrinterRec> out;
  while (s.Step()) out.push_back(ReadPrinter(s));
  return out;
}

void PutConnection(Db& db, std::u16string_view user, std::int64_t printer) {
  // IGNORE covers only the repeated pair. A printer id that does not exist still fails on the
  // foreign key and throws.
  Stmt s(db, "INSERT OR IGNORE INTO connections(user_key, printer_id) VALUES(?,?)");
  s.Text(1, NameKey(user)).Int(2, printer).Run();
}

// ------------------------------------------------------------------------------ printer data

std::optional<DataRec> FindData(Db& db, std::int64_t printer, std::u16string_view key, std::u16string_view name) {
  Stmt s(db, "SELECT value_name, type, data FROM printer_data WHERE printer_id = ? AND key_key = ? AND value_key = ?");
  s.Int(1, printer).Text(2, NameKey(key)).Text(3, NameKey(name));
  if (!s.Step()) return std::nullopt;
  return DataRec{s.ColText(0), s.ColDword(1), s.ColBytes(2)};
}

std::vector<DataRec> ListData(Db& db, std::int64_t printer, std::u16string_view key) {
  // An unknown printer or key gives an empty list, not an error.
  Stmt s(db, "SELECT value_name, type, data FROM printer_data WHERE printer_id = ? AND key_key = ? ORDER BY rowid");
  s.Int(1, printer).Text(2, NameKey(key));
  std::vector<DataRec> out;
  while (s.Step()) out.push_back(DataRec{s.ColText(0), s.ColDword(1), s.ColBytes(2)});
  return out;
}

void PutData(Db& db, std::int64_t printer, std::u16string_view key, const DataRec& value) {
  // An existing value gets only its type and data replaced. It keeps its first spelling and its
  // place in ListData's order.
  Stmt s(db,
         "INSERT INTO printer_data(printer_id, key_key, key_name, value_key, value_name, type, data) "
         "VALUES(?,?,?,?,?,?,?) ON CONFLICT(printer_id, key_key, value_key) DO UPDATE SET "
         "type = excluded.type, data = excluded.data");
  s.Int(1, printer).Text(2, NameKey(key)).Text(3, key).Text(4, NameKey(value.name)).Text(5, value.name);
  // An empty value is bound as an empty blob, which the NOT NULL data column accepts.
  s.Int(6, std::int64_t{value.type}).Blob(7, value.bytes).Run();
}

bool RemoveData(Db& db, std::int64_t printer, std::u16string_view key, std::u16string_view name) {
  Stmt s(db, "DELETE FROM printer_data WHERE printer_id = ? AND key_key = ? AND value_key = ?");
  s.Int(1, printer).Text(2, NameKey(key)).Text(3, NameKey(name)).Run();
  // The three conditions form the primary key, so the count is 0 or 1.
  return db.Changes() > 0;
}

// ------------------------------------------------------------------------------------- names

bool ValidPrinterName(std::u16string_view name) {
  if (name.empty() || name.size() >= MAX_PATH) return false;
  for (char16_t c : name) {
    // Refusing the backslash keeps local names apart from those IsNetworkPrinter recognises, so a
    // network printer's full name fails this check. Control characters are refused too.
    if (c == u'\\' || c == u',' || c < 0x20) return false;
  }
  return true;
}

// Refusing '|' also keeps JoinList and SplitList exact, since a file name can then not contain the
// separator.
bool ValidDriverFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u".." || name.size() >= MAX_PATH) return false;
  for (char16_t c : name) {
    switch (c) {
      case u'\\':
      case u'/':
      case u':':
      case u'*':
      case u'?':
      case u'"':
      case u'<':
      case u'>':
      case u'|': return false;
      default:
        if (c < 0x20) return false;
    }
  }
  return true;
}

// Missing required names are reported before anything is looked up. Then the files are checked one
// by one in list order, each for its name first and its presence second, and the first failure
// decides the result.
DWORD CheckDriverFiles(const DriverRec& d) {
  if (d.name.empty() || d.driver_path.empty() || d.data_file.empty() || d.config_file.empty()) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<std::u16string> files = {d.driver_path, d.data_file, d.config_file};
  // The help file is optional, so an empty one is skipped; an empty entry among the dependent
  // files fails as an invalid name.
  if (!d.help_file.empty()) files.push_back(d.help_file);
  files.insert(files.end(), d.dependent_files.begin(), d.dependent_files.end());
  for (const auto& f : files) {
    if (!ValidDriverFileName(f)) return ERROR_INVALID_NAME;
    DWORD error = ERROR_SUCCESS;
    auto mapped = MapPath(DriverFilePath(f), PathUse::Existing, &error);
    // A missing folder is reported like a missing file; other mapping errors pass through
    // unchanged.
    if (!mapped) return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
    std::error_code ec;
    // With an error_code the test answers false instead of throwing, so an unreadable entry counts
    // as not found, and so does a directory.
    if (!fs::is_regular_file(mapped->host, ec)) return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

std::u16string DriverFilePath(std::u16string_view file) {
  // An unset file stays empty instead of turning into the bare directory path.
  if (file.empty()) return {};
  return DriverDirectory() + u"\\" + std::u16string(file);
}

}  // namespace plat::spool
