// Message-filter hooks: a modal dialog's keys reach the thread's hooks, newest first, before
// the dialog handles them; a hook that takes a key keeps it from the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/dlgtest.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "win/hookapi.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// Installs two message-filter hooks on the test's own thread, runs a modal dialog answered by a
// script, and compares the keys the hooks saw with the expected list. Both hooks write to g_seen
// before they decide, so a key shows up even when that hook takes it, and a missing "older" entry
// shows that the newer hook stopped it. The hook handles are globals because each procedure passes
// its own handle on to CallNextHookEx. A second test covers refused installations and a filter
// call made with no hook.
std::vector<std::string> g_seen;
HHOOK g_older = nullptr, g_newer = nullptr;

std::string Describe(const MSG* m) {
  return std::string(m->message == WM_SYSKEYDOWN ? "alt " : "key ") + std::to_string(m->wParam);
}

// Takes Alt+X; passes everything else on.
LRESULT NewerHook(int code, WPARAM w, LPARAM l) {
  const auto* m = reinterpret_cast<const MSG*>(l);
  // The code is compared first, so l is read as a MSG only for a dialog's message.
  if (code == MSGF_DIALOGBOX && (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN)) {
    g_seen.push_back("newer " + Describe(m));
    // A nonzero answer without CallNextHookEx ends the chain, so Alt+X logs "newer alt 88" and no
    // "older" line follows.
    if (m->message == WM_SYSKEYDOWN && m->wParam == 'X') return 1;
  }
  return CallNextHookEx(g_newer, code, w, l);
}

// Takes Tab: the focus stays where it is.
LRESULT OlderHook(int code, WPARAM w, LPARAM l) {
  const auto* m = reinterpret_cast<const MSG*>(l);
  if (code == MSGF_DIALOGBOX && (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN)) {
    g_seen.push_back("older " + Describe(m));
    if (m->message == WM_KEYDOWN && m->wParam == VK_TAB) return 1;
  }
  return CallNextHookEx(g_older, code, w, l);
}

INT_PTR FormProc(HWND dlg, UINT m, WPARAM w, LPARAM) {
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(w));
    return TRUE;
  }
  // TRUE for WM_INITDIALOG lets the dialog set its default focus; other messages get FALSE and the
  // dialog's own handling.
  return m == WM_INITDIALOG;
}

class HookTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // g_seen outlives a test, so entries of an earlier one would spoil the comparison.
    g_seen.clear();
    mfptest::InstallLibrary("dlgtest", u"C:\\Windows\\System32");
    res_ = LoadLibraryW(u"dlgtest.dll");
    ASSERT_NE(nullptr, res_);
  }
  void TearDown() override {
    if (res_) FreeLibrary(res_);
    TestRoot::TearDown();
  }
  HINSTANCE res_ = nullptr;
};

TEST_F(HookTest, ModalKeysPassTheHooksNewestFirstAndATakenKeyNeverReachesTheDialog) {
  g_older = SetWindowsHookExW(WH_MSGFILTER, OlderHook, nullptr, GetCurrentThreadId());
  // Thread id 0 is accepted like the caller's own id. Being installed second, this hook is called
  // first.
  g_newer = SetWindowsHookExW(WH_MSGFILTER, NewerHook, nullptr, 0);
  ASSERT_NE(nullptr, g_older);
  ASSERT_NE(nullptr, g_newer);
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  session.ExpectDialog(IDD_FORM, [](ui::DialogDriver& d) {
    d.PressKey(IDC_NAME, 'X', MK_ALT);
    d.PressKey(IDC_NAME, VK_TAB);
    EXPECT_EQ(d.Control(IDC_NAME), GetFocus());  // the older hook took Tab
    // Removed while the dialog is running: the next Tab passes the newer hook and then reaches the
    // dialog.
    EXPECT_TRUE(UnhookWindowsHookEx(g_older));
    d.PressKey(IDC_NAME, VK_TAB);
    EXPECT_EQ(d.Control(IDC_SORT), GetFocus());  // the dialog's own Tab again
    d.PressKey(IDC_SORT, VK_ESCAPE);
  });
  EXPECT_EQ(IDCANCEL, DialogBoxParamW(res_, MAKEINTRESOURCEW(IDD_FORM), nullptr, FormProc, 0));
  EXPECT_TRUE(UnhookWindowsHookEx(g_newer));
  const std::string tab = std::to_string(VK_TAB), esc = std::to_string(VK_ESCAPE);
  // Alt+X gives one entry, the first Tab two, the second Tab one because the older hook is gone,
  // and Escape one.
  EXPECT_EQ((std::vector<std::string>{"newer alt 88", "newer key " + tab, "older key " + tab, "newer key " + tab,
                                      "newer key " + esc}),
            g_seen);
}

TEST_F(HookTest, OnlyMessageFiltersOfTheCallingThreadAreKept) {
  SetLastError(0);
  EXPECT_EQ(nullptr, SetWindowsHookExW(3, NewerHook, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(nullptr, SetWindowsHookExW(WH_MSGFILTER, NewerHook, nullptr, GetCurrentThreadId() + 1));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(UnhookWindowsHookEx(reinterpret_cast<HHOOK>(static_cast<UINT_PTR>(12345))));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  // With no hook a message goes untaken.
  MSG m{nullptr, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_FALSE(CallMsgFilterW(&m, MSGF_DIALOGBOX));
}

}  // namespace
