// The machine's well-known folders, temporary file names, current folder and full paths.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "file_internal.h"
#include "base/environment.h"
#include "plat/identity.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"

using namespace plat::files;

namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  // A folder a program put into TMP or TEMP wins; the seeded value stands for "the user's own",
  // which follows the thread's effective user.
  std::optional<std::u16string> env = plat::EnvironmentValue(u"TMP");
  // An empty TMP counts as unset, so TEMP gets its turn.
  if (!env || env->empty()) env = plat::EnvironmentValue(u"TEMP");
  std::u16string path;
  DWORD error = 0;
  std::optional<std::u16string> full;
  if (env && !env->empty() && !plat::EqualsNoCase(*env, plat::TempFolderOf(plat::ProcessUser())))
    full = plat::FullWindowsPath(*env, &error);
  // A variable that cannot be turned into a full path is not an error: the effective user's folder
  // is used instead.
  path = full ? *full : plat::TempFolderOf(plat::EffectiveUser());
  if (path.empty() || !IsSep(path.back())) path += u'\\';
  return CopyOut(path, lpBuffer, nBufferLength);
}

// With a nonzero `uUnique` this just builds the name, without creating a file or checking for one.
// With zero it searches for a free number and leaves an empty file behind, which reserves the name
// for the caller.
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) return Fail(ERROR_INVALID_PARAMETER, 0u);
  std::u16string base(plat::U16View(lpPathName));
  // The caller's buffer comes without a size, so this limit bounds what is written. With MAX_PATH
  // at 260 the longest base is 246; a separator, 3 prefix units, 4 digits, ".tmp" and the
  // terminator bring it to 259.
  if (base.size() > MAX_PATH - 14) return Fail(ERROR_BUFFER_OVERFLOW, 0u);
  DWORD error = 0;
  auto dir = plat::MapPath(base, plat::PathUse::Existing, &error);
  struct stat st {};
  if (!dir || ::stat(dir->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, 0u);
  if (base.empty() || !IsSep(base.back())) base += u'\\';
  base += plat::U16View(lpPrefixString).substr(0, 3);

  auto form = [&](unsigned number) {
    char hex[8];
    // Only the low 16 bits are used, so at most four digits and a terminator go into `hex`. They
    // are not padded: prefix "abc" and number 0x2F give "abc2F.tmp".
    std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
    return base + plat::FromUtf8(hex) + u".tmp";
  };
  auto give = [&](const std::u16string& name) {
    name.copy(lpTempFileName, name.size());
    lpTempFileName[name.size()] = 0;
  };
  if (uUnique != 0) {
    give(form(uUnique));
    SetLastError(ERROR_SUCCESS);
    return uUnique;
  }
  // Start from a number that differs between processes and calls, then take the first free one.
  static std::atomic<unsigned> counter{0};
  const auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  unsigned number = (now ^ (static_cast<unsigned>(::getpid()) << 4) ^ counter.fetch_add(7919)) & 0xFFFFu;
  for (unsigned tries = 0; tries < 0xFFFFu; ++tries, number = (number + 1) & 0xFFFFu) {
    // Zero is skipped because a return value of 0 means failure.
    if (number == 0) continue;
    const std::u16string name = form(number);
    // CREATE_NEW tests and takes the name in one step, so two callers cannot both be given the
    // same one.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      give(name);
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    const DWORD e = GetLastError();
    // These errors can mean that the name is taken, so the next number is tried. Others, such as a
    // full disk, would not go away with a new name, and the last error is left for the caller.
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS && e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION)
      return 0;
  }
  return Fail(ERROR_FILE_EXISTS, 0u);
}

UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyOut(plat::WindowsDirectory(), lpBuffer, uSize); }

UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyOut(plat::SystemDirectory(), lpBuffer, uSize); }

DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  return CopyOut(plat::CurrentDirectory(), lpBuffer, nBufferLength);
}

BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) {
  if (!lpPathName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  DWORD error = 0;
  if (!plat::SetCurrentDirectoryPath(plat::U16View(lpPathName), &error)) return Fail(error, FALSE);
  return TRUE;
}

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  if (!lpFileName) return Fail(ERROR_INVALID_PARAMETER, 0u);
  const std::u16string_view in = plat::U16View(lpFileName);
  DWORD error = 0;
  auto full = plat::FullWindowsPath(in, &error);
  if (!full) return Fail(error, 0u);
  // A trailing separator stays: it says the name is a folder.
  if (!in.empty() && IsSep(in.back()) && !IsSep(full->back())) *full += u'\\';
  const DWORD r = CopyOut(*full, lpBuffer, nBufferLength);
  // CopyOut returns a value below the buffer length only when it copied the text, so the pointer
  // is set just when the buffer holds the path. For "C:\a\b.txt" the last separator is at index 4
  // and the file part starts at index 5. A path ending in a separator has no file part and gives
  // null.
  if (lpFilePart && r < nBufferLength && lpBuffer) {
    const std::size_t sep = full->find_last_of(u'\\');
    *lpFilePart = (sep == std::u16string::npos || sep + 1 == full->size()) ? nullptr : lpBuffer + sep + 1;
  }
  return r;
}
