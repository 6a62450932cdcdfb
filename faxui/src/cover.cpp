// The cover sheet's composition at job start and the cover text writer.
#include "cover.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drvbase/driver_file.h"
#include "drvbase/job_text.h"
#include "faxdriver.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/winnls.h"
#include "win/winreg.h"
#include "win/winresource.h"

namespace fax {

namespace {

// Builds a job's cover sheet by appending PCL XL text to a working copy of the template.
// ComposeCoverSheet gathers the settings, makes the copy and runs LayOutCoverSheet, a second time
// with a fallback face if the first run fails. The layout passes each text as a CoverTextItem to
// WriteCoverText, which writes printer-font operators itself or hands the item to
// WriteDownloadedText. One running y links the texts, so their order matters. The download library
// must be loaded before the first text, and its fonts removed before it is unloaded.
constexpr int kWrapX = 4725, kPageEndY = 6780, kTopY = 450, kLineAdvance = 115;
// Calls of the download library for one line at most: a library that never finishes fails.
constexpr int kMaxDownloadCalls = 100000;

// Appends the low byte first and keeps only 16 bits: 4725 (0x1275) becomes 75 12, and -1 becomes
// FF FF.
void Put16(std::string& s, int v) {
  const auto u = static_cast<std::uint16_t>(v);
  s.push_back(static_cast<char>(u & 0xFF));
  s.push_back(static_cast<char>(u >> 8));
}

// Copies with memcpy because the offset need not be aligned for 16-bit units. The text ends at the
// first zero, or after `chars` units if there is none; the block must reach to offset + 2 * chars.
std::u16string BlockText(const BYTE* block, std::size_t offset, std::size_t chars) {
  std::u16string s(chars, u'\0');
  std::memcpy(s.data(), block + offset, chars * 2);
  return s.substr(0, s.find(u'\0'));
}

std::uint32_t BlockU32(const BYTE* block, std::size_t offset) {
  std::uint32_t v;
  std::memcpy(&v, block + offset, 4);
  return v;
}

// A null module gives an empty text, and so does an id without a string, because the buffer starts
// zeroed. Longer strings are cut to 255 units.
std::u16string ResourceText(HMODULE module, UINT id) {
  if (!module) return {};
  WCHAR text[256] = {};
  LoadStringW(module, id, text, 256);
  return std::u16string(text);
}

// The whole-file copy of `from` over `to`, its attributes cleared.
void CopyOver(const std::u16string& from, const std::u16string& to) {
  CopyFileW(from.c_str(), to.c_str(), FALSE);
  // The copy takes over the template's attributes; a read-only one would make the later open for
  // appending fail.
  SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An output file opened for appending; each Write is one write call.
class Appender {
 public:
  explicit Appender(const std::u16string& path) {
    file_ = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file_ != INVALID_HANDLE_VALUE) SetFilePointer(file_, 0, nullptr, FILE_END);
  }
  ~Appender() { Close(); }
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;
  bool ok() const { return file_ != INVALID_HANDLE_VALUE; }
  // After a failed open this does nothing, so callers that must know test ok() first.
  void Write(const std::string& bytes) {
    DWORD written = 0;
    if (ok()) WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  // Resetting the handle lets the destructor run after an explicit Close without closing twice.
  void Close() {
    if (ok()) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// A memory device context with a font selected, released at the end.
class MeasuringFont {
 public:
  explicit MeasuringFont(const LOGFONTW& lf) {
    dc_ = CreateCompatibleDC(nullptr);
    font_ = CreateFontIndirectW(&lf);
    if (dc_ && font_) old_ = SelectObject(dc_, font_);
  }
  ~MeasuringFont() {
    // The previous font goes back first, since GDI does not delete a font that is still selected
    // into a device context.
    if (dc_ && old_) SelectObject(dc_, old_);
    if (font_) DeleteObject(font_);
    if (dc_) DeleteDC(dc_);
  }
  MeasuringFont(const MeasuringFont&) = delete;
  MeasuringFont& operator=(const MeasuringFont&) = delete;
  HDC dc() const { return dc_; }
  int Width(char16_t ch) const {
    INT w = 0;
    if (!GetCharWidth32W(dc_, ch, ch, &w)) return 0;
    // A width above 32767 turns negative here; ByteText then picks 16-bit spacing and writes that
    // width as 0.
    return static_cast<int>(static_cast<std::int16_t>(w));  // the 16-bit query
  }
  int TextWidth(const std::u16string& s) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
  }

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// The face is cut to 31 units, and the zeroed structure supplies the terminator. A positive height
// asks GDI for the cell height, not the character height.
LOGFONTW MakeLogFont(const std::u16string& face, int height, bool bold, bool italic, BYTE pitch) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = bold ? 700 : 400;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfCharSet = 0;
  lf.lfPitchAndFamily = pitch;
  std::copy_n(face.data(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
  return lf;
}

// Gives 0 for a font without outline metrics. GDI reports a position below the baseline as
// negative, which is why the caller takes the absolute value.
int UnderscorePosition(HDC dc) {
  OUTLINETEXTMETRICW m{};
  m.otmSize = sizeof m;
  return GetOutlineTextMetricsW(dc, sizeof m, &m) ? m.otmsUnderscorePosition : 0;
}
int UnderscoreSize(HDC dc) {
  OUTLINETEXTMETRICW m{};
  m.otmSize = sizeof m;
  return GetOutlineTextMetricsW(dc, sizeof m, &m) ? static_cast<int>(m.otmsUnderscoreSize) : 0;
}

// Clears the whole array first, so nothing of an earlier, longer text stays behind, and copies at
// most N - 1 units so that a terminator remains.
template <std::size_t N>
void PutUnits(WCHAR (&to)[N], std::u16string_view s, std::size_t max) {
  std::fill_n(to, N, u'\0');
  std::copy_n(s.data(), std::min({s.size(), max, N - 1}), to);
}

struct MatchRecord {
  FNDLPageRecordW* page;
  bool found = false;
};

// Fills the page record's font fields from the first TrueType face of the record's name.
int CALLBACK MatchTrueTypeFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
  auto* m = reinterpret_cast<MatchRecord*>(param);
  // Returning 1 goes on to the next font, returning 0 ends the enumeration.
  if (type != TRUETYPE_FONTTYPE) return 1;
  for (int i = 0; i < 256; ++i) {
    // Beyond the end of lfFaceName the face counts as zeros, so a longer name in the record cannot
    // match. Only ASCII letters are compared without regard to case.
    const char16_t a = i < LF_FACESIZE ? lf->lfFaceName[i] : u'\0', b = m->page->chFont[i];
    const auto fold = [](char16_t c) { return c < 128 ? static_cast<char16_t>(std::tolower(c)) : c; };
    if (fold(a) != fold(b)) return 1;
    if (!a) break;
  }
  FNDLPageRecordW& p = *m->page;
  p.lfHeight = lf->lfHeight;
  p.lfWidth = lf->lfWidth;
  p.lfEscapement = lf->lfEscapement;
  p.lfOrientation = lf->lfOrientation;
  p.lfWeight = lf->lfWeight;
  p.lfItalic = lf->lfItalic;
  p.lfUnderline = lf->lfUnderline;
  p.lfStrikeOut = lf->lfStrikeOut;
  p.lfCharSet = lf->lfCharSet;
  p.lfOutPrecision = lf->lfOutPrecision;
  p.lfClipPrecision = lf->lfClipPrecision;
  p.lfQuality = lf->lfQuality;
  p.lfPitchAndFamily = lf->lfPitchAndFamily;
  m->found = true;
  return 0;
}

// Accepts a drive letter with colon and slash, or a leading double backslash. "C:font.tte" and
// "\font.tte" are refused because they depend on the current directory or drive.
bool IsAbsolutePath(std::u16string_view p) {
  const bool drive = p.size() >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) &&
                     p[1] == u':' && (p[2] == u'\\' || p[2] == u'/');
  return drive || (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\');
}

// The line and rest of a text cut at its first CR-LF.
struct Cut {
  std::u16string line, rest;
  bool at_crlf = false;
};
// "a\r\nb\r\nc" gives line "a" and rest "b\r\nc". Without a CR-LF the line is the whole text and
// at_crlf is false, which ends the caller's loop. A text ending in CR-LF yields one more, empty
// line.
Cut CutAtLineEnd(const std::u16string& text) {
  const std::size_t crlf = text.find(u"\r\n");
  if (crlf == std::u16string::npos) return {text, {}, false};
  return {text.substr(0, crlf), text.substr(crlf + 2), true};
}

}  // namespace

// ---- byte strings

namespace coverxl {

std::string Rectangle(int x1, int y1, int x2, int y2) {
  std::string s = "\x85\xE3";
  for (int v : {x1, y1, x2, y2}) Put16(s, v);
  return s + "\xF8\x42\xA1\x86";
}

std::string Clip(int x1, int y1, int x2, int y2) {
  // The length is given because the bytes contain a zero, at which a plain C string would end.
  std::string s("\xC0\x00\xF8\x53\xE3", 5);
  for (int v : {x1, y1, x2, y2}) Put16(s, v);
  return s + "\xF8\x42\x68";
}

std::string PenSource(int value, int attribute) {
  std::string s = "\xC0";
  s.push_back(static_cast<char>(value));
  s += "\xF8";
  s.push_back(static_cast<char>(attribute));
  return s + "\x79";
}

std::string Rop(int rop) {
  std::string s = "\xC0";
  s.push_back(static_cast<char>(rop));
  return s + "\xF8\x2C\x7B";
}

std::string PrinterFont(const std::string& name, float char_size, int symbol_set) {
  std::string s("\xC8\xC1\x10\x00", 4);
  // The name must fill exactly 16 bytes, because that count is fixed in the bytes before it:
  // shorter names are padded with spaces, longer ones cut.
  std::string padded = name.substr(0, 16);
  padded.resize(16, ' ');
  s += padded;
  s += "\xF8\xA8\xC5";
  char real[4];
  // The float goes out in the machine's own byte order, which agrees with the low-byte-first order
  // of Put16 on a little-endian machine.
  std::memcpy(real, &char_size, 4);
  s.append(real, 4);
  s += "\xF8\xA6\xC1";
  Put16(s, symbol_set);
  return s + "\xF8\xAA\x6F";
}

std::string Cursor(int x, int y) {
  std::string s = "\xD3";
  Put16(s, x);
  Put16(s, y);
  return s + "\xF8\x4C\x6B";
}

// Needs one width per character. A single width outside 0 to 255 switches the whole array to
// 16-bit values: 120 and 300 go out as 78 00 2C 01, while 120 and 90 take one byte each.
std::string ByteText(const std::u16string& text, const std::vector<int>& widths) {
  std::string s = "\xC8\xC1";
  Put16(s, static_cast<int>(text.size()));
  for (char16_t ch : text) s.push_back(static_cast<char>(ch & 0xFF));
  s += "\xF8\xAB";
  const bool wide = std::any_of(widths.begin(), widths.end(), [](int w) { return w > 255 || w < 0; });
  s += wide ? "\xC9\xC1" : "\xC8\xC1";
  Put16(s, static_cast<int>(widths.size()));
  for (int w : widths) {
    if (wide) Put16(s, std::max(w, 0));
    else s.push_back(static_cast<char>(w & 0xFF));
  }
  return s + "\xF8\xAF\xA8";
}

std::string BeginPage() { return std::string("\xC0\x00\xF8\x28\xC0\x02\xF8\x25\x43", 9); }
std::string EndPage() { return std::string("\xC1\x01\x00\xF8\x31\x44", 6); }

}  // namespace coverxl

// ---- the font download library

int LoadFontDownload(HANDLE printer, FontDownload& fonts) {
  fonts = {};
  WCHAR path[260] = {};
  if (!FindDriverFile(printer, u"fontdl.dll", path, sizeof path)) return 0;
  fonts.module = LoadLibraryW(path);
  if (!fonts.module) return 0;
  fonts.set_cursor = reinterpret_cast<FNDLSetCursorProc>(GetProcAddress(fonts.module, "FNDLSetCursor"));
  fonts.download = reinterpret_cast<FNDLFontDownloadWProc>(GetProcAddress(fonts.module, "FNDLFontDownloadW"));
  fonts.get_cursor = reinterpret_cast<FNDLGetCursorProc>(GetProcAddress(fonts.module, "FNDLGetCursor"));
  fonts.remove = reinterpret_cast<FNDLRemoveFontProc>(GetProcAddress(fonts.module, "FNDLRemoveFontW"));
  // All four entries or none: if one is missing the library is freed again, so a caller that gets
  // 0 has nothing to unload.
  if (fonts.set_cursor && fonts.download && fonts.get_cursor && fonts.remove) return 1;
  UnloadFontDownload(fonts);
  return 0;
}

// The entry pointers are cleared with the module, as they would point into an unloaded library; a
// second call then does nothing.
void UnloadFontDownload(FontDownload& fonts) {
  if (fonts.module) FreeLibrary(fonts.module);
  fonts = {};
}

int FindEudcFont(char16_t* face, int by_face) {
  // The values lie under a subkey named after the ANSI code page, for example EUDC\932.
  std::u16string key = u"EUDC\\";
  for (char ch : std::to_string(GetACP())) key.push_back(static_cast<char16_t>(ch));
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
  // The wanted name is copied before the search because `face` is both input and output. When
  // nothing is found `face` stays as it was, so the caller can go on to another lookup.
  const std::u16string wanted = by_face ? std::u16string(face) : std::u16string(u"SystemDefaultEUDCFont");
  int found = 0;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    DWORD name_size = 256, type = 0;
    BYTE data[512] = {};
    // Two bytes are held back so that the zeroed buffer still ends in a zero unit if the stored
    // value has no terminator.
    DWORD data_size = sizeof data - 2;
    if (RegEnumValueW(k, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
    if (wanted != std::u16string(name)) continue;
    std::u16string path(reinterpret_cast<const char16_t*>(data), data_size / 2);
    path = path.substr(0, path.find(u'\0')).substr(0, 255);
    // A value that is not an absolute path is no font: never a file looked up elsewhere.
    if (IsAbsolutePath(path)) {
      std::fill_n(face, 256, u'\0');
      std::copy(path.begin(), path.end(), face);
      found = 1;
    }
    // The first value with the wanted name ends the search, even if its path was refused.
    break;
  }
  RegCloseKey(k);
  return found;
}

int WriteDownloadedText(FontDownload& fonts, CoverTextItem* item, int* y, int remove, int fallback) {
  if (remove) {
    // Covers each id the layout can hand out: the base, the two EUDC fonts at +1 and +2, and the
    // separate title face at +3. The library gets a copy, so it cannot disturb the loop variable.
    for (int id = item->font_id; id <= item->font_id + 3; ++id) {
      int v = id;
      fonts.remove(&v);
    }
    return 0;
  }
  int x = item->x, cy = *y;
  fonts.set_cursor(&x, &cy);
  auto text = std::make_unique<FNDLTextRecordW>();
  auto page = std::make_unique<FNDLPageRecordW>();
  std::memset(text.get(), 0, sizeof *text);
  std::memset(page.get(), 0, sizeof *page);
  text->FontHeight = item->height;
  text->bBold = item->bold;
  text->bItalic = item->italic;
  text->bUnderline = item->download_underline;
  text->nLeftMargin = item->x;
  PutUnits(page->chFont, item->download_face, 255);
  PutUnits(page->chOutputFile, item->output_file, 255);
  page->nFontId = item->font_id;
  page->nPaperWidth = kPageEndY;
  page->nTextWidth = kWrapX;
  page->nResolution = 600;
  page->nLineAdvance = kLineAdvance;
  {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW all{};
    // The default character set with an empty face name enumerates all installed families. If none
    // matches, the font fields of the page record stay zero.
    all.lfCharSet = DEFAULT_CHARSET;
    MatchRecord match{page.get()};
    EnumFontFamiliesExW(dc, &all, MatchTrueTypeFace, reinterpret_cast<LPARAM>(&match), 0);
    DeleteDC(dc);
  }
  int missing = -1, attempts = 2;  // carried from one line of the item to the next
  Cut cut = CutAtLineEnd(item->text);
  for (;;) {
    PutUnits(text->szText, cut.line, 512);
    text->nOffsetToText = 0;
    for (int calls = 0;; ++calls) {
      if (calls >= kMaxDownloadCalls) return kCoverFailed;
      const int r = fonts.download(text.get(), page.get());
      if (r == kFndlDone) break;
      if (r == kFndlPageFull) {
        // The file is opened only for the page break and closed before the next library call,
        // since the library is given the same path in chOutputFile.
        Appender out(item->output_file);
        if (!out.ok()) return 0;
        out.Write(coverxl::EndPage());
        out.Write(coverxl::BeginPage());
        out.Close();
        int px = kTopY, py = kTopY;
        fonts.set_cursor(&px, &py);
        continue;
      }
      if (r != kFndlNoGlyph) return kCoverFailed;
      bool found = false;
      // First stop at a character, say offset 5: missing becomes 5, attempts falls to 1, and the
      // user's EUDC font for this face is tried under id +1. chFont still holds the face name here
      // and receives the font's path.
      if (missing < 0) {
        --attempts;
        page->bTTE = 1;
        missing = text->nOffsetToText;
        if (FindEudcFont(page->chFont, 1)) {
          int nx = page->nNextX, ny = fonts.get_cursor();
          fonts.set_cursor(&nx, &ny);
          page->nFontId = item->font_id + 1;
          found = true;
        }
      }
      // Reached in the same pass when the face has no EUDC font, or in a later one when that font
      // stopped at the same offset. The system default EUDC font is the last try, as attempts is
      // then 0.
      if (!found && missing == text->nOffsetToText && attempts > 0) {
        --attempts;
        page->bTTE = 1;
        if (FindEudcFont(page->chFont, 0)) {
          int nx = page->nNextX, ny = fonts.get_cursor();
          fonts.set_cursor(&nx, &ny);
          page->nFontId = item->font_id + 2;
          found = true;
        }
      }
      if (found) continue;
      if (!fallback) return kCoverFailed;
      PutUnits(page->chFont, item->download_face, 255);
      page->bTTE = 0;
      int nx = page->nNextX;
      // Stopping again at the same offset means that no font had the character: it is skipped and
      // a space's width left in its place. At another offset the EUDC font has got past the
      // missing one, so the item's own face resumes there without skipping.
      if (missing == text->nOffsetToText) {
        text->nOffsetToText += 1;
        nx += item->space_width;
      }
      int ny = fonts.get_cursor();
      fonts.set_cursor(&nx, &ny);
      page->nFontId = item->font_id;
      missing = -1;
      attempts = 2;
    }
    if (!cut.at_crlf) return fonts.get_cursor();
    int nx = 450, ny = fonts.get_cursor() + kLineAdvance;
    fonts.set_cursor(&nx, &ny);
    cut = CutAtLineEnd(cut.rest);
    PutUnits(page->chFont, item->download_face, 255);
    page->nFontId = item->font_id;
    page->bTTE = 0;
  }
}

// The item is taken by value because download mode fills in its space width. `y` enters as the
// first line's position and leaves as the last line's; the caller adds the distance to the next
// text.
int WriteCoverText(FontDownload& fonts, CoverTextItem item, int* y, int fallback) {
  const MeasuringFont font(
      MakeLogFont(item.measuring_face, item.height, item.bold == 1, item.italic == 1, item.style == 2 ? 18 : 1));
  if (!font.dc()) return kCoverFailed;
  Appender out(item.output_file);
  if (!out.ok()) return kCoverFailed;
  out.Write(coverxl::Clip(0, 0, 4900, 6400));
  if (item.download_mode) {
    // Closed before the library is called, because it is given the same file; the clip written
    // above thus stands ahead of the library's output.
    out.Close();
    item.space_width = font.Width(u' ');
    const int r = WriteDownloadedText(fonts, &item, y, 0, fallback);
    if (r == 0 || r == kCoverFailed) return kCoverFailed;
    *y = r;
    return kCoverDone;
  }
  const std::string printer_font = coverxl::PrinterFont(item.printer_font, item.char_size, 629);
  out.Write(printer_font);
  std::u16string text = item.text;
  const int x = item.x;
  while (!text.empty()) {
    const std::size_t crlf = text.find(u"\r\n");
    std::vector<int> widths;
    int sum = 0;
    std::size_t length = text.size(), resume = text.size();
    bool at_crlf = false, overflow = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int w = font.Width(text[i]);
      sum += w;
      // With x 450 and characters 100 wide, 42 characters reach 4650 and still fit; the 43rd
      // reaches 4750, past 4725, and breaks the line.
      if (x + sum > kWrapX) {
        overflow = true;
      } else if (i + 1 == text.size() || i == crlf) {
        if (i == crlf) {
          length = i;
          resume = i + 2;
          at_crlf = true;
        }
        break;
      } else {
        continue;
      }
      // Break at the last space so far, or before this character.
      const std::size_t space = text.rfind(u' ', i);
      // The space at the break is dropped. One at index 0 is not used, as it would leave an empty
      // line.
      if (space != std::u16string::npos && space > 0) {
        length = space;
        resume = space + 1;
      } else {
        // At least one character is taken even if it alone is too wide; otherwise the loop would
        // never end.
        length = std::max<std::size_t>(i, 1);
        resume = length;
      }
      break;
    }
    const std::u16string line = text.substr(0, length);
    int line_width = 0;
    for (char16_t ch : line) {
      widths.push_back(font.Width(ch));
      line_width += widths.back();
    }
    if (*y > kPageEndY) {
      out.Write(coverxl::EndPage());
      *y = kTopY;
      out.Write(coverxl::BeginPage());
      // The font is written again after the break so that it is also set on the new page.
      out.Write(printer_font);
    }
    out.Write(coverxl::Cursor(x, *y));
    out.Write(coverxl::ByteText(line, widths));
    if (item.printer_underline == 1 && item.style == 2) {
      const int top = *y + std::abs(UnderscorePosition(font.dc()));
      out.Write(coverxl::Rop(240));
      out.Write(coverxl::PenSource(0, 0x05));
      out.Write(coverxl::Rectangle(x, top, x + line_width, top + std::abs(UnderscoreSize(font.dc()))));
      out.Write(coverxl::Rop(252));
    }
    // The last line does not advance y unless the text ends in CR-LF, which keeps y on the line
    // just written.
    if (overflow || at_crlf) *y += kLineAdvance;
    text = text.substr(std::min(resume, text.size()));
  }
  return kCoverDone;
}

// ---- the composition

bool ReadStickyTexts(HANDLE printer, char16_t (&texts)[2][501]) {
  const std::u16string path = FaxUserFile(printer, u"docsticky.bin");
  if (path.empty()) return false;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // Cleared before reading, so a short file leaves the rest of the texts empty.
  std::memset(texts, 0, sizeof texts);
  DWORD got = 0;
  ReadFile(f, texts, sizeof texts, &got, nullptr);
  CloseHandle(f);
  texts[0][500] = texts[1][500] = 0;
  return true;
}

void FillCoverSheetData(CoverSheetData& data, const DEVMODEW* devmode, HANDLE printer) {
  data = {};
  char16_t texts[2][501] = {};
  // Without the stored texts the data keeps style 0, and ComposeCoverSheet then leaves the
  // template copy as it is.
  if (!ReadStickyTexts(printer, texts)) return;
  data.sender_text = texts[0];
  data.comments = texts[1];
  // The block follows the public part of the devmode. Its size is not checked here: the caller
  // must pass one that reaches at least 1792 bytes, the end of the last field read.
  const BYTE* b = reinterpret_cast<const BYTE*>(devmode) + kPublicSize + kBlockOffset;
  std::uint16_t style = 0;
  std::memcpy(&style, b + 588, 2);
  data.style = style;
  data.subject = BlockText(b, 614, 41);
  data.short_line = BlockText(b, 696, 21);
  data.body_face = BlockText(b, 1250, 256);
  data.to_section = BlockU32(b, 1764);
  data.sender_section = BlockU32(b, 1768);
  data.short_line_section = BlockU32(b, 1772);
  data.recipient_name = BlockU32(b, 1776);
  data.recipient_company = BlockU32(b, 1780);
  data.recipient_department = BlockU32(b, 1784);
  data.recipient_number = BlockU32(b, 1788);
  // Gives 1 to 16384, so the base is never 0 and base + 3 still fits in 16 bits.
  data.font_base = std::rand() % 0x4000 + 1;
  jobtext::DriverLibrary resources(printer, u"faxres.dll");
  // Indexed by style, with entry 0 unused. Note the order: style 2 takes title 1523 and style 3
  // takes 1522, while the faces run in sequence.
  const UINT titles[4] = {0, 1521, 1523, 1522}, faces[4] = {0, 1602, 1603, 1604};
  if (data.style >= 1 && data.style <= 3) {
    data.title = ResourceText(resources.get(), titles[data.style]);
    data.style_face = ResourceText(resources.get(), faces[data.style]);
  }
  data.short_line_label = ResourceText(resources.get(), 1524);
  data.recipients_label = ResourceText(resources.get(), 1525);
  data.sender_label = ResourceText(resources.get(), 1526);
  data.subject_label = ResourceText(resources.get(), 1527);
  data.comments_label = ResourceText(resources.get(), 1528);
}

namespace {

struct StyleLook {
  const char16_t* title_face;
  const char* title_font;
  int title_height;
  float title_size;
  bool title_italic, title_underline;
  const char16_t* label_face;
  const char* label_font;
  bool label_bold, label_italic;
  int title_y;
  BYTE pitch;
};
// Indexed directly by style 1 to 3; the empty entry 0 only keeps the index equal to the style.
const StyleLook kLooks[4] = {
    {},
    {u"Arial", "Arial         Bd", 300, 250.0f, false, false, u"Arial", "Arial           ", false, false, 580, 1},
    {u"Times New Roman Bold", "TimesNewRmn   Bd", 240, 200.0f, false, true, u"Times New Roman Bold", "TimesNewRmn   Bd",
     true, false, 617, 18},
    {u"Courier Bold Italic", "Courier     BdIt", 180, 150.0f, true, false, u"Courier Italic", "Courier       It", false,
     true, 520, 1},
};

// True for the Japanese, Chinese and Korean code pages. Printer-font text carries only the low
// byte of each character, so headings there need downloaded fonts.
bool DownloadsTitles() {
  const UINT cp = GetACP();
  return cp == 932 || cp == 936 || cp == 949 || cp == 950;
}

}  // namespace

int LayOutCoverSheet(CoverSheetData& data, const std::u16string& path, HANDLE printer, const RecipientNode& recipients,
                     int fallback) {
  if (data.style < 1 || data.style > 3) return kCoverFailed;
  if (fallback) {
    jobtext::DriverLibrary resources(printer, u"faxres.dll");
    if (!resources) return kCoverFailed;
    // Replaces the chosen body face in the caller's data, which therefore stays changed after the
    // call.
    data.body_face = ResourceText(resources.get(), 1601);
  }
  FontDownload fonts;
  if (!LoadFontDownload(printer, fonts)) return kCoverFailed;
  const StyleLook& look = kLooks[data.style];
  const bool download_titles = DownloadsTitles();
  // One face needs only one font id. A different title face takes base + 3, beyond the two EUDC
  // ids and within the range that the removal covers.
  const int title_font_id = data.style_face == data.body_face ? data.font_base : data.font_base + 3;

  auto heading = [&](bool title) {
    CoverTextItem item;
    item.style = static_cast<std::int16_t>(data.style);
    item.output_file = path;
    item.download_face = data.style_face;
    item.download_mode = download_titles ? 1 : 0;
    item.font_id = title_font_id;
    if (title) {
      item.measuring_face = look.title_face;
      item.printer_font = look.title_font;
      item.height = look.title_height;
      item.char_size = look.title_size;
      item.bold = 1;
      item.italic = look.title_italic ? 1 : 0;
      item.printer_underline = look.title_underline ? 1 : 0;
    } else {
      item.measuring_face = look.label_face;
      item.printer_font = look.label_font;
      item.height = 140;
      item.char_size = 116.0f;
      item.x = 300;
      item.bold = look.label_bold ? 1 : 0;
      item.italic = look.label_italic ? 1 : 0;
    }
    return item;
  };
  auto value = [&](std::u16string text) {
    CoverTextItem item;
    item.style = static_cast<std::int16_t>(data.style);
    item.text = std::move(text);
    item.measuring_face = u"Times New Roman";
    item.printer_font = "TimesNewRmn     ";
    item.height = 120;
    item.char_size = 100.0f;
    item.x = 450;
    item.output_file = path;
    item.download_mode = 1;
    item.download_face = data.body_face;
    item.font_id = data.font_base;
    return item;
  };

  // The title, centred on x 2362 by its width in the style's own face.
  CoverTextItem title = heading(true);
  title.text = data.title;
  {
    const MeasuringFont measure(MakeLogFont(data.style_face, look.title_height, true, look.title_italic, look.pitch));
    // A title 1000 wide starts at 2362 - 500 = 1862.
    title.x = 2362 - measure.TextWidth(data.title) / 2;
  }
  int y = look.title_y;
  // The result of titles and labels is ignored; only a failed value makes the layout fail and
  // brings on the fallback pass.
  WriteCoverText(fonts, title, &y, 0);

  // The sections start at a fixed height, wherever the title ended.
  y = 786;
  int result = kCoverDone;
  // With y at 786 the label stands at 786 and its value starts at 901; the next section begins 125
  // below the value's last line.
  auto section = [&](const std::u16string& label, const std::u16string& text) {
    CoverTextItem l = heading(false);
    l.text = label;
    WriteCoverText(fonts, l, &y, 0);
    y += kLineAdvance;
    if (WriteCoverText(fonts, value(text), &y, fallback) != kCoverDone) return false;
    y += 125;
    return true;
  };
  bool ok = true;
  if (ok && data.short_line_section == 1) ok = section(data.short_line_label + u" ", data.short_line);
  if (ok && data.to_section == 1 && recipients.record) {
    CoverTextItem l = heading(false);
    l.text = data.recipients_label;
    WriteCoverText(fonts, l, &y, 0);
    for (const RecipientNode* n = &recipients; n && ok; n = n->next.get()) {
      if (!n->record) continue;
      // The fax entry wins when a record has both; a record with neither is passed over.
      const RecipientNames* names = n->record->fax ? static_cast<const RecipientNames*>(n->record->fax.get())
                                                   : static_cast<const RecipientNames*>(n->record->mail.get());
      if (!names) continue;
      const std::u16string number =
          n->record->fax ? std::u16string(n->record->fax->fax_number) : std::u16string(n->record->mail->mail_address);
      std::u16string line;
      const std::pair<std::uint32_t, std::u16string> parts[] = {{data.recipient_name, names->display_name},
                                                                {data.recipient_company, names->company},
                                                                {data.recipient_department, names->department},
                                                                {data.recipient_number, number}};
      // Joins the parts that are switched on and not empty: with only name and number enabled the
      // line reads "name / number". A recipient with no such part takes no line and does not move
      // y.
      for (const auto& [flag, part] : parts) {
        if (flag != 1 || part.empty()) continue;
        if (!line.empty()) line += u" / ";
        line += part;
      }
      if (line.empty()) continue;
      y += kLineAdvance;
      ok = WriteCoverText(fonts, value(line), &y, fallback) == kCoverDone;
    }
    if (ok) y += 125;
  }
  if (ok && data.sender_section == 1) ok = section(data.sender_label, data.sender_text);
  if (ok && !data.subject.empty()) ok = section(data.subject_label, data.subject);
  if (ok && !data.comments.empty()) ok = section(data.comments_label, data.comments);
  if (!ok) result = kCoverFailed;
  // Runs after a failure too, so the downloaded fonts are removed before the library that removes
  // them is unloaded.
  CoverTextItem removal = value(u"");
  WriteDownloadedText(fonts, &removal, &y, 1, 0);
  UnloadFontDownload(fonts);
  return result;
}

void ComposeCoverSheet(const RecipientNode& recipients, const DEVMODEW* devmode, HANDLE printer) {
  if (!printer || !devmode) return;
  CoverSheetData data;
  FillCoverSheetData(data, devmode, printer);
  const std::u16string folder = GetFaxUserFolder(printer);
  if (folder.empty()) return;
  const std::u16string cover = folder + u"cover.ovl", work = folder + u"covertmp.ovl";
  // Made before the style is looked at, so the working file is refreshed even when no text is
  // added.
  CopyOver(cover, work);
  if (data.style == 0) return;
  if (LayOutCoverSheet(data, work, printer, recipients, 0) == kCoverFailed) {
    // The first pass's text is discarded: the fallback starts from a fresh copy.
    CopyOver(cover, work);
    LayOutCoverSheet(data, work, printer, recipients, 1);
  }
}

}  // namespace fax
