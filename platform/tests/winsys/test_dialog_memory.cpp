// Dialogs and property-sheet pages from templates in memory: the same dialogs as from a
// module's resources, modal ones answered by scripts, and the errors of a bad block.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dlgbuilder.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "win/errhandlingapi.h"
#include "win/prsht.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

constexpr int kName = 200, kLabel = 201;

dlgtest::Template Ask(WORD points = 8) {
  dlgtest::Template t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 160, 70, u"Name", points);
  t.Add({0x82, {}, kLabel, WS_VISIBLE | SS_LEFT, 5, 5, 100, 8, u"Your name:"})
      .Add({0x81, {}, kName, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 18, 100, 12, {}})
      .Add({0x80, {}, IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 50, 50, 50, 14, u"OK"})
      .Add({0x80, {}, IDCANCEL, WS_VISIBLE | WS_TABSTOP, 105, 50, 50, 14, u"Cancel"});
  return t;
}

std::u16string g_typed;

INT_PTR AskProc(HWND dlg, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, l);
    return TRUE;
  }
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    WCHAR buf[64];
    GetDlgItemTextW(dlg, kName, buf, 64);
    g_typed = buf;
    EndDialog(dlg, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

class MemoryTemplateTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_typed.clear();
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
  }
  void TearDown() override {
    session_.reset();
    TestRoot::TearDown();
  }
  std::optional<ui::Session> session_;
};

TEST_F(MemoryTemplateTest, ModelessDialogHasTheTemplatesControls) {
  auto t = Ask();
  HWND dlg = CreateDialogIndirectParamW(nullptr, t.Build(), nullptr, AskProc, 7);
  ASSERT_NE(nullptr, dlg);
  EXPECT_EQ(u"Name", ui::ReadText(dlg));
  EXPECT_EQ(u"Your name:", ui::ReadText(GetDlgItem(dlg, kLabel)));
  EXPECT_EQ(7, GetWindowLongPtrW(dlg, DWLP_USER));
  EXPECT_EQ(GetDlgItem(dlg, kName), GetFocus());
  DestroyWindow(dlg);
}

// A modal dialog from memory has no template id: a script for id 0 answers it.
TEST_F(MemoryTemplateTest, ModalDialogIsAnsweredByItsScript) {
  session_->ExpectDialog(0, [](ui::DialogDriver& d) {
    d.Type(kName, u"Ada");
    d.Ok();
  });
  auto t = Ask();
  EXPECT_EQ(IDOK, DialogBoxIndirectParamW(nullptr, t.Build(), nullptr, AskProc, 0));
  EXPECT_EQ(u"Ada", g_typed);
}

TEST_F(MemoryTemplateTest, BadBlocksAreRefused) {
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateDialogIndirectParamW(nullptr, nullptr, nullptr, AskProc, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // An item of an unknown predefined class atom.
  dlgtest::Template t(WS_POPUP, 50, 50, u"Bad");
  t.Add({0x99, {}, 1, WS_VISIBLE, 0, 0, 10, 10, u"x"});
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateDialogIndirectParamW(nullptr, t.Build(), nullptr, AskProc, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
  EXPECT_EQ(-1, DialogBoxIndirectParamW(nullptr, t.Build(), nullptr, AskProc, 0));
}

// A page from a template in memory (PSP_DLGINDIRECT) keeps its own copy of the block: the
// caller's may be gone by the time the sheet shows the page. The sheet is made large enough
// for the page in the page's own (large) font.
TEST_F(MemoryTemplateTest, SheetPageFromATemplateInMemory) {
  HPROPSHEETPAGE page = nullptr;
  {
    auto t = Ask(16);
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.dwFlags = PSP_DLGINDIRECT;
    p.pResource = t.Build();
    p.pfnDlgProc = AskProc;
    page = CreatePropertySheetPageW(&p);
    ASSERT_NE(nullptr, page);
    t = dlgtest::Template(WS_POPUP, 1, 1, u"gone");
    t.Build();
  }
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_NOAPPLYNOW;
  h.pszCaption = u"Sheet";
  h.nPages = 1;
  h.phpage = &page;
  ui::ExpectSheet(u"Sheet", [](ui::SheetDriver& d) {
    ASSERT_EQ(1, d.PageCount());
    EXPECT_EQ(u"Name", d.PageTitle(0));
    ui::DialogDriver pg = d.Page();
    EXPECT_EQ(u"Your name:", pg.Text(kLabel));
    RECT page_rect = ui::ScreenRect(pg.hwnd()), frame_rect = ui::ScreenRect(d.hwnd());
    EXPECT_LE(page_rect.right, frame_rect.right);
    EXPECT_LE(page_rect.bottom, frame_rect.bottom);
    pg.Type(kName, u"Grace");
    d.Ok();
  });
  EXPECT_EQ(1, PropertySheetW(&h));

  PROPSHEETPAGEW none{};
  none.dwSize = sizeof none;
  none.dwFlags = PSP_DLGINDIRECT;
  SetLastError(0);
  EXPECT_EQ(nullptr, CreatePropertySheetPageW(&none));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace
