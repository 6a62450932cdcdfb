// The class library's window classes driven as a person would: a dialog class with a message
// map run modally by a script, data exchange both ways and its failure path, subclassing a
// control, reflection of notifications to the control's object, threads with their own loop,
// and strings from the program's resources.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "libs/afxtest.h"
#include "afx/afxdlgs.h"
#include "afx/afxwin.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace ui = plat::automation;

// Exercises dialogs, subclassed controls, threads and property sheets through small classes that
// record their calls. Dialog and page overrides append to one global log, controls and parents
// keep their own vectors, and the tests compare exact contents, so the order of calls is part of
// what is checked. Modal windows are driven by scripts registered before DoModal; modeless ones
// are driven directly. The fixture empties the log before each test. The thread classes publish
// their state through atomics, because the test reads it from another thread.
CWinApp theApp(u"AfxTest");

namespace {

// Shared by the form dialog and the property pages. It outlives any single test, so it must be
// cleared before an expected sequence is compared.
std::vector<std::string> g_log;

std::string U8(const CString& s) { return plat::ToUtf8(s.str()); }

}  // namespace

class CFormDlg : public CDialog {
 public:
  CFormDlg() : CDialog(IDD_AFX_FORM) {}
  CString m_name = u"Ann";
  int m_count = 7;
  int m_sort = 1;
  // A zero-based position within the radio group: 1 is the second button, and choosing the third
  // stores 2.
  int m_radio = 1;
  int m_changes = 0;

  BOOL OnInitDialog() override {
    g_log.push_back("init");
    // The base call copies the members into the controls. The count is logged straight afterwards
    // to show that filling the edits did not run OnNameChange.
    const BOOL r = CDialog::OnInitDialog();
    g_log.push_back("init changes " + std::to_string(m_changes));
    return r;
  }
  void OnOK() override {
    // Logged before the base class validates, so an OK that is refused is still seen: one bad
    // value followed by a good one gives "ok" twice.
    g_log.push_back("ok");
    CDialog::OnOK();
  }
  void OnCancel() override {
    g_log.push_back("cancel");
    CDialog::OnCancel();
  }
  // One list serves both directions: controls are filled at the start and read back on OK. The
  // length check must directly follow the exchange of its own field, because a failure puts the
  // focus on the control exchanged last.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_AFX_NAME, m_name);
    DDV_MaxChars(pDX, m_name, 8);
    DDX_Text(pDX, IDC_AFX_COUNT, m_count);
    DDX_Check(pDX, IDC_AFX_SORT, m_sort);
    DDX_Radio(pDX, IDC_AFX_FIRST, m_radio);
  }
  void OnNameChange() { ++m_changes; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFormDlg, CDialog)
ON_EN_CHANGE(IDC_AFX_NAME, &CFormDlg::OnNameChange)
END_MESSAGE_MAP()

// An edit that sees typed characters before the control and drops digits.
class CLetterEdit : public CEdit {
 public:
  std::vector<std::string> seen;
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CString before;
    // Read before the base class inserts the character, so each entry shows the text as it was
    // without it.
    GetWindowText(before);
    seen.push_back(std::string(1, static_cast<char>(nChar)) + " before '" + U8(before) + "'");
    // Returning without the base call is what drops the digit. Typing a1b records three
    // characters, but the third still finds just 'a' in the control.
    if (nChar >= '0' && nChar <= '9') return;
    CEdit::OnChar(nChar, nRepCnt, nFlags);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLetterEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

constexpr UINT kNotifyClick = static_cast<UINT>(-2);

// An owner-drawn button that handles its own click, drawing, notifications and scrolling.
class CSelfButton : public CButton {
 public:
  int clicks = 0;
  std::vector<UINT> draws;
  std::vector<UINT> scrolls;
  // Notes the reason for drawing and paints nothing, so a test can count draw requests exactly.
  void DrawItem(LPDRAWITEMSTRUCT d) override { draws.push_back(d->itemAction); }
  afx_msg void OnClicked() { ++clicks; }
  // The value 7 differs from the 3 that the dialog's handler gives, so the reply tells who
  // answered.
  afx_msg void OnNotifyClick(NMHDR*, LRESULT* pResult) { *pResult = 7; }
  // Packs both arguments into one number: code 4 at position 12 becomes 412. This stays readable
  // while positions are below 100.
  afx_msg void HScroll(UINT nSBCode, UINT nPos) { scrolls.push_back(nSBCode * 100 + nPos); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, &CSelfButton::OnClicked)
ON_NOTIFY_REFLECT(kNotifyClick, &CSelfButton::OnNotifyClick)
ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

class COwnerDlg : public CDialog {
 public:
  COwnerDlg() : CDialog(IDD_AFX_OWNER) {}
  CSelfButton m_draw;
  // The parent_ members record what the dialog itself handled; a notification taken by the
  // button's object must not appear in them.
  std::vector<int> parent_clicks;
  int parent_draws = 0;
  // Ties m_draw to its control, which reflection depends on: without an attached object the same
  // messages go to the dialog's own map.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_AFX_DRAW, m_draw); }
  afx_msg void OnButton(UINT id) { parent_clicks.push_back(static_cast<int>(id)); }
  afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT) { ++parent_draws; }
  std::vector<int> parent_notifies;
  std::vector<UINT> parent_scrolls;
  afx_msg void OnNotifyRange(UINT id, NMHDR*, LRESULT* pResult) {
    parent_notifies.push_back(static_cast<int>(id));
    *pResult = 3;
  }
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) { parent_scrolls.push_back(nSBCode * 100 + nPos); }
  DECLARE_MESSAGE_MAP()
};

