// The process's Windows environment block.
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "base/environment.h"
#include "plat/identity.h"
#include "base/machine.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/processenv.h"
#include "win/sysinfo.h"

namespace plat {
namespace {

using Var = std::pair<std::u16string, std::u16string>;

// Keeps one process-wide table of environment variables in memory and serves the Win32 environment
// calls from it. Reads, changes and expansions reach the table through Locked, which fills it with
// Seed on first use and again once the system root differs, and they work while its mutex is held.
// The Windows-style functions below them check pointers, copy results into buffers and set the
// last error. ResetEnvironment marks the table unseeded, so the next access builds it anew without
// earlier changes.
struct Block {
  std::mutex mu;
  bool seeded = false;
  std::filesystem::path root;  // the system root the block was seeded for
  std::u16string user;
  std::vector<Var> vars;  // sorted without regard to case
};

Block& block() {
  static Block* b = new Block;  // never destroyed: used during exit
  return *b;
}

// The binary search stops at the first name not less than the wanted one. That entry may be
// another variable, so it is compared once more; end means absent.
std::vector<Var>::iterator Find(std::vector<Var>& vars, std::u16string_view name) {
  auto it = std::lower_bound(vars.begin(), vars.end(), name,
                             [](const Var& v, std::u16string_view n) { return CompareNoCase(v.first, n) < 0; });
  return it != vars.end() && EqualsNoCase(it->first, name) ? it : vars.end();
}

// Inserting at the search position keeps the order that Find relies on. An existing entry keeps
// the spelling of its name: Put of "Path" after "PATH" changes only the value.
void Put(std::vector<Var>& vars, std::u16string_view name, std::u16string_view value) {
  auto it = std::lower_bound(vars.begin(), vars.end(), name,
                             [](const Var& v, std::u16string_view n) { return CompareNoCase(v.first, n) < 0; });
  if (it != vars.end() && EqualsNoCase(it->first, name)) {
    it->second = std::u16string(value);
  } else {
    vars.insert(it, Var(std::u16string(name), std::u16string(value)));
  }
}

// Runs with the block's mutex held, so it must not call EnvironmentValue or its like, which would
// lock it again. Values set by SetEnvironmentValue are dropped here.
void Seed(Block& b) {
  const std::u16string user = ProcessUser();
  b.vars.clear();
  const std::u16string profile = ProfileDirectoryOf(user);
  const std::u16string temp = TempFolderOf(user);
  WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computer_size = MAX_COMPUTERNAME_LENGTH + 1;
  if (GetComputerNameW(computer, &computer_size)) Put(b.vars, u"COMPUTERNAME", std::u16string(computer, computer_size));
  Put(b.vars, u"USERNAME", user);
  Put(b.vars, u"USERDOMAIN", MachineSetting("UserDomain", u"WORKGROUP"));
  const std::u16string dns = MachineSetting("UserDnsDomain", u"");
  if (!dns.empty()) Put(b.vars, u"USERDNSDOMAIN", dns);
  Put(b.vars, u"USERPROFILE", profile);
  Put(b.vars, u"APPDATA", profile + u"\\AppData\\Roaming");
  Put(b.vars, u"LOCALAPPDATA", profile + u"\\AppData\\Local");
  Put(b.vars, u"TEMP", temp);
  Put(b.vars, u"TMP", temp);
  Put(b.vars, u"HOMEDRIVE", u"C:");
  // Cuts off the drive's two characters: "C:\Users\x" gives "\Users\x", so HOMEDRIVE and HOMEPATH
  // join to the profile again. A profile shorter than two characters would make substr throw.
  Put(b.vars, u"HOMEPATH", profile.substr(2));
  Put(b.vars, u"SystemDrive", u"C:");
  Put(b.vars, u"SystemRoot", WindowsDirectory());
  Put(b.vars, u"windir", WindowsDirectory());
  Put(b.vars, u"ProgramData", u"C:\\ProgramData");
  Put(b.vars, u"ALLUSERSPROFILE", u"C:\\ProgramData");
  Put(b.vars, u"OS", u"Windows_NT");
  Put(b.vars, u"PATH", SystemDirectory() + u";" + WindowsDirectory());
  b.seeded = true;
  b.root = SystemRoot();
  b.user = user;
}

// The block, seeded for the current root and user; `lock` holds its mutex.
Block& Locked(std::unique_lock<std::mutex>& lock) {
  Block& b = block();
  const std::filesystem::path root = SystemRoot();  // outside our lock: it takes its own
  // Hands the held mutex to the caller's lock; the returned block may be used only while that lock
  // lives.
  lock = std::unique_lock(b.mu);
  if (!b.seeded || b.root != root) Seed(b);
  return b;
}

}  // namespace

std::u16string TempFolderOf(std::u16string_view user) {
  if (IsSystemUser(user)) return WindowsDirectory() + u"\\TEMP";
  return ProfileDirectoryOf(user) + u"\\AppData\\Local\\Temp";
}

std::optional<std::u16string> EnvironmentValue(std::u16string_view name) {
  std::unique_lock<std::mutex> lock;
  Block& b = Locked(lock);
  auto it = Find(b.vars, name);
  if (it == b.vars.end()) return std::nullopt;
  return it->second;
}

// No value deletes the variable, and deleting an absent one still succeeds; an empty value is
// stored. "A=B" is refused, since its '=' would blur where the name ends.
bool SetEnvironmentValue(std::u16string_view name, std::optional<std::u16string_view> value) {
  // A leading '=' is allowed: the platform keeps per-drive folders as "=C:" variables.
  if (name.empty() || name.find(u'=', 1) != std::u16string_view::npos) return false;
  std::unique_lock<std::mutex> lock;
  Block& b = Locked(lock);
  if (value) {
    Put(b.vars, name, *value);
  } else if (auto it = Find(b.vars, name); it != b.vars.end()) {
    b.vars.erase(it);
  }
  return true;
}

// Inserted values are not scanned again. With A undefined, "%A%windir%" first yields "%A", then
// the middle '%' opens "windir", which is replaced.
std::u16string ExpandEnvironment(std::u16string_view text) {
  std::unique_lock<std::mutex> lock;
  Block& b = Locked(lock);
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'%') {
      out += text[i++];
      continue;
    }
    const std::size_t close = text.find(u'%', i + 1);
    if (close == std::u16string_view::npos) {
      out += text.substr(i);
      break;
    }
    const std::u16string_view name = text.substr(i + 1, close - i - 1);
    auto it = name.empty() ? b.vars.end() : Find(b.vars, name);
    if (it != b.vars.end()) {
      out += it->second;
      i = close + 1;
    } else {
      // Undefined: keep "%NAME" and read the closing '%' again as a possible opening one.
      out += u'%';
      out += name;
      i = close;
    }
  }
  return out;
}

