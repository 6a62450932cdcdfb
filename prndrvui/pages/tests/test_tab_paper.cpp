// The tab-paper dialog through the real document sheet, opened as the Basic tab opens it when a
// tab paper is chosen: its makers per paper, OK and the paper's confirmed settings, Cancel,
// the typing rules with each decimal separator, the unit switch, the arrows, the picture.
#include "prnpages/tab_paper.h"

#include <cstring>
#include <string>
#include <vector>

#include "pages_fixture.h"
#include "plat/testing/gdi.h"
#include "plat/unicode.h"
#include "plat/testing/render.h"
#include "prnpages/page_states.h"
#include "prnpages/register.h"

using namespace pagestest;

namespace {

constexpr int kPaper = 18050, kMaker = 18271, kExtension = 18704, kExtensionBar = 18609, kShift = 18533;
constexpr int kShiftBar = 18611, kInches = 19818, kMillimetres = 19819, kExtensionRange = 18613, kShiftRange = 18536;
constexpr int kLetterTabItem = 2, kA4TabItem = 3;

// The Basic tab's part: choosing a tab paper opens the dialog over the Basic page.
class BasicOpener : public CPdBasicDlg {
 public:
  explicit BasicOpener(UIContext* c) : c_(c) {}
  void UpdateScaleScrollEnable() override {}
  void OpenTwinColorDialog() override {}
  void OpenPrimaryTabDialog() override { results.push_back(RunSubDialog(122, GetParent(c_->TabWindows[0]), c_)); }
  void ValidateNumberEdit(int) override {}
  void RestoreEmptyNumber(int) override {}
  std::vector<INT_PTR> results;

 private:
  UIContext* c_;
};

std::u16string WindowText(HWND w) {
  WCHAR text[256] = {};
  GetWindowTextW(w, text, 256);
  return std::u16string(plat::U16View(text));
}

// An edit as the edit itself reports leaving it.
void LeaveEdit(ui::DialogDriver& p, int id) {
  SendMessageW(p.hwnd(), WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(p.Control(id)));
}

double DoubleAt(const BYTE* bytes, std::size_t offset) {
  double v = 0;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

std::uint32_t U32At(const BYTE* bytes, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

class TabPaperTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    RegisterPropertyPages();
  }
  std::string ModelFile() const override { return "tabpaper.model"; }

  // Runs the document sheet; `body` gets the context and opens the dialog with Choose.
  void RunSheet(const std::function<void(UIContext*, BasicOpener&)>& body, bool apply = false) {
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      ASSERT_NE(nullptr, c);
      BasicOpener basic(c);
      c->Dialogs.Basic = &basic;
      body(c, basic);
      c->Dialogs.Basic = nullptr;
      if (apply) d.Ok();
      else d.Cancel();
    });
    EXPECT_EQ(0u, session_->PendingExpectations());
  }
  // Chooses print paper `item` on the Basic tab with `script` answering the dialog.
  void Choose(UIContext* c, int item, ui::DialogScript script) {
    session_->ExpectDialog(122, std::move(script));
    ui::DialogDriver(c->TabWindows[0]).Choose(kPaper, item);
  }
};

