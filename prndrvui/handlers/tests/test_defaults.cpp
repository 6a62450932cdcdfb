// The factory-default block: the fixed, model and region values at their offsets, and the
// handlers' save pass that fills the default device mode.
#include "handler_fixture.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"

namespace {

using namespace hdltest;

// Builds a printer from a model, lets the mediator fill the factory defaults, and compares the
// resulting memory by byte offset. Block() does the installation and returns the finished
// defaults, and At() reads single values out of them. The private part has two regions: general
// fields up to 1820, then a 2048-byte driver block that mirrors the work area. Many values are the
// result of two steps, fixed tables first and the handlers' save pass after them, so an expected
// value may be what a page's save left and not what the table held.
class DefaultsTest : public HandlerTest {
 protected:
  CDriverDefaultValues& Block(const std::string& model, const char16_t* lcid = u"1033",
                              const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    plat::SetMachineSetting("LCID", lcid);
    mfptest::PrinterBuilder b = HandlerPrinter(model, u"P1", edits);
    b.Replace();
    InstallAndOpen(b);
    // The region is set again after the installation so that Init() works with this LCID whatever
    // the installation left there. Units in the defaults depend on it.
    plat::SetMachineSetting("LCID", lcid);
    mediator_ = std::make_unique<CMediator>(&DriverMediatorServices());
    mediator_->Init(printer_);
    CDriverDefaultValues* d = DriverDefaults(mediator_.get());
    EXPECT_NE(nullptr, d);
    return *d;
  }
  // Copies the bytes because the offsets are not aligned for each type: the first double checked
  // below lies at 1820 + 640 = 2460, which is not a multiple of 8.
  template <typename T>
  static T At(const BYTE* base, std::size_t offset) {
    T v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
  }
};

TEST_F(DefaultsTest, TheDefaultDeviceModeHoldsTheTablesValues) {
  CDriverDefaultValues& d = Block("handlers.model");
  const DEVMODEW* dm = d.devmode.Public();
  EXPECT_EQ(u"Brackton", std::u16string(plat::U16View(dm->dmDeviceName)));
  EXPECT_EQ(0x401, dm->dmSpecVersion);
  EXPECT_EQ(0x0A2E, dm->dmDriverVersion);
  EXPECT_EQ(220, dm->dmSize);
  // The private size is the sum of its regions, 1820 + 2048 = 3868, so a change to either one has
  // to show up here.
  EXPECT_EQ(3868, dm->dmDriverExtra);
  // DM_SCALE is masked out because the Basic page's save sets or clears it depending on the device
  // information.
  EXPECT_EQ(0xFF0Fu, dm->dmFields & ~static_cast<DWORD>(DM_SCALE));
  EXPECT_EQ(100, dm->dmScale);
  EXPECT_EQ(1, dm->dmCopies);
  EXPECT_EQ(600, dm->dmPrintQuality);
  EXPECT_EQ(600, dm->dmYResolution);
  EXPECT_EQ(2, dm->dmTTOption);
  EXPECT_EQ(1, dm->dmICMMethod);
  // The Basic page's save replaced the letter sheet's reversed sizes from the paper table.
  EXPECT_EQ(1, dm->dmPaperSize);
  EXPECT_EQ(2159, dm->dmPaperWidth);
  EXPECT_EQ(2794, dm->dmPaperLength);

  const BYTE* p = d.devmode.PrivateBytes();
  struct Case {
    // Width picks the type used for reading, in bytes. The expected value is 64 bits wide so that
    // negative entries and the unsigned value at offset 0 fit in the same table.
    std::size_t offset;
    int width;
    std::int64_t value;
  } cases[] = {
      {0, 4, static_cast<std::int64_t>(0xCACA0001u)},
      {140, 4, 10},
      {160, 4, 600},
      {180, 4, 1},
      {430, 2, 265},
      {444, 2, 265},
      {454, 2, 265},
      {432, 2, -1},
      {446, 2, -1},
      {456, 2, -1},
      {438, 2, 1},
      {462, 2, 2},
      {1500, 4, 1},
      {1520, 4, 1},
      {1536, 4, 1},
      {1552, 4, 1},
      {1568, 2, 3},
      {1570, 2, 120},
      {1572, 2, 120},
      {1574, 2, 120},
      {1576, 2, 120},
      {1594, 2, -100},
      {1596, 2, -100},
      {1668, 2, 265},
      {1670, 2, 1},
      {1690, 2, -1},
      // driver block
      {1820 + 84, 4, 1},
      {1820 + 92, 4,
       1},  // the Basic save writes monochrome {1820 + 108, 4, 1}, {1820 + 112, 4, 3}, {1820 + 128, 4, 1},
      {1820 + 588, 4, 2},
      {1820 + 604, 4, -2},
      {1820 + 612, 4, 600},
      {1820 + 676, 4, 265},
      {1820 + 684, 4, 1},
      {1820 + 712, 2, 1},
      {1820 + 718, 2, 1},
      {1820 + 870, 2, 265},
      {1820 + 968, 2, 265},
      {1820 + 970, 1, 1},
      {1820 + 1019, 1, 1},
      {1820 + 1280, 2, 2},
      {1820 + 1300, 1, 0x1B},
      {1820 + 1340, 1, 4},
      {1820 + 1348, 4, 1},
      {1820 + 1352, 2, 1},
      {1820 + 1355, 1, 1},
      {1820 + 1360, 2, 0},
      {1820 + 1834, 1, 1},
  };
  for (const Case& c : cases) {
    // Two- and four-byte values are read as signed, which the -1, -2 and -100 entries need. Offset
    // 0 is the exception: 0xCACA0001 has its top bit set and would come out negative as a signed
    // 32-bit number.
    std::int64_t v = c.width == 1    ? At<std::uint8_t>(p, c.offset)
                     : c.width == 2  ? At<std::int16_t>(p, c.offset)
                     : c.offset == 0 ? static_cast<std::int64_t>(At<std::uint32_t>(p, 0))
                                     : static_cast<std::int64_t>(At<std::int32_t>(p, c.offset));
    EXPECT_EQ(c.value, v) << "private +" << c.offset;
  }
  for (std::size_t at : {640u, 648u, 656u, 664u}) EXPECT_EQ(-1.0, At<double>(p, 1820 + at));
  // Bit 0x10000 is left out of the comparison; it is the job flag that the Basic page's save
  // controls through inserted pages.
  EXPECT_EQ(0x62080000u, At<std::uint32_t>(p, 1604) & ~0x10000u);
  EXPECT_EQ(std::string("COPIES"), reinterpret_cast<const char*>(p + 464));
  EXPECT_EQ(std::string("@PJL JOB NAME=\"!JOBNAME\"\r\n@PJL SET GUISTARTJOB=1\r\n"),
            reinterpret_cast<const char*>(p + 604));
  EXPECT_EQ(std::string("@PJL EOJ\r\n"), reinterpret_cast<const char*>(p + 1244));
  // The text before it is 10 characters long, so this starts at its terminator and requires the
  // rest of the 256 bytes to be zero.
  for (std::size_t i = 10; i < 256; ++i) ASSERT_EQ(0, p[1244 + i]) << i;
  EXPECT_EQ(u"Courier", std::u16string(reinterpret_cast<const char16_t*>(p + 12)));
  EXPECT_EQ(u"Arial", std::u16string(reinterpret_cast<const char16_t*>(p + 76)));
  // Control ids and their states alternate, separated by commas and with a comma at the end: three
  // pairs here.
  EXPECT_EQ(std::string("18050,E21111C,1003,E211,2124,E0,"), reinterpret_cast<const char*>(p + 3324));
  // After the pass the driver block is the work area, with what the handlers wrote.
  EXPECT_EQ(0, std::memcmp(p + 1820, d.work_area.data(), 2048));
  // 2840 is offset 1020 of the driver block. The 256 here differs from the 265 that the table's
  // own source fields, such as 430, still hold.
  EXPECT_EQ(256, At<std::int16_t>(p, 2840));  // the Basic save: the model's default source

  const BYTE* info = d.device_info.data();
  EXPECT_EQ(128u, At<std::uint32_t>(info, 0));
  EXPECT_EQ(0u, At<std::uint64_t>(info, 8));
  EXPECT_EQ(1, At<std::int16_t>(info, 16));
  EXPECT_EQ(2, At<std::int16_t>(info, 28));
  const BYTE* cfg = d.device_config.data();
  EXPECT_EQ(9, At<std::int32_t>(cfg, 268));
  EXPECT_EQ(3, At<std::int32_t>(cfg, 368));
  EXPECT_EQ(42, At<std::int32_t>(cfg, 376));
}

// Two influences are kept apart. Going from the colour to the mono model under 1033 changes only
// the value at 1500. Going from 1033 (US English) to 2057 (UK English) on the mono model changes
// only the two units, from 2 to 1 and from 0 to 1.
TEST_F(DefaultsTest, ColourFlagsAndRegionUnits) {
  struct Case {
    const char* model;
    const char16_t* lcid;
    std::uint32_t colour_model;
    std::int16_t unit_1280, unit_1360;
  } cases[] = {
      {"handlers.model", u"1033", 1, 2, 0},
      {"handlers-mono.model", u"1033", 0, 2, 0},
      {"handlers-mono.model", u"2057", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The previous mediator goes before Block() installs the next printer, and the references
    // taken from it in the last round are not used again.
    mediator_.reset();
    CDriverDefaultValues& d = Block(c.model, c.lcid);
    const BYTE* p = d.devmode.PrivateBytes();
    EXPECT_EQ(c.colour_model, At<std::uint32_t>(p, 1500));
    EXPECT_EQ(c.unit_1280, At<std::int16_t>(p, 1820 + 1280));
    EXPECT_EQ(c.unit_1360, At<std::int16_t>(p, 1820 + 1360));
  }
}

// The effect panel writes the driver block through the context like every other page, so its
// checked defaults ("Print over the document", "Negative/Positive") stay in the default device
// mode beside the block's own bit 0x1, and agree with the job settings.
TEST_F(DefaultsTest, TheEffectPanelsDefaultsReachTheDriverBlock) {
  // The pairs replace text in the model, old line first, so both controls are checked by default
  // before the defaults are built.
  CDriverDefaultValues& d = Block("effect.model", u"1033",
                                  {{"control 18617 CHK default=E0", "control 18617 CHK default=E1"},
                                   {"control 18045 CHK default=E0", "control 18045 CHK default=E1"}});
  const BYTE* p = d.devmode.PrivateBytes();
  // 0x281 is 0x200 for print over, 0x80 for negative and the block's own 0x1. A save that
  // overwrote the field instead of merging its bits would lose the 0x1.
  EXPECT_EQ(0x281u, At<std::uint32_t>(p, 2504));
  // The same field seen from the work area, whose offsets start at the driver block: 2504 - 1820 =
  // 684.
  EXPECT_EQ(0x281u, At<std::uint32_t>(d.work_area.data(), 2504 - 1820));
  EXPECT_EQ(0x280u, reinterpret_cast<const JobSettingsFields*>(d.job_settings.data())->OutputFlags & 0x280u);
  EXPECT_EQ(0x10u, At<std::uint32_t>(p, 1604) & 0x10u) << "the negative job bit below the block";
  EXPECT_EQ(0, At<std::int16_t>(p, 1888)) << "no watermark";
}

// Width and length are still reversed here, 2794 by 2159, because they come straight from the
// paper table. Only the Basic page's save puts them right, and without a mediator that pass does
// not run and the build returns 0.
TEST_F(DefaultsTest, WithoutMediatorOnlyTheFixedValuesAndNoPass) {
  CDriverDefaultValues d;
  EXPECT_EQ(0, d.BuildDefaultDevmode());
  EXPECT_EQ(2159, d.devmode.Public()->dmPaperLength);
  EXPECT_EQ(2794, d.devmode.Public()->dmPaperWidth);
}

}  // namespace
