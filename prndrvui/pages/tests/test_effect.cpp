// The Effect tab with its PostScript effect panel, and the Image Quality tab, on the document
// sheet: the panel over its anchor, the watermark list, Add, Edit and Delete, the overlays, the
// options in the device mode, Restore Defaults; the Image Quality changes and its picture.
#include <cstring>
#include <string>
#include <vector>

#include "others_fixture.h"
#include "overlay_fixture.h"
#include "pages_picture.h"
#include "plat/testing/gdi.h"
#include "plat/testing/render.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/state.h"
#include "prnhandlers/dialogs.h"
#include "prnpreview/name_list.h"
#include "prndriver/watermark.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace {

using namespace otherstest;

constexpr int kWatermark = 18089, kAdd = 18235, kEdit = 18063, kDelete = 18236, kFirstPage = 18237;
constexpr int kOverlay = 18005, kOverlayOver = 18617, kOverlayDelete = 18238, kRotate = 18002, kMirror = 18043;
constexpr int kNegative = 18045;
constexpr int kEffectIndex = 3, kImageQualityIndex = 4;

std::u16string StateOf(UIContext* c, const std::u16string& id) {
  CState* s = c->Mediator->GetState(id);
  return s ? s->Value() : u"<none>";
}

// A watermark record with its caption (the other fields zero).
std::vector<BYTE> Record(const std::u16string& caption) {
  std::vector<BYTE> r(kWatermarkRecordSize, 0);
  // The caption is copied without a NUL; the zeros around it end it.
  std::memcpy(r.data() + 4, caption.data(), caption.size() * 2);
  return r;
}

class EffectTest : public PagesTest {
 protected:
  // A printer whose user list holds "None", `names` and the template.
  void Open(const std::vector<std::u16string>& names, std::u16string printer = u"P1") {
    Install(PagesPrinter(std::move(printer), u"LPT1:", {}, "effect.model"));
    SetDeviceInfo(true, true);
    // The order matters: "None" is record 0, so a name's index in the list equals its index in the
    // combo box, and the blank template comes last.
    std::vector<BYTE> list = Record(u"None");
    for (const auto& n : names) {
      const std::vector<BYTE> r = Record(n);
      list.insert(list.end(), r.begin(), r.end());
    }
    const std::vector<BYTE> spare = Record(u"");
    list.insert(list.end(), spare.begin(), spare.end());
    // The count takes in "None" and the template, hence the + 2. A failed ASSERT here leaves only
    // Open, not the test that called it.
    ASSERT_EQ(1, WriteWatermarkListFile(printer_, list.data(), names.size() + 2));
  }
  static std::vector<std::u16string> Names(int n) {
    std::vector<std::u16string> names;
    for (int i = 1; i <= n; ++i) names.push_back(u"WM " + plat::FromUtf8(std::to_string(i)));
    return names;
  }
  // Null until the effect panel exists, so tests choose the Effect page before they ask for it.
  static HWND Panel(UIContext* c) { return c->Dialogs.Effect ? c->Dialogs.Effect->Window() : nullptr; }
  static std::u16string Caption(const BYTE* record) {
    return std::u16string(plat::U16View(reinterpret_cast<const char16_t*>(record + 4)));
  }
  static RECT ScreenRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
};

TEST_F(EffectTest, ThePanelSitsOverItsAnchorAndListsTheWatermarks) {
  Open({u"Draft", u"Copy", u"Secret"});
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Effect");
    HWND tab = c->TabWindows[kEffectIndex];
    HWND panel = Panel(c);
    // A failed ASSERT inside the callback returns from the callback alone, so the later steps,
    // d.Cancel() included, are skipped.
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(tab, GetParent(panel));
    EXPECT_TRUE(IsWindowVisible(panel));
    const RECT anchor = ScreenRect(GetDlgItem(tab, 18571)), placed = ScreenRect(panel);
    // Only the top left corner is compared; the panel's size need not match the anchor's.
    EXPECT_EQ(anchor.left, placed.left);
    EXPECT_EQ(anchor.top, placed.top);
    ui::DialogDriver p(panel);
    EXPECT_EQ(u"Dele&te", p.Text(kOverlayDelete));
    EXPECT_EQ(u"Grap&hics", Tab(c, kEffectIndex).Text(18180));
    // The blank template at the end of the stored list must not appear among the choices.
    EXPECT_EQ((std::vector<std::u16string>{u"None", u"Draft", u"Copy", u"Secret"}), p.Items(kWatermark));
    EXPECT_EQ(std::vector<int>{0}, p.Selection(kWatermark));
    EXPECT_EQ(u"E2C", StateOf(c, u"18089"));
    EXPECT_TRUE(p.Enabled(kAdd));
    EXPECT_TRUE(ui::SavePicture(d.hwnd(), pagestest::PagesPicture("effect-106.png")));
    d.Cancel();
  });
}

