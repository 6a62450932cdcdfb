// The Custom Margin dialog over the document sheet, opened as the Finishing tab opens it: the
// typing, leaving and spin rules with ".", "," and a two-character separator, the unit switch,
// OK's dots in the device mode the sheet hands back, Cancel, and the defaults.
#include "prnpages/custom_margin.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "others_fixture.h"
#include "pages_picture.h"
#include "prndriver/page_tab.h"
#include "prnhandlers/dialogs.h"

namespace {

using namespace otherstest;

constexpr WORD kTemplate = 134;
constexpr int kLeft = 19730, kRight = 19734, kTop = 19738, kBottom = 19742, kInches = 19748, kMillimetres = 19749;
constexpr int kLeftSpin = 19731, kRestore = 19745, kOk = 19746, kCancel = 19747;
constexpr int kEdits[] = {kLeft, kRight, kTop, kBottom};
constexpr int kFinishingIndex = 1;

// The Finishing tab as the dialog sees it, until the real one is there: the placeholder tab.
class FinishingStandIn : public CPdFinishingDlg {
 public:
  explicit FinishingStandIn(HWND tab) : tab_(tab) {}
  void OpenBookletDetails() override {}
  void OpenCustomMargin() override {}
  void RebuildInsertPagesText() override {}
  HWND Window() const override { return tab_; }

