// Printer events, the printer data values they store and the printer helpers.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

#include "mfptest/libraries.h"
#include "mfptest/sweep.h"
#include "plat/testing/gdi.h"
#include "plat/testing/spooladmin.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "printer_fixture.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"
#include "drvbase/xpi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/synchapi.h"
#include "xpigen/xpigen.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

// ---- golden bytes, written from the value tables

void Le16(Bytes& b, unsigned v) {
  // Low byte first, and only 16 bits are kept: 2159, which is 0x086F, becomes 6F 08.
  b.push_back(static_cast<BYTE>(v & 0xFF));
  b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
}

// Takes a view, so zeros inside the text are kept, which the font substitution lists need. With
// the default the terminator follows: "P1" gives 50 00 31 00 00 00. Pass false for text that
// brings its own ending or is stored without one.
Bytes Wide(std::u16string_view s, bool zero = true) {
  Bytes b;
  for (char16_t c : s) Le16(b, c);
  if (zero) Le16(b, 0);
  return b;
}

// Low byte first: 128 becomes 80 00 00 00.
Bytes Dword(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

// One MarginEntry: 1, the 32-byte id bit set (one byte set), width x2, length x2,
// orientation, 600, four margins.
Bytes Margin(std::size_t bit_byte, BYTE bit, unsigned w, unsigned l, unsigned orientation, unsigned m0, unsigned m1,
             unsigned m2, unsigned m3) {
  // An entry takes 2 + 32 + 10 * 2 = 54 bytes; width and length are each written twice.
  Bytes b;
  Le16(b, 1);
  Bytes bits(32, 0);
  bits[bit_byte] = bit;
  b.insert(b.end(), bits.begin(), bits.end());
  for (unsigned v : {w, w, l, l, orientation, 600u, m0, m1, m2, m3}) Le16(b, v);
  return b;
}

// For failure messages: rows of 16 bytes, each led by its decimal offset, so a difference can be
// matched with the offsets used in the expected values.
std::string Hex(const Bytes& b) {
  std::ostringstream o;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i % 16 == 0) o << "\n" << std::setw(5) << i << ":";
    // Number base and fill character stay set on a stream, so both are put back for the next row's
    // offset.
    o << " " << std::hex << std::setw(2) << std::setfill('0') << int(b[i]) << std::dec << std::setfill(' ');
  }
  return o.str();
}

struct Value {
  DWORD type = 0;
  Bytes bytes;
};

// Every printer data value of "PrinterDriverData" by name.
std::map<std::u16string, Value> DumpPrinterData(HANDLE printer) {
  // Walks the index up from 0 until the call fails. Any failure ends the list, including a value
  // above 8192 bytes, so the buffer must stay larger than the biggest value stored; the 20 custom
  // sizes need 2880 bytes.
  std::map<std::u16string, Value> out;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    BYTE data[8192];
    DWORD name_size = 0, type = 0, data_size = 0;
    DWORD rc = EnumPrinterDataW(printer, i, name, sizeof name, &name_size, &type, data, sizeof data, &data_size);
    if (rc != ERROR_SUCCESS) break;
    out[std::u16string(plat::U16View(name))] = {type, Bytes(data, data + data_size)};
  }
  return out;
}

// A file that cannot be opened reads as empty, so comparing two files that are both absent would
// succeed.
Bytes ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The model description file of the tests: two device fonts, patterns of sizes 2, 0 and 1
// (numbers 0, 1, 2), the third the default; no substitution list.
xpigen::Model XpiModel() {
  // A pattern of size s takes 32 * s * s bytes, so these three need 128 + 0 + 32 = 160. The one of
  // size 0 checks that an empty pattern adds nothing. Each pair is size, then number, and
  // default_pattern is an index into the list.
  xpigen::Model m;
  m.kind = 1;
  m.default_pattern = 2;
  m.fonts = {{u"Device Sans", 1, 10}, {u"Device Mono", 2, 0}};
  m.patterns = {{2, 0}, {0, 1}, {1, 2}};
  return m;
}

// Length of the per-printer data file as installed. Initialisation appends to the file but must go
// on reporting this figure as BasePDFSize.
constexpr std::size_t kShippedPdf = 100;

class PrinterEvents : public drvtest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // Open asks for all access, which is granted only to an administrator, so the tests' user is
    // made one before any printer is opened.
    plat::SetMachineSetting("Administrators", u"tester");
  }

  // The test printer: the model, the model description file, the per-printer data file, the
  // rendering file whose name contains "UM", the resource library and the SNMP library.
  mfptest::PrinterBuilder EventPrinter(std::u16string name = u"P1") {
    // Besides building the printer this sets snmp_path_, so it has to run before a test compares
    // the copied library with that path.
    auto x = xpigen::Write(XpiModel());
    snmp_path_ = mfptest::BuildDir() / "lib" / "snmpbase6.so";
    mfptest::PrinterBuilder b = drvtest::ModelPrinter(std::move(name));
    b.DriverFile(u"prndrvui.dll")
        .DependentFile(u"GSUMPD.DLL", mfptest::FileContent::Text("rendering"))
        .DependentFile(u"prnres.dll", mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / "prnres.so"))
        .DependentFile(u"snmpbase6.dll", mfptest::FileContent::FromHost(snmp_path_))
        .DependentFile(u"model.xpi", mfptest::FileContent::Bytes(Bytes(x.begin(), x.end())))
        .DependentFile(u"prndrv.pdf", mfptest::FileContent::Bytes(Bytes(kShippedPdf, 0xAB)));
    return b;
  }
  // Opens with all access (the tests' user administers the printers).
  HANDLE Open(std::u16string name = u"P1") {
    // Closes the handle held before, so tests may call Open repeatedly. The handle returned is
    // printer_ itself and is valid only until the next Open or Close.
    Close();
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // On failure the member is set to null, so that no stale handle is left for later calls.
    if (!OpenPrinterW(name.data(), &printer_, &all)) printer_ = nullptr;
    EXPECT_NE(printer_, nullptr);
    return printer_;
  }
  // Host path of a file in the driver folder that the printer code reaches through its Windows
  // path; SystemHost does the same for the system folder.
  fs::path DriverHost(const std::string& file) { return Host("drive_c/Windows/System32/spool/drivers/x64/3/" + file); }
  fs::path SystemHost(const std::string& file) { return Host("drive_c/Windows/System32/" + file); }

  fs::path snmp_path_;
};

