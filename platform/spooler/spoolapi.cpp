// The spooler calls of win/winspool.h over the store of spooldb.h.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "base/faults.h"
#include "base/handles.h"
#include "plat/identity.h"
#include "base/machine.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "store/spooldb.h"
#include "win/winspool.h"
#include "packer.h"

namespace plat::spool {
namespace {

// ------------------------------------------------------------------------------ handles

struct PrinterObject : KernelObject {
  // True for a handle on the print server itself, which has no printer row behind it. Calls that
  // work on one printer refuse such a handle: the printer calls with ERROR_INVALID_HANDLE, the
  // printer data calls with ERROR_NOT_SUPPORTED.
  bool server = false;
  // Set when server is false. The handle refers to the printer by id and not by name, so it still
  // finds its printer after SetPrinterW has renamed it.
  std::int64_t printer_id = 0;
  // "\\<computer>" when the printer was opened by that form; its names are then given back
  // with it, as the platform does.
  std::u16string server_prefix;
  // Rights are settled when the handle is made and are not worked out again. SetPrinterW and the
  // calls that set or delete printer data test administer; DeletePrinter tests may_delete.
  bool administer = false;
  bool may_delete = false;
};

// Null when the handle yields no PrinterObject, which callers must test. The shared pointer keeps
// the object alive to the end of a call even if the handle is closed meanwhile.
std::shared_ptr<PrinterObject> HandleObject(HANDLE h) { return LookupHandleAs<PrinterObject>(h); }

// ------------------------------------------------------------------------- names

std::u16string ServerPrefix() { return u"\\\\" + ComputerName(); }

// A server name that means this machine: null, empty, or "\\<computer>".
bool IsLocalServer(LPCWSTR name) {
  // Null and empty both have to arrive here as an empty view, since the next line is what accepts
  // them as the local server.
  const std::u16string_view n = U16View(name);
  if (n.empty()) return true;
  // The size test turns away a bare "\\" with no computer name after it. The name must match to
  // its end, so "\\<computer>\printer" is not a server name here.
  return n.size() > 2 && n.substr(0, 2) == u"\\\\" && EqualsNoCase(n.substr(2), ComputerName());
}

// The result of ParsePrinterName. When server is true, printer stays empty. prefix is filled only
// when the caller wrote this computer's name, and it decides later whether names are given back
// with it.
struct ParsedName {
  bool server = false;
  std::u16string printer;
  std::u16string prefix;
};

// "name", "\\<computer>\name", "\\<computer>" or nothing (the local server); or
// "\\<server>\name" of another server, a network printer kept under that whole name.
std::optional<ParsedName> ParsePrinterName(std::u16string_view name) {
  ParsedName out;
  if (name.empty()) {
    out.server = true;
    return out;
  }
  if (name.size() >= 2 && name.substr(0, 2) == u"\\\\") {
    // With this computer called PC1, "\\PC1\Office" leaves "PC1\Office"; the separator is at 3,
    // the host is "PC1" and the printer "Office". Without a separator, find gives npos and
    // substr(0, npos) takes all of the rest as the host.
    const std::u16string_view rest = name.substr(2);
    const std::size_t sep = rest.find(u'\\');
    const std::u16string_view host = rest.substr(0, sep);
    // An empty host, as in "\\" alone or "\\\Office", is malformed and gives nullopt, which
    // callers turn into ERROR_INVALID_PRINTER_NAME.
    if (host.empty()) return std::nullopt;
    if (!EqualsNoCase(host, ComputerName())) {
      // Another machine can be named only together with a printer: "\\OTHER" and "\\OTHER\" are
      // both refused, because there is no handle on a remote server.
      if (sep == std::u16string_view::npos || sep + 1 == rest.size()) return std::nullopt;
      out.printer = std::u16string(name);
      return out;
    }
    // The prefix is built from the machine's own name and not from the caller's text, so names
    // given back have one spelling whatever case was typed.
    out.prefix = ServerPrefix();
    // A trailing separator with nothing after it still means the server, so "\\PC1\" opens the
    // same thing as "\\PC1".
    if (sep == std::u16string_view::npos || sep + 1 == rest.size()) {
      out.server = true;
      return out;
    }
    out.printer = std::u16string(rest.substr(sep + 1));
    return out;
  }
  out.printer = std::u16string(name);
  return out;
}

// A network printer has its own server and whole name; a local one is named with the prefix
// it was opened by.
std::u16string DisplayName(const PrinterRec& p, const std::u16string& prefix) {
  // With prefix "\\PC1", a local printer "Office" becomes "\\PC1\Office". A network printer's
  // stored name already starts with its server, so a prefix in front of it would name nothing.
  return prefix.empty() || IsNetworkPrinter(p) ? p.name : prefix + u"\\" + p.name;
}

// pServerName: null for a local printer opened without the computer's name.
LPWSTR ServerName(Packer& p, const PrinterRec& r, const std::u16string& prefix) {
  if (IsNetworkPrinter(r)) return p.Str(ServerOf(r));
  return prefix.empty() ? nullptr : p.Str(prefix);
}

// Environments the platform knows, with their driver folders. Only the first has drivers here.
struct EnvironmentInfo {
  const char16_t* name;
  const char16_t* folder;
};
constexpr EnvironmentInfo kEnvironments[] = {
    {u"Windows x64", u"x64"},   {u"Windows NT x86", u"W32X86"}, {u"Windows 4.0", u"WIN40"},
    {u"Windows IA64", u"IA64"}, {u"Windows ARM64", u"ARM64"},
};

// The result points into the static table, so its name pointer stays the same for the life of the
// program. LookUpPrinterDriver relies on that, as it uses the pointer as part of its cache key.
const EnvironmentInfo* FindEnvironment(LPCWSTR env) {
  // Only a null environment falls back to the current one. An empty string is compared like any
  // other name, matches no entry and gives nullptr, which callers report as
  // ERROR_INVALID_ENVIRONMENT.
  const std::u16string_view e = env ? U16View(env) : std::u16string_view(kEnvironment);
  for (const auto& info : kEnvironments) {
    if (EqualsNoCase(e, info.name)) return &info;
  }
  return nullptr;
}

// Asks about the effective user at the moment of the call. Adding printers and adding or deleting
// drivers check this each time, unlike the rights stored in a handle.
bool IsAdmin() { return IsAdministrator(EffectiveUser()); }

// ------------------------------------------------------------------------- records out

void FillPrinter1(Packer& p, std::size_t index, const PrinterRec& r, const std::u16string& prefix) {
  PRINTER_INFO_1W info{};
  info.Flags = PRINTER_ENUM_ICON8;
  const std::u16string name = DisplayName(r, prefix);
  // The description is three parts joined by commas, for example "Office,Laser,Room 5". Empty
  // parts keep their commas, so a printer without a location ends in one.
  info.pDescription = p.Str(name + u"," + r.driver + u"," + r.location);
  info.pName = p.Str(name);
  info.pComment = p.Str(r.comment);
  p.Put(index, info);
}

// Strings and the device mode are packed first, because the fixed structure has to hold their
// final pointers when Put stores it at its index. The job count is a constant zero, as no jobs are
// kept, and no security descriptor is given out.
void FillPrinter2(Packer& p, std::size_t index, const PrinterRec& r, const std::u16string& prefix) {
  PRINTER_INFO_2W info{};
  info.pServerName = ServerName(p, r, prefix);
  info.pPrinterName = p.Str(DisplayName(r, prefix));
  info.pShareName = p.Str(r.share_name);
  info.pPortName = p.Str(r.port);
  info.pDriverName = p.Str(r.driver);
  info.pComment = p.Str(r.comment);
  info.pLocation = p.Str(r.location);
  // Null tells the caller that the printer has no stored device mode. The blob is the byte copy
  // that CopyDevMode took, private driver data included.
  info.pDevMode = r.devmode ? reinterpret_cast<LPDEVMODEW>(p.Blob(*r.devmode)) : nullptr;
  info.pSepFile = p.Str(r.sep_file);
  info.pPrintProcessor = p.Str(r.print_processor);
  info.pDatatype = p.Str(r.datatype);
  info.pParameters = p.Str(r.parameters);
  info.pSecurityDescriptor = nullptr;
  info.Attributes = r.attributes;
  info.Priority = r.priority;
  info.DefaultPriority = r.default_priority;
  info.StartTime = r.start_time;
  info.UntilTime = r.until_time;
  info.Status = r.status;
  info.cJobs = 0;
  info.AveragePPM = 0;
  p.Put(index, info);
}

// The short form: names and attributes only, with the same prefix rules as level 2.
void FillPrinter4(Packer& p, std::size_t index, const PrinterRec& r, const std::u16string& prefix) {
  PRINTER_INFO_4W info{};
  info.pPrinterName = p.Str(DisplayName(r, prefix));
  info.pServerName = ServerName(p, r, prefix);
  info.Attributes = r.attributes;
  p.Put(index, info);
}

// Zero means the level is not supported, so callers use this both as the level check and as the
// size of one array element. A new level has to be added here and in FillPrinter together.
std::size_t PrinterInfoSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    default: return 0;
  }
}

