// The common frame through the real document sheet: tabs made in the first holder page and
// taken over by their own, panes at their anchors, the preview buttons, the modal dialogs'
// objects and procedure variants, snapshot and restore, and the bitmap statics.
#include "prnpages/frame.h"

#include <array>
#include <cstdio>
#include <string>
#include <map>
#include <vector>

#include "pages_fixture.h"
#include "plat/testing/gdi.h"
#include "plat/testing/render.h"
#include "prndriver/pages.h"
#include "prnpages/register.h"

using namespace pagestest;

namespace {

std::array<int, 8> g_tabs_made{};

class TestTab : public CPageFrameTab {
 public:
  TestTab(int index, UIContext* c) : CPageFrameTab(index, c) { ++g_tabs_made[static_cast<std::size_t>(index)]; }
};

// What a test dialog saw when it was initialised.
struct Seen {
  WORD template_id;
  UIContext* context;
  LONG_PTR user;
  LONG_PTR ex_style;
  HWND opener;
};
std::vector<Seen> g_seen;
int g_dialogs_alive = 0;

class TestDialog : public CPageSubDialog {
 public:
  explicit TestDialog(WORD id) : CPageSubDialog(id) { ++g_dialogs_alive; }
  ~TestDialog() override { --g_dialogs_alive; }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    g_seen.push_back({Template(), Context(), GetWindowLongPtrW(m_hWnd, DWLP_USER),
                      GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE), Opener()});
    return TRUE;
  }
};

// A bound, cancellable dialog as the real ones are: snapshot at opening, restore at Cancel,
// the sheet marked changed at OK.
class TestBooklet : public CPageSubDialog {
 public:
  TestBooklet() : CPageSubDialog(104) { ++g_dialogs_alive; }
  ~TestBooklet() override { --g_dialogs_alive; }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SaveTabStates();
    AttachTabObservers(Context(), 104, m_hWnd);
    return TRUE;
  }
  void OnCancel() override {
    RestoreStates();
    CDialog::OnCancel();
  }
  void OnOK() override {
    NotifySheetChanged();
    CDialog::OnOK();
  }
};

template <WORD Id>
CPageSubDialog* MakeTestDialog(UIContext*) {
  return new TestDialog(Id);
}

constexpr WORD kDocumentTabs[6] = {101, 153, 124, 106, 107, 149};

class FrameTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    g_tabs_made = {};
    g_seen.clear();
    RegisterFrame();
    for (WORD t : kDocumentTabs)
      RegisterTabCreator(t, [](int i, UIContext* c) -> CPageTab* { return new TestTab(i, c); });
  }
  void TearDown() override {
    for (WORD t : kDocumentTabs) RegisterTabCreator(t, nullptr);
    for (WORD t : {103, 104, 134, 135, 147, 160, 162}) RegisterSubDialog(t, nullptr);
    SheetTest::TearDown();
  }
  static CPageFrameTab* Tab(UIContext* c, int index) { return dynamic_cast<CPageFrameTab*>(PageTabOf(c, index)); }
  static RECT ScreenRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
};

