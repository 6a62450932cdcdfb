// Names of the automatic download's directories and files.
#include "AutoDownload/names.h"

#include <win/fileapi.h>

#include <plat/unicode.h>

#include <vector>

namespace {

// Turns folder and document names into file-name parts and checks that a path stays under the
// target folder. SanitiseName handles one name part; ResolvePath and IsUnderTarget work on whole
// paths purely as text, without asking the file system. MakeUniqueName looks at the disk through
// Exists.
constexpr int kMaxUniqueTries = 100000;

// Judges single bytes; those from 0x80 up pass, so multi-byte UTF-8 characters stay whole.
bool Refused(unsigned char c) {
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '<':
    case '>':
    case '|':
    case '"': return true;
    default: return c < 0x20 || c == 0x7F;
  }
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(plat::FromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Folds ASCII letters only, so paths that differ in the case of other letters count as different.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string SanitiseName(const std::string& name) {
  std::string out = name;
  bool only_dots_and_blanks = true;
  for (char& c : out) {
    if (Refused(static_cast<unsigned char>(c))) c = '_';
    if (c != '.' && c != ' ') only_dots_and_blanks = false;
  }
  if (only_dots_and_blanks) out = out.empty() ? std::string("_") : std::string(out.size(), '_');
  return out;
}

bool ResolvePath(const std::string& path, std::string* resolved) {
  std::string root;
  size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    root = path.substr(0, 2);
    at = 2;
  } else if (path.rfind("\\\\", 0) == 0) {
    root = "\\\\";
    at = 2;
  }
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&]() -> bool {
    if (part == "..") {
      // In "C:\a\..\..\b" the second ".." finds no part left, so the path is refused rather than
      // held at the root.
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (size_t i = at; i < path.size(); ++i) {
    if (path[i] == '\\' || path[i] == '/') {
      if (!flush()) return false;
    } else {
      part += path[i];
    }
  }
  if (!flush()) return false;
  std::string out = root;
  for (const std::string& p : parts) out += "\\" + p;
  *resolved = out;
  return true;
}

bool IsUnderTarget(const std::string& target, const std::string& path) {
  std::string t, p;
  if (!ResolvePath(target, &t) || !ResolvePath(path, &p)) return false;
  // The added backslash keeps "C:\data2" from counting as inside "C:\data".
  t = Lower(t) + "\\";
  return Lower(p).rfind(t, 0) == 0 && p.size() > t.size();
}

bool MakeUniqueName(std::string* base, const std::string& extension) {
  if (!Exists(*base + extension)) return true;
  for (int i = 1; i <= kMaxUniqueTries; ++i) {
    std::string candidate = *base + "-" + std::to_string(i);
    if (!Exists(candidate + extension)) {
      *base = candidate;
      return true;
    }
  }
  return false;
}
