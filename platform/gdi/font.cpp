// Fonts through FreeType over the packaged font files: logical fonts, realisation, metrics,
// text output (monochrome glyphs, escapement by rotation), font data, and the machine's list
// of font families for enumeration.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "gdi_internal.h"
#include "plat/testing/machine.h"
#include "base/machine.h"
#include "plat/unicode.h"
#include "win/winnls.h"

namespace plat::gdi {
namespace {

// Advance in pixels of the test font. A value above 0 makes Realize skip the font files and give
// characters from 0x20 up this one width; 0 means real fonts.
int g_test_advance = 0;

// One font file held open. FreeType reads from the caller's memory after FT_New_Memory_Face, so
// bytes must stay unchanged while face is open. The destructor body runs before the members are
// destroyed, so the face is closed before its bytes are freed.
struct FaceFile {
  FT_Face face = nullptr;
  std::vector<uint8_t> bytes;                        // the whole file, for GetFontData
  // Keyed by em as well as by code, because hinting and rounding make an advance at one size
  // useless for another.
  std::map<std::pair<int, char32_t>, int> advances;  // (em, code) -> pixels
  // The face's own tables (null when missing), looked up once, and the pixel size it is set
  // to (0: none yet): setting a size runs the font's size program again.
  TT_OS2* os2 = nullptr;
  TT_HoriHeader* hhea = nullptr;
  int pixel_em = 0;
  ~FaceFile() {
    if (face) FT_Done_Face(face);
  }
};

// The library and its faces in one object, so that the faces go before the library.
struct Engine {
  FT_Library lib = nullptr;
  std::map<std::string, std::unique_ptr<FaceFile>> faces;
  Engine() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~Engine() {
    // FT_Done_FreeType also closes the faces still open in the library, so a FaceFile destroyed
    // after it would call FT_Done_Face on a dead face.
    faces.clear();
    if (lib) FT_Done_FreeType(lib);
  }
};

// Built on first use and kept until the process ends. It has no lock of its own: the faces and the
// glyph slot inside them are shared, so callers hold the layer's lock.
Engine& TheEngine() {
  static Engine engine;
  return engine;
}

// Null (after one message on standard error) when the file cannot be used.
FaceFile* OpenFace(const std::string& file) {
  auto& faces = TheEngine().faces;
  auto it = faces.find(file);
  if (it != faces.end()) return it->second.get();
  auto f = std::make_unique<FaceFile>();
  const std::string path = std::string(plat::kFontFolder) + "/" + file;
  // Opened at its end, so that tellg gives the file's size before the read starts from the
  // beginning.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (in) {
    const std::streamoff size = in.tellg();
    in.seekg(0);
    // tellg gives -1 on failure; with that or an empty file, bytes stays empty and no face is made
    // from it.
    if (size > 0) f->bytes.resize(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(f->bytes.data()), static_cast<std::streamsize>(f->bytes.size())))
      f->bytes.clear();
  }
  if (!TheEngine().lib || f->bytes.empty() ||
      FT_New_Memory_Face(TheEngine().lib, f->bytes.data(), static_cast<FT_Long>(f->bytes.size()), 0, &f->face) != 0) {
    std::fprintf(
        stderr,
        "drawing: font file %s is missing or unreadable (Debian packages fonts-dejavu-core, fonts-dejavu-extra)\n",
        path.c_str());
    f->face = nullptr;
  } else {
    // Both tables belong to the face and must not be freed. A font may lack either, so users test
    // for null.
    f->os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
    f->hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_HHEA));
  }
  FaceFile* raw = f->face ? f.get() : nullptr;
  faces[file] = std::move(f);
  return raw;
}

// Folds ASCII letters and leaves other characters alone, which is enough for the ASCII words that
// FileFor looks for.
std::u16string Lower(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return r;
}