TEST_F(PrinterEvents, InitialiseStoresEveryValue) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  // The single event under test; everything below only reads what it left behind in the printer
  // data, the device mode and the files.
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventInitialize, 0, 0));

  Bytes paper_sizes;
  // Groups of id, width and length in tenths of a millimetre: paper 1 is 2159 by 2794. Four papers
  // of three 16-bit numbers make 24 bytes.
  for (unsigned v : {1u, 2159u, 2794u, 9u, 2105u, 2977u, 3u, 2794u, 4318u, 300u, 1005u, 1486u}) Le16(paper_sizes, v);
  // Portrait: left, top, right, bottom; landscape: bottom, left, top, right. Sizes rounded
  // down to whole millimetres; id 1 -> byte 0 bit 0x40, 9 -> byte 1 0x40, 3 -> byte 0 0x10,
  // 300 -> byte 0 0x80.
  Bytes margin;
  // The bit sets count from the high bit: id 9 is byte 9 / 8 = 1, mask 0x80 >> 1 = 0x40. All
  // portrait entries come before the landscape ones. Margins move with the turn: 100, 120, 110,
  // 130 upright become 130, 100, 120, 110. Eight entries of 54 bytes make 432.
  for (const Bytes& e :
       {Margin(0, 0x40, 2150, 2790, 1, 100, 120, 110, 130), Margin(1, 0x40, 2100, 2970, 1, 10, 30, 20, 40),
        Margin(0, 0x10, 2790, 4310, 1, 50, 70, 60, 80), Margin(0, 0x80, 1000, 1480, 1, 1, 3, 2, 4),
        Margin(0, 0x40, 2150, 2790, 2, 130, 100, 120, 110), Margin(1, 0x40, 2100, 2970, 2, 40, 10, 30, 20),
        Margin(0, 0x10, 2790, 4310, 2, 80, 50, 70, 60), Margin(0, 0x80, 1000, 1480, 2, 4, 1, 3, 2)})
    margin.insert(margin.end(), e.begin(), e.end());
  // "Plain", "Thick", and a name too long for 128 bytes, which stays empty; one more zero.
  Bytes media = {'P', 'l', 'a', 'i', 'n', 0, 'T', 'h', 'i', 'c', 'k', 0, 0, 0};
  // 20 entries of 144 bytes: 16 size bytes of zeros, then the name of 64 UTF-16 characters.
  Bytes custom;
  for (int i = 1; i <= 20; ++i) {
    // "Custom Paper 1" with its zero takes 30 bytes and is filled up to 128, so bytes after the
    // name are compared too and must be zero.
    Bytes name = Wide(u"Custom Paper " + plat::FromUtf8(std::to_string(i)));
    name.resize(128, 0);
    custom.insert(custom.end(), 16, 0);
    custom.insert(custom.end(), name.begin(), name.end());
  }

  // The factory DeviceInfo and device configuration (the model has no model code: 0).
  Bytes info(40, 0);
  // Writes the number low byte first over width bytes. The callers keep the offset and width
  // within the buffer.
  auto put = [](Bytes& b, std::size_t at, DWORD v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) b[at + i] = BYTE(v >> (8 * i));
  };
  // Memory size at offset 0, which also appears as the separate Memory value, then 16-bit fields,
  // among them the font option at 28. The bytes not named here must be zero.
  put(info, 0, 128, 4);
  for (std::size_t at : {16u, 18u, 20u}) put(info, at, 1, 2);
  put(info, 28, 2, 2);
  Bytes config(864, 0);
  // Pairs of offset and 32-bit number; the rest of the 864 bytes is expected to be zero.
  const std::pair<std::size_t, DWORD> config_values[] = {{268, 9}, {272, 3}, {276, 2}, {280, 128}, {284, 1}, {292, 1},
                                                         {296, 1}, {300, 1}, {304, 1}, {312, 1},   {316, 1}, {320, 1},
                                                         {324, 1}, {328, 1}, {332, 1}, {340, 1},   {344, 3}, {348, 3},
                                                         {352, 3}, {356, 3}, {360, 3}, {364, 3},   {368, 3}};
  for (const auto& [at, v] : config_values) put(config, at, v, 4);
  // Exact types and bytes. The two font lists are four zero bytes, an empty list of strings;
  // DefName is stored without its terminator; PDFName is in capitals although the file was
  // installed in small letters.
  const std::map<std::u16string, Value> expected = {
      {u"DeviceInfo", {REG_BINARY, info}},
      {u"PrinterData", {REG_BINARY, config}},
      {u"Memory", {REG_DWORD, Dword(128)}},
      {u"SPLUserModePrinterDriver", {REG_SZ, Wide(u"GSUMPD.DLL")}},
      {u"BasePDFSize", {REG_DWORD, Dword(100)}},
      {u"FontSubs", {REG_MULTI_SZ, Bytes(4, 0)}},
      {u"FontSubAll", {REG_MULTI_SZ, Bytes(4, 0)}},
      {u"MediaTypes", {REG_BINARY, media}},
      {u"CustomSizes", {REG_BINARY, custom}},
      {u"Overlays", {REG_SZ, Wide(u"C:\\Windows\\System32")}},
      {u"Margin", {REG_BINARY, margin}},
      {u"PDFName", {REG_SZ, Wide(u"PRNDRV.PDF")}},
      {u"PaperSizes", {REG_BINARY, paper_sizes}},
      {u"DefName", {REG_SZ, Wide(u"P1", false)}},
  };
  auto got = DumpPrinterData(Open());
  // One loop looks for each expected value, and the one after it for names that nobody expected,
  // so adding a stored value to the driver means adding it to the table.
  for (const auto& [name, value] : expected) {
    auto it = got.find(name);
    ASSERT_NE(it, got.end()) << plat::ToUtf8(name) << " missing";
    EXPECT_EQ(it->second.type, value.type) << plat::ToUtf8(name);
    EXPECT_EQ(it->second.bytes, value.bytes)
        << plat::ToUtf8(name) << "\nexpected:" << Hex(value.bytes) << "\ngot:" << Hex(it->second.bytes);
  }
  for (const auto& [name, value] : got) EXPECT_TRUE(expected.count(name)) << "unexpected value " << plat::ToUtf8(name);

  // The printer's device mode: the factory default with the printer's names and the model
  // description's pattern and font figures, checksum valid.
  Bytes dm = plat::PrinterDevMode(u"P1");
  ASSERT_EQ(dm.size(), kDevmodeSize);
  DevmodeBuffer b;
  // Copied into a buffer whose accessors split it into the public and private parts. The size was
  // asserted first, so the copy stays inside both.
  std::memcpy(b.bytes.data(), dm.data(), kDevmodeSize);
  EXPECT_EQ(ValidatePrivateDevmode(nullptr, b.PrivateBytes()), 1);
  EXPECT_EQ(std::u16string(plat::U16View(b.Public()->dmDeviceName)), u"P1");
  EXPECT_EQ(b.Public()->dmSize, 220);
  EXPECT_EQ(b.Public()->dmDriverExtra, 3868);
  ConstPrivateDevmode pd = b.Private();
  EXPECT_EQ(pd.DriverName().Get(), u"Test Driver");
  // 48 is the base where pattern memory starts, followed by 128 bytes for the pattern of size 2
  // and 32 for that of size 1: 208 in all. The size 0 pattern adds none.
  EXPECT_EQ(pd.PatternMemory(), 48u + 32 * 2 * 2 + 32 * 1 * 1);
  // The default is the third pattern, so its index 2 is the mode and its size 1 the default size.
  EXPECT_EQ(pd.DefaultPatternSize(), 1u);
  EXPECT_EQ(pd.PatternMode(), 2u);
  EXPECT_EQ(pd.PatternBase(), 48u);
  EXPECT_EQ(pd.DeviceFontCount(), 2u);
  EXPECT_EQ(pd.JobFlags(), 0x62080000u);

  // The SNMP library is in the system folder, the per-printer data file extended.
  EXPECT_EQ(ReadHost(SystemHost("snmpbase6.dll")), ReadHost(snmp_path_));
  Bytes pdf = ReadHost(DriverHost("prndrv.pdf"));
  auto xpi = XpiModel();
  Bytes want(kShippedPdf, 0xAB);
  // The file must hold the 100 shipped bytes, then the 160 pattern bytes in the order of the
  // model, then one record for each font.
  for (const auto& p : xpi.patterns)
    for (uint32_t i = 0; i < 32u * p.size * p.size; ++i) want.push_back(xpigen::PatternByte(p.number, i));
  for (const auto& f : xpi.fonts) {
    auto r = xpigen::FontRecord(f);
    want.insert(want.end(), r.begin(), r.end());
  }
  EXPECT_EQ(pdf, want);

  // The custom sizes as the user-interface context reads them.
  Bytes sizes;
  EXPECT_EQ(LoadCustomSizes(Open(), sizes), 20);
  EXPECT_EQ(sizes, custom);
  // A shorter or odd-sized value counts only its whole entries.
  HANDLE p = Open();
  // 3 * 144 + 77 = 509 bytes. The count is 509 / 144 = 3, while the buffer still returns all 509
  // bytes.
  Bytes short_value(custom.begin(), custom.begin() + 3 * 144 + 77);
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(p, std::u16string(u"CustomSizes").data(), REG_BINARY, short_value.data(),
                                           static_cast<DWORD>(short_value.size())));
  EXPECT_EQ(LoadCustomSizes(p, sizes), 3);
  EXPECT_EQ(sizes, short_value);
  Close();
}

