// Installing libraries the build made into the test's system root.
#pragma once

#include <string>

namespace mfptest {

// Copies "<build>/lib/<name>.so" into the Windows folder `windows_dir` (created when
// missing) as `file_name` (default "<name>.dll") and returns the file's full Windows path.
// Fails the current test (and returns an empty text) when the library or folder is missing.
std::u16string InstallLibrary(const std::string& name, const std::u16string& windows_dir,
                              const std::u16string& file_name = {});

}  // namespace mfptest
