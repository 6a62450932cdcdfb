// What the printer can do, answered from the sheet model (colour and monochrome) into buffers
// compared with answers written out by hand, and the device-mode conversion.
#include "prndriver/devcaps.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mfptest/libraries.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "sheet_fixture.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winddiui.h"
#include "win/winreg.h"
#include "prndriver/capability_model.h"
#include "prnengine/mediator.h"
#include "prndriver/uicontext.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"

namespace {

using namespace drvtest;

using Bytes = std::vector<BYTE>;

// The bytes of the values in memory order, to compare with an output buffer. Callers name T, as in
// Of<WORD>, because it sets the width of an entry: 2 bytes for paper ids, 4 for sizes.
template <typename T>
Bytes Of(std::initializer_list<T> values) {
  Bytes b;
  for (T v : values) {
    const auto* p = reinterpret_cast<const BYTE*>(&v);
    b.insert(b.end(), p, p + sizeof v);
  }
  return b;
}

// Names in zero-filled entries of `chars` UTF-16 characters.
Bytes Names(std::size_t chars, std::initializer_list<std::u16string_view> names) {
  // A name may be at most `chars` long, since the copy does not cut it. A name of exactly that
  // length leaves no terminating zero, which the tests for cut names rely on.
  Bytes b;
  for (std::u16string_view n : names) {
    std::vector<char16_t> entry(chars, 0);
    std::copy(n.begin(), n.end(), entry.begin());
    const auto* p = reinterpret_cast<const BYTE*>(entry.data());
    b.insert(b.end(), p, p + chars * 2);
  }
  return b;
}

// The drawers' configuration: tray combination at 268, paper codes at 284 + 4n.
Bytes Configuration(uint32_t combination, std::initializer_list<std::pair<int, uint32_t>> slots) {
  // Slot 2 with code 9, for example, puts 9 at byte 284 + 4 * 2 = 292. Slots that are not given
  // stay 0.
  Bytes c(864, 0);
  std::memcpy(c.data() + 268, &combination, 4);
  for (auto [slot, code] : slots) std::memcpy(c.data() + 284 + 4 * slot, &code, 4);
  return c;
}

// Installs a printer from the sheet model and compares its answers with expected bytes. Install()
// has to run before Ask() unless the test opens a printer itself.
class DevcapsTest : public SheetFixture {
 protected:
  // The default configuration makes DC_MEDIAREADY list two papers, A4 and Letter. With `memory`
  // false the Memory value is left out, which changes the answer to DC_PRINTERMEM.
  void Install(bool colour, bool memory = true, Bytes config = Configuration(9, {{0, 9}, {2, 9}, {5, 1}}),
               const ModelEdits& edits = {}) {
    mfptest::PrinterBuilder b = SheetPrinter(colour, u"P1", edits);
    b.Data(u"DeviceInfo", REG_BINARY, Bytes(40, 0)).Data(u"PrinterData", REG_BINARY, std::move(config));
    if (memory) b.Data(u"Memory", REG_DWORD, 256);
    // The printer data has to be in place before the printer is opened and asked.
    b.Replace();
    InstallAndOpen(b);
    // The colour and monochrome models have the same size; written in the same instant they
    // could share a stamp.
    ClearCapabilityModelCache();
  }
  // The answer, checking that the output holds `want` and nothing was written past it.
  DWORD Ask(WORD cap, const Bytes& want) {
    // The 0xCD filling shows which bytes were written. The byte right after `want` must still hold
    // it, so with an empty `want` this checks that the start of the buffer was left alone.
    std::vector<BYTE> out(8192, 0xCD);
    const DWORD answer = DeviceCapabilities(printer_, nullptr, cap, out.data(), nullptr);
    // The call without a buffer has to give the same number, because callers use it to find out
    // how much room they need.
    EXPECT_EQ(answer, DeviceCapabilities(printer_, nullptr, cap, nullptr, nullptr)) << "without a buffer";
    EXPECT_EQ(want, Bytes(out.begin(), out.begin() + static_cast<long>(want.size())));
    EXPECT_EQ(0xCD, out[want.size()]) << "written past the answer";
    return answer;
  }
};

// One row holds the answer for each of the two models, while the expected output is the same for
// both.
struct CapCase {
  WORD cap;
  DWORD colour, mono;
  Bytes out;
};

TEST_F(DevcapsTest, EveryCapabilityForColourAndMonochrome) {
  const Bytes names24 = Names(24, {u"Auto", u"Bypass Tray", u"Drawer 1", u"Drawer 2"});
  const Bytes names64 =
      Names(64, {u"Letter (8 1/2 x 11'')", u"A4 (210 x 297mm)", u"Ledger (11 x 17'')", u"Statement (5 1/2 x 8 1/2'')"});
  // Extents pack the width in the low word and the length in the high word, in tenths of a
  // millimetre. The smallest width is Statement's 1397. The smallest length is 1000, although the
  // shortest paper has 2159, because the answer starts from a fixed bound. DC_FIELDS differs
  // between the models in bit 0x0800, the colour field. DC_SIZE and DC_EXTRA add up to the 4088
  // bytes of a whole device mode. The last row is a number with no capability behind it.
  const CapCase cases[] = {
      {DC_FIELDS, 0x0380FF0F, 0x0380F70F, {}},
      {DC_PAPERS, 4, 4, Of<WORD>({1, 9, 3, 6})},
      {DC_PAPERSIZE, 4, 4, Of<int32_t>({2159, 2794, 2100, 2970, 2794, 4318, 1397, 2159})},
      {DC_MINEXTENT, 1397 | 1000 << 16, 1397 | 1000 << 16, {}},
      {DC_MAXEXTENT, 4318u | 4318u << 16, 4318u | 4318u << 16, {}},
      {DC_BINS, 4, 4, Of<WORD>({7, 260, 259, 15})},
      {DC_DUPLEX, 1, 1, {}},
      {DC_SIZE, 220, 220, {}},
      {DC_EXTRA, 3868, 3868, {}},
      {DC_VERSION, 0x0401, 0x0401, {}},
      {DC_DRIVER, 0x0A2E, 0x0A2E, {}},
      {DC_BINNAMES, 4, 4, names24},
      {DC_ENUMRESOLUTIONS, 2, 2, Of<int32_t>({600, 600, 600, 600})},
      {DC_FILEDEPENDENCIES, 0, 0, {}},
      {DC_TRUETYPE, 3, 3, {}},
      {DC_PAPERNAMES, 4, 4, names64},
      {DC_ORIENTATION, 90, 90, {}},
      {DC_COPIES, 250, 250, {}},
      {DC_BINADJUST, 0, 0, {}},
      {DC_EMF_COMPLIANT, 0, 0, {}},
      {DC_DATATYPE_PRODUCED, 0, 0, {}},
      {DC_COLLATE, 1, 1, {}},
      {DC_MANUFACTURER, 0, 0, {}},
      {DC_MODEL, 0, 0, {}},
      {DC_PERSONALITY, 1, 1, Names(32, {u"PostScript"})},
      {DC_PRINTRATE, 25, 25, {}},
      {DC_PRINTRATEUNIT, 1, 1, {}},
      {DC_PRINTERMEM, 256 * 1024, 256 * 1024, {}},
      {DC_MEDIAREADY, 2, 2, Names(64, {u"A4 (210 x 297mm)", u"Letter (8 1/2 x 11'')"})},
      {DC_STAPLE, 1, 1, {}},
      {DC_PRINTRATEPPM, 25, 25, {}},
      {DC_COLORDEVICE, 1, 0, {}},
      {DC_NUP, 7, 7, Of<DWORD>({1, 2, 4, 6, 8, 9, 16})},
      {DC_MEDIATYPENAMES, 0, 0, {}},
      {DC_MEDIATYPES, 0, 0, {}},
      {36, 0, 0, {}},
  };
  for (bool colour : {true, false}) {
    // Installs again for the second model and clears the kept answers, so the monochrome round
    // does not see the colour printer's model.
    Install(colour);
    for (const CapCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.cap) + (colour ? " colour" : " mono"));
      EXPECT_EQ(colour ? c.colour : c.mono, Ask(c.cap, c.out));
    }
  }
}

