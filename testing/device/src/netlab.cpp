#include "mfpdevice/netlab.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace mfpdevice {
namespace {

bool g_private = false;

bool WriteFile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

std::vector<char*> CArgs(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The words of a command, each followed by a blank, for messages.
std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) line += a + " ";
  return line;
}

// Inside the current network namespace: no duplicate address detection, so that addresses
// are usable at once.
void NoDad() {
  WriteFile("/proc/sys/net/ipv6/conf/all/accept_dad", "0");
  WriteFile("/proc/sys/net/ipv6/conf/default/accept_dad", "0");
}

// Brings the interface `name` of the current network namespace up, as "ip link set <name> up"
// does, without a program of its own: the lab starts hundreds of those per test run. False (and
// errno) when it could not.
bool SetLinkUp(const char* name) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  bool ok = ioctl(s, SIOCGIFFLAGS, &request) == 0;
  if (ok && (request.ifr_flags & IFF_UP) == 0) {
    request.ifr_flags |= IFF_UP;
    ok = ioctl(s, SIOCSIFFLAGS, &request) == 0;
  }
  const int e = errno;
  close(s);
  errno = e;
  return ok;
}

// Waits for one byte on `fd` (bounded); false on time-out or end of file.
bool ReadByte(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char c;
  return read(fd, &c, 1) == 1;
}

// Runs `argv` (no shell; `env` as its whole environment, or this process's when null), its
// standard output into `out` and its standard error into `err`, or into `out` as well when `err`
// is null. Bounded by `timeout_ms` (killed past it); the exit code, 127 when the program cannot
// be run (as a shell says), -1 when no process could be made or it was killed.
//
// Started with posix_spawn, not fork: a fork copies the page tables of the test process, whose
// every page written afterwards faults again, and on this kind of virtual machine page faults
// are what a test spends most on; a sanitizer test process paid about 35 ms a command for it.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>* env, std::string* out,
          std::string* err, int timeout_ms) {
  int o[2] = {-1, -1}, e[2] = {-1, -1};
  if (pipe2(o, O_CLOEXEC) != 0) return -1;
  if (err && pipe2(e, O_CLOEXEC) != 0) {
    close(o[0]);
    close(o[1]);
    return -1;
  }
  std::vector<std::string> a = argv, ev = env ? *env : std::vector<std::string>{};
  auto args = CArgs(a);
  auto envp = CArgs(ev);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, o[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err ? e[1] : o[1], 2);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    for (int fd : {o[0], o[1], e[0], e[1]})
      if (fd >= 0) close(fd);
    return r == ENOENT || r == EACCES || r == ENOEXEC || r == ENOTDIR ? 127 : -1;
  }
  close(o[1]);
  if (err) close(e[1]);
  std::string* into[2] = {out, err};
  pollfd p[2] = {{o[0], POLLIN, 0}, {err ? e[0] : -1, POLLIN, 0}};  // poll skips a negative fd
  int open = err ? 2 : 1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[4096];
  while (open > 0) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(p, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(p[i].fd);
        p[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& q : p)
    if (q.fd >= 0) close(q.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void EnterPrivateNetwork() {
  if (g_private) return;
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
    WriteFile("/proc/self/setgroups", "deny");
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      throw std::runtime_error("private network: cannot map the user into the new namespace");
  } else if (uid == 0 && unshare(CLONE_NEWNET) == 0) {
    // user namespaces refused here; root may still make a network namespace
  } else {
    throw std::runtime_error(std::string("private network: unshare failed: ") + std::strerror(errno));
  }
  g_private = true;
  NoDad();
  if (!SetLinkUp("lo"))
    throw std::runtime_error(std::string("private network: cannot bring lo up: ") + std::strerror(errno));
}

bool InPrivateNetwork() { return g_private; }

int RunProgram(const std::vector<std::string>& argv, std::string* output, int timeout_ms) {
  std::string out;
  const int rc = Spawn(argv, nullptr, &out, nullptr, timeout_ms);
  if (output) *output = out;
  return rc;
}

ToolOutput RunTool(const std::vector<std::string>& argv, const std::filesystem::path& home, int timeout_ms) {
  namespace fs = std::filesystem;
  const fs::path snmp = home / "snmp";
  for (const fs::path& d : {snmp / "persist", snmp / "mibs", home / "config", home / "cache", home / "data"})
    fs::create_directories(d);
  // The machine's settings for these tools are left out; the folder's own take their place.
  static const char* const kLeftOut[] = {"HOME=", "XDG_", "SNMP", "MIBS=", "MIBDIRS=", "LDAP", "GS_", "LC_", "LANG=",
                                         "LANGUAGE=", "JAVA_TOOL_OPTIONS=", "_JAVA_OPTIONS=", "JDK_JAVA_OPTIONS="};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    bool keep = true;
    for (const char* prefix : kLeftOut) keep = keep && v.substr(0, std::strlen(prefix)) != prefix;
    if (keep) env.emplace_back(v);
  }
  for (const std::string& e : {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_CACHE_HOME=" + (home / "cache").string(),
                               "XDG_DATA_HOME=" + (home / "data").string(), "SNMPCONFPATH=" + snmp.string(),
                               "SNMP_PERSISTENT_DIR=" + (snmp / "persist").string(), std::string("MIBS="),
                               "MIBDIRS=" + (snmp / "mibs").string(), std::string("LDAPNOINIT=1"),
                               std::string("LC_ALL=C.UTF-8")})
    env.push_back(e);
  ToolOutput r;
  r.exit_code = Spawn(argv, &env, &r.out, &r.err, timeout_ms);
  return r;
}

