// One search of an LDAP directory for the find dialog: connect, bind, search the subtree
// under a base, convert the values into the machine's ANSI code page and write the hits into
// the result file "ldap_<server>.dat" in the user's profile folder (an INI file, one section
// per hit). The export GetLDAPData of "ldapquery" calls GetLdapData.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ldapquery/result_file.h"

namespace ldapquery {

inline constexpr int kInitFailed = -401;
inline constexpr int kBindFailed = -402;
inline constexpr int kResultFileFailed = -404;
inline constexpr int kSearchFailed = -405;
inline constexpr int kLanguageMissing = -406;

struct Query {
  std::string server;
  std::string user;
  std::string password;
  std::string base;
  std::string filter;
  std::int32_t port = 389;
  bool ssl = false;
  std::int32_t time_value = 0;  // the connection's time limit; the search waits time_value x 60 s
  std::int32_t size_limit = 0;  // the collection stops once this many entries were collected
  bool negotiate = false;
  std::string charset;  // compared with the language texts of the directory character sets
};

// Called with the entry number (1, 2, ...) before the stop event is tested for that entry.
using BeforeEntry = std::function<void(int)>;

// The number of entries written, or one of the results above.
int GetLdapData(const Query& query, const BeforeEntry& before_entry = {});

// The name the log gives a result ("LDAP_SUCCESS", ..., "LDAP_ERROR").
const char* ResultName(std::uint32_t result);

// Forgets the logging switch and the unavailable-log mark, as a fresh load does.
void ResetProcessState();

}  // namespace ldapquery
