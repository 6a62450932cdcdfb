// Settings files. Reads and writes go through the file calls, so they honour the share modes of
// other opens; a writer holds the file without write sharing while it rewrites it.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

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
};

void Classify(Line& l) {
  const std::u16string_view t = Trim(l.text);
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
  }

  std::string Serialize() const {
    std::u16string text;
    for (const auto& l : lines) text += l.text + eol;
    if (!utf16) return plat::ToAnsi(text);
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }

  // Index of the first section header named `name`, or -1.
  long FindSection(std::u16string_view name) const {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Kind::Section && plat::EqualsNoCase(lines[i].name, name)) return static_cast<long>(i);
    return -1;
  }
  // One past the last line of the section starting at `header`.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Kind::Section) ++i;
    return i;
  }
  long FindKey(long header, std::u16string_view key) const {
    if (header < 0) return -1;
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

// Loads a settings file; false with the last error when it cannot be read.
bool Load(LPCWSTR file, IniFile* ini) {
  HANDLE h = OpenIni(ResolveName(file), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  const bool ok = ReadAll(h, &bytes);
  const DWORD e = GetLastError();
  CloseHandle(h);
  if (!ok) {
    SetLastError(e);
    return false;
  }
  ini->Parse(bytes);
  return true;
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

std::mutex g_write_mu;  // writers of this process one at a time (other processes: share mode)

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  IniFile ini;
  const bool loaded = Load(lpFileName, &ini);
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
  IniFile ini;
  Load(lpFileName, &ini);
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
    // The platform's request to flush its cache; nothing is cached here.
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
  std::lock_guard lock(g_write_mu);
  HANDLE h = OpenIni(ResolveName(lpFileName), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                     removing ? OPEN_EXISTING : OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) {
    if (removing && GetLastError() == ERROR_FILE_NOT_FOUND) return TRUE;  // nothing to remove
    return FALSE;
  }
  std::string bytes;
  IniFile ini;
  if (!ReadAll(h, &bytes)) {
    const DWORD e = GetLastError();
    CloseHandle(h);
    SetLastError(e);
    return FALSE;
  }
  ini.Parse(bytes);
  bool changed = false;
  const long sec = ini.FindSection(app);
  if (!lpKeyName) {
    // Remove every section of that name with its lines.
    for (long s = sec; s >= 0; s = ini.FindSection(app)) {
      ini.lines.erase(ini.lines.begin() + s, ini.lines.begin() + static_cast<long>(ini.SectionEnd(s)));
      changed = true;
    }
  } else if (!lpString) {
    for (long k = ini.FindKey(sec, key); k >= 0; k = ini.FindKey(sec, key)) {
      ini.lines.erase(ini.lines.begin() + k);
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
      ini.lines.insert(ini.lines.begin() + static_cast<long>(at), std::move(l));
    } else {
      ini.lines.push_back(Line{u"[" + std::u16string(app) + u"]"});
      ini.lines.push_back(Line{std::u16string(key) + u"=" + std::u16string(value)});
      Classify(ini.lines[ini.lines.size() - 2]);
      Classify(ini.lines.back());
    }
    changed = true;
  }
  BOOL ok = TRUE;
  if (changed) {
    const std::string out = ini.Serialize();
    DWORD put = 0;
    // One write from the start, then the new end: a reader never sees an emptied file.
    ok = SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 &&
         WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &put, nullptr) && SetEndOfFile(h);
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
  IniFile ini;
  Load(lpFileName, &ini);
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
