#include "mfptest/libraries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mfptest/root.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace fs = std::filesystem;

namespace mfptest {

std::u16string InstallLibrary(const std::string& name, const std::u16string& windows_dir,
                              const std::u16string& file_name) {
  const fs::path from = BuildDir() / "lib" / (name + ".so");
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) {
    ADD_FAILURE() << "no library " << from;
    return {};
  }
  DWORD err = 0;
  auto dir = plat::MapPath(windows_dir, plat::PathUse::Any, &err);
  if (!dir) {
    ADD_FAILURE() << "bad folder " << plat::ToUtf8(windows_dir) << " (error " << err << ")";
    return {};
  }
  fs::create_directories(dir->host, ec);
  const std::u16string file = file_name.empty() ? plat::FromUtf8(name) + u".dll" : file_name;
  const fs::path to = dir->host / plat::ToUtf8(file);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    ADD_FAILURE() << "cannot copy " << from << " to " << to << ": " << ec.message();
    return {};
  }
  auto win = plat::WindowsPathOf(to);
  return win ? *win : std::u16string();
}

}  // namespace mfptest
