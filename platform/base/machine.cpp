// Machine settings: "<root>/machine.ini" read and written a line at a time.
#include "plat/testing/machine.h"
#include "base/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace plat {
namespace {

std::mutex g_mu;

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ReadFd(int fd, std::string* out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<std::size_t>(n));
  }
}

// The settings as last read, kept while the file stays the same one. The file is kept open, so
// that the check is a status of the open file rather than a walk of its path: writers replace
// the file (the kept one then has no name left) or edit it in place (size and times change),
// and a removed file has no name left either. A code-page or locale query runs once per line
// of text in some readers, so reading the file, or even its path, each time is too slow.
struct Parsed {
  std::string root;
  int fd = -1;  // the file, or -1 while it is missing
  struct stat st {};
  // While the file is missing: the root folder, and its state some time after its last change
  // (any later entry made in it, such as the file, changes that).
  int dir_fd = -1;
  struct stat dir_st {};
  std::vector<std::pair<std::string, std::u16string>> entries;  // names in upper case
};
Parsed g_parsed;
std::uint64_t g_reads = 0;  // bumped whenever g_parsed changes

// Set inside MachineSettingsOnce: the read count the settings were last checked at.
thread_local bool t_once = false;
thread_local std::uint64_t t_checked_at = 0;

bool SameState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void Forget() {
  if (g_parsed.fd >= 0) ::close(g_parsed.fd);
  if (g_parsed.dir_fd >= 0) ::close(g_parsed.dir_fd);
  g_parsed = Parsed{};
  ++g_reads;
}

// More than the coarsest time step a file system stamps changes with: a folder changed more
// recently than that may change again without its times showing it.
constexpr std::int64_t kTimeGranularityNs = 50'000'000;

std::int64_t Nanos(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool SettledSince(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::max(Nanos(st.st_mtim), Nanos(st.st_ctim)) < Nanos(now) - kTimeGranularityNs;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

const Parsed& Settings() {
  const std::string& root = SystemRoot().native();
  if (t_once && t_checked_at == g_reads && g_parsed.root == root) return g_parsed;
  struct stat st {};
  t_checked_at = g_reads + 1;  // the count after a new read; overwritten when the kept one stands
  if (g_parsed.root == root) {
    if ((g_parsed.fd >= 0 && ::fstat(g_parsed.fd, &st) == 0 && st.st_nlink > 0 && SameState(st, g_parsed.st)) ||
        (g_parsed.fd < 0 && g_parsed.dir_fd >= 0 && ::fstat(g_parsed.dir_fd, &st) == 0 && st.st_nlink > 0 &&
         SameState(st, g_parsed.dir_st))) {
      t_checked_at = g_reads;
      return g_parsed;
    }
  }
  Forget();
  // The folder's state is taken before the file is looked for, so that a file made after the
  // look changes it.
  const int dir_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat dir_st {};
  const bool settled = dir_fd >= 0 && ::fstat(dir_fd, &dir_st) == 0 && SettledSince(dir_st);
  const std::string path = root + "/machine.ini";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  // A missing or unreadable file gives no settings; it is looked for again next time, unless
  // the folder has not changed since a look some time after its last change.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !ReadFd(fd, &text)) {
    if (fd >= 0) ::close(fd);
    if (settled && fd < 0 && errno == ENOENT) {
      g_parsed.root = root;
      g_parsed.dir_fd = dir_fd;
      g_parsed.dir_st = dir_st;
    } else if (dir_fd >= 0) {
      ::close(dir_fd);
    }
    return g_parsed;
  }
  if (dir_fd >= 0) ::close(dir_fd);
  g_parsed.root = root;
  g_parsed.fd = fd;
  g_parsed.st = st;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    g_parsed.entries.emplace_back(Upper(line.substr(0, eq)), FromUtf8(line.substr(eq + 1)));
  }
  return g_parsed;
}

}  // namespace

MachineSettingsOnce::MachineSettingsOnce() : outer_(!t_once) {
  if (outer_) {
    t_once = true;
    t_checked_at = ~std::uint64_t{0};
  }
}

MachineSettingsOnce::~MachineSettingsOnce() {
  if (outer_) t_once = false;
}

std::uint64_t MachineSettingsState() {
  std::lock_guard lock(g_mu);
  Settings();
  return g_reads;
}

std::u16string MachineSetting(std::string_view key, std::u16string_view default_value) {
  std::lock_guard lock(g_mu);
  const std::string wanted = Upper(key);
  for (const auto& [name, value] : Settings().entries)
    if (name == wanted) return value;
  return std::u16string(default_value);
}

unsigned MachineSettingNumber(std::string_view key, unsigned default_value) {
  const std::string v = ToUtf8(MachineSetting(key, u""));
  if (v.empty()) return default_value;
  try {
    return static_cast<unsigned>(std::stoul(v, nullptr, 0));
  } catch (...) {
    return default_value;
  }
}

void SetMachineSetting(std::string_view key, std::u16string_view value) {
  std::lock_guard lock(g_mu);
  const auto path = SystemRoot() / "machine.ini";
  std::istringstream lines(ReadFile(path));
  std::string out, line;
  bool done = false;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && EqualsNoCase(FromUtf8(line.substr(0, eq)), FromUtf8(key))) {
      if (done) continue;
      line = std::string(key) + "=" + ToUtf8(value);
      done = true;
    }
    out += line + "\n";
  }
  if (!done) out += std::string(key) + "=" + ToUtf8(value) + "\n";
  auto tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o << out;
  }
  std::filesystem::rename(tmp, path);
  Forget();
}

}  // namespace plat