// The list is full at 21 records (None and 20 watermarks): Add is disabled when the panel
// starts and again after the watermark choice changes.
TEST_F(EffectTest, AddIsDisabledWhileTheListIsFull) {
  // The two counts lie on either side of the limit: 19 watermarks and "None" make 20 records and
  // leave room for one more, 20 make 21 and fill the list.
  for (int watermarks : {19, 20}) {
    SCOPED_TRACE(watermarks);
    // Each round has its own printer name, so it does not start from the list of the round before.
    Open(Names(watermarks), u"F" + plat::FromUtf8(std::to_string(watermarks)));
    bool at_start = false, after_choice = false;
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      d.ChoosePage(u"Effect");
      ui::DialogDriver p(Panel(c));
      at_start = p.Enabled(kAdd);
      // Choosing another watermark updates the buttons again, which could wrongly enable Add on a
      // full list.
      p.Choose(kWatermark, 3);
      after_choice = p.Enabled(kAdd);
      d.Cancel();
    });
    EXPECT_EQ(watermarks < 20, at_start);
    EXPECT_EQ(watermarks < 20, after_choice);
  }
}

TEST_F(EffectTest, DeletingAWatermarkAsksAndMovesItToTheRemovedList) {
  struct Case {
    const char* name;
    int selected;
    int answer;  // 0: no question expected
    bool removed;
  };
  const Case cases[] = {
      {"the no-watermark item asks nothing", 0, 0, false},
      {"Cancel changes nothing", 2, IDCANCEL, false},
      {"OK removes the record", 2, IDOK, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open({u"Draft", u"Copy", u"Secret"}, u"D" + plat::FromUtf8(std::to_string(&k - cases)));
    int asked = 0;
    // The expectation is set only where a question is due, and `asked` is compared after the run,
    // so both a missing and a repeated question are noticed.
    if (k.answer)
      Session().ExpectDialog(143, [&](ui::DialogDriver& q) {
        ++asked;
        pagestest::SaveDialogPicture(q.hwnd(), "confirm-delete-143.png");
        q.Click(k.answer);
      });
    std::vector<BYTE> chosen;
    std::vector<BYTE> kept_copy;
    int count = 0, extra = 0;
    std::vector<std::u16string> items;
    std::u16string state, spare_caption = u"?";
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      d.ChoosePage(u"Effect");
      ui::DialogDriver p(Panel(c));
      p.Choose(kWatermark, k.selected);
      // The record is copied before the click, because after the delete the same index holds the
      // next record: with "Copy" gone from index 2, "Secret" moves there.
      const BYTE* r = WatermarkRecord(c, static_cast<std::size_t>(k.selected));
      chosen.assign(r, r + kWatermarkRecordSize);
      p.Click(kDelete);
      count = c->WatermarkCount;
      extra = c->WatermarkExtraCount;
      // The removed list is read only when it holds a record; its buffer may not exist before
      // that.
      if (extra > 0) kept_copy.assign(c->WatermarkListExtra.get(), c->WatermarkListExtra.get() + kWatermarkRecordSize);
      items = p.Items(kWatermark);
      state = StateOf(c, u"18089");
      // WatermarkCount takes in "None" but not the template, so used as an index it points just
      // past the list, at the template.
      spare_caption = Caption(WatermarkRecord(c, static_cast<std::size_t>(c->WatermarkCount)));
      d.Cancel();
    });
    // An expected dialog that never opened would still be pending here.
    EXPECT_EQ(0u, Session().PendingExpectations());
    EXPECT_EQ(k.answer ? 1 : 0, asked);
    if (k.removed) {
      // Four entries, "None", "Draft", "Copy" and "Secret", less the deleted one.
      EXPECT_EQ(3, count) << "None and two watermarks";
      EXPECT_EQ(1, extra);
      EXPECT_EQ(chosen, kept_copy) << "the removed list holds the record as it was";
      EXPECT_EQ((std::vector<std::u16string>{u"None", u"Draft", u"Secret"}), items);
      EXPECT_EQ(u"E2C", state);
      EXPECT_EQ(u"", spare_caption) << "a fresh template follows the list";
    } else {
      // Without a confirmed delete, "None" and the three watermarks all stay and nothing enters
      // the removed list.
      EXPECT_EQ(4, count);
      EXPECT_EQ(0, extra);
      EXPECT_EQ(4u, items.size());
    }
  }
}

