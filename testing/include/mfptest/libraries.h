// Installing libraries the build made into the test's system root.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "win/windef.h"

namespace mfptest {

// Replaces `to` by a copy of `from`: the copy is written beside it and renamed over it, so a
// library the process still has loaded keeps its own file (writing into that file would change
// the mapped library under the process). Header-only: the demo uses it too.
inline void ReplaceByCopy(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  std::filesystem::path part = to;
  part += ".part";
  std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(part, to, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
  }
}

// Copies "<build>/lib/<name>.so" into the Windows folder `windows_dir` (created when
// missing) as `file_name` (default "<name>.dll") and returns the file's full Windows path.
// Fails the current test (and returns an empty text) when the library or folder is missing.
std::u16string InstallLibrary(const std::string& name, const std::u16string& windows_dir,
                              const std::u16string& file_name = {});

// A deliverable as its callers have it: installed into System32 and loaded by its name;
// freed with the object. Exports are bound by name (a failure when missing).
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& name);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  HMODULE module() const { return module_; }
  template <class F>
  F Fn(const char* export_name) const {
    return reinterpret_cast<F>(Find(export_name));
  }

 private:
  void* Find(const char* export_name) const;
  HMODULE module_ = nullptr;
};

}  // namespace mfptest
