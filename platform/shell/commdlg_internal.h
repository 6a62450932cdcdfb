// What the common dialogs' files share: texts and path pieces, and the thread's last
// dialog error (CommDlgExtendedError).
#pragma once

#include <string>

#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/shlobj.h"

namespace plat::commdlg {

void SetError(DWORD code);

// An item id list of the folder browser's kind holding `path` (MAX_PATH characters at most;
// free it with ILFree), or null when memory runs out.
PIDLIST_ABSOLUTE MakePathIdList(const std::u16string& path);

inline std::u16string Text(LPCWSTR s) { return s ? std::u16string(plat::U16View(s)) : std::u16string(); }

inline bool IsFolder(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline std::size_t NameStart(const std::u16string& path) {
  const auto p = path.find_last_of(u"\\/");
  return p == std::u16string::npos ? 0 : p + 1;
}

// Index of the extension (after the dot) within the path, 0 without one.
inline std::size_t ExtensionStart(const std::u16string& path) {
  const std::size_t name = NameStart(path);
  const auto dot = path.find_last_of(u'.');
  return dot == std::u16string::npos || dot < name ? 0 : dot + 1;
}

}  // namespace plat::commdlg