// Letter Tab offers the model's first two makers and "Custom", A4 Tab the next two and
// "Custom"; only "Custom" lets the tab extension's arrows work. OK saves the paper's set into
// the job settings and confirms that paper only; the next opening of the same sheet reuses the
// object and shows the confirmed paper's settings; the apply writes them.
TEST_F(TabPaperTest, OkSavesTheConfirmedPaperAndReopeningShowsIt) {
  const int made = SubDialogObjectsMade(122);
  RunSheet(
      [&](UIContext* c, BasicOpener& basic) {
        const std::uint32_t letter_maker = c->JobSettings->TabManufacturer[0];
        Choose(c, kA4TabItem, [&](ui::DialogDriver& p) {
          EXPECT_EQ(u"Primary Tab Dialog", WindowText(p.hwnd()));
          EXPECT_EQ(u"Select a Tab manufacturer for your tab print job.", p.Text(18269));
          EXPECT_EQ(u"&Units:", p.Text(19817));
          EXPECT_EQ((std::vector<std::u16string>{u"Tab Maker C", u"Tab Maker D", u"Custom"}), p.Items(kMaker));
          // A device mode without tab settings shows inches.
          EXPECT_EQ(u"(0.393 - 0.787 inches)", p.Text(kExtensionRange));
          EXPECT_EQ(u"(0.000 - 1.181 inches)", p.Text(kShiftRange));
          EXPECT_EQ(0, c->TabPaperUnits);
          p.Click(kMillimetres);
          EXPECT_EQ(u"(10.0 - 20.0 mm)", p.Text(kExtensionRange));
          EXPECT_EQ(u"(0.0 - 30.0 mm)", p.Text(kShiftRange));
          EXPECT_EQ(u"10.000", p.Text(kExtension)) << "0 inches is below the millimetres' minimum";
          EXPECT_EQ(1, c->TabPaperUnits);
          EXPECT_FALSE(p.Enabled(kExtensionBar));
          p.Choose(kMaker, 2);
          EXPECT_TRUE(p.Enabled(kExtensionBar));
          p.Choose(kMaker, 0);
          EXPECT_FALSE(p.Enabled(kExtensionBar));
          p.Choose(kMaker, 2);
          p.SetText(kExtension, u"15");
          p.Scroll(kExtensionBar, SB_LINEUP);
          EXPECT_EQ(u"15.100", p.Text(kExtension));
          p.SetText(kShift, u"12.7");
          p.Ok();
        });
        ASSERT_EQ((std::vector<INT_PTR>{IDOK}), basic.results);
        CPageSubDialog* object = SubDialogOf(c, 122);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(static_cast<CPdPrimaryTabDlg*>(dynamic_cast<CPdPrimaryTabDialog*>(object)), c->Dialogs.TabPaper);
        EXPECT_EQ(2, c->TabPaperUnits);
        const JobSettings& job = *c->JobSettings;
        EXPECT_EQ(4349u, job.TabManufacturer[1]);
        EXPECT_EQ(1u, job.TabUnits[1]);
        EXPECT_DOUBLE_EQ(15.1, job.TabExtension[1]);
        EXPECT_DOUBLE_EQ(12.7, job.TabImageShift[1]);
        EXPECT_EQ(letter_maker, job.TabManufacturer[0]) << "the Letter Tab's set stays";
        EXPECT_EQ(1u, U32At(c->PrivateDevmode, 3192));
        EXPECT_EQ(0u, U32At(c->PrivateDevmode, 3188));

        // Letter Tab was never confirmed: its opening shows what the engine holds, with the
        // Letter Tab's makers ("Custom" still chosen).
        Choose(c, kLetterTabItem, [&](ui::DialogDriver& p) {
          EXPECT_EQ((std::vector<std::u16string>{u"Tab Maker A", u"Tab Maker B", u"Custom"}), p.Items(kMaker));
          EXPECT_EQ((std::vector<int>{2}), p.Selection(kMaker));
          p.Choose(kMaker, 1);
          p.Cancel();
        });
        // A4 Tab was: its saved set comes back, "Custom" selected and the edit enabled.
        Choose(c, kA4TabItem, [&](ui::DialogDriver& p) {
          EXPECT_EQ((std::vector<int>{2}), p.Selection(kMaker));
          EXPECT_EQ(u"15.100", p.Text(kExtension));
          EXPECT_TRUE(p.Enabled(kExtension));
          EXPECT_TRUE(p.Enabled(kExtensionBar));
          EXPECT_EQ(u"12.700", p.Text(kShift));
          EXPECT_EQ(static_cast<UINT>(BST_CHECKED), p.CheckState(kMillimetres));
          p.Ok();
        });
        EXPECT_EQ(object, SubDialogOf(c, 122)) << "one object serves every opening";
        EXPECT_EQ((std::vector<INT_PTR>{IDOK, IDCANCEL, IDOK}), basic.results);
      },
      true);
  EXPECT_EQ(made + 1, SubDialogObjectsMade(122));
  const BYTE* out = out_.PrivateBytes();
  EXPECT_EQ(4349u, U32At(out, 1932));
  EXPECT_EQ(1u, U32At(out, 1940));
  EXPECT_DOUBLE_EQ(12.7, DoubleAt(out, 2468));
  EXPECT_DOUBLE_EQ(15.1, DoubleAt(out, 2484));
  EXPECT_EQ(1u, U32At(out, 3192));
  EXPECT_EQ(0u, U32At(out, 3188));
}

