// The device mode's format, checks, repairs and helpers.
#include <cstring>
#include <functional>

#include "field_cut_cases.h"
#include "plat/codepage.h"
#include "printer_fixture.h"
#include "prndriver/devmode.h"
#include "prndriver/mediator_services.h"

namespace {

// ---- format

std::uint64_t ReadLE(const BYTE* p, int width) {
  // Bytes are folded in from the highest address down, so the result doesn't depend on the host's
  // byte order. Bytes 01 02 with width 2 give 0x0201. A width above 8 would shift the upper bytes
  // out.
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Each named field writes at the private offset and width of the format's table (offsets
// typed from the table, not taken from the header).
TEST(DevmodeFormat, FieldsSitAtTheirOffsets) {
  struct Case {
    const char* name;
    std::size_t offset;
    int width;
    std::function<void(PrivateDevmode&)> write;  // writes all ones into the field
  };
  // These four helpers wrap an accessor into a writer that stores all ones at the field's own
  // type. Each byte of the field becomes nonzero, so the scan below can find both ends of it.
  auto s16 = [](auto f) { return [f](PrivateDevmode& p) { f(p) = static_cast<std::int16_t>(-1); }; };
  auto s32 = [](auto f) { return [f](PrivateDevmode& p) { f(p) = static_cast<std::int32_t>(-1); }; };
  auto u32 = [](auto f) { return [f](PrivateDevmode& p) { f(p) = 0xFFFFFFFFu; }; };
  auto u8 = [](auto f) { return [f](PrivateDevmode& p) { f(p) = static_cast<std::uint8_t>(0xFF); }; };
  const Case cases[] = {
      {"Signature", 0, 4, u32([](PrivateDevmode& p) { return p.Signature(); })},
      {"DeviceFontCount", 4, 4, u32([](PrivateDevmode& p) { return p.DeviceFontCount(); })},
      {"PatternMemory", 8, 4, u32([](PrivateDevmode& p) { return p.PatternMemory(); })},
      {"PatternMode", 144, 4, u32([](PrivateDevmode& p) { return p.PatternMode(); })},
      {"PatternBase", 148, 4, u32([](PrivateDevmode& p) { return p.PatternBase(); })},
      {"DefaultPatternSize", 152, 4, u32([](PrivateDevmode& p) { return p.DefaultPatternSize(); })},
      {"Resolution", 160, 4, s32([](PrivateDevmode& p) { return p.Resolution(); })},
      {"Rotate180", 164, 2, s16([](PrivateDevmode& p) { return p.Rotate180(); })},
      {"OutputPaperWidth", 174, 2, s16([](PrivateDevmode& p) { return p.OutputPaperWidth(); })},
      {"PagesPerSheet", 180, 4, s32([](PrivateDevmode& p) { return p.PagesPerSheet(); })},
      {"WatermarkFlags", 192, 4, u32([](PrivateDevmode& p) { return p.WatermarkFlags(); })},
      {"WatermarkRenderResolution", 206, 2, s16([](PrivateDevmode& p) { return p.WatermarkRenderResolution(); })},
      {"WatermarkRenderHeight", 404, 4, u32([](PrivateDevmode& p) { return p.WatermarkRenderHeight(); })},
      {"FrontCoverKind", 428, 2, s16([](PrivateDevmode& p) { return p.FrontCoverKind(); })},
      {"PagesPerSheetCopy", 438, 2, s16([](PrivateDevmode& p) { return p.PagesPerSheetCopy(); })},
      {"CoverBothSides", 440, 2, s16([](PrivateDevmode& p) { return p.CoverBothSides(); })},
      {"BackCoverWidth", 450, 2, s16([](PrivateDevmode& p) { return p.BackCoverWidth(); })},
      {"InterleaveKind", 452, 2, s16([](PrivateDevmode& p) { return p.InterleaveKind(); })},
      {"CustomMarginOn", 462, 2, s16([](PrivateDevmode& p) { return p.CustomMarginOn(); })},
      {"ColourModel", 1500, 4, u32([](PrivateDevmode& p) { return p.ColourModel(); })},
      {"ModelSetting", 1568, 2, s16([](PrivateDevmode& p) { return p.ModelSetting(); })},
      {"CustomMargins[3]", 1576, 2, s16([](PrivateDevmode& p) { return p.CustomMargins()[3]; })},
      {"OverlayBufferSize", 1578, 2, s16([](PrivateDevmode& p) { return p.OverlayBufferSize(); })},
      {"FontOptionValue", 1592, 2, s16([](PrivateDevmode& p) { return p.FontOptionValue(); })},
      {"KitPresetB", 1596, 2, s16([](PrivateDevmode& p) { return p.KitPresetB(); })},
      {"SheetBufferSize", 1602, 2, s16([](PrivateDevmode& p) { return p.SheetBufferSize(); })},
      {"JobFlags", 1604, 4, u32([](PrivateDevmode& p) { return p.JobFlags(); })},
      {"OverlayMode", 1608, 2, s16([](PrivateDevmode& p) { return p.OverlayMode(); })},
      {"ColourBalance[11]", 1658, 2, s16([](PrivateDevmode& p) { return p.ColourBalance()[11]; })},
      {"KitOptionWord", 1660, 2, s16([](PrivateDevmode& p) { return p.KitOptionWord(); })},
      {"ClearedOnApplyByte", 1685, 1, u8([](PrivateDevmode& p) { return p.ClearedOnApplyByte(); })},
      {"BookletCenterGutter", 1686, 2, s16([](PrivateDevmode& p) { return p.BookletCenterGutter(); })},
      {"InsertPaperWidth", 1694, 2, s16([](PrivateDevmode& p) { return p.InsertPaperWidth(); })},
      {"ApplyMark2", 1744, 2, s16([](PrivateDevmode& p) { return p.ApplyMark2(); })},
      {"WatermarkIndex", 1888, 2, s16([](PrivateDevmode& p) { return p.WatermarkIndex(); })},
      {"SheetOrientation", 1900, 4, u32([](PrivateDevmode& p) { return p.SheetOrientation(); })},
      {"DuplexMode", 1924, 4, u32([](PrivateDevmode& p) { return p.DuplexMode(); })},
      {"TabManufacturer[1]", 1932, 4, u32([](PrivateDevmode& p) { return p.TabManufacturer()[1]; })},
      {"TabUnits[1]", 1940, 4, u32([](PrivateDevmode& p) { return p.TabUnits()[1]; })},
      {"PrintMode", 1948, 4, u32([](PrivateDevmode& p) { return p.PrintMode(); })},
      {"StoreToBox", 2404, 2, s16([](PrivateDevmode& p) { return p.StoreToBox(); })},
      {"SkipBlankPages", 2416, 4, u32([](PrivateDevmode& p) { return p.SkipBlankPages(); })},
      {"JobSettingsValue1", 2420, 2, s16([](PrivateDevmode& p) { return p.JobSettingsValue1(); })},
      {"JobSettingsWords[2]", 2432, 4, u32([](PrivateDevmode& p) { return p.JobSettingsWords()[2]; })},
      {"PunchPosition", 2440, 4, s32([](PrivateDevmode& p) { return p.PunchPosition(); })},
      {"OutputFlags", 2504, 4, u32([](PrivateDevmode& p) { return p.OutputFlags(); })},
      {"InterleaveStyle", 2516, 4, u32([](PrivateDevmode& p) { return p.InterleaveStyle(); })},
      {"PrintJobShorts[2]", 2536, 2, s16([](PrivateDevmode& p) { return p.PrintJobShorts()[2]; })},
      {"BookletUnits", 2538, 2, s16([](PrivateDevmode& p) { return p.BookletUnits(); })},
      {"InsertPage[49]", 2638, 2, s16([](PrivateDevmode& p) { return p.InsertPage()[49]; })},
      {"InsertKind[49]", 2689, 1, u8([](PrivateDevmode& p) { return p.InsertKind()[49]; })},
      {"InsertSource[0]", 2690, 2, s16([](PrivateDevmode& p) { return p.InsertSource()[0]; })},
      {"InsertMedia[49]", 2839, 1, u8([](PrivateDevmode& p) { return p.InsertMedia()[49]; })},
      {"PaperSource", 2840, 2, s16([](PrivateDevmode& p) { return p.PaperSource(); })},
      {"MediaType", 2842, 2, s16([](PrivateDevmode& p) { return p.MediaType(); })},
      {"CustomMarginUnits", 3100, 2, s16([](PrivateDevmode& p) { return p.CustomMarginUnits(); })},
      {"PrintJobSelection", 3102, 2, s16([](PrivateDevmode& p) { return p.PrintJobSelection(); })},
      {"Halftone", 3156, 4, u32([](PrivateDevmode& p) { return p.Halftone(); })},
      {"ImageQualityFlags", 3160, 1, u8([](PrivateDevmode& p) { return p.ImageQualityFlags(); })},
      {"StartPage", 3168, 2, s16([](PrivateDevmode& p) { return p.StartPage(); })},
      {"FinishingBytes[0]", 3175, 1, u8([](PrivateDevmode& p) { return p.FinishingBytes()[0]; })},
      {"CustomPaperFlag", 3180, 2, s16([](PrivateDevmode& p) { return p.CustomPaperFlag(); })},
      {"TabSettingB", 3192, 4, u32([](PrivateDevmode& p) { return p.TabSettingB(); })},
      {"CoverMode", 3652, 2, s16([](PrivateDevmode& p) { return p.CoverMode(); })},
      {"Checksum", 3656, 4, u32([](PrivateDevmode& p) { return p.Checksum(); })},
  };
  // Each case gets a new buffer, because the scan looks for nonzero bytes and would also find what
  // an earlier case wrote.
  for (const auto& c : cases) {
    DevmodeBuffer b;
    PrivateDevmode pd = b.Private();
    c.write(pd);
    const BYTE* priv = b.PrivateBytes();
    // If nothing was written, first stays at the size of the private part and last at 0, so the
    // case fails instead of passing by chance.
    std::size_t first = kPrivateDevmodeSize, last = 0;
    // The scan covers the whole private part, so a write that strays far from its field shows too.
    // Rotate180 must give first 164 and last 165, and 165 + 1 equals 164 + 2.
    for (std::size_t i = 0; i < kPrivateDevmodeSize; ++i)
      if (priv[i]) first = std::min(first, i), last = i;
    EXPECT_EQ(first, c.offset) << c.name;
    EXPECT_EQ(last + 1, c.offset + static_cast<std::size_t>(c.width)) << c.name;
  }
}

TEST(DevmodeFormat, DoublesTextsAndAreas) {
  DevmodeBuffer b;
  PrivateDevmode pd = b.Private();
  pd.BookletOuterMargin() = 1.5;
  // The double is compared by its bit pattern. memcpy moves the bits into an integer without
  // breaking the aliasing rules, and ReadLE then reads the same eight bytes from the buffer.
  std::uint64_t bits;
  double v = 1.5;
  std::memcpy(&bits, &v, 8);
  EXPECT_EQ(ReadLE(b.PrivateBytes() + 2452, 8), bits);
  pd.TabExtension()[1] = 2.0;
  v = 2.0;
  std::memcpy(&bits, &v, 8);
  EXPECT_EQ(ReadLE(b.PrivateBytes() + 2484, 8), bits);

  // Texts are cut to their field and always end with a zero.
  pd.BoxNumber().Set(u"123456789");
  // The field is six 16-bit units from 2304 to 2315: five characters and the closing zero at 2314.
  // Nine characters went in, so four are dropped, and the next field at 2316 must stay zero.
  EXPECT_EQ(pd.BoxNumber().Get(), u"12345");
  EXPECT_EQ(b.PrivateBytes()[2304], '1');
  EXPECT_EQ(b.PrivateBytes()[2314], 0);
  EXPECT_EQ(b.PrivateBytes()[2316], 0);  // BoxPassword untouched
  // The second argument limits the characters without counting the zero: 40 go in and 31 stay,
  // which with the zero take 64 bytes.
  pd.DriverName().Set(std::u16string(40, u'D'), 31);
  EXPECT_EQ(pd.DriverName().Get().size(), 31u);
  EXPECT_EQ(b.PrivateBytes()[1820], 'D');
  pd.BoxName().Set("Box");
  // Four bytes are compared so that the closing zero counts too. This text has one byte per
  // character, unlike the 16-bit texts around it.
  EXPECT_EQ(std::memcmp(b.PrivateBytes() + 2336, "Box", 4), 0);
  pd.WatermarkFile().Set(u"C:\\w.bmp");
  EXPECT_EQ(b.PrivateBytes()[208], 'C');
  pd.OverlayFile().Set(u"#");
  EXPECT_EQ(b.PrivateBytes()[2844], '#');
  // Addresses are compared, not contents: the areas must be views into the buffer, since a copy
  // would lose what is written through it. DriverBlock starts at 1820, where DriverName also
  // starts.
  EXPECT_EQ(pd.JobHeaderArea().data(), b.PrivateBytes() + 604);
  EXPECT_EQ(pd.JobTrailerArea().data(), b.PrivateBytes() + 1244);
  EXPECT_EQ(pd.JobMedia().data(), b.PrivateBytes() + 1504);
  EXPECT_EQ(pd.InterleaveMedia().data(), b.PrivateBytes() + 1552);
  EXPECT_EQ(pd.ControlSnapshot().data(), b.PrivateBytes() + 3324);
  EXPECT_EQ(pd.DriverBlock().data(), b.PrivateBytes() + 1820);
  // This pins the public layout: a 32-unit name of 64 bytes, then three 16-bit words, puts
  // dmDriverExtra at 70. It holds only while a WCHAR is two bytes and the public part opens the
  // buffer.
  EXPECT_EQ(reinterpret_cast<BYTE*>(&b.Public()->dmDriverExtra), b.bytes.data() + 70);
}

class DevmodeAnsiText : public drvtest::DriverTest {};

// An ANSI text counts bytes and is cut at a character's boundary of the ANSI code page, so the
// field never ends with a lead byte whose trail byte was cut off.
TEST_F(DevmodeAnsiText, CutAtACharactersBoundary) {
  // Code page 932 has characters of one and of two bytes, which is what makes a cut in the middle
  // of one possible. It must be set before the first ToAnsi, which converts by it.
  plat::SetMachineSetting("ACP", u"932");
  DevmodeBuffer b;
  PrivateDevmode pd = b.Private();
  // 67 is the most text bytes the field takes. The zero then sits at kBoxName + 67, the last byte
  // before StoreToBox at 2404.
  for (const drvtest::FieldCutCase& k : drvtest::FieldCutCases(67)) {
    SCOPED_TRACE(k.what);
    pd.BoxName().Set(plat::ToAnsi(k.text));
    EXPECT_EQ(plat::ToAnsi(k.kept), pd.BoxName().Get());
    EXPECT_EQ(0, b.PrivateBytes()[PrivateDevmode::kBoxName + 67]);
  }
  // The text is 1 + 2 = 3 bytes. A plain cut at 2 would leave the lead byte alone, so the whole
  // second character goes and one byte remains.
  pd.BoxName().Set(plat::ToAnsi(u"a\u3042"), 2);  // a shorter limit, in bytes too
  EXPECT_EQ("a", pd.BoxName().Get());
}

// ---- checksum and the private check

TEST(DevmodeChecksum, SumOfZerosAndSignature) {
  // With all else zero, only the signature's four bytes count, and they add up to 405. The sum
  // also runs over the checksum field: once 405 (0x0195) is stored there, its bytes add 149 + 1
  // and a new sum gives 555. Whoever checks a stored sum must therefore leave that field out.
  DevmodeBuffer b;
  b.Private().Signature() = kPrivateDevmodeSignature;
  EXPECT_EQ(ComputePrivateChecksum(b.PrivateBytes()), 405u);
  UpdatePrivateChecksum(b.PrivateBytes());
  EXPECT_EQ(b.Private().Checksum(), 405u);
  // Computing again with the stored sum in place is what the check must not do.
  EXPECT_EQ(ComputePrivateChecksum(b.PrivateBytes()), 405u + 405u % 256 + 405u / 256);
}

// The stored sum must match the content. It is a plain sum of bytes, so it notices a changed total
// but not bytes that trade places: in the last case byte 101 goes from 1 to 0 and byte 100 from 0
// to 1, and the part still passes.
TEST(DevmodeChecksum, PrivateCheckTable) {
  struct Case {
    const char* name;
    std::function<void(PrivateDevmode&)> change;  // applied after the checksum was stored
    int valid;
  };
  const Case cases[] = {
      {"as written", [](PrivateDevmode&) {}, 1},
      {"signature 0xCACA0002", [](PrivateDevmode& p) { p.Signature() = 0xCACA0002u; }, 0},
      {"one byte changed", [](PrivateDevmode& p) { p.bytes()[3000] ^= 1; }, 0},
      {"last byte changed", [](PrivateDevmode& p) { p.bytes()[kPrivateDevmodeSize - 1] = 7; }, 0},
      {"checksum off by one", [](PrivateDevmode& p) { p.Checksum() = p.Checksum() + 1; }, 0},
      {"two changes that cancel", [](PrivateDevmode& p) { p.bytes()[100] = 1, p.bytes()[101] = 0; }, 1},
  };
  for (const auto& c : cases) {
    DevmodeBuffer b;
    PrivateDevmode pd = b.Private();
    pd.Signature() = kPrivateDevmodeSignature;
    pd.JobFlags() = kDefaultJobFlags;
    // This byte is set before the checksum is stored, so that the cancelling case has a 1 it can
    // move to byte 100.
    pd.bytes()[101] = 1;
    UpdatePrivateChecksum(b.PrivateBytes());
    c.change(pd);
    // Read after the change, so the case with the wrong checksum expects that wrong value to
    // survive. The check may not leave the field cleared or corrected, whether it passes or fails.
    std::uint32_t before = pd.Checksum();
    EXPECT_EQ(ValidatePrivateDevmode(nullptr, b.PrivateBytes()), c.valid) << c.name;
    EXPECT_EQ(pd.Checksum(), before) << c.name << ": the field keeps its value";
  }
  // A missing private part counts as invalid and must not be read.
  EXPECT_EQ(ValidatePrivateDevmode(nullptr, nullptr), 0);
}

// ---- the public check and repair

class PublicDevmode : public drvtest::ModelTest {
 protected:
  // A good public part of this driver.
  static DevmodeBuffer Good() {
    // Copies, source, orientation and paper differ from the defaults 1, 7, 1 and 9, so a test can
    // tell a value that was kept from one that was replaced. Change them and the "in range stays"
    // case may prove nothing.
    DevmodeBuffer b;
    DEVMODEW* dm = b.Public();
    // Six bytes are the two characters and their zero, at two bytes each.
    std::memcpy(dm->dmDeviceName, u"P1", 6);
    dm->dmSpecVersion = 0x0401;
    dm->dmDriverVersion = 0x0A2E;
    dm->dmSize = 220;
    dm->dmDriverExtra = 3868;
    dm->dmFields = DM_COPIES | DM_COLLATE | DM_DEFAULTSOURCE | DM_ORIENTATION | DM_PAPERSIZE;
    dm->dmCopies = 2;
    dm->dmCollate = 1;
    dm->dmDefaultSource = 260;
    dm->dmOrientation = 2;
    dm->dmPaperSize = 1;
    dm->dmColor = 1;
    dm->dmScale = 100;
    dm->dmPrintQuality = 600;
    return b;
  }
};

// The result and the repairs are separate: the call may change the structure and still return 0. A
// value whose dmFields bit is missing gets a default, while one whose bit is set is left alone,
// even copies 0.
TEST_F(PublicDevmode, ValidateTable) {
  CMediator& m = Mediator();
  struct Case {
    const char* name;
    std::function<void(DEVMODEW*)> change;
    int valid;
    std::function<void(const DEVMODEW*)> check;
  };
  // For cases where only the result matters.
  auto none = [](const DEVMODEW*) {};
  // The versions lie at and just beyond the edges of what is accepted: 0x0A28 and 0x0A31 pass,
  // 0x0A27 and 0x0A32 fail, and another high byte fails as well.
  const Case cases[] = {
      {"good", [](DEVMODEW*) {}, 1, none},
      {"driver version 0x0A28", [](DEVMODEW* d) { d->dmDriverVersion = 0x0A28; }, 1, none},
      {"driver version 0x0A31", [](DEVMODEW* d) { d->dmDriverVersion = 0x0A31; }, 1, none},
      {"driver version 0x0A32", [](DEVMODEW* d) { d->dmDriverVersion = 0x0A32; }, 0, none},
      {"driver version 0x0A27", [](DEVMODEW* d) { d->dmDriverVersion = 0x0A27; }, 0, none},
      {"driver version 0x0B2E", [](DEVMODEW* d) { d->dmDriverVersion = 0x0B2E; }, 0, none},
      {"spec version 0x0400", [](DEVMODEW* d) { d->dmSpecVersion = 0x0400; }, 0, none},
      {"empty device name", [](DEVMODEW* d) { d->dmDeviceName[0] = 0; }, 0, none},
      {"size 4088 without extra", [](DEVMODEW* d) { d->dmSize = 4088, d->dmDriverExtra = 0; }, 1,
       [](const DEVMODEW* d) {
         // 4088 is 220 + 3868, the public and private parts counted as one size. It is accepted
         // only with no extra size beside it, and is then split into the two usual numbers.
         EXPECT_EQ(d->dmSize, 220);
         EXPECT_EQ(d->dmDriverExtra, 3868);
       }},
      {"size 4088 with extra", [](DEVMODEW* d) { d->dmSize = 4088; }, 0, none},
      {"size 156", [](DEVMODEW* d) { d->dmSize = 156; }, 0, none},
      {"extra 100", [](DEVMODEW* d) { d->dmDriverExtra = 100; }, 0, none},
      {"no fields", [](DEVMODEW* d) { d->dmFields = 0; }, 0, none},
      {"copies 0 without its bit", [](DEVMODEW* d) { d->dmFields &= ~DM_COPIES, d->dmCopies = 0; }, 1,
       [](const DEVMODEW* d) {
         // The bit is set along with the value, so later readers take the default as a valid
         // setting.
         EXPECT_EQ(d->dmCopies, 1);
         EXPECT_TRUE(d->dmFields & DM_COPIES);
       }},
      {"copies 0 with its bit", [](DEVMODEW* d) { d->dmCopies = 0; }, 1,
       [](const DEVMODEW* d) { EXPECT_EQ(d->dmCopies, 0); }},
      {"collate 5 without its bit", [](DEVMODEW* d) { d->dmFields &= ~DM_COLLATE, d->dmCollate = 5; }, 1,
       [](const DEVMODEW* d) { EXPECT_EQ(d->dmCollate, 0); }},
      {"source 0 without its bit", [](DEVMODEW* d) { d->dmFields &= ~DM_DEFAULTSOURCE, d->dmDefaultSource = 0; }, 1,
       [](const DEVMODEW* d) { EXPECT_EQ(d->dmDefaultSource, 7); }},
      {"orientation 7 without its bit", [](DEVMODEW* d) { d->dmFields &= ~DM_ORIENTATION, d->dmOrientation = 7; }, 1,
       [](const DEVMODEW* d) { EXPECT_EQ(d->dmOrientation, 1); }},
      {"paper 0 without its bit", [](DEVMODEW* d) { d->dmFields &= ~DM_PAPERSIZE, d->dmPaperSize = 0; }, 1,
       [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmPaperSize, 9);
         EXPECT_TRUE(d->dmFields & DM_PAPERSIZE);
       }},
      {"bad version still repairs",
       [](DEVMODEW* d) { d->dmDriverVersion = 0, d->dmFields &= ~DM_COPIES, d->dmCopies = -3; }, 0,
       [](const DEVMODEW* d) { EXPECT_EQ(d->dmCopies, 1); }},
  };
  // Good() builds a new structure for each case, because the call under test writes repairs into
  // it.
  for (const auto& c : cases) {
    DevmodeBuffer b = Good();
    c.change(b.Public());
    EXPECT_EQ(ValidatePublicDevmode(b.Public(), &m), c.valid) << c.name;
    c.check(b.Public());
  }
}

// The defaults come from the mediator. Without it the check gives up at the source, the first
// repair here that needs them, and returns 0. Orientation comes later in the order, so it keeps 9
// where it would otherwise become 1.
TEST_F(PublicDevmode, SourceRepairNeedsTheDefaults) {
  DevmodeBuffer b = Good();
  b.Public()->dmFields &= ~DM_DEFAULTSOURCE;
  b.Public()->dmDefaultSource = 0;
  b.Public()->dmFields &= ~DM_ORIENTATION;
  b.Public()->dmOrientation = 9;
  EXPECT_EQ(ValidatePublicDevmode(b.Public(), nullptr), 0);
  EXPECT_EQ(b.Public()->dmOrientation, 9) << "the check ends at the source";
}

// Unlike the validation, the repair judges the values themselves: copies 1000 become 1 although
// their bit is set. It returns 1 whether or not it had to change anything.
TEST_F(PublicDevmode, RepairTable) {
  CMediator& m = Mediator();
  struct Case {
    const char* name;
    std::function<void(DEVMODEW*)> change;
    std::function<void(const DEVMODEW*)> check;
  };
  const Case cases[] = {
      {"in range stays", [](DEVMODEW*) {},
       [](const DEVMODEW* d) {
         // The values stay but dmFields does not: the source bit that Good() set is gone and the
         // scale bit is added. The word is rebuilt, not merely checked.
         EXPECT_EQ(d->dmCopies, 2);
         EXPECT_EQ(d->dmDefaultSource, 260);
         EXPECT_EQ(d->dmOrientation, 2);
         EXPECT_EQ(d->dmPaperSize, 1);
         EXPECT_EQ(d->dmFields, DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_SCALE | DM_COLLATE);
       }},
      {"out of range take the defaults",
       [](DEVMODEW* d) {
         // Several of these lie one step outside what "edges kept" accepts: colour 3 against 2,
         // copies 1000 against 999, source and scale -2 against -1.
         d->dmCollate = 2, d->dmColor = 3, d->dmCopies = 1000, d->dmDefaultSource = -2, d->dmOrientation = 0;
         d->dmScale = -2, d->dmPrintQuality = 0;
       },
       [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmCollate, 1);
         EXPECT_EQ(d->dmColor, 1);
         EXPECT_EQ(d->dmCopies, 1);
         EXPECT_EQ(d->dmDefaultSource, 7);
         EXPECT_EQ(d->dmOrientation, 1);
         EXPECT_EQ(d->dmScale, 100);
         EXPECT_EQ(d->dmPrintQuality, 600);
       }},
      {"edges kept",
       [](DEVMODEW* d) {
         // -1 is a legal value for collate, source and scale here, so a repair that rejected all
         // negative numbers would break this case.
         d->dmCollate = -1, d->dmColor = 2, d->dmCopies = 999, d->dmDefaultSource = -1, d->dmScale = -1;
       },
       [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmCollate, -1);
         EXPECT_EQ(d->dmColor, 2);
         EXPECT_EQ(d->dmCopies, 999);
         EXPECT_EQ(d->dmDefaultSource, -1);
         EXPECT_EQ(d->dmScale, -1);
       }},
      {"device name gets its last zero", [](DEVMODEW* d) { std::fill(d->dmDeviceName, d->dmDeviceName + 32, u'N'); },
       [](const DEVMODEW* d) {
         // Only the last of the 32 units is overwritten. The name is cut by one character and the
         // rest of it stays.
         EXPECT_EQ(d->dmDeviceName[31], 0);
         EXPECT_EQ(d->dmDeviceName[30], u'N');
       }},
      {"sizes from the defaults", [](DEVMODEW* d) { d->dmSize = 4088, d->dmDriverExtra = 0; },
       [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmSize, 220);
         EXPECT_EQ(d->dmDriverExtra, 3868);
       }},
      {"scale keeps only the defaults' scale bit", [](DEVMODEW* d) { d->dmFields = DM_SCALE | DM_COPIES; },
       [](const DEVMODEW* d) { EXPECT_EQ(d->dmFields, DM_SCALE); }},
      {"paper 200", [](DEVMODEW* d) { d->dmPaperSize = 200; },
       [](const DEVMODEW* d) {
         // A paper number that is refused takes its sizes along: both become those of the default
         // paper 9, given as 2105 by 2977 and not the nominal 2100 by 2970 tenths of a millimetre.
         EXPECT_EQ(d->dmPaperSize, 9);
         EXPECT_EQ(d->dmPaperWidth, 2105);
         EXPECT_EQ(d->dmPaperLength, 2977);
       }},
      {"paper 256", [](DEVMODEW* d) { d->dmPaperSize = 256; }, [](const DEVMODEW* d) { EXPECT_EQ(d->dmPaperSize, 9); }},
      {"paper 118 kept", [](DEVMODEW* d) { d->dmPaperSize = 118, d->dmPaperWidth = 5, d->dmPaperLength = 6; },
       [](const DEVMODEW* d) {
         // Positive sizes are kept as they are, even 5 by 6, and are not compared with the paper's
         // real measure.
         EXPECT_EQ(d->dmPaperSize, 118);
         EXPECT_EQ(d->dmPaperWidth, 5);
       }},
      {"paper -1", [](DEVMODEW* d) { d->dmPaperSize = -1; }, [](const DEVMODEW* d) { EXPECT_EQ(d->dmPaperSize, 9); }},
      {"paper 9 with negative sizes",
       [](DEVMODEW* d) { d->dmPaperSize = 9, d->dmPaperWidth = -1, d->dmPaperLength = -1; },
       [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmPaperSize, 9);
         EXPECT_EQ(d->dmPaperWidth, 2105);
         EXPECT_EQ(d->dmPaperLength, 2977);
       }},
      {"paper 4 measured as 3", [](DEVMODEW* d) { d->dmPaperSize = 4, d->dmPaperWidth = 10, d->dmPaperLength = -5; },
       [](const DEVMODEW* d) {
         // Width and length are repaired one by one: 10 is positive and stays, -5 is replaced.
         // 4318 is the 17 inch length of paper 3 (17 x 254), where paper 4, the same sheet turned,
         // would give 2794.
         EXPECT_EQ(d->dmPaperWidth, 10);
         EXPECT_EQ(d->dmPaperLength, 4318);
       }},
      {"unknown paper measured as the default", [](DEVMODEW* d) { d->dmPaperSize = 70, d->dmPaperWidth = -1; },
       [](const DEVMODEW* d) {
         // Here the number is in range but has no measure of its own. The number stays 70, and
         // only the negative width is filled in from the default paper.
         EXPECT_EQ(d->dmPaperSize, 70);
         EXPECT_EQ(d->dmPaperWidth, 2105);
       }},
  };
  for (const auto& c : cases) {
    DevmodeBuffer b = Good();
    c.change(b.Public());
    EXPECT_EQ(RepairPublicDevmode(b.Public(), &m), 1) << c.name;
    SCOPED_TRACE(c.name);
    c.check(b.Public());
  }
  DevmodeBuffer b = Good();
  // Both the structure and the mediator are required. If either is null the repair returns 0.
  EXPECT_EQ(RepairPublicDevmode(nullptr, &m), 0);
  EXPECT_EQ(RepairPublicDevmode(b.Public(), nullptr), 0);
}

