// The settings summary: the line rules as tables (accelerators, padding for code pages 1252,
// 932 and 936, the 255-character cut, dropped labels), and the walk over the preview model's
// text-preview tables recorded line by line: headings, the entry rules of each control kind,
// the two-sided captions exchanged, the print-mode and booklet triggers and the booklet values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview_model_fixture.h"
#include "prnpreview/summary_text.h"
#include "summary_source.h"

namespace {

struct LineRow {
  const char* name;
  std::u16string label, value;
  std::uint32_t code_page;
  std::u16string line;
};

TEST(SummaryText, LinesOfLabelsAndValues) {
  const std::u16string long_value(300, u'v');
  const LineRow rows[] = {
      {"accelerator and colon, 1252", u"Out&put Document Layout:", u"Booklet", 1252,
       u" Output Document Layout \t:Booklet"},
      {"932 pads to 20 and cuts nothing", u"Out&put Document Layout:", u"x", 932, u" Output Document Layout\t:x"},
      {"932 short label", u"Box", u"7", 932, u" Box" + std::u16string(16, u' ') + u"\t:7"},
      {"936 label of 6 characters pads to 24", u"Copy:", u"2", 936, u" Copy" + std::u16string(19, u' ') + u"\t:2"},
      {"936 longer label pads to 18", u"Paper Size:", u"A4", 936, u" Paper Size" + std::u16string(7, u' ') + u"\t:A4"},
      {"bracketed accelerator only", u"Print (&P) & more:", u"(&Y)Yes &No", 1252,
       u" Print  & more" + std::u16string(10, u' ') + u"\t:Yes &No"},
      {"first colon only", u"A:B:", u"c:d", 1252, u" AB:" + std::u16string(20, u' ') + u"\t:c:d"},
      {"empty label of a missing string", u"", u"v", 1252, std::u16string(24, u' ') + u"\t:v"},
      {"300 characters cut to 255 with dots", u"Label", long_value, 1252,
       u" Label" + std::u16string(18, u' ') + u"\t:" + std::u16string(226, u'v') + u"..."},
      {"229 characters fit exactly", u"Label", std::u16string(229, u'v'), 1252,
       u" Label" + std::u16string(18, u' ') + u"\t:" + std::u16string(229, u'v')},
  };
  for (const LineRow& r : rows) {
    SCOPED_TRACE(r.name);
    const auto line = ComposeSummaryLine(r.label, r.value, r.code_page);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(r.line, *line);
    EXPECT_LE(line->size(), kSummaryLineMax);
  }
}

TEST(SummaryText, LongLabelsDropTheirLineAndTextLinesKeepTheirWidth) {
  // 248 characters, a space and a tab: 250 keeps the line, the value cut to one character.
  const auto kept = ComposeSummaryLine(std::u16string(248, u'l'), u"abcdef", 1252);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(255u, kept->size());
  EXPECT_EQ(u":a...", kept->substr(250));
  EXPECT_FALSE(ComposeSummaryLine(std::u16string(249, u'l'), u"v", 1252).has_value()) << "251 with its tab";
  EXPECT_EQ(u" Booklet", ComposeSummaryText(u"&Booklet"));
  EXPECT_EQ(u" Staple ", ComposeSummaryText(u"Staple (&S)"));
  EXPECT_EQ(u" a:b", ComposeSummaryText(u"a:b")) << "a text line keeps its colon and gets no tab";
}

// What the walk asks the pane to add, one text per call.
class RecordedLines : public prnpane::SummaryLines {
 public:
  void AddHeading(const std::u16string& text) override { lines.push_back(u"# " + text); }
  void AddLine(const std::u16string& label, const std::u16string& value) override {
    lines.push_back(label + u" = " + value);
  }
  void AddText(const std::u16string& text) override { lines.push_back(text); }
  void AddPrintModeLines() override { lines.push_back(u"<print mode>"); }
  void AddBookletDetailLines() override { lines.push_back(u"<booklet>"); }
  std::u16string ListItemText(HWND, int index) override {
    return index < static_cast<int>(captions.size()) ? captions[static_cast<std::size_t>(index)] : u"";
  }
  std::vector<std::u16string> lines;
  std::vector<std::u16string> captions;
};

class SummaryWalkTest : public previewtest::PreviewModelTest {
 protected:
  void SetUp() override {
    previewtest::PreviewModelTest::SetUp();
    SetUpFreshControls();
  }
  std::vector<std::u16string> Walk(std::vector<std::u16string> captions = {}) {
    RecordedLines r;
    r.captions = std::move(captions);
    prnpane::FillSummaryLines(&M(), r);
    return r.lines;
  }
  // A window whose text is `text`, for a control the entry rules only need to have one.
  void Window(int id, const char16_t* text) {
    Bind(id, CreateWindowExW(0, u"EDIT", text, WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr));
  }
  // A radio or check button window checked or not (its fresh state E1 or E0).
  void Button(int id, bool checked) {
    HWND b = CreateWindowExW(0, u"BUTTON", u"", WS_POPUP | BS_AUTOCHECKBOX, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    SendMessageW(b, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    Bind(id, b);
    InitializeObserver(id);
  }
};

const std::u16string kPrintJob = u"# Print Job", kFinishing = u"# Finishing";

TEST_F(SummaryWalkTest, WithoutWindowsOnlyTheHeadings) {
  EXPECT_EQ((std::vector<std::u16string>{kPrintJob, u"<print mode>", kFinishing}), Walk())
      << "the print-mode lines follow the Print Job tab whose 18693 entry begins with E";
}

// Radio buttons equal to their entries show both labels; a check box without a second label
// shows its label alone; a state other than the entry's text, or no stored state, shows nothing.
TEST_F(SummaryWalkTest, OtherKindsCompareTheWholeText) {
  Window(2120, u"");
  Window(2121, u"");
  Window(18237, u"");
  State(2120, u"E1");
  State(2121, u"E0");
  State(18237, u"E1");
  EXPECT_EQ((std::vector<std::u16string>{kPrintJob, u"Orientation: = Portrait", u"Print on &First Page Only",
                                         u"<print mode>", kFinishing}),
            Walk());
  State(18237, u"D1");
  State(2120, nullptr);
  State(2121, u"E1");
  EXPECT_EQ((std::vector<std::u16string>{kPrintJob, u"Orientation: = Landscape", u"<print mode>", kFinishing}), Walk());
}

// A combo box shows its window text when the entry marks the stored selection; an edit its text
// and the unit directly after; the inserted-pages list only while its check box reads E1; the
// watermark and overlay nothing for their first item.
TEST_F(SummaryWalkTest, ComboEditAndDynamicComboEntries) {
  Pick(18693, {4083, 4086}, 1, {u"Normal Print", u"Proof Print"});
  State(18693, u"E121111");
  Window(18049, u"150");
  State(18049, u"E150");
  Window(18105, u"1,3");
  State(18105, u"D1,3");
  Button(18079, false);
  Window(18089, u"Draft");
  State(18089, u"E2C");
  Window(18005, u"Logo");
  State(18005, u"E1S1");
  EXPECT_EQ((std::vector<std::u16string>{kPrintJob, u"Orientation: = Proof Print", u"Paper Size: = 150mm",
                                         u"<print mode>", kFinishing, u"&Overlay Image: = Logo"}),
            Walk());
  // The inserted pages show with their check box on, whatever the list's own state.
  ForgetWindows();
  Window(18105, u"1,3");
  Button(18079, true);
  Window(18089, u"Draft");
  State(18089, u"E1S0");
  State(18693, u"E211111");
  EXPECT_EQ((std::vector<std::u16string>{kPrintJob, u"Paper Size = 1,3", u"<print mode>", kFinishing,
                                         u"Watermark Name: = Draft"}),
            Walk())
      << "the print mode's first item is not marked by its entry";
  // A disabled combo state or a dynamic combo without a selection shows nothing.
  State(18089, u"D1S0");
  State(18005, u"E1");
  Window(18005, u"Logo");
  EXPECT_EQ((std::vector<std::u16string>{kPrintJob, u"Paper Size = 1,3", u"<print mode>", kFinishing}), Walk());
}

// The two-sided list: landscape with 2 in 1 (item 1) or portrait with 1 in 1 (item 0) turns the
// sheet, so selection 0 shows item 1's caption; portrait with 2 in 1 keeps it. A booklet layout
// is followed by the booklet lines on the Finishing tab.
TEST_F(SummaryWalkTest, TwoSidedCaptionsAndTheBookletLines) {
  struct Row {
    const char* name;
    bool landscape;
    int pages_item;
    int selected;
    const char16_t* shown;
  };
  const std::vector<std::u16string> captions = {u"Long Edge", u"Short Edge", u"Booklet"};
  for (const Row& r :
       {Row{"landscape 2 in 1", true, 1, 0, u"Short Edge"}, Row{"landscape 2 in 1, sel 1", true, 1, 1, u"Long Edge"},
        Row{"portrait 1 in 1", false, 0, 0, u"Short Edge"}, Row{"portrait 2 in 1", false, 1, 0, u"Long Edge"},
        Row{"landscape 4 in 1", true, 2, 0, u"Long Edge"}, Row{"booklet never turns", true, 1, 2, u"Booklet"}}) {
    SCOPED_TRACE(r.name);
    ForgetWindows();
    Button(2121, r.landscape);
    Pick(18689, {4145, 4146, 4148}, r.pages_item);
    InitializeObserver(18689);
    Pick(1003, {4061, 4062, 4101}, r.selected);
    State(1003, r.selected == 0 ? u"E211" : r.selected == 1 ? u"E121" : u"E112");
    const std::vector<std::u16string> lines = Walk(captions);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(u"Out&put Document Layout: = " + std::u16string(r.shown), lines[3]);
    EXPECT_EQ(r.selected == 2, lines.size() == 5 && lines[4] == u"<booklet>");
  }
}

// The booklet values: the output layout's caption, the two margins with the unit of the radio
// button that alone is on, or a single space.
TEST_F(SummaryWalkTest, BookletDetailValues) {
  CInterfaceHandler* booklet = M().GetInterfaceHandler(104);
  ASSERT_NE(nullptr, booklet);
  booklet->SetEditText(18015, u"12.5");
  booklet->SetEditText(18100, u"3");
  State(18707, u"E12");
  struct Row {
    const char16_t *inch, *mm, *unit;
  };
  for (const Row& r :
       {Row{u"E1", u"E0", u" inches"}, Row{u"E0", u"E1", u" mm"}, Row{u"E0", u"E0", u" "}, Row{u"E1", u"E1", u" "}}) {
    State(18719, r.inch);
    State(18720, r.mm);
    const auto lines = prnpane::BookletDetailLines(&M());
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(u"Out&put Document Layout:", lines[0].first);
    EXPECT_EQ(u"Landscape", lines[0].second);
    EXPECT_EQ(u"Center:", lines[1].first);
    EXPECT_EQ(u"12.5" + std::u16string(r.unit), lines[1].second);
    EXPECT_EQ(u"Outer:", lines[2].first);
    EXPECT_EQ(u"3" + std::u16string(r.unit), lines[2].second);
  }
}

}  // namespace
