// Installing printers on the machine: the layer's own administration calls, used by the test
// printer builder and the demo. They act as the machine's installer and check no user rights.
//
// InstallPrinter puts a whole printer in place in one call: it writes the driver's files into
// the driver directory, then, in one spooler transaction, adds (or keeps) the port, adds (or
// replaces) the driver and adds the printer with its device mode, status and printer data.
// Either all of it is in the spooler afterwards or none of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "win/winspool.h"

namespace plat {

// One file of a driver, written into the driver directory under `name` (a plain file name).
// Its content is copied from `host_source` when given, else it is `bytes`.
struct DriverFileSource {
  std::u16string name;
  std::optional<std::filesystem::path> host_source;
  std::vector<BYTE> bytes;
};

struct DriverInstall {
  std::u16string name;
  DWORD version = 3;
  // File names in the driver directory (no folder).
  std::u16string driver_path, data_file, config_file, help_file;
  std::vector<std::u16string> dependent_files;
  std::u16string monitor;
  std::u16string default_datatype = u"RAW";
};

struct PrinterDataValue {
  std::u16string key = u"PrinterDriverData";
  std::u16string name;
  DWORD type = REG_BINARY;
  std::vector<BYTE> bytes;
};

struct PortInstall {
  std::u16string name;
  std::u16string monitor = u"Local Port";
  std::u16string description = u"Local Port";
  DWORD type = PORT_TYPE_WRITE | PORT_TYPE_READ;
};

struct PrinterInstall {
  std::u16string name;
  PortInstall port;
  DriverInstall driver;
  std::vector<DriverFileSource> files;
  std::u16string comment, location, share_name;
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
  DWORD status = 0;
  std::vector<BYTE> devmode;  // whole device mode (public + private part); empty: none
  std::vector<PrinterDataValue> data;
  bool replace = false;  // an existing printer of that name is replaced instead of refused
  // A network printer: of the print server `server` ("\\srv" or "srv", not this computer), named
  // "\\srv\<name>" and on the server's port `port.name` (no port is added to this machine).
  std::u16string server;
  // The network printer is also a connection of the user the install runs as.
  bool connection = false;
};

// ERROR_SUCCESS, or the platform error of the first failing step (ERROR_PRINTER_ALREADY_EXISTS,
// ERROR_INVALID_PRINTER_NAME, ERROR_INVALID_NAME for a bad file or server name,
// ERROR_INVALID_PARAMETER for a connection without a server, ERROR_FILE_NOT_FOUND for a
// missing source, a file-system or database error).
DWORD InstallPrinter(const PrinterInstall& install);

// Writes one driver file into the driver directory (replacing an older one).
DWORD WriteDriverFile(const DriverFileSource& file);
// Adds a port, or updates the monitor and description of an existing one.
DWORD AddPort(const PortInstall& port);
// Adds or replaces a driver whose files are in the driver directory.
DWORD AddDriver(const DriverInstall& driver);
// Sets the status word of a printer (PRINTER_STATUS_PAUSED, ...), as a port monitor does.
DWORD SetPrinterStatus(std::u16string_view printer, DWORD status);
bool PrinterExists(std::u16string_view printer);
// Removes a printer and its data.
DWORD RemovePrinter(std::u16string_view printer);

// The whole device mode the spooler keeps for a printer, empty when it has none or is unknown.
std::vector<BYTE> PrinterDevMode(std::u16string_view printer);

}  // namespace plat
