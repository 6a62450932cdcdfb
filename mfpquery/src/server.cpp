// FindPrinterServer: the print server, host name or numeric address behind a printer name,
// asked of the spooler's enumerations and the port monitors' keys in a fixed order.
#include <cctype>
#include <cstring>

#include "machine.h"
#include "mfpquery/names.h"
#include "mfpquery/resolver.h"
#include "win/errhandlingapi.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace mfpq {
namespace {

// Looks at the first two positions, so both "\\srv\queue" and a text with its only backslash in
// second place pass. The size tests keep empty and one-character texts from being read past their
// end.
bool LeadingBackslash(const std::string& s) { return (!s.empty() && s[0] == '\\') || (s.size() > 1 && s[1] == '\\'); }

bool NumericText(const std::string& s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
  return true;
}

std::optional<std::string> PortValue(const char* key, const std::string& port, const char* value) {
  // The port name becomes part of a registry path, so one that is not a plain key name is refused
  // before the path is built.
  if (!IsPlainKeyName(port)) return std::nullopt;
  auto v = machine::ReadText(HKEY_LOCAL_MACHINE, std::string(key) + "\\" + port, value, 256);
  // An empty value counts as absent, which lets the caller go on to its next source.
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// The host of an AIPP port's URL: after the run of '/' up to the next '/'.
std::string AippHost(const std::string& url) {
  std::size_t slash = url.find('/');
  if (slash == std::string::npos) return {};
  std::size_t start = url.find_first_not_of('/', slash);
  if (start == std::string::npos) return {};
  return url.substr(start, url.find('/', start) - start);
}

}  // namespace

// Returns 0 when nothing is found, 1 for a server or host name and 2 for text taken as a numeric
// address. FindTabDeviceAddress uses a 2 as it stands and probes a 1.
int FindPrinterServer(const char* printer_name, char* output, std::size_t size, HANDLE printer) {
  if (!printer_name || !output || size == 0) return 0;
  auto put = [output, size](const std::string& text) { CopyText(output, size, text); };
  std::string name = printer_name;
  // A trailing comma marks a name to be used as given: "srv," yields "srv" without asking the
  // spooler.
  if (!name.empty() && name.back() == ',') {
    name.pop_back();
    put(name);
    return 1;
  }
  auto enumerate = [](DWORD flags) { return EnumeratePrinters(flags); };

  bool found = false;
  // This enumeration is the only one whose failure ends the search; the later ones are skipped
  // when they fail.
  auto net = enumerate(PRINTER_ENUM_NETWORK);
  if (!net) {
    OutputDebugStringA("Enum Printers returned false");
    return 0;
  }
  for (const PrinterInfo& p : *net) {
    if (!SameName(p.printer_name, name)) continue;
    found = true;
    if (p.attributes & PRINTER_ATTRIBUTE_NETWORK) {
      put(FirstComponent(p.port_name));
      break;
    }
  }
  if (!found) {
    if (auto local = enumerate(PRINTER_ENUM_LOCAL)) {
      for (const PrinterInfo& p : *local) {
        if (!SameName(p.printer_name, name)) continue;
        if (LeadingBackslash(p.port_name) || IsWindows9x()) {
          put(FirstComponent(p.port_name));
          found = true;
        } else if (auto url = PortValue(kAippPortsKey, p.port_name, "Url")) {
          std::string host = AippHost(*url);
          // Any other host leaves found false, so the port monitor stages below still get their
          // turn.
          if (!host.empty() && (std::isdigit(static_cast<unsigned char>(host.back())) || host.back() == '.')) {
            put(host);
            return 2;
          }
        }
        break;
      }
    }
  }
  if (!found) {
    if (auto connections = enumerate(PRINTER_ENUM_CONNECTIONS)) {
      for (const PrinterInfo& p : *connections) {
        if (!SameName(p.driver_name, name)) continue;
        if (LeadingBackslash(p.printer_name)) put(FirstComponent(p.printer_name));
        found = true;
        break;
      }
    }
  }
  if (!found) {
    std::string port;
    if (auto local = enumerate(PRINTER_ENUM_LOCAL))
      for (const PrinterInfo& p : *local)
        if (SameName(p.printer_name, name)) port = p.port_name;
    // The address comes before the host name, so a port holding both answers 2 and spares the
    // caller a name lookup.
    if (auto ip = PortValue(kTcpPortsKey, port, "IPAddress")) {
      put(*ip);
      return 2;
    }
    if (auto host = PortValue(kTcpPortsKey, port, "HostName")) {
      put(*host);
      return 1;
    }
    if (auto server = PortValue(kLprPortsKey, port, "Server Name")) {
      put(*server);
      // This one value can hold a name or an address, so its text decides the kind.
      return NumericText(*server) ? 2 : 1;
    }
  }
  if (!found) {
    const DWORD all = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME | PRINTER_ENUM_REMOTE |
                      PRINTER_ENUM_SHARED | PRINTER_ENUM_NETWORK;
    if (auto everything = enumerate(all)) {
      for (const PrinterInfo& p : *everything) {
        if (!SameName(p.printer_name, name)) continue;
        if (LeadingBackslash(p.port_name)) put(FirstComponent(p.port_name));
        found = true;
        break;
      }
    }
  }
  if (!found) {
    // The caller's handle is borrowed and stays open; one opened here is closed below.
    HANDLE h = printer ? printer : machine::OpenPrinterByName(name.c_str());
    if (h) {
      if (auto info = machine::PrinterInfoOf(h)) {
        const std::string& port = info->port_name;
        if (IsPlainKeyName(port) &&
            machine::KeyExists(HKEY_LOCAL_MACHINE, std::string(kInternetPortsKey) + "\\" + port) &&
            port.rfind("http://", 0) == 0) {
          std::string rest = port.substr(7);
          put(rest.substr(0, rest.find(':')));
          found = true;
        }
      }
      if (!printer) ClosePrinter(h);
    }
  }
  if (found) return 1;
  // Last resort: a UNC printer name carries its own server, so "\\srv\queue" gives "srv".
  if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') {
    put(FirstComponent(name));
    return 1;
  }
  OutputDebugStringA("Returning ZERO");
  return 0;
}

}  // namespace mfpq
