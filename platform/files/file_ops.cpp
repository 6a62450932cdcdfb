// Deleting, copying and moving files; folders; attributes and their folder side records.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "base/faults.h"
#include "file_internal.h"
#include "files/files.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace fs = std::filesystem;

namespace plat {

// Counts 100 ns ticks since 1601 and splits them into two 32-bit halves. Second 0 of 1970 becomes
// 116444736000000000 ticks; 1 s and 250 ns gives 116444736010000002, the last 50 ns being dropped.
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kEpochDiff = 11644473600LL;  // seconds from 1601 to 1970
  const std::int64_t ticks = (seconds + kEpochDiff) * 10000000LL + nanoseconds / 100;
  // A time before 1601 would be negative and wrap to a huge unsigned value, so it becomes 0.
  const auto u = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
  return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

}  // namespace plat

namespace plat::files {
namespace {

// An object's entry lies in the record of the folder that contains it, so a folder's own
// attributes are in its parent's record, not in the one inside it.
fs::path SideOf(const fs::path& host) { return host.parent_path() / kSideRecordName; }

std::string ReadAll(int fd) {
  std::string data;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

// Splits each line at its first space, so names may hold spaces: "22 my file.txt" gives 0x22 for
// "my file.txt". If a name comes twice, the later line wins.
std::map<std::string, DWORD> Parse(const std::string& data) {
  std::map<std::string, DWORD> out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t j = data.find('\n', i);
    if (j == std::string::npos) j = data.size();
    const std::string line = data.substr(i, j - i);
    const auto sp = line.find(' ');
    if (sp != std::string::npos && sp > 0) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(line.c_str(), &end, 16);
      // The number must end exactly at the space; a line such as "2x name" is skipped rather than
      // half read.
      if (end == line.c_str() + sp) out[line.substr(sp + 1)] = static_cast<DWORD>(v);
    }
    i = j + 1;
  }
  return out;
}

DWORD DefaultStored(bool directory) { return directory ? 0 : FILE_ATTRIBUTE_ARCHIVE; }
// READONLY can be stored for a folder only; for a file the mode bits carry it.
DWORD StorableMask(bool directory) { return kStoredAttributes | (directory ? FILE_ATTRIBUTE_READONLY : 0); }

// Rewrites the entry of `host` in its folder's side record: a value, or none (forget it).
bool UpdateSide(const fs::path& host, std::optional<DWORD> value) {
  const fs::path side = SideOf(host);
  // Forgetting does not create a record: without one there is nothing to forget, and the ENOENT
  // below counts as success.
  const int fd = ::open(side.c_str(), value ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDWR | O_CLOEXEC), 0666);
  if (fd < 0) return !value && errno == ENOENT;
  ::flock(fd, LOCK_EX);
  // Read under the same exclusive lock that covers the rewrite, so that an entry another process
  // adds in between is not lost.
  auto entries = Parse(ReadAll(fd));
  const std::string name = host.filename().string();
  if (value) {
    entries[name] = *value;
  } else {
    entries.erase(name);
  }
  std::string out;
  char hex[16];
  for (const auto& [n, v] : entries) {
    std::snprintf(hex, sizeof hex, "%x ", static_cast<unsigned>(v));
    out += hex + n + "\n";
  }
  // ReadAll left the position at the end. The record is rewritten in place because the lock
  // belongs to this inode; a replacement file would leave waiting processes with a lock on the old
  // one.
  bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
  std::size_t done = 0;
  while (ok && done < out.size()) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // Cut after writing: when the new text is shorter, the tail of the old one would otherwise be
  // parsed as further entries.
  ok = ok && ::ftruncate(fd, static_cast<off_t>(out.size())) == 0;
  ::close(fd);  // drops the lock
  return ok;
}

}  // namespace

