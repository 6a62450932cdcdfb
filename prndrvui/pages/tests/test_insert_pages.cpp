// The Paper Handling tab and its Insert Pages dialog in the real document sheet, with the
// driver's resource library and a model of the insert paper sources and types: the tab's own
// steps, the insert table loaded and written back with the Pages text, and the rules of a row
// (page numbers, the order of entries, the push of a sheet printed on both sides, the lists of
// the three combo boxes and their dependencies), scrolling and the reuse of the dialog object.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "plat/testing/automation.h"
#include "plat/testing/render.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/state.h"
#include "prnengine/table.h"
#include "prnpages/insert_pages.h"
#include "prnpages/register.h"
#include "win/compstui.h"
#include "win/prsht.h"

namespace ui = plat::automation;

namespace {

using namespace drvtest;

constexpr int kPaperTab = 2;
constexpr int kPage = 2240, kStyle = 2248, kSource = 2256, kType = 2264, kScroll = 2273;

// ---- the entry texts on their own

TEST(InsertEntries, EntryLetters) {
  using insert_pages::MakeEntryText;
  EXPECT_EQ(u"E12", MakeEntryText(u"D12", true));
  EXPECT_EQ(u"D", MakeEntryText(u"E", false));
  EXPECT_EQ(u"E", MakeEntryText(u"", true));
  EXPECT_EQ(u"D7,8", MakeEntryText(u"E7,8", false));
}

TEST(InsertEntries, PagesTextOfEntries) {
  struct Case {
    std::vector<std::u16string> pages, styles;
    std::u16string text;
    std::vector<std::u16string> pages_after;
  };
  const Case cases[] = {
      {{u"E3", u"E5", u"E7,8", u"E"}, {u"E1", u"E0", u"E2", u"D0"}, u"3, 5b, (7,8)", {u"E3", u"E5", u"E7,8", u"D"}},
      {{u"E", u"D"}, {u"D0", u"D0"}, u"", {u"D", u"D"}},
      {{u"E12,13"}, {u"E2"}, u"(12,13)", {u"E12,13"}},
      // A disabled style (and so every later one) leaves the entry out and disables its page.
      {{u"E4", u"E4", u"D9"}, {u"E1", u"D1", u"D1"}, u"4", {u"E4", u"D", u"D"}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> pages = c.pages;
    EXPECT_EQ(c.text, insert_pages::PagesTextOfEntries(pages, c.styles));
    EXPECT_EQ(c.pages_after, pages);
  }
}

// ---- the dialog in the sheet

using ModelEdits = std::vector<std::pair<std::string, std::string>>;

std::vector<BYTE> PaperModelBytes(const ModelEdits& edits) {
  return ModelBytesOfFile(std::string(PAGES_TEST_DATA) + "/paper.model", edits);
}

class InsertPagesTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    RegisterPropertyPages();
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
  }
  void TearDown() override {
    session_.reset();
    DriverTest::TearDown();
  }
  void Install(const ModelEdits& edits = {}) {
    Pieces p;
    p.model = false;
    mfptest::PrinterBuilder b = ContextPrinter(p);
    b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(PaperModelBytes(edits)));
    InstallAndOpen(b);
  }
  // The document sheet on the Paper Handling tab; `script` gets the context and the tab.
  LONG Run(std::function<void(ui::SheetDriver&, UIContext*, ui::DialogDriver&)> script) {
    if (!printer_) Install();
    header_ = {sizeof header_, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_PROMPT | DM_COPY};
    ui::ExpectSheet(u"", [&, script](ui::SheetDriver& d) {
      auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
      ASSERT_NE(nullptr, c);
      d.ChoosePage(kPaperTab);
      ui::DialogDriver tab(c->TabWindows[kPaperTab]);
      script(d, c, tab);
      if (d.IsOpen()) d.Cancel();
    });
    DWORD r = 0;
    return CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
  }
  // Opens the Insert Pages dialog from the tab's "Edit..." and runs `script` in it.
  void Edit(ui::DialogDriver& tab, ui::DialogScript script) {
    session_->ExpectDialog(162, std::move(script));
    tab.Click(2145);
  }
  static std::u16string State(UIContext* c, int id) {
    CState* s = c->Mediator->GetState(DecimalText(id));
    return s ? s->Value() : u"(none)";
  }
  static std::vector<BYTE> Bytes(const BYTE* private_part, std::size_t offset, std::size_t n) {
    return std::vector<BYTE>(private_part + offset, private_part + offset + n);
  }
  // The texts of the page edits of rows 1..8.
  static std::vector<std::u16string> Pages(ui::DialogDriver& g) {
    std::vector<std::u16string> t;
    for (int r = 1; r <= 8; ++r) t.push_back(g.Text(kPage + r));
    return t;
  }
  static std::vector<std::u16string> FirstPages(ui::DialogDriver& g, std::size_t n) {
    std::vector<std::u16string> t = Pages(g);
    t.resize(n);
    return t;
  }
  // A scroll request as the scroll bar sends it (the automation clicks only parts that exist).
  static void ScrollRequest(ui::DialogDriver& g, int code) {
    SendMessageW(g.hwnd(), WM_VSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(g.Control(kScroll)));
  }
  static std::u16string Shown(ui::DialogDriver& g, int id) {
    const std::vector<int> s = g.Selection(id);
    const std::vector<std::u16string> items = g.Items(id);
    return s.empty() || s[0] < 0 || s[0] >= static_cast<int>(items.size()) ? u"" : items[s[0]];
  }

  std::u16string name_ = u"P1";
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  std::optional<ui::Session> session_;
};

