// The find dialog's keyboard: Alt with a button's letter presses it while it is enabled (the
// condition page's Add and Remove too, from either level), and Tab runs through the dialog and
// the page on show as one cycle.
#include <cstring>
#include <memory>

#include "abmanager/frame.h"
#include "contactdb/records.h"
#include "find_fixture.h"

namespace {

using namespace findtest;
using abmanager::FindContactRequest;

constexpr int kName = 1084, kFax = 1086, kMail = 1088, kField = 1078, kKind = 1079, kValue = 1080, kLines = 1118,
              kAddLine = 1082, kRemoveLine = 1083;

class FindKeys : public FindDialogTest {
 protected:
  void AddContact(const char* display) {
    auto bytes = std::make_unique<std::uint8_t[]>(contactdb::kContactRecordAlloc);
    auto* r = reinterpret_cast<contactdb::ContactRecord*>(bytes.get());
    std::strcpy(r->display_name, display);
    std::strcpy(r->first_name, display);
    std::strcpy(r->first_fax, "555");
    ASSERT_EQ(abmanager::kStored, abmanager::StoreContactInBook("ZKConDB", r, 0, 2));
  }
  static void Alt(ui::DialogDriver& d, int id, char letter) { d.PressKey(id, letter, MK_ALT); }
  static void WaitIdleOf(ui::DialogDriver& d) { WaitIdle(d); }
};

TEST_F(FindKeys, AltWithAButtonsLetterPressesItFromTheDialogOrEitherPage) {
  AddContact("Anna");
  FindContactRequest request{};
  EXPECT_EQ(0, Run(
                   &request,
                   [](ui::DialogDriver& d) {
                     ui::DialogDriver name = NamePage(), conditions = ConditionPage();
                     // New search (&New Search) from inside the name page empties it.
                     name.SetText(kName, u"zzz");
                     Alt(name, kName, 'N');
                     EXPECT_EQ(u"", name.Text(kName));
                     // Find (&Find) from the page's field: the search runs.
                     d.Choose(kSources, 0);
                     name.SetText(kName, u"Anna");
                     Alt(name, kName, 'F');
                     WaitIdleOf(d);
                     EXPECT_EQ((std::vector<std::u16string>{u"Anna"}), Names(d));
                     // Stop (&Stop) and Select (S&elect) are disabled: their letters do nothing.
                     Alt(d, kSources, 'S');
                     Alt(d, kSources, 'E');
                     EXPECT_EQ(1u, d.Rows(kHits).size());
                     // The condition page's Add (A&dd) is not on show: its letter does nothing.
                     conditions.Choose(kField, 0);
                     conditions.Choose(kKind, 0);
                     conditions.SetText(kValue, u"Anna");
                     Alt(name, kName, 'D');
                     EXPECT_TRUE(conditions.Items(kLines).empty());
                     ChooseTab(d, 1);
                     conditions.SetText(kValue, u"Ann");
                     // From the dialog's own source list the page's letter reaches the page.
                     Alt(d, kSources, 'D');
                     EXPECT_EQ(1u, conditions.Items(kLines).size());
                     conditions.Choose(kLines, 0);
                     Alt(conditions, kLines, 'R');  // &Remove
                     EXPECT_TRUE(conditions.Items(kLines).empty());
                     // Close (&Close) from inside the page ends the dialog.
                     Alt(conditions, kField, 'C');
                     EXPECT_FALSE(IsWindowVisible(d.hwnd()));
                   },
                   true));
}

TEST_F(FindKeys, TabRunsThroughTheDialogAndThePageOnShowAsOneCycle) {
  FindContactRequest request{};
  Run(&request, [](ui::DialogDriver& d) {
    struct Step {
      const char* what;
      int page;  // 0 the dialog, 1 the name page, 2 the condition page
      int from;
      bool back;
      int page_to;
      int to;
    };
    auto control = [&d](int page, int id) {
      return page == 0 ? d.Control(id) : page == 1 ? NamePage().Control(id) : ConditionPage().Control(id);
    };
    auto run = [&](const Step& s) {
      const HWND from = control(s.page, s.from);
      ui::PressKey(from, VK_TAB, s.back ? MK_SHIFT : 0);
      EXPECT_EQ(control(s.page_to, s.to), GetFocus()) << s.what;
    };
    const Step name_page[] = {
        {"tab control into the page", 0, kTab, false, 1, kName},
        {"inside the page", 1, kName, false, 1, kFax},
        {"e-mail (the last) to Find", 1, kMail, false, 0, kFind},
        {"back from Find to the page's last", 0, kFind, true, 1, kMail},
        {"back inside the page", 1, kFax, true, 1, kName},
        {"back from the first to the tab control", 1, kName, true, 0, kTab},
        {"source list to the tab control", 0, kSources, false, 0, kTab},
    };
    for (const Step& s : name_page) run(s);

    ChooseTab(d, 1);
    ui::DialogDriver conditions = ConditionPage();
    const Step condition_page[] = {
        {"tab control into the condition page", 0, kTab, false, 2, kField},
        {"the line list (Add and Remove disabled) to Find", 2, kLines, false, 0, kFind},
        {"back from Find to the line list", 0, kFind, true, 2, kLines},
        {"back from the field list to the tab control", 2, kField, true, 0, kTab},
    };
    for (const Step& s : condition_page) run(s);
    // With a line chosen Remove is enabled and ends the page (Add too: the line's values are
    // back in the fields).
    conditions.Choose(kField, 0);
    conditions.Choose(kKind, 0);
    conditions.SetText(kValue, u"x");
    conditions.Click(kAddLine);
    conditions.Choose(kLines, 0);
    ASSERT_TRUE(conditions.Enabled(kRemoveLine));
    ASSERT_TRUE(conditions.Enabled(kAddLine));
    const Step with_remove[] = {
        {"the list now goes on to Add", 2, kLines, false, 2, kAddLine},
        {"Add to Remove", 2, kAddLine, false, 2, kRemoveLine},
        {"Remove to Find", 2, kRemoveLine, false, 0, kFind},
        {"back from Find to Remove", 0, kFind, true, 2, kRemoveLine},
    };
    for (const Step& s : with_remove) run(s);
  });
}

}  // namespace
