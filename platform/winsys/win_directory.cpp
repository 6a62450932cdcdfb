// The machine's window directory: every top-level window of a process has an entry file
// "<root>/run/windows/<pid>-<hwnd>" holding its class name and title (UTF-8, one a line), so
// FindWindowW of another process finds it. Messages to such a window travel over the owning
// process's socket (abstract name "mfpwin-<pid>"), where a listener thread hands them to the
// window's thread; only the numbers cross (message, wParam, lParam, result), never memory.
// A window of another process is named here by a proxy handle.
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/processthreadsapi.h"
#include "win_internal.h"

namespace fs = std::filesystem;

namespace plat::win {
namespace {

// Lets processes find and message each other's top-level windows through entry files and a local
// socket. PublishWindow writes an entry and starts the listener once; FindRemoteWindow and
// RemoteTopLevelWindows read the entries of other live processes and hand out proxies from a table
// guarded by g_mu. SendRemote looks a proxy up, opens a connection for a single Request and waits
// for the Reply, while Serve in the owning process runs the message through SendInternal. Both
// structs cross as raw bytes, so the two sides must agree on their layout.
struct Request {
  std::uint64_t hwnd;
  std::uint32_t msg;
  std::uint32_t timeout_ms;
  std::uint64_t wp;
  std::int64_t lp;
};
// `result` counts only when `ok` is nonzero; otherwise `error` holds the reason.
struct Reply {
  std::int32_t ok;
  std::uint32_t error;
  std::int64_t result;
};

// `hwnd` is the handle's value in the owning process and means nothing as a handle here.
struct Remote {
  DWORD pid;
  std::uint64_t hwnd;
  fs::path entry;
};

// Guards the proxy table and g_next_proxy. It is held only for table work, not during socket
// traffic.
std::mutex g_mu;
// Allocated once and never freed, so threads still running at process exit can use it. Callers
// hold g_mu.
std::map<UINT_PTR, Remote>& Proxies() {
  static auto* m = new std::map<UINT_PTR, Remote>;
  return *m;
}
// Starts far above the first local handle (0x10010), which keeps proxies and local windows apart
// while local handles stay below it.
UINT_PTR g_next_proxy = 0x7F000000;
std::once_flag g_listener_once;

fs::path Dir() { return SystemRoot() / "run" / "windows"; }

// Process 412 with handle 0x10010 gives "412-10010"; the directory scans parse the same form back.
std::string EntryName(DWORD pid, UINT_PTR h) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u-%llx", pid, static_cast<unsigned long long>(h));
  return buf;
}

// An abstract name is compared over its full length, so the length must stop right after the name:
// "mfpwin-412" has 10 bytes and counts 11 with the leading zero.
sockaddr_un SocketAddress(DWORD pid, socklen_t* len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string name = "mfpwin-" + std::to_string(pid);
  std::memcpy(a.sun_path + 1, name.data(), name.size());  // abstract: sun_path[0] stays 0
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return a;
}

// Reads exactly `n` bytes or fails. The deadline is fixed on entry, so partial reads and
// interrupted waits share one time limit; a negative time-out waits without end.
bool ReadAll(int fd, void* p, std::size_t n, int timeout_ms) {
  auto* b = static_cast<char*>(p);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (n > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (timeout_ms >= 0 && left <= 0) return false;
    pollfd pf{fd, POLLIN, 0};
    const int r = ::poll(&pf, 1, timeout_ms < 0 ? -1 : static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t k = ::recv(fd, b, n, 0);
    // Zero means the peer closed before the whole struct arrived, which fails like an error.
    if (k <= 0) return false;
    b += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool WriteAll(int fd, const void* p, std::size_t n) {
  const auto* b = static_cast<const char*>(p);
  while (n > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    b += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

void Serve(int listener) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These two concern one interrupted call or one lost connection, so the loop goes on;
      // another error ends the listener.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    Request rq{};
    // The limit of five seconds keeps a client that connects and stays silent from holding the
    // loop.
    if (ReadAll(fd, &rq, sizeof rq, 5000)) {
      Reply rp{};
      LRESULT r = 0;
      DWORD e = 0;
      const HWND h = reinterpret_cast<HWND>(static_cast<UINT_PTR>(rq.hwnd));
      // Only windows published in the directory answer, so a peer cannot reach child windows.
      const bool top = Find(h) && !GetAncestor(h, GA_PARENT);
      if (top &&
          SendInternal(h, rq.msg, static_cast<WPARAM>(rq.wp), static_cast<LPARAM>(rq.lp), rq.timeout_ms, &r, &e)) {
        rp.ok = 1;
        rp.result = r;
      } else {
        rp.error = top ? e : ERROR_INVALID_WINDOW_HANDLE;
      }
      WriteAll(fd, &rp, sizeof rp);
    }
    ::close(fd);
  }
}

void StartListener() {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  socklen_t len;
  sockaddr_un a = SocketAddress(GetCurrentProcessId(), &len);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(s, 16) != 0) {
    ::close(s);
    return;
  }
  // The socket is bound and listening before the thread starts, so a peer that connects early
  // waits in the backlog.
  std::thread(Serve, s).detach();
}

// Names and titles are stored one a line: line breaks and backslashes are escaped.
std::string Escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\n') o += "\\n";
    else if (c == '\r') o += "\\r";
    else o += c;
  }
  return o;
}

std::string Unescape(const std::string& s) {
  std::string o;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A pair is consumed as a unit, so an escaped backslash followed by n comes back as a
    // backslash and an n, not a line break. A lone backslash at the end is kept.
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      o += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      o += s[i];
    }
  }
  return o;
}