// Add opens the editor on the spare record, in inches for a United States user and in
// millimetres for a German one; Edit on the selected record. Both mark the sheet changed.
TEST_F(EffectTest, AddAndEditOpenTheEditorOnTheirRecord) {
  struct Case {
    const char* lcid;
    int button;
    int editing;
    int metric;  // of the spare record after Add; -1 not looked at
  };
  const Case cases[] = {{"1033", kAdd, 3, 0}, {"1031", kAdd, 3, 1}, {"1033", kEdit, 2, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.lcid) + (k.button == kAdd ? " Add" : " Edit"));
    Open({u"Draft", u"Copy"}, u"A" + plat::FromUtf8(std::to_string(&k - cases)));
    int editing = -1, metric = -1;
    bool changed = false;
    // The dialog callback is registered before the sheet exists, so it captures this pointer by
    // reference. Run's callback fills it in before the click that opens the editor.
    UIContext* context = nullptr;
    Session().ExpectDialog(120, [&](ui::DialogDriver& editor) {
      editing = context->CurrentWatermark;
      // For Add, the record at WatermarkCount is the spare one being edited, so its unit can be
      // read while the editor is still open.
      const BYTE* r = WatermarkRecord(context, static_cast<std::size_t>(context->WatermarkCount));
      std::int32_t m = 0;
      // The field is copied out with memcpy because the record is a plain byte buffer.
      std::memcpy(&m, r + 300, sizeof m);
      metric = m;
      changed = context->ChangedSinceReset != 0;
      // The editor is closed directly with IDCANCEL; the test needs only what was set before the
      // editor opened.
      EndDialog(editor.hwnd(), IDCANCEL);
    });
    Run([&](ui::SheetDriver& d) {
      context = ContextOf(d);
      d.ChoosePage(u"Effect");
      ui::DialogDriver p(Panel(context));
      p.Choose(kWatermark, 2);
      // Cleared after the watermark is chosen, so that a set flag can come only from the button.
      context->ChangedSinceReset = 0;
      // The user's language as the button finds it (the sheet itself opens in English).
      plat::SetMachineSetting("LCID", plat::FromUtf8(k.lcid));
      p.Click(k.button);
      // The setting is put back after the editor has closed, so the next round's sheet opens in
      // English again.
      plat::SetMachineSetting("LCID", u"1033");
      d.Cancel();
    });
    EXPECT_EQ(0u, Session().PendingExpectations());
    // With "None", "Draft" and "Copy" in the list, Add works on index 3, the spare record, and
    // Edit on the chosen index 2.
    EXPECT_EQ(k.editing, editing);
    // Edit works on an existing record, so the spare record's unit says nothing about it and is
    // skipped.
    if (k.metric >= 0) {
      EXPECT_EQ(k.metric, metric);
    }
    EXPECT_TRUE(changed);
  }
}

