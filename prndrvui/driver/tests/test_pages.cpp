// The page hosting on the platform's property sheet, driven as a person would: the tabs made
// at the first page's initialisation and taken over by their pages, change reports, the apply
// results, help and the one teardown.
#include "prndriver/pages.h"

#include <algorithm>
#include <cstring>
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
#include "prndriver/measure.h"
#include "prndriver/sheets.h"
#include "win/winspool.h"
#include "win/compstui.h"
#include "win/htmlhelp.h"
#include "win/prsht.h"

namespace ui = plat::automation;

namespace {

// Counts FreeBitmaps calls for one test. SetUp puts it back to 0, so a final 1 means exactly one
// teardown of the Finishing tab.
int g_free_bitmaps = 0;

// Takes the place of the tab that creator 153 would make. The override counts and does not call
// the base, so a second teardown shows as 2.
class FinishingProbe : public CPageTab {
 public:
  using CPageTab::CPageTab;
  void FreeBitmaps() override { ++g_free_bitmaps; }
};

// The Fonts tab of the tests: its substitution rows from the test.
std::vector<FontSubstitutionRow> g_font_rows;
// Hands out a copy of g_font_rows at each call, so a case must fill the global before the sheet's
// apply asks for the rows.
class FontsProbe : public CPageTab {
 public:
  using CPageTab::CPageTab;
  std::vector<FontSubstitutionRow> SubstitutionRows() override { return g_font_rows; }
};

// What the service was told: the pages of CPSFUNC_SET_RESULT.
std::vector<HANDLE>* g_results = nullptr;
// The service function the sheet came with. Expect saves it here before putting RecordingService
// in its place; saved afterwards, it would be RecordingService itself and the forwarding call
// would recurse without end.
PFNCOMPROPSHEET g_service = nullptr;
LONG_PTR RecordingService(HANDLE sheet, UINT function, LPARAM a, LPARAM b) {
  // For this function the first parameter is the page whose result is set. The null check covers
  // calls outside a test, when no vector is there to take the handle.
  if (function == CPSFUNC_SET_RESULT && g_results) g_results->push_back(reinterpret_cast<HANDLE>(a));
  // Recorded or not, the call goes on to the real service, so the sheet behaves as it would
  // without the recording.
  return g_service(sheet, function, a, b);
}

}  // namespace

namespace {

using namespace drvtest;

// The apply model's printer (tests/data/apply.model) without the engine's headers, which this
// file cannot include beside the class library's.
mfptest::PrinterBuilder PagesPrinter() {
  // The tests look pages up by their English titles, so the locale is set before anything is
  // installed or opened.
  plat::SetMachineSetting("LCID", u"1033");
  const std::vector<BYTE> model = ModelBytes("apply.model");
  xpigen::Model xpi;
  // One font record only: the Fonts test expects a device font count of 1 when the printer's fonts
  // are chosen.
  xpi.fonts = {{u"Courier", 1, 0}};
  const auto lib = [](const char* name) {
    return mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / (std::string(name) + ".so"));
  };
  // The name must be the one in PagesTest::name_, which the sheet headers and RunDevice use to
  // reach this printer.
  mfptest::PrinterBuilder b(u"P1");
  b.Driver(u"Context Driver")
      .DriverFile(u"prndrvui.dll")
      .DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(model))
      .DependentFile(u"prnres.dll", lib("prnres"))
      .DependentFile(u"dtpicker.dll", lib("dtpicker"))
      .DependentFile(u"prndrv.xpi", mfptest::FileContent::Bytes(xpigen::Write(xpi)))
      .HelpFile(u"prndrv.chm", mfptest::FileContent::Text("help"));
  return b;
}

