// The cover sheet at job start: "covertmp.ovl" is the kept template copy followed by the
// cover's texts, decoded by the PCL XL reader; through GuiStartJob of "faxui.dll" with the
// shipped font download library and resources.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cover.h"
#include "fax_fixture.h"
#include "faxdriver.h"
#include "pclxl_reader.h"
#include "plat/testing/registry.h"
#include "win/winreg.h"

namespace {

using StartJobFn = int (*)(DEVMODEW*, char*, int*, BYTE*);
using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

// A file that cannot be opened gives an empty vector instead of an error, so a missing output
// shows up only when its bytes are compared.
std::vector<BYTE> ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One placed text of the cover: the cursor before it and its codes (resident-font texts) or
// the number of glyphs (downloaded texts).
struct Placed {
  int x, y;
  std::string text;
  bool operator==(const Placed& o) const { return x == o.x && y == o.y && text == o.text; }
};
// GoogleTest prints a Placed through this operator when a comparison fails; without it the report
// would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << "(" << p.x << "," << p.y << " " << p.text << ")";
}

// The helpers build on each other: InstallCoverPrinter opens the printer and fills devmode_,
// Prepare writes settings into it and keeps the template's bytes in template_, Recipients stores
// the list for the open printer, Start runs the job start, and Appended checks the result against
// template_. A test can run several rounds on one printer by starting again at Prepare, which sets
// the same fields anew. A failed ASSERT inside a helper returns from the helper only, not from the
// test.
class FaxCoverTest : public faxtest::FaxTest {
 protected:
  void SetUp() override {
    FaxTest::SetUp();
    ::unsetenv("MFPQUERY_STUB");
  }
  void InstallCoverPrinter(bool fontdl = true) {
    faxtest::FaxPieces p;
    p.port = u"LPT1:";
    mfptest::PrinterBuilder b = faxtest::FaxPrinter(p);
    b.DependentFile(u"ipquery.dll", faxtest::Built("ipquery"));
    if (fontdl) b.DependentFile(u"fontdl.dll", faxtest::Built("fontdl"));
    for (const char* name : {"faxcoverst.ovl", "faxcoverbu.ovl", "faxcoverpr.ovl"})
      b.DependentFile(std::u16string(name, name + std::strlen(name)),
                      mfptest::FileContent::FromHost(mfptest::BuildDir() / "faxui" / "covers" / name));
    Install(b);
    devmode_.assign(fax::kDevmodeSize, 0);
    LONG size = static_cast<LONG>(fax::kDevmodeSize);
    // This needs the module, printer and name that Install has just set. With no input device mode
    // the driver has to fill the zeroed buffer by itself; Prepare then changes single fields of
    // the result.
    ASSERT_TRUE(Fn<ConvertFn>("DrvConvertDevMode")(name_.data(), nullptr, reinterpret_cast<DEVMODEW*>(devmode_.data()),
                                                   &size, 0));
  }
  std::filesystem::path Folder() const { return Host("drive_c/Users/tester/Korvath/QTR5040/Fax"); }
  // The cover settings an apply leaves: the block's fields, "docsticky.bin" and "cover.ovl".
  void Prepare(int style, const std::u16string& sender, const std::u16string& comments, std::uint32_t flags_mask,
               const std::u16string& subject = u"", const std::u16string& face = u"DejaVu Serif") {
    // The block refers to the bytes of devmode_ and is no copy, so what is set here reaches the
    // driver when Start passes devmode_ on.
    fax::FaxSettingsBlock b = fax::FaxSettingsBlock::Of(devmode_.data());
    b.CoverTemplate() = static_cast<std::uint16_t>(style);
    b.CoverSubject().Set(subject);
    b.CoverShortLine().Set(u"Urgent");
    b.CoverBodyFace().Set(face);
    // Each mask bit becomes a 32-bit 0 or 1 at offset 1764 + 4 * i, so 0b1001111 sets the fields
    // at 1764, 1768, 1772, 1776 and 1788 and clears those at 1780 and 1784. Clearing matters
    // because devmode_ keeps the flags of an earlier round.
    for (int i = 0; i < 7; ++i) {
      const std::uint32_t on = (flags_mask >> i) & 1;
      std::memcpy(b.data() + 1764 + 4 * i, &on, 4);
    }
    std::filesystem::create_directories(Folder());
    // Two fields of 501 UTF-16 units, the sender at 0 and the comments at 501, make 1002 units or
    // 2004 bytes. Each text may have at most 500 units: one more takes the terminating null, and a
    // longer sender runs into the comments.
    std::vector<char16_t> sticky(1002, u'\0');
    std::copy(sender.begin(), sender.end(), sticky.begin());
    std::copy(comments.begin(), comments.end(), sticky.begin() + 501);
    std::ofstream(Folder() / "docsticky.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(sticky.data()), 2004);
    // The style is the index, so it must be 0 to 3; the empty entry keeps style 1 at the first
    // template.
    const char* names[] = {"", "faxcoverst.ovl", "faxcoverbu.ovl", "faxcoverpr.ovl"};
    template_ = style ? ReadBytes(mfptest::BuildDir() / "faxui" / "covers" / names[style]) : std::vector<BYTE>{};
    // Style 0 writes no "cover.ovl" and leaves one that is already there. For the other styles the
    // overwrite option is needed, since copy_file fails on an existing target in the second round
    // of a test.
    if (style)
      std::filesystem::copy_file(mfptest::BuildDir() / "faxui" / "covers" / names[style], Folder() / "cover.ovl",
                                 std::filesystem::copy_options::overwrite_existing);
  }
  // The three entries cover a fax number with a name, a mail address with a name and a fax number
  // without a name. The cover lists them in this order, and the nameless one shows its number
  // alone, without the " / " separator.
  void Recipients() {
    fax::RecipientNode list;
    fax::AppendRecipient(list, fax::MakeFaxEntry(u"Ann", u"0301234"), nullptr);
    fax::AppendRecipient(list, nullptr, fax::MakeMailEntry(u"Bob", u"bob@example.com"));
    fax::AppendRecipient(list, fax::MakeFaxEntry(u"", u"0309999"), nullptr);
    ASSERT_TRUE(fax::WriteSenderInfoAppl(list, printer_));
  }
  int Start() {
    std::vector<char> buffer(8192, 0);
    int size = 8192;
    BYTE record[150] = {};
    const WCHAR* name = name_.c_str();
    // The record holds a pointer to the printer name at byte 2. That offset is not aligned for a
    // pointer, hence the memcpy. The pointer leads into name_, which must stay unchanged during
    // the call.
    std::memcpy(record + 2, &name, sizeof name);
    return Fn<StartJobFn>("GuiStartJob")(reinterpret_cast<DEVMODEW*>(devmode_.data()), buffer.data(), &size, record);
  }
  // The operators appended after the template, decoded.
  std::vector<pclxl::Operator> Appended() {
    const std::vector<BYTE> bytes = ReadBytes(Folder() / "covertmp.ovl");
    EXPECT_GE(bytes.size(), template_.size());
    EXPECT_TRUE(std::equal(template_.begin(), template_.end(), bytes.begin())) << "the template's bytes come first";
    std::vector<pclxl::Operator> ops;
    std::string error;
    // Decoding starts at the template's length, so the template's own operators never enter the
    // counts and texts the tests compare.
    EXPECT_TRUE(pclxl::Read(std::vector<uint8_t>(bytes.begin(), bytes.end()), template_.size(), &ops, &error)) << error;
    return ops;
  }
  // Every Text with the cursor it was set at.
  static std::vector<Placed> Texts(const std::vector<pclxl::Operator>& ops) {
    std::vector<Placed> out;
    // The position outlives a single operator: a text with no cursor move before it is reported at
    // the place of the previous one.
    int x = 0, y = 0;
    for (const auto& op : ops) {
      if (op.code == 0x6B) {
        x = static_cast<int>(op.Number(0x4C, 0));
        y = static_cast<int>(op.Number(0x4C, 1));
      }
      if (op.code != 0xA8) continue;
      const pclxl::Attribute* data = op.Find(0xAB);
      std::string text;
      // Codes from a number array are narrowed to one char each, which is enough for the ASCII
      // texts used here; a code above 255 would not survive. Other data is taken as raw bytes. A
      // text operator without data still adds an entry with an empty text, so the number of
      // entries equals the number of text operators.
      if (data && data->value.tag == 0xC9) {
        for (double code : data->value.numbers) text.push_back(static_cast<char>(static_cast<int>(code)));
      } else if (data) {
        text.assign(data->value.raw.begin(), data->value.raw.end());
      }
      out.push_back({x, y, text});
    }
    return out;
  }
  // The names of the fonts downloaded, of the resident fonts set, and the fonts removed.
  static std::vector<std::string> Names(const std::vector<pclxl::Operator>& ops, std::uint8_t code,
                                        unsigned attribute) {
    std::vector<std::string> out;
    // An operator that lacks the attribute is skipped, so the result can be shorter than Count for
    // the same code.
    for (const auto& op : ops)
      if (op.code == code)
        if (const pclxl::Attribute* a = op.Find(attribute)) out.emplace_back(a->value.raw.begin(), a->value.raw.end());
    return out;
  }
  static int Count(const std::vector<pclxl::Operator>& ops, std::uint8_t code) {
    return static_cast<int>(std::count_if(ops.begin(), ops.end(), [&](const auto& op) { return op.code == code; }));
  }
  // The centred title's x: 2362 less half its width in the style's face.
  static int TitleX(const std::u16string& title, const std::u16string& face, int height, bool italic, BYTE pitch) {
    // The expected width is measured with GDI at run time, so the test holds no number that
    // depends on the font's metrics. The structure starts zeroed, which ends the face name as long
    // as it has at most 31 characters.
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = 700;
    lf.lfItalic = italic;
    lf.lfPitchAndFamily = pitch;
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, title.data(), static_cast<int>(title.size()), &size);
    // A font must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // Integer division drops the half unit: a width of 1001 gives 2362 - 500 = 1862.
    return 2362 - size.cx / 2;
  }
  std::vector<BYTE> devmode_, template_;
};