// Cancel after changing the maker, the unit and both values brings back every state of the page
// as it was at opening (also the range captions the unit's rules changed) and leaves the job
// settings, the device mode and the sheet's changed state as they were.
TEST_F(TabPaperTest, CancelRestoresThePageAndLeavesTheSettings) {
  RunSheet([&](UIContext* c, BasicOpener&) {
    std::vector<BYTE> job_before(sizeof(JobSettings)), private_before(c->PrivateDevmode, c->PrivateDevmode + 3868);
    std::memcpy(job_before.data(), c->JobSettings.get(), sizeof(JobSettings));
    const int changed = c->ChangedSinceReset;
    std::vector<std::u16string> opened;
    const auto shown = [](ui::DialogDriver& p) {
      return std::vector<std::u16string>{p.Text(kExtension),
                                         p.Text(kShift),
                                         p.Text(kExtensionRange),
                                         p.Text(kShiftRange),
                                         std::u16string(1, u'0' + p.CheckState(kInches)),
                                         std::u16string(1, u'0' + p.Selection(kMaker).front())};
    };
    Choose(c, kA4TabItem, [&](ui::DialogDriver& p) {
      opened = shown(p);
      p.Choose(kMaker, 2);
      p.Click(kMillimetres);
      p.SetText(kExtension, u"20");
      p.SetText(kShift, u"12.7");
      p.Click(kInches);
      EXPECT_EQ(u"0.787", p.Text(kExtension));
      EXPECT_EQ(u"0.500", p.Text(kShift));
      EXPECT_EQ(u"(0.393 - 0.787 inches)", p.Text(kExtensionRange));
      p.Cancel();
    });
    EXPECT_EQ(2, c->TabPaperUnits);
    EXPECT_EQ(opened[0], EditStateText(c, kExtension));
    EXPECT_EQ(0, std::memcmp(job_before.data(), c->JobSettings.get(), sizeof(JobSettings)));
    EXPECT_EQ(private_before, std::vector<BYTE>(c->PrivateDevmode, c->PrivateDevmode + 3868));
    EXPECT_EQ(changed, c->ChangedSinceReset);
    Choose(c, kLetterTabItem, [&](ui::DialogDriver& p) {
      EXPECT_EQ(opened, shown(p));
      p.Cancel();
    });
  });
}

