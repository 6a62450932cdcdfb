// The Custom Paper Size dialog opened from the Others tab: its twenty rows from the printer
// data, Add and its bytes, the changed flag across OK and Cancel, the unit, short values.
#include <cstring>
#include <string>

#include "pages_picture.h"
#include "others_fixture.h"
#include "prndriver/printer.h"
#include "prnhandlers/dialogs.h"
#include "prnpages/custom_paper.h"
#include "win/libloaderapi.h"

namespace {

using namespace otherstest;

constexpr int kList = 19759, kName = 19761, kWidth = 19765, kLength = 19767, kAdd = 19774, kInches = 19748;
constexpr int kMillimetres = 19749;

class EffectPanel : public CPdEffectPSDlg {
 public:
  void OpenWatermarkDialog() override {}
  void DeleteWatermark() override {}
  void DeleteOverlay() override {}
};

class CustomPaperTest : public PagesTest {
 protected:
  // The printer with "CustomSizes" as initialisation writes it, or cut to `records` records
  // and `extra` bytes; the model's texts changed by `edits`.
  void Open(std::size_t records = 20, std::size_t extra = 0,
            const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    Install(PagesPrinter(u"P1", u"LPT1:", edits));
    SetDeviceInfo(true, true);
    HMODULE resources = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\prnres.dll");
    ASSERT_NE(nullptr, resources);
    std::vector<BYTE> value = BuildCustomSizesValue(resources);
    FreeLibrary(resources);
    value.resize(records * 144 + extra);
    SetData(u"CustomSizes", value);
    before_ = value;
  }
  // The unit's radio button clicked, then row `row` named and sized as typed, with Add.
  static void AddTyped(ui::DialogDriver& p, int unit_button, int row, std::u16string_view name,
                       std::u16string_view length, std::u16string_view width) {
    p.Click(unit_button);
    p.Choose(kList, row);
    p.SetText(kName, name);
    p.SetText(kLength, length);
    p.SetText(kWidth, width);
    p.Click(kAdd);
  }
  static void AddMineInMillimetres(ui::DialogDriver& p) { AddTyped(p, kMillimetres, 0, u"Mine", u"250.0", u"200.0"); }
  static CCustomPaperSizeDlg* Dialog(HWND window) {
    return dynamic_cast<CCustomPaperSizeDlg*>(CWnd::FromHandlePermanent(window));
  }
  // The sheet with the dialog opened from the Others tab once per script, each answered by
  // its script, then OK. The apply writes the custom sizes in the Effect tab's step, which
  // runs when the Effect tab has its panel: a stand-in here. The context's decimal separator
  // is `separator`.
  void RunWith(std::vector<ui::DialogScript> scripts, const std::u16string& separator = u".") {
    for (auto& s : scripts) Session().ExpectDialog(135, s);
    EffectPanel effect;
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      std::memset(c->DecimalSeparator, 0, sizeof c->DecimalSeparator);
      std::memcpy(c->DecimalSeparator, separator.data(), separator.size() * 2);
      d.ChoosePage(u"Others");
      for (std::size_t i = 0; i < scripts.size(); ++i) Tab(c, 5).Click(18695);
      c->Dialogs.Effect = &effect;
      d.Ok();
    });
    EXPECT_EQ(0u, Session().PendingExpectations());
  }
  std::vector<BYTE> before_;
};