// The tab hides the tab-paper source controls (the print-job panel still follows 19825 in the
// keyboard order); "Edit..." marks the sheet changed before the
// dialog opens, so a cancelled dialog still leaves Apply enabled.
TEST_F(InsertPagesTest, TabHidesTabPaperSourceAndEditMarksTheSheetChanged) {
  Run([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
    for (int id : {19824, 19825, 19826}) EXPECT_FALSE(tab.Visible(id)) << id;
    EXPECT_TRUE(tab.Visible(18105));
    // The print-job panel follows the hidden 19825 in the keyboard order.
    HWND after = GetWindow(tab.Control(19825), GW_HWNDNEXT);
    EXPECT_NE(nullptr, GetDlgItem(after, 18693)) << "the print-job panel's mode combo";
    EXPECT_EQ(u"Grap&hics", tab.Text(18180));
    d.Apply();
    EXPECT_FALSE(d.ButtonEnabled(ID_APPLY_NOW));
    bool ran = false;
    Edit(tab, [&](ui::DialogDriver& g) {
      ran = true;
      EXPECT_EQ(u"Insert Pages ", ui::ReadText(g.hwnd()));
      EXPECT_EQ(u"Page:", g.Text(2167));
      EXPECT_EQ(u"Paper T&ype:", g.Text(2170));
      g.Cancel();
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(d.ButtonEnabled(ID_APPLY_NOW));
    EXPECT_EQ(u"E", State(c, 18105));
  });
}

// The dialog loads what the tab's Pages text says (rebuilt into the table first) and OK writes
// the table and the text back.
TEST_F(InsertPagesTest, LoadAndOkTable) {
  struct Case {
    std::u16string typed;
    std::vector<std::u16string> rows;  // page edits of rows 1..4
    std::u16string state_after;
    std::vector<BYTE> pages, styles;
  };
  const Case cases[] = {
      {u"3, 5b, (7,8)", {u"3", u"5", u"7,8", u""}, u"E3, 5b, (7,8)", {3, 0, 5, 0, 7, 0, 0, 0}, {1, 0, 2}},
      {u"(12,13)", {u"12,13", u"", u"", u""}, u"E(12,13)", {12, 0, 0, 0}, {2}},
      // Page 999 is offered no "2 Sides": the row's style list, rebuilt, falls back to "Blank ".
      {u"(999)", {u"999", u"", u"", u""}, u"E999b", {0xE7, 3, 0, 0}, {0}},
      {u"(998,999)", {u"998,999", u"", u"", u""}, u"E(998,999)", {0xE6, 3, 0, 0}, {2}},
      {u"", {u"", u"", u"", u""}, u"E", {0, 0, 0, 0}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(plat::ToUtf8(k.typed));
    Run([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
      tab.SetText(18105, k.typed);
      Edit(tab, [&](ui::DialogDriver& g) {
        EXPECT_EQ(k.rows, FirstPages(g, 4));
        const std::size_t filled = k.styles.size();
        EXPECT_TRUE(g.Enabled(kPage + static_cast<int>(filled) + 1)) << "the entry open for input";
        EXPECT_FALSE(g.Enabled(kPage + static_cast<int>(filled) + 2));
        EXPECT_EQ(filled > 0, g.Enabled(kStyle + 1));
        g.Ok();
      });
      EXPECT_EQ(k.state_after, State(c, 18105));
      EXPECT_EQ(k.pages, Bytes(c->PrivateDevmode, 2540, k.pages.size()));
      EXPECT_EQ(k.styles, Bytes(c->PrivateDevmode, 2640, k.styles.size()));
      d.Ok();
    });
    EXPECT_EQ(k.pages, Bytes(out_.PrivateBytes(), 2540, k.pages.size())) << "through the apply";
  }
}

// Entries typed in the dialog: (3, 1 Side), (5, Blank), (7, 2 Sides).
TEST_F(InsertPagesTest, TypedEntriesReachTheDeviceMode) {
  Run([&](ui::SheetDriver& d, UIContext* c, ui::DialogDriver& tab) {
    Edit(tab, [&](ui::DialogDriver& g) {
      g.Type(kPage + 1, u"3");
      g.Choose(kStyle + 1, u"1 Side ");
      g.Type(kPage + 2, u"5");
      g.Type(kPage + 3, u"7");
      g.Choose(kStyle + 3, u"2 Sides");
      EXPECT_EQ(u"7,8", g.Text(kPage + 3));
      EXPECT_EQ(u"Blank ", Shown(g, kStyle + 2));
      g.Ok();
    });
    EXPECT_EQ(u"E3, 5b, (7,8)", State(c, 18105));
    EXPECT_EQ(u"3, 5b, (7,8)", tab.Text(18105));
    d.Ok();
  });
  EXPECT_EQ((std::vector<BYTE>{3, 0, 5, 0, 7, 0, 0, 0}), Bytes(out_.PrivateBytes(), 2540, 8));
  EXPECT_EQ((std::vector<BYTE>{1, 0, 2}), Bytes(out_.PrivateBytes(), 2640, 3));
}

// Page numbers: a leading 0 and values above 999 are refused; an entry not above the one
// before it disables its combo boxes and the next page; a sheet printed on both sides pushes
// the pages after it, and going back to one side pushes nothing.
TEST_F(InsertPagesTest, PageRules) {
  Run([&](ui::SheetDriver&, UIContext*, ui::DialogDriver& tab) {
    Edit(tab, [&](ui::DialogDriver& g) {
      const std::pair<std::u16string, std::u16string> refused[] = {{u"0", u""},     {u"5", u"5"},     {u"05", u"5"},
                                                                   {u"1000", u"5"}, {u"999", u"999"}, {u"5", u"5"}};
      for (const auto& [text, shown] : refused) {
        g.SetText(kPage + 1, text);
        EXPECT_EQ(shown, g.Text(kPage + 1)) << plat::ToUtf8(text);
      }
      g.Type(kPage + 2, u"5");
      EXPECT_FALSE(g.Enabled(kStyle + 2));
      EXPECT_FALSE(g.Enabled(kSource + 2));
      EXPECT_FALSE(g.Enabled(kType + 2));
      EXPECT_FALSE(g.Enabled(kPage + 3));
      g.SetText(kPage + 2, u"6");
      EXPECT_TRUE(g.Enabled(kStyle + 2));
      EXPECT_TRUE(g.Enabled(kType + 2));
      EXPECT_TRUE(g.Enabled(kPage + 3));
      g.Cancel();
    });
    Edit(tab, [&](ui::DialogDriver& g) {
      EXPECT_EQ(u"", g.Text(kPage + 1)) << "Cancel kept nothing";
      g.Type(kPage + 1, u"7");
      g.Type(kPage + 2, u"8");
      g.Type(kPage + 3, u"9");
      g.Type(kPage + 4, u"20");
      g.Choose(kStyle + 1, u"2 Sides");
      EXPECT_EQ((std::vector<std::u16string>{u"7,8", u"9", u"10", u"20", u""}), FirstPages(g, 5));
      g.Choose(kStyle + 1, u"1 Side ");
      EXPECT_EQ((std::vector<std::u16string>{u"7", u"9", u"10", u"20"}), FirstPages(g, 4));
      // A pair cannot pass 999, and a page 999 is not pushed.
      g.SetText(kPage + 4, u"998");
      g.Type(kPage + 5, u"999");
      g.Choose(kStyle + 4, u"2 Sides");
      EXPECT_EQ(u"998,999", g.Text(kPage + 4));
      EXPECT_EQ(u"999", g.Text(kPage + 5));
      EXPECT_EQ((std::vector<std::u16string>{u"Blank ", u"1 Side "}), g.Items(kStyle + 5)) << "no pair at 999";
      g.Cancel();
    });
  });
}

// The lists of a row follow its type, style and source.
TEST_F(InsertPagesTest, RowListRules) {
  Run([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
    Edit(tab, [&](ui::DialogDriver& g) {
      const std::vector<std::u16string> all_sources = {u"Auto",     u"Bypass Tray", u"Drawer 1", u"Drawer 2",
                                                       u"Drawer 3", u"Drawer 4",    u"LCF",      u"Inserter Unit"};
      EXPECT_EQ(all_sources, g.Items(kSource + 1));
      EXPECT_EQ(u"Auto", Shown(g, kSource + 1)) << "the tab's source";
      EXPECT_EQ(u"Plain", Shown(g, kType + 1)) << "the tab's type";
      g.Type(kPage + 1, u"3");
      g.Choose(kType + 1, u"Transparency");
      EXPECT_EQ((std::vector<std::u16string>{u"Auto", u"Bypass Tray"}), g.Items(kSource + 1));
      EXPECT_EQ((std::vector<std::u16string>{u"Blank ", u"1 Side "}), g.Items(kStyle + 1));

      g.Type(kPage + 2, u"5");
      g.Choose(kStyle + 2, u"2 Sides");
      EXPECT_EQ(u"5,6", g.Text(kPage + 2));
      EXPECT_EQ((std::vector<std::u16string>{u"Plain", u"Thick 1"}), g.Items(kType + 2));

      g.Type(kPage + 3, u"9");
      g.Choose(kSource + 3, u"Inserter Unit");
      g.Choose(kType + 3, u"Thick 1");
      EXPECT_EQ((std::vector<std::u16string>{u"Blank "}), g.Items(kStyle + 3));

      // Drawer 1 holds Thick 1: the row shows it; Plain there moves the row to Auto.
      g.Type(kPage + 4, u"12");
      g.Choose(kSource + 4, u"Drawer 1");
      EXPECT_EQ(u"Thick 1", Shown(g, kType + 4));
      EXPECT_EQ((std::vector<std::u16string>{u"Plain", u"Thick 1", u"Thick 2", u"Transparency"}), g.Items(kType + 4));
      g.Choose(kType + 4, u"Plain");
      EXPECT_EQ(u"Auto", Shown(g, kSource + 4));
      EXPECT_EQ(u"Plain", Shown(g, kType + 4));
      g.Ok();
    });
    // OK stores the values of the items shown: sources of 19825, types (low byte) of 18052.
    auto i16 = [&](std::size_t at) {
      return static_cast<int>(static_cast<std::int16_t>(c->PrivateDevmode[at] | c->PrivateDevmode[at + 1] << 8));
    };
    EXPECT_EQ((std::vector<int>{265, 265, 300, 265}), (std::vector<int>{i16(2690), i16(2692), i16(2694), i16(2696)}));
    EXPECT_EQ((std::vector<BYTE>{5, 1, 2, 1}), Bytes(c->PrivateDevmode, 2790, 4));
    // The next opening finds them again by their texts.
    Edit(tab, [&](ui::DialogDriver& g) {
      EXPECT_EQ(u"Transparency", Shown(g, kType + 1));
      EXPECT_EQ(u"Inserter Unit", Shown(g, kSource + 3));
      EXPECT_EQ(u"Thick 1", Shown(g, kType + 3));
      EXPECT_EQ((std::vector<std::u16string>{u"Blank "}), g.Items(kStyle + 3));
      g.Cancel();
    });
  });
}

// Scrolling shows eight entries a position; at 6 only entries 48 and 49. The object is kept
// for the sheet; OK keeps the position for the next opening, Cancel keeps nothing.
TEST_F(InsertPagesTest, ScrollingAndReopening) {
  Run([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
    auto position = [](ui::DialogDriver& g) {
      return static_cast<int>(SendMessageW(g.Control(kScroll), SBM_GETPOS, 0, 0));
    };
    Edit(tab, [&](ui::DialogDriver& g) {
      ScrollRequest(g, SB_PAGEUP);
      EXPECT_EQ(0, position(g));
      g.Type(kPage + 1, u"2");
      g.Type(kPage + 2, u"4");
      g.Scroll(kScroll, SB_THUMBPOSITION, 6);
      EXPECT_EQ(6, position(g));
      for (int r = 1; r <= 8; ++r)
        for (int base : {kPage, kStyle, kSource, kType}) EXPECT_EQ(r <= 2, g.Visible(base + r)) << base + r;
      ScrollRequest(g, SB_PAGEDOWN);
      EXPECT_EQ(6, position(g));
      g.Scroll(kScroll, SB_THUMBPOSITION, 0);
      g.Scroll(kScroll, SB_LINEDOWN);
      EXPECT_EQ(1, position(g));
      EXPECT_EQ(u"", g.Text(kPage + 1)) << "entry 8";
      EXPECT_FALSE(g.Enabled(kPage + 1));
      g.Ok();
    });
    CDialog100* object = c->Dialogs.InsertPages;
    ASSERT_NE(nullptr, object);
    Edit(tab, [&](ui::DialogDriver& g) {
      EXPECT_EQ(1, position(g)) << "the position of the last OK";
      g.Scroll(kScroll, SB_LINEUP);
      EXPECT_EQ(u"2", g.Text(kPage + 1));
      g.SetText(kPage + 2, u"40");
      g.Cancel();
    });
    Edit(tab, [&](ui::DialogDriver& g) {
      EXPECT_EQ(1, position(g));
      g.Scroll(kScroll, SB_LINEUP);
      EXPECT_EQ(u"4", g.Text(kPage + 2)) << "the stored list";
      g.Cancel();
    });
    EXPECT_EQ(object, c->Dialogs.InsertPages) << "one object for the sheet";
    EXPECT_EQ(u"E2b, 4b", State(c, 18105)) << "entries start blank";
    // The object gone, the context no longer names it.
    c->SubDialogs.reset();
    EXPECT_EQ(nullptr, c->Dialogs.InsertPages);
  });
}

// Restore Defaults of the tab clears the sources and types of the insert table (2690-2839),
// and only once the dialog object exists.
TEST_F(InsertPagesTest, RestoreDefaultsClearsSourcesAndTypes) {
  Run([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
    auto fill = [&] {
      std::memset(c->PrivateDevmode + 2689, 0x22, 152);
      std::memset(c->PrivateDevmode + 2690, 0x11, 150);
    };
    fill();
    tab.Click(1017);
    EXPECT_EQ(std::vector<BYTE>(150, 0x11), Bytes(c->PrivateDevmode, 2690, 150)) << "no dialog object yet";
    Edit(tab, [](ui::DialogDriver& g) { g.Cancel(); });
    fill();
    const std::vector<BYTE> pages = Bytes(c->PrivateDevmode, 2540, 150);
    tab.Click(1017);
    EXPECT_EQ(std::vector<BYTE>(150, 0), Bytes(c->PrivateDevmode, 2690, 150));
    EXPECT_EQ(0x22, c->PrivateDevmode[2689]);
    EXPECT_EQ(0x22, c->PrivateDevmode[2840]);
    EXPECT_EQ(pages, Bytes(c->PrivateDevmode, 2540, 150)) << "pages and styles stay";
  });
}

// With two-sided printing off on the Finishing tab no row offers "2 Sides", and a stored
// sheet printed on both sides opens as a blank one.
TEST_F(InsertPagesTest, TwoSidedPrintingOff) {
  Install({{"control 2124 CHK default=E1", "control 2124 CHK default=E0"}});
  Run([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
    tab.SetText(18105, u"(7,8)");
    Edit(tab, [&](ui::DialogDriver& g) {
      EXPECT_EQ(0, c->PrivateDevmode[2640]);
      EXPECT_EQ(u"7", g.Text(kPage + 1));
      EXPECT_EQ(u"Blank ", Shown(g, kStyle + 1));
      for (int r = 1; r <= 8; ++r)
        EXPECT_EQ((std::vector<std::u16string>{u"Blank ", u"1 Side "}), g.Items(kStyle + r)) << r;
      g.Ok();
    });
    EXPECT_EQ(u"E7b", State(c, 18105));
  });
}

// Rows find their items by text, whatever the position: no source selected on the tab starts
// every row on the first source; a type past the tenth item stays chosen; a drawer's type is
// found after the "2 Sides" filter removed items before it.
TEST_F(InsertPagesTest, NoSourceSelectedStartsOnTheFirst) {
  Install({{"control 19825 CMB default=E21111111", "control 19825 CMB default=E11111111"}});
  Run([&](ui::SheetDriver&, UIContext*, ui::DialogDriver& tab) {
    Edit(tab, [&](ui::DialogDriver& g) {
      for (int r = 1; r <= 8; ++r) EXPECT_EQ(u"Auto", Shown(g, kSource + r)) << r;
      g.Cancel();
    });
  });
}

TEST_F(InsertPagesTest, TypesPastTheTenthItem) {
  Install({{"control 19826 CMB default=E2111111111 values=",
            "control 19826 CMB default=E2111111111111 values=4021:10,4022:11,4023:12,"}});
  Run([&](ui::SheetDriver&, UIContext*, ui::DialogDriver& tab) {
    Edit(tab, [&](ui::DialogDriver& g) {
      g.Type(kPage + 1, u"4");
      ASSERT_EQ(12u, g.Items(kType + 1).size());
      const std::u16string eleventh = g.Items(kType + 1)[10];
      g.Choose(kType + 1, 10);
      g.Scroll(kScroll, SB_LINEDOWN);
      g.Scroll(kScroll, SB_LINEUP);
      EXPECT_EQ(eleventh, Shown(g, kType + 1));
      g.Cancel();
    });
  });
}

TEST_F(InsertPagesTest, DrawerTypeFoundByTextAfterTheTwoSidedFilter) {
  Install({{"control 2213 CMB default=E1211 values=4036:1,4038:2,5295:3,4037:5",
            "control 2213 CMB default=E11211 values=4039:6,4036:1,4038:2,4021:10,4022:11"}});
  Run([&](ui::SheetDriver&, UIContext*, ui::DialogDriver& tab) {
    Edit(tab, [&](ui::DialogDriver& g) {
      g.Type(kPage + 1, u"4");
      g.Choose(kStyle + 1, u"2 Sides");
      g.Choose(kSource + 1, u"Drawer 1");
      EXPECT_EQ(u"Thick 1", Shown(g, kType + 1));
      EXPECT_EQ(u"Drawer 1", Shown(g, kSource + 1));
      g.Cancel();
    });
  });
}
}  // namespace

namespace {

// The sheet on the Paper Handling tab and the Insert Pages dialog with three entries, as
// pictures for a person: <build>/pictures/pages/.
TEST_F(InsertPagesTest, Pictures) {
  const std::filesystem::path folder = mfptest::PictureDir("pages");
  Run([&](ui::SheetDriver& d, UIContext*, ui::DialogDriver& tab) {
    tab.SetText(18105, u"3, 5b, (7,8)");
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::RenderWindowToPng(d.hwnd(), folder / "paper_handling.png"));
    Edit(tab, [&](ui::DialogDriver& g) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::RenderWindowToPng(g.hwnd(), folder / "insert_pages.png"));
      g.Cancel();
    });
  });
  for (const char* name : {"paper_handling.png", "insert_pages.png"})
    EXPECT_GT(std::filesystem::file_size(folder / name), 0u) << name;
  std::cout << "pictures in " << folder.string() << "\n";
}

}  // namespace

namespace {

// An entry whose combo boxes the order rule disabled is left out of the Pages text, but OK
// still writes its page into the table (the next opening rebuilds the table from the text).
TEST_F(InsertPagesTest, DisabledEntryStillReachesTheTable) {
  Run([&](ui::SheetDriver&, UIContext* c, ui::DialogDriver& tab) {
    Edit(tab, [&](ui::DialogDriver& g) {
      g.Type(kPage + 1, u"4");
      g.Type(kPage + 2, u"4");
      EXPECT_FALSE(g.Enabled(kStyle + 2));
      g.Ok();
    });
    EXPECT_EQ(u"E4b", State(c, 18105));
    EXPECT_EQ((std::vector<BYTE>{4, 0, 4, 0, 0, 0}), Bytes(c->PrivateDevmode, 2540, 6));
    Edit(tab, [&](ui::DialogDriver& g) {
      EXPECT_EQ(u"", g.Text(kPage + 2)) << "rebuilt from the text";
      g.Cancel();
    });
  });
}

}  // namespace
