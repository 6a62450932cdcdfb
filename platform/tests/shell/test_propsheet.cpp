// Property sheets and the common property-sheet service, driven by scripts as a person
// would: the order of the page notifications, refusals, page selection by template id,
// Apply and Cancel, wizards, and page handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libs/sheettest.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/prsht.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

std::vector<std::string> g_log;

// What a test page answers, and an action it takes on a notification before answering.
struct PageSpec {
  std::string name;
  LRESULT setactive = 0;
  LRESULT kill = FALSE;
  LRESULT apply = PSNRET_NOERROR;
  LRESULT querycancel = FALSE;
  LRESULT wiznext = 0;
  LRESULT wizback = 0;
  LRESULT wizfinish = FALSE;
  std::function<void(HWND page, UINT code)> action;
  bool result_only_for_apply = false;  // answers TRUE to every notification, sets a result for PSN_APPLY only
};

std::string CodeName(const PSHNOTIFY& n) {
  switch (n.hdr.code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return n.lParam ? "apply ok" : "apply";
    case PSN_RESET: return "reset";
    case PSN_HELP: return "help";
    case PSN_QUERYCANCEL: return "querycancel";
    case PSN_WIZNEXT: return "wiznext";
    case PSN_WIZBACK: return "wizback";
    case PSN_WIZFINISH: return "wizfinish";
    default: return "code " + std::to_string(static_cast<int>(n.hdr.code));
  }
}

LRESULT Answer(const PageSpec& s, UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return s.setactive;
    case PSN_KILLACTIVE: return s.kill;
    case PSN_APPLY: return s.apply;
    case PSN_QUERYCANCEL: return s.querycancel;
    case PSN_WIZNEXT: return s.wiznext;
    case PSN_WIZBACK: return s.wizback;
    case PSN_WIZFINISH: return s.wizfinish;
    default: return 0;
  }
}

INT_PTR PageProc(HWND page, UINT m, WPARAM, LPARAM l) {
  if (m == WM_INITDIALOG) {
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(l);
    auto* spec = reinterpret_cast<PageSpec*>(psp->lParam);
    SetWindowLongPtrW(page, DWLP_USER, psp->lParam);
    g_log.push_back(spec->name + " init");
    return TRUE;
  }
  auto* spec = reinterpret_cast<PageSpec*>(GetWindowLongPtrW(page, DWLP_USER));
  if (!spec) return FALSE;
  if (m == WM_NOTIFY) {
    const auto* n = reinterpret_cast<const PSHNOTIFY*>(l);
    g_log.push_back(spec->name + " " + CodeName(*n));
    if (spec->action) spec->action(page, n->hdr.code);
    if (!spec->result_only_for_apply || n->hdr.code == PSN_APPLY)
      SetWindowLongPtrW(page, DWLP_MSGRESULT, Answer(*spec, n->hdr.code));
    return TRUE;
  }
  return FALSE;
}

// A sheet of page records.
PROPSHEETHEADERW SheetHeader(std::vector<PROPSHEETPAGEW>& recs, const char16_t* caption, DWORD flags = 0) {
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | flags;
  h.pszCaption = caption;
  h.nPages = static_cast<UINT>(recs.size());
  h.ppsp = recs.data();
  return h;
}

PROPSHEETPAGEW PageRecord(WORD tmpl, PageSpec* spec, const char16_t* title) {
  PROPSHEETPAGEW p{};
  p.dwSize = sizeof p;
  p.dwFlags = PSP_USETITLE | PSP_HASHELP;
  p.pszTemplate = MAKEINTRESOURCEW(tmpl);
  p.pszTitle = title;
  p.pfnDlgProc = PageProc;
  p.lParam = reinterpret_cast<LPARAM>(spec);
  return p;
}

// --- A printer driver's sheet procedure, as the service calls it -------------------------------

struct Driver {
  std::vector<PageSpec>* pages = nullptr;
  LONG init_result = 1;
  bool add_pages = true;
};
Driver g_driver;

const WORD kTemplates[] = {IDD_SHEET_PAGE, IDD_SHEET_SECOND, IDD_SHEET_THIRD};
const char16_t* const kTitles[] = {MAKEINTRESOURCEW(IDS_PAGE_TITLE), u"Finishing", u"Paper Handling"};