// The file of a logical font: mono, serif or sans, with its weight and slant.
std::string FileFor(const LOGFONTW& lf) {
  // The search for the terminator is bounded by LF_FACESIZE, so a name that fills the whole array
  // is read without running past it.
  const std::u16string face =
      Lower(std::u16string(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0')));
  // The low two bits hold the pitch and the high four the family. They decide just for an empty
  // face name; a given name outweighs them.
  const int pitch = lf.lfPitchAndFamily & 3, family = lf.lfPitchAndFamily & 0xF0;
  auto has = [&](std::u16string_view w) { return face.find(w) != std::u16string::npos; };
  // The files come in two weights, so 600 and above takes the bold one and lighter weights the
  // regular one.
  const bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
  if (has(u"mono") || has(u"courier") || has(u"fixed") ||
      (face.empty() && (pitch == FIXED_PITCH || family == FF_MODERN))) {
    return std::string("DejaVuSansMono") +
           (bold && italic ? "-BoldOblique"
            : bold         ? "-Bold"
            : italic       ? "-Oblique"
                           : "") +
           ".ttf";
  }
  // "sans" must be ruled out here: "MS Sans Serif" contains "serif" but has to fall through to the
  // dialog faces below. "Times New Roman" is taken here by "times".
  if ((has(u"serif") && !has(u"sans")) || has(u"times") || has(u"roman") || (face.empty() && family == FF_ROMAN)) {
    return std::string("DejaVuSerif") +
           (bold && italic ? "-BoldItalic"
            : bold         ? "-Bold"
            : italic       ? "-Italic"
                           : "") +
           ".ttf";
  }
  // The platform's dialog faces are narrower than the plain sans face: text laid out for them
  // in dialog templates fits their condensed form.
  const bool dialog_face = has(u"ms shell dlg") || has(u"ms sans serif") || has(u"microsoft sans serif") ||
                           has(u"tahoma") || has(u"segoe ui");
  // Names that matched nothing above, such as "Arial", end here with the plain sans file, so every
  // logical font gets some file name.
  return std::string(dialog_face ? "DejaVuSansCondensed" : "DejaVuSans") +
         (bold && italic ? "-BoldOblique"
          : bold         ? "-Bold"
          : italic       ? "-Oblique"
                         : "") +
         ".ttf";
}

// A logical font made ready for one size.
struct Realized {
  LOGFONTW lf{};
  FaceFile* file = nullptr;  // null for the test font
  // All in pixels. em is the size given to FreeType; ascent and descent are both positive and
  // together make the cell height.
  int em = 0, ascent = 0, descent = 0, ext_leading = 0, avg = 0, max_w = 0;
  int advance_test = 0;
  int underline_pos = 0, underline_size = 1;  // pixels below the baseline, thickness
  int strike_pos = 0, strike_size = 1;        // pixels above the baseline
  int Height() const { return ascent + descent; }
};

// Font units to pixels, rounded to nearest: 1901 units at em 16 with 2048 units per em is 14.85,
// so 15. The product is formed in double, so it cannot overflow an integer.
int Scale(long v, int em, int upem) { return static_cast<int>(std::lround(static_cast<double>(v) * em / upem)); }

// Fills r from the font selected in the DC, or from a zeroed LOGFONTW when there is none. On
// success with a real font the shared face is set to r->em, which Advance and the glyph loads rely
// on. Another Realize of the same file may change that size, so use r before realising a different
// font.
bool Realize(DC& dc, Realized* r) {
  auto font = Get<Font>(dc.s.font);
  r->lf = font ? font->lf : LOGFONTW{};
  const LONG h = r->lf.lfHeight;
  if (g_test_advance > 0) {
    const int cell = h > 0 ? h : (h < 0 ? -h : 16);
    r->advance_test = g_test_advance;
    r->em = cell;
    r->descent = cell / 5;
    r->ascent = cell - r->descent;
    r->avg = r->max_w = g_test_advance;
    r->underline_pos = 1;
    r->strike_pos = r->ascent / 3;
    return true;
  }
  r->file = OpenFace(FileFor(r->lf));
  if (!r->file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  FT_Face f = r->file->face;
  const int upem = f->units_per_EM ? f->units_per_EM : 2048;
  const TT_OS2* os2 = r->file->os2;
  const TT_HoriHeader* hhea = r->file->hhea;
  // The cell is measured by the OS/2 Windows ascent and descent, where descent is positive.
  // FreeType's own descender is negative below the baseline, hence the minus in the fallback.
  const long win_asc = os2 ? os2->usWinAscent : f->ascender;
  const long win_desc = os2 ? os2->usWinDescent : -f->descender;
  // Kept at 1 or more because the em calculations divide by it.
  const long cell_units = std::max(1L, win_asc + win_desc);
  const long cell = h > 0 ? h : 0;
  // A negative height asks for the em size itself, a positive one for the cell height, which is
  // converted back to an em. With 2384 cell units and 2048 units per em, -20 gives em 20, while 20
  // gives 20 * 2048 / 2384 = 17.18, so 17.
  r->em = h < 0 ? -h
                : (h > 0 ? std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * upem / cell_units))) : 12);
  // Height 0 asks for a default size: the em that belongs to a 16 pixel cell, 14 with the numbers
  // above.
  if (h == 0) {
    r->em = static_cast<int>(std::lround(16.0 * upem / cell_units));
  }
  r->ascent = Scale(win_asc, r->em, upem);
  r->descent = Scale(win_desc, r->em, upem);
  // Ascent and descent are rounded separately and can miss the requested cell by a pixel, so
  // descent takes the remainder. With ascent 1901 and descent 483 units, height 11 gives em 9,
  // ascent 8 and descent 2; the descent becomes 3 to make 11.
  if (cell > 0) r->descent = static_cast<int>(cell) - r->ascent;
  // External leading is what the hhea line spacing has beyond the Windows cell, not below 0.
  // Descender is negative there, so subtracting it adds its size.
  if (hhea)
    r->ext_leading = std::max(0, Scale(hhea->Ascender - hhea->Descender + hhea->Line_Gap - cell_units, r->em, upem));
  r->avg = os2 ? std::max(1, Scale(os2->xAvgCharWidth, r->em, upem)) : r->em / 2;
  r->max_w = Scale(f->bbox.xMax - f->bbox.xMin, r->em, upem);
  // FreeType gives the underline position as negative below the baseline. Negated it counts
  // downwards, and at least 1 keeps the line off the baseline row.
  r->underline_pos = std::max(1, Scale(-f->underline_position, r->em, upem));
  r->underline_size = std::max(1, Scale(f->underline_thickness, r->em, upem));
  r->strike_pos = os2 ? Scale(os2->yStrikeoutPosition, r->em, upem) : r->ascent / 3;
  r->strike_size = os2 ? std::max(1, Scale(os2->yStrikeoutSize, r->em, upem)) : 1;
  // The FT_Face is shared by all fonts that map to this file, so its size may be left over from
  // another font. Without this step glyphs would load at that other size.
  if (r->file->pixel_em != r->em) {
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(r->em));
    r->file->pixel_em = r->em;
  }
  return true;
}

// Code points of the text with the index of the unit each starts at.
std::vector<std::pair<char32_t, size_t>> CodePoints(std::u16string_view t) {
  std::vector<std::pair<char32_t, size_t>> out;
  for (size_t i = 0; i < t.size(); ++i) {
    char32_t c = t[i];
    // A high surrogate counts as a pair only when a low one follows within the text. A lone
    // surrogate goes out as its own value, so malformed text still yields an entry for it.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
      // D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, recorded at the index of D83D.
      out.push_back({0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00), i});
      ++i;
    } else {
      out.push_back({c, i});
    }
  }
  return out;
}

