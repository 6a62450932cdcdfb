// The IP address control and its class-library wrapper: what a person's typing makes of the four
// fields (full fields move on, values past the range are brought into it), the parent's word on
// a field that is left, and code that sets and reads the address without telling anyone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

std::vector<std::string> g_heard;
int g_override_field = -1;  // the field whose value the parent replaces
int g_override_value = 0;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY) {
    auto* n = reinterpret_cast<NMIPADDRESS*>(l);
    if (n->hdr.code == IPN_FIELDCHANGED) {
      g_heard.push_back("field " + std::to_string(n->iField) + " = " + std::to_string(n->iValue));
      if (n->iField == g_override_field) n->iValue = g_override_value;
    }
    return 0;
  }
  if (m == WM_COMMAND && HIWORD(w) == EN_CHANGE) g_heard.push_back("change");
  return DefWindowProcW(h, m, w, l);
}

class IpAddressTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_heard.clear();
    g_override_field = -1;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"IpParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"IpParent", u"", WS_POPUP | WS_VISIBLE, 50, 50, 300, 100, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_TRUE(ip_.Create(WS_VISIBLE | WS_TABSTOP, RECT{10, 10, 170, 32}, CWnd::FromHandle(parent_), 1004));
  }
  void TearDown() override {
    ip_.DestroyWindow();
    DestroyWindow(parent_);
    UnregisterClassW(u"IpParent", nullptr);
    TestRoot::TearDown();
  }
  std::u16string Text() { return ui::ReadText(ip_.m_hWnd); }
  HWND parent_ = nullptr;
  CIPAddressCtrl ip_;
};

struct TypingCase {
  const char16_t* typed;  // '<' and '>' stand for the Left and Right keys, '#' for Delete
  const char16_t* shown;
  int filled;
};

TEST_F(IpAddressTest, TypingFillsTheFieldsAsAPersonWouldSee) {
  const TypingCase cases[] = {
      {u"192.168.1.5", u"192.168.1.5", 4},
      {u"300", u"255.0.0.0", 1},   // a full field is brought into its range and left
      {u"1234", u"123.4.0.0", 2},  // the fourth digit starts the next field
      {u"10..5", u"10.5.0.0", 2},  // a dot in an empty field does nothing
      {u"12\b3", u"13.0.0.0", 1},
      {u"1.\b\b9", u"9.0.0.0", 1},     // Backspace in an empty field goes back and deletes
      {u"1.2.3.4.5", u"1.2.3.45", 4},  // no fifth field
      {u"999.999.999.9999", u"255.255.255.255", 4},
      {u"1.2<#7>>8", u"7.2.8.0", 3},
      {u"", u"0.0.0.0", 0},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    ip_.ClearAddress();
    ip_.SetFieldFocus(0);
    for (const char16_t* p = c.typed; *p; ++p) {
      if (*p == u'<') SendMessageW(ip_.m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
      else if (*p == u'>') SendMessageW(ip_.m_hWnd, WM_KEYDOWN, VK_RIGHT, 0);
      else if (*p == u'#') SendMessageW(ip_.m_hWnd, WM_KEYDOWN, VK_DELETE, 0);
      else ui::Type(ip_.m_hWnd, std::u16string(1, *p));
    }
    SetFocus(parent_);  // leaving the control settles the last field
    EXPECT_EQ(std::u16string(c.shown), Text());
    DWORD a = 0;
    EXPECT_EQ(c.filled, ip_.GetAddress(a));
    EXPECT_EQ(c.filled == 0, ip_.IsBlank() != FALSE);
  }
}

TEST_F(IpAddressTest, TheParentHearsOfEachFieldLeftAndMayChangeIt) {
  ASSERT_TRUE(SendMessageW(ip_.m_hWnd, IPM_SETRANGE, 0, MAKEIPRANGE(10, 20)));
  g_override_field = 1;
  g_override_value = 300;  // what the parent answers is brought into the range too
  ip_.SetFieldFocus(0);
  ui::Type(ip_.m_hWnd, u"5.6.7");
  SetFocus(parent_);
  EXPECT_EQ((std::vector<std::string>{"change", "field 0 = 10", "change", "change", "field 1 = 6", "change", "change",
                                      "field 2 = 7"}),
            g_heard);
  BYTE f0 = 0, f1 = 0, f2 = 0, f3 = 9;
  EXPECT_EQ(3, ip_.GetAddress(f0, f1, f2, f3));
  EXPECT_EQ((std::vector<int>{10, 255, 7, 0}), (std::vector<int>{f0, f1, f2, f3}));
}

TEST_F(IpAddressTest, CodeSetsAndReadsWithoutNotifications) {
  ip_.SetAddress(255, 255, 255, 255);
  EXPECT_EQ(u"255.255.255.255", Text());
  DWORD a = 0;
  EXPECT_EQ(4, ip_.GetAddress(a));
  EXPECT_EQ(0xFFFFFFFFu, a);
  ip_.SetAddress(0xC0A80105u);
  EXPECT_EQ(u"192.168.1.5", Text());
  SetWindowTextW(ip_.m_hWnd, u"300.1.x.4");
  EXPECT_EQ(u"255.1.0.4", Text());
  EXPECT_EQ(3, ip_.GetAddress(a)) << "the field that was not a number stays blank";
  EXPECT_EQ(0xFF010004u, a);
  EXPECT_FALSE(ip_.IsBlank());
  ip_.ClearAddress();
  EXPECT_TRUE(ip_.IsBlank());
  EXPECT_EQ(0, ip_.GetAddress(a));
  EXPECT_EQ(0u, a);
  EXPECT_TRUE(g_heard.empty());

  // A range narrows what code sets as well; a bad field or an upside-down range is refused.
  EXPECT_TRUE(SendMessageW(ip_.m_hWnd, IPM_SETRANGE, 3, MAKEIPRANGE(1, 100)));
  ip_.SetAddress(1, 2, 3, 200);
  EXPECT_EQ(u"1.2.3.100", Text());
  EXPECT_FALSE(SendMessageW(ip_.m_hWnd, IPM_SETRANGE, 4, MAKEIPRANGE(0, 1)));
  EXPECT_FALSE(SendMessageW(ip_.m_hWnd, IPM_SETRANGE, 0, MAKEIPRANGE(9, 8)));
  EXPECT_EQ(4, SendMessageW(ip_.m_hWnd, IPM_GETADDRESS, 0, 0)) << "no buffer: only the count";
}

TEST_F(IpAddressTest, TheFocusGoesToTheFirstBlankFieldWhenAskedPastTheLast) {
  SetWindowTextW(ip_.m_hWnd, u"10.20..");
  ip_.SetFieldFocus(9);
  ui::Type(ip_.m_hWnd, u"7");
  SetFocus(parent_);
  EXPECT_EQ(u"10.20.7.0", Text());
}

}  // namespace
