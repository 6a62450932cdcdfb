// Printer events of the loaded driver: the printer data and default device mode an
// initialisation stores, initialising twice, the failures, and the connection's library copy.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fax_fixture.h"
#include "plat/unicode.h"

namespace {

using faxtest::At;
using EventFn = BOOL (*)(LPWSTR, INT, DWORD, LPARAM);

class FaxPrinterEventTest : public faxtest::FaxTest {
 protected:
  // Takes the name by value because the entry point wants a writable string. Event 3 is the
  // initialisation and 1 a new connection, the numbers winspool uses.
  BOOL Event(std::u16string name, int event) { return Fn<EventFn>("DrvPrinterEvent")(name.data(), event, 0, 0); }
  // Asks for the size first, then reads the value into a buffer of that size. A missing value and
  // a failed read both give an empty vector, and type is set only on success, so after a failure
  // it keeps what an earlier call left there.
  std::vector<BYTE> Data(const char16_t* value, DWORD* type = nullptr) {
    DWORD t = 0, needed = 0;
    std::u16string n(value);
    if (GetPrinterDataW(printer_, n.data(), &t, nullptr, 0, &needed) != ERROR_MORE_DATA && needed == 0) return {};
    std::vector<BYTE> data(needed);
    if (GetPrinterDataW(printer_, n.data(), &t, data.data(), needed, &needed) != ERROR_SUCCESS) return {};
    if (type) *type = t;
    return data;
  }
  std::vector<BYTE> HostFile(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
  static std::vector<BYTE> Text(std::u16string_view s) {
    std::vector<BYTE> b((s.size() + 1) * 2, 0);
    std::memcpy(b.data(), s.data(), s.size() * 2);
    return b;
  }
  const std::string kPdf = "drive_c/Windows/System32/spool/drivers/x64/3/fax.pdf";
};

TEST_F(FaxPrinterEventTest, InitialisingStoresThePrinterDataAndAgainChangesNothing) {
  mfptest::PrinterBuilder b = faxtest::FaxPrinter();
  b.DependentFile(u"KXFAXum.dll", mfptest::FileContent::Text("plug-in"));
  Install(b);
  ASSERT_TRUE(Event(name_, 3));
  DWORD type = 0;
  EXPECT_EQ(Text(u"KXFAXum.dll"), Data(u"SPLUserModePrinterDriver", &type));
  EXPECT_EQ(DWORD(REG_SZ), type);
  EXPECT_EQ(Text(u"fax.pdf"), Data(u"PDFName"));
  EXPECT_EQ((std::vector<BYTE>{1, 4, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0}), Data(u"DeviceInfo"));
  EXPECT_EQ((std::vector<BYTE>{128, 0, 0, 0}), Data(u"Memory"));
  EXPECT_EQ(std::vector<BYTE>(4, 0), Data(u"FontSubs", &type));
  EXPECT_EQ(DWORD(REG_MULTI_SZ), type);

  // Each record is a 16-bit id and a name of single-byte characters with its terminator, so
  // "LETTER" and "LEDGER" take nine bytes each. The lengths are passed because the bytes contain
  // zeros.
  const std::vector<BYTE> names = Data(u"PaperNames");
  ASSERT_EQ(90u, names.size());
  EXPECT_EQ(std::string("\x01\x00LETTER\x00\x03\x00LEDGER\x00", 18), std::string(names.begin(), names.begin() + 18));
  // The literal is split because "\x00F" would be read as one escape with F as a hex digit.
  EXPECT_EQ(std::string("\x0E\x00" "FOLIO\x00", 8), std::string(names.end() - 8, names.end()));
  const std::vector<BYTE> sizes = Data(u"PaperSizes");
  // Twelve records of six bytes: eleven papers and an all-zero record at the end.
  ASSERT_EQ(72u, sizes.size());
  EXPECT_EQ(257, At<std::int16_t>(sizes, 4 * 6));
  EXPECT_EQ(2570, At<std::int16_t>(sizes, 4 * 6 + 2));
  EXPECT_EQ(std::vector<BYTE>(6, 0), std::vector<BYTE>(sizes.end() - 6, sizes.end()));

  // Margins: whole millimetres times ten, the paper's bit, the orientation's margin order.
  const std::vector<BYTE> margin = Data(u"Margin");
  // Eleven papers in two orientations make 22 records of 54 bytes. A4 is record 5 in portrait and
  // 5 + 11 = 16 in landscape, and its width and length are not swapped there.
  ASSERT_EQ(1188u, margin.size());
  struct Record {
    int index;  // 0-10 portrait, 11-21 landscape
    std::size_t set_byte;
    BYTE set_bit;
    int width, length, orientation, m[4];
  } records[] = {{0, 0, 0x40, 2150, 2790, 1, {118, 118, 118, 118}},    // LETTER, id 1
                 {5, 1, 0x40, 2100, 2970, 1, {118, 118, 118, 118}},    // A4, id 9
                 {16, 1, 0x40, 2100, 2970, 2, {118, 118, 118, 118}},   // A4 landscape
                 {4, 0, 0x80, 2570, 3560, 1, {118, 118, 118, 118}},    // COMPUTER, id 257
                 {3, 0, 0x02, 1400, 2160, 1, {119, 118, 118, 118}},    // STATEMENT: m1 m3 m2 m4
                 {14, 0, 0x02, 1400, 2160, 2, {118, 119, 118, 118}}};  // landscape: m4 m1 m3 m2
  for (const Record& r : records) {
    SCOPED_TRACE(r.index);
    const std::size_t at = static_cast<std::size_t>(r.index) * 54;
    EXPECT_EQ(1, At<std::uint16_t>(margin, at));
    // All 32 bytes are compared, so exactly one bit may be set. Id 9 falls in byte 1 as 0x80 >> 1
    // = 0x40, counting from the high bit; id 257 lies beyond the 256 bits and is expected as 0x80
    // of byte 0.
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(i == r.set_byte ? r.set_bit : 0, margin[at + 2 + i]) << i;
    EXPECT_EQ(r.width, At<std::uint16_t>(margin, at + 34));
    EXPECT_EQ(r.width, At<std::uint16_t>(margin, at + 36));
    EXPECT_EQ(r.length, At<std::uint16_t>(margin, at + 38));
    EXPECT_EQ(r.length, At<std::uint16_t>(margin, at + 40));
    EXPECT_EQ(r.orientation, At<std::uint16_t>(margin, at + 42));
    EXPECT_EQ(600, At<std::uint16_t>(margin, at + 44));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.m[k], At<std::uint16_t>(margin, at + 46 + 2 * k)) << k;
  }