// The panel's choices reach the device mode the sheet hands back.
TEST_F(EffectTest, ApplyWritesTheWatermarkAndTheImageEffects) {
  Open({u"Draft", u"Copy", u"Secret"});
  int value_106 = -1;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Effect");
    ui::DialogDriver p(Panel(c));
    p.Choose(kWatermark, 2);
    for (int id : {kFirstPage, kRotate, kMirror, kNegative}) p.Click(id);
    // Read while the sheet is open, as the mediator belongs to the context. The question goes to
    // the frame's handler 106, although the combo box sits in the panel.
    value_106 = c->Mediator->GetInterfaceHandler(106)->GetDynamicComboValue(kWatermark);
    d.Ok();
  });
  EXPECT_EQ(2, value_106) << "the frame's handler reads the panel's watermark";
  // Applied() is read only after Ok has ended the sheet, since the test looks at the device mode
  // handed back, not at the controls.
  const ConstPrivateDevmode pd = Applied();
  EXPECT_EQ(2, pd.WatermarkIndex());
  EXPECT_EQ(1, pd.WatermarkFirstPageOnly());
  EXPECT_EQ(1, pd.Rotate180());
  EXPECT_EQ(0x18u, pd.JobFlags() & 0x18u) << "mirror 0x08, negative 0x10";
  EXPECT_EQ(0x80u, pd.OutputFlags() & 0x80u);
}

TEST_F(EffectTest, OverlaysAreListedChosenAndDeleted) {
  Open({u"Draft"});
  // The user's overlays, each with its file.
  Run([&](ui::SheetDriver& d) {
    // The overlays are added in a sheet that is then cancelled. The following runs still find
    // them, so they are kept for the user and not in the device mode.
    drvtest::AddTestOverlays(ContextOf(d));
    d.Cancel();
  });
  std::u16string folder;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    // The folder is asked for while the context still gives the printer's name, and kept for the
    // comparison after the sheet has closed.
    WCHAR work[260] = {};
    GetUserWorkFolder(work, c->Printer);
    folder = std::u16string(plat::U16View(work));
    d.ChoosePage(u"Effect");
    ui::DialogDriver p(Panel(c));
    EXPECT_EQ((std::vector<std::u16string>{u"None", u"Logo", u"Letterhead"}), p.Items(kOverlay));
    // "None" is item 0, so item 2 is "Letterhead", the overlay whose file is 202.ops.
    p.Choose(kOverlay, 2);
    p.Click(kOverlayOver);
    d.Ok();
  });
  const ConstPrivateDevmode chosen = Applied();
  EXPECT_EQ(2, chosen.OverlayMode()) << "printed over the document";
  EXPECT_EQ(u"202.ops", chosen.OverlayName().Get());
  EXPECT_EQ(folder, chosen.OverlayFile().Get());
  EXPECT_EQ(0x200u, chosen.OutputFlags() & 0x200u);

  // No selection asks nothing; a confirmed delete takes the overlay's record and file.
  int asked = 0;
  // Set before the sheet runs, but it must stay unused by the first Delete click and be taken by
  // the second.
  Session().ExpectDialog(143, [&](ui::DialogDriver& q) {
    ++asked;
    q.Ok();
  });
  std::vector<std::u16string> left, shown;
  std::vector<int> selection;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Effect");
    ui::DialogDriver p(Panel(c));
    // The message is sent straight to the combo box, because a state with nothing selected is not
    // one of its items.
    SendMessageW(p.Control(kOverlay), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    p.Click(kOverlayDelete);
    // Checked between the two clicks: at the end, one question alone would not show which click
    // had asked it.
    EXPECT_EQ(0, asked);
    // Item 1 is "Logo", so "Letterhead" must remain.
    p.Choose(kOverlay, 1);
    p.Click(kOverlayDelete);
    left = ListOverlayNames(c);
    shown = p.Items(kOverlay);
    selection = p.Selection(kOverlay);
    d.Cancel();
  });
  EXPECT_EQ(1, asked);
  // The stored names do not include "None"; only the combo box puts it in front of them.
  EXPECT_EQ(std::vector<std::u16string>{u"Letterhead"}, left);
  EXPECT_EQ((std::vector<std::u16string>{u"None", u"Letterhead"}), shown);
  // The deleted overlay was the selected one, so the choice falls back to "None".
  EXPECT_EQ(std::vector<int>{0}, selection);
}

// Restore Defaults of the Effect tab puts the panel's controls back to the model's states.
TEST_F(EffectTest, RestoreDefaultsPutsThePanelBack) {
  Open({u"Draft", u"Copy"});
  std::u16string rotate, watermark;
  std::vector<int> selection;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Effect");
    ui::DialogDriver p(Panel(c));
    p.Choose(kWatermark, 2);
    p.Click(kRotate);
    // The button is on the tab, while the changed controls are on the panel, so the reset has to
    // reach from one window to the other.
    Tab(c, kEffectIndex).Click(18434);
    // The model's states and the combo box selection are taken before Cancel and compared
    // separately; resetting only the states would leave the old watermark on show.
    rotate = StateOf(c, u"18002");
    watermark = StateOf(c, u"18089");
    selection = p.Selection(kWatermark);
    d.Cancel();
  });
  EXPECT_EQ(u"E0", rotate);
  EXPECT_EQ(u"E2C", watermark);
  EXPECT_EQ(std::vector<int>{0}, selection);
}