class PagesTest : public DriverTest {
 protected:
  // The creator has to be registered before a sheet opens, because the first page's initialisation
  // makes all the tabs at once. results_ is hooked up here too, so each test starts with an empty
  // record.
  void SetUp() override {
    DriverTest::SetUp();
    g_free_bitmaps = 0;
    g_results = &results_;
    InstallAndOpen(PagesPrinter());
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
    RegisterTabCreator(153, [](int index, UIContext* c) -> CPageTab* { return new FinishingProbe(index, c); });
  }
  // Recording ends first, so that a late service call cannot write into results_ while the fixture
  // goes away. The creator is removed for the tests that follow, and the session ends before the
  // base closes down what it worked on.
  void TearDown() override {
    g_results = nullptr;
    RegisterTabCreator(153, nullptr);
    session_.reset();
    DriverTest::TearDown();
  }
  // Only registers the script; it runs later, inside the modal sheet call, so this must come
  // before that call. The inner lambda holds its own copy of the script because Expect has
  // returned by then.
  static void Expect(ui::SheetScript script) {
    ui::ExpectSheet(u"", [script](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      g_service = reinterpret_cast<PFNCOMPROPSHEET>(c->ComPropSheetFunction);
      c->ComPropSheetFunction = reinterpret_cast<void*>(&RecordingService);
      script(d);
    });
  }
  // Blocks until the script closes the sheet, so each script has to end in Ok or Cancel. No input
  // device mode is given; the result goes to out_, whose 4088 bytes are the 220 public and 3868
  // private bytes of a full device mode.
  LONG Run(ui::SheetScript script, DWORD* result = nullptr) {
    header_ = {sizeof header_, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_PROMPT | DM_COPY};
    Expect(std::move(script));
    DWORD r = 0;
    const LONG rc = CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
    if (result) *result = r;
    return rc;
  }
  // The device sheet on the printer opened as the spooler opens it for an administrator.
  LONG RunDevice(ui::SheetScript script) {
    // The handle from SetUp goes first, and the user is made an administrator before the new open,
    // since access is decided when a handle is opened. The new handle replaces printer_, so
    // PrinterData reads through it afterwards.
    Close();
    plat::SetMachineSetting("Administrators", u"tester");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    device_header_ = {sizeof(DEVICEPROPERTYHEADER), 0, printer_, name_.data()};
    Expect(std::move(script));
    DWORD r = 0;
    return CommonPropertySheetUIW(nullptr, DevicePropertySheets, reinterpret_cast<LPARAM>(&device_header_), &r);
  }
  // An empty result stands for a value that is not there, which the Fonts test relies on. A value
  // above 4096 bytes would come back empty as well, because the call then fails.
  std::vector<BYTE> PrinterData(const char16_t* name) {
    std::u16string n(name);
    DWORD type = 0, needed = 0;
    std::vector<BYTE> value(4096);
    if (GetPrinterDataW(printer_, n.data(), &type, value.data(), static_cast<DWORD>(value.size()), &needed) !=
        ERROR_SUCCESS)
      return {};
    value.resize(needed);
    return value;
  }
  // Each page's dialog keeps the context in its user slot, so this works from any page but only
  // while a page is up.
  static UIContext* ContextOf(ui::SheetDriver& d) {
    return reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
  }
  std::u16string name_ = u"P1";
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  DEVICEPROPERTYHEADER device_header_{};
  std::optional<ui::Session> session_;
  std::vector<HANDLE> results_;
};