// Control characters take no room and draw nothing.
int Advance(Realized& r, char32_t c) {
  if (c < 0x20) return 0;
  // The test font has no face, so this must return before r.file is touched.
  if (r.advance_test) return r.advance_test;
  auto key = std::make_pair(r.em, c);
  auto it = r.file->advances.find(key);
  if (it != r.file->advances.end()) return it->second;
  int a = 0;
  // Loaded with monochrome hinting, as DrawTextRun renders, so that measured and drawn widths
  // agree. The advance is in 1/64 pixel; adding 32 before the shift rounds it: 480 (7.5 pixels)
  // gives 512 >> 6 = 8. A failed load leaves 0, which is cached too.
  if (FT_Load_Char(r.file->face, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0)
    a = static_cast<int>((r.file->face->glyph->advance.x + 32) >> 6);
  r.file->advances[key] = a;
  return a;
}

// Unit advances: a surrogate pair's whole advance sits on its first unit.
std::vector<int> UnitAdvances(Realized& r, std::u16string_view t) {
  // One entry per UTF-16 unit, as callers' dx arrays have. Second units of pairs keep 0, so the
  // sum is still the text's width.
  std::vector<int> adv(t.size(), 0);
  for (auto& [c, i] : CodePoints(t)) adv[i] = Advance(r, c);
  return adv;
}

// Builds the metrics from the realised pixel values, with no further font access except the
// fixed-width flag.
TEXTMETRICW Metrics(const Realized& r) {
  TEXTMETRICW tm{};
  tm.tmHeight = r.Height();
  tm.tmAscent = r.ascent;
  tm.tmDescent = r.descent;
  // The part of the cell beyond the em. A font asked for by cell height has some, and the clamp
  // covers a cell smaller than its em.
  tm.tmInternalLeading = std::max(0, r.Height() - r.em);
  tm.tmExternalLeading = r.ext_leading;
  tm.tmAveCharWidth = r.avg;
  tm.tmMaxCharWidth = r.max_w;
  // A weight of 0 means "don't care" in a request, so the metrics report the normal weight
  // instead.
  tm.tmWeight = r.lf.lfWeight ? r.lf.lfWeight : FW_NORMAL;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = r.lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = r.lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = r.lf.lfStrikeOut ? 1 : 0;
  const bool mono = r.file && FT_IS_FIXED_WIDTH(r.file->face);
  // TMPF_FIXED_PITCH has the reverse of its name's meaning in the Windows API: the bit is set for
  // variable pitch. It is therefore left out for monospaced faces and for the test font.
  tm.tmPitchAndFamily = static_cast<BYTE>((mono || r.advance_test ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                          TMPF_TRUETYPE | (mono ? FF_MODERN : FF_SWISS));
  // DEFAULT_CHARSET is a request and not a character set that a realised font can have, so ANSI is
  // reported for it.
  tm.tmCharSet = r.lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : r.lf.lfCharSet;
  return tm;
}

// Text as a monochrome mask in text space: x to the right from the reference cell's left
// edge, y downwards from the cell's top; the cell is [0, width) x [0, height).
struct Mask {
  // left and top are 0 or negative: glyphs may overhang the cell to the left or above it.
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<uint8_t> on;
  // False for points outside the mask, so the caller may probe with unchecked coordinates.
  bool At(int x, int y) const {
    x -= left, y -= top;
    return x >= 0 && y >= 0 && x < w && y < h && on[static_cast<size_t>(y) * w + x];
  }
};

// One glyph placed in text space, x and y being its top left corner. rows holds one bit per pixel,
// the highest bit leftmost, with pitch bytes to a row. With box set the glyph is a solid w by h
// rectangle and rows stays empty.
struct Glyph {
  int x, y, w, h, pitch;
  std::vector<uint8_t> rows;
  bool box;
};

}  // namespace

// Realises the DC's font on every call. On failure tm is left untouched and the error is the one
// Realize set.
bool FontMetrics(DC& dc, TEXTMETRICW* tm) {
  Realized r;
  if (!Realize(dc, &r)) return false;
  *tm = Metrics(r);
  return true;
}

// Gives one advance for each UTF-16 unit of text, in pixels and without regard to escapement.
bool Advances(DC& dc, std::u16string_view text, std::vector<int>* adv) {
  Realized r;
  if (!Realize(dc, &r)) return false;
  *adv = UnitAdvances(r, text);
  return true;
}

// Draws one run in three stages: the opaque rectangle, then the current position, then the text
// itself. Glyphs are collected into an unrotated mask, and each device pixel of the rotated
// bounding box is mapped back into that mask. Without a target bitmap nothing is drawn, but the
// current position still moves and the result is true.
bool DrawTextRun(DC& dc, int x, int y, std::u16string_view text, const INT* dx, const RECT* clip_logical,
                 const RECT* opaque_logical, bool update_cp) {
  Realized r;
  if (!Realize(dc, &r)) return false;
  auto target = dc.Target();
  std::vector<int> adv = UnitAdvances(r, text);
  // The caller's spacing replaces the font's own, one entry per UTF-16 unit, so dx must have
  // text.size() entries. Width, alignment and the background then follow it.
  if (dx)
    for (size_t i = 0; i < adv.size(); ++i) adv[i] = dx[i];
  int width = 0;
  for (int a : adv) width += a;
  const int height = r.Height();
  RECT clip = dc.Clip();
  // Intersects the device clip with a logical rectangle. Without overlap the result has right <=
  // left or bottom <= top, and the pixel loops run zero times.
  auto narrow = [&](const RECT& lr) {
    const POINT a = dc.ToDevice(lr.left, lr.top), z = dc.ToDevice(lr.right, lr.bottom);
    clip = {std::max(clip.left, a.x), std::max(clip.top, a.y), std::min(clip.right, z.x), std::min(clip.bottom, z.y)};
  };
  // Filled whatever the background mode, and before the return for empty text, so an empty string
  // with a rectangle still paints it.
  if (opaque_logical && target) {
    const POINT a = dc.ToDevice(opaque_logical->left, opaque_logical->top);
    const POINT z = dc.ToDevice(opaque_logical->right, opaque_logical->bottom);
    FillDeviceRect(dc, {a.x, a.y, z.x, z.y}, dc.s.bk);
  }
  if (clip_logical) narrow(*clip_logical);

  // Escapement is in tenths of a degree, counterclockwise. Device y grows downwards, so text runs
  // along (cs, -sn): 900 gives cs 0 and sn 1, straight up.
  const double angle = r.lf.lfEscapement / 10.0 * 3.14159265358979323846 / 180.0;
  const double cs = std::cos(angle), sn = std::sin(angle);
  // With update_cp the current position replaces the caller's x and y.
  if (update_cp) x = dc.s.cur.x, y = dc.s.cur.y;
  // The alignment values share bits (TA_RIGHT 2 and TA_CENTER 6, TA_BOTTOM 8 and TA_BASELINE 24),
  // so the whole field is masked out and compared, not tested bit by bit.
  const UINT ha = dc.s.align & (TA_CENTER | TA_RIGHT), va = dc.s.align & TA_BASELINE;
  // ox and oy are where the reference point lies inside the text cell: for width 50, centred text
  // has ox 25 and right-aligned text 50.
  const int ox = ha == TA_CENTER ? width / 2 : ha == TA_RIGHT ? width : 0;
  const int oy = va == TA_BASELINE ? r.ascent : va == TA_BOTTOM ? height : 0;
  if (update_cp) {
    // Left-aligned text moves the position to its end, right-aligned text back to its start,
    // centred text not at all. A width of 50 at 90 degrees moves it 50 pixels up.
    const int move = (ha == TA_RIGHT ? -width : ha == TA_CENTER ? 0 : width);
    dc.s.cur.x = x + static_cast<int>(std::lround(move * cs));
    dc.s.cur.y = y - static_cast<int>(std::lround(move * sn));
  }
  if (!target || text.empty()) return true;

  // Glyphs in text space.
  std::vector<Glyph> glyphs;
  int pen = 0;
  size_t unit = 0;
  for (auto& [c, i] : CodePoints(text)) {
    // Adds the advances of the units before this code point, including the second unit of a
    // preceding pair, whose dx entry may not be 0.
    for (; unit < i; ++unit) pen += adv[unit];
    if (c < 0x20) continue;
    if (r.advance_test) {
      // The box is a pixel narrower than the advance, so neighbouring boxes stay apart. For
      // advance 8 it is 7 wide.
      if (c != u' ') glyphs.push_back({pen, 0, std::max(1, r.advance_test - 1), r.ascent, 0, {}, true});
    } else if (FT_Load_Char(r.file->face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
      const FT_Bitmap& bm = r.file->face->glyph->bitmap;
      // Spaces render to an empty bitmap and are skipped. The mode check matters because the rows
      // are read below as one bit per pixel.
      if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // bitmap_top counts upwards from the baseline, while text space counts down from the
        // cell's top: with ascent 15 and bitmap_top 12 the glyph starts at y 3.
        Glyph g{pen + r.file->face->glyph->bitmap_left,
                r.ascent - r.file->face->glyph->bitmap_top,
                static_cast<int>(bm.width),
                static_cast<int>(bm.rows),
                std::abs(bm.pitch),
                {},
                false};
        // The bits are copied because the face has a single glyph slot, which the next
        // FT_Load_Char overwrites.
        g.rows.resize(static_cast<size_t>(g.pitch) * g.h);
        for (int row = 0; row < g.h; ++row) {
          // A negative pitch means rows stored bottom up. The index is then reversed, so that the
          // top row comes first in g.rows: of 10 rows, row 0 is read from stored row 9.
          const uint8_t* src = bm.pitch >= 0 ? bm.buffer + static_cast<size_t>(row) * bm.pitch
                                             : bm.buffer + static_cast<size_t>(g.h - 1 - row) * -bm.pitch;
          std::memcpy(g.rows.data() + static_cast<size_t>(row) * g.pitch, src, static_cast<size_t>(g.pitch));
        }
        glyphs.push_back(std::move(g));
      }
    }
  }
  Mask m;
  // Starts from the text cell and grows to take in glyph overhang, so that italic or accented
  // glyphs are not cut at its edges. At least one column is kept, even for zero width.
  int l = 0, t = 0, rt = std::max(width, 1), b = height;
  for (auto& g : glyphs)
    l = std::min(l, g.x), t = std::min(t, g.y), rt = std::max(rt, g.x + g.w), b = std::max(b, g.y + g.h);
  m.left = l, m.top = t, m.w = rt - l, m.h = b - t;
  m.on.assign(static_cast<size_t>(m.w) * m.h, 0);
  // The bounds check is needed for the lines below: an underline may lie deeper than the descent,
  // and its rows outside the mask are dropped.
  auto set = [&](int px, int py) {
    if (px >= m.left && py >= m.top && px < m.left + m.w && py < m.top + m.h)
      m.on[static_cast<size_t>(py - m.top) * m.w + (px - m.left)] = 1;
  };
  // Column 10 of a row is in byte 1 under the mask 0x80 >> 2 = 0x20.
  for (auto& g : glyphs)
    for (int row = 0; row < g.h; ++row)
      for (int col = 0; col < g.w; ++col)
        if (g.box || (g.rows[static_cast<size_t>(row) * g.pitch + col / 8] & (0x80 >> (col % 8))))
          set(g.x + col, g.y + row);
  // Underline and strikeout span the sum of the advances, not the glyph overhang. Being part of
  // the mask, they rotate with the text.
  if (r.lf.lfUnderline)
    for (int k = 0; k < r.underline_size; ++k)
      for (int px = 0; px < width; ++px) set(px, r.ascent + r.underline_pos + k);
  // strike_pos counts upwards from the baseline and thickness goes downwards: ascent 15, position
  // 5 and size 2 mark rows 10 and 11.
  if (r.lf.lfStrikeOut)
    for (int k = 0; k < r.strike_size; ++k)
      for (int px = 0; px < width; ++px) set(px, r.ascent - r.strike_pos + k);

  // From here on the text is handled in device pixels around this one mapped point; the glyph
  // offsets themselves do not pass through ToDevice.
  const POINT ref = dc.ToDevice(x, y);
  const bool opaque = dc.s.bk_mode == OPAQUE;
  // Device bounding box of the mask rectangle, rotated about the reference point.
  const double corners[4][2] = {{double(m.left - ox), double(m.top - oy)},
                                {double(m.left + m.w - ox), double(m.top - oy)},
                                {double(m.left - ox), double(m.top + m.h - oy)},
                                {double(m.left + m.w - ox), double(m.top + m.h - oy)}};
  double minx = 1e18, miny = 1e18, maxx = -1e18, maxy = -1e18;
  // Rotates each corner into device offsets. At 90 degrees the text direction (1, 0) becomes (0,
  // -1), which is up on the device.
  for (auto& c : corners) {
    const double ddx = c[0] * cs + c[1] * sn, ddy = -c[0] * sn + c[1] * cs;
    minx = std::min(minx, ddx), maxx = std::max(maxx, ddx), miny = std::min(miny, ddy), maxy = std::max(maxy, ddy);
  }
  // The box is widened by a pixel on each side against rounding at its edges, then cut to the
  // clip, so the loops write no pixel outside the clip.
  const int x0 = std::max<int>(clip.left, ref.x + static_cast<int>(std::floor(minx)) - 1);
  const int x1 = std::min<int>(clip.right, ref.x + static_cast<int>(std::ceil(maxx)) + 1);
  const int y0 = std::max<int>(clip.top, ref.y + static_cast<int>(std::floor(miny)) - 1);
  const int y1 = std::min<int>(clip.bottom, ref.y + static_cast<int>(std::ceil(maxy)) + 1);
  // Going from device pixels back to the mask gives each pixel one answer, so rotated text has no
  // holes, as plotting the mask's pixels forwards could leave.
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      // Samples at the pixel's centre, then applies the inverse of the corner rotation above.
      const double ddx = px + 0.5 - ref.x, ddy = py + 0.5 - ref.y;
      const double a = ddx * cs - ddy * sn, bb = ddx * sn + ddy * cs;
      // floor rather than a plain cast: a cast would take -0.5 to 0 and fold two columns or rows
      // into one at the reference point.
      const int u = static_cast<int>(std::floor(a)) + ox, v = static_cast<int>(std::floor(bb)) + oy;
      if (m.At(u, v)) {
        target->Set(px, py, dc.s.text);
      } else if (opaque && u >= 0 && u < width && v >= 0 && v < height) {
        target->Set(px, py, dc.s.bk);
      }
    }
  }
  return true;
}

