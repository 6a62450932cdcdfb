// Drawing wrappers and the image list; windows the class library creates itself, their life
// cycle, and control wrappers made by code.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "afx/afxcmn.h"
#include "afx/afxwin.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"

namespace ui = plat::automation;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0), kWhite = RGB(255, 255, 255),
                   kBlack = RGB(0, 0, 0);

// A memory DC with a 32-bit bitmap of w x h, filled with `ground`.
struct Surface {
  CDC dc;
  CBitmap bm;
  CBitmap* old = nullptr;
  Surface(int w, int h, COLORREF ground) {
    dc.CreateCompatibleDC(nullptr);
    bm.CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(&bm);
    dc.FillSolidRect(0, 0, w, h, ground);
  }
  ~Surface() { dc.SelectObject(old); }
};

class AfxDrawTest : public mfptest::TestRoot {};

TEST_F(AfxDrawTest, WrappersDrawAndGiveBackTheirPreviousObjects) {
  Surface s(20, 10, kWhite);
  EXPECT_EQ(kWhite, s.dc.GetPixel(3, 3));
  CBrush blue(kBlue);
  CRect r(2, 2, 6, 6);
  s.dc.FillRect(&r, &blue);
  EXPECT_EQ(kBlue, s.dc.GetPixel(2, 2));
  EXPECT_EQ(kWhite, s.dc.GetPixel(6, 6));
  CPen red(PS_SOLID, 1, kRed);
  CPen* before = s.dc.SelectObject(&red);
  ASSERT_NE(nullptr, before);
  s.dc.MoveTo(10, 8);
  s.dc.LineTo(18, 8);
  EXPECT_EQ(kRed, s.dc.GetPixel(12, 8));
  EXPECT_EQ(static_cast<HGDIOBJ>(red.m_hObject), s.dc.SelectObject(before)->m_hObject);
  // One temporary per handle on a thread; it owns nothing.
  EXPECT_EQ(CDC::FromHandle(s.dc.m_hDC), CDC::FromHandle(s.dc.m_hDC));
  EXPECT_EQ(nullptr, CDC::FromHandle(nullptr));
  // Owned objects go with their wrapper; a detached one stays.
  HGDIOBJ kept = nullptr;
  {
    CBrush b(kGreen);
    kept = b.Detach();
  }
  EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), GetObjectType(kept));
  // Temporaries of a thread that ends let their handles be.
  std::thread([&] {
    CBrush* t = CBrush::FromHandle(static_cast<HBRUSH>(kept));
    EXPECT_EQ(t, CBrush::FromHandle(static_cast<HBRUSH>(kept)));
    EXPECT_NE(static_cast<void*>(t), static_cast<void*>(CGdiObject::FromHandle(kept)));
  }).join();
  EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), GetObjectType(kept));
  EXPECT_TRUE(DeleteObject(kept));
}

TEST_F(AfxDrawTest, ImageListMaskFromKeyColourKeepsTheGround) {
  // Two 32x32 images side by side on a pure red ground: a blue square, then a green one.
  CBitmap strip;
  ASSERT_TRUE(strip.CreateBitmap(64, 32, 1, 32, nullptr));
  {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap* old = dc.SelectObject(&strip);
    dc.FillSolidRect(0, 0, 64, 32, kRed);
    dc.FillSolidRect(8, 8, 16, 16, kBlue);
    dc.FillSolidRect(40, 8, 16, 16, kGreen);
    dc.SelectObject(old);
  }
  CImageList list;
  ASSERT_TRUE(list.Create(32, 32, ILC_COLOR24 | ILC_MASK, 2, 1));
  EXPECT_EQ(0, list.Add(&strip, kRed));
  ASSERT_EQ(2, list.GetImageCount());

  Surface s(80, 40, kWhite);
  ASSERT_TRUE(list.Draw(&s.dc, 0, CPoint(0, 0), ILD_TRANSPARENT));
  ASSERT_TRUE(list.Draw(&s.dc, 1, CPoint(40, 0), ILD_NORMAL));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 72; ++x) {
      const bool in_first = x >= 8 && x < 24 && y >= 8 && y < 24;
      const bool in_second = x >= 48 && x < 64 && y >= 8 && y < 24;
      const COLORREF want = in_first ? kBlue : in_second ? kGreen : kWhite;
      ASSERT_EQ(want, s.dc.GetPixel(x, y)) << x << "," << y;
    }
  // With a background colour, a normal draw fills the transparent part with it.
  list.SetBkColor(kBlack);
  ASSERT_TRUE(list.Draw(&s.dc, 0, CPoint(0, 0), ILD_NORMAL));
  EXPECT_EQ(kBlack, s.dc.GetPixel(0, 0));
  EXPECT_EQ(kBlue, s.dc.GetPixel(10, 10));
  EXPECT_FALSE(list.Draw(&s.dc, 2, CPoint(0, 0), ILD_NORMAL));
  EXPECT_TRUE(list.Remove(0));
  EXPECT_EQ(1, list.GetImageCount());
  EXPECT_FALSE(list.Remove(5));
}

