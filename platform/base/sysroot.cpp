/*
 * Maps Windows paths onto a folder tree on the host and back. MapPath sends the text through
 * Split, which makes it absolute against the current directory and breaks it into components, then
 * finds those under "drive_<letter>" in the system root without regard to case; WindowsPathOf does
 * the reverse by text alone. The root is chosen on first use from the environment, and its
 * standard folders are made then. One plain mutex guards the root and the current directory, so
 * code that holds it must not call SystemRoot or CurrentDirectory.
 */
#include "plat/sysroot.h"
#include "plat/testing/sysroot.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "plat/identity.h"
#include "plat/unicode.h"
#include "win/winerror.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

std::mutex g_mu;
std::optional<fs::path> g_root;
std::u16string g_cwd = u"C:\\Windows\\System32";

// XDG_DATA_HOME wins, then HOME, then /tmp; an empty variable counts as unset. With HOME=/home/u
// the root is /home/u/.local/share/mfpsuite/root.
fs::path DefaultRoot() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "mfpsuite" / "root";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "mfpsuite" / "root";
}

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

bool BadNameChar(char16_t c, bool wild) {
  if (c < 0x20) return true;
  switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'|': return true;
    case u'*':
    case u'?': return !wild;
    default: return false;
  }
}

// Splits a full Windows path "X:\a\b" into its drive letter and components, resolving "." and
// "..". Returns false with `*error` for names the platform rejects.
bool Split(std::u16string_view in, char16_t* drive, std::vector<std::u16string>* parts, DWORD* error, bool wild) {
  std::u16string_view p = in;
  // The long-path prefix goes first, or its two leading separators would be taken for a network
  // path and refused.
  if (p.substr(0, 4) == u"\\\\?\\" || p.substr(0, 4) == u"//?/") p.remove_prefix(4);
  if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) {
    *error = ERROR_BAD_NETPATH;
    return false;
  }
  std::u16string full;
  if (p.size() >= 2 && p[1] == u':') {
    const char16_t d = UpperChar(p[0]);
    if (d < u'A' || d > u'Z') {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    if (p.size() > 2 && !IsSep(p[2])) {
      // "C:name" is relative to the current directory of that drive; only one per process.
      full = CurrentDirectory();
      // The remembered directory counts only for its own drive: with C:\Windows current, "C:a"
      // becomes C:\Windows\a, but "D:a" becomes D:\a.
      if (UpperChar(full[0]) != d) full = std::u16string(1, d) + u":\\";
      full += u"\\";
      full += p.substr(2);
    } else {
      full = std::u16string(p);
    }
  } else if (!p.empty() && IsSep(p[0])) {
    full = CurrentDirectory().substr(0, 2) + std::u16string(p);
  } else {
    full = CurrentDirectory() + u"\\" + std::u16string(p);
  }
  *drive = UpperChar(full[0]);
  parts->clear();
  // Starts after the drive letter and colon. Runs of separators count as one, so doubled ones made
  // by the joins above do no harm.
  std::size_t i = 2;
  while (i < full.size()) {
    while (i < full.size() && IsSep(full[i])) ++i;
    std::size_t j = i;
    while (j < full.size() && !IsSep(full[j])) ++j;
    if (j > i) {
      std::u16string part = full.substr(i, j - i);
      if (part == u".") {
      } else if (part == u"..") {
        // At the top folder ".." is ignored, so C:\..\a is C:\a.
        if (!parts->empty()) parts->pop_back();
      } else {
        // The platform drops trailing dots and spaces of a component.
        while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) part.pop_back();
        // A component of dots or spaces alone, such as "...", ends up empty here and is refused;
        // "." and ".." were handled before trimming.
        if (part.empty()) {
          *error = ERROR_INVALID_NAME;
          return false;
        }
        // Wildcards are for the last component alone; separators after it do not make it an inner
        // one.
        const bool last = j >= full.size() || full.find_first_not_of(u"\\/", j) == std::u16string::npos;
        for (char16_t c : part) {
          if (BadNameChar(c, wild && last)) {
            *error = ERROR_INVALID_NAME;
            return false;
          }
        }
        parts->push_back(std::move(part));
      }
    }
    i = j;
  }
  return true;
}

// The length of Join's text, without making it.
std::size_t JoinedLength(const std::vector<std::u16string>& parts) {
  // Must stay in step with Join: the parts "ab" and "c" give 2 + 3 + 2 = 7, the length of C:\ab\c.
  std::size_t n = parts.empty() ? 3 : 2;  // "C:" and the separator of the top folder
  for (const auto& p : parts) n += 1 + p.size();
  return n;
}

