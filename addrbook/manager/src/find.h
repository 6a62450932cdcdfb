// The find dialog's directory search: the filter built from what was typed or the condition
// lines, the job read from the chosen server's settings, and the query's result file read back
// into hit rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abmanager/frame.h"
#include "secret.h"

namespace abmanager {

// How a value is matched: 0 contains, 1 begins with, 2 ends with, 3 is.
enum class MatchKind : std::int32_t { kContains = 0, kBeginsWith = 1, kEndsWith = 2, kIs = 3 };

// One condition line of the condition page: the field's label text number, the value and kind.
struct Condition {
  UINT label;
  std::string value;
  MatchKind kind;
};

// The filter field's size: a filter must be shorter.
inline constexpr std::size_t kFilterBytes = 7000;

// "\", "*", "(" and ")" as "\5c", "\2a", "\28", "\29".
std::string EscapeFilterValue(std::string_view value);
// "(attr=value)" with the wildcards of the kind around the value, which is converted from the
// ANSI code page into UTF-8 and then escaped.
std::string FilterTerm(std::string_view attribute, std::string_view value, MatchKind kind);
// The name page's filter: one "contains" term per given field (cn, facsimileTelephoneNumber,
// mail), two or three joined by "&". nullopt when it would not fit the filter field.
std::optional<std::string> NamePageFilter(const std::string& name, const std::string& fax, const std::string& mail);
// The condition page's filter: one "&" over a part per line. nullopt when it does not fit or a
// line names no known field.
std::optional<std::string> ConditionFilter(const std::vector<Condition>& lines);

// A directory search as the worker runs it.
struct LdapSearchJob {
  std::string server, account, base, charset;
  Secret password;
  std::int32_t port = 389, ssl = 0, timeout = 1, size_limit = 100, negotiate = 0;
  std::string filter;
};
// Reads server k's settings into the job (the password decrypted); false when the key or a
// value is missing or the password does not unprotect.
bool ReadSearchJob(std::uint32_t k, const std::string& server, LdapSearchJob* job);

// One row of the hit list.
struct FindHit {
  std::string group, display, fax, mail, reading, department, company, first, last, second_fax, notes, prefix, suffix,
      one_touch;
  std::int32_t contact_key = 0, group_key = 0;
};

// GetLDAPData of "ldapquery": server, account, password, base, filter, port, SSL, time-out,
// size limit, negotiate, character set.
using GetLdapDataFn = std::int32_t (*)(const char*, const char*, const char*, const char*, const char*, std::int32_t,
                                       std::uint8_t, std::int32_t, std::int32_t, std::uint8_t, const char*);
std::int32_t CallGetLdapData(GetLdapDataFn get, const LdapSearchJob& job);

// The query's result file for a server text, in the profile folder; empty when the profile
// cannot be expanded.
std::u16string ResultFilePath(const std::string& server);

// Reads entries of the result file: section text 243 with n, keys texts 1 to 12, each value cut
// to its field's width.
class ResultFileReader {
 public:
  ResultFileReader(Language& language, std::u16string path);
  // With the texts given: the section format (text 243) and the keys (texts 1 to 12 in order).
  ResultFileReader(std::string section_format, std::vector<std::u16string> keys, std::u16string path);
  void Read(std::int32_t n, FindHit* hit) const;

 private:
  std::u16string path_;
  std::string section_format_;
  std::vector<std::u16string> keys_;
};

}  // namespace abmanager
