// Internals shared by the file calls: open files in the handle table, the machine-wide share
// records, and the folder side records that keep attributes the host cannot.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/handles.h"
#include "win/fileapi.h"

namespace plat::files {

// What an open takes part in for sharing: data read, data write, delete.
struct ShareUse {
  bool read = false;
  bool write = false;
  bool del = false;
};

// The access rights an access mask stands for, generic rights expanded.
DWORD ExpandAccess(DWORD access);
ShareUse UseOf(DWORD expanded_access);

// One open's entry in the machine-wide share record of a file. The record is a small file
// under "<root>/run/files/" named after the file's device and inode; each open holds shared
// open-file-description locks on the bytes that stand for its uses and for the uses it denies
// others, so the kernel drops them when the holder closes or dies. A short exclusive lock on a
// guard byte makes test-and-take atomic across processes.
class ShareEntry {
 public:
  // Registers an open; nullptr with ERROR_SHARING_VIOLATION (or an I/O error) in *error.
  static std::unique_ptr<ShareEntry> Acquire(const struct stat& st, ShareUse use, DWORD share, DWORD* error);
  ~ShareEntry();
  ShareEntry(const ShareEntry&) = delete;
  ShareEntry& operator=(const ShareEntry&) = delete;

 private:
  ShareEntry(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
};

// A file or folder opened by CreateFileW.
class FileObject : public KernelObject {
 public:
  ~FileObject() override;
  int fd = -1;
  DWORD access = 0;  // expanded rights
  bool directory = false;
  bool delete_on_close = false;  // FILE_FLAG_DELETE_ON_CLOSE: removed when the last handle goes
  dev_t dev = 0;
  ino_t ino = 0;
  std::filesystem::path host;
  std::unique_ptr<ShareEntry> share;
  void* settings_writer = nullptr;  // BeforeOtherUse's token for an open for writing
  std::mutex mu;  // serialises pointer moves with reads and writes of this handle
};

// Before an open, a move or a delete of an existing file outside the settings calls: the
// process holding unwritten settings changes for the file writes them and lets the file go (this
// process at once; another one asked and waited for). For an open for `writing` of a file the
// settings calls know, returns a token that OtherWriterClosed takes when the handle goes, so
// that kept parses of the file are read again after it (null otherwise).
void* BeforeOtherUse(const struct stat& st, bool writing);
void OtherWriterClosed(void* token);
// Writes the changes the settings-file calls keep behind for `path`; false with the last error
// when they could not be written (they stay to be written).
bool FlushSettingsFile(std::u16string_view path);

// Attributes kept beside the host's own facts: the bits other than READONLY and DIRECTORY,
// in "<folder>/.mfpattr" (lines "<hex> <name>"). A name without an entry has
// FILE_ATTRIBUTE_ARCHIVE (a file) or no extra bit (a folder).
inline constexpr const char* kSideRecordName = ".mfpattr";
inline constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// The side record's own name is not open to the calls.
inline bool IsReservedName(const std::filesystem::path& host) { return host.filename() == kSideRecordName; }
DWORD StoredAttributes(const std::filesystem::path& host, bool directory);
bool StoreAttributes(const std::filesystem::path& host, bool directory, DWORD stored);
void ForgetAttributes(const std::filesystem::path& host);

// The full attributes of a host object as the platform reports them; nullopt when it is gone.
// `known`: the status of `host` read a moment ago (MappedPath::status), used instead of a stat.
std::optional<DWORD> AttributesOf(const std::filesystem::path& host, struct stat* st_out = nullptr,
                                  const struct stat* known = nullptr);
bool IsReadOnlyMode(mode_t mode);
// Attributes, times and size of a host object as the platform reports them.
void FillAttributeData(const struct stat& st, DWORD attributes, WIN32_FILE_ATTRIBUTE_DATA* out);

// The platform's error for an errno of a host call.
DWORD ErrorFromErrno(int e);

// Sets the last error and returns the given failure value.
template <class T>
T Fail(DWORD error, T value) {
  SetLastError(error);
  return value;
}

// Copies a UTF-16 text into a caller's buffer by the folder-call convention: the length
// without the NUL when it fits, else the size needed with the NUL (buffer left alone).
DWORD CopyOut(std::u16string_view text, LPWSTR buffer, DWORD size);

}  // namespace plat::files