LONG DriverSheets(PROPSHEETUI_INFO* info, LPARAM lp) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      g_log.push_back("driver init");
      info->Result = 1;
      for (std::size_t i = 0; g_driver.add_pages && i < g_driver.pages->size(); ++i) {
        PROPSHEETPAGEW p = PageRecord(kTemplates[i], &(*g_driver.pages)[i], kTitles[i]);
        const LONG_PTR h =
            info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&p), 0);
        if (!h) return 0;
      }
      return g_driver.init_result;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* hdr = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lp);
      hdr->pTitle = u"Printer";
      hdr->Flags |= PSUIHDRF_PROPTITLE;
      g_log.push_back("driver header");
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      g_log.push_back("driver set result " + std::to_string(reinterpret_cast<SETRESULT_INFO*>(lp)->Result));
      info->Result = 1;
      return 1;
    case PROPSHEETUI_REASON_DESTROY: g_log.push_back("driver destroy " + std::to_string(lp)); return 1;
    default: return 1;
  }
}

class SheetTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
    g_driver = Driver{};
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
  }
  void TearDown() override {
    session_.reset();
    TestRoot::TearDown();
  }

  // The driver's sheet through the service, answered by `script`.
  LONG RunService(std::vector<PageSpec>& pages, ui::SheetScript script, DWORD* result = nullptr) {
    g_driver.pages = &pages;
    ui::ExpectSheet(u"Printer Properties", std::move(script));
    DWORD r = 0;
    const LONG rc = CommonPropertySheetUIW(nullptr, DriverSheets, 0, &r);
    if (result) *result = r;
    return rc;
  }

  // A plain sheet of the given pages (templates in page order), answered by `script`.
  INT_PTR RunSheet(std::vector<PageSpec>& pages, DWORD flags, ui::SheetScript script, UINT start = 0) {
    static const WORD kAll[] = {IDD_SHEET_PAGE, IDD_SHEET_SECOND, IDD_SHEET_THIRD, IDD_SHEET_FOURTH};
    std::vector<PROPSHEETPAGEW> recs;
    for (std::size_t i = 0; i < pages.size(); ++i) recs.push_back(PageRecord(kAll[i], &pages[i], u"Page"));
    PROPSHEETHEADERW h = SheetHeader(recs, u"Sheet", flags);
    h.nStartPage = start;
    ui::ExpectSheet(u"Sheet", std::move(script));
    return PropertySheetW(&h);
  }

  // The log without the pages' window destruction, whose order is the window system's.
  static std::vector<std::string> Log() { return g_log; }
  static std::vector<std::string> Since(const std::string& first) {
    std::vector<std::string> out;
    bool on = false;
    for (const auto& e : g_log) {
      on = on || e == first;
      if (on) out.push_back(e);
    }
    return out;
  }

  std::optional<ui::Session> session_;
};

std::vector<PageSpec> ThreePages() { return {{"A"}, {"B"}, {"C"}}; }

// The driver adds three pages at INIT; every page is made when first shown; OK leaves the
// current page, then applies every page in order; the service reports the result and ends.
TEST_F(SheetTest, ServiceRunsTheDriversPagesAndOkAppliesEachInOrder) {
  auto pages = ThreePages();
  DWORD result = 0;
  int shown_pages = 0;
  std::u16string first_title;
  const LONG rc = RunService(
      pages,
      [&](ui::SheetDriver& d) {
        shown_pages = d.PageCount();
        first_title = d.PageTitle(0);
        d.ChoosePage(1);
        d.ChoosePage(u"Paper Handling");
        d.Ok();
      },
      &result);
  EXPECT_EQ(CPSUI_OK, rc);
  EXPECT_EQ(1u, result);
  EXPECT_EQ(3, shown_pages);
  EXPECT_EQ(u"Basic", first_title);
  const std::vector<std::string> want = {
      "driver init",     "driver header", "A init",       "A setactive", "A killactive",
      "B init",          "B setactive",   "B killactive", "C init",      "C setactive",
      "C killactive",    "A apply ok",    "B apply ok",   "C apply ok",  "driver set result 1",
      "driver destroy 1"};
  EXPECT_EQ(want, Log());
}

// A page that refuses the apply keeps the sheet open: on the current page for
// PSNRET_INVALID_NOCHANGEPAGE, on the refusing page for PSNRET_INVALID; later pages are not
// applied; a cancel then ends the sheet without a result for the driver.
struct RefusalCase {
  LRESULT answer;
  int page_after;
  std::vector<std::string> after_ok;
};

