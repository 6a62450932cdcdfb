// The preview pane in the real document sheet: one pane per tab (two on Basic, the first in
// paper-source mode), registered with the watcher, its memory picture, the label geometry,
// the erase answer, the hollow brush of the picture control and the two modes.
#include "prnpreview/preview_window.h"

#include "preview_sheet_fixture.h"
#include "prndriver/pages.h"
#include "prnpages/page_states.h"
#include "prnpages/frame.h"
#include "prnpages/register.h"
#include "prnpreview/preview_watcher.h"
#include "prnpreview/register.h"
#include "win/winnls.h"

using namespace pagestest;

namespace {

class PreviewWindowTest : public previewtest::PreviewSheetTest {
 protected:
  static bool Visible(CWnd& w) { return (GetWindowLongW(w.GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE) != 0; }
};

TEST_F(PreviewWindowTest, EveryDocumentTabHasAPaneAndBasicAPaperSourcePane) {
  SetPreviewModeFlag(0);
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(1, PreviewModeFlag()) << "a new pane starts in picture mode";
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      CPdPrevWindowDlg* pane = PaneOf(c, i);
      ASSERT_NE(nullptr, pane);
      EXPECT_EQ(0, pane->paperSourceMode);
      EXPECT_EQ(0, pane->configurationMode);
      EXPECT_EQ(c, pane->context);
      EXPECT_EQ(c->Mediator, pane->mediator);
      EXPECT_EQ(u'\0', pane->originalLabelText[0]);
      EXPECT_EQ(static_cast<std::uint32_t>(GetACP()), pane->codePage);
      EXPECT_EQ(1, pane->summaryRowToggle);
      for (const TrayPaperEntry& t : pane->trayPapers) {
        EXPECT_EQ(-1, t.paperSizeId);
        EXPECT_EQ(-1, t.paperTypeId);
        EXPECT_EQ(0, t.selected);
        EXPECT_EQ(0, t.present);
      }
    }
    CPdPrevWindowDlg* source = PaperSourcePane(c);
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(1, source->paperSourceMode);
    EXPECT_EQ(0, source->configurationMode);
    // The watcher drives the pane of the tab shown last.
    d.ChoosePage(u"Finishing");
    ASSERT_NE(nullptr, PreviewWatcherOf(c));
    EXPECT_EQ(static_cast<PreviewPaneTarget*>(PaneOf(c, 1)), PreviewWatcherOf(c)->Pane());
    d.ChoosePage(u"Basic");
    EXPECT_EQ(static_cast<PreviewPaneTarget*>(PaneOf(c, 0)), PreviewWatcherOf(c)->Pane());
    d.Cancel();
  });
}

// The picture control covers the pane, the memory picture is 2 pixels less high, the label
// cell of the dialog font is 6 by 8 and the label rectangles follow the five positions.
TEST_F(PreviewWindowTest, MemoryPictureAndLabelGeometry) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    CPdPrevWindowDlg* pane = PaneOf(c, 0);
    ASSERT_NE(nullptr, pane);
    RECT client{};
    GetClientRect(pane->GetSafeHwnd(), &client);
    EXPECT_EQ(client.right, pane->pictureRect.right);
    EXPECT_EQ(client.bottom, pane->pictureRect.bottom);
    BITMAP bm{};
    ASSERT_NE(0, GetObjectW(pane->memoryBitmap->GetSafeHandle(), sizeof bm, &bm));
    EXPECT_EQ(pane->pictureRect.right, bm.bmWidth);
    EXPECT_EQ(pane->pictureRect.bottom - 2, bm.bmHeight);
    EXPECT_NE(nullptr, pane->dialogFont);
    EXPECT_EQ(8, pane->labelFont.lfHeight);
    EXPECT_EQ(6, pane->labelFont.lfWidth);
    EXPECT_EQ(79, pane->zoomPicturePos.x);
    EXPECT_EQ(177, pane->zoomPicturePos.y);
    EXPECT_EQ(4, pane->reducePicturePos.x);
    EXPECT_EQ(222, pane->privatePicturePos.y);
    pane->CalcOriginalLabelRect();
    EXPECT_EQ(22, pane->originalLabelRect.left);
    EXPECT_EQ(177, pane->originalLabelRect.top);
    EXPECT_EQ(76, pane->originalLabelRect.right);
    EXPECT_EQ(193, pane->originalLabelRect.bottom);
    pane->CalcPrintLabelRect();
    EXPECT_EQ(91, pane->printLabelRect.left);
    EXPECT_EQ(177, pane->printLabelRect.top);
    EXPECT_EQ(193, pane->printLabelRect.bottom);
    EXPECT_EQ(client.right - 2, pane->printLabelRect.right) << "2 pixels inside the picture control";
    pane->CalcPrintModeTextRect(pane->privatePicturePos);
    EXPECT_EQ(3 + 36, pane->printModeTextRect.left);
    EXPECT_EQ(222, pane->printModeTextRect.top);
    EXPECT_EQ(238, pane->printModeTextRect.bottom);
    d.Cancel();
  });
}