// ---- another driver's device mode

TEST_F(PublicDevmode, ForeignAndOwnDevmodes) {
  // Called for its effect alone: the result is dropped, and the checks below are given printer_
  // instead.
  Mediator();
  // Another driver's: the kit settings it wrote are reset.
  DevmodeBuffer b = Good();
  PrivateDevmode pd = b.Private();
  pd.DriverName().Set(u"Other Driver");
  // All ones let the expected 0xF7FFFFF4 show exactly which flags the reset clears: 0x08000000 and
  // the low bits 0x0000000B. Bit 2 stays set.
  pd.JobFlags() = 0xFFFFFFFFu;
  pd.ColourModel() = 1;
  pd.ModelSetting() = 1;
  pd.KitOptionWord() = 5;
  pd.PatternBase() = 7;
  CheckDevmodeDriverName(printer_, b.Public(), b.PrivateBytes());
  // The mask joins the dmFields bits for colour, ICM method, ICM intent and media type. All four
  // must be set, and ICM method 1 means that the system does no colour matching.
  EXPECT_EQ(b.Public()->dmFields & 0x03800800u, 0x03800800u);
  EXPECT_EQ(b.Public()->dmICMMethod, 1u);
  EXPECT_EQ(pd.JobFlags(), 0xF7FFFFF4u);
  EXPECT_EQ(pd.ColourModel(), 0u);
  EXPECT_EQ(pd.ModelSetting(), 3);
  // The test never wrote the two presets, so -100 shows that the reset stores real starting values
  // and does not just clear. PatternBase going to 48 shows the same.
  EXPECT_EQ(pd.KitPresetA(), -100);
  EXPECT_EQ(pd.KitPresetB(), -100);
  EXPECT_EQ(pd.KitOptionWord(), 0);
  EXPECT_EQ(pd.PatternBase(), 48u);

  // This driver's, monochrome: no colour balance.
  DevmodeBuffer own = Good();
  PrivateDevmode po = own.Private();
  po.DriverName().Set(u"Test Driver");
  po.ColourBalance()[0] = 3;
  po.ColourBalance()[11] = 4;
  po.JobFlags() = 0xFFFFFFFFu;
  CheckDevmodeDriverName(printer_, own.Public(), own.PrivateBytes());
  // With the driver's own name only the colour balance is cleared here, from its first entry to
  // its last. The job flags and the ICM method keep what they had, unlike in the foreign case
  // above.
  EXPECT_EQ(po.ColourBalance()[0], 0);
  EXPECT_EQ(po.ColourBalance()[11], 0);
  EXPECT_EQ(po.JobFlags(), 0xFFFFFFFFu);
  EXPECT_EQ(own.Public()->dmICMMethod, 0u);

  // This driver's, printing in colour.
  DevmodeBuffer colour = Good();
  colour.Private().DriverName().Set(u"Test Driver");
  // Colour is set in the private part here and in the public dmColor below. The balance then
  // survives, and the ICM method and field bits are set as for a foreign device mode, though the
  // name matches.
  colour.Private().ColourMode() = 2;
  colour.Private().ColourBalance()[0] = 3;
  colour.Public()->dmColor = 2;
  CheckDevmodeDriverName(printer_, colour.Public(), colour.PrivateBytes());
  EXPECT_EQ(colour.Private().ColourBalance()[0], 3);
  EXPECT_EQ(colour.Public()->dmColor, 2);
  EXPECT_EQ(colour.Public()->dmICMMethod, 1u);
  EXPECT_EQ(colour.Public()->dmFields & 0x03800800u, 0x03800800u);
}

