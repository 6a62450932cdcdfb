// The model description file reader: any bytes in, a description or a clean refusal out, and
// every read the reader then allows stays inside the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "plat/unicode.h"
#include "drvbase/xpi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace {

// One scratch system root per user, reused by every run (a fuzzer may end without running
// exit handlers, so nothing is left behind per run); each process writes its own input file.
const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("xpi_fuzz_root_" + std::to_string(getuid()));
    std::filesystem::create_directories(dir / "drive_c");
    setenv("MFP_SYSTEM_ROOT", dir.c_str(), 1);
    return dir;
  }();
  return root;
}

const std::u16string& InputName() {
  static const std::u16string name = u"fuzz" + plat::FromUtf8(std::to_string(getpid())) + u".xpi";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(Root() / "drive_c" / plat::ToUtf8(InputName()), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const std::u16string path = u"C:\\" + InputName();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;  // the input file stays for the next run to overwrite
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
  std::error_code ec;
  std::filesystem::remove(Root() / "drive_c" / plat::ToUtf8(InputName()), ec);
  return 0;
}
