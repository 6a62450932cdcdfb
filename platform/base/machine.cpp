// Machine settings: "<root>/machine.ini" read and written a line at a time.
#include "plat/testing/machine.h"
#include "base/machine.h"

#include <sys/stat.h>
#include <unistd.h>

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

// The settings as last read, kept while the file stays the same one (writers replace it, so a
// change gives a new inode; size and time catch an edit in place). A code-page or locale query
// runs once per line of text in some readers, so reading and parsing the file each time is
// too slow.
struct Parsed {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  std::vector<std::pair<std::u16string, std::u16string>> entries;
};
Parsed g_parsed;

const Parsed& Settings(const std::filesystem::path& p) {
  struct stat st {};
  const bool exists = ::stat(p.c_str(), &st) == 0;
  if (exists && g_parsed.size >= 0 && g_parsed.path == p.native() && g_parsed.dev == st.st_dev &&
      g_parsed.ino == st.st_ino && g_parsed.size == st.st_size && g_parsed.mtime.tv_sec == st.st_mtim.tv_sec &&
      g_parsed.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return g_parsed;
  g_parsed = Parsed{};
  std::istringstream lines(exists ? ReadFile(p) : std::string());
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    g_parsed.entries.emplace_back(FromUtf8(line.substr(0, eq)), FromUtf8(line.substr(eq + 1)));
  }
  // A missing file is read again next time.
  if (exists) {
    g_parsed.path = p.native();
    g_parsed.dev = st.st_dev;
    g_parsed.ino = st.st_ino;
    g_parsed.size = st.st_size;
    g_parsed.mtime = st.st_mtim;
  }
  return g_parsed;
}

}  // namespace

std::u16string MachineSetting(std::string_view key, std::u16string_view default_value) {
  std::lock_guard lock(g_mu);
  const std::u16string wanted = FromUtf8(key);
  for (const auto& [name, value] : Settings(SystemRoot() / "machine.ini").entries)
    if (EqualsNoCase(name, wanted)) return value;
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
  g_parsed = Parsed{};
}

}  // namespace plat