// A window of the class library's own class: it sees its creation and its end.
class CProbeWnd : public CWnd {
 public:
  explicit CProbeWnd(std::vector<std::string>* log) : log_(log) {}
  ~CProbeWnd() override { log_->push_back("deleted"); }
  afx_msg int OnCreate(LPCREATESTRUCTW cs) {
    log_->push_back("create " + std::to_string(cs->cx));
    return CWnd::OnCreate(cs);
  }
  afx_msg void OnTimer(UINT_PTR id) { log_->push_back("timer " + std::to_string(id)); }
  afx_msg void OnDestroy() {
    log_->push_back("destroy");
    CWnd::OnDestroy();
  }
  void PostNcDestroy() override {
    log_->push_back("post nc destroy");
    delete this;
  }
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<std::string>* log_;
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST_F(AfxDrawTest, OwnWindowSeesItsWholeLife) {
  std::vector<std::string> log;
  auto* w = new CProbeWnd(&log);
  ASSERT_TRUE(w->CreateEx(0, nullptr, u"probe", WS_POPUP, CRect(0, 0, 40, 30), nullptr, 0));
  HWND h = w->m_hWnd;
  EXPECT_EQ(w, CWnd::FromHandlePermanent(h));
  SendMessageW(h, WM_TIMER, 3, 0);
  w->DestroyWindow();
  EXPECT_EQ((std::vector<std::string>{"create 40", "timer 3", "destroy", "post nc destroy", "deleted"}), log);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(h));
}

// A combo box made by code that notes its own selection changes and lets the parent see
// them too (ON_CONTROL_REFLECT_EX answering FALSE).
class CNotingCombo : public CComboBox {
 public:
  int own = 0;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
    cs.style |= CBS_SORT;
    return TRUE;
  }
  afx_msg BOOL OnSelChange() {
    ++own;
    return FALSE;
  }
  afx_msg HBRUSH CtlColor(CDC*, UINT nCtlColor) { return nCtlColor == CTLCOLOR_EDIT ? brush : nullptr; }
  HBRUSH brush = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNotingCombo, CComboBox)
ON_CONTROL_REFLECT_EX(CBN_SELCHANGE, &CNotingCombo::OnSelChange)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CHostWnd : public CWnd {
 public:
  std::vector<int> parent_changes;
  std::vector<UINT> colours;
  afx_msg void OnComboChange() { parent_changes.push_back(1); }
  afx_msg HBRUSH OnCtlColor(CDC*, CWnd* pWnd, UINT nCtlColor) {
    colours.push_back(nCtlColor);
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
ON_CBN_SELCHANGE(77, &CHostWnd::OnComboChange)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST_F(AfxDrawTest, ControlMadeByCodeReflectsAndPassesOn) {
  CHostWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
  CNotingCombo combo;
  ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_VISIBLE | WS_VSCROLL, CRect(10, 10, 150, 150), &host, 77));
  EXPECT_TRUE(combo.GetStyle() & CBS_SORT);
  combo.AddString(u"Lower");
  combo.AddString(u"Bypass");
  combo.AddString(u"Upper");
  combo.SetItemData(0, 0xB1);
  CString text;
  combo.GetLBText(0, text);
  EXPECT_EQ(u"Bypass", text.str());  // sorted
  EXPECT_EQ(0xB1u, combo.GetItemData(combo.FindStringExact(-1, u"Bypass")));
  ui::Choose(combo.m_hWnd, 2);
  EXPECT_EQ(2, combo.GetCurSel());
  EXPECT_EQ(1, combo.own);
  EXPECT_EQ(1u, host.parent_changes.size());
  // WM_CTLCOLOR*: the control's object answers first; a null brush leaves it to the parent.
  CClientDC dc(&combo);
  EXPECT_EQ(reinterpret_cast<LRESULT>(combo.brush),
            SendMessageW(host.m_hWnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.m_hDC),
                         reinterpret_cast<LPARAM>(combo.m_hWnd)));
  EXPECT_TRUE(host.colours.empty());
  EXPECT_EQ(reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)),
            SendMessageW(host.m_hWnd, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc.m_hDC),
                         reinterpret_cast<LPARAM>(combo.m_hWnd)));
  EXPECT_EQ((std::vector<UINT>{CTLCOLOR_LISTBOX}), host.colours);
  host.DestroyWindow();
  EXPECT_EQ(nullptr, combo.m_hWnd);  // the child went with its parent
}

}  // namespace