 private:
  HWND tab_;
};

// `text` with each "." replaced by the separator.
std::u16string With(std::u16string text, const std::u16string& separator) {
  for (std::size_t at = text.find(u'.'); at != std::u16string::npos; at = text.find(u'.', at + separator.size()))
    text.replace(at, 1, separator);
  return text;
}

class CustomMarginTest : public PagesTest {
 protected:
  void Open(std::u16string name = u"P1", const char* profile = nullptr) {
    mfptest::PrinterBuilder b = PagesPrinter(std::move(name), u"LPT1:", {}, "effect.model");
    if (profile) b.DependentFile(u"prndrvpr.gps", mfptest::FileContent::Text(profile));
    Install(b);
    SetDeviceInfo(true, true);
  }
  // Runs the document sheet; `script` runs inside the dialog, opened over the Finishing tab's
  // holder page with the context's decimal separator `separator`. The sheet ends with OK
  // when `ok_sheet`, else Cancel; the dialog's result is kept in `result_`.
  void RunDialog(const std::u16string& separator, std::function<void(ui::DialogDriver&, UIContext*)> script,
                 bool ok_sheet = false) {
    UIContext* context = nullptr;
    Session().ExpectDialog(kTemplate, [&](ui::DialogDriver& m) { script(m, context); });
    Run([&](ui::SheetDriver& d) {
      context = ContextOf(d);
      std::memset(context->DecimalSeparator, 0, sizeof context->DecimalSeparator);
      std::memcpy(context->DecimalSeparator, separator.data(), separator.size() * 2);
      FinishingStandIn finishing(context->TabWindows[kFinishingIndex]);
      CPdFinishingDlg* real = context->Dialogs.Finishing;
      if (!real) context->Dialogs.Finishing = &finishing;
      context->ChangedSinceReset = 0;
      result_ = RunSubDialog(kTemplate, GetParent(context->TabWindows[kFinishingIndex]), context);
      changed_ = context->ChangedSinceReset;
      after_ = MarginBytesOf(context->PrivateDevmode);
      if (!real) context->Dialogs.Finishing = nullptr;
      if (ok_sheet) d.Ok();
      else d.Cancel();
    });
    EXPECT_EQ(0u, Session().PendingExpectations());
  }
  static void Leave(ui::DialogDriver& m, int edit) {
    SetFocus(m.Control(edit));
    SetFocus(m.Control(edit == kLeft ? kRight : kLeft));
  }
  // The custom margins 1570-1577 and the unit 3100-3101 of a private part.
  static std::vector<BYTE> MarginBytesOf(const BYTE* p) {
    std::vector<BYTE> bytes(p + 1570, p + 1578);
    bytes.push_back(p[3100]);
    bytes.push_back(p[3101]);
    return bytes;
  }
  std::vector<BYTE> MarginBytes() const { return MarginBytesOf(out_.PrivateBytes()); }
  INT_PTR result_ = 0;
  int changed_ = 0;
  std::vector<BYTE> after_;
};

const std::u16string kSeparators[] = {u".", u",", u"::"};

TEST_F(CustomMarginTest, TypingKeepsEachUnitsShapeAndRange) {
  struct Case {
    int unit;
    const char16_t* typed;
    const char16_t* stays;  // null: refused, the text before comes back
  };
  const Case cases[] = {
      {kInches, u"3.95", nullptr},       {kInches, u"12", nullptr},          {kInches, u"10.1", nullptr},
      {kInches, u"0.205", nullptr},      {kInches, u"3.94", u"3.94"},        {kInches, u"1.5", u"1.5"},
      {kMillimetres, u"100.5", nullptr}, {kMillimetres, u"100.0", u"100.0"}, {kMillimetres, u"5.55", nullptr},
      {kMillimetres, u"101", nullptr},   {kMillimetres, u"1a2", u"12"},      {kMillimetres, u"1.2.3", nullptr},
  };
  for (const std::u16string& sep : kSeparators) {
    SCOPED_TRACE(plat::ToUtf8(sep));
    Open(u"T" + plat::FromUtf8(std::to_string(&sep - kSeparators)));
    RunDialog(sep, [&](ui::DialogDriver& m, UIContext*) {
      for (const Case& k : cases) {
        SCOPED_TRACE(plat::ToUtf8(k.typed));
        m.Click(k.unit);
        const std::u16string before = With(k.unit == kInches ? u"1.00" : u"50.0", sep);
        m.SetText(kLeft, before);
        // "1.2.3" keeps its points: the rule counts points whatever the separator.
        const std::u16string typed = std::u16string(k.typed) == u"1.2.3" ? k.typed : With(k.typed, sep);
        m.SetText(kLeft, typed);
        EXPECT_EQ(k.stays ? With(k.stays, sep) : before, m.Text(kLeft));
        // A text with two points comes back as it was; every other correction puts the caret
        // after the last character.
        if (typed != u"1.2.3" && (!k.stays || typed != m.Text(kLeft))) {
          DWORD end = 0;
          SendMessageW(m.Control(kLeft), EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
          EXPECT_EQ(m.Text(kLeft).size(), end) << "the caret goes to the end";
        }
      }
      m.Click(kCancel);
    });
  }
}

TEST_F(CustomMarginTest, LeavingAndSpinningKeepTheMarginInRange) {
  struct Case {
    int unit;
    const char16_t* text;
    int code;  // -1: the edit is left; else the spin's scroll code
    const char16_t* shown;
  };
  const Case cases[] = {
      {kInches, u"", -1, u"0.20"},
      {kMillimetres, u"", -1, u"5.0"},
      {kMillimetres, u"3", -1, u"5.0"},
      {kMillimetres, u"12.3", -1, u"12.3"},
      {kInches, u"3.94", SB_LINEUP, u"3.94"},
      {kInches, u"0.20", SB_LINEUP, u"0.21"},
      {kMillimetres, u"5.0", SB_LINEDOWN, u"5.0"},
      {kMillimetres, u"5.0", SB_PAGEUP, u"5.1"},
  };
  for (const std::u16string& sep : kSeparators) {
    SCOPED_TRACE(plat::ToUtf8(sep));
    Open(u"L" + plat::FromUtf8(std::to_string(&sep - kSeparators)));
    RunDialog(sep, [&](ui::DialogDriver& m, UIContext*) {
      for (const Case& k : cases) {
        SCOPED_TRACE(plat::ToUtf8(k.text) + " " + std::to_string(k.code));
        m.Click(k.unit);
        m.SetText(kLeft, With(k.text, sep));
        if (k.code < 0) Leave(m, kLeft);
        else SendMessageW(m.hwnd(), WM_VSCROLL, MAKEWPARAM(k.code, 0), reinterpret_cast<LPARAM>(m.Control(kLeftSpin)));
        EXPECT_EQ(With(k.shown, sep), m.Text(kLeft));
      }
      m.Click(kCancel);
    });
  }
}

TEST_F(CustomMarginTest, SwitchingUnitsConvertsTheMargins) {
  for (const std::u16string& sep : kSeparators) {
    SCOPED_TRACE(plat::ToUtf8(sep));
    Open(u"S" + plat::FromUtf8(std::to_string(&sep - kSeparators)));
    RunDialog(sep, [&](ui::DialogDriver& m, UIContext*) {
      m.Click(kMillimetres);
      m.SetText(kLeft, With(u"5.0", sep));
      m.SetText(kRight, With(u"100.0", sep));
      m.Click(kInches);
      EXPECT_EQ(With(u"0.20", sep), m.Text(kLeft));
      EXPECT_EQ(With(u"3.94", sep), m.Text(kRight));
      EXPECT_EQ(u"inches [0.20 - 3.94]", m.Text(19732));
      m.Click(kMillimetres);
      EXPECT_EQ(With(u"5.0", sep), m.Text(kLeft));
      EXPECT_EQ(With(u"100.0", sep), m.Text(kRight));
      EXPECT_EQ(u"mm [5 - 100]", m.Text(19736));
      m.Click(kCancel);
    });
  }
}

// OK stores the margins in 600-dpi dots with their unit and the sheet hands them back.
TEST_F(CustomMarginTest, OkStoresTheMarginsInDots) {
  struct Case {
    int unit;
    const char16_t* text;
    std::vector<BYTE> bytes;  // 1570-1577, then 3100-3101
  };
  const std::vector<BYTE> five_mm = {0x78, 0, 0x78, 0, 0x78, 0, 0x78, 0, 1, 0};
  const Case cases[] = {
      {kMillimetres, u"5.0", five_mm},
      {kMillimetres, u"100.0", {0x3C, 9, 0x3C, 9, 0x3C, 9, 0x3C, 9, 1, 0}},
      {kInches, u"0.20", {0x78, 0, 0x78, 0, 0x78, 0, 0x78, 0, 2, 0}},
  };
  for (const std::u16string& sep : kSeparators) {
    for (const Case& k : cases) {
      SCOPED_TRACE(plat::ToUtf8(sep) + " " + plat::ToUtf8(k.text));
      Open(u"O" + plat::FromUtf8(std::to_string(&sep - kSeparators)) + plat::FromUtf8(std::to_string(&k - cases)));
      RunDialog(
          sep,
          [&](ui::DialogDriver& m, UIContext*) {
            m.Click(k.unit);
            for (int edit : kEdits) m.SetText(edit, With(k.text, sep));
            if (sep == u"." && &k == cases) {
              EXPECT_TRUE(ui::SavePicture(m.hwnd(), pagestest::PagesPicture("custom-margin-134.png")));
            }
            m.Click(kOk);
          },
          true);
      EXPECT_EQ(IDOK, result_);
      EXPECT_EQ(1, changed_) << "OK marks the sheet changed through the Finishing tab";
      EXPECT_EQ(k.bytes, MarginBytes());
    }
  }
}

// The next opening in the same sheet shows what OK stored, with the same object.
TEST_F(CustomMarginTest, ReopeningShowsWhatOkStoredWithTheSameObject) {
  Open();
  Session().ExpectDialog(kTemplate, [&](ui::DialogDriver& m) {
    m.Click(kMillimetres);
    for (int edit : kEdits) m.SetText(edit, u"12.5");
    m.Click(kOk);
  });
  std::u16string shown;
  UINT millimetres = 0;
  Session().ExpectDialog(kTemplate, [&](ui::DialogDriver& m) {
    shown = m.Text(kTop);
    millimetres = m.CheckState(kMillimetres);
    m.Click(kCancel);
  });
  int made = -1;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    const int before = SubDialogObjectsMade(kTemplate);
    HWND holder = GetParent(c->TabWindows[kFinishingIndex]);
    EXPECT_EQ(IDOK, RunSubDialog(kTemplate, holder, c));
    EXPECT_EQ(IDCANCEL, RunSubDialog(kTemplate, holder, c));
    made = SubDialogObjectsMade(kTemplate) - before;
    d.Cancel();
  });
  EXPECT_EQ(0u, Session().PendingExpectations());
  EXPECT_EQ(u"12.5", shown);
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), millimetres);
  EXPECT_EQ(1, made) << "one object serves every opening of the sheet";
}

