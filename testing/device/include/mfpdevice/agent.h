// The simulated device's SNMP agent: the real snmpd, started by the test with a generated
// configuration, answering only the objects of a device profile (through our pass_persist
// program; the agent's own modules are not loaded). Every request the profile answers is
// logged, so a test can check which objects were asked and how often.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mfpdevice/netlab.h"
#include "mfpdevice/profile.h"

namespace mfpdevice {

struct AgentOptions {
  // snmpd listening addresses, e.g. "udp:127.0.0.5:161", "udp6:[::1]:161", "udp:161".
  std::vector<std::string> listen;
  std::string community = "public";
  std::filesystem::path dir;                // working folder (configuration, profile, logs); made if missing
  std::optional<Lab::Placement> placement;  // run inside a lab device namespace
  // A stock agent: snmpd's own modules answer (its system group with the net-snmp system
  // identifier, its host-resources tables, ...) and the profile only below the maker's
  // enterprise 1.3.6.1.4.1.7261, as on a PC that runs the maker's controller software.
  bool stock = false;
};

// The snmpd configuration for `options`, with the profile served by `pass_command`.
std::string SnmpdConfig(const AgentOptions& options, const std::string& pass_command);

class Agent {
 public:
  // Starts snmpd and waits (bounded) until it listens; throws std::runtime_error with the
  // agent's log when it does not come up.
  Agent(const Profile& profile, AgentOptions options);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  void Stop();
  // The agent's process (its network namespace is the device's).
  pid_t pid() const;
  // The requests served so far, one "get <oid>" or "getnext <oid>" each, in order.
  std::vector<std::string> Requests() const;
  int CountRequests(const std::string& kind, const std::string& oid) const;
  const std::filesystem::path& log() const { return log_; }

 private:
  std::filesystem::path dir_, log_, requests_;
  std::unique_ptr<Process> process_;
};

// The path of the pass_persist program (mfpdevice-pass) and of the fault responder.
std::filesystem::path PassProgram();
std::filesystem::path FaultProgram();

// Reads request log lines ("get 1.3...") from a file.
std::vector<std::string> ReadRequestLog(const std::filesystem::path& file);

}  // namespace mfpdevice
