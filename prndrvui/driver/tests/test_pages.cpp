// The page hosting on the platform's property sheet, driven as a person would: the tabs made
// at the first page's initialisation and taken over by their pages, change reports, the apply
// results, help and the one teardown.
#include "prndriver/pages.h"

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "fixture.h"
#include "mfptest/libraries.h"
#include "model_bytes.h"
#include "plat/testing/machine.h"
#include "xpigen/xpigen.h"

#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "prndriver/page_tab.h"
#include "prndriver/sheets.h"
#include "win/compstui.h"
#include "win/htmlhelp.h"
#include "win/prsht.h"

namespace ui = plat::automation;

namespace {

int g_free_bitmaps = 0;

class FinishingProbe : public CPageTab {
 public:
  using CPageTab::CPageTab;
  void FreeBitmaps() override { ++g_free_bitmaps; }
};

// What the service was told: the pages of CPSFUNC_SET_RESULT.
std::vector<HANDLE>* g_results = nullptr;
PFNCOMPROPSHEET g_service = nullptr;
LONG_PTR RecordingService(HANDLE sheet, UINT function, LPARAM a, LPARAM b) {
  if (function == CPSFUNC_SET_RESULT && g_results) g_results->push_back(reinterpret_cast<HANDLE>(a));
  return g_service(sheet, function, a, b);
}

}  // namespace

namespace {

using namespace drvtest;

// The apply model's printer (tests/data/apply.model) without the engine's headers, which this
// file cannot include beside the class library's.
mfptest::PrinterBuilder PagesPrinter() {
  plat::SetMachineSetting("LCID", u"1033");
  const std::vector<BYTE> model = ModelBytes("apply.model");
  xpigen::Model xpi;
  xpi.fonts = {{u"Courier", 1, 0}};
  const auto lib = [](const char* name) {
    return mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / (std::string(name) + ".so"));
  };
  mfptest::PrinterBuilder b(u"P1");
  b.Driver(u"Context Driver")
      .DriverFile(u"prndrvui.dll")
      .DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(model))
      .DependentFile(u"prnres.dll", lib("prnres_test"))
      .DependentFile(u"xmlreader.dll", lib("xmlreader_test"))
      .DependentFile(u"prndrv.xpi", mfptest::FileContent::Bytes(xpigen::Write(xpi)))
      .HelpFile(u"prndrv.chm", mfptest::FileContent::Text("help"));
  return b;
}

class PagesTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    g_free_bitmaps = 0;
    g_results = &results_;
    InstallAndOpen(PagesPrinter());
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
    RegisterTabCreator(153, [](int index, UIContext* c) -> CPageTab* { return new FinishingProbe(index, c); });
  }
  void TearDown() override {
    g_results = nullptr;
    RegisterTabCreator(153, nullptr);
    session_.reset();
    DriverTest::TearDown();
  }
  LONG Run(ui::SheetScript script, DWORD* result = nullptr) {
    header_ = {sizeof header_, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_PROMPT | DM_COPY};
    ui::ExpectSheet(u"", [script](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      g_service = reinterpret_cast<PFNCOMPROPSHEET>(c->ComPropSheetFunction);
      c->ComPropSheetFunction = reinterpret_cast<void*>(&RecordingService);
      script(d);
    });
    DWORD r = 0;
    const LONG rc = CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
    if (result) *result = r;
    return rc;
  }
  static UIContext* ContextOf(ui::SheetDriver& d) {
    return reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
  }
  std::u16string name_ = u"P1";
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  std::optional<ui::Session> session_;
  std::vector<HANDLE> results_;
};

