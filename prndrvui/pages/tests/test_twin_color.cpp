// The Twin Color dialog opened by the Basic tab's button in the real document sheet: the
// colour list in its order with its colours, the stored position it opens on (one outside the
// list opens on the first colour), OK storing the chosen position and the sheet's apply handing
// it back, Cancel and an OK without a choice storing nothing, the object reused, its picture.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "basic_fixture.h"
#include "pages_fixture.h"
#include "plat/testing/render.h"
#include "prnpages/basic_tab.h"

namespace {

using namespace basictest;

constexpr int kTwinColorButton = 2117, kColorList = 1020;

void StoredTwinColor(UIContext* c, int16_t value) { PrivateDevmode(c->PrivateDevmode).TwinColor() = value; }

int16_t TwinColorOf(UIContext* c) { return PrivateDevmode(c->PrivateDevmode).TwinColor(); }

using TwinColor = BasicTest;

// The list holds the seven colours in the table's order, named from the resource library, each
// with its colour as item data, and opens on the stored position; the dialog's texts come from
// the resource library.
TEST_F(TwinColor, ListOpensOnTheStoredPosition) {
  Open();
  std::vector<std::u16string> items;
  std::vector<ULONG_PTR> colours;
  std::vector<int> selection;
  std::u16string title, prompt, label;
  Session().ExpectDialog(103, [&](ui::DialogDriver& dlg) {
    items = dlg.Items(kColorList);
    for (std::size_t i = 0; i < items.size(); ++i) colours.push_back(dlg.ItemData(kColorList, static_cast<int>(i)));
    selection = dlg.Selection(kColorList);
    title = WindowText(dlg.hwnd());
    prompt = dlg.Text(1018);
    label = dlg.Text(1019);
    dlg.Cancel();
  });
  RunBasic([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
    StoredTwinColor(c, 3);
    tab.Click(kTwinColorButton);
  });
  EXPECT_EQ((std::vector<std::u16string>{u"Red", u"Green", u"Blue", u"Cyan", u"Magenta", u"Yellow", u"White"}), items);
  EXPECT_EQ((std::vector<ULONG_PTR>{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF}), colours);
  EXPECT_EQ((std::vector<int>{3}), selection) << "Cyan";
  EXPECT_EQ(u"Twin Color", title);
  EXPECT_EQ(u"Select the color you want to convert the non-blank part of the document", prompt);
  EXPECT_EQ(u"Color:", label);
}

// OK stores the chosen position; Cancel, and OK with nothing chosen, leave the stored one. A
// stored position outside the list opens on the first colour. Each row opens the dialog twice
// in one sheet: the same object serves both, and the list holds seven items each time.
TEST_F(TwinColor, OkStoresTheChoiceAndCancelKeepsTheStoredOne) {
  struct Case {
    const char* name;
    int16_t stored;
    int choose;  // -1: nothing chosen
    bool ok;
    int opens_on;
    int16_t after;
  };
  const Case cases[] = {
      {"White and OK", 3, 6, true, 3, 6},
      {"White and Cancel", 3, 6, false, 3, 3},
      {"OK without a choice", 3, -1, true, 3, 3},
      {"stored 9 opens on Red", 9, 1, true, 0, 1},
      {"stored -1 opens on Red", -1, 0, false, 0, -1},
  };
  Open();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::size_t> counts;
    std::vector<int> opened_on;
    const int made_before = SubDialogObjectsMade(103);
    int16_t after = -100;
    for (int opening = 0; opening < 2; ++opening)
      Session().ExpectDialog(103, [&, opening](ui::DialogDriver& dlg) {
        counts.push_back(dlg.Items(kColorList).size());
        opened_on.push_back(dlg.Selection(kColorList).empty() ? -1 : dlg.Selection(kColorList)[0]);
        if (opening == 1) {
          dlg.Cancel();
          return;
        }
        if (k.choose >= 0) dlg.Choose(kColorList, k.choose);
        else SendMessageW(dlg.Control(kColorList), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        if (k.ok) dlg.Ok();
        else dlg.Cancel();
      });
    RunBasic([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
      StoredTwinColor(c, k.stored);
      tab.Click(kTwinColorButton);
      after = TwinColorOf(c);
      tab.Click(kTwinColorButton);
    });
    EXPECT_EQ(k.after, after);
    EXPECT_EQ((std::vector<std::size_t>{7, 7}), counts);
    ASSERT_EQ(2u, opened_on.size());
    EXPECT_EQ(k.opens_on, opened_on[0]);
    EXPECT_EQ(1, SubDialogObjectsMade(103) - made_before) << "one object per sheet";
  }
}

// The sheet's apply hands back the device mode with the position chosen: White is 06 00 at
// private offset 3164.
TEST_F(TwinColor, ApplyHandsBackTheChosenColour) {
  Open();
  Session().ExpectDialog(103, [](ui::DialogDriver& dlg) {
    dlg.Choose(kColorList, u"White");
    dlg.Ok();
  });
  const LONG r = RunBasic([&](ui::SheetDriver& d, UIContext*, ui::DialogDriver& tab) {
    tab.Click(kTwinColorButton);
    d.Ok();
  });
  EXPECT_EQ(CPSUI_OK, r);
  const BYTE* p = out_.PrivateBytes();
  EXPECT_EQ(0x06, p[3164]);
  EXPECT_EQ(0x00, p[3165]);
}

TEST_F(TwinColor, Picture) {
  Open();
  const std::filesystem::path file = pagestest::PagesPicture("twin-color-103.png");
  Session().ExpectDialog(103, [&](ui::DialogDriver& dlg) {
    dlg.Choose(kColorList, 4);
    EXPECT_EQ(ERROR_SUCCESS, plat::RenderWindowToPng(dlg.hwnd(), file));
    dlg.Cancel();
  });
  RunBasic([&](ui::SheetDriver&, UIContext*, ui::DialogDriver& tab) { tab.Click(kTwinColorButton); });
  std::cout << "picture of the Twin Color dialog: " << file.string() << "\n";
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
