// Folder searches with the platform's wildcard rules.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "file_internal.h"
#include "files/files.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

// A search pattern is read as the platform reads it: "?" becomes a question mark that also
// matches nothing before a dot or at the end; "*" before a dot stops at the name's last dot;
// a dot before "*", "?" or the end also matches the end of the name.
enum class Tok { Lit, Star, DosStar, DosQm, DosDot };
// `c` matters for Lit alone, where it holds the upper-case character; the other kinds store 0.
struct Item {
  Tok tok;
  char16_t c;
};

// Looks one character ahead, with 0 standing for the end. "*.*" becomes DosStar, DosDot, Star, so
// it also matches "readme": DosStar takes the whole name, and DosDot and Star match at its end.
std::vector<Item> Compile(std::u16string_view p) {
  std::vector<Item> out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char16_t c = p[i];
    const char16_t next = i + 1 < p.size() ? p[i + 1] : 0;
    if (c == u'?') {
      out.push_back({Tok::DosQm, 0});
    } else if (c == u'*') {
      out.push_back({next == u'.' ? Tok::DosStar : Tok::Star, 0});
    } else if (c == u'.' && (next == u'*' || next == u'?' || next == 0)) {
      out.push_back({Tok::DosDot, 0});
    } else {
      out.push_back({Tok::Lit, UpperChar(c)});
    }
  }
  return out;
}

}  // namespace

bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name) {
  const std::vector<Item> p = Compile(pattern);
  const std::size_t P = p.size(), N = name.size();
  const std::size_t last_dot = name.rfind(u'.');
  // memo[i][j]: 0 unknown, 1 no, 2 yes. Filled from the end so no recursion is needed.
  std::vector<char> ok((P + 1) * (N + 1), 0);
  // Cell (i, j) tells whether the pattern items from i on match the name from position j on. The
  // extra row and column stand for a used-up pattern and a used-up name.
  auto at = [&](std::size_t i, std::size_t j) -> char& { return ok[i * (N + 1) + j]; };
  // With no pattern items left, only the end of the name matches.
  for (std::size_t jj = N + 1; jj-- > 0;) at(P, jj) = jj == N;
  // Both loops run backwards because a cell depends on the row below it and on the cell to its
  // right.
  for (std::size_t i = P; i-- > 0;) {
    for (std::size_t j = N + 1; j-- > 0;) {
      bool r = false;
      const bool more = j < N;
      switch (p[i].tok) {
        case Tok::Lit: r = more && UpperChar(name[j]) == p[i].c && at(i + 1, j + 1); break;
        case Tok::Star: r = at(i + 1, j) || (more && at(i, j + 1)); break;
        // May take characters up to the last dot but not the dot itself or what follows. So "*."
        // matches "abc" but not "a.b", where the star stops before the dot and "b" is left over. A
        // name without a dot sets no such limit.
        case Tok::DosStar:
          r = at(i + 1, j) || (more && (last_dot == std::u16string_view::npos || j < last_dot) && at(i, j + 1));
          break;
        // Takes nothing at a dot or at the end, so "a?.txt" matches both "ab.txt" and "a.txt".
        case Tok::DosQm: r = (!more || name[j] == u'.') ? at(i + 1, j) : at(i + 1, j + 1); break;
        case Tok::DosDot: r = more ? (name[j] == u'.' && at(i + 1, j + 1)) : at(i + 1, j); break;
      }
      at(i, j) = r;
    }
  }
  return at(0, 0);
}

}  // namespace plat

using namespace plat::files;

namespace {

// Holds the complete result of a search, collected by FindFirstFileW before the handle exists.
// Afterwards only `next` changes, and FindNextFileW does that under `mu`.
class FindObject : public plat::KernelObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  std::size_t next = 0;
  std::mutex mu;
};

// Returns false for a name that does not fit with its terminator, or when the attributes cannot be
// read, for instance because the file has just vanished. The search then leaves that entry out and
// goes on.
bool FillEntry(const fs::path& host, std::u16string_view name, WIN32_FIND_DATAW* out) {
  if (name.size() >= MAX_PATH) return false;
  struct stat st {};
  auto a = AttributesOf(host, &st);
  if (!a) return false;
  *out = WIN32_FIND_DATAW{};
  WIN32_FILE_ATTRIBUTE_DATA d{};
  FillAttributeData(st, *a, &d);
  out->dwFileAttributes = d.dwFileAttributes;
  out->ftCreationTime = d.ftCreationTime;
  out->ftLastAccessTime = d.ftLastAccessTime;
  out->ftLastWriteTime = d.ftLastWriteTime;
  out->nFileSizeHigh = d.nFileSizeHigh;
  out->nFileSizeLow = d.nFileSizeLow;
  // Copies no terminator; the structure was zeroed above, and the length check leaves room for
  // one.
  name.copy(out->cFileName, name.size());
  return true;
}