class ApplyRefusal : public SheetTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ApplyRefusal, KeepsTheSheetOpen) {
  const RefusalCase& c = GetParam();
  auto pages = ThreePages();
  pages[1].apply = c.answer;
  bool open = false;
  int current = -1;
  const LONG rc = RunService(pages, [&](ui::SheetDriver& d) {
    d.ChoosePage(1);
    d.ChoosePage(2);
    g_log.push_back("press ok");
    d.Ok();
    open = d.IsOpen();
    current = d.CurrentIndex();
    d.Cancel();
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(c.page_after, current);
  EXPECT_EQ(CPSUI_CANCEL, rc);
  std::vector<std::string> want = c.after_ok;
  for (const char* p : {"A", "B", "C"}) want.push_back(std::string(p) + " reset");
  want.push_back("driver destroy 0");
  const auto got = Since("press ok");
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(want, std::vector<std::string>(got.begin() + 1, got.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ApplyRefusal,
    ::testing::Values(
        RefusalCase{PSNRET_INVALID_NOCHANGEPAGE, 2, {"C killactive", "A apply ok", "B apply ok", "C querycancel"}},
        RefusalCase{PSNRET_INVALID, 1, {"C killactive", "A apply ok", "B apply ok", "B setactive", "B querycancel"}}));

// A driver's page reaches the frame both as its parent and as its parent's parent: a change
// report enables Apply, a selection by template id shows that page, and the Apply button
// applies and reports the result to the driver while the sheet stays open.
TEST_F(SheetTest, DriverPagesReachTheFrameAsParentAndGrandparent) {
  for (int levels : {1, 2}) {
    SCOPED_TRACE(levels);
    g_log.clear();
    auto pages = ThreePages();
    bool apply_before = true, apply_after_change = false, apply_after_apply = true;
    int selected = -1;
    const LONG rc = RunService(pages, [&](ui::SheetDriver& d) {
      HWND page = d.Page().hwnd();
      HWND frame_side = levels == 1 ? GetParent(page) : GetParent(GetParent(page));
      apply_before = d.ButtonEnabled(ID_APPLY_NOW);
      SendMessageW(frame_side, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      apply_after_change = d.ButtonEnabled(ID_APPLY_NOW);
      SendMessageW(frame_side, PSM_SETCURSELID, 0, IDD_SHEET_THIRD);
      selected = d.CurrentIndex();
      d.Apply();
      apply_after_apply = d.ButtonEnabled(ID_APPLY_NOW);
      d.Cancel();
    });
    EXPECT_FALSE(apply_before);
    EXPECT_TRUE(apply_after_change);
    EXPECT_EQ(2, selected);
    EXPECT_FALSE(apply_after_apply);
    // Applied once: the sheet's changes stand although it was closed with Cancel.
    EXPECT_EQ(CPSUI_OK, rc);
    const std::vector<std::string> want = {"C killactive",  "A apply", "C apply", "driver set result 1", "C setactive",
                                           "C querycancel", "A reset", "C reset", "driver destroy 1"};
    EXPECT_EQ(want, Since("C killactive"));
  }
}

// A page that refuses an apply by selecting another page (by its template id) and answering
// PSNRET_INVALID_NOCHANGEPAGE leaves the sheet open on the page it selected.
TEST_F(SheetTest, ApplySelectingAPageByTemplateIdStaysThere) {
  auto pages = ThreePages();
  pages[2].apply = PSNRET_INVALID_NOCHANGEPAGE;
  pages[2].action = [](HWND page, UINT code) {
    if (code == PSN_APPLY) SendMessageW(GetParent(GetParent(page)), PSM_SETCURSELID, 0, IDD_SHEET_SECOND);
  };
  int current = -1;
  RunService(pages, [&](ui::SheetDriver& d) {
    d.ChoosePage(2);
    d.Ok();
    current = d.CurrentIndex();
    d.Cancel();
  });
  EXPECT_EQ(1, current);
}

// The service on a worker thread, with a page that opens a modal dialog of its own while it
// applies: each is answered by its own script.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

TEST_F(SheetTest, SheetOnAWorkerThreadWithANestedDialog) {
  auto pages = ThreePages();
  pages[0].action = [](HWND page, UINT code) {
    if (code != PSN_APPLY) return;
    const INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SHEET_FOURTH), page, PlainDialogProc, 0);
    g_log.push_back("inner dialog " + std::to_string(r));
  };
  session_->ExpectDialog(IDD_SHEET_FOURTH, [](ui::DialogDriver& d) { EndDialog(d.hwnd(), IDOK); });
  LONG rc = -100;
  std::thread worker([&] { rc = RunService(pages, [](ui::SheetDriver& d) { d.Ok(); }); });
  worker.join();
  EXPECT_EQ(CPSUI_OK, rc);
  EXPECT_EQ((std::vector<std::string>{"A apply ok", "inner dialog 1", "driver set result 1", "driver destroy 1"}),
            Since("A apply ok"));
}

TEST_F(SheetTest, ServiceFailuresEndWithDestroy) {
  struct Case {
    LONG init_result;
    bool add_pages;
    LONG rc;
  };
  for (const Case& c : {Case{0, true, ERR_CPSUI_GETLASTERROR}, Case{1, false, ERR_CPSUI_NO_PROPSHEETPAGE}}) {
    g_log.clear();
    auto pages = ThreePages();
    g_driver.pages = &pages;
    g_driver.init_result = c.init_result;
    g_driver.add_pages = c.add_pages;
    EXPECT_EQ(c.rc, CommonPropertySheetUIW(nullptr, DriverSheets, 0, nullptr));
    EXPECT_EQ((std::vector<std::string>{"driver init", "driver destroy 0"}), Log());
  }
}

// Changing pages: the page left may refuse (PSN_KILLACTIVE TRUE); then the new page is not
// even made. PSM_SETCURSELID and PSM_SETCURSEL select pages in a plain sheet too.
TEST_F(SheetTest, PageChangeRefusedByKillActive) {
  auto pages = ThreePages();
  pages[0].kill = TRUE;
  int after = -1;
  RunSheet(pages, 0, [&](ui::SheetDriver& d) {
    d.ChoosePage(2);
    after = d.CurrentIndex();
    pages[0].kill = FALSE;
    SendMessageW(GetParent(d.Page().hwnd()), PSM_SETCURSELID, 0, IDD_SHEET_SECOND);
    d.Cancel();
  });
  EXPECT_EQ(0, after);
  const std::vector<std::string> want = {"A init",      "A setactive",   "A killactive", "A killactive", "B init",
                                         "B setactive", "B querycancel", "A reset",      "B reset"};
  EXPECT_EQ(want, Log());
}

// A page that answers every notification as handled but sets a result only for PSN_APPLY
// answers 0 to the others: a refused apply does not make it refuse the next page change.
TEST_F(SheetTest, ANotificationWithoutAResultAnswersZero) {
  auto pages = ThreePages();
  pages[0].result_only_for_apply = true;
  pages[0].apply = PSNRET_INVALID_NOCHANGEPAGE;
  int after = -1;
  RunSheet(pages, 0, [&](ui::SheetDriver& d) {
    d.Ok();
    d.ChoosePage(1);
    after = d.CurrentIndex();
    d.Cancel();
  });
  EXPECT_EQ(1, after);
}

TEST_F(SheetTest, SelectionMessagesAnswerWhetherAPageWasShown) {
  auto pages = ThreePages();
  std::vector<LRESULT> got;
  std::vector<std::u16string> titles;
  RunSheet(pages, 0, [&](ui::SheetDriver& d) {
    HWND frame = d.hwnd();
    got.push_back(SendMessageW(frame, PSM_SETCURSELID, 0, IDD_SHEET_THIRD));
    got.push_back(SendMessageW(frame, PSM_SETCURSELID, 0, 999));  // no such template
    got.push_back(SendMessageW(frame, PSM_SETCURSEL, 1, 0));
    got.push_back(SendMessageW(frame, PSM_SETCURSEL, 7, 0));  // no such index
    got.push_back(SendMessageW(frame, PSM_IDTOINDEX, 0, IDD_SHEET_THIRD));
    got.push_back(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0) == reinterpret_cast<LRESULT>(d.Page().hwnd()));
    SendMessageW(frame, PSM_SETTITLEW, PSH_PROPTITLE, reinterpret_cast<LPARAM>(u"Printer"));
    titles.push_back(ui::ReadText(frame));
    SendMessageW(frame, PSM_SETTITLEW, 0, reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(IDS_PAGE_TITLE)));
    titles.push_back(ui::ReadText(frame));
    d.Cancel();
  });
  EXPECT_EQ((std::vector<LRESULT>{TRUE, FALSE, TRUE, FALSE, 2, TRUE}), got);
  EXPECT_EQ((std::vector<std::u16string>{u"Printer Properties", u"Basic"}), titles);
}

// The sheet's result and the Apply button.
TEST_F(SheetTest, ApplyAndCancelDecideTheResult) {
  struct Case {
    const char* name;
    std::function<void(ui::SheetDriver&)> script;
    INT_PTR result;
  };
  const Case cases[] = {
      {"cancel", [](ui::SheetDriver& d) { d.Cancel(); }, 0},
      {"ok", [](ui::SheetDriver& d) { d.Ok(); }, 1},
      {"apply then cancel",
       [](ui::SheetDriver& d) {
         SendMessageW(d.hwnd(), PSM_CHANGED, reinterpret_cast<WPARAM>(d.Page().hwnd()), 0);
         d.Apply();
         d.Cancel();
       },
       1},
      {"reboot asked",
       [](ui::SheetDriver& d) {
         SendMessageW(d.hwnd(), PSM_REBOOTSYSTEM, 0, 0);
         d.Ok();
       },
       ID_PSREBOOTSYSTEM},
      {"close box", [](ui::SheetDriver& d) { ui::Close(d.hwnd()); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pages = ThreePages();
    EXPECT_EQ(c.result, RunSheet(pages, 0, c.script));
  }
}

TEST_F(SheetTest, ApplyFollowsChangedAndUnchanged) {
  auto pages = ThreePages();
  std::vector<bool> states;
  RunSheet(pages, 0, [&](ui::SheetDriver& d) {
    HWND a = d.Page().hwnd();
    d.ChoosePage(1);
    HWND b = d.Page().hwnd();
    states.push_back(d.ButtonEnabled(ID_APPLY_NOW));
    SendMessageW(d.hwnd(), PSM_CHANGED, reinterpret_cast<WPARAM>(a), 0);
    SendMessageW(d.hwnd(), PSM_CHANGED, reinterpret_cast<WPARAM>(b), 0);
    SendMessageW(d.hwnd(), PSM_UNCHANGED, reinterpret_cast<WPARAM>(a), 0);
    states.push_back(d.ButtonEnabled(ID_APPLY_NOW));  // b still changed
    SendMessageW(d.hwnd(), PSM_UNCHANGED, reinterpret_cast<WPARAM>(b), 0);
    states.push_back(d.ButtonEnabled(ID_APPLY_NOW));
    d.Cancel();
  });
  EXPECT_EQ((std::vector<bool>{false, true, false}), states);
  // Without an Apply button.
  auto more = ThreePages();
  bool has_apply = true;
  RunSheet(more, PSH_NOAPPLYNOW, [&](ui::SheetDriver& d) {
    has_apply = d.ButtonVisible(ID_APPLY_NOW);
    d.Cancel();
  });
  EXPECT_FALSE(has_apply);
}

TEST_F(SheetTest, CancelRefusedByQueryCancelKeepsTheSheet) {
  auto pages = ThreePages();
  pages[0].querycancel = TRUE;
  bool open = false;
  RunSheet(pages, 0, [&](ui::SheetDriver& d) {
    d.Cancel();
    open = d.IsOpen();
    pages[0].querycancel = FALSE;
    d.Cancel();
  });
  EXPECT_TRUE(open);
  EXPECT_EQ((std::vector<std::string>{"A init", "A setactive", "A querycancel", "A querycancel", "A reset"}), Log());
}

// Keys in a page act on the sheet's buttons: Enter the default button, Escape Cancel.
TEST_F(SheetTest, KeysInAPageReachTheSheetsButtons) {
  struct Case {
    int vk;
    DWORD flags;
    const char* last;
  };
  for (const Case& c :
       {Case{VK_RETURN, 0, "A apply ok"}, Case{VK_ESCAPE, 0, "A reset"}, Case{VK_RETURN, PSH_WIZARD, "A wiznext"}}) {
    SCOPED_TRACE(c.last);
    g_log.clear();
    auto pages = ThreePages();
    RunSheet(pages, c.flags, [&](ui::SheetDriver& d) {
      d.Page().PressKey(IDC_PAGE_EDIT, c.vk);
      if (d.IsOpen()) d.Cancel();
    });
    const auto log = Log();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), c.last));
  }
}

