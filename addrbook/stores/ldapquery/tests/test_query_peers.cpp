// GetLdapData against a real slapd on the private loopback.
#include <gtest/gtest.h>

#include <mfpdevice/netlab.h>
#include <mfpldap/directory.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>
#include <mfptest/sweep.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ldapquery/query.h"
#include "plat/testing/machine.h"
#include "plat/trace.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/fileapi.h"
#include "win/winerror.h"
#include "win/winldap.h"
#include "win/winreg.h"

namespace {

using mfpldap::PersonLdif;

// Takes numbers because a \x escape in a literal would swallow the hex digits that follow it; the
// cast then stores values above 0x7F as single bytes.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// "日本語" in UTF-8, Shift_JIS and EUC-JP; "中文" in GB 2312 and Big5; "한국" in UHC.
const std::string kJapaneseUtf8 = Bytes({0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E});
const std::string kJapaneseSjis = Bytes({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA});
const std::string kJapaneseEuc = Bytes({0xC6, 0xFC, 0xCB, 0xDC, 0xB8, 0xEC});
const std::string kChineseGb = Bytes({0xD6, 0xD0, 0xCE, 0xC4});
const std::string kChineseBig5 = Bytes({0xA4, 0xA4, 0xA4, 0xE5});
const std::string kKoreanUhc = Bytes({0xC7, 0xD1, 0xB1, 0xB9});

// Builds the LDIF for the whole suite. The sn attribute puts the entries into groups that the
// filters select: 25 Size, 7 Charset, 2 Cut, 1 Long and 7 Break. Tests expect these counts, so a
// new entry in a group changes their results.
std::string People() {
  std::string l;
  // Three fax numbers stand against two fax keys in the result file, and the telephone number has
  // no key there at all.
  l += PersonLdif("Ann Golden", {{"givenName", "Ann"},
                                 {"sn", "Golden"},
                                 {"o", "Example Corp"},
                                 {"ou", "Sales"},
                                 {"facsimileTelephoneNumber", "+1 555 0101"},
                                 {"facsimileTelephoneNumber", "+1 555 0102"},
                                 {"facsimileTelephoneNumber", "+1 555 0103"},
                                 {"mail", "ann@example.test"},
                                 {"personalTitle", "Dr."},
                                 {"generationQualifier", "Jr."},
                                 {"telephoneNumber", "+1 555 0100"}});
  // The names run from "Size 01" to "Size 25"; cn + 5 skips "Size " and leaves the two digits as
  // the given name.
  for (int i = 1; i <= 25; ++i) {
    char cn[16];
    std::snprintf(cn, sizeof cn, "Size %02d", i);
    l += PersonLdif(cn, {{"sn", "Size"}, {"givenName", cn + 5}});
  }
  const std::pair<const char*, std::string> charsets[] = {
      {"Charset UTF8", kJapaneseUtf8},   {"Charset SJIS", kJapaneseSjis}, {"Charset EUC", kJapaneseEuc},
      {"Charset GB", kChineseGb},        {"Charset Big5", kChineseBig5},  {"Charset UHC", kKoreanUhc},
      {"Charset Latin", "M\xC3\xBCller"}};
  // The company is stored as "company" here, as "companyname" in the Cut entries and as "o"
  // elsewhere. The tests read all three back as Company Name.
  for (const auto& [cn, company] : charsets) l += PersonLdif(cn, {{"sn", "Charset"}, {"company", company}});
  // 40 double-byte characters (80 bytes) in Shift_JIS, and the same after one ASCII letter.
  std::string wide;
  // Each pair of bytes is one character, so 40 of them exceed the 64 bytes kept for a company
  // name.
  for (int i = 0; i < 40; ++i) wide += Bytes({0x82, 0xA0});
  l += PersonLdif("Cut Even", {{"sn", "Cut"}, {"companyname", wide}});
  l += PersonLdif("Cut Odd", {{"sn", "Cut"}, {"companyname", "a" + wide}});
  // Both values are longer than their widths of 80 and 32 bytes, so a missing cut would show.
  l += PersonLdif(std::string(100, 'L'), {{"sn", "Long"}, {"givenName", std::string(40, 'g')}});
  // Values that could break a line of the result file or look like something else in it.
  l += PersonLdif("Break CRLF", {{"sn", "Break"}, {"o", "line one\r\nline two"}, {"mail", "m@x"}});
  l += PersonLdif("Break LF", {{"sn", "Break"}, {"o", "a\nb"}, {"mail", "m@x"}});
  l += PersonLdif("Break CR", {{"sn", "Break"}, {"o", "a\rb"}, {"mail", "m@x"}});
  l += PersonLdif("Break Tab", {{"sn", "Break"}, {"o", "a\tb"}, {"mail", "m@x"}});
  l += PersonLdif("Break Separator", {{"sn", "Break"}, {"o", "A/*/B"}, {"mail", "m@x"}});
  l += PersonLdif("Break Latin", {{"sn", "Break"}, {"o", "M\xC3\xBCller"}, {"mail", "m@x"}});
  l += PersonLdif("Break Wide", {{"sn", "Break"}, {"o", kJapaneseUtf8}, {"mail", "m@x"}});
  return l;
}

// One directory server serves the whole suite, because its entries are only read; the process
// state, settings and folders are set up again for each test. Tests build a query with Q, run it
// and then look at the result file or the log through Read, Value and Sections.
class QueryTest : public mfptest::TestRoot {
 protected:
  static void SetUpTestSuite() {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    // The process id keeps parallel runs apart, and remove_all clears what an earlier process with
    // the same id may have left.
    dir_ = std::filesystem::temp_directory_path() / ("ldapquery-slapd-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    mfpldap::DirectoryOptions o;
    o.dir = dir_;
    o.people_ldif = People();
    directory_ = new mfpldap::Directory(o);
  }
  static void TearDownTestSuite() {
    // The directory object goes before the folder it was given to work in.
    delete directory_;
    directory_ = nullptr;
    std::filesystem::remove_all(dir_);
  }

  void SetUp() override {
    TestRoot::SetUp();
    // Whatever the query code keeps for the life of the process must not carry over from the test
    // before.
    ldapquery::ResetProcessState();
    plat::SetMachineSetting("ACP", u"1252");
    // The log file's folder has to exist, and the language library has to be installed, since a
    // query without it ends with kLanguageMissing.
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  }

  // An anonymous query with a limit above the number of entries in the directory, so the result is
  // the number of matches unless a test lowers the limit.
  static ldapquery::Query Q(const std::string& filter) {
    ldapquery::Query q;
    q.server = "127.0.0.1";
    q.base = mfpldap::kBase;
    q.filter = filter;
    q.port = 389;
    q.time_value = 1;
    q.size_limit = 100;
    q.charset = "UTF-8";
    return q;
  }

  std::filesystem::path ResultFile(const std::string& name = "ldap_127.0.0.1.dat") const {
    return Host("drive_c/Users/tester/" + name);
  }
  std::filesystem::path LogFile() const { return Host("drive_c/Users/tester/abviewer/ABVLDAPLog.dat"); }

  // Opened as binary so that the line ends can be compared byte for byte. A file that does not
  // open gives nullopt and an empty file gives an empty string, a difference that the tests for
  // failed and for empty queries rely on.
  static std::optional<std::string> Read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The value of `key` in section "Entry<n>" of the result file, as bytes.
  std::optional<std::string> Value(int n, const std::string& key, const std::string& file = "ldap_127.0.0.1.dat") {
    // Gives nullopt when the file, the section or the key is missing, but an empty string for a
    // key written without a value.
    auto text = Read(ResultFile(file));
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line, section = "[Entry" + std::to_string(n) + "]";
    bool inside = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Every header line sets the flag anew, so the search ends its section at the next header.
      // The whole line is compared, which keeps Entry1 apart from Entry10.
      if (!line.empty() && line[0] == '[') inside = line == section;
      else if (inside && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return std::nullopt;
  }
  // Counts the brackets that begin a line. The first one has no line break before it and is added
  // separately: two sections give one hit in the loop plus one. A missing file gives -1, an empty
  // one 0.
  int Sections(const std::string& file = "ldap_127.0.0.1.dat") {
    auto text = Read(ResultFile(file));
    if (!text) return -1;
    int n = 0;
    for (std::size_t p = text->find("\n["); p != std::string::npos; p = text->find("\n[", p + 1)) ++n;
    return n + (text->rfind("[", 0) == 0 ? 1 : 0);
  }
  static void SetEnableLog(DWORD value) {
    HKEY key = nullptr;
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, u"EnableLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }

  static std::filesystem::path dir_;
  static mfpldap::Directory* directory_;
};
std::filesystem::path QueryTest::dir_;
mfpldap::Directory* QueryTest::directory_ = nullptr;

TEST_F(QueryTest, ResultFileHoldsTheTwelveKeysInOrder) {
  EXPECT_EQ(1, ldapquery::GetLdapData(Q("(cn=Ann Golden)")));
  // All twelve keys are written even when the entry has nothing for them, as Notes and One Touch
  // ID show. The third fax number is dropped.
  const std::string expected =
      "[Entry1]\r\n"
      "First Name=Ann\r\n"
      "Last Name=Golden\r\n"
      "Company Name=Example Corp\r\n"
      "Department=Sales\r\n"
      "Fax Number 1=+1 555 0101\r\n"
      "Fax Number 2=+1 555 0102\r\n"
      "E-mail Address=ann@example.test\r\n"
      "Notes=\r\n"
      "Prefix=Dr.\r\n"
      "Suffix=Jr.\r\n"
      "Display Name=Ann Golden\r\n"
      "One Touch ID=\r\n";
  EXPECT_EQ(expected, Read(ResultFile()).value_or("<missing>"));
}

TEST_F(QueryTest, SizeLimitStopsTheCollection) {
  // A limit of 0 still gives one entry, the same as a limit of 1. With 100 the 25 matches run out
  // before the limit is reached.
  const struct { int limit, expected; } cases[] = {{0, 1}, {1, 1}, {10, 10}, {25, 25}, {100, 25}};
  for (const auto& c : cases) {
    auto q = Q("(sn=Size)");
    q.size_limit = c.limit;
    EXPECT_EQ(c.expected, ldapquery::GetLdapData(q)) << "limit " << c.limit;
    EXPECT_EQ(c.expected, Sections()) << "limit " << c.limit;
  }
}

TEST_F(QueryTest, StopEventEndsTheCollectionAfterTheThirdEntry) {
  // Auto-reset and not signalled at first. Only the name links the event with the query, since no
  // handle is passed.
  HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, u"LDAPFindStopEvent");
  ASSERT_NE(nullptr, stop);
  int result = ldapquery::GetLdapData(Q("(sn=Size)"), [&](int entry) {
    // The callback gets the number 4 before that entry is counted, so a signal set here leaves
    // three entries in the result and in the file.
    if (entry == 4) SetEvent(stop);
  });
  EXPECT_EQ(3, result);
  EXPECT_EQ(3, Sections());
  EXPECT_TRUE(Value(3, "Display Name").has_value());
  // The signal was consumed by the query (auto-reset).
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(stop, 0));
  CloseHandle(stop);
}

TEST_F(QueryTest, BindsAsTheUserGiven) {
  auto q = Q("(cn=Ann Golden)");
  q.user = mfpldap::kReaderDn;
  // The password comes from the directory object, so the test holds no copy of it.
  q.password = directory_->reader_password();
  EXPECT_EQ(1, ldapquery::GetLdapData(q));
}

TEST_F(QueryTest, RefusedSimpleBindIsRetriedBySaslWithoutThePasswordInAnyLog) {
  SetEnableLog(1);
  auto q = Q("(cn=Ann Golden)");
  q.user = mfpldap::kReaderDn;
  q.password = "Wrong-Secret-4711";
  // The server log runs on through the suite; only the part written after this point belongs to
  // this query.
  std::size_t before = directory_->Log().size();
  EXPECT_EQ(ldapquery::kBindFailed, ldapquery::GetLdapData(q));
  std::string server_log = directory_->Log().substr(before);
  EXPECT_NE(std::string::npos, server_log.find("method=128")) << server_log;  // the simple bind
  EXPECT_NE(std::string::npos, server_log.find("method=163")) << server_log;  // then SASL
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));

