/*
 * Runs a real vsftpd as a child process and, separately, a small scripted FTP responder on a
 * thread. Server writes the login's files, the account files and the configuration first, because
 * the child binds some of them over the system's just before exec; it then waits for a connection
 * and a 220 greeting. ScriptedServer shares one State with its thread, which serves one client at
 * a time and records the commands. Its destructor wakes the thread through a pipe and joins it
 * before closing the descriptors.
 */
#include "mfpftp/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mfpftp {

namespace {

namespace fs = std::filesystem;
using mfpdevice::ChildStepFailed;

// Creates the folders above the file, so nested paths can be given as they are, and replaces a
// file that exists.
void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

// A file that is missing reads as empty, so Log() works before vsftpd has written anything.
std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string RandomPassword() {
  std::random_device rd;
  const char* alphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string p;
  for (int i = 0; i < 16; ++i) p += alphabet[rd() % 57];
  return p;
}

// Works on address literals: a colon occurs in IPv6 ones and never in dotted IPv4 ones.
bool IsIpv6(const std::string& a) { return a.find(':') != std::string::npos; }

// The socket address of an IPv4 or IPv6 literal and port.
socklen_t SocketAddress(const std::string& address, int port, sockaddr_storage* ss) {
  *ss = {};
  if (!IsIpv6(address)) {
    auto* sa = reinterpret_cast<sockaddr_in*>(ss);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &sa->sin_addr);
    // The size differs between the families, and bind and connect need the one that matches.
    return sizeof *sa;
  }
  auto* sa = reinterpret_cast<sockaddr_in6*>(ss);
  sa->sin6_family = AF_INET6;
  sa->sin6_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET6, address.c_str(), &sa->sin6_addr);
  return sizeof *sa;
}

