// The exports of "fontdl.dll". State is process-wide and used by one thread at a time: the
// downloaded-font list, the text cursor and the failure mark, all reset when the library is
// attached or detached.
#include "fontdl/fontdl.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plat/codepage.h"
#include "truetype.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/wingdi.h"
#include "win/winnls.h"
#include "xlwriter.h"

namespace {

using fontdl::Span;
using fontdl::XlWriter;
namespace xl = fontdl::xl;

constexpr int kRightLimit = 4725;
// Tested before a line is written, so a line at y 6780 still prints and one at 6781 ends the page.
constexpr int kPageBottom = 6780;

struct Downloaded {
  int id = 0;
  std::string name;  // the PCL XL font name
  uint16_t glyphs = 0;
  std::vector<uint16_t> map;  // glyph of every code below 65,535
  // One flag per char16_t value, one more than `map` holds, because RegisterFont can test it for
  // code 65,535 too.
  std::vector<bool> sent = std::vector<bool>(65536);
  bool select_again = false;
};

// Owns the device context and font of the latest call plus the fonts downloaded so far. Dropping
// the list forgets what was sent, so the next call downloads its font from the start.
struct FontList {
  HDC dc = nullptr;
  HFONT font = nullptr;
  // The single-byte widths of the logical font and ANSI code page of the call that measured
  // them (-1: not yet asked), kept for the next calls with the same font and code page.
  LOGFONTW widths_font{};
  UINT widths_acp = 0;
  std::array<int, 256> byte_widths{};
  // Compares the raw bytes of the structure, which works because MakeLogFont zeroes it first and
  // so leaves no stray bytes behind the face name.
  void MeasureWith(const LOGFONTW& lf, UINT acp) {
    if (widths_acp == acp && acp != 0 && std::memcmp(&widths_font, &lf, sizeof lf) == 0) return;
    widths_font = lf;
    widths_acp = acp;
    byte_widths.fill(-1);
  }
  std::u16string output;  // the file of the call that created the list: removal writes there
  std::vector<Downloaded> fonts;
  // The DC goes first because GDI does not delete a font that is still selected into one.
  void ReleaseDc() {
    if (dc) DeleteDC(dc);
    if (font) DeleteObject(font);
    dc = nullptr;
    font = nullptr;
  }
  ~FontList() { ReleaseDc(); }
};

struct State {
  std::unique_ptr<FontList> list;
  int x = 0, y = 0;
  bool failed = false;  // an EUDC font file could not be opened
  HANDLE file = INVALID_HANDLE_VALUE;
  bool write_failed = false;
  std::unique_ptr<XlWriter> writer;
};
State g;

// Bytes go to the file at once (no buffering of our own below the stream writer's).
bool WriteOut(const uint8_t* data, std::size_t n) {
  // A short write counts as a failure, and the mark then stays set until the next OpenOutput.
  DWORD done = 0;
  if (g.file == INVALID_HANDLE_VALUE || !WriteFile(g.file, data, static_cast<DWORD>(n), &done, nullptr) || done != n) {
    g.write_failed = true;
    return false;
  }
  return true;
}

// Bypasses g.writer. The order in the file still holds because each operator and embedded block
// flushes the writer before raw bytes follow.
void WriteRaw(std::initializer_list<uint8_t> bytes) { WriteOut(std::data(bytes), bytes.size()); }

// Opens `path` for appending and binds a new stream writer to it.
bool OpenOutput(const std::u16string& path) {
  g.writer.reset();
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  SetFilePointer(h, 0, nullptr, FILE_END);
  g.file = h;
  g.write_failed = false;
  g.writer = std::make_unique<XlWriter>(WriteOut);
  return true;
}

// The writer is flushed while the handle is still open, since WriteOut refuses bytes once the
// handle is invalid.
void CloseOutput() {
  if (g.writer) g.writer->Flush();
  if (g.file != INVALID_HANDLE_VALUE) CloseHandle(g.file);
  g.file = INVALID_HANDLE_VALUE;
}

void ResetState() {
  CloseOutput();
  g.writer.reset();
  g.list.reset();
  g.x = g.y = 0;
  g.failed = false;
}

// Stops at the first zero or after `max` characters, so a field filled to the brim without a
// terminator is still read within its bounds.
template <class C>
std::basic_string_view<C> Bounded(const C* s, std::size_t max) {
  return {s, static_cast<std::size_t>(std::find(s, s + max, C(0)) - s)};
}

void Put16Le(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The font bytes of one call, fetched when first needed.
class FontData {
 public:
  FontData(const FNDLPageRecordW& p, HDC dc) : page_(p), dc_(dc) {}
  // Tries once and remembers the outcome. RegisterFont calls this only when it needs font data, so
  // text whose glyphs were all sent before costs no read.
  bool Load() {
    if (tried_) return ok_;
    tried_ = true;
    if (page_.bTTE == 1 ? !ReadFile() : !FromGdi()) return false;
    ok_ = fontdl::ReadDirectory(bytes_, &dir_);
    return ok_;
  }
  Span bytes() const { return bytes_; }
  const fontdl::Directory& dir() const { return dir_; }

 private:
  bool FromGdi() {
    const DWORD n = GetFontData(dc_, 0, 0, nullptr, 0);
    if (n == GDI_ERROR || n == 0) return false;
    bytes_.resize(n);
    return GetFontData(dc_, 0, 0, bytes_.data(), n) == n;
  }
  bool ReadFile() {
    const std::u16string path(Bounded(page_.chFont, 256));
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = h != INVALID_HANDLE_VALUE;
    LARGE_INTEGER size{};
    if (ok) ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && size.QuadPart < (int64_t(1) << 32);
    if (ok) {
      bytes_.resize(static_cast<std::size_t>(size.QuadPart));
      std::size_t at = 0;
      while (ok && at < bytes_.size()) {
        DWORD got = 0;
        // Reads at most 1 MiB at a time. A read that succeeds with no bytes, as when the file has
        // shrunk, counts as a failure; otherwise the loop would never end.
        ok = ::ReadFile(h, bytes_.data() + at, static_cast<DWORD>(std::min<std::size_t>(bytes_.size() - at, 1u << 20)),
                        &got, nullptr) &&
             got > 0;
        at += got;
      }
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) g.failed = true;
    return ok;
  }
  const FNDLPageRecordW& page_;
  HDC dc_;
  bool tried_ = false, ok_ = false;
  std::vector<uint8_t> bytes_;
  fontdl::Directory dir_;
};

void PushBe16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void PushBe32(std::vector<uint8_t>& b, uint32_t v) {
  PushBe16(b, v >> 16);
  PushBe16(b, v & 0xFFFF);
}

void HeaderBlock(std::span<const uint8_t> data) {
  g.writer->UInt16(static_cast<uint16_t>(data.size()), xl::kFontHeaderLength).Op(xl::kReadFontHeader);
  g.writer->Embedded(data);
}

std::span<const uint8_t> NameBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Sends the header as a run of blocks: a fixed start with the glyph count, the 'GT' segment with
// its size, a rebuilt table directory, the table data and a closing block. PlanHeader fixes the
// sizes beforehand, because the segment size goes out before the data it counts.
void WriteFontHeader(const Downloaded& f, const FontData& data) {
  const fontdl::HeaderPlan plan = fontdl::PlanHeader(data.dir(), data.bytes().size());
  const std::size_t d = plan.kept.size();
  XlWriter& w = *g.writer;
  w.UByteArray(NameBytes(f.name), xl::kFontName).UByte(0, xl::kFontFormat).Op(xl::kBeginFontHeader);
  std::vector<uint8_t> b = {0, 0, 0, 1, 1, 0};
  PushBe16(b, f.glyphs);
  HeaderBlock(b);
  b = {'G', 'T'};
  PushBe32(b, plan.segment_size);
  HeaderBlock(b);
  b.clear();
  PushBe32(b, data.dir().version);
  PushBe16(b, static_cast<uint32_t>(d + 1));
  PushBe16(b, data.dir().search_range);
  PushBe16(b, data.dir().entry_selector);
  PushBe16(b, data.dir().range_shift);
  PushBe32(b, fontdl::Tag("gdir"));
  for (int i = 0; i < 3; ++i) PushBe32(b, 0);
  for (std::size_t i = 0; i < d; ++i) {
    PushBe32(b, plan.kept[i].tag);
    PushBe32(b, plan.kept[i].checksum);
    PushBe32(b, plan.placed[i]);
    PushBe32(b, plan.kept[i].length);
  }
  HeaderBlock(b);
  // Table data in chunks: two of 32,768 bytes per whole 65,536, then the rest (maybe none).
  // Bytes past a table's declared length go as zeros.
  for (std::size_t i = 0; i < d; ++i) {
    const Span table = fontdl::TableData(data.bytes(), plan.kept[i]);
    const uint32_t sent = plan.sent[i];
    // Chunk lengths travel as 16-bit numbers, which 65,536 would overflow. A table of 70,000 bytes
    // goes as 32,768, 32,768 and 4,464; one of exactly 65,536 ends with an empty chunk.
    std::vector<uint32_t> chunks(2 * (sent / 65536), 32768);
    chunks.push_back(sent % 65536);
    uint64_t at = 0;
    for (uint32_t n : chunks) {
      w.UInt16(static_cast<uint16_t>(n), xl::kFontHeaderLength).Op(xl::kReadFontHeader);
      w.EmbeddedLength(n);
      // With 10 declared bytes and 12 to send, this gives 10 real bytes and 2 zeros; once `at` is
      // past the table, it gives none.
      const std::size_t real = at < table.size() ? std::min<std::size_t>(n, table.size() - at) : 0;
      w.Append(table.subspan(static_cast<std::size_t>(std::min<uint64_t>(at, table.size())), real));
      const std::vector<uint8_t> zeros(n - real, 0);
      w.Append(zeros);
      w.Flush();
      at += n;
    }
  }
  HeaderBlock(std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 0});
  w.Op(xl::kEndFontHeader);
}

// Integer steps drop the last digit of the height first: 125 at 600 dpi becomes 12, then 7200 / 72
// = 100, the same as for 120.
int CharSize(const FNDLTextRecordW& t, const FNDLPageRecordW& p) { return (t.FontHeight / 10 * p.nResolution) / 72; }

void SelectFont(const Downloaded& f, const FNDLTextRecordW& t, const FNDLPageRecordW& p) {
  XlWriter& w = *g.writer;
  w.UByteArray(NameBytes(f.name), xl::kFontName)
      .Real32(static_cast<float>(CharSize(t, p)), xl::kCharSize)
      .UInt16(1, xl::kSymbolSet)
      .Op(xl::kSetFont);
  w.Real32(t.bBold == 1 ? 0.01f : 0.0f, xl::kCharBoldValue).Op(xl::kSetCharBoldValue);
  w.Real32Xy(t.bItalic == 1 ? 0.1583f : 0.0f, 0.0f, xl::kCharShear).Op(xl::kSetCharShear);
  w.SInt16(0, xl::kCharAngle).Op(xl::kSetCharAngle);
}

// One glyph record; true when the glyph had an outline to send.
bool SendGlyph(const FontData& data, uint32_t glyph, uint16_t code) {
  const Span outline = fontdl::GlyphOutline(data.bytes(), data.dir(), glyph);
  std::vector<uint8_t> b = {1, 0};
  // Counts this field and the glyph number besides the outline: 100 outline bytes give 104 here
  // and 106 for the whole record. kMaxOutline keeps it within 16 bits.
  PushBe16(b, static_cast<uint32_t>(outline.size() + 4));
  PushBe16(b, glyph);
  b.insert(b.end(), outline.begin(), outline.end());
  g.writer->UInt16(code, xl::kCharCode).UInt32(static_cast<uint32_t>(b.size()), xl::kCharDataSize).Op(xl::kReadChar);
  g.writer->Embedded(b);
  return !outline.empty();
}

// A composite glyph draws with other glyphs, so those are sent as well, under code 0xFFFF, which
// the character map does not cover. The result reports the main glyph only.
bool DownloadChar(const FontData& data, uint16_t glyph, uint16_t code) {
  const bool ok = SendGlyph(data, glyph, code);
  for (uint16_t c : fontdl::Components(fontdl::GlyphOutline(data.bytes(), data.dir(), glyph)))
    SendGlyph(data, c, 0xFFFF);
  return ok;
}

Downloaded* FindFont(int id) {
  for (Downloaded& f : g.list->fonts)
    if (f.id == id) return &f;
  return nullptr;
}

// Registers the font when it is new and sends the glyphs of `line` not sent before; `glyphs`
// receives the glyph of every position (32 for none). False when the call fails.
bool RegisterFont(const FNDLTextRecordW& t, const FNDLPageRecordW& p, std::u16string_view line,
                  std::vector<uint16_t>* glyphs, Downloaded** font) {
  FontData data(p, g.list->dc);
  // The id alone decides whether the font is new; a known id keeps the name and character map of
  // its first call.
  Downloaded* f = FindFont(p.nFontId);
  if (!f) {
    Downloaded n;
    n.id = p.nFontId;
    if (!data.Load() || !fontdl::GlyphCount(data.bytes(), data.dir(), &n.glyphs)) return false;
    char id[16];
    std::snprintf(id, sizeof id, "%x", static_cast<unsigned>(p.nFontId));
    n.name = std::string("OT:") + id + ":" + plat::ToAnsi(Bounded(p.chFont, 256)) + ":n";
    WriteFontHeader(n, data);
    if (!fontdl::BuildCharMap(data.bytes(), data.dir(), n.glyphs, &n.map)) return false;
    g.list->fonts.push_back(std::move(n));
    f = &g.list->fonts.back();
  }
  *font = f;
  SelectFont(*f, t, p);
  bool begun = false;
  glyphs->clear();
  for (char16_t c : line) {
    uint16_t glyph = c < fontdl::kMapCodes ? f->map[c] : fontdl::kNoGlyph;
    // Glyph numbers at or past the font's count are passed on unsent. Characters sent by an
    // earlier call are skipped, so repeated text adds no glyph data.
    if (glyph < f->glyphs && !f->sent[c]) {
      if (c == u' ') {
        f->sent[c] = true;
      } else {
        if (!data.Load()) return false;
        // Opens the glyph block on the first glyph that needs it; when there is none, neither the
        // begin nor the end operator is written.
        if (!begun) g.writer->UByteArray(NameBytes(f->name), xl::kFontName).Op(xl::kBeginChar);
        begun = true;
        if (DownloadChar(data, glyph, c)) f->sent[c] = true;
        else glyph = fontdl::kNoGlyph;
      }
    }
    glyphs->push_back(glyph);
  }
  if (begun) g.writer->Op(xl::kEndChar);
  return true;
}

class TextWriter {
 public:
  TextWriter(FNDLTextRecordW& t, FNDLPageRecordW& p, Downloaded& f, std::u16string_view line,
             const std::vector<uint16_t>& glyphs)
      : t_(t), p_(p), f_(f), line_(line), glyphs_(glyphs) {}

