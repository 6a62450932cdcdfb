/*
 * Sets up and runs a throwaway slapd. The Directory constructor writes a schema, a slapd.conf and
 * an LDIF file into dir_, loads the LDIF with slapadd, then starts slapd and returns once its
 * ports accept connections. The helpers above it produce the pieces: certificates from openssl, a
 * random password, and base64 and escaped names for PersonLdif, whose text callers pass in as
 * people_ldif. The steps depend on each other through files in dir_, so their order matters, and a
 * failing step ends in an exception.
 */
#include "mfpldap/directory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace mfpldap {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the file whole. A failed open is caught by the same check as a failed write, because
// the stream stays in its failed state.
void WriteAll(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string Base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // Three bytes make a 24-bit number, cut into four 6-bit indexes into t. The top index needs no
    // mask, since v is below 2^24.
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  // One byte left over gives two characters and two pads: "A" is 0x41, v is 0x410000, both indexes
  // are 16, and the result is "QQ==".
  if (i + 1 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

// A DN attribute value with the characters RFC 4514 reserves escaped.
std::string DnValue(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (std::string(",+\"\\<>;=#").find(c) != std::string::npos) {
      // Room for a backslash, two hex digits and the terminating null; a comma becomes \2C.
      char hex[4];
      std::snprintf(hex, sizeof hex, "\\%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string RandomPassword() {
  std::random_device rd;
  static const char* a = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string s = "pw-";
  // 56 is the length of the alphabet a and must change with it. Letters and digits alone let the
  // constructor write the password as a plain LDIF value, without base64.
  for (int i = 0; i < 16; ++i) s += a[rd() % 56];
  return s;
}

void Run(const std::vector<std::string>& argv) { mfpdevice::RunOrThrow(argv); }

bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// The test CA, a second CA, and the server's certificate for 127.0.0.1, ::1 and localhost.
void MakeCertificates(const std::filesystem::path& d) {
  auto p = [&](const char* n) { return (d / n).string(); };
  // Both CAs come first because ca.pem and its key sign the server certificate below. With -nodes
  // the keys are unencrypted, so no program stops to ask for a passphrase.
  for (const char* ca : {"ca", "other-ca"})
    Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
         std::string("/CN=Test ") + ca, "-keyout", p(ca) + "-key.pem", "-out", p(ca) + ".pem"});
  // Clients compare the address they connect to with these names, so an address added to the
  // listeners belongs here too.
  WriteAll(d / "server.ext", "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n");
  Run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", p("server-key.pem"),
       "-out", p("server.csr")});
  Run({"openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca-key.pem"),
       "-CAcreateserial", "-days", "2", "-extfile", p("server.ext"), "-out", p("server.pem")});
}

// testPerson is auxiliary, so an entry can carry it beside inetOrgPerson. Its MAY list also names
// attributes of the standard schemas, which therefore have to be included before this one. Of the
// three attributes only company has a substring rule.
const char* kSchema =
    "attributetype ( 1.3.6.1.4.1.99999.1.1 NAME 'company' EQUALITY octetStringMatch\n"
    "  SUBSTR octetStringSubstringsMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.40 )\n"
    "attributetype ( 1.3.6.1.4.1.99999.1.2 NAME 'companyname' EQUALITY octetStringMatch\n"
    "  SYNTAX 1.3.6.1.4.1.1466.115.121.1.40 )\n"
    "attributetype ( 1.3.6.1.4.1.99999.1.3 NAME 'department' EQUALITY octetStringMatch\n"
    "  SYNTAX 1.3.6.1.4.1.1466.115.121.1.40 )\n"
    "objectclass ( 1.3.6.1.4.1.99999.2.1 NAME 'testPerson' SUP top AUXILIARY\n"
    "  MAY ( company $ companyname $ department $ personalTitle $ generationQualifier ) )\n";

}  // namespace

// Each value, the DN included, is written in base64 after a double colon, so line breaks or bytes
// outside ASCII cannot break the LDIF. The name is escaped for the DN but stays raw in cn. A
// repeated attribute in attrs becomes a further value.
std::string PersonLdif(const std::string& cn, const std::vector<std::pair<std::string, std::string>>& attrs) {
  std::string s = "dn:: " + Base64("cn=" + DnValue(cn) + "," + kPeople) + "\n";
  s += "objectClass: inetOrgPerson\nobjectClass: testPerson\n";
  s += "cn:: " + Base64(cn) + "\n";
  bool has_sn = false;
  for (const auto& [a, v] : attrs) {
    s += a + ":: " + Base64(v) + "\n";
    if (a == "sn") has_sn = true;
  }
  // inetOrgPerson requires sn, so the cn stands in when attrs has none.
  if (!has_sn) s += "sn:: " + Base64(cn) + "\n";
  return s + "\n";
}

