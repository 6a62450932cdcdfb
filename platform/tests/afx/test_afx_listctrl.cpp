// The class library's list control, header control and image list in dialogs a script drives:
// a picture list bound by data exchange that follows a person's choice, a report whose column
// clicks sort it through the header's notification in both character forms, the header kept by
// the list object across idle time, and image lists that the list and their object both let go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/listtest.h"
#include "afx/afxcmn.h"
#include "afx/afxwin.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"

namespace ui = plat::automation;

CWinApp theApp(u"ListTest");

namespace {

const char16_t* const kPapers[] = {u"Letter", u"A4", u"Legal"};
const int kValues[] = {0, 1, 5};

}  // namespace

// A choice among pictures: the chosen value follows LVN_ITEMCHANGED.
class CPickDlg : public CDialog {
 public:
  explicit CPickDlg(int initial) : CDialog(IDD_LIST_PICK), m_initial(initial) {}
  CListCtrl m_list;
  CImageList m_pictures;
  int m_initial;
  int m_value = -1;
  int m_changes = 0;
  BOOL m_added = FALSE;

  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LIST_ITEMS, m_list); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_pictures.Create(32, 32, ILC_COLOR24 | ILC_MASK, 4, 4);
    CBitmap bm;
    m_added = bm.LoadBitmap(IDB_LIST_PAPERS) && m_pictures.Add(&bm, RGB(0, 128, 0)) == 0;
    m_list.SetImageList(&m_pictures, LVSIL_NORMAL);
    m_list.ModifyStyle(0, LVS_SINGLESEL);
    for (int i = 0; i < 3; ++i) {
      const bool chosen = kValues[i] == m_initial;
      m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | (chosen ? LVIF_STATE : 0u), i, kPapers[i],
                        chosen ? LVIS_SELECTED : 0u, LVIS_SELECTED, i, kValues[i]);
      if (chosen) m_list.EnsureVisible(i, FALSE);
    }
    return TRUE;
  }
  void OnItemChanged(NMHDR*, LRESULT* pResult) {
    ++m_changes;
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    if (pos) {
      const int i = m_list.GetNextSelectedItem(pos);
      m_value = static_cast<int>(m_list.GetItemData(i));
      SetDlgItemText(IDC_LIST_NAME, m_list.GetItemText(i, 0));
    }
    *pResult = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPickDlg, CDialog)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIST_ITEMS, &CPickDlg::OnItemChanged)
END_MESSAGE_MAP()

// A report sorted by a click on a column title; the header's click is heard in both forms.
class CReportDlg : public CDialog {
 public:
  CReportDlg() : CDialog(IDD_LIST_REPORT) {}
  CListCtrl m_list;
  CImageList m_arrows;
  CHeaderCtrl* m_header = nullptr;
  int m_sort_column = -1;
  bool m_ascending = true;
  std::vector<std::string> m_heard;
  std::vector<std::u16string> m_names{u"Minutes", u"budget", u"Agenda", u"Report"};

  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LIST_ITEMS, m_list); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    m_list.InsertColumn(0, u"Name", LVCFMT_LEFT, 120);
    m_list.InsertColumn(1, u"Pages", LVCFMT_RIGHT, 60);
    for (int i = 0; i < 4; ++i) {
      m_list.InsertItem(LVIF_TEXT | LVIF_PARAM, i, m_names[static_cast<std::size_t>(i)].c_str(), 0, 0, 0, i);
      m_list.SetItemText(i, 1, std::u16string(1, static_cast<char16_t>(u'1' + i)).c_str());
    }
    m_header = m_list.GetHeaderCtrl();
    m_arrows.Create(12, 12, ILC_COLOR24 | ILC_MASK, 1, 1);
    m_header->SetImageList(&m_arrows);
    return TRUE;
  }
  static int CALLBACK Compare(LPARAM a, LPARAM b, LPARAM self) {
    auto* d = reinterpret_cast<CReportDlg*>(self);
    const int c = plat::CompareNoCase(d->m_names[static_cast<std::size_t>(a)], d->m_names[static_cast<std::size_t>(b)]);
    return d->m_ascending ? c : -c;
  }
  void OnHeaderClick(NMHDR* n, LRESULT* pResult) {
    m_heard.push_back(n->code == HDN_ITEMCLICKA ? "A" : "W");
    const int column = reinterpret_cast<NMHEADER*>(n)->iItem;
    m_ascending = column == m_sort_column ? !m_ascending : true;
    m_sort_column = column;
    m_list.SortItems(&CReportDlg::Compare, reinterpret_cast<DWORD_PTR>(this));
    // The arrow goes to the right of the title.
    HDITEM it{};
    it.mask = HDI_FORMAT | HDI_IMAGE;
    m_header->GetItem(column, &it);
    it.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
    it.iImage = 0;
    m_header->SetItem(column, &it);
    *pResult = 0;
  }
  void OnColumnClick(NMHDR*, LRESULT* pResult) {
    m_heard.push_back("column");
    *pResult = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReportDlg, CDialog)
