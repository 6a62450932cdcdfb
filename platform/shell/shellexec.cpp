// ShellExecuteW and FindExecutableW (win/shellapi.h). Nothing is started: an "open" that would
// succeed is recorded for the tests, so no caller's text ever reaches a command line.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "winsys/automation_hooks.h"
#include "win/errhandlingapi.h"
#include "win/processenv.h"
#include "win/shellapi.h"
#include "win/winreg.h"

namespace {

// What a successful call returns; any value above 32 means success.
constexpr ULONG_PTR kDone = 42;

// These functions return a status number in the shape of an HINSTANCE. The value is not a module
// handle, so it may only be compared as a number and never be used to load or free anything.
HINSTANCE Result(ULONG_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

// Reports a failure both ways a caller may look for it: through GetLastError and through the
// returned code, which must stay at 32 or below to count as a failure.
HINSTANCE Fail(DWORD error, ULONG_PTR code) {
  SetLastError(error);
  return Result(code);
}

// Folds A to Z only and leaves every other character as it is, so comparisons do not depend on the
// locale.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Only `s` is folded, so `prefix` must already be in lower case; a capital letter in it would
// never match.
bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != prefix[i]) return false;
  return true;
}

// As with StartsWithNoCase, the second argument must be in lower case. With equal sizes, a
// matching prefix is the whole string.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAlnum(char16_t c) { return IsDigit(c) || (Lower(c) >= u'a' && Lower(c) <= u'z'); }
bool IsHex(char16_t c) { return IsDigit(c) || (Lower(c) >= u'a' && Lower(c) <= u'f'); }

// ":1234" or nothing.
bool IsPort(std::u16string_view s) {
  if (s.empty()) return true;
  // The size counts the colon, so one to five digits fit: ":8080" has size 5, while a lone ":" is
  // refused.
  if (s[0] != u':' || s.size() < 2 || s.size() > 6) return false;
  for (char16_t c : s.substr(1))
    if (!IsDigit(c)) return false;
  return true;
}

// "http://host[:port][/...]" or "https://...": the host is a name of letters, digits, '-' and
// '.', or an IPv6 literal in brackets (with an optional zone after '%'); the rest holds no
// blanks, control characters or quotes.
bool IsWebAddress(std::u16string_view s) {
  size_t start;
  if (StartsWithNoCase(s, u"http://")) start = 7;
  else if (StartsWithNoCase(s, u"https://")) start = 8;
  else return false;
  std::u16string_view rest = s.substr(start);
  size_t end = rest.find_first_of(u"/?#");
  if (end == std::u16string_view::npos) end = rest.size();
  const std::u16string_view authority = rest.substr(0, end);
  // This loop covers only what follows the authority. The authority is held to narrower character
  // sets below.
  for (char16_t c : rest.substr(end))
    if (c <= 0x20 || c == 0x7F || c == u'"') return false;
  if (authority.empty()) return false;
  if (authority[0] == u'[') {
    const size_t close = authority.find(u']');
    // At least two characters must stand between the brackets: "[::]" has its closing bracket at 3
    // and is the shortest that passes.
    if (close == std::u16string_view::npos || close < 3) return false;
    const std::u16string_view literal = authority.substr(1, close - 1);
    const size_t zone = literal.find(u'%');
    const std::u16string_view address = literal.substr(0, zone);
    if (address.find(u':') == std::u16string_view::npos) return false;
    for (char16_t c : address)
      if (!IsHex(c) && c != u':' && c != u'.') return false;
    if (zone != std::u16string_view::npos) {
      const std::u16string_view name = literal.substr(zone + 1);
      if (name.empty()) return false;
      for (char16_t c : name)
        if (!IsAlnum(c)) return false;
    }
    // Only a port may follow the bracket, so "[::1]x" fails here.
    return IsPort(authority.substr(close + 1));
  }
  // The first colon splits host from port. A user name before the host does not get through: '@'
  // is allowed neither in the host nor in the port.
  const size_t colon = authority.find(u':');
  const std::u16string_view host = authority.substr(0, colon);
  if (host.empty() || host[0] == u'.' || host[0] == u'-') return false;
  for (char16_t c : host)
    if (!IsAlnum(c) && c != u'-' && c != u'.') return false;
  // The npos test has to come first, since substr throws when its start lies past the end.
  return colon == std::u16string_view::npos || IsPort(authority.substr(colon));
}

// One leading slash or a colon in second place is enough, so `\a` and `c:a` are also taken as they
// stand and ExistingPath does not put the directory in front of them.
bool IsAbsolute(std::u16string_view p) {
  return (!p.empty() && (p[0] == u'\\' || p[0] == u'/')) || (p.size() >= 2 && p[1] == u':');
}