std::vector<std::pair<std::u16string, std::u16string>> EnvironmentSnapshot() {
  std::unique_lock<std::mutex> lock;
  // The copy is complete before the lock is released.
  return Locked(lock).vars;
}

void ResetEnvironment() {
  Block& b = block();
  std::lock_guard lock(b.mu);
  b.seeded = false;
  b.vars.clear();
}

}  // namespace plat

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  if (!lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto v = plat::EnvironmentValue(plat::U16View(lpName));
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // An empty value returns 0 just like a missing one; the cleared error lets the caller tell them
  // apart.
  SetLastError(ERROR_SUCCESS);
  // For "abc", a size of 3 returns 4, the room needed with the terminator, and leaves the buffer
  // alone; a size of 4 copies and returns 3.
  if (!lpBuffer || nSize <= v->size()) return static_cast<DWORD>(v->size() + 1);
  v->copy(lpBuffer, v->size());
  lpBuffer[v->size()] = 0;
  return static_cast<DWORD>(v->size());
}

BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  if (!lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::u16string_view> value;
  if (lpValue) value = plat::U16View(lpValue);
  if (!plat::SetEnvironmentValue(plat::U16View(lpName), value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
  if (!lpSrc || (!lpDst && nSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string out = plat::ExpandEnvironment(plat::U16View(lpSrc));
  const auto needed = static_cast<DWORD>(out.size() + 1);
  if (lpDst && nSize >= needed) {
    out.copy(lpDst, out.size());
    lpDst[out.size()] = 0;
  }
  return needed;
}

LPWSTR GetEnvironmentStringsW() {
  std::u16string all;
  for (const auto& [name, value] : plat::EnvironmentSnapshot()) {
    all += name + u"=" + value;
    all += u'\0';
  }
  // An empty block still needs two terminators: this one and the one added below.
  if (all.empty()) all += u'\0';
  auto* out = new WCHAR[all.size() + 1];
  all.copy(out, all.size());
  out[all.size()] = 0;
  return out;
}

BOOL FreeEnvironmentStringsW(LPWSTR penv) {
  if (!penv) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  delete[] penv;
  return TRUE;
}