  // Splits the line into pieces that fit and writes each at the cursor. It stops early at a
  // character without a glyph or at the page bottom, leaving nOffsetToText where the next call can
  // resume.
  int Run() {
    if (f_.select_again) {
      SelectFont(f_, t_, p_);
      f_.select_again = false;
      t_.bPageEnded = 0;
    }
    // Clip to the interior of (0, 0, 4900, 6400).
    WriteRaw({0xC0, 0x00, 0xF8, 0x53, 0xE3, 0, 0, 0, 0, 0x24, 0x13, 0x00, 0x19, 0xF8, 0x42, 0x68});
    std::size_t start = 0;
    while (start < line_.size()) {
      int sum = 0;
      std::size_t n = 0;
      bool broke = false;
      for (std::size_t i = start; i < line_.size(); ++i) {
        const char16_t c = line_[i];
        if (glyphs_[i] == fontdl::kNoGlyph && c != u' ' && c != u'\u3000' && c != u'=') {
          // The text before the missing character is written first; nNextX then gives the x where
          // that character belongs, and the offset points at it. With `start` 10 and `i` 15, the
          // offset grows by the 10 written earlier plus 5.
          const int before = WidthOf(start, i);
          if (i > start) WriteLine(start, i - start);
          p_.nNextX = g.x + before;
          t_.nOffsetToText += static_cast<int32_t>(written_ + (i - start));
          return kFndlNoGlyph;
        }
        sum += Width(i);
        if (g.x + sum > kRightLimit) {
          broke = true;
          // Without a space the line is cut just before the character that overflows. The search
          // below prefers the last space up to that character and keeps it on this line: in "ab
          // cd" overflowing at index 4, the space at 2 gives 3 characters.
          n = i - start;
          for (std::size_t s = i + 1; s-- > start;)
            if (line_[s] == u' ') {
              n = s - start + 1;
              break;
            }
          // A character wider than a whole line from the margin is written alone rather than
          // wrapped for ever.
          if (n == 0 && g.x == t_.nLeftMargin) n = 1;
          break;
        }
        if (i + 1 == line_.size()) n = line_.size() - start;
      }
      // Checked before the line is written, so the offset covers only text already on the page and
      // the caller can repeat the call for the rest.
      if (g.y > kPageBottom) {
        t_.nOffsetToText += static_cast<int32_t>(written_);
        t_.bPageEnded = 1;
        for (Downloaded& f : g.list->fonts) f.select_again = true;
        return kFndlPageFull;
      }
      if (n > 0) WriteLine(start, n);
      // Only a wrapped line moves the cursor; the last piece leaves it where that piece began.
      // When nothing fitted (n is 0), moving to the margin is what lets the next round write at
      // least one character.
      if (broke) {
        g.y += p_.nLineAdvance;
        g.x = t_.nLeftMargin;
      }
      written_ += n;
      start += n;
    }
    return kFndlDone;
  }

