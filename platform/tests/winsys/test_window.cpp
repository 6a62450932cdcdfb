// Windows and messages: creation and destruction order, z-order and keyboard order, geometry,
// focus, window data and subclassing, sent messages across threads, posted messages, timers
// and painting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mfptest/root.h"
#include "winsys/winsys.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winuser.h"

namespace {

// Every message a window of class "Probe" gets, as "name:hwnd-tag", for order checks.
std::vector<std::string>* g_log = nullptr;
// Sends WM_GETTEXT through the window's own procedure. ProbeProc gives that message no name, so
// asking for a tag adds nothing to the log. The 64 units include the terminator, and each unit is
// narrowed to one char, so titles here have to be plain ASCII.
std::string Tag(HWND h) {
  WCHAR t[64];
  const int n = static_cast<int>(SendMessageW(h, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(t)));
  return std::string(t, t + n);
}

// Turns the messages the tests care about into log entries, then lets them go on to
// DefWindowProcW. A message without a name is not logged, so an exact comparison of the log
// depends on this list: adding a case here changes what the tests see.
LRESULT ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  const char* name = nullptr;
  switch (m) {
    case WM_CREATE: name = "create"; break;
    case WM_DESTROY: name = "destroy"; break;
    case WM_NCDESTROY: name = "ncdestroy"; break;
    case WM_SETFOCUS: name = "setfocus"; break;
    case WM_KILLFOCUS: name = "killfocus"; break;
    case WM_WINDOWPOSCHANGING: name = "poschanging"; break;
    case WM_SHOWWINDOW: name = "show"; break;
    case WM_ENABLE: name = "enable"; break;
    case WM_PAINT: name = "paint"; break;
    case WM_TIMER: name = "timer"; break;
    default: break;
  }
  if (name && g_log) {
    std::string tag;
    // While the window is still being created the title is read from the creation parameters
    // instead of being asked for by message. A null title gives an empty tag.
    if (m == WM_CREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
      for (const WCHAR* p = cs->lpszName; p && *p; ++p) tag += static_cast<char>(*p);
    } else {
      tag = Tag(h);
    }
    g_log->push_back(std::string(name) + ":" + tag);
  }
  // Two private requests for the tests: the first answers with the id of the thread the procedure
  // runs on, the second with the sum of its parameters, so 1 and 2 would give 3.
  if (m == WM_USER + 1) return static_cast<LRESULT>(GetCurrentThreadId());
  if (m == WM_USER + 2) return static_cast<LRESULT>(w + l);
  return DefWindowProcW(h, m, w, l);
}

// Fixture that registers the class "Probe" and points g_log at its own log_ for the length of one
// test. Top windows are remembered in made_ and destroyed in TearDown; children are not, since
// they go with their parent.
class WindowTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log = &log_;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ProbeProc;
    // Room for two pointer-sized values, at offsets 0 and 8; offset 16 is already outside, which
    // the window data test relies on.
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"Probe";
    // The fixture's address serves as the instance handle. The same value has to be given to
    // UnregisterClassW, or the class would not be found there.
    wc.hInstance = reinterpret_cast<HINSTANCE>(this);
    atom_ = RegisterClassExW(&wc);
    ASSERT_NE(0, atom_);
  }
  void TearDown() override {
    // Windows go first, because a class that still has windows cannot be unregistered. Tests may
    // have destroyed some of them already, hence the IsWindow check, which also passes over a null
    // left by a failed creation.
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    UnregisterClassW(u"Probe", reinterpret_cast<HINSTANCE>(this));
    // Cleared only after the windows are gone: their destroy messages still write to log_, which
    // ends with the fixture.
    g_log = nullptr;
    TestRoot::TearDown();
  }
  // The window covers (10,20) to (310,220) on the screen, and the geometry test counts on these
  // numbers. It is hidden unless the style includes WS_VISIBLE.
  HWND Top(const char16_t* text, DWORD style = WS_OVERLAPPEDWINDOW, DWORD ex = 0) {
    HWND h = CreateWindowExW(ex, u"Probe", text, style, 10, 20, 300, 200, nullptr, nullptr,
                             reinterpret_cast<HINSTANCE>(this), nullptr);
    made_.push_back(h);
    return h;
  }
  // For a child window the menu parameter carries the control id, which GetDlgItem later searches
  // for. WS_CHILD is added here, so callers pass only the remaining styles; the default makes a
  // visible tab stop of 40 by 20 at (x,5).
  HWND Child(HWND parent, const char16_t* text, int id, DWORD style = WS_VISIBLE | WS_TABSTOP, int x = 0) {
    return CreateWindowExW(0, u"Probe", text, WS_CHILD | style, x, 5, 40, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), reinterpret_cast<HINSTANCE>(this),
                           nullptr);
  }
  std::vector<std::string> log_;
  std::vector<HWND> made_;
  ATOM atom_ = 0;
};