// Opened on Others, the sheet makes all six tabs inside the Others holder page; each tab's
// preview pane sits at its 18469 (the Basic tab's paper-path pane over its 1010), the context's
// slots name the Others tab's objects, and showing Basic moves its tab into the Basic page
// without making a second one.
TEST_F(FrameTest, OpenedOnOthersTheOthersPageMakesEveryTab) {
  SetPreviewModeFlag(0);
  Run(
      [&](ui::SheetDriver& d) {
        UIContext* c = ContextOf(d);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(1, PreviewModeFlag()) << "every new pane sets the picture view";
        ASSERT_EQ(u"Others", d.PageTitle(d.CurrentIndex()));
        HWND others_page = d.Page().hwnd();
        for (std::size_t i = 0; i < 6; ++i) {
          SCOPED_TRACE(i);
          EXPECT_EQ(1, g_tabs_made[i]);
          EXPECT_EQ(others_page, GetParent(c->TabWindows[i]));
          CPageFrameTab* tab = Tab(c, static_cast<int>(i));
          ASSERT_NE(nullptr, tab);
          ASSERT_NE(nullptr, tab->PreviewPane());
          const RECT anchor = ScreenRect(GetDlgItem(c->TabWindows[i], 18469));
          const RECT pane = ScreenRect(tab->PreviewPane()->GetSafeHwnd());
          EXPECT_EQ(anchor.left, pane.left);
          EXPECT_EQ(anchor.top, pane.top);
          EXPECT_NE(nullptr, tab->PrintJobPanel());
          EXPECT_NE(nullptr, tab->ProfilePanel());
          EXPECT_EQ(i == 0, tab->PaperPathPane() != nullptr);
        }
        const RECT path_anchor = ScreenRect(GetDlgItem(c->TabWindows[0], 1010));
        const RECT path = ScreenRect(Tab(c, 0)->PaperPathPane()->GetSafeHwnd());
        EXPECT_EQ(path_anchor.left, path.left);
        EXPECT_EQ(path_anchor.top, path.top);
        EXPECT_EQ(path_anchor.right, path.right);
        EXPECT_EQ(path_anchor.bottom, path.bottom);
        CPageFrameTab* others = Tab(c, 5);
        EXPECT_EQ(static_cast<ContextDialog*>(others), c->CurrentTab);
        EXPECT_EQ(static_cast<ContextDialog*>(others->PreviewPane()), c->PreviewPane);
        EXPECT_EQ(static_cast<ContextDialog*>(others->PrintJobPanel()), c->PrintJobPanel);
        EXPECT_EQ(static_cast<ContextDialog*>(others->ProfilePanel()), c->ProfilePanel);
        d.ChoosePage(u"Basic");
        EXPECT_EQ(d.Page().hwnd(), GetParent(c->TabWindows[0]));
        EXPECT_NE(others_page, d.Page().hwnd());
        EXPECT_EQ(1, g_tabs_made[0]);
        d.Cancel();
      },
      5);
}

// The print-job panel follows 19825 on Paper Handling and goes to the top of the Effect tab,
// which has no 18045 of its own; every document tab is left as a picture for a person.
TEST_F(FrameTest, PanelsInTheTabOrderAndTheTabsAsPictures) {
  const pagestest::RealPanels panels;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ASSERT_NE(nullptr, c);
    HWND paper = c->TabWindows[2];
    ASSERT_NE(nullptr, GetDlgItem(paper, 19825));
    EXPECT_EQ(Tab(c, 2)->PrintJobPanel()->GetSafeHwnd(), GetWindow(GetDlgItem(paper, 19825), GW_HWNDNEXT));
    HWND effect = c->TabWindows[3];
    EXPECT_EQ(nullptr, GetDlgItem(effect, 18045));
    EXPECT_EQ(Tab(c, 3)->PrintJobPanel()->GetSafeHwnd(), GetWindow(effect, GW_CHILD));
    const std::pair<const char16_t*, int> pages[] = {{u"Basic", 0},         {u"Finishing", 1}, {u"Paper Handling", 2},
                                                     {u"Image Quality", 4}, {u"Effect", 3},    {u"Others", 5}};
    for (const auto& [title, index] : pages) {
      d.ChoosePage(title);
      const auto file = PagesPicture("frame-" + std::to_string(TabTemplate(index)) + ".png");
      EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::RenderWindowToPng(d.hwnd(), file));
    }
    std::printf("pictures of the tabs in %s\n", PagesPicture("").parent_path().string().c_str());
    d.Cancel();
  });
}

// Graphics (18180) and Text (18181) switch the process-wide flag without touching a setting or
// the sheet's changed state; a notification other than a click is ignored; every tab shown
// afterwards shows the flag; the tabs but Basic carry strings 4267 and 4268.
TEST_F(FrameTest, PreviewButtonsSwitchTheFlagAndEveryShownTabFollows) {
  SetPreviewModeFlag(1);
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ASSERT_NE(nullptr, c);
    d.ChoosePage(u"Basic");
    ui::DialogDriver basic(c->TabWindows[0]);
    EXPECT_EQ(BST_CHECKED, basic.CheckState(18180));
    c->ChangedSinceReset = 0;
    c->ApplyPending = 0;
    basic.Click(18181);
    EXPECT_EQ(0, PreviewModeFlag());
    EXPECT_EQ(0, c->ChangedSinceReset) << "no PSM_CHANGED";
    EXPECT_EQ(0, c->ApplyPending);
    SendMessageW(c->TabWindows[0], WM_COMMAND, MAKEWPARAM(18180, BN_SETFOCUS),
                 reinterpret_cast<LPARAM>(GetDlgItem(c->TabWindows[0], 18180)));
    EXPECT_EQ(0, PreviewModeFlag()) << "not a click";
    d.ChoosePage(u"Finishing");
    ui::DialogDriver finishing(c->TabWindows[1]);
    EXPECT_EQ(BST_CHECKED, finishing.CheckState(18181));
    EXPECT_EQ(BST_UNCHECKED, finishing.CheckState(18180));
    EXPECT_EQ(u"Grap&hics", finishing.Text(18180));
    EXPECT_EQ(u"Te&xt", finishing.Text(18181));
    EXPECT_EQ(u"Graphics", basic.Text(18180)) << "Basic keeps its template's texts";
    finishing.Click(18180);
    EXPECT_EQ(1, PreviewModeFlag());
    d.ChoosePage(u"Basic");
    EXPECT_EQ(BST_CHECKED, basic.CheckState(18180));
    EXPECT_EQ(BST_UNCHECKED, basic.CheckState(18181));
    d.Cancel();
  });
  SetPreviewModeFlag(1);
}