namespace {

// Ties a bit of the OS/2 table's first code page range to the character set and the script name
// reported in enumeration.
struct CharsetBit {
  int bit;
  BYTE charset;
  const char16_t* script;
};
// DefaultFamilies walks this table from the top, so its order is also the order of a family's
// character sets in enumeration.
constexpr CharsetBit kCharsets[] = {
    {0, ANSI_CHARSET, u"Western"},          {1, EASTEUROPE_CHARSET, u"Central European"},
    {2, RUSSIAN_CHARSET, u"Cyrillic"},      {3, GREEK_CHARSET, u"Greek"},
    {4, TURKISH_CHARSET, u"Turkish"},       {5, HEBREW_CHARSET, u"Hebrew"},
    {6, ARABIC_CHARSET, u"Arabic"},         {7, BALTIC_CHARSET, u"Baltic"},
    {8, VIETNAMESE_CHARSET, u"Vietnamese"}, {16, THAI_CHARSET, u"Thai"},
    {17, SHIFTJIS_CHARSET, u"Japanese"},    {18, GB2312_CHARSET, u"CHINESE_GB2312"},
    {19, HANGEUL_CHARSET, u"Hangul"},       {20, CHINESEBIG5_CHARSET, u"CHINESE_BIG5"},
    {21, JOHAB_CHARSET, u"Johab"},          {31, SYMBOL_CHARSET, u"Symbol"},
};

// Gives an empty name for a character set that is neither in the table nor OEM_CHARSET.
const char16_t* ScriptName(BYTE cs) {
  for (auto& c : kCharsets)
    if (c.charset == cs) return c.script;
  return cs == OEM_CHARSET ? u"OEM/DOS" : u"";
}

// Describes the three regular faces. It goes through OpenFace and the shared engine, so the caller
// must hold the lock, as FontList does.
std::vector<plat::FontFamily> DefaultFamilies() {
  std::vector<plat::FontFamily> out;
  const std::pair<const char16_t*, const char*> files[] = {{u"DejaVu Sans", "DejaVuSans.ttf"},
                                                           {u"DejaVu Sans Mono", "DejaVuSansMono.ttf"},
                                                           {u"DejaVu Serif", "DejaVuSerif.ttf"}};
  for (auto& [name, file] : files) {
    FaceFile* f = OpenFace(file);
    if (!f) continue;
    plat::FontFamily fam;
    fam.face = name;
    fam.type = TRUETYPE_FONTTYPE;
    fam.charsets.clear();
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
    // Without an OS/2 table, bit 0 alone is assumed, which means Western.
    const FT_ULong bits = os2 ? os2->ulCodePageRange1 : 1;
    for (auto& c : kCharsets)
      if (bits & (1UL << c.bit)) fam.charsets.push_back(c.charset);
    // Enumeration makes one call per character set, so a family with an empty list would not show
    // up at all.
    if (fam.charsets.empty()) fam.charsets.push_back(ANSI_CHARSET);
    out.push_back(fam);
  }
  return out;
}

// Keeps empty parts: "a,,b" gives three, and a trailing separator adds an empty last part. Callers
// skip the empty ones themselves.
std::vector<std::u16string> Split(std::u16string_view s, char16_t sep) {
  std::vector<std::u16string> out;
  size_t start = 0;
  // Runs one step past the last character, so that the end of the text closes the last part like a
  // separator.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace
}  // namespace plat::gdi

using namespace plat::gdi;

// Stores the request as it is. The font file is chosen and opened later, by Realize, so an unknown
// face name is no error here.
HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  auto l = Lock();
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_shared<Font>();
  f->lf = *lf;
  // Guarantees a terminator, because GetTextFaceW and GetOutlineTextMetricsW read the name as a
  // plain string.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Insert(f));
}

