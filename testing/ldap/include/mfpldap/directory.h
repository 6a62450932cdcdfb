// A directory server for tests: the real slapd, started by the test with a generated
// configuration and data in a folder of its own (never the machine's service). Call
// mfpdevice::EnterPrivateNetwork() first: slapd listens on the private loopback,
// ldap://127.0.0.1:389, ldap://[::1]:389 and ldaps://127.0.0.1:636 (and [::1]:636).
//
// The suffix is dc=example,dc=test with ou=people below it; the entry
// uid=reader,ou=people,dc=example,dc=test has a password made at run time, which simple
// binds and the SASL mechanisms SCRAM-* and DIGEST-MD5 (authentication identity "reader")
// check. Anonymous clients may read everything but passwords. A test schema adds the octet-string
// attributes "company", "companyname" and "department" (object class "testPerson"), so
// values in any character set can be stored.
#pragma once

#include <mfpdevice/netlab.h>

#include <filesystem>
#include <memory>
#include <string>

namespace mfpldap {

inline constexpr const char* kBase = "dc=example,dc=test";
inline constexpr const char* kPeople = "ou=people,dc=example,dc=test";
inline constexpr const char* kReaderDn = "uid=reader,ou=people,dc=example,dc=test";

struct DirectoryOptions {
  std::filesystem::path dir;  // the server's folder (configuration, data, log, certificates)
  std::string people_ldif;    // entries added below ou=people (LDIF, blank-line separated)
  bool ldaps = true;          // also the secure listeners, with a certificate of the test CA
};

class Directory {
 public:
  explicit Directory(DirectoryOptions options);
  ~Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  const std::string& reader_password() const { return password_; }
  // The PEM file of the CA that signed the server's certificate.
  std::filesystem::path ca_file() const { return dir_ / "ca.pem"; }
  // A PEM file of another CA, which the server's certificate does not chain to.
  std::filesystem::path other_ca_file() const { return dir_ / "other-ca.pem"; }
  // What slapd logged so far (operations and results).
  std::string Log() const;
  void Stop();

 private:
  std::filesystem::path dir_;
  std::string password_;
  std::unique_ptr<mfpdevice::Process> process_;
};

// An LDIF entry "cn=<cn>,ou=people,..." of inetOrgPerson and testPerson, with the given
// further "attr: value" lines (values written base64 when they are not plain ASCII).
std::string PersonLdif(const std::string& cn, const std::vector<std::pair<std::string, std::string>>& attrs);

}  // namespace mfpldap