 private:
  int Width(std::size_t i) {
    if (widths_.size() <= i) widths_.resize(line_.size(), -1);
    if (widths_[i] >= 0) return widths_[i];
    const char16_t c = line_[i];
    int w = 0;
    HDC dc = g.list->dc;
    if (p_.bTTE == 1) {
      w = CharSize(t_, p_);
    } else if (c <= 0xFF) {
      // A reference into the shared table, so later calls reuse the answer. A failed query stores
      // 0 and is not repeated.
      int& known = g.list->byte_widths[c];
      if (known < 0 && !GetCharWidthA(dc, c, c, &known)) known = 0;
      w = known;
    } else if (c == 0x3000) {
      if (!GetCharWidthW(dc, c, c, &w)) w = 0;
    } else {
      GLYPHMETRICS gm{};
      // FIXED holds the fraction before the whole part, so {0, 1} is 1.0.
      const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
      // Asks by glyph number, for the metrics alone. The width runs from the origin to the right
      // edge of the ink: a box 20 wide starting at 2 gives 22. A failed query leaves 0.
      if (GetGlyphOutlineW(dc, glyphs_[i], GGO_METRICS | GGO_GLYPH_INDEX, &gm, 0, nullptr, &identity) != GDI_ERROR)
        w = std::max(0, static_cast<int>(gm.gmBlackBoxX) + gm.gmptGlyphOrigin.x);
    }
    widths_[i] = w;
    return w;
  }
  int WidthOf(std::size_t from, std::size_t to) {
    int s = 0;
    for (std::size_t i = from; i < to; ++i) s += Width(i);
    return s;
  }
  // The codes and their widths go as two arrays of equal length, using the same widths that
  // decided the line breaks.
  void WriteLine(std::size_t from, std::size_t n) {
    std::vector<uint8_t> b = {0xD3};
    Put16Le(b, g.x);
    Put16Le(b, g.y);
    b.insert(b.end(), {0xF8, 0x4C, 0x6B, 0xC9, 0xC1});
    Put16Le(b, static_cast<int>(n));
    for (std::size_t i = from; i < from + n; ++i) Put16Le(b, line_[i]);
    b.insert(b.end(), {0xF8, 0xAB, 0xC9, 0xC1});
    Put16Le(b, static_cast<int>(n));
    for (std::size_t i = from; i < from + n; ++i) Put16Le(b, Width(i));
    b.insert(b.end(), {0xF8, 0xAF, 0xA8});
    WriteOut(b.data(), b.size());
    if (t_.bUnderline == 1) Underline(WidthOf(from, from + n));
  }
  void Underline(int width) {
    OUTLINETEXTMETRICW otm{};
    otm.otmSize = sizeof otm;
    if (!GetOutlineTextMetricsW(g.list->dc, sizeof otm, &otm)) return;
    // The position is usually negative, below the baseline, while y grows down the page: at y
    // 1000, position -12 and size 6 give a bar from 1012 to 1018.
    const int top = g.y + std::abs(otm.otmsUnderscorePosition);
    const int bottom = top + std::abs(otm.otmsUnderscoreSize);
    WriteRaw({0xC0, 240, 0xF8, 0x2C, 0x7B});
    WriteRaw({0xC0, 0x00, 0xF8, 0x05, 0x79});
    std::vector<uint8_t> b = {0x85, 0xE3};
    Put16Le(b, g.x);
    Put16Le(b, top);
    Put16Le(b, g.x + width);
    Put16Le(b, bottom);
    b.insert(b.end(), {0xF8, 0x42, 0xA1, 0x86});
    WriteOut(b.data(), b.size());
    WriteRaw({0xC0, 252, 0xF8, 0x2C, 0x7B});
  }