// The ranges run from IDC_AFX_DRAW to IDC_AFX_PUSH and so include the self-handling button. Its
// absence from the dialog's records therefore comes from reflection and not from a missing map
// entry.
BEGIN_MESSAGE_MAP(COwnerDlg, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_AFX_DRAW, IDC_AFX_PUSH, &COwnerDlg::OnButton)
ON_WM_DRAWITEM()
ON_NOTIFY_RANGE(kNotifyClick, IDC_AFX_DRAW, IDC_AFX_PUSH, &COwnerDlg::OnNotifyRange)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

// A user-interface thread: a window of its own answers WM_APP on the thread's loop.
class CUiThread : public CWinThread {
  // Lets AfxBeginThread create the object from its runtime class, which needs a default
  // constructor.
  DECLARE_DYNCREATE(CUiThread)
 public:
  class CWorkerWnd : public CWnd {
   public:
    // Written on the new thread and read by the test's thread, hence atomic.
    std::atomic<DWORD> answered_on{0};
    LRESULT OnAsk(WPARAM w, LPARAM) {
      answered_on = ::GetCurrentThreadId();
      return static_cast<LRESULT>(w * 2);
    }
    // PostQuitMessage ends the loop of the thread that calls it, so the request has to arrive as a
    // message handled on this thread.
    LRESULT OnStop(WPARAM w, LPARAM) {
      ::PostQuitMessage(static_cast<int>(w));
      return 0;
    }
    DECLARE_MESSAGE_MAP()
  };
  CWorkerWnd wnd;
  std::atomic<HWND> ready{nullptr};
  std::atomic<bool> exited{false};
  BOOL InitInstance() override {
    // A window belongs to the thread that creates it. It is made here, on the new thread, so that
    // this thread's loop answers its messages.
    if (!wnd.CreateEx(0, nullptr, u"worker", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0)) return FALSE;
    m_pMainWnd = &wnd;
    // Set last, after the window and m_pMainWnd, because the test starts using the window as soon
    // as it sees this value.
    ready = wnd.m_hWnd;
    return TRUE;
  }
  int ExitInstance() override {
    exited = true;
    // Only the thread that made a window may destroy it, and this still runs on that thread.
    wnd.DestroyWindow();
    // Adds 100 to the quit code, so that a stop with 5 ends the thread with 105 and proves that
    // this override supplied the exit code.
    return CWinThread::ExitInstance() + 100;
  }
};
IMPLEMENT_DYNCREATE(CUiThread, CWinThread)

BEGIN_MESSAGE_MAP(CUiThread::CWorkerWnd, CWnd)
ON_MESSAGE(WM_APP + 1, &CUiThread::CWorkerWnd::OnAsk)
ON_MESSAGE(WM_APP + 2, &CUiThread::CWorkerWnd::OnStop)
END_MESSAGE_MAP()

