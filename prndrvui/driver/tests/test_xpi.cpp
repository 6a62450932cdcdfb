#include "drvbase/xpi.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "xpigen/xpigen.h"

namespace {

using drvtest::kDriverDir;

xpigen::Model FixtureModel() {
  xpigen::Model m;
  m.default_pattern = 1;
  m.fonts = {{u"Courier", 1, 0}, {u"Helvetica Narrow", 2, 8}};
  m.patterns = {{4, 0}, {0, 1}, {2, 2}};
  m.substitutions = {{"Arial", "Helvetica"}, {"Times New Roman (TrueType)", "Times"}};
  m.slots = {{96, 0x40}};
  return m;
}

class XpiTest : public drvtest::DriverTest {
 protected:
  void TearDown() override {
    if (xpi_ != INVALID_HANDLE_VALUE) CloseHandle(xpi_);
    DriverTest::TearDown();
  }
  // Installs a printer whose driver files hold the model description file and a
  // 1,000-byte per-printer data file, and opens the description file.
  void Install(const std::vector<uint8_t>& xpi, bool read_only_pdf = false) {
    shipped_.assign(1000, 0);
    for (std::size_t i = 0; i < shipped_.size(); ++i) shipped_[i] = uint8_t(i * 13);
    InstallAndOpen(mfptest::PrinterBuilder(u"P1")
                       .DependentFile(u"prnres.dll")
                       .DependentFile(u"model.xpi", mfptest::FileContent::Bytes(xpi))
                       .DependentFile(u"model.pdf", mfptest::FileContent::Bytes(shipped_)));
    if (read_only_pdf) {
      std::u16string pdf = kDriverDir + u"MODEL.PDF";
      ASSERT_TRUE(SetFileAttributesW(pdf.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    xpi_ = OpenXpiFile(printer_);
    ASSERT_NE(INVALID_HANDLE_VALUE, xpi_);
  }
  std::vector<uint8_t> Pdf() {
    std::ifstream in(Host("spool/drivers/x64/3/model.pdf"), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // What the per-printer data file must hold after the shipped bytes.
  static std::vector<uint8_t> Appended(const xpigen::Model& m) {
    std::vector<uint8_t> out;
    for (const xpigen::Pattern& p : m.patterns)
      for (uint32_t i = 0; i < 32u * p.size * p.size; ++i) out.push_back(xpigen::PatternByte(p.number, i));
    for (const xpigen::Font& f : m.fonts) {
      auto r = xpigen::FontRecord(f);
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  }
  HANDLE xpi_ = INVALID_HANDLE_VALUE;
  std::vector<uint8_t> shipped_;
};

TEST_F(XpiTest, DescriptionFieldsAndReferences) {
  Install(xpigen::Write(FixtureModel()));
  auto header = ReadXpiFileHeader(xpi_);
  ASSERT_TRUE(header);
  EXPECT_EQ(64u, header->description_start());
  auto d = ReadXpiDescription(xpi_);
  ASSERT_TRUE(d);
  EXPECT_EQ(1, d->kind());
  EXPECT_EQ(1, d->default_pattern_index());
  EXPECT_EQ(2, d->font_count());
  EXPECT_EQ(nullptr, d->Reference(24));           // a slot holding 0 stays null
  EXPECT_EQ(d->data() + 0x40, d->Reference(96));  // 0x40 points 64 bytes into the block
  EXPECT_EQ(d->data() + 280, d->Reference(kXpiPatternTableSlot));
  EXPECT_EQ(nullptr, d->Reference(120));  // not a reference slot
  ASSERT_EQ(3u, d->patterns().size());
  EXPECT_EQ(4, d->patterns()[0].size);
  EXPECT_EQ(2, d->patterns()[2].number);
  EXPECT_EQ(512u + 128u, SumPatternBytes(d.get()));
  ASSERT_NE(nullptr, d->substitution_list());
  EXPECT_STREQ("Arial", d->substitution_list());
  EXPECT_STREQ("Helvetica", d->substitution_list() + 6);
}

TEST_F(XpiTest, FontRecordsAndSizes) {
  xpigen::Model m = FixtureModel();
  m.fonts.push_back({u"Huge", 3, 33000});  // longer than 32,767 bytes
  Install(xpigen::Write(m));
  auto d = ReadXpiDescription(xpi_);
  ASSERT_TRUE(d);
  const auto r1 = xpigen::FontRecord(m.fonts[0]);
  const auto r2 = xpigen::FontRecord(m.fonts[1]);
  // Record 1 and the records after it while the sum stays within 32,767 bytes.
  std::vector<uint8_t> buf(kXpiMaxFontRead);
  ASSERT_EQ(r1.size() + r2.size(), ReadXpiFontRecord(xpi_, buf.data(), 1));
  EXPECT_EQ(0, std::memcmp(buf.data(), r1.data(), r1.size()));
  EXPECT_EQ(0, std::memcmp(buf.data() + r1.size(), r2.data(), r2.size()));
  EXPECT_EQ(r2.size(), ReadXpiFontRecord(xpi_, nullptr, 2));
  EXPECT_EQ(0, ReadXpiFontRecord(xpi_, buf.data(), 3));  // alone longer than 32,767
  EXPECT_EQ(0, ReadXpiFontRecord(xpi_, buf.data(), 0));
  EXPECT_EQ(0, ReadXpiFontRecord(xpi_, buf.data(), 4));
  EXPECT_EQ(0, ReadXpiFontRecord(xpi_, buf.data(), 2, 10));  // buffer too small
  // The font record accessors: block offset at 12, face name offset at 8 of the block, type at 44.
  ASSERT_EQ(r2.size(), ReadXpiFontRecord(xpi_, buf.data(), 2));
  uint32_t block = 0, face = 0;
  std::memcpy(&block, buf.data() + 12, 4);
  std::memcpy(&face, buf.data() + block + 8, 4);
  EXPECT_EQ(2, buf[block + 44]);
  EXPECT_EQ(u"Helvetica Narrow", std::u16string(reinterpret_cast<const char16_t*>(buf.data() + block + face)));
  EXPECT_EQ(r1.size() + r2.size() + xpigen::FontRecord(m.fonts[2]).size(), GetXpiFontDataSize(xpi_, d.get()));
}

TEST_F(XpiTest, DamagedFilesAreRefused) {
  const xpigen::Damage refused[] = {
      xpigen::Damage::DescriptionPastEnd, xpigen::Damage::ShortDescription,     xpigen::Damage::ReferenceOutside,
      xpigen::Damage::NegativeReference,  xpigen::Damage::NoPatternEnd,         xpigen::Damage::HugePattern,
      xpigen::Damage::NegativePattern,    xpigen::Damage::UnendedSubstitutions,
  };
  for (xpigen::Damage damage : refused) {
    SCOPED_TRACE(xpigen::DamageName(damage));
    TearDown();
    SetUp();
    Install(xpigen::Write(FixtureModel(), damage));
    EXPECT_EQ(nullptr, ReadXpiDescription(xpi_));
    EXPECT_EQ(0, ReadXpiFontRecord(xpi_, nullptr, 1));
  }
  // Font and pattern tables outside the file: the description reads, the data does not.
  const xpigen::Damage data_damages[] = {xpigen::Damage::FontOffsetPastEnd, xpigen::Damage::FontTablePastEnd,
                                         xpigen::Damage::PatternTablePastEnd};
  for (xpigen::Damage damage : data_damages) {
    SCOPED_TRACE(xpigen::DamageName(damage));
    TearDown();
    SetUp();
    Install(xpigen::Write(FixtureModel(), damage));
    auto d = ReadXpiDescription(xpi_);
    ASSERT_TRUE(d);
    if (damage == xpigen::Damage::PatternTablePastEnd) {
      EXPECT_EQ(-1, ReadXpiPattern(xpi_, 0, nullptr, 0));
      EXPECT_EQ(0u, AppendXpiPatterns(printer_, xpi_, d.get(), 1000));
    } else {
      EXPECT_EQ(0u, GetXpiFontDataSize(xpi_, d.get()));
      EXPECT_EQ(0, ReadXpiFontRecord(xpi_, nullptr, 2));
      EXPECT_FALSE(AppendXpiFonts(printer_, xpi_, d.get(), 1000));
    }
    ExtendPdfFile(printer_, xpi_, d.get(), 1000);
    EXPECT_EQ(shipped_, Pdf()) << "a damaged model must not change the per-printer data file";
  }
  // Every truncation of a good file is refused or read within the file.
  const std::vector<uint8_t> good = xpigen::Write(FixtureModel());
  for (std::size_t n : {0u, 10u, 63u, 64u, 200u, 343u}) {
    TearDown();
    SetUp();
    Install(std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
    EXPECT_EQ(nullptr, ReadXpiDescription(xpi_)) << n;
  }
}

TEST_F(XpiTest, ExtendPdfFileAppendsOnceAfterShippedBytes) {
  xpigen::Model m = FixtureModel();
  m.patterns = {{4, 0}, {0, 1}};  // 512 bytes of pattern data, then the fonts
  Install(xpigen::Write(m), /*read_only_pdf=*/true);
  auto d = ReadXpiDescription(xpi_);
  ASSERT_TRUE(d);
  EXPECT_EQ(1000, GetPdfShippedSize(printer_, xpi_, d.get()));
  ExtendPdfFile(printer_, xpi_, d.get(), 1000);
  std::vector<uint8_t> expected = shipped_;
  const std::vector<uint8_t> appended = Appended(m);
  expected.insert(expected.end(), appended.begin(), appended.end());
  EXPECT_EQ(expected, Pdf());  // the read-only file was made writable and extended
  // A second initialise measures the shipped size again and leaves the file as it is.
  const LONG shipped = GetPdfShippedSize(printer_, xpi_, d.get());
  EXPECT_EQ(1000, shipped);
  ExtendPdfFile(printer_, xpi_, d.get(), DWORD(shipped));
  EXPECT_EQ(expected, Pdf());
  EXPECT_EQ(LONG(expected.size()), GetPdfFileSize(printer_));
}

// A shipped size measured while the model could not be read is the extended file's whole
// size; extending from it must not append a second copy of the model's data.
TEST_F(XpiTest, ExtendingFromTheExtendedSizeAppendsNoSecondCopy) {
  xpigen::Model m = FixtureModel();
  m.patterns = {{4, 0}, {0, 1}};
  Install(xpigen::Write(m));
  auto d = ReadXpiDescription(xpi_);
  ASSERT_TRUE(d);
  ASSERT_TRUE(ExtendPdfFile(printer_, xpi_, d.get(), 1000));
  const std::vector<uint8_t> extended = Pdf();
  ASSERT_GT(extended.size(), 1000u);
  EXPECT_TRUE(ExtendPdfFile(printer_, xpi_, d.get(), DWORD(extended.size())));
  EXPECT_EQ(extended, Pdf());
  EXPECT_EQ(1000, GetPdfShippedSize(printer_, xpi_, d.get()));
}

TEST_F(XpiTest, NewerKindAppendsNothing) {
  xpigen::Model m = FixtureModel();
  m.kind = 3;
  m.slots.push_back({188, 0x48});  // unsigned in this kind
  Install(xpigen::Write(m));
  auto d = ReadXpiDescription(xpi_);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->data() + 0x48, d->Reference(188));
  ExtendPdfFile(printer_, xpi_, d.get(), 1000);
  EXPECT_EQ(shipped_, Pdf());
}

TEST_F(XpiTest, MissingFilesGiveCleanFailures) {
  InstallAndOpen(mfptest::PrinterBuilder(u"P2").DependentFile(u"prnres.dll"));
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenXpiFile(printer_));
  EXPECT_EQ(nullptr, ReadXpiDescription(INVALID_HANDLE_VALUE));
  EXPECT_EQ(-1, GetPdfFileSize(printer_));
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenPdfFile(printer_, GENERIC_WRITE));
}

}  // namespace
