/*
 * Finds the network address behind a printer and the files of its driver. ResolveControllerAddress
 * picks the local or network rules from the printer's attributes; these classify the port name,
 * then read the registry, cut the address out of the name, or fall back on a discovered address
 * stored per user. SNMP is asked when a print server must be told apart from a supported device.
 * The address travels in a caller's buffer of kAddressSize bytes that the rules overwrite as they
 * go. Host lookup and printer enumeration can be replaced through hooks guarded by one mutex.
 */
#include "mfpquery/resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <snmpbase/snmpbase.h>

#include "machine.h"
#include "mfpquery/address.h"
#include "mfpquery/names.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/security.h"
#include "win/sysinfo.h"
#include "win/winspool.h"
#include "win/winuser.h"
#include "plat/codepage.h"

namespace mfpq {
namespace {

// Guards both hooks below. It is held only to copy or swap them, never while a hook runs.
std::mutex g_seams;
HostResolver g_resolver;
PrinterEnumerator g_enumerator;

std::vector<std::string> SystemResolve(const std::string& host) {
  std::vector<std::string> out;
  addrinfo* list = nullptr;
  // On failure there is no list to free, so returning here is enough.
  if (getaddrinfo(host.c_str(), nullptr, nullptr, &list) != 0) return out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    char text[kAddressSize] = {};
    // NI_NUMERICHOST formats the address without a reverse lookup; an entry that cannot be
    // formatted is left out.
    if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) out.push_back(text);
  }
  freeaddrinfo(list);
  return out;
}

std::vector<std::string> Resolve(const std::string& host) {
  HostResolver r;
  {
    std::lock_guard lock(g_seams);
    r = g_resolver;
  }
  // Calling the copy after the lock is released lets a hook replace itself without deadlock and
  // keeps a slow lookup from blocking other threads.
  return r ? r(host) : SystemResolve(host);
}

std::string Text(const char* buffer) { return std::string(buffer, strnlen(buffer, kAddressSize - 1)); }

void Put(char* address, std::string_view text) { CopyText(address, kAddressSize, text); }

// The Standard TCP/IP port key: under the first cluster resource when there is one.
std::string TcpPortKeyOf(const std::string& port) {
  std::vector<std::string> resources = machine::Subkeys(HKEY_LOCAL_MACHINE, kClusterResourcesKey);
  if (!resources.empty())
    return std::string(kClusterResourcesKey) + "\\" + resources.front() + kClusterPortsTail + "\\" + port;
  return std::string(kTcpPortsKey) + "\\" + port;
}

// The plain-name check comes first because the port text becomes part of a registry path.
bool TcpPortKeyExists(const std::string& port) {
  return IsPlainKeyName(port) && machine::KeyExists(HKEY_LOCAL_MACHINE, TcpPortKeyOf(port));
}

// 0 "IPAddress" read, 5 "HostName" read, 10 neither.
int ReadTcpPortAddress(std::string* port, char* address) {
  // An IPv6 port name is rewritten in the caller's string, so a later discovery lookup uses the
  // normalised form too.
  if (IsIpv6AddressText(*port)) *port = NormaliseIpv6Form(*port);
  if (!IsPlainKeyName(*port)) return 10;
  const std::string key = std::string(kTcpPortsKey) + "\\" + *port;
  auto ip = machine::ReadText(HKEY_LOCAL_MACHINE, key, "IPAddress", kAddressSize);
  // The length counts the terminator, so a text of six characters or more is taken; a shorter one
  // falls through to "HostName".
  if (ip && ip->size() + 1 >= 7) {
    Put(address, *ip);
    return 0;
  }
  if (auto host = machine::ReadText(HKEY_LOCAL_MACHINE, key, "HostName", kAddressSize)) {
    Put(address, *host);
    return 5;
  }
  return 10;
}

int DiscoveryOr50(const std::string& port, char* address, int family) {
  return ReadDiscoveredAddress(port.c_str(), address, family) ? kResolved : kNoUsableAddress;
}

int LocalTcpIpRule(PrinterInfo* info, char* address, int family) {
  const std::string original = info->port_name;
  const int reader = ReadTcpPortAddress(&info->port_name, address);
  if (reader == 5) {
    // An unresolved host name stays as it was read.
    const std::string host = Text(address);
    ResolveHostNumeric(host.c_str(), address);
    return kResolved;
  }
  // A value that is not a dotted address gets a second chance under the discovery key, looked up
  // by port name.
  if (IsDottedAddress(Text(address))) return kResolved;
  return DiscoveryOr50(info->port_name, address, family);
}