// WM_ERASEBKGND is answered 0 and, like a move, empties the picture slots but slot 19; the
// picture control gets the hollow brush, any other child the default.
TEST_F(PreviewWindowTest, EraseAnswersZeroAndForgetsThePictureNames) {
  Run([&](ui::SheetDriver& d) {
    CPdPrevWindowDlg* pane = PaneOf(ContextOf(d), 0);
    ASSERT_NE(nullptr, pane);
    HWND w = pane->GetSafeHwnd();
    auto fill = [&] {
      for (auto& s : pane->lastNameSet.slots) s = u"IDB_X";
    };
    fill();
    HDC dc = GetDC(w);
    EXPECT_EQ(0, SendMessageW(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
    ReleaseDC(w, dc);
    for (int i = 0; i < kPictureSlots; ++i)
      EXPECT_EQ(i < 10 || i == 19 ? u"IDB_X" : u"", pane->lastNameSet.slots[static_cast<std::size_t>(i)]) << i;
    fill();
    SetWindowPos(w, nullptr, 1, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(u"", pane->lastNameSet.slots[10]);
    EXPECT_EQ(u"IDB_X", pane->lastNameSet.slots[19]);

    HWND picture = GetDlgItem(w, kPictureControl);
    HDC pdc = GetDC(picture);
    EXPECT_EQ(reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)),
              SendMessageW(w, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(pdc), reinterpret_cast<LPARAM>(picture)));
    HWND list = GetDlgItem(w, kSummaryList);
    EXPECT_NE(reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)),
              SendMessageW(w, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(pdc), reinterpret_cast<LPARAM>(list)));
    ReleaseDC(picture, pdc);
    d.Cancel();
  });
}

// ShowSummary and ShowPicture swap the two controls and set the process-wide flag; the Text
// and Graphics buttons reach them through the watcher.
TEST_F(PreviewWindowTest, TheTwoModesSwapTheControlsAndSetTheFlag) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Finishing");
    CPdPrevWindowDlg* pane = PaneOf(c, 1);
    ASSERT_NE(nullptr, pane);
    EXPECT_TRUE(Visible(pane->pictureControl));
    EXPECT_FALSE(Visible(pane->summaryList));
    pane->ShowSummary();
    EXPECT_EQ(0, PreviewModeFlag());
    EXPECT_FALSE(Visible(pane->pictureControl));
    EXPECT_TRUE(Visible(pane->summaryList));
    pane->ShowPicture();
    EXPECT_EQ(1, PreviewModeFlag());
    EXPECT_TRUE(Visible(pane->pictureControl));
    EXPECT_FALSE(Visible(pane->summaryList));

    ui::DialogDriver finishing(c->TabWindows[1]);
    finishing.Click(18181);
    EXPECT_EQ(0, PreviewModeFlag());
    EXPECT_TRUE(Visible(pane->summaryList));
    SendMessageW(c->TabWindows[1], WM_COMMAND, MAKEWPARAM(18180, BN_SETFOCUS),
                 reinterpret_cast<LPARAM>(GetDlgItem(c->TabWindows[1], 18180)));
    EXPECT_EQ(0, PreviewModeFlag()) << "a notification other than a click changes nothing";
    finishing.Click(18180);
    EXPECT_EQ(1, PreviewModeFlag());
    EXPECT_TRUE(Visible(pane->pictureControl));
    d.Cancel();
  });
  SetPreviewModeFlag(1);
}

// The background picture 20000 lands at (1, 1) of the target in its own size; the button face
// fills the client rectangle.
TEST_F(PreviewWindowTest, BackgroundPictureAndButtonFace) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    CPdPrevWindowDlg* pane = PaneOf(c, 0);
    ASSERT_NE(nullptr, pane);
    HBITMAP picture = LoadBitmapW(c->ResourceLibrary, MAKEINTRESOURCEW(kBackgroundPicture));
    ASSERT_NE(nullptr, picture);
    BITMAP bm{};
    GetObjectW(picture, sizeof bm, &bm);
    HDC screen = GetDC(nullptr);
    HDC want = CreateCompatibleDC(screen);
    HGDIOBJ old_want = SelectObject(want, picture);
    CDC target;
    target.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.CreateBitmap(bm.bmWidth + 4, bm.bmHeight + 4, 1, 32, nullptr);
    CBitmap* old_canvas = target.SelectObject(&canvas);
    pane->FillBackground(&target);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), target.GetPixel(0, 0));
    pane->DrawBackground(&target);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), target.GetPixel(0, 0)) << "the picture starts at (1, 1)";
    for (const POINT p : {POINT{0, 0}, POINT{bm.bmWidth / 2, bm.bmHeight / 2}, POINT{bm.bmWidth - 1, bm.bmHeight - 1}})
      EXPECT_EQ(GetPixel(want, p.x, p.y), target.GetPixel(p.x + 1, p.y + 1)) << p.x << "," << p.y;
    target.SelectObject(old_canvas);
    SelectObject(want, old_want);
    DeleteDC(want);
    ReleaseDC(nullptr, screen);
    DeleteObject(picture);
    d.Cancel();
  });
}

// Text chosen on Finishing: Basic shows Text checked and its pane the summary once painted.
TEST_F(PreviewWindowTest, TheChoiceFollowsTheUserFromTabToTab) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Finishing");
    ui::DialogDriver(c->TabWindows[1]).Click(18181);
    d.ChoosePage(u"Basic");
    ui::DialogDriver basic(c->TabWindows[0]);
    EXPECT_EQ(BST_CHECKED, basic.CheckState(18181));
    CPdPrevWindowDlg* pane = PaneOf(c, 0);
    ASSERT_NE(nullptr, pane);
    RedrawWindow(pane->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(Visible(pane->summaryList));
    EXPECT_FALSE(Visible(pane->pictureControl));
    basic.Click(18180);
    d.Cancel();
  });
  SetPreviewModeFlag(1);
}

// The tabs' teardown (the first page's WM_DESTROY) deletes the panes while the mediator and its
// watcher live on: a rule change, a direct refresh and a preview command reaching the watcher
// afterwards draw into no pane. Before the teardown the same three reach the registered pane.
TEST_F(PreviewWindowTest, NoPaneIsReachedAfterTheTabsAreTornDown) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Basic");
    CDriverPreviewWindow* watcher = PreviewWatcherOf(c);
    ASSERT_NE(nullptr, watcher);
    ASSERT_EQ(static_cast<PreviewPaneTarget*>(PaneOf(c, 0)), watcher->Pane());
    ui::DialogDriver basic(c->TabWindows[0]);
    const auto drive = [&] {
      basic.Click(2121);  // a watched control: its rules run, then the watcher refreshes
      NotifyPreviewOf(c);
      basic.Click(kShowPictureCommand);
    };
    int computed = watcher->RecomputeCount();
    drive();
    EXPECT_EQ(computed + 3, watcher->RecomputeCount());

    TeardownAllTabs(c);
    EXPECT_EQ(nullptr, watcher->Pane());
    computed = watcher->RecomputeCount();
    drive();
    EXPECT_EQ(computed, watcher->RecomputeCount());
    d.Cancel();
  });
}

TEST(PicturePositions, TheFiveLookedUpAndAMissingId) {
  struct Row {
    int id;
    LONG x, y;
  };
  for (const Row& r : {Row{20290, 79, 177}, Row{20287, 3, 221}, Row{20283, 4, 175}, Row{20280, 3, 222},
                       Row{20281, 3, 221}, Row{20000, 0, 0}, Row{20343, 0, 0}, Row{19999, 0, 0}, Row{20344, 0, 0}}) {
    const POINT p = LookupPicturePosition(r.id);
    EXPECT_EQ(r.x, p.x) << r.id;
    EXPECT_EQ(r.y, p.y) << r.id;
  }
}

}  // namespace
