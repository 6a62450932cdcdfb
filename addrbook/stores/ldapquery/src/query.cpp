/*
 * Runs one directory search from logon to finished result file, holding a mutex so that concurrent
 * calls take turns and share the two log flags in order. GetLdapData binds, searches, and picks
 * the conversion kind by comparing the caller's character set with texts of the language library.
 * Collect then copies the entries into Records in memory, the connection is closed, and
 * WriteResultFile turns the Records into INI sections. The steps return 0 or a negative result
 * that ends the query at once, and Connection's destructor releases whatever the directory client
 * still holds.
 */
#include "ldapquery/query.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "codepage/convert.h"
#include "codepage/mbcs.h"
#include "ldapquery/result_file.h"
#include "plat/filestream.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/inifile.h"
#include "win/libloaderapi.h"
#include "win/processenv.h"
#include "win/synchapi.h"
#include "win/sysinfoapi.h"
#include "win/winerror.h"
#include "win/winldap.h"
#include "win/winnls.h"
#include "win/winreg.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace ldapquery {
namespace {

constexpr const char16_t* kSettingsKey = u"SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";
constexpr const char16_t* kCaption = u"Korvath Norv AddressBook";
constexpr std::size_t kValueChars = 255;

// Process-wide while the library is loaded.
std::mutex g_query_mu;  // one query at a time
// Guarded by g_query_mu, like the flag below, and read from the registry again at the start of a
// query.
bool g_log_on = false;
// Set by the first failed open of the log; from then on StartLog and Log return at once until
// ResetProcessState clears it.
bool g_log_unavailable = false;

// One hit. Widths are bytes of the stored text.
struct Record {
  std::string first, last, company, department, fax1, fax2, mail, prefix, suffix, display;
};

// Only kFax is tested in the code, by Collect; the other kinds are stored through the rule's
// member pointer.
enum class Field { kFirst, kLast, kCompany, kDepartment, kFax, kMail, kPrefix, kSuffix, kDisplay };

// `width` limits the converted value in bytes and `member` says where it goes. The fax rule has a
// null member because its values go to fax1 and fax2, so Collect must branch on the field before
// using the pointer.
struct AttributeRule {
  const char* name;
  Field field;
  std::size_t width;
  std::string Record::*member;
};
// Several names may feed one member: "o", "company" and "companyname" all write Record::company,
// so an entry carrying more than one keeps whichever the server lists last.
const AttributeRule kAttributes[] = {
    {"givenName", Field::kFirst, 32, &Record::first},
    {"sn", Field::kLast, 32, &Record::last},
    {"o", Field::kCompany, 64, &Record::company},
    {"company", Field::kCompany, 64, &Record::company},
    {"companyname", Field::kCompany, 64, &Record::company},
    {"ou", Field::kDepartment, 64, &Record::department},
    {"department", Field::kDepartment, 64, &Record::department},
    {"facsimileTelephoneNumber", Field::kFax, 128, nullptr},
    {"mail", Field::kMail, 256, &Record::mail},
    {"personaltitle", Field::kPrefix, 5, &Record::prefix},
    {"generationqualifier", Field::kSuffix, 5, &Record::suffix},
    {"cn", Field::kDisplay, 80, &Record::display},
};

// Attribute names in LDAP ignore case, so "GIVENNAME" finds the givenName rule. The comparison
// uses the fixed code page 1252, independent of the machine's own. Null means the attribute is
// skipped and its values are not fetched.
const AttributeRule* RuleOf(const char* attribute) {
  for (const AttributeRule& r : kAttributes)
    if (codepage::EqualsNoCase(1252, r.name, attribute)) return &r;
  return nullptr;
}

// A text of the ANSI code page `acp` (the machine's, looked up once for the whole result file).
std::u16string Wide(UINT acp, std::string_view ansi) {
  // MultiByteToWideChar reports a length of 0 as an error, so an empty text is answered before the
  // call.
  if (ansi.empty()) return {};
  // One character a byte is room enough for nearly every text: converted in one call, and
  // measured first only when that does not fit.
  std::u16string w(ansi.size(), u'\0');
  // In code page 932 two double-byte characters are 4 bytes but 2 UTF-16 units: the call returns 2
  // and the string shrinks from 4 to 2.
  int n = MultiByteToWideChar(acp, 0, ansi.data(), static_cast<int>(ansi.size()), w.data(), static_cast<int>(w.size()));
  if (n > 0) {
    w.resize(static_cast<std::size_t>(n));
    return w;
  }
  n = MultiByteToWideChar(acp, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  w.assign(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) MultiByteToWideChar(acp, 0, ansi.data(), static_cast<int>(ansi.size()), w.data(), n);
  return w;
}

// Empty when the profile folder cannot be told, which callers must test before building a path.
// ExpandEnvironmentStringsW leaves an unset variable as written, so a remaining '%' means failure,
// and a count above MAX_PATH means the buffer was too small.
std::u16string DataFolder() {
  char16_t profile[MAX_PATH] = {};
  DWORD n = ExpandEnvironmentStringsW(u"%USERPROFILE%", profile, MAX_PATH);
  if (n == 0 || n > MAX_PATH || std::u16string_view(profile).find(u'%') != std::u16string_view::npos) return {};
  return profile;
}

// ---- the log ----

void ReadLogSwitch() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD type = 0, value = 0, size = sizeof value;
  // A missing value, or one of another type or size, leaves g_log_on as it was; only a proper
  // DWORD changes it, and only 1 turns logging on.
  if (RegQueryValueExW(key, u"EnableLog", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value)
    g_log_on = value == 1;
  RegCloseKey(key);
}

std::u16string LogPath() {
  std::u16string profile = DataFolder();
  return profile.empty() ? profile : profile + u"\\abviewer\\ABVLDAPLog.dat";
}

// CREATE_ALWAYS empties the log, so it holds the latest query alone. This must run before the
// first Log call, which appends.
void StartLog() {
  if (!g_log_on || g_log_unavailable) return;
  plat::FileStream f;
  if (!f.Open(LogPath(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS)) g_log_unavailable = true;
}

// Opens the file anew for one line. FILE_APPEND_DATA puts the line at the end, and the sharing
// flags let other programs keep the log open meanwhile.
void Log(const char* operation, std::uint32_t result) {
  if (!g_log_on || g_log_unavailable) return;
  plat::FileStream f;
  if (!f.Open(LogPath(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS)) {
    g_log_unavailable = true;
    return;
  }
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char line[256];
  int n = std::snprintf(line, sizeof line, "%u-%u-%u \t%u:%u:%u \t%s \t \t%s \tError Code:0x%x \r\n", t.wDay, t.wMonth,
                        t.wYear, t.wHour, t.wMinute, t.wSecond, operation, ResultName(result), result);
  // snprintf returns the length the whole line would have: for 300 only the 255 characters that
  // fitted are written.
  if (n > 0) f.Write(line, static_cast<std::size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
}

// ---- the language library ----

struct Language {
  // Must be tested before Text is called: with a null module LoadStringA would look in the running
  // program's own resources.
  HMODULE module = nullptr;
  // Loaded as a data file, the library gives its resources without running any of its code.
  Language() { module = LoadLibraryExW(u"ablang.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE); }
  ~Language() {
    if (module) FreeLibrary(module);
  }
  // A copy would free the same module a second time.
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;
  // Text `id` with trailing blanks removed; a missing one is reported and counts as empty.
  std::string Text(UINT id) const {
    char buffer[256] = {};
    int n = LoadStringA(module, id, buffer, sizeof buffer);
    if (n <= 0) {
      MessageBoxW(nullptr, u"Failed to load the string from the Language Dll", kCaption, MB_OK | MB_ICONERROR);
      return {};
    }
    std::string s(buffer, static_cast<std::size_t>(n));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
  }
};


// ---- the connection ----

struct Connection {
  LDAP* ld = nullptr;
  LDAPMessage* result = nullptr;
  ~Connection() { Close(); }
  // Runs before the result file is written and again from the destructor; the pointers are nulled
  // so that the second run does nothing. The message goes first, then the connection it came from.
  void Close() {
    if (result) {
      ldap_msgfree(result);
      result = nullptr;
    }
    if (ld) {
      Log("ldap_unbind", ldap_unbind(ld));
      ld = nullptr;
    }
  }
};

// The connection is made by the first bind: a server that cannot be reached (nothing answers,
// or the secure connection's server is not trusted) is a failed connection, not a refused logon.
bool IsConnectFailure(ULONG rc) { return rc == LDAP_SERVER_DOWN || rc == LDAP_CONNECT_ERROR; }

// For example 81 (server down) becomes kInitFailed, while 49 (invalid credentials) becomes
// kBindFailed.
int BindResult(ULONG rc) {
  if (rc == LDAP_SUCCESS) return 0;
  return IsConnectFailure(rc) ? kInitFailed : kBindFailed;
}

// Stores the handle in `c` as soon as it exists, so an early return leaves the unbind to
// Connection's destructor. The SSL branch is a sequence of its own and returns before the options
// and the second logon attempt further down.
int ConnectAndBind(const Query& q, Connection* c) {
  char* server = const_cast<char*>(q.server.c_str());
  char* user = const_cast<char*>(q.user.c_str());
  char* password = const_cast<char*>(q.password.c_str());
  ULONG port = static_cast<ULONG>(q.port);
  if (q.ssl) {
    c->ld = ldap_sslinit(server, port, 1);
    Log("ldap_sslinit", LdapGetLastError());
    if (!c->ld) return kInitFailed;
    // This option's value is itself the pointer LDAP_OPT_ON or LDAP_OPT_OFF, hence the pointer
    // comparison below.
    void* ssl = LDAP_OPT_OFF;
    ULONG rc = ldap_get_option(c->ld, LDAP_OPT_SSL, &ssl);
    Log("ldap_get_option", rc);
    if (rc != LDAP_SUCCESS) return kInitFailed;
    if (ssl != LDAP_OPT_ON) {
      void* on = LDAP_OPT_ON;
      rc = ldap_set_option(c->ld, LDAP_OPT_SSL, &on);
      Log("ldap_set_option", rc);
      if (rc != LDAP_SUCCESS) return kInitFailed;
    }
    if (q.negotiate) {
      // Null credentials with negotiation mean the logged-on Windows user; the query's user and
      // password are not used here.
      rc = ldap_bind_s(c->ld, nullptr, nullptr, LDAP_AUTH_NEGOTIATE);
      Log("ldap_bind_s", rc);
    } else {
      rc = ldap_simple_bind_s(c->ld, user, password);
      Log("ldap_simple_bind_s", rc);
    }
    return BindResult(rc);
  }

  c->ld = ldap_init(server, port);
  Log("ldap_init", LdapGetLastError());
  if (!c->ld) return kInitFailed;
  // A failed option is only logged.
  if (ldap_set_option(c->ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_SUCCESS)
    Log("ldap_set_option LDAP_OPT_REFERRALS", 1);
  // Set before the bind, because the bind request itself carries the protocol version.
  ULONG version = LDAP_VERSION3;
  if (ldap_set_option(c->ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS)
    Log("ldap_set_option LDAP_OPT_PROTOCOL_VERSION", 1);
  ULONG time_limit = static_cast<ULONG>(q.time_value);
  if (ldap_set_option(c->ld, LDAP_OPT_TIMELIMIT, &time_limit) != LDAP_SUCCESS)
    Log("ldap_set_option LDAP_OPT_TIMELIMIT", 1);
  ULONG rc;
  if (q.negotiate) {
    rc = ldap_bind_s(c->ld, nullptr, nullptr, LDAP_AUTH_NEGOTIATE);
    Log("ldap_bind_s", rc);
    return BindResult(rc);
  }
  rc = ldap_simple_bind_s(c->ld, user, password);
  Log("ldap_simple_bind_s", rc);
  // Only refused credentials lead to the second attempt; success, an unreachable server or another
  // error is answered at once.
  if (rc != LDAP_INVALID_CREDENTIALS) return BindResult(rc);
  // Refused credentials: the same user name and password once more by negotiation, which the
  // layer does only with a mechanism that never sends the password.
  SEC_WINNT_AUTH_IDENTITY_A identity{};
  // The identity points into the query's strings, which outlive the synchronous bind. An empty
  // text leaves its pointer null and its length 0.
  if (!q.user.empty()) {
    identity.User = reinterpret_cast<unsigned char*>(user);
    identity.UserLength = static_cast<ULONG>(q.user.size());
  }
  if (!q.password.empty()) {
    identity.Password = reinterpret_cast<unsigned char*>(password);
    identity.PasswordLength = static_cast<ULONG>(q.password.size());
  }
  identity.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
  rc = ldap_bind_s(c->ld, nullptr, reinterpret_cast<char*>(&identity), LDAP_AUTH_NEGOTIATE);
  Log("ldap_bind_s", rc);
  return BindResult(rc);
}

// Besides success, these results can come with entries already received: a search that hit the
// size limit (4) still goes on to Collect with what it found.
bool SearchResultUsable(ULONG rc) {
  return rc == LDAP_SUCCESS || rc == LDAP_TIMELIMIT_EXCEEDED || rc == LDAP_SIZELIMIT_EXCEEDED ||
         rc == LDAP_PARTIAL_RESULTS || rc == LDAP_REFERRAL || rc == LDAP_TIMEOUT;
}

// The comparison is exact, case included, and the first match wins, so later texts are not loaded.
// With no match the answer is 0, for which ConvertValue gives empty values.
int CharsetKind(const Language& language, const std::string& name) {
  const struct {
    UINT text;
    int kind;
  } kinds[] = {{371, codepage::kUtf8},         {372, codepage::kShiftJis}, {373, codepage::kEucJp},
               {376, codepage::kNoConversion}, {438, codepage::kGb2312},   {460, codepage::kBig5},
               {462, codepage::kKorean}};
  for (const auto& k : kinds)
    if (language.Text(k.text) == name) return k.kind;
  return 0;
}

// The value cut to 255 characters, converted into the ANSI code page and cut to `width`
// bytes without splitting a double-byte character; false when the conversion fails. A
// character set that matched no text gives an empty value.
bool ConvertValue(const char* value, int kind, unsigned acp, std::size_t width, std::string* out) {
  // Cleared first, so that neither a failed conversion nor kind 0 leaves an earlier value behind.
  out->clear();
  if (kind == 0) return true;
  std::string source(value, strnlen(value, kValueChars));
  char converted[codepage::kCharsetBufferSize] = {};
  // The cut to `width` comes after the conversion because it counts ANSI bytes: with width 5,
  // three double-byte characters make 6 bytes and the first two, 4 bytes, are kept.
  if (!codepage::ConvertCharset(kind, source.c_str(), converted, acp)) return false;
  *out = std::string(codepage::CutToBytes(acp, converted, width));
  return true;
}

// Collects the entries of the search result into `records`; 0 or -405.
int Collect(const Query& q, Connection* c, int kind, const BeforeEntry& before_entry, std::vector<Record>* records) {
  unsigned acp = codepage::AnsiCodePage();
  // Null when no such event exists; the collection then simply cannot be stopped early.
  HANDLE stop = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"LDAPFindStopEvent");
  struct CloseOnExit {
    HANDLE h;
    ~CloseOnExit() {
      if (h) CloseHandle(h);
    }
  } close_stop{stop};

  LDAPMessage* entry = ldap_first_entry(c->ld, c->result);
  Log("ldap_first_entry", LdapGetLastError());
  int count = 0;
  while (entry) {
    if (before_entry) before_entry(count + 1);
    // A wait of 0 only polls. The test precedes emplace_back, so a stop adds no empty record and
    // the entries collected so far are still written.
    if (stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) break;
    if (count > 0) records->emplace_back();  // the first node is made before the search
    Record& r = records->back();
    BerElement* ber = nullptr;
    for (char* attr = ldap_first_attribute(c->ld, entry, &ber); attr; attr = ldap_next_attribute(c->ld, entry, ber)) {
      const AttributeRule* rule = RuleOf(attr);
      char** values = rule ? ldap_get_values(c->ld, entry, attr) : nullptr;
      bool ok = true;
      if (values) {
        // This branch must catch the fax rule, whose member pointer is null and may not be used
        // below.
        if (rule->field == Field::kFax) {
          // Copied as given: the first value and, when there is one, the second.
          r.fax1.assign(values[0] ? values[0] : "", values[0] ? strnlen(values[0], 128) : 0);
          r.fax2.assign(values[0] && values[1] ? values[1] : "", values[0] && values[1] ? strnlen(values[1], 128) : 0);
        } else {
          // Each value overwrites the one before, so the last of several stays; the first failed
          // conversion ends the loop.
          for (char** v = values; *v && ok; ++v) ok = ConvertValue(*v, kind, acp, rule->width, &(r.*rule->member));
        }
        Log("ldap_value_free", ldap_value_free(values));
      }
      ldap_memfree(attr);
      // One value that cannot be converted fails the whole query, and no result file is written.
      // The attribute name is already freed here, the element is freed by hand, and the entry
      // belongs to c->result.
      if (!ok) {
        ber_free(ber, 0);
        return kSearchFailed;
      }
    }
    if (ber) ber_free(ber, 0);
    ++count;
    // With a limit of 3 the third entry makes count 3 and the loop ends without asking for a
    // fourth.
    if (count >= q.size_limit) break;
    entry = ldap_next_entry(c->ld, entry);
    Log("ldap_next_entry", LdapGetLastError());
  }
  // Removes the record made before the search, so that the caller's count is 0 and no section is
  // written.
  if (count == 0) records->clear();
  return 0;
}

// A value as the settings file can hold it: each line break a blank.
std::u16string SettingsValue(UINT acp, std::string_view ansi) {
  // A line break would end the value in an INI file and turn the rest into a line of its own;
  // "A\r\nB" is stored as A, two blanks, B.
  std::u16string value = Wide(acp, ansi);
  for (char16_t& c : value)
    if (c == u'\r' || c == u'\n') c = u' ';
  return value;
}

// Writes the sections into a new file beside the result file, flushes it and moves it over
// the result file: a reader finds the earlier file or the whole new one, never a part.
int WriteResultFile(const Query& q, const std::vector<Record>& records) {
  Language language;
  if (!language.module) return kLanguageMissing;
  std::string name = ResultFileName(q.server);
  std::u16string folder = DataFolder();
  if (folder.empty()) return kResultFileFailed;
  const UINT acp = GetACP();
  const std::u16string path = folder + u"\\" + Wide(acp, name);
  plat::ReplacingFile file(path);
  if (!file.Ok()) return kResultFileFailed;
  const char16_t* temporary = file.Temporary().c_str();
  std::string format = language.Text(243);
  // Text numbers of the key names, paired by position with `values` below, so both arrays must
  // change together: text 3 names the first name, text 2 the prefix. Texts 12 and 1 pair with null
  // and are written empty.
  const UINT keys[] = {3, 4, 7, 8, 9, 10, 11, 12, 2, 5, 6, 1};
  std::u16string key_names[12];
  // Looked up once before the loop, so a missing text is reported once and not again for every
  // record.
  for (int i = 0; i < 12; ++i) key_names[i] = Wide(acp, language.Text(keys[i]));
  int n = 0;
  for (const Record& r : records) {
    std::u16string section = Wide(acp, ldapquery::NumberedText(format, ++n));
    const std::string* values[] = {&r.first, &r.last, &r.company, &r.department, &r.fax1,    &r.fax2,
                                   &r.mail,  nullptr, &r.prefix,  &r.suffix,     &r.display, nullptr};
    for (int i = 0; i < 12; ++i) {
      // An empty string, not null: WritePrivateProfileStringW deletes the key when its value is
      // null.
      std::u16string value = values[i] ? SettingsValue(acp, *values[i]) : std::u16string();
      if (!WritePrivateProfileStringW(section.c_str(), key_names[i].c_str(), value.c_str(), temporary))
        return kResultFileFailed;
    }
  }
  return file.Commit() ? 0 : kResultFileFailed;
}

}  // namespace

// Codes without a case, such as the 1 logged for a failed option, give "LDAP_ERROR"; the log line
// still shows the number.
const char* ResultName(std::uint32_t result) {
  switch (result) {
    case 0: return "LDAP_SUCCESS";
    case 3: return "LDAP_TIMELIMIT_EXCEEDED";
    case 4: return "LDAP_SIZELIMIT_EXCEEDED";
    case 7: return "LDAP_AUTH_METHOD_NOT_SUPPORTED";
    case 9: return "LDAP_PARTIAL_RESULTS";
    case 16: return "LDAP_NO_SUCH_ATTRIBUTE";
    case 20: return "LDAP_ATTRIBUTE_OR_VALUE_EXISTS";
    case 21: return "LDAP_INVALID_SYNTAX";
    case 48: return "LDAP_INAPPROPRIATE_AUTH";
    case 49: return "LDAP_INVALID_CREDENTIALS";
    case 50: return "LDAP_INSUFFICIENT_RIGHTS";
    case 51: return "LDAP_BUSY";
    case 52: return "LDAP_UNAVAILABLE";
    case 65: return "LDAP_OBJECT_CLASS_VIOLATION";
    case 81: return "LDAP_SERVER_DOWN";
    case 83: return "LDAP_ENCODING_ERROR";
    case 84: return "LDAP_DECODING_ERROR";
    case 85: return "LDAP_TIMEOUT";
    case 86: return "LDAP_AUTH_UNKNOWN";
    case 87: return "LDAP_FILTER_ERROR";
    case 89: return "LDAP_PARAM_ERROR";
    case 91: return "LDAP_CONNECT_ERROR";
    case 92:
    case 94: return "LDAP_NOT_SUPPORTED";
    case 93: return "LDAP_CONTROL_NOT_FOUND";
    default: return "LDAP_ERROR";
  }
}

void ResetProcessState() {
  std::lock_guard<std::mutex> lock(g_query_mu);
  g_log_on = false;
  g_log_unavailable = false;
}

// `before_entry` runs while g_query_mu is held, so it must not call GetLdapData or
// ResetProcessState, which lock the same mutex.
int GetLdapData(const Query& q, const BeforeEntry& before_entry) {
  std::lock_guard<std::mutex> lock(g_query_mu);
  ReadLogSwitch();
  StartLog();
  // Declared after the lock and so destroyed before it is released: the unbind and its log line
  // still belong to this query.
  Connection c;
  if (int rc = ConnectAndBind(q, &c); rc != 0) return rc;

  std::vector<Record> records;
  try {
    records.emplace_back();
  } catch (const std::bad_alloc&) {
    return kSearchFailed;
  }
  char* attrs[] = {nullptr};  // all attributes
  // A time_value of 2 waits 120 seconds.
  l_timeval timeout{static_cast<LONG>(q.time_value) * 60, 0};
  ULONG rc = ldap_search_ext_s(c.ld, const_cast<char*>(q.base.c_str()), LDAP_SCOPE_SUBTREE,
                               const_cast<char*>(q.filter.c_str()), attrs, 0, nullptr, nullptr, &timeout,
                               static_cast<ULONG>(q.size_limit > 0 ? q.size_limit : 0), &c.result);
  Log("ldap_search_st", rc);
  if (!SearchResultUsable(rc)) return kSearchFailed;

  int kind = 0;
  {
    // The block frees the library again before the entries are collected; WriteResultFile loads it
    // anew.
    Language language;
    if (!language.module) return kLanguageMissing;
    kind = CharsetKind(language, q.charset);
  }
  try {
    if (int r = Collect(q, &c, kind, before_entry, &records); r != 0) return r;
  } catch (const std::bad_alloc&) {
    return kSearchFailed;
  }
  // The records hold copies of the values, so the connection need not stay open while the file is
  // written.
  c.Close();
  int written = WriteResultFile(q, records);
  if (written != 0) return written;
  return static_cast<int>(records.size());
}

}  // namespace ldapquery