// A page with one number, noting what the sheet asks of it.
class CNumberPage : public CPropertyPage {
 public:
  CNumberPage(UINT id, std::string name, int value) : CPropertyPage(id), m_value(value), name_(std::move(name)) {}
  int m_value;
  bool refuse_apply = false;
  // Logs and then leaves the work to the base class, as do the next two overrides unless an apply
  // is to be refused.
  BOOL OnSetActive() override {
    g_log.push_back(name_ + " set active");
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    g_log.push_back(name_ + " kill active");
    return CPropertyPage::OnKillActive();
  }
  BOOL OnApply() override {
    g_log.push_back(name_ + " apply");
    // A refusal returns before the base class is called, and the sheet then stays open.
    return refuse_apply ? FALSE : CPropertyPage::OnApply();
  }
  void OnReset() override { g_log.push_back(name_ + " reset"); }
  // The number is read when the page is left, so text that is not an integer keeps the user on the
  // page.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_AFX_PAGE_EDIT, m_value); }
  // Marks the page as changed, which enables the sheet's Apply button.
  afx_msg void OnEdit() { SetModified(); }
  DECLARE_MESSAGE_MAP()

 private:
  std::string name_;
};

BEGIN_MESSAGE_MAP(CNumberPage, CPropertyPage)
ON_EN_CHANGE(IDC_AFX_PAGE_EDIT, &CNumberPage::OnEdit)
END_MESSAGE_MAP()

namespace {

class AfxWndTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
  }
};

TEST_F(AfxWndTest, ModalDialogExchangesDataBothWays) {
  // Declared outside the inner block so that the members can be checked once the session and the
  // window are gone.
  CFormDlg dlg;
  {
    ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
    session.ExpectDialog(IDD_AFX_FORM, [&](ui::DialogDriver& d) {
      // The members reached the controls, without their change notifications.
      EXPECT_EQ(u"Ann", d.Text(IDC_AFX_NAME));
      EXPECT_EQ(u"7", d.Text(IDC_AFX_COUNT));
      EXPECT_EQ(static_cast<UINT>(BST_CHECKED), d.CheckState(IDC_AFX_SORT));
      EXPECT_EQ(static_cast<UINT>(BST_CHECKED), d.CheckState(IDC_AFX_SECOND));
      EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), d.CheckState(IDC_AFX_FIRST));
      // Emptied first, so that the typed letters make up the whole name and are not added to
      // "Ann".
      d.SetText(IDC_AFX_NAME, u"");
      d.Type(IDC_AFX_NAME, u"Bob");
      // Blanks around the number and a minus sign are accepted; -42 is stored.
      d.SetText(IDC_AFX_COUNT, u" -42 ");
      d.SetChecked(IDC_AFX_SORT, false);
      d.Click(IDC_AFX_THIRD);
      d.Ok();
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
  }
  EXPECT_EQ((std::vector<std::string>{"init", "init changes 0", "ok"}), g_log);
  EXPECT_EQ("Bob", U8(dlg.m_name));
  EXPECT_EQ(-42, dlg.m_count);
  EXPECT_EQ(0, dlg.m_sort);
  EXPECT_EQ(2, dlg.m_radio);
  // Three letters are typed, and the bound leaves room for notifications caused by SetText.
  EXPECT_GE(dlg.m_changes, 3);  // the typing was dispatched
  EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST_F(AfxWndTest, CancelLeavesTheMembers) {
  CFormDlg dlg;
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  session.ExpectDialog(IDD_AFX_FORM, [](ui::DialogDriver& d) {
    d.SetText(IDC_AFX_NAME, u"Zed");
    d.Cancel();
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"init", "init changes 0", "cancel"}), g_log);
  EXPECT_EQ("Ann", U8(dlg.m_name));
}

