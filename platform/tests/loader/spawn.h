// Starting a program of the build with an argv array (never a shell) and collecting its
// exit status and output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// An exit code of -1 covers a failed pipe, a failed start and a child ended by a signal.
struct SpawnResult {
  int exit_code = -1;
  std::string output;
};

// `args` must include argv[0], and `program` is a path that is not searched for in PATH.
inline SpawnResult Spawn(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env = {},
                         const std::vector<std::string>& drop_env = {}) {
  std::vector<std::string> argv_s = args;
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool drop = false;
    // The "=" limits the match to the whole name: dropping "FOO" keeps "FOOBAR=1".
    for (const auto& d : drop_env) drop = drop || v.rfind(d + "=", 0) == 0;
    if (!drop) env_s.push_back(v);
  }
  env_s.insert(env_s.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  // Pointers are taken only once the list is complete, since growing it could move the strings.
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);
  int fds[2];
  SpawnResult r;
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 stay
  // open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc == 0) {
    char buf[4096];
    // Reads to the end before waiting, because a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(fds[0]);
  return r;
}