TEST_F(WindowTest, ClassesAreFoundByNameInAnyCaseAndByAtomAndTakenNamesFail) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = u"PROBE";
  wc.hInstance = reinterpret_cast<HINSTANCE>(this);
  // Same instance and the same name but for its case, so the name counts as taken.
  EXPECT_EQ(0, RegisterClassExW(&wc));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS), GetLastError());
  // The atom stands in for the name, and the class is found although no instance is given.
  HWND a = CreateWindowExW(0, MAKEINTATOM(atom_), u"x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, a);
  WCHAR name[16];
  EXPECT_EQ(5, GetClassNameW(a, name, 16));
  EXPECT_EQ(std::u16string(u"Probe"), std::u16string(name));
  // Refused while the window a exists; the class stays registered, so TearDown can still remove
  // it.
  EXPECT_FALSE(UnregisterClassW(u"probe", reinterpret_cast<HINSTANCE>(this)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS), GetLastError());
  DestroyWindow(a);
  EXPECT_EQ(nullptr, CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
  // A child style without a parent is refused with an error of its own, apart from the unknown
  // class above.
  EXPECT_EQ(nullptr, CreateWindowExW(0, u"Probe", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD), GetLastError());
}

TEST_F(WindowTest, DestroyOrderAndIsWindowAfterwards) {
  HWND top = Top(u"top");
  HWND a = Child(top, u"a", 1);
  HWND b = Child(a, u"b", 2);
  // Created with a as its owner, but a is a child window, so the ownership passes up to top. That
  // is why the window dies along with top.
  HWND owned = CreateWindowExW(0, u"Probe", u"owned", WS_POPUP, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owned);
  EXPECT_EQ(top, GetParent(owned));  // the owner of a top-level window is top level
  // The timer and the posted message are left pending on purpose, so that the empty queue after
  // the destruction shows that both went with their window.
  SetTimer(b, 7, 1000, nullptr);
  PostMessageW(b, WM_USER, 0, 0);
  // Drops the creation entries, so the comparison below covers the destruction alone.
  log_.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // Owned windows go completely before their owner starts. Within the tree WM_DESTROY runs from
  // parent to child (top, a, b) and WM_NCDESTROY back from child to parent (b, a, top).
  const std::vector<std::string> want = {"destroy:owned", "ncdestroy:owned", "destroy:top", "destroy:a",
                                         "destroy:b",     "ncdestroy:b",     "ncdestroy:a", "ncdestroy:top"};
  EXPECT_EQ(want, log_);
  for (HWND h : {top, a, b, owned}) EXPECT_FALSE(IsWindow(h));
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // its posted message went with it
  // A live window would answer 3; a destroyed one gives 0 and sets the error.
  EXPECT_EQ(0, SendMessageW(b, WM_USER + 2, 1, 2));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

TEST_F(WindowTest, ChildrenKeepCreationOrderAndInsertAfterMovesTheKeyboardOrder) {
  HWND dlg = Top(u"dlg");
  HWND c1 = Child(dlg, u"c1", 101);
  HWND c2 = Child(dlg, u"c2", 102);
  HWND c3 = Child(dlg, u"c3", 103);
  // This one lacks WS_VISIBLE and the next lacks WS_TABSTOP: either is enough to be passed over by
  // the Tab search, while both still count as siblings in the z-order.
  HWND hidden = Child(dlg, u"hidden", 104, WS_TABSTOP);
  HWND notab = Child(dlg, u"notab", 105, WS_VISIBLE);
  EXPECT_EQ(c1, GetWindow(dlg, GW_CHILD));
  EXPECT_EQ(c2, GetWindow(c1, GW_HWNDNEXT));
  EXPECT_EQ(notab, GetWindow(c1, GW_HWNDLAST));
  EXPECT_EQ(c3, GetDlgItem(dlg, 103));
  EXPECT_EQ(103, GetDlgCtrlID(c3));
  EXPECT_EQ(c2, GetNextDlgTabItem(dlg, c1, FALSE));
  EXPECT_EQ(c1, GetNextDlgTabItem(dlg, c3, FALSE));  // skips hidden and no-tab, wraps
  // Backwards from the first control the search wraps to the end, passes notab and hidden, and
  // stops at c3.
  EXPECT_EQ(c3, GetNextDlgTabItem(dlg, c1, TRUE));

  // c3 right below c1: keyboard order c1, c3, c2.
  ASSERT_TRUE(SetWindowPos(c3, c1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(c3, GetWindow(c1, GW_HWNDNEXT));
  EXPECT_EQ(c3, GetNextDlgTabItem(dlg, c1, FALSE));
  EXPECT_EQ(c2, GetNextDlgTabItem(dlg, c3, FALSE));
  // The order is now c2, c1, c3, hidden, notab. Sending c2 to the bottom next gives c1, c3,
  // hidden, notab, c2, so hidden is right before notab.
  ASSERT_TRUE(SetWindowPos(c2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(c2, GetWindow(dlg, GW_CHILD));
  ASSERT_TRUE(SetWindowPos(c2, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(c2, GetWindow(c1, GW_HWNDLAST));
  EXPECT_EQ(hidden, GetWindow(notab, GW_HWNDPREV));
}

TEST_F(WindowTest, ChildDialogWithControlParentIsEnteredInKeyboardOrder) {
  HWND dlg = Top(u"dlg");
  HWND a = Child(dlg, u"a", 1);
  // The panel is no tab stop itself; the control-parent style set below makes the search go into
  // it, so the order is a, inner, b in both directions.
  HWND panel = Child(dlg, u"panel", 2, WS_VISIBLE);
  SetWindowLongPtrW(panel, GWL_EXSTYLE, WS_EX_CONTROLPARENT);
  HWND inner = Child(panel, u"inner", 3);
  HWND b = Child(dlg, u"b", 4);
  EXPECT_EQ(inner, GetNextDlgTabItem(dlg, a, FALSE));
  EXPECT_EQ(b, GetNextDlgTabItem(dlg, inner, FALSE));
  EXPECT_EQ(inner, GetNextDlgTabItem(dlg, b, TRUE));
}

TEST_F(WindowTest, TopmostWindowsStayAboveOthers) {
  HWND a = Top(u"a");
  HWND b = Top(u"b");
  HWND t = Top(u"t", WS_POPUP, WS_EX_TOPMOST);
  // Created last, yet placed below t: a new ordinary window goes to the top of the ordinary ones
  // only. The order is t, c, b, a.
  HWND c = Top(u"c");
  EXPECT_EQ(t, GetTopWindow(nullptr));
  EXPECT_EQ(c, GetWindow(t, GW_HWNDNEXT));
  // Moving to the topmost group also sets the WS_EX_TOPMOST style, and a comes to stand above t,
  // which was already in that group.
  ASSERT_TRUE(SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(a, GetTopWindow(nullptr));
  EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST));
  ASSERT_TRUE(SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(b, GetWindow(t, GW_HWNDNEXT));  // the top of the non-topmost ones
  ASSERT_TRUE(SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(t, GetTopWindow(nullptr));
}

TEST_F(WindowTest, GeometryClientAreaAndCoordinateConversion) {
  // A captioned, framed window: client inset by the frame and caption.
  HWND top = Top(u"top", WS_CAPTION | WS_DLGFRAME);
  RECT wr, cr;
  GetWindowRect(top, &wr);
  EXPECT_EQ((RECT{10, 20, 310, 220}).left, wr.left);
  EXPECT_EQ(220, wr.bottom);
  GetClientRect(top, &cr);
  // The frame is taken off on both sides, and the caption off the height only. AdjustWindowRectEx
  // must undo exactly this and return to 300 by 200.
  EXPECT_EQ(300 - 2 * plat::kFrameWidth, cr.right);
  EXPECT_EQ(200 - 2 * plat::kFrameWidth - plat::kCaptionHeight, cr.bottom);
  RECT adj = cr;
  AdjustWindowRectEx(&adj, WS_CAPTION | WS_DLGFRAME, FALSE, 0);
  EXPECT_EQ(300, adj.right - adj.left);
  EXPECT_EQ(200, adj.bottom - adj.top);

  HWND c = Child(top, u"c", 1, WS_VISIBLE, 30);
  GetWindowRect(c, &wr);
  POINT p{wr.left, wr.top};
  ScreenToClient(top, &p);
  EXPECT_EQ(30, p.x);
  EXPECT_EQ(5, p.y);
  // Parent's screen position, plus its frame, plus the child's x: child positions count from the
  // parent's client area, not from its outer corner.
  EXPECT_EQ(10 + plat::kFrameWidth + 30, wr.left);
  POINT q{0, 0};
  MapWindowPoints(c, top, &q, 1);
  EXPECT_EQ(30, q.x);
  // For a child the placement is in the parent's client coordinates, so the bottom is 60 + 80 =
  // 140.
  ASSERT_TRUE(MoveWindow(c, 50, 60, 70, 80, TRUE));
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  ASSERT_TRUE(GetWindowPlacement(c, &wp));
  EXPECT_EQ(50, wp.rcNormalPosition.left);
  EXPECT_EQ(140, wp.rcNormalPosition.bottom);
  EXPECT_EQ(static_cast<UINT>(SW_SHOWNORMAL), wp.showCmd);
  // The length field must be filled in before the call; a zero length is refused.
  wp.length = 0;
  EXPECT_FALSE(GetWindowPlacement(c, &wp));
  EXPECT_EQ(c, ChildWindowFromPoint(top, POINT{55, 65}));
}

TEST_F(WindowTest, WindowPosChangingMayAlterTheMoveAndArrivesOnShow) {
  // Static, because a lambda that captures could not be converted to a WNDPROC.
  static int forced_x = 0;
  auto proc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The WINDOWPOS can be written to: what the handler leaves in it is the position used.
    // MoveWindow asks for x 5 below, and the child ends up at 77.
    if (m == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(l)->x = forced_x;
    return ProbeProc(h, m, w, l);
  };
  HWND top = Top(u"top", WS_POPUP);
  HWND c = Child(top, u"c", 1, 0);
  SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(proc)));
  forced_x = 77;
  MoveWindow(c, 5, 5, 10, 10, TRUE);
  RECT r;
  GetWindowRect(c, &r);
  POINT p{r.left, r.top};
  ScreenToClient(top, &p);
  EXPECT_EQ(77, p.x);
  log_.clear();
  // ShowWindow returns whether the window was visible before, not whether the call succeeded,
  // hence FALSE on the first call and TRUE on the second.
  EXPECT_FALSE(ShowWindow(c, SW_SHOW));
  EXPECT_EQ((std::vector<std::string>{"show:c", "poschanging:c"}), log_);
  EXPECT_TRUE(ShowWindow(c, SW_SHOW));  // already visible: nothing sent
  EXPECT_EQ(2u, log_.size());
  EXPECT_FALSE(IsWindowVisible(c));  // the parent is hidden
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(c));
}

TEST_F(WindowTest, FocusMovesWithKillAndSetAndAvoidsDisabledWindows) {
  HWND top = Top(u"top", WS_POPUP | WS_VISIBLE);
  HWND a = Child(top, u"a", 1);
  HWND b = Child(top, u"b", 2);
  SetFocus(a);
  // Giving the focus to a child makes its top-level window the active one.
  EXPECT_EQ(top, GetActiveWindow());
  log_.clear();
  // SetFocus returns the window that had the focus before, and the old one hears of its loss
  // before the new one hears of its gain.
  EXPECT_EQ(a, SetFocus(b));
  EXPECT_EQ((std::vector<std::string>{"killfocus:a", "setfocus:b"}), log_);
  EXPECT_EQ(b, GetFocus());
  log_.clear();
  // EnableWindow returns whether the window was disabled before the call. Disabling the window
  // with the focus takes the focus away first and passes it to nobody.
  EXPECT_FALSE(EnableWindow(b, FALSE));  // was enabled
  EXPECT_EQ((std::vector<std::string>{"killfocus:b", "enable:b"}), log_);
  EXPECT_EQ(nullptr, GetFocus());
  EXPECT_EQ(nullptr, SetFocus(b));  // a disabled window does not take the focus
  EXPECT_EQ(nullptr, GetFocus());
  EXPECT_TRUE(EnableWindow(b, TRUE));
  SetFocus(b);
  DestroyWindow(b);
  EXPECT_EQ(nullptr, GetFocus());
}

TEST_F(WindowTest, WindowDataStylesAndSubclassing) {
  HWND h = Top(u"data");
  // The return value is the previous content, which is zero for extra bytes not written yet.
  EXPECT_EQ(0, SetWindowLongPtrW(h, 8, 1234));
  EXPECT_EQ(1234, GetWindowLongPtrW(h, 8));
  EXPECT_EQ(0, GetWindowLongPtrW(h, 16));  // past the 16 extra bytes
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_INDEX), GetLastError());
  SetWindowLongPtrW(h, GWLP_USERDATA, 99);
  EXPECT_EQ(99, GetWindowLongPtrW(h, GWLP_USERDATA));

  static WNDPROC s_prev = nullptr;
  static int s_seen = 0;
  // Subclass procedure that changes one message and hands the rest on unaltered. It has no
  // captures, so the previous procedure and the counter are statics.
  auto sub = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 2) {
      ++s_seen;
      return CallWindowProcW(s_prev, w, m, wp * 10, lp);
    }
    return CallWindowProcW(s_prev, w, m, wp, lp);
  };
  s_prev = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(sub))));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(ProbeProc), s_prev);
  // The subclass multiplies the first parameter by ten before ProbeProc adds: 3 * 10 + 2 = 32.
  EXPECT_EQ(32, SendMessageW(h, WM_USER + 2, 3, 2));
  EXPECT_EQ(1, s_seen);

  ASSERT_TRUE(SetWindowTextW(h, u"new title"));
  EXPECT_EQ(9, GetWindowTextLengthW(h));
  WCHAR buf[5];
  // Five units hold four characters and the terminator, so the title is cut after the space.
  EXPECT_EQ(4, GetWindowTextW(h, buf, 5));
  EXPECT_EQ(std::u16string(u"new "), std::u16string(buf));
  EXPECT_EQ(h, FindWindowW(u"PROBE", u"new title"));
  // The title has to match as a whole; its beginning is not enough.
  EXPECT_EQ(nullptr, FindWindowW(u"Probe", u"new"));
  HWND c1 = Child(h, u"x", 1);
  HWND c2 = Child(h, u"x", 2);
  EXPECT_EQ(c1, FindWindowExW(h, nullptr, u"Probe", u"x"));
  // The search starts after c1, and a null class matches windows of any class.
  EXPECT_EQ(c2, FindWindowExW(h, c1, nullptr, u"x"));
  HWND g = Child(c2, u"g", 3);
  std::vector<HWND> seen;
  EnumChildWindows(
      h,
      [](HWND w, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  // Grandchildren are enumerated too: g is a child of c2 and follows it.
  EXPECT_EQ((std::vector<HWND>{c1, c2, g}), seen);
}

TEST_F(WindowTest, SendToAnotherThreadRunsThereAndAnswersSendsBack) {
  std::atomic<HWND> other{nullptr};
  std::atomic<bool> stop{false};
  HWND mine = Top(u"mine");
  std::thread t([&] {
    HWND h = CreateWindowExW(0, u"Probe", u"other", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             reinterpret_cast<HINSTANCE>(this), nullptr);
    // While answering, the other thread sends back to ours: our send must answer it.
    static WNDPROC prev;
    static HWND back;
    // Both statics are set before the handle is stored in other. The main thread waits for that
    // store, so it cannot send before the new procedure is in place.
    back = mine;
    prev = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        h, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
          // Runs on the other thread while the main thread is blocked in its own send. That send
          // has to serve this incoming one, or the two threads would wait for each other.
          if (m == WM_USER + 3) return SendMessageW(back, WM_USER + 2, wp, 1) + 100;
          return CallWindowProcW(prev, w, m, wp, lp);
        }))));
    other = h;
    MSG m;
    while (!stop) {
      // Taking messages is also what lets sent ones run on this thread. The wait is limited to 50
      // ms so that the stop flag is noticed even when no message comes.
      if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      else MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    // A window can be destroyed only by the thread that created it, so this is done here and not
    // in the test body.
    DestroyWindow(h);
  });
  while (!other) std::this_thread::yield();
  const auto tid = static_cast<DWORD>(SendMessageW(other, WM_USER + 1, 0, 0));
  EXPECT_NE(GetCurrentThreadId(), tid);
  EXPECT_EQ(GetWindowThreadProcessId(other, nullptr), tid);
  // The main thread's window answers 5 + 1 = 6, and the other thread adds 100.
  EXPECT_EQ(106, SendMessageW(other, WM_USER + 3, 5, 0));
  DWORD_PTR r = 0;
  // The return value only tells that the send was completed; the answer itself, 4 + 5, comes
  // through r.
  EXPECT_EQ(1, SendMessageTimeoutW(other, WM_USER + 2, 4, 5, SMTO_NORMAL, 5000, &r));
  EXPECT_EQ(9u, r);
  stop = true;
  t.join();
  EXPECT_FALSE(IsWindow(other));
}