TEST_F(AfxWndTest, BadValuesPromptKeepTheDialogOpenAndFocusTheControl) {
  struct Case {
    int id;
    std::u16string bad;
    std::u16string prompt;
  };
  // A trailing letter, a number too large for a 32-bit int, an empty field, and a text of 12
  // characters against the limit of 8.
  const Case cases[] = {
      {IDC_AFX_COUNT, u"12x", u"Please enter an integer."},
      {IDC_AFX_COUNT, u"99999999999", u"Please enter an integer."},
      {IDC_AFX_COUNT, u"", u"Please enter an integer."},
      {IDC_AFX_NAME, u"far too long", u"Please enter no more than 8 characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.bad));
    g_log.clear();
    // A new dialog for each case, so m_count starts at 7 again and a value stored too early would
    // show.
    CFormDlg dlg;
    std::vector<ui::MessageBoxRecord> boxes;
    {
      ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
      // The box opens inside the first Ok call and would block there, so its answer must be
      // arranged before the dialog runs.
      session.ExpectMessageBox(c.prompt, IDOK);
      session.ExpectDialog(IDD_AFX_FORM, [&](ui::DialogDriver& d) {
        d.SetText(c.id, c.bad);
        d.Ok();
        // Still open, the focus on the refused control, nothing stored.
        EXPECT_TRUE(IsWindow(d.hwnd()));
        EXPECT_EQ(d.Control(c.id), GetFocus());
        EXPECT_EQ(7, dlg.m_count);
        // Both fields get good values whichever one was bad, so the second OK passes in each case.
        d.SetText(IDC_AFX_COUNT, u"8");
        d.SetText(IDC_AFX_NAME, u"Eve");
        d.Ok();
      });
      EXPECT_EQ(IDOK, dlg.DoModal());
      // Copied out while the session still exists, for the checks after the block.
      boxes = session.MessageBoxes();
    }
    // Exactly one box: the refused OK raised it and the accepted one did not.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(u"AfxTest", boxes[0].caption);
    EXPECT_EQ((std::vector<std::string>{"init", "init changes 0", "ok", "ok"}), g_log);
    EXPECT_EQ(8, dlg.m_count);
    EXPECT_EQ("Eve", U8(dlg.m_name));
  }
}

TEST_F(AfxWndTest, SubclassedEditSeesCharactersFirst) {
  COwnerDlg dlg;
  // Create makes a modeless dialog and returns at once, so the test can work on the controls
  // without a script and must destroy the window itself.
  ASSERT_TRUE(dlg.Create(IDD_AFX_OWNER));
  CLetterEdit edit;
  ASSERT_TRUE(edit.SubclassDlgItem(IDC_AFX_EDIT, &dlg));
  EXPECT_EQ(&edit, CWnd::FromHandlePermanent(GetDlgItem(dlg.m_hWnd, IDC_AFX_EDIT)));
  EXPECT_FALSE(CLetterEdit().SubclassDlgItem(IDC_AFX_EDIT, &dlg));  // one object per window
  ui::Type(edit.m_hWnd, u"a1b");
  EXPECT_EQ((std::vector<std::string>{"a before ''", "1 before 'a'", "b before 'a'"}), edit.seen);
  EXPECT_EQ(u"ab", ui::ReadText(edit.m_hWnd));
  // Given back, the control alone answers again.
  HWND h = edit.UnsubclassWindow();
  // A digit, which CLetterEdit would have dropped; its arrival in the text shows that the object
  // is out of the way.
  ui::Type(h, u"2");
  EXPECT_EQ(u"ab2", ui::ReadText(h));
  EXPECT_EQ(3u, edit.seen.size());
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(h));
  dlg.DestroyWindow();
  EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST_F(AfxWndTest, ChildNotificationsAreReflectedToTheControlObject) {
  COwnerDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_AFX_OWNER));
  ASSERT_NE(nullptr, dlg.m_draw.m_hWnd);  // bound by DDX_Control in OnInitDialog
  // A hidden window gets no paint messages, and the owner-draw checks below depend on painting.
  dlg.ShowWindow(SW_SHOW);
  ui::Click(dlg.m_draw.m_hWnd);
  ui::Click(GetDlgItem(dlg.m_hWnd, IDC_AFX_PUSH));
  // The owner-drawn button took its own click; the plain button's reached the dialog.
  EXPECT_EQ(1, dlg.m_draw.clicks);
  EXPECT_EQ((std::vector<int>{IDC_AFX_PUSH}), dlg.parent_clicks);
  // Showing and clicking the button have already caused drawing, so the record is emptied before
  // the one repaint that is counted.
  dlg.m_draw.draws.clear();
  InvalidateRect(dlg.m_draw.m_hWnd, nullptr, TRUE);
  UpdateWindow(dlg.m_draw.m_hWnd);
  EXPECT_EQ((std::vector<UINT>{ODA_DRAWENTIRE}), dlg.m_draw.draws);
  EXPECT_EQ(0, dlg.parent_draws);
  // Without its object the parent's map gets the owner-draw message.
  dlg.m_draw.UnsubclassWindow();
  // Looked up by id because m_draw no longer holds the handle after it has been detached.
  InvalidateRect(GetDlgItem(dlg.m_hWnd, IDC_AFX_DRAW), nullptr, TRUE);
  UpdateWindow(GetDlgItem(dlg.m_hWnd, IDC_AFX_DRAW));
  EXPECT_EQ(1, dlg.parent_draws);
  dlg.DestroyWindow();
}

TEST_F(AfxWndTest, NotifyAndScrollMessagesAreReflectedFirst) {
  COwnerDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_AFX_OWNER));
  HWND push = GetDlgItem(dlg.m_hWnd, IDC_AFX_PUSH);
  // Sends the dialog a notification as if the given control had raised it, and returns the value
  // that the handler put in its result.
  auto notify = [&](HWND from) {
    NMHDR n{from, static_cast<UINT_PTR>(GetDlgCtrlID(from)), kNotifyClick};
    return SendMessageW(dlg.m_hWnd, WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
  };
  EXPECT_EQ(7, notify(dlg.m_draw.m_hWnd));  // the control's object answered
  EXPECT_EQ(3, notify(push));               // no object: the dialog's map
  EXPECT_EQ((std::vector<int>{IDC_AFX_PUSH}), dlg.parent_notifies);
  // The control's handle in lParam decides who gets the message. The thumb position code is 4, so
  // this is recorded as 4 * 100 + 12 = 412.
  SendMessageW(dlg.m_hWnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 12), reinterpret_cast<LPARAM>(dlg.m_draw.m_hWnd));
  // This control has no object, so the dialog's handler records it: code 1 at position 0 gives
  // 100.
  SendMessageW(dlg.m_hWnd, WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(push));
  EXPECT_EQ((std::vector<UINT>{412}), dlg.m_draw.scrolls);
  EXPECT_EQ((std::vector<UINT>{100}), dlg.parent_scrolls);
  dlg.DestroyWindow();
}

TEST_F(AfxWndTest, DialogHostedByAnotherProcedureIsTakenOver) {
  // A dialog made by a plain dialog procedure, then handed to an object (as a page does).
  HWND h = CreateDialogParamW(
      GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_AFX_FORM), nullptr,
      [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
  ASSERT_NE(nullptr, h);
  CFormDlg dlg;
  ASSERT_TRUE(dlg.SubclassWindow(h));
  // Called by hand, because the dialog got its WM_INITDIALOG before the object was attached.
  // Without this the members would never reach the controls.
  EXPECT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(u"Ann", ui::ReadText(GetDlgItem(h, IDC_AFX_NAME)));
  ui::Type(GetDlgItem(h, IDC_AFX_NAME), u"x");
  // Exactly one: the typed letter counts, the initial filling does not.
  EXPECT_EQ(1, dlg.m_changes);
  // IDCANCEL reaches OnCancel through the class library's command routing.
  ui::Click(GetDlgItem(h, IDCANCEL));
  EXPECT_EQ("cancel", g_log.back());
  dlg.DestroyWindow();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(AfxWndTest, UserInterfaceThreadRunsItsOwnLoop) {
  // Started suspended so that m_bAutoDelete can be turned off before the thread runs. Otherwise
  // the object could delete itself while the test still reads its handle and members.
  auto* t = static_cast<CUiThread*>(AfxBeginThread(RUNTIME_CLASS(CUiThread), 0, 0, CREATE_SUSPENDED));
  ASSERT_NE(nullptr, t);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  // Polls for up to 5000 sleeps, so a thread that fails to start makes the check below fail
  // instead of hanging the test.
  for (int i = 0; i < 5000 && !t->ready; ++i) Sleep(1);
  HWND w = t->ready;
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(&t->wnd, CWnd::FromHandlePermanent(w));
  // Waits for the other thread's loop to answer; 21 comes back doubled as 42.
  EXPECT_EQ(42, SendMessageW(w, WM_APP + 1, 21, 0));
  EXPECT_EQ(t->m_nThreadID, t->wnd.answered_on.load());
  EXPECT_NE(GetCurrentThreadId(), t->m_nThreadID);
  PostMessageW(w, WM_APP + 2, 5, 0);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t->m_hThread, 10000));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t->m_hThread, &code));
  EXPECT_EQ(105u, code);
  EXPECT_TRUE(t->exited);
  EXPECT_FALSE(IsWindow(w));
  // With automatic deletion off, the object is the test's to free, and the thread has ended by
  // now.
  delete t;
}

