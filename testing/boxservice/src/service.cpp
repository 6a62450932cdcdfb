/*
 * Runs the Python box service as a child process and talks to it through files in one folder. The
 * constructor writes the profile, starts the script and waits for its "ready" file, which names
 * the bound ports. After that, Requests() parses the log the service keeps, while the setters drop
 * JSON control files for it to pick up. MakeTestCA is separate: it makes the certificate files
 * that a caller can pass in Options for the HTTPS listeners.
 */
#include "boxservice/service.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace boxservice {

namespace fs = std::filesystem;

fs::path ServiceScript() { return BOXSERVICE_SCRIPT; }

// Works in the order openssl needs: a self-signed authority, then the server's key and request,
// then the signature over that request. The certificates last two days, so they are made for a run
// and not kept.
TestCA MakeTestCA(const fs::path& dir, const std::vector<std::string>& names) {
  fs::create_directories(dir);
  TestCA ca{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  fs::path ca_key = dir / "ca.key", csr = dir / "server.csr", ext = dir / "server.ext";
  using mfpdevice::RunOrThrow;
  RunOrThrow({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", ca_key.string(), "-out", ca.ca_cert.string(), "-days", "2", "-subj", "/CN=Box Test CA"});
  RunOrThrow({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              ca.server_key.string(), "-out", csr.string(), "-subj", "/CN=box device"});
  std::string san;
  for (const auto& n : names) san += (san.empty() ? "" : ",") + n;
  {
    // The block closes the stream, so the extensions are on disk before openssl reads them. They
    // go in at signing because the request carries no subjectAltName.
    std::ofstream e(ext);
    e << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
      << "extendedKeyUsage=serverAuth\n";
  }
  RunOrThrow({"openssl", "x509", "-req", "-in", csr.string(), "-CA", ca.ca_cert.string(), "-CAkey", ca_key.string(),
              "-CAcreateserial", "-out", ca.server_cert.string(), "-days", "2", "-extfile", ext.string()});
  return ca;
}

// "/StashfoldBox/Name" gives "Name"; a path without the prefix comes back whole.
std::string Request::Operation() const {
  const std::string prefix = "/StashfoldBox/";
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

Service::Service(Options options) : options_(std::move(options)) {
  fs::create_directories(options_.dir);
  // Leftovers of an earlier run in the same folder: an old "ready" would end the wait below at
  // once with stale ports, and an old log would show up in Requests().
  fs::remove(options_.dir / "ready");
  fs::remove(options_.dir / "requests.log");
  {
    std::ofstream p(options_.dir / "profile.json");
    p << options_.profile_json;
  }
  mfpdevice::Process::Options o;
  // The system's interpreter (the python3 package), not whatever "python3" the PATH finds
  // first: a version manager's shim there costs seconds of processor time per start.
  o.argv = {"/usr/bin/python3", ServiceScript().string(),
            "--dir",     options_.dir.string(),
            "--profile", (options_.dir / "profile.json").string()};
  for (const auto& l : options_.http) o.argv.insert(o.argv.end(), {"--http", l});
  for (const auto& l : options_.https) o.argv.insert(o.argv.end(), {"--https", l});
  if (!options_.https.empty())
    o.argv.insert(o.argv.end(), {"--cert", options_.cert.string(), "--key", options_.key.string()});
  o.output = options_.dir / "service.out";
  if (options_.network_of > 0) {
    // A lab device's namespace: its agent and its box service answer from one address.
    const std::string ns = "/proc/" + std::to_string(options_.network_of) + "/ns/net";
    // Runs in the child between fork and exec, so only the service changes namespace and the test
    // stays in its own.
    o.in_child = [ns] {
      const int fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) mfpdevice::ChildStepFailed("join the network namespace " + ns);
      close(fd);
    };
  }
  process_ = std::make_unique<mfpdevice::Process>(o);
  // Python starts in about a second; a machine loaded with other test programs has taken over 20.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(options_.dir / "ready")) {
    // Stops waiting as soon as the child has ended, not only at the deadline. The throw destroys
    // `process_`, which stops a child that still runs.
    if (!process_->Running() || std::chrono::steady_clock::now() > deadline) {
      std::ifstream out(options_.dir / "service.out");
      std::stringstream s;
      s << out.rdbuf();
      throw std::runtime_error("box service did not start: " + s.str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One "kind port" pair per listener, such as "https 8443", kept in file order. This is how a
  // test that asked for port 0 learns the real one.
  std::ifstream ready(options_.dir / "ready");
  std::string kind;
  int port;
  while (ready >> kind >> port) (kind == "https" ? https_ports_ : http_ports_).push_back(port);
}

Service::~Service() = default;

// A single pass, so an escaped backslash followed by "t" stays a backslash and a "t" and does not
// turn into a tab. A lone backslash at the end is kept.
static std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Reads the whole log again on each call; a log that does not exist yet gives an empty list.
std::vector<Request> Service::Requests() const {
  std::vector<Request> list;
  std::ifstream in(options_.dir / "requests.log");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // Fields are split before they are unescaped, so a tab inside a body, logged as \t, does not
    // add a field. Lines without exactly six fields are skipped.
    if (f.size() != 6) continue;
    Request r{Unescape(f[0]), Unescape(f[1]), Unescape(f[2]), Unescape(f[3]), f[4] == "tls", std::atoi(f[5].c_str())};
    list.push_back(r);
  }
  return list;
}

// Written beside and renamed, so the service never reads half a file.
void Service::WriteControlFile(const char* name, const std::string& json) const {
  const fs::path target = options_.dir / name;
  fs::path tmp = target;
  // Appends to the file name ("faults.json.new"), so the temporary file is in the same folder and
  // the rename replaces the target in one step.
  tmp += ".new";
  {
    std::ofstream f(tmp);
    f << json;
  }
  fs::rename(tmp, target);
}

void Service::SetFaults(const std::string& json) const { WriteControlFile("faults.json", json); }

// Not the "profile.json" of the constructor, which is handed over only at the start.
void Service::SetProfile(const std::string& json) const { WriteControlFile("profile.update.json", json); }

void Service::SetChanges(const std::string& json) const { WriteControlFile("changes.json", json); }

}  // namespace boxservice
