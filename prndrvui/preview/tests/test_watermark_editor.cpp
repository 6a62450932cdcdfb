// The watermark editor in a real document sheet, opened as the Effect panel opens it
// (RunSubDialog with the context's current record chosen): the checks while typing and when a
// field is left, with a full stop and a comma as decimal separator; the unit switch and the
// centre command; the pull-in of a position beyond the paper; Browse's colour; OK's
// compaction, its selection in the watermark combo and the 21st watermark disabling Add;
// Cancel; Restore Defaults; and the preview's rotated caption in pixels.
#include "prnpreview/watermark_editor.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "fixture.h"
#include "model_bytes.h"
#include "picture_fixture.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/testing/machine.h"
#include "plat/testing/render.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prnpreview/register.h"
#include "prnpreview/watermark_editor_states.h"
#include "prndriver/apply.h"
#include "win/commdlg.h"
#include "win/compstui.h"
#include "win/winuser.h"
#include "xpigen/xpigen.h"

namespace ui = plat::automation;

namespace {

constexpr WORD kEditor = 120;
constexpr int kCaption = 18205, kSize = 18184, kAngle = 18185, kTransparency = 18187, kX = 18193, kY = 18192;
constexpr int kXBar = 18194, kYBar = 18195, kXArrows = 2164, kInches = 2162, kMillimetres = 2163, kCentre = 18191;
constexpr int kRestore = 2161, kColour = 18723, kBrowse = 18182, kTransparent = 18032, kFrame = 18449;
constexpr std::size_t kRecord = WatermarkData::kSize;

using picturetest::PreviewPicture;

mfptest::FileContent BuiltLibrary(const std::string& name) {
  return mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / (name + ".so"));
}

// A printer of the editor's model with the real resource library.
mfptest::PrinterBuilder EditorPrinter(const std::vector<std::pair<std::string, std::string>>& edits = {},
                                      std::u16string name = u"P1") {
  plat::SetMachineSetting("LCID", u"1033");
  xpigen::Model xpi;
  xpi.fonts = {{u"Courier", 1, 0}};
  mfptest::PrinterBuilder b(std::move(name));
  b.Driver(u"Editor Driver")
      .DriverFile(u"prndrvui.dll")
      .DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(drvtest::ModelBytesOfFile(
                                          std::string(PREVIEW_TEST_DATA) + "/editor.model", edits)))
      .DependentFile(u"prnres.dll", BuiltLibrary("prnres"))
      .DependentFile(u"dtpicker.dll", BuiltLibrary("dtpicker"))
      .DependentFile(u"prndrv.xpi", mfptest::FileContent::Bytes(xpigen::Write(xpi)))
      .HelpFile(u"prndrv.chm", mfptest::FileContent::Text("help"));
  return b;
}

int BarPos(const ui::DialogDriver& d, int id) { return GetScrollPos(d.Control(id), SB_CTL); }

void KillFocus(ui::DialogDriver& d, int id) {
  SendMessageW(d.hwnd(), WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(d.Control(id)));
}

