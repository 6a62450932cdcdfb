// Machine settings: "<root>/machine.ini" read and written a line at a time.
#include "plat/testing/machine.h"
#include "base/machine.h"

#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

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

}  // namespace

std::u16string MachineSetting(std::string_view key, std::u16string_view default_value) {
  std::lock_guard lock(g_mu);
  std::istringstream lines(ReadFile(SystemRoot() / "machine.ini"));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (EqualsNoCase(FromUtf8(line.substr(0, eq)), FromUtf8(key))) return FromUtf8(line.substr(eq + 1));
  }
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
}

}  // namespace plat
