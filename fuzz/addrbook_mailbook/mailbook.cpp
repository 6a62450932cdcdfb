// Mail-book exchange files from the MAPI and Windows-book readers: the line reader, the field
// cutter and the unescaping the import runs over every line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::size_t max : {2u, 16u, 1024u}) {
    std::string joined;
    for (std::string_view line : abmanager::ReadLines(bytes, max)) {
      if (line.size() > max - 1 || line.empty()) std::abort();
      joined += line;
      std::vector<std::string_view> fields;
      for (std::size_t count : {1u, 5u, 12u})
        if (abmanager::CutFields(line, count, &fields) && fields.size() != count) std::abort();
      for (std::string_view f : fields) {
        if (abmanager::Unescape(f).find("/ */") != std::string::npos) std::abort();
        abmanager::NumberOf(f);
      }
    }
    // Nothing is lost or added between the lines.
    if (joined != bytes) std::abort();
  }
  return 0;
}