// Expects a level that PrinterInfoSize accepted. For another level nothing is written at the index
// and no error is raised.
void FillPrinter(Packer& p, DWORD level, std::size_t index, const PrinterRec& r, const std::u16string& prefix) {
  if (level == 1) FillPrinter1(p, index, r, prefix);
  if (level == 2) FillPrinter2(p, index, r, prefix);
  if (level == 4) FillPrinter4(p, index, r, prefix);
}

std::size_t DriverInfoSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(DRIVER_INFO_1W);
    case 2: return sizeof(DRIVER_INFO_2W);
    case 3: return sizeof(DRIVER_INFO_3W);
    default: return 0;
  }
}

// Expects a level that DriverInfoSize accepted: whatever is not 1 or 2 is written as level 3, so
// an unchecked level would put a structure of the wrong size into the array.
void FillDriver(Packer& p, DWORD level, std::size_t index, const DriverRec& d) {
  if (level == 1) {
    DRIVER_INFO_1W info{};
    info.pName = p.Str(d.name);
    p.Put(index, info);
    return;
  }
  DRIVER_INFO_3W info{};
  info.cVersion = d.version;
  info.pName = p.Str(d.name);
  info.pEnvironment = p.Str(d.environment);
  // Driver records hold bare file names, since AddPrinterDriverW strips the folders;
  // DriverFilePath turns them into the paths that callers expect.
  info.pDriverPath = p.Str(DriverFilePath(d.driver_path));
  info.pDataFile = p.Str(DriverFilePath(d.data_file));
  info.pConfigFile = p.Str(DriverFilePath(d.config_file));
  // Level 2 has the first six fields of level 3, so the pointers already packed are reused. It
  // returns before the help file, dependent files, monitor and data type are packed, so those
  // strings take no room in a level 2 answer.
  if (level == 2) {
    DRIVER_INFO_2W two{};
    two.cVersion = info.cVersion;
    two.pName = info.pName;
    two.pEnvironment = info.pEnvironment;
    two.pDriverPath = info.pDriverPath;
    two.pDataFile = info.pDataFile;
    two.pConfigFile = info.pConfigFile;
    p.Put(index, two);
    return;
  }
  info.pHelpFile = p.Str(DriverFilePath(d.help_file));
  std::vector<std::u16string> deps;
  for (const auto& f : d.dependent_files) deps.push_back(DriverFilePath(f));
  info.pDependentFiles = p.Multi(deps);
  info.pMonitorName = p.Str(d.monitor);
  info.pDefaultDataType = p.Str(d.datatype);
  p.Put(index, info);
}