  auto log = Read(LogFile()).value_or("");
  // 0x31 is 49, the code of LDAP_INVALID_CREDENTIALS. The line for the second bind is matched only
  // up to its result, which is left open.
  EXPECT_NE(std::string::npos, log.find("ldap_simple_bind_s \t \tLDAP_INVALID_CREDENTIALS \tError Code:0x31 \r\n"));
  EXPECT_NE(std::string::npos, log.find("\tldap_bind_s \t \t")) << log;
  EXPECT_EQ(std::string::npos, log.find("Wrong-Secret-4711"));
  for (const auto& t : plat::DebugTrace()) EXPECT_EQ(std::string::npos, plat::ToUtf8(t).find("Wrong-Secret-4711"));
  // The registry keeps texts as UTF-16: look for both forms.
  const std::u16string wide = u"Wrong-Secret-4711";
  // The second name is the write-ahead log of an SQLite database, where recent changes can stand
  // before they reach the main file.
  for (const char* db : {"registry.db", "registry.db-wal"}) {
    std::string bytes = Read(root() / db).value_or("");
    EXPECT_EQ(std::string::npos, bytes.find("Wrong-Secret-4711")) << db;
    // Two bytes for each UTF-16 unit, taken in memory order.
    EXPECT_EQ(std::string::npos, bytes.find(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)))
        << db;
  }
}