Directory::Directory(DirectoryOptions options) : dir_(options.dir), password_(RandomPassword()) {
  // The mdb database does not create its own folder, so db has to exist before slapadd runs.
  std::filesystem::create_directories(dir_ / "db");
  if (dir_.string().find_first_of(" \t\n\"'") != std::string::npos)
    throw std::runtime_error("directory paths must not hold blanks or quotes: " + dir_.string());
  WriteAll(dir_ / "test.schema", kSchema);
  std::string conf;
  conf += "# Generated for one test; nothing of the machine's configuration.\n";
  for (const char* s : {"core", "cosine", "inetorgperson"})
    conf += std::string("include /etc/ldap/schema/") + s + ".schema\n";
  conf += "include " + (dir_ / "test.schema").string() + "\n";
  conf += "pidfile " + (dir_ / "slapd.pid").string() + "\n";
  conf += "argsfile " + (dir_ / "slapd.args").string() + "\n";
  conf += "modulepath /usr/lib/ldap\nmoduleload back_mdb\n";
  // SASL binds check userPassword of the entry the identity maps to.
  conf += "sasl-auxprops slapd\n";
  // Turns a SASL identity into the DN of an entry: uid=reader,cn=scram-sha-256,cn=auth becomes
  // uid=reader,ou=people,dc=example,dc=test.
  conf += "authz-regexp uid=([^,]*),cn=[^,]*,cn=auth uid=$1,ou=people,dc=example,dc=test\n";
  if (options.ldaps) {
    MakeCertificates(dir_);
    conf += "TLSCACertificateFile " + (dir_ / "ca.pem").string() + "\n";
    conf += "TLSCertificateFile " + (dir_ / "server.pem").string() + "\n";
    conf += "TLSCertificateKeyFile " + (dir_ / "server-key.pem").string() + "\n";
  }
  // slapd applies the first access rule that matches, so the password rule must stand before the
  // general one. Anonymous clients get auth, which lets them bind with a password but not read it.
  conf += "access to attrs=userPassword by self read by anonymous auth by * none\n";
  conf += "access to * by * read\n";
  // Lines after "database mdb" belong to that database, so global settings have to come before it.
  // The maximum size is 64 MiB.
  conf += "sizelimit unlimited\ndatabase mdb\nmaxsize 67108864\n";
  conf += std::string("suffix \"") + kBase + "\"\n";
  conf += std::string("rootdn \"cn=admin,") + kBase + "\"\n";
  conf += "directory " + (dir_ / "db").string() + "\n";
  WriteAll(dir_ / "slapd.conf", conf);

  std::string ldif =
      std::string("dn: ") + kBase + "\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n";
  ldif += std::string("dn: ") + kPeople + "\nobjectClass: organizationalUnit\nou: people\n\n";
  ldif +=
      std::string("dn: ") + kReaderDn + "\nobjectClass: inetOrgPerson\nuid: reader\ncn: Directory Reader\nsn: Reader\n";
  ldif += "userPassword: " + password_ + "\n\n";
  // Follows the blank line that ends the reader's entry, so the caller's text has to begin with a
  // dn line of its own.
  ldif += options.people_ldif;
  WriteAll(dir_ / "data.ldif", ldif);
  std::string out;
  // slapadd writes the database files directly, so it has to finish before slapd opens them.
  if (mfpdevice::RunProgram(
          {"slapadd", "-q", "-f", (dir_ / "slapd.conf").string(), "-l", (dir_ / "data.ldif").string()}, &out, 60000) !=
      0)
    throw std::runtime_error("slapadd failed:\n" + out);

  std::string urls = "ldap://127.0.0.1:389/ ldap://[::1]:389/";
  if (options.ldaps) urls += " ldaps://127.0.0.1:636/ ldaps://[::1]:636/";
  mfpdevice::Process::Options po;
  // -d 256: the operations and their results, to the output file.
  po.argv = {"slapd", "-f", (dir_ / "slapd.conf").string(), "-h", urls, "-d", "256"};
  // Log() reads this file back. The -d option also keeps slapd in the foreground, so process_ goes
  // on standing for the server itself.
  po.output = dir_ / "slapd.log";
  process_ = std::make_unique<mfpdevice::Process>(po);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Polls every 10 ms for up to 15 seconds, and gives up early when slapd has already exited, for
  // example over a bad configuration.
  while (std::chrono::steady_clock::now() < deadline) {
    if (Accepts(389) && (!options.ldaps || Accepts(636))) return;
    if (!process_->Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string why = Log();
  // The destructor does not run for an object whose constructor throws, so slapd is stopped here.
  process_->Stop();
  throw std::runtime_error("slapd did not start:\n" + why);
}

Directory::~Directory() { Stop(); }

// process_ is kept after the stop, so an explicit Stop() followed by the destructor calls
// Process::Stop twice.
void Directory::Stop() {
  if (process_) process_->Stop();
}

std::string Directory::Log() const { return ReadAll(dir_ / "slapd.log"); }

}  // namespace mfpldap