// ------------------------------------------------------------------------- helpers

// The printer behind a printer (not server) handle, read in `db`.
DWORD PrinterOf(Db& db, const PrinterObject& h, PrinterRec* out) {
  // A handle can outlive its printer: DeletePrinter removes the row but leaves open handles alone.
  // A missing row is therefore reported as a deleted printer and not as a bad handle. On failure
  // *out is untouched.
  auto rec = FindPrinterById(db, h.printer_id);
  if (!rec) return ERROR_PRINTER_DELETED;
  *out = std::move(*rec);
  return ERROR_SUCCESS;
}

// A device mode from a caller: its dmSize + dmDriverExtra bytes. nullopt for a size that
// cannot even hold the size fields.
std::optional<std::vector<BYTE>> CopyDevMode(const DEVMODEW* dm) {
  // The two size fields are copied out byte by byte, so the caller's pointer need not be aligned
  // for a DEVMODEW.
  WORD size = 0, extra = 0;
  const auto* bytes = reinterpret_cast<const BYTE*>(dm);
  std::memcpy(&size, bytes + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, bytes + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  // dmFields comes right after dmDriverExtra, so a size that reaches it covers both fields just
  // read. Older, shorter structures are thus accepted, and not only those of the full current
  // size.
  if (size < offsetof(DEVMODEW, dmFields)) return std::nullopt;
  // A dmSize of 220 with a dmDriverExtra of 100 copies 320 bytes. The caller's buffer must really
  // be that long, as nothing else tells its length. Two WORDs are added as int, so the sum cannot
  // wrap.
  return std::vector<BYTE>(bytes, bytes + size + extra);
}

// A file name out of a path given to AddPrinterDriverW.
std::u16string FileNameOf(LPCWSTR path) {
  const std::u16string_view p = U16View(path);
  // Either kind of slash ends a folder, so "C:\drv/A.DLL" gives "A.DLL". A path without a slash is
  // taken whole, and one that ends in a slash gives an empty name.
  const std::size_t slash = p.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? p : p.substr(slash + 1));
}

// The common entry check of the printer data calls. *out is set only on success, so callers return
// the error at once and may use the object without a null test afterwards.
DWORD DataHandle(HANDLE h, std::shared_ptr<PrinterObject>* out) {
  auto obj = HandleObject(h);
  if (!obj) return ERROR_INVALID_HANDLE;
  if (obj->server) return ERROR_NOT_SUPPORTED;
  *out = std::move(obj);
  return ERROR_SUCCESS;
}

// The driver records last looked up for a printer, each with the stamp of the database it was
// read from: while the database is unchanged, a lookup answers from here without its two
// queries (drivers ask for their files at nearly every call). Used under the spooler's mutex.
struct DriverLookup {
  // Compared with the current stamp on lookup. Calls that change printers or drivers do not touch
  // this cache; they count on the stamp differing afterwards, which makes the old entries miss.
  Db::Stamp stamp;
  DriverRec driver;
};
// The environment half of the key is compared by address and not by text. Callers must pass the
// name pointer from kEnvironments; an equal string at another address would miss and add a second
// entry.
std::map<std::pair<std::int64_t, const char16_t*>, DriverLookup> g_driver_lookups;  // by printer and environment
constexpr std::size_t kMaxDriverLookups = 64;

// The driver of the printer in `environment`: ERROR_PRINTER_DELETED when the printer is gone,
// ERROR_UNKNOWN_PRINTER_DRIVER when its driver is not installed there.
DWORD LookUpPrinterDriver(Db& db, std::int64_t printer_id, const char16_t* environment, DriverRec* out) {
  // Taken before the queries, so an entry cannot carry a stamp newer than the data it holds. At
  // worst it looks outdated and is read again.
  const Db::Stamp stamp = db.StampNow();
  const auto key = std::make_pair(printer_id, environment);
  auto it = g_driver_lookups.find(key);
  if (it != g_driver_lookups.end() && it->second.stamp == stamp) {
    *out = it->second.driver;
    return ERROR_SUCCESS;
  }
  // Failures are not remembered: a missing printer or driver is looked up again each time, and
  // *out is left alone.
  const auto driver_name = FindPrinterDriverName(db, printer_id);
  if (!driver_name) return ERROR_PRINTER_DELETED;
  auto d = FindDriver(db, *driver_name, environment);
  if (!d) return ERROR_UNKNOWN_PRINTER_DRIVER;
  *out = *d;
  // At the limit the whole map is dropped, which keeps it bounded without tracking use. It only
  // costs two queries for each printer that is asked about again.
  if (g_driver_lookups.size() >= kMaxDriverLookups) g_driver_lookups.clear();
  // The record is moved into the cache, so the copy to *out has to come before this. Assigning
  // through the key also replaces an outdated entry for the same printer and environment.
  g_driver_lookups[key] = DriverLookup{stamp, std::move(*d)};
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace plat::spool

using namespace plat;
using namespace plat::spool;

// ----------------------------------------------------------------------------- printers

BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  // When this reports a failure, the call ends before it has read an argument or written an
  // output, so *phPrinter is not even cleared.
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    if (!phPrinter) return Fail(ERROR_INVALID_PARAMETER);
    *phPrinter = nullptr;
    // The handle was set to null just above, so the failures from here on leave the caller with a
    // null handle and not an old value.
    auto parsed = ParsePrinterName(U16View(pPrinterName));
    if (!parsed) return Fail(ERROR_INVALID_PRINTER_NAME);

    auto obj = std::make_shared<PrinterObject>();
    obj->server = parsed->server;
    obj->server_prefix = parsed->prefix;
    ACCESS_MASK access = pDefault ? pDefault->DesiredAccess : 0;
    // No requested access, or no defaults at all, means the plain use right: enumerating for a
    // server, printing for a printer. Neither needs an administrator.
    if (access == 0) access = obj->server ? SERVER_ACCESS_ENUMERATE : PRINTER_ACCESS_USE;
    const bool admin = IsAdmin();
    // MAXIMUM_ALLOWED is a request for whatever the user may have, so it does not fail by itself.
    // An administrator gets full access; for others the flag is just removed and any other rights
    // asked for remain.
    if (access & MAXIMUM_ALLOWED) {
      access &= ~MAXIMUM_ALLOWED;
      if (admin) access |= obj->server ? SERVER_ALL_ACCESS : PRINTER_ALL_ACCESS;
    }
    // The rights that need an administrator. GENERIC_WRITE is among them for a server but not for
    // a printer, so an ordinary user may open a printer with it.
    const ACCESS_MASK admin_rights =
        (obj->server ? SERVER_ACCESS_ADMINISTER | GENERIC_WRITE : PRINTER_ACCESS_ADMINISTER) | DELETE | WRITE_DAC |
        WRITE_OWNER | GENERIC_ALL;
    if ((access & admin_rights) && !admin) return Fail(ERROR_ACCESS_DENIED);
    obj->administer = (access & (PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER | GENERIC_ALL)) != 0;
    obj->may_delete = (access & (DELETE | GENERIC_ALL)) != 0;

    // A server handle needs no lookup. For a printer the name is resolved to an id once, here, and
    // the handle is inserted only after that, so a failed open leaves no handle behind.
    if (!obj->server) {
      const DWORD rc = Transact(false, [&](Db& db) -> DWORD {
        auto rec = FindPrinter(db, parsed->printer);
        if (!rec) return ERROR_INVALID_PRINTER_NAME;
        obj->printer_id = rec->id;
        return ERROR_SUCCESS;
      });
      if (rc != ERROR_SUCCESS) return Fail(rc);
    }
    *phPrinter = InsertHandle(obj);
    return TRUE;
  });
}