int NetworkTcpIpRule(const std::string& port, char* address, int family) {
  // The first three characters are dropped, so "IP_printer" gives "printer". This is the first
  // candidate, and a registry value replaces it.
  const std::string tail = port.size() > 3 ? port.substr(3) : std::string();
  Put(address, tail);
  if (IsPlainKeyName(port)) {
    if (auto ip = machine::ReadText(HKEY_LOCAL_MACHINE, TcpPortKeyOf(port), "IP_Address", kAddressSize))
      Put(address, *ip);
  }
  if (IsDottedAddress(Text(address))) return kResolved;
  if (ReadDiscoveredAddress(port.c_str(), address, family)) return kResolved;
  // A dotted tail gets this far only if the registry replaced it with a text that is not dotted.
  // Any other tail leaves its candidate in the buffer and counts as resolved.
  return IsDottedAddress(tail) ? kNoUsableAddress : kResolved;
}

int SupportedOrDiscovery(const std::string& server, const std::string& port, char* address, int family) {
  // 3 means the server itself is a supported device, so its name is the address. 4 means it did
  // not prove to be one, and the port's discovered address is tried. Anything else means no SNMP
  // session could be opened.
  switch (IsSupportedDevice(server.c_str())) {
    case 3: Put(address, server); return kResolved;
    case 4: return DiscoveryOr50(port, address, family);
    default: return kNoPrinterOrRule;
  }
}

int WsdRule(HANDLE printer, char* address) {
  // This rule needs an open printer handle: the device is found by matching its friendly name
  // against the printer's "DefName" data.
  auto def_name = printer ? machine::PrinterDataText(printer, "DefName", kAddressSize - 1) : std::nullopt;
  if (!def_name) return kNoPrinterOrRule;
  for (const std::string& sub : machine::Subkeys(HKEY_LOCAL_MACHINE, kWsdDevicesKey)) {
    const std::string key = std::string(kWsdDevicesKey) + "\\" + sub;
    auto friendly = machine::ReadText(HKEY_LOCAL_MACHINE, key, "FriendlyName", kAddressSize);
    // The first device in enumeration order whose friendly name occurs within "DefName" wins.
    if (!friendly || !Contains(*def_name, friendly->c_str())) continue;
    auto location = machine::ReadText(HKEY_LOCAL_MACHINE, key, "LocationInformation", kAddressSize);
    Put(address, UrlHost(location.value_or("")));
    return kResolved;
  }
  return kNoPrinterOrRule;
}

int ResolveLocal(PrinterInfo* info, char* address, int family, HANDLE printer) {
  // A copy is taken because LocalTcpIpRule may rewrite info->port_name.
  const std::string port = info->port_name;
  char probe[kAddressSize] = {};
  // The registry check and the host probe go in as callables, so the classifier decides whether to
  // run them. The address found by the probe is discarded.
  const LocalPortKind kind = ClassifyLocalPort(
      port, [&] { return TcpPortKeyExists(port); }, [&] { return ProbeHostName(port.c_str(), probe) == 1; });
  switch (kind) {
    case LocalPortKind::kHttp:
    case LocalPortKind::kHttps: Put(address, UrlHost(port)); return kResolved;
    case LocalPortKind::kIpp: return DiscoveryOr50(port, address, family);
    case LocalPortKind::kTcpIp:
    case LocalPortKind::kTcpKey: return LocalTcpIpRule(info, address, family);
    case LocalPortKind::kWsd: return WsdRule(printer, address);
    case LocalPortKind::kUnc: {
      const std::string server = UncServerPart(port);
      // The server name is written before the check, so it stays in the buffer even when the
      // result is kNoPrinterOrRule.
      Put(address, server);
      switch (IsSupportedDevice(server.c_str())) {
        case 3: return kResolved;
        case 4: return DiscoveryOr50(port, address, family);
        default: return kNoPrinterOrRule;
      }
    }
    case LocalPortKind::kHostPort: Put(address, HostAndPortHost(port)); return kResolved;
    case LocalPortKind::kAddress: Put(address, port); return kResolved;
    case LocalPortKind::kUnknown: break;
  }
  return kNoPrinterOrRule;
}

