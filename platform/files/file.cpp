// Opening files with machine-wide share modes; reading, writing, pointers and sizes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/faults.h"
#include "file_internal.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace fs = std::filesystem;

namespace plat::files {
namespace {

// Byte offsets in a share record.
constexpr off_t kHasRead = 0, kHasWrite = 1, kHasDelete = 2, kDenyRead = 3, kDenyWrite = 4, kDenyDelete = 5;
// The six bytes at offsets 0 to 5 carry the "has" and "deny" marks, so one range of this length
// covers every sharing mark in a record.
constexpr off_t kUseBytes = 6;
// Lies outside the mark range, so holding or waiting for the guard is not mistaken for a use of
// the file when the marks are probed or dropped.
constexpr off_t kGuard = 16;

// Locks belong to the open file description, not to the process, so two opens within one process
// conflict just as two processes do. These lock commands need l_pid to be zero, which the empty
// initialiser provides. With `wait` false a conflicting lock makes the call fail at once, and an
// interrupting signal restarts the call in both modes.
bool SetLock(int fd, short type, off_t start, off_t len, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether another open file description holds any lock on the range.
bool LockedByOthers(int fd, off_t start, off_t len) {
  // The probe asks for a write lock because that conflicts with read and write locks alike, so the
  // shared marks set by Acquire are found. Locks held through `fd` itself do not count.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: treat as in use
  return fl.l_type != F_UNLCK;
}

}  // namespace

// Takes the errno value as an argument, so a caller must pass it before another call can change
// it. ENOENT gives ERROR_FILE_NOT_FOUND even when a parent folder is what is missing, because
// errno does not tell the two apart. Codes without a case become ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY: return ERROR_BUSY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EFBIG: return ERROR_DISK_FULL;
    default: return ERROR_GEN_FAILURE;
  }
}

// The result has two meanings: the length without the terminator when the text was copied, or the
// size needed with the terminator when it was not. For a text of 10 units, size 10 copies nothing
// and returns 11, while size 11 copies it and returns 10. A result below `size` therefore means
// success, which GetFullPathNameW relies on.
DWORD CopyOut(std::u16string_view text, LPWSTR buffer, DWORD size) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// True when owner, group and others all lack the write bit: 0444 is read-only, 0464 is not. It
// does not ask whether the current user could write.
bool IsReadOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

// Replaces the generic bits with the specific file rights they stand for, so that later checks
// need to test specific bits alone. Specific rights passed in by the caller are kept.
DWORD ExpandAccess(DWORD access) {
  DWORD a = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (access & GENERIC_READ) a |= FILE_GENERIC_READ;
  if (access & GENERIC_WRITE) a |= FILE_GENERIC_WRITE;
  if (access & GENERIC_EXECUTE) a |= FILE_GENERIC_EXECUTE;
  if (access & GENERIC_ALL) a |= FILE_ALL_ACCESS;
  return a;
}