TEST_F(SheetTest, HelpGoesToTheCurrentPage) {
  auto pages = ThreePages();
  RunSheet(pages, 0, [&](ui::SheetDriver& d) {
    d.ChoosePage(1);
    d.Help();
    d.Cancel();
  });
  EXPECT_EQ("B help", Log()[5]);
}

// Wizards: Next and Back go to the neighbour, stay on -1, jump to a template id; a page that
// refuses activation (-1) is passed over in the direction of travel; Finish ends the sheet
// unless the page keeps it.
TEST_F(SheetTest, WizardNavigation) {
  std::vector<PageSpec> pages = {{"A"}, {"B"}, {"C"}, {"D"}};
  pages[1].setactive = -1;  // B never shows
  std::vector<int> at;
  bool finish_shown_before = true, finish_shown_after = false;
  const INT_PTR r = RunSheet(pages, PSH_WIZARD, [&](ui::SheetDriver& d) {
    finish_shown_before = d.ButtonVisible(ID_WIZFINISH);
    d.Next();  // A -> (B refuses) -> C
    at.push_back(d.CurrentIndex());
    pages[2].wiznext = -1;
    d.Next();  // stays on C
    at.push_back(d.CurrentIndex());
    pages[2].wiznext = IDD_SHEET_FOURTH;
    d.Next();  // jumps to D by its template id
    at.push_back(d.CurrentIndex());
    d.Back();  // D -> C
    at.push_back(d.CurrentIndex());
    SendMessageW(d.hwnd(), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
    finish_shown_after = d.ButtonVisible(ID_WIZFINISH) && d.ButtonEnabled(ID_WIZFINISH);
    pages[2].wizfinish = TRUE;
    d.Finish();  // kept open
    at.push_back(d.IsOpen() ? 1 : 0);
    pages[2].wizfinish = FALSE;
    d.Finish();
  });
  EXPECT_EQ((std::vector<int>{2, 2, 3, 2, 1}), at);
  EXPECT_FALSE(finish_shown_before);
  EXPECT_TRUE(finish_shown_after);
  EXPECT_EQ(1, r);
  EXPECT_EQ("B setactive", Log()[5]);
  EXPECT_EQ("C wizfinish", Log().back());
}

// Page handles: the callback sees ADDREF when the handle is made, CREATE before the page's
// window (a refusal leaves the page out), RELEASE once when the sheet ends; a handle is
// destroyed once; the parent's reference count goes back to zero.
std::vector<std::string> g_callbacks;
UINT CALLBACK PageCallback(HWND, UINT msg, LPPROPSHEETPAGEW p) {
  auto* spec = reinterpret_cast<PageSpec*>(p->lParam);
  static const char* const kNames[] = {"addref", "release", "create"};
  g_callbacks.push_back(spec->name + " " + kNames[msg]);
  return spec->name == "B" && msg == PSPCB_CREATE ? 0 : 1;
}

TEST_F(SheetTest, PageHandlesLiveAndDieOnce) {
  g_callbacks.clear();
  auto pages = ThreePages();
  UINT refs = 0;
  std::vector<HPROPSHEETPAGE> handles;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    PROPSHEETPAGEW p = PageRecord(kTemplates[i], &pages[i], u"Page");
    p.dwFlags |= PSP_USECALLBACK | PSP_USEREFPARENT;
    p.pfnCallback = PageCallback;
    p.pcRefParent = &refs;
    handles.push_back(CreatePropertySheetPageW(&p));
    ASSERT_NE(nullptr, handles.back());
  }
  EXPECT_EQ(3u, refs);
  // A handle never given to a sheet is the caller's to destroy, once.
  EXPECT_TRUE(DestroyPropertySheetPage(handles[2]));
  EXPECT_FALSE(DestroyPropertySheetPage(handles[2]));
  handles.pop_back();
  EXPECT_EQ(2u, refs);

  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.pszCaption = u"Sheet";
  h.nPages = static_cast<UINT>(handles.size());
  h.phpage = handles.data();
  int current = -1;
  ui::ExpectSheet(u"Sheet", [&](ui::SheetDriver& d) {
    d.ChoosePage(1);  // B refuses to be made: the sheet stays on A
    current = d.CurrentIndex();
    d.Cancel();
  });
  PropertySheetW(&h);
  EXPECT_EQ(0, current);
  EXPECT_EQ(0u, refs);
  EXPECT_EQ((std::vector<std::string>{"A addref", "B addref", "C addref", "C release", "A create", "B create",
                                      "A release", "B release"}),
            g_callbacks);
  EXPECT_FALSE(DestroyPropertySheetPage(handles[0]));  // the sheet destroyed it
}

