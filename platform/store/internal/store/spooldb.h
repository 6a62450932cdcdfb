// The spooler's store: the machine's printers, drivers, ports and printer data in
// "<root>/spooler.db" (the layer's SQLite store, store/sqlite.h; one transaction per call,
// bound parameters only).
// Private to the layer; the public faces are win/winspool.h and plat/testing/spooladmin.h.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.h"
#include "win/winspool.h"

namespace plat::spool {

inline constexpr const char16_t* kEnvironment = u"Windows x64";
inline constexpr const char16_t* kDriverDataKey = u"PrinterDriverData";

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

using Db = store::Connection;
using Stmt = store::Statement;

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
// The driver name of a printer alone, and whether it exists (calls that need no more than
// that skip reading the whole record with its device mode).
std::optional<std::u16string> FindPrinterDriverName(Db& db, std::int64_t id);
bool PrinterExists(Db& db, std::int64_t id);
std::vector<PrinterRec> ListPrinters(Db& db);
// Inserts (id 0) or updates (by id) a printer; returns its id.
std::int64_t PutPrinter(Db& db, const PrinterRec& printer);
void RemovePrinterRow(Db& db, std::int64_t id);

// Network printers: printers of another print server, stored under their whole name
// "\\<server>\<printer>" (a local printer's name holds no backslash).
bool IsNetworkPrinter(const PrinterRec& p);
// "\\<server>" of a network printer; empty for a local one.
std::u16string ServerOf(const PrinterRec& p);
// The network printers `user` is connected to, and a new connection (kept when it exists).
std::vector<PrinterRec> ListConnections(Db& db, std::u16string_view user);
void PutConnection(Db& db, std::u16string_view user, std::int64_t printer);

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