// The typing rules with each separator: a case's '.' is the separator unless it is literal;
// "15" is the text accepted before each case. The focus leaving an edit raises it to its
// minimum and writes three decimals.
TEST_F(TabPaperTest, TypingAndLeavingWithEachSeparator) {
  struct Case {
    int edit;
    std::u16string typed, shown;
    bool literal = false;
  };
  const std::u16string kept = u"15";
  const Case typing[] = {
      {kExtension, u"12.5", u"12.5"},
      {kExtension, u"12a", u"12"},
      {kExtension, u"-3", u"3"},
      {kExtension, u"1.2345", kept},
      {kExtension, u"123.4", kept},
      {kExtension, u"1.2.3", kept, true},
      {kExtension, u"12345678", kept},
      // Seven digits pass the shape; their thousandths do not fit in 32 bits and wrapped to -296.
      {kExtension, u"4294967", kept},
      {kExtension, u"20.001", kept},
      {kExtension, u"20.000", u"20.000"},
      {kExtension, u"5", u"5"},
      {kShift, u"30.000", u"30.000"},
      {kShift, u"30.001", kept},
  };
  const Case leaving[] = {
      {kExtension, u"", u"10.000"}, {kExtension, u"5", u"10.000"}, {kExtension, u"12.5", u"12.500"},
      {kShift, u"", u"0.000"},      {kShift, u"7", u"7.000"},
  };
  for (const std::u16string separator : {u".", u",", u"::"}) {
    SCOPED_TRACE(std::string(separator.begin(), separator.end()));
    const auto with = [&](const Case& k, std::u16string text) {
      if (k.literal) return text;
      for (std::size_t at = text.find(u'.'); at != std::u16string::npos; at = text.find(u'.', at + separator.size()))
        text.replace(at, 1, separator);
      return text;
    };
    RunSheet([&](UIContext* c, BasicOpener&) {
      std::copy(separator.begin(), separator.end(), c->DecimalSeparator);
      c->DecimalSeparator[separator.size()] = 0;
      Choose(c, kA4TabItem, [&](ui::DialogDriver& p) {
        p.Click(kMillimetres);
        for (const Case& k : typing) {
          SCOPED_TRACE(std::string(k.typed.begin(), k.typed.end()));
          p.SetText(k.edit, kept);
          p.SetText(k.edit, with(k, k.typed));
          EXPECT_EQ(with(k, k.shown), p.Text(k.edit));
          EXPECT_EQ(with(k, k.shown), EditStateText(c, k.edit));
        }
        if (separator == u",") {
          p.SetText(kExtension, kept);
          p.SetText(kExtension, u"12.5");
          EXPECT_EQ(kept, p.Text(kExtension)) << "'.' is dropped and 125 is above every maximum";
        }
        for (const Case& k : leaving) {
          SCOPED_TRACE(std::string(k.typed.begin(), k.typed.end()));
          p.SetText(k.edit, with(k, k.typed));
          LeaveEdit(p, k.edit);
          EXPECT_EQ(with(k, k.shown), p.Text(k.edit));
        }
        p.Cancel();
      });
    });
  }
}

// A unit switch converts both edits once, within the new unit's limits; the arrows step by the
// unit's step and stop at the limits; a value left in inches keeps its last thousandth.
TEST_F(TabPaperTest, UnitSwitchAndArrows) {
  RunSheet([&](UIContext* c, BasicOpener&) {
    Choose(c, kA4TabItem, [&](ui::DialogDriver& p) {
      struct Switch {
        std::u16string extension, shift;  // in millimetres
        std::u16string extension_inches, shift_inches;
        std::u16string extension_back, shift_back;
      };
      const Switch switches[] = {
          {u"20", u"12.7", u"0.787", u"0.500", u"19.990", u"12.700"},
          {u"10", u"30", u"0.394", u"1.181", u"10.008", u"29.997"},
          {u"15", u"0", u"0.591", u"0.000", u"15.011", u"0.000"},
      };
      p.Choose(kMaker, 2);
      p.Click(kMillimetres);
      for (const Switch& s : switches) {
        SCOPED_TRACE(std::string(s.extension.begin(), s.extension.end()));
        p.SetText(kExtension, s.extension);
        p.SetText(kShift, s.shift);
        p.Click(kInches);
        EXPECT_EQ(s.extension_inches, p.Text(kExtension));
        EXPECT_EQ(s.shift_inches, p.Text(kShift));
        EXPECT_EQ(0, c->TabPaperUnits);
        EXPECT_EQ(u"(0.000 - 1.181 inches)", p.Text(kShiftRange));
        p.Click(kMillimetres);
        EXPECT_EQ(s.extension_back, p.Text(kExtension));
        EXPECT_EQ(s.shift_back, p.Text(kShift));
        EXPECT_EQ(1, c->TabPaperUnits);
      }
      // 0.393 inch is 9.982 mm: raised to the minimum.
      p.Click(kInches);
      p.SetText(kExtension, u"0.393");
      p.Click(kMillimetres);
      EXPECT_EQ(u"10.000", p.Text(kExtension));

      struct Step {
        int bar, code;
        std::u16string from, to;
      };
      const Step steps[] = {
          {kExtensionBar, SB_LINEUP, u"15", u"15.100"},   {kExtensionBar, SB_LINEUP, u"20.000", u"20.000"},
          {kExtensionBar, SB_LINEDOWN, u"10", u"10.000"}, {kExtensionBar, SB_LINEDOWN, u"12.5", u"12.400"},
          {kShiftBar, SB_LINEDOWN, u"0", u"0.000"},       {kShiftBar, SB_LINEUP, u"29.95", u"30.000"},
      };
      for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.from.begin(), s.from.end()));
        const int edit = s.bar == kShiftBar ? kShift : kExtension;
        p.SetText(edit, s.from);
        p.Scroll(s.bar, s.code);
        EXPECT_EQ(s.to, p.Text(edit));
      }
      p.Click(kInches);
      p.SetText(kShift, u"0.5");
      p.Scroll(kShiftBar, SB_LINEUP);
      EXPECT_EQ(u"0.501", p.Text(kShift));
      // 1.001 is 1000.99999... thousandths as a double product: the whole thousandths are kept.
      p.SetText(kShift, u"1.001");
      LeaveEdit(p, kShift);
      EXPECT_EQ(u"1.001", p.Text(kShift));
      p.Cancel();
    });
  });
}