std::u16string Join(char16_t drive, const std::vector<std::u16string>& parts) {
  std::u16string s(1, drive);
  s += u":";
  if (parts.empty()) return s + u"\\";
  for (const auto& p : parts) {
    s += u"\\";
    s += p;
  }
  return s;
}

// The entry of `dir` whose name equals `name` without regard to case, preferring an exact match.
std::optional<fs::path> FindEntry(const fs::path& dir, std::u16string_view name) {
  std::error_code ec;
  const fs::path exact = dir / ToUtf8(name);
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualsNoCase(FromUtf8(it->path().filename().string()), name)) return it->path();
  }
  return std::nullopt;
}

}  // namespace

const fs::path& SystemRoot() {
  std::lock_guard lock(g_mu);
  if (!g_root) {
    const char* env = std::getenv(kRootEnv);
    fs::path root = env && *env ? fs::path(env) : DefaultRoot();
    std::error_code ec;
    fs::path abs = fs::absolute(root, ec);
    // Normalised because WindowsPathOf compares against it component by component.
    g_root = ec ? root : abs.lexically_normal();
    // EnsureLayout gets the root as an argument: calling SystemRoot from there would lock g_mu
    // twice.
    EnsureLayout(*g_root);
  }
  return *g_root;
}

// References handed out by SystemRoot point into g_root, so none may be kept across this call.
void ResetSystemRoot() {
  std::lock_guard lock(g_mu);
  g_root.reset();
  g_cwd = u"C:\\Windows\\System32";
}

void EnsureLayout(const fs::path& root) {
  std::error_code ec;
  for (const char* sub : {"drive_c/Windows/System32/spool/drivers/x64/3", "drive_c/Windows/twain_32",
                          "drive_c/Windows/Temp", "drive_c/Users", "drive_c/ProgramData", "run"}) {
    fs::create_directories(root / sub, ec);
  }
  // "spool/drivers" at the top of the root is the same folder as the driver directory.
  if (!fs::exists(root / "spool", ec))
    fs::create_directory_symlink("drive_c/Windows/System32/spool", root / "spool", ec);
}

// Builds on the host the folder that ProfileDirectoryOf names in Windows form; the two must agree
// on where system users live.
void EnsureUserProfile(std::u16string_view user) {
  std::error_code ec;
  const fs::path base = IsSystemUser(user) ? SystemRoot() / "drive_c/Windows/System32/config/systemprofile"
                                           : SystemRoot() / "drive_c" / "Users" / ToUtf8(user);
  for (const char* sub : {"AppData/Local/Temp", "AppData/Roaming", "Documents", "Desktop"}) {
    fs::create_directories(base / sub, ec);
  }
}

std::u16string WindowsDirectory() { return u"C:\\Windows"; }
std::u16string SystemDirectory() { return u"C:\\Windows\\System32"; }
std::u16string TwainDirectory() { return u"C:\\Windows\\twain_32"; }
std::u16string UsersDirectory() { return u"C:\\Users"; }
std::u16string DriverDirectory() { return u"C:\\Windows\\System32\\spool\\drivers\\x64\\3"; }
std::u16string ProfileDirectoryOf(std::u16string_view user) {
  if (IsSystemUser(user)) return u"C:\\Windows\\system32\\config\\systemprofile";
  return u"C:\\Users\\" + std::u16string(user);
}

