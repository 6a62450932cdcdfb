// The font download library loaded from the system folder, an output file begun by the test,
// its stream decoded by the test reader, and TrueType fonts built by hand as EUDC files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fontdl/fontdl.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "pclxl_reader.h"
#include "win/libloaderapi.h"

namespace fontdltest {

using Bytes = std::vector<uint8_t>;

// The page start the test writes before the library appends.
inline const Bytes kPageStart = {0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25, 0x43};

inline void be16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void be32(Bytes& b, uint32_t v) {
  be16(b, v >> 16);
  be16(b, v & 0xFFFF);
}

// A font built from its tables (tags of four characters), directory in tag order.
inline Bytes Sfnt(const std::map<std::string, Bytes>& tables) {
  Bytes out;
  be32(out, 0x00010000);
  be16(out, static_cast<uint32_t>(tables.size()));
  be16(out, 0);
  be16(out, 0);
  be16(out, 0);
  uint32_t at = static_cast<uint32_t>(12 + 16 * tables.size());
  Bytes data;
  for (const auto& [tag, t] : tables) {
    for (char c : tag) out.push_back(uint8_t(c));
    be32(out, 0);
    be32(out, at + static_cast<uint32_t>(data.size()));
    be32(out, static_cast<uint32_t>(t.size()));
    data.insert(data.end(), t.begin(), t.end());
    while (data.size() % 4) data.push_back(0);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A small font: glyph 0 empty, glyph g (1 to 95) a box for code 0x1F + g, space empty; '#'
// has no glyph; '&' is a composite of glyphs 34 and 35. `symbol` maps through a Windows symbol
// subtable (codes 0xF020 to 0xF07E) instead of Unicode; `cvt` bytes of control values.
struct FontSpec {
  bool symbol = false;
  std::size_t cvt = 0;
};

inline Bytes BuildFont(const FontSpec& spec = {}) {
  const int glyphs = 97;  // 96: the composite
  Bytes glyf, loca;
  for (int g = 0; g < glyphs; ++g) {
    be32(loca, static_cast<uint32_t>(glyf.size()));
    if (g == 0 || g == 1) continue;  // .notdef and space: no outline
    if (g == 96) {
      be16(glyf, 0xFFFF);
      for (int i = 0; i < 4; ++i) be16(glyf, 0);
      be16(glyf, 0x0001 | 0x0020);  // word arguments, more components
      be16(glyf, 34);
      be32(glyf, 0);
      be16(glyf, 0x0008);  // byte arguments, one scale
      be16(glyf, 35);
      be16(glyf, 0);
      be16(glyf, 0x4000);
      continue;
    }
    be16(glyf, 1);
    for (int v : {0, 0, 500, 700}) be16(glyf, static_cast<uint32_t>(v));
    be16(glyf, 3);
    be16(glyf, 0);
    for (int i = 0; i < 4; ++i) glyf.push_back(0x01);
    for (int v : {0, 500, 0, -500}) be16(glyf, static_cast<uint16_t>(v));
    for (int v : {0, 0, 700, 0}) be16(glyf, static_cast<uint16_t>(v));
  }
  be32(loca, static_cast<uint32_t>(glyf.size()));
  Bytes head(54, 0);
  head[50 + 1] = 1;  // long offsets
  head[18] = 0x08;   // 2048 units per em
  Bytes maxp;
  be32(maxp, 0x00005000);
  be16(maxp, glyphs);
  Bytes hhea(36, 0);
  hhea[35] = glyphs;
  Bytes hmtx;
  for (int g = 0; g < glyphs; ++g) {
    be16(hmtx, 600);
    be16(hmtx, 0);
  }
  // Segments: 0x20-0x22, 0x24-0x26 ('&' by the glyph array), 0x27-0x7E, 0xFFFF.
  const uint32_t base = spec.symbol ? 0xF000 : 0;
  struct Seg {
    uint32_t start, end;
    uint16_t delta, range;
  };
  std::vector<Seg> segs = {{base + 0x20, base + 0x22, 0, 0},
                           {base + 0x24, base + 0x26, 0, 1},
                           {base + 0x27, base + 0x7E, 0, 0},
                           {0xFFFF, 0xFFFF, 1, 0}};
  for (Seg& s : segs)
    if (s.start != 0xFFFF) s.delta = static_cast<uint16_t>(0x10000 - base - 0x1F);
  Bytes sub;
  be16(sub, 4);
  be16(sub, 0);
  be16(sub, 0);
  be16(sub, static_cast<uint32_t>(2 * segs.size()));
  be16(sub, 0);
  be16(sub, 0);
  be16(sub, 0);
  for (const Seg& s : segs) be16(sub, s.end);
  be16(sub, 0);
  for (const Seg& s : segs) be16(sub, s.start);
  for (const Seg& s : segs) be16(sub, s.delta);
  const std::size_t ranges = sub.size();
  for (const Seg& s : segs) be16(sub, s.range);
  // The glyph array of segment 1: codes 0x24, 0x25 to their boxes, 0x26 to the composite,
  // each less the segment's delta.
  const std::size_t array = sub.size();
  for (uint32_t g : {0x24u - 0x1F, 0x25u - 0x1F, 96u}) be16(sub, static_cast<uint16_t>(g + base + 0x1F));
  const uint32_t range1 = static_cast<uint32_t>(array - (ranges + 2));
  sub[ranges + 2] = uint8_t(range1 >> 8);
  sub[ranges + 3] = uint8_t(range1);
  sub[2] = uint8_t(sub.size() >> 8);
  sub[3] = uint8_t(sub.size());
  Bytes cmap;
  be16(cmap, 0);
  be16(cmap, 1);
  be16(cmap, 3);
  be16(cmap, spec.symbol ? 0 : 1);
  be32(cmap, 12);
  cmap.insert(cmap.end(), sub.begin(), sub.end());
  std::map<std::string, Bytes> tables = {{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
                                         {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
  if (spec.cvt) tables["cvt "] = Bytes(spec.cvt, 0x11);
  return Sfnt(tables);
}

class Library : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    Load();
    WriteHost("drive_c/out.pxl", kPageStart);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    mfptest::TestRoot::TearDown();
  }
  void Load() {
    if (path_.empty()) path_ = mfptest::InstallLibrary("fontdl", u"C:\\Windows\\System32");
    module_ = LoadLibraryW(path_.c_str());
    ASSERT_NE(nullptr, module_);
    download_ = reinterpret_cast<FNDLFontDownloadWProc>(GetProcAddress(module_, "FNDLFontDownloadW"));
    download_a_ = reinterpret_cast<FNDLFontDownloadAProc>(GetProcAddress(module_, "FNDLFontDownloadA"));
    remove_ = reinterpret_cast<FNDLRemoveFontProc>(GetProcAddress(module_, "FNDLRemoveFontW"));
    set_cursor_ = reinterpret_cast<FNDLSetCursorProc>(GetProcAddress(module_, "FNDLSetCursor"));
    get_cursor_ = reinterpret_cast<FNDLGetCursorProc>(GetProcAddress(module_, "FNDLGetCursor"));
    ASSERT_TRUE(download_ && download_a_ && remove_ && set_cursor_ && get_cursor_);
  }
  void Unload() {
    FreeLibrary(module_);
    module_ = nullptr;
  }
  void WriteHost(const std::string& rel, const Bytes& b) {
    std::ofstream(Host(rel), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  Bytes ReadHost(const std::string& rel) {
    std::ifstream in(Host(rel), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The operators the library appended to the output file.
  std::vector<pclxl::Operator> Ops() {
    const Bytes b = ReadHost("drive_c/out.pxl");
    std::vector<pclxl::Operator> ops;
    std::string error;
    EXPECT_TRUE(b.size() >= kPageStart.size() && std::equal(kPageStart.begin(), kPageStart.end(), b.begin()));
    EXPECT_TRUE(pclxl::Read(b, kPageStart.size(), &ops, &error)) << error;
    return ops;
  }
  void Cursor(int x, int y) { set_cursor_(&x, &y); }

  static FNDLTextRecordW Text(std::u16string_view s, int height = 120) {
    FNDLTextRecordW t{};
    std::copy(s.begin(), s.end(), t.szText);
    t.FontHeight = height;
    t.nLeftMargin = 450;
    return t;
  }
  // `font`: a face name, or with `eudc` the path of a font file.
  static FNDLPageRecordW Page(std::u16string_view font, int id = 1234, bool eudc = false) {
    FNDLPageRecordW p{};
    std::copy(font.begin(), font.end(), p.chFont);
    const std::u16string out = u"C:\\out.pxl";
    std::copy(out.begin(), out.end(), p.chOutputFile);
    p.nFontId = id;
    p.nPaperWidth = 6780;
    p.nTextWidth = 4725;
    p.nResolution = 600;
    p.nLineAdvance = 115;
    p.lfWeight = 400;
    p.bTTE = eudc ? 1 : 0;
    return p;
  }

  std::u16string path_;
  HMODULE module_ = nullptr;
  FNDLFontDownloadWProc download_ = nullptr;
  FNDLFontDownloadAProc download_a_ = nullptr;
  FNDLRemoveFontProc remove_ = nullptr;
  FNDLSetCursorProc set_cursor_ = nullptr;
  FNDLGetCursorProc get_cursor_ = nullptr;
};

// Attribute ids and operator codes the tests look at.
enum : unsigned {
  kFontName = 0xA8,
  kCharCode = 0xA2,
  kCharDataSize = 0xA3,
  kCharSize = 0xA6,
  kFontHeaderLength = 0xA7,
  kSymbolSet = 0xAA,
  kTextData = 0xAB,
  kXSpacing = 0xAF,
  kPoint = 0x4C,
};
enum : uint8_t {
  kBeginFontHeader = 0x4F,
  kReadFontHeader = 0x50,
  kEndFontHeader = 0x51,
  kBeginChar = 0x52,
  kReadChar = 0x53,
  kEndChar = 0x54,
  kRemoveFont = 0x55,
  kSetFont = 0x6F,
  kSetCursor = 0x6B,
  kText = 0xA8,
};

inline std::vector<const pclxl::Operator*> OfCode(const std::vector<pclxl::Operator>& ops, uint8_t code) {
  std::vector<const pclxl::Operator*> r;
  for (const auto& o : ops)
    if (o.code == code) r.push_back(&o);
  return r;
}

inline std::u16string TextOf(const pclxl::Operator& o) {
  std::u16string s;
  if (const pclxl::Attribute* a = o.Find(kTextData))
    for (double v : a->value.numbers) s.push_back(static_cast<char16_t>(v));
  return s;
}

}  // namespace fontdltest