ToolOutput SnmpGetNextValue(const std::string& address, const std::string& oid, const std::filesystem::path& home,
                            int timeout_s) {
  ToolOutput r = RunTool(
      {"snmpgetnext", "-v1", "-c", "public", "-Oqv", "-t", std::to_string(timeout_s), address, oid}, home);
  std::string& v = r.out;
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return r;
}

void ChildSetupFailed(const std::string& what, int code) {
  const std::string line = "set-up failed: " + what + "\n";
  (void)!write(2, line.data(), line.size());
  _exit(code);
}

void ChildStepFailed(const std::string& step, int code) {
  const int e = errno;
  ChildSetupFailed(step + ": " + std::strerror(e), code);
}

void RunOrThrow(const std::vector<std::string>& argv) {
  std::string out;
  int rc = RunProgram(argv, &out);
  if (rc != 0) throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + CommandLine(argv) + "\n" + out);
}

void AddLoopbackAddress(const std::string& cidr) {
  bool v6 = cidr.find(':') != std::string::npos;
  std::vector<std::string> argv = {"ip"};
  if (v6) argv.push_back("-6");
  for (const char* w : {"addr", "replace", cidr.c_str(), "dev", "lo"}) argv.push_back(w);
  if (v6) argv.push_back("nodad");
  RunOrThrow(argv);
}

namespace {

// A child with nothing to do before its program (no in_child): spawned, as Spawn's commands are
// (see there), through `helper` (mfpdevice-exec), which sets the same death signal a forked child sets
// itself and then runs the program. The process id, or -1 when it could not start (the caller
// forks instead).
pid_t SpawnChild(const std::string& helper, const std::vector<std::string>& argv, std::vector<std::string>& env,
                 const std::string& out) {
  if (argv.empty()) return -1;
  std::vector<std::string> words = {helper, std::to_string(getpid())};
  words.insert(words.end(), argv.begin(), argv.end());
  auto args = CArgs(words);
  auto envp = CArgs(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, helper.c_str(), &actions, &attributes, args.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

}  // namespace

Process::Process(Options options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (const auto& e : options.env) env.push_back(e);
  std::string out = options.output.empty() ? std::string("/dev/null") : options.output.string();
  if (!options.in_child) {
    pid_ = SpawnChild(MFPDEVICE_EXEC_PROGRAM, options.argv, env, out);
    if (pid_ > 0) {
      if (options.in_parent) options.in_parent(pid_);
      return;
    }
  }
  // A set-up step of its own in the child (or the spawn failed): forked.
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    setpgid(0, 0);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    if (options.in_child) options.in_child();
    auto args = CArgs(options.argv);
    auto envp = CArgs(env);
    execvpe(args[0], args.data(), envp.data());
    ChildStepFailed("exec " + options.argv.front(), 127);
  }
  if (options.in_parent) options.in_parent(pid_);
}

Process::~Process() { Stop(); }

std::string Process::DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

bool Process::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = status;
    pid_ = -1;
    return false;
  }
  return r == 0;
}