HFONT CreateFontW(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline, DWORD strike,
                  DWORD charset, DWORD out_prec, DWORD clip_prec, DWORD quality, DWORD pitch, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(out_prec);
  lf.lfClipPrecision = static_cast<BYTE>(clip_prec);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
  if (face) {
    std::u16string_view n(face);
    // Cut to 31 characters; the zeroed array supplies the terminator.
    n = n.substr(0, LF_FACESIZE - 1);
    std::copy(n.begin(), n.end(), lf.lfFaceName);
  }
  return CreateFontIndirectW(&lf);
}

namespace {
// Null gives an empty view and a negative count reads up to the terminator. Otherwise exactly c
// units are taken, embedded zeros included.
std::u16string_view Text(LPCWSTR s, int c) {
  if (!s) return {};
  return c < 0 ? std::u16string_view(s) : std::u16string_view(s, static_cast<size_t>(c));
}
}  // namespace

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR s, int c) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  if (!s && c > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A negative count is raised to 0 first and draws nothing, since Text would take it to mean a
  // terminated string.
  return DrawTextRun(*dc, x, y, Text(s, std::max(c, 0)), nullptr, nullptr, nullptr, dc->s.align & TA_UPDATECP);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR s, UINT c, const INT* dx) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  if (!s && c > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // One rectangle serves both purposes, and the flags decide which. With neither flag rc is
  // ignored.
  const RECT* opaque = (options & ETO_OPAQUE) ? rc : nullptr;
  const RECT* clip = (options & ETO_CLIPPED) ? rc : nullptr;
  return DrawTextRun(*dc, x, y, Text(s, static_cast<int>(c)), dx, clip, opaque, dc->s.align & TA_UPDATECP);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int c, SIZE* size) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  if (!size || c < 0 || (!s && c > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<int> adv;
  TEXTMETRICW tm;
  // size is written after both calls have succeeded, so a failure leaves it as it was.
  if (!Advances(*dc, Text(s, c), &adv) || !FontMetrics(*dc, &tm)) return FALSE;
  size->cx = 0;
  for (int a : adv) size->cx += a;
  size->cy = tm.tmHeight;
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  if (!tm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return FontMetrics(*dc, tm);
}

// Reports the name that was asked for, even where FileFor put another face in its place. The real
// family name is used just when the request had none.
int GetTextFaceW(HDC hdc, int c, LPWSTR name) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  auto font = Get<Font>(dc->s.font);
  std::u16string face = font ? std::u16string(font->lf.lfFaceName) : std::u16string();
  if (face.empty()) {
    Realized r;
    if (Realize(*dc, &r) && r.file) face = plat::FromUtf8(r.file->face->family_name ? r.file->face->family_name : "");
  }
  // Without a buffer the result is the size needed, terminator included, whatever c is.
  if (!name) return static_cast<int>(face.size()) + 1;
  if (c <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One place is kept for the terminator: with c 5, "DejaVu Sans" becomes "Deja" and the result is
  // 5.
  const size_t n = std::min(face.size(), static_cast<size_t>(c - 1));
  std::copy_n(face.begin(), n, name);
  name[n] = 0;
  return static_cast<int>(n) + 1;
}

// Builds the structure and its four names in a buffer of full size, then copies as much as the
// caller has room for. Called without a structure, it returns the size needed.
UINT GetOutlineTextMetricsW(HDC hdc, UINT size, OUTLINETEXTMETRICW* otm) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  Realized r;
  if (!Realize(*dc, &r)) return 0;
  if (!r.file) {  // the test font has no outlines
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  FT_Face f = r.file->face;
  const std::u16string family = plat::FromUtf8(f->family_name ? f->family_name : "");
  const std::u16string style = plat::FromUtf8(f->style_name ? f->style_name : "");
  // "Book" is the style name of the upright regular face, so it is left out: "DejaVu Sans", but
  // "DejaVu Sans Bold".
  const std::u16string full = style == u"Book" || style.empty() ? family : family + u" " + style;
  std::u16string face = std::u16string(r.lf.lfFaceName);
  if (face.empty()) face = family;
  const std::u16string* names[4] = {&family, &face, &style, &full};
  // The names follow the structure directly, each with its terminator, in the order of this array.
  size_t total = sizeof(OUTLINETEXTMETRICW);
  for (auto* n : names) total += (n->size() + 1) * sizeof(char16_t);
  if (!otm) return static_cast<UINT>(total);
  if (size < sizeof(OUTLINETEXTMETRICW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::vector<uint8_t> buf(total, 0);
  auto* o = reinterpret_cast<OUTLINETEXTMETRICW*>(buf.data());
  const int upem = f->units_per_EM ? f->units_per_EM : 2048;
  const TT_OS2* os2 = r.file->os2;
  const TT_HoriHeader* hhea = r.file->hhea;
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
  auto sc = [&](long v) { return Scale(v, r.em, upem); };
  o->otmSize = static_cast<UINT>(total);
  o->otmTextMetrics = Metrics(r);
  if (os2) {
    std::memcpy(&o->otmPanoseNumber, os2->panose, sizeof(PANOSE));
    o->otmfsSelection = os2->fsSelection;
    o->otmfsType = os2->fsType;
    o->otmAscent = sc(os2->sTypoAscender);
    o->otmDescent = sc(os2->sTypoDescender);
    o->otmLineGap = static_cast<UINT>(std::max(0, sc(os2->sTypoLineGap)));
    o->otmsCapEmHeight = static_cast<UINT>(sc(os2->sCapHeight));
    o->otmsXHeight = static_cast<UINT>(sc(os2->sxHeight));
    o->otmptSubscriptSize = {sc(os2->ySubscriptXSize), sc(os2->ySubscriptYSize)};
    o->otmptSubscriptOffset = {sc(os2->ySubscriptXOffset), sc(os2->ySubscriptYOffset)};
    o->otmptSuperscriptSize = {sc(os2->ySuperscriptXSize), sc(os2->ySuperscriptYSize)};
    o->otmptSuperscriptOffset = {sc(os2->ySuperscriptXOffset), sc(os2->ySuperscriptYOffset)};
    o->otmsStrikeoutSize = static_cast<UINT>(r.strike_size);
    o->otmsStrikeoutPosition = r.strike_pos;
  }
  o->otmsCharSlopeRise = 1;
  // The angle is 16.16 fixed point. The shift keeps whole degrees and the product gives tenths:
  // -11 degrees becomes -110.
  o->otmItalicAngle = post ? static_cast<INT>((post->italicAngle >> 16) * 10) : 0;
  o->otmEMSquare = static_cast<UINT>(upem);
  // Left, top, right, bottom with y upwards from the baseline, so top takes yMax.
  o->otmrcFontBox = {sc(f->bbox.xMin), sc(f->bbox.yMax), sc(f->bbox.xMax), sc(f->bbox.yMin)};
  if (hhea) {
    o->otmMacAscent = sc(hhea->Ascender);
    o->otmMacDescent = sc(hhea->Descender);
    o->otmMacLineGap = static_cast<UINT>(std::max(0, sc(hhea->Line_Gap)));
  }
  o->otmusMinimumPPEM = 9;
  o->otmsUnderscoreSize = r.underline_size;
  // underline_pos counts downwards, while this field is negative below the baseline.
  o->otmsUnderscorePosition = -r.underline_pos;
  size_t at = sizeof(OUTLINETEXTMETRICW);
  // These members are declared as pointers but carry byte offsets from the start of the structure,
  // which callers add to its address. The order must match that of names.
  PSTR* fields[4] = {&o->otmpFamilyName, &o->otmpFaceName, &o->otmpStyleName, &o->otmpFullName};
  for (int i = 0; i < 4; ++i) {
    *fields[i] = reinterpret_cast<PSTR>(static_cast<uintptr_t>(at));
    std::memcpy(buf.data() + at, names[i]->c_str(), (names[i]->size() + 1) * sizeof(char16_t));
    at += (names[i]->size() + 1) * sizeof(char16_t);
  }
  // A size between the bare structure and the total cuts the names off, while otmSize still tells
  // the full size.
  const size_t n = std::min<size_t>(size, total);
  std::memcpy(otm, buf.data(), n);
  return static_cast<UINT>(n);
}

DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, PVOID buffer, DWORD size) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return GDI_ERROR;
  Realized r;
  if (!Realize(*dc, &r) || !r.file) return GDI_ERROR;
  const uint8_t* data = nullptr;
  size_t length = 0;
  std::vector<uint8_t> tbl;
  // Table 0 asks for the whole font file, served from the bytes kept in memory.
  if (table == 0) {
    data = r.file->bytes.data();
    length = r.file->bytes.size();
  } else {
    // The platform's tag has its first character in the low byte; FreeType's in the high one.
    const FT_ULong tag = ((table & 0xFF) << 24) | ((table & 0xFF00) << 8) | ((table >> 8) & 0xFF00) | (table >> 24);
    // The tag "OS/2" arrives as 0x322F534F and has become 0x4F532F32 for FreeType. A length of 0
    // with no buffer makes the first call report the table's size, and the second call reads it.
    FT_ULong len = 0;
    if (FT_Load_Sfnt_Table(r.file->face, tag, 0, nullptr, &len) != 0) return GDI_ERROR;
    tbl.resize(len);
    if (len && FT_Load_Sfnt_Table(r.file->face, tag, 0, tbl.data(), &len) != 0) return GDI_ERROR;
    data = tbl.data();
    length = tbl.size();
  }
  // An offset equal to the length is allowed and leaves 0 bytes; the check also keeps the
  // subtraction below from wrapping.
  if (offset > length) return GDI_ERROR;
  const size_t avail = length - offset;
  // Without a buffer, or with size 0, the result is the number of bytes from offset to the end.
  if (!buffer || size == 0) return static_cast<DWORD>(avail);
  const size_t n = std::min<size_t>(avail, size);
  std::memcpy(buffer, data + offset, n);
  return static_cast<DWORD>(n);
}

namespace {

// Widths of the codes first..last, each code turned into UTF-16 by `code`.
template <class Code>
BOOL CharWidths(HDC hdc, UINT first, UINT last, LPINT out, Code code) {
  const plat::MachineSettingsOnce once;  // one code page for the whole range
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return FALSE;
  // The upper limit also keeps the loop finite: with last at the largest UINT, c would wrap round
  // and never pass it.
  if (!out || first > last || last > 0x10FFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Realized r;
  if (!Realize(*dc, &r)) return FALSE;
  // out must have room for last - first + 1 values. Codes without a loadable glyph, and control
  // codes, get 0.
  for (UINT c = first; c <= last; ++c) *out++ = Advance(r, code(c));
  return TRUE;
}

}  // namespace

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT out) {
  return CharWidths(hdc, first, last, out, [](UINT c) { return static_cast<char32_t>(c); });
}

BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT out) { return GetCharWidth32W(hdc, first, last, out); }

BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT out) {
  // Codes here are single bytes of the ANSI code page, so larger ones are refused.
  if (last > 0xFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A byte that does not convert to exactly one unit on its own is measured under its own number
  // instead.
  return CharWidths(hdc, first, last, out, [](UINT c) {
    const char b = static_cast<char>(c);
    char16_t w = 0;
    return MultiByteToWideChar(CP_ACP, 0, &b, 1, reinterpret_cast<LPWSTR>(&w), 1) == 1 ? static_cast<char32_t>(w)
                                                                                       : static_cast<char32_t>(c);
  });
}

DWORD GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer, const MAT2* mat) {
  auto l = Lock();
  auto dc = GetDC(hdc);
  if (!dc) return GDI_ERROR;
  if (!gm || !mat) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  // Metrics are produced for the untransformed glyph, so each of the four fixed-point entries has
  // to match the identity matrix.
  const bool identity = mat->eM11.value == 1 && mat->eM11.fract == 0 && mat->eM22.value == 1 && mat->eM22.fract == 0 &&
                        mat->eM12.value == 0 && mat->eM12.fract == 0 && mat->eM21.value == 0 && mat->eM21.fract == 0;
  // GGO_METRICS is 0, so once the two modifier flags are removed nothing may remain.
  if ((format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED)) != GGO_METRICS || !identity) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return GDI_ERROR;
  }
  (void)size;
  (void)buffer;  // metrics only: nothing is written into the buffer
  Realized r;
  if (!Realize(*dc, &r)) return GDI_ERROR;
  *gm = GLYPHMETRICS{};
  if (!r.file) {  // the test font: every glyph a box of the fixed advance, as high as the ascent
    gm->gmBlackBoxX = static_cast<UINT>(r.advance_test);
    gm->gmBlackBoxY = static_cast<UINT>(std::max(1, r.ascent));
    gm->gmptGlyphOrigin = {0, r.ascent};
    gm->gmCellIncX = static_cast<short>(r.advance_test);
    return 0;
  }
  FT_Face f = r.file->face;
  // Rendered in the same monochrome mode as DrawTextRun, so the reported box is that of the drawn
  // glyph.
  const FT_Int32 load = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;
  // With GGO_GLYPH_INDEX ch is already a glyph number and must not go through the character map.
  const FT_Error e = (format & GGO_GLYPH_INDEX) ? FT_Load_Glyph(f, ch, load) : FT_Load_Char(f, ch, load);
  if (e != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  const FT_GlyphSlot g = f->glyph;
  // A glyph without ink, such as the space, reports a 1 by 1 box at the origin; its advance is
  // still the real one.
  if (g->bitmap.width == 0 || g->bitmap.rows == 0) {
    gm->gmBlackBoxX = gm->gmBlackBoxY = 1;
    gm->gmptGlyphOrigin = {0, 0};
  } else {
    gm->gmBlackBoxX = g->bitmap.width;
    gm->gmBlackBoxY = g->bitmap.rows;
    gm->gmptGlyphOrigin = {g->bitmap_left, g->bitmap_top};
  }
  // The same rounding of 1/64 pixels as in Advance, so both report equal widths.
  gm->gmCellIncX = static_cast<short>((g->advance.x + 32) >> 6);
  return 0;
}