// ---- helpers

TEST(DevmodeHelpers, PjlAreaPrefix) {
  BYTE area[64];
  // The filler is neither zero nor a character of the expected text, so a missing zero or a write
  // beyond it can be seen.
  std::memset(area, 0x7E, sizeof area);
  WritePjlAreaPrefix(area);
  const char expected[] = "@PJL JOB NAME=\"!JOBNAME\"\r\n@PJL SET GUISTARTJOB=1\r\n";
  // The two lines are 26 and 24 characters long with their line ends, 50 together. Comparing 51
  // bytes takes in the zero at index 50.
  EXPECT_EQ(std::memcmp(area, expected, 51), 0);
  EXPECT_EQ(area[50], 0);
  EXPECT_EQ(area[51], 0x7E) << "nothing written past the zero";
}

TEST(DevmodeHelpers, CoverPapersSavedAndRestored) {
  DevmodeBuffer b;
  PrivateDevmode pd = b.Private();
  // Front cover from the bypass tray, back cover from drawer 1 (kept), interleave duplicated.
  pd.FrontCoverKind() = 1, pd.FrontCoverSource() = 259, pd.FrontCoverPaper() = 9, pd.FrontCoverLength() = 2970,
  pd.FrontCoverWidth() = 2100;
  pd.BackCoverKind() = 1, pd.BackCoverSource() = 256, pd.BackCoverPaper() = 1, pd.BackCoverLength() = 2794,
  pd.BackCoverWidth() = 2159;
  pd.InterleaveKind() = 2, pd.InterleaveSource() = 257, pd.InterleavePaper() = 5, pd.InterleaveLength() = 3556,
  pd.InterleaveWidth() = 2159;
  // Three slots of paper, length and width: front, back, interleave. A sheet that is not saved
  // must leave zeros in its slot, as the back cover does below.
  BYTE save[kCoverSaveSize] = {};
  SaveCoverPapers(b.PrivateBytes(), save);
  const std::int16_t expected_save[9] = {9, 2970, 2100, 0, 0, 0, 5, 3556, 2159};
  EXPECT_EQ(std::memcmp(save, expected_save, sizeof save), 0);
  // Saving also empties the live fields: the paper becomes -1 and the sizes 0. The back cover was
  // not saved and keeps its paper 1.
  EXPECT_EQ(pd.FrontCoverPaper(), -1);
  EXPECT_EQ(pd.FrontCoverLength(), 0);
  EXPECT_EQ(pd.FrontCoverWidth(), 0);
  EXPECT_EQ(pd.BackCoverPaper(), 1);
  EXPECT_EQ(pd.InterleavePaper(), -1);

  // Restore looks at the private part as it is now: the front cover was turned off.
  pd.FrontCoverKind() = 0;
  // The slot for the front cover still holds 9, but its kind is now 0, so it is not put back. The
  // back cover's slot holds only zeros, and copying it would destroy paper 1. The two calls must
  // use the same save block.
  RestoreCoverPapers(b.PrivateBytes(), save);
  EXPECT_EQ(pd.FrontCoverPaper(), -1);
  EXPECT_EQ(pd.BackCoverPaper(), 1);
  EXPECT_EQ(pd.InterleavePaper(), 5);
  EXPECT_EQ(pd.InterleaveLength(), 3556);
  EXPECT_EQ(pd.InterleaveWidth(), 2159);
}

