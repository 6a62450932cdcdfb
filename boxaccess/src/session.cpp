// Opening the Internet session to one device: connectivity, session options, port discovery
// over SNMP, the connection handle; the box password rule and the version trace.
#include <cstdio>
#include <cstring>
#include <memory>

#include <snmpbase/snmpbase.h>
#include <win/winver.h>

#include <plat/unicode.h>

#include "internal.h"

namespace boxaccess {

namespace {
// Opens the WinINet session and connection to one device, learns its ports over SNMP, and prepares
// passwords, query values and paths for requests. OpenSession checks connectivity, opens the
// session, sets timeouts and proxy, runs DiscoverPorts and connects last, because the connection
// needs the port that discovery settles. The steps share the BoxConnection record: host is read
// from it, and ports, SSL flag and handles are written back. A failed port query does not fail the
// opening but falls back to plain HTTP.
constexpr const char* kHttpPortOid = "1.3.6.1.4.1.7261.2.3.50.1.6.1.4.11.1.1.6.1.1";
constexpr const char* kHttpsStateOid = "1.3.6.1.4.1.7261.2.3.50.1.6.1.23.1.1.2.1.1";
constexpr const char* kHttpsPortOid = "1.3.6.1.4.1.7261.2.3.50.1.6.1.23.1.1.3.1.1";

// Sets currentPort and sslFlag on each way out. Without an answer for the HTTP port it settles on
// 8080 and does not ask about HTTPS. httpsPort is written only when HTTPS is chosen.
void DiscoverPorts(BoxConnection* c) {
  std::string host = c->host;
  auto http = QueryDeviceValue(host, kHttpPortOid);
  if (!http) {
    DebugOut("HTTP port query failed\n");
    c->httpPort = 8080;
    c->currentPort = 8080;
    c->sslFlag = 0;
    return;
  }
  c->httpPort = static_cast<std::uint32_t>(Number(*http));
  auto state = QueryDeviceValue(host, kHttpsStateOid);
  // Only a state of 1 leads on to the HTTPS port; another value or no answer stays on the HTTP
  // port found above.
  if (!state || Number(*state) != 1) {
    if (!state) DebugOut("HTTPS state query failed\n");
    c->sslFlag = 0;
    c->currentPort = c->httpPort;
    return;
  }
  auto https = QueryDeviceValue(host, kHttpsPortOid);
  if (!https) {
    DebugOut("HTTPS port query failed\n");
    c->sslFlag = 0;
    c->currentPort = c->httpPort;
    return;
  }
  c->sslFlag = 1;
  c->httpsPort = static_cast<std::uint32_t>(Number(*https));
  c->currentPort = c->httpsPort;
}

}  // namespace

// Sends one SNMP get and returns the value as printable text. Failures and exceptions become
// nullopt, so callers need no try block; a null value pointer becomes an empty string.
std::optional<std::string> QueryDeviceValue(const std::string& host, const std::string& oid) {
  try {
    int status = 0;
    // A colon occurs in an IPv6 literal but not in a host name or an IPv4 address.
    bool ipv6 = host.find(':') != std::string::npos;
    Snmp snmp(status, 0, ipv6);
    if (status != SNMP_CLASS_SUCCESS) {
      DebugOut("SNMP Query fails\n");
      return std::nullopt;
    }
    CTarget target{GenAddress(host.c_str())};
    Pdu pdu;
    pdu += Vb(Oid(oid.c_str()));
    if (snmp.get(pdu, target) != SNMP_CLASS_SUCCESS) {
      DebugOut("SNMP Query fails\n");
      return std::nullopt;
    }
    Vb vb;
    // The same pdu carries the request out and the reply back, so index 0 is the one value asked
    // for.
    if (!pdu.get_vb(vb, 0)) return std::nullopt;
    const char* value = vb.get_printable_value();
    return std::string(value ? value : "");
  } catch (...) {
    DebugOut("Exception in SNMP Query\n");
    return std::nullopt;
  }
}

// Failures here are not passed on: the result is 0 in each case, and only a refused proxy setting
// is logged. The three timeouts are 5000 milliseconds each.
DWORD SetProxySettings(HINTERNET session, const std::string& proxy) {
  DWORD timeout = 5000;
  InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionA(session, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  // Kept in local strings because the option fields take non-const pointers; both must stay alive
  // until InternetSetOptionA has returned.
  std::string server = proxy, bypass = "<local>";
  INTERNET_PER_CONN_OPTIONA options[3];
  options[0].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[0].Value.pszValue = server.data();
  options[1].dwOption = INTERNET_PER_CONN_FLAGS;
  options[1].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[2].Value.pszValue = bypass.data();
  // The 3 must match the number of entries in options; the null pointer names no particular
  // connection.
  INTERNET_PER_CONN_OPTION_LISTA list{sizeof list, nullptr, 3, 0, options};
  if (InternetSetOptionA(session, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list))
    InternetSetOptionA(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
  else LogFailure("SetProxySettings - InternetSetOption failed!", GetLastError());
  return 0;
}

// Returns 0, 2250 when the machine is offline, or 12029 when the session or the connection cannot
// be opened. After 12029 no handle stays open in c.
DWORD OpenSession(BoxConnection* c) {
  DWORD flags = 0;
  // Cleared first so that an error left over from earlier work is not logged as the cause below.
  SetLastError(0);
  if (!InternetGetConnectedState(&flags, 0)) {
    DWORD error = GetLastError();
    if (error != 0) LogFailure("_kvOpenSession - InternetGetConnectedState", error);
    // Only the offline flag stops the opening; a negative answer without it is logged if it has an
    // error code, and the work goes on.
    if (flags & INTERNET_CONNECTION_OFFLINE) return 2250;
  }
  c->session = InternetOpenA("boxaccess", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!c->session) {
    LogFailure("_kvOpenSession - InternetOpen", GetLastError());
    return 12029;
  }
  char proxy[400];
  // An IPv6 host is put in brackets so that its colons are not confused with the one before the
  // port.
  const char* format = std::strchr(c->host, ':') ? "http://[%s]:%04d/Lumvara" : "http://%s:%04d/Lumvara";
  std::snprintf(proxy, sizeof proxy, format, c->host, static_cast<int>(c->currentPort));
  SetProxySettings(c->session, proxy);
  DiscoverPorts(c);
  c->connection = InternetConnectA(c->session, c->host, static_cast<INTERNET_PORT>(c->currentPort), "", "",
                                   INTERNET_SERVICE_HTTP, 0, 0);
  if (!c->connection) {
    LogFailure("_kvOpenSession - InternetConnect", GetLastError());
    InternetCloseHandle(c->session);
    c->session = nullptr;
    return 12029;
  }
  return 0;
}

// Clears all 21 bytes first, so the text ends in a zero byte even at the full 20 characters. A
// null password gives an empty field.
void PrepareBoxPassword(const BoxConnection* c, const char* password, char out[21]) {
  std::memset(out, 0, 21);
  size_t length = password ? std::strlen(password) : 0;
  // Modes 1 and 2 allow 5 characters, so a sixth raises 1327; mode 0 has only the general limit of
  // 20 below. Other modes raise 87, whatever the password.
  switch (c->accessMode) {
    case 0: break;
    case 1:
    case 2:
      if (length > 5) Raise(1327);
      break;
    default: Raise(ERROR_INVALID_PARAMETER);
  }
  // The field holds 20 characters; a longer password cannot be sent whole and is refused.
  if (length > 20) Raise(1327);
  if (password) std::memcpy(out, password, length);
}

void TraceModuleVersion(const char16_t* file_name) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(file_name, &handle);
  if (size == 0) return;
  // The pointers VerQueryValueW returns lead into this buffer, so it has to outlive their use.
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file_name, 0, size, block.data())) return;
  void* fixed = nullptr;
  void* translation = nullptr;
  UINT fixed_len = 0, translation_len = 0;
  // The translation entry only has to exist; its contents are not used.
  if (!VerQueryValueW(block.data(), u"\\", &fixed, &fixed_len) || !fixed ||
      !VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &translation_len) || !translation)
    return;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  char line[128];
  // Each half of the version packs two 16-bit numbers: 0x00020001 and 0x00030004 print as 2, 1, 3
  // and 4, each padded to two places. A long file name is cut to fit the line.
  std::snprintf(line, sizeof line, " %12s ==> %2d.%2d.%2d.%2d ", plat::ToUtf8(file_name).c_str(),
                HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                LOWORD(info->dwFileVersionLS));
  DebugOut(line);
}

