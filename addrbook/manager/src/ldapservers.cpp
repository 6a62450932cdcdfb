// The LDAP server list: its registry store and the list dialog (template 1005) with its server
// page (1006) and search page (1007).
#include "ldapservers.h"

#include <memory>
#include <vector>

#include "dialogs.h"
#include "instance.h"
#include "plat/codepage.h"
#include "win/commctrl.h"
#include "win/htmlhelp.h"
#include "win/winreg.h"
#include "win/winresource.h"
#include "win/winuser.h"
#include "xmlvalue/xmlvalue.h"

namespace abmanager {

namespace {

// The count has a key of its own beside the server keys LDAPServer1, LDAPServer2 and so on.
const std::string kLdapKey = std::string(kSettingsKeyA) + "\\LDAP";
const std::string kCountKey = kLdapKey + "\\LDAPServerCount";
constexpr const char* kCountValue = "No of Servers";

std::string ServerKey(std::uint32_t k) { return kLdapKey + "\\LDAPServer" + std::to_string(k); }

}  // namespace

// With `create`, a missing count is stored as 0 and counts as success; without it, a missing count
// is a failure. `*count` is left untouched when the key can't be opened.
bool ReadServerCount(std::uint32_t* count, bool create) {
  Key key;
  if (!(create ? key.Create(kCountKey) : key.Open(kCountKey))) return false;
  if (auto n = QueryDword(key.h, kCountValue)) {
    *count = *n;
    return true;
  }
  *count = 0;
  return create && SetDword(key.h, kCountValue, 0);
}

bool WriteServerCount(std::uint32_t count) {
  Key key;
  return key.Create(kCountKey) && SetDword(key.h, kCountValue, count);
}

// `name` changes only on success.
bool ReadServerName(std::uint32_t k, std::string* name) {
  Key key;
  if (!key.Open(ServerKey(k))) return false;
  auto v = QueryText(key.h, "LDAP Server");
  if (!v) return false;
  *name = *v;
  return true;
}

// Needs all eleven values. The first missing one gives false with `s` perhaps filled in part, so
// callers must not use it then.
bool ReadServer(std::uint32_t k, LdapServer* s) {
  Key key;
  if (!key.Open(ServerKey(k))) return false;
  struct TextValue {
    const char* name;
    std::string* out;
  } const texts[] = {{"LDAP Server", &s->name},
                     {"Account", &s->account},
                     {"Search Base", &s->base},
                     {"Port Number", &s->port},
                     {"Character Set", &s->charset}};
  for (const TextValue& t : texts) {
    auto v = QueryText(key.h, t.name);
    if (!v) return false;
    *t.out = *v;
  }
  struct NumberValue {
    const char* name;
    std::uint32_t* out;
  } const numbers[] = {{"Server Logon", &s->logon},
                       {"Secure Password", &s->secure},
                       {"SSL", &s->ssl},
                       {"Search Timeout", &s->timeout},
                       {"Matches Return", &s->matches}};
  for (const NumberValue& n : numbers) {
    auto v = QueryDword(key.h, n.name);
    if (!v) return false;
    *n.out = *v;
  }
  return ReadPasswordValue(key.h, "Password", &s->password);
}

// Writes the same eleven values, the account and password even without a logon, since ReadServer
// fails on a missing one. The chain stops at the first failure and leaves what it has written.
bool WriteServer(std::uint32_t k, const LdapServer& s) {
  Key key;
  return key.Create(ServerKey(k)) && SetText(key.h, "LDAP Server", s.name) && SetText(key.h, "Account", s.account) &&
         WritePasswordValue(key.h, "Password", s.password.text) && SetText(key.h, "Search Base", s.base) &&
         SetDword(key.h, "Server Logon", s.logon) && SetDword(key.h, "Secure Password", s.secure) &&
         SetDword(key.h, "SSL", s.ssl) && SetDword(key.h, "Search Timeout", s.timeout) &&
         SetDword(key.h, "Matches Return", s.matches) && SetText(key.h, "Port Number", s.port) &&
         SetText(key.h, "Character Set", s.charset);
}

bool DeleteServerKey(std::uint32_t k) {
  const std::string name = "LDAPServer" + std::to_string(k);
  Key parent;
  if (!parent.Open(kLdapKey)) return false;
  HKEY probe = nullptr;
  // A missing key gives false, just like a failed deletion. The probe is closed again before the
  // key is deleted.
  if (RegOpenKeyExA(parent.h, name.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) return false;
  RegCloseKey(probe);
  return RegDeleteKeyA(parent.h, name.c_str()) == ERROR_SUCCESS;
}

// Expects key `k` to be deleted already and `count` to include it, so `count` is at least 1. With
// k = 2 and count = 4 the stored count becomes 3, server 3 moves to 2 and 4 to 3. When `k` equals
// `count`, nothing moves.
bool ShiftServersDown(std::uint32_t k, std::uint32_t count) {
  if (!WriteServerCount(count - 1)) return false;
  for (std::uint32_t i = k + 1; i <= count; ++i) {
    LdapServer s;
    // Going upwards keeps key i - 1 free, as it was deleted before the call or in the previous
    // round. Writing comes before deleting, so a failed write leaves server i under its old key.
    if (!ReadServer(i, &s) || !WriteServer(i - 1, s) || !DeleteServerKey(i)) return false;
  }
  return true;
}

}  // namespace abmanager
