/*
 * Installs, changes, removes and looks up printers, ports and drivers in the spooler's database,
 * and puts driver files in place. Requests are turned into database records by small helpers, then
 * stored inside spool::Transact, which gets true from the calls that change records and false from
 * the two lookups. Results are Win32 error codes passed through spool::ErrorOf, except that the
 * lookups return plain values. InstallPrinter does the whole job in order: check the request,
 * write the files, check the driver, then store port, driver, printer, data and connection in one
 * transaction.
 */
#include "plat/testing/spooladmin.h"

#include <unistd.h>

#include <fstream>
#include <new>
#include <system_error>

#include "base/machine.h"
#include "plat/identity.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "store/spooldb.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

// Compared with std::errc conditions, which match whichever error category the code comes from.
// What has no case of its own counts as a write fault.
DWORD ErrorOfFs(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory) return ERROR_FILE_NOT_FOUND;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return ERROR_ACCESS_DENIED;
  if (ec == std::errc::no_space_on_device) return ERROR_DISK_FULL;
  return ERROR_WRITE_FAULT;
}

spool::DriverRec DriverRecOf(const DriverInstall& d) {
  spool::DriverRec r;
  r.name = d.name;
  r.version = d.version;
  r.driver_path = d.driver_path;
  r.data_file = d.data_file;
  r.config_file = d.config_file;
  r.help_file = d.help_file;
  r.dependent_files = d.dependent_files;
  r.monitor = d.monitor;
  // A driver that names no default datatype gets RAW.
  r.datatype = d.default_datatype.empty() ? u"RAW" : d.default_datatype;
  return r;
}

spool::PortRec PortRecOf(const PortInstall& p) { return spool::PortRec{p.name, p.monitor, p.description, p.type}; }

// "\\srv" of a network printer's server given as "\\srv" or "srv"; nullopt for a name that is
// empty, holds a further backslash, or is this computer's.
std::optional<std::u16string> ServerPrefixOf(std::u16string_view server) {
  // Stripped first so that both spellings meet the same checks: "\\srv" and "srv" both end as
  // "\\srv", while "\\srv\x" still holds a backslash and is refused.
  if (server.starts_with(u"\\\\")) server.remove_prefix(2);
  if (server.empty() || server.size() >= MAX_PATH || server.find(u'\\') != std::u16string_view::npos ||
      EqualsNoCase(server, ComputerName()))
    return std::nullopt;
  return u"\\\\" + std::u16string(server);
}

}  // namespace

DWORD WriteDriverFile(const DriverFileSource& file) {
  return spool::ErrorOf([&]() -> DWORD {
    // The name is checked before it becomes part of a path.
    if (!spool::ValidDriverFileName(file.name)) return ERROR_INVALID_NAME;
    DWORD error = ERROR_SUCCESS;
    auto mapped = MapPath(spool::DriverFilePath(file.name), PathUse::Create, &error);
    if (!mapped) return error;
    std::error_code ec;
    // Written beside the target and renamed over it, so a reader never sees half a file, and a
    // library still loaded from the old file keeps its image until it is freed.
    fs::path tmp = mapped->host;
    // The process id keeps two processes writing the same driver file off each other's temporary
    // file.
    tmp += ".tmp" + std::to_string(::getpid());
    if (file.host_source) {
      if (!fs::is_regular_file(*file.host_source, ec)) return ERROR_FILE_NOT_FOUND;
      fs::copy_file(*file.host_source, tmp, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        // The cleanup gets its own error code, since remove would overwrite the one still to be
        // returned.
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return ErrorOfFs(ec);
      }
    } else {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      if (!out) return ERROR_ACCESS_DENIED;
      out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
      // Flushing brings out write errors that buffering would hide until the stream closes, so a
      // short file is not renamed into place.
      if (!out.flush()) {
        fs::remove(tmp, ec);
        return ERROR_WRITE_FAULT;
      }
    }
    // The stream was closed at the end of its block, and both paths lie in the same directory, so
    // this is a plain replacement within one file system.
    fs::rename(tmp, mapped->host, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(tmp, ignored);
      return ErrorOfFs(ec);
    }
    return ERROR_SUCCESS;
  });
}

DWORD AddPort(const PortInstall& port) {
  return spool::ErrorOf([&]() -> DWORD {
    if (port.name.empty()) return ERROR_INVALID_PARAMETER;
    return spool::Transact(true, [&](spool::Db& db) {
      spool::PutPort(db, PortRecOf(port));
      return ERROR_SUCCESS;
    });
  });
}

DWORD AddDriver(const DriverInstall& driver) {
  return spool::ErrorOf([&]() -> DWORD {
    const spool::DriverRec rec = DriverRecOf(driver);
    // Checked before the transaction, so a driver whose files fail the check is not recorded.
    if (DWORD e = spool::CheckDriverFiles(rec); e != ERROR_SUCCESS) return e;
    return spool::Transact(true, [&](spool::Db& db) {
      spool::PutDriver(db, rec);
      return ERROR_SUCCESS;
    });
  });
}