DWORD StoredAttributes(const fs::path& host, bool directory) {
  const int fd = ::open(SideOf(host).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return DefaultStored(directory);
  ::flock(fd, LOCK_SH);
  const auto entries = Parse(ReadAll(fd));
  ::close(fd);
  auto it = entries.find(host.filename().string());
  // The mask also applies to what is read, so a READONLY bit in a file's entry has no effect.
  return it == entries.end() ? DefaultStored(directory) : (it->second & StorableMask(directory));
}

// Accepts a full attribute value and keeps the storable bits. A value equal to the default removes
// the entry: 0x20 (ARCHIVE) on a file leaves no line, 0x22 writes "22 name". NORMAL masks to 0,
// which for a file differs from the default and is stored as "0 name".
bool StoreAttributes(const fs::path& host, bool directory, DWORD stored) {
  stored &= StorableMask(directory);
  if (stored == DefaultStored(directory)) return UpdateSide(host, std::nullopt);
  return UpdateSide(host, stored);
}

// Needed once a name is gone, or a later object of the same name would take over the old
// attributes.
void ForgetAttributes(const fs::path& host) { UpdateSide(host, std::nullopt); }

std::optional<DWORD> AttributesOf(const fs::path& host, struct stat* st_out, const struct stat* known) {
  struct stat st {};
  if (known) st = *known;
  else if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  if (st_out) *st_out = st;
  const bool dir = S_ISDIR(st.st_mode);
  DWORD a = dir ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // For a folder the mode is not consulted; its READONLY bit comes from the side record on the
  // next line.
  if (!dir && IsReadOnlyMode(st.st_mode)) a |= FILE_ATTRIBUTE_READONLY;
  a |= StoredAttributes(host, dir);
  // NORMAL is reported only when no other bit is set, as for a writable file whose entry is 0.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

void FillAttributeData(const struct stat& st, DWORD attributes, WIN32_FILE_ATTRIBUTE_DATA* out) {
  out->dwFileAttributes = attributes;
  // The host keeps no creation time on every file system: the last change stands in for it.
  out->ftCreationTime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  out->ftLastAccessTime = FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  out->ftLastWriteTime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  // A folder reports size 0. A file of 5 GiB (5368709120 bytes) is split into high 1 and low
  // 1073741824.
  const auto size = S_ISDIR(st.st_mode) ? 0ULL : static_cast<unsigned long long>(st.st_size);
  out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  out->nFileSizeLow = static_cast<DWORD>(size);
}

}  // namespace plat::files

using namespace plat::files;

namespace {

// Common entry of the calls below: an empty result means the last error is already set, so callers
// just return their failure value.
std::optional<plat::MappedPath> Map(LPCWSTR name, plat::PathUse use) {
  if (!name) return Fail(ERROR_PATH_NOT_FOUND, std::optional<plat::MappedPath>());
  DWORD error = 0;
  auto m = plat::MapPath(plat::U16View(name), use, &error);
  if (!m) SetLastError(error);
  // Tested on the mapped host name, so the side record is refused however the caller spelled the
  // path.
  if (m && IsReservedName(m->host)) return Fail(ERROR_ACCESS_DENIED, std::optional<plat::MappedPath>());
  return m;
}

// The last component of a Windows path as the caller wrote it.
std::u16string LastComponent(LPCWSTR name) {
  DWORD error = 0;
  auto full = plat::FullWindowsPath(plat::U16View(name), &error);
  if (!full) return {};
  const auto sep = full->find_last_of(u'\\');
  return sep == std::u16string::npos ? *full : full->substr(sep + 1);
}

bool StoredReadOnlyDir(const fs::path& host) { return (StoredAttributes(host, true) & FILE_ATTRIBUTE_READONLY) != 0; }

}  // namespace

BOOL DeleteFileW(LPCWSTR lpFileName) {
  if (plat::FailCall(plat::FaultCall::FileDelete)) return FALSE;
  auto m = Map(lpFileName, plat::PathUse::Existing);
  if (!m) return FALSE;
  struct stat st {};
  if (::stat(m->host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  // Windows refuses to delete a read-only file, while the host's unlink looks at the folder's
  // permissions and not at the file's mode, so the check has to be made here.
  if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  // Must come before the share check: the settings calls hold their file without delete sharing,
  // and Acquire would fail against that handle.
  BeforeOtherUse(st, false);
  DWORD error = 0;
  // Takes part as a deleter that denies nothing to others, so it fails only if some open has not
  // shared delete. The entry lives until the return and keeps such opens out while the file is
  // unlinked.
  auto entry = ShareEntry::Acquire(st, ShareUse{false, false, true},
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &error);
  if (!entry) return Fail(error, FALSE);
  if (::unlink(m->host.c_str()) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  ForgetAttributes(m->host);
  return TRUE;
}

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  if (!lpExistingFileName || !lpNewFileName) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  // Write sharing is left out, so the source cannot be opened for writing while it is being
  // copied.
  HANDLE src = CreateFileW(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (src == INVALID_HANDLE_VALUE) return FALSE;
  auto src_file = plat::LookupHandleAs<FileObject>(src);
  // Taken before the first read, because reading may move the access time that is later given to
  // the copy.
  struct stat st {};
  ::fstat(src_file->fd, &st);
  const DWORD attrs = AttributesOf(src_file->host).value_or(FILE_ATTRIBUTE_NORMAL);
  HANDLE dst = CreateFileW(lpNewFileName, GENERIC_WRITE, 0, nullptr, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS,
                           attrs & kStoredAttributes, nullptr);
  if (dst == INVALID_HANDLE_VALUE) {
    // Saved first, since closing the source may change the last error.
    const DWORD e = GetLastError();
    CloseHandle(src);
    return Fail(e, FALSE);
  }
  auto dst_file = plat::LookupHandleAs<FileObject>(dst);
  std::vector<char> buf(1 << 16);
  DWORD error = 0;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(src, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
      error = GetLastError();
      break;
    }
    if (got == 0) break;
    if (!WriteFile(dst, buf.data(), got, &put, nullptr)) {
      error = GetLastError();
      break;
    }
  }
  // Copied while the object is still referenced; the clean-up below needs the path after the
  // handle is closed.
  const fs::path dst_host = dst_file->host;
  if (!error) {
    // Set after the last write, which would otherwise stamp the copy with the present time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(dst_file->fd, times);
    // Clears the three write bits of the source's mode: 0644 becomes 0444. The open descriptor is
    // unaffected.
    if (attrs & FILE_ATTRIBUTE_READONLY) ::fchmod(dst_file->fd, st.st_mode & 07555);
  }
  // The references go before the handles, so that CloseHandle can drop the last one and the file
  // is really closed before a failed copy is unlinked.
  dst_file.reset();
  src_file.reset();
  CloseHandle(dst);
  CloseHandle(src);
  if (error) {
    // A partial copy is not left behind.
    ::unlink(dst_host.c_str());
    ForgetAttributes(dst_host);
    return Fail(error, FALSE);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(ERROR_NOT_SUPPORTED, FALSE);
  if (dwFlags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!lpNewFileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (plat::FailCall(plat::FaultCall::FileMove)) return FALSE;
  auto src = Map(lpExistingFileName, plat::PathUse::Existing);
  if (!src) return FALSE;
  auto dst = Map(lpNewFileName, plat::PathUse::Create);
  if (!dst) return FALSE;
  struct stat sst {};
  if (::stat(src->host.c_str(), &sst) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  const bool dir = S_ISDIR(sst.st_mode);
  fs::path target = dst->host;
  std::unique_ptr<ShareEntry> dst_entry;
  struct stat dst_st {};
  if (dst->exists && ::stat(dst->host.c_str(), &dst_st) == 0) {
    // Names are matched without case, so moving "readme.txt" to "README.txt" finds the source
    // itself as the destination. It is not a replacement and needs no MOVEFILE_REPLACE_EXISTING.
    if (dst_st.st_ino == sst.st_ino && dst_st.st_dev == sst.st_dev) {
      // The same object under another case: rename it to the name as given.
      target = dst->host.parent_path() / plat::ToUtf8(LastComponent(lpNewFileName));
    } else {
      if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS, FALSE);
      // Only a file can replace a file, and a read-only destination is kept.
      if (S_ISDIR(dst_st.st_mode) || dir || IsReadOnlyMode(dst_st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
      BeforeOtherUse(dst_st, false);
      DWORD error = 0;
      dst_entry = ShareEntry::Acquire(dst_st, ShareUse{false, false, true},
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &error);
      if (!dst_entry) return Fail(error, FALSE);
    }
  }
  std::unique_ptr<ShareEntry> src_entry;
  if (!dir) {
    BeforeOtherUse(sst, false);
    DWORD error = 0;
    src_entry = ShareEntry::Acquire(sst, ShareUse{false, false, true},
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &error);
    if (!src_entry) return Fail(error, FALSE);
  } else if (StoredReadOnlyDir(src->host)) {
    return Fail(ERROR_ACCESS_DENIED, FALSE);
  }
  // The side record goes by name and does not follow a rename, so the value is carried over by
  // hand below.
  const DWORD stored = StoredAttributes(src->host, dir);
  if (::rename(src->host.c_str(), target.c_str()) != 0) {
    const int e = errno;
    // The host cannot rename across file systems. A file is then copied and its source deleted, if
    // the caller allowed it; a folder fails.
    if (e == EXDEV && !dir && (dwFlags & MOVEFILE_COPY_ALLOWED)) {
      // The copy opens the destination without any sharing, which would clash with the delete use
      // this call still holds on it.
      src_entry.reset();
      dst_entry.reset();
      if (!CopyFileW(lpExistingFileName, lpNewFileName, !(dwFlags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
      return DeleteFileW(lpExistingFileName);
    }
    if (e == EINVAL) return Fail(ERROR_ACCESS_DENIED, FALSE);  // a folder into itself
    return Fail(ErrorFromErrno(e), FALSE);
  }
  // Forget first, then store: if source and target are the same name, the other order would erase
  // the entry just written. Storing also overwrites or removes what a replaced file left under the
  // target name.
  ForgetAttributes(src->host);
  StoreAttributes(target, dir, stored);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  auto m = Map(lpPathName, plat::PathUse::Create);
  if (!m) return FALSE;
  if (m->exists) return Fail(ERROR_ALREADY_EXISTS, FALSE);
  if (::mkdir(m->host.c_str(), 0777) != 0) {
    // Something may have made the name since it was mapped.
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    // For mkdir this means a missing parent, which Windows reports as a path error and not as a
    // missing file.
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    return Fail(ErrorFromErrno(errno), FALSE);
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  auto m = Map(lpPathName, plat::PathUse::Existing);
  if (!m) return FALSE;
  struct stat st {};
  if (::stat(m->host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, FALSE);
  auto win = plat::WindowsPathOf(m->host);
  // "C:\" has three characters, so a longer path lies below a root.
  if (!win || win->size() <= 3) return Fail(ERROR_ACCESS_DENIED, FALSE);  // a drive's root
  if (plat::EqualsNoCase(*win, plat::CurrentDirectory())) return Fail(ERROR_SHARING_VIOLATION, FALSE);
  if (StoredReadOnlyDir(m->host)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  std::error_code ec;
  // The side record does not count as content. It is unlinked after this loop, because rmdir needs
  // a truly empty folder.
  for (fs::directory_iterator it(m->host, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != kSideRecordName) return Fail(ERROR_DIR_NOT_EMPTY, FALSE);
  }
  ::unlink((m->host / kSideRecordName).c_str());
  if (::rmdir(m->host.c_str()) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  ForgetAttributes(m->host);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  auto m = Map(lpFileName, plat::PathUse::Existing);
  if (!m) return INVALID_FILE_ATTRIBUTES;
  auto a = AttributesOf(m->host);
  if (!a) return Fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  return *a;
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  auto m = Map(lpFileName, plat::PathUse::Existing);
  if (!m) return FALSE;
  struct stat st {};
  if (::stat(m->host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  const bool dir = S_ISDIR(st.st_mode);
  if (!dir) {
    // Setting READONLY clears all write bits (0644 to 0444); clearing it gives back the owner's
    // alone (0444 to 0644).
    const mode_t mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & 07555) : (st.st_mode | 0200);
    // An unchanged mode is not written again, since chmod fails for a process that does not own
    // the file.
    if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(m->host.c_str(), mode & 07777) != 0)
      return Fail(ErrorFromErrno(errno), FALSE);
  }
  if (!StoreAttributes(m->host, dir, dwFileAttributes)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
  if (fInfoLevelId != GetFileExInfoStandard) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!lpFileInformation) return Fail(ERROR_NOACCESS, FALSE);
  auto m = Map(lpFileName, plat::PathUse::Existing);
  if (!m) return FALSE;
  struct stat st {};
  // Reuses the status read during mapping when there is one, which saves a stat; either way `st`
  // is filled for the times and size below.
  auto a = AttributesOf(m->host, &st, m->status ? &*m->status : nullptr);
  if (!a) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  FillAttributeData(st, *a, static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation));
  return TRUE;
}