TEST_F(CustomPaperTest, TwentyRowsAndAddInMillimetres) {
  Open();
  RunWith({[](ui::DialogDriver& p) {
    CCustomPaperSizeDlg* dialog = Dialog(p.hwnd());
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(u"Custom Paper Size", WindowText(p.hwnd()));
    EXPECT_EQ(20, static_cast<int>(SendMessageW(p.Control(kList), LB_GETCOUNT, 0, 0)));
    EXPECT_EQ(u"Custom Paper 1", dialog->Row(0).first);
    EXPECT_EQ(u"Custom Paper 20", dialog->Row(19).first);
    pagestest::SaveDialogPicture(p.hwnd(), "custom-paper-135.png");
    AddMineInMillimetres(p);
    EXPECT_EQ(25000, dialog->Slots()[0].width);
    EXPECT_EQ(20000, dialog->Slots()[0].length);
    EXPECT_EQ(u"200.0 x 250.0", dialog->Row(0).second);
    EXPECT_EQ(u"200.0", p.Text(kLength));
    EXPECT_EQ(u"250.0", p.Text(kWidth));
    p.Ok();
  }});
  const auto written = GetData(u"CustomSizes");
  ASSERT_TRUE(written);
  ASSERT_EQ(2880u, written->size());
  EXPECT_EQ((std::vector<BYTE>{0xA8, 0x61, 0, 0, 0x20, 0x4E, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}),
            std::vector<BYTE>(written->begin(), written->begin() + 16));
  EXPECT_EQ('M', (*written)[16]);
  // The other slots keep their names; a unit click brought their sizes into the unit's range.
  EXPECT_EQ(std::vector<BYTE>(before_.begin() + 19 * 144 + 16, before_.end()),
            std::vector<BYTE>(written->begin() + 19 * 144 + 16, written->end()));
  EXPECT_EQ(14800, written->at(144) | written->at(145) << 8);
  EXPECT_EQ(1, Applied().CustomPaperFlag());
  EXPECT_TRUE(GetData(u"PaperSizes"));
}

// The mouse wheel leaves the twenty rows where they are; the picture beside the sizes has the
// size of its bitmap.
TEST_F(CustomPaperTest, TheWheelScrollsNoRowAndThePictureFitsItsBitmap) {
  Open();
  RunWith({[](ui::DialogDriver& p) {
    HWND list = p.Control(kList);
    SendMessageW(list, LB_SETTOPINDEX, 0, 0);
    SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(0, SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(p.hwnd(), DWLP_USER));
    ASSERT_NE(nullptr, c);
    HBITMAP bitmap = LoadBitmapW(c->ResourceLibrary, MAKEINTRESOURCEW(20435));
    ASSERT_NE(nullptr, bitmap);
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    DeleteObject(bitmap);
    RECT r{};
    GetClientRect(p.Control(19795), &r);
    EXPECT_EQ(bm.bmWidth, r.right);
    EXPECT_EQ(bm.bmHeight, r.bottom);
    p.Cancel();
  }});
}

// OK hands the slots to the model's custom paper (id 256) before the apply, whose "PaperSizes"
// then carries the slot's length and width in tenths of a millimetre.
TEST_F(CustomPaperTest, OkHandsTheSlotsToTheModelsCustomPaper) {
  const std::string a4 = "paper 600,600 4002 9 2100 2970 4960 7014 100 100 100 100 A4";
  Open(20, 0, {{a4, a4 + "\npaper 600,600 4003 256 0 0 0 0 0 0 0 0 Custom"}});
  RunWith({[](ui::DialogDriver& p) {
    AddMineInMillimetres(p);
    p.Ok();
  }});
  const auto sizes = GetData(u"PaperSizes");
  ASSERT_TRUE(sizes);
  ASSERT_EQ(18u, sizes->size());
  EXPECT_EQ((std::vector<BYTE>{0x09, 0x00, 0x34, 0x08, 0x9A, 0x0B}), std::vector<BYTE>(sizes->begin() + 6, sizes->begin() + 12))
      << "A4 as the model has it";
  EXPECT_EQ((std::vector<BYTE>{0x00, 0x01, 0xD0, 0x07, 0xC4, 0x09}), std::vector<BYTE>(sizes->begin() + 12, sizes->end()));
}

// A cancelled Add is not written; an Add kept by an earlier OK is, whatever a later Cancel.
TEST_F(CustomPaperTest, CancelLeavesTheChangedFlagAsItFoundIt) {
  const auto add_and = [](bool ok) {
    return [ok](ui::DialogDriver& p) {
      p.Choose(kList, 1);
      p.SetText(kName, u"Kept");
      p.Click(kAdd);
      ok ? p.Ok() : p.Cancel();
    };
  };
  Open();
  RunWith({add_and(false)});
  EXPECT_EQ(before_, GetData(u"CustomSizes")) << "Add, then Cancel";
  RunWith({add_and(true), [](ui::DialogDriver& p) { p.Cancel(); }});
  const auto written = GetData(u"CustomSizes");
  ASSERT_TRUE(written);
  EXPECT_EQ('K', (*written)[144 + 16]) << "OK, then a cancelled opening";
}

