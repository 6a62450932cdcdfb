// Processes: CreateProcessW and WinExec over posix_spawn (never a shell), process handles and
// exit codes, the command line and start-up information a starter handed this process.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/faults.h"
#include "plat/codepage.h"
#include "kernel/kobjects.h"
#include "kernel/programs.h"
#include "plat/sysroot.h"
#include "plat/testing/processes.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"

// Starts child programs and answers the platform's process calls on top of POSIX processes.
// CreateProcessW resolves the program, builds argv and an environment, spawns, then gives a
// detached Reap thread a shared process object. Reap waits for the child and publishes its exit
// code, which GetExitCodeProcess and EndedChildExitCode read; TerminateProcess and Reap share the
// object's mutex, so a kill cannot hit a reaped pid. The command line, show state and current
// directory reach the child through environment variables. The first two are captured and unset
// here at load, before GetCommandLineW or GetStartupInfoW serve them.
extern char** environ;

namespace {

// What the starter handed this process, taken out of the environment at load so that
// programs this one starts by other means do not inherit it.
struct Startup {
  std::u16string command_line;
  std::string command_line_ansi;
  // Tells a handed-over show value of 0 apart from no value at all; GetStartupInfoW sets
  // STARTF_USESHOWWINDOW from it.
  bool has_show = false;
  WORD show = 0;

  Startup() {
    if (const char* line = std::getenv(plat::kCommandLineEnv)) {
      command_line = plat::FromUtf8(line);
    } else {
      // Started by a Linux program: its arguments, quoted by the platform's rules.
      std::ifstream in("/proc/self/cmdline", std::ios::binary);
      std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The kernel ends each argument with a NUL, so the bytes "prog\0a b\0" become the line: prog
      // "a b". Quoting each piece lets SplitCommandLine recover the same arguments later.
      std::size_t start = 0;
      while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        if (!command_line.empty()) command_line += u' ';
        command_line += plat::QuoteArgument(plat::FromUtf8(std::string_view(all).substr(start, end - start)));
        start = end + 1;
      }
    }
    if (const char* show_text = std::getenv(plat::kShowWindowEnv)) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(show_text, &end, 10);
      // The whole text must be a number that fits a WORD: "5" is taken, while "5x" and "65536" are
      // ignored and leave has_show false.
      if (end && *end == '\0' && v <= 0xFFFF) {
        has_show = true;
        show = static_cast<WORD>(v);
      }
    }
    ::unsetenv(plat::kCommandLineEnv);
    ::unsetenv(plat::kShowWindowEnv);
  }
};

Startup& StartupInfo() {
  static Startup* s = new Startup;  // never destroyed: the texts live as long as the process
  return *s;
}

// Runs when the binary is loaded, ahead of main, so the variables are gone before ordinary code
// can copy the environment. A caller that comes even earlier gets the same object, since
// StartupInfo builds it on first use.
__attribute__((constructor)) void CaptureStartup() { StartupInfo(); }

// Sets the last error and yields FALSE, so a failing path can be written as one return statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Matches a whole name followed by '=', not a mere prefix. ChildEnvironment drops these entries
// because CreateProcessW appends fresh ones for the child, and a stale copy would compete with
// them.
bool IsHandedVariable(std::string_view entry) {
  for (const char* name : {plat::kCommandLineEnv, plat::kShowWindowEnv, plat::kCurrentDirEnv}) {
    const std::size_t n = std::strlen(name);
    if (entry.size() > n && entry.substr(0, n) == name && entry[n] == '=') return true;
  }
  return false;
}

bool HasVariable(const std::vector<std::string>& env, std::string_view name) {
  for (const auto& e : env)
    if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') return true;
  return false;
}

// The child's environment: the caller's, or the given block; the system root and the user
// always come from the caller, so the child runs on the same machine.
std::vector<std::string> ChildEnvironment(LPVOID block, bool unicode) {
  std::vector<std::string> env;
  if (!block) {
    for (char** e = environ; *e; ++e)
      if (!IsHandedVariable(*e)) env.emplace_back(*e);
    return env;
  }
  if (unicode) {
    // The block is a run of NUL-terminated "NAME=value" strings closed by an empty one. Each step
    // skips the text plus its terminator, and the loop stops when the next string starts with NUL.
    for (const char16_t* p = static_cast<const char16_t*>(block); *p;) {
      const std::u16string_view entry = plat::U16View(p);
      std::string e = plat::ToUtf8(entry);
      if (!IsHandedVariable(e)) env.push_back(std::move(e));
      p += entry.size() + 1;
    }
  } else {
    for (const char* p = static_cast<const char*>(block); *p;) {
      const std::string_view entry(p);
      std::string e = plat::ToUtf8(plat::FromAnsi(entry));
      if (!IsHandedVariable(e)) env.push_back(std::move(e));
      p += entry.size() + 1;
    }
  }
  // Fills in just the names the block lacks; an entry the block already has stays as it is.
  // Without a block none of this is needed, because the caller's environment was copied above.
  for (const char* keep : {plat::kRootEnv, "MFP_USER", "MFP_FIXED_CLOCK"}) {
    const char* value = std::getenv(keep);
    if (value && !HasVariable(env, keep)) env.push_back(std::string(keep) + "=" + value);
  }
  return env;
}

