// An overlay job (print mode 9) through the document sheet's OK: the name is asked for when
// none was chosen, a chosen and listed overlay prepares the job, one that is gone is removed
// and asked for again; a refused name keeps the sheet open.
#include <cstring>
#include <optional>

#include "plat/testing/automation.h"
#include "plat/testing/draws.h"
#include "preview_fixture.h"
#include "prndriver/apply.h"
#include "prndriver/sheets.h"
#include "prnhandlers/dialogs.h"
#include "prnpreview/name_list.h"
#include "prnpreview/register.h"
#include "win/compstui.h"
#include "win/winuser.h"

namespace ui = plat::automation;

namespace {

using previewtest::EffectPanel;
using previewtest::PrintJobPanel;

class OverlaySheetTest : public drvtest::DriverTest {
 protected:
  void SetUp() override {
    drvtest::DriverTest::SetUp();
    RegisterPreviewPanels();  // as the deliverable's attach does
    InstallAndOpen(previewtest::ProfilePrinter());
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
    WCHAR folder[260] = {};
    ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
    work_ = plat::U16View(folder);
  }
  void TearDown() override {
    session_.reset();
    plat::ClearScriptedDraws();
    drvtest::DriverTest::TearDown();
  }
  // Opens the document sheet in overlay mode, lets `before` prepare the context, presses OK;
  // true when the sheet closed.
  bool OkInOverlayMode(const std::function<void(UIContext*)>& before) {
    bool closed = false;
    header_ = {sizeof header_, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_PROMPT | DM_COPY};
    ui::ExpectSheet(u"", [&](ui::SheetDriver& d) {
      auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
      c->Dialogs.PrintJob = &job_;
      c->Dialogs.Effect = &effect_;
      c->Mediator->GetInterfaceHandler(102)->SetComboValue(18693, 9);
      before(c);
      d.Ok();
      closed = !d.IsOpen();
      c->Dialogs.PrintJob = nullptr;
      c->Dialogs.Effect = nullptr;
      if (!closed) d.Cancel();
    });
    DWORD r = 0;
    CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
    return closed;
  }
  std::u16string ListedFile(std::u16string_view display) {
    UIContext c;
    c.Printer = printer_;
    WCHAR file[14] = {};
    return FindOverlayFile(&c, std::u16string(display).c_str(), file) ? std::u16string(plat::U16View(file)) : u"";
  }

  std::u16string name_ = u"P1", work_;
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  std::optional<ui::Session> session_;
  PrintJobPanel job_;
  EffectPanel effect_;
};

TEST_F(OverlaySheetTest, NameAskedAtOkThenTheJobIsPrepared) {
  plat::ScriptDraws({2024});
  session_->ExpectDialog(145, [](ui::DialogDriver& d) {
    d.SetText(18619, u"Invoice");
    d.Click(18620);
  });
  EXPECT_TRUE(OkInOverlayMode([](UIContext*) {}));
  ConstPrivateDevmode pd(out_.PrivateBytes());
  EXPECT_EQ(1, pd.OverlayMode());
  EXPECT_EQ(u"2024.ops", pd.OverlayName().Get());
  EXPECT_EQ(u"2024", pd.WatermarkFile().Get());
  EXPECT_EQ(work_, pd.OverlayFile().Get());
  EXPECT_EQ(u"2024.ops", ListedFile(u"Invoice"));
}

TEST_F(OverlaySheetTest, RefusedNameKeepsTheSheetOpen) {
  session_->ExpectDialog(145, [](ui::DialogDriver& d) { d.Click(18621); });
  EXPECT_FALSE(OkInOverlayMode([](UIContext*) {}));
}

// A chosen overlay that is listed is prepared without a question: the overlay of exactly that
// name, else (another spelling) the first whose name differs only in case.
TEST_F(OverlaySheetTest, ChosenOverlayIsPrepared) {
  UIContext c;
  c.Printer = printer_;
  ASSERT_EQ(1, AddOverlay(&c, u"Form A", u"123.ops"));
  ASSERT_EQ(1, AddOverlay(&c, u"form a", u"9.ops"));
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"form a", u"9.ops"}, {u"Form A", u"123.ops"}, {u"FORM A", u"123.ops"}};
  for (const auto& [chosen, file] : cases) {
    SCOPED_TRACE(plat::ToUtf8(chosen));
    EXPECT_TRUE(OkInOverlayMode([&chosen = chosen](UIContext* ctx) {
      ctx->OverlayNameChosen = 1;
      std::fill(std::begin(ctx->OverlayDisplayName), std::end(ctx->OverlayDisplayName), u'\0');
      std::copy(chosen.begin(), chosen.end(), ctx->OverlayDisplayName);
    }));
    EXPECT_EQ(file, ConstPrivateDevmode(out_.PrivateBytes()).OverlayName().Get());
  }
}

// A chosen overlay that is no longer listed: asked again; a refusal keeps the sheet open.
TEST_F(OverlaySheetTest, VanishedOverlayIsAskedForAgain) {
  int asked = 0;
  session_->ExpectDialog(145, [&](ui::DialogDriver& d) {
    ++asked;
    d.Click(18621);
  });
  EXPECT_FALSE(OkInOverlayMode([](UIContext* ctx) {
    ctx->OverlayNameChosen = 1;
    std::memcpy(ctx->OverlayDisplayName, u"Gone", 10);
  }));
  EXPECT_EQ(1, asked);
}

}  // namespace