TEST_F(AfxWndTest, WorkerThreadRunsItsFunction) {
  // Lives on the test's stack while the thread holds a pointer to it, so the test must not leave
  // normally before the thread has finished with it.
  struct Job {
    std::atomic<int> value{0};
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  } job;
  CWinThread* t = AfxBeginThread(
      [](LPVOID p) -> UINT {
        auto* j = static_cast<Job*>(p);
        j->value = 9;
        // Signalled after the value is stored, so the waiting test is sure to read 9.
        SetEvent(j->done);
        return 0;
      },
      &job);
  ASSERT_NE(nullptr, t);  // deletes itself when done
  // Waits on the job's own event and not on the thread object, which may already be gone.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(job.done, 10000));
  EXPECT_EQ(9, job.value);
  CloseHandle(job.done);
  EXPECT_EQ(nullptr, AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr));
  EXPECT_EQ(nullptr, AfxBeginThread(RUNTIME_CLASS(CWnd)));  // not a thread class
}

TEST_F(AfxWndTest, StringsComeFromTheCurrentResourceLibrary) {
  EXPECT_EQ(&theApp, AfxGetApp());
  EXPECT_EQ(u"AfxTest", std::u16string(AfxGetAppName()));
  CString s;
  ASSERT_TRUE(s.LoadString(IDS_AFX_GREETING));
  EXPECT_EQ("Hello from the test program", U8(s));
  s.Format(IDS_AFX_FORMAT, CString(u"Tray"), 3);
  EXPECT_EQ("Tray has 3 pages", U8(s));
  EXPECT_FALSE(s.LoadString(9999));
  // A failed load also clears the string: the sentence formatted above must not survive.
  EXPECT_TRUE(s.IsEmpty());
  // Another resource library, for the scope of a switch: strings come from there.
  HINSTANCE mine = AfxGetResourceHandle();
  // A made-up handle that names no loaded library, so looking up the greeting fails.
  AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x1234)));
  EXPECT_FALSE(s.LoadString(IDS_AFX_GREETING));
  // The handle is shared by later resource lookups, so the program's own must be put back.
  AfxSetResourceHandle(mine);
  EXPECT_TRUE(s.LoadString(IDS_AFX_GREETING));
}

}  // namespace