TEST_F(DevcapsTest, AnswersThatDependOnThePrinter) {
  struct Case {
    const char* name;
    bool memory;
    Bytes config;
    WORD cap;
    DWORD answer;
    Bytes out;
  };
  // Without a Memory value the megabytes count as -1, so the answer in kilobytes is -1 * 1024 =
  // -1024. The other rows vary the tray combination and paper codes: code 2 is listed under
  // Letter's full name, and code 5 adds no entry, which leaves the A4 of slot 5 alone.
  const Case cases[] = {
      {"no Memory value", false, Configuration(4, {{0, 9}}), DC_PRINTERMEM, static_cast<DWORD>(-1024), {}},
      {"drawer 1 only", true, Configuration(4, {{0, 1}}), DC_MEDIAREADY, 1, Names(64, {u"Letter (8 1/2 x 11'')"})},
      {"a name cut at its dash and found among the papers", true, Configuration(8, {{0, 2}, {2, 9}}), DC_MEDIAREADY, 2,
       Names(64, {u"Letter (8 1/2 x 11'')", u"A4 (210 x 297mm)"})},
      {"a tray without a paper name lists nothing", true, Configuration(5, {{0, 5}, {5, 9}}), DC_MEDIAREADY, 1,
       Names(64, {u"A4 (210 x 297mm)"})},
      {"combination 3: no trays", true, Configuration(3, {{0, 9}}), DC_MEDIAREADY, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The configuration belongs to the installed printer, so each row needs an installation of its
    // own.
    Install(true, c.memory, c.config);
    EXPECT_EQ(c.answer, Ask(c.cap, c.out));
  }
}

// Names longer than their entries are cut: sources to 24 characters, papers to 64, loaded
// papers to 63 and a terminating zero. The model names long texts of the resource library.
TEST_F(DevcapsTest, LongNamesAreCutToTheirEntries) {
  const std::u16string source = u"Tab paper sheets can be used from Lower Drawer or Bypass Feeder only";  // 4353
  const std::u16string paper =
      u"Maximum number of profiles exceeded. The current settings were temporarily saved as the Temporary "
      u"Profile. Please delete a profile, select the Temporary Profile and save again.";  // 4444
  // The edits exchange text numbers in the model: one source and one paper get the long texts, and
  // so does the name behind loaded paper code 2. Slot 0 holds code 2, so the long text also turns
  // up in DC_MEDIAREADY.
  Install(true, true, Configuration(4, {{0, 2}}),
          {{"4031:15", "4353:15"}, {"paper 600,600 4004 6", "paper 600,600 4444 6"}, {"4026:2", "4444:2"}});
  EXPECT_EQ(4u, Ask(DC_BINNAMES, Names(24, {u"Auto", u"Bypass Tray", u"Drawer 1", source.substr(0, 24)})));
  EXPECT_EQ(4u, Ask(DC_PAPERNAMES, Names(64, {u"Letter (8 1/2 x 11'')", u"A4 (210 x 297mm)", u"Ledger (11 x 17'')",
                                              paper.substr(0, 64)})));
  // The 63 characters leave the last of the 64 places zero. The two answers above fill their
  // entries to the end and have no terminator there.
  EXPECT_EQ(1u, Ask(DC_MEDIAREADY, Names(64, {paper.substr(0, 63)})));
}

// The model's figures behind the extents and the print rate, changed in the mediator's model.
TEST_F(DevcapsTest, ExtentBoundsAndPrintRateByModelSelection) {
  Install(true);
  // The mediator is handed to AnswerDeviceCapability below, so edits to its model show in the
  // answers. DeviceCapabilities takes no mediator and would not see them.
  CMediator m(&DriverMediatorServices());
  m.Init(printer_);
  CPaperSizeHandler* papers = m.GetDataLayer()->GetPaperSizeHandler(u"");
  ASSERT_NE(nullptr, papers);
  // 1500 x 2000 lies between the built-in bounds in both directions. The next two answers are
  // therefore the bounds alone: 4318 x 2970 at the top and 1480 x 1000 at the bottom.
  for (auto& p : papers->papers) {
    p->width_tenth_mm = 1500;
    p->length_tenth_mm = 2000;
  }
  EXPECT_EQ(DWORD(MAKELONG(4318, 2970)), AnswerDeviceCapability(printer_, DC_MAXEXTENT, nullptr, &m));
  EXPECT_EQ(DWORD(MAKELONG(1480, 1000)), AnswerDeviceCapability(printer_, DC_MINEXTENT, nullptr, &m));
  // Three papers now go past a bound. The largest width 5000 and the largest length 6000 come from
  // different papers, so the answer need not be the size of one real paper. The width 1200 goes
  // below 1480, while the shortest length, 2000, stays above 1000.
  papers->papers[1]->width_tenth_mm = 5000;
  papers->papers[2]->length_tenth_mm = 6000;
  papers->papers[3]->width_tenth_mm = 1200;
  EXPECT_EQ(DWORD(MAKELONG(5000, 6000)), AnswerDeviceCapability(printer_, DC_MAXEXTENT, nullptr, &m));
  EXPECT_EQ(DWORD(MAKELONG(1200, 1000)), AnswerDeviceCapability(printer_, DC_MINEXTENT, nullptr, &m));
  // The place of the 2 in the state of control 2141 picks the rate, from 30 for the first place
  // down to 20 for the fifth. With no 2 in it the rate is unknown and the answer is -1.
  const struct {
    const char16_t* state;
    DWORD rate;
  } rates[] = {{u"E20000", 30}, {u"E02000", 28}, {u"E00200", 25},
               {u"E00020", 23}, {u"E00002", 20}, {u"E00000", DWORD(-1)}};
  for (const auto& r : rates) {
    SCOPED_TRACE(plat::ToUtf8(r.state));
    m.GetState(u"2141")->SetValue(r.state);
    EXPECT_EQ(r.rate, AnswerDeviceCapability(printer_, DC_PRINTRATE, nullptr, &m));
    EXPECT_EQ(r.rate, AnswerDeviceCapability(printer_, DC_PRINTRATEPPM, nullptr, &m));
  }
}

TEST_F(DevcapsTest, NoModelAnswersZero) {
  Pieces p;
  // Installs the printer without a model data file. Ask() also checks here that the buffer is not
  // touched.
  p.model = false;
  InstallAndOpen(ContextPrinter(p));
  for (WORD cap : {DC_FIELDS, DC_PAPERS, DC_SIZE, DC_DUPLEX, DC_NUP}) EXPECT_EQ(0u, Ask(cap, {})) << cap;
}

TEST_F(DevcapsTest, GetPaperDimensionsOfTheModelsList) {
  Install(true);
  CMediator m(&DriverMediatorServices());
  m.Init(printer_);
  ASSERT_EQ(9, GetDefaultPaperSize(&m));
  struct Case {
    int id;
    SHORT width, length;
  };
  // Sizes in tenths of a millimetre. Id 4 gets 2794 x 4318, the size the list holds under id 3.
  // The ids 256 and 77 are not in this model and fall back to the default paper, A4. For -1
  // nothing is written, so both variables keep their -5.
  const Case cases[] = {{1, 2159, 2794}, {4, 2794, 4318}, {256, 2100, 2970}, {77, 2100, 2970}, {-1, -5, -5}};
  for (const Case& c : cases) {
    SHORT w = -5, l = -5;
    GetPaperDimensions(c.id, &w, &l, &m);
    EXPECT_EQ(c.width, w) << c.id;
    EXPECT_EQ(c.length, l) << c.id;
  }
  // Without a mediator there is no list to read, and the answer is 0.
  EXPECT_EQ(0, GetDefaultPaperSize(nullptr));
}

class ConvertTest : public SheetFixture {};

TEST_F(ConvertTest, ConvertsCopiesOrBuildsTheDefault) {
  InstallAndOpen(SheetPrinter());
  // TonerSave 3 is the mark that tells a copied input from a default built afresh. The checksum is
  // updated after the edits so that the input counts as valid.
  DevmodeBuffer valid = PrinterDevmode();
  valid.Public()->dmOrientation = 1;
  valid.Private().TonerSave() = 3;
  UpdatePrivateChecksum(valid.PrivateBytes());
  DevmodeBuffer bad = valid;
  // Flipping a single bit is enough to make the checksum wrong, while the rest equals the valid
  // input.
  bad.Private().Checksum() = bad.Private().Checksum() ^ 1;
  // The block ends with the public part, and dmDriverExtra announces just 16 bytes behind it. The
  // conversion has to see that the private part is too short before it reads one.
  auto short_in = std::make_unique<BYTE[]>(kPublicDevmodeSize);
  std::memcpy(short_in.get(), valid.bytes.data(), kPublicDevmodeSize);
  reinterpret_cast<DEVMODEW*>(short_in.get())->dmDriverExtra = 16;
  std::u16string name = u"P1", missing = u"Nowhere";
  struct Case {
    const char* name;
    std::u16string* printer;
    const DEVMODEW* in;
    bool out;
    LONG size;
    BOOL result;
    DWORD error;
    bool copied;
  };
  // The error codes are 122, insufficient buffer, and 1801, invalid printer name. An input that
  // cannot be used is no failure: the call then succeeds with the printer's default. A buffer of
  // 5000 bytes is larger than needed and accepted.
  const Case cases[] = {
      {"size query", &name, valid.Public(), true, 0, FALSE, 122, false},
      {"no output", &name, valid.Public(), false, 4088, FALSE, 122, false},
      {"unknown printer", &missing, valid.Public(), true, 4088, FALSE, 1801, false},
      {"valid input copied", &name, valid.Public(), true, 4088, TRUE, 0, true},
      {"bad checksum: default", &name, bad.Public(), true, 5000, TRUE, 0, false},
      {"no input: default", &name, nullptr, true, 4088, TRUE, 0, false},
      {"short input: default", &name, reinterpret_cast<const DEVMODEW*>(short_in.get()), true, 4088, TRUE, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevmodeBuffer out;
    // The filling shows whether a failed call left the output alone.
    out.bytes.fill(0xEE);
    LONG size = c.size;
    // A value the call does not set by itself. A successful call is expected to leave 0, so the
    // conversion has to clear the last error and not just leave it as it was.
    SetLastError(12345);
    EXPECT_EQ(c.result, ConvertDevMode(c.printer->data(), c.in, c.out ? out.Public() : nullptr, &size, 0));
    EXPECT_EQ(c.error, GetLastError());
    // The size goes both ways: the room on entry, the needed size on return. It comes back as 4088
    // after failures too, and also when 5000 was passed in.
    EXPECT_EQ(4088, size);
    if (c.copied) {
      EXPECT_EQ(0, std::memcmp(valid.bytes.data(), out.bytes.data(), kDevmodeSize));
    }
    if (c.result && !c.copied) {
      EXPECT_EQ(kPrivateDevmodeSignature, out.Private().Signature());
      EXPECT_EQ(u"P1", plat::U16View(out.Public()->dmDeviceName));
      // The input's 3 must not show up, which proves that the output was not copied from it.
      EXPECT_NE(3u, out.Private().TonerSave());
      EXPECT_EQ(1, ValidatePrivateDevmode(nullptr, out.PrivateBytes())) << "the default's checksum";
    }
    if (!c.result) {
      EXPECT_EQ(0xEE, out.bytes[0]);
    }
  }
  SetLastError(0);
  // Without a size pointer there is nowhere to return the needed size, so the call fails with 87,
  // invalid parameter.
  EXPECT_FALSE(ConvertDevMode(name.data(), nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(87u, GetLastError());
}

// On a version-4 system a size query for another server's printer asks whether this computer
// installed it; a semaphore of the printer's name already made answers at once.
TEST_F(ConvertTest, VersionFourSizeQueryForAnotherServersPrinter) {
  InstallAndOpen(SheetPrinter());
  plat::SetMachineSetting("OSVersion", u"4.0.1381");
  std::u16string remote = u"\\\\ELSEWHERE\\P9";
  LONG size = 0;
  // This query returns TRUE and leaves 1801 as the last error, unlike an ordinary size query,
  // which returns FALSE with 122.
  EXPECT_TRUE(ConvertDevMode(remote.data(), nullptr, nullptr, &size, 0));
  EXPECT_EQ(1801u, GetLastError());
  // The name is the printer's with its backslashes turned into slashes, because a backslash in a
  // kernel object name has a meaning of its own. The handle stays open over the next query, since
  // the semaphore disappears with its last handle.
  HANDLE sem = CreateSemaphoreW(nullptr, 1, 1, u"//ELSEWHERE/P9");
  ASSERT_NE(nullptr, sem);
  size = 0;
  EXPECT_FALSE(ConvertDevMode(remote.data(), nullptr, nullptr, &size, 0));
  EXPECT_EQ(122u, GetLastError());
  EXPECT_EQ(4088, size);
  CloseHandle(sem);
  std::u16string local = u"P1";
  // A printer name without a server part gets the ordinary answer, although the semaphore is
  // closed by now. `size` still holds 4088, but with no output buffer the call remains a size
  // query.
  EXPECT_FALSE(ConvertDevMode(local.data(), nullptr, nullptr, &size, 0));
  EXPECT_EQ(122u, GetLastError());
}

}  // namespace

namespace {

const std::u16string kDsDriver = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P1\\DsDriver";

// Gives nothing when the key or the value is missing, which differs from a value that exists with
// no bytes. The first query fetches the length and the second the data.
std::optional<Bytes> ReadDsValue(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDsDriver.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<Bytes> out;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    Bytes b(size);
    RegQueryValueExW(key, name, nullptr, &type, b.data(), &size);
    out = b;
  }
  RegCloseKey(key);
  return out;
}

// The length comes from the view and not from a terminator, so zeros between the names are kept.
Bytes Multi(std::u16string_view text) {
  const auto* p = reinterpret_cast<const BYTE*>(text.data());
  return Bytes(p, p + text.size() * 2);
}

// The directory-service values: the loaded papers and the print speed, only under an existing
// key of a plain printer name.
TEST_F(DevcapsTest, PublishingWritesOnlyAnExistingKey) {
  Install(true);
  CMediator m(&DriverMediatorServices());
  m.Init(printer_);
  WCHAR p1[] = u"P1";
  // The return value is the number of loaded papers. It is 2 even though the key does not exist
  // and nothing can be stored.
  EXPECT_EQ(2, BuildMediaReadyList(&m, printer_, nullptr, p1));
  EXPECT_FALSE(ReadDsValue(u"printMediaReady")) << "the key is never created";
  // Set before the key under HKEY_LOCAL_MACHINE is created, and kept for the publishing calls that
  // write to it.
  plat::SetMachineSetting("Administrators", u"tester");
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDsDriver.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  RegCloseKey(key);
  EXPECT_EQ(2, BuildMediaReadyList(&m, printer_, nullptr, p1));
  // The 39 characters are 16 for A4, 21 for Letter and one zero after each. The explicit length is
  // needed because a view made from the bare literal would end at the first zero.
  EXPECT_EQ(Multi(std::u16string_view(u"A4 (210 x 297mm)\0Letter (8 1/2 x 11'')\0", 39)),
            ReadDsValue(u"printMediaReady"));
  // This name would lead to another place if it were joined into the registry path. The count of
  // papers is returned all the same.
  WCHAR sneaky[] = u"P1\\DsDriver\\..";
  EXPECT_EQ(2, BuildMediaReadyList(&m, printer_, nullptr, sneaky));

  DevmodeBuffer dm = PrinterDevmode();
  UIContext* c = CreateUIContext(printer_, printer_, dm.Public(), dm.PrivateBytes(), &m);
  ASSERT_NE(nullptr, c);
  // The publishing call is given just the context, so the printer's name is put there first.
  // sizeof p1 includes the terminating zero.
  std::memcpy(c->PrinterName, p1, sizeof p1);
  // A state with no rate is published as 0, whereas DC_PRINTRATE answers -1 for it.
  const struct {
    const char16_t* state;
    DWORD ppm;
  } cases[] = {{u"E00200", 25}, {u"E00000", 0}, {u"E20000", 30}};
  for (const auto& k : cases) {
    m.GetState(u"2141")->SetValue(k.state);
    PublishPagesPerMinute(c);
    EXPECT_EQ(Of<DWORD>({k.ppm}), ReadDsValue(u"printPagesPerMinute")) << plat::ToUtf8(k.state);
    EXPECT_EQ(Of<DWORD>({k.ppm}), ReadDsValue(u"printRate"));
  }
  FreeUIContext(c);
}

}  // namespace

namespace {

// The snapshot comes from a mediator without pages (observers made as the handlers look them
// up, tables read as rules need them): its answers, cold and warm, equal those of a whole
// mediator for every capability, also when the device options pick the model (handler 109
// takes it into "Model Selection:" through an observer).
TEST_F(DevcapsTest, AMediatorWithoutPagesAnswersAsAWholeOne) {
  // The third case has a colour model as well, but its options file names model 3. The rate 23
  // instead of 25 shows that the options were taken into account.
  const struct {
    const char* what;
    bool colour;
    const char* options;  // the device-options file, or none
    DWORD rate;
  } cases[] = {
      {"colour", true, nullptr, 25},
      {"monochrome", false, nullptr, 25},
      {"options: model 3", true,
       "<Options><Valid>1</Valid><ModelName>3</ModelName><MemSize>128</MemSize><UpperPaperE>9</UpperPaperE>"
       "<Pedestal>9</Pedestal></Options>",
       23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mfptest::PrinterBuilder b = SheetPrinter(c.colour);
    b.Data(u"Memory", REG_DWORD, 256);
    if (c.options) b.DependentFile(u"prndrvval.xml", mfptest::FileContent::Text(c.options));
    b.Replace();
    InstallAndOpen(b);
    // Needed in each round, so that the first call after it builds a snapshot for the printer just
    // installed.
    ClearCapabilityModelCache();
    std::vector<std::pair<DWORD, Bytes>> wanted;
    {
      // The expected answers come from a mediator with its pages. The block destroys it before the
      // kept snapshot is built and asked.
      CMediator whole(&DriverMediatorServices());
      whole.Init(printer_);
      for (WORD cap = 1; cap <= 36; ++cap) {
        // The whole buffer is kept and compared later, filling included, so a byte written past an
        // answer shows up as a difference too.
        Bytes out(8192, 0xCD);
        const DWORD a = AnswerDeviceCapability(printer_, cap, out.data(), &whole);
        wanted.emplace_back(a, std::move(out));
      }
    }
    // Read after the whole mediator has gone, so the difference below counts the builds of the two
    // rounds alone.
    const int builds = CapabilityModelBuilds();
    for (int round = 0; round < 2; ++round) {  // cold, then warm
      for (WORD cap = 1; cap <= 36; ++cap) {
        Bytes got(8192, 0xCD);
        EXPECT_EQ(wanted[cap - 1u].first, DeviceCapabilities(printer_, nullptr, cap, got.data(), nullptr))
            << cap << " round " << round;
        EXPECT_TRUE(wanted[cap - 1u].second == got) << cap << " round " << round;
      }
    }
    // The two rounds make 72 calls and may build the model once, at the first of them.
    EXPECT_EQ(builds + 1, CapabilityModelBuilds());
    EXPECT_EQ(c.rate, DeviceCapabilities(printer_, nullptr, DC_PRINTRATE, nullptr, nullptr));
  }
}

// Answers from the kept snapshot equal those of a freshly built one; a changed model data file
// makes a new snapshot.
TEST_F(DevcapsTest, WarmAnswersEqualColdOnesAndAChangedModelIsReread) {
  Install(true);
  // Collects the number and the full buffer for the capabilities 1 to 36, so two runs can be
  // compared with a single ==.
  auto answers = [&] {
    std::vector<std::pair<DWORD, Bytes>> all;
    for (WORD cap = 1; cap <= 36; ++cap) {
      Bytes out(8192, 0xCD);
      const DWORD a = DeviceCapabilities(printer_, nullptr, cap, out.data(), nullptr);
      all.emplace_back(a, out);
    }
    return all;
  };
  ClearCapabilityModelCache();
  const int before = CapabilityModelBuilds();
  const auto cold = answers();
  EXPECT_EQ(before + 1, CapabilityModelBuilds());
  const auto warm = answers();
  EXPECT_EQ(before + 1, CapabilityModelBuilds()) << "warm calls build nothing";
  EXPECT_TRUE(cold == warm);
  // Clearing forces a second build. With the third one for the changed file at the end, this makes
  // the before + 3 expected there.
  ClearCapabilityModelCache();
  EXPECT_TRUE(cold == answers());

  // The same printer with another model data file (other copies, other size).
  mfptest::PrinterBuilder b = SheetPrinter(true);
  std::vector<BYTE> bytes = SheetModelBytes(true);
  {
    std::ifstream in(std::string(DRIVER_TEST_DATA) + "/sheet.model");
    std::stringstream text;
    text << in.rdbuf();
    std::string t = text.str();
    // The 10 is the length of "caps 250 1". The text has to occur in sheet.model exactly like
    // this, or the position is invalid and replace throws.
    t.replace(t.find("caps 250 1"), 10, "caps 12 1");
    // The added tab and control make the encoded file longer, so it differs in size and not just
    // in its contents.
    t += "tab 700 Extra\ncontrol 39999 CHK default=E0\n";
    modelgen::ModelDesc desc;
    std::string error;
    ASSERT_TRUE(modelgen::ParseModel(t, desc, error)) << error;
    bytes.clear();
    for (auto v : modelgen::Encode(desc)) bytes.push_back(v);
  }
  b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(bytes)).Replace();
  // The cache is not cleared here on purpose: the changed file alone has to bring about the new
  // build.
  InstallAndOpen(b);
  EXPECT_EQ(12u, DeviceCapabilities(printer_, nullptr, DC_COPIES, nullptr, nullptr));
  EXPECT_EQ(before + 3, CapabilityModelBuilds());
}

}  // namespace

namespace {

// Every file a mediator reads when it starts decides the kept snapshot: after one of them is
// rewritten in place, the kept answers equal those of a fresh mediator.
TEST_F(DevcapsTest, ARewrittenDriverFileGivesFreshAnswers) {
  // Installs the printer with device options and a default profile, so that both files exist and
  // can later be rewritten at the same path.
  mfptest::PrinterBuilder b = SheetPrinter(true);
  b.Data(u"Memory", REG_DWORD, 256);
  b.DependentFile(u"prndrvval.xml", mfptest::FileContent::Text("<Options><Valid>1</Valid><ModelName>3</ModelName>"
                                                                "</Options>"));
  b.DependentFile(u"prndrvpr.gps", mfptest::FileContent::Text("[General]\r\nVersion=1\r\n"));
  b.Replace();
  InstallAndOpen(b);
  ClearCapabilityModelCache();
  auto pathOf = [&](const char16_t* name) {
    // The size is passed in bytes, as sizeof gives it, and not in characters.
    WCHAR path[260] = {};
    EXPECT_TRUE(FindDriverFile(printer_, name, path, sizeof path)) << plat::ToUtf8(name);
    return std::u16string(path);
  };
  auto rewrite = [&](const char16_t* name, const std::string& text) {
    // CREATE_ALWAYS empties the existing file and writes it at the same path, so the printer keeps
    // its installation and its open handle.
    HANDLE f = ::CreateFileW(pathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    ::WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(f);
  };
  // Answers through DeviceCapabilities, which may use the kept snapshot. `fresh` below builds a
  // mediator for each run and so reads the files as they are now.
  auto kept = [&] {
    std::vector<std::pair<DWORD, Bytes>> all;
    for (WORD cap = 1; cap <= 36; ++cap) {
      Bytes out(8192, 0xCD);
      const DWORD a = DeviceCapabilities(printer_, nullptr, cap, out.data(), nullptr);
      all.emplace_back(a, std::move(out));
    }
    return all;
  };
  auto fresh = [&] {
    CMediator whole(&DriverMediatorServices());
    whole.Init(printer_);
    std::vector<std::pair<DWORD, Bytes>> all;
    for (WORD cap = 1; cap <= 36; ++cap) {
      Bytes out(8192, 0xCD);
      const DWORD a = AnswerDeviceCapability(printer_, cap, out.data(), &whole);
      all.emplace_back(a, std::move(out));
    }
    return all;
  };
  // Rate 23 belongs to model 3 in the options. This call also builds the snapshot that the
  // following rewrites have to make out of date.
  EXPECT_EQ(23u, DeviceCapabilities(printer_, nullptr, DC_PRINTRATE, nullptr, nullptr));

  rewrite(u"prndrvval.xml", "<Options><Valid>1</Valid><ModelName>0</ModelName></Options>\r\n");
  // 30 is the rate for model 0. Getting 23 here would mean that the old snapshot was still in use.
  EXPECT_EQ(30u, DeviceCapabilities(printer_, nullptr, DC_PRINTRATE, nullptr, nullptr)) << "device options";
  EXPECT_TRUE(kept() == fresh()) << "device options";

  rewrite(u"prndrvpr.gps", "[General]\r\nVersion=2\r\nName=Other\r\n");
  // The count is taken after the rewrite but before a query, because the new build happens when
  // the next question is asked and not when the file changes.
  const int builds = CapabilityModelBuilds();
  const auto after_profile = kept();
  EXPECT_EQ(builds + 1, CapabilityModelBuilds()) << "default profile";
  EXPECT_TRUE(after_profile == fresh()) << "default profile";

  // A reader library without the reader: the device options are not read.
  const std::u16string reader = pathOf(u"dtpicker.dll");
  const std::u16string folder = reader.substr(0, reader.rfind(u'\\'));
  // Puts a different library under the reader's file name. The options file is still there but can
  // no longer be read, so the rate goes back to 25, as for a printer without options.
  mfptest::InstallLibrary("ipquery", folder, u"dtpicker.dll");
  EXPECT_EQ(25u, DeviceCapabilities(printer_, nullptr, DC_PRINTRATE, nullptr, nullptr)) << "reader library";
  EXPECT_TRUE(kept() == fresh()) << "reader library";
}

// The custom papers carry the printer's stored custom sizes: after a new "CustomSizes" value
// the kept answers give the new sizes.
TEST_F(DevcapsTest, StoredCustomSizesGiveFreshAnswers) {
  // Adds a fifth paper with id 256 whose line in the model gives no size of its own, so its
  // dimensions have to come from the CustomSizes value.
  const ModelEdits custom = {{"Statement\n", "Statement\npaper 600,600 4005 256 0 0 0 0 0 0 0 0 Custom\n"}};
  auto sizes = [](std::int32_t width, std::int32_t length) {
    // The two sizes are stored as 32-bit numbers, low byte first, with the width at byte 0 and the
    // length at byte 4.
    Bytes r(144, 0);
    for (int i = 0; i < 4; ++i) {
      r[i] = static_cast<BYTE>(width >> (8 * i));
      r[4 + i] = static_cast<BYTE>(length >> (8 * i));
    }
    r[12] = 1;
    r[16] = 'M';
    return r;
  };
  auto paper_sizes = [&] {
    Bytes out(8192, 0xCD);
    const DWORD n = DeviceCapabilities(printer_, nullptr, DC_PAPERSIZE, out.data(), nullptr);
    // A paper takes two 32-bit numbers, 8 bytes, so the buffer is cut to what the count announces.
    out.resize(n * 8);
    return out;
  };
  mfptest::PrinterBuilder b = SheetPrinter(true, u"P1", custom);
  b.Data(u"CustomSizes", REG_BINARY, sizes(25000, 20000)).Replace();
  InstallAndOpen(b);
  ClearCapabilityModelCache();
  const Bytes first = paper_sizes();
  ASSERT_EQ(5u * 8, first.size());
  // The custom paper is the last of five and starts at byte 32. The stored 25000 and 20000 come
  // back divided by ten and in the opposite order, as 2000 and 2500.
  const LONG* p = reinterpret_cast<const LONG*>(first.data() + 4 * 8);
  EXPECT_EQ(2000, p[0]);
  EXPECT_EQ(2500, p[1]);

  Bytes value = sizes(29700, 21000);
  std::u16string name = b.install().name, value_name = u"CustomSizes";
  // Set before the printer is opened with full access, which the handle needs to store printer
  // data.
  plat::SetMachineSetting("Administrators", u"tester");
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
  ASSERT_EQ(ERROR_SUCCESS,
            SetPrinterDataW(admin, value_name.data(), REG_BINARY, value.data(), static_cast<DWORD>(value.size())));
  ClosePrinter(admin);
  // The cache is not cleared and printer_ is still the handle opened at the start, so the stored
  // value alone has to make the old snapshot out of date.
  const Bytes second = paper_sizes();
  ASSERT_EQ(5u * 8, second.size());
  p = reinterpret_cast<const LONG*>(second.data() + 4 * 8);
  EXPECT_EQ(2100, p[0]);
  EXPECT_EQ(2970, p[1]);
}

}  // namespace