// One object per template and sheet serves every opening, 147 excepted; the variants of the
// procedure: the context in DWLP_USER (not for 147, whose object gets it directly), topmost for
// 160 and 147; the objects live until the context is freed.
TEST_F(FrameTest, SubDialogObjectsAreKeptPerSheetWithTheirVariants) {
  RegisterSubDialog(104, MakeTestDialog<104>);
  RegisterSubDialog(162, MakeTestDialog<162>);
  RegisterSubDialog(160, MakeTestDialog<160>);
  RegisterSubDialog(147, MakeTestDialog<147>);
  struct Row {
    WORD id;
    bool new_each_time, topmost, user_data;
  };
  const Row rows[] = {
      {104, false, false, true}, {162, false, false, true}, {160, false, true, true}, {147, true, true, false}};
  std::map<WORD, int> made_before;
  for (const Row& r : rows) made_before[r.id] = SubDialogObjectsMade(r.id);
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ASSERT_NE(nullptr, c);
    HWND holder = GetParent(c->TabWindows[1]);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.id);
      CPageSubDialog* first = nullptr;
      for (int opening = 0; opening < 2; ++opening) {
        session_->ExpectDialog(r.id, [](ui::DialogDriver& dlg) { EndDialog(dlg.hwnd(), IDCANCEL); });
        EXPECT_EQ(IDCANCEL, RunSubDialog(r.id, holder, c));
        ASSERT_FALSE(g_seen.empty());
        const Seen s = g_seen.back();
        EXPECT_EQ(r.id, s.template_id);
        EXPECT_EQ(c, s.context);
        EXPECT_EQ(r.user_data ? reinterpret_cast<LONG_PTR>(c) : 0, s.user);
        EXPECT_EQ(r.topmost, (s.ex_style & WS_EX_TOPMOST) != 0);
        EXPECT_EQ(holder, s.opener);
        if (opening == 0) first = SubDialogOf(c, r.id);
      }
      EXPECT_EQ(r.new_each_time ? 2 : 1, SubDialogObjectsMade(r.id) - made_before[r.id]);
      if (!r.new_each_time) {
        EXPECT_EQ(first, SubDialogOf(c, r.id));
      }
    }
    EXPECT_EQ(4, g_dialogs_alive) << "the last 147 is kept, the first one freed";
    d.Cancel();
  });
  EXPECT_EQ(0, g_dialogs_alive) << "freed with the context";
}

// Without an object, 134 and 135 close at once, a plain dialog stays open and empty; only the
// PostScript Settings and Version procedures answer WM_NOTIFY; a template that is no dialog of
// the pages has no procedure and does not open.
TEST_F(FrameTest, ProcedureVariantsWithoutAnObject) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ASSERT_NE(nullptr, c);
    HWND holder = GetParent(c->TabWindows[1]);
    for (WORD closes : {134, 135}) EXPECT_NE(IDOK, RunSubDialog(closes, holder, c)) << closes;
    LONG_PTR user = 0;
    session_->ExpectDialog(103, [&](ui::DialogDriver& dlg) {
      user = GetWindowLongPtrW(dlg.hwnd(), DWLP_USER);
      EndDialog(dlg.hwnd(), IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, RunSubDialog(103, holder, c));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(c), user);
    EXPECT_EQ(nullptr, SubDialogOf(c, 103));
    for (WORD id : {121, 161}) EXPECT_EQ(TRUE, SubDialogProc(id)(holder, WM_NOTIFY, 0, 0)) << id;
    for (WORD id : {103, 104, 122, 134, 135, 147, 155, 160, 162})
      EXPECT_EQ(FALSE, SubDialogProc(id)(holder, WM_NOTIFY, 0, 0)) << id;
    EXPECT_EQ(nullptr, SubDialogProc(101));
    EXPECT_EQ(-1, RunSubDialog(101, holder, c));
    EXPECT_EQ(-1, RunSubDialog(104, holder, nullptr));
    d.Cancel();
  });
}

