// The export of "ldapquery": GetLDAPData with its eleven arguments.
#include <string.h>

#include <cstdint>
#include <new>
#include <string>

#include "ldapquery/query.h"
#include "win/windef.h"

// Turns the C arguments into a Query, runs the search and returns its entry count or negative
// result. A null text counts as empty, and a flag byte counts as set when it is exactly 1, so 2
// means off.
PLAT_EXPORT std::int32_t GetLDAPData(const char* server, const char* user, const char* password, const char* base,
                                     const char* filter, std::int32_t port, std::uint8_t ssl, std::int32_t time_value,
                                     std::int32_t size_limit, std::uint8_t negotiate, const char* charset) {
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  ldapquery::Query q;
  q.server = text(server);
  q.user = text(user);
  q.password = text(password);
  q.base = text(base);
  q.filter = text(filter);
  q.port = port;
  q.ssl = ssl == 1;
  q.time_value = time_value;
  q.size_limit = size_limit;
  q.negotiate = negotiate == 1;
  q.charset = text(charset);
  int result;
  try {
    result = ldapquery::GetLdapData(q);
  } catch (const std::bad_alloc&) {
    // Running out of memory during the search is answered as a failed search, so the caller gets a
    // number instead of an exception.
    result = ldapquery::kSearchFailed;
  }
  // The copy of the password goes with the query.
  explicit_bzero(q.password.data(), q.password.size());
  return result;
}