  // The data file got the model's patterns after its shipped bytes; the base is the shipped size.
  EXPECT_EQ((std::vector<BYTE>{0xE8, 3, 0, 0}), Data(u"BasePDFSize"));
  const std::vector<BYTE> pdf = HostFile(kPdf);
  EXPECT_GT(pdf.size(), faxtest::kPdfShipped);
  DWORD needed = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
  const auto* dm = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
  ASSERT_NE(nullptr, dm);
  // 3868 private bytes after 220 public ones make the 4088 that are copied next. The copy is
  // needed because the buffer behind dm is filled anew after the second event.
  EXPECT_EQ(3868, dm->dmDriverExtra);
  std::vector<BYTE> first_devmode(reinterpret_cast<const BYTE*>(dm), reinterpret_cast<const BYTE*>(dm) + 4088);

  ASSERT_TRUE(Event(name_, 3));
  EXPECT_EQ(pdf, HostFile(kPdf));
  // The bytes 0xE8, 3 read as 1000, the shipped size. The base must stay there although the file
  // has grown; taking the grown size would move it at the second run.
  EXPECT_EQ((std::vector<BYTE>{0xE8, 3, 0, 0}), Data(u"BasePDFSize"));
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  info.assign(needed, 0);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
  dm = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
  EXPECT_EQ(first_devmode, std::vector<BYTE>(reinterpret_cast<const BYTE*>(dm), reinterpret_cast<const BYTE*>(dm) + 4088));
}

TEST_F(FaxPrinterEventTest, InitialisingFailsWithoutPrinterModelOrDataFile) {
  Install();
  EXPECT_FALSE(Event(u"No Such Fax", 3));
  EXPECT_TRUE(Data(u"SPLUserModePrinterDriver").empty());  // no plug-in file: not written, initialisation goes on

  faxtest::FaxPieces no_model;
  no_model.name = u"Fax2";
  no_model.xpi = false;
  Install(faxtest::FaxPrinter(no_model));
  EXPECT_FALSE(Event(name_, 3));
  EXPECT_TRUE(Data(u"Margin").empty());

  // Without a data file: the values before "PDFName" are written, then FALSE.
  mfptest::PrinterBuilder b(u"Fax3");
  // This printer is put together here with the model file but no data file. What was written
  // before the failure stays: nothing is rolled back.
  b.Port(u"LPT1:").Driver(u"Fax Driver 3").DriverFile(u"faxdrvUM.DLL");
  b.ConfigFile(u"faxui.dll", faxtest::Built("faxui"));
  b.DependentFile(u"fax.xpi", mfptest::FileContent::Bytes(xpigen::Write(faxtest::FaxModel())));
  Install(b);
  EXPECT_FALSE(Event(name_, 3));
  EXPECT_EQ(1188u, Data(u"Margin").size());
  EXPECT_TRUE(Data(u"PDFName").empty());
}

TEST_F(FaxPrinterEventTest, AConnectionCopiesOnlyTheLibraryNamedExactlySo) {
  mfptest::PrinterBuilder b = faxtest::FaxPrinter();
  // This name ends in the wanted one, so a match on the end of the path would take it. The next
  // name differs only in case and must be copied, which shows that case is ignored.
  b.DependentFile(u"evil_snmpbase.dll", mfptest::FileContent::Text("not this one"));
  b.DependentFile(u"SNMPBASE.DLL", mfptest::FileContent::Text("the library"));
  Install(b);
  EXPECT_TRUE(Event(name_, 1));
  const std::filesystem::path system = Host("drive_c/Windows/System32");
  std::ifstream copied(system / "snmpbase.dll");
  std::string text((std::istreambuf_iterator<char>(copied)), {});
  EXPECT_EQ("the library", text);
  EXPECT_FALSE(std::filesystem::exists(system / "evil_snmpbase.dll"));
  // These events succeed on an existing printer, even the number 99; with an unknown printer name,
  // 1 and 4 fail.
  EXPECT_TRUE(Event(name_, 2));
  EXPECT_TRUE(Event(name_, 4));
  EXPECT_TRUE(Event(name_, 99));
  EXPECT_FALSE(Event(u"No Such Fax", 1));
  EXPECT_FALSE(Event(u"No Such Fax", 4));
}

}  // namespace