// The layer's negotiated bind with an explicit identity, as the retry after 49 makes it:
// a password-safe SASL mechanism that checks the entry's password.
TEST_F(QueryTest, NegotiatedBindWithAnIdentityChecksThePassword) {
  // A plain user name, not the full DN that the simple bind takes. It is a mutable string because
  // the identity structure holds non-const pointers.
  std::string user = "reader";
  for (const auto& [password, expected] : {std::pair<std::string, ULONG>{directory_->reader_password(), LDAP_SUCCESS},
                                           std::pair<std::string, ULONG>{"not-it", LDAP_INVALID_CREDENTIALS}}) {
    LDAP* ld = ldap_init(const_cast<char*>("127.0.0.1"), 389);
    ASSERT_NE(nullptr, ld);
    // The loop variable is const, so the structure needs a copy it can point to. The copy has to
    // live until the bind returns.
    std::string pw = password;
    SEC_WINNT_AUTH_IDENTITY_A id{};
    id.User = reinterpret_cast<unsigned char*>(user.data());
    id.UserLength = static_cast<ULONG>(user.size());
    id.Password = reinterpret_cast<unsigned char*>(pw.data());
    id.PasswordLength = static_cast<ULONG>(pw.size());
    // Tells the bind that the name and the password are narrow strings; the lengths leave out the
    // terminator.
    id.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
    std::size_t before = directory_->Log().size();
    // No DN is passed, because the identity alone carries the name and the password.
    EXPECT_EQ(expected, ldap_bind_s(ld, nullptr, reinterpret_cast<char*>(&id), LDAP_AUTH_NEGOTIATE)) << password;
    EXPECT_NE(std::string::npos, directory_->Log().substr(before).find("method=163"));
    ldap_unbind(ld);
  }
}