constexpr std::uint8_t kBeginFontHeader = 0x4F, kRemoveFont = 0x55, kSetFont = 0x6F, kEndPage = 0x44, kBeginPage = 0x43;
// Attributes and operators are numbered separately in PCL XL: 0xA8 names a font here as an
// attribute, while Texts looks for 0xA8 as an operator.
constexpr unsigned kFontName = 0xA8;

TEST_F(FaxCoverTest, TitleLabelsAndValuesStandAtTheirPlacesInTheirFonts) {
  InstallCoverPrinter();
  // Short line, To, sender, name and number; a subject; two comment lines.
  Prepare(2, u"Sender text", u"line 1\r\nline 2", 0b1001111, u"Offer");
  Recipients();
  ASSERT_EQ(1, Start());
  const std::vector<pclxl::Operator> ops = Appended();
  const int title_x = TitleX(u"Business Fax", u"DejaVu Serif", 240, false, 18);
  // A line step is 115 and the step to a new label is 125. The first label at 786 puts its value
  // at 901, the next label at 1026, and the three recipients at 1141, 1256 and 1371.
  const std::vector<Placed> want = {{title_x, 617, "Business Fax"}, {300, 786, "Note: "},
                                    {450, 901, "Urgent"},           {300, 1026, "To:"},
                                    {450, 1141, "Ann / 0301234"},   {450, 1256, "Bob / bob@example.com"},
                                    {450, 1371, "0309999"},         {300, 1496, "From:"},
                                    {450, 1611, "Sender text"},     {300, 1736, "Subject:"},
                                    {450, 1851, "Offer"},           {300, 1976, "Comments:"},
                                    {450, 2091, "line 1"},          {450, 2206, "line 2"}};
  EXPECT_EQ(want, Texts(ops));
  // Titles and labels in the style's resident fonts, the values downloaded in the body face
  // under one id, removed at the end; the title underlined (style 2) and nothing else.
  const std::vector<std::string> resident = Names(ops, kSetFont, kFontName);
  // Resident font names are 16 characters long, padded with blanks in the middle to keep "Bd" at
  // the end.
  EXPECT_EQ(std::string("TimesNewRmn   Bd"), resident.front());
  const std::vector<std::string> downloaded = Names(ops, kBeginFontHeader, kFontName);
  ASSERT_EQ(1u, downloaded.size());
  // The name has the form prefix, hexadecimal id, face, as in "OT:4D:DejaVu Serif:n". Searching
  // from index 3 passes the colon of the prefix and finds the one after the id, so the comparison
  // does not depend on the id.
  EXPECT_EQ(":DejaVu Serif:n", downloaded[0].substr(downloaded[0].find(':', 3)));
  EXPECT_EQ(downloaded, Names(ops, kRemoveFont, kFontName));
  EXPECT_EQ(1, Count(ops, 0x86)) << "one underline's PaintPath";
}

