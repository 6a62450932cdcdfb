// A document sheet applied and then printed: the staple the user chose on the sheet reaches the
// job header through the model's staple table, whatever word the apply computed.
#include <optional>

#include "job_fixture.h"
#include "plat/testing/automation.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "win/compstui.h"

namespace ui = plat::automation;

namespace {

using namespace jobtest;

// The job model with the sheet's pages: the orientation and the A4 papers on Basic, staple and
// its positions (the first one, value 1) on Finishing, the department code on Others.
const std::string kSheetTabs =
    "tab 101 Basic\n"
    "control 18050 CMB default=E121 values=4010:257,4006:9,4001:1\n"
    "control 18047 CMB default=E21 values=4006:9,4001:1\n"
    "control 2120 RDB default=E1 clients=2121\n"
    "text 2120,2121\n"
    "text E1,E0\n"
    "text E0,E1\n"
    "control 2121 RDB default=E0 clients=2120\n"
    "text 2121,2120\n"
    "text E1,E0\n"
    "text E0,E1\n"
    "tab 153 Finishing\n"
    "control 18689 CMB default=E21 values=4601:1,4602:2\n"
    "control 2126 CHK default=E0\n"
    "control 18691 CMB default=E21110 values=4612:1,4613:3,4611:0,4614:5,4615:2\n"
    "control 2127 CHK default=E0\n"
    "control 18692 CMB default=E211 values=4621:0,4622:1,4623:2\n"
    "tab 149 Others\n"
    "control 1006 EDT default=E\n";

class SheetToJobTest : public JobTest {};

TEST_F(SheetToJobTest, StapleFromTheSheetPrintsTheModelsStapleRow) {
  JobPieces pieces;
  pieces.model_tabs = kSheetTabs;
  pieces.resource_library = "prnres_test";
  Install(pieces);
  plat::automation::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  DevmodeBuffer out = BaseDevmode();
  std::u16string name = pieces.name;
  DOCUMENTPROPERTYHEADER header{
      sizeof header, 0, printer_, name.data(), out.Public(), out.Public(), 4088, DM_PROMPT | DM_COPY | DM_IN_BUFFER};
  ui::ExpectSheet(u"", [&](ui::SheetDriver& d) {
    auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
    ASSERT_NE(nullptr, c);
    ui::DialogDriver finishing(c->TabWindows[1]);
    EXPECT_EQ(BST_CHECKED, ui::DialogDriver(c->TabWindows[0]).CheckState(2120)) << "portrait from the device mode";
    d.ChoosePage(u"Finishing");
    finishing.Click(2126);
    finishing.Choose(18691, 0);
    d.Ok();
  });
  DWORD result = 0;
  ASSERT_EQ(CPSUI_OK,
            CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result));
  ConstPrivateDevmode applied(out.PrivateBytes());
  EXPECT_EQ(1, out.Public()->dmOrientation);
  EXPECT_EQ(9, out.Public()->dmPaperSize);
  EXPECT_EQ(1, applied.StaplePosition());
  EXPECT_EQ(0x0301u, applied.StapleCode()) << "the apply's word for portrait A4, position 1";

  StartResult r = Start(out);
  ASSERT_EQ(kJobOk, r.result);
  EXPECT_NE(std::string::npos, r.header.find("@PJL COMMENT KOVD PRINT STAPLING=13458\r\n")) << r.header;
  End(r);
}

}  // namespace