// The full Windows path of an existing file or folder of the root, or nullopt.
std::optional<std::u16string> ExistingPath(std::u16string_view file, std::u16string_view directory) {
  if (file.empty()) return std::nullopt;
  std::u16string name(file);
  if (!IsAbsolute(name) && !directory.empty()) {
    name = std::u16string(directory);
    if (name.back() != u'\\' && name.back() != u'/') name += u'\\';
    name += file;
  }
  DWORD error = 0;
  auto full = plat::FullWindowsPath(name, &error);
  if (!full) return std::nullopt;
  // The mapping serves only to learn whether the target exists; the caller gets the Windows path
  // in `full`. `error` is dropped here, and both callers set ERROR_FILE_NOT_FOUND themselves.
  auto mapped = plat::MapPath(*full, plat::PathUse::Existing, &error);
  if (!mapped || !mapped->exists) return std::nullopt;
  return full;
}

// The default value of HKCR\<key> as text (environment references expanded); empty when the
// key or its text is missing.
std::u16string ClassText(const std::u16string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return {};
  DWORD type = 0, size = 0;
  std::u16string text;
  // The first query passes no buffer and just fetches the type and the size in bytes, which the
  // second query needs.
  if (RegQueryValueExW(k, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(char16_t)) {
    // Registry text may be stored without its terminator. The extra zeroed element ends it in any
    // case: 8 bytes give a buffer of 5 characters, the last staying 0.
    std::vector<char16_t> buf(size / sizeof(char16_t) + 1, 0);
    if (RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size) == ERROR_SUCCESS)
      text = plat::U16View(buf.data());
  }
  RegCloseKey(k);
  // If the expansion fails, the text is returned with its references unexpanded.
  if (type == REG_EXPAND_SZ && !text.empty()) {
    const DWORD need = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    std::vector<char16_t> out(need + 1, 0);
    if (need && ExpandEnvironmentStringsW(text.c_str(), out.data(), need + 1)) text = plat::U16View(out.data());
  }
  return text;
}

// The program of a command line: the quoted first part, or everything up to the first blank.
std::u16string ProgramOf(std::u16string_view command) {
  size_t i = 0;
  while (i < command.size() && command[i] == u' ') ++i;
  command.remove_prefix(i);
  // `"C:\a b\x.exe" "%1"` gives `C:\a b\x.exe`. If the closing quote is missing, everything after
  // the opening one is taken.
  if (!command.empty() && command[0] == u'"') {
    const size_t close = command.find(u'"', 1);
    return std::u16string(
        command.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
  }
  return std::u16string(command.substr(0, command.find(u' ')));
}

// The result keeps its dot, as the class keys need it. A dot in a folder name does not count: in
// `C:\a.b\c` the dot at 4 lies before the last slash at 6, so the result is empty.
std::u16string Extension(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
  return std::u16string(path.substr(dot));
}

}  // namespace

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd) {
  const std::u16string_view verb = plat::U16View(lpOperation);
  // An empty verb counts as "open"; any other verb fails before the file is looked at.
  if (!verb.empty() && !EqualsNoCase(verb, u"open")) return Fail(ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
  const std::u16string_view file = plat::U16View(lpFile);
  plat::automation::ShellOpen open;
  // Web addresses are tested first, so they never go through the path lookup, and `lpDirectory`
  // has no part in resolving them.
  if (IsWebAddress(file)) {
    open.file = std::u16string(file);
  } else if (auto path = ExistingPath(file, plat::U16View(lpDirectory))) {
    open.file = *path;
  } else {
    return Fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
  }
  open.owner = hwnd;
  // Recorded in one fixed form, whether the caller gave no verb or wrote it in other letter case.
  open.verb = u"open";
  open.parameters = std::u16string(plat::U16View(lpParameters));
  open.directory = std::u16string(plat::U16View(lpDirectory));
  open.show = nShowCmd;
  plat::automation::RecordShellOpen(std::move(open));
  return Result(kDone);
}

HINSTANCE FindExecutableW(LPCWSTR lpFile, LPCWSTR lpDirectory, LPWSTR lpResult) {
  if (!lpResult) return Fail(ERROR_INVALID_PARAMETER, 0);
  // Emptied before any lookup, so each failure below leaves the caller an empty string rather than
  // old contents.
  lpResult[0] = 0;
  const auto path = ExistingPath(plat::U16View(lpFile), plat::U16View(lpDirectory));
  if (!path) return Fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
  const std::u16string ext = Extension(*path);
  std::u16string program;
  if (EqualsNoCase(ext, u".exe")) {
    program = *path;
  } else if (!ext.empty()) {
    // The extension names a type, and the type holds the command: `.txt` might give `txtfile`,
    // then `txtfile\shell\open\command` is read. If there is no type or it has no command, the
    // same subkey under the extension itself is tried.
    const std::u16string type = ClassText(ext);
    std::u16string command;
    if (!type.empty()) command = ClassText(type + u"\\shell\\open\\command");
    if (command.empty()) command = ClassText(ext + u"\\shell\\open\\command");
    program = ProgramOf(command);
  }
  // The caller's buffer is taken to hold MAX_PATH characters, so the program may have at most
  // MAX_PATH - 1 plus the terminator. A path without an extension also ends here, with `program`
  // still empty.
  if (program.empty() || program.size() >= MAX_PATH) return Fail(ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
  std::copy(program.begin(), program.end(), lpResult);
  lpResult[program.size()] = 0;
  return Result(kDone);
}
