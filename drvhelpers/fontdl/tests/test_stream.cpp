// A line in DejaVu Sans through the platform's fonts (widths by code up to U+00FF, by glyph
// metrics above): the stream decodes operator by operator,
// the byte strings are exact, and a font rebuilt from the header segment and the glyph records
// loads in FreeType and draws every glyph as the source font does.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>

#include "fixture.h"
#include "plat/testing/machine.h"

namespace {

using namespace fontdltest;

uint32_t Be32(const Bytes& b, std::size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint16_t Be16(const Bytes& b, std::size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The font a printer would hold: the segment's tables plus 'glyf' and 'loca' from the glyph
// records (long offsets).
Bytes Rebuild(const std::vector<pclxl::Operator>& ops, uint16_t* glyph_count) {
  const auto headers = OfCode(ops, kReadFontHeader);
  Bytes segment;
  for (std::size_t i = 2; i + 1 < headers.size(); ++i)
    segment.insert(segment.end(), headers[i]->data.begin(), headers[i]->data.end());
  *glyph_count = Be16(headers[0]->data, 6);
  std::map<std::string, Bytes> tables;
  const uint16_t n = Be16(segment, 4);
  for (uint16_t i = 1; i < n; ++i) {  // entry 0 is "gdir"
    const std::size_t e = 12 + 16u * i;
    const std::string tag(segment.begin() + long(e), segment.begin() + long(e) + 4);
    const uint32_t off = Be32(segment, e + 8), len = Be32(segment, e + 12);
    tables[tag] = Bytes(segment.begin() + off, segment.begin() + off + len);
  }
  std::map<uint16_t, Bytes> outlines;
  for (const auto* o : OfCode(ops, kReadChar)) outlines[Be16(o->data, 4)] = Bytes(o->data.begin() + 6, o->data.end());
  Bytes glyf, loca;
  for (uint32_t g = 0; g < *glyph_count; ++g) {
    be32(loca, static_cast<uint32_t>(glyf.size()));
    if (auto it = outlines.find(static_cast<uint16_t>(g)); it != outlines.end()) {
      glyf.insert(glyf.end(), it->second.begin(), it->second.end());
      while (glyf.size() % 4) glyf.push_back(0);
    }
  }
  be32(loca, static_cast<uint32_t>(glyf.size()));
  tables["glyf"] = glyf;
  tables["loca"] = loca;
  tables["head"][50] = 0;
  tables["head"][51] = 1;
  return Sfnt(tables);
}

Bytes Render(FT_Face face, uint32_t glyph) {
  EXPECT_EQ(0, FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING));
  const FT_Bitmap& bm = face->glyph->bitmap;
  Bytes out = {uint8_t(bm.width), uint8_t(bm.rows)};
  for (unsigned r = 0; r < bm.rows; ++r)
    out.insert(out.end(), bm.buffer + r * unsigned(bm.pitch), bm.buffer + r * unsigned(bm.pitch) + bm.width);
  return out;
}

TEST_F(Library, ALineInDejaVuSans) {
  Cursor(450, 786);
  FNDLTextRecordW t = Text(u"Hello, World é\u03a9");
  t.bUnderline = 1;
  FNDLPageRecordW p = Page(u"DejaVu Sans");
  ASSERT_EQ(0, download_(&t, &p));
  const Bytes file = ReadHost("drive_c/out.pxl");
  const auto ops = Ops();
  ASSERT_FALSE(ops.empty());

  // The operators in order, the glyph records of a character and its components as one.
  std::vector<std::string> names;
  std::set<int> codes;
  for (const auto& o : ops) {
    if (o.code == kReadChar) {
      const int code = int(o.Number(kCharCode));
      if (code == 0xFFFF) continue;
      codes.insert(code);
    }
    names.push_back(pclxl::Name(o.code));
  }
  std::vector<std::string> want = {"BeginFontHeader"};
  const std::size_t reads = OfCode(ops, kReadFontHeader).size();
  for (std::size_t i = 0; i < reads; ++i) want.push_back("ReadFontHeader");
  for (const char* n : {"EndFontHeader", "SetFont", "SetCharBoldValue", "SetCharShear", "SetCharAngle", "BeginChar"})
    want.push_back(n);
  const std::set<char16_t> distinct = {u'H', u'e', u'l', u'o', u',', u'W', u'r', u'd', u'\u00e9', u'\u03a9'};
  for (std::size_t i = 0; i < distinct.size(); ++i) want.push_back("ReadChar");
  for (const char* n : {"EndChar", "SetClipRectangle", "SetCursor", "Text", "SetROP", "SetPenSource", "NewPath",
                        "RectanglePath", "PaintPath", "SetROP"})
    want.push_back(n);
  EXPECT_EQ(want, names);
  EXPECT_EQ(std::set<int>(distinct.begin(), distinct.end()), codes);

  const pclxl::Operator& header = ops[0];
  const auto& name = header.Find(kFontName)->value.raw;
  EXPECT_EQ("OT:4d2:DejaVu Sans:n", std::string(name.begin(), name.end()));
  const pclxl::Operator& set_font = *OfCode(ops, kSetFont)[0];
  EXPECT_EQ(100.0, set_font.Number(kCharSize)) << "(120 / 10 x 600) / 72";
  EXPECT_EQ(1.0, set_font.Number(kSymbolSet));

  // The byte strings, raw: the clip, and the cursor and text.
  auto raw = [&](uint8_t code) {
    const pclxl::Operator* o = OfCode(ops, code)[0];
    return Bytes(file.begin() + long(o->begin), file.begin() + long(o->end));
  };
  EXPECT_EQ((Bytes{0xC0, 0, 0xF8, 0x53, 0xE3, 0, 0, 0, 0, 0x24, 0x13, 0x00, 0x19, 0xF8, 0x42, 0x68}), raw(0x68));
  EXPECT_EQ((Bytes{0xD3, 0xC2, 0x01, 0x12, 0x03, 0xF8, 0x4C, 0x6B}), raw(kSetCursor));
  const pclxl::Operator& text = *OfCode(ops, kText)[0];
  EXPECT_EQ(u"Hello, World é\u03a9", TextOf(text));
  EXPECT_EQ(0xC9, text.Find(kTextData)->value.tag);
  int width = 0;
  for (double w : text.Find(kXSpacing)->value.numbers) {
    EXPECT_GT(w, 0);
    width += int(w);
  }
  EXPECT_EQ((Bytes{0xC0, 240, 0xF8, 0x2C, 0x7B}), raw(0x7B));
  const pclxl::Operator& rect = *OfCode(ops, 0xA1)[0];
  EXPECT_EQ(450, rect.Number(0x42, 0));
  EXPECT_EQ(450 + width, rect.Number(0x42, 2)) << "the underline as long as the line";
  EXPECT_LT(786, rect.Number(0x42, 1)) << "below the baseline";
  EXPECT_LT(rect.Number(0x42, 1), rect.Number(0x42, 3));
  const Bytes path(file.begin() + long(OfCode(ops, 0x85)[0]->begin), file.begin() + long(OfCode(ops, 0x86)[0]->end));
  EXPECT_EQ(14u, path.size());
  EXPECT_EQ((Bytes{0x85, 0xE3}), Bytes(path.begin(), path.begin() + 2));
  EXPECT_EQ((Bytes{0xF8, 0x42, 0xA1, 0x86}), Bytes(path.end() - 4, path.end()));

  // The rebuilt font against the source, glyph by glyph.
  uint16_t count = 0;
  const Bytes rebuilt = Rebuild(ops, &count);
  FT_Library lib;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  FT_Face source, copy;
  ASSERT_EQ(0, FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &source));
  ASSERT_EQ(0, FT_New_Memory_Face(lib, rebuilt.data(), FT_Long(rebuilt.size()), 0, &copy));
  EXPECT_EQ(source->num_glyphs, count);
  FT_Set_Pixel_Sizes(source, 0, 48);
  FT_Set_Pixel_Sizes(copy, 0, 48);
  for (char16_t c : distinct) {
    SCOPED_TRACE(int(c));
    const FT_UInt g = FT_Get_Char_Index(source, c);
    ASSERT_NE(0u, g);
    EXPECT_EQ(Render(source, g), Render(copy, g));
  }
  FT_Done_Face(copy);
  FT_Done_Face(source);
  FT_Done_FreeType(lib);
}

// Later calls measure in their own font and code page, though single-byte widths are kept from
// call to call: the same text twice as high is wider, back at the first height it is as wide
// as before, and under another ANSI code page byte 0xFF is another letter.
TEST_F(Library, EachCallMeasuresInItsOwnFontAndCodePage) {
  const struct {
    int height;
    const char16_t* acp;
  } calls[] = {{120, u"1252"}, {240, u"1252"}, {120, u"1252"}, {120, u"1251"}};
  std::vector<std::vector<double>> spacing;
  for (const auto& c : calls) {
    plat::SetMachineSetting("ACP", c.acp);
    WriteHost("drive_c/out.pxl", kPageStart);
    Cursor(450, 786);
    FNDLTextRecordW t = Text(u"Wim\u00ff", c.height);
    FNDLPageRecordW p = Page(u"DejaVu Sans");
    ASSERT_EQ(0, download_(&t, &p));
    const auto ops = Ops();
    const auto texts = OfCode(ops, kText);
    ASSERT_EQ(1u, texts.size());
    spacing.push_back(texts[0]->Find(kXSpacing)->value.numbers);
  }
  for (std::size_t i = 0; i < 4; ++i) EXPECT_GT(spacing[1][i], spacing[0][i]) << i;
  EXPECT_EQ(spacing[0], spacing[2]);
  EXPECT_EQ(std::vector<double>(spacing[0].begin(), spacing[0].begin() + 3),
            std::vector<double>(spacing[3].begin(), spacing[3].begin() + 3));
  EXPECT_NE(spacing[0][3], spacing[3][3]) << "0xFF is y with diaeresis under 1252, ya under 1251";
}

}  // namespace

namespace {

using namespace fontdltest;

MFPTEST_CHILD(fontdl_exits_with_a_font) {
  HMODULE m = LoadLibraryW(u"fontdl.dll");
  if (!m) return 2;
  auto download = reinterpret_cast<FNDLFontDownloadWProc>(GetProcAddress(m, "FNDLFontDownloadW"));
  FNDLTextRecordW t{};
  std::copy_n(u"abc", 3, t.szText);
  t.FontHeight = 120;
  FNDLPageRecordW p{};
  std::copy_n(u"DejaVu Sans", 11, p.chFont);
  std::copy_n(u"C:\\out.pxl", 10, p.chOutputFile);
  p.nFontId = 1;
  p.nResolution = 600;
  return download(&t, &p);  // the process ends with the font still downloaded
}

// A process that ends without removing its fonts or freeing the library ends cleanly.
TEST_F(Library, AProcessMayEndWithFontsStillDownloaded) {
  const mfptest::ChildResult r = mfptest::RunChild("fontdl_exits_with_a_font");
  EXPECT_EQ(0, r.exit_code) << r.output;
}

}  // namespace
