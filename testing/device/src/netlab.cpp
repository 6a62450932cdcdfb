#include "mfpdevice/netlab.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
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

// Inside the current network namespace: no duplicate address detection, so that addresses
// are usable at once.
void NoDad() {
  WriteFile("/proc/sys/net/ipv6/conf/all/accept_dad", "0");
  WriteFile("/proc/sys/net/ipv6/conf/default/accept_dad", "0");
}

// Waits for one byte on `fd` (bounded); false on time-out or end of file.
bool ReadByte(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char c;
  return read(fd, &c, 1) == 1;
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
  RunOrThrow({"ip", "link", "set", "lo", "up"});
}

bool InPrivateNetwork() { return g_private; }

int RunProgram(const std::vector<std::string>& argv, std::string* output, int timeout_ms) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    std::vector<std::string> a = argv;
    auto args = CArgs(a);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[4096];
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{pipefd[0], POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    ssize_t n = read(pipefd[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunOrThrow(const std::vector<std::string>& argv) {
  std::string out;
  int rc = RunProgram(argv, &out);
  if (rc != 0) {
    std::string cmd;
    for (const auto& a : argv) cmd += a + " ";
    throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + cmd + "\n" + out);
  }
}

void AddLoopbackAddress(const std::string& cidr) {
  bool v6 = cidr.find(':') != std::string::npos;
  std::vector<std::string> argv = {"ip"};
  if (v6) argv.push_back("-6");
  for (const char* w : {"addr", "replace", cidr.c_str(), "dev", "lo"}) argv.push_back(w);
  if (v6) argv.push_back("nodad");
  RunOrThrow(argv);
}

Process::Process(Options options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (const auto& e : options.env) env.push_back(e);
  std::string out = options.output.empty() ? std::string("/dev/null") : options.output.string();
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
    _exit(127);
  }
  if (options.in_parent) options.in_parent(pid_);
}

Process::~Process() { Stop(); }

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
  RunOrThrow({"ip", "link", "set", "br0", "up"});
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
    if (unshare(CLONE_NEWNET) != 0) _exit(120);
    NoDad();
    if (write((*to_parent)[1], "r", 1) != 1) _exit(121);
    if (!ReadByte((*to_child)[0], 10000)) _exit(122);
    for (const std::vector<std::string>& cmd :
         {std::vector<std::string>{"ip", "link", "set", "lo", "up"},
          std::vector<std::string>{"ip", "link", "set", "eth0", "up"},
          std::vector<std::string>{"ip", "addr", "add", v4, "dev", "eth0"},
          std::vector<std::string>{"ip", "-6", "addr", "add", v6, "dev", "eth0", "nodad"}}) {
      if (RunProgram(cmd) != 0) _exit(123);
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
      RunProgram({"ip", "link", "set", veth, "up"});
      if (write((*to_child)[1], "g", 1) != 1) {
      }
    }
    close((*to_child)[1]);
  };
  return p;
}

}  // namespace mfpdevice
