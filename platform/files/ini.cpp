// Settings files. Reads and writes go through the file calls, so they honour the share modes of
// other opens; a writer holds the file without write sharing while it rewrites it.
//
// The parsed files are cached per name, so that a run of calls on one file does not parse it
// again each time. A cached file is used while the file's identity, size and change times are
// the ones it was read with and were already in the past then, by more than the file system's
// time granularity; otherwise the file's bytes are read again and the parse is reused only when
// they are the same. So a change by any writer, in this process or another, is always seen.
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/handles.h"
#include "file_internal.h"

#include "plat/codepage.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/inifile.h"

namespace {

constexpr const char16_t* kWinIni = u"win.ini";
constexpr int kOpenTries = 200;  // ~2 s of waiting for another writer
constexpr auto kOpenPause = std::chrono::milliseconds(10);

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r')) s.remove_suffix(1);
  return s;
}

enum class Kind { Other, Comment, Section, Key };

struct Line {
  std::u16string text;
  Kind kind = Kind::Other;
  std::u16string name;   // section or key name
  std::u16string value;  // trimmed value of a key line
  std::string encoded;   // the text in the file's encoding, once serialised
  bool encoded_valid = false;
};

void Classify(Line& l) {
  const std::u16string_view t = Trim(l.text);
  l.encoded_valid = false;
  l.name.clear();
  l.value.clear();
  if (t.empty()) {
    l.kind = Kind::Other;
  } else if (t[0] == u';') {
    l.kind = Kind::Comment;
  } else if (t[0] == u'[') {
    const std::size_t close = t.find(u']');
    l.kind = Kind::Section;
    l.name = Trim(t.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
  } else {
    l.kind = Kind::Key;
    const std::size_t eq = t.find(u'=');
    l.name = Trim(t.substr(0, eq));
    if (eq != std::u16string_view::npos) l.value = Trim(t.substr(eq + 1));
  }
}

struct IniFile {
  std::vector<Line> lines;
  bool utf16 = false;
  std::u16string eol = u"\r\n";
  // First header of each section name (upper case), built when first needed and kept while
  // lines are only added after the last header.
  mutable std::unordered_map<std::u16string, long> sections;
  mutable bool sections_valid = false;
  mutable long last_header = -1;

  void Parse(const std::string& bytes) {
    std::u16string text;
    utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE;
    if (utf16) {
      for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else {
      text = plat::FromAnsi(bytes);
    }
    const std::size_t first_lf = text.find(u'\n');
    if (first_lf != std::u16string::npos && (first_lf == 0 || text[first_lf - 1] != u'\r')) eol = u"\n";
    lines.clear();
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t j = text.find(u'\n', i);
      if (j == std::u16string::npos) j = text.size();
      std::u16string l = text.substr(i, j - i);
      if (!l.empty() && l.back() == u'\r') l.pop_back();
      lines.push_back(Line{std::move(l)});
      i = j + 1;
    }
    for (auto& l : lines) Classify(l);
    sections_valid = false;
  }

  std::string Encode(std::u16string_view text) const {
    if (!utf16) return plat::ToAnsi(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }

  // The file's bytes; each line is encoded once and again only after it changes.
  std::string Serialize() {
    const std::string end = Encode(eol);
    std::size_t size = utf16 ? 2 : 0;
    for (auto& l : lines) {
      if (!l.encoded_valid) {
        l.encoded = Encode(l.text);
        l.encoded_valid = true;
      }
      size += l.encoded.size() + end.size();
    }
    std::string out;
    out.reserve(size);
    if (utf16) out = "\xFF\xFE";
    for (const auto& l : lines) (out += l.encoded) += end;
    return out;
  }

  // Index of the first section header named `name`, or -1.
  long FindSection(std::u16string_view name) const {
    name = Trim(name);
    if (!sections_valid) {
      sections.clear();
      last_header = -1;
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Kind::Section) {
          sections.emplace(plat::ToUpper(lines[i].name), static_cast<long>(i));
          last_header = static_cast<long>(i);
        }
      sections_valid = true;
    }
    auto it = sections.find(plat::ToUpper(name));
    return it == sections.end() ? -1 : it->second;
  }
  // Lines change: `at` is the first line whose index moves (or that is new). Headers before
  // it keep their places.
  void Changed(std::size_t at) {
    if (static_cast<long>(at) <= last_header) sections_valid = false;
  }
  void Insert(std::size_t at, Line line) {
    Changed(at);
    const bool header = line.kind == Kind::Section;
    lines.insert(lines.begin() + static_cast<long>(at), std::move(line));
    if (header && sections_valid) {
      sections.emplace(plat::ToUpper(lines[at].name), static_cast<long>(at));
      last_header = static_cast<long>(at);
    }
  }
  void Erase(std::size_t from, std::size_t to) {
    Changed(from);
    lines.erase(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to));
    sections_valid = false;
  }
  // One past the last line of the section starting at `header`.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Kind::Section) ++i;
    return i;
  }
  // Names are looked up as they are stored: without the blanks around them.
  long FindKey(long header, std::u16string_view key) const {
    if (header < 0) return -1;
    key = Trim(key);
    const std::size_t end = SectionEnd(static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
      if (lines[i].kind == Kind::Key && plat::EqualsNoCase(lines[i].name, key)) return static_cast<long>(i);
    return -1;
  }
};

