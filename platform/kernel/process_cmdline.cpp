// The platform's command-line rules and how a program named on a command line is found.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <errno.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/machine.h"
#include "kernel/programs.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/winerror.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// The folder of libmfpplatform.so, found from one of its own functions.
fs::path LibraryFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&LayerProgramPath), &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(info.dli_fname), ec);
  return (ec ? fs::path(info.dli_fname) : p).parent_path();
}

bool HasExtension(std::u16string_view name) {
  const std::size_t slash = name.find_last_of(u"\\/");
  const std::size_t dot = name.rfind(u'.');
  return dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash);
}

bool HasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

std::u16string FileNameOf(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string FolderOf(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

// A Linux executable: an ELF image. Anything else (a script, a Windows image) is refused, so no
// interpreter or shell is ever started through a file placed in the root.
DWORD CheckExecutable(const fs::path& host) {
  std::error_code ec;
  if (fs::is_directory(host, ec)) return ERROR_ACCESS_DENIED;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  char magic[4] = {};
  const ssize_t got = ::read(fd, magic, sizeof magic);
  ::close(fd);
  if (got != 4 || std::memcmp(magic,
                              "\x7f"
                              "ELF",
                              4) != 0)
    return ERROR_BAD_EXE_FORMAT;
  return ERROR_SUCCESS;
}

// A file of the root at a Windows path; `*error` says why not.
std::optional<ResolvedProgram> AtPath(std::u16string_view windows_path, DWORD* error) {
  auto mapped = MapPath(windows_path, PathUse::Existing, error);
  if (!mapped) return std::nullopt;
  const DWORD check = CheckExecutable(mapped->host);
  if (check != ERROR_SUCCESS) {
    *error = check;
    return std::nullopt;
  }
  auto full = WindowsPathOf(mapped->host);
  return ResolvedProgram{mapped->host, full ? *full : std::u16string(windows_path)};
}

std::optional<ResolvedProgram> LayerProgram(std::u16string_view name) {
  auto host = LayerProgramPath(name);
  if (!host) return std::nullopt;
  for (const auto& p : kLayerPrograms)
    if (EqualsNoCase(name, p.windows_name) && p.available && !p.available()) return std::nullopt;
  return ResolvedProgram{*host, std::u16string(name)};
}

// A bare name: the calling program's folder, the current directory, the system directory,
// the Windows directory, the folders of PATH, then the layer's own programs.
std::optional<ResolvedProgram> Search(std::u16string_view name, DWORD* error) {
  std::vector<std::u16string> folders;
  std::error_code ec;
  if (auto self = WindowsPathOf(fs::read_symlink("/proc/self/exe", ec).parent_path()); self && !ec)
    folders.push_back(*self);
  folders.push_back(CurrentDirectory());
  folders.push_back(SystemDirectory());
  folders.push_back(WindowsDirectory());
  if (const char* path = std::getenv("PATH")) {
    // Only Windows folders ("C:\..."): a Linux search path names nothing inside the root.
    const std::u16string list = FromUtf8(path);
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(u';', start);
      if (end == std::u16string::npos) end = list.size();
      std::u16string folder = list.substr(start, end - start);
      if (folder.size() >= 3 && folder[1] == u':' && (folder[2] == u'\\' || folder[2] == u'/'))
        folders.push_back(std::move(folder));
      start = end + 1;
    }
  }
  DWORD first_error = ERROR_FILE_NOT_FOUND;
  for (const auto& folder : folders) {
    DWORD e = 0;
    std::u16string candidate = folder;
    if (!candidate.empty() && candidate.back() != u'\\') candidate += u'\\';
    candidate += name;
    if (auto found = AtPath(candidate, &e)) return found;
    // A file that exists but cannot run says so; a missing one lets the search go on.
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND && first_error == ERROR_FILE_NOT_FOUND) first_error = e;
  }
  if (auto layer = LayerProgram(name)) return layer;
  *error = first_error;
  return std::nullopt;
}

std::optional<ResolvedProgram> Resolve(std::u16string name, bool search, DWORD* error) {
  if (name.empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  if (search && !HasExtension(name)) name += u".exe";
  if (!search || HasFolder(name)) {
    if (auto found = AtPath(name, error)) return found;
    // "C:\Windows\System32\rundll32.exe" names a layer program when the root has no such file.
    if (*error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND) {
      DWORD e = 0;
      auto full = FullWindowsPath(FolderOf(name), &e);
      if (full && (EqualsNoCase(*full, SystemDirectory()) || EqualsNoCase(*full, WindowsDirectory()))) {
        if (auto layer = LayerProgram(FileNameOf(name))) return layer;
      }
    }
    return std::nullopt;
  }
  return Search(name, error);
}

}  // namespace

fs::path JavaRuntime() {
  return fs::path(ToUtf8(MachineSetting("JavaHome", u"/usr/lib/jvm/default-java"))) / "bin" / "java";
}

bool JavaRuntimeAvailable() { return ::access(JavaRuntime().c_str(), X_OK) == 0; }

std::optional<fs::path> LayerProgramPath(std::u16string_view windows_name) {
  for (const auto& p : kLayerPrograms) {
    if (EqualsNoCase(windows_name, p.windows_name)) return LibraryFolder() / ".." / "bin" / p.file_name;
  }
  return std::nullopt;
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view s) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  // The program: no escapes, up to the closing quote or to white space.
  std::u16string first;
  if (i < s.size() && s[i] == u'"') {
    ++i;
    while (i < s.size() && s[i] != u'"') first += s[i++];
    if (i < s.size()) ++i;
  } else {
    while (i < s.size() && !IsSpace(s[i])) first += s[i++];
  }
  args.push_back(std::move(first));
  for (;;) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i >= s.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < s.size() && (quoted || !IsSpace(s[i]))) {
      if (s[i] == u'\\') {
        std::size_t n = 0;
        while (i < s.size() && s[i] == u'\\') {
          ++n;
          ++i;
        }
        if (i < s.size() && s[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) {
            arg += u'"';
            ++i;
          }
          // An even run leaves the quote to open or close quoting below.
        } else {
          arg.append(n, u'\\');
        }
        continue;
      }
      if (s[i] == u'"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == u'"') {
          arg += u'"';  // "" inside quotes: a literal quote, still quoted
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += s[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::u16string QuoteArgument(std::u16string_view arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(arg);
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

std::optional<ResolvedProgram> ResolveProgram(const char16_t* application_name, std::u16string_view command_line,
                                              DWORD* error) {
  if (application_name) return Resolve(std::u16string(U16View(application_name)), false, error);
  std::size_t i = 0;
  while (i < command_line.size() && IsSpace(command_line[i])) ++i;
  const std::u16string_view line = command_line.substr(i);
  if (!line.empty() && line[0] == u'"') {
    const std::size_t close = line.find(u'"', 1);
    return Resolve(std::u16string(line.substr(1, close == std::u16string_view::npos ? line.npos : close - 1)), true,
                   error);
  }
  // Unquoted: the name ends at the first white space, unless only a longer prefix that ends
  // at a later space (or at the end) names a program, as with "C:\Program Files\x.exe".
  std::optional<DWORD> first_error;
  for (std::size_t end = 0; end <= line.size(); ++end) {
    if (end < line.size() && !IsSpace(line[end])) continue;
    if (end == 0) break;
    DWORD e = 0;
    if (auto found = Resolve(std::u16string(line.substr(0, end)), true, &e)) return found;
    if (!first_error) first_error = e;
  }
  *error = first_error.value_or(ERROR_FILE_NOT_FOUND);
  return std::nullopt;
}

}  // namespace plat