// Every control of Image Quality marks the sheet changed; the preview buttons change no setting.
TEST_F(EffectTest, ImageQualityChangesMarkTheSheetChanged) {
  // With no names, the watermark list is just "None" and the template, which is enough for a test
  // that does not touch it.
  Open({});
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Image Quality");
    ASSERT_NE(nullptr, c->Dialogs.ImageQuality);
    EXPECT_EQ(c->TabWindows[kImageQualityIndex], c->Dialogs.ImageQuality->Window());
    EXPECT_EQ(0, c->Dialogs.ImageQuality->BlackAndWhiteFlag());
    EXPECT_EQ(0, c->Dialogs.ImageQuality->ColorSettingsIndex());
    ui::DialogDriver q = Tab(c, kImageQualityIndex);
    for (int id : {2385, 19863, 2388, 2387, 1016}) {
      SCOPED_TRACE(id);
      // Cleared for each control, so that one control's mark cannot stand in for the next one's.
      c->ChangedSinceReset = 0;
      // 2385 is a list, where a click alone picks nothing, so an item is chosen; the others are
      // clicked.
      if (id == 2385) q.Choose(id, 1);
      else q.Click(id);
      EXPECT_EQ(1, c->ChangedSinceReset);
    }
    // The states are noted after the loop, as the loop itself has changed them, and must be the
    // same after the two preview clicks.
    const std::u16string smoothing = StateOf(c, u"19863"), halftone = StateOf(c, u"2385");
    c->ChangedSinceReset = 0;
    q.Click(18181);
    q.Click(18180);
    EXPECT_EQ(0, c->ChangedSinceReset);
    EXPECT_EQ(smoothing, StateOf(c, u"19863"));
    EXPECT_EQ(halftone, StateOf(c, u"2385"));
    d.Cancel();
  });
}

// The tab's bitmap static shows bitmap 20411 with the tab's ground through its pure red.
TEST_F(EffectTest, ImageQualityShowsItsPicture) {
  Open({});
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Image Quality");
    HWND tab = c->TabWindows[kImageQualityIndex];
    // The expected pixels come from the resource itself. The bitmap belongs to the test, which
    // deletes it once ReadBitmap has filled `picture`.
    HBITMAP bitmap = LoadBitmapW(c->ResourceLibrary, MAKEINTRESOURCEW(20411));
    plat::Image picture;
    ASSERT_TRUE(plat::ReadBitmap(bitmap, &picture));
    DeleteObject(bitmap);
    plat::Image shown;
    ASSERT_TRUE(plat::RenderWindow(tab, &shown));
    // Both rectangles are in screen coordinates; their difference is the picture's place within
    // the rendered tab.
    const RECT at = ScreenRect(GetDlgItem(tab, 2393)), origin = ScreenRect(tab);
    const COLORREF ground = GetSysColor(COLOR_BTNFACE);
    int drawn = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        // Pure red stands for transparent, so the dialog's face colour is expected there; any
        // other pixel must appear unchanged. The match is exact, so (254, 0, 0) counts as a drawn
        // pixel.
        const bool red = picture.at(x, y) == RGB(255, 0, 0);
        drawn += red ? 0 : 1;
        // ASSERT stops at the first wrong pixel and gives its position, instead of reporting
        // thousands.
        ASSERT_EQ(red ? ground : picture.at(x, y), shown.at(at.left - origin.left + x, at.top - origin.top + y))
            << x << "," << y;
      }
    // A bitmap of nothing but red would match a plain background, so at least one pixel must
    // really be drawn.
    EXPECT_GT(drawn, 0);
    EXPECT_TRUE(ui::SavePicture(d.hwnd(), pagestest::PagesPicture("image-quality-107.png")));
    d.Cancel();
  });
}

}  // namespace