TEST_F(SheetTest, BadArgumentsAreRefused) {
  EXPECT_EQ(nullptr, CreatePropertySheetPageW(nullptr));
  PROPSHEETPAGEW small{};
  small.dwSize = 20;
  EXPECT_EQ(nullptr, CreatePropertySheetPageW(&small));
  EXPECT_EQ(-1, PropertySheetW(nullptr));
  PROPSHEETHEADERW none{};
  none.dwSize = sizeof none;
  EXPECT_EQ(-1, PropertySheetW(&none));
  EXPECT_FALSE(DestroyPropertySheetPage(reinterpret_cast<HPROPSHEETPAGE>(&none)));
}

// A page template written as a pop-up becomes a hidden child of the sheet, placed in the page
// area, shown only while it is the current page.
TEST_F(SheetTest, PagesAreChildrenShownOnlyWhenCurrent) {
  std::vector<PageSpec> pages = {{"A"}, {"B"}, {"C"}, {"D"}};
  bool d_child = false, d_visible = false, a_hidden = false;
  RunSheet(pages, 0, [&](ui::SheetDriver& d) {
    HWND a = d.Page().hwnd();
    d.ChoosePage(3);
    HWND dp = d.Page().hwnd();
    d_child = (GetWindowLongW(dp, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) && GetParent(dp) == d.hwnd();
    d_visible = IsWindowVisible(dp) != FALSE;
    a_hidden = !IsWindowVisible(a);
    d.Cancel();
  });
  EXPECT_TRUE(d_child);
  EXPECT_TRUE(d_visible);
  EXPECT_TRUE(a_hidden);
}

// A page is a plain child in the page area, whatever its template says (these have CAPTION,
// which gives WS_CAPTION): no caption bar and no frame of its own. The tab strip and the button
// row below it keep margins of 7 dialog units of the pages' font (6 x 13 base units: 10 pixels
// across, 11 down), the page area is the strip's display area, the buttons are 50 x 14 units,
// the sheet fits the largest page.
// A page whose template is marked disabled is an enabled child all the same: its controls
// take the focus.
TEST_F(SheetTest, ADisabledPageTemplateGivesAnEnabledPage) {
  PageSpec spec{"D"};
  std::vector<PROPSHEETPAGEW> recs = {PageRecord(IDD_SHEET_DISABLED, &spec, u"Page")};
  PROPSHEETHEADERW h = SheetHeader(recs, u"Sheet", 0);
  bool enabled = false, focused = false;
  ui::ExpectSheet(u"Sheet", [&](ui::SheetDriver& d) {
    enabled = IsWindowEnabled(d.Page().hwnd()) != FALSE;
    HWND edit = d.Page().Control(IDC_PAGE_EDIT);
    SetFocus(edit);
    focused = GetFocus() == edit;
    d.Cancel();
  });
  PropertySheetW(&h);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(focused);
}

TEST_F(SheetTest, PagesSitInTheirAreaWithoutFramesAndTheButtonsBelowIt) {
  std::vector<PageSpec> pages = {{"A"}, {"B"}};
  plat::Image img;
  RECT page{}, ok{}, help{}, client{}, strip{}, display{};
  POINT origin{};
  DWORD page_style = 0;
  RunSheet(pages, 0, [&](ui::SheetDriver& d) {
    HWND frame = d.hwnd();
    auto in_client = [&](HWND h) {
      RECT r;
      GetWindowRect(h, &r);
      MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    page = in_client(d.Page().hwnd());
    HWND tab = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
    strip = display = in_client(tab);
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    page_style = ui::Style(d.Page().hwnd());
    ok = in_client(GetDlgItem(frame, IDOK));
    help = in_client(GetDlgItem(frame, IDHELP));  // the last of OK, Cancel, Apply, Help
    GetClientRect(frame, &client);
    RECT wr;
    GetWindowRect(frame, &wr);
    origin = POINT{0, 0};
    ClientToScreen(frame, &origin);
    origin.x -= wr.left;
    origin.y -= wr.top;
    img = ui::Picture(frame);
    d.Cancel();
  });
  ASSERT_GT(img.width, 0);
  EXPECT_EQ(0u, page_style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_POPUP | WS_SYSMENU));
  EXPECT_EQ(static_cast<DWORD>(WS_CHILD), page_style & WS_CHILD);
  // The strip in the margins; the page: exactly its template's size, in the strip's display area.
  EXPECT_EQ(10, strip.left);
  EXPECT_EQ(11, strip.top);
  EXPECT_EQ(10, client.right - strip.right);
  EXPECT_TRUE(EqualRect(&page, &display));
  EXPECT_EQ(375, page.right - page.left);
  EXPECT_EQ(292, page.bottom - page.top);
  const COLORREF ground = GetSysColor(COLOR_BTNFACE);
  auto at = [&](int x, int y) { return img.at(origin.x + x, origin.y + y); };
  int caption = 0;
  for (int y = page.top; y < page.bottom; ++y)
    for (int x = page.left; x < page.right; ++x) caption += at(x, y) == GetSysColor(COLOR_ACTIVECAPTION);
  EXPECT_EQ(0, caption);
  // No frame: the page's outermost rows and columns are the dialog's ground.
  int framed = 0;
  for (int x = page.left; x < page.right; ++x)
    framed += (at(x, page.top) != ground) + (at(x, page.bottom - 1) != ground);
  for (int y = page.top; y < page.bottom; ++y)
    framed += (at(page.left, y) != ground) + (at(page.right - 1, y) != ground);
  EXPECT_EQ(0, framed);
  // The strip's frame is outside the page area.
  EXPECT_NE(ground, at(strip.left, (page.top + page.bottom) / 2));
  // The button row, in pixels: 11 below the strip, 11 above the bottom, 10 from the right.
  const int mid_x = (ok.left + ok.right) / 2;
  int top = strip.bottom;
  while (top < client.bottom && at(mid_x, top) == ground) ++top;
  int bottom = client.bottom - 1;
  while (bottom > 0 && at(mid_x, bottom) == ground) --bottom;
  const int mid_y = (top + bottom) / 2;
  int right = client.right - 1;
  while (right > 0 && at(right, mid_y) == ground) --right;
  EXPECT_EQ(11, top - strip.bottom);
  EXPECT_EQ(11, client.bottom - 1 - bottom);
  EXPECT_EQ(10, client.right - 1 - right);
  EXPECT_EQ(ok.top, top);
  EXPECT_EQ(22, ok.bottom - ok.top);
  EXPECT_EQ(75, ok.right - ok.left);
  EXPECT_EQ(help.right - 1, right);
}

// The tab strip shows the pages' captions as titles. A click on a tab, Ctrl+Tab and
// Ctrl+Shift+Tab (round the ends) change the page, each asking the page left first; a page
// that refuses PSN_KILLACTIVE keeps its tab selected.
TEST_F(SheetTest, TheStripSwitchesPagesByClickAndKeysAndARefusingPageKeepsItsTab) {
  auto pages = ThreePages();
  std::vector<PROPSHEETPAGEW> recs;
  const WORD templates[] = {IDD_SHEET_PAGE, IDD_SHEET_SECOND, IDD_SHEET_THIRD};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    recs.push_back(PageRecord(templates[i], &pages[i], nullptr));
    recs.back().dwFlags &= ~static_cast<DWORD>(PSP_USETITLE);  // titled by their templates' captions
  }
  PROPSHEETHEADERW h = SheetHeader(recs, u"Sheet");
  std::vector<std::u16string> titles;
  std::vector<int> pages_seen, tabs_seen;
  ui::ExpectSheet(u"Sheet", [&](ui::SheetDriver& d) {
    HWND tab = reinterpret_cast<HWND>(SendMessageW(d.hwnd(), PSM_GETTABCONTROL, 0, 0));
    ASSERT_NE(nullptr, tab);
    for (int i = 0; i < static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)); ++i) {
      WCHAR buf[32] = {};
      TCITEMW it{};
      it.mask = TCIF_TEXT;
      it.pszText = buf;
      it.cchTextMax = 32;
      SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
      titles.push_back(buf);
    }
    auto seen = [&] {
      pages_seen.push_back(d.CurrentIndex());
      tabs_seen.push_back(static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0)));
    };
    auto key = [&](UINT modifiers) { d.Page().PressKey(IDC_PAGE_EDIT, VK_TAB, modifiers); };
    g_log.push_back("click");
    d.ChoosePage(1);  // a click on the tab
    seen();
    g_log.push_back("ctrl+tab");
    key(MK_CONTROL);
    seen();
    key(MK_CONTROL);  // round to the first
    seen();
    g_log.push_back("ctrl+shift+tab");
    key(MK_CONTROL | MK_SHIFT);  // back round to the last
    seen();
    pages[2].kill = TRUE;
    g_log.push_back("refused");
    d.ChoosePage(0);
    seen();
    key(MK_CONTROL);
    seen();
    pages[2].kill = FALSE;
    d.Cancel();
  });
  EXPECT_EQ(0, PropertySheetW(&h));
  EXPECT_EQ((std::vector<std::u16string>{u"First", u"Second", u"Third"}), titles);
  EXPECT_EQ((std::vector<int>{1, 2, 0, 2, 2, 2}), pages_seen);
  EXPECT_EQ(pages_seen, tabs_seen);
  const std::vector<std::string> want = {
      "click",        "A killactive", "B init",        "B setactive",    "ctrl+tab",     "B killactive", "C init",
      "C setactive",  "C killactive", "A setactive",   "ctrl+shift+tab", "A killactive", "C setactive",  "refused",
      "C killactive", "C killactive", "C querycancel", "A reset",        "B reset",      "C reset"};
  EXPECT_EQ(want, Since("click"));
}

// A sheet that no script expects fails the test with its title, and is cancelled.
TEST_F(SheetTest, UnexpectedSheetIsAFailure) {
  session_.reset();
  std::vector<std::string> failures;
  {
    ui::Session s([&](const std::string& why) { failures.push_back(why); });
    auto pages = ThreePages();
    std::vector<PROPSHEETPAGEW> recs;
    for (std::size_t i = 0; i < pages.size(); ++i) recs.push_back(PageRecord(kTemplates[i], &pages[i], u"Page"));
    PROPSHEETHEADERW h = SheetHeader(recs, u"Surprise");
    EXPECT_EQ(0, PropertySheetW(&h));
    ui::ExpectSheet(u"Never", [](ui::SheetDriver&) {});
  }
  ASSERT_EQ(2u, failures.size());
  EXPECT_EQ("unexpected property sheet \"Surprise\"", failures[0]);
  EXPECT_NE(std::string::npos, failures[1].find("Never"));
}

}  // namespace