TEST(DevmodeHelpers, CopyDeviceNameTable) {
  struct Case {
    const char16_t* in;
    std::u16string out;
  };
  // The name starts after the last backslash and ends at the first comma, so server and suffix
  // both drop out. The long case has 36 characters, of which 32 stay. They fill the field, leaving
  // no room for a zero, so readers must go by its length.
  const Case cases[] = {
      {u"P1", u"P1"},
      {u"\\\\SERVER\\Office Printer", u"Office Printer"},
      {u"\\\\SERVER\\Office Printer,Local", u"Office Printer"},
      {u"Office,Local,x", u"Office"},
      {u"a\\b\\c", u"c"},
      {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    // One unit more than the field serves as a guard. The filler also proves that the unused rest
    // is really written with zeros and was not zero already.
    WCHAR name[CCHDEVICENAME + 1];
    std::fill(name, name + CCHDEVICENAME + 1, u'#');
    CopyDeviceName(name, c.in);
    EXPECT_EQ(std::u16string(name, c.out.size()), c.out);
    for (std::size_t i = c.out.size(); i < CCHDEVICENAME; ++i) EXPECT_EQ(name[i], 0) << i;
    EXPECT_EQ(name[CCHDEVICENAME], u'#') << "never past the field";
  }
}

// The size is that of the whole buffer, zero included. "18050,-42" has 9 characters, so 123 would
// need 9 + 3 + 1 = 13 of 12 bytes and is left out whole, never cut to fewer digits. 12 needs
// exactly 12 bytes and fits.
TEST(DevmodeHelpers, AppendDecimal) {
  char text[12] = "18050,";
  AppendDecimal(text, sizeof text, -42);
  EXPECT_STREQ(text, "18050,-42");
  AppendDecimal(text, sizeof text, 123);  // would need 13 bytes
  EXPECT_STREQ(text, "18050,-42");
  AppendDecimal(text, sizeof text, 12);
  EXPECT_STREQ(text, "18050,-4212");
  // A null text must be accepted and do nothing. The test passes if the call returns.
  AppendDecimal(nullptr, 10, 1);
}

}  // namespace
