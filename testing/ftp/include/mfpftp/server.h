// FTP servers for tests, on the private loopback (call mfpdevice::EnterPrivateNetwork()
// first).
//
// Server: the real vsftpd with a configuration of its own in the test's folder. vsftpd
// changes to the login's user and checks the password through PAM, so it runs in a mount
// namespace of its own where generated passwd, shadow, group and PAM files are bound over
// the machine's; the login's home (its root after login) is a folder of the test. Never the
// machine's service. Active mode only, as the device's server.
//
// ScriptedServer: a small responder in the test process for replies vsftpd never gives
// (every RETR answered with a fixed reply).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <mfpdevice/netlab.h>

namespace mfpftp {

struct ServerOptions {
  std::filesystem::path dir;  // configuration, log, the login's home ("home")
  std::string address = "127.0.0.1";
  int port = 21;
  std::string user = "mfpftp";
  std::map<std::string, std::string> files;  // path below the home ("UTW/ADRCSV/x") -> bytes
  // Further files bound over the machine's in the server's mount namespace, {source, target}.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> more_binds;
};

class Server {
 public:
  // Throws std::runtime_error with the server's output and log when it does not serve; a
  // set-up step of its child that failed is named there with its errno text.
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& user() const { return options_.user; }
  const std::string& password() const { return password_; }  // made at run time
  std::filesystem::path home() const { return options_.dir / "home"; }
  // The server's protocol log (commands and replies; vsftpd writes "PASS <hidden>").
  std::string Log() const;

 private:
  ServerOptions options_;
  std::string password_;
  std::unique_ptr<mfpdevice::Process> process_;
};

class ScriptedServer {
 public:
  ScriptedServer(const std::string& address, int port, std::string retr_reply);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  // The commands received, one a line ("PASS" without its argument).
  std::string Commands() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// True when a TCP connection to address:port can be made (bounded wait).
bool WaitForListener(const std::string& address, int port, int timeout_ms = 10000);

}  // namespace mfpftp