TEST_F(PrinterEvents, FontSubstitutionsFromTheModelDescription) {
  // stored tells whether FontSubs exists at all, and text gives its exact characters, the closing
  // zeros included.
  struct Case {
    const char* name;
    std::vector<xpigen::Font> fonts;
    std::vector<std::pair<std::string, std::string>> substitutions;
    bool stored;
    std::u16string text;
  };
  // The lengths are given because the texts contain zeros and would otherwise end at the first
  // one. "Arial" and "Helvetica" with a zero after each make 16, and the zero that ends the list
  // makes 17.
  const Case cases[] = {
      {"no font records: nothing written", {}, {{"Arial", "Helvetica"}}, false, {}},
      {"a pair of a display font",
       {{u"Helvetica", 1, 0}},
       {{"Arial", "Helvetica"}, {"No Such Face", "Courier"}},
       true,
       std::u16string(u"Arial\0Helvetica\0\0", 17)},
      {"no pairs: two zero characters", {{u"Helvetica", 1, 0}}, {}, true, std::u16string(u"\0\0", 2)},
  };
  // Arial is the one face of the pairs that is listed here, so "No Such Face" drops out of the
  // stored list.
  plat::SetFontList({{u"Arial", TRUETYPE_FONTTYPE, {ANSI_CHARSET}}, {u"Courier", DEVICE_FONTTYPE, {OEM_CHARSET}}});
  for (const auto& c : cases) {
    xpigen::Model m = XpiModel();
    m.fonts = c.fonts;
    m.substitutions = c.substitutions;
    auto x = xpigen::Write(m);
    mfptest::PrinterBuilder b = EventPrinter();
    // Each case installs the printer anew with its own description, so a list stored by one case
    // cannot satisfy another.
    b.Replace().DependentFile(u"model.xpi", mfptest::FileContent::Bytes(Bytes(x.begin(), x.end())));
    ASSERT_EQ(b.Install(), ERROR_SUCCESS) << c.name;
    ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventInitialize, 0, 0)) << c.name;
    auto got = DumpPrinterData(Open());
    Close();
    // Tells an absent value from an empty one: without font records the name itself must be
    // missing.
    EXPECT_EQ(got.count(u"FontSubs"), c.stored ? 1u : 0u) << c.name;
    if (!c.stored) continue;
    EXPECT_EQ(got[u"FontSubs"].bytes, Wide(c.text, false)) << c.name << Hex(got[u"FontSubs"].bytes);
    EXPECT_EQ(got[u"FontSubAll"].bytes, got[u"FontSubs"].bytes) << c.name;
  }
}

