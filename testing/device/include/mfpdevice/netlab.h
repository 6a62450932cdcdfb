// Private networks for SNMP tests, and the processes that live in them.
//
// A test first calls EnterPrivateNetwork(): the test process moves into a new user and
// network namespace (root inside, with only a loopback interface), so that every packet it
// sends stays there and agents may bind port 161. Unicast tests put agents on their own
// loopback addresses (127.0.0.x, ::1, a unique local address on lo). A broadcast test builds
// a Lab: a bridge in the test's namespace and one further network namespace per device, each
// joined to the bridge by a veth pair, so that each device answers from its own address.
// Namespaces end with the processes that hold them: nothing is left behind, also when a test
// fails or crashes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mfpdevice {

// Moves the calling process (single-threaded) into a private user + network namespace
// (or, when user namespaces are refused and the caller is root, a private network
// namespace alone) and brings its loopback up. Idempotent within a process. Throws
// std::runtime_error when neither works.
void EnterPrivateNetwork();
bool InPrivateNetwork();

// Runs a program (no shell) and returns its exit code (-1 when it could not run or was
// killed); output goes to `output` when given. Bounded by `timeout_ms`.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr, int timeout_ms = 10000);
// RunProgram that throws std::runtime_error with the program's output when it fails.
void RunOrThrow(const std::vector<std::string>& argv);

// What an outside tool printed: its standard output alone, its error stream apart (where a
// first run's notices and the warnings go), and its exit code (-1 when it could not run or was
// killed).
struct ToolOutput {
  int exit_code = -1;
  std::string out, err;
};
// Runs an outside tool whose output a test compares (no shell), with a configuration folder of
// the caller's own, `home` (made when missing): HOME and the XDG folders, net-snmp's
// SNMPCONFPATH and SNMP_PERSISTENT_DIR (and no MIB modules), OpenLDAP's LDAPNOINIT, and none of
// the machine's option variables of Ghostscript or the Java run time; so that neither a first
// run on a new machine nor a machine-wide setting changes what it prints.
ToolOutput RunTool(const std::vector<std::string>& argv, const std::filesystem::path& home, int timeout_ms = 60000);
// The value snmpgetnext -v1 (community "public", -Oqv) prints for the object after `oid` at
// `address`, through RunTool with `home`; the line end and a pair of quotes removed.
ToolOutput SnmpGetNextValue(const std::string& address, const std::string& oid, const std::filesystem::path& home,
                            int timeout_s = 2);

// For a child's set-up step that failed (Process::Options::in_child, after fork): writes the
// line "set-up failed: <what>" to the child's output and ends the child with `code`, so that
// the test that started it can say why. ChildStepFailed adds the text of the current errno.
[[noreturn]] void ChildSetupFailed(const std::string& what, int code = 125);
[[noreturn]] void ChildStepFailed(const std::string& step, int code = 125);

// Adds an address to the loopback interface of the private network ("fd00:1::5/128").
void AddLoopbackAddress(const std::string& cidr);

// A child process that is stopped (SIGTERM, then SIGKILL) and reaped when destroyed. It
// also dies when the test process dies.
class Process {
 public:
  struct Options {
    std::vector<std::string> argv;
    std::vector<std::string> env;          // added to the environment
    std::filesystem::path output;          // standard output and error (default: /dev/null)
    // Runs in the child before exec; a step that fails ends it with ChildStepFailed.
    std::function<void()> in_child;
    std::function<void(pid_t)> in_parent;  // runs in the parent right after fork
  };
  explicit Process(Options options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // Sends SIGTERM, waits up to `grace_ms`, then SIGKILL; returns the exit status.
  int Stop(int grace_ms = 3000);
  // How a child that has ended ended ("exit code 125", "signal 9"), from Stop()'s status.
  static std::string DescribeStatus(int status);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// The bridge lab: the test's namespace is the workstation, with bridge "br0" at 192.0.2.1/24
// and fd00:77::1/64 and a default route through it; device n (from 1) gets its own
// namespace with eth0 at 192.0.2.(10 + n)/24 and fd00:77::(10 + n)/64.
class Lab {
 public:
  Lab();  // needs EnterPrivateNetwork()
  ~Lab();
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  static std::string WorkstationIPv4() { return "192.0.2.1"; }
  static std::string WorkstationIPv6() { return "fd00:77::1"; }
  static std::string DeviceIPv4(int n) { return "192.0.2." + std::to_string(10 + n); }
  static std::string DeviceIPv6(int n) { return "fd00:77::" + std::to_string(10 + n); }

  // Options that start a program inside a new device namespace on the bridge (the next
  // device number); Agent and FaultResponder take them.
  struct Placement {
    int device = 0;
    std::function<void()> in_child;
    std::function<void(pid_t)> in_parent;
  };
  Placement NextDevice();

 private:
  int devices_ = 0;
};

}  // namespace mfpdevice
