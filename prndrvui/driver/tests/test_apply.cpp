// The apply of the document sheet, driven as a person would on the platform's property sheet:
// the staple word from the controls' states, the seal of the private part and the report of
// page 0, the department-code file and its refusals, the print mode's prompt, the paused
// printer; and the staple table and the watermark fields on their own.
#include "prndriver/apply.h"

#include <cstring>
#include <optional>
#include <vector>

#include "driver_fixture.h"
#include "mfptest/libraries.h"
#include "mfptest/sweep.h"
#include "model_bytes.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"
#include "plat/testing/faults.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/pages.h"
#include "prndriver/printer.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnhandlers/dialogs.h"
#include "prndriver/mediator_services.h"
#include "win/compstui.h"
#include "win/dpapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/memoryapi.h"
#include "xpigen/xpigen.h"

namespace ui = plat::automation;

namespace {

using namespace drvtest;

// ---- the staple table

TEST(StapleWord, TableRows) {
  struct Case {
    bool portrait;
    int position, paper, punch, option;
    bool corner;
    std::uint16_t word;
  };
  const Case cases[] = {
      {true, 1, 1, 0, 0, false, 0x0301},    // portrait A4, position 1
      {true, 1, 1, 0, 1, false, 0x0001},    // output option 1 takes the high byte
      {false, 6, 8, 0, 0, false, 0x8381},   // landscape Letter, position 6, both flags
      {false, 1, 8, 0, 1, false, 0x8100},   // output option 1 in landscape takes the low byte
      {true, 3, 8, 0, 1, false, 0x0100},    // position 3 with output option 1: low byte taken
      {true, 2, 18, 0, 0, false, 0x0000},   // 16K portrait position 2: no high value
      {false, 4, 18, 0, 0, false, 0x0000},  // 16K landscape position 4: no high value nor flag
      {false, 4, 8, 0, 0, false, 0x8200},   // the same position on Letter
      {true, 1, 4, 0, 0, false, 0x0001},    // B5 has no high byte
      {true, 1, 9, 0, 0, false, 0x0300},    // Statement has no low byte
      {true, 1, 13, 0, 0, false, 0x0000},   // A6 has neither
      {true, 9, 1, 0, 0, false, 0x0000},    // position 9
      {true, 0, 1, 0, 0, false, 0x0000},    // no position
      {true, 1, 21, 0, 0, false, 0x0000},   // paper past the table
      {true, 1, 1, 1, 0, false, 0x0300},    // punch 1 in portrait clears the low byte
      {false, 1, 1, 1, 0, false, 0x0003},   // punch 1 in landscape clears the high byte
      {true, 1, 6, 0, 0, true, 0x0400},     // position value 5, whatever the paper
      {true, 1, 6, 2, 0, true, 0x0000},     // ... and a punch at 2 in portrait clears it
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.word, StapleWord(c.portrait, c.position, c.paper, c.punch, c.option, c.corner))
        << c.portrait << " " << c.position << " " << c.paper << " " << c.punch << " " << c.option;
}

TEST(StapleWord, PaperCodesOfNames) {
  const std::pair<int, int> cases[] = {{4006, 1},  {4001, 8}, {4007, 0}, {4025, 16}, {4021, 19},
                                       {4018, 18}, {4009, 2}, {0, 2},    {4019, 2}};
  for (auto [id, code] : cases) EXPECT_EQ(code, PaperCodeOfStringId(id)) << id;
}

// ---- the sheet

mfptest::PrinterBuilder ApplyPrinter() {
  Pieces p;
  p.model_file = "apply.model";
  // The sheet's tabs are still placeholders: the script drives the test templates' controls
  // (sheet_pages.rc), such as the staple position combo 18691, which the real pages fill.
  p.resource_library = "prnres_test";
  return ContextPrinter(p);
}

// What the service was told: the page handles of CPSFUNC_SET_RESULT and their results.
struct Reports {
  std::vector<std::pair<HANDLE, LPARAM>> results;
  PFNCOMPROPSHEET service = nullptr;
};
Reports* g_reports = nullptr;
LONG_PTR RecordingService(HANDLE sheet, UINT function, LPARAM a, LPARAM b) {
  if (function == CPSFUNC_SET_RESULT && g_reports) g_reports->results.emplace_back(reinterpret_cast<HANDLE>(a), b);
  return g_reports->service(sheet, function, a, b);
}

// A print-job panel whose schedule picker answers from a script.
class SchedulePicker : public CPdPrintJobWindowDlg {
 public:
  void ApplyPrintModeAvailability() override {}
  void OpenPrivatePrintPassword() override {}
  int PickScheduleTime(WCHAR*, WCHAR*, HANDLE) override {
    ++asked;
    return answer;
  }
  int asked = 0;
  int answer = 2;  // cancelled
};

class EffectPanel : public CPdEffectPSDlg {
 public:
  void OpenWatermarkDialog() override {}
  void DeleteWatermark() override {}
  void DeleteOverlay() override {}
};

class ApplyTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    InstallAndOpen(ApplyPrinter());
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
    g_reports = &reports_;
  }
  void TearDown() override {
    g_reports = nullptr;
    session_.reset();
    DriverTest::TearDown();
  }
  LONG Run(ui::SheetScript script) {
    header_ = {sizeof header_, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_PROMPT | DM_COPY};
    ui::ExpectSheet(u"", [&, script](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      reports_.service = reinterpret_cast<PFNCOMPROPSHEET>(c->ComPropSheetFunction);
      c->ComPropSheetFunction = reinterpret_cast<void*>(&RecordingService);
      script(d);
    });
    DWORD r = 0;
    return CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
  }
  static UIContext* ContextOf(ui::SheetDriver& d) {
    return reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
  }
  static ui::DialogDriver Tab(UIContext* c, int index) { return ui::DialogDriver(c->TabWindows[std::size_t(index)]); }
  // The department-code file decrypted, or nullopt when there is none.
  std::optional<std::vector<BYTE>> DepartmentCodeFile() {
    WCHAR folder[260] = {};
    EXPECT_TRUE(GetUserWorkFolder(folder, printer_));
    const std::u16string path = std::u16string(plat::U16View(folder)) + u"\\enk.wsp";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<BYTE> bytes(4096);
    DWORD read = 0;
    ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(f);
    DATA_BLOB in{read, bytes.data()}, out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return std::vector<BYTE>();
    std::vector<BYTE> plain(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return plain;
  }
  static std::vector<BYTE> CodeBytes(std::u16string_view code) {
    std::vector<BYTE> b(520, 0);
    std::memcpy(b.data(), code.data(), code.size() * 2);
    return b;
  }

  std::u16string name_ = u"P1";
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  std::optional<ui::Session> session_;
  Reports reports_;
};