TEST_F(PrinterEvents, InitialisingByTheServerQualifiedName) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  // The event accepts the name with its server and the ",Local" ending; the device mode must hold
  // only "P1".
  ASSERT_TRUE(HandlePrinterEvent(u"\\\\MFPHOST\\P1,Local", kPrinterEventInitialize, 0, 0));
  Bytes dm = plat::PrinterDevMode(u"P1");
  ASSERT_EQ(dm.size(), kDevmodeSize);
  EXPECT_EQ(std::u16string(plat::U16View(reinterpret_cast<const DEVMODEW*>(dm.data())->dmDeviceName)), u"P1");
  // The check takes the private part alone, which follows the public part in the stored bytes.
  EXPECT_EQ(ValidatePrivateDevmode(nullptr, dm.data() + kPublicDevmodeSize), 1);
}

TEST_F(PrinterEvents, InitialisingAgainChangesNothing) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventInitialize, 0, 0));
  Bytes pdf = ReadHost(DriverHost("prndrv.pdf"));
  // The map holds copies of the values, so the handle can be closed before the second run.
  auto first = DumpPrinterData(Open());
  Close();
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventInitialize, 0, 0));
  EXPECT_EQ(ReadHost(DriverHost("prndrv.pdf")), pdf);
  auto second = DumpPrinterData(Open());
  EXPECT_EQ(second.size(), first.size());
  // By now the file is longer than 100 bytes, by the patterns and font records. Taking its present
  // length as the base would store a larger number, and appending again would change the file
  // compared above.
  EXPECT_EQ(second[u"BasePDFSize"].bytes, Dword(100));
  EXPECT_EQ(second[u"Margin"].bytes, first[u"Margin"].bytes);
}

TEST_F(PrinterEvents, FailuresOfInitialisation) {
  // Unknown printer: nothing to open.
  EXPECT_FALSE(HandlePrinterEvent(u"Nobody", kPrinterEventInitialize, 0, 0));
  // Without a model description file the device mode cannot be built: FALSE, and the
  // printer keeps what it had.
  ASSERT_EQ(drvtest::ModelPrinter(u"P2").DependentFile(u"GSUMPD.DLL").Install(), ERROR_SUCCESS);
  EXPECT_FALSE(HandlePrinterEvent(u"P2", kPrinterEventInitialize, 0, 0));
  EXPECT_TRUE(plat::PrinterDevMode(u"P2").empty());
  // Without a rendering file the data stops after the device settings.
  plat::PrinterInstall install = EventPrinter(u"P4").install();
  auto& deps = install.driver.dependent_files;
  // The name must be in the list, as erase may not be given the end iterator; EventPrinter puts it
  // there.
  deps.erase(std::find(deps.begin(), deps.end(), u"GSUMPD.DLL"));
  // A driver name of its own keeps this shortened file list apart from the driver installed above.
  install.driver.name = u"Other Driver";
  ASSERT_EQ(plat::InstallPrinter(install), ERROR_SUCCESS);
  EXPECT_FALSE(HandlePrinterEvent(u"P4", kPrinterEventInitialize, 0, 0));
  auto got = DumpPrinterData(Open(u"P4"));
  // Shows the order of the work: the device settings are written first and remain after the
  // failure, while values from later steps do not appear.
  EXPECT_TRUE(got.count(u"DeviceInfo"));
  EXPECT_TRUE(got.count(u"Memory"));
  EXPECT_FALSE(got.count(u"SPLUserModePrinterDriver"));
  EXPECT_FALSE(got.count(u"PaperSizes"));
}