DWORD InstallPrinter(const PrinterInstall& install) {
  return spool::ErrorOf([&]() -> DWORD {
    if (!spool::ValidPrinterName(install.name)) return ERROR_INVALID_PRINTER_NAME;
    if (install.port.name.empty()) return ERROR_UNKNOWN_PORT;
    std::u16string name = install.name;
    const bool network = !install.server.empty();
    if (network) {
      auto prefix = ServerPrefixOf(install.server);
      if (!prefix) return ERROR_INVALID_NAME;
      // The stored name carries the server: "Laser" on "srv" becomes "\\srv\Laser". Later lookups
      // need that full form.
      name = *prefix + u"\\" + install.name;
    } else if (install.connection) {
      // A connection only makes sense for a printer on a server.
      return ERROR_INVALID_PARAMETER;
    }
    // Values are checked before the first file is written, so a bad request changes nothing on
    // disk.
    for (const auto& v : install.data) {
      if (v.key.empty()) return ERROR_INVALID_PARAMETER;
    }
    // Files go out ahead of the driver check and the transaction. They stay in place if a later
    // step fails.
    for (const auto& f : install.files) {
      if (DWORD e = WriteDriverFile(f); e != ERROR_SUCCESS) return e;
    }
    const spool::DriverRec driver = DriverRecOf(install.driver);
    if (DWORD e = spool::CheckDriverFiles(driver); e != ERROR_SUCCESS) return e;

    return spool::Transact(true, [&](spool::Db& db) -> DWORD {
      // A network printer's port is its server's, not one of this machine.
      if (!network && !spool::FindPort(db, install.port.name)) spool::PutPort(db, PortRecOf(install.port));
      spool::PutDriver(db, driver);
      // Replacing removes the old row and stores a new one instead of merging, so fields the
      // request leaves empty do not keep their old values.
      if (auto old = spool::FindPrinter(db, name)) {
        if (!install.replace) return ERROR_PRINTER_ALREADY_EXISTS;
        spool::RemovePrinterRow(db, old->id);
      }
      spool::PrinterRec p;
      p.name = name;
      // For a local printer the name comes from the port's stored record. The lookup finds one
      // because a missing port was added above.
      p.port = network ? install.port.name : spool::FindPort(db, install.port.name)->name;
      p.driver = driver.name;
      p.comment = install.comment;
      p.location = install.location;
      p.share_name = install.share_name;
      p.attributes = install.attributes;
      p.status = install.status;
      // Left unset when the request has none; PrinterDevMode then returns an empty vector.
      if (!install.devmode.empty()) p.devmode = install.devmode;
      // The id ties the data values and the connection to the printer, so the printer has to be
      // stored before them.
      const std::int64_t id = spool::PutPrinter(db, p);
      for (const auto& v : install.data) spool::PutData(db, id, v.key, spool::DataRec{v.name, v.type, v.bytes});
      if (install.connection) spool::PutConnection(db, EffectiveUser(), id);
      return ERROR_SUCCESS;
    });
  });
}

DWORD SetPrinterStatus(std::u16string_view printer, DWORD status) {
  return spool::ErrorOf([&]() -> DWORD {
    return spool::Transact(true, [&](spool::Db& db) -> DWORD {
      auto p = spool::FindPrinter(db, printer);
      if (!p) return ERROR_INVALID_PRINTER_NAME;
      // The record is read, changed and written back whole, so the other fields keep their values.
      p->status = status;
      spool::PutPrinter(db, *p);
      return ERROR_SUCCESS;
    });
  });
}

bool PrinterExists(std::u16string_view printer) {
  bool found = false;
  // The error code is dropped: a lookup that fails gives false, just like a printer that is not
  // there.
  spool::ErrorOf([&]() -> DWORD {
    return spool::Transact(false, [&](spool::Db& db) {
      found = spool::FindPrinter(db, printer).has_value();
      return ERROR_SUCCESS;
    });
  });
  return found;
}

DWORD RemovePrinter(std::u16string_view printer) {
  return spool::ErrorOf([&]() -> DWORD {
    return spool::Transact(true, [&](spool::Db& db) -> DWORD {
      auto p = spool::FindPrinter(db, printer);
      if (!p) return ERROR_INVALID_PRINTER_NAME;
      // Takes out the printer's row; this call does not touch its driver or port records.
      spool::RemovePrinterRow(db, p->id);
      return ERROR_SUCCESS;
    });
  });
}

std::vector<BYTE> PrinterDevMode(std::u16string_view printer) {
  std::vector<BYTE> out;
  spool::ErrorOf([&]() -> DWORD {
    return spool::Transact(false, [&](spool::Db& db) {
      // Empty for an unknown printer, for one without a stored devmode and for a failed lookup;
      // the caller cannot tell these apart.
      if (auto p = spool::FindPrinter(db, printer); p && p->devmode) out = *p->devmode;
      return ERROR_SUCCESS;
    });
  });
  return out;
}

}  // namespace plat