// Works on its own copy and keeps the length: "&PWD=abc&N=1" becomes "&PWD=XXX&N=1". A value ends
// at an ampersand or a line break.
std::string MaskPassword(std::string text) {
  size_t at = 0;
  while ((at = text.find("&PWD=", at)) != std::string::npos) {
    at += 5;
    while (at < text.size() && text[at] != '&' && text[at] != '\n' && text[at] != '\r') text[at++] = 'X';
  }
  return text;
}

namespace {
void PercentEncode(unsigned char ch, std::string& out) {
  static const char* hex = "0123456789ABCDEF";
  out += '%';
  out += hex[ch >> 4];
  out += hex[ch & 15];
}

bool IsHexDigit(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f'); }
}  // namespace

// Separators such as "&", "=", "+", "/" and "%" are encoded along with blanks and bytes above
// 0x7E: a blank gives %20 and "&" gives %26. An already encoded value would be encoded twice.
std::string EncodeQueryValue(std::string_view value) {
  std::string out;
  for (unsigned char ch : value) {
    bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                 ch == '_' || ch == '.' || ch == '~' || ch == '!' || ch == '*' || ch == '(' || ch == ')' || ch == ',' ||
                 ch == ';' || ch == ':' || ch == '@' || ch == '$' || ch == '\'';
    if (plain) out += static_cast<char>(ch);
    else PercentEncode(ch, out);
  }
  return out;
}

// A device path is sent as the device wrote it, escapes included; only what cannot stand in
// the request line's path is encoded: controls, blanks and bytes above 0x7E, "?" and "#"
// (which would end the path), and a "%" that does not begin an escape of two hex digits.
std::string EncodeDevicePath(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(path[i]);
    bool plain = ch > 0x20 && ch < 0x7F && ch != '?' && ch != '#';
    // Overrides the test above for a percent sign: "%41" is kept as it is, while "%zz" becomes
    // "%25zz". The bound makes sure both digits exist before they are read.
    if (ch == '%') plain = i + 2 < path.size() && IsHexDigit(path[i + 1]) && IsHexDigit(path[i + 2]);
    if (plain) out += static_cast<char>(ch);
    else PercentEncode(ch, out);
  }
  return out;
}

}  // namespace boxaccess