// Gives an open descriptor that the caller must close, or -1 if the socket or the connection
// failed.
int Connect(const std::string& address, int port) {
  int fd = socket(IsIpv6(address) ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_storage ss;
  socklen_t len = SocketAddress(address, port, &ss);
  if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Runs in the server's child before exec: a mount namespace of its own with the generated
// account files (and `more`) over the machine's, and a read-only empty folder for vsftpd's
// jail. A step that fails ends the child with the step and its errno text in its output.
void EnterServerMounts(const fs::path& dir, const std::vector<std::pair<fs::path, fs::path>>& more) {
  // Has to come first: the mounts below then belong to this process's namespace and not to the one
  // it started in.
  if (unshare(CLONE_NEWNS) != 0) ChildStepFailed("unshare(CLONE_NEWNS) for a mount namespace of its own");
  // A new namespace can still pass mount events on to the one it was copied from; making
  // everything private stops that before the first bind.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    const bool invalid = errno == EINVAL;
    ChildStepFailed(std::string("make the mounts below / private") +
                    (invalid ? " (EINVAL here: / is not a mount point, as in a plain chroot)" : ""));
  }
  std::vector<std::pair<fs::path, fs::path>> binds = {{dir / "passwd", "/etc/passwd"},
                                                      {dir / "shadow", "/etc/shadow"},
                                                      {dir / "group", "/etc/group"},
                                                      {dir / "pam", "/etc/pam.d/vsftpd"}};
  // The extra binds come last, so one that names the same target as an entry above covers it.
  binds.insert(binds.end(), more.begin(), more.end());
  for (const auto& [source, target] : binds)
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      ChildStepFailed("bind " + source.string() + " over " + target.string());
  const std::string empty = (dir / "empty").string();
  if (mount(empty.c_str(), empty.c_str(), nullptr, MS_BIND, nullptr) != 0)
    ChildStepFailed("bind " + empty + " onto itself");
  // A bind mount does not take the read-only flag when it is made, so the folder is first bound
  // onto itself and then remounted read-only.
  if (mount(nullptr, empty.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    ChildStepFailed("remount " + empty + " read-only");
}

// The first reply line of a new connection.
std::string Banner(const std::string& address, int port) {
  int fd = Connect(address, port);
  if (fd < 0) return {};
  // Collected byte by byte up to the newline, at most 512 characters; 5 seconds of silence or a
  // closed connection also ends it. A carriage return before the newline stays in the result.
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (line.size() < 512 && poll(&p, 1, 5000) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  return line;
}

}  // namespace

bool WaitForListener(const std::string& address, int port, int timeout_ms) {
  // A timeout of zero or less makes no attempt and returns false.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    int fd = Connect(address, port);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    usleep(20000);
  }
  return false;
}

Server::Server(ServerOptions options) : options_(std::move(options)), password_(RandomPassword()) {
  // The file is also the target of a bind mount in the child, and such a target must exist
  // beforehand.
  if (!fs::exists("/etc/pam.d/vsftpd")) throw std::runtime_error("vsftpd is not installed");
  const fs::path& dir = options_.dir;
  fs::create_directories(dir / "empty");
  fs::create_directories(home());
  for (const auto& [path, bytes] : options_.files) Write(home() / path, bytes);

  // The password's hash for the shadow file, made from a file (no argument shows it).
  std::string hash;
  Write(dir / "pw", password_ + "\n");
  if (mfpdevice::RunProgram({"openssl", "passwd", "-6", "-in", (dir / "pw").string()}, &hash) != 0)
    throw std::runtime_error("openssl passwd failed: " + hash);
  fs::remove(dir / "pw");
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();

  // Only uid 0 exists in the test's user namespace: the login and vsftpd's unprivileged
  // user both map to it.
  Write(dir / "passwd", "root:x:0:0:root:/root:/bin/sh\n" + options_.user + ":x:0:0:ftp:" + home().string() +
                            ":/bin/sh\nftpjail:x:0:0:jail:" + (dir / "empty").string() + ":/bin/false\n");
  // The hash sits in the middle of a line, which is why line ends were stripped from it. The * of
  // root and ftpjail matches no password, so only the test's login can sign in.
  Write(dir / "shadow", "root:*:19000:0:99999:7:::\n" + options_.user + ":" + hash +
                            ":19000:0:99999:7:::\nftpjail:*:19000:0:99999:7:::\n");
  Write(dir / "group", "root:x:0:\n");
  Write(dir / "pam", "auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_permit.so\n");
  std::ostringstream conf;
  // vsftpd takes listen and listen_ipv6 as alternatives, so exactly one is YES. With background=NO
  // it stays the process started here, which Running and Stop depend on. allow_writeable_chroot is
  // needed because vsftpd otherwise refuses a login whose root folder is writable.
  conf << "listen=" << (IsIpv6(options_.address) ? "NO" : "YES") << "\n"
       << "listen_ipv6=" << (IsIpv6(options_.address) ? "YES" : "NO") << "\n"
       << "listen_address" << (IsIpv6(options_.address) ? "6" : "") << "=" << options_.address << "\n"
       << "listen_port=" << options_.port << "\n"
       << "background=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=NO\n"
       << "pam_service_name=vsftpd\ncheck_shell=NO\nnopriv_user=ftpjail\n"
       << "secure_chroot_dir=" << (dir / "empty").string() << "\n"
       << "chroot_local_user=YES\nallow_writeable_chroot=YES\n"
       << "isolate=NO\nisolate_network=NO\nseccomp_sandbox=NO\n"
       << "pasv_enable=NO\nport_enable=YES\nconnect_from_port_20=NO\n"
       << "xferlog_enable=NO\nlog_ftp_protocol=YES\ndual_log_enable=YES\n"
       << "vsftpd_log_file=" << (dir / "vsftpd.log").string() << "\n";
  Write(dir / "vsftpd.conf", conf.str());

  mfpdevice::Process::Options o;
  o.argv = {"/usr/sbin/vsftpd", (dir / "vsftpd.conf").string()};
  o.output = dir / "vsftpd.out";
  o.env = {std::string("LD_PRELOAD=") + MFPFTP_SETGROUPS_SHIM};
  // The captures are copies, although dir is a reference here, so the callback does not depend on
  // options_.
  o.in_child = [dir, more = options_.more_binds] { EnterServerMounts(dir, more); };
  process_ = std::make_unique<mfpdevice::Process>(std::move(o));
  // Up when it accepts a connection; a child that ends first has said why in its output.
  bool up = false;
  // Tries in slices of 50 ms, so a child that ends early is noticed at once and not after the full
  // 10 seconds.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !up && process_->Running() && std::chrono::steady_clock::now() < end;)
    up = WaitForListener(options_.address, options_.port, 50);
  if (!up) {
    // Stopped before its files are read, so that the message holds the status together with the
    // output and the log.
    const int status = process_->Stop();
    throw std::runtime_error("vsftpd did not start (" + mfpdevice::Process::DescribeStatus(status) +
                             "): " + Read(dir / "vsftpd.out") + Log());
  }
  // A server that cannot serve (vsftpd answers "500 OOPS: ..." then) is no server.
  std::string banner = Banner(options_.address, options_.port);
  // Tests only the start of the greeting. If this throws, ~Server does not run, but process_ is
  // already a complete member and is destroyed.
  if (banner.rfind("220", 0) != 0) throw std::runtime_error("vsftpd refuses to serve: " + banner);
}

Server::~Server() = default;

std::string Server::Log() const { return Read(options_.dir / "vsftpd.log"); }

// Shared by the ScriptedServer object and its thread. Only commands changes while the thread runs,
// and the mutex guards it; the rest is set before the thread starts.
struct ScriptedServer::State {
  int listener = -1;
  // The thread polls the read end, [0]; the destructor writes to [1].
  int wake[2] = {-1, -1};
  std::string retr_reply;
  mutable std::mutex mutex;
  std::string commands;
};

ScriptedServer::ScriptedServer(const std::string& address, int port, std::string retr_reply)
    : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.retr_reply = std::move(retr_reply);
  int family = IsIpv6(address) ? AF_INET6 : AF_INET;
  s.listener = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // Lets a new server bind the port while connections of an earlier one linger in TIME_WAIT.
  setsockopt(s.listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage ss;
  socklen_t len = SocketAddress(address, port, &ss);
  if (bind(s.listener, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(s.listener, 8) != 0 || pipe(s.wake) != 0)
    throw std::runtime_error("scripted FTP server: cannot listen");
  // The thread holds its own reference to the state, so the state lives at least as long as the
  // thread.
  thread_ = std::thread([state = state_] {
    auto reply = [](int fd, const std::string& line) {
      std::string l = line + "\r\n";
      (void)!write(fd, l.data(), l.size());
    };
    for (;;) {
      pollfd p[2] = {{state->listener, POLLIN, 0}, {state->wake[0], POLLIN, 0}};
      // Waits without a time limit for either a client or the wake byte.
      if (poll(p, 2, -1) < 0 || (p[1].revents & POLLIN)) return;
      int fd = accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      reply(fd, "220 Scripted server");
      std::string buffer;
      char chunk[512];
      bool open = true;
      while (open) {
        pollfd q[2] = {{fd, POLLIN, 0}, {state->wake[0], POLLIN, 0}};
        // Drops a client that is silent for 5 seconds. The wake byte is left unread, so after a
        // wake-up the outer poll sees it too and the thread returns.
        if (poll(q, 2, 5000) <= 0 || (q[1].revents & POLLIN)) break;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        // One read may bring part of a command or several of them: from "USER a\r\nPA" the first
        // is answered and "PA" waits in buffer for the rest.
        for (size_t nl; (nl = buffer.find("\r\n")) != std::string::npos;) {
          std::string line = buffer.substr(0, nl);
          buffer.erase(0, nl + 2);
          // Without a space, find gives npos and the whole line is the verb. Case matters: "retr"
          // is answered with 502.
          std::string verb = line.substr(0, line.find(' '));
          {
            std::lock_guard lock(state->mutex);
            // Recorded before the reply goes out, so a client that has its answer finds the
            // command in Commands().
            state->commands += (verb == "PASS" ? std::string("PASS") : line) + "\n";
          }
          if (verb == "USER") reply(fd, "331 Password please");
          else if (verb == "PASS") reply(fd, "230 Logged in");
          else if (verb == "PWD") reply(fd, "257 \"/\" is the current directory");
          else if (verb == "CWD") reply(fd, "250 Directory changed");
          else if (verb == "EPRT" || verb == "PORT" || verb == "TYPE") reply(fd, "200 OK");
          else if (verb == "SIZE" || verb == "MDTM") reply(fd, "550 Could not get size");
          else if (verb == "RETR") reply(fd, state->retr_reply);
          else if (verb == "QUIT") {
            reply(fd, "221 Bye");
            // The break leaves only the loop over buffered lines; this flag ends the connection's
            // loop as well.
            open = false;
            break;
          } else reply(fd, "502 Not implemented");
        }
      }
      close(fd);
    }
  });
}

ScriptedServer::~ScriptedServer() {
  (void)!write(state_->wake[1], "x", 1);
  // The thread polls these descriptors until it returns, so they are closed only after the join.
  if (thread_.joinable()) thread_.join();
  close(state_->listener);
  close(state_->wake[0]);
  close(state_->wake[1]);
}

std::string ScriptedServer::Commands() const {
  // The thread may be appending at this moment; the copy is made under the lock.
  std::lock_guard lock(state_->mutex);
  return state_->commands;
}

}  // namespace mfpftp
