/*
 * Finds a device's address from a printer name and reads a table from the device by SNMP.
 * FindTabDeviceAddress supplies the address and the IPX flag that ReadTabManufacturerTable takes.
 * The table is read in two passes: a GET-NEXT walk of column 2 counts the rows, then ReadColumn
 * fills the entries one column at a time. Each request continues from the OID last returned.
 */
#include "mfpquery/tabs.h"

#include <cstring>

#include <snmpbase/snmpbase.h>

#include "mfpquery/ipx.h"
#include "mfpquery/query.h"
#include "mfpquery/resolver.h"
#include "mfpquery/session.h"

namespace mfpq {
namespace {

const std::string kTable = std::string(kPrivateMib) + ".1.3.23.1.1";

// One GET-NEXT: the status, the answer's OID text and the binding.
int Next(Snmp& session, CTarget& target, const std::string& oid, Vb* vb) {
  Pdu pdu;
  pdu += Vb(Oid(oid.c_str()));
  const int status = session.get_next(pdu, target);
  pdu.get_vb(*vb, 0);
  return status;
}

// GET-NEXT runs on into the next object after a column's last row, so an OID that no longer
// contains the column's OID ends the walk.
bool Inside(const Vb& vb, const std::string& column) {
  return std::string(vb.get_printable_oid()).find(column) != std::string::npos;
}

// Stores column `n` of every row into the entries; false when a request failed.
bool ReadColumn(Snmp& session, CTarget& target, int n, std::vector<TabManufacturerEntry>* entries) {
  const std::string column = kTable + "." + std::to_string(n);
  std::string oid = column;
  // The count from the first pass bounds the loop, so a column that has grown since cannot write
  // past the entries. A shorter one leaves the remaining entries at zero and still succeeds.
  // Values are matched to rows by position.
  for (std::size_t i = 0; i < entries->size(); ++i) {
    Vb vb;
    if (Next(session, target, oid, &vb) != SNMP_CLASS_SUCCESS) return false;
    if (!Inside(vb, column)) break;
    TabManufacturerEntry& e = (*entries)[i];
    if (n == 3) {
      CopyText(e.szName, sizeof e.szName, vb.get_printable_value());
    } else {
      long value = 0;
      // A value that cannot be read as an integer is stored as 0 and does not fail the column.
      if (vb.get_value(value) != SNMP_CLASS_SUCCESS) value = 0;
      const auto v = static_cast<std::int32_t>(value);
      switch (n) {
        case 2: e.nKind = v; break;
        case 5: e.nTabsPerBank = v; break;
        case 6: e.nColumn6 = v; break;
        case 7: e.nColumn7 = v; break;
        case 8: e.nColumn8 = v; break;
        case 9: e.nDefaultShift = v; break;
      }
    }
    oid = vb.get_printable_oid();
  }
  return true;
}

}  // namespace

TabTable ReadTabManufacturerTable(const char* address, bool ipx) {
  TabTable table;
  if (!address || !address[0]) {
    table.connection_failed = true;
    return table;
  }
  CTarget target = ipx ? CTarget(IpxAddress(address)) : CTarget(IpAddress(address));
  target.set_timeout(300);
  std::size_t rows = 0;
  bool failed = false;
  {
    // The inner block ends this session, then its socket layer, before the second pass opens its
    // own.
    SocketLayer sockets;
    int status = SNMP_CLASS_SESSION_FAIL;
    Snmp session(status, 0, false);
    table.read = 1;
    const std::string column = kTable + ".2";
    std::string oid = column;
    for (;;) {
      Vb vb;
      // The session status is tested first, so nothing is sent on a session that did not open.
      if (status != SNMP_CLASS_SUCCESS || Next(session, target, oid, &vb) != SNMP_CLASS_SUCCESS) {
        failed = true;
        break;
      }
      if (!Inside(vb, column)) break;
      ++rows;
      oid = vb.get_printable_oid();
    }
  }
  if (failed || rows == 0) {
    table.connection_failed = true;
    return table;
  }
  table.entries.assign(rows, TabManufacturerEntry{});
  table.present = true;
  CTarget copy = target;
  SocketLayer sockets;
  int status = SNMP_CLASS_SESSION_FAIL;
  Snmp session(status, 0, false);
  // A failed column clears read but does not stop the loop, so the other columns are still filled.
  for (int n : {2, 3, 5, 6, 7, 8, 9})
    if (status != SNMP_CLASS_SUCCESS || !ReadColumn(session, copy, n, &table.entries)) table.read = 0;
  if (table.read == 0) table.connection_failed = true;
  return table;
}

std::string FindTabDeviceAddress(char* printer, bool* ipx) {
  *ipx = false;
  char server[kAddressSize] = {};
  const int kind = FindPrinterServer(printer, server, sizeof server, nullptr);
  if (kind == 0) return {};
  if (kind == 2) return server;
  char numeric[kAddressSize] = {};
  ProbeHostName(server, numeric);
  if (numeric[0]) return numeric;
  char found[kAddressSize] = {};
  // With no numeric address for the server, an IPX search by server name comes first and the
  // discovered address for the printer second; a result from either sets the IPX flag.
  if (!FindIpxDeviceByName(server, found)) ReadMachineDiscoveredAddress(printer, found, sizeof found);
  if (!found[0]) return {};
  *ipx = true;
  return found;
}

}  // namespace mfpq
