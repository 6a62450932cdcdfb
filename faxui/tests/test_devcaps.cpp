// The device capabilities through the driver's export, with and without an output buffer.
#include <cstring>
#include <string>
#include <vector>

#include "fax_fixture.h"
#include "plat/unicode.h"
#include "win/winddiui.h"

namespace {

using CapsFn = DWORD (*)(HANDLE, LPWSTR, WORD, void*, PDEVMODEW);

// Asks for each capability through the exported function, first without and then with an output
// buffer, and compares the answer with a table. The fixture's printer_ and name_ are passed along,
// so Install() has to run first. No device mode is given, so the answers do not depend on one.
class FaxCapsTest : public faxtest::FaxTest {
 protected:
  DWORD Ask(WORD capability, void* out) {
    return Fn<CapsFn>("DrvDeviceCapabilities")(printer_, name_.data(), capability, out, nullptr);
  }
};

// Spells each value out low byte first in `width` bytes: 257 in 2 bytes is 01 01, 600 in 4 bytes
// is 58 02 00 00.
std::vector<BYTE> Words(std::initializer_list<int> values, std::size_t width) {
  std::vector<BYTE> b;
  for (int v : values)
    for (std::size_t i = 0; i < width; ++i) b.push_back(static_cast<BYTE>(static_cast<unsigned>(v) >> (8 * i)));
  return b;
}
// Each name takes `slot` UTF-16 units, padded with zeros. A name must fit its slot, as the copy
// does not check: "Automatically Select" has 20 characters for a slot of 24.
std::vector<BYTE> Slots(const std::vector<std::u16string>& names, std::size_t slot) {
  std::vector<BYTE> b(names.size() * slot * 2, 0);
  for (std::size_t i = 0; i < names.size(); ++i) std::memcpy(b.data() + i * slot * 2, names[i].data(), names[i].size() * 2);
  return b;
}

TEST_F(FaxCapsTest, EveryCapabilityAnswersAndWritesItsListOnlyWithAnOutput) {
  Install();
  const std::vector<std::u16string> papers = {u"Letter", u"Ledger", u"Legal",  u"Statement", u"Computer", u"A4",
                                              u"A3",     u"A5",     u"JIS B4", u"JIS B5",    u"Folio"};
  // An empty `written` means the buffer must stay untouched from its first byte. The extents pack
  // a width in the low word and a length in the high word, each taken over the whole paper list:
  // the smallest width 1400 belongs to Statement, the smallest length 2100 to A5.
  struct Case {
    WORD capability;
    DWORD result;
    std::vector<BYTE> written;
  } cases[] = {
      {DC_FIELDS, 0xF70F, {}},
      {DC_PAPERS, 11, Words({1, 3, 5, 6, 257, 9, 8, 11, 12, 13, 14}, 2)},
      {DC_PAPERSIZE, 11,
       Words({2159, 2794, 2794, 4318, 2159, 3556, 1400, 2160, 2570, 3560, 2100, 2970, 2970, 4200, 1480, 2100, 2570, 3640,
              1820, 2570, 2100, 3300},
             4)},
      {DC_MINEXTENT, 1400u | 2100u << 16, {}},
      {DC_MAXEXTENT, 2970u | 4318u << 16, {}},
      {DC_BINS, 1, Words({7}, 2)},
      {DC_DUPLEX, 0, {}},
      {DC_SIZE, 220, {}},
      {DC_EXTRA, 3868, {}},
      {DC_VERSION, 0x0401, {}},
      {DC_DRIVER, 2600, {}},
      {DC_BINNAMES, 1, Slots({u"Automatically Select"}, 24)},
      {DC_ENUMRESOLUTIONS, 1, Words({600, 600}, 4)},
      {DC_FILEDEPENDENCIES, 0, {}},
      {DC_TRUETYPE, 3, {}},
      {DC_PAPERNAMES, 11, Slots(papers, 64)},
      {DC_ORIENTATION, 90, {}},
      {DC_COPIES, 999, {}},
      {DC_BINADJUST, 0, {}},
      {DC_EMF_COMPLIANT, 0, {}},
      {DC_DATATYPE_PRODUCED, 0, {}},
      {DC_COLLATE, 1, {}},
      {DC_MANUFACTURER, 0, {}},
      {DC_MODEL, 0, {}},
      {DC_PERSONALITY, 1, Slots({u"PCL XL"}, 7)},
      {DC_PRINTRATE, 45, {}},
      {DC_PRINTRATEUNIT, 1, {}},
      {DC_PRINTERMEM, 128 * 1024, {}},
      {DC_MEDIAREADY, 1, Slots({u"Letter"}, 7)},
      {DC_STAPLE, 0, {}},
      {DC_PRINTRATEPPM, 45, {}},
      {DC_COLORDEVICE, 0, {}},
      {DC_NUP, 7, Words({1, 2, 4, 6, 8, 9, 16}, 4)},
      {34, 0, {}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capability);
    EXPECT_EQ(c.result, Ask(c.capability, nullptr));
    // 2048 bytes leave room past the longest answer, the paper names with 11 * 64 * 2 = 1408
    // bytes, so the byte after it can still be checked.
    std::vector<BYTE> out(2048, 0xEE);
    EXPECT_EQ(c.result, Ask(c.capability, out.data()));
    EXPECT_EQ(c.written, std::vector<BYTE>(out.begin(), out.begin() + c.written.size()));
    EXPECT_EQ(BYTE(0xEE), out[c.written.size()]) << "written past the answer";
  }
  // The ready paper follows the machine's locale without a new Install(). The slot is as long as
  // the name and its terminator: 7 units for Letter, 3 for A4.
  plat::SetMachineSetting("LCID", u"2057");
  std::vector<BYTE> out(64, 0xEE);
  EXPECT_EQ(1u, Ask(DC_MEDIAREADY, out.data()));
  EXPECT_EQ(Slots({u"A4"}, 3), std::vector<BYTE>(out.begin(), out.begin() + 6));
}

TEST_F(FaxCapsTest, NameQueriesWithoutTheResourceLibraryAnswerNothing) {
  faxtest::FaxPieces pieces;
  pieces.resources = false;
  Install(faxtest::FaxPrinter(pieces));
  std::vector<BYTE> out(2048, 0xEE);
  // The count is 0 and the buffer stays as it was, so a caller finds no half-filled name list.
  for (WORD capability : {WORD(DC_PAPERNAMES), WORD(DC_BINNAMES)}) {
    EXPECT_EQ(0u, Ask(capability, out.data()));
    EXPECT_EQ(std::vector<BYTE>(2048, 0xEE), out);
  }
  // The paper numbers do not depend on the resource library, so their count stays 11 while the
  // names are gone.
  EXPECT_EQ(11u, Ask(DC_PAPERS, nullptr));
}

}  // namespace
