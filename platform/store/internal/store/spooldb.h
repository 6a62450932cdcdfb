// The spooler's store: the machine's printers, drivers, ports and printer data in
// "<root>/spooler.db" (SQLite, WAL, one transaction per call, bound parameters only).
// Private to the layer; the public faces are win/winspool.h and plat/testing/spooladmin.h.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/winspool.h"

struct sqlite3;
struct sqlite3_stmt;

namespace plat::spool {

inline constexpr const char16_t* kEnvironment = u"Windows x64";
inline constexpr const char16_t* kDriverDataKey = u"PrinterDriverData";

// A database failure inside a transaction; turned into a platform error at the boundary.
struct DbError {
  int sqlite_code;
};

// Runs `f`, which answers a platform error code; an exception escaping it becomes
// ERROR_NOT_ENOUGH_MEMORY (allocation) or ERROR_INTERNAL_ERROR.
template <class F>
DWORD ErrorOf(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_INTERNAL_ERROR;
  }
}

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int index, std::u16string_view text);
  Stmt& Bind(int index, std::int64_t value);
  Stmt& BindBlob(int index, const std::vector<BYTE>& bytes);
  Stmt& BindNull(int index);
  // Advances to the next row (true) or the end (false).
  bool Step();
  void Run() { Step(); }

  std::u16string Text(int column) const;
  std::int64_t Int(int column) const;
  DWORD Dword(int column) const { return static_cast<DWORD>(Int(column)); }
  std::vector<BYTE> Blob(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Db {
 public:
  explicit Db(sqlite3* db) : db_(db) {}
  sqlite3* raw() const { return db_; }
  // Rows changed by the last statement.
  int Changes() const;

 private:
  sqlite3* db_;
};

// Runs `fn` in one transaction of the machine's spooler database and returns its result.
// A write transaction takes the write lock at once and commits only when `fn` returns
// ERROR_SUCCESS. Database failures and exceptions become platform errors.
DWORD Transact(bool write, const std::function<DWORD(Db&)>& fn);

// The key a name is stored and compared under (case-insensitive, case-preserving names).
std::u16string NameKey(std::u16string_view name);

struct PortRec {
  std::u16string name, monitor, description;
  DWORD type = PORT_TYPE_WRITE | PORT_TYPE_READ;
};

struct DriverRec {
  std::u16string name, environment = kEnvironment;
  DWORD version = 3;
  std::u16string driver_path, data_file, config_file, help_file;  // file names
  std::vector<std::u16string> dependent_files;
  std::u16string monitor, datatype;
};

struct PrinterRec {
  std::int64_t id = 0;
  std::u16string name, share_name, port, driver, comment, location, sep_file;
  std::u16string print_processor = u"winprint", datatype = u"RAW", parameters;
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
  DWORD priority = 1, default_priority = 0, start_time = 0, until_time = 0, status = 0;
  std::optional<std::vector<BYTE>> devmode;
};

struct DataRec {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

std::optional<PortRec> FindPort(Db& db, std::u16string_view name);
std::vector<PortRec> ListPorts(Db& db);
void PutPort(Db& db, const PortRec& port);

std::optional<DriverRec> FindDriver(Db& db, std::u16string_view name, std::u16string_view environment);
std::vector<DriverRec> ListDrivers(Db& db, std::optional<std::u16string_view> environment);
void PutDriver(Db& db, const DriverRec& driver);
void RemoveDriver(Db& db, std::u16string_view name, std::u16string_view environment);
bool DriverInUse(Db& db, std::u16string_view name);

std::optional<PrinterRec> FindPrinter(Db& db, std::u16string_view name);
std::optional<PrinterRec> FindPrinterById(Db& db, std::int64_t id);
std::vector<PrinterRec> ListPrinters(Db& db);
// Inserts (id 0) or updates (by id) a printer; returns its id.
std::int64_t PutPrinter(Db& db, const PrinterRec& printer);
void RemovePrinterRow(Db& db, std::int64_t id);

std::optional<DataRec> FindData(Db& db, std::int64_t printer, std::u16string_view key, std::u16string_view name);
std::vector<DataRec> ListData(Db& db, std::int64_t printer, std::u16string_view key);
void PutData(Db& db, std::int64_t printer, std::u16string_view key, const DataRec& value);
// True when a value was removed.
bool RemoveData(Db& db, std::int64_t printer, std::u16string_view key, std::u16string_view name);

// Whether `name` may name a printer: not empty, shorter than MAX_PATH, without '\' or ','.
bool ValidPrinterName(std::u16string_view name);
// Whether `name` is a plain file name for the driver directory (no folder, not "." or "..").
bool ValidDriverFileName(std::u16string_view name);
// Whether a driver names its required files (driver, data, configuration) and every file it
// names is a plain name of a file present in the driver directory: ERROR_SUCCESS, else
// ERROR_INVALID_PARAMETER, ERROR_INVALID_NAME or ERROR_FILE_NOT_FOUND.
DWORD CheckDriverFiles(const DriverRec& driver);
// "C:\Windows\System32\spool\drivers\x64\3\<file>".
std::u16string DriverFilePath(std::u16string_view file);

}  // namespace plat::spool
