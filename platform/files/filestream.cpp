/*
 * Wraps a file handle in a movable owner and builds reading, writing, appending and replacing of
 * whole files on top of it. Transfers go through the platform's file calls in bounded pieces, and
 * failures are reported as false or an empty optional with the details in the last error, which
 * clean-up preserves. A replacement is written to a temporary file beside the target, flushed,
 * then moved over it; without a successful commit the temporary file is deleted on destruction.
 */
#include "plat/filestream.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "file_internal.h"
#include "win/handleapi.h"
#include "win/inifile.h"
#include "win/winerror.h"

namespace plat {
namespace {

// One ReadFile or WriteFile moves at most this much, so that a count always fits a DWORD.
constexpr std::size_t kChunk = std::size_t{1} << 30;

}  // namespace

// The source is left with the invalid handle, so that the handle is closed once.
FileStream::FileStream(FileStream&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  // Without this test a self-move would close the handle it is meant to keep.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
  }
  return *this;
}

bool FileStream::Open(std::u16string_view path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags_and_attributes) {
  Close();
  // A view need not end in a NUL, which CreateFileW requires.
  std::u16string p(path);
  handle_ = CreateFileW(p.c_str(), access, share, nullptr, disposition, flags_and_attributes, nullptr);
  return IsOpen();
}

void FileStream::Close() {
  if (!IsOpen()) return;
  // Kept across the close, so that a stream destroyed after a failed call does not hide that
  // call's error.
  const DWORD error = GetLastError();
  CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  SetLastError(error);
}

// Success may still deliver less than `size`: at the end of the file it returns true with a
// smaller `*read`, so callers must compare the two.
bool FileStream::Read(void* buffer, std::size_t size, std::size_t* read) {
  *read = 0;
  auto* out = static_cast<char*>(buffer);
  while (*read < size) {
    // A request of 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB.
    const DWORD want = static_cast<DWORD>(std::min(size - *read, kChunk));
    DWORD got = 0;
    if (!ReadFile(handle_, out + *read, want, &got, nullptr)) return false;
    *read += got;
    if (got < want) break;  // the end of the file
  }
  return true;
}

bool FileStream::Write(const void* data, std::size_t size) {
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(std::min(size - done, kChunk));
    DWORD wrote = 0;
    if (!WriteFile(handle_, in + done, want, &wrote, nullptr)) return false;
    if (wrote != want) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += wrote;
  }
  return true;
}

bool FileStream::Seek(std::int64_t distance, DWORD method) {
  LARGE_INTEGER to{};
  to.QuadPart = distance;
  return SetFilePointerEx(handle_, to, nullptr, method) != FALSE;
}

bool FileStream::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* read) {
  *read = 0;
  // File positions are signed 64-bit; a larger offset would turn negative in the cast.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return Seek(static_cast<std::int64_t>(offset)) && Read(buffer, size, read);
}

bool FileStream::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return Seek(static_cast<std::int64_t>(offset)) && Write(data, size);
}

std::optional<std::uint64_t> FileStream::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::string> FileStream::ReadRest() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    std::size_t got = 0;
    if (!Read(buffer, sizeof buffer, &got)) return std::nullopt;
    bytes.append(buffer, got);
    // A short read marks the end. For exactly 65536 bytes a second read returns 0 and ends the
    // loop.
    if (got < sizeof buffer) return bytes;
  }
}

std::optional<std::string> ReadWholeFile(std::u16string_view path, DWORD share) {
  FileStream f;
  if (!f.Open(path, GENERIC_READ, share, OPEN_EXISTING)) return std::nullopt;
  return f.ReadRest();
}

bool WriteWholeFile(std::u16string_view path, std::string_view bytes, DWORD share, DWORD attributes) {
  FileStream f;
  return f.Open(path, GENERIC_WRITE, share, CREATE_ALWAYS, attributes) && f.Write(bytes.data(), bytes.size());
}

ReplacingFile::ReplacingFile(std::u16string_view path) : path_(path) {
  const std::size_t cut = path_.find_last_of(u"\\/");
  // The separator stays: "C:\a\b.ini" gives "C:\a\". The same folder keeps the final move on one
  // file system, as Commit does not permit a copy.
  const std::u16string folder = cut == std::u16string::npos ? u"." : path_.substr(0, cut + 1);
  WCHAR name[MAX_PATH] = {};
  // With 0 as the number the call picks an unused name and creates the file; on failure
  // `temporary_` stays empty.
  if (GetTempFileNameW(folder.c_str(), u"~mf", 0, name)) temporary_ = name;
}

ReplacingFile::~ReplacingFile() {
  if (committed_ || temporary_.empty()) return;
  const DWORD error = GetLastError();
  // Pending settings changes go first, so that none reaches the file after it is gone.
  files::FlushSettingsFile(temporary_);
  DeleteFileW(temporary_.c_str());
  SetLastError(error);
}

bool ReplacingFile::Write(std::string_view bytes, DWORD attributes) {
  if (!Ok()) return false;
  FileStream f;
  // Flushed before the move can happen, so that the target's name does not come to stand for data
  // not yet written out.
  return f.Open(temporary_, GENERIC_WRITE, 0, CREATE_ALWAYS, attributes) && f.Write(bytes.data(), bytes.size()) &&
         FlushFileBuffers(f.Handle());
}

bool ReplacingFile::Commit() {
  // A repeated commit reports the earlier success without moving again.
  if (!Ok() || committed_) return committed_;
  // Settings calls may have been used on the temporary file; their pending changes must be in it
  // before it takes the target's name.
  if (!files::FlushSettingsFile(temporary_)) return false;
  if (!MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
  committed_ = true;
  return true;
}

bool ReplaceWholeFile(std::u16string_view path, std::string_view bytes, DWORD attributes) {
  ReplacingFile file(path);
  return file.Write(bytes, attributes) && file.Commit();
}

bool AppendToFile(std::u16string_view path, std::string_view bytes, DWORD share) {
  FileStream f;
  return f.Open(path, FILE_APPEND_DATA, share, OPEN_ALWAYS) && f.Write(bytes.data(), bytes.size());
}

}  // namespace plat
