// Files through the layer's file calls (CreateFileW, ReadFile, WriteFile) for the system's
// libraries, so that Windows paths, share modes and the read-only attribute hold for them as
// for every other open: an open file that closes itself, with reads and writes at its file
// pointer or at an offset, and whole-file reads, writes and appends in one call.
//
// Every call that fails returns false (or nullopt) with the thread's last error as the file
// call left it (ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win/fileapi.h"

namespace plat {

class FileStream {
 public:
  FileStream() = default;
  ~FileStream() { Close(); }
  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&& other) noexcept;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // CreateFileW with these arguments, after closing what the stream held.
  bool Open(std::u16string_view path, DWORD access, DWORD share, DWORD disposition,
            DWORD flags_and_attributes = FILE_ATTRIBUTE_NORMAL);
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Handle() const { return handle_; }
  // Closes the handle; the thread's last error stays as it was.
  void Close();

  // Reads up to `size` bytes at the file pointer; `*read` is the count, less than `size` only
  // at the end of the file.
  bool Read(void* buffer, std::size_t size, std::size_t* read);
  // Writes all `size` bytes at the file pointer (for append-only access: at the end).
  bool Write(const void* data, std::size_t size);
  // The same at `offset` from the start; the file pointer is left behind what was read or
  // written. Writing past the end extends the file with zeros.
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* read);
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  bool Seek(std::int64_t distance, DWORD method = FILE_BEGIN);
  std::optional<std::uint64_t> Size() const;
  // From the file pointer to the end.
  std::optional<std::string> ReadRest();

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The whole file, opened for reading with `share` (existing file only).
std::optional<std::string> ReadWholeFile(std::u16string_view path, DWORD share = FILE_SHARE_READ);
// Creates the file anew (an existing one is emptied) with `attributes` and writes `bytes`.
bool WriteWholeFile(std::u16string_view path, std::string_view bytes, DWORD share = 0,
                    DWORD attributes = FILE_ATTRIBUTE_NORMAL);
// A file written whole: its new content goes to a temporary file beside it (same folder,
// through the file or the settings-file calls) and Commit moves that over the file, so a write
// that fails part way leaves the old file as it was. The temporary goes with the object unless
// Commit moved it.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::u16string_view path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False (with the last error) when no temporary could be made.
  bool Ok() const { return !temporary_.empty(); }
  const std::u16string& Path() const { return path_; }
  // The temporary's path, an empty file at first ("" when none could be made).
  const std::u16string& Temporary() const { return temporary_; }
  // Writes `bytes` as the temporary's whole content and flushes it to the disk.
  bool Write(std::string_view bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
  // The settings-file calls' pending changes to the temporary are written, then the temporary
  // replaces the file. False with the failed call's last error; the old file is then untouched.
  bool Commit();

 private:
  std::u16string path_;
  std::u16string temporary_;
  bool committed_ = false;
};

// Writes `bytes` as the whole new content of `path` through a ReplacingFile: either the old
// file stays as it was or the new one is complete. False with the failed call's last error.
bool ReplaceWholeFile(std::u16string_view path, std::string_view bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL);

// Appends `bytes` at the end of the file, which is made when missing.
bool AppendToFile(std::u16string_view path, std::string_view bytes, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE);

}  // namespace plat
