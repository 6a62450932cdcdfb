// The directory servers of the LDAP server list, as the current user's registry keeps them:
// "LDAP\LDAPServerCount" with "No of Servers", and "LDAP\LDAPServer<k>" for k = 1 to n with
// eleven values each, the password protected for the user.
#pragma once

#include <cstdint>
#include <string>

#include "secret.h"

namespace abmanager {

inline constexpr std::uint32_t kMaxServers = 16;

struct LdapServer {
  std::string name, account, base, port = "389", charset;
  Secret password;
  std::uint32_t logon = 0, secure = 0, ssl = 0, timeout = 1, matches = 100;
};

// "No of Servers"; `create` makes the key and writes 0 when the value is missing.
bool ReadServerCount(std::uint32_t* count, bool create);
bool WriteServerCount(std::uint32_t count);
// Server k's name alone, or all eleven values (false when the key or any value is missing,
// or the password does not unprotect).
bool ReadServerName(std::uint32_t k, std::string* name);
bool ReadServer(std::uint32_t k, LdapServer* server);
// Writes all eleven values under server key k (created when missing).
bool WriteServer(std::uint32_t k, const LdapServer& server);
bool DeleteServerKey(std::uint32_t k);
// After server k of `count` was deleted: "No of Servers" becomes count - 1 and the servers
// above k move down by one. False at the first failure.
bool ShiftServersDown(std::uint32_t k, std::uint32_t count);

}  // namespace abmanager