TEST_F(PrinterEvents, FontSubstitutionsStopAtAFailedWrite) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  // Opened for use only: the user may not write the printer's data.
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  std::u16string name = u"P1";
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &user, &use));
  HANDLE xpi = OpenXpiFile(user);
  ASSERT_NE(xpi, INVALID_HANDLE_VALUE);
  auto description = ReadXpiDescription(xpi);
  ASSERT_TRUE(description);
  // The same description is stored first through the restricted handle and then through one with
  // all access. Since the second succeeds, the first can only have failed for lack of access.
  EXPECT_FALSE(StoreFontSubsFromXpi(user, description.get()));
  EXPECT_TRUE(StoreFontSubsFromXpi(Open(), description.get()));
  EXPECT_EQ(DumpPrinterData(printer_).count(u"FontSubAll"), 1u);
  CloseHandle(xpi);
  ClosePrinter(user);
}

TEST_F(PrinterEvents, InitialisationStopsWhenThePerPrinterDataFileCannotBeExtended) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  // Another program holds the per-printer data file and lets nobody write it.
  HANDLE held = CreateFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\prndrv.pdf", GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(HandlePrinterEvent(u"P1", kPrinterEventInitialize, 0, 0));
  // Released after the event has failed, before the file is read back to show that it still has
  // its 100 bytes.
  CloseHandle(held);
  EXPECT_EQ(ReadHost(DriverHost("prndrv.pdf")), Bytes(kShippedPdf, 0xAB));
  auto got = DumpPrinterData(Open());
  // The two lists mark where extending the file comes in the sequence: these values are written
  // before it, the ones below after it. Moving a step in the initialisation means moving its name
  // here.
  for (const char16_t* before : {u"BasePDFSize", u"FontSubs", u"MediaTypes", u"CustomSizes"})
    EXPECT_TRUE(got.count(before)) << plat::ToUtf8(before);
  for (const char16_t* after : {u"Overlays", u"Margin", u"PDFName", u"PaperSizes"})
    EXPECT_FALSE(got.count(after)) << plat::ToUtf8(after);
}

// Printer installation's initialisation (InitPrinterData through the initialise event),
// failed at each call in turn (every kind; a spread sample of long runs): no crash; an event
// that reports success stored every value; after each run an untouched initialisation gives
// the same printer data and per-printer data file as one on a fresh printer.
TEST_F(PrinterEvents, InitialisationFailedAtAnyCallRecoversOnTheNextOne) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventInitialize, 0, 0));
  // Taken from an undisturbed run, this is what every later recovery is compared with.
  const auto reference = DumpPrinterData(Open());
  Close();
  const Bytes pdf = ReadHost(DriverHost("prndrv.pdf"));
  // Goes on after a missing value, so one run reports all the differences; the text passed in
  // tells at which moment they arose.
  const auto same = [&](const char* when) {
    const auto got = DumpPrinterData(Open());
    Close();
    EXPECT_EQ(got.size(), reference.size()) << when;
    for (const auto& [name, value] : reference) {
      auto it = got.find(name);
      if (it == got.end()) {
        ADD_FAILURE() << when << ": " << plat::ToUtf8(name) << " missing";
        continue;
      }
      EXPECT_EQ(it->second.bytes, value.bytes) << when << ": " << plat::ToUtf8(name);
    }
  };
  mfptest::SweepOptions options;
  options.edge = 30;
  options.spread = 30;
  // The preparation is empty, so a failing run starts from the printer as the run before left it,
  // already initialised, and not from a new installation. The second function is the work whose
  // calls are failed, the third checks the printer after each run.
  const auto report = mfptest::SweepCalls(
      "printer initialisation", [] {}, [] { return HandlePrinterEvent(u"P1", kPrinterEventInitialize, 0, 0) != FALSE; },
      [&](const mfptest::SweptCall&, bool ok) {
        // A success stored every value (those the model gives may be empty when the model
        // data could not be read: the Part's fallbacks).
        if (ok) {
          // Only the presence of each value is checked here; the contents are compared after the
          // undisturbed run that follows.
          const auto got = DumpPrinterData(Open());
          Close();
          for (const auto& [name, value] : reference) EXPECT_TRUE(got.count(name)) << plat::ToUtf8(name);
        }
        // A failed assertion leaves only this function, so the sweep goes on with the next call.
        ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventInitialize, 0, 0));
        same("initialised again");
        EXPECT_EQ(ReadHost(DriverHost("prndrv.pdf")), pdf);
      },
      options);
  // At least one failed call must have made the event itself fail; otherwise the sweep would have
  // shown nothing about recovery.
  EXPECT_GT(report.road_failed, 0u);
}