namespace {

// The pages are declared before the sheet, which holds pointers to them. Members are destroyed in
// reverse order, so the sheet goes first.
struct ThreePages {
  CNumberPage paper{IDD_AFX_PAGE1, "paper", 1};
  CNumberPage layout{IDD_AFX_PAGE2, "layout", 2};
  CNumberPage quality{IDD_AFX_PAGE3, "quality", 3};
  CPropertySheet sheet{u"Printing Preferences"};
  // The order of adding fixes the indexes: paper 0, layout 1, quality 2.
  ThreePages() {
    sheet.AddPage(&paper);
    sheet.AddPage(&layout);
    sheet.AddPage(&quality);
  }
};

TEST_F(AfxWndTest, PropertySheetRunsThePagesHandlers) {
  ThreePages t;
  EXPECT_EQ(3, t.sheet.GetPageCount());
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  // Answers the one prompt caused by leaving the first page with "1x" in it.
  session.ExpectMessageBox(u"Please enter an integer.", IDOK);
  ui::ExpectSheet(u"Printing Preferences", [&](ui::SheetDriver& d) {
    EXPECT_EQ(&t.sheet, CWnd::FromHandlePermanent(d.hwnd()));  // attached while it runs
    EXPECT_EQ(&t.paper, t.sheet.GetActivePage());
    EXPECT_EQ(u"1", d.Page().Text(IDC_AFX_PAGE_EDIT));
    EXPECT_FALSE(d.ButtonEnabled(ID_APPLY_NOW));
    d.Page().Type(IDC_AFX_PAGE_EDIT, u"x");  // "1x": refused when the page is left
    EXPECT_TRUE(d.ButtonEnabled(ID_APPLY_NOW));
    d.ChoosePage(1);
    // The refused change leaves the first page current; after the number is corrected the same
    // choice succeeds.
    EXPECT_EQ(0, d.CurrentIndex());
    d.Page().SetText(IDC_AFX_PAGE_EDIT, u"10");
    d.ChoosePage(1);
    EXPECT_EQ(1, d.CurrentIndex());
    EXPECT_EQ(1, t.sheet.GetActiveIndex());
    d.Page().SetText(IDC_AFX_PAGE_EDIT, u"20");
    d.Ok();
  });
  EXPECT_EQ(IDOK, t.sheet.DoModal());
  // Paper is asked twice to give up being active, as the first attempt was refused. OK then asks
  // the current page, layout, and applies the two visited pages in page order.
  EXPECT_EQ((std::vector<std::string>{"paper set active", "paper kill active", "paper kill active", "layout set active",
                                      "layout kill active", "paper apply", "layout apply"}),
            g_log);
  EXPECT_EQ(10, t.paper.m_value);
  EXPECT_EQ(20, t.layout.m_value);
  EXPECT_EQ(3, t.quality.m_value);  // never shown, never applied
  EXPECT_EQ(nullptr, t.sheet.m_hWnd);
  EXPECT_EQ(nullptr, t.paper.m_hWnd);
}

TEST_F(AfxWndTest, RefusedApplyKeepsTheSheetOpenUntilCancel) {
  ThreePages t;
  t.layout.refuse_apply = true;
  // Chosen before DoModal, so the sheet opens on layout and the log holds nothing from paper.
  t.sheet.SetActivePage(1);
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  ui::ExpectSheet(u"Printing Preferences", [&](ui::SheetDriver& d) {
    EXPECT_EQ(1, d.CurrentIndex());
    // Leaving the page is allowed and the apply is refused, so the sheet remains open on the same
    // page.
    d.Ok();
    EXPECT_TRUE(d.IsOpen());
    EXPECT_EQ(1, d.CurrentIndex());
    d.Cancel();
  });
  EXPECT_EQ(IDCANCEL, t.sheet.DoModal());
  // The one reset comes from Cancel; pages that were never shown are not asked.
  EXPECT_EQ((std::vector<std::string>{"layout set active", "layout kill active", "layout apply", "layout reset"}),
            g_log);
}

}  // namespace

namespace {

TEST_F(AfxWndTest, LibraryCodeSeesItsOwnApplicationInsideAStateSwitch) {
  const std::u16string path = mfptest::InstallLibrary("afxlib", u"C:\\Windows\\System32");
  HMODULE lib = LoadLibraryW(path.c_str());
  ASSERT_NE(nullptr, lib);
  using Report = int (*)(char16_t*, int);
  // The library's functions are found by name at run time, so each pointer must be checked before
  // it is called.
  auto inits = reinterpret_cast<int (*)()>(GetProcAddress(lib, "AfxLibInits"));
  auto switched = reinterpret_cast<Report>(GetProcAddress(lib, "AfxLibReport"));
  auto unswitched = reinterpret_cast<Report>(GetProcAddress(lib, "AfxLibReportUnswitched"));
  ASSERT_TRUE(inits && switched && unswitched);
  EXPECT_EQ(1, inits());  // the library's InitInstance ran at load
  char16_t buf[128];
  switched(buf, 128);
  // The report has three parts divided by bars: a string, the application's name, and whether the
  // library saw its own application object.
  EXPECT_EQ(u"Hello from the library|AfxLib|own", std::u16string(buf));
  // Without the switch the program's module state is current: its application, its strings.
  unswitched(buf, 128);
  // The first part is empty here and the name is the program's, although the same library is
  // running.
  EXPECT_EQ(u"|AfxTest|other", std::u16string(buf));
  // Calling into the library must leave the program's own current application unchanged.
  EXPECT_EQ(&theApp, AfxGetApp());
  EXPECT_TRUE(FreeLibrary(lib));
}

}  // namespace