// Staple on at its first position, portrait, A4 printed; OK seals the private part and
// reports page 0; the typed department code reaches the file.
TEST_F(ApplyTest, StapleCornerSealAndReport) {
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    reports_.results.clear();
    HANDLE page0 = nullptr;
    int pending_after = -1;
    const LONG rc = Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      ASSERT_NE(nullptr, c->DeviceInfo);
      std::memcpy(c->DeviceInfo->config.data() + 272, &option, 4);
      page0 = c->PageHandles[0];
      d.ChoosePage(u"Finishing");
      Tab(c, 1).Click(2126);
      Tab(c, 1).Choose(18691, 0);
      d.ChoosePage(u"Others");
      Tab(c, 5).Type(1006, u"12345");
      d.Ok();
      pending_after = d.IsOpen() ? -2 : 0;
    });
    EXPECT_EQ(CPSUI_OK, rc);
    EXPECT_EQ(0, pending_after) << "the sheet closes";
    ConstPrivateDevmode pd(out_.PrivateBytes());
    EXPECT_EQ(option ? 0x0001u : 0x0301u, pd.StapleCode());
    EXPECT_EQ(1, pd.ApplyMark1());
    EXPECT_EQ(1, pd.ApplyMark2());
    EXPECT_EQ(1, ValidatePrivateDevmode(nullptr, out_.PrivateBytes())) << "sealed";
    ASSERT_EQ(1u, reports_.results.size()) << "the apply runs once for all pages";
    EXPECT_EQ(page0, reports_.results[0].first);
    EXPECT_EQ(CPSUI_OK, reports_.results[0].second);
    EXPECT_EQ(CodeBytes(u"12345"), DepartmentCodeFile());
  }
}