TEST_F(PrinterEvents, ConnectionsAreCountedOnSystemsOfVersion4) {
  // Set before the events, because it makes the driver take the path that counts connections.
  plat::SetMachineSetting("OSVersion", u"4.0.1381");
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventAddConnection, 0, 0));
  auto got = DumpPrinterData(Open());
  Close();
  // A printer never initialised gets its data and the factory default as a value of its own.
  ASSERT_TRUE(got.count(u"_p_f_a_n_t_0_m_"));
  // The value holds a complete device mode, public and private parts together.
  EXPECT_EQ(got[u"_p_f_a_n_t_0_m_"].bytes.size(), kDevmodeSize);
  EXPECT_EQ(got[u"PDFName"].bytes, Wide(u"PRNDRV.PDF"));
  EXPECT_EQ(got[u"GSNetworkInstall"].type, DWORD(REG_MULTI_SZ));
  // A list with one name: 7 characters and a zero, then the zero that ends the list, 18 bytes in
  // all.
  Bytes me = Wide(u"MFPHOST");
  me.push_back(0), me.push_back(0);
  EXPECT_EQ(got[u"GSNetworkInstall"].bytes, me);
  // Its device mode passes its own check.
  Bytes dm = plat::PrinterDevMode(u"P1");
  ASSERT_EQ(dm.size(), kDevmodeSize);
  EXPECT_EQ(ValidatePrivateDevmode(nullptr, dm.data() + kPublicDevmodeSize), 1);
  // The printer's semaphore lives on in this process.
  HANDLE sem = OpenSemaphoreW(SYNCHRONIZE, FALSE, u"P1");
  EXPECT_NE(sem, nullptr);
  if (sem) CloseHandle(sem);
  EXPECT_EQ(ReadHost(SystemHost("snmpbase6.dll")), ReadHost(snmp_path_));

  // A second computer's name stays when this one disconnects; the last name takes the value.
  Bytes two = Wide(u"OTHER");
  Bytes mine = Wide(u"MFPHOST");
  // The list is written by hand, as the tests run on one computer only: OTHER, MFPHOST and the
  // closing zero, 12 + 16 + 2 = 30 bytes. Disconnecting must cut out the second name and leave 14.
  two.insert(two.end(), mine.begin(), mine.end());
  two.push_back(0), two.push_back(0);
  Open();
  ASSERT_EQ(SetPrinterDataW(printer_, std::u16string(u"GSNetworkInstall").data(), REG_MULTI_SZ, two.data(),
                            static_cast<DWORD>(two.size())),
            DWORD(ERROR_SUCCESS));
  Close();
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventDeleteConnection, 0, 0));
  Bytes other = Wide(u"OTHER");
  other.push_back(0), other.push_back(0);
  EXPECT_EQ(DumpPrinterData(Open())[u"GSNetworkInstall"].bytes, other);
  Close();
  ASSERT_EQ(SetPrinterDataW(Open(), std::u16string(u"GSNetworkInstall").data(), REG_MULTI_SZ, me.data(),
                            static_cast<DWORD>(me.size())),
            DWORD(ERROR_SUCCESS));
  Close();
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventDeleteConnection, 0, 0));
  // With the last name gone the value itself is deleted; an empty list would still be counted
  // here.
  EXPECT_FALSE(DumpPrinterData(Open()).count(u"GSNetworkInstall"));
}

TEST_F(PrinterEvents, ConnectionOnCurrentSystemsIsNotCounted) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventInitialize, 0, 0));
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventAddConnection, 0, 0));
  auto got = DumpPrinterData(Open());
  EXPECT_FALSE(got.count(u"GSNetworkInstall"));
  EXPECT_FALSE(got.count(u"_p_f_a_n_t_0_m_")) << "an initialised printer keeps its data";
  // An event number the driver does not handle is answered with success for a printer that exists.
  EXPECT_TRUE(HandlePrinterEvent(u"P1", 77, 0, 0));
  EXPECT_FALSE(HandlePrinterEvent(u"Nobody", kPrinterEventAddConnection, 0, 0));
  EXPECT_FALSE(HandlePrinterEvent(u"Nobody", kPrinterEventDelete, 0, 0));
}

TEST_F(PrinterEvents, OnlyTheExactSnmpLibraryIsCopied) {
  struct Case {
    std::vector<std::u16string> files;
    const char* expected;  // content copied, null: none
  };
  // The whole name has to match, regardless of case. Each file contains its own name, so the
  // copied bytes tell which one was taken: in the second case the ".old" file comes first and must
  // be passed over.
  const Case cases[] = {
      {{u"xsnmpbase6.dll", u"snmpbase6.dll.bak", u"snmpbase.dll"}, nullptr},
      {{u"snmpbase6.dll.old", u"SNMPBASE6.DLL"}, "SNMPBASE6.DLL"},
  };
  for (const auto& c : cases) {
    // The system folder is kept between the cases, so a library copied earlier would hide that
    // nothing was copied now.
    fs::remove(SystemHost("snmpbase6.dll"));
    mfptest::PrinterBuilder b = drvtest::ModelPrinter();
    b.Replace();
    for (const auto& f : c.files) b.DependentFile(f, mfptest::FileContent::Text(plat::ToUtf8(f)));
    ASSERT_EQ(b.Install(), ERROR_SUCCESS);
    EXPECT_EQ(CopySnmpLibraryToSystem(Open()), c.expected ? TRUE : FALSE);
    Close();
    if (c.expected)
      EXPECT_EQ(ReadHost(SystemHost("snmpbase6.dll")), Bytes(c.expected, c.expected + std::strlen(c.expected)));
    else EXPECT_FALSE(fs::exists(SystemHost("snmpbase6.dll")));
  }
}