std::u16string ResolveName(LPCWSTR file) {
  const std::u16string_view name = file ? plat::U16View(file) : std::u16string_view(kWinIni);
  if (name.find_first_of(u"\\/:") == std::u16string_view::npos)
    return plat::WindowsDirectory() + u"\\" + std::u16string(name);
  return std::u16string(name);
}

// Opens a file for the settings calls, waiting a little while another writer holds it.
HANDLE OpenIni(const std::u16string& path, DWORD access, DWORD share, DWORD disposition) {
  for (int i = 0;; ++i) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION || i + 1 >= kOpenTries) return h;
    std::this_thread::sleep_for(kOpenPause);
  }
}

bool ReadAll(HANDLE h, std::string* out) {
  out->clear();
  char buf[8192];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) return false;
    if (got == 0) return true;
    out->append(buf, got);
  }
}

// What identifies one state of a file: its identity, size and change times.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{}, ctime{};
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

bool StampOf(HANDLE h, Stamp* stamp) {
  auto f = plat::LookupHandleAs<plat::files::FileObject>(h);
  struct stat st {};
  if (!f || ::fstat(f->fd, &st) != 0) return false;
  *stamp = Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

std::int64_t Nanos(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Nanos(t);
}

// More than the coarsest time step a file system stamps changes with.
constexpr std::int64_t kTimeGranularity = 50'000'000;
constexpr std::size_t kCachedFiles = 8;

struct CachedFile {
  std::u16string name;
  Stamp stamp;
  std::int64_t read_at = 0;  // when the bytes were known to be the file's (taken before)
  std::string bytes;
  IniFile ini;
  // The stamp alone shows the file unchanged: any later change would stamp a later time.
  bool Trusted() const { return std::max(Nanos(stamp.mtime), Nanos(stamp.ctime)) < read_at - kTimeGranularity; }
};

std::mutex g_mu;  // the cache, and the calls of this process one at a time (other processes: share mode)
std::list<CachedFile> g_cache;

// The parsed content of the file open as `h` (named `name`), from the cache while it is the
// file's content; null with the last error when it cannot be read. Needs g_mu.
IniFile* Parsed(const std::u16string& name, HANDLE h) {
  Stamp stamp;
  const std::int64_t now = Now();
  const bool stamped = StampOf(h, &stamp);
  auto it = g_cache.begin();
  while (it != g_cache.end() && it->name != name) ++it;
  if (it != g_cache.end()) g_cache.splice(g_cache.begin(), g_cache, it);  // most recent first
  if (it != g_cache.end() && stamped && it->stamp == stamp && it->Trusted()) return &it->ini;
  std::string bytes;
  if (!ReadAll(h, &bytes)) {
    const DWORD e = GetLastError();
    if (it != g_cache.end()) g_cache.erase(it);
    SetLastError(e);
    return nullptr;
  }
  const bool fresh = it == g_cache.end();
  if (fresh) {
    g_cache.emplace_front();
    it = g_cache.begin();
    it->name = name;
    if (g_cache.size() > kCachedFiles) g_cache.pop_back();
  }
  if (fresh || it->bytes != bytes) {
    it->ini.Parse(bytes);
    it->bytes = std::move(bytes);
  }
  it->stamp = stamped ? stamp : Stamp{};
  it->read_at = stamped ? now : 0;
  return &it->ini;
}

// Forgets the cached parse of `name` (its content is no longer known).
void Forget(const std::u16string& name) {
  for (auto it = g_cache.begin(); it != g_cache.end(); ++it)
    if (it->name == name) {
      g_cache.erase(it);
      return;
    }
}

// The parsed settings file, or an empty one (`*loaded` false, the last error set) when it
// cannot be read. Needs g_mu; the result lives until g_mu is released.
const IniFile& Load(LPCWSTR file, bool* loaded = nullptr) {
  static const IniFile kEmpty;
  const std::u16string name = ResolveName(file);
  HANDLE h = OpenIni(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (loaded) *loaded = false;
  if (h == INVALID_HANDLE_VALUE) return kEmpty;
  const IniFile* ini = Parsed(name, h);
  const DWORD e = GetLastError();
  CloseHandle(h);
  if (!ini) {
    SetLastError(e);
    return kEmpty;
  }
  if (loaded) *loaded = true;
  return *ini;
}

// Copies a NUL-separated list (each entry already followed by its NUL) by the settings rules.
DWORD CopyList(const std::u16string& list, LPWSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (list.size() + 1 <= size) {
    list.copy(buf, list.size());
    buf[list.size()] = 0;
    if (list.empty() && size >= 2) buf[1] = 0;
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    buf[0] = 0;
    return 0;
  }
  list.copy(buf, size - 2);
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

DWORD CopyValue(std::u16string_view value, LPWSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  const std::size_t n = value.size() < size ? value.size() : size - 1;
  value.copy(buf, n);
  buf[n] = 0;
  if (n < value.size()) SetLastError(ERROR_MORE_DATA);
  return static_cast<DWORD>(n);
}

std::u16string_view Unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(g_mu);
  bool loaded = false;
  const IniFile& ini = Load(lpFileName, &loaded);
  if (!lpAppName) {
    std::u16string list;
    for (const auto& l : ini.lines)
      if (l.kind == Kind::Section) (list += l.name) += u'\0';
    SetLastError(loaded ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyList(list, lpReturnedString, nSize);
  }
  const long sec = ini.FindSection(plat::U16View(lpAppName));
  if (!lpKeyName) {
    std::u16string list;
    if (sec >= 0) {
      for (std::size_t i = sec + 1, end = ini.SectionEnd(sec); i < end; ++i)
        if (ini.lines[i].kind == Kind::Key) (list += ini.lines[i].name) += u'\0';
    }
    SetLastError(sec >= 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyList(list, lpReturnedString, nSize);
  }
  const long key = ini.FindKey(sec, plat::U16View(lpKeyName));
  if (key >= 0) {
    SetLastError(ERROR_SUCCESS);
    return CopyValue(Unquote(ini.lines[key].value), lpReturnedString, nSize);
  }
  std::u16string_view def = plat::U16View(lpDefault);
  while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(def, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  std::lock_guard lock(g_mu);
  const IniFile& ini = Load(lpFileName);
  const long key = ini.FindKey(ini.FindSection(plat::U16View(lpAppName)), plat::U16View(lpKeyName));
  if (key < 0) return static_cast<UINT>(nDefault);
  std::u16string_view v = Unquote(ini.lines[key].value);
  std::size_t i = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
  std::uint32_t n = 0;
  if (i + 1 < v.size() && v[i] == u'0' && (v[i + 1] == u'x' || v[i + 1] == u'X')) {
    for (i += 2; i < v.size(); ++i) {
      const char16_t c = v[i];
      const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                             : -1;
      if (d < 0) break;
      n = n * 16u + static_cast<std::uint32_t>(d);
    }
  } else {
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) n = n * 10u + static_cast<std::uint32_t>(v[i] - u'0');
  }
  return negative ? 0u - n : n;
}

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) {
    // The platform's request to flush its cache: every write is already in the file; the
    // parsed files are forgotten.
    std::lock_guard lock(g_mu);
    g_cache.clear();
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string_view app = Trim(plat::U16View(lpAppName));
  const std::u16string_view key = Trim(plat::U16View(lpKeyName));
  const std::u16string_view value = plat::U16View(lpString);
  if (HasLineBreak(app) || HasLineBreak(key) || HasLineBreak(value) || app.find(u']') != std::u16string_view::npos ||
      key.find(u'=') != std::u16string_view::npos || (lpKeyName && key.empty()) ||
      (!key.empty() && (key[0] == u'[' || key[0] == u';'))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool removing = !lpKeyName || !lpString;
  std::lock_guard lock(g_mu);
  const std::u16string name = ResolveName(lpFileName);
  HANDLE h = OpenIni(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, removing ? OPEN_EXISTING : OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) {
    if (removing && GetLastError() == ERROR_FILE_NOT_FOUND) return TRUE;  // nothing to remove
    return FALSE;
  }
  IniFile* parsed = Parsed(name, h);
  if (!parsed) {
    const DWORD e = GetLastError();
    CloseHandle(h);
    SetLastError(e);
    return FALSE;
  }
  IniFile& ini = *parsed;
  bool changed = false;
  const long sec = ini.FindSection(app);
  if (!lpKeyName) {
    // Remove every section of that name with its lines.
    for (long s = sec; s >= 0; s = ini.FindSection(app)) {
      ini.Erase(static_cast<std::size_t>(s), ini.SectionEnd(s));
      changed = true;
    }
  } else if (!lpString) {
    for (long k = ini.FindKey(sec, key); k >= 0; k = ini.FindKey(sec, key)) {
      ini.Erase(static_cast<std::size_t>(k), static_cast<std::size_t>(k) + 1);
      changed = true;
    }
  } else {
    const long k = ini.FindKey(sec, key);
    if (k >= 0) {
      // Keep the key as the file spells it.
      Line& l = ini.lines[k];
      l.text = l.name + u"=" + std::u16string(value);
      Classify(l);
    } else if (sec >= 0) {
      std::size_t at = ini.SectionEnd(sec);
      while (at > static_cast<std::size_t>(sec) + 1 && ini.lines[at - 1].kind == Kind::Other) --at;
      Line l{std::u16string(key) + u"=" + std::u16string(value)};
      Classify(l);
      ini.Insert(at, std::move(l));
    } else {
      Line header{u"[" + std::u16string(app) + u"]"}, line{std::u16string(key) + u"=" + std::u16string(value)};
      Classify(header);
      Classify(line);
      ini.Insert(ini.lines.size(), std::move(header));
      ini.Insert(ini.lines.size(), std::move(line));
    }
    changed = true;
  }
  BOOL ok = TRUE;
  if (changed) {
    std::string out = ini.Serialize();
    DWORD put = 0;
    const std::int64_t before = Now();
    // One write from the start, then the new end: a reader never sees an emptied file.
    ok = SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 &&
         WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &put, nullptr) && SetEndOfFile(h);
    // The cache now holds what was written, stamped as the file is after the write.
    CachedFile& cached = g_cache.front();
    if (ok && StampOf(h, &cached.stamp)) {
      cached.bytes = std::move(out);
      cached.read_at = before;
    } else {
      Forget(name);
    }
  }
  const DWORD e = GetLastError();
  CloseHandle(h);
  SetLastError(ok ? ERROR_SUCCESS : e);
  return ok;
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpAppName || !lpReturnedString || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(g_mu);
  const IniFile& ini = Load(lpFileName);
  const long sec = ini.FindSection(plat::U16View(lpAppName));
  std::u16string list;
  if (sec >= 0) {
    for (std::size_t i = sec + 1, end = ini.SectionEnd(sec); i < end; ++i)
      if (ini.lines[i].kind == Kind::Key) (list += Trim(ini.lines[i].text)) += u'\0';
  }
  SetLastError(sec >= 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return CopyList(list, lpReturnedString, nSize);
}

DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileStringW(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, kWinIni);
}

UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault) {
  return GetPrivateProfileIntW(lpAppName, lpKeyName, nDefault, kWinIni);
}

BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) {
  return WritePrivateProfileStringW(lpAppName, lpKeyName, lpString, kWinIni);
}