// Executing counts as reading and appending counts as writing. Rights that touch attributes alone
// give three false values, and CreateFileW then skips the share record.
ShareUse UseOf(DWORD a) {
  return ShareUse{(a & (FILE_READ_DATA | FILE_EXECUTE)) != 0, (a & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0,
                  (a & DELETE) != 0};
}

// Decides whether an open is compatible with those already in place, across processes. Under the
// guard lock it first probes the other holders' marks and then sets its own, so two opens cannot
// both pass the check before either has marked its use. On failure it returns null with `*error`
// set. On success the returned entry owns the descriptor, and the marks last as long as that stays
// open.
std::unique_ptr<ShareEntry> ShareEntry::Acquire(const struct stat& st, ShareUse use, DWORD share, DWORD* error) {
  const fs::path dir = SystemRoot() / "run" / "files";
  std::error_code ec;
  fs::create_directories(dir, ec);
  char name[64];
  // The record is named by device and inode in hex, so different paths to one file, such as hard
  // links, meet in the same record. Device 0x801 with inode 255 gives "801-ff".
  std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const fs::path path = dir / name;
  int fd = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      *error = ErrorFromErrno(errno);
      return nullptr;
    }
    if (!SetLock(fd, F_WRLCK, kGuard, 1, true)) {
      *error = ErrorFromErrno(errno);
      ::close(fd);
      return nullptr;
    }
    // A record removed by its last holder while we waited is stale: open the new one.
    struct stat mine {
    }, now{};
    // The guard is worth something only on the file that the path still names. If the record was
    // unlinked or replaced between open and lock, later openers would lock a different file and
    // miss these marks, so the loop starts again.
    if (::fstat(fd, &mine) == 0 && mine.st_nlink > 0 && ::stat(path.c_str(), &now) == 0 && now.st_ino == mine.st_ino &&
        now.st_dev == mine.st_dev)
      break;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    *error = ERROR_SHARING_VIOLATION;
    return nullptr;
  }
  // The check runs both ways: what this open wants against what others deny, and what it denies
  // against what others already do. If one open reads with FILE_SHARE_READ alone, it holds the
  // has-read, deny-write and deny-delete marks. A second open for writing then meets deny-write,
  // and a second reader that shares nothing meets has-read.
  const bool conflict = (use.read && LockedByOthers(fd, kDenyRead, 1)) ||
                        (use.write && LockedByOthers(fd, kDenyWrite, 1)) ||
                        (use.del && LockedByOthers(fd, kDenyDelete, 1)) ||
                        (!(share & FILE_SHARE_READ) && LockedByOthers(fd, kHasRead, 1)) ||
                        (!(share & FILE_SHARE_WRITE) && LockedByOthers(fd, kHasWrite, 1)) ||
                        (!(share & FILE_SHARE_DELETE) && LockedByOthers(fd, kHasDelete, 1));
  bool ok = !conflict;
  if (ok) {
    const std::pair<bool, off_t> marks[] = {{use.read, kHasRead},
                                            {use.write, kHasWrite},
                                            {use.del, kHasDelete},
                                            {!(share & FILE_SHARE_READ), kDenyRead},
                                            {!(share & FILE_SHARE_WRITE), kDenyWrite},
                                            {!(share & FILE_SHARE_DELETE), kDenyDelete}};
    // Marks are read locks so that several compatible opens can hold the same byte together. A
    // write lock here would turn away the second reader of a shared file.
    for (const auto& [on, at] : marks) {
      if (on && !SetLock(fd, F_RDLCK, at, 1, false)) ok = false;
    }
  }
  if (!ok) {
    *error = ERROR_SHARING_VIOLATION;
    SetLock(fd, F_UNLCK, 0, 0, false);
    ::close(fd);
    return nullptr;
  }
  // Releases the guard byte alone, after the marks are in place. The marks must stay, since they
  // are what later opens test against.
  SetLock(fd, F_UNLCK, kGuard, 1, false);
  return std::unique_ptr<ShareEntry>(new ShareEntry(fd, path));
}

// Retakes the guard so that no other open can check or mark while this one decides whether it was
// the last. Its own marks go first, then the probe looks for others, and the record is unlinked
// when there are none. An opener waiting for the guard then finds its record gone and retries in
// Acquire.
ShareEntry::~ShareEntry() {
  if (SetLock(fd_, F_WRLCK, kGuard, 1, true)) {
    SetLock(fd_, F_UNLCK, 0, kUseBytes, false);
    if (!LockedByOthers(fd_, 0, kUseBytes)) ::unlink(path_.c_str());
  }
  ::close(fd_);  // drops the guard and every lock of this description
}

// Deletes by path, but only while the path still names the file that was opened, so a file put in
// its place under the same name survives. The share entry is released after the unlink, which
// keeps incompatible opens out until the name is gone. The settings writer is told last, once the
// descriptor is closed.
FileObject::~FileObject() {
  struct stat st {};
  if (delete_on_close && ::stat(host.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
    ::unlink(host.c_str());
    ForgetAttributes(host);
  }
  share.reset();
  if (fd >= 0) ::close(fd);
  if (settings_writer) OtherWriterClosed(settings_writer);
}

}  // namespace plat::files

using namespace plat::files;

namespace {

// The shared pointer keeps the object and its descriptor alive for the whole call, even if another
// thread closes the handle meanwhile.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
  auto f = plat::LookupHandleAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

}  // namespace