TEST_F(PrinterEvents, DeletingAClusteredPrinterResetsItsDriverFiles) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Cluster\\Resources\\Spooler 1\\Parameters", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::u16string dir = u"C:\\Cluster\\Drivers";
  // The size is in bytes and includes the terminator: (18 + 1) * 2 = 38.
  RegSetValueExW(key, u"ClusterDriverDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                 static_cast<DWORD>((dir.size() + 1) * 2));
  RegCloseKey(key);
  // Read-only copies of the driver's files in the cluster's folder of version 3 drivers, and
  // one file of another driver.
  fs::path folder = Host("drive_c/Cluster/Drivers/w32x86/3");
  fs::create_directories(folder);
  std::vector<std::string> files = {"prndrvui.dll", "mfpdrv.dat", "mfpui.dll", "GSUMPD.DLL", "model.xpi", "other.dll"};
  for (const auto& f : files) {
    // The temporary stream closes at the end of the statement, so the file exists and is no longer
    // open when its attribute is set.
    std::ofstream(folder / f) << "x";
    std::u16string w = u"C:\\Cluster\\Drivers\\w32x86\\3\\" + plat::FromUtf8(f);
    ASSERT_TRUE(SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  ASSERT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventDelete, 0, 0));
  for (const auto& f : files) {
    std::u16string w = u"C:\\Cluster\\Drivers\\w32x86\\3\\" + plat::FromUtf8(f);
    DWORD attributes = GetFileAttributesW(w.c_str());
    // A file that has vanished fails too: its attributes then read as all ones, which leaves the
    // read-only bit set where 0 is expected.
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, f == "other.dll" ? FILE_ATTRIBUTE_READONLY : 0u) << f;
  }
}

// ---- printer helpers

TEST_F(PrinterEvents, OpenPrinterForDriver) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  struct Case {
    const char16_t* name;
    bool opens;
  };
  // A server prefix is accepted when it names this computer, in any case, and ",Local" is dropped.
  // Names that would lead to the print server are refused, since the callers want a printer.
  const Case cases[] = {
      {u"P1", true},
      {u"\\\\MFPHOST\\P1", true},
      {u"\\\\mfphost\\P1,Local", true},
      {u"\\\\OTHERHOST\\P1", false},
      {u"Nobody", false},
      {u"", false},             // would be the print server
      {u"\\\\MFPHOST", false},  // the print server by name
      {u"\\\\MFPHOST\\", false},
  };
  for (const auto& c : cases) {
    HANDLE h = OpenPrinterForDriver(c.name, PRINTER_ALL_ACCESS);
    EXPECT_EQ(IsOpenPrinter(h), c.opens) << plat::ToUtf8(c.name);
    if (!c.opens) {
      EXPECT_EQ(h, nullptr) << "a failure other than access denied gives null";
    }
    if (IsOpenPrinter(h)) {
      EXPECT_EQ(IsPrinterDataReadOnly(h), 0);
      ClosePrinterHandle(h);
    }
  }
  // A user who may not administer the printer gets a handle for use: its data is read-only.
  plat::SetMachineSetting("Administrators", u"Administrator");
  HANDLE h = OpenPrinterForDriver(u"P1", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(IsOpenPrinter(h));
  EXPECT_EQ(IsPrinterDataReadOnly(h), 1);
  ClosePrinterHandle(h);
  plat::SetMachineSetting("Administrators", u"tester");
  // The read-only checks above must leave no value of this name behind in the printer data.
  EXPECT_FALSE(DumpPrinterData(Open()).count(u"Test123"));
}

TEST_F(PrinterEvents, DeviceInfoKeepsNoAddress) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  HANDLE p = Open();
  DeviceInfoBlock block;
  block.info.MemoryMB = 256;
  // A real address is put in on purpose. It takes bytes 8 to 15 of the record and has to be stored
  // as zeros, as it means nothing to another process.
  block.info.ConfigPointer = reinterpret_cast<std::uintptr_t>(&block.config);
  block.info.SnmpEnabled = 1;
  block.info.TrueTypeOption = 3;
  block.config[280] = 0x40;
  ASSERT_EQ(StoreDeviceInfo(p, block), 1);
  auto got = DumpPrinterData(p);
  Bytes info = got[u"DeviceInfo"].bytes;
  ASSERT_EQ(info.size(), 40u);
  EXPECT_EQ(Bytes(info.begin(), info.begin() + 4), Dword(256));
  EXPECT_EQ(Bytes(info.begin() + 8, info.begin() + 16), Bytes(8, 0)) << "no heap address in printer data";
  EXPECT_EQ(info[18], 1);
  EXPECT_EQ(info[28], 3);
  EXPECT_EQ(got[u"PrinterData"].bytes.size(), 864u);
  EXPECT_EQ(got[u"PrinterData"].bytes[280], 0x40);
  EXPECT_EQ(got[u"Memory"].bytes, Dword(256));

  CMediator m(&DriverMediatorServices());
  // The mediator is tied to the printer before loading, since the defaults used further down come
  // through it.
  m.Init(p);
  auto loaded = LoadDeviceInfo(p, &m);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->info.MemoryMB, 256u);
  // The pointer stays 0 after loading; the configuration is reached through the block, not through
  // the record.
  EXPECT_EQ(loaded->info.ConfigPointer, 0u);
  EXPECT_EQ(loaded->config[280], 0x40);
  // A record of the wrong size is not taken: the defaults are.
  Bytes short_info(39, 7);
  SetPrinterDataW(p, std::u16string(u"DeviceInfo").data(), REG_BINARY, short_info.data(), 39);
  loaded = LoadDeviceInfo(p, &m);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->info.MemoryMB, 128u);
  EXPECT_EQ(LoadDeviceInfo(p, nullptr), nullptr);

  // A handle that may not write printer data stores nothing.
  Close();
  HANDLE use = nullptr;
  ASSERT_TRUE(OpenPrinterW(std::u16string(u"P1").data(), &use, nullptr));
  // Differs from the 256 stored before, so even a partial write through the handle for use would
  // show at the end.
  block.info.MemoryMB = 512;
  EXPECT_EQ(StoreDeviceInfo(use, block), 0);
  ClosePrinter(use);
  EXPECT_EQ(DumpPrinterData(Open())[u"Memory"].bytes, Dword(256));
}

