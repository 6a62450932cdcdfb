// The fax device mode through the driver's exports: defaults, checks, the merge without a
// sheet and the conversion.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fax_fixture.h"
#include "plat/unicode.h"
#include "win/compstui.h"
#include "win/errhandlingapi.h"
#include "win/sysinfo.h"
#include "win/winddiui.h"
#include "win/winerror.h"

namespace {

using faxtest::At;
// A device mode is 220 public bytes followed by 3868 private ones, 4088 in all. kPub is where the
// private part starts, and kBlock = 2040 is a block 1820 bytes into it that runs for the remaining
// 2048. The tests edit such buffers by offset and pass them through the driver's exports.
constexpr std::size_t kSize = 4088, kPub = 220, kBlock = 220 + 1820;

using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);
using PropertiesFn = LONG (*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
using SheetsFn = LONG (*)(PPROPSHEETUI_INFO, LPARAM);

// The type argument sets how many bytes are written, so callers name it where a literal would
// otherwise be an int. The copy works at unaligned offsets but does not check the buffer's end.
template <typename T>
void Set(std::vector<BYTE>& b, std::size_t offset, T v) {
  std::memcpy(b.data() + offset, &v, sizeof v);
}
// Writes no terminator; the text ends properly because the buffers it is used on hold zeros after
// it.
void SetText(std::vector<BYTE>& b, std::size_t offset, std::u16string_view s) {
  std::memcpy(b.data() + offset, s.data(), s.size() * 2);
}
void SetAnsi(std::vector<BYTE>& b, std::size_t offset, std::string_view s) {
  std::memcpy(b.data() + offset, s.data(), s.size());
}

// The first differing offset, for a readable failure.
std::string FirstDifference(const std::vector<BYTE>& want, const std::vector<BYTE>& got) {
  // Compares the common length first, so a size mismatch is reported when the shorter buffer
  // matches the start of the longer one.
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i)
    if (want[i] != got[i]) {
      char line[96];
      std::snprintf(line, sizeof line, "offset %zu: want %02X got %02X", i, want[i], got[i]);
      return line;
    }
  return want.size() == got.size() ? "" : "sizes differ";
}

// The default device mode of printer "Fax1" with the fixture's model: patterns of sizes 2, 3
// and 0 (the second the default), a data file of 1,000 shipped bytes, two fonts.
std::vector<BYTE> GoldenDefaults(WORD paper, short width, short length, bool with_model = true) {
  // Starts from zeros, so an offset not set below is an expectation too: the driver must leave a
  // zero there.
  std::vector<BYTE> b(kSize, 0);
  SetText(b, 0, u"Fax1");
  Set<WORD>(b, 64, 0x0401);
  Set<WORD>(b, 66, 2600);
  Set<WORD>(b, 68, 220);
  Set<WORD>(b, 70, 3868);
  // The bits for colour (0x0800) and duplex (0x1000) are absent, although the fields 92 and 94
  // below hold values.
  Set<DWORD>(b, 72, 0xE70F);
  Set<short>(b, 76, 1);
  Set<short>(b, 78, paper);
  Set<short>(b, 80, length);
  // The length comes before the width in the structure, the reverse of this function's parameters.
  Set<short>(b, 82, width);
  Set<short>(b, 84, 100);
  Set<short>(b, 86, 1);
  Set<short>(b, 88, 1025);
  Set<short>(b, 90, 600);
  Set<short>(b, 92, 1);
  Set<short>(b, 94, 1);
  Set<short>(b, 96, 600);
  Set<short>(b, 98, 2);
  // Offsets from here on count from the start of the private part.
  const std::size_t p = kPub;
  // The signature of the private part. Clearing these four bytes is how the later tests make that
  // part invalid.
  Set<DWORD>(b, p + 0, 0xCACA0001u);
  SetText(b, p + 12, u"Courier New");
  SetText(b, p + 76, u"Times New Roman");
  b[p + 140] = 10;
  Set<WORD>(b, p + 160, 600);
  b[p + 180] = 1;
  const BYTE kit430[] = {1, 4, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 1, 0, 0,    0,
                         1, 4, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 4, 0xFF, 0xFF};
  std::memcpy(b.data() + p + 430, kit430, sizeof kit430);
  SetAnsi(b, p + 1504, "Plain");
  b[p + 1568] = 2;
  Set<WORD>(b, p + 1578, 68);
  b[p + 1607] = 0x20;
  const BYTE kit1660[] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 4, 1};
  std::memcpy(b.data() + p + 1660, kit1660, sizeof kit1660);
  b[p + 1690] = b[p + 1691] = 0xFF;
  SetText(b, kBlock + 4, u"Fax Driver");
  // These values come out of the model file. Without a readable one they stay zero, while
  // everything above keeps its value.
  if (with_model) {
    Set<DWORD>(b, p + 4, 2);                       // two fonts
    // A pattern takes 32 bytes times the square of its size: 128 for size 2, 288 for size 3 and
    // none for size 0. The total is 1000 + 128 + 288 = 1416.
    Set<DWORD>(b, p + 8, 1000 + 32 * 4 + 32 * 9);  // shipped size + both patterns
    Set<DWORD>(b, p + 144, 2);
    // The default pattern's position is 1000 + 128 = 1128, and the value after it is that
    // pattern's size, 3.
    Set<DWORD>(b, p + 148, 1000 + 32 * 4);  // pattern 1 follows pattern 0
    Set<DWORD>(b, p + 152, 3);
    SetAnsi(b, p + 604, "@PJL JOB NAME=\"!JOBNAME\"\r\n@PJL SET GUISTARTJOB=1\r\n");
    SetAnsi(b, p + 1244, "@PJL EOJ\r\n");
  }
  return b;
}

