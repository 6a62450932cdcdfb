// 400 lines of DejaVu Sans through the font download library, as a cover sheet lists its
// recipients (new pages when one is full), beside fonttools' pyftsubset making a font of the
// same glyphs with the tables the download carries (cvt, fpgm, head, hhea, hmtx, maxp, prep,
// glyf, loca, and the character map it needs), in one run. Prints the stream's bytes split into font header, glyphs and
// text, the subset's size, both times and the ratios. Runs in a system root of its own in a temporary folder, removed
// at the end.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "font_subset.h"
#include "fontdl/fontdl.h"
#include "pclxl_reader.h"
#include "plat/sysroot.h"
#include "plat/testing/sysroot.h"
#include "win/libloaderapi.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A recipient line: name, company, department and a fax number, different on every line.
std::u16string Line(int i) {
  static const char* const names[] = {"Adler",   "Brandt",  "Castellanos", "Dubois",   "Eriksson",  "Fontaine", "Gallo",
                                      "Horvath", "Ivanova", "Jansen",      "Kowalski", "Lindqvist", "Moreau",   "Novak",
                                      "Olsen",   "Petrov",  "Quintana",    "Rossi",    "Schmidt",   "Tanaka"};
  char buf[160];
  std::snprintf(buf, sizeof buf, "%03d %s, Group %c%c Ltd., Dept. %d / Fax +%d (%03d) %04d-%04d", i + 1, names[i % 20],
                'A' + i % 26, 'a' + (i * 7) % 26, i % 13, 1 + i % 98, i % 1000, (i * 37) % 10000, (i * 91) % 10000);
  std::u16string s;
  for (const char* p = buf; *p; ++p) s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return s;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/bench-fontdl-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::filesystem::path dir = tmpl;
  setenv("MFP_SYSTEM_ROOT", (dir / "root").c_str(), 1);
  setenv("MFP_USER", "tester", 1);
  plat::ResetSystemRoot();
  plat::EnsureUserProfile(u"tester");
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  std::filesystem::copy_file(exe.parent_path().parent_path() / "lib/fontdl.so",
                             dir / "root/drive_c/Windows/System32/fontdl.dll");
  const std::vector<uint8_t> page_start = {0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25, 0x43};
  std::ofstream(dir / "root/drive_c/cover.pxl", std::ios::binary)
      .write(reinterpret_cast<const char*>(page_start.data()), std::streamsize(page_start.size()));

  HMODULE module = LoadLibraryW(u"fontdl.dll");
  if (!module) {
    std::printf("fontdl.dll could not be loaded\n");
    return 1;
  }
  auto download = reinterpret_cast<FNDLFontDownloadWProc>(GetProcAddress(module, "FNDLFontDownloadW"));
  auto set_cursor = reinterpret_cast<FNDLSetCursorProc>(GetProcAddress(module, "FNDLSetCursor"));
  auto get_cursor = reinterpret_cast<FNDLGetCursorProc>(GetProcAddress(module, "FNDLGetCursor"));
  auto remove = reinterpret_cast<FNDLRemoveFontProc>(GetProcAddress(module, "FNDLRemoveFontW"));

  FNDLPageRecordW page{};
  const std::u16string face = u"DejaVu Sans", out = u"C:\\cover.pxl";
  std::copy(face.begin(), face.end(), page.chFont);
  std::copy(out.begin(), out.end(), page.chOutputFile);
  page.nFontId = 1;
  page.nResolution = 600;
  page.nLineAdvance = 115;
  page.lfWeight = 400;
  std::set<char16_t> used;
  int pages = 1, failures = 0;
  int x = 450, y = 786;
  set_cursor(&x, &y);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 400; ++i) {
    FNDLTextRecordW text{};
    const std::u16string line = Line(i);
    used.insert(line.begin(), line.end());
    std::copy(line.begin(), line.end(), text.szText);
    text.FontHeight = 100;
    text.nLeftMargin = 450;
    int r;
    while ((r = download(&text, &page)) == kFndlPageFull) {
      ++pages;
      x = 450;
      y = 450;
      set_cursor(&x, &y);
      text.bPageEnded = 0;
    }
    if (r != kFndlDone) ++failures;
    // The next line starts below where this one ended.
    x = 450;
    y = get_cursor() + 115;
    set_cursor(&x, &y);
  }
  int id = 1;
  remove(&id);
  const double ours = Seconds(std::chrono::steady_clock::now() - start);
  FreeLibrary(module);

  const std::vector<uint8_t> stream = ReadAll(dir / "root/drive_c/cover.pxl");
  std::vector<pclxl::Operator> ops;
  std::string error;
  if (!pclxl::Read(stream, page_start.size(), &ops, &error)) {
    std::printf("the stream does not decode: %s\n", error.c_str());
    return 1;
  }
  const bench::StreamParts parts = bench::SplitStream(ops);
  const std::size_t header = parts.font_headers, glyphs = parts.glyphs, text_bytes = parts.text;

  std::string chars;
  for (char16_t c : used) chars.push_back(static_cast<char>(c));
  const bench::Subset subset = bench::MakeSubset(kFont, chars, dir);
  const int rc = subset.status;
  const double tool = subset.seconds;
  const std::size_t subset_size = subset.bytes;

  std::printf("fontdl: 400 lines, %d pages, %d failed, %zu distinct characters, %.3f s\n", pages, failures, used.size(),
              ours);
  std::printf("  stream %zu bytes: font header %zu, glyphs %zu, text %zu\n", stream.size() - page_start.size(), header,
              glyphs, text_bytes);
  if (rc != 0) {
    std::printf("pyftsubset failed (%d): is the Debian package fonttools installed?\n", rc);
  } else {
    std::printf("pyftsubset: %zu bytes, %.3f s\n", subset_size, tool);
    std::printf("ratios: font header and glyphs / subset %.2f, time fontdl / pyftsubset %.2f\n",
                double(header + glyphs) / double(subset_size), ours / tool);
  }
  std::filesystem::remove_all(dir);
  return rc == 0 && failures == 0 ? 0 : 1;
}