int Process::Stop(int grace_ms) {
  if (pid_ <= 0) return status_;
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || r < 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  status_ = status;
  pid_ = -1;
  return status_;
}

Lab::Lab() {
  if (!g_private) throw std::runtime_error("Lab needs EnterPrivateNetwork() first");
  RunProgram({"ip", "link", "del", "br0"});  // left from an earlier lab in this process
  RunOrThrow({"ip", "link", "add", "br0", "type", "bridge", "stp_state", "0", "mcast_snooping", "0"});
  RunOrThrow({"ip", "addr", "add", WorkstationIPv4() + "/24", "dev", "br0"});
  RunOrThrow({"ip", "-6", "addr", "add", WorkstationIPv6() + "/64", "dev", "br0", "nodad"});
  if (!SetLinkUp("br0")) throw std::runtime_error(std::string("lab: cannot bring br0 up: ") + std::strerror(errno));
  RunOrThrow({"ip", "route", "add", "default", "dev", "br0"});
}

Lab::~Lab() { RunProgram({"ip", "link", "del", "br0"}); }

Lab::Placement Lab::NextDevice() {
  int n = ++devices_;
  // Two pipes: the child says when its namespace exists, the parent when eth0 is in it.
  auto to_parent = std::make_shared<std::array<int, 2>>();
  auto to_child = std::make_shared<std::array<int, 2>>();
  if (pipe2(to_parent->data(), O_CLOEXEC) != 0 || pipe2(to_child->data(), O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  Placement p;
  p.device = n;
  std::string v4 = DeviceIPv4(n) + "/24", v6 = DeviceIPv6(n) + "/64";
  p.in_child = [to_parent, to_child, v4, v6] {
    if (unshare(CLONE_NEWNET) != 0) ChildStepFailed("unshare(CLONE_NEWNET) for the device's network namespace");
    NoDad();
    if (write((*to_parent)[1], "r", 1) != 1) ChildStepFailed("tell the test process that the namespace exists");
    if (!ReadByte((*to_child)[0], 10000))
      ChildSetupFailed("the test process did not join the namespace to the bridge within 10 s");
    for (const char* link : {"lo", "eth0"})
      if (!SetLinkUp(link)) ChildStepFailed(std::string("bring ") + link + " up");
    for (const std::vector<std::string>& cmd :
         {std::vector<std::string>{"ip", "addr", "add", v4, "dev", "eth0"},
          std::vector<std::string>{"ip", "-6", "addr", "add", v6, "dev", "eth0", "nodad"}}) {
      std::string out;
      if (const int rc = RunProgram(cmd, &out); rc != 0)
        ChildSetupFailed(CommandLine(cmd) + "(exit code " + std::to_string(rc) + "): " + out);
    }
  };
  std::string veth = "veth" + std::to_string(n);
  p.in_parent = [to_parent, to_child, veth](pid_t pid) {
    close((*to_parent)[1]);
    close((*to_child)[0]);
    bool ready = ReadByte((*to_parent)[0], 10000);
    close((*to_parent)[0]);
    if (ready) {
      RunProgram({"ip", "link", "add", veth, "type", "veth", "peer", "name", "eth0", "netns", std::to_string(pid)});
      WriteFile("/proc/sys/net/ipv6/conf/" + veth + "/disable_ipv6", "1");
      RunProgram({"ip", "link", "set", veth, "master", "br0"});
      SetLinkUp(veth.c_str());
      if (write((*to_child)[1], "g", 1) != 1) {
      }
    }
    close((*to_child)[1]);
  };
  return p;
}

}  // namespace mfpdevice
