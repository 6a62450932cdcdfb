// The watermark through the document sheet's apply, driven on the platform's property sheet:
// the chosen record rendered by the stand-in and its fields in the device mode (golden bytes),
// the list written; a paused printer refusing; a watermark larger than the paper asking, its
// Cancel refusing the apply (3) and Continue letting it through. And the size check's table.
#include <cstring>
#include <optional>

#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/devmode.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnhandlers/dialogs.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"
#include "watermark_fixture.h"
#include "win/compstui.h"

namespace ui = plat::automation;

namespace {

using namespace wmtest;

constexpr std::size_t kRecord = 1396;

class EffectPanel : public CPdEffectPSDlg {
 public:
  void OpenWatermarkDialog() override {}
  void DeleteWatermark() override {}
  void DeleteOverlay() override {}
};

// None, one watermark, the template; the watermark's bytes as given.
std::vector<BYTE> ListWith(const std::vector<BYTE>& watermark) {
  Golden list(3 * kRecord);  // the template is blank
  list.text(4, u"None");
  std::copy(watermark.begin(), watermark.end(), list.b.begin() + kRecord);
  return list.b;
}

class WatermarkApplyTest : public WatermarkTest {
 protected:
  void SetUp() override {
    WatermarkTest::SetUp();
    PrinterPieces p;
    p.resource_library = "prnres_test";  // the sheet's test templates
    builder_.emplace(WatermarkPrinter(p));
    InstallAndOpen(*builder_);
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
  }
  void TearDown() override {
    session_.reset();
    WatermarkTest::TearDown();
  }
  // Opens the document sheet with the Effect panel and watermark 1 chosen, runs `script`.
  void Run(const std::function<void(ui::SheetDriver&, UIContext*)>& script) {
    header_ = {sizeof header_, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_PROMPT | DM_COPY};
    ui::ExpectSheet(u"", [&](ui::SheetDriver& d) {
      auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
      c->Dialogs.Effect = &effect_;
      PrivateDevmode pd(c->PrivateDevmode);
      pd.WatermarkIndex() = 1;
      pd.Resolution() = 600;
      script(d, c);
      if (!d.IsOpen()) return;
      c->Dialogs.Effect = nullptr;
      d.Cancel();
    });
    DWORD r = 0;
    CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
  }

  std::optional<mfptest::PrinterBuilder> builder_;
  std::u16string name_ = u"P1";
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  std::optional<ui::Session> session_;
  EffectPanel effect_;
};

// A changed watermark is rendered at OK: the list keeps its files and sizes, the device
// mode's watermark fields (192 to 407) point at the monochrome file. A failed rendering leaves
// the record naming no file (0x40), so the device mode names none either.
TEST_F(WatermarkApplyTest, OkRendersAndFillsTheDeviceMode) {
  Golden draft(kRecord);
  draft.text(4, u"DRAFT").text(134, u"Arial").u16(272, 72).u32(276, 2).u32(288, 100).u32(292, 100).u32(1356, 1);
  draft.u32(1392, 0x808080);
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    WriteHost(ListHost(), ListWith(draft.b));
    RendererMode(fails ? "fail" : "success");
    bool open_after = true;
    Run([&](ui::SheetDriver& d, UIContext*) {
      d.Ok();
      open_after = d.IsOpen();
    });
    EXPECT_FALSE(open_after);
    const std::vector<BYTE> list = ReadHost(ListHost());
    ASSERT_EQ(3 * kRecord, list.size());
    std::vector<BYTE> one(list.begin() + kRecord, list.begin() + 2 * kRecord);
    WatermarkData record(one.data());
    EXPECT_EQ(fails ? 0x40u : 0x20u, record.Flags());
    EXPECT_EQ(0, record.Changed());
    EXPECT_EQ(fails, record.File().empty());
    if (!fails) {
      EXPECT_TRUE(fs::exists(WorkHost() / plat::ToUtf8(record.File().substr(record.File().rfind(u'\\') + 1))));
    }
    EXPECT_EQ(600, record.Resolution());
    Golden want(408);
    want.u32(192, fails ? 0x44 : 0x24).u32(196, 236).u32(200, static_cast<uint32_t>(-236)).u16(206, 600);
    want.text(208, record.File()).u32(400, fails ? 0 : 400).u32(404, fails ? 0 : 200);
    const BYTE* pd = out_.PrivateBytes();
    EXPECT_EQ("", FirstDifference(std::vector<BYTE>(want.b.begin() + 192, want.b.end()),
                                  std::vector<BYTE>(pd + 192, pd + 408)));
  }
}

// A paused printer: message 4467 with caption 4377, the apply refused, the list untouched.
TEST_F(WatermarkApplyTest, PausedPrinterRefusesAndKeepsTheList) {
  builder_->Replace().Status(PRINTER_STATUS_PAUSED);
  InstallAndOpen(*builder_);
  plat::SetMachineSetting("Administrators", u"tester");
  Golden draft(kRecord);
  draft.text(4, u"DRAFT").u32(1356, 1);
  const std::vector<BYTE> before = ListWith(draft.b);
  WriteHost(ListHost(), before);
  session_->ExpectMessageBox(u"Printer is Paused. Please retry after unpausing printer.", IDOK);
  bool open_after = false;
  Run([&](ui::SheetDriver& d, UIContext*) {
    d.Ok();
    open_after = d.IsOpen();
  });
  EXPECT_TRUE(open_after);
  ASSERT_EQ(1u, session_->MessageBoxes().size());
  EXPECT_EQ(u"Error", session_->MessageBoxes()[0].caption);
  EXPECT_EQ(before, ReadHost(ListHost()));
  EXPECT_TRUE(RendererLog().empty()) << "nothing rendered";
}