class FaxDevmodeTest : public faxtest::FaxTest {
 protected:
  std::vector<BYTE> Convert(const std::u16string& printer, const std::vector<BYTE>* in, BOOL* ok, LONG size = kSize) {
    // The 0xEE filling makes untouched bytes visible; a refused conversion must return the buffer
    // exactly like this.
    std::vector<BYTE> out(kSize, 0xEE);
    // The export takes a writable name, so it gets a copy.
    std::u16string name = printer;
    *ok = Fn<ConvertFn>("DrvConvertDevMode")(name.data(),
                                             in ? reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(in->data())) : nullptr,
                                             reinterpret_cast<DEVMODEW*>(out.data()), &size, 0);
    // The needed size is reported back in each call made here, including those that are refused
    // for a short buffer or an unknown printer.
    EXPECT_EQ(4088, size);
    return out;
  }
  std::vector<BYTE> Defaults() {
    BOOL ok = FALSE;
    // With no input device mode, the conversion hands out the defaults.
    std::vector<BYTE> d = Convert(name_, nullptr, &ok);
    EXPECT_TRUE(ok);
    return d;
  }
  // The printer's device mode as the merge hands it out when the printer has none of its own:
  // the defaults built with the caller's handle.
  std::vector<BYTE> MergedDefaults() {
    std::vector<BYTE> out(kSize, 0xEE);
    DOCUMENTPROPERTYHEADER h{};
    h.cbSize = sizeof h;
    h.hPrinter = printer_;
    h.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    // DM_IN_BUFFER is not set and pdmIn stays null, so nothing from a caller enters the result.
    // The null sheet info in the call below selects the merge without a sheet, which answers 1.
    h.cbOut = kSize;
    h.fMode = DM_COPY;
    EXPECT_EQ(1, Fn<SheetsFn>("DrvDocumentPropertySheets")(nullptr, reinterpret_cast<LPARAM>(&h)));
    return out;
  }
  std::vector<BYTE> PrinterData(const char16_t* value) {
    DWORD type = 0, needed = 0;
    std::vector<BYTE> data(256);
    // Gives an empty vector when the value cannot be read, which also covers one longer than 256
    // bytes. A stored value is trimmed to its real length, so the comparisons check the size as
    // well.
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(value), &type, data.data(), 256, &needed) != ERROR_SUCCESS)
      return {};
    data.resize(needed);
    return data;
  }
};

// The paper is 1 for Letter or 9 for A4, with its sides in tenths of a millimetre.
struct LocaleCase {
  const char16_t* lcid;
  WORD paper;
  short width, length;
};