// While the first page is up, all six tab windows are its children. Choosing Basic must move tab 0
// under the Basic page by changing its parent: the window handles noted at the start are compared
// with those found after three pages have been shown, and a tab made again would have a new
// handle.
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
    // Tabs 0 to 5 belong to the document sheet. Tab 6 is used by the device sheet, so here it has
    // neither a window nor an object.
    EXPECT_EQ(0, c->TabCreated[6]);
    EXPECT_EQ(nullptr, PageTabOf(c, 6));
    ASSERT_NE(nullptr, PageTabOf(c, 1));
    EXPECT_NE(nullptr, dynamic_cast<FinishingProbe*>(PageTabOf(c, 1)));
    EXPECT_TRUE(IsWindowVisible(first[1]));
    // Read before the script changes anything, so an enabled button can only come from showing the
    // page.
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
  // The setup edits the open sheet just before Ok. page_after matters only when the sheet stays
  // open.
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
         // The slot has the type of a context dialog, so a cross cast is needed to reach the
         // window. It gives null if the slot is empty, which the assertion catches before the
         // window is used.
         auto* panel = dynamic_cast<CWnd*>(c->PrintJobPanel);
         ASSERT_NE(nullptr, panel);
         ui::DialogDriver(panel->GetSafeHwnd()).Choose(18693, 1);
       },
       true, u"Finishing"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The message box is modal and comes up inside Ok, so its answer must be arranged before the
    // sheet runs.
    if (k.page_after == u"Others") session_->ExpectMessageBox(u"Department code not valid!", IDOK);
    bool open_after = false;
    std::u16string page_after;
    Run([&](ui::SheetDriver& d) {
      k.setup(ContextOf(d));
      d.Ok();
      open_after = d.IsOpen();
      // A closed sheet has no page to ask and must not be cancelled. One that stayed open has to
      // be cancelled below, or Run would not return.
      if (!open_after) return;
      page_after = d.PageTitle(d.CurrentIndex());
      d.Cancel();
    });
    EXPECT_EQ(k.stays, open_after);
    if (k.stays) {
      EXPECT_EQ(k.page_after, page_after);
    }
  }
}

// Every document tab hosts a print-job and a profile panel at its anchors, each placed in the
// tab order right after its tab's control; teardown destroys them and leaves the tabs.
TEST_F(PagesTest, PanelsAtTheirAnchorsAfterTheirControls) {
  struct Row {
    int tab;
    int job_after, profile_after;
  };
  // Each row gives the tab and the controls its two panels follow: on tab 0 the job panel comes
  // after control 2117 and the profile panel after 1004.
  const Row rows[] = {{0, 2117, 1004},   {1, 2131, 1001}, {2, 18250, 1017},
                      {3, 18045, 18434}, {4, 2133, 1016}, {5, 18688, 18701}};
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    std::vector<HWND> panels;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.tab);
      CPageTab* tab = PageTabOf(c, row.tab);
      ASSERT_NE(nullptr, tab);
      ASSERT_EQ(2u, tab->Panels().size());
      HWND t = c->TabWindows[std::size_t(row.tab)];
      // Pairs of anchor and preceding control, in the order of Panels(): the job panel is 0 and
      // the profile panel 1. The two anchors have the same ids on all six tabs.
      const std::pair<int, int> placed[] = {{18725, row.job_after}, {18179, row.profile_after}};
      for (std::size_t k = 0; k < 2; ++k) {
        HWND panel = tab->Panels()[k]->GetSafeHwnd();
        panels.push_back(panel);
        EXPECT_EQ(k == 0 ? kPrintJobPanelTemplate : kProfilePanelTemplate, tab->Panels()[k]->Template());
        EXPECT_EQ(t, GetParent(panel));
        RECT anchor{}, at{};
        GetWindowRect(GetDlgItem(t, placed[k].first), &anchor);
        GetWindowRect(panel, &at);
        EXPECT_EQ(anchor.left, at.left) << k;
        EXPECT_EQ(anchor.top, at.top) << k;
        // After its control in the tab order (when the tab's template has that control).
        if (HWND after = GetDlgItem(t, placed[k].second)) {
          // Siblings are chained in tab order. The walk steps over windows in between and ends at
          // null, failing the check, if the panel does not lie further on.
          HWND w = GetWindow(after, GW_HWNDNEXT);
          while (w && w != panel) w = GetWindow(w, GW_HWNDNEXT);
          EXPECT_EQ(panel, w) << k;
        }
        EXPECT_TRUE(GetWindowLongPtrW(panel, GWL_STYLE) & WS_VISIBLE) << k;
      }
    }
    // The slots name the panels made last: the Others tab's.
    EXPECT_EQ(PageTabOf(c, 5)->Panels()[0].get(), c->PrintJobPanel);
    EXPECT_EQ(PageTabOf(c, 5)->Panels()[1].get(), c->ProfilePanel);
    // Called by hand while the sheet is still up, so that the destroyed panels and the surviving
    // tab windows can be told apart before closing destroys the rest.
    TeardownAllTabs(c);
    for (HWND panel : panels) EXPECT_FALSE(IsWindow(panel));
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(IsWindow(c->TabWindows[i])) << i;
    EXPECT_EQ(nullptr, c->PrintJobPanel);
    EXPECT_EQ(nullptr, c->ProfilePanel);
    d.Cancel();
  });
}