// The department code: empty and five-digit codes are written; what a job would refuse (short,
// long or not digits) and "00000" are refused with the message, the Others page selected and
// the focus sent to the code's box; the sheet stays open and the file keeps what it had.
TEST_F(ApplyTest, DepartmentCodes) {
  struct Case {
    std::u16string code;
    bool accepted;
  };
  const Case cases[] = {{u"", true},       {u"1234", false}, {u"00000", false}, {u"123456", false},
                        {u"12a45", false}, {u"00001", true}, {u"1", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(plat::ToUtf8(k.code));
    std::optional<std::vector<BYTE>> before = DepartmentCodeFile();
    bool open_after = false;
    std::u16string page_after;
    HWND focus = nullptr, code_box = nullptr;
    if (!k.accepted) session_->ExpectMessageBox(u"Department code not valid!", IDOK);
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      d.ChoosePage(u"Basic");
      Tab(c, 5).SetText(1006, k.code);
      d.Ok();
      open_after = d.IsOpen();
      if (!open_after) return;
      page_after = d.PageTitle(d.CurrentIndex());
      code_box = GetDlgItem(c->TabWindows[5], 1006);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      focus = GetFocus();
      d.Cancel();
    });
    EXPECT_EQ(!k.accepted, open_after);
    if (k.accepted) {
      EXPECT_EQ(CodeBytes(k.code), DepartmentCodeFile());
    } else {
      EXPECT_EQ(u"Others", page_after);
      EXPECT_EQ(code_box, focus);
      EXPECT_EQ(before, DepartmentCodeFile());
    }
  }
  const auto boxes = session_->MessageBoxes();
  ASSERT_EQ(5u, boxes.size());
  EXPECT_EQ(u"Error", boxes[0].caption);
  EXPECT_EQ(MB_ICONWARNING, boxes[0].flags & 0xF0);
}

// A code that cannot be stored: the user is told why, the old code is gone (jobs never send a
// stale one) and the rest of the settings are applied.
TEST_F(ApplyTest, ADepartmentCodeThatCannotBeStoredIsReported) {
  const auto typed = [&](std::u16string code) {
    return Run([&, code](ui::SheetDriver& d) {
      Tab(ContextOf(d), 5).SetText(1006, code);
      d.Ok();
    });
  };
  ASSERT_EQ(CPSUI_OK, typed(u"12345"));
  ASSERT_EQ(CodeBytes(u"12345"), DepartmentCodeFile());
  EXPECT_TRUE(session_->MessageBoxes().empty());
  // The new file cannot replace the old one.
  plat::FailNthCall(plat::FaultCall::FileMove, 1);
  session_->ExpectMessageBox(u"Department Code:", IDOK);
  EXPECT_EQ(CPSUI_OK, typed(u"54321"));
  const auto boxes = session_->MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Error", boxes[0].caption);
  EXPECT_EQ(MB_ICONWARNING, boxes[0].flags & 0xF0);
  EXPECT_GT(boxes[0].text.size(), std::u16string(u"Department Code: ").size()) << "with the reason";
  EXPECT_EQ(std::nullopt, DepartmentCodeFile());
  EXPECT_EQ(1, ValidatePrivateDevmode(nullptr, out_.PrivateBytes())) << "the other settings are applied";
  plat::ClearCallFaults();
}

// A scheduled job whose time picker is cancelled keeps the sheet open and asks again at the
// next OK; a chosen time lets the apply through.
TEST_F(ApplyTest, ScheduledJobAsksForItsTimeUntilGiven) {
  SchedulePicker picker;
  bool open_after_first = false, open_after_second = false, open_after_third = true;
  int asked_first = 0;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    c->Dialogs.PrintJob = &picker;
    CMediator* m = c->Mediator;
    m->GetInterfaceHandler(102)->SetComboValue(18693, 2);
    d.Ok();
    open_after_first = d.IsOpen();
    asked_first = picker.asked;
    d.Ok();
    open_after_second = d.IsOpen();
    picker.answer = 1;
    d.Ok();
    open_after_third = d.IsOpen();
    c->Dialogs.PrintJob = nullptr;
    if (open_after_third) d.Cancel();
  });
  EXPECT_TRUE(open_after_first);
  EXPECT_EQ(1, asked_first);
  EXPECT_TRUE(open_after_second);
  EXPECT_EQ(3, picker.asked);
  EXPECT_FALSE(open_after_third);
  EXPECT_EQ(1u, reports_.results.size());
}

