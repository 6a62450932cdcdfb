// The renderer exchange: the request's bytes against golden bytes written at literal offsets,
// the ANSI fields cut to whole characters, the colour pass's tint, and each answer of the
// renderer stand-in ("WM.EXE" among the printer's files) through RunWatermarkRenderer.
#include <cstring>

#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"
#include "watermark_fixture.h"

namespace {

using namespace wmtest;

constexpr std::size_t kRequest = 732;

// A transparent red "DRAFT" at -45 degrees, 50 per cent, bold, render option 7.
void FillDraft(WatermarkData r) {
  std::memset(r.bytes(), 0, WatermarkData::kSize);
  r.SetCaption(u"DRAFT");
  r.SetFace(u"Arial");
  r.Set<int16_t>(WatermarkData::kPtSize, 72);
  r.Set<int32_t>(WatermarkData::kOutline, 2);
  r.Set<int16_t>(WatermarkData::kAngle, -450);
  r.Set<uint32_t>(WatermarkData::kColor, 0x0000FF);
  r.Set<uint32_t>(WatermarkData::kTransparency, 0x808080);
  r.Set<uint32_t>(WatermarkData::kBold, 1);
  r.Set<uint32_t>(WatermarkData::kRenderOption, 7);
  r.Set<int16_t>(WatermarkData::kResolution, 300);
}

// A path ending in "\\" and eight upper-case hexadecimal digits and `extension`.
bool IsGeneratedName(const std::u16string& path, std::u16string_view extension) {
  const std::size_t n = 9 + extension.size();
  if (path.size() < n || path[path.size() - n] != u'\\' || path.substr(path.size() - extension.size()) != extension)
    return false;
  for (std::size_t i = path.size() - n + 1; i < path.size() - extension.size(); ++i)
    if (!((path[i] >= u'0' && path[i] <= u'9') || (path[i] >= u'A' && path[i] <= u'F'))) return false;
  return true;
}

std::vector<BYTE> Bytes(const WatermarkRenderRequest& q) { return std::vector<BYTE>(q.bytes.begin(), q.bytes.end()); }

// Pass 1 of the draft record, by hand from the exchange table.
Golden FirstPass(const std::string& output, int dpi, int charset = 0) {
  Golden g(kRequest);
  g.ansi(0, "P1").ansi(256, output).ansi(512, "DRAFT").ansi(640, "Arial").u32(672, static_cast<uint32_t>(charset));
  g.u32(684, 0).u32(688, 72).u32(692, 3150).u32(696, 0x808080).u32(700, 1).u32(704, 0).u32(708, dpi);
  g.u32(720, 1).u32(728, 7);
  return g;
}

TEST(RenderRequest, GoldenBytesAndAngles) {
  std::vector<BYTE> bytes(WatermarkData::kSize);
  WatermarkData r(bytes.data());
  FillDraft(r);
  r.SetText(WatermarkData::kFile, WatermarkData::kPathChars, u"C:\\W\\0000ABCD.WM", 259);
  EXPECT_EQ("", FirstDifference(FirstPass("C:\\W\\0000ABCD.WM", 300).b, Bytes(BuildRenderRequest(u"P1", r, 0))));
  struct Case {
    int16_t angle;
    int32_t outline;
    uint32_t sent_angle, sent_outline;
  };
  const Case cases[] = {{-450, 1, 3150, 1}, {0, 0, 0, 0}, {900, 2, 900, 0}, {-900, 1, 2700, 1}, {-1, 3, 3599, 0}};
  for (const Case& k : cases) {
    r.Set<int16_t>(WatermarkData::kAngle, k.angle);
    r.Set<int32_t>(WatermarkData::kOutline, k.outline);
    const WatermarkRenderRequest q = BuildRenderRequest(u"P1", r, 0);
    EXPECT_EQ(k.sent_angle, q.Get<uint32_t>(692)) << k.angle;
    EXPECT_EQ(k.sent_outline, q.Get<uint32_t>(684)) << k.outline;
  }
}

// Texts longer than their field stop at the last whole character before the NUL, also for
// double-byte characters of the ANSI code page; nothing is written past the field.
class AnsiFields : public mfptest::TestRoot {};

TEST_F(AnsiFields, CutToWholeCharacters) {
  struct Case {
    const char16_t* acp;
    std::u16string text;
    std::size_t field, bytes, chars;
  };
  const Case cases[] = {
      {u"1252", std::u16string(200, u'x'), 128, 127, 127},
      {u"932", std::u16string(64, u'\u3042'), 128, 126, 63},  // two bytes each
      {u"932", u"a" + std::u16string(20, u'\u3042'), 32, 31, 16},
      {u"1252", u"abc", 32, 3, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    plat::SetMachineSetting("ACP", k.acp);
    WatermarkRenderRequest q;
    std::memset(q.bytes.data(), 0x55, q.bytes.size());
    q.SetAnsi(512, k.field, k.text);
    EXPECT_EQ(k.bytes, strnlen(reinterpret_cast<const char*>(q.bytes.data() + 512), k.field));
    for (std::size_t i = k.bytes; i < k.field; ++i) ASSERT_EQ(0, q.bytes[512 + i]) << i;
    EXPECT_EQ(0x55, q.bytes[512 + k.field]) << "nothing past the field";
    EXPECT_EQ(k.text.substr(0, k.chars), q.Ansi(512, k.field));
  }
}

TEST(RenderRequest, ColourPassTint) {
  struct Case {
    COLORREF color, transparency, tinted;
  };
  const Case cases[] = {
      {0x0000FF, 0x808080, 0x7F7FFF},  // red at 50 %: (255, 127, 127)
      {0x000000, 0x000000, 0x000000},  // solid black
      {0x1891FF, 0x000000, 0x1891FF},  // no transparency: the colour itself
      {0x000000, 0xFFFFFF, 0xFFFFFF},  // 100 %: white
  };
  for (const Case& k : cases) EXPECT_EQ(k.tinted, TintedWatermarkColor(k.color, k.transparency)) << k.color;
}

// ---- through the stand-in renderer

class RendererTest : public WatermarkTest {
 protected:
  void TearDown() override {
    if (context_) FreeUIContext(context_);
    SetRendererWaitForTesting(0);
    WatermarkTest::TearDown();
  }
  UIContext* Context(const PrinterPieces& p = {}) {
    CMediator& m = Mediator(WatermarkPrinter(p));
    GetCurrentOrDefaultDevmode(printer_, mode_.Public(), mode_.PrivateBytes(), &m);
    context_ = CreateUIContext(printer_, printer_, mode_.Public(), mode_.PrivateBytes(), &m);
    EXPECT_NE(nullptr, context_);
    if (!context_) return nullptr;
    std::memcpy(context_->PrinterName, u"P1", 6);  // as the sheet names it
    // A display font list of two faces with known character sets.
    auto fonts = std::make_unique<FontList>();
    fonts->total = fonts->count = 2;
    fonts->names = std::make_unique<WCHAR[]>(2 * kFontListNameChars);
    std::memset(fonts->names.get(), 0, 2 * kFontListNameChars * sizeof(WCHAR));
    std::memcpy(fonts->names.get(), u"Arial", 10);
    std::memcpy(fonts->names.get() + kFontListNameChars, u"Stand-in Sans", 26);
    fonts->kinds = std::make_unique<int32_t[]>(2);
    fonts->charsets = std::make_unique<int16_t[]>(2);
    fonts->charsets[0] = 0;
    fonts->charsets[1] = 2;
    context_->DisplayFonts = std::move(fonts);
    return context_;
  }
  // The work folder holds only the list files and the rendered files the record names.
  std::vector<std::string> StrayFiles(WatermarkData r) {
    std::vector<std::string> stray;
    for (const std::string& f : WorkFiles()) {
      const std::u16string path = WorkFolder() + u"\\" + plat::FromUtf8(f);
      if (f != "BrkPS.wmf" && path != r.File() && path != r.ColorFile()) stray.push_back(f);
    }
    return stray;
  }
  DevmodeBuffer mode_;
  UIContext* context_ = nullptr;
};

// Every answer of the renderer: the result, what the record keeps, how many passes ran; the
// request file is gone afterwards and only named files remain.
TEST_F(RendererTest, EachAnswer) {
  UIContext* c = Context();
  ASSERT_NE(nullptr, c);
  struct Case {
    std::string mode;
    int result;
    bool rendered;
    int32_t width, height;
    std::u16string face;
    BYTE charset;
    std::size_t passes;
  };
  const Case cases[] = {
      {"success 7", 7, true, 400, 200, u"Arial", 0, 2},
      {"face", 0, true, 400, 200, u"Stand-in Sans", 2, 2},
      {"zero", 0, true, 0, 0, u"Arial", 0, 2},
      {"huge", 0, true, 4464, 200, u"Arial", 0, 2},  // 70,000 dots: the low 16 bits
      {"fail", 0, false, 0, 0, u"Arial", 0, 1},
      {"hang", 0, false, 0, 0, u"Arial", 0, 1},
  };
  std::vector<BYTE> bytes(WatermarkData::kSize);
  WatermarkData r(bytes.data());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    FillDraft(r);
    RendererMode(k.mode);
    ClearRendererLog();
    // Only the hanging renderer meets the bound, shortened for the test.
    SetRendererWaitForTesting(k.mode == "hang" ? 5000 : 0);
    int32_t code = -1;
    EXPECT_EQ(k.rendered ? 1 : 0, RunWatermarkRenderer(c, bytes.data(), &code)) << "1 only for a rendered file";
    EXPECT_EQ(k.result, code) << "the renderer's own code, 0 without an answer";
    EXPECT_EQ(k.rendered, !r.File().empty());
    EXPECT_EQ(k.rendered, !r.ColorFile().empty()) << "a colour model gets the colour file";
    if (k.rendered) {
      EXPECT_TRUE(IsGeneratedName(r.File(), u".WM")) << plat::ToUtf8(r.File());
      EXPECT_EQ(r.File().substr(0, r.File().size() - 2) + u"CWM", r.ColorFile()) << "one tick count";
    }
    EXPECT_EQ(k.width, r.Get<int32_t>(WatermarkData::kRenderedCx));
    EXPECT_EQ(k.height, r.Get<int32_t>(WatermarkData::kRenderedCy));
    EXPECT_EQ(k.face, r.Face());
    EXPECT_EQ(k.charset, r.CharSet());
    EXPECT_EQ(k.passes, RendererLog().size());
    EXPECT_EQ(std::vector<std::string>{}, StrayFiles(r)) << "the request file is removed";
    // The next case renders anew: this one's files go as the apply would delete them.
    DeleteRenderedWatermarkFiles(bytes.data(), printer_);
  }
}

// Both passes' requests as the renderer read them: the second names the colour file, the
// tinted colour and zero sizes and result; the resolution is the context's when the printer
// has no device mode of its own.
TEST_F(RendererTest, BothPassesGoldenBytes) {
  UIContext* c = Context();
  ASSERT_NE(nullptr, c);
  PrivateDevmode(c->PrivateDevmode).Resolution() = 300;
  RendererMode("success");
  std::vector<BYTE> bytes(WatermarkData::kSize);
  WatermarkData r(bytes.data());
  FillDraft(r);
  r.Set<int16_t>(WatermarkData::kResolution, 0);
  EXPECT_EQ(1, RunWatermarkRenderer(c, bytes.data()));
  EXPECT_EQ(300, r.Resolution());
  const auto passes = RendererLog();
  ASSERT_EQ(2u, passes.size());
  const std::string file = plat::ToUtf8(r.File()), color_file = plat::ToUtf8(r.ColorFile());
  EXPECT_EQ("", FirstDifference(FirstPass(file, 300).b, passes[0]));
  Golden second = FirstPass(color_file, 300);
  second.u32(696, 0x7F7FFF);
  EXPECT_EQ("", FirstDifference(second.b, passes[1]));
}

// A monochrome model: one pass and no colour file.
TEST_F(RendererTest, MonochromeModelRendersOnce) {
  PrinterPieces p;
  p.colour = false;
  UIContext* c = Context(p);
  ASSERT_NE(nullptr, c);
  RendererMode("success");
  std::vector<BYTE> bytes(WatermarkData::kSize);
  WatermarkData r(bytes.data());
  FillDraft(r);
  EXPECT_EQ(1, RunWatermarkRenderer(c, bytes.data()));
  EXPECT_FALSE(r.File().empty());
  EXPECT_TRUE(r.ColorFile().empty());
  EXPECT_EQ(1u, RendererLog().size());
}

// No renderer among the driver files: the call fails, the record names no file (also not the
// ones it named before) and no request file is left.
TEST_F(RendererTest, MissingRenderer) {
  PrinterPieces p;
  p.renderer = false;
  UIContext* c = Context(p);
  ASSERT_NE(nullptr, c);
  std::vector<BYTE> bytes(WatermarkData::kSize);
  WatermarkData r(bytes.data());
  FillDraft(r);
  r.SetText(WatermarkData::kColorFile, WatermarkData::kPathChars, WorkFolder() + u"\\0000ABCD.CWM", 259);
  EXPECT_EQ(0, RunWatermarkRenderer(c, bytes.data()));
  EXPECT_TRUE(r.File().empty());
  EXPECT_TRUE(r.ColorFile().empty());
  EXPECT_EQ(std::vector<std::string>{}, StrayFiles(r));
}

}  // namespace