TEST_F(CustomPaperTest, UnitsAndTheirConversions) {
  Open();
  RunWith({[](ui::DialogDriver& p) {
             CCustomPaperSizeDlg* dialog = Dialog(p.hwnd());
             AddTyped(p, kInches, 2, u"Wide", u"3.94", u"17");
             EXPECT_EQ(43180, dialog->Slots()[2].width);
             EXPECT_EQ(10008, dialog->Slots()[2].length);
             p.Click(kMillimetres);
             EXPECT_EQ(u"100.0", p.Text(kLength));
             EXPECT_EQ(10000, dialog->Slots()[2].length);
             p.Click(kInches);
             EXPECT_EQ(u"17.00", p.Text(kWidth));
             p.SetText(kWidth, u"17.01");
             EXPECT_EQ(u"17.00", p.Text(kWidth)) << "above the maximum: put back";
             p.Ok();
           },
           [](ui::DialogDriver& p) {
             EXPECT_EQ(BST_CHECKED, p.CheckState(kInches)) << "the unit OK stored";
             EXPECT_EQ(u"inches (5.83 - 17)", p.Text(19772));
             p.Choose(kList, 2);
             EXPECT_EQ(u"17.00", p.Text(kWidth));
             p.Cancel();
           }});
  EXPECT_EQ(0, Applied().CustomPaperFlag());
}

// Typed sizes are kept and read in every locale's separator, a two-character one included:
// Add stores 210.5 x 297.0 mm and the switch to inches shows them converted.
TEST_F(CustomPaperTest, AddAndTheUnitSwitchReadTheSizesWithEverySeparator) {
  Open();
  for (const std::u16string sep : {u".", u",", u"::"}) {
    SCOPED_TRACE(plat::ToUtf8(sep));
    const auto with = [&](std::u16string_view text) {
      std::u16string out;
      for (char16_t ch : text) {
        if (ch == u'.') out += sep;
        else out.push_back(ch);
      }
      return out;
    };
    RunWith({[&](ui::DialogDriver& p) {
              CCustomPaperSizeDlg* dialog = Dialog(p.hwnd());
              p.Click(kMillimetres);
              p.Choose(kList, 0);
              p.SetText(kLength, with(u"210.5"));
              EXPECT_EQ(with(u"210.5"), p.Text(kLength)) << "the typing rule keeps it";
              p.SetText(kWidth, with(u"297.0"));
              p.Click(kAdd);
              EXPECT_EQ(29700, dialog->Slots()[0].width);
              EXPECT_EQ(21050, dialog->Slots()[0].length);
              EXPECT_EQ(with(u"210.5 x 297.0"), dialog->Row(0).second);
              p.Click(kInches);
              EXPECT_EQ(with(u"8.28"), p.Text(kLength));
              EXPECT_EQ(with(u"11.69"), p.Text(kWidth));
              p.Cancel();
            }},
            sep);
  }
}

// A value of three records and a part: twenty rows, the missing ones with their default names;
// OK writes twenty whole records.
TEST_F(CustomPaperTest, AShortValueIsReadWithinItsSize) {
  Open(3, 77);
  RunWith({[](ui::DialogDriver& p) {
    CCustomPaperSizeDlg* dialog = Dialog(p.hwnd());
    EXPECT_EQ(20, static_cast<int>(SendMessageW(p.Control(kList), LB_GETCOUNT, 0, 0)));
    EXPECT_EQ(u"Custom Paper 3", dialog->Row(2).first);
    EXPECT_EQ(u"Custom Paper 4", dialog->Row(3).first);
    p.Choose(kList, 5);
    p.Click(kAdd);
    p.Ok();
  }});
  const auto written = GetData(u"CustomSizes");
  ASSERT_TRUE(written);
  EXPECT_EQ(2880u, written->size());
}

}  // namespace