TEST_F(FaxDevmodeTest, DefaultsAreGoldenPerLocaleAndStoreTheNameAndRecipientCount) {
  const LocaleCase cases[] = {{u"1033", 1, 2159, 2794},   // English (United States)
                              {u"2057", 9, 2100, 2970},   // English (United Kingdom)
                              {u"3084", 1, 2159, 2794},   // French (Canada)
                              {u"4105", 1, 2159, 2794},   // English (Canada)
                              {u"1031", 9, 2100, 2970}};  // German
  Install();
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.lcid));
    // The locale changes between calls without reinstalling the printer, so each call has to look
    // it up anew.
    plat::SetMachineSetting("LCID", c.lcid);
    std::vector<BYTE> golden = GoldenDefaults(c.paper, c.width, c.length);
    EXPECT_EQ("", FirstDifference(golden, Defaults()));
    // The merge adjusts the defaults it hands out: no colour, duplex or their bits.
    Set<DWORD>(golden, 72, 0xE70F);
    // The mask is the same as in the defaults, as it had neither bit; the duplex value going from
    // 1 to 0 is the difference that shows.
    Set<short>(golden, 94, 0);
    EXPECT_EQ("", FirstDifference(golden, MergedDefaults()));
    // The stored name fills the whole field of 32 characters, zeros included, and is not cut at
    // its terminator.
    std::vector<BYTE> device_name(64, 0);
    SetText(device_name, 0, u"Fax1");
    EXPECT_EQ(device_name, PrinterData(u"DeviceName"));
    // The recipient count is stored as four zero bytes, which is not the same as a missing value:
    // that would come back empty.
    EXPECT_EQ(std::vector<BYTE>(4, 0), PrinterData(u"TotalRecip"));
  }
}

TEST_F(FaxDevmodeTest, AnUnreadableModelGivesLetterWithoutHeaderLinesAndNoModelFileStopsEarly) {
  faxtest::FaxPieces damaged;
  damaged.xpi_bytes = xpigen::Write(faxtest::FaxModel(), xpigen::Damage::ShortDescription);
  // This locale gives A4 with a readable model, so the Letter expected below shows that the
  // locale's paper was not applied.
  plat::SetMachineSetting("LCID", u"2057");
  Install(faxtest::FaxPrinter(damaged));
  EXPECT_EQ("", FirstDifference(GoldenDefaults(1, 2159, 2794, false), Defaults()));
  // Called for what it stores in the printer's data; the returned bytes do not matter here. With a
  // damaged model the recipient count is still written.
  MergedDefaults();
  EXPECT_EQ(std::vector<BYTE>(4, 0), PrinterData(u"TotalRecip"));

  faxtest::FaxPieces none;
  none.name = u"Fax2";
  // No model file at all, unlike the damaged one above. The defaults are the same apart from the
  // name, but the recipient count is not stored.
  none.xpi = false;
  Install(faxtest::FaxPrinter(none));
  std::vector<BYTE> want = GoldenDefaults(1, 2159, 2794, false);
  // The new name has the same length, so it replaces the old one completely.
  SetText(want, 0, u"Fax2");
  EXPECT_EQ("", FirstDifference(want, Defaults()));
  MergedDefaults();
  EXPECT_TRUE(PrinterData(u"TotalRecip").empty());  // the steps after the model are not run
}