// Works in a fixed order: check arguments, map the path, open or create without truncating, win
// the share marks, and only then empty the file and store attributes. An open refused for sharing
// therefore leaves existing contents alone. The security attributes and the template handle are
// ignored.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  if (!lpFileName) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
      (dwShareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)))
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  // Deleting on close is a delete use of the file: later opens must share delete.
  const DWORD access =
      ExpandAccess(dwDesiredAccess) | ((dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) ? DELETE : 0);
  const ShareUse use = UseOf(access);
  if (dwCreationDisposition == TRUNCATE_EXISTING && !use.write)
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const bool may_create = dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != TRUNCATE_EXISTING;
  if (plat::FailCall(may_create ? plat::FaultCall::FileCreate : plat::FaultCall::FileOpen)) return INVALID_HANDLE_VALUE;

  DWORD error = 0;
  auto mapped =
      plat::MapPath(plat::U16View(lpFileName), may_create ? plat::PathUse::Create : plat::PathUse::Existing, &error);
  if (!mapped) return Fail(error, INVALID_HANDLE_VALUE);
  if (IsReservedName(mapped->host)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  const fs::path& host = mapped->host;

  // Holds neither O_CREAT nor O_TRUNC: creation is added below where the file is missing, and
  // truncation waits for the share check. A delete-only or attribute-only open ends up with
  // O_RDONLY.
  int oflags = O_CLOEXEC | O_NOCTTY | (use.write ? (use.read ? O_RDWR : O_WRONLY) : O_RDONLY);
  const DWORD new_attrs = dwFlagsAndAttributes & (kStoredAttributes | FILE_ATTRIBUTE_READONLY);

  // From here on the object owns the descriptor, so the early returns below close it through the
  // destructor.
  auto file = std::make_shared<FileObject>();
  file->access = access;
  file->host = host;
  bool existed = false;
  bool created = false;
  struct stat st {};

  if (::stat(host.c_str(), &st) == 0) {
    existed = true;
    if (S_ISDIR(st.st_mode)) {
      if (dwCreationDisposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
      // A folder opens only with backup semantics and without write use, and the dispositions that
      // would empty a file are refused for it.
      if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || use.write || dwCreationDisposition == CREATE_ALWAYS ||
          dwCreationDisposition == TRUNCATE_EXISTING)
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
      file->directory = true;
      oflags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    } else {
      if (dwCreationDisposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
      if ((use.write || use.del || dwCreationDisposition == CREATE_ALWAYS) && IsReadOnlyMode(st.st_mode))
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
      if (dwCreationDisposition == CREATE_ALWAYS) {
        // Overwriting a hidden or system file must restate those attributes.
        const DWORD have = StoredAttributes(host, false) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        // A file that is hidden and system, overwritten with the hidden attribute alone, leaves
        // `have & new_attrs` short of `have` and is refused. Passing both attributes lets the
        // overwrite go on.
        if ((have & new_attrs) != have) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
      }
      file->settings_writer = BeforeOtherUse(st, use.write || use.del || dwCreationDisposition == CREATE_ALWAYS ||
                                                     dwCreationDisposition == TRUNCATE_EXISTING);
    }
    file->fd = ::open(host.c_str(), oflags);
  } else {
    if (!may_create) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    // Mode 0444 does not hinder this open: the mode of a newly created file applies to later
    // opens, so the descriptor can still be writable.
    const mode_t mode = (new_attrs & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // O_EXCL makes the creation itself the test, so `created` is true just for the open that
    // really made the file. The cleanup after a share failure and the storing of attributes depend
    // on that.
    file->fd = ::open(host.c_str(), oflags | O_CREAT | O_EXCL, mode);
    if (file->fd >= 0) {
      created = true;
    } else if (errno == EEXIST) {
      // Created by someone else a moment ago: open it as an existing file.
      existed = true;
      if (dwCreationDisposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
      file->fd = ::open(host.c_str(), oflags);
    }
  }
  // An open that neither reads nor writes data can do without read permission. O_PATH yields a
  // descriptor that still serves fstat.
  if (file->fd < 0 && errno == EACCES && !use.write && !use.read) file->fd = ::open(host.c_str(), O_PATH | O_CLOEXEC);
  if (file->fd < 0) return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  // Identity is taken from the descriptor, because the path may name another file by now. The
  // share record and the delete-on-close check both use this device and inode.
  if (::fstat(file->fd, &st) != 0) return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  file->dev = st.st_dev;
  file->ino = st.st_ino;

  // Opens for attributes only take no part in sharing.
  if (use.read || use.write || use.del) {
    file->share = ShareEntry::Acquire(st, use, dwShareMode, &error);
    if (!file->share) {
      // A file we just made is taken back, unless another open got to it first: then it is
      // theirs as much as ours, and the open fails as if they had made it.
      if (created && error != ERROR_SHARING_VIOLATION) {
        ::close(file->fd);
        // Marks the descriptor as closed, or the destructor would close the same number again,
        // which may belong to another file by then.
        file->fd = -1;
        ::unlink(host.c_str());
      }
      return Fail(error, INVALID_HANDLE_VALUE);
    }
  }
  if (existed && !file->directory &&
      (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING)) {
    // Truncates by path because CREATE_ALWAYS is allowed without write access, and then the
    // descriptor is read-only and could not be used for it.
    if (::truncate(host.c_str(), 0) != 0) return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  }
  if (created || (existed && dwCreationDisposition == CREATE_ALWAYS)) {
    StoreAttributes(host, false, (new_attrs & kStoredAttributes) | FILE_ATTRIBUTE_ARCHIVE);
    // A file that already existed keeps its old mode on open, so the read-only attribute is
    // applied here by clearing the write bits: 0644 becomes 0444. A new file got its mode at
    // creation.
    if (!created && (new_attrs & FILE_ATTRIBUTE_READONLY)) ::fchmod(file->fd, st.st_mode & 07555);
  }
  // Set after the last failing return, so an open that fails does not delete the file on its way
  // out.
  file->delete_on_close = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) && !file->directory;
  HANDLE h = plat::InsertHandle(file);
  // The last error is set on success too: it is how a caller of CREATE_ALWAYS or OPEN_ALWAYS
  // learns that the file was there before.
  SetLastError(existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  if (!lpNumberOfBytesRead && !lpOverlapped) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!lpBuffer && nNumberOfBytesToRead) return Fail(ERROR_NOACCESS, FALSE);
  if (f->directory || !(f->access & FILE_READ_DATA)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (plat::FailCall(plat::FaultCall::FileRead)) return FALSE;
  // Seeking and reading share one file pointer, so the lock has to cover both, or another thread
  // could move the pointer in between.
  std::lock_guard lock(f->mu);
  if (lpOverlapped) {
    // Joins the two halves as unsigned values: OffsetHigh 1 and Offset 0x10 give 0x100000010. The
    // read moves the file pointer, which stays behind the last byte read.
    const off_t at =
        static_cast<off_t>((static_cast<std::uint64_t>(lpOverlapped->u.s.OffsetHigh) << 32) | lpOverlapped->u.s.Offset);
    if (::lseek(f->fd, at, SEEK_SET) < 0) return Fail(ErrorFromErrno(errno), FALSE);
  }
  auto* out = static_cast<char*>(lpBuffer);
  DWORD total = 0;
  // One read may return fewer bytes than asked for, so the loop goes on until the request is
  // filled or the end of the file is reached.
  while (total < nNumberOfBytesToRead) {
    const ssize_t n = ::read(f->fd, out + total, nNumberOfBytesToRead - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ERROR_READ_FAULT, FALSE);
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
  if (lpOverlapped) {
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = total;
    // End of file is an error just for a read with an OVERLAPPED. Without one the call succeeds
    // with a count of zero.
    if (total == 0 && nNumberOfBytesToRead > 0) return Fail(ERROR_HANDLE_EOF, FALSE);
  }
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  if (!lpNumberOfBytesWritten && !lpOverlapped) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!lpBuffer && nNumberOfBytesToWrite) return Fail(ERROR_NOACCESS, FALSE);
  if (f->directory || !(f->access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) return Fail(ERROR_ACCESS_DENIED, FALSE);
  // A failed write is a torn one: half the bytes land, then the disk is full.
  const DWORD fault = plat::CallFault(plat::FaultCall::FileWrite);
  // Halving the request lets the normal path do the writing: of 7 bytes 3 are written and
  // reported, and the call then fails with the injected error.
  if (fault) nNumberOfBytesToWrite /= 2;
  std::lock_guard lock(f->mu);
  if (lpOverlapped) {
    const off_t at =
        static_cast<off_t>((static_cast<std::uint64_t>(lpOverlapped->u.s.OffsetHigh) << 32) | lpOverlapped->u.s.Offset);
    if (::lseek(f->fd, at, SEEK_SET) < 0) return Fail(ErrorFromErrno(errno), FALSE);
  } else if (!(f->access & FILE_WRITE_DATA)) {
    ::lseek(f->fd, 0, SEEK_END);  // append-only access writes at the end
  }
  const auto* in = static_cast<const char*>(lpBuffer);
  DWORD total = 0;
  while (total < nNumberOfBytesToWrite) {
    const ssize_t n = ::write(f->fd, in + total, nNumberOfBytesToWrite - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes written before the failure stay in the file, so the caller is told how many there
      // were.
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
      return Fail(errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? ERROR_DISK_FULL : ERROR_WRITE_FAULT, FALSE);
    }
    total += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
  if (fault) return Fail(fault, FALSE);
  if (lpOverlapped) {
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = total;
  }
  return TRUE;
}

namespace {

// Moves the pointer of `f`; the new position, or -1 with the last error set.
std::int64_t MovePointer(FileObject& f, std::int64_t distance, DWORD method, std::int64_t limit = INT64_MAX) {
  if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER, std::int64_t{-1});
  std::lock_guard lock(f.mu);
  std::int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = ::lseek(f.fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    // The end comes from fstat and not from a seek, so the pointer has not moved if a check below
    // fails.
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return Fail(ErrorFromErrno(errno), std::int64_t{-1});
    base = st.st_size;
  }
  if (base < 0) return Fail(ERROR_INVALID_HANDLE, std::int64_t{-1});
  if ((distance < 0 && base + distance < 0)) return Fail(ERROR_NEGATIVE_SEEK, std::int64_t{-1});
  // Tested by subtraction before the sum is formed, since signed overflow is undefined. A negative
  // distance needs no such test, because `base` is not negative here.
  if (distance > 0 && base > INT64_MAX - distance) return Fail(ERROR_INVALID_PARAMETER, std::int64_t{-1});
  const std::int64_t to = base + distance;
  if (to > limit) return Fail(ERROR_INVALID_PARAMETER, std::int64_t{-1});
  if (::lseek(f.fd, to, SEEK_SET) < 0) return Fail(ErrorFromErrno(errno), std::int64_t{-1});
  return to;
}

}  // namespace

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto f = FileOf(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  if (f->directory) return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  std::int64_t distance = lDistanceToMove;
  if (lpDistanceToMoveHigh) {
    // The low half is cast to unsigned first, or its sign would spill over the high half. High -1
    // with low -16 gives -16, and high 0 with low 0x80000000 gives 2147483648, not a negative
    // distance.
    distance = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                         static_cast<DWORD>(lDistanceToMove));
  }
  // Without a high part the new position must fit in 32 bits.
  const std::int64_t to = MovePointer(*f, distance, dwMoveMethod, lpDistanceToMoveHigh ? INT64_MAX : 0xFFFFFFFFLL);
  if (to < 0) return INVALID_SET_FILE_POINTER;
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<std::uint64_t>(to) >> 32);
  // A valid position can have a low half equal to INVALID_SET_FILE_POINTER, so callers need the
  // cleared last error to tell it from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(to);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (f->directory) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  const std::int64_t to = MovePointer(*f, liDistanceToMove.QuadPart, dwMoveMethod);
  if (to < 0) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = to;
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto f = FileOf(hFile);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno), INVALID_FILE_SIZE);
  // A folder reports size 0, whatever fstat says. A 5 GiB file gives 1 in the high half and
  // 0x40000000 in the low half.
  const auto size = static_cast<std::uint64_t>(f->directory ? 0 : st.st_size);
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!lpFileSize) return Fail(ERROR_NOACCESS, FALSE);
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  lpFileSize->QuadPart = f->directory ? 0 : st.st_size;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE hFile) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (f->directory || !(f->access & FILE_WRITE_DATA)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  // Held over both steps so that the file is cut at the pointer just read. A pointer beyond the
  // end makes the file grow, and the new part reads as zeros.
  std::lock_guard lock(f->mu);
  const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(f->fd, at) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  // Flushing needs a write right, and append alone is enough, unlike in SetEndOfFile.
  if (f->directory || !(f->access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (plat::FailCall(plat::FaultCall::FileFlush)) return FALSE;
  if (::fsync(f->fd) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  return TRUE;
}