int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lf, FONTENUMPROCW proc, LPARAM lparam, DWORD flags) {
  std::vector<plat::FontFamily> families;
  {
    // The lock is held just for checking the handle. It is released before proc runs, so the
    // callback's own code does not run under it.
    auto l = Lock();
    if (!GetDC(hdc)) return 0;
  }
  if (!lf || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  families = plat::FontList();
  const std::u16string want(lf->lfFaceName, std::find(lf->lfFaceName, lf->lfFaceName + LF_FACESIZE, u'\0'));
  // Also the result when nothing matches and proc is not called.
  int result = 1;
  for (auto& fam : families) {
    if (!want.empty() && !plat::EqualsNoCase(want, fam.face)) continue;
    for (BYTE cs : fam.charsets) {
      // DEFAULT_CHARSET lets every character set through, so a family is reported once for each
      // one it has.
      if (lf->lfCharSet != DEFAULT_CHARSET && lf->lfCharSet != cs) continue;
      // Zeroed, so the names copied in below without a terminator are still terminated.
      ENUMLOGFONTEXW elf{};
      elf.elfLogFont.lfHeight = 16;
      elf.elfLogFont.lfWeight = FW_NORMAL;
      elf.elfLogFont.lfCharSet = cs;
      elf.elfLogFont.lfOutPrecision = (fam.type & TRUETYPE_FONTTYPE) ? OUT_STROKE_PRECIS : OUT_STRING_PRECIS;
      elf.elfLogFont.lfClipPrecision = CLIP_STROKE_PRECIS;
      elf.elfLogFont.lfQuality = DRAFT_QUALITY;
      elf.elfLogFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      const std::u16string face = fam.face.substr(0, LF_FACESIZE - 1);
      std::copy(face.begin(), face.end(), elf.elfLogFont.lfFaceName);
      std::copy(face.begin(), face.end(), elf.elfFullName);
      std::u16string_view style = u"Regular", script = ScriptName(cs);
      std::copy(style.begin(), style.end(), elf.elfStyle);
      std::copy(script.begin(), script.end(), elf.elfScript);
      // The metrics are fixed figures for a 16 pixel cell (13 + 3), not measured from the family's
      // file.
      NEWTEXTMETRICEXW ntm{};
      ntm.ntmTm.tmHeight = 16;
      ntm.ntmTm.tmAscent = 13;
      ntm.ntmTm.tmDescent = 3;
      ntm.ntmTm.tmAveCharWidth = 7;
      ntm.ntmTm.tmMaxCharWidth = 16;
      ntm.ntmTm.tmWeight = FW_NORMAL;
      ntm.ntmTm.tmCharSet = cs;
      // As in Metrics, the TMPF_FIXED_PITCH bit says variable pitch.
      ntm.ntmTm.tmPitchAndFamily = static_cast<BYTE>(
          TMPF_FIXED_PITCH | FF_SWISS | ((fam.type & TRUETYPE_FONTTYPE) ? TMPF_TRUETYPE | TMPF_VECTOR : 0) |
          ((fam.type & DEVICE_FONTTYPE) ? TMPF_DEVICE : 0));
      ntm.ntmTm.ntmFlags = 0x40;  // regular
      ntm.ntmTm.ntmSizeEM = 2048;
      ntm.ntmTm.ntmCellHeight = 2384;
      ntm.ntmTm.ntmAvgWidth = 1038;
      result =
          proc(reinterpret_cast<const LOGFONTW*>(&elf), reinterpret_cast<const TEXTMETRICW*>(&ntm), fam.type, lparam);
      // A callback result of 0 ends the whole enumeration, not just the current family.
      if (result == 0) return 0;
    }
  }
  return result;
}

namespace plat {

// Writes the list as one text setting that FontList parses again: face "Test" with type 4 and
// character sets 0 and 204 becomes "Test|4|0,204;".
void SetFontList(const std::vector<FontFamily>& families) {
  std::u16string v;
  for (auto& f : families) {
    // These characters separate the fields of the setting. The exception comes before the setting
    // is written, so a bad name leaves the former list in place.
    if (f.face.empty() || f.face.find_first_of(u"|,;") != std::u16string::npos)
      throw std::invalid_argument("font family names must be non-empty and without '|', ',' or ';'");
    v += f.face + u"|" + FromUtf8(std::to_string(f.type)) + u"|";
    for (size_t i = 0; i < f.charsets.size(); ++i) v += (i ? u"," : u"") + FromUtf8(std::to_string(f.charsets[i]));
    v += u";";
  }
  if (v.empty()) v = u";";  // an empty list, not the default one
  SetMachineSetting("FontList", v);
}

void ResetFontList() { SetMachineSetting("FontList", u""); }

std::vector<FontFamily> FontList() {
  const std::u16string v = MachineSetting("FontList", u"");
  if (v.empty()) {
    // DefaultFamilies opens faces in the shared engine, so the lock is needed here; parsing a
    // stored list touches no font state and goes without it.
    auto l = gdi::Lock();
    return gdi::DefaultFamilies();
  }
  std::vector<FontFamily> out;
  for (auto& entry : gdi::Split(v, u';')) {
    auto parts = gdi::Split(entry, u'|');
    // Skips the empty entry after the last ";" and entries that do not have exactly three fields,
    // so a malformed entry does not spoil the rest.
    if (parts.size() != 3 || parts[0].empty()) continue;
    FontFamily f;
    f.face = parts[0];
    f.type = static_cast<DWORD>(std::strtoul(ToUtf8(parts[1]).c_str(), nullptr, 10));
    f.charsets.clear();
    for (auto& c : gdi::Split(parts[2], u','))
      if (!c.empty()) f.charsets.push_back(static_cast<BYTE>(std::strtoul(ToUtf8(c).c_str(), nullptr, 10)));
    out.push_back(std::move(f));
  }
  return out;
}

// Takes effect at the next Realize, for every DC. Zero or a negative value brings the real fonts
// back.
void SetTestFontAdvance(int advance_px) {
  auto l = gdi::Lock();
  gdi::g_test_advance = std::max(0, advance_px);
}

}  // namespace plat