TEST_F(PagesTest, TheFirstPageMakesEveryTabAndEachPageTakesItsOwnOver) {
  std::array<HWND, 6> first{}, later{};
  HWND first_page = nullptr, basic_page = nullptr, basic_parent = nullptr;
  bool apply_enabled = false;
  const LONG rc = Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ASSERT_NE(nullptr, c);
    // The factory default opens on Finishing ("Default Menu Setting" 1).
    ASSERT_EQ(u"Finishing", d.PageTitle(d.CurrentIndex()));
    first_page = d.Page().hwnd();
    for (std::size_t i = 0; i < 6; ++i) {
      first[i] = c->TabWindows[i];
      EXPECT_TRUE(IsWindow(first[i])) << i;
      EXPECT_EQ(1, c->TabCreated[i]) << i;
      EXPECT_EQ(first_page, GetParent(first[i])) << i;
    }
    EXPECT_EQ(0, c->TabCreated[6]);
    EXPECT_EQ(nullptr, PageTabOf(c, 6));
    ASSERT_NE(nullptr, PageTabOf(c, 1));
    EXPECT_NE(nullptr, dynamic_cast<FinishingProbe*>(PageTabOf(c, 1)));
    EXPECT_TRUE(IsWindowVisible(first[1]));
    apply_enabled = d.ButtonEnabled(ID_APPLY_NOW);  // the first activation reports a change
    d.ChoosePage(u"Basic");
    basic_page = d.Page().hwnd();
    basic_parent = GetParent(c->TabWindows[0]);
    EXPECT_TRUE(IsWindowVisible(c->TabWindows[0]));
    d.ChoosePage(u"Effect");
    for (std::size_t i = 0; i < 6; ++i) later[i] = c->TabWindows[i];
    d.Ok();
  });
  EXPECT_EQ(CPSUI_OK, rc);
  EXPECT_TRUE(apply_enabled);
  EXPECT_EQ(first, later) << "tabs are made once";
  EXPECT_EQ(basic_page, basic_parent);
  EXPECT_NE(first_page, basic_page);
  EXPECT_EQ(1u, results_.size()) << "one apply for the pages shown";
  EXPECT_EQ(1, g_free_bitmaps) << "teardown once";
}

// The apply's result decides the page's answer: accepted closes; a refused department code
// selects the Others page; a scheduled job without a time keeps the sheet on its page.
TEST_F(PagesTest, ApplyResultsKeepTheSheetOrSelectThePage) {
  struct Case {
    const char* name;
    std::function<void(UIContext*)> setup;
    bool stays;
    std::u16string page_after;
  };
  const Case cases[] = {
      {"accepted", [](UIContext*) {}, false, u""},
      {"short department code", [](UIContext* c) { ui::DialogDriver(c->TabWindows[5]).Type(1006, u"1234"); }, true,
       u"Others"},
      {"scheduled without a time",
       [](UIContext* c) {
         auto* panel = dynamic_cast<CWnd*>(c->PrintJobPanel);
         ASSERT_NE(nullptr, panel);
         ui::DialogDriver(panel->GetSafeHwnd()).Choose(18693, 1);
       },
       true, u"Finishing"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.page_after == u"Others") session_->ExpectMessageBox(u"Department code not valid!", IDOK);
    bool open_after = false;
    std::u16string page_after;
    Run([&](ui::SheetDriver& d) {
      k.setup(ContextOf(d));
      d.Ok();
      open_after = d.IsOpen();
      if (!open_after) return;
      page_after = d.PageTitle(d.CurrentIndex());
      d.Cancel();
    });
    EXPECT_EQ(k.stays, open_after);
    if (k.stays) EXPECT_EQ(k.page_after, page_after);
  }
}

TEST_F(PagesTest, HelpOpensThePagesContext) {
  Run([&](ui::SheetDriver& d) {
    ui::ClearHelpCalls();
    d.ChoosePage(u"Image Quality");
    d.Help();
    d.ChoosePage(u"Effect");
    d.Help();
    d.Cancel();
  });
  const std::vector<ui::HelpCall> calls = ui::HelpCalls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(0x4000u, calls[0].data);
  EXPECT_EQ(0x5000u, calls[1].data);
  EXPECT_EQ(u"PRNDRV.CHM", calls[0].file.substr(calls[0].file.size() - 10));
  EXPECT_EQ(static_cast<UINT>(HH_HELP_CONTEXT), calls[0].command);
}

// The page-number box offers no clipboard: cut, copy and paste answer 0 and change nothing;
// clearing and typing work as in any edit box.
TEST(ValEdit, NoClipboardButEditingWorks) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"12", WS_POPUP, 0, 0, 80, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, edit);
  CValEdit box;
  ASSERT_TRUE(box.SubclassWindow(edit));
  SendMessageW(edit, EM_SETSEL, 0, -1);
  for (UINT m : {WM_CUT, WM_COPY, WM_PASTE}) {
    EXPECT_EQ(0, SendMessageW(edit, m, 0, 0)) << m;
    EXPECT_EQ(u"12", ui::ReadText(edit)) << m;
  }
  SendMessageW(edit, WM_CLEAR, 0, 0);
  EXPECT_EQ(u"", ui::ReadText(edit));
  SendMessageW(edit, WM_CHAR, u'7', 0);
  EXPECT_EQ(u"7", ui::ReadText(edit));
  box.DestroyWindow();
}

}  // namespace
