// The overlay and profile name lists: any bytes as a list file (the first byte picks the list),
// then every reading operation and a delete and an add over it. Whatever the file holds, the
// names stay within their fields, only generated names reach the folder, and every rewrite is
// whole records (one zero record when none is left).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../fuzz_root.h"
#include "plat/unicode.h"
#include "prnpreview/name_list.h"

namespace {

#define Check(ok) ((ok) ? (void)0 : Fail(__LINE__))
[[noreturn]] void Fail(int line) {
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}

void CheckWholeRecords(const std::filesystem::path& list) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(list, ec);
  if (ec) return;
  Check(size >= kNameFileEntrySize && size % kNameFileEntrySize == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::filesystem::path host = fuzzroot::Profile("name_lists") / "work";
  static const std::u16string folder = u"C:\\Users\\tester\\work";
  std::filesystem::create_directories(host);
  const NameListKind kind = data[0] & 1 ? NameListKind::kProfiles : NameListKind::kOverlays;
  const std::filesystem::path list = host / (kind == NameListKind::kOverlays ? "ovlNmFl.flo" : "prfNmFl.flp");
  {
    std::ofstream out(list, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  // A few of the files the records may name.
  for (const char* f : {"1.ops", "1.gps", "12345.gps", "0.ops"}) std::ofstream(host / f) << "x";

  const std::vector<NameFileEntry> entries = namelist::Entries(folder, kind);
  Check(entries.size() <= (kind == NameListKind::kOverlays ? 20u : 21u));
  for (const NameFileEntry& e : entries) {
    Check(e.display_name.size() <= kEntryDisplayChars && e.file_name.size() <= kEntryFileChars);
  }
  std::vector<BYTE> bytes;
  const bool readable = namelist::ReadList(folder, kind, &bytes) == namelist::ReadResult::kRead;
  const std::vector<std::u16string> names = namelist::List(folder, kind);
  Check(names.size() <= entries.size());
  // A list that reads is rewritten whole when the listing dropped anything.
  if (readable && names.size() != entries.size()) CheckWholeRecords(list);
  // What a listing leaves: records of generated names, or the one zero record.
  for (const NameFileEntry& e : namelist::Entries(folder, kind))
    Check(IsGeneratedFileName(e.file_name, kind) || (e.display_name.empty() && e.file_name.empty()));
  if (!names.empty()) {
    Check(namelist::Delete(folder, kind, names.front().c_str(), true) == 1);
    CheckWholeRecords(list);
  }
  const WCHAR* file = kind == NameListKind::kOverlays ? u"2.ops" : u"2.gps";
  if (namelist::Add(folder, kind, u"added", file)) CheckWholeRecords(list);
  std::error_code ec;
  std::filesystem::remove_all(host, ec);
  return 0;
}
