/*
 * Builds a device's web link and opens links through the shell. OpenDeviceLink tests every link
 * against one narrow form, http with a host name or bracketed IPv6 address and an optional port,
 * because a link may hold a name that a device reported. DeviceLinkUrl and that test must agree on
 * the encoded scope, or links to scoped addresses would be refused.
 */
#include "link.h"

#include <cctype>
#include <string>

#include "address_text.h"
#include "plat/codepage.h"
#include "win/shellapi.h"
#include "win/winuser.h"

namespace disc {
namespace {

bool Alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool HostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  // The end position is allowed so that a trailing dot yields an empty label and is refused.
  // Dotted IPv4 addresses pass, as their labels are digits.
  while (start <= host.size()) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!Alnum(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
  return false;
}

// Between the brackets: hexadecimal digits, colons and dots, then an optional scope
// "%25<digits>" (the encoded "%").
bool BracketedIPv6(std::string_view inside) {
  const std::size_t pct = inside.find('%');
  // Without a percent sign this takes the whole text.
  const std::string_view addr = inside.substr(0, pct);
  if (addr.size() < 2 || addr.find(':') == std::string_view::npos) return false;
  for (char c : addr)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  if (pct == std::string_view::npos) return true;
  if (inside.substr(pct, 3) != "%25") return false;
  // For fe80::1%254 the encoded sign is %25 and the scope is 4.
  const std::string_view scope = inside.substr(pct + 3);
  if (scope.empty() || scope.size() > 10) return false;
  for (char c : scope)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

bool IsSafeHttpLink(std::string_view link) {
  constexpr std::string_view kScheme = "http://";
  if (link.substr(0, kScheme.size()) != kScheme) return false;
  std::string_view rest = link.substr(kScheme.size());
  std::string_view host;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || !BracketedIPv6(rest.substr(1, close - 1))) return false;
    host = rest.substr(0, close + 1);
    rest.remove_prefix(close + 1);
  } else {
    const std::size_t colon = rest.find(':');
    // With no colon the host is all the rest, so a path such as host/x fails on its slash.
    host = rest.substr(0, colon);
    if (!HostName(host)) return false;
    rest.remove_prefix(host.size());
  }
  if (rest.empty()) return true;
  // A colon and one to five digits; the sum can reach 99999 at most, so it cannot overflow before
  // the range test.
  if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
  unsigned port = 0;
  for (char c : rest.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  return port >= 1 && port <= 65535;
}

std::string DeviceLinkUrl(std::string_view address) {
  if (!IsIPv6Text(address)) return "http://" + std::string(address) + ":8080";
  std::string host = "[";
  for (char c : address) host += c == '%' ? std::string("%25") : std::string(1, c);
  return "http://" + host + "]:8080";
}

bool OpenDeviceLink(HWND owner, std::string_view link) {
  if (link.empty()) return false;
  if (IsSafeHttpLink(link)) {
    const std::u16string wide = plat::FromAnsi(link);
    const HINSTANCE r =
        ShellExecuteW(owner, u"open", reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success by a value above 32. A refused link and a failed start both
    // end in the beep, while an empty link returns silently.
    if (reinterpret_cast<INT_PTR>(r) > 32) return true;
  }
  MessageBeep(0xFFFFFFFFu);
  return false;
}

}  // namespace disc