TEST_F(FaxDevmodeTest, ConversionAnswersBySizeAndPrinterAndCopiesOnlyValidInput) {
  Install();
  std::vector<BYTE> valid = Defaults();
  // Seven copies against the default of one tell a copied input from a replaced one.
  Set<short>(valid, 86, 7);  // copies, to tell the input from the defaults
  const std::vector<BYTE> defaults = Defaults();
  std::vector<BYTE> unsigned_private = valid;
  Set<DWORD>(unsigned_private, kPub, 0);
  // These two values stand on either side of the limit: 2609 is copied through, 2610 is replaced
  // by the defaults. The driver's own version is 2600.
  std::vector<BYTE> version_2610 = valid, version_2609 = valid;
  Set<WORD>(version_2610, 66, 2610);
  Set<WORD>(version_2609, 66, 2609);
  struct Case {
    const char* what;
    const std::vector<BYTE>* in;
    const std::vector<BYTE>* want;
  } cases[] = {{"valid input", &valid, &valid},
               {"driver version 2609", &version_2609, &version_2609},
               {"driver version 2610", &version_2610, &defaults},
               {"private part without signature", &unsigned_private, &defaults},
               {"no input", nullptr, &defaults}};
  // An input that fails its check is not an error: the call succeeds and hands out the defaults in
  // its place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BOOL ok = FALSE;
    EXPECT_EQ("", FirstDifference(*c.want, Convert(name_, c.in, &ok)));
    EXPECT_TRUE(ok);
  }
  // "\\<this computer>\Fax1,Local..." opens Fax1.
  WCHAR computer[64] = {};
  // The length goes in as a count of characters, not bytes.
  DWORD n = 64;
  ASSERT_TRUE(GetComputerNameW(computer, &n));
  BOOL ok = FALSE;
  Convert(u"\\\\" + std::u16string(computer) + u"\\Fax1,LocalOnly", &valid, &ok);
  EXPECT_TRUE(ok);

  struct Refusal {
    const char* what;
    std::u16string printer;
    LONG size;
    DWORD error;
  } refusals[] = {{"one byte short", name_, 4087, ERROR_INSUFFICIENT_BUFFER},
                  {"unknown printer", u"No Such Fax", 4088, ERROR_INVALID_PRINTER_NAME}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // Clears the last error so that a code left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    std::vector<BYTE> out = Convert(r.printer, &valid, &ok, r.size);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.error, GetLastError());
    // A refusal leaves the output alone, even where the buffer was just one byte too short.
    EXPECT_EQ(std::vector<BYTE>(kSize, 0xEE), out);
  }
  // Without an output and a size pointer the call fails before it could report a size, and says so
  // through the error code.
  std::u16string name = name_;
  SetLastError(0);
  EXPECT_FALSE(Fn<ConvertFn>("DrvConvertDevMode")(name.data(), nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

// The public check as the merge applies it: which public part reaches the output, and what a
// check repairs.
TEST_F(FaxDevmodeTest, MergeTakesEachPartFromTheInputOnlyWhenItPassesItsCheck) {
  Install();
  const std::vector<BYTE> printer_mode = Defaults();
  // Each part gets a mark of its own: 7 copies in the public part, where the default is 1, and
  // resolution 300 in the private part, where the default is 600. The output then tells where each
  // part came from.
  std::vector<BYTE> input = printer_mode;
  Set<short>(input, 86, 7);           // copies
  Set<WORD>(input, kPub + 160, 300);  // resolution of the private part
  // A width of 0 changes nothing in the input. Copies are repaired when their bit is clear: 0xE70F
  // without 0x0100 is 0xE60F, and 0 copies become 1; with the bit set, the 0 stays. An invalid
  // public part takes the private one down with it, while a missing signature costs the private
  // part alone.
  struct Case {
    const char* what;
    std::size_t offset;
    int width;  // 1, 2 or 4 bytes
    DWORD value;
    bool public_kept, private_kept;
    short copies_in;
    short copies_out;  // after the check's repairs
  } cases[] = {
      {"valid", 0, 0, 0, true, true, 7, 7},
      {"empty device name", 0, 2, 0, false, false, 7, 1},
      {"spec version", 64, 2, 0x0400, false, false, 7, 1},
      {"driver version 2610", 66, 2, 2610, false, false, 7, 1},
      {"public size 221", 68, 2, 221, false, false, 7, 1},
      {"private size 3867", 70, 2, 3867, false, false, 7, 1},
      {"no signature", kPub, 4, 0, true, false, 7, 7},
      {"copies bit clear: 0 copies repaired", 72, 4, 0xE70F & ~DM_COPIES, true, true, 0, 1},
      {"copies bit set: 0 copies kept", 0, 0, 0, true, true, 0, 0},
      {"public size 4088 without private size: repaired", 68, 2, 4088, true, false, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> in = input;
    Set<short>(in, 86, c.copies_in);
    // This case needs two fields changed: 4088 + 0 adds up to the same total as 220 + 3868, so the
    // whole size is claimed by the public part.
    if (c.offset == 68 && c.value == 4088) Set<WORD>(in, 70, 0);
    if (c.width == 2) Set<WORD>(in, c.offset, WORD(c.value));
    if (c.width == 4) Set<DWORD>(in, c.offset, c.value);
    // Taken after the case's edits, so the comparison shows whether the driver wrote into its
    // input.
    const std::vector<BYTE> in_before = in;
    std::vector<BYTE> out(kSize, 0xEE);
    EXPECT_EQ(1, Fn<PropertiesFn>("DrvDocumentProperties")(
                     nullptr, printer_, name_.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                     reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_COPY));
    EXPECT_EQ(in_before, in);  // the input is never changed
    // DrvDocumentProperties offers the input's dmSize bytes of output and writes no more.
    EXPECT_EQ(c.copies_out, At<short>(out, 86));
    // With the usual size of 220, byte 220 must still be 0xEE. For 4088 the check is skipped, as
    // that index lies past the end of the buffer.
    const std::size_t offered = At<WORD>(in_before, 68);
    if (offered < kSize) EXPECT_EQ(BYTE(0xEE), out[offered]);
  }
  // With the whole output offered (the sheets' header), both parts and the adjustments.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("whole: ") + c.what);
    // The input is built again from the same case, since the first loop's export does not offer
    // enough output to show the private part.
    std::vector<BYTE> in = input;
    Set<short>(in, 86, c.copies_in);
    if (c.offset == 68 && c.value == 4088) Set<WORD>(in, 70, 0);
    if (c.width == 2) Set<WORD>(in, c.offset, WORD(c.value));
    if (c.width == 4) Set<DWORD>(in, c.offset, c.value);
    std::vector<BYTE> out(kSize, 0xEE);
    DOCUMENTPROPERTYHEADER h{};
    h.cbSize = sizeof h;
    h.hPrinter = printer_;
    h.pdmIn = reinterpret_cast<DEVMODEW*>(in.data());
    h.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    h.cbOut = kSize;
    h.fMode = DM_IN_BUFFER | DM_COPY;
    EXPECT_EQ(1, Fn<SheetsFn>("DrvDocumentPropertySheets")(nullptr, reinterpret_cast<LPARAM>(&h)));
    EXPECT_EQ(c.copies_out, At<short>(out, 86));
    // Print quality and Y resolution are public fields, yet they follow the private part: a valid
    // public part without a signature beside it still ends up with 600.
    const short resolution = c.private_kept ? 300 : 600;
    EXPECT_EQ(resolution, At<short>(out, kPub + 160));
    EXPECT_EQ(resolution, At<short>(out, 90));  // print quality from the private part
    EXPECT_EQ(resolution, At<short>(out, 96));  // Y resolution
    EXPECT_EQ(0, At<short>(out, 94));           // duplex cleared
    EXPECT_EQ(0u, At<DWORD>(out, 72) & (DM_COLOR | DM_DUPLEX));
    // These 24 bytes of the private part come out zero whether or not the input's private part was
    // kept.
    EXPECT_EQ(std::vector<BYTE>(24, 0), std::vector<BYTE>(out.begin() + kPub + 1636, out.begin() + kPub + 1660));
  }
}

TEST_F(FaxDevmodeTest, MergeWritesNothingPastTheOfferedSizeAndAnswersTheSizeQuery) {
  Install();
  std::vector<BYTE> in = Defaults();
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.hPrinter = printer_;
  h.pdmIn = reinterpret_cast<DEVMODEW*>(in.data());
  auto sheets = Fn<SheetsFn>("DrvDocumentPropertySheets");
  // The call answers 1 in each case, also where nothing was written, so the output itself has to
  // be examined. A private size of 2048 leaves it untouched, unlike the 3867 of the test before,
  // which was answered with the defaults.
  struct Case {
    const char* what;
    DWORD cb_out;
    DWORD mode;
    WORD driver_extra;
    std::size_t written;  // bytes of the output changed
  } cases[] = {{"whole", kSize, DM_IN_BUFFER | DM_COPY, 3868, kSize},
               {"public and 100 private bytes", kPub + 100, DM_IN_BUFFER | DM_UPDATE, 3868, kPub + 100},
               {"one byte short of the public part", kPub - 1, DM_IN_BUFFER | DM_COPY, 3868, 0},
               {"input of another driver's private size", kSize, DM_IN_BUFFER | DM_COPY, 2048, 0},
               {"neither update nor copy", kSize, DM_IN_BUFFER, 3868, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, because the input buffer is shared and one case changes its private
    // size.
    Set<WORD>(in, 70, c.driver_extra);
    std::vector<BYTE> out(kSize, 0xEE);
    h.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    h.cbOut = c.cb_out;
    h.fMode = c.mode;
    EXPECT_EQ(1, sheets(nullptr, reinterpret_cast<LPARAM>(&h)));
    // One past the last byte that differs from the filling, or 0 when none does.
    std::size_t changed_end = 0;
    for (std::size_t i = 0; i < kSize; ++i)
      if (out[i] != 0xEE) changed_end = i + 1;
    EXPECT_LE(changed_end, c.written);
    // The writing must also reach the end of what was offered: for 320 bytes, the last change has
    // to lie within the final 8, giving a value from 313 to 320.
    if (c.written) EXPECT_GT(changed_end, c.written - 8);
  }
  // Two ways to ask for the size: no mode at all with an output present, or a copy without an
  // output. Both answer 4088 and overwrite the 5 in cbOut with it.
  for (DWORD mode : {DWORD(0), DWORD(DM_COPY)}) {
    h.fMode = mode;
    h.pdmOut = mode ? nullptr : reinterpret_cast<DEVMODEW*>(in.data());
    h.cbOut = 5;
    EXPECT_EQ(4088, sheets(nullptr, reinterpret_cast<LPARAM>(&h)));
    EXPECT_EQ(4088u, h.cbOut);
  }
}

}  // namespace

namespace {

// The sheet entries' dispatch in a build without fax pages: every reason but INIT succeeds,
// INIT reports that no sheet was made, the header query clears its flag 2.
TEST_F(FaxDevmodeTest, SheetEntriesDispatchByReasonAndWithoutAServiceMakeNoSheet) {
  Install();
  std::vector<BYTE> out(kSize, 0);
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.hPrinter = printer_;
  h.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
  h.cbOut = kSize;
  auto document = Fn<SheetsFn>("DrvDocumentPropertySheets");
  auto device = Fn<SheetsFn>("DrvDevicePropertySheets");
  // INIT without DM_PROMPT asks for no sheet, so the document entry does the merge and answers 1.
  // The device entry is not given this mode and answers 0 to either INIT.
  struct Case {
    WORD reason;
    DWORD mode;
    LONG document_result, device_result;
  } cases[] = {{PROPSHEETUI_REASON_INIT, DM_PROMPT | DM_COPY, 0, 0},
               {PROPSHEETUI_REASON_INIT, DM_COPY, 1, 0},
               {PROPSHEETUI_REASON_DESTROY, DM_PROMPT | DM_COPY, 1, 1},
               {PROPSHEETUI_REASON_SET_RESULT, DM_PROMPT | DM_COPY, 1, 1},
               {PROPSHEETUI_REASON_GET_INFO_HEADER, DM_PROMPT | DM_COPY, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Reason = c.reason;
    // All low bits are set beforehand, so clearing flag 2 shows as 0xFD and a change to another of
    // them would be noticed too.
    info.Flags = 0xFF;
    info.lParamInit = reinterpret_cast<LPARAM>(&h);
    h.fMode = c.mode;
    EXPECT_EQ(c.document_result, document(&info, 0));
    EXPECT_EQ(c.reason == PROPSHEETUI_REASON_GET_INFO_HEADER ? 0xFD : 0xFF, info.Flags);
    // A refused INIT is followed by DESTROY, which frees what INIT made.
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    document(&info, 0);
    DEVICEPROPERTYHEADER d{sizeof(DEVICEPROPERTYHEADER), 0, printer_, name_.data()};
    PROPSHEETUI_INFO dinfo{};
    // The structure is new for each case, so nothing from the document entry's call reaches the
    // device entry.
    dinfo.Reason = c.reason;
    dinfo.lParamInit = reinterpret_cast<LPARAM>(&d);
    EXPECT_EQ(c.device_result, device(&dinfo, 0));
    dinfo.Reason = PROPSHEETUI_REASON_DESTROY;
    device(&dinfo, 0);
  }
  // The device entry has no merge to fall back on: a null sheet info gives 0, where the document
  // entry would go on to its header.
  EXPECT_EQ(0, device(nullptr, 0));
  EXPECT_EQ(10, Fn<LONG (*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW)>("DrvAdvancedDocumentProperties")(
                    nullptr, printer_, name_.data(), nullptr, nullptr));
  // Both of these exports answer TRUE even though their pointer argument is null.
  EXPECT_TRUE(Fn<BOOL (*)(PDEVQUERYPRINT_INFO)>("DevQueryPrintEx")(nullptr));
  EXPECT_TRUE(Fn<BOOL (*)(DWORD, LPBYTE)>("DrvUpgradePrinter")(1, nullptr));
}

}  // namespace