TEST_F(PrinterEvents, CurrentOrDefaultDevmode) {
  // The printer's own device mode when it passes both checks.
  DevmodeBuffer good;
  {
    CDriverDefaultValues defaults;
    good = defaults.devmode;
  }
  CopyDeviceName(good.Public()->dmDeviceName, u"P1");
  good.Public()->dmFields = DM_COPIES;
  good.Public()->dmCopies = 3;
  good.Private().DriverName().Set(u"Mine");
  // Must follow the last change to the private part, because the checksum has to match the bytes
  // as they are stored.
  UpdatePrivateChecksum(good.PrivateBytes());
  // Copied once the checksum is valid, so the single change below is all that separates it from
  // the good one.
  DevmodeBuffer bad = good;
  bad.Private().Resolution() = 1200;  // checksum no longer matches
  // A public part that claims the private part it lacks.
  Bytes short_dm(good.bytes.begin(), good.bytes.begin() + 220);

  struct Case {
    const char* name;
    Bytes stored;
    int result;
    bool copied;
  };
  // The result tells whether the printer had a device mode, not whether that one was used: a
  // damaged one still gives 1, but the caller gets the defaults. Without any the result is 0, and
  // the output is filled with defaults all the same.
  const Case cases[] = {
      {"valid", Bytes(good.bytes.begin(), good.bytes.end()), 1, true},
      {"bad checksum", Bytes(bad.bytes.begin(), bad.bytes.end()), 1, false},
      {"private part missing", short_dm, 1, false},
      {"none", {}, 0, false},
  };
  for (const auto& c : cases) {
    mfptest::PrinterBuilder b = EventPrinter();
    b.Replace();
    if (!c.stored.empty()) b.DevMode(c.stored);
    ASSERT_EQ(b.Install(), ERROR_SUCCESS);
    HANDLE p = Open();
    CMediator m(&DriverMediatorServices());
    m.Init(p);
    DevmodeBuffer out;
    EXPECT_EQ(GetCurrentOrDefaultDevmode(p, out.Public(), out.PrivateBytes(), &m), c.result) << c.name;
    // The stored device mode has 3 copies and the driver name "Mine", the factory default 1 and
    // "Test Driver", so each field shows which source was used.
    EXPECT_EQ(out.Public()->dmCopies, c.copied ? 3 : 1) << c.name;
    EXPECT_EQ(out.Private().DriverName().Get(), c.copied ? u"Mine" : u"Test Driver") << c.name;
    EXPECT_EQ(std::u16string(plat::U16View(out.Public()->dmDeviceName)), u"P1") << c.name;
    Close();
  }
}

TEST_F(PrinterEvents, BuildDefaultDevmodeWithoutModelDescription) {
  ASSERT_EQ(drvtest::ModelPrinter().Install(), ERROR_SUCCESS);
  HANDLE p = Open();
  CMediator m(&DriverMediatorServices());
  m.Init(p);
  DevmodeBuffer out;
  // The name is cut down to "P1" even though the call ends with 0.
  EXPECT_EQ(BuildDefaultDevmode(p, u"\\\\SERVER\\P1,Local", out.Public(), out.PrivateBytes(), &m), 0);
  // The steps before the file stay done.
  EXPECT_EQ(std::u16string(plat::U16View(out.Public()->dmDeviceName)), u"P1");
  EXPECT_EQ(out.Private().DriverName().Get(), u"Test Driver");
  EXPECT_EQ(out.Private().Signature(), kPrivateDevmodeSignature);
  // With a description the base would be 48; 0 shows that the pattern figures were not reached.
  EXPECT_EQ(out.Private().PatternBase(), 0u);
}

TEST_F(PrinterEvents, SemaphoreNameOfAPrinter) {
  // Windows reserves the backslash in names of kernel objects for the namespace prefix, so a
  // server-qualified printer name needs slashes in its place.
  EXPECT_EQ(NetworkInstallSemaphoreName(u"\\\\HOST\\Office Printer"), u"//HOST/Office Printer");
  EXPECT_EQ(NetworkInstallSemaphoreName(u"P1"), u"P1");
}

// The deliverable exports the entry point under its own name.
TEST_F(PrinterEvents, TheDeliverableExportsDrvPrinterEvent) {
  ASSERT_EQ(EventPrinter().Install(), ERROR_SUCCESS);
  std::u16string path = mfptest::InstallLibrary("prndrvui", u"C:\\Windows\\System32");
  ASSERT_FALSE(path.empty());
  HMODULE lib = LoadLibraryW(path.c_str());
  ASSERT_NE(lib, nullptr);
  using Fn = BOOL (*)(LPWSTR, INT, DWORD, LPARAM);
  // Looked up by the plain text name, as a spooler would, so a decorated or absent export gives
  // null here.
  auto fn = reinterpret_cast<Fn>(GetProcAddress(lib, "DrvPrinterEvent"));
  ASSERT_NE(fn, nullptr);
  // A string that can be written to, because the entry point takes a non-constant pointer.
  std::u16string name = u"P1";
  EXPECT_TRUE(fn(name.data(), kPrinterEventInitialize, 0, 0));
  Bytes dm = plat::PrinterDevMode(u"P1");
  ASSERT_EQ(dm.size(), kDevmodeSize);
  EXPECT_EQ(ValidatePrivateDevmode(nullptr, dm.data() + kPublicDevmodeSize), 1);
  // Comes after the last call through fn, which points into the library.
  FreeLibrary(lib);
}

}  // namespace
