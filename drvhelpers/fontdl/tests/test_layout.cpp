// Lines laid out in a font read from an EUDC file, where every character is as wide as the
// character size (100 dots at 12 points and 600 dots per inch): wrapping, page ends, missing
// glyphs, repeated faces, the table chunks and the symbol map.
#include <optional>

#include "fixture.h"

namespace {

using namespace fontdltest;

// Adds a hand-built font to the Library fixture, so that each test can choose text, cursor and ids
// and then decode what the library appended to out.pxl. The glyph metrics of that font say 600
// units of 2048, yet the expected positions advance by the full character size, which keeps the
// sums round.
class Layout : public Library {
 protected:
  // The base set-up comes first, since it prepares the root that WriteHost writes into. The
  // library later opens drive_c/font.ttf under the name C:\font.ttf.
  void SetUp() override {
    Library::SetUp();
    WriteHost("drive_c/font.ttf", BuildFont());
  }
  // Both records go in by reference because the library writes into them: nOffsetToText,
  // bPageEnded and nNextX are read back by the tests.
  int Run(FNDLTextRecordW& t, FNDLPageRecordW& p) { return download_(&t, &p); }
  FNDLPageRecordW Eudc(int id = 7) { return Page(u"C:\\font.ttf", id, true); }
};

struct Line {
  std::u16string text;
  int x, y;
};

// Pairs each Text operator with the latest SetCursor before it. Text that precedes any SetCursor
// is left out, so it would show up as a wrong line count. The pointer stays valid because `ops`
// isn't changed during the loop.
std::vector<Line> Lines(const std::vector<pclxl::Operator>& ops) {
  std::vector<Line> out;
  const pclxl::Operator* cursor = nullptr;
  for (const auto& o : ops) {
    if (o.code == kSetCursor) cursor = &o;
    if (o.code == kText && cursor)
      out.push_back({TextOf(o), int(cursor->Number(kPoint, 0)), int(cursor->Number(kPoint, 1))});
  }
  return out;
}

TEST_F(Layout, LinesWrapAndEnd) {
  const std::u16string a30(30, u'a'), b20(20, u'b'), a50(50, u'a');
  // `result` is 0 when the text is finished, 1 at a missing glyph and 2 when the page is full. The
  // last four fields are what the library reports afterwards: the first two from the text record,
  // next_x from the page record and y_after from get_cursor_.
  struct Case {
    const char* name;
    std::u16string text;
    int y;
    int result;
    std::vector<Line> lines;
    int offset, page_ended, next_x, y_after;
  };
  // The limit 4725 is an x position, not a width: from 450, 42 characters end at 4650 and a 43rd
  // would end at 4750. A wrap adds the line advance, 786 + 115 = 901. From 6700 the next line
  // would be at 6815, past 6780, so the call stops with offset 42. For "ab#cd" next_x is 450 + 2 x
  // 100 = 650.
  const Case cases[] = {
      {"broken at the last space, which stays on the first line",
       a30 + u" " + b20,
       786,
       0,
       {{a30 + u" ", 450, 786}, {b20, 450, 901}},
       0,
       0,
       0,
       901},
      {"a word longer than the line is cut before the character past 4725",
       a50,
       786,
       0,
       {{std::u16string(42, u'a'), 450, 786}, {std::u16string(8, u'a'), 450, 901}},
       0,
       0,
       0,
       901},
      {"a line ending at the limit keeps the cursor",
       std::u16string(42, u'a'),
       786,
       0,
       {{std::u16string(42, u'a'), 450, 786}},
       0,
       0,
       0,
       786},
      {"the page fills after the first piece", a50, 6700, 2, {{std::u16string(42, u'a'), 450, 6700}}, 42, 1, 0, 6815},
      {"below the page already: nothing written", u"abc", 6781, 2, {}, 0, 1, 0, 6781},
      {"a missing glyph: the characters before it", u"ab#cd", 786, 1, {{u"ab", 450, 786}}, 2, 0, 650, 786},
      {"a missing glyph first: nothing written", u"#cd", 786, 1, {}, 0, 0, 450, 786},
      {"only spaces", u"   ", 786, 0, {{u"   ", 450, 786}}, 0, 0, 0, 786},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Truncates the output to the page start, so Ops sees only the operators of this case.
    WriteHost("drive_c/out.pxl", kPageStart);
    Cursor(450, c.y);
    FNDLTextRecordW t = Text(c.text);
    FNDLPageRecordW p = Eudc();
    EXPECT_EQ(c.result, Run(t, p));
    const auto ops = Ops();
    const auto lines = Lines(ops);
    ASSERT_EQ(c.lines.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(c.lines[i].text, lines[i].text);
      EXPECT_EQ(c.lines[i].x, lines[i].x);
      EXPECT_EQ(c.lines[i].y, lines[i].y);
    }
    EXPECT_EQ(c.offset, t.nOffsetToText);
    EXPECT_EQ(c.page_ended, t.bPageEnded);
    EXPECT_EQ(c.next_x, p.nNextX);
    EXPECT_EQ(c.y_after, get_cursor_());
    if (c.text.find_first_not_of(u' ') == std::u16string::npos) {
      EXPECT_TRUE(OfCode(ops, kBeginChar).empty()) << "no glyph downloaded for spaces";
    }
    // Forgets the font between cases. The library keeps it by id from call to call, so each case
    // starts with nothing downloaded.
    int id = 7;
    remove_(&id);
  }
}

// The character size divides in integers: 10.5 points at 600 dots per inch is (10 x 600) / 72.
TEST_F(Layout, CharacterSizeInIntegers) {
  // The height is in tenths of a point, and the first division already drops the half point: 105 /
  // 10 = 10, then 6000 / 72 = 83. Keeping the fraction would give 87.
  FNDLTextRecordW t = Text(u"ab", 105);
  t.bBold = 1;
  t.bItalic = 1;
  FNDLPageRecordW p = Eudc();
  ASSERT_EQ(0, Run(t, p));
  const auto ops = Ops();
  EXPECT_EQ(83.0, OfCode(ops, kSetFont)[0]->Number(kCharSize));
  EXPECT_FLOAT_EQ(0.01f, float(OfCode(ops, 0x7D)[0]->Number(0xB1)));
  EXPECT_FLOAT_EQ(0.1583f, float(OfCode(ops, 0x66)[0]->Number(0xA5, 0)));
  EXPECT_EQ(0.0, OfCode(ops, 0x66)[0]->Number(0xA5, 1));
  // The spacing follows the truncated size too, one entry for each character.
  EXPECT_EQ((std::vector<double>{83, 83}), OfCode(ops, kText)[0]->Find(kXSpacing)->value.numbers);
}

// Three calls share one text record, and nOffsetToText carries the position between them: 2 at the
// '#', 45 at the page end, then the last 8 characters of 53.
TEST_F(Layout, AfterAPageEndTheNextCallResumesAndSelectsTheFontAgain) {
  Cursor(450, 6700);
  FNDLTextRecordW t = Text(u"ab#" + std::u16string(50, u'c'));
  FNDLPageRecordW p = Eudc();
  ASSERT_EQ(1, Run(t, p));
  EXPECT_EQ(2, t.nOffsetToText);
  // The caller writes the missing character elsewhere and goes on after it.
  t.nOffsetToText = 3;
  ASSERT_EQ(2, Run(t, p));
  // A full 42 characters fit, so this line starts at the left margin and not at x 650 after "ab",
  // where only 40 would.
  EXPECT_EQ(3 + 42, t.nOffsetToText);
  EXPECT_EQ(1, t.bPageEnded);
  // A fresh file means the counts below belong to the third call alone. No font header is expected
  // in it, because the library still holds the font under id 7.
  WriteHost("drive_c/out.pxl", kPageStart);
  Cursor(450, 450);
  ASSERT_EQ(0, Run(t, p));
  const auto ops = Ops();
  EXPECT_EQ(2u, OfCode(ops, kSetFont).size()) << "selected, then selected again after the page end";
  const auto lines = Lines(ops);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(std::u16string(8, u'c'), lines[0].text);
  EXPECT_TRUE(OfCode(ops, kBeginFontHeader).empty());
}

TEST_F(Layout, TheSameIdSendsOnlyNewGlyphsAndRemovalNamesTheFont) {
  FNDLTextRecordW t = Text(u"ab a");
  FNDLPageRecordW p = Eudc(0x4d2);
  ASSERT_EQ(0, Run(t, p));
  // A later call into another file; the removal still goes into the first call's file.
  WriteHost("drive_c/other.pxl", kPageStart);
  FNDLPageRecordW other = p;
  const std::u16string other_path = u"C:\\other.pxl";
  // The new path is longer than the one it overwrites, so no tail of the old path remains, and the
  // zeroed array still ends it.
  std::copy(other_path.begin(), other_path.end(), other.chOutputFile);
  t = Text(u"abc");
  ASSERT_EQ(0, Run(t, other));
  int id = 0x4d2;
  remove_(&id);
  remove_(&id);  // unknown now: nothing
  const std::vector<pclxl::Operator> ops = Ops();
  std::vector<pclxl::Operator> later;
  std::string error;
  ASSERT_TRUE(pclxl::Read(ReadHost("drive_c/other.pxl"), kPageStart.size(), &later, &error)) << error;
  ASSERT_EQ(1u, OfCode(ops, kBeginFontHeader).size());
  EXPECT_TRUE(OfCode(later, kBeginFontHeader).empty());
  EXPECT_TRUE(OfCode(later, kRemoveFont).empty());
  // Character codes in stream order, so the comparisons check the order of sending as well as the
  // absence of repeats. The space in "ab a" has no record.
  auto codes = [](const std::vector<pclxl::Operator>& in) {
    std::vector<int> r;
    for (const auto* o : OfCode(in, kReadChar)) r.push_back(int(o->Number(kCharCode)));
    return r;
  };
  EXPECT_EQ((std::vector<int>{'a', 'b'}), codes(ops));
  EXPECT_EQ((std::vector<int>{'c'}), codes(later));
  const auto removed = OfCode(ops, kRemoveFont);
  ASSERT_EQ(1u, removed.size());
  const std::string name(removed[0]->Find(kFontName)->value.raw.begin(), removed[0]->Find(kFontName)->value.raw.end());
  // The id appears in lower-case hexadecimal, followed by the font path as the caller gave it.
  EXPECT_EQ("OT:4d2:C:\\font.ttf:n", name);
}

TEST_F(Layout, GlyphRecordsCompositesAndTheSymbolMap) {
  struct Case {
    const char* name;
    bool symbol;
    std::u16string text;
    std::vector<std::pair<int, int>> records;  // code, glyph
  };
  // Glyphs are the code less 0x1F: 'A' is 0x41 - 0x1F = 34 and '$' is 5. In the symbol font 'A' is
  // looked up as 0xF041, and adding the delta 0x0FE1 wraps in 16 bits to 34 again. Components
  // follow their composite under code 0xFFFF.
  const Case cases[] = {
      {"Unicode, through the glyph array", false, u"A$", {{'A', 34}, {'$', 5}}},
      {"a composite and its components", false, u"&", {{'&', 96}, {0xFFFF, 34}, {0xFFFF, 35}}},
      {"symbol codes through 0xF000", true, u"AB", {{'A', 34}, {'B', 35}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHost("drive_c/out.pxl", kPageStart);
    FontSpec spec;
    spec.symbol = c.symbol;
    WriteHost("drive_c/font.ttf", BuildFont(spec));
    FNDLTextRecordW t = Text(c.text);
    FNDLPageRecordW p = Eudc();
    EXPECT_EQ(0, Run(t, p));
    std::vector<std::pair<int, int>> records;
    const auto ops = Ops();
    for (const auto* o : OfCode(ops, kReadChar)) {
      // Stops the test before the fixed bytes 0 to 5 are indexed in a short record.
      ASSERT_GE(o->data.size(), 6u);
      EXPECT_EQ(o->data.size(), o->Number(kCharDataSize));
      EXPECT_EQ(1, o->data[0]);
      EXPECT_EQ(0, o->data[1]);
      // The big-endian size leaves out the two bytes before it but counts itself: a record of 40
      // bytes holds 38.
      EXPECT_EQ(o->data.size() - 2, std::size_t(o->data[2] << 8 | o->data[3]));
      records.push_back({int(o->Number(kCharCode)), o->data[4] << 8 | o->data[5]});
    }
    EXPECT_EQ(c.records, records);
    // Needed for the symbol case: with id 7 still known, 'A' would count as sent in the first case
    // and its record would be missing.
    int id = 7;
    remove_(&id);
  }
}

// The font header: a control-value table of exactly 65,536 bytes goes in two chunks and a
// chunk of none; the directory has the zero "gdir" entry first and the new offsets.
TEST_F(Layout, HeaderChunksAndDirectory) {
  FontSpec spec;
  spec.cvt = 65536;
  WriteHost("drive_c/font.ttf", BuildFont(spec));
  FNDLTextRecordW t = Text(u"a");
  FNDLPageRecordW p = Eudc();
  ASSERT_EQ(0, Run(t, p));
  const auto ops = Ops();
  std::vector<std::size_t> sizes;
  for (const auto* o : OfCode(ops, kReadFontHeader)) {
    EXPECT_EQ(o->data.size(), o->Number(kFontHeaderLength));
    sizes.push_back(o->data.size());
  }
  // Kept tables in file order (tag order here): "cvt ", head, hhea, hmtx, maxp.
  const std::size_t d = 5;
  // Three leading blocks (font header, segment header, directory), two full chunks and an empty
  // one for "cvt ", one chunk for each of the other four tables, and the closing block: 11. The
  // cmap, glyf and loca tables aren't among those kept.
  ASSERT_EQ(3 + 2 + 1 + 4 + 1, sizes.size());
  EXPECT_EQ((Bytes{0, 0, 0, 1, 1, 0, 0, 97}), OfCode(ops, kReadFontHeader)[0]->data);
  const Bytes& dir = OfCode(ops, kReadFontHeader)[2]->data;
  // 12 bytes of header, 16 for "gdir" and 16 for each kept table: 108. The table count in bytes 4
  // and 5 includes "gdir", hence 6.
  ASSERT_EQ(28 + 16 * d, dir.size());
  EXPECT_EQ(d + 1, std::size_t(dir[4] << 8 | dir[5]));
  EXPECT_EQ((Bytes{'g', 'd', 'i', 'r', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Bytes(dir.begin() + 12, dir.begin() + 28));
  EXPECT_EQ((Bytes{'c', 'v', 't', ' '}), Bytes(dir.begin() + 28, dir.begin() + 32));
  // Offsets count from the start of the directory, so the first table begins at 108, right behind
  // it.
  EXPECT_EQ((Bytes{0, 0, 0, 28 + 16 * 5}), Bytes(dir.begin() + 36, dir.begin() + 40));
  EXPECT_EQ(32768u, sizes[3]);
  EXPECT_EQ(32768u, sizes[4]);
  EXPECT_EQ(0u, sizes[5]);
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0, 0, 0, 0}), OfCode(ops, kReadFontHeader).back()->data);
  // The segment size counts the directory and every chunk.
  std::size_t total = 0;
  // Skips the two blocks before the directory and the closing one. The sum exceeds 65,535, so it
  // needs all four size bytes.
  for (std::size_t i = 2; i + 1 < sizes.size(); ++i) total += sizes[i];
  const Bytes& gt = OfCode(ops, kReadFontHeader)[1]->data;
  EXPECT_EQ(total, std::size_t(gt[2] << 24 | gt[3] << 16 | gt[4] << 8 | gt[5]));
}

// Damaged EUDC files fail the call with 3 and nothing is read past them; a file that cannot be
// opened marks the library failed, so later whole lines report 3 until it is unloaded.
TEST_F(Layout, DamagedFontsAndTheFailureMark) {
  const Bytes good = BuildFont();
  // A patch that doesn't fit leaves the font intact; its case would then fail by returning 0
  // instead of 3.
  auto with = [&](std::size_t at, const Bytes& b) {
    Bytes f = good;
    if (at + b.size() <= f.size()) std::copy(b.begin(), b.end(), f.begin() + static_cast<long>(at));
    return f;
  };
  // The cmap table is first in the directory; its first encoding record's offset is 8 bytes in.
  const std::size_t cmap = std::size_t(good[20] << 24 | good[21] << 16 | good[22] << 8 | good[23]);
  // The intact directory takes 12 + 16 x 7 = 124 bytes, so a cut at 40 falls inside the second
  // entry. Offset 12 + 8 is the offset field of the first entry, the one for cmap.
  const std::pair<const char*, Bytes> damaged[] = {
      {"empty", {}},
      {"directory cut", Bytes(good.begin(), good.begin() + 40)},
      {"table count past the end", with(4, {0x7F, 0xFF})},
      {"a table past the end", with(12 + 8, {0x7F, 0, 0, 0})},
      {"cmap subtable past its table", with(cmap + 8, {0, 0, 0x7F, 0})},
  };
  for (const auto& [name, b] : damaged) {
    SCOPED_TRACE(name);
    WriteHost("drive_c/bad.ttf", b);
    FNDLTextRecordW t = Text(u"abc");
    FNDLPageRecordW p = Page(u"C:\\bad.ttf", 9, true);
    EXPECT_EQ(3, download_(&t, &p));
  }
  FNDLTextRecordW t = Text(u"abc");
  FNDLPageRecordW good_page = Eudc();
  EXPECT_EQ(0, download_(&t, &good_page)) << "damage alone sets no mark";
  FNDLPageRecordW missing = Page(u"C:\\none.ttf", 8, true);
  EXPECT_EQ(3, download_(&t, &missing));
  t = Text(u"abc");
  EXPECT_EQ(3, download_(&t, &good_page)) << "the mark stays";
  // The mark lives in the loaded module. Load must follow at once, because it fetches the function
  // pointers again; the old ones belong to the freed module.
  Unload();
  Load();
  t = Text(u"abc");
  EXPECT_EQ(0, download_(&t, &good_page)) << "unloading clears it";
}

TEST_F(Layout, AnOutputFileThatCannotBeOpenedFails) {
  FNDLTextRecordW t = Text(u"abc");
  FNDLPageRecordW p = Eudc();
  const std::u16string out = u"C:\\no such folder\\out.pxl";
  std::fill(std::begin(p.chOutputFile), std::end(p.chOutputFile), u'\0');
  std::copy(out.begin(), out.end(), p.chOutputFile);
  EXPECT_EQ(3, download_(&t, &p));
}

// The width and page limits stay zero here, and the text is still expected on one line with no
// page end. The offset and next x must come back into the ANSI records themselves.
TEST_F(Layout, TheAnsiCallConvertsAndWritesBack) {
  FNDLTextRecordA t{};
  std::strcpy(t.szText, "ab#c");
  t.FontHeight = 120;
  t.nLeftMargin = 450;
  FNDLPageRecordA p{};
  std::strcpy(p.chFont, "C:\\font.ttf");
  std::strcpy(p.chOutputFile, "C:\\out.pxl");
  p.nFontId = 3;
  p.nResolution = 600;
  p.nLineAdvance = 115;
  p.bTTE = 1;
  Cursor(450, 786);
  EXPECT_EQ(1, download_a_(&t, &p));
  EXPECT_EQ(2, t.nOffsetToText);
  EXPECT_EQ(650, p.nNextX);
  const auto lines = Lines(Ops());
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(u"ab", lines[0].text);
}

}  // namespace