// In a device sheet the panels are made and kept but neither placed nor shown.
TEST_F(PagesTest, DevicePanelsStayUnplacedAndHidden) {
  RunDevice([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ASSERT_NE(nullptr, PageTabOf(c, 7));
    EXPECT_EQ(nullptr, c->PrintJobPanel) << "the device tabs make no panels themselves";
    // The call below receives a window and the context but no tab object, so the tab is named
    // through CurrentTab first.
    c->CurrentTab = PageTabOf(c, 7);
    EXPECT_NE(0, CreateJobAndProfilePanels(c->ResourceLibrary, c->TabWindows[7], c));
    for (ContextDialog* slot : {c->PrintJobPanel, c->ProfilePanel}) {
      auto* panel = dynamic_cast<CWnd*>(slot);
      ASSERT_NE(nullptr, panel);
      EXPECT_FALSE(GetWindowLongPtrW(panel->GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE);
      RECT r{};
      GetWindowRect(panel->GetSafeHwnd(), &r);
      // Turns screen coordinates into those of the tab's client area, taking the rectangle as two
      // points. A panel that was not moved to an anchor lies at 0, 0.
      MapWindowPoints(nullptr, c->TabWindows[7], reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ(0, r.left);
      EXPECT_EQ(0, r.top);
    }
    d.Cancel();
  });
}

// The Fonts step: the font option into the device mode and DeviceInfo; the substitution table
// written to FontSubs and FontSubAll without its downloaded and identity rows; pages 6 and 7
// reported. "Always Use Printer Fonts" with an empty table writes nothing.
TEST_F(PagesTest, FontsStepOptionsAndSubstitutions) {
  RegisterTabCreator(108, [](int index, UIContext* c) -> CPageTab* { return new FontsProbe(index, c); });
  struct Case {
    int32_t option;
    std::vector<FontSubstitutionRow> rows;
    int16_t font_option;
    bool lists;
  };
  // In the first case only Times New Roman with Courier is left: Arial maps to itself and Symbol
  // is downloaded. Option 3 gives 0x7FFF in the device mode, options 0 and 1 give 0, so DeviceInfo
  // is what tells those two apart.
  const Case cases[] = {
      {3,
       {{u"Times New Roman", u"Courier"}, {u"Arial", u"Arial"}, {u"Symbol", u"Download as Soft Font"}},
       0x7FFF,
       true},
      {0, {{u"Arial", u"Helvetica"}}, 0, true},
      {1, {}, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.option);
    // A new installation for each case, so that lists written by an earlier case cannot pass for
    // those of the last one, which expects none.
    InstallAndOpen(PagesPrinter().Replace());
    g_font_rows = k.rows;
    results_.clear();
    // Start values that no case expects, so a script that did not get as far as reading the device
    // mode fails the checks.
    int16_t font_option = -1;
    uint32_t font_count = 99;
    HANDLE pages[2] = {};
    RunDevice([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      c->FontModeTable = std::make_unique<ComboIdEntry[]>(5);
      // The last member runs from 0 to 3 in step with the item order, so the index chosen below is
      // also the number expected in DeviceInfo. The filling call takes no count; the list closes
      // with an all-zero entry.
      const ComboIdEntry table[5] = {{0, -1, 4199, 0}, {0, -1, 4200, 1}, {0, -1, 4201, 2}, {0, -1, 4202, 3}, {}};
      std::copy(std::begin(table), std::end(table), c->FontModeTable.get());
      FillComboFromIdTable(c->TabWindows[6], c, 18001, c->FontModeTable.get(), -1);
      d.ChoosePage(u"Fonts");
      ui::DialogDriver(c->TabWindows[6]).Choose(18001, k.option);
      pages[0] = c->PageHandles[6];
      pages[1] = c->PageHandles[7];
      d.Ok();
      // Read after Ok, because it is the apply step that puts the option and the font count into
      // the device mode.
      ConstPrivateDevmode pd(c->PrivateDevmode);
      font_option = pd.FontOptionValue();
      font_count = pd.DeviceFontCount();
    });
    EXPECT_EQ(k.font_option, font_option);
    EXPECT_EQ(k.option == 1 ? 1u : 0u, font_count) << "the model's font records for the printer's fonts";
    const std::vector<BYTE> info = PrinterData(u"DeviceInfo");
    ASSERT_EQ(40u, info.size());
    // A 16-bit number, low byte first: bytes 3 and 0 give option 3.
    EXPECT_EQ(k.option, info[28] | info[29] << 8);
    EXPECT_EQ((std::vector<HANDLE>{pages[0], pages[1]}), results_);
    const std::vector<BYTE> subs = PrinterData(u"FontSubs");
    if (!k.lists) {
      EXPECT_TRUE(subs.empty());
      continue;
    }
    EXPECT_EQ(subs, PrinterData(u"FontSubAll"));
    std::u16string text(subs.size() / 2, u'\0');
    std::memcpy(text.data(), subs.data(), subs.size());
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(std::u16string(3, u'\0'), text.substr(text.size() - 3)) << "the last string's NUL, then two NULs";
    std::vector<std::u16string> strings;
    // Stops ahead of the two closing NULs. For the first case the text has 15 + 1 + 7 + 1 + 2 = 26
    // characters: strings start at 0 and 16, then at is 24 and 24 + 2 is no longer below 26.
    for (std::size_t at = 0; at + 2 < text.size();) {
      const std::size_t end = text.find(u'\0', at);
      strings.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(0u, strings.size() % 2);
    ASSERT_GE(strings.size(), 2u);
    EXPECT_EQ(k.rows[0].face, strings[0]);
    EXPECT_EQ(k.rows[0].device, strings[1]);
    // Strings come in pairs, the face at the even index and its device font at the odd one.
    for (std::size_t i = 0; i < strings.size(); i += 2) {
      EXPECT_NE(strings[i], strings[i + 1]) << "no identity pair";
      EXPECT_NE(u"Download as Soft Font", strings[i + 1]);
      EXPECT_NE(u"Symbol", strings[i]);
    }
  }
  // TearDown removes only creator 153, so this one is taken back here.
  RegisterTabCreator(108, nullptr);
}

TEST_F(PagesTest, HelpOpensThePagesContext) {
  Run([&](ui::SheetDriver& d) {
    // Drops calls noted earlier, so that the two expected below are exactly those made by this
    // script.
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
  // Compares only the last 10 characters, the length of the file name, so the folder does not
  // matter.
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
  // With all the text selected, a working cut would empty the box, so the unchanged "12" shows
  // that the message was swallowed. The selection also lets WM_CLEAR remove everything later.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  for (UINT m : {WM_CUT, WM_COPY, WM_PASTE}) {
    EXPECT_EQ(0, SendMessageW(edit, m, 0, 0)) << m;
    EXPECT_EQ(u"12", ui::ReadText(edit)) << m;
  }
  SendMessageW(edit, WM_CLEAR, 0, 0);
  EXPECT_EQ(u"", ui::ReadText(edit));
  SendMessageW(edit, WM_CHAR, u'7', 0);
  EXPECT_EQ(u"7", ui::ReadText(edit));
  // Destroyed through the object while it is still attached to the window, before it goes out of
  // scope.
  box.DestroyWindow();
}

}  // namespace