bool BadPatternChar(char16_t c) { return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|'; }

}  // namespace

// Reads, filters and sorts the whole folder at once, so later changes to the folder do not affect
// the entries already collected.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (!lpFindFileData) return Fail(ERROR_NOACCESS, INVALID_HANDLE_VALUE);
  const std::u16string_view in = plat::U16View(lpFileName);
  if (in.empty()) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (in.size() >= MAX_PATH && in.substr(0, 4) != u"\\\\?\\")
    return Fail(ERROR_FILENAME_EXCED_RANGE, INVALID_HANDLE_VALUE);
  const std::size_t sep = in.find_last_of(u"\\/");
  std::u16string dir;
  std::u16string_view pattern;
  if (sep != std::u16string_view::npos) {
    // Keeps the separator, so "C:\*.txt" searches "C:\" and not "C:", which would mean the drive's
    // current folder.
    dir = std::u16string(in.substr(0, sep + 1));
    pattern = in.substr(sep + 1);
  } else if (in.size() >= 2 && in[1] == u':') {
    dir = std::u16string(in.substr(0, 2)) + u".";
    pattern = in.substr(2);
  } else {
    dir = u".";
    pattern = in;
  }
  if (pattern.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (std::any_of(pattern.begin(), pattern.end(), BadPatternChar))
    return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  DWORD error = 0;
  auto m = plat::MapPath(dir, plat::PathUse::Existing, &error);
  // A missing folder is reported as a path error, which leaves ERROR_FILE_NOT_FOUND to mean that
  // nothing in the folder matched.
  if (!m) return Fail(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error, INVALID_HANDLE_VALUE);
  std::error_code ec;
  if (!fs::is_directory(m->host, ec)) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);

  auto find = std::make_shared<FindObject>();
  WIN32_FIND_DATAW d;
  auto win = plat::WindowsPathOf(m->host);
  if (win && win->size() > 3) {  // not a drive's root
    for (const char16_t* dots : {u".", u".."}) {
      // The second character is 0 for "." and a dot for "..", so ".." gets the attributes of the
      // parent folder.
      const fs::path h = dots[1] ? m->host.parent_path() : m->host;
      if (plat::MatchesWildcard(pattern, dots) && FillEntry(h, dots, &d)) find->entries.push_back(d);
    }
  }
  std::vector<std::pair<std::u16string, fs::path>> names;
  for (fs::directory_iterator it(m->host, ec), end; !ec && it != end; it.increment(ec)) {
    // The side record is internal bookkeeping and must not show up among the user's files.
    if (it->path().filename() == kSideRecordName) continue;
    std::u16string name = plat::FromUtf8(it->path().filename().string());
    if (plat::MatchesWildcard(pattern, name)) names.emplace_back(std::move(name), it->path());
  }
  // The directory iterator gives no particular order, so names are sorted without regard to case.
  // The dot entries were added earlier and stay in front.
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return plat::CompareNoCase(a.first, b.first) < 0; });
  for (const auto& [name, host] : names) {
    if (FillEntry(host, name, &d)) find->entries.push_back(d);
  }
  if (find->entries.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  *lpFindFileData = find->entries[0];
  // Entry 0 has already been handed out here, so FindNextFileW starts with the second.
  find->next = 1;
  SetLastError(ERROR_SUCCESS);
  return plat::InsertHandle(find);
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto find = plat::LookupHandleAs<FindObject>(hFindFile);
  if (!find) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!lpFindFileData) return Fail(ERROR_NOACCESS, FALSE);
  std::lock_guard lock(find->mu);
  // At the end `next` stays put, so repeated calls keep failing in the same way.
  if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
  *lpFindFileData = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  // The type check keeps this call from closing a handle that belongs to some other kind of
  // object.
  if (!plat::LookupHandleAs<FindObject>(hFindFile)) return Fail(ERROR_INVALID_HANDLE, FALSE);
  plat::RemoveHandle(hFindFile);
  return TRUE;
}