// Changes in a cancellable dialog are live while it is open (here its centre staple switches
// the Finishing tab's Staple on by the rules); Cancel stores the saved states back and the
// rules carry them on, OK keeps them and marks the sheet changed through the opener's holder.
TEST_F(FrameTest, CancelRestoresTheDialogAndWhatTheRulesChangedOkKeepsIt) {
  RegisterSubDialog(104, [](UIContext*) -> CPageSubDialog* { return new TestBooklet(); });
  struct Case {
    const char* name;
    bool ok;
  };
  for (const Case& k : {Case{"cancel", false}, Case{"ok", true}}) {
    SCOPED_TRACE(k.name);
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      ASSERT_NE(nullptr, c);
      ui::DialogDriver finishing(c->TabWindows[1]);
      ASSERT_EQ(BST_UNCHECKED, finishing.CheckState(2126));
      c->ChangedSinceReset = 0;
      UINT live_staple = 0, live_inches = 0;
      session_->ExpectDialog(104, [&](ui::DialogDriver& b) {
        EXPECT_EQ(BST_CHECKED, b.CheckState(18719));
        b.Click(18721);
        b.Click(18720);
        live_staple = finishing.CheckState(2126);
        live_inches = b.CheckState(18719);
        if (k.ok) b.Ok();
        else b.Cancel();
      });
      RunSubDialog(104, GetParent(c->TabWindows[1]), c);
      EXPECT_EQ(BST_CHECKED, live_staple) << "the rules ran while the dialog was open";
      EXPECT_EQ(BST_UNCHECKED, live_inches);
      EXPECT_EQ(k.ok ? BST_CHECKED : BST_UNCHECKED, finishing.CheckState(2126));
      if (k.ok) {
        EXPECT_EQ(1, c->ChangedSinceReset);
      }
      // The next opening shows what the last one left.
      session_->ExpectDialog(104, [&](ui::DialogDriver& b) {
        EXPECT_EQ(k.ok ? BST_CHECKED : BST_UNCHECKED, b.CheckState(18721));
        EXPECT_EQ(k.ok ? BST_UNCHECKED : BST_CHECKED, b.CheckState(18719));
        EXPECT_EQ(k.ok ? BST_CHECKED : BST_UNCHECKED, b.CheckState(18720));
        b.Cancel();
      });
      RunSubDialog(104, GetParent(c->TabWindows[1]), c);
      d.Cancel();
    });
  }
}

// The Basic tab's 2151 takes the size of bitmap 20390 and shows the tab's ground where the
// bitmap is pure red and the bitmap's own colours elsewhere.
TEST_F(FrameTest, BitmapStaticsShowTheGroundThroughTheirRed) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ASSERT_NE(nullptr, c);
    d.ChoosePage(u"Basic");
    HWND tab = c->TabWindows[0];
    HBITMAP bitmap = LoadBitmapW(c->ResourceLibrary, MAKEINTRESOURCEW(20390));
    plat::Image picture;
    ASSERT_TRUE(plat::ReadBitmap(bitmap, &picture));
    DeleteObject(bitmap);
    HWND control = GetDlgItem(tab, 2151);
    RECT r{};
    GetClientRect(control, &r);
    EXPECT_EQ(picture.width, r.right);
    EXPECT_EQ(picture.height, r.bottom);
    plat::Image shown;
    ASSERT_TRUE(plat::RenderWindow(tab, &shown));
    RECT at = ScreenRect(control);
    const RECT origin = ScreenRect(tab);
    const int left = at.left - origin.left, top = at.top - origin.top;
    const COLORREF ground = GetSysColor(COLOR_BTNFACE);
    int red = 0, drawn = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const COLORREF want = picture.at(x, y) == RGB(255, 0, 0) ? ground : picture.at(x, y);
        if (picture.at(x, y) == RGB(255, 0, 0)) ++red;
        else ++drawn;
        ASSERT_EQ(want, shown.at(left + x, top + y)) << x << "," << y;
      }
    EXPECT_GT(red, 0);
    EXPECT_GT(drawn, 0);
    d.Cancel();
  });
}

}  // namespace
