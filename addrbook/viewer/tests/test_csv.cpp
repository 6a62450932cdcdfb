// The CSV core: text-mode lines, the field reader and its rules under a single-byte and a
// double-byte code page, the recognition of the first line, the five layouts over books in
// memory with the database's limits, and the export lines read back by the viewer's reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "csv.h"
#include "memory_books.h"

using namespace abviewer::csv;
using contactdb::ContactRecord;
using csvtest::MemoryBooks;
using csvtest::RecordingHost;

namespace {

// The state of one import, so that a test can look at the books and at what the host was told.
// contacts() and groups() index the map with [], which creates an empty ImportConDB when there is
// none. They suit size checks after a deletion, but a test of whether the book exists has to ask
// books.books.count() first.
struct Imported {
  MemoryBooks books;
  RecordingHost host;
  FirstLine kind = FirstLine::kEmpty;
  const std::map<std::int32_t, ContactRecord>& contacts() { return books.books["ImportConDB"].contacts; }
  std::map<std::int32_t, csvtest::MemoryGroup>& groups() { return books.books["ImportConDB"].groups; }
};

// The file as the import worker reads it: text mode over its bytes.
void Import(Imported& out, const std::string& bytes, unsigned cp = 1252, int shift = 0) {
  StringSource source(bytes);
  TextReader file(&source);
  // The host works on the books of the same Imported, through a pointer into it. An Imported that
  // is copied or moved after this would leave the pointer on the old object.
  out.host.books = &out.books;
  out.kind = ImportCsvFile(file, out.books, out.host, csvtest::kImportNames, shift, cp);
  EXPECT_TRUE(out.books.open.empty()) << "a book left open";
}

// kFullHeader has no line ending of its own. Tests that need a header line without its line feed
// use the constant directly.
std::string Header() { return std::string(kFullHeader) + "\r\n"; }
// A viewer-layout contact line: key, first, last, fax, email, then the rest empty.
std::string ViewerLine(int key, const std::string& first, const std::string& last, const std::string& fax,
                       const std::string& mail = "") {
  // Makes 34 fields, counted from 0: key at 1, first and last name at 3 and 4, fax at 9, mail at
  // 11, Notes at 14 as an empty quoted value, compression 1 at 27. The arguments are not quoted,
  // so a comma, quote or line break in one would shift the fields after it.
  return "," + std::to_string(key) + ",," + first + "," + last + ",,,,," + fax + ",," + mail +
         ",,,\"\",0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,,,,\r\n";
}

// ---- text mode ----

TEST(CsvTextMode, LinesArriveAsTheRunTimesTextModeGivesThem) {
  // The size is what Gets is told its buffer holds, and the offsets count bytes of the file, not
  // of the line. "a\r\nb\n" gives 3 and 5, so the dropped CR is counted, while the 0x1A that ends
  // a file is not. The literal with \x1A is split because "cd" would otherwise be read as more hex
  // digits.
  const struct {
    std::string bytes;
    std::size_t size;
    std::vector<std::string> lines;
    std::vector<std::uint64_t> offsets;
  } cases[] = {
      {"a\r\nb\n", 100, {"a\n", "b\n"}, {3, 5}},
      {"a\rb\r\n", 100, {"a\rb\n"}, {5}},  // a lone CR stays
      {"ab\x1A"
       "cd\n",
       100,
       {"ab"},
       {2}},                                             // 0x1A ends the file
      {"abcdef\n", 4, {"abc", "def", "\n"}, {3, 6, 7}},  // at most n - 1 bytes
      {"x\r", 100, {"x\r"}, {2}},
      {"", 100, {}, {}},
  };
  for (const auto& c : cases) {
    StringSource source(c.bytes);
    TextReader reader(&source);
    std::vector<std::string> lines;
    std::vector<std::uint64_t> offsets;
    char buffer[100];
    // Gets returns the line's length and 0 at the end of the file. The line is built from that
    // length, not from a terminating zero.
    while (std::size_t n = reader.Gets(buffer, c.size)) {
      lines.emplace_back(buffer, n);
      offsets.push_back(reader.Offset());
    }
    EXPECT_EQ(c.lines, lines) << c.bytes;
    EXPECT_EQ(c.offsets, offsets) << c.bytes;
  }
  EXPECT_EQ("a\r\n\r\nb", ToCrLf("a\n\nb"));
}

// ---- the field reader ----

// Records every field and line break the reader reports.
class Recorder : public FieldHandler {
 public:
  // A field ended by a comma is noted as "index:text" and one ended by a line break as
  // "index|text", so one list shows both the values and where the records end.
  std::vector<std::string> fields;
  Answer at_zero = Answer::kEndRecord;
  Answer Field(int index, std::string_view text) override {
    fields.push_back(std::to_string(index) + ":" + std::string(text));
    return Answer::kGoOn;
  }
  Answer Break(int index, std::string_view text) override {
    fields.push_back(std::to_string(index) + "|" + std::string(text));
    // A break at index 0 means the line had no comma. What to do then is the handler's choice, so
    // the answer can be set per test; later breaks end the record.
    return index == 0 ? at_zero : Answer::kEndRecord;
  }
};

// Feeds the pieces to one reader, as successive reads of a file would arrive, so a field or a
// quoted value can run from one piece into the next. On invalid input it stops and returns what
// was recorded up to then.
std::vector<std::string> FeedPieces(const std::vector<std::string>& pieces, Answer at_zero = Answer::kEndRecord,
                                    bool* invalid = nullptr) {
  FieldReader reader;
  Recorder r;
  r.at_zero = at_zero;
  if (invalid) *invalid = false;
  for (const auto& p : pieces) {
    for (std::size_t at = 0; at < p.size();) {
      // Feed may return before the end of the piece, for instance after a complete record, so the
      // loop goes on from the position it gives. A negative position means the input is invalid.
      auto next = reader.Feed(p.data(), p.size(), at, r);
      if (next < 0) {
        if (invalid) *invalid = true;
        return r.fields;
      }
      at = static_cast<std::size_t>(next);
      reader.ClearRecordComplete();
    }
  }
  return r.fields;
}

TEST(CsvFieldReader, QuotesCommasAndLineBreaks) {
  using V = std::vector<std::string>;
  // For a quote, the reader looks at the byte after it: a second quote stands for one literal
  // quote. When the pair is split over two pieces, the first quote closes the value and the second
  // opens it again, so the result is ab with no quote in it.
  const struct {
    std::vector<std::string> pieces;
    V fields;
  } cases[] = {
      {{"\"a\"\"b\",c\n"}, V{"0:a\"b", "1|c"}},
      {{"\"\"\"\",x\n"}, V{"0:\"", "1|x"}},
      {{"\"\",x\n"}, V{"0:", "1|x"}},                   // two quotes then a comma: empty
      {{"ab\"c,d\"ef,g\n"}, V{"0:abc,def", "1|g"}},     // quotes mid-field vanish
      {{"\"a\n", "b\",c\n"}, V{"0:a\nb", "1|c"}},       // a quoted line break spans pieces
      {{"\"a\"", "\"b\",c\n"}, V{"0:ab", "1|c"}},       // the look-ahead stays in its piece
      {{"a,b\rc,d\n"}, V{"0:a", "1|b", "0:c", "1|d"}},  // a lone CR ends a record
      {{"a,b\n", "\n"}, V{"0:a", "1|b", "0|"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fields, FeedPieces(c.pieces)) << c.pieces[0];
  // Ignoring the break at index 0 runs the line on into the next.
  EXPECT_EQ((V{"0|ab", "0:abcd", "1|e"}), FeedPieces({"ab\n", "cd,e\n"}, Answer::kIgnore));
}

TEST(CsvFieldReader, AFieldMayHold513BytesAndTheGuardComesBeforeEveryByte) {
  bool invalid = false;
  EXPECT_EQ("0:" + std::string(513, 'x'), FeedPieces({std::string(513, 'x') + ",y\n"}, {}, &invalid)[0]);
  EXPECT_FALSE(invalid);
  // Whatever follows the 514th byte, the field is refused, even when a comma or line feed would
  // have ended it there. Nothing is recorded, since the reader stops before it reports the field.
  for (const std::string next : {",", "\n", "z"}) {
    auto got = FeedPieces({std::string(514, 'x') + next + "y\n"}, {}, &invalid);
    EXPECT_TRUE(invalid) << next;
    EXPECT_TRUE(got.empty());
  }
  // A 5,000-byte line read as two pieces is still one record.
  std::string line;
  for (int i = 0; i < 10; ++i) line += std::string(499, 'a') + ",";
  line += "end\n";
  // Ten fields of 500 bytes with their commas and "end\n" make 5,004 bytes. The cut at 4094 falls
  // inside the ninth field, 94 bytes in, and the count of 11 shows that this field was not split
  // in two.
  auto got = FeedPieces({line.substr(0, 4094), line.substr(4094)}, {}, &invalid);
  EXPECT_FALSE(invalid);
  ASSERT_EQ(11u, got.size());
  EXPECT_EQ("10|end", got.back());
}

// ---- field rules ----

TEST(CsvFieldRules, TextIsCutAtACharacterUnderDoubleBytePages) {
  // The limit counts bytes, but the cut never parts a double-byte character. With 31 letters
  // before it, the pair \x82\xa0 would need bytes 32 and 33, so page 932 drops it whole; with 30
  // letters it just fits. Under 1252 each byte is a character, so \x82 alone is kept as the 32nd.
  const struct {
    std::string text;
    unsigned cp;
    std::size_t most;
    std::string stored;
  } cases[] = {
      {std::string(40, 'a'), 1252, 32, std::string(32, 'a')},
      {std::string(31, 'a') + "\x82\xa0zz", 932, 32, std::string(31, 'a')},  // lead byte would be 32nd
      {std::string(31, 'a') + "\x82\xa0zz", 1252, 32, std::string(31, 'a') + "\x82"},
      {std::string(30, 'a') + "\x82\xa0zz", 932, 32, std::string(30, 'a') + "\x82\xa0"},
      {"a\nb", 1252, 32, "a b"},
      {"ab\x81", 932, 32, "ab"},                   // a lone lead byte at the end
      {std::string("ab\0cd", 5), 1252, 32, "ab"},  // a zero byte ends the text
  };
  for (const auto& c : cases) {
    char field[33];
    // Filled with a letter first, so the loop below proves that StoreText clears the whole rest of
    // the field and doesn't just end the text with one zero.
    std::memset(field, 'Q', sizeof field);
    StoreText(c.text, field, c.most, c.cp);
    EXPECT_EQ(c.stored, std::string(field)) << c.cp << " " << c.text;
    for (std::size_t i = c.stored.size(); i < sizeof field; ++i) ASSERT_EQ(0, field[i]);
  }
  ContactRecord r{};
  // Notes keep their line breaks, as CR LF, where StoreText turns a line break into a blank. They
  // are cut at 256 bytes.
  StoreNotes("one\ntwo", r, 1252);
  EXPECT_STREQ("one\r\ntwo", r.notes);
  StoreNotes(std::string(300, 'n'), r, 1252);
  EXPECT_EQ(256u, std::strlen(r.notes));
}

TEST(CsvFieldRules, OptionsChoicesAndIntegers) {
  const struct {
    std::string text;
    int option, compression, choice;
  } cases[] = {
      {"0", 0, 0, 0}, {"1", 1, 1, 1},  {"2", 0, 2, 2},  {"3", 0, 3, 0},  {"4", 0, 1, 0},
      {"", 0, 1, 0},  {" 1", 0, 1, 0}, {"1 ", 0, 1, 0}, {"01", 0, 1, 0},
  };
  for (const auto& c : cases) {
    // The outputs start at 7, a value none of the three gives, so each case also proves that the
    // output is written. Only the exact digit counts, without blanks or leading zeros: an option
    // is 1 for "1" and otherwise 0, a compression outside 0 to 3 becomes 1, and a choice outside 0
    // to 2 becomes 0.
    std::uint8_t option = 7;
    std::int32_t compression = 7, choice = 7;
    StoreOption(c.text, &option);
    StoreCompression(c.text, &compression);
    StoreChoice3(c.text, &choice);
    EXPECT_EQ(c.option, option) << c.text;
    EXPECT_EQ(c.compression, compression) << c.text;
    EXPECT_EQ(c.choice, choice) << c.text;
  }
  const struct {
    std::string text;
    std::int32_t value;
  } numbers[] = {{"12", 12},
                 {"12abc", 12},
                 {"  -7", -7},
                 {"+5", 5},
                 {"abc", 99},
                 {"", 99},
                 {"-", 99},
                 {"2147483647", INT32_MAX},
                 {"2147483648", INT32_MAX},
                 {"99999999999999999999", INT32_MAX},
                 {"-2147483649", INT32_MIN},
                 {"\t3", 3}};
  for (const auto& n : numbers) {
    // 99 stands for a value set earlier: text without a number leaves it as it is. Leading white
    // space and a sign are accepted, reading stops at the first other character, and numbers too
    // large or too small end at the limits of 32 bits.
    std::int32_t v = 99;
    ScanInteger(n.text, &v);
    EXPECT_EQ(n.value, v) << n.text;
  }
}

TEST(CsvFieldRules, CharacterSetsAndBlankTexts) {
  const struct {
    std::string value;
    const char* set;
    bool kept;
  } sets[] = {
      {"03 1234", kFaxSet, false},  {"0-3#1,2*+", kFaxSet, true},   {"12a", kFaxSet, false},
      {"", kFaxSet, true},          {"12*#", kSubAddressSet, true}, {"12-3", kSubAddressSet, false},
      {"\x82\x4f", kFaxSet, false},
  };
  for (const auto& s : sets) {
    char field[21] = {};
    std::strcpy(field, s.value.c_str());
    // One character outside the set empties the whole field; the good characters are not kept.
    // "12a" becomes an empty text, not "12". An empty field stays empty.
    ClearUnlessAllIn(field, sizeof field, s.set, 932);
    EXPECT_EQ(s.kept ? s.value : std::string(), std::string(field)) << s.value;
  }
  // Empty text is not blank: a text is blank only when it has characters and all of them are
  // blanks. The double-byte blank \x81\x40 counts under 932, while under 1252 the same bytes are
  // two ordinary characters.
  const struct {
    std::string text;
    bool blank932, blank1252;
  } blanks[] = {
      {"", false, false},   {"   ", true, true},     {"\x81\x40\x20", true, false}, {"\x81\xc0", true, false},
      {" a", false, false}, {" \x81", false, false}, {"\x81\x41", false, false},
  };
  for (const auto& b : blanks) {
    EXPECT_EQ(b.blank932, IsBlankText(b.text, 932)) << b.text;
    EXPECT_EQ(b.blank1252, IsBlankText(b.text, 1252)) << b.text;
  }
}

// ---- the first line ----

TEST(CsvFirstLine, EachStepAndItsNearMisses) {
  // A known header has to match to the last byte, with its line feed and nothing before that.
  // Quotes are accepted around all names or none, so a plain header with a quoted Furigana is an
  // error. Of these cases, each line without a line feed is a header error, apart from the empty
  // one.
  const std::string F = kFullHeader;
  const std::string U6 = "First Name,Last Name,Email Address,Tel Number,Company,Department";
  const std::string Q6 = "\"First Name\",\"Last Name\",\"Email Address\",\"Tel Number\",\"Company\",\"Department\"";
  const std::string FS =
      "Prefix,First Name,Last Name,Suffix,Display,SubAddress,SubId,Use Sub-Sid,Company,Department,"
      "Fax,E-Mail Address,Notes,Group";
  std::string FP = FS;
  // The 17 bytes replaced are exactly "SubId,Use Sub-Sid". This gives the second spelling of the
  // grouped header, which is recognised as the same layout.
  FP.replace(FP.find("SubId,Use Sub-Sid"), 17, "SubPwd,Use Sub-Pwd");
  // Without a known header the shape of the line decides. Digits alone give kDigitsFirst. Lines of
  // 29, 30 and 33 commas are taken as the full layout, while 28 or 34 commas, or a letter after
  // the last comma, give kGeneric.
  const struct {
    std::string line;
    FirstLine kind;
  } cases[] = {
      {"", FirstLine::kEmpty},
      {F + "\n", FirstLine::kFullLayout},
      {F, FirstLine::kHeaderError},
      {F + " \n", FirstLine::kHeaderError},
      {F + ",More\n", FirstLine::kHeaderError},
      {U6 + "\n", FirstLine::kSixColumns},
      {Q6 + "\n", FirstLine::kSixColumns},
      {U6 + ",Furigana\n", FirstLine::kSixColumnsFurigana},
      {Q6 + ",\"Furigana\"\n", FirstLine::kSixColumnsFurigana},
      {U6 + ",\"Furigana\"\n", FirstLine::kHeaderError},
      {U6 + ",Notes\n", FirstLine::kHeaderError},
      {U6, FirstLine::kHeaderError},
      {U6 + " \n", FirstLine::kHeaderError},
      {FS + "\n", FirstLine::kFaxList},
      {FP + "\n", FirstLine::kFaxList},
      {FS + ",X\n", FirstLine::kHeaderError},
      {FP, FirstLine::kHeaderError},
      {"\n", FirstLine::kHeaderError},
      {"x", FirstLine::kHeaderError},
      {"abc", FirstLine::kHeaderError},
      {"1234\n", FirstLine::kDigitsFirst},
      {"12" + std::string(30, ',') + "\n", FirstLine::kFullLayout},
      {std::string(29, ',') + "\n", FirstLine::kFullLayout},
      {"12" + std::string(33, ',') + "\n", FirstLine::kFullLayout},
      {"12" + std::string(28, ',') + "\n", FirstLine::kGeneric},
      {"12" + std::string(34, ',') + "\n", FirstLine::kGeneric},
      {"12" + std::string(30, ',') + "x\n", FirstLine::kGeneric},
      {"John,Smith,j@x\n", FirstLine::kGeneric},
      {"\xef\xbb\xbf" + F + "\n", FirstLine::kGeneric},  // a UTF-8 mark hides the header
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(RecogniseFirstLine(c.line))) << c.line;
}

TEST(CsvFirstLine, ALineOfMoreThan2199BytesIsReadAsItsFirst2199) {
  // 2,199 digits: the rest of the line is the next line, so the digits count as the first line
  // without its line feed: the header error.
  Imported a;
  Import(a, std::string(2199, '1') + "1\n");
  EXPECT_EQ(static_cast<int>(FirstLine::kHeaderError), static_cast<int>(a.kind));
  EXPECT_EQ(std::vector<int>{235}, a.host.messages);
  Imported b;
  // With 2,198 digits and the line feed the line is 2,199 bytes, the longest that still arrives
  // whole, so it is recognised by its digits.
  Import(b, std::string(2198, '1') + "\n" + ViewerLine(1, "A", "B", "1"));
  EXPECT_EQ(static_cast<int>(FirstLine::kDigitsFirst), static_cast<int>(b.kind));
}

TEST(CsvFirstLine, AHeaderErrorAndAnEmptyFileLeaveNoImportBook) {
  Imported a;
  // A book left from before, with a contact in it. The header error has to remove it, not just
  // avoid making a new one.
  a.books.books["ImportConDB"].contacts[1] = ContactRecord{};
  Import(a, std::string(kFullHeader));
  EXPECT_EQ(std::vector<int>{235}, a.host.messages);
  EXPECT_EQ(1, a.host.deleted);
  EXPECT_EQ(1, a.host.cleared);
  // Asks the map itself, because contacts() would create the book again. The empty file below
  // gives no message at all, unlike the header error.
  EXPECT_EQ(0u, a.books.books.count("ImportConDB"));
  Imported e;
  Import(e, "");
  EXPECT_TRUE(e.host.messages.empty());
  EXPECT_EQ(static_cast<int>(FirstLine::kEmpty), static_cast<int>(e.kind));
}

// ---- the layouts ----

struct ParserCase {
  // The name is printed when a check fails. In these cases message 235 goes with a deleted book
  // and no contacts, even when good records came before the bad one; a contact that is merely
  // dropped gives no message.
  const char* name;
  std::string file;
  std::vector<int> messages;
  std::size_t contacts;
  bool deleted;
};

TEST(CsvLayouts, EachLayoutsRecordsChecksAndInvalidFiles) {
  const std::string U6 = "First Name,Last Name,Email Address,Tel Number,Company,Department\r\n";
  const std::string FS =
      "Prefix,First Name,Last Name,Suffix,Display,SubAddress,SubId,Use Sub-Sid,Company,Department,"
      "Fax,E-Mail Address,Notes,Group\r\n";
  // This line has 35 fields, the last one empty after the trailing comma, and the layout insists
  // on it. The case that cuts off that comma leaves 34 fields, as in a viewer line, and the file
  // is refused.
  const std::string numbered = "," + std::string("7") + ",,Ann,Lee,,,,,123,,,,,,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,,,,,\r\n";
  // The layouts differ at the end of the file: a blank last line spoils a viewer file but not a
  // six-column one, and a last record without a line break is an error for the viewer layout but
  // is silently left out of the grouped one. A mail list line may have 3 to 5 fields.
  const ParserCase cases[] = {
      {"viewer two contacts",
       Header() + ViewerLine(1, "A", "B", "1") + ViewerLine(2, "C", "", "", "c@x"),
       {},
       2,
       false},
      {"viewer header only", Header(), {235}, 0, true},
      {"viewer ends with a blank line", Header() + ViewerLine(1, "A", "B", "1") + "\r\n", {235}, 0, true},
      {"viewer last line without break", Header() + ViewerLine(1, "A", "B", "1").substr(0, 54), {235}, 0, true},
      {"viewer blank first name dropped",
       Header() + ViewerLine(1, "  ", "B", "1") + ViewerLine(2, "A", "", "1"),
       {},
       1,
       false},
      {"viewer no names dropped", Header() + ViewerLine(1, "", "", "1"), {}, 0, false},
      {"viewer no fax nor mail dropped", Header() + ViewerLine(1, "A", "B", ""), {}, 0, false},
      {"viewer fax with letters cleared then dropped", Header() + ViewerLine(1, "A", "B", "12ab"), {}, 0, false},
      {"viewer field of 514 bytes", Header() + ViewerLine(1, std::string(514, 'x'), "B", "1"), {235}, 0, true},
      {"viewer quoted value to the end", Header() + ",1,,\"A\r\n", {235}, 0, true},
      {"numbered", "1234\r\n" + numbered, {}, 1, false},
      {"numbered without trailing comma",
       "1234\r\n" + numbered.substr(0, numbered.size() - 3) + "\r\n",
       {235},
       0,
       true},
      {"numbered group line of 4 fields", "1234\r\n" + numbered + "G,1,7,\r\n", {235}, 0, true},
      {"six columns", U6 + "Ann,Lee,a@x,,Co,Dept\r\nBob,Ray,,123,Co,Dept\r\n\r\n", {}, 2, false},
      {"six columns, eight fields", U6 + "Ann,Lee,a@x,,Co,Dept,F,G\r\n", {235}, 0, true},
      {"six columns, fax with blank", U6 + "Ann,Lee,,03 12,Co,Dept\r\n", {}, 0, false},
      {"mail list", "Ann,Lee,a@x\r\nBob,Ray,b@x,1,2\r\n", {}, 2, false},
      {"mail list two fields", "Ann,Lee\r\n", {235}, 0, true},
      {"mail list six fields", "Ann,Lee,a@x,1,2,3\r\n", {235}, 0, true},
      {"mail list without mail", "Ann,Lee,\r\n", {}, 0, false},
      {"grouped contact and empty row", FS + ",Ann,Lee,,Ann L,,,0,,,123,,,\r\n,,,,,,,,,,,,,\r\n", {}, 2, false},
      {"grouped last record without break", FS + ",Ann,Lee,,Ann L,,,0,,,123,,,", {}, 0, false},
  };
  for (const auto& c : cases) {
    Imported a;
    Import(a, c.file);
    EXPECT_EQ(c.messages, a.host.messages) << c.name;
    // After a deletion contacts() makes an empty book again, so the expected count is 0 in those
    // cases.
    EXPECT_EQ(c.contacts, a.contacts().size()) << c.name;
    EXPECT_EQ(c.deleted ? 1 : 0, a.host.deleted) << c.name;
  }
}

TEST(CsvLayouts, ViewerColumnsOptionsAndTheSubAddressTakenOnlyAtTheLineEnd) {
  Imported a;
  std::string line =
      ",5,Dr,Ann,Lee,Jr,\"Lee, Ann\",Co,Dept,123,456,a@x,fu,12,\"n1\nn2\",1,0,0,0,0,0,0,0,0,0,0,1,2,1,2,pw,"
      "55,sep,77\r\n";
  // The same line with its CR LF replaced by a 35th field, so 77 is no longer the last value on
  // the line.
  std::string longer = line.substr(0, line.size() - 2) + ",extra\r\n";
  Import(a, Header() + line + longer);
  // Both lines carry key 5 in the file. The book gives its own keys, 1 and 2, in the order of the
  // lines.
  ASSERT_EQ(2u, a.contacts().size());
  const ContactRecord& r = a.contacts().at(1);
  EXPECT_STREQ("Dr", r.prefix);
  EXPECT_STREQ("Lee, Ann", r.display_name);
  EXPECT_STREQ("n1\r\nn2", r.notes);
  EXPECT_EQ(1, r.attenuation);
  EXPECT_EQ(0, r.error_correction_mode);
  EXPECT_EQ(0, r.transmission_type);
  EXPECT_EQ(1, r.use_sub_add_sid);
  EXPECT_EQ(2, r.compression);
  EXPECT_EQ(1, r.page_width);
  EXPECT_EQ(2, r.resolution);
  EXPECT_STREQ("pw", r.password);
  EXPECT_STREQ("55", r.sender_id);
  EXPECT_STREQ("77", r.sub_address);
  EXPECT_STREQ("", a.contacts().at(2).sub_address);  // a 35th field: no SubAddress
}

TEST(CsvLayouts, ViewerGroupsAreCreatedOncePerKeyAndMembersFindTheirNewKeys) {
  Imported a;
  Import(a, Header() + ViewerLine(40, "A", "B", "1") + ViewerLine(41, "C", "D", "2") + "G1,7,41,fg\r\n" + "G2,8,0,," +
                std::string(30, ',') + "\r\n" + "G1,7,40,fg\r\n" + "Long group name of 30 bytes..,9,99,\r\n");
  // The file's keys 40 and 41 become 1 and 2. The first G1 line creates group 1 and adds contact
  // 41, the second finds the group again by its key 7 and adds contact 40, so the members are 2
  // and then 1. Member key 0 marks a group without a member.
  ASSERT_EQ(3u, a.groups().size());
  EXPECT_EQ("G1", a.groups().at(1).name);
  EXPECT_EQ("fg", a.groups().at(1).furigana);
  EXPECT_EQ((std::vector<std::int32_t>{2, 1}), a.groups().at(1).members);
  EXPECT_TRUE(a.groups().at(2).members.empty());
  EXPECT_EQ("Long group name of ", a.groups().at(3).name);  // 19 bytes
  EXPECT_TRUE(a.groups().at(3).members.empty());            // key 99 not in the file
  // The host hears of each new group once, with its name and new key. The second G1 line adds no
  // node.
  EXPECT_EQ(3u, a.host.nodes.size());
  EXPECT_EQ((std::pair<std::string, std::int32_t>{"G2", 2}), a.host.nodes[1]);
}

TEST(CsvLayouts, The2001stContactIsDroppedOrStopsByLayout) {
  std::string viewer = Header(), six = "First Name,Last Name,Email Address,Tel Number,Company,Department\r\n";
  for (int i = 1; i <= 2001; ++i) {
    viewer += ViewerLine(i, "N" + std::to_string(i), "L", "1");
    six += "N" + std::to_string(i) + ",L,,1,,\r\n";
  }
  // Comes after the contact that no longer fits. Its group is still created and filled, which
  // shows that the viewer layout drops the contact and reads on.
  viewer += "G,1,1,\r\n";
  Imported a;
  Import(a, viewer);
  EXPECT_EQ(2000u, a.contacts().size());
  EXPECT_EQ(std::vector<int>{-209}, a.host.messages);  // once, at the end
  EXPECT_EQ(std::vector<std::int32_t>{1}, a.groups().at(1).members);
  Imported b;
  Import(b, six);
  EXPECT_EQ(2000u, b.contacts().size());
  EXPECT_EQ(std::vector<int>{-209}, b.host.messages);
}

TEST(CsvLayouts, ContactListFuriganaAndSevenFieldsWithoutIt) {
  const std::string U6 = "First Name,Last Name,Email Address,Tel Number,Company,Department";
  Imported a;
  Import(a, U6 + "\r\nAnn,Lee,a@x,1,Co,Dept,Fu\r\n");
  // Under the header of six columns a line with a seventh field is still stored, but neither the
  // department nor the furigana is taken from it. With Furigana in the header, both are.
  EXPECT_STREQ("", a.contacts().at(1).department_name);
  EXPECT_STREQ("", a.contacts().at(1).furigana);
  Imported b;
  Import(b, U6 + ",Furigana\r\nAnn,Lee,a@x,1,Co,Dept,Fu\r\n");
  EXPECT_STREQ("Dept", b.contacts().at(1).department_name);
  EXPECT_STREQ("Fu", b.contacts().at(1).furigana);
}

TEST(CsvLayouts, GroupedRowsJoinGroupsByNameAndAFullGroupKeepsTheContact) {
  const std::string FS =
      "Prefix,First Name,Last Name,Suffix,Display,SubAddress,SubPwd,Use Sub-Pwd,Company,Department,"
      "Fax,E-Mail Address,Notes,Group\r\n";
  Imported a;
  // Early names Team before the group exists, so it is stored without a group. The row that holds
  // only a group name creates Team and stores no contact. Ann, contact 2, then joins it. Bob's
  // line has a field after the group and he is stored without joining.
  Import(a, FS + ",Early,,,Early,,,0,,,1,,,Team\r\n" + ",,,,,,,,,,,,,Team\r\n" +
                ",Ann,Lee,,Ann L,12,34,1,,,123,,\"two\nlines\",Team\r\n" + ",Bob,,,Bob,,,0,,,5,,,Team,x\r\n");
  ASSERT_EQ(1u, a.groups().size());
  EXPECT_EQ(std::vector<std::int32_t>{2}, a.groups().at(1).members);
  ASSERT_EQ(3u, a.contacts().size());
  EXPECT_STREQ("Ann L", a.contacts().at(2).display_name);
  EXPECT_STREQ("two\r\nlines", a.contacts().at(2).notes);
  EXPECT_STREQ("34", a.contacts().at(2).sender_id);
  EXPECT_EQ(1, a.contacts().at(2).use_sub_add_sid);

  // A group of 400 members: the 401st contact is stored without it and the rest still read.
  std::string full = FS + ",,,,,,,,,,,,,Big\r\n";
  // The last two contacts, N400 and N401, find the group full. Both are stored, nothing is
  // reported, and the group stays at 400 members.
  for (int i = 0; i < 402; ++i) full += ",N" + std::to_string(i) + ",,,D,,,0,,,1,,,Big\r\n";
  Imported b;
  Import(b, full);
  EXPECT_EQ(402u, b.contacts().size());
  EXPECT_EQ(400u, b.groups().at(1).members.size());
  EXPECT_TRUE(b.host.messages.empty());
}

TEST(CsvLayouts, CancelAfterTheNthRecordKeepsTheFirstN) {
  std::string viewer = Header();
  for (int i = 1; i <= 10; ++i) viewer += ViewerLine(i, "N", "L", "1");
  Imported a;
  a.host.cancel_after = 3;
  Import(a, viewer);
  EXPECT_EQ(3u, a.contacts().size());
  // A cancelled import is an ordinary end: the records read so far stay, nothing is reported and
  // the book is not deleted.
  EXPECT_TRUE(a.host.messages.empty());
  EXPECT_EQ(1, a.host.ended);
  EXPECT_EQ(0, a.host.deleted);
}

TEST(CsvLayouts, TheProgressIsTheByteOffsetShifted) {
  std::uint32_t range = 0;
  // The size is halved until it fits in 16 bits, and the shift says how often. 131071 needs one
  // step to reach 65535, while 131072 needs two and ends at 32768. The remainder is lost, so
  // 131073 gives the same range.
  EXPECT_EQ(0, ProgressShift(65535, &range));
  EXPECT_EQ(65535u, range);
  EXPECT_EQ(1, ProgressShift(65536, &range));
  EXPECT_EQ(32768u, range);
  EXPECT_EQ(1, ProgressShift(131071, &range));
  EXPECT_EQ(2, ProgressShift(131072, &range));
  EXPECT_EQ(2, ProgressShift(131073, &range));
  EXPECT_EQ(32768u, range);
  const std::string header = Header(), line = ViewerLine(1, "A", "B", "1");
  Imported a;
  Import(a, header + line + line, 1252, 1);
  // One position per record, none for the header: the file offset after the record, shifted by the
  // 1 passed to Import.
  EXPECT_EQ((std::vector<std::uint32_t>{static_cast<std::uint32_t>((header.size() + line.size()) >> 1),
                                        static_cast<std::uint32_t>((header.size() + 2 * line.size()) >> 1)}),
            a.host.positions);
}

TEST(CsvLayouts, LinesEndedByALoneCarriageReturnEachArriveWhole) {
  Imported a;
  // The text reader gives this as one line, since it keeps a lone CR; the field reader then ends
  // the first record there. There is no header, so the first line is itself a contact.
  Import(a, "Ann,Lee,a@x\rBob,Ray,b@x\n");
  ASSERT_EQ(2u, a.contacts().size());
  EXPECT_STREQ("Ann", a.contacts().at(1).first_name);
  EXPECT_STREQ("b@x", a.contacts().at(2).email);
}

TEST(CsvLayouts, ABookThatDoesNotOpenStopsWith344AfterOneRetry) {
  Imported a;
  // Two failures use up the first try and its retry. There is one message for two records, so the
  // import stopped at the first. With one failure, as below, the retry succeeds and nothing is
  // lost.
  a.books.open_failures = 2;
  Import(a, Header() + ViewerLine(1, "A", "B", "1") + ViewerLine(2, "A", "B", "1"));
  EXPECT_EQ(std::vector<int>{344}, a.host.messages);
  EXPECT_TRUE(a.contacts().empty());
  Imported b;
  b.books.open_failures = 1;
  Import(b, Header() + ViewerLine(1, "A", "B", "1"));
  EXPECT_EQ(1u, b.contacts().size());
}

// ---- edges ----

TEST(CsvEdges, LongAndDoubleByteValuesAreCutAtTheirColumnsWidths) {
  // The lengths lie around the 256 bytes of Notes, and 513 is the longest field the reader takes.
  // So each value passes the reader and is cut only when it is stored.
  for (std::size_t length : {255u, 256u, 257u, 258u, 259u, 260u, 513u}) {
    const std::string dbcs = [&] {
      std::string s;
      while (s.size() < length) s += "\x82\xa0";
      return s.substr(0, length);  // odd lengths end in a cut lead byte
    }();
    Imported a;
    Import(a,
           Header() + "," + "1,," + dbcs + "," + dbcs + ",,\"" + dbcs + "\",,,1,,,,,\"" + dbcs +
               "\",0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,,,,\r\n",
           932);
    ASSERT_EQ(1u, a.contacts().size()) << length;
    const ContactRecord& r = a.contacts().at(1);
    EXPECT_EQ(32u, std::strlen(r.first_name));
    EXPECT_EQ(78u, std::strlen(r.display_name));  // 79 would cut a character
    // An odd length loses its cut lead byte and anything longer stops at 256: 255 gives 254, 257
    // gives 256, and 513 gives 256 as well.
    EXPECT_EQ(std::min<std::size_t>(length & ~std::size_t{1}, 256), std::strlen(r.notes));
  }
  // Both are far beyond the 513 bytes of a field, so the whole file is refused, however many reads
  // the line takes.
  for (std::size_t length : {1024u, 65536u}) {
    Imported a;
    Import(a, Header() + ViewerLine(1, std::string(length, 'x'), "B", "1"));
    EXPECT_EQ(std::vector<int>{235}, a.host.messages) << length;
    EXPECT_TRUE(a.contacts().empty());
  }
  // Separators and line breaks inside quoted values.
  Imported q;
  // Inside the quotes the comma is text and the doubled quotes become single ones. The CR LF
  // arrives as a line feed from the text reader and is stored as a blank, since a name holds no
  // line breaks.
  Import(q, Header() + ",1,,\"A,\r\n\"\"b\"\"\",L,,,,,1,,,,,\"\",0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,,,,\r\n");
  ASSERT_EQ(1u, q.contacts().size());
  EXPECT_STREQ("A, \"b\"", q.contacts().at(1).first_name);
}

// ---- export lines ----

ContactRecord Filled() {
  // Each text tries one reason for quoting: a comma, a quote, a lone CR and a line break. The 200
  // and the -1 lie outside what the reader accepts for their columns, to show that export writes
  // numbers as they are and import corrects them.
  ContactRecord r{};
  r.contact_key = 12;
  std::strcpy(r.first_name, "Ann");
  std::strcpy(r.last_name, "Lee");
  std::strcpy(r.company_name, "Co, Ltd");
  std::strcpy(r.display_name, "The \"Boss\"");
  std::strcpy(r.department_name, "Line\rbreak");
  std::strcpy(r.first_fax, "123");
  std::strcpy(r.email, "a@x");
  std::strcpy(r.notes, "one\r\ntwo \"q\"");
  std::strcpy(r.password, "pw");
  std::strcpy(r.sub_address, "77");
  r.attenuation = 1;
  r.transmission_type = 200;
  r.use_device_settings = 1;
  r.use_sub_add_sid = 1;
  r.compression = 3;
  r.page_width = 2;
  r.resolution = -1;
  return r;
}

TEST(CsvExportLines, TheQuotingRuleAndTheForcedZeros) {
  const ContactRecord r = Filled();
  // use_device_settings is 1 in the record but is written as 0. The CR LF in Notes goes out as a
  // line feed alone; ToCrLf puts the CR back when the file is made.
  EXPECT_EQ(
      ",12,,Ann,Lee,,\"The \"\"Boss\"\"\",\"Co, Ltd\",\"Line\rbreak\",123,,a@x,,,\"one\ntwo \"\"q\"\"\",1,0,0,0,0,0,"
      "0,0,0,200,0,1,3,2,-1,pw,,,77\n",
      ContactLine(r, kPrivateBook));
  // For this kind of book use_sub_add_sid is forced to 0 as well: the 1 before the compression 3
  // is gone.
  EXPECT_NE(std::string::npos, ContactLine(r, kMapiBook).find(",200,0,0,3,"));
  // Notes is quoted even when it is empty, while other empty texts are written as nothing.
  EXPECT_NE(std::string::npos, ContactLine(ContactRecord{}, kPrivateBook).find(",,\"\",0,"));  // empty Notes
  // A group's own line has member key 0 and is filled up with commas to the 34 fields of a contact
  // line. A member line stops after four.
  EXPECT_EQ("\"a,b\",3,0,fu" + std::string(30, ',') + "\n", GroupLine("a,b", 3, "fu"));
  EXPECT_EQ("G,3,12,\n", MemberLine("G", 3, 12, ""));
  EXPECT_EQ("\"x\ny\"", QuoteValue("x\ny"));
  EXPECT_EQ("plain", QuoteValue("plain"));
}

TEST(CsvExportLines, AnExportedBookImportsBackWhole) {
  ContactRecord r = Filled();
  std::string file = ToCrLf(std::string(kFullHeader) + "\n" + ContactLine(r, kPrivateBook));
  ContactRecord s{};
  s.contact_key = 30;
  std::strcpy(s.first_name, "Bob");
  std::strcpy(s.email, "b@x");
  // The members are written in the order 30, 12 and the contacts in the order 12, 30. After the
  // import these are keys 2 and 1, so the member list 2, 1 checks both the new keys and the order.
  file += ToCrLf(ContactLine(s, kPrivateBook) + MemberLine("G", 4, 30, "gf") + MemberLine("G", 4, 12, "gf") +
                 GroupLine("Empty", 5, ""));
  Imported a;
  Import(a, file);
  ASSERT_EQ(2u, a.contacts().size());
  const ContactRecord& got = a.contacts().at(1);
  EXPECT_STREQ("Co, Ltd", got.company_name);
  EXPECT_STREQ("The \"Boss\"", got.display_name);
  EXPECT_STREQ("Line\rbreak", got.department_name);
  EXPECT_STREQ("one\r\ntwo \"q\"", got.notes);
  EXPECT_EQ(0, got.use_device_settings);
  EXPECT_EQ(1, got.attenuation);
  EXPECT_EQ(0, got.transmission_type);  // an option other than 0 or 1 reads as 0
  EXPECT_EQ(3, got.compression);
  EXPECT_EQ(0, got.resolution);  // -1 is no choice
  EXPECT_STREQ("77", got.sub_address);
  ASSERT_EQ(2u, a.groups().size());
  EXPECT_EQ((std::vector<std::int32_t>{2, 1}), a.groups().at(1).members);
  EXPECT_EQ("gf", a.groups().at(1).furigana);
  EXPECT_EQ("Empty", a.groups().at(2).name);
}

}  // namespace
