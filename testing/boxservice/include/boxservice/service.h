// The simulated device's box service for tests: the box protocol over HTTP and HTTPS
// (boxservice.py), started on loopback addresses with a device profile, a request log and
// fault injection; and a test certificate authority made with openssl.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <mfpdevice/netlab.h>

namespace boxservice {

// A certificate authority and one server certificate signed by it, in `dir`.
struct TestCA {
  std::filesystem::path ca_cert;      // PEM, to trust
  std::filesystem::path server_cert;  // PEM
  std::filesystem::path server_key;   // PEM
};
// `names` are subjectAltName entries: "IP:127.0.0.1", "IP:::1", "DNS:localhost".
TestCA MakeTestCA(const std::filesystem::path& dir, const std::vector<std::string>& names);

struct Options {
  std::filesystem::path dir;      // log, faults and profile live here; made if missing
  std::string profile_json;       // the device (see boxservice.py)
  std::vector<std::string> http;  // "127.0.0.1:0", "[::1]:0"
  std::vector<std::string> https;
  std::filesystem::path cert, key;  // for https
  // When set, the service runs in the network namespace of this process (a lab device's
  // agent, Agent::pid()), so that both answer from the device's address.
  pid_t network_of = 0;
};

struct Request {
  std::string method, path, query, body;
  bool tls = false;
  int port = 0;
  std::string Operation() const;  // path after "/StashfoldBox/"
};

class Service {
 public:
  // Starts the service and waits (bounded) until every listener is bound.
  explicit Service(Options options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const std::vector<int>& http_ports() const { return http_ports_; }
  const std::vector<int>& https_ports() const { return https_ports_; }
  std::vector<Request> Requests() const;
  // Replaces the fault rules (a JSON list, see boxservice.py).
  void SetFaults(const std::string& json) const;
  // Changes the device while it runs (the profile JSON as for Options): documents added or
  // updated, the engine's time moved; sessions and locks are kept. Applies from the next request.
  void SetProfile(const std::string& json) const;
  // Device changes applied before the next request (a JSON list, see boxservice.py): a
  // document's times, a page removed.
  void SetChanges(const std::string& json) const;
  const std::filesystem::path& dir() const { return options_.dir; }

 private:
  void WriteControlFile(const char* name, const std::string& json) const;
  Options options_;
  std::vector<int> http_ports_, https_ports_;
  std::unique_ptr<mfpdevice::Process> process_;
};

// The path of boxservice.py.
std::filesystem::path ServiceScript();

}  // namespace boxservice