// The explanatory picture: bitmap 20365 at (w/2 - bw/2 + 90, h/2 - bh/2 + 60) from static 18615,
// its pure red showing the dialog's ground; a picture of the dialog for a person.
TEST_F(TabPaperTest, PictureWithItsRedTransparent) {
  RunSheet([&](UIContext* c, BasicOpener&) {
    Choose(c, kA4TabItem, [&](ui::DialogDriver& p) {
      HBITMAP bitmap = LoadBitmapW(c->ResourceLibrary, MAKEINTRESOURCEW(20365));
      plat::Image picture;
      ASSERT_TRUE(plat::ReadBitmap(bitmap, &picture));
      DeleteObject(bitmap);
      plat::Image shown;
      ASSERT_TRUE(plat::RenderWindow(p.hwnd(), &shown));
      EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::RenderWindowToPng(p.hwnd(), PagesPicture("tabpaper-122.png")));
      RECT origin{}, window{};
      GetWindowRect(p.Control(18615), &origin);
      GetWindowRect(p.hwnd(), &window);
      const int left = origin.left - window.left + (origin.right - origin.left) / 2 - picture.width / 2 + 90;
      const int top = origin.top - window.top + (origin.bottom - origin.top) / 2 - picture.height / 2 + 60;
      // The captions are drawn over the picture from (R, B - 20) and (R, B + 48), R and B the
      // right and bottom of 18616 in the dialog's client, taken inside 18615: rows under them
      // are left out.
      RECT anchor{};
      GetWindowRect(p.Control(18616), &anchor);
      MapWindowPoints(nullptr, p.hwnd(), reinterpret_cast<POINT*>(&anchor), 2);
      const int captions = origin.top - window.top + anchor.bottom;
      const auto under_caption = [&](int y) { return (y >= captions - 20 && y < captions - 4) || y >= captions + 48; };
      const COLORREF ground = GetSysColor(COLOR_BTNFACE);
      int red = 0, drawn = 0;
      for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
          if (under_caption(top + y)) continue;
          const bool key = picture.at(x, y) == RGB(255, 0, 0);
          ++(key ? red : drawn);
          ASSERT_EQ(key ? ground : picture.at(x, y), shown.at(left + x, top + y)) << x << "," << y;
        }
      EXPECT_GT(red, 0);
      EXPECT_GT(drawn, 0);
      p.Cancel();
    });
  });
  std::printf("picture of the tab-paper dialog in %s\n", PagesPicture("tabpaper-122.png").string().c_str());
}

}  // namespace