ON_NOTIFY(HDN_ITEMCLICKA, 0, &CReportDlg::OnHeaderClick)
ON_NOTIFY(HDN_ITEMCLICKW, 0, &CReportDlg::OnHeaderClick)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_LIST_ITEMS, &CReportDlg::OnColumnClick)
END_MESSAGE_MAP()

namespace {

class AfxListCtrlTest : public mfptest::TestRoot {};

TEST_F(AfxListCtrlTest, APictureListFollowsThePersonsChoice) {
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  CPickDlg dlg(1);
  s.ExpectDialog(IDD_LIST_PICK, [&](ui::DialogDriver& d) {
    // Opened with A4 chosen (LVN_ITEMCHANGED came with the insertion).
    EXPECT_EQ((std::vector<int>{1}), d.Selection(IDC_LIST_ITEMS));
    EXPECT_EQ(u"A4", d.Text(IDC_LIST_NAME));
    EXPECT_EQ((std::vector<std::u16string>{u"Letter", u"A4", u"Legal"}), d.Items(IDC_LIST_ITEMS));
    d.Choose(IDC_LIST_ITEMS, 2);
    EXPECT_EQ(u"Legal", d.Text(IDC_LIST_NAME));
    d.Ok();
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_TRUE(dlg.m_added);
  EXPECT_EQ(5, dlg.m_value);
  EXPECT_GT(dlg.m_changes, 1);
  // The list let its image list go with its window; the object's own end then fails quietly.
  EXPECT_EQ(0, dlg.m_pictures.GetImageCount());
}

TEST_F(AfxListCtrlTest, AColumnClickSortsAndTheHeaderKeepsItsObject) {
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  CReportDlg dlg;
  s.ExpectDialog(IDD_LIST_REPORT, [&](ui::DialogDriver& d) {
    CHeaderCtrl* header = dlg.m_list.GetHeaderCtrl();
    EXPECT_EQ(dlg.m_header, header);
    // Idle time frees temporary objects; the list's header object stays.
    CWnd::DeleteTempMap();
    CImageList::DeleteTempMap();
    EXPECT_EQ(2, dlg.m_header->GetItemCount());
    d.ClickColumn(IDC_LIST_ITEMS, 0);
    EXPECT_EQ((std::vector<std::u16string>{u"Agenda", u"budget", u"Minutes", u"Report"}), d.Items(IDC_LIST_ITEMS));
    d.ClickColumn(IDC_LIST_ITEMS, 0);
    EXPECT_EQ((std::vector<std::u16string>{u"Report", u"Minutes", u"budget", u"Agenda"}), d.Items(IDC_LIST_ITEMS));
    EXPECT_EQ((std::vector<std::string>{"W", "column", "W", "column"}), dlg.m_heard);
    HDITEM it{};
    it.mask = HDI_FORMAT;
    dlg.m_header->GetItem(0, &it);
    EXPECT_EQ(HDF_IMAGE | HDF_BITMAP_ON_RIGHT, it.fmt & (HDF_IMAGE | HDF_BITMAP_ON_RIGHT));
    EXPECT_EQ(dlg.m_arrows.m_hImageList, dlg.m_header->GetImageList()->m_hImageList);
    // Check boxes, the selection by code and the rows' texts through the object.
    dlg.m_list.SetCheck(1);
    EXPECT_TRUE(dlg.m_list.GetCheck(1));
    EXPECT_FALSE(dlg.m_list.GetCheck(0));
    d.CheckItem(IDC_LIST_ITEMS, 0, true);
    EXPECT_TRUE(dlg.m_list.GetCheck(0));
    dlg.m_list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    dlg.m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<int> chosen;
    for (POSITION pos = dlg.m_list.GetFirstSelectedItemPosition(); pos;)
      chosen.push_back(dlg.m_list.GetNextSelectedItem(pos));
    EXPECT_EQ((std::vector<int>{2, 3}), chosen);
    EXPECT_EQ(2u, dlg.m_list.GetSelectedCount());
    EXPECT_EQ(CString(u"budget"), dlg.m_list.GetItemText(2, 0));
    EXPECT_EQ(CString(u"2"), dlg.m_list.GetItemText(2, 1));
    EXPECT_EQ(u"Pages", ui::Columns(d.Control(IDC_LIST_ITEMS))[1]);
    // A drag image comes as an object the caller deletes.
    CPoint at;
    CImageList* drag = dlg.m_list.CreateDragImage(0, &at);
    ASSERT_NE(nullptr, drag);
    EXPECT_EQ(1, drag->GetImageCount());
    delete drag;
    CRect r;
    EXPECT_TRUE(dlg.m_list.GetItemRect(0, &r, LVIR_BOUNDS));
    EXPECT_EQ(0, dlg.m_list.HitTest(CPoint(r.left + 60, (r.top + r.bottom) / 2)));
    d.Ok();
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
}

}  // namespace