// A watermark that must be rendered on a paused printer: the warning, the Effect step refuses
// and the sheet stays open on the Effect page, the private part unsealed.
TEST_F(ApplyTest, PausedPrinterRefusesTheWatermark) {
  mfptest::PrinterBuilder b = ApplyPrinter();
  b.Replace().Status(PRINTER_STATUS_PAUSED);
  InstallAndOpen(b);
  plat::SetMachineSetting("Administrators", u"tester");
  EffectPanel effect;
  session_->ExpectMessageBox(u"Printer is Paused.", IDOK);
  bool open_after = false;
  std::u16string page_after;
  int rerender_after = -1;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    c->Dialogs.Effect = &effect;
    c->WatermarkList = std::make_unique<BYTE[]>(2 * kWatermarkRecordSize);
    c->WatermarkCapacity = 2;
    c->WatermarkCount = 2;
    BYTE* record = WatermarkRecord(c, 1);
    const int32_t one = 1;
    std::memcpy(record + WatermarkData::kChanged, &one, 4);
    PrivateDevmode(c->PrivateDevmode).WatermarkIndex() = 1;
    PrivateDevmode(c->PrivateDevmode).ApplyMark1() = 0;
    d.Ok();
    open_after = d.IsOpen();
    page_after = d.PageTitle(d.CurrentIndex());
    std::memcpy(&rerender_after, record + WatermarkData::kChanged, 4);
    EXPECT_EQ(0, PrivateDevmode(c->PrivateDevmode).ApplyMark1()) << "not sealed";
    c->Dialogs.Effect = nullptr;
    d.Cancel();
  });
  EXPECT_TRUE(open_after);
  EXPECT_EQ(u"Effect", page_after);
  EXPECT_EQ(1, rerender_after) << "rendered at a later apply";
  EXPECT_TRUE(reports_.results.empty());
}

// The apply swept: each of its calls fails in turn while a new department code is applied over
// an earlier one. Whatever failed, the code file is the earlier one, the new one or gone (never
// a file that does not decrypt), no temporary is left beside it, and an apply that reports
// success has sealed the private part.
TEST_F(ApplyTest, AnApplyFailedAtAnyCallLeavesTheCodeFileOldNewOrGone) {
  session_.reset();
  session_.emplace([](const std::string&) {});  // a failed apply may tell the person why
  bool stayed_open = false;
  const auto apply = [&](std::u16string code) {
    stayed_open = false;
    return Run([&, code](ui::SheetDriver& d) {
      Tab(ContextOf(d), 5).SetText(1006, code);
      d.Ok();
      stayed_open = d.IsOpen();
      if (stayed_open) d.Cancel();
    });
  };
  mfptest::SweepOptions options;
  options.edge = 15;
  options.spread = 15;
  const auto report = mfptest::SweepCalls(
      "document sheet apply",
      [&] {
        ASSERT_EQ(CPSUI_OK, apply(u"12345"));
        out_ = DevmodeBuffer{};
      },
      [&] { return apply(u"54321") == CPSUI_OK && !stayed_open; },
      [&](const mfptest::SweptCall&, bool ok) {
        const auto file = DepartmentCodeFile();
        EXPECT_TRUE(!file || *file == CodeBytes(u"12345") || *file == CodeBytes(u"54321"))
            << "a department-code file of " << file->size() << " bytes";
        if (ok) {
          EXPECT_EQ(1, ValidatePrivateDevmode(nullptr, out_.PrivateBytes())) << "sealed";
        }
        WCHAR folder[260] = {};
        if (GetUserWorkFolder(folder, printer_)) {
          DWORD error = 0;
          auto host = plat::MapPath(std::u16string(plat::U16View(folder)), plat::PathUse::Any, &error);
          if (host) {
            EXPECT_TRUE(mfptest::StrayTemporaries(host->host).empty());
          }
        }
      },
      options);
  EXPECT_GT(report.road_failed, 0u);
}

// The "may be too large" dialog: its texts from the resource library; "&Continue" goes on (0),
// Cancel and closing correct the watermark (1).
class TooLargeDialogTest : public ContextTest {};