TEST_F(QueryTest, SecureConnectionVerifiesTheServer) {
  auto q = Q("(cn=Ann Golden)");
  q.port = 636;
  q.ssl = true;
  // The query with the right CA comes first and succeeds, so the two failures after it come from
  // the changed trust setting and not from the port or the server.
  plat::SetMachineSetting("LdapCAFile", plat::FromUtf8(directory_->ca_file().string()));
  EXPECT_EQ(1, ldapquery::GetLdapData(q));
  // A server that is not trusted is no connection (text 146), not a refused logon.
  plat::SetMachineSetting("LdapCAFile", plat::FromUtf8(directory_->other_ca_file().string()));
  EXPECT_EQ(ldapquery::kInitFailed, ldapquery::GetLdapData(q));
  plat::SetMachineSetting("LdapCAFile", u"");  // the system's store does not know the test CA
  EXPECT_EQ(ldapquery::kInitFailed, ldapquery::GetLdapData(q));
}

TEST_F(QueryTest, IPv6ServerWritesTheIpv6ResultFile) {
  auto q = Q("(cn=Ann Golden)");
  // A colon in the server name leads to the fixed file name ldap_IPV6.dat, so the value is read
  // from there.
  q.server = "::1";
  EXPECT_EQ(1, ldapquery::GetLdapData(q));
  EXPECT_EQ("Ann Golden", Value(1, "Display Name", "ldap_IPV6.dat").value_or("<missing>"));
}

