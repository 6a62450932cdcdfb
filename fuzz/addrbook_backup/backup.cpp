// Backup files from the device: the conversion loads the document and writes the two exchange
// files; none of it may crash, overrun its row lists or read anything outside the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "abmanager/fetch.h"
#include "backup.h"
#include "../fuzz_root.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto profile = fuzzroot::Profile("addrbook_backup");
  {
    std::ofstream out(profile / "b.tbf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::error_code ec;
  std::filesystem::remove(profile / "FTPABV.dat", ec);
  std::filesystem::remove(profile / "FTPGRPABV.dat", ec);
  auto document = abmanager::LoadBackup(u"C:\\Users\\tester\\b.tbf");
  if (!document) return 0;
  abmanager::BackupProgress progress;
  const std::int32_t r = abmanager::ConvertBackupDocument(document, u"C:\\Users\\tester\\FTPABV.dat",
                                                          u"C:\\Users\\tester\\FTPGRPABV.dat", progress);
  // What the result says was written is there.
  if (r == abmanager::kContactsOnly && !std::filesystem::exists(profile / "FTPABV.dat")) std::abort();
  if (r == abmanager::kContactsAndGroups && !std::filesystem::exists(profile / "FTPGRPABV.dat")) std::abort();
  if (r < abmanager::kConvertFailed || r > abmanager::kNothingWritten) std::abort();
  return 0;
}