// A rendered watermark wider than A4 at its resolution: dialog 128 asks; Cancel refuses the
// apply with 3 (the sheet stays open on the Effect page), Continue lets it through.
TEST_F(WatermarkApplyTest, TooLargeAsksAndCancelRefuses) {
  std::ofstream(WorkHost() / "0000ABCD.WM") << "x";
  Golden wide(kRecord);  // rendered already: 4,961 dots at 600 dpi, A4 is 4,960
  wide.u32(0, 0x20).text(4, u"WIDE").u32(276, 2).u16(304, 600).u32(308, 4961).u32(312, 10);
  wide.text(316, WorkFolder() + u"\\0000ABCD.WM");
  WriteHost(ListHost(), ListWith(wide.b));
  for (auto [button, open] : {std::pair{IDCANCEL, true}, std::pair{IDOK, false}}) {
    SCOPED_TRACE(button);
    session_->ExpectDialog(128, [button = button](ui::DialogDriver& dialog) {
      SendMessageW(dialog.hwnd(), WM_COMMAND, static_cast<WPARAM>(button), 0);
    });
    bool open_after = !open;
    std::u16string page_after;
    int result = kApplyAccepted;
    Run([&](ui::SheetDriver& d, UIContext* c) {
      d.Ok();
      open_after = d.IsOpen();
      if (!open_after) return;  // accepted: the sheet and its context are gone
      result = c->LastApplyResult;
      page_after = d.PageTitle(d.CurrentIndex());
    });
    EXPECT_EQ(open, open_after);
    if (open) {
      EXPECT_EQ(kApplyEffectRefused, result);
      EXPECT_EQ(u"Effect", page_after);
    }
  }
}

// The size check on its own: the print form and sheet kind, paper 257 standing for the
// original size, sizes compared at the record's resolution.
TEST_F(WatermarkApplyTest, ExceedsPaperTable) {
  mediator_ = std::make_unique<CMediator>(&DriverMediatorServices());
  mediator_->Init(printer_);
  CMediator& m = *mediator_;
  DevmodeBuffer d;
  GetCurrentOrDefaultDevmode(printer_, d.Public(), d.PrivateBytes(), &m);
  UIContext* c = CreateUIContext(printer_, printer_, d.Public(), d.PrivateBytes(), &m);
  ASSERT_NE(nullptr, c);
  struct Case {
    int32_t outline, property_sheet;
    int print_paper, original_paper;
    int16_t dpi;
    int32_t cx, cy;
    int exceeds;
  };
  const Case cases[] = {
      {2, 1, 9, 9, 600, 4960, 7015, 0},                                  // A4 at 600 dpi: 4,960 x 7,015 dots
      {2, 1, 9, 9, 600, 4961, 10, 1},                                    // one dot wider
      {2, 1, 9, 9, 600, 10, 7016, 1},                                    // one dot longer
      {2, 1, 9, 9, 300, 2481, 10, 1},                                    // at the record's 300 dpi A4 is 2,480 wide
      {2, 1, 257, 1, 600, 4961, 10, 0},                                  // same as original: Letter is 5,100 wide
      {2, 1, 257, 1, 600, 5101, 10, 1}, {0, 0, 9, 9, 600, 9999, 10, 0},  // solid, not a property sheet: not checked
      {1, 0, 9, 9, 600, 9999, 10, 1},                                    // outline is checked anyway
  };
  CInterfaceHandler* basic = m.GetInterfaceHandler(101);
  ASSERT_NE(nullptr, basic);
  c->WatermarkList = std::make_unique<BYTE[]>(2 * kRecord);
  c->WatermarkCapacity = 2;
  c->WatermarkCount = 1;
  PrivateDevmode(c->PrivateDevmode).WatermarkIndex() = 1;
  WatermarkData r(WatermarkRecord(c, 1));
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.print_paper) + " " + std::to_string(k.cx) + "x" + std::to_string(k.cy));
    basic->SetComboValue(18047, k.original_paper);
    basic->SetComboValue(18050, k.print_paper);
    ASSERT_EQ(k.print_paper, basic->GetComboValue(18050));
    r.Set<int32_t>(WatermarkData::kOutline, k.outline);
    r.Set<int16_t>(WatermarkData::kResolution, k.dpi);
    r.Set<int32_t>(WatermarkData::kRenderedCx, k.cx);
    r.Set<int32_t>(WatermarkData::kRenderedCy, k.cy);
    c->IsPropertySheet = k.property_sheet;
    EXPECT_EQ(k.exceeds, c->WatermarkExceedsPaper());
  }
  PrivateDevmode(c->PrivateDevmode).WatermarkIndex() = 0;
  EXPECT_EQ(0, c->WatermarkExceedsPaper()) << "None has no size";
  FreeUIContext(c);
}

}  // namespace