BOOL ClosePrinter(HANDLE hPrinter) {
  // The type is tested first so that a handle of some other kind of object is refused and not
  // closed by mistake.
  if (!HandleObject(hPrinter) || !RemoveHandle(hPrinter)) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    auto h = HandleObject(hPrinter);
    if (!h || h->server) return Fail(ERROR_INVALID_HANDLE);
    const std::size_t fixed = PrinterInfoSize(Level);
    if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
    // The output arguments are checked before the database is read, so a bad call costs no
    // transaction.
    if (!CheckOutput(pPrinter, cbBuf, pcbNeeded)) return FALSE;
    PrinterRec rec;
    const DWORD rc = Transact(false, [&](Db& db) { return PrinterOf(db, *h, &rec); });
    if (rc != ERROR_SUCCESS) return Fail(rc);
    // Packing happens after the transaction, from a copy of the record. Names carry the prefix the
    // handle was opened by, so the same printer can be reported under two names through two
    // handles.
    return Emit(pPrinter, cbBuf, pcbNeeded, fixed, [&](Packer& p) { FillPrinter(p, Level, 0, rec, h->server_prefix); });
  });
}

BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    auto h = HandleObject(hPrinter);
    if (!h || h->server) return Fail(ERROR_INVALID_HANDLE);
    if (Level != 0 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
    // Level 0 brings no record and command 0 asks for nothing, so together they would be an empty
    // call. With level 2, command 0 is the usual plain update.
    if (Level == 0 && Command == 0) return Fail(ERROR_INVALID_PRINTER_COMMAND);
    // The commands are numbered without gaps from pause to set status, so one upper bound rejects
    // the unknown ones.
    if (Command > PRINTER_CONTROL_SET_STATUS) return Fail(ERROR_INVALID_PRINTER_COMMAND);
    if ((Level == 2 || Command == PRINTER_CONTROL_SET_STATUS) && !pPrinter) return Fail(ERROR_INVALID_PARAMETER);
    if (!h->administer) return Fail(ERROR_ACCESS_DENIED);

    // Everything from the caller is read before the transaction.
    std::optional<PRINTER_INFO_2W> info;
    std::optional<std::vector<BYTE>> devmode;
    std::optional<std::u16string> new_name;
    DWORD new_status = 0;
    if (Level == 2) {
      info.emplace();
      std::memcpy(&*info, pPrinter, sizeof(PRINTER_INFO_2W));
      if (info->pDevMode) {
        devmode = CopyDevMode(info->pDevMode);
        if (!devmode) return Fail(ERROR_INVALID_PARAMETER);
      }
      if (info->pPrinterName) {
        auto parsed = ParsePrinterName(U16View(info->pPrinterName));
        // The name may carry this computer's prefix, so a record read through a prefixed handle
        // can be written back: "\\PC1\Office" is reduced to "Office". A name that means the server
        // itself is refused.
        if (!parsed || parsed->server) return Fail(ERROR_INVALID_PRINTER_NAME);
        new_name = parsed->printer;
      }
    }
    if (Command == PRINTER_CONTROL_SET_STATUS) std::memcpy(&new_status, pPrinter, sizeof new_status);

    // The record is read, changed and written in one transaction. Each refusal returns before
    // PutPrinter, so a bad port or driver name leaves the stored printer wholly unchanged,
    // including the fields already altered in rec.
    const DWORD rc = Transact(true, [&](Db& db) -> DWORD {
      PrinterRec rec;
      if (DWORD e = PrinterOf(db, *h, &rec); e != ERROR_SUCCESS) return e;
      if (info) {
        // A network printer keeps its server's name and port: its record as read ("\\server\name")
        // may be written back, a new name may not. A local printer's new name must be valid.
        if (new_name && NameKey(*new_name) != NameKey(rec.name)) {
          if (IsNetworkPrinter(rec) || !ValidPrinterName(*new_name)) return ERROR_INVALID_PRINTER_NAME;
          if (FindPrinter(db, *new_name)) return ERROR_PRINTER_ALREADY_EXISTS;
        }
        if (new_name && !IsNetworkPrinter(rec)) rec.name = *new_name;
        if (info->pPortName && IsNetworkPrinter(rec)) {
          if (!EqualsNoCase(U16View(info->pPortName), rec.port)) return ERROR_UNKNOWN_PORT;
        } else if (info->pPortName) {
          auto port = FindPort(db, U16View(info->pPortName));
          if (!port) return ERROR_UNKNOWN_PORT;
          // The name is taken from the stored port, not from the caller, so the record keeps the
          // port's own spelling. The driver name below is handled the same way.
          rec.port = port->name;
        }
        if (info->pDriverName) {
          auto driver = FindDriver(db, U16View(info->pDriverName), kEnvironment);
          if (!driver) return ERROR_UNKNOWN_PRINTER_DRIVER;
          rec.driver = driver->name;
        }
        if (devmode) rec.devmode = devmode;
        // A null string leaves the stored value as it is, while an empty one clears it.
        auto keep = [](std::u16string& field, LPWSTR given) {
          if (given) field = U16View(given);
        };
        keep(rec.share_name, info->pShareName);
        keep(rec.comment, info->pComment);
        keep(rec.location, info->pLocation);
        keep(rec.sep_file, info->pSepFile);
        keep(rec.print_processor, info->pPrintProcessor);
        keep(rec.datatype, info->pDatatype);
        keep(rec.parameters, info->pParameters);
        // Numbers have no null form, so whatever the structure holds is stored, zeros included.
        // Callers should start from a record they have read. The structure's Status is ignored;
        // status changes go through Command.
        rec.attributes = info->Attributes;
        rec.priority = info->Priority;
        rec.default_priority = info->DefaultPriority;
        rec.start_time = info->StartTime;
        rec.until_time = info->UntilTime;
      }
      // The command is applied after the record fields, so one call can do both. Pause and resume
      // touch a single bit, whereas set status replaces them all and can thereby also end a pause.
      switch (Command) {
        case PRINTER_CONTROL_PAUSE: rec.status |= PRINTER_STATUS_PAUSED; break;
        case PRINTER_CONTROL_RESUME: rec.status &= ~PRINTER_STATUS_PAUSED; break;
        case PRINTER_CONTROL_SET_STATUS: rec.status = new_status; break;
        default: break;  // PURGE: there are no jobs to purge
      }
      PutPrinter(db, rec);
      return ERROR_SUCCESS;
    });
    return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
  });
}

HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return nullptr;
  HANDLE result = nullptr;
  // The result of GuardBool is not needed: the handle goes out through result, which stays null on
  // every failure path.
  GuardBool([&]() -> BOOL {
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_NAME);
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (!pPrinter) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsAdmin()) return Fail(ERROR_ACCESS_DENIED);
    PRINTER_INFO_2W info;
    std::memcpy(&info, pPrinter, sizeof info);
    // Only a plain local name is accepted here. Unlike SetPrinterW, this does not run the name
    // through ParsePrinterName first, so a prefix is not stripped.
    if (!info.pPrinterName || !ValidPrinterName(U16View(info.pPrinterName))) return Fail(ERROR_INVALID_PRINTER_NAME);
    if (!info.pPortName || !info.pDriverName) return Fail(ERROR_INVALID_PARAMETER);
    PrinterRec rec;
    rec.name = U16View(info.pPrinterName);
    if (info.pDevMode) {
      rec.devmode = CopyDevMode(info.pDevMode);
      if (!rec.devmode) return Fail(ERROR_INVALID_PARAMETER);
    }
    auto take = [](std::u16string& field, LPWSTR given) {
      if (given) field = U16View(given);
    };
    take(rec.share_name, info.pShareName);
    take(rec.comment, info.pComment);
    take(rec.location, info.pLocation);
    take(rec.sep_file, info.pSepFile);
    take(rec.print_processor, info.pPrintProcessor);
    take(rec.datatype, info.pDatatype);
    take(rec.parameters, info.pParameters);
    rec.attributes = info.Attributes | PRINTER_ATTRIBUTE_LOCAL;
    // A priority of zero is read as not given and becomes 1; other values are stored unchanged.
    rec.priority = info.Priority ? info.Priority : 1;
    rec.default_priority = info.DefaultPriority;
    rec.start_time = info.StartTime;
    rec.until_time = info.UntilTime;

    const DWORD rc = Transact(true, [&](Db& db) -> DWORD {
      auto port = FindPort(db, U16View(info.pPortName));
      if (!port) return ERROR_UNKNOWN_PORT;
      auto driver = FindDriver(db, U16View(info.pDriverName), kEnvironment);
      if (!driver) return ERROR_UNKNOWN_PRINTER_DRIVER;
      // Checked in the same transaction that stores the printer, so the test and the write see one
      // state of the database.
      if (FindPrinter(db, rec.name)) return ERROR_PRINTER_ALREADY_EXISTS;
      rec.port = port->name;
      rec.driver = driver->name;
      rec.id = PutPrinter(db, rec);
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return Fail(rc);
    // The creator's handle gets both rights without an access request, the administrator check
    // having been passed above. Its prefix is empty, so GetPrinterW gives plain names through it.
    auto obj = std::make_shared<PrinterObject>();
    obj->printer_id = rec.id;
    obj->administer = true;
    obj->may_delete = true;
    result = InsertHandle(obj);
    return TRUE;
  });
  return result;
}

BOOL DeletePrinter(HANDLE hPrinter) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    auto h = HandleObject(hPrinter);
    if (!h || h->server) return Fail(ERROR_INVALID_HANDLE);
    if (!h->may_delete) return Fail(ERROR_ACCESS_DENIED);
    // Only the row goes. This handle and others on the printer stay open and must still be closed;
    // reading or changing the printer through them then gives ERROR_PRINTER_DELETED.
    const DWORD rc = Transact(true, [&](Db& db) -> DWORD {
      PrinterRec rec;
      if (DWORD e = PrinterOf(db, *h, &rec); e != ERROR_SUCCESS) return e;
      RemovePrinterRow(db, rec.id);
      return ERROR_SUCCESS;
    });
    return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
  });
}

BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    const std::size_t fixed = PrinterInfoSize(Level);
    if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
    // A null pcReturned sets its error last, so ERROR_INVALID_PARAMETER is what the caller sees
    // even if the other output arguments were wrong too.
    if (!CheckOutput(pPrinterEnum, cbBuf, pcbNeeded) || !pcReturned) {
      if (!pcReturned) SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *pcReturned = 0;
    const bool by_name = (Flags & PRINTER_ENUM_NAME) != 0;
    if (by_name && !IsLocalServer(Name)) return Fail(ERROR_INVALID_NAME);
    // Asking by name for this machine lists its local printers even without PRINTER_ENUM_LOCAL.
    const bool local = (Flags & PRINTER_ENUM_LOCAL) || by_name;
    // Names get the prefix only if the caller gave the computer's name; with a null or empty Name
    // they stay plain.
    const std::u16string prefix = by_name && !U16View(Name).empty() ? ServerPrefix() : std::u16string();

    const bool network = (Flags & (PRINTER_ENUM_NETWORK | PRINTER_ENUM_REMOTE)) != 0;
    const std::u16string user = EffectiveUser();

    // Local printers, then the user's connections, then the other network printers.
    std::vector<PrinterRec> printers;
    const DWORD rc = Transact(false, [&](Db& db) {
      const std::vector<PrinterRec> all = ListPrinters(db);
      auto add = [&](const PrinterRec& p) {
        // The groups can overlap, as a connection may also be a network printer in the full list.
        // The first occurrence wins, so a printer keeps the place of the earliest group that has
        // it and is returned once.
        if (std::none_of(printers.begin(), printers.end(), [&](const PrinterRec& q) { return q.id == p.id; }))
          printers.push_back(p);
      };
      if (local)
        for (const auto& p : all)
          if (!IsNetworkPrinter(p)) add(p);
      if (Flags & PRINTER_ENUM_CONNECTIONS)
        for (const auto& p : ListConnections(db, user)) add(p);
      if (network)
        for (const auto& p : all)
          if (IsNetworkPrinter(p)) add(p);
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return Fail(rc);
    if (Flags & PRINTER_ENUM_SHARED) {
      // Shared narrows the groups chosen above and does not add one, so used alone it gives an
      // empty list.
      std::erase_if(printers, [](const PrinterRec& p) { return !(p.attributes & PRINTER_ATTRIBUTE_SHARED); });
    }
    const BOOL ok = Emit(pPrinterEnum, cbBuf, pcbNeeded, fixed * printers.size(), [&](Packer& p) {
      for (std::size_t i = 0; i < printers.size(); ++i) FillPrinter(p, Level, i, printers[i], prefix);
    });
    // The count stays at the zero set earlier unless the whole list was delivered, so a caller
    // with a short buffer does not walk entries that are not there.
    if (ok) *pcReturned = static_cast<DWORD>(printers.size());
    return ok;
  });
}

// ------------------------------------------------------------------------------ drivers

BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    auto h = HandleObject(hPrinter);
    if (!h || h->server) return Fail(ERROR_INVALID_HANDLE);
    const std::size_t fixed = DriverInfoSize(Level);
    if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
    if (!CheckOutput(pDriverInfo, cbBuf, pcbNeeded)) return FALSE;
    const EnvironmentInfo* env = FindEnvironment(pEnvironment);
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    DriverRec driver;
    const DWORD rc =
        Transact(false, [&](Db& db) { return LookUpPrinterDriver(db, h->printer_id, env->name, &driver); });
    if (rc != ERROR_SUCCESS) return Fail(rc);
    return Emit(pDriverInfo, cbBuf, pcbNeeded, fixed, [&](Packer& p) { FillDriver(p, Level, 0, driver); });
  });
}

BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                                LPDWORD pcbNeeded) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_NAME);
    if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
    if (!CheckOutput(pDriverDirectory, cbBuf, pcbNeeded)) return FALSE;
    const EnvironmentInfo* env = FindEnvironment(pEnvironment);
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    const std::u16string dir = SystemDirectory() + u"\\spool\\drivers\\" + env->folder;
    // The answer is a bare string with no structure in front, hence a fixed size of zero.
    return Emit(pDriverDirectory, cbBuf, pcbNeeded, 0, [&](Packer& p) { p.Str(dir); });
  });
}

BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_NAME);
    const std::size_t fixed = DriverInfoSize(Level);
    if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
    if (!CheckOutput(pDriverInfo, cbBuf, pcbNeeded)) return FALSE;
    if (!pcReturned) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    // The word "all" in any case lifts the environment filter. It is not in the table, so it has
    // to be recognized before FindEnvironment would reject it.
    const bool all = pEnvironment && EqualsNoCase(U16View(pEnvironment), u"all");
    const EnvironmentInfo* env = all ? nullptr : FindEnvironment(pEnvironment);
    if (!all && !env) return Fail(ERROR_INVALID_ENVIRONMENT);
    std::vector<DriverRec> drivers;
    const DWORD rc = Transact(false, [&](Db& db) {
      drivers = all ? ListDrivers(db, std::nullopt) : ListDrivers(db, std::u16string_view(env->name));
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return Fail(rc);
    const BOOL ok = Emit(pDriverInfo, cbBuf, pcbNeeded, fixed * drivers.size(), [&](Packer& p) {
      for (std::size_t i = 0; i < drivers.size(); ++i) FillDriver(p, Level, i, drivers[i]);
    });
    if (ok) *pcReturned = static_cast<DWORD>(drivers.size());
    return ok;
  });
}

BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_NAME);
    if (Level != 2 && Level != 3) return Fail(ERROR_INVALID_LEVEL);
    if (!pDriverInfo) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsAdmin()) return Fail(ERROR_ACCESS_DENIED);
    DRIVER_INFO_3W info{};
    // Level 2 is laid out like the start of level 3, so one structure serves both. Copying only
    // the shorter size avoids reading past the caller's buffer, and the level 3 fields stay null.
    std::memcpy(&info, pDriverInfo, Level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
    const EnvironmentInfo* env = FindEnvironment(info.pEnvironment);
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    // Only the current environment's version-3 drivers have a driver directory here.
    if (!EqualsNoCase(env->name, kEnvironment)) return Fail(ERROR_INVALID_ENVIRONMENT);
    if (info.cVersion != 3 || !info.pName || !*info.pName) return Fail(ERROR_INVALID_PARAMETER);
    if (!info.pDriverPath || !info.pDataFile || !info.pConfigFile) return Fail(ERROR_INVALID_PARAMETER);
    DriverRec d;
    d.name = U16View(info.pName);
    d.version = info.cVersion;
    // Only file names are kept. The caller's folders are dropped, and FillDriver adds the driver
    // folder when the record is given out.
    d.driver_path = FileNameOf(info.pDriverPath);
    d.data_file = FileNameOf(info.pDataFile);
    d.config_file = FileNameOf(info.pConfigFile);
    // The default for level 2, and for level 3 when the caller's data type is null or empty.
    d.datatype = u"RAW";
    if (Level == 3) {
      d.help_file = FileNameOf(info.pHelpFile);
      // The list is strings one after another, ended by an empty one. For "A.DLL", "B.DLL" the
      // pointer moves 5 + 1 = 6 characters to the second name, then 6 more to the end mark. A null
      // list has no entries.
      for (LPCWSTR p = info.pDependentFiles; p && *p; p += U16Len(p) + 1) d.dependent_files.push_back(FileNameOf(p));
      d.monitor = U16View(info.pMonitorName);
      if (info.pDefaultDataType && *info.pDefaultDataType) d.datatype = U16View(info.pDefaultDataType);
    }
    // The files are checked before the transaction starts, so a driver that fails this leaves no
    // record.
    if (DWORD e = CheckDriverFiles(d); e != ERROR_SUCCESS) return Fail(e);
    const DWORD rc = Transact(true, [&](Db& db) {
      PutDriver(db, d);
      return ERROR_SUCCESS;
    });
    return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
  });
}

BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_NAME);
    if (!pDriverName || !*pDriverName) return Fail(ERROR_INVALID_PARAMETER);
    const EnvironmentInfo* env = FindEnvironment(pEnvironment);
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    if (!IsAdmin()) return Fail(ERROR_ACCESS_DENIED);
    const DWORD rc = Transact(true, [&](Db& db) -> DWORD {
      if (!FindDriver(db, U16View(pDriverName), env->name)) return ERROR_UNKNOWN_PRINTER_DRIVER;
      // Use is asked by driver name alone, while removal is for one environment. A printer that
      // uses the name therefore blocks its removal from any environment. An unknown driver is
      // reported first.
      if (DriverInUse(db, U16View(pDriverName))) return ERROR_PRINTER_DRIVER_IN_USE;
      RemoveDriver(db, U16View(pDriverName), env->name);
      return ERROR_SUCCESS;
    });
    return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
  });
}

// -------------------------------------------------------------------------------- ports

BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (plat::FailCall(plat::FaultCall::Spooler)) return FALSE;
  return GuardBool([&]() -> BOOL {
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_NAME);
    if (Level != 1 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (!CheckOutput(pPorts, cbBuf, pcbNeeded)) return FALSE;
    if (!pcReturned) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    std::vector<PortRec> ports;
    const DWORD rc = Transact(false, [&](Db& db) {
      ports = ListPorts(db);
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return Fail(rc);
    // The array's element size must match the structure that the loop below puts for the same
    // level.
    const std::size_t fixed = Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
    const BOOL ok = Emit(pPorts, cbBuf, pcbNeeded, fixed * ports.size(), [&](Packer& p) {
      for (std::size_t i = 0; i < ports.size(); ++i) {
        if (Level == 1) {
          PORT_INFO_1W info{};
          info.pName = p.Str(ports[i].name);
          p.Put(i, info);
        } else {
          PORT_INFO_2W info{};
          info.pPortName = p.Str(ports[i].name);
          info.pMonitorName = p.Str(ports[i].monitor);
          info.pDescription = p.Str(ports[i].description);
          info.fPortType = ports[i].type;
          p.Put(i, info);
        }
      }
    });
    if (ok) *pcReturned = static_cast<DWORD>(ports.size());
    return ok;
  });
}

// ------------------------------------------------------------------------- printer data

DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                        LPDWORD pcbNeeded) {
  // The data calls return their error code as the result, so they go through CallFault and
  // ErrorOf, where the BOOL calls use FailCall and GuardBool.
  if (DWORD e = plat::CallFault(plat::FaultCall::Spooler)) return e;
  return ErrorOf([&]() -> DWORD {
    std::shared_ptr<PrinterObject> h;
    if (DWORD e = DataHandle(hPrinter, &h); e != ERROR_SUCCESS) return e;
    // The key must not be empty, but an empty value name is let through; only a null one is
    // refused.
    if (!pKeyName || !*pKeyName || !pValueName || !pcbNeeded) return ERROR_INVALID_PARAMETER;
    if (!pData && nSize != 0) return ERROR_INVALID_USER_BUFFER;
    std::optional<DataRec> value;
    const DWORD rc = Transact(false, [&](Db& db) -> DWORD {
      if (!PrinterExists(db, h->printer_id)) return ERROR_PRINTER_DELETED;
      value = FindData(db, h->printer_id, U16View(pKeyName), U16View(pValueName));
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    if (!value) {
      *pcbNeeded = 0;
      return ERROR_FILE_NOT_FOUND;
    }
    // Type and size are given before the buffer is judged, so a caller can ask first. For a
    // 12-byte value, nSize 0 gives ERROR_MORE_DATA with 12 needed, and a second call with 12 gets
    // the bytes.
    if (pType) *pType = value->type;
    *pcbNeeded = static_cast<DWORD>(value->bytes.size());
    if (nSize < value->bytes.size()) return ERROR_MORE_DATA;
    // An empty value succeeds even with a null pData, so the copy has to be skipped then.
    if (!value->bytes.empty()) std::memcpy(pData, value->bytes.data(), value->bytes.size());
    return ERROR_SUCCESS;
  });
}

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  // The calls without a key name work on the one key where drivers keep their data, and share all
  // checks with the Ex form.
  return GetPrinterDataExW(hPrinter, kDriverDataKey, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  if (DWORD e = plat::CallFault(plat::FaultCall::Spooler)) return e;
  return ErrorOf([&]() -> DWORD {
    std::shared_ptr<PrinterObject> h;
    if (DWORD e = DataHandle(hPrinter, &h); e != ERROR_SUCCESS) return e;
    if (!pKeyName || !*pKeyName || !pValueName) return ERROR_INVALID_PARAMETER;
    if (!pData && cbData != 0) return ERROR_INVALID_PARAMETER;
    if (!h->administer) return ERROR_ACCESS_DENIED;
    // The caller's bytes are copied before the transaction, so a bad pointer is met before the
    // database is opened for writing.
    DataRec value{std::u16string(U16View(pValueName)), Type,
                  cbData ? std::vector<BYTE>(pData, pData + cbData) : std::vector<BYTE>()};
    return Transact(true, [&](Db& db) -> DWORD {
      if (!PrinterExists(db, h->printer_id)) return ERROR_PRINTER_DELETED;
      PutData(db, h->printer_id, U16View(pKeyName), value);
      return ERROR_SUCCESS;
    });
  });
}

DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return SetPrinterDataExW(hPrinter, kDriverDataKey, pValueName, Type, pData, cbData);
}

DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  if (DWORD e = plat::CallFault(plat::FaultCall::Spooler)) return e;
  return ErrorOf([&]() -> DWORD {
    std::shared_ptr<PrinterObject> h;
    if (DWORD e = DataHandle(hPrinter, &h); e != ERROR_SUCCESS) return e;
    if (!pKeyName || !*pKeyName || !pValueName) return ERROR_INVALID_PARAMETER;
    if (!h->administer) return ERROR_ACCESS_DENIED;
    return Transact(true, [&](Db& db) -> DWORD {
      if (!PrinterExists(db, h->printer_id)) return ERROR_PRINTER_DELETED;
      // Deleting a value that is not there is an error for the caller, unlike setting one, which
      // needs no earlier value.
      return RemoveData(db, h->printer_id, U16View(pKeyName), U16View(pValueName)) ? ERROR_SUCCESS
                                                                                   : ERROR_FILE_NOT_FOUND;
    });
  });
}

DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return DeletePrinterDataExW(hPrinter, kDriverDataKey, pValueName);
}

DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName, LPDWORD pcbValueName,
                       LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData) {
  if (DWORD e = plat::CallFault(plat::FaultCall::Spooler)) return e;
  return ErrorOf([&]() -> DWORD {
    std::shared_ptr<PrinterObject> h;
    if (DWORD e = DataHandle(hPrinter, &h); e != ERROR_SUCCESS) return e;
    if (!pcbValueName || !pcbData) return ERROR_INVALID_PARAMETER;
    if ((!pValueName && cbValueName != 0) || (!pData && cbData != 0)) return ERROR_INVALID_USER_BUFFER;
    std::vector<DataRec> values;
    const DWORD rc = Transact(false, [&](Db& db) -> DWORD {
      if (!PrinterExists(db, h->printer_id)) return ERROR_PRINTER_DELETED;
      // The list is read anew on each call and dwIndex counts into it. A caller that deletes
      // values while stepping upward will skip some, since the later ones move down.
      values = ListData(db, h->printer_id, kDriverDataKey);
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // Name sizes are in bytes and include the ending zero: "Tray" takes (4 + 1) * 2 = 10.
    auto name_bytes = [](const DataRec& v) { return static_cast<DWORD>((v.name.size() + 1) * sizeof(WCHAR)); };
    if (cbValueName == 0 && cbData == 0) {
      // The sizes that hold any value.
      if (values.empty()) return ERROR_NO_MORE_ITEMS;
      // The two maxima are taken apart and may come from different values. "A" with 4 bytes and
      // "Tray" with 2 give a name size of 10 and a data size of 4. dwIndex and pType play no part
      // in this query.
      DWORD max_name = 0, max_data = 0;
      for (const auto& v : values) {
        max_name = std::max(max_name, name_bytes(v));
        max_data = std::max(max_data, static_cast<DWORD>(v.bytes.size()));
      }
      *pcbValueName = max_name;
      *pcbData = max_data;
      return ERROR_SUCCESS;
    }
    if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
    const DataRec& v = values[dwIndex];
    *pcbValueName = name_bytes(v);
    *pcbData = static_cast<DWORD>(v.bytes.size());
    if (pType) *pType = v.type;
    // Both buffers must be large enough, or neither is written. The sizes and type are already
    // set, so the caller can grow its buffers and ask for the same index again.
    if (cbValueName < name_bytes(v) || cbData < v.bytes.size()) return ERROR_MORE_DATA;
    // The byte count covers the ending zero, which c_str provides.
    std::memcpy(pValueName, v.name.c_str(), name_bytes(v));
    if (!v.bytes.empty()) std::memcpy(pData, v.bytes.data(), v.bytes.size());
    return ERROR_SUCCESS;
  });
}