class WatermarkEditorTest : public drvtest::DriverTest {
 protected:
  void SetUp() override {
    drvtest::DriverTest::SetUp();
    RegisterPreviewPanels();
    InstallAndOpen(EditorPrinter());
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
  }
  void TearDown() override {
    session_.reset();
    drvtest::DriverTest::TearDown();
  }
  // A list file of None, `named` watermarks "W01" ... and the template, written before the sheet
  // starts.
  void WriteList(int named) {
    std::vector<BYTE> list(static_cast<std::size_t>(named + 2) * kRecord, 0);
    WatermarkData(list.data()).SetCaption(u"None");
    for (int i = 1; i <= named; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "W%02d", i);
      WatermarkData r(list.data() + static_cast<std::size_t>(i) * kRecord);
      InitWatermarkTemplate(r.bytes(), printer_, nullptr);
      r.SetCaption(plat::FromUtf8(name));
    }
    InitWatermarkTemplate(list.data() + static_cast<std::size_t>(named + 1) * kRecord, printer_, nullptr);
    ASSERT_EQ(1, WriteWatermarkListFile(printer_, list.data(), static_cast<std::size_t>(named + 2)));
  }
  // The document sheet with `script`; it is cancelled afterwards when still open.
  void InSheet(const std::function<void(UIContext*)>& script) {
    header_ = {sizeof header_, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_PROMPT | DM_COPY};
    ui::ExpectSheet(u"", [&](ui::SheetDriver& d) {
      auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
      ASSERT_NE(nullptr, c);
      script(c);
      if (d.IsOpen()) d.Cancel();
    });
    DWORD r = 0;
    CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
  }
  // Opens the editor on record `index` as the Effect panel does; `dialog` runs while it is open.
  static INT_PTR Edit(UIContext* c, int index, const std::function<void(ui::DialogDriver&, CWatermarkEditor&)>& dialog,
                      ui::Session& session) {
    c->CurrentWatermark = static_cast<int16_t>(index);
    session.ExpectDialog(kEditor, [&](ui::DialogDriver& d) {
      auto* editor = dynamic_cast<CWatermarkEditor*>(SubDialogOf(c, kEditor));
      ASSERT_NE(nullptr, editor);
      dialog(d, *editor);
      if (IsWindowVisible(d.hwnd())) d.Cancel();  // not ended by the script
    });
    return RunSubDialog(kEditor, GetParent(c->TabWindows[0]), c);
  }
  INT_PTR Edit(UIContext* c, int index, const std::function<void(ui::DialogDriver&, CWatermarkEditor&)>& dialog) {
    return Edit(c, index, dialog, *session_);
  }
  static WatermarkData Rec(UIContext* c, int i) {
    return WatermarkData(WatermarkRecord(c, static_cast<std::size_t>(i)));
  }

  std::u16string name_ = u"P1";
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  std::optional<ui::Session> session_;
};

// Every field's check while typing, with a full stop and with a comma as separator, in
// millimetres and inches: what the field shows afterwards (the typed text, what is left of it,
// or the last accepted text) and where its bar went. Leaving the size below its minimum gives
// the minimum; leaving X rewrites it from its value.
TEST_F(WatermarkEditorTest, TypingAndLeavingTheFields) {
  struct Case {
    const char16_t* separator;
    bool inches;
    int field;
    std::u16string typed, shown;
    int bar;  // the field's bar afterwards; INT32_MIN: not looked at
  };
  constexpr int kAny = INT32_MIN;
  const Case cases[] = {
      {u".", false, kX, u"12.34", u"12.34", 120},
      {u".", false, kX, u"-50.5", u"-50.5", -500},
      {u".", false, kX, u"1.234", u"1", 10},
      {u".", false, kX, u"12345.6", u"1", 10},
      {u".", false, kX, u"12345", u"1", 10},
      {u".", false, kX, u"106", u"1", 10},
      {u".", false, kX, u"105", u"105", 1050},
      {u".", false, kX, u"1-2", u"1", 10},
      {u".", false, kX, u"12a", u"12", 120},
      {u".", true, kX, u"4.125", u"4.125", 4120},
      {u".", true, kX, u"1.2345", u"1", 1000},
      {u".", true, kX, u"123.5", u"1", 1000},
      {u".", true, kX, u"4.2", u"1", 1000},
      {u".", true, kX, u"-4.1", u"-4.1", -4100},
      {u",", false, kX, u"12,34", u"12,34", 120},
      {u",", false, kX, u"1,234", u"1", 10},
      {u",", false, kX, u"12.34", u"1", 10},
      {u",", true, kX, u"2,5", u"2,5", 2500},
      {u",", false, kY, u"-20,5", u"-20,5", 200},
      {u"::", false, kX, u"12::34", u"12::34", 120},
      {u"::", false, kX, u"-50::55", u"-50::55", -500},
      {u"::", false, kX, u"1::234", u"1", 10},
      {u"::", true, kX, u"4::125", u"4::125", 4120},
      {u"::", false, kX, u"12:345", u"1", 10},  // a lone ':' is a separator: three decimals
      {u"::", false, kX, u"12:5", u"12:5", 120},
      {u".", false, kSize, u"301", u"1", kAny},
      {u".", false, kSize, u"5", u"5", kAny},
      {u".", false, kSize, u"300", u"300", kAny},
      {u".", false, kAngle, u"-", u"-", kAny},
      {u".", false, kAngle, u"-91", u"1", kAny},
      {u".", false, kAngle, u"-90", u"-90", kAny},
      {u".", false, kTransparency, u"101", u"1", kAny},
      {u".", false, kTransparency, u"1a", u"1", kAny},
  };
  InSheet([&](UIContext* c) {
    for (const Case& k : cases) {
      SCOPED_TRACE(plat::ToUtf8(k.typed) + " in " + std::to_string(k.field) + (k.inches ? " inches" : " mm") + " " +
                   plat::ToUtf8(k.separator));
      const std::u16string separator = k.separator;
      std::copy_n(separator.c_str(), separator.size() + 1, c->DecimalSeparator);
      Edit(c, 1, [&](ui::DialogDriver& d, CWatermarkEditor& e) {
        d.Click(k.inches ? kInches : kMillimetres);
        ASSERT_EQ(k.inches ? 2 : 1, e.Unit());
        d.SetText(k.field, u"1");
        ASSERT_EQ(u"1", d.Text(k.field));
        d.SetText(k.field, k.typed);
        EXPECT_EQ(k.shown, d.Text(k.field));
        const int bar = k.field == kX ? kXBar : kYBar;
        if (k.bar != kAny) {
          EXPECT_EQ(k.bar, BarPos(d, bar));
        }
      });
    }
    std::copy_n(u".", 2, c->DecimalSeparator);
    Edit(c, 1, [&](ui::DialogDriver& d, CWatermarkEditor&) {
      d.Click(kMillimetres);
      d.SetText(kSize, u"5");
      KillFocus(d, kSize);
      EXPECT_EQ(u"6", d.Text(kSize)) << "the minimum";
      d.SetText(kX, u"-7.5");
      KillFocus(d, kX);
      EXPECT_EQ(u"-7.50", d.Text(kX));
      d.SetText(kX, u"");
      KillFocus(d, kX);
      EXPECT_EQ(u"0", d.Text(kX)) << "the minimum text";
    });
    // Left with the user's separator (two characters taken whole), which OK reads back.
    const struct {
      std::u16string separator, typed, shown;
      int stored;
    } leaving[] = {{u",", u"-7,5", u"-7,50", -75}, {u"::", u"-8::5", u"-8::50", -85}};
    for (const auto& l : leaving) {
      std::copy_n(l.separator.c_str(), l.separator.size() + 1, c->DecimalSeparator);
      EXPECT_EQ(IDOK, Edit(c, 1, [&](ui::DialogDriver& d, CWatermarkEditor&) {
                  d.Click(kMillimetres);
                  d.SetText(kY, l.typed);
                  KillFocus(d, kY);
                  EXPECT_EQ(l.shown, d.Text(kY));
                  d.Ok();
                }));
      EXPECT_EQ(l.stored, Rec(c, 1).Get<int32_t>(WatermarkData::kPositionY));
    }
  });
}

// A model without the editor's page has no handler for it: OK leaves the record as it was
// (storing empty fields would empty its caption and drop it from the list).
TEST_F(WatermarkEditorTest, WithoutTheEditorPageOkKeepsTheRecord) {
  // The editor's controls on a page of another number.
  name_ = u"P2";
  InstallAndOpen(EditorPrinter({{"tab 120 Watermark", "tab 121 Unused"}}, name_));
  InSheet([&](UIContext* c) {
    ASSERT_EQ(u"CONFIDENTIAL", Rec(c, 1).Caption());
    EXPECT_EQ(IDOK, Edit(c, 1, [&](ui::DialogDriver& d, CWatermarkEditor&) { d.Ok(); }));
    EXPECT_EQ(4, c->WatermarkCount);
    EXPECT_EQ(u"CONFIDENTIAL", Rec(c, 1).Caption());
    EXPECT_EQ(72, Rec(c, 1).PointSize());
  });
}

// Millimetres to inches and back: 25.4 becomes 1.000 and then 25.4 again, the unit labels and
// the bars follow; Center Watermark writes zero in the unit shown and moves the caption to the
// paper's centre.
TEST_F(WatermarkEditorTest, UnitSwitchAndCentre) {
  InSheet([&](UIContext* c) {
    Edit(c, 1, [&](ui::DialogDriver& d, CWatermarkEditor& e) {
      d.Click(kMillimetres);
      d.SetText(kX, u"25.4");
      d.SetText(kY, u"-25.4");
      d.Click(kInches);
      EXPECT_EQ(u"1.000", d.Text(kX));
      EXPECT_EQ(u"-1.000", d.Text(kY));
      EXPECT_EQ(u"inches", d.Text(18200));
      EXPECT_EQ(1000, BarPos(d, kXBar));
      EXPECT_EQ(-1000, BarPos(d, kXArrows));
      EXPECT_EQ(1000, BarPos(d, kYBar));
      d.Click(kMillimetres);
      EXPECT_EQ(u"25.4", d.Text(kX));
      EXPECT_EQ(u"-25.4", d.Text(kY));
      EXPECT_EQ(u"mm", d.Text(18201));
      EXPECT_EQ(254, BarPos(d, kXBar));
      d.Click(kCentre);
      EXPECT_EQ(u"0.0", d.Text(kX));
      EXPECT_EQ(0, BarPos(d, kXBar));
      const RECT p = e.PaperRect();
      EXPECT_EQ((p.left + p.right) / 2, e.TextCentre().x);
      EXPECT_EQ((p.top + p.bottom) / 2, e.TextCentre().y);
      d.Click(kInches);
      d.Click(kCentre);
      EXPECT_EQ(u"0.000", d.Text(kY));
    });
  });
}

// The scroll bars' steps and what they write: the position bars move by 10 tenths of a
// millimetre or 50 thousandths of an inch (the small arrows the other way round) and move the
// caption's centre; the size's arrows point up to larger; the angle and transparency bars step
// by 1 and 2 within their ranges.
TEST_F(WatermarkEditorTest, ScrollBarSteps) {
  struct Case {
    bool inches;
    int bar, code;
    int field;
    std::u16string shown;
    int position;  // of `bar` afterwards
  };
  const Case cases[] = {
      {false, kXBar, SB_LINERIGHT, kX, u"1.0", 10},
      {false, kXArrows, SB_LINEUP, kX, u"1.0", -10},
      {false, kXArrows, SB_LINEDOWN, kX, u"-1.0", 10},
      {false, kYBar, SB_LINEDOWN, kY, u"-1.0", 10},
      {false, 2165, SB_LINEUP, kY, u"1.0", -10},
      {true, kXBar, SB_LINERIGHT, kX, u"0.050", 50},
      {false, kXBar, SB_RIGHT, kX, u"105.0", 1050},
      {false, 2166, SB_LINEUP, kSize, u"73", 73},
      {false, 2166, SB_PAGEDOWN, kSize, u"6", 6},
      {false, 2166, SB_TOP, kSize, u"300", 300},
      {false, 18186, SB_PAGERIGHT, kAngle, u"2", 2},
      {false, 18186, SB_LEFT, kAngle, u"-90", -90},
      {false, 18189, SB_LINERIGHT, kTransparency, u"1", 1},
  };
  InSheet([&](UIContext* c) {
    // The template: centred, 72 points, upright, solid.
    const int n = c->WatermarkCount;
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(k.bar) + " code " + std::to_string(k.code) + (k.inches ? " inches" : ""));
      Edit(c, n, [&](ui::DialogDriver& d, CWatermarkEditor& e) {
        d.Click(k.inches ? kInches : kMillimetres);
        d.Click(kTransparent);
        // The notification a bar sends its dialog (the ends have no part to click).
        const bool horizontal = k.bar == kXBar || k.bar == 18186 || k.bar == 18189;
        SendMessageW(d.hwnd(), horizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(k.code, 0),
                     reinterpret_cast<LPARAM>(d.Control(k.bar)));
        EXPECT_EQ(k.shown, d.Text(k.field));
        EXPECT_EQ(k.position, BarPos(d, k.bar));
        if (k.field == kX && k.position == (k.bar == kXBar ? 10 : -10) && !k.inches) {
          const int sign = k.bar == kXBar || k.code == SB_LINEUP ? 1 : -1;
          EXPECT_EQ(e.PaperRect().left + static_cast<int>((105 + sign * 1.0) / e.Scale()), e.TextCentre().x);
        }
      });
    }
  });
}

// An X of 160 mm on A4 portrait (210 mm across) comes in to 105 mm when the editor starts, in
// the record and in the field, so OK keeps it there; the scale and the paper's rectangle follow
// the largest paper (A3) and the frame.
TEST_F(WatermarkEditorTest, PositionBeyondThePaperIsPulledIn) {
  InSheet([&](UIContext* c) {
    WatermarkData r = Rec(c, 3);
    r.Set<int32_t>(WatermarkData::kPositionX, 1600);
    r.Set<int32_t>(WatermarkData::kPositionY, -200);
    r.Set<int32_t>(WatermarkData::kMetric, 1);
    EXPECT_EQ(IDOK, Edit(c, 3, [&](ui::DialogDriver& d, CWatermarkEditor& e) {
                EXPECT_EQ(1050, r.Get<int32_t>(WatermarkData::kPositionX));
                EXPECT_EQ(u"105.0", d.Text(kX));
                EXPECT_EQ(u"-20.0", d.Text(kY)) << "within the paper: kept";
                EXPECT_EQ(210, e.RangeX());
                EXPECT_EQ(297, e.RangeY());
                RECT frame{};
                GetClientRect(d.Control(kFrame), &frame);
                const int k = e.Scale();
                EXPECT_EQ(
                    std::max((297 + 50 + frame.right - 1) / frame.right, (420 + 50 + frame.bottom - 1) / frame.bottom),
                    k);
                EXPECT_EQ(210 / k, e.PaperRect().right - e.PaperRect().left);
                EXPECT_EQ(297 / k, e.PaperRect().bottom - e.PaperRect().top);
                d.Ok();
              }));
    EXPECT_EQ(1050, Rec(c, 3).Get<int32_t>(WatermarkData::kPositionX));
    EXPECT_EQ(-200, Rec(c, 3).Get<int32_t>(WatermarkData::kPositionY));
  });
}

// The print form OK stores is the radio button clicked last, whatever the record had; only the
// transparent form keeps a transparency (50 % is grey 128).
TEST_F(WatermarkEditorTest, PrintFormFollowsTheClickedButton) {
  struct Case {
    int button;
    int32_t form;
    COLORREF transparency;
  };
  for (const Case& k : {Case{18024, 0, 0}, Case{18028, 1, 0}, Case{kTransparent, 2, 0x808080}}) {
    SCOPED_TRACE(k.button);
    InSheet([&](UIContext* c) {
      ASSERT_EQ(2, Rec(c, 1).Outline()) << "the factory record is transparent";
      EXPECT_EQ(IDOK, Edit(c, 1, [&](ui::DialogDriver& d, CWatermarkEditor&) {
                  d.Click(18028);
                  d.Click(k.button);
                  for (int b : {18024, 18028, kTransparent})
                    EXPECT_EQ(b == k.button ? BST_CHECKED : BST_UNCHECKED, d.CheckState(b)) << b;
                  EXPECT_EQ(k.form == 2, d.Enabled(18189)) << "the transparency bar";
                  if (k.form == 2) d.SetText(kTransparency, u"50");
                  d.Ok();
                }));
      EXPECT_EQ(k.form, Rec(c, 1).Outline());
      EXPECT_EQ(k.transparency, Rec(c, 1).Transparency());
    });
  }
}

// The face combo lists the display's TrueType faces (a raster face is left out, a long name
// comes as the font calls give it, 31 characters); OK stores the face chosen.
TEST_F(WatermarkEditorTest, FaceComboListsTheTrueTypeFaces) {
  std::vector<plat::FontFamily> fonts = plat::FontList();
  const std::u16string long_face = u"A Face Whose Name Runs Well Past Thirty-One Characters";
  fonts.push_back({long_face, TRUETYPE_FONTTYPE, {ANSI_CHARSET}});
  fonts.push_back({u"Raster Only", RASTER_FONTTYPE, {ANSI_CHARSET}});
  plat::SetFontList(fonts);
  const std::u16string listed = long_face.substr(0, 31);
  InSheet([&](UIContext* c) {
    EXPECT_EQ(IDOK, Edit(c, 1, [&](ui::DialogDriver& d, CWatermarkEditor&) {
                const std::vector<std::u16string> faces = d.Items(18445);
                EXPECT_NE(faces.end(), std::find(faces.begin(), faces.end(), listed));
                EXPECT_EQ(faces.end(), std::find(faces.begin(), faces.end(), u"Raster Only"));
                d.Choose(18445, listed);
                EXPECT_GT(d.Picture().width, 0);
                d.Ok();
              }));
    EXPECT_EQ(listed, Rec(c, 1).Face());
  });
  plat::ResetFontList();
}

// Browse's colour lands in item 10 ("Custom") and is selected; OK stores it, except when the
// Basic tab's colour mode is black and white, where the record keeps its colour.
TEST_F(WatermarkEditorTest, BrowsedColourIsStoredUnlessBlackAndWhite) {
  for (const bool black_and_white : {false, true}) {
    SCOPED_TRACE(black_and_white ? "black and white" : "colour");
    InSheet([&](UIContext* c) {
      if (black_and_white) wmeditor::SetStateValue(c, 18056, u"E21");
      const COLORREF before = Rec(c, 2).Color();
      ui::ExpectCommonDialog(ui::CommonDialog::kColor, ui::CommonDialogAnswer::Color(RGB(10, 20, 30)));
      EXPECT_EQ(IDOK, Edit(c, 2, [&](ui::DialogDriver& d, CWatermarkEditor&) {
                  EXPECT_EQ(11u, d.Items(kColour).size());
                  EXPECT_EQ(u"Custom", d.Items(kColour)[10]);
                  d.Click(kBrowse);
                  EXPECT_EQ(RGB(10, 20, 30), d.ItemData(kColour, 10));
                  EXPECT_EQ(std::vector<int>{10}, d.Selection(kColour));
                  d.Ok();
                }));
      EXPECT_EQ(black_and_white ? before : RGB(10, 20, 30), Rec(c, 2).Color());
      ASSERT_FALSE(ui::CommonDialogs().empty());
      EXPECT_EQ(static_cast<DWORD>(CC_ANYCOLOR), ui::CommonDialogs().back().flags);
    });
  }
}

// OK after Add names the template: unnamed records go, the new one keeps its place, a fresh
// template follows, the watermark combo selects the record, the sheet is marked changed. With
// 20 watermarks named, the 21st disables Add; with 19, Add stays.
TEST_F(WatermarkEditorTest, OkCompactsSelectsAndTheTwentyFirstDisablesAdd) {
  struct Case {
    int named;
    std::u16string add_state;
  };
  for (const Case& k : {Case{3, u"E"}, Case{19, u"E"}, Case{20, u"D"}}) {
    SCOPED_TRACE(k.named);
    WriteList(k.named);
    InSheet([&](UIContext* c) {
      ASSERT_EQ(k.named + 1, c->WatermarkCount);
      Rec(c, 2).SetCaption(u"");  // an unnamed record among the named ones
      c->ChangedSinceReset = 0;
      const int n = c->WatermarkCount;
      EXPECT_EQ(IDOK, Edit(c, n, [&](ui::DialogDriver& d, CWatermarkEditor&) {
                  EXPECT_FALSE(d.Enabled(IDOK)) << "no caption yet";
                  d.SetText(kCaption, u"Mine");
                  EXPECT_TRUE(d.Enabled(IDOK));
                  d.Ok();
                }));
      EXPECT_EQ(n, c->WatermarkCount) << "one unnamed gone, the new one named";
      EXPECT_EQ(n - 1, c->CurrentWatermark) << "the current index follows its record";
      EXPECT_EQ(u"W01", Rec(c, 1).Caption());
      EXPECT_EQ(u"W03", Rec(c, 2).Caption());
      EXPECT_EQ(u"Mine", Rec(c, n - 1).Caption());
      EXPECT_EQ(u"", Rec(c, n).Caption());
      EXPECT_EQ(u"E1S" + plat::FromUtf8(std::to_string(n - 1)), wmeditor::StateValue(c, 18089));
      EXPECT_EQ(k.add_state, wmeditor::StateValue(c, 18235));
      EXPECT_EQ(1, c->ChangedSinceReset);
    });
  }
  // Without an unnamed record, 19 named and an Add make the 20th: None and 20, n 21.
  WriteList(19);
  InSheet([&](UIContext* c) {
    EXPECT_EQ(IDOK, Edit(c, c->WatermarkCount, [&](ui::DialogDriver& d, CWatermarkEditor&) {
                d.SetText(kCaption, u"Mine");
                d.Ok();
              }));
    EXPECT_EQ(21, c->WatermarkCount);
    EXPECT_EQ(20, c->CurrentWatermark);
    EXPECT_EQ(u"D", wmeditor::StateValue(c, 18235));
  });
}

// Cancel after Add: the template stays empty (and marked for rendering, as every opening marks
// its record), the current index becomes 0 and the watermark combo keeps its selection.
TEST_F(WatermarkEditorTest, CancelAfterAdd) {
  InSheet([&](UIContext* c) {
    const int n = c->WatermarkCount;
    const std::u16string combo = wmeditor::StateValue(c, 18089);
    EXPECT_EQ(IDCANCEL, Edit(c, n, [&](ui::DialogDriver& d, CWatermarkEditor&) {
                d.SetText(kCaption, u"Gone");
                d.SetText(kSize, u"100");
                d.Cancel();
              }));
    EXPECT_EQ(u"", Rec(c, n).Caption());
    EXPECT_EQ(72, Rec(c, n).PointSize());
    EXPECT_EQ(1, Rec(c, n).Changed());
    EXPECT_EQ(0, c->CurrentWatermark);
    EXPECT_EQ(n, c->WatermarkCount);
    EXPECT_EQ(combo, wmeditor::StateValue(c, 18089));
  });
}

// Restore Defaults, by the record's place: records 1 to 3 (as many as the model has factory
// watermarks) take those factory values back (style from its style id, the colour kept when its
// id is not in the table); a later one, a user's own, takes the template's and loses its
// caption (OK then unavailable); record 0 stays as it is.
TEST_F(WatermarkEditorTest, RestoreDefaults) {
  WriteList(5);
  InSheet([&](UIContext* c) {
    ASSERT_EQ(6, c->WatermarkCount);
    WatermarkData confidential = Rec(c, 1);
    confidential.Set<uint32_t>(WatermarkData::kColor, RGB(1, 2, 3));
    Edit(c, 1, [&](ui::DialogDriver& d, CWatermarkEditor&) {
      d.SetText(kCaption, u"Changed");
      d.SetText(kAngle, u"10");
      d.Click(kRestore);
      EXPECT_EQ(u"CONFIDENTIAL", d.Text(kCaption));
      EXPECT_EQ(u"45", d.Text(kAngle));
      EXPECT_EQ(std::vector<int>{1}, d.Selection(18447)) << "4319: bold";
      EXPECT_EQ(BST_CHECKED, d.CheckState(kTransparent));
      EXPECT_EQ(u"1.0", d.Text(kX));
      EXPECT_TRUE(d.Enabled(IDOK));
      EXPECT_EQ(1u, confidential.Get<uint32_t>(WatermarkData::kBold));
      EXPECT_EQ(2, confidential.Outline());
      EXPECT_EQ(RGB(1, 2, 3), confidential.Color()) << "colour 4999 is not in the table";
      d.Ok();
    });

    Rec(c, 4).Set<int16_t>(WatermarkData::kPtSize, 20);
    Edit(c, 4, [&](ui::DialogDriver& d, CWatermarkEditor&) {
      EXPECT_EQ(u"20", d.Text(kSize));
      d.Click(kRestore);
      EXPECT_EQ(u"", d.Text(kCaption));
      EXPECT_EQ(u"72", d.Text(kSize));
      EXPECT_FALSE(d.Enabled(IDOK));
    });

    Edit(c, 0, [&](ui::DialogDriver& d, CWatermarkEditor&) {
      d.SetText(kSize, u"50");
      d.Click(kRestore);
      EXPECT_EQ(u"None", d.Text(kCaption));
      EXPECT_EQ(u"50", d.Text(kSize)) << "nothing to restore";
    });
  });
}

// A 45-degree caption: the box of its ink is centred on the text centre within a pixel, and a
// caption larger than the paper leaves nothing outside the paper's inner rectangle. The
// picture is left for a person in build/pictures/preview.
TEST_F(WatermarkEditorTest, RotatedCaptionIsCentredAndClipped) {
  InSheet([&](UIContext* c) {
    Edit(c, 1, [&](ui::DialogDriver& d, CWatermarkEditor& e) {
      d.Click(18024);  // solid black
      d.SetText(kSize, u"72");
      d.SetText(kAngle, u"45");
      d.SetText(kCaption, u"||||||");
      const plat::Image ink = d.Picture();
      ASSERT_GT(ink.width, 0);
      EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                plat::RenderWindowToPng(d.hwnd(), PreviewPicture("watermark-editor.png")));
      // Client coordinates in the picture.
      RECT window{};
      GetWindowRect(d.hwnd(), &window);
      POINT origin{0, 0};
      ClientToScreen(d.hwnd(), &origin);
      const int dx = origin.x - window.left, dy = origin.y - window.top;
      RECT inset = e.PaperRect();
      InflateRect(&inset, -1, -1);
      int left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
      for (int y = inset.top; y < inset.bottom; ++y)
        for (int x = inset.left; x < inset.right; ++x)
          if (ink.at(x + dx, y + dy) != RGB(255, 255, 255)) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
      ASSERT_LE(left, right) << "no ink";
      EXPECT_NEAR(e.TextCentre().x, (left + right + 1) / 2.0, 1.0);
      EXPECT_NEAR(e.TextCentre().y, (top + bottom + 1) / 2.0, 1.0);
      EXPECT_GT(right - left, 10);
      EXPECT_NEAR(right - left, bottom - top, 2) << "45 degrees";

      // Outside the inner rectangle a huge caption draws what an empty one draws.
      d.SetText(kCaption, u"");
      const plat::Image empty = d.Picture();
      d.SetText(kSize, u"300");
      d.SetText(kCaption, u"WWWWWWWWWWWWWWWWWWWWWWWW");
      const plat::Image huge = d.Picture();
      RECT frame{};
      GetWindowRect(d.Control(kFrame), &frame);
      MapWindowPoints(nullptr, d.hwnd(), reinterpret_cast<POINT*>(&frame), 2);
      int differing_outside = 0, differing_inside = 0;
      for (int y = frame.top; y < frame.bottom; ++y)
        for (int x = frame.left; x < frame.right; ++x) {
          const bool inside = x >= inset.left && x < inset.right && y >= inset.top && y < inset.bottom;
          if (empty.at(x + dx, y + dy) != huge.at(x + dx, y + dy)) ++(inside ? differing_inside : differing_outside);
        }
      EXPECT_GT(differing_inside, 100);
      EXPECT_EQ(0, differing_outside);
    });
  });
}

}  // namespace
