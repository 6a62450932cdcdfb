// The settings summary in the real document sheet: the Text button fills the pane's colour list
// from the preview model's tables (headings in the highlight colour, rows from white), the
// print-mode lines of a scheduled and a store-to-box job, and the Basic tab in text mode as a
// picture.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_fixture.h"
#include "preview_sheet_fixture.h"
#include "plat/testing/render.h"
#include "prndriver/devmode.h"
#include "prnpages/frame.h"
#include "prnpages/register.h"
#include "prnpreview/preview_window.h"
#include "prnpreview/register.h"

using namespace pagestest;

namespace {

using picturetest::PreviewPicture;

class SummaryPaneTest : public previewtest::PreviewSheetTest {
 protected:
  void TearDown() override {
    previewtest::PreviewSheetTest::TearDown();
    SetPreviewModeFlag(1);
  }
  std::string ModelFile() const override { return "../../../preview/tests/data/preview.model"; }
  struct Row {
    std::u16string text;
    COLORREF colour;
  };
  static std::vector<Row> Rows(CPdPrevWindowDlg& pane) {
    std::vector<Row> rows;
    for (int i = 0, n = pane.summaryList.GetCount(); i < n; ++i) {
      CString text;
      pane.summaryList.GetText(i, text);
      rows.push_back({std::u16string(text.GetString()), static_cast<COLORREF>(pane.summaryList.GetItemData(i))});
    }
    return rows;
  }
  static std::u16string Padded(std::u16string label, const std::u16string& value) {
    label.insert(label.begin(), u' ');
    label.resize(std::max<std::size_t>(label.size(), 24), u' ');
    return label + u"\t:" + value;
  }
  // Every print-job panel's mode combo shows item `index` (no notification: no handler runs).
  static void ShowPrintMode(UIContext* c, int index) {
    for (int i = 0; i < 6; ++i)
      if (auto* tab = dynamic_cast<CPageFrameTab*>(PageTabOf(c, i)); tab && tab->PrintJobPanel())
        SendDlgItemMessageW(tab->PrintJobPanel()->GetSafeHwnd(), 18693, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
};

const COLORREF kWhite = RGB(255, 255, 255), kGreyBlue = RGB(225, 225, 235);

TEST_F(SummaryPaneTest, TextButtonFillsTheSummaryAndTheBasicTabIsLeftAsAPicture) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ASSERT_NE(nullptr, c);
    d.ChoosePage(u"Basic");
    ui::DialogDriver basic(c->TabWindows[0]);
    basic.Click(18181);
    CPdPrevWindowDlg* pane = PaneOf(c, 0);
    ASSERT_NE(nullptr, pane);
    UpdateWindow(pane->GetSafeHwnd());
    EXPECT_EQ(0, PreviewModeFlag());
    const std::vector<Row> rows = Rows(*pane);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(u"Print Job", rows[0].text);
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), rows[0].colour);
    EXPECT_EQ(Padded(u"Orientation", u"Portrait"), rows[1].text) << "Basic's radio button, stored E1";
    EXPECT_EQ(kWhite, rows[1].colour);
    const auto finishing = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.text == u"Finishing"; });
    ASSERT_NE(rows.end(), finishing) << "the Finishing tab's heading";
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), finishing->colour);
    const auto file = PreviewPicture("summary-101.png");
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::RenderWindowToPng(d.hwnd(), file));
    std::printf("the Basic tab's summary in %s\n", file.string().c_str());
    basic.Click(18180);
    EXPECT_EQ(1, PreviewModeFlag());
    d.Cancel();
  });
}

// A scheduled job: a white line with the mode, then the time line in grey-blue; a confirmed
// store-to-box job in store-and-print mode shows that mode and the box; store only, or without
// the confirmation, the store-to-box text.
TEST_F(SummaryPaneTest, PrintModeLines) {
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    CPdPrevWindowDlg* pane = PaneOf(c, 0);
    ASSERT_NE(nullptr, pane);
    PrivateDevmode block(c->DriverBlock - kDriverBlockOffset);
    // The print-job panel has filled both texts already: terminated copies replace them.
    std::u16string(u"Thu 10:30").copy(c->ScheduleDisplayText, 9);
    c->ScheduleDisplayText[9] = 0;
    std::u16string(u"Box 7").copy(c->BoxNameText, 5);
    c->BoxNameText[5] = 0;
    struct Case {
      const char* name;
      int item;  // of 4083, 4084, 4085, 4086, 4087, 4088
      int confirmed;
      std::uint32_t mode;
      std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"scheduled", 1, 0, 0, {u" Scheduled Print", Padded(u"Time", u"Thu 10:30")}},
        {"store and print", 5, 1, 1, {u" Stashfold and Print", Padded(u"Box", u"Box 7")}},
        {"store only", 5, 1, 5, {u" Store to Stashfold", Padded(u"Box", u"Box 7")}},
        {"store unconfirmed", 5, 0, 1, {u" Store to Stashfold", Padded(u"Box", u"Box 7")}},
        {"proof", 3, 0, 0, {u" Proof Print"}},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      ShowPrintMode(c, k.item);
      block.StoreToBox() = static_cast<std::int16_t>(k.confirmed);
      block.PrintMode() = k.mode;
      pane->summaryList.ResetContent();
      pane->summaryRowToggle = 1;
      pane->AddPrintModeLines();
      const std::vector<Row> rows = Rows(*pane);
      ASSERT_EQ(k.lines.size(), rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(k.lines[i], rows[i].text);
        EXPECT_EQ(i == 0 ? kWhite : kGreyBlue, rows[i].colour) << "the row flag is 0 after the mode line";
      }
      EXPECT_EQ(rows.size() == 1 ? 0 : 1, pane->summaryRowToggle);
    }
    d.Cancel();
  });
}

}  // namespace