TEST_F(WindowTest, SendTimesOutWhenTheOtherThreadDoesNotRead) {
  std::atomic<HWND> other{nullptr};
  // Manual reset and not signalled at first, so the thread stays deaf until SetEvent, after the
  // time-out has been checked.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread t([&] {
    other = CreateWindowExW(0, u"Probe", u"deaf", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                            reinterpret_cast<HINSTANCE>(this), nullptr);
    WaitForSingleObject(go, INFINITE);  // does not read its queue
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  });
  while (!other) std::this_thread::yield();
  DWORD_PTR r = 7;
  EXPECT_EQ(0, SendMessageTimeoutW(other, WM_USER + 2, 1, 1, SMTO_NORMAL, 20, &r));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  SetEvent(go);
  t.join();
  CloseHandle(go);
  // The thread ended: its window went with it and sends fail at once.
  EXPECT_FALSE(IsWindow(other));
}

TEST_F(WindowTest, PostedMessagesFiltersQuitAndThreadMessages) {
  HWND a = Top(u"a");
  HWND b = Top(u"b");
  PostMessageW(a, WM_USER, 1, 0);
  PostMessageW(b, WM_USER, 2, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 3, 0);
  // Posted before anything is read: the quit must wait behind the ordinary messages, whatever the
  // order in which the filters take those.
  PostQuitMessage(5);
  MSG m;
  // The window filter takes the message for b out of turn; the one for a stays first in the queue.
  ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(2u, m.wParam);
  // Looked at without removing it, so it is still there for the second GetMessageW. A thread
  // message belongs to no window, hence the null handle.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
  EXPECT_EQ(nullptr, m.hwnd);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(a, m.hwnd);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_APP), m.message);
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));  // quit after the posted ones
  EXPECT_EQ(5u, m.wParam);
  // The quit is reported once and then gone.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_APP, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_THREAD_ID), GetLastError());
}

