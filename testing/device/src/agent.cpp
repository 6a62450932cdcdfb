/*
 * Runs a real snmpd as the simulated device, with the pass program answering from a saved profile.
 * The constructor prepares a folder with the profile, the configuration and the logs, starts snmpd
 * and returns only once its log shows that it is up; otherwise it throws with the collected
 * output. From then on the pass program appends each request to a log in that folder, and the
 * query methods read this file anew at each call. Stopping ends the process but leaves the folder,
 * so requests can still be read afterwards.
 */
#include "mfpdevice/agent.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace mfpdevice {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::filesystem::path PassProgram() { return MFPDEVICE_PASS_PROGRAM; }
std::filesystem::path FaultProgram() { return MFPDEVICE_FAULT_PROGRAM; }

std::string SnmpdConfig(const AgentOptions& options, const std::string& pass_command) {
  std::string listen;
  for (const auto& l : options.listen) listen += (listen.empty() ? "" : ",") + l;
  std::string c;
  c += options.stock ? "# Generated for one stock agent; the profile answers below the maker's enterprise.\n"
                     : "# Generated for one simulated device; only the profile answers.\n";
  c += "agentaddress " + listen + "\n";
  c += "rocommunity " + options.community + "\n";
  c += "rocommunity6 " + options.community + "\n";
  c += "dontLogTCPWrappersConnects yes\n";
  // A stock agent hands only this enterprise subtree to the pass program and answers the rest
  // itself; otherwise everything below .1.3.6.1 goes to the profile.
  c += std::string("pass_persist ") + (options.stock ? ".1.3.6.1.4.1.7261 " : ".1.3.6.1 ") + pass_command + "\n";
  return c;
}

// A file that does not exist yet gives an empty list, as before the first request.
std::vector<std::string> ReadRequestLog(const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

Agent::Agent(const Profile& profile, AgentOptions options) : dir_(options.dir) {
  if (options.listen.empty()) throw std::runtime_error("agent without a listening address");
  std::filesystem::create_directories(dir_ / "persist");
  std::filesystem::create_directories(dir_ / "mibs");
  log_ = dir_ / "snmpd.log";
  requests_ = dir_ / "requests.log";
  // The start check below searches this log for the version line, so one left from an earlier run
  // would pass for a successful start. Old requests would likewise be counted, as the pass program
  // appends.
  std::filesystem::remove(log_);
  std::filesystem::remove(requests_);
  profile.Save(dir_ / "profile.txt");
  // These paths go unquoted into the pass_persist line, where a blank would split the command.
  for (const auto& p : {dir_, PassProgram(), requests_})
    if (p.string().find_first_of(" \t\n\"'") != std::string::npos)
      throw std::runtime_error("agent paths must not hold blanks or quotes: " + p.string());
  std::string pass = PassProgram().string() + " " + (dir_ / "profile.txt").string() + " " + requests_.string();
  {
    // The block closes the stream, so the configuration is written out before snmpd starts and
    // reads it.
    std::ofstream conf(dir_ / "snmpd.conf", std::ios::trunc);
    conf << SnmpdConfig(options, pass);
  }
  Process::Options po;
  // -C: none of the machine's configuration; -f: foreground; -I: only the pass_persist and
  // access-control modules, so that nothing but the profile answers.
  po.argv = {"snmpd", "-f", "-C", "-c", (dir_ / "snmpd.conf").string(), "-Lf", log_.string()};
  if (!options.stock) po.argv.insert(po.argv.end(), {"-I", "pass_persist,vacm_conf"});
  po.argv.insert(po.argv.end(), {"-M", (dir_ / "mibs").string(), "-m", ""});
  po.env = {"SNMP_PERSISTENT_DIR=" + (dir_ / "persist").string(), "SNMPCONFPATH=" + dir_.string(),
            "MIBS=", "MIBDIRS=" + (dir_ / "mibs").string()};
  po.output = dir_ / "snmpd.out";
  // The two hooks put the process into a device's own network namespace; having an in_child also
  // makes Process fork instead of spawn.
  if (options.placement) {
    po.in_child = options.placement->in_child;
    po.in_parent = options.placement->in_parent;
  }
  process_ = std::make_unique<Process>(po);
  // snmpd logs its version once it has opened its sockets.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadAll(log_).find("NET-SNMP version") != std::string::npos) return;
    // An snmpd that has ended will not log any more, so the failure is reported without waiting
    // out the 10 seconds.
    if (!process_->Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string why = ReadAll(log_) + ReadAll(dir_ / "snmpd.out");
  process_->Stop();
  throw std::runtime_error("snmpd did not start:\n" + why);
}

Agent::~Agent() { Stop(); }

// May be called again, as the destructor does: Process::Stop returns at once when the process has
// already been collected.
void Agent::Stop() {
  if (process_) process_->Stop();
}

pid_t Agent::pid() const { return process_ ? process_->pid() : -1; }

std::vector<std::string> Agent::Requests() const { return ReadRequestLog(requests_); }

// Counts lines that match in full, so "get" does not count "getnext" and a longer identifier does
// not match its prefix.
int Agent::CountRequests(const std::string& kind, const std::string& oid) const {
  int n = 0;
  for (const auto& r : Requests())
    if (r == kind + " " + oid) ++n;
  return n;
}

}  // namespace mfpdevice