int ResolveNetwork(PrinterInfo* info, char* address, int family) {
  const std::string port = info->port_name;
  switch (ClassifyNetworkPort(port, [&] { return TcpPortKeyExists(port); })) {
    case NetworkPortKind::kWsd: return kNoUsableAddress;
    case NetworkPortKind::kTcpIp:
    case NetworkPortKind::kTcpKey: return NetworkTcpIpRule(port, address, family);
    // Unlike the local rule, a UNC port is taken here without asking the server over SNMP.
    case NetworkPortKind::kUnc: Put(address, UncServerPart(port)); return kResolved;
    case NetworkPortKind::kHostPort: Put(address, HostAndPortHost(port)); return kResolved;
    case NetworkPortKind::kPrintServer: {
      const std::string& s = info->server_name;
      // Drops the two leading backslashes of the server name, so "\\srv" gives "srv"; a name of
      // two characters or fewer gives an empty server.
      return SupportedOrDiscovery(s.size() > 2 ? s.substr(2, kAddressSize - 1) : std::string(), port, address, family);
    }
  }
  return kNoPrinterOrRule;
}

bool GetVersionRecord(OSVERSIONINFOA* info) {
  // The extended record first (156 bytes), then the basic one.
  struct {
    OSVERSIONINFOA basic;
    WORD sp_major, sp_minor, suite;
    BYTE product, reserved;
  } extended{};
  static_assert(sizeof(extended) == 156);
  // GetVersionExA reads this field to learn which record it is given, so it must be set before
  // each call. 156 is the basic 148 bytes plus three words and two bytes.
  extended.basic.dwOSVersionInfoSize = 156;
  if (GetVersionExA(&extended.basic)) {
    *info = extended.basic;
    return true;
  }
  *info = {};
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  return GetVersionExA(info) != FALSE;
}

// The text SID of the user who owns the desktop's program manager window.
std::optional<std::string> DesktopUserSid() {
  HWND progman = FindWindowW(u"Progman", nullptr);
  if (!progman) return std::nullopt;
  DWORD pid = 0;
  GetWindowThreadProcessId(progman, &pid);
  // The layer opens no other process; the desktop's owner is asked only when it is this one.
  if (pid != GetCurrentProcessId()) return std::nullopt;
  // This is a pseudo handle and needs no closing, unlike the token opened below.
  HANDLE process = GetCurrentProcess();
  std::optional<std::string> sid;
  HANDLE token = nullptr;
  if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
    DWORD needed = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    // The SID pointer in the record leads into this block, so the text must be built before the
    // block goes out of scope.
    std::vector<BYTE> block(needed ? needed : 1);
    if (needed && GetTokenInformation(token, TokenUser, block.data(), needed, &needed)) {
      const auto* user = reinterpret_cast<const TOKEN_USER*>(block.data());
      const auto* raw = static_cast<const BYTE*>(user->User.Sid);
      // Revision, sub-authority count, six authority bytes, then the sub-authorities.
      std::uint8_t authority[6];
      std::memcpy(authority, raw + 2, 6);
      std::vector<std::uint32_t> subs(raw[1]);
      // Sub-authorities are four bytes each from offset 8, so the third one starts at 8 + 4 * 2 =
      // 16.
      for (std::size_t i = 0; i < subs.size(); ++i) std::memcpy(&subs[i], raw + 8 + 4 * i, 4);
      sid = SidText(raw[0], authority, subs);
    }
    CloseHandle(token);
  }
  return sid;
}

}  // namespace

// Family 3 has its own key; all other values share the maker's key.
const char* DiscoveryKeyOf(int family) { return family == 3 ? kOtherDiscoveryKey : kMakerDiscoveryKey; }

// Returns the previous hook so that a caller can put it back. An empty hook restores the system
// lookup.
HostResolver SetHostResolver(HostResolver resolver) {
  std::lock_guard lock(g_seams);
  std::swap(g_resolver, resolver);
  return resolver;
}

PrinterEnumerator SetPrinterEnumerator(PrinterEnumerator enumerator) {
  std::lock_guard lock(g_seams);
  std::swap(g_enumerator, enumerator);
  return enumerator;
}

std::optional<std::vector<PrinterInfo>> EnumeratePrinters(DWORD flags) {
  PrinterEnumerator e;
  {
    std::lock_guard lock(g_seams);
    e = g_enumerator;
  }
  return e ? e(flags) : machine::EnumPrinters(flags);
}

bool IsWindows9x() {
  OSVERSIONINFOA v;
  if (!GetVersionRecord(&v)) return false;
  // Platform, major and minor must all match: 4.0, 4.10 and 4.90 are Windows 95, 98 and Me. If the
  // version cannot be read, the answer is false.
  return v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && v.dwMajorVersion == 4 &&
         (v.dwMinorVersion == 0 || v.dwMinorVersion == 10 || v.dwMinorVersion == 90);
}

