// The worker's device query: the device address from the printer's port (or, when none is
// known, from the discovery dialog), then a fixed list of single GETs, each in sessions of its
// own, written into the caller's record as the answers arrive.
#include <cstring>
#include <string>

#include <snmpbase/snmpbase.h>

#include "mfpquery/address.h"
#include "mfpquery/resolver.h"
#include "plat/codepage.h"
#include "query_internal.h"
#include "win/libloaderapi.h"
#include "win/winresource.h"
#include "win/winspool.h"
#include "win/winuser.h"

namespace devcfg {
namespace {

// Fills the configuration record from a printer's SNMP answers. QueryDeviceConfig finds and
// classifies the address, then AskDevice runs the Read functions in a fixed order; these reach the
// network through ReadSnmpInteger or ReadSnmpText and GetOne. They share the DeviceConfigQuery,
// whose address and kind flags must be set before the first read. Because the record is written in
// place, a query that fails midway leaves the fields written so far.
constexpr const char* kReachability = "1.3.6.1.4.1.7261.2.3.50.1.3.7.1.1.2";
constexpr const char* kModelText = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.3";
constexpr const char* kOptionValue = "1.3.6.1.4.1.7261.2.3.50.1.3.20.1.1.6";
constexpr const char* kOutputName = "1.3.6.1.2.1.43.9.2.1.7";
constexpr const char* kFinisherKind = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.9";
constexpr const char* kTrayKind = "1.3.6.1.4.1.7261.2.3.50.1.3.5.1.1.4";
constexpr const char* kTrayPaperSize = "1.3.6.1.4.1.7261.2.3.50.1.3.5.1.1.1";
constexpr const char* kTrayMedia = "1.3.6.1.4.1.7261.2.3.50.1.3.5.1.1.2";
constexpr const char* kTrayAttribute = "1.3.6.1.4.1.7261.2.3.50.1.3.5.1.1.6";
constexpr const char* kDuplexUnit = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.10";
constexpr const char* kMemorySizeOid = "1.3.6.1.2.1.25.2.2.0";

// SNMP++ takes timeouts in hundredths of a second, so each try waits 3 seconds.
constexpr unsigned long kTimeoutCs = 300;
constexpr int kDiscoveryCaller = 85;
constexpr const char* kDiscoveryLibrary = "prndisc6.dll";

// A part of -1 is left out: 1 and 2 append ".1.2", while the memory size OID is passed with -1
// twice because it is already complete.
std::string OidText(const char* base, int first, int second) {
  std::string oid = base;
  if (first != -1) oid += "." + std::to_string(first);
  if (second != -1) oid += "." + std::to_string(second);
  return oid;
}

// One GET of one variable to the query's target, in sessions opened for it: over IPX first
// for an IPX address, then over UDP. The binding on success.
bool GetOne(const DeviceConfigQuery& q, const std::string& oid, Vb* out) {
  Snmp::socket_startup();
  bool answered = false;
  {
    // The inner block makes both sessions close before socket_cleanup runs below.
    int udp_status = -1, ipx_status = -1;
    Snmp udp(udp_status, 0, q.ipv6);
    Snmp ipx(ipx_status, IpxSockAddress(static_cast<const char*>(nullptr)));
    if (udp_status == SNMP_CLASS_SUCCESS || ipx_status == SNMP_CLASS_SUCCESS) {
      CTarget target{GenAddress(q.address.c_str())};
      target.set_readcommunity("public");
      target.set_version(version1);
      target.set_timeout(kTimeoutCs);
      const auto ask = [&](Snmp& session) {
        Pdu pdu;
        pdu += Vb(Oid(oid.c_str()));
        // An address that did not parse makes the target invalid, so nothing is sent and the read
        // counts as unanswered.
        return target.valid() && session.get(pdu, target) == SNMP_CLASS_SUCCESS && pdu.get_vb(*out, 0);
      };
      if (q.ipx && ipx_status == SNMP_CLASS_SUCCESS) answered = ask(ipx);
      if (!answered && udp_status == SNMP_CLASS_SUCCESS) answered = ask(udp);
    }
  }
  Snmp::socket_cleanup();
  return answered;
}

// The address kind, as the device-query library classifies it: an IPv6 literal first (so
// that an IPv6 address of 16 to 21 characters is no IPX address), then IPX by its length.
void Classify(DeviceConfigQuery& q) {
  const mfpq::Channel c = mfpq::ClassifyDeviceAddress(q.address);
  // Both flags are set afresh on each call, since the query classifies again when discovery
  // supplies another address.
  q.ipv6 = c == mfpq::Channel::kUdp6;
  q.ipx = c == mfpq::Channel::kIpx;
}

// Each array holds one 4-byte entry per slot: slot 2 puts paper at 284 + 8 = 292, media at 320 and
// the attribute at 352. Slot 6 has no attribute entry and sets the large feeder field instead.
void PutSlot(std::uint8_t* record, int slot, int paper, int media, int attribute) {
  const auto at = static_cast<std::size_t>(slot) * 4;
  SetField(record, kPaperSizes + at, paper);
  SetField(record, kMedia + at, media);
  if (slot == 6) {
    SetField(record, kLargeFeeder, 1);
  } else {
    SetField(record, kAttributes + at, attribute);
  }
}

// Without an answer, or for a family that has no index, the caller's value stays in the record.
void ReadModelIndex(DeviceConfigQuery& q, int family) {
  std::string text;
  if (!ReadSnmpText(q, kModelText, 1, 1, &text)) return;
  if (auto index = ModelIndexOf(family, text)) SetField(q.record, kModelIndex, *index);
}

// Scans the output rows in order until a name settles the code. A finisher of kind 3 or 4 is only
// provisional: "FINISHER BIN1" of kind 4 gives 2, and a "SADDLE TRAY1" in a later row raises it to
// 3.
void ReadOutputCode(DeviceConfigQuery& q, int family) {
  int code = 0;
  bool found = false, finisher = false;
  for (int row = 1; row <= 9; ++row) {
    std::string name;
    if (!ReadSnmpText(q, kOutputName, 1, row, &name)) continue;
    if (name == "OFFSET CATCH TRAY") {
      code = 5, found = true;
      break;
    }
    if (name == "JOB SEPARATOR UPPER") {
      code = 4, found = true;
      break;
    }
    // A saddle tray counts only after a finisher row was accepted, so the row order matters.
    if (name == "SADDLE TRAY1" && finisher) {
      code = 3, found = true;
      break;
    }
    if (name == "FINISHER BIN1") {
      int kind = 0;
      if (!ReadSnmpInteger(q, kFinisherKind, 1, 1, &kind)) continue;
      if (kind == 3 || kind == 4) {
        // There is no break here, because a later row may still replace this code.
        code = kind == 3 ? 1 : 2, found = finisher = true;
      } else if (kind == 6 || kind == 7) {
        code = kind, found = true;
        break;
      }
    }
  }
  // If no row has a known name, the record keeps the output code it came with.
  if (!found) return;
  // Family 2 has a single code here: whatever was found becomes 2.
  if (family == 2 && code != 0) code = 2;
  SetField(q.record, kOutputCode, code);
}

// Only whether a row answers matters; the kind it returns is dropped. Rows 5, 4 and 3 are tried in
// that order and the first answer ends the asking, matching the precedence in TrayCombinationOf.
void ReadInputTrayCombination(DeviceConfigQuery& q) {
  int kind = 0;
  const bool row2 = ReadSnmpInteger(q, kTrayKind, 1, 2, &kind);
  bool row5 = false, row4 = false, row3 = false;
  if (!(row5 = ReadSnmpInteger(q, kTrayKind, 1, 5, &kind)))
    if (!(row4 = ReadSnmpInteger(q, kTrayKind, 1, 4, &kind))) row3 = ReadSnmpInteger(q, kTrayKind, 1, 3, &kind);
  SetField(q.record, kTrayCombination, TrayCombinationOf(row2, row5, row4, row3));
}

void ReadTrays(DeviceConfigQuery& q, int language_default) {
  // Declared outside the loop so that it carries over between rows; 3 applies until a row reports
  // its own.
  int attribute = 3;
  for (int row = 1; row <= 7; ++row) {
    int kind = 0, paper = 0, media = 0;
    // A row missing its kind, paper size or media is skipped whole, so its slot keeps the default
    // paper size set by AskDevice.
    if (!ReadSnmpInteger(q, kTrayKind, 1, row, &kind)) continue;
    if (!ReadSnmpInteger(q, kTrayPaperSize, 1, row, &paper)) continue;
    if (!ReadSnmpInteger(q, kTrayMedia, 1, row, &media)) continue;
    ReadSnmpInteger(q, kTrayAttribute, 1, row, &attribute);  // a missing one keeps the last
    // Kinds 5 and 8 share slot 3, and 6 and 9 share slot 4; when both are present the later row
    // overwrites the earlier.
    const int slot = TraySlotOf(kind);
    if (slot < 0) continue;
    PutSlot(q.record, slot, MapTrayPaperSize(paper, kind, language_default), MapTrayMediaType(media), attribute);
  }
}

// The asking, once the target is known: 1 filled, 0 failed.
int AskDevice(DeviceConfigQuery& q) {
  const int family = GetField(q.record, kFamily);
  int value = 0;
  // This first read is the reachability probe: if it fails, the query ends before the many reads
  // that follow could each run into their timeouts.
  if (!ReadSnmpInteger(q, kReachability, 1, 1, &value)) {
    SetField(q.record, kReachable, 0);
    return 0;
  }
  ReadModelIndex(q, family);
  if (ReadSnmpInteger(q, kOptionValue, 1, 1, &value)) SetField(q.record, kOptionCode, OptionCodeOf(value));
  ReadOutputCode(q, family);
  ReadInputTrayCombination(q);
  if (ReadSnmpInteger(q, kDuplexUnit, 1, 1, &value)) SetField(q.record, kDuplex, value == 3 ? 1 : 0);
  // Of the reads after the probe, this is the only one whose failure fails the whole query; the
  // others just leave their fields alone.
  if (!ReadSnmpInteger(q, kMemorySizeOid, -1, -1, &value)) return 0;
  SetField(q.record, kMemorySize, value);
  const int language_default = DefaultPaperSizeCode();
  // Defaults must be written before ReadTrays, which then replaces them for the trays that answer.
  // Slot 1 is left out, as TraySlotOf yields it for no kind.
  for (int slot : {0, 2, 3, 4, 5, 6})
    SetField(q.record, kPaperSizes + 4 * static_cast<std::size_t>(slot), language_default);
  ReadTrays(q, language_default);
  // Offset 20 is slot 5. Device code 11 in a tray of kind 13 maps to 1 and therefore ends up as 2
  // here.
  if (GetField(q.record, kPaperSizes + 20) == 1) SetField(q.record, kPaperSizes + 20, 2);
  return 1;
}

// The printer's level-2 information: on the Windows 9x family always by name.
std::optional<mfpq::PrinterInfo> PrinterInfo2(const std::string& name, HANDLE printer) {
  return mfpq::GetPrinterInfo2(name.c_str(), mfpq::IsWindows9x() ? nullptr : printer);
}

}  // namespace

std::u16string LoadText(HINSTANCE module, UINT id) {
  WCHAR text[512] = {};
  const int n = LoadStringW(module, id, text, 512);
  return std::u16string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The output is assigned only on success. ReadTrays depends on this to keep the previous attribute
// when a row has none.
int ReadSnmpInteger(const DeviceConfigQuery& q, const char* oid, int first, int second, int* value) {
  Vb vb;
  int v = 0;
  if (!GetOne(q, OidText(oid, first, second), &vb) || vb.get_value(v) != SNMP_CLASS_SUCCESS) return 0;
  *value = v;
  return 1;
}

int ReadSnmpText(const DeviceConfigQuery& q, const char* oid, int first, int second, std::string* value) {
  Vb vb;
  char text[mfpq::kAddressSize] = {};
  if (!GetOne(q, OidText(oid, first, second), &vb) || vb.get_value(text, sizeof text) != SNMP_CLASS_SUCCESS) return 0;
  value->assign(text, strnlen(text, sizeof text - 1));
  return 1;
}

// Asks the user, then runs the discovery library found among the driver's files. The return value
// only tells whether to go on; the chosen address is read afterwards by QueryDeviceConfig under
// the same port name.
int OfferDeviceDiscovery(DeviceConfigQuery& q, const std::string& port, const std::string& driver) {
  const std::u16string question = LoadText(q.module, kDiscoveryQuestion);
  const std::u16string caption = LoadText(q.module, kCaptionText);
  // The box has no owner window, so MB_TOPMOST is what keeps it in front of ordinary windows.
  if (MessageBoxW(nullptr, question.c_str(), caption.c_str(), MB_YESNO | MB_TOPMOST) != IDYES) return 0;
  char path[MAX_PATH] = {};
  const int found = mfpq::IsWindows9x() ? mfpq::LocateDriverFile9x(driver.c_str(), kDiscoveryLibrary, path)
                                        : mfpq::LocateDriverFile(q.printer, kDiscoveryLibrary, path, sizeof path);
  if (!found) return 0;
  HMODULE library = LoadLibraryW(plat::FromAnsi(path).c_str());
  if (!library) return 0;
  using Discover = std::int32_t (*)(std::int32_t, const char*);
  auto discover = reinterpret_cast<Discover>(GetProcAddress(library, "DoNetworkDiscoveryFax"));
  // A library without this export counts as a failed discovery. The call must finish before
  // FreeLibrary, after which the function pointer is no longer valid.
  const int result = discover ? discover(kDiscoveryCaller, port.c_str()) : 0;
  FreeLibrary(library);
  return result;
}

int QueryDeviceConfig(DeviceConfigQuery& q) {
  // Reachability is assumed at the start and withdrawn only when the probe in AskDevice gets no
  // answer.
  SetField(q.record, kReachable, 1);
  // Without a handle the printer is opened by its name for the whole query.
  HANDLE opened = nullptr;
  if (!q.printer && !mfpq::IsWindows9x()) {
    std::u16string name = plat::FromAnsi(q.printer_name);
    if (OpenPrinterW(name.data(), &opened, nullptr)) q.printer = opened;
  }
  auto info = PrinterInfo2(q.printer_name, q.printer);
  Snmp::socket_startup();
  int result = 0;
  // The lambda lets each early return still pass through the socket cleanup and the closing of the
  // printer below, with the result left at 0.
  [&] {
    if (!info) return;
    char address[mfpq::kAddressSize] = {};
    const int family = GetField(q.record, kFamily);
    const std::string port = info->port_name, driver = info->driver_name;
    const int resolved = mfpq::ResolveControllerAddress(&*info, address, family, q.printer);
    q.address.assign(address, strnlen(address, sizeof address - 1));
    Classify(q);
    {
      // These sessions only test whether either transport can be opened at all, before the user is
      // bothered with discovery. They close with the block, and GetOne opens its own.
      int udp_status = -1, ipx_status = -1;
      Snmp udp(udp_status, 0, q.ipv6);
      Snmp ipx(ipx_status, IpxSockAddress(static_cast<const char*>(nullptr)));
      if (udp_status != SNMP_CLASS_SUCCESS && ipx_status != SNMP_CLASS_SUCCESS) return;
    }
    // Only this outcome leads to the discovery dialog; any other failure to resolve ends the
    // query.
    if (resolved == mfpq::kNoUsableAddress) {
      if (!OfferDeviceDiscovery(q, port, driver)) return;
      char discovered[mfpq::kAddressSize] = {};
      if (!mfpq::ReadDiscoveredAddressUnder(mfpq::kMakerDiscoveryKey, port.c_str(), discovered)) return;
      q.address.assign(discovered, strnlen(discovered, sizeof discovered - 1));
      // The discovered address may be of another kind than the first, so the flags must be renewed
      // before AskDevice uses them.
      Classify(q);
    } else if (resolved != mfpq::kResolved) {
      return;
    }
    result = AskDevice(q);
  }();
  Snmp::socket_cleanup();
  // Only a handle opened here is closed; one supplied by the caller stays open. Resetting the
  // field keeps the closed handle from being used again.
  if (opened) {
    ClosePrinter(opened);
    q.printer = nullptr;
  }
  return result;
}

}  // namespace devcfg