TEST_F(WindowTest, RegisteredMessagesAreStableAndCaseInsensitive) {
  const UINT a = RegisterWindowMessageW(u"Private.Ping");
  // Registered messages start at 0xC000, above the WM_USER and WM_APP ranges, so they cannot meet
  // the private numbers used here.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(a, RegisterWindowMessageW(u"PRIVATE.PING"));
  EXPECT_NE(a, RegisterWindowMessageW(u"Private.Pong"));
  EXPECT_EQ(0u, RegisterWindowMessageW(u""));
}

TEST_F(WindowTest, TimersComeFromTheLoopAndStopWhenKilled) {
  HWND h = Top(u"t");
  EXPECT_EQ(9u, SetTimer(h, 9, 10, nullptr));
  static int calls = 0;
  // Without a window the system picks the id and ignores the one passed in, so the returned value
  // is needed to kill the timer.
  const UINT_PTR tid = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  EXPECT_NE(0u, tid);
  int window_timers = 0;
  MSG m;
  // The counts are tested before GetMessageW, so the loop does not wait for another message once
  // it has seen two window timers and one call. Two of the same id show that a timer repeats.
  while ((window_timers < 2 || calls < 1) && GetMessageW(&m, nullptr, 0, 0)) {
    if (m.message == WM_TIMER && m.hwnd == h) {
      EXPECT_EQ(9u, m.wParam);
      ++window_timers;
    }
    // Dispatching is what calls the timer procedure; without it, calls would stay 0 and the loop
    // would not end.
    DispatchMessageW(&m);
  }
  EXPECT_TRUE(KillTimer(h, 9));
  EXPECT_TRUE(KillTimer(nullptr, tid));
  EXPECT_FALSE(KillTimer(h, 9));
  // After the kill no WM_TIMER may be left, not even one that was already due.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(WindowTest, PaintComesForInvalidWindowsOnlyAndBeginPaintValidates) {
  HWND h = Top(u"p", WS_POPUP | WS_VISIBLE);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  // The loop above has handled the paint due from creation, so from here on only InvalidateRect
  // can cause one.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  RECT r{5, 5, 20, 20};
  InvalidateRect(h, &r, TRUE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_TRUE(EqualRect(&r, &u));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_PAINT), m.message);
  log_.clear();
  // ProbeProc logs the paint and passes it to DefWindowProcW, which begins and ends the painting.
  // That empties the update region, so no second WM_PAINT follows.
  DispatchMessageW(&m);
  EXPECT_EQ((std::vector<std::string>{"paint:p"}), log_);
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // UpdateWindow paints at once.
  InvalidateRect(h, nullptr, FALSE);
  log_.clear();
  UpdateWindow(h);
  EXPECT_EQ((std::vector<std::string>{"paint:p"}), log_);
}