TEST_F(QueryTest, CharsetsConvertIntoTheAnsiCodePage) {
  // Each row names the charset the stored bytes are in and the code page they are to arrive in.
  // "No Conversion" passes the Shift_JIS bytes through even under 1252. An unknown charset leaves
  // the company empty, yet the entry still counts.
  const struct {
    const char* cn;
    const char* charset;
    const char16_t* acp;
    std::string expected;
  } cases[] = {
      {"Charset UTF8", "UTF-8", u"932", kJapaneseSjis}, {"Charset SJIS", "Shift_JIS", u"932", kJapaneseSjis},
      {"Charset EUC", "EUC-JP", u"932", kJapaneseSjis}, {"Charset GB", "GB2312", u"936", kChineseGb},
      {"Charset Big5", "Big5", u"950", kChineseBig5},   {"Charset UHC", "Korean", u"949", kKoreanUhc},
      {"Charset Latin", "UTF-8", u"1252", "M\xFCller"}, {"Charset SJIS", "No Conversion", u"1252", kJapaneseSjis},
      {"Charset Latin", "Unknown", u"1252", ""},
  };
  for (const auto& c : cases) {
    // Set before each query, since the expected bytes depend on the code page.
    plat::SetMachineSetting("ACP", c.acp);
    auto q = Q(std::string("(cn=") + c.cn + ")");
    q.charset = c.charset;
    EXPECT_EQ(1, ldapquery::GetLdapData(q)) << c.cn << " " << c.charset;
    EXPECT_EQ(c.expected, Value(1, "Company Name").value_or("<missing>")) << c.cn << " " << c.charset;
  }
}

TEST_F(QueryTest, ValuesAreCutToTheirWidthsWithoutSplittingACharacter) {
  plat::SetMachineSetting("ACP", u"932");
  auto q = Q("(sn=Cut)");
  q.charset = "Shift_JIS";
  ASSERT_EQ(2, ldapquery::GetLdapData(q));
  std::string wide;
  for (int i = 0; i < 32; ++i) wide += Bytes({0x82, 0xA0});
  // The server's order is not assumed: the even entry is 1 or 2, and 3 minus that number is the
  // other one.
  auto even = Value(1, "Display Name") == "Cut Even" ? 1 : 2;
  EXPECT_EQ(wide, Value(even, "Company Name"));                          // 64 bytes
  // One ASCII byte and 31 whole characters make 63 bytes. The 64th would be the first half of a
  // character, so it is left out.
  EXPECT_EQ("a" + wide.substr(0, 62), Value(3 - even, "Company Name"));  // 63: no half character

  // Under a single-byte code page the cut falls exactly at the width: 80 bytes for the display
  // name, 32 for the first name.
  plat::SetMachineSetting("ACP", u"1252");
  ASSERT_EQ(1, ldapquery::GetLdapData(Q("(sn=Long)")));
  EXPECT_EQ(std::string(80, 'L'), Value(1, "Display Name"));
  EXPECT_EQ(std::string(32, 'g'), Value(1, "First Name"));
}

TEST_F(QueryTest, LogLinesNameEachStep) {
  SetEnableLog(1);
  auto q = Q("(sn=Size)");
  // Two entries make the expected sequence short: one call for the first entry and one for the
  // next.
  q.size_limit = 2;
  ASSERT_EQ(2, ldapquery::GetLdapData(q));
  auto log = Read(LogFile());
  ASSERT_TRUE(log.has_value());
  // Groups 1 to 3 are the date, group 4 is the name of the call and group 5 its result.
  std::regex line(
      R"((\d{1,2})-(\d{1,2})-(\d{4}) \t\d{1,2}:\d{1,2}:\d{1,2} \t([^\t]+) \t \t(LDAP_[A-Z_]+) \tError Code:0x[0-9a-f]+ )");
  std::vector<std::string> ops;
  std::istringstream in(*log);
  std::string l;
  while (std::getline(in, l)) {
    ASSERT_FALSE(l.empty());
    // getline takes off only the line feed, so the carriage return must still be there. It is
    // removed before the match because the pattern ends at the blank.
    ASSERT_EQ('\r', l.back()) << l;
    l.pop_back();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    // Left out because these lines would tie the sequence to the number of attribute values read.
    if (m[4] != "ldap_value_free") ops.push_back(m[4]);
  }
  EXPECT_EQ((std::vector<std::string>{"ldap_init", "ldap_simple_bind_s", "ldap_search_st", "ldap_first_entry",
                                      "ldap_next_entry", "ldap_unbind"}),
            ops);
  // A second query empties the log first: as many lines again, not twice as many.
  ASSERT_EQ(2, ldapquery::GetLdapData(q));
  auto again = Read(LogFile()).value_or("");
  // Only the line counts are compared, since the time stamps of the two runs can differ.
  EXPECT_EQ(std::count(log->begin(), log->end(), '\n'), std::count(again.begin(), again.end(), '\n'));
}

