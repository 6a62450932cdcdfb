// What the font benches share: a PCL XL stream's bytes split into font headers, glyphs and
// text, and fonttools' pyftsubset making a font of the same characters with the tables the
// download carries (cvt, fpgm, head, hhea, hmtx, maxp, prep, glyf, loca and the character map).
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pclxl_reader.h"

namespace bench {

struct StreamParts {
  std::size_t font_headers = 0, glyphs = 0, text = 0;
};

inline StreamParts SplitStream(const std::vector<pclxl::Operator>& ops) {
  StreamParts p;
  std::size_t* part = &p.text;
  for (const auto& o : ops) {
    if (o.code == 0x4F) part = &p.font_headers;  // BeginFontHeader
    if (o.code == 0x52) part = &p.glyphs;        // BeginChar
    *part += o.end - o.begin;
    if (o.code == 0x51 || o.code == 0x54) part = &p.text;  // EndFontHeader, EndChar
  }
  return p;
}

struct Subset {
  bool made = false;
  int status = 0;
  std::size_t bytes = 0;
  double seconds = 0;
};

// pyftsubset of `font` with the characters `chars`, written in `dir`; its size and time.
inline Subset MakeSubset(const char* font, const std::string& chars, const std::filesystem::path& dir) {
  std::ofstream(dir / "chars.txt") << chars;
  const std::string out = (dir / "subset.ttf").string();
  const std::string cmd = std::string("pyftsubset ") + font + " --text-file=" + (dir / "chars.txt").string() +
                          " --output-file=" + out +
                          " --drop-tables+=name,post,OS/2,GSUB,GPOS,GDEF,kern,gasp,FFTM,MATH,BASE,JSTF,morx,feat";
  const auto start = std::chrono::steady_clock::now();
  Subset s;
  s.status = std::system(cmd.c_str());
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.made = s.status == 0;
  if (s.made) s.bytes = std::filesystem::file_size(out);
  return s;
}

}  // namespace bench