TEST_F(WindowTest, MsgWaitWakesForPostedInput) {
  std::atomic<DWORD> tid{0};
  std::thread t([&] {
    MSG m;
    // The queue has to exist before tid is published, since the main thread posts as soon as it
    // sees the id.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    tid = GetCurrentThreadId();
    // Bounded, so a fault fails instead of hanging.
    EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_APP + 1), m.message);
  });
  while (!tid) std::this_thread::yield();
  EXPECT_TRUE(PostThreadMessageW(tid, WM_APP + 1, 0, 0));
  t.join();
}

// --- Other processes ---------------------------------------------------------------------------

LRESULT InstanceProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Registering the same name gives the same number in each process, so no number has to be
  // shared. The answer depends on the parameter: 7 gives 0x57.
  if (m == RegisterWindowMessageW(u"Plat.Test.Activate")) return static_cast<LRESULT>(0x50 + w);
  // WM_CLOSE reaches DefWindowProcW, which destroys the window; the quit posted here then ends the
  // child's loop, although its second window still exists.
  if (m == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(h, m, w, l);
}

// Shows a window of class "SingleInstance" titled "Instance", says so with a mark, and pumps
// its queue until the window is closed.
MFPTEST_CHILD(instance_window) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = InstanceProc;
  wc.lpszClassName = u"SingleInstance";
  // Each failing step has its own exit code, so the parent can tell them apart.
  if (!RegisterClassExW(&wc)) return 2;
  HWND h = CreateWindowExW(0, u"SingleInstance", u"Starting", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
  if (!h) return 3;
  // The title is changed after creation so that the parent can check that the old one is no longer
  // found and the new one is.
  SetWindowTextW(h, u"Instance");  // the directory follows the title
  if (!CreateWindowExW(0, u"SingleInstance", u"Two\nLines", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr))
    return 4;
  // Written last, once both windows exist with their final titles, because the parent starts
  // searching as soon as the file appears.
  std::fclose(std::fopen((std::filesystem::path(std::getenv("MFP_SYSTEM_ROOT")) / "ready").c_str(), "w"));
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

TEST_F(WindowTest, AnotherProcessFindsTheWindowByClassAndTitleAndAnswersAPrivateMessage) {
  mfptest::Child child("instance_window");
  // Without this wait the searches below could run before the child has made its windows.
  ASSERT_TRUE(mfptest::WaitForFile(root() / "ready"));
  EXPECT_EQ(nullptr, FindWindowW(u"SingleInstance", u"Starting"));
  // A title with a line break is one title in the directory.
  EXPECT_EQ(nullptr, FindWindowW(u"SingleInstance", u"Two"));
  EXPECT_NE(nullptr, FindWindowW(u"SingleInstance", u"Two\nLines"));
  HWND h = FindWindowW(u"singleinstance", u"Instance");
  ASSERT_NE(nullptr, h);
  EXPECT_TRUE(IsWindow(h));
  DWORD_PTR answer = 0;
  // The 200 ms is the time-out the single-instance rule allows, not a speed measurement.
  ASSERT_EQ(
      1, SendMessageTimeoutW(h, RegisterWindowMessageW(u"PLAT.TEST.ACTIVATE"), 7, 0, SMTO_ABORTIFHUNG, 200, &answer));
  EXPECT_EQ(0x57u, answer);
  // Asks the child to close its window; the exit code below shows that its loop ended normally
  // rather than at a failed step.
  SendMessageTimeoutW(h, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, nullptr);
  EXPECT_EQ(0, child.Wait().exit_code);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(nullptr, FindWindowW(u"SingleInstance", u"Instance"));
  // The handle outlived its process: the send fails with 0 instead of reaching anyone.
  EXPECT_EQ(0, SendMessageTimeoutW(h, WM_USER, 0, 0, SMTO_NORMAL, 200, nullptr));
}

}  // namespace
