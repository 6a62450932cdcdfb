/*
 * Turns search input into an LDAP filter and a job, and reads the query's answers back from an
 * INI-style result file. The name page and the condition page each have a builder, and both go
 * through FilterTerm for conversion and escaping and through Fits for the length limit.
 * ReadSearchJob fills a job from the server's settings but leaves the filter to the caller, and
 * CallGetLdapData then passes that job to the query function. ResultFileReader works apart from
 * these: given an entry number, it fills the text fields of one FindHit.
 */
#include "find.h"

#include <cstdio>

#include "import.h"
#include "ldapquery/result_file.h"
#include "ldapservers.h"
#include "plat/codepage.h"
#include "plat/unicode.h"
#include "win/inifile.h"
#include "win/winnls.h"

namespace abmanager {

// Works in one pass over the input, so the backslashes it adds are not escaped again: "a*(b"
// becomes "a\2a\28b".
std::string EscapeFilterValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\5c"; break;
      case '*': out += "\\2a"; break;
      case '(': out += "\\28"; break;
      case ')': out += "\\29"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FilterTerm(std::string_view attribute, std::string_view value, MatchKind kind) {
  // The wildcards are added outside the escaped value, so a star typed by the user stays a
  // literal. "Lee" gives (cn=*Lee*) for contains, (cn=Lee*) for begins with, (cn=*Lee) for ends
  // with and (cn=Lee) for is.
  const bool before = kind == MatchKind::kContains || kind == MatchKind::kEndsWith;
  const bool after = kind == MatchKind::kContains || kind == MatchKind::kBeginsWith;
  // The directory compares UTF-8; escaped after the conversion, so that a trail byte of a
  // double-byte character that looks like a backslash is never taken for one.
  const std::string utf8 = plat::ToUtf8(plat::FromAnsi(value));
  return "(" + std::string(attribute) + "=" + (before ? "*" : "") + EscapeFilterValue(utf8) + (after ? "*" : "") + ")";
}

namespace {

std::optional<std::string> Fits(std::string filter) {
  // 6999 bytes still fit, 7000 do not. The filter is refused whole, because a cut one would lose
  // its closing brackets.
  if (filter.size() >= kFilterBytes) return std::nullopt;
  return filter;
}

}  // namespace

std::optional<std::string> NamePageFilter(const std::string& name, const std::string& fax, const std::string& mail) {
  std::vector<std::string> terms;
  if (!name.empty()) terms.push_back(FilterTerm("cn", name, MatchKind::kContains));
  if (!fax.empty()) terms.push_back(FilterTerm("facsimileTelephoneNumber", fax, MatchKind::kContains));
  if (!mail.empty()) terms.push_back(FilterTerm("mail", mail, MatchKind::kContains));
  // Happens when the user gave only a reading, which has no term here.
  if (terms.empty()) return std::nullopt;
  // A single term stands alone; the "&" wrapper is used from two terms on, as in
  // (&(cn=*Lee*)(mail=*x*)).
  if (terms.size() == 1) return Fits(terms[0]);
  std::string filter = "(&";
  for (const std::string& t : terms) filter += t;
  return Fits(filter + ")");
}

// Unlike the name page, one line is wrapped too: (&(sn=Lee)). The caller refuses an empty list
// beforehand, as it would give a bare (&).
std::optional<std::string> ConditionFilter(const std::vector<Condition>& lines) {
  std::string filter = "(&";
  for (const Condition& c : lines) {
    // One value tried against several attributes, since directories differ in which one they fill:
    // "abc" as kIs under label 141 gives (|(ou=abc)(department=abc)).
    auto any = [&c](std::initializer_list<const char*> attributes) {
      std::string part = "(|";
      for (const char* a : attributes) part += FilterTerm(a, c.value, c.kind);
      return part + ")";
    };
    switch (c.label) {
      case 119: filter += FilterTerm("cn", c.value, c.kind); break;
      case 68: filter += FilterTerm("facsimileTelephoneNumber", c.value, c.kind); break;
      case 69: filter += FilterTerm("mail", c.value, c.kind); break;
      case 139: filter += FilterTerm("givenName", c.value, c.kind); break;
      case 140: filter += FilterTerm("sn", c.value, c.kind); break;
      case 130: filter += any({"o", "company", "companyname"}); break;
      case 141: filter += any({"ou", "department"}); break;
      // One unknown label refuses the whole filter; leaving the line out would widen the search
      // without telling the user. The reading field, text 239, ends here.
      default: return std::nullopt;
    }
  }
  return Fits(filter + ")");
}

bool ReadSearchJob(std::uint32_t k, const std::string& server, LdapSearchJob* job) {
  LdapServer s;
  // The job is not touched when the settings cannot be read.
  if (!ReadServer(k, &s)) return false;
  job->server = server;
  job->password.text = s.password.text.substr(0, 255);
  job->account = s.account;
  job->charset = s.charset;
  job->base = s.base;
  job->port = NumberOf(s.port);
  // Only a stored 1 switches the option on; other numbers become 0.
  job->ssl = s.ssl == 1 ? 1 : 0;
  job->negotiate = s.secure == 1 ? 1 : 0;
  job->timeout = static_cast<std::int32_t>(s.timeout);
  job->size_limit = static_cast<std::int32_t>(s.matches);
  return true;
}

std::int32_t CallGetLdapData(GetLdapDataFn get, const LdapSearchJob& job) {
  // The pointers belong to the job, which must stay unchanged until the call returns.
  return get(job.server.c_str(), job.account.c_str(), job.password.text.c_str(), job.base.c_str(), job.filter.c_str(),
             job.port, static_cast<std::uint8_t>(job.ssl), job.timeout, job.size_limit,
             static_cast<std::uint8_t>(job.negotiate), job.charset.c_str());
}

std::u16string ResultFilePath(const std::string& server) {
  const std::u16string profile = ProfileFolder();
  if (profile.empty()) return {};
  return profile + u"\\" + plat::FromAnsi(ldapquery::ResultFileName(server));
}

namespace {

// The keys, texts 1 to 12, and the widths of the fields they fill.
struct ResultKey {
  UINT text;
  std::string FindHit::*field;
  // In bytes, without the terminator; Read adds one for it.
  std::size_t width;
};
// Read pairs this table with keys_ by index, so a new row or another order must be matched by the
// keys given to the second constructor.
constexpr ResultKey kResultKeys[] = {
    {1, &FindHit::one_touch, 5},     {2, &FindHit::prefix, 5},      {3, &FindHit::first, 32},
    {4, &FindHit::last, 32},         {5, &FindHit::suffix, 5},      {6, &FindHit::display, 100},
    {7, &FindHit::company, 64},      {8, &FindHit::department, 64}, {9, &FindHit::fax, 128},
    {10, &FindHit::second_fax, 128}, {11, &FindHit::mail, 192},     {12, &FindHit::notes, 256}};

}  // namespace

ResultFileReader::ResultFileReader(Language& language, std::u16string path)
    : path_(std::move(path)), section_format_(language.Text(243)) {
  for (const ResultKey& k : kResultKeys) keys_.push_back(plat::FromAnsi(language.Text(k.text)));
}

ResultFileReader::ResultFileReader(std::string section_format, std::vector<std::u16string> keys, std::u16string path)
    : path_(std::move(path)), section_format_(std::move(section_format)), keys_(std::move(keys)) {
  // Read indexes keys_ without a check, so a short list is filled up with empty keys and a long
  // one is cut.
  keys_.resize(std::size(kResultKeys));
}

void ResultFileReader::Read(std::int32_t n, FindHit* hit) const {
  // One entry's texts in one ANSI code page, looked up once for them.
  const UINT acp = GetACP();
  const std::u16string s =
      plat::DecodeCodePage(acp, ldapquery::NumberedText(section_format_, n)).value_or(std::u16string());
  for (std::size_t i = 0; i < std::size(kResultKeys); ++i) {
    // Up to 255 characters are taken; a key that is missing gives the empty default.
    char16_t value[256] = {};
    GetPrivateProfileStringW(s.c_str(), keys_[i].c_str(), u"", value, 256, path_.c_str());
    // Has to hold the widest field with its terminator, 256 + 1 bytes for the notes.
    char field[260] = {};
    CopyField(field, kResultKeys[i].width + 1, plat::EncodeCodePage(acp, value).value_or(std::string()));
    // Only the fields of the table are set; group, reading and the two keys of the hit keep what
    // they had.
    hit->*(kResultKeys[i].field) = field;
  }
}

}  // namespace abmanager
