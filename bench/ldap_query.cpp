// The directory query with 1,000 matching entries: GetLdapData writing the result file and
// the file read back key by key as the find dialog's worker reads it, beside ldapsearch of
// the same filter into a file, against the same slapd, one run each.
#include <mfpdevice/netlab.h>
#include <mfpldap/directory.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ldapquery/query.h"
#include "plat/identity.h"
#include "plat/sysroot.h"
#include "plat/testing/sysroot.h"
#include "win/handleapi.h"
#include "win/inifile.h"
#include "win/synchapi.h"
#include "win/winreg.h"

namespace {

// Sets both how many people are generated and the query's size limit. The ldapsearch command below
// has its own 1000 written out, which must change along with it.
constexpr int kEntries = 1000;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  // Comes before the server and both clients start, since they all meet on 127.0.0.1.
  mfpdevice::EnterPrivateNetwork();
  char tmpl[] = "/tmp/bench-ldap-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::filesystem::path dir = tmpl;
  setenv("MFP_SYSTEM_ROOT", (dir / "root").c_str(), 1);
  setenv("MFP_USER", "tester", 1);
  plat::ResetSystemRoot();
  plat::EnsureUserProfile(u"tester");
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  // The program runs from <build>/bin, so two steps up give <build>. copy_file makes no folders:
  // System32 must already exist in the root at this point.
  std::filesystem::copy_file(exe.parent_path().parent_path() / "lib/ablang.so",
                             dir / "root/drive_c/Windows/System32/ablang.dll");

  // A fresh root has no registry database and no table of named objects yet; a machine in use
  // has both. They are made here, before the timing: making them is once per machine.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) == ERROR_SUCCESS)
    RegCloseKey(key);
  if (HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"BenchSetUp")) CloseHandle(event);

  std::string people;
  // All entries share the surname Bench, which is what the filter matches, while the number keeps
  // names, addresses and fax numbers distinct.
  for (int i = 0; i < kEntries; ++i) {
    std::string n = std::to_string(i);
    people += mfpldap::PersonLdif("Bench Person " + n, {{"sn", "Bench"},
                                                        {"givenName", "Person" + n},
                                                        {"mail", "person" + n + "@example.test"},
                                                        {"facsimileTelephoneNumber", "+1 555 " + n},
                                                        {"o", "Example Corp"},
                                                        {"ou", "Sales"}});
  }
  mfpldap::DirectoryOptions o;
  o.dir = dir / "slapd";
  o.people_ldif = people;
  o.ldaps = false;
  int count = 0, read = 0;
  double query = 0, reading = 0, tool = 0;
  {
    // Lives for the whole block, so the same server answers both queries. Its folder lies inside
    // dir, so the block has to end before remove_all.
    mfpldap::Directory directory(o);
    ldapquery::Query q;
    q.server = "127.0.0.1";
    q.base = mfpldap::kBase;
    q.filter = "(sn=Bench)";
    q.time_value = 1;
    q.size_limit = kEntries;
    q.charset = "UTF-8";

    auto start = std::chrono::steady_clock::now();
    // The count returned decides how many sections are read back and, at the end, the exit code.
    count = ldapquery::GetLdapData(q);
    query = Seconds(start);

    start = std::chrono::steady_clock::now();
    const char16_t* keys[] = {u"First Name",   u"Last Name",    u"Company Name",   u"Department",
                              u"Fax Number 1", u"Fax Number 2", u"E-mail Address", u"Notes",
                              u"Prefix",       u"Suffix",       u"Display Name",   u"One Touch ID"};
    // The name contains the server address and the path contains the user, so it must follow
    // q.server and MFP_USER. With a wrong path each read would just give the empty default, and
    // the time would mean nothing.
    std::u16string file = u"C:\\Users\\tester\\ldap_127.0.0.1.dat";
    // Sections are numbered from 1, Entry1 to Entry1000 for a full result, which makes 1000 * 12 =
    // 12,000 separate reads. With a count of 0 nothing is read.
    for (int i = 1; i <= count; ++i) {
      std::string s = "Entry" + std::to_string(i);
      std::u16string section(s.begin(), s.end());
      for (const char16_t* k : keys) {
        char16_t value[256];
        GetPrivateProfileStringW(section.c_str(), k, u"", value, 256, file.c_str());
      }
      // Counts the sections asked for; the values themselves are not looked at.
      ++read;
    }
    reading = Seconds(start);

    start = std::chrono::steady_clock::now();
    std::string out;
    // The shell is needed for the redirection, and the single quotes keep it from reading the
    // filter's parentheses as its own syntax. Starting the shell and the tool is part of the
    // measured time.
    mfpdevice::RunProgram({"sh", "-c",
                           "ldapsearch -x -H ldap://127.0.0.1:389 -b dc=example,dc=test -z 1000 '(sn=Bench)' > " +
                               (dir / "ldapsearch.out").string()},
                          &out, 60000);
    tool = Seconds(start);
  }
  std::printf("Directory query of %d matching entries, one run\n", kEntries);
  std::printf("  GetLdapData (result file written)  %8.3f s  %d entries\n", query, count);
  std::printf("  result file read back (12 keys)    %8.3f s  %d sections\n", reading, read);
  std::printf("  ldapsearch -x -z 1000 to a file    %8.3f s\n", tool);
  if (tool > 0) std::printf("  ratio (query + read) / ldapsearch  %8.2f\n", (query + reading) / tool);
  std::filesystem::remove_all(dir);
  // Fewer or more entries than were generated make the run fail, even though the times were
  // printed.
  return count == kEntries ? 0 : 1;
}