TEST_F(FaxCoverTest, SectionsAppearOnlyByTheirFlagsAndTexts) {
  InstallCoverPrinter();
  // In these masks bit 0 brings the "To:" section, bit 4 the company and bit 6 the number, for
  // which a mail recipient shows the address. The label depends on bit 0 alone and stays even when
  // no recipient has anything to list under it.
  const struct {
    const char* name;
    std::uint32_t flags;
    std::u16string subject, comments;
    std::vector<std::string> texts;
  } cases[] = {
      {"nothing but the title", 0, u"", u"", {"FACSIMILE"}},
      {"number only", 0b1000001, u"", u"", {"FACSIMILE", "To:", "0301234", "bob@example.com", "0309999"}},
      {"To without details", 0b0000001, u"", u"", {"FACSIMILE", "To:"}},
      {"company only, none has one", 0b0010001, u"", u"", {"FACSIMILE", "To:"}},
      {"comments only", 0, u"", u"c", {"FACSIMILE", "Comments:", "c"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Prepare(1, u"", k.comments, k.flags, k.subject);
    Recipients();
    ASSERT_EQ(1, Start());
    std::vector<std::string> texts;
    for (const Placed& p : Texts(Appended())) texts.push_back(p.text);
    EXPECT_EQ(k.texts, texts);
  }
}

TEST_F(FaxCoverTest, AnEmptyShortLineStillTakesItsLabelAndItsPlace) {
  InstallCoverPrinter();
  Prepare(3, u"S", u"", 0b0000110);
  // Prepare has set "Urgent", so the text must be emptied after it and before Start.
  fax::FaxSettingsBlock::Of(devmode_.data()).CoverShortLine().Set(u"");
  Recipients();
  ASSERT_EQ(1, Start());
  const std::vector<Placed> texts = Texts(Appended());
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ((Placed{300, 786, "Note: "}), texts[1]);
  // The empty value writes no text, which makes "From:" the third entry, yet y still goes from 786
  // to 901 and then by 125 to 1026.
  EXPECT_EQ((Placed{300, 1026, "From:"}), texts[2]) << "the empty value moved y as one line";
}

TEST_F(FaxCoverTest, OnDoubleByteSystemsTitlesAndLabelsAreDownloadedUnderTheirOwnIdWhenTheFacesDiffer) {
  // Set before the install, so that the code page is in place when the driver library is loaded.
  plat::SetMachineSetting("ACP", u"932");
  InstallCoverPrinter();
  for (const std::u16string face : {u"DejaVu Serif", u"DejaVu Sans"}) {
    SCOPED_TRACE(std::string(face.begin(), face.end()));
    Prepare(2, u"Sender", u"", 0b0000010, u"", face);
    Recipients();
    ASSERT_EQ(1, Start());
    const std::vector<pclxl::Operator> ops = Appended();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // it looks at the first font set.
    EXPECT_TRUE(Names(ops, kSetFont, kFontName).empty() || Names(ops, kSetFont, kFontName).front().rfind("OT:", 0) == 0)
        << "no resident font";
    const std::vector<std::string> fonts = Names(ops, kBeginFontHeader, kFontName);
    std::vector<Placed> texts = Texts(ops);
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ("Business Fax", texts[0].text);
    // With the short line's flag off, "From:" moves up to 786, the place of the first label.
    EXPECT_EQ((Placed{300, 786, "From:"}), texts[1]);
    EXPECT_EQ((Placed{450, 901, "Sender"}), texts[2]);
    if (face == u"DejaVu Serif") {
      ASSERT_EQ(1u, fonts.size()) << "the style face is the body face: one id for all";
    } else {
      ASSERT_EQ(2u, fonts.size());
      // Index 3 is just past the "OT:" prefix, and stoi stops at the colon after the hexadecimal
      // digits.
      const int title_id = std::stoi(fonts[0].substr(3), nullptr, 16),
                body_id = std::stoi(fonts[1].substr(3), nullptr, 16);
      EXPECT_EQ(title_id, body_id + 3);
      EXPECT_NE(std::string::npos, fonts[0].find(":DejaVu Serif:"));
      EXPECT_NE(std::string::npos, fonts[1].find(":DejaVu Sans:"));
    }
    EXPECT_EQ(static_cast<int>(fonts.size()), Count(ops, kRemoveFont));
  }
}

TEST_F(FaxCoverTest, NoStyleAndNoFontLibraryLeaveThePlainTemplateCopy) {
  for (bool fontdl : {true, false}) {
    SCOPED_TRACE(fontdl);
    InstallCoverPrinter(fontdl);
    // The round with the font library uses style 0 and the round without it uses style 1, so each
    // round has a single reason for the missing text.
    Prepare(fontdl ? 0 : 1, u"S", u"C", 0b1111111, u"Subject");
    if (!fontdl) {
      Recipients();
      ASSERT_EQ(1, Start());
      EXPECT_EQ(template_, ReadBytes(Folder() / "covertmp.ovl")) << "both passes failed: the plain copy";
    } else {
      // Prepare copies no template for style 0, so the test puts one in place to have something
      // for the job start to copy.
      std::filesystem::copy_file(mfptest::BuildDir() / "faxui" / "covers" / "faxcoverst.ovl", Folder() / "cover.ovl",
                                 std::filesystem::copy_options::overwrite_existing);
      Recipients();
      ASSERT_EQ(1, Start());
      EXPECT_EQ(ReadBytes(Folder() / "cover.ovl"), ReadBytes(Folder() / "covertmp.ovl")) << "style 0: no text";
    }
    // The next round installs a printer of the same name, so this one is deleted first. Clearing
    // printer_ keeps Install and TearDown from closing the handle a second time.
    DeletePrinter(printer_);
    ClosePrinter(printer_);
    printer_ = nullptr;
  }
}

// The writer on its own: resident-font lines wrap at the last blank before x 4725, a line
// below y 6780 goes to a new page at y 450, and only style 2 underlines.
TEST_F(FaxCoverTest, ResidentFontLinesWrapAndBreakThePageAndOnlyStyleTwoUnderlines) {
  InstallCoverPrinter();
  std::filesystem::create_directories(Folder());
  const std::filesystem::path file = Folder() / "writer.ovl";
  for (int style : {1, 2}) {
    SCOPED_TRACE(style);
    // Each round begins without the file, so the operators counted below come from one style only.
    std::filesystem::remove(file);
    fax::CoverTextItem item;
    item.style = static_cast<std::int16_t>(style);
    item.measuring_face = u"DejaVu Sans";
    item.printer_font = "Arial           ";
    item.height = 140;
    item.char_size = 116.0f;
    item.x = 300;
    // The item asks for underlining in both rounds, so the style alone makes the difference in the
    // last check.
    item.printer_underline = 1;
    item.output_file = u"C:\\Users\\tester\\Korvath\\QTR5040\\Fax\\writer.ovl";
    std::u16string words;
    // Sixty times "word " is 300 characters, too many for the room between x 300 and 4725, so the
    // first paragraph has to wrap.
    for (int i = 0; i < 60; ++i) words += u"word ";
    item.text = words + u"\r\nnext";
    // Resident fonts need no download, so an object without a loaded library is enough.
    fax::FontDownload none;
    // The first line fits at 6700; one step of 115 leads to 6815, which forces the page break, and
    // the line after the break stands at 450 + 115 = 565.
    int y = 6700;
    ASSERT_EQ(fax::kCoverDone, fax::WriteCoverText(none, item, &y, 0));
    const std::vector<BYTE> bytes = ReadBytes(file);
    std::vector<pclxl::Operator> ops;
    std::string error;
    ASSERT_TRUE(pclxl::Read(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0, &ops, &error)) << error;
    const std::vector<Placed> texts = Texts(ops);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(300, texts[0].x);
    EXPECT_EQ(6700, texts[0].y);
    EXPECT_EQ("word", texts[0].text.substr(texts[0].text.size() - 4)) << "cut at a blank, the blank dropped";
    EXPECT_EQ(450, texts[1].y) << "y 6815 is past 6780: a new page";
    EXPECT_EQ(565, texts[2].y);
    EXPECT_EQ(1, Count(ops, kEndPage));
    EXPECT_EQ(1, Count(ops, kBeginPage));
    EXPECT_EQ("next", texts.back().text);
    EXPECT_EQ(style == 2 ? static_cast<int>(texts.size()) : 0, Count(ops, 0x86));
  }
}

}  // namespace

namespace {

// Texts at their edges through both modes of the writer: the resident-font lines wrap and break
// pages as often as needed, a downloaded line takes at most 512 characters.
TEST_F(FaxCoverTest, LongTextsAreWrittenWholeOrCutAtTheirLimits) {
  InstallCoverPrinter();
  std::filesystem::create_directories(Folder());
  fax::FontDownload fonts;
  // One loaded library serves all rounds and is unloaded at the end of the test.
  ASSERT_EQ(1, fax::LoadFontDownload(printer_, fonts));
  for (std::size_t length : {255u, 256u, 259u, 260u, 1024u, 65536u}) {
    for (int download : {0, 1}) {
      SCOPED_TRACE(std::to_string(length) + (download ? " downloaded" : " resident"));
      const std::filesystem::path file = Folder() / "edge.ovl";
      std::filesystem::remove(file);
      fax::CoverTextItem item;
      item.style = 2;
      item.measuring_face = u"DejaVu Serif";
      item.printer_font = "TimesNewRmn     ";
      item.download_face = u"DejaVu Serif";
      item.height = 120;
      item.char_size = 100.0f;
      item.x = 450;
      item.download_mode = download;
      item.font_id = 77;
      item.printer_underline = 1;
      item.output_file = u"C:\\Users\\tester\\Korvath\\QTR5040\\Fax\\edge.ovl";
      // Every seventh character is a blank, which gives the resident lines places to wrap.
      for (std::size_t i = 0; i < length; ++i)
        item.text.push_back(i % 7 == 6 ? u' ' : static_cast<char16_t>(u'a' + i % 26));
      // Two characters are replaced by two, so the length stays and length - 2 characters remain
      // to be written. For 255 the line end takes indexes 127 and 128.
      item.text.replace(length / 2, 2, u"\r\n");
      int y = 786;
      ASSERT_EQ(fax::kCoverDone, fax::WriteCoverText(fonts, item, &y, 0));
      const std::vector<BYTE> bytes = ReadBytes(file);
      std::vector<pclxl::Operator> ops;
      std::string error;
      ASSERT_TRUE(pclxl::Read(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0, &ops, &error)) << error;
      std::size_t written = 0;
      const std::vector<Placed> lines = Texts(ops);
      for (const Placed& p : lines) written += p.text.size();
      if (download) {
        // The line end splits the text into two lines of at most 512 characters each, so even
        // 65536 characters give no more than 1024.
        EXPECT_LE(written, 2u * 512u);
        EXPECT_GT(written, 0u);
      } else {
        // Every character but the line end and at most one blank a line was cut at.
        EXPECT_LE(written, length - 2);
        // Each line may drop one blank, so adding the number of lines must make up for all that is
        // missing.
        EXPECT_GE(written + lines.size(), length - 2);
        EXPECT_EQ(static_cast<int>(lines.size()), Count(ops, 0x86)) << "style 2: every line underlined";
      }
    }
  }
  fax::CoverTextItem removal;
  removal.font_id = 77;
  int y = 0;
  // The font kept under id 77 is removed while the library is still loaded; the unload has to come
  // last.
  fax::WriteDownloadedText(fonts, &removal, &y, 1, 0);
  fax::UnloadFontDownload(fonts);
}

}  // namespace

namespace {

// The user's EUDC fonts by face or the system default: exact names, absolute paths only.
TEST_F(FaxCoverTest, EudcFontsAreFoundByExactNameAndOnlyAtAbsolutePaths) {
  char16_t face[256] = {};
  // The buffer carries the face name in and the font path out. Clearing all of it first ends the
  // name with a null and removes the path of the previous call.
  auto find = [&](std::u16string_view name, int by_face) {
    std::fill_n(face, 256, u'\0');
    std::copy(name.begin(), name.end(), face);
    return fax::FindEudcFont(face, by_face);
  };
  EXPECT_EQ(0, find(u"DejaVu Serif", 1)) << "no key";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER, u"EUDC\\1252", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  auto set = [&](const char16_t* name, std::u16string_view value) {
    // The size is in bytes and includes the null after the literal: "eudc.tte" has 8 characters
    // and is stored as 18 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                   static_cast<DWORD>((value.size() + 1) * 2));
  };
  set(u"DejaVu Serif", u"C:\\Windows\\Fonts\\serif.tte");
  set(u"Relative Face", u"eudc.tte");
  set(u"SystemDefaultEUDCFont", u"\\\\server\\fonts\\eudc.tte");
  RegCloseKey(key);
  EXPECT_EQ(1, find(u"DejaVu Serif", 1));
  EXPECT_EQ(u"C:\\Windows\\Fonts\\serif.tte", std::u16string(face));
  // Registry value names are matched without regard to case, so a plain query would find this
  // entry; the function has to compare the names itself.
  EXPECT_EQ(0, find(u"dejavu serif", 1)) << "names compare exactly";
  EXPECT_EQ(0, find(u"Relative Face", 1)) << "a relative path is no font";
  EXPECT_EQ(u"Relative Face", std::u16string(face)) << "the face stays";
  // With by_face 0 the name passed in plays no part and the system default is used; its network
  // path counts as absolute.
  EXPECT_EQ(1, find(u"Anything", 0));
  EXPECT_EQ(u"\\\\server\\fonts\\eudc.tte", std::u16string(face));
}

}  // namespace