TEST_F(QueryTest, LoggingNeedsEnableLogOne) {
  // The first query runs with no EnableLog value set by the test and the second with 0; neither
  // may create the log.
  ASSERT_EQ(1, ldapquery::GetLdapData(Q("(cn=Ann Golden)")));
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
  SetEnableLog(0);
  ASSERT_EQ(1, ldapquery::GetLdapData(Q("(cn=Ann Golden)")));
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(QueryTest, FailuresGiveTheirResultsAndKeepTheEarlierResultFile) {
  // A good query first, so that there is a result file for the failing ones to leave alone.
  ASSERT_EQ(1, ldapquery::GetLdapData(Q("(cn=Ann Golden)")));
  auto earlier = Read(ResultFile());
  auto unreachable = Q("(cn=Ann Golden)");
  unreachable.port = 3999;
  auto bad_host = Q("(cn=Ann Golden)");
  bad_host.server = "127.0.0.1/x";
  const struct {
    const char* what;
    ldapquery::Query q;
    int expected;
  } cases[] = {
      {"no server on the port", unreachable, ldapquery::kInitFailed},
      {"host text with a path", bad_host, ldapquery::kInitFailed},
      {"malformed filter", Q("(cn=Ann"), ldapquery::kSearchFailed},
      {"base that does not exist",
       [] {
         // The function is called on the spot, which lets a changed query stand inside the table.
         auto q = Q("(cn=*)");
         q.base = "dc=nowhere,dc=test";
         return q;
       }(),
       ldapquery::kSearchFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ldapquery::GetLdapData(c.q)) << c.what;
    // Compared after every case, so the message names the failure that touched the file.
    EXPECT_EQ(earlier, Read(ResultFile())) << c.what;
  }
}

TEST_F(QueryTest, MissingLanguageLibraryGives406) {
  // SetUp has just installed the library, so its absence is the only difference from a query that
  // works.
  std::filesystem::remove(Host("drive_c/Windows/System32/ablang.dll"));
  EXPECT_EQ(ldapquery::kLanguageMissing, ldapquery::GetLdapData(Q("(cn=Ann Golden)")));
}

TEST_F(QueryTest, NoEntriesGiveAnEmptyResultFile) {
  // No match is a success with a count of 0. The file is there and empty, unlike a failed query,
  // which leaves the earlier file as it was.
  EXPECT_EQ(0, ldapquery::GetLdapData(Q("(cn=Nobody Here)")));
  EXPECT_EQ("", Read(ResultFile()).value_or("<missing>"));
}

// Each hit arrives whole whatever its values hold: a line break is a blank (the settings file
// cannot hold one), the other texts are kept, and the keys after the value are all there.
TEST_F(QueryTest, EveryEntryArrivesWholeWhateverItsValues) {
  const struct {
    const char* cn;
    const char16_t* acp;
    std::string company;
  } cases[] = {
      {"Break CRLF", u"1252", "line one  line two"},
      {"Break LF", u"1252", "a b"},
      {"Break CR", u"1252", "a b"},
      {"Break Tab", u"1252", "a\tb"},
      {"Break Separator", u"1252", "A/*/B"},
      {"Break Latin", u"1252", "M\xFCller"},
      {"Break Wide", u"932", kJapaneseSjis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cn);
    plat::SetMachineSetting("ACP", c.acp);
    EXPECT_EQ(1, ldapquery::GetLdapData(Q(std::string("(cn=") + c.cn + ")")));
    EXPECT_EQ(1, Sections());
    EXPECT_EQ(c.company, Value(1, "Company Name").value_or("<missing>"));
    EXPECT_EQ("m@x", Value(1, "E-mail Address").value_or("<missing>"));
    EXPECT_EQ(c.cn, Value(1, "Display Name").value_or("<missing>"));
    // One Touch ID is the last key, so finding it shows that the section was written to its end.
    EXPECT_EQ("", Value(1, "One Touch ID").value_or("<missing>"));
  }
  plat::SetMachineSetting("ACP", u"1252");
  // The filter takes the Break group without Break Wide, whose characters have no form in code
  // page 1252: six of the seven entries.
  EXPECT_EQ(6, ldapquery::GetLdapData(Q("(&(sn=Break)(!(cn=Break Wide)))")));
  EXPECT_EQ(6, Sections());
  for (int n = 1; n <= 6; ++n) EXPECT_EQ("m@x", Value(n, "E-mail Address").value_or("<missing>")) << n;
}

// The result file is written whole or not at all: a file that cannot be replaced keeps the
// earlier query's, and no half-written or temporary file is left beside it.
TEST_F(QueryTest, AResultFileThatCannotBeReplacedKeepsTheEarlierOne) {
  ASSERT_EQ(1, ldapquery::GetLdapData(Q("(cn=Ann Golden)")));
  auto earlier = Read(ResultFile());
  // The read-only attribute is what blocks the replacement. It is taken off again below to show
  // that the same query then succeeds.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Users\\tester\\ldap_127.0.0.1.dat", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ldapquery::kResultFileFailed, ldapquery::GetLdapData(Q("(sn=Size)")));
  EXPECT_EQ(earlier, Read(ResultFile()));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Users\\tester\\ldap_127.0.0.1.dat", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(25, ldapquery::GetLdapData(Q("(sn=Size)")));
  EXPECT_EQ(25, Sections());
  // Folders and names that begin with a dot are passed over, so a leftover temporary file would
  // show up as a second name.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(Host("drive_c/Users/tester")))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') left.push_back(e.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{"ldap_127.0.0.1.dat"}, left);
}

// The query with its result file, failed at each call in turn (every kind; a spread sample of
// long runs): the result is the query's own error code, the result file is the earlier one or
// the whole new one, and nothing else is left beside it.
TEST_F(QueryTest, AQueryFailedAtAnyCallKeepsTheEarlierResultFileOrWritesAWholeOne) {
  ASSERT_EQ(1, ldapquery::GetLdapData(Q("(cn=Ann Golden)")));
  const auto earlier = Read(ResultFile());
  ASSERT_EQ(25, ldapquery::GetLdapData(Q("(sn=Size)")));
  const auto whole = Read(ResultFile());
  // The two texts have to differ, or the checks below could not tell a kept file from a new one.
  ASSERT_NE(earlier, whole);
  const std::string earlier_text = earlier.value_or("");
  // Written by the run and read by the check after it, so both functions capture it by reference.
  int rc = 0;
  mfptest::SweepOptions options;
  options.edge = 20;
  options.spread = 20;
  const auto report = mfptest::SweepCalls(
      "directory query with its result file",
      [&] {
        ldapquery::ResetProcessState();
        // Every run starts from the earlier text, even after one that wrote the new file. The
        // unnamed stream is closed at the end of the statement, before the query runs.
        std::ofstream(ResultFile(), std::ios::binary | std::ios::trunc) << earlier_text;
      },
      [&] { return (rc = ldapquery::GetLdapData(Q("(sn=Size)"))) == 25; },
      [&](const mfptest::SweptCall&, bool ok) {
        // True when the query returned 25, so success requires the complete new file and not only
        // an unchanged one.
        if (ok) {
          EXPECT_EQ(whole, Read(ResultFile()));
        } else {
          EXPECT_TRUE(rc == ldapquery::kInitFailed || rc == ldapquery::kBindFailed ||
                      rc == ldapquery::kResultFileFailed || rc == ldapquery::kSearchFailed ||
                      rc == ldapquery::kLanguageMissing)
              << rc;
          EXPECT_EQ(earlier, Read(ResultFile()));
        }
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(Host("drive_c/Users/tester")))
          if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            left.push_back(e.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"ldap_127.0.0.1.dat"}, left);
      },
      options);
  // The count must be above zero, so a sweep that recorded no such failure does not pass.
  EXPECT_GT(report.road_failed, 0u);
}

}  // namespace