  FNDLTextRecordW& t_;
  FNDLPageRecordW& p_;
  Downloaded& f_;
  std::u16string_view line_;
  const std::vector<uint16_t>& glyphs_;
  std::vector<int> widths_;
  std::size_t written_ = 0;  // characters this call wrote on earlier lines
};

LOGFONTW MakeLogFont(const FNDLTextRecordW& t, const FNDLPageRecordW& p) {
  LOGFONTW lf{};
  lf.lfHeight = t.FontHeight;
  lf.lfEscapement = p.lfEscapement;
  lf.lfOrientation = p.lfOrientation;
  lf.lfWeight = p.lfWeight;
  lf.lfItalic = static_cast<BYTE>(t.bItalic ? t.bItalic : p.lfItalic);
  lf.lfUnderline = static_cast<BYTE>(t.bUnderline ? t.bUnderline : p.lfUnderline);
  lf.lfStrikeOut = static_cast<BYTE>(p.lfStrikeOut);
  lf.lfCharSet = static_cast<BYTE>(p.lfCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(p.lfOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(p.lfClipPrecision);
  lf.lfQuality = static_cast<BYTE>(p.lfQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(p.lfPitchAndFamily);
  // The face as the ANSI code page has it.
  const std::u16string face = plat::FromAnsi(plat::ToAnsi(Bounded(p.chFont, 256)));
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
  return lf;
}

// Works on copies of both records, so a failed start leaves the caller's untouched. The steps
// depend on each other: the font must be in the DC before it is registered, and the output open
// before anything is sent.
int Download(FNDLTextRecordW* text, FNDLPageRecordW* page) {
  if (!text || !page) return kFndlFailed;
  FNDLTextRecordW t = *text;
  FNDLPageRecordW p = *page;
  const std::u16string_view all = Bounded(t.szText, 516);
  // An offset of -5 becomes 0, and one past the text becomes its length, which leaves an empty
  // line.
  const std::size_t skip = static_cast<std::size_t>(std::clamp<int64_t>(t.nOffsetToText, 0, int64_t(all.size())));
  const std::u16string line(all.substr(skip));
  t.nOffsetToText = static_cast<int32_t>(skip);
  p.nNextX = 0;

  const LOGFONTW lf = MakeLogFont(t, p);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontIndirectW(&lf);
  if (dc && font) SelectObject(dc, font);
  const std::u16string output(Bounded(p.chOutputFile, 256));
  if (!dc || !font || !OpenOutput(output)) {
    if (dc) DeleteDC(dc);
    if (font) DeleteObject(font);
    g.writer.reset();
    return kFndlFailed;
  }
  if (!g.list) {
    g.list = std::make_unique<FontList>();
    g.list->output = output;
  }
  g.list->ReleaseDc();
  g.list->dc = dc;
  g.list->font = font;
  g.list->MeasureWith(lf, GetACP());

  std::vector<uint16_t> glyphs;
  Downloaded* f = nullptr;
  // A failure here drops every downloaded font, not only this one, so the next call starts a new
  // list.
  if (!RegisterFont(t, p, line, &glyphs, &f)) {
    CloseOutput();
    g.writer.reset();
    g.list.reset();
    return kFndlFailed;
  }
  int result = TextWriter(t, p, *f, line, glyphs).Run();
  page->nNextX = p.nNextX;
  if (t.bPageEnded) text->bPageEnded = t.bPageEnded;
  if (t.nOffsetToText) text->nOffsetToText = t.nOffsetToText;
  // Closing flushes the writer, so write_failed is final only after this.
  CloseOutput();
  // Bytes that never reached the file are no success.
  if (g.write_failed) return kFndlFailed;
  if (result == kFndlDone && g.failed) result = kFndlFailed;
  return result;
}

void Remove(int* id) {
  if (!g.list || g.list->fonts.empty() || !id) return;
  // Appends to the file the list was created with; if that cannot be opened, the list is dropped
  // all the same.
  if (!OpenOutput(g.list->output)) {
    g.writer.reset();
    g.list.reset();
    return;
  }
  auto& fonts = g.list->fonts;
  auto it = std::find_if(fonts.begin(), fonts.end(), [&](const Downloaded& f) { return f.id == *id; });
  if (it != fonts.end()) {
    g.writer->UByteArray(NameBytes(it->name), xl::kFontName).Op(xl::kRemoveFont);
    fonts.erase(it);
  }
  CloseOutput();
  // The last font takes the list with it, so the next download starts a new one with its own
  // output file. The cursor is kept.
  if (fonts.empty()) {
    g.writer.reset();
    g.list.reset();
  }
}

template <class From, class To>
void CopyNumbers(const From& from, To& to) {
  to.FontHeight = from.FontHeight;
  to.bBold = from.bBold;
  to.bItalic = from.bItalic;
  to.bUnderline = from.bUnderline;
  to.reserved = from.reserved;
  to.nOffsetToText = from.nOffsetToText;
  to.nLeftMargin = from.nLeftMargin;
  to.bPageEnded = from.bPageEnded;
}

void CopyString(std::string_view from, WCHAR* to, std::size_t max) {
  const std::u16string w = plat::FromAnsi(from);
  std::fill(to, to + max, u'\0');
  std::copy_n(w.begin(), std::min(w.size(), max - 1), to);
}

}  // namespace

extern "C" {

PLAT_EXPORT int FNDLFontDownloadW(FNDLTextRecordW* text, FNDLPageRecordW* page) { return Download(text, page); }

PLAT_EXPORT int FNDLFontDownloadA(FNDLTextRecordA* text, FNDLPageRecordA* page) {
  if (!text || !page) return kFndlFailed;
  auto t = std::make_unique<FNDLTextRecordW>();
  auto p = std::make_unique<FNDLPageRecordW>();
  CopyString(Bounded(text->szText, 516), t->szText, 516);
  CopyNumbers(*text, *t);
  CopyString(Bounded(page->chFont, 256), p->chFont, 256);
  CopyString(Bounded(page->chOutputFile, 256), p->chOutputFile, 256);
  // Copied as one block, so the fields from nFontId on must have the same order and sizes in both
  // records.
  std::memcpy(&p->nFontId, &page->nFontId, sizeof *page - offsetof(FNDLPageRecordA, nFontId));
  // Offsets count characters of the converted text.
  const int result = Download(t.get(), p.get());
  text->nOffsetToText = t->nOffsetToText;
  text->bPageEnded = t->bPageEnded;
  page->nNextX = p->nNextX;
  return result;
}

PLAT_EXPORT void FNDLRemoveFontW(int* id) { Remove(id); }
PLAT_EXPORT void FNDLRemoveFontA(int* id) { FNDLRemoveFontW(id); }

// A null pointer leaves that coordinate as it is, so two nulls just read y.
PLAT_EXPORT int FNDLSetCursor(int* x, int* y) {
  if (x) g.x = *x;
  if (y) g.y = *y;
  return g.y;
}

PLAT_EXPORT int FNDLGetCursor() { return g.y; }

PLAT_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Thread notifications leave the state alone, because it belongs to the whole process.
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH) ResetState();
  return TRUE;
}

}  // extern "C"