TEST_F(TooLargeDialogTest, TextsAndAnswers) {
  CMediator& m = Mediator(ApplyPrinter());
  DevmodeBuffer d;
  GetCurrentOrDefaultDevmode(printer_, d.Public(), d.PrivateBytes(), &m);
  UIContext* c = CreateUIContext(printer_, printer_, d.Public(), d.PrivateBytes(), &m);
  ASSERT_NE(nullptr, c);
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  const std::pair<int, INT_PTR> answers[] = {{IDOK, 0}, {IDCANCEL, 1}, {8, 1}};
  for (const auto& [button, answer] : answers) {
    SCOPED_TRACE(button);
    std::u16string title, first, last, ok, cancel;
    session.ExpectDialog(128, [&, button = button](ui::DialogDriver& dialog) {
      title = ui::ReadText(dialog.hwnd());
      first = dialog.Text(18525);
      last = dialog.Text(18529);
      ok = dialog.Text(IDOK);
      cancel = dialog.Text(IDCANCEL);
      SendMessageW(dialog.hwnd(), WM_COMMAND, static_cast<WPARAM>(button), 0);
    });
    EXPECT_EQ(answer, DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(128), nullptr, WatermarkTooLargeProc,
                                      reinterpret_cast<LPARAM>(c)));
    EXPECT_EQ(u"Watermark", title);
    EXPECT_EQ(u"This watermark may be too large", first);
    EXPECT_EQ(u"selecting a smaller size or entering less text.", last);
    EXPECT_EQ(u"&Continue", ok);
    EXPECT_EQ(u"Cancel", cancel);
  }
  FreeUIContext(c);
}

// ---- the watermark fields

class WatermarkFieldsTest : public ContextTest {};

TEST_F(WatermarkFieldsTest, ChosenRecordGoesToTheDeviceMode) {
  CMediator& m = Mediator(ApplyPrinter());
  DevmodeBuffer d;
  GetCurrentOrDefaultDevmode(printer_, d.Public(), d.PrivateBytes(), &m);
  UIContext* c = CreateUIContext(printer_, printer_, d.Public(), d.PrivateBytes(), &m);
  ASSERT_NE(nullptr, c);
  c->WatermarkList = std::make_unique<BYTE[]>(2 * kWatermarkRecordSize);
  c->WatermarkCapacity = 2;
  c->WatermarkCount = 2;
  BYTE* r = WatermarkRecord(c, 1);
  const uint32_t flags = kWatermarkRendered;
  const int32_t x = 100, y = 100, width = 640, height = 480;
  const int16_t dpi = 300;
  std::memcpy(r + WatermarkData::kFlags, &flags, 4);
  std::memcpy(r + 288, &x, 4);
  std::memcpy(r + 292, &y, 4);
  std::memcpy(r + WatermarkData::kRenderedCx, &width, 4);
  std::memcpy(r + WatermarkData::kRenderedCy, &height, 4);
  std::memcpy(r + WatermarkData::kResolution, &dpi, 2);
  std::memcpy(r + WatermarkData::kFile, u"C:\\wm\\one.WM", 26);
  std::memcpy(r + WatermarkData::kColorFile, u"C:\\wm\\one.CWM", 28);
  PrivateDevmode pd(d.PrivateBytes());
  pd.Resolution() = 600;
  pd.WatermarkIndex() = 1;
  EXPECT_EQ(1, ApplyWatermark(c));
  EXPECT_EQ(kWatermarkRendered | 4u, pd.WatermarkFlags());
  EXPECT_EQ(236, pd.WatermarkX());
  EXPECT_EQ(-236, pd.WatermarkY());
  EXPECT_EQ(u"C:\\wm\\one.WM", pd.WatermarkFile().Get()) << "colour mode is not 2, 3 or 4";
  EXPECT_EQ(640u, pd.WatermarkRenderWidth());
  EXPECT_EQ(480u, pd.WatermarkRenderHeight());
  EXPECT_EQ(300, pd.WatermarkRenderResolution());
  EXPECT_EQ(2, c->WatermarkCountCopy);
  // A path of 100 characters fills the field's 96.
  const std::u16string long_path = u"C:\\" + std::u16string(93, u'w') + u".WM";
  std::memset(r + WatermarkData::kFile, 0, 520);
  std::memcpy(r + WatermarkData::kFile, long_path.data(), long_path.size() * 2);
  EXPECT_EQ(1, ApplyWatermark(c));
  EXPECT_EQ(long_path.substr(0, 96), pd.WatermarkFile().Get());
  // Index 0 is no watermark.
  pd.WatermarkIndex() = 0;
  EXPECT_EQ(1, ApplyWatermark(c));
  EXPECT_EQ(0u, pd.WatermarkFlags());
  FreeUIContext(c);
}

}  // namespace