bool IsWindowsNt4OrOlder() {
  OSVERSIONINFOA v;
  return GetVersionRecord(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion <= 4;
}

// A handle passed in is borrowed and stays open; only one opened here by name is closed here.
std::optional<PrinterInfo> GetPrinterInfo2(const char* printer_name, HANDLE printer) {
  if (printer) return machine::PrinterInfoOf(printer);
  HANDLE opened = machine::OpenPrinterByName(printer_name);
  if (!opened) return std::nullopt;
  auto info = machine::PrinterInfoOf(opened);
  ClosePrinter(opened);
  return info;
}

// `address` must hold a terminated text on entry, since it is read back and normalised even when
// no rule wrote to it. The local attribute wins when both are set. `info` may come back with a
// rewritten port name.
int ResolveControllerAddress(PrinterInfo* info, char* address, int family, HANDLE printer) {
  if (!info) return kNoPrinterOrRule;
  int result = kNoPrinterOrRule;
  if (info->attributes & PRINTER_ATTRIBUTE_LOCAL) {
    result = ResolveLocal(info, address, family, printer);
  } else if (info->attributes & PRINTER_ATTRIBUTE_NETWORK) {
    result = ResolveNetwork(info, address, family);
  }
  Put(address, NormaliseIpv6Form(Text(address)));
  return result;
}

int ReadDiscoveredAddressUnder(const char* key, const char* port, char* address) {
  if (!port || !key) return 0;
  std::optional<std::string> value;
  if (IsWindowsNt4OrOlder()) {
    auto sid = DesktopUserSid();
    if (!sid) return 0;
    // On these systems the discovery key is read from the desktop user's hive, reached through the
    // SID, instead of the calling user's.
    value = machine::ReadText(HKEY_USERS, *sid + "\\" + key, port, kAddressSize);
  } else {
    value = machine::ReadText(HKEY_CURRENT_USER, key, port, kAddressSize);
  }
  if (!value) return 0;
  // The port is the value's name and the address its data. On every return of 0 the buffer is left
  // as it was.
  Put(address, *value);
  return 1;
}

int ReadDiscoveredAddress(const char* port, char* address, int family) {
  return ReadDiscoveredAddressUnder(DiscoveryKeyOf(family), port, address);
}

// The result is 1 on every path, so callers must look at `output`: an empty text means that
// nothing was found.
int ReadMachineDiscoveredAddress(const char* printer_name, char* output, std::size_t size) {
  if (!output || size == 0) return 1;
  output[0] = '\0';
  auto info = GetPrinterInfo2(printer_name, nullptr);
  if (!info) return 1;
  if (auto v = machine::ReadText(HKEY_LOCAL_MACHINE, kMachineDiscoveryKey, info->port_name, 256))
    CopyText(output, size, *v);
  return 1;
}

// Gives 3 when the device's sysObjectID falls in a listed family, 4 when it does not or when no
// answer comes, and -2 when neither a UDP nor an IPX session opens. Since 4 covers silence as well
// as another device, callers treat it as a reason to try discovery.
int IsSupportedDevice(const char* address) {
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  Snmp::socket_startup();
  int udp_status = -1, ipx_status = -1;
  Snmp udp(udp_status, 0, IsIpv6AddressText(address ? address : ""));
  // The IPX session sends nothing; its status only decides between 4 and -2 when UDP is
  // unavailable.
  Snmp ipx(ipx_status, IpxSockAddress(static_cast<const char*>(nullptr)));
  int answer = 4;
  if (udp_status != SNMP_CLASS_SUCCESS) {
    answer = ipx_status == SNMP_CLASS_SUCCESS ? 4 : -2;
  } else {
    char numeric[kAddressSize] = {};
    ResolveHostNumeric(address, numeric);
    CTarget target{IpAddress(numeric)};
    target.set_timeout(300);
    Pdu pdu;
    pdu += Vb(Oid("1.3.6.1.2.1.1.2.0"));
    Vb vb;
    // The reply's OID is checked as well as its status, so a value that belongs to another object
    // is not read as the device's identity.
    if (target.valid() && udp.get(pdu, target) == SNMP_CLASS_SUCCESS && pdu.get_vb(vb, 0) &&
        Contains(vb.get_printable_oid(), "1.3.6.1.2.1.1.2.0")) {
      const std::string value = vb.get_printable_value();
      static const char* const kFamilies[] = {"14", "15", "16", "17", "18", "19", "22", "20"};
      answer = 4;
      for (const char* f : kFamilies)
        if (Contains(value, (std::string("1.3.6.1.4.1.7261.2.3.") + f).c_str())) answer = 3;
    }
  }
  Snmp::socket_cleanup();
  return answer;
}

void ResolveHostNumeric(const char* host, char* output) {
  if (!host) return;
  Snmp::socket_startup();
  // Each address overwrites the one before, so the last one found stays. With none found, `output`
  // is untouched.
  for (const std::string& numeric : Resolve(host)) Put(output, numeric);
  Snmp::socket_cleanup();
}

// 1 means that the UDP session opened; whether the host resolved shows only in `output`.
int ProbeHostName(const char* host, char* output) {
  Snmp::socket_startup();
  int status = -1;
  int result = 0;
  {
    // The inner scope destroys the session before the sockets are shut down.
    Snmp udp(status, 0, IsIpv6AddressText(host ? host : ""));
    if (status == SNMP_CLASS_SUCCESS) {
      ResolveHostNumeric(host, output);
      result = 1;
    }
  }
  Snmp::socket_cleanup();
  return result;
}

namespace {

// The order decides when several files match: dependent files first, then data, help and
// configuration.
std::optional<std::string> FindDriverFile(HANDLE printer, const std::function<bool(const std::string&)>& matches) {
  auto files = machine::DriverFilesOf(printer);
  if (!files) return std::nullopt;
  for (const std::string& f : files->dependent)
    if (matches(f)) return f;
  for (const std::string* f : {&files->data, &files->help, &files->config})
    if (!f->empty() && matches(*f)) return *f;
  return std::nullopt;
}

// Whether the file name of a path (after its last backslash or slash) is `name`, ignoring case.
bool FileNameIs(const std::string& path, const char* name) {
  // Folding to UTF-16 comes before the search for a separator, because in some double-byte code
  // pages the second byte of a character can equal a backslash.
  const std::u16string folded = FoldName(path);
  const std::size_t slash = folded.find_last_of(u"\\/");
  return folded.substr(slash == std::u16string::npos ? 0 : slash + 1) == FoldName(name);
}

// The 9x driver's "Dependent Files": the system directory and the first stored name that
// `matches`.
int Find9xDriverFile(const char* driver, const char* name, char* output,
                     const std::function<bool(const std::string&)>& matches) {
  output[0] = '\0';
  // `name` is checked here before the callers' matchers, which use it, can run.
  if (!driver || !name || !IsPlainKeyName(driver)) return 0;
  const std::string key = std::string(k9xDriversKey) + "\\" + driver;
  auto names = machine::ReadTexts(HKEY_LOCAL_MACHINE, key, "Dependent Files", 4096);
  if (!names) return 0;
  for (const std::string& n : *names) {
    if (!matches(n)) continue;
    char16_t dir[kAddressSize] = {};
    UINT len = GetSystemDirectoryW(dir, kAddressSize);
    std::string path = plat::ToAnsi(std::u16string_view(dir, len));
    // The system directory normally comes without a trailing backslash, so one is added unless it
    // is already there.
    if (path.empty() || path.back() != '\\') path += '\\';
    CopyText(output, kAddressSize, path + n);
    return 1;
  }
  return 0;
}

}  // namespace

int LocateDriverFile(HANDLE printer, const char* name, char* output, std::size_t size) {
  // The buffer is cleared before the arguments are checked, so a failure leaves an empty text
  // wherever there is a buffer.
  if (output && size) std::memset(output, 0, size);
  if (!name || !output || size == 0) return 0;
  OutputDebugStringA(UpperName(name).c_str());
  // The part may occur anywhere in the path, directories included; LocateDriverFileNamed compares
  // the file name alone.
  auto found = FindDriverFile(printer, [&](const std::string& path) { return ContainsName(path, name); });
  if (!found) return 0;
  // The path is returned in upper case here, whereas LocateDriverFileNamed keeps the stored
  // spelling.
  CopyText(output, size, UpperName(*found));
  return 1;
}

int LocateDriverFileNamed(HANDLE printer, const char* name, char* output, std::size_t size) {
  if (output && size) std::memset(output, 0, size);
  if (!name || !output || size == 0) return 0;
  auto found = FindDriverFile(printer, [&](const std::string& path) { return FileNameIs(path, name); });
  if (!found) return 0;
  CopyText(output, size, *found);
  return 1;
}

// `output` must hold kAddressSize bytes, as no size is passed; it is emptied first, so it stays
// empty when nothing matches.
int LocateDriverFile9x(const char* driver, const char* name, char* output) {
  return Find9xDriverFile(driver, name, output, [&](const std::string& n) { return ContainsName(n, name); });
}

int LocateDriverFile9xNamed(const char* driver, const char* name, char* output) {
  return Find9xDriverFile(driver, name, output, [&](const std::string& n) { return FileNameIs(n, name); });
}

}  // namespace mfpq