// The platform's exit code for a process that a signal ended.
DWORD SignalExitCode(int sig) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS: return 0xC0000005u;  // access violation
    case SIGILL: return 0xC000001Du;  // illegal instruction
    case SIGFPE: return 0xC0000094u;  // integer division by zero
    case SIGABRT: return 3;           // abort()
    default: return 1;
  }
}

// The exit codes of the children that ended, by process id (plat/testing/processes.h).
std::mutex g_ended_mu;
std::map<pid_t, DWORD>& Ended() {
  static auto* m = new std::map<pid_t, DWORD>;
  return *m;
}

// Waits for the child's end, records its exit code and reaps it.
void Reap(std::shared_ptr<plat::ProcessObject> process) {
  // WNOWAIT reports the end but leaves the child a zombie, so its pid stays reserved. The real
  // waitpid happens below under process->mu, together with setting reaped; reaping outside the
  // lock would let TerminateProcess signal a pid that had been reused.
  siginfo_t info{};
  int r;
  while ((r = ::waitid(P_PID, static_cast<id_t>(process->pid), &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
  }
  DWORD code = 0;
  {
    std::lock_guard lock(process->mu);
    if (r == 0) {
      // For a normal exit si_status is the exit status, otherwise it is the signal number. After
      // TerminateProcess(h, 5) the child dies of SIGKILL and the code is 5; a SIGKILL from
      // elsewhere gives 1 through SignalExitCode. A child that exits by itself before the kill
      // lands keeps its own status.
      if (info.si_code == CLD_EXITED) code = static_cast<DWORD>(info.si_status);
      else
        code =
            process->terminated && info.si_status == SIGKILL ? process->terminate_code : SignalExitCode(info.si_status);
      int status = 0;
      ::waitpid(process->pid, &status, 0);
    }
    process->reaped = true;
  }
  {
    // Recorded before the objects are finished, so whoever wakes from waiting on the process
    // handle already finds the code in EndedChildExitCode.
    std::lock_guard lock(g_ended_mu);
    Ended()[process->pid] = code;
  }
  plat::FinishObject(*process->main_thread, code);
  plat::FinishObject(*process, code);
}

// The result points into the given strings and ends with the null that posix_spawn expects. The
// vector must outlive the pointers and must not be changed while they are in use.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpStartupInfo || !lpProcessInformation || (!lpApplicationName && !lpCommandLine))
    return Fail(ERROR_INVALID_PARAMETER);
  // Refused before anything is spawned: the child is started running straight away, with no
  // suspended or debugged state.
  if (dwCreationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS)) return Fail(ERROR_NOT_SUPPORTED);
  if (plat::FailCall(plat::FaultCall::ProcessCreate)) return FALSE;

  std::u16string line(plat::U16View(lpCommandLine));
  // With no command line the application name becomes one, quoted if needed: C:\My App\a.exe turns
  // into "C:\My App\a.exe" and stays a single argv[0] when split.
  if (line.empty() && lpApplicationName) line = plat::QuoteArgument(plat::U16View(lpApplicationName));
  DWORD error = 0;
  auto program = plat::ResolveProgram(lpApplicationName, line, &error);
  if (!program) return Fail(error);

  // Current directory of the child.
  std::u16string cwd = plat::CurrentDirectory();
  // The folder is mapped to the host and back, so the child is handed the Windows form of the
  // directory that was actually found.
  if (lpCurrentDirectory) {
    auto mapped = plat::MapPath(plat::U16View(lpCurrentDirectory), plat::PathUse::Existing, &error);
    if (!mapped) return Fail(error);
    std::error_code ec;
    if (!std::filesystem::is_directory(mapped->host, ec)) return Fail(ERROR_DIRECTORY);
    auto win = plat::WindowsPathOf(mapped->host);
    if (!win) return Fail(ERROR_PATH_NOT_FOUND);
    cwd = *win;
  }
  DWORD cwd_error = 0;
  auto cwd_host = plat::MapPath(cwd, plat::PathUse::Existing, &cwd_error);

  std::vector<std::string> argv;
  for (const auto& a : plat::SplitCommandLine(line)) argv.push_back(plat::ToUtf8(a));
  std::vector<std::string> env = ChildEnvironment(lpEnvironment, (dwCreationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
  // Added after ChildEnvironment has filtered out inherited copies, so the child sees one value
  // for each. The full line is passed as text because argv alone would lose its original quoting
  // and spacing.
  env.push_back(std::string(plat::kCommandLineEnv) + "=" + plat::ToUtf8(line));
  env.push_back(std::string(plat::kCurrentDirEnv) + "=" + plat::ToUtf8(cwd));
  if (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW)
    env.push_back(std::string(plat::kShowWindowEnv) + "=" + std::to_string(lpStartupInfo->wShowWindow));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes directory in the child alone; the caller's own directory is untouched.
  if (cwd_host) posix_spawn_file_actions_addchdir_np(&actions, cwd_host->host.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and default handling, whatever the calling thread had
  // masked or ignored. Both settings would otherwise carry over, as ignored signals survive an
  // exec.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Taken after the last push_back, since growing either vector could move the strings and leave
  // these pointers dangling.
  auto argp = Pointers(argv);
  auto envp = Pointers(env);
  pid_t pid = -1;
  // Takes a resolved host path, so no PATH search happens here. The error number is the return
  // value, not errno.
  const int r = ::posix_spawn(&pid, program->host.c_str(), &actions, &attr, argp.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    switch (r) {
      case ENOENT: return Fail(ERROR_FILE_NOT_FOUND);
      case EACCES:
      case EPERM: return Fail(ERROR_ACCESS_DENIED);
      case ENOEXEC: return Fail(ERROR_BAD_EXE_FORMAT);
      default: return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
  }

  plat::SyncParams params;
  params.kind = plat::SyncKind::Process;
  auto process = std::make_shared<plat::ProcessObject>(plat::NewLocalObject(params)->Holder());
  process->pid = pid;
  params.kind = plat::SyncKind::Thread;
  // The main thread has no separate tracking: Reap finishes this object along with the process,
  // using the same code.
  process->main_thread = plat::NewLocalObject(params);
  // If no thread can be started, nobody would ever reap the child, so it is killed and collected
  // right here before failing.
  try {
    std::thread(Reap, process).detach();
  } catch (...) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  lpProcessInformation->hProcess = plat::InsertHandle(process);
  lpProcessInformation->hThread = plat::InsertHandle(process->main_thread);
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the pid
  return TRUE;
}

UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow) {
  if (!lpCmdLine || !*lpCmdLine) return ERROR_FILE_NOT_FOUND;
  std::u16string line = plat::FromAnsi(lpCmdLine);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(uCmdShow);
  PROCESS_INFORMATION pi{};
  // CreateProcessW takes a writable command line, hence the local copy's data().
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    // WinExec reports through its return value: above 31 means success, so failures map to small
    // numbers and 33 below stands for a started program.
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND: return ERROR_FILE_NOT_FOUND;
      case ERROR_PATH_NOT_FOUND: return ERROR_PATH_NOT_FOUND;
      case ERROR_BAD_EXE_FORMAT: return 11;  // ERROR_BAD_FORMAT
      default: return 0;
    }
  }
  // Closing the handles does not end the child; the Reap thread holds its own reference to the
  // process object.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 33;
}

LPWSTR GetCommandLineW() { return StartupInfo().command_line.data(); }

LPSTR GetCommandLineA() {
  // Converted once and kept for the life of the process, so every call returns the same pointer.
  static std::string* ansi = new std::string(plat::ToAnsi(StartupInfo().command_line));
  return ansi->data();
}

void GetStartupInfoW(LPSTARTUPINFOW lpStartupInfo) {
  if (!lpStartupInfo) return;
  *lpStartupInfo = STARTUPINFOW{};
  lpStartupInfo->cb = sizeof(STARTUPINFOW);
  if (StartupInfo().has_show) {
    lpStartupInfo->dwFlags = STARTF_USESHOWWINDOW;
    lpStartupInfo->wShowWindow = StartupInfo().show;
  }
}

// A pseudo handle, not an entry in the handle table, which is why GetExitCodeProcess and
// TerminateProcess compare against it before any lookup.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// Empty until Reap has recorded the pid. Entries are never removed, and a later child with the
// same pid overwrites the older code.
std::optional<DWORD> plat::EndedChildExitCode(int pid) {
  std::lock_guard lock(g_ended_mu);
  auto it = Ended().find(static_cast<pid_t>(pid));
  if (it == Ended().end()) return std::nullopt;
  return it->second;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!lpExitCode) return Fail(ERROR_INVALID_PARAMETER);
  if (hProcess == GetCurrentProcess()) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto process = plat::LookupHandleAs<plat::ProcessObject>(hProcess);
  if (!process) return Fail(ERROR_INVALID_HANDLE);
  DWORD code = 0;
  *lpExitCode = plat::ObjectFinished(*process, &code) ? code : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  if (hProcess == GetCurrentProcess()) {
    // Output buffers are flushed by hand because _exit skips them, along with exit handlers and
    // static destructors. An exit status holds eight bits, so 0x103 ends up as 3.
    std::fflush(nullptr);
    ::_exit(static_cast<int>(uExitCode & 0xFF));
  }
  auto process = plat::LookupHandleAs<plat::ProcessObject>(hProcess);
  if (!process) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard lock(process->mu);
  // Until it is reaped the pid is still this child's (at worst a zombie), never another's.
  if (process->reaped) return Fail(ERROR_ACCESS_DENIED);
  // The first termination decides the code; a repeated call before reaping sends SIGKILL again but
  // leaves terminate_code alone.
  if (!process->terminated) {
    process->terminated = true;
    process->terminate_code = uExitCode;
  }
  ::kill(process->pid, SIGKILL);
  return TRUE;
}

// Unlike TerminateProcess on the current process, this runs exit handlers and static destructors.
void ExitProcess(UINT uExitCode) { std::exit(static_cast<int>(uExitCode & 0xFF)); }