// Cancel after edits stores nothing and leaves Apply as it was.
TEST_F(CustomMarginTest, CancelLeavesTheMarginsAndApplyAlone) {
  Open();
  std::vector<BYTE> before;
  RunDialog(u".", [&](ui::DialogDriver& m, UIContext* c) {
    before = MarginBytesOf(c->PrivateDevmode);
    m.Click(kMillimetres);
    for (int edit : kEdits) m.SetText(edit, u"42.0");
    c->ChangedSinceReset = 0;
    m.Click(kCancel);
  });
  EXPECT_EQ(IDCANCEL, result_);
  EXPECT_EQ(0, changed_);
  EXPECT_EQ(before, after_) << "the values the dialog opened with";
}

// Restore Defaults: the user's language gives the unit with 0.20 inch or 5.0 mm; a valid
// shipped profile gives its values where it has them.
TEST_F(CustomMarginTest, RestoreDefaultsFollowsTheLanguageAndTheShippedProfile) {
  const char* profile =
      "[ValidProfile]\r\nValid=1\r\n[Custom Margin Unit]\r\nCustom Margin Unit=2\r\n"
      "[Custom Margin Left]\r\nCustom Margin Left=600\r\n";
  struct Case {
    const char* lcid;
    const char* profile;
    int checked;
    const char16_t *left, *right;
  };
  const Case cases[] = {
      {"1033", nullptr, kInches, u"0.20", u"0.20"},
      {"3084", nullptr, kInches, u"0.20", u"0.20"},  // French (Canada)
      {"1031", nullptr, kMillimetres, u"5.0", u"5.0"},
      {"1031", profile, kInches, u"1.00", u"0.20"},
      {"1031", "[ValidProfile]\r\nValid=0\r\n[Custom Margin Unit]\r\nCustom Margin Unit=2\r\n", kMillimetres, u"5.0",
       u"5.0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.lcid) + (k.profile ? " with a profile" : ""));
    Open(u"R" + plat::FromUtf8(std::to_string(&k - cases)), k.profile);
    RunDialog(u".", [&](ui::DialogDriver& m, UIContext*) {
      m.Click(k.checked == kInches ? kMillimetres : kInches);
      m.SetText(kLeft, u"2.00");
      // The user's language as the button finds it (the sheet itself opens in English).
      plat::SetMachineSetting("LCID", plat::FromUtf8(k.lcid));
      m.Click(kRestore);
      plat::SetMachineSetting("LCID", u"1033");
      EXPECT_EQ(BST_CHECKED, m.CheckState(k.checked));
      EXPECT_EQ(k.left, m.Text(kLeft));
      EXPECT_EQ(k.right, m.Text(kRight));
      m.Click(kCancel);
    });
  }
}

}  // namespace
