// The model description file reader: any bytes in, a description or a clean refusal out, and
// every read the reader then allows stays inside the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "prndriver/xpi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace {

// One system root for the whole run, removed at exit.
const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    char pattern[] = "/tmp/xpi_fuzz_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    setenv("MFP_SYSTEM_ROOT", dir, 1);
    std::filesystem::create_directories(std::filesystem::path(dir) / "drive_c");
    std::atexit([] { std::error_code ec; std::filesystem::remove_all(Root(), ec); });
    return std::filesystem::path(dir);
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(Root() / "drive_c" / "fuzz.xpi", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  HANDLE file = CreateFileW(u"C:\\fuzz.xpi", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  if (auto d = ReadXpiDescription(file)) {
    std::vector<BYTE> buffer(kXpiMaxFontRead);
    const int records = d->font_count() < 64 ? d->font_count() : 64;
    for (int k = 0; k <= records + 1; ++k) ReadXpiFontRecord(file, buffer.data(), k, buffer.size());
    GetXpiFontDataSize(file, d.get());
    if (SumPatternBytes(d.get()) > size) std::abort();  // patterns must fit in the file
    for (const XpiPatternEntry& e : d->patterns()) {
      std::vector<BYTE> pattern(e.bytes());
      ReadXpiPattern(file, e.number, pattern.data(), DWORD(pattern.size()));
    }
    XpiAppendedSize(file, d.get());
    for (const char* p = d->substitution_list(); p && *p;) {
      p += std::strlen(p) + 1;  // face name
      p += std::strlen(p) + 1;  // device font name
    }
    for (std::size_t slot : kXpiReferenceSlots)
      if (const BYTE* r = d->Reference(slot); r && (r < d->data() || r >= d->data() + d->size())) std::abort();
  }
  CloseHandle(file);
  return 0;
}