// Works on text alone: the target is not looked up on the host, so it need not exist. Wildcards
// may stand in the last component, and "c:\a\.\b\..\x*" gives C:\a\x*.
std::optional<std::u16string> FullWindowsPath(std::u16string_view windows_path, DWORD* error) {
  DWORD dummy = 0;
  if (!error) error = &dummy;
  if (windows_path.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  char16_t drive = 0;
  std::vector<std::u16string> parts;
  if (!Split(windows_path, &drive, &parts, error, true)) return std::nullopt;
  return Join(drive, parts);
}

// Turns a Windows path into a host path. A missing last entry fails with ERROR_FILE_NOT_FOUND for
// PathUse::Existing; a missing folder above it fails with ERROR_PATH_NOT_FOUND unless the use is
// PathUse::Any. Otherwise the result is returned, marked as not existing.
std::optional<MappedPath> MapPath(std::u16string_view windows_path, PathUse use, DWORD* error, bool allow_wildcards) {
  DWORD dummy = 0;
  if (!error) error = &dummy;
  const bool long_form = windows_path.substr(0, 4) == u"\\\\?\\";
  if (windows_path.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  if (!long_form && windows_path.size() >= MAX_PATH) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return std::nullopt;
  }
  char16_t drive = 0;
  std::vector<std::u16string> parts;
  if (!Split(windows_path, &drive, &parts, error, allow_wildcards)) return std::nullopt;
  // Tested again because a short relative path can grow past the limit once it is made absolute.
  // MAX_PATH is 260 with the terminator, so 259 characters still pass.
  if (!long_form && JoinedLength(parts) >= MAX_PATH) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return std::nullopt;
  }

  std::u16string drive_dir = u"drive_";
  drive_dir += LowerChar(drive);
  fs::path host = SystemRoot() / ToUtf8(drive_dir);
  // A path whose every component exists as written maps to itself: the walk below prefers the
  // exact name at each level, and one lstat proves every parent a folder and the last entry
  // present (a dangling link included, as the walk counts it), without a lookup per level.
  // The text is put together whole: appending to a path re-parses it at every component.
  if (!parts.empty()) {
    std::string exact = host.native();
    for (const auto& part : parts) {
      exact += '/';
      exact += ToUtf8(part);
    }
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) {
      std::optional<struct stat> status;
      // The lstat data of a link describes the link itself, so it is passed on only for other
      // entries.
      if (!S_ISLNK(st.st_mode)) status = st;
      return MappedPath{fs::path(std::move(exact)), true, status};
    }
  }
  std::error_code ec;
  if (!fs::is_directory(host, ec)) {
    *error = ERROR_INVALID_DRIVE;
    return std::nullopt;
  }
  bool exists = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (exists) {
      if (!fs::is_directory(host, ec)) {
        *error = ERROR_PATH_NOT_FOUND;
        return std::nullopt;
      }
      if (auto found = FindEntry(host, parts[i])) {
        host = *found;
        continue;
      }
      // After the first miss the remaining components are appended as written, without looking at
      // the disk.
      exists = false;
      if (!last && use != PathUse::Any) {
        *error = ERROR_PATH_NOT_FOUND;
        return std::nullopt;
      }
    }
    host /= ToUtf8(parts[i]);
  }
  if (!exists && use == PathUse::Existing) {
    *error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  return MappedPath{host, exists};
}

std::optional<std::u16string> WindowsPathOf(const fs::path& host) {
  const fs::path& root = SystemRoot();
  std::error_code ec;
  fs::path abs = fs::absolute(host, ec).lexically_normal();
  fs::path rel = abs.lexically_relative(root);
  // A host path outside the root comes out empty or starting with "..", and has no Windows form.
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  auto it = rel.begin();
  const std::string first = it->string();
  // Only "drive_" plus one character stands for a drive; "run" and "spool" at the top of the root
  // have no Windows path.
  if (first.size() != 7 || first.rfind("drive_", 0) != 0) return std::nullopt;
  std::u16string out(1, UpperChar(static_cast<char16_t>(first[6])));
  out += u":";
  ++it;
  if (it == rel.end()) return out + u"\\";
  for (; it != rel.end(); ++it) {
    if (it->empty() || *it == ".") continue;
    out += u"\\";
    out += FromUtf8(it->string());
  }
  return out;
}

std::u16string CurrentDirectory() {
  std::lock_guard lock(g_mu);
  // A child started by CreateProcessW inherits its parent's Windows current directory.
  static bool inherited = [] {
    const char* cwd = std::getenv("MFP_CURRENT_DIRECTORY");
    if (cwd && *cwd) g_cwd = FromUtf8(cwd);
    return true;
  }();
  (void)inherited;
  return g_cwd;
}

// Stores the spelling found on the host: "c:\windows" becomes C:\Windows when the folder is so
// named. A failure leaves the current directory unchanged.
bool SetCurrentDirectoryPath(std::u16string_view windows_path, DWORD* error) {
  auto mapped = MapPath(windows_path, PathUse::Existing, error);
  if (!mapped) return false;
  std::error_code ec;
  if (!fs::is_directory(mapped->host, ec)) {
    if (error) *error = ERROR_DIRECTORY;
    return false;
  }
  auto win = WindowsPathOf(mapped->host);
  if (!win) {
    if (error) *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  // Locked only now: MapPath and WindowsPathOf take g_mu themselves through SystemRoot, and it is
  // not recursive.
  std::lock_guard lock(g_mu);
  g_cwd = *win;
  return true;
}

}  // namespace plat