// Signal 0 only tests for existence; EPERM means the process is there but belongs to another user.
bool ProcessAlive(DWORD pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

void PublishWindow(HWND h) {
  auto w = Find(h);
  if (!w || w->parent) return;
  std::string cls, title;
  {
    // The strings are copied under the lock so that the file work below runs without it.
    Lock l(S().mu);
    cls = w->cls ? ToUtf8(w->cls->name) : std::string();
    title = ToUtf8(w->text);
  }
  std::error_code ec;
  const fs::path dir = Dir();
  fs::create_directories(dir, ec);
  const fs::path entry = dir / EntryName(GetCurrentProcessId(), reinterpret_cast<UINT_PTR>(h));
  // Writing aside and renaming lets readers see a whole entry or none. The scans skip the ".tmp"
  // name because its dot fills their third field.
  const fs::path tmp = entry.string() + ".tmp";
  {
    // The inner scope closes and flushes the stream before the rename.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return;
    f << Escape(cls) << '\n' << Escape(title) << '\n';
  }
  fs::rename(tmp, entry, ec);
  std::call_once(g_listener_once, StartListener);
}

void UnpublishWindow(HWND h) {
  std::error_code ec;
  fs::remove(Dir() / EntryName(GetCurrentProcessId(), reinterpret_cast<UINT_PTR>(h)), ec);
}

bool IsRemoteHandle(HWND h) {
  std::lock_guard<std::mutex> l(g_mu);
  return Proxies().count(reinterpret_cast<UINT_PTR>(h)) != 0;
}

bool RemoteWindowExists(HWND h) {
  Remote r;
  {
    std::lock_guard<std::mutex> l(g_mu);
    auto it = Proxies().find(reinterpret_cast<UINT_PTR>(h));
    if (it == Proxies().end()) return false;
    r = it->second;
  }
  std::error_code ec;
  // An entry can outlive a process that ended without removing it, so the process is checked as
  // well.
  return fs::exists(r.entry, ec) && ProcessAlive(r.pid);
}

HWND FindRemoteWindow(LPCWSTR cls, LPCWSTR title) {
  std::error_code ec;
  const DWORD me = GetCurrentProcessId();
  // With `ec` passed, a missing directory gives an empty loop instead of an exception.
  for (const auto& e : fs::directory_iterator(Dir(), ec)) {
    const std::string name = e.path().filename().string();
    unsigned pid = 0;
    unsigned long long hv = 0;
    char tail = 0;
    // Exactly two fields must match: `tail` catches a character left over after the handle and so
    // rejects the name.
    if (std::sscanf(name.c_str(), "%u-%llx%c", &pid, &hv, &tail) != 2 || pid == me || !ProcessAlive(pid)) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::string c, t;
    if (!std::getline(f, c) || !std::getline(f, t)) continue;
    c = Unescape(c);
    t = Unescape(t);
    if (cls && !IS_INTRESOURCE(cls) && *cls && !EqualsNoCase(FromUtf8(c), U16View(cls))) continue;
    if (cls && IS_INTRESOURCE(cls)) continue;  // atoms are per process
    if (title && FromUtf8(t) != U16View(title)) continue;
    std::lock_guard<std::mutex> l(g_mu);
    // A window already known keeps its proxy, so repeated searches return equal handles.
    for (auto& [k, r] : Proxies())
      if (r.pid == pid && r.hwnd == hv) return reinterpret_cast<HWND>(k);
    const UINT_PTR k = g_next_proxy;
    g_next_proxy += 2;
    Proxies()[k] = Remote{pid, hv, e.path()};
    return reinterpret_cast<HWND>(k);
  }
  return nullptr;
}

bool SendRemote(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD timeout_ms, LRESULT* result, DWORD* error) {
  Remote r;
  {
    std::lock_guard<std::mutex> l(g_mu);
    auto it = Proxies().find(reinterpret_cast<UINT_PTR>(h));
    if (it == Proxies().end()) {
      *error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
    r = it->second;
  }
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  socklen_t len;
  sockaddr_un a = SocketAddress(r.pid, &len);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    ::close(s);
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  Request rq{r.hwnd, msg, timeout_ms, static_cast<std::uint64_t>(wp), static_cast<std::int64_t>(lp)};
  Reply rp{};
  const bool sent = WriteAll(s, &rq, sizeof rq);
  // The owner applies the same time-out to the message itself; INFINITE becomes -1, which ReadAll
  // takes as no limit.
  const bool got = sent && ReadAll(s, &rp, sizeof rp, timeout_ms == INFINITE ? -1 : static_cast<int>(timeout_ms));
  ::close(s);
  // Once the request is out, a missing reply counts as a time-out, even if the peer closed the
  // connection early.
  if (!got) {
    *error = sent ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  if (!rp.ok) {
    *error = rp.error;
    return false;
  }
  *result = static_cast<LRESULT>(rp.result);
  return true;
}

std::vector<HWND> RemoteTopLevelWindows() {
  std::vector<HWND> out;
  std::error_code ec;
  const DWORD me = GetCurrentProcessId();
  for (const auto& e : fs::directory_iterator(Dir(), ec)) {
    const std::string name = e.path().filename().string();
    unsigned pid = 0;
    unsigned long long hv = 0;
    char tail = 0;
    if (std::sscanf(name.c_str(), "%u-%llx%c", &pid, &hv, &tail) != 2 || pid == me || !ProcessAlive(pid)) continue;
    std::lock_guard<std::mutex> l(g_mu);
    // Zero can stand for "no proxy yet" because proxy numbers start at 0x7F000000.
    UINT_PTR key = 0;
    for (auto& [k, r] : Proxies())
      if (r.pid == pid && r.hwnd == hv) key = k;
    if (!key) {
      key = g_next_proxy;
      g_next_proxy += 2;
      Proxies()[key] = Remote{pid, hv, e.path()};
    }
    out.push_back(reinterpret_cast<HWND>(key));
  }
  return out;
}

LRESULT RemoteCall(HWND h, UINT msg, WPARAM wp, LRESULT failed) {
  LRESULT r = 0;
  DWORD e = 0;
  // An answer equal to `failed` looks the same as no answer; callers that pass FALSE treat both as
  // a refusal.
  return SendRemote(h, msg, wp, 0, 5000, &r, &e) ? r : failed;
}

// Registered message numbers are the same in every process of the machine: the names live
// in "<root>/run/messages", one a line, the line number giving the number.
UINT MachineMessageNumber(const std::u16string& upper_name) {
  std::error_code ec;
  fs::create_directories(SystemRoot() / "run", ec);
  const fs::path p = SystemRoot() / "run" / "messages";
  FILE* f = std::fopen(p.c_str(), "a+");
  if (!f) return 0;
  ::flock(::fileno(f), LOCK_EX);
  // The lock spans both the search and the append, so two processes cannot give one number to
  // different names.
  std::rewind(f);
  const std::string want = ToUtf8(upper_name);
  UINT n = 0, found = 0;
  char* line = nullptr;
  std::size_t cap = 0;
  ssize_t k;
  while ((k = ::getline(&line, &cap, f)) > 0) {
    std::string s(line, static_cast<std::size_t>(k));
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (s == want) {
      // Counting starts at zero, so a name on the third line gets 0xC002.
      found = 0xC000 + n;
      break;
    }
    ++n;
  }
  std::free(line);
  // Numbers stay within 0xC000 to 0xFFFF; a new name in a full table gets 0.
  if (!found && n < 0x4000) {
    std::fseek(f, 0, SEEK_END);
    std::fprintf(f, "%s\n", want.c_str());
    // The line must reach the file before the unlock, or the next process could miss it.
    std::fflush(f);
    found = 0xC000 + n;
  }
  ::flock(::fileno(f), LOCK_UN);
  std::fclose(f);
  return found;
}

}  // namespace plat::win
