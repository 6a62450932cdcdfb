// The class library's menus: CMenu over the menu calls, a dialog's menu bar whose items ask
// ON_UPDATE_COMMAND_UI when their pop-up opens, and accelerators translated in the
// dialog's PreTranslateMessage while its modal loop runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afxwin.h"
#include "libs/menutest.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"

namespace ui = plat::automation;

CWinApp theApp(u"AfxMenuTest");

namespace {

std::vector<std::string> g_log;
std::vector<std::string> g_failures;

class CMenuDlg : public CDialog {
 public:
  CMenuDlg() : CDialog(IDD_MENU_DLG) {}
  HACCEL m_accel = nullptr;
  bool report_allowed = false;
  int sort = 0;

  BOOL OnInitDialog() override {
    m_accel = ::LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_ACCEL));
    return CDialog::OnInitDialog();
  }
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (m_accel && ::TranslateAcceleratorW(m_hWnd, m_accel, pMsg)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
  }
  void OnViewList() { g_log.push_back("list"); }
  void OnViewReport() { g_log.push_back("report"); }
  void OnSortName() { sort = 0; }
  void OnSortDate() { sort = 1; }
  void OnUpdateReport(CCmdUI* ui) { ui->Enable(report_allowed); }
  void OnUpdateSortName(CCmdUI* ui) { ui->SetRadio(sort == 0); }
  void OnUpdateSortDate(CCmdUI* ui) { ui->SetRadio(sort == 1); }
  void OnUpdateOpen(CCmdUI* ui) { ui->SetText(u"&Open now"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuDlg, CDialog)
ON_COMMAND(ID_VIEW_LIST, &CMenuDlg::OnViewList)
ON_COMMAND(ID_VIEW_REPORT, &CMenuDlg::OnViewReport)
ON_COMMAND(ID_SORT_NAME, &CMenuDlg::OnSortName)
ON_COMMAND(ID_SORT_DATE, &CMenuDlg::OnSortDate)
ON_UPDATE_COMMAND_UI(ID_VIEW_REPORT, &CMenuDlg::OnUpdateReport)
ON_UPDATE_COMMAND_UI(ID_SORT_NAME, &CMenuDlg::OnUpdateSortName)
ON_UPDATE_COMMAND_UI(ID_SORT_DATE, &CMenuDlg::OnUpdateSortDate)
ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, &CMenuDlg::OnUpdateOpen)
END_MESSAGE_MAP()

class AfxMenuTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
    g_failures.clear();
  }
};

const ui::MenuItem* Find(const std::vector<ui::MenuItem>& items, UINT id) {
  for (const auto& i : items) {
    if (i.id == id && !i.popup) return &i;
    if (const auto* f = Find(i.items, id)) return f;
  }
  return nullptr;
}

TEST_F(AfxMenuTest, UpdateHandlersRunWhenAPopupOpensAndAcceleratorsReachTheDialog) {
  ui::Session session([](const std::string& why) { g_failures.push_back(why); });
  CMenuDlg dlg;
  session.ExpectDialog(IDD_MENU_DLG, [&](ui::DialogDriver& d) {
    // Before any pop-up opened the menu is as loaded.
    EXPECT_TRUE(Find(d.Menu(), ID_VIEW_REPORT)->enabled);
    d.ChooseMenu(ID_VIEW_REPORT);  // the update handler greys it as the pop-up opens
    EXPECT_FALSE(Find(d.Menu(), ID_VIEW_REPORT)->enabled);
    dlg.report_allowed = true;
    d.ChooseMenu(ID_VIEW_REPORT);
    d.ChooseMenu(ID_SORT_DATE);
    d.ChooseMenu(ID_SORT_DATE);  // the pop-up opens again and shows the choice
    d.ChooseMenu(ID_FILE_EXIT);  // no handler: still given, nobody takes it
    EXPECT_TRUE(Find(d.Menu(), ID_SORT_DATE)->checked);
    EXPECT_FALSE(Find(d.Menu(), ID_SORT_NAME)->checked);
    EXPECT_EQ(plat::ToUtf8(Find(d.Menu(), ID_FILE_OPEN)->text), "&Open now");
    // F5 goes through PreTranslateMessage to the accelerator table, not to the list box.
    d.PressKey(IDC_MENU_LIST, VK_F5);
    d.Ok();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(g_log, (std::vector<std::string>{"report", "list"}));
  ASSERT_EQ(g_failures.size(), 1u);
  EXPECT_NE(g_failures[0].find("40011 is grey"), std::string::npos);
  ::DestroyAcceleratorTable(dlg.m_accel);
}

TEST_F(AfxMenuTest, CMenuWrapsTheMenuCalls) {
  CMenu bar;
  ASSERT_TRUE(bar.LoadMenu(IDM_MAIN));
  EXPECT_FALSE(bar.LoadMenu(IDM_MAIN));  // already holds one
  CMenu* file = bar.GetSubMenu(0);
  ASSERT_TRUE(file);
  EXPECT_EQ(file, bar.GetSubMenu(0));  // one temporary object per handle
  CString s;
  EXPECT_EQ(file->GetMenuString(ID_FILE_EXIT, s, MF_BYCOMMAND), 5);
  EXPECT_EQ(plat::ToUtf8(s.str()), "E&xit");
  EXPECT_TRUE(file->ModifyMenu(0, MF_BYPOSITION | MF_STRING, 17, u"Seventeen"));
  EXPECT_EQ(file->GetMenuItemID(0), 17u);
  EXPECT_EQ(bar.EnableMenuItem(17, MF_BYCOMMAND | MF_GRAYED), 0u);
  EXPECT_EQ(bar.GetMenuState(17, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  const HMENU h = bar.m_hMenu;
  {
    CMenu other;
    ASSERT_TRUE(other.Attach(bar.Detach()));
  }
  EXPECT_FALSE(::IsMenu(h));  // the owning object destroyed it
  EXPECT_FALSE(bar.DestroyMenu());
}

}  // namespace
