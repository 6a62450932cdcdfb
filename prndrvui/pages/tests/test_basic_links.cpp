// The Basic tab's links to its neighbours in the real document sheet: the paper-path
// parameters it asks the preview watcher for and hands its paper-path pane, the orientation
// it tells the Finishing tab, and its picture.
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

#include "basic_fixture.h"
#include "pages_fixture.h"
#include "plat/testing/render.h"
#include "prnhandlers/dialogs.h"
#include "prndriver/pages.h"
#include "prnpages/basic_tab.h"
#include "prnpages/testing/paper_path.h"

namespace {

using namespace basictest;

// A Finishing tab that records the orientation it is told.
std::vector<bool> g_orientations;
class RecordingFinishingTab : public CPageFrameTab, public CPdFinishingDlg {
 public:
  RecordingFinishingTab(int i, UIContext* c) : CPageFrameTab(i, c) {}
  ~RecordingFinishingTab() override {
    if (Context() && Context()->Dialogs.Finishing == this) Context()->Dialogs.Finishing = nullptr;
  }
  BOOL OnInitDialog() override {
    Context()->Dialogs.Finishing = this;
    return CPageFrameTab::OnInitDialog();
  }
  void OpenBookletDetails() override {}
  void OpenCustomMargin() override {}
  void RebuildInsertPagesText() override {}
  void SelectImageSets(bool portrait) override { g_orientations.push_back(portrait); }
  HWND Window() const override { return GetSafeHwnd(); }
};

struct PaperPathRecord {
  std::vector<PaperPathParameters> asked;
  std::vector<CPagePanel*> panes;
};
PaperPathRecord g_paper_path;

// Shown, and after each of its commands, the tab asks the watcher for the paper-path
// parameters (from 0 and -1, -1, 0, 0 per tray), hands them to its paper-path pane and tells
// the Finishing tab the orientation.
TEST_F(BasicTest, PaperPathAndOrientationAreHandedOn) {
  g_orientations.clear();
  g_paper_path = {};
  RegisterTabCreator(153, [](int i, UIContext* c) -> CPageTab* { return new RecordingFinishingTab(i, c); });
  RegisterPaperPathLink({[](UIContext*, PaperPathParameters* p) {
                           g_paper_path.asked.push_back(*p);
                           p->flags = 0x40001;
                           p->trays[0] = 9;
                         },
                         [](CPagePanel* pane, const PaperPathParameters& p) {
                           g_paper_path.panes.push_back(pane);
                           EXPECT_EQ(0x40001u, p.flags);
                           EXPECT_EQ(9, p.trays[0]);
                         }});
  Open();
  CPagePanel* pane = nullptr;
  std::size_t after_show = 0;
  RunBasic([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
    pane = dynamic_cast<CPdBasicTab*>(PageTabOf(c, 0))->PaperPathPane();
    after_show = g_orientations.size();
    g_orientations.clear();
    tab.Click(2121);
    tab.Click(2120);
    d.ChoosePage(u"Finishing");
    g_paper_path.asked.clear();
    d.ChoosePage(u"Basic");
  });
  RegisterPaperPathLink({});
  RegisterTabCreator(153, nullptr);
  ASSERT_NE(nullptr, pane);
  EXPECT_GT(after_show, 0u);
  ASSERT_GE(g_orientations.size(), 2u);
  EXPECT_FALSE(g_orientations[0]) << "landscape";
  EXPECT_TRUE(g_orientations.back()) << "portrait";
  ASSERT_FALSE(g_paper_path.asked.empty()) << "showing the tab again sends the parameters";
  const PaperPathParameters fresh;
  EXPECT_EQ(0u, g_paper_path.asked.back().flags);
  EXPECT_EQ(fresh.trays, g_paper_path.asked.back().trays);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(-1, fresh.trays[i * 4]);
    EXPECT_EQ(-1, fresh.trays[i * 4 + 1]);
    EXPECT_EQ(0, fresh.trays[i * 4 + 2]);
    EXPECT_EQ(0, fresh.trays[i * 4 + 3]);
  }
  for (CPagePanel* p : g_paper_path.panes) EXPECT_EQ(pane, p);
}

TEST_F(BasicTest, Picture) {
  const pagestest::RealPanels panels;
  Open();
  const std::filesystem::path file = pagestest::PagesPicture("basic-101.png");
  RunBasic([&](ui::SheetDriver&, UIContext*, ui::DialogDriver& tab) {
    EXPECT_EQ(ERROR_SUCCESS, plat::RenderWindowToPng(tab.hwnd(), file));
  });
  std::cout << "picture of the Basic tab: " << file.string() << "\n";
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
