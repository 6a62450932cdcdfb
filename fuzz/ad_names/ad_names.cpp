// Device folder and document names as the automatic download makes directory and file names of
// them: any bytes in, a name without a refused character that stays under the target folder,
// and a unique name found without overwriting.
#include <cstdint>
#include <fstream>
#include <string>

#include "../fuzz_root.h"
#include "AutoDownload/names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path target = [] {
    auto p = fuzzroot::Profile("ad_names") / "AD";
    std::filesystem::create_directories(p);
    return p;
  }();
  const std::string name(reinterpret_cast<const char*>(data), size);
  const std::string clean = SanitiseName(name);
  if (clean.empty() || clean.size() != (name.empty() ? 1 : name.size())) __builtin_trap();
  bool only_dots = true;
  for (unsigned char c : clean) {
    if (c < 0x20 || c == 0x7F || std::string("\\/:*?<>|\"").find(static_cast<char>(c)) != std::string::npos)
      __builtin_trap();
    if (c != '.' && c != ' ') only_dots = false;
  }
  if (only_dots) __builtin_trap();
  const std::string folder = "C:\\Users\\tester\\AD\\";
  if (!IsUnderTarget(folder, folder + clean + "\\" + clean + ".pdf")) __builtin_trap();
  if (clean.size() < 200) {
    std::string base = folder + clean;
    if (!MakeUniqueName(&base, ".pdf")) __builtin_trap();
    if (!IsUnderTarget(folder, base + ".pdf")) __builtin_trap();
  }
  return 0;
}
