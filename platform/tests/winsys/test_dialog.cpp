// Dialogs from templates: controls with their ids, rectangles, styles and keyboard order;
// notifications and their order; modal dialogs answered by scripts on worker threads and
// nested; message boxes; the dialog-item helpers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "libs/dlgtest.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// Runs dialogs made from the test library's templates and checks what they do through three
// channels: window state read back, a log written by the dialog procedure, and values the modal
// procedures store. The modeless tests create a form, drive it with clicks, keys or messages, and
// compare g_log, which they clear after creation when only later events matter. The modal tests
// first register scripts with a ui::Session and then open the dialog or message box, since the
// opening call blocks until it is answered. InnerProc and PasswordProc reach the running test
// through g_modal, so it must be set before either dialog opens.
std::vector<std::string> g_log;
// Number of EN_CHANGE handlers of FormProc now on the stack; above 1 means the notification was
// re-entered.
int g_depth = 0;
HINSTANCE g_res = nullptr;  // the test resource library with the dialog templates

std::string Text(HWND h) { return plat::ToUtf8(ui::ReadText(h)); }

// Logs what reaches it, so a test can compare both content and order. TRUE means handled; all else
// is left to the dialog manager.
INT_PTR FormProc(HWND dlg, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    // l is the creation parameter, 42 from Form(). Returning TRUE lets the dialog manager put the
    // focus on the first tab stop.
    case WM_INITDIALOG: g_log.push_back("init " + std::to_string(l)); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(w), code = HIWORD(w);
      if (id == IDC_NAME && code == EN_CHANGE) {
        ++g_depth;
        const std::string t = Text(GetDlgItem(dlg, IDC_NAME));
        g_log.push_back("enter " + t + " depth " + std::to_string(g_depth));
        // Setting the text again from inside the handler re-enters it at once.
        if (t == "a") SetDlgItemTextW(dlg, IDC_NAME, u"ab");
        // t was read before the nested set, so the outer call logs "leave a" although the edit
        // already holds "ab".
        g_log.push_back("leave " + t);
        --g_depth;
        return TRUE;
      }
      if (id == IDC_SORT) {
        // The state is read while the notification is being handled, which shows whether the box
        // was toggled before or after it was sent.
        g_log.push_back("sort code " + std::to_string(code) + " checked " +
                        std::to_string(IsDlgButtonChecked(dlg, IDC_SORT)));
        return TRUE;
      }
      if (id == IDOK || id == IDCANCEL) {
        g_log.push_back(id == IDOK ? "ok" : "cancel");
        // Serves modal and modeless use: a modal loop returns id, while a modeless dialog is
        // hidden and remains a window until it is destroyed.
        EndDialog(dlg, id);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// Gives each test a cleared log, the loaded template library, and a list of windows to destroy at
// the end.
class DialogTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
    g_depth = 0;
    // Has to come before LoadLibraryW, which then finds the library by its bare name.
    mfptest::InstallLibrary("dlgtest", u"C:\\Windows\\System32");
    g_res = LoadLibraryW(u"dlgtest.dll");
    ASSERT_NE(nullptr, g_res);
  }
  void TearDown() override {
    // Windows go before the library their templates came from. The IsWindow check skips null
    // handles from a failed creation, and windows already gone because the test or their owner's
    // destruction took them.
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    if (g_res) FreeLibrary(g_res);
    g_res = nullptr;
    TestRoot::TearDown();
  }
  // The handle is recorded even when creation fails; the caller checks it for null. After a
  // successful call g_log holds "init 42".
  HWND Form() {
    HWND h = CreateDialogParamW(g_res, MAKEINTRESOURCEW(IDD_FORM), nullptr, FormProc, 42);
    made_.push_back(h);
    return h;
  }
  std::vector<HWND> made_;
};

TEST_F(DialogTest, TemplateControlsHaveTheirIdsRectanglesStylesAndOrder) {
  HWND dlg = Form();
  ASSERT_NE(nullptr, dlg);
  EXPECT_EQ((std::vector<std::string>{"init 42"}), g_log);
  EXPECT_EQ(IDD_FORM, plat::DialogTemplateId(dlg));
  EXPECT_EQ("Form", Text(dlg));
  // Dialog units: x * 6 / 4, y * 13 / 8 with the dialog's font.
  HWND name = GetDlgItem(dlg, IDC_NAME);
  ASSERT_NE(nullptr, name);
  RECT r = ui::ScreenRect(name);
  POINT p{r.left, r.top};
  ScreenToClient(dlg, &p);
  // By the formula above, 15 across is 10 units (10 * 6 / 4). 16 down fits 10 units (16.25) and 19
  // high fits 12 units (19.5), so the fraction is dropped.
  EXPECT_EQ(15, p.x);
  EXPECT_EQ(16, p.y);
  EXPECT_EQ(120, r.right - r.left);
  EXPECT_EQ(19, r.bottom - r.top);
  RECT c;
  GetClientRect(dlg, &c);
  // The template's size is that of the client area, without caption and frame: 200 units across
  // give 300 pixels, 100 down give 162.5 and so 162.
  EXPECT_EQ(300, c.right);
  EXPECT_EQ(162, c.bottom);
  // 4 by 8 dialog units are exactly one base unit each way, so the mapped rectangle is the base
  // unit itself.
  RECT du{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dlg, &du));
  EXPECT_EQ(plat::kDialogBaseX, du.right);
  EXPECT_EQ(plat::kDialogBaseY, du.bottom);

  EXPECT_EQ(u"Edit", plat::WindowClassName(name));
  EXPECT_TRUE(ui::Style(name) & WS_TABSTOP);
  EXPECT_TRUE(ui::Style(GetDlgItem(dlg, IDC_COUNT)) & ES_NUMBER);
  // The button kind is a number in the low style bits, not a flag, so it is compared after masking
  // instead of tested with a single bit.
  EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), ui::Style(GetDlgItem(dlg, IDOK)) & BS_TYPEMASK);
  // z-order is template order; the first tab stop has the focus.
  const std::vector<int> ids = {IDC_NAME, IDC_SORT, IDC_COUNT, IDC_FIRST, IDC_SECOND, IDOK, IDCANCEL};
  // GW_CHILD gives the top of the z-order and GW_HWNDNEXT steps downwards. The walk stops after
  // Cancel and doesn't check that nothing follows.
  HWND h = GetWindow(dlg, GW_CHILD);
  for (int id : ids) {
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(id, GetDlgCtrlID(h));
    h = GetWindow(h, GW_HWNDNEXT);
  }
  EXPECT_EQ(name, GetFocus());
}

TEST_F(DialogTest, TabFollowsTheZOrderAfterInsertAfter) {
  HWND dlg = Form();
  HWND name = GetDlgItem(dlg, IDC_NAME);
  ui::PressKey(name, VK_TAB);
  EXPECT_EQ(IDC_SORT, GetDlgCtrlID(GetFocus()));
  // OK right below the name edit: Tab from the name now reaches OK.
  ASSERT_TRUE(SetWindowPos(GetDlgItem(dlg, IDOK), name, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  ui::PressKey(name, VK_TAB);
  EXPECT_EQ(IDOK, GetDlgCtrlID(GetFocus()));
  // Shift is key state, not part of the key press, so it is set around the Tab and released again
  // before anything else is typed. The step back from OK lands on the name, now directly above it.
  plat::SetKeyState(VK_SHIFT, true);
  ui::PressKey(GetFocus(), VK_TAB);
  plat::SetKeyState(VK_SHIFT, false);
  EXPECT_EQ(IDC_NAME, GetDlgCtrlID(GetFocus()));
}

TEST_F(DialogTest, ChildDialogWithDsControlJoinsTheParentsKeyboardOrder) {
  HWND dlg = Form();
  HWND panel = CreateDialogParamW(g_res, MAKEINTRESOURCEW(IDD_PANEL), dlg, nullptr, 0);
  ASSERT_NE(nullptr, panel);
  EXPECT_EQ(dlg, GetParent(panel));
  EXPECT_TRUE(ui::Style(panel) & WS_CHILD);
  // This style makes the search for the next tab stop go into the panel's children instead of
  // treating the panel as one control.
  EXPECT_TRUE(GetWindowLongW(panel, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_CONTROLPARENT));
  // The panel was created last: after Cancel comes the panel's edit, then the name again.
  HWND inner = GetDlgItem(panel, IDC_PANEL_EDIT);
  EXPECT_EQ(inner, GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDCANCEL), FALSE));
  // The form counts as the dialog of the inner edit, not the panel, so keys pressed there move
  // through the whole form.
  EXPECT_EQ(dlg, plat::DialogOf(inner));
  ui::PressKey(inner, VK_TAB);
  EXPECT_EQ(IDC_NAME, GetDlgCtrlID(GetFocus()));
}

// The text "a" makes FormProc set "ab" at depth 1. That set calls it again at depth 2, where "ab"
// no longer matches "a", so the recursion ends there and both levels unwind before the first
// setter returns.
TEST_F(DialogTest, SettingEditTextInsideEnChangeReentersBeforeTheSetterReturns) {
  HWND dlg = Form();
  g_log.clear();
  SetDlgItemTextW(dlg, IDC_NAME, u"a");
  g_log.push_back("setter returned");
  const std::vector<std::string> want = {"enter a depth 1", "enter ab depth 2", "leave ab", "leave a",
                                         "setter returned"};
  EXPECT_EQ(want, g_log);
  EXPECT_EQ("ab", Text(GetDlgItem(dlg, IDC_NAME)));
  EXPECT_FALSE(SendDlgItemMessageW(dlg, IDC_NAME, EM_GETMODIFY, 0, 0));  // set by code
}

TEST_F(DialogTest, CheckBoxClickChangesTheStateThenSendsOneBnClicked) {
  HWND dlg = Form();
  g_log.clear();
  ui::Click(GetDlgItem(dlg, IDC_SORT));
  // Code 0 is BN_CLICKED, and checked 1 shows that the box had changed before the notification
  // went out.
  EXPECT_EQ((std::vector<std::string>{"sort code 0 checked 1"}), g_log);
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, IDC_SORT));
  g_log.clear();
  CheckDlgButton(dlg, IDC_SORT, BST_UNCHECKED);  // from code: no notification
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dlg, IDC_SORT));
  // A disabled box ignores the click.
  EnableWindow(GetDlgItem(dlg, IDC_SORT), FALSE);
  ui::Click(GetDlgItem(dlg, IDC_SORT));
  EXPECT_TRUE(g_log.empty());
}

TEST_F(DialogTest, AutoRadioButtonsClearTheirGroup) {
  HWND dlg = Form();
  ui::Click(GetDlgItem(dlg, IDC_FIRST));
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, IDC_FIRST));
  ui::Click(GetDlgItem(dlg, IDC_SECOND));
  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dlg, IDC_FIRST));
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, IDC_SECOND));
  // The two ids after the dialog bound the range to clear; the last one is the button to check.
  CheckRadioButton(dlg, IDC_FIRST, IDC_SECOND, IDC_FIRST);
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, IDC_FIRST));
  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dlg, IDC_SECOND));
  // Arrow keys move within the group and check the button reached.
  ui::PressKey(GetDlgItem(dlg, IDC_FIRST), VK_DOWN);
  EXPECT_EQ(IDC_SECOND, GetDlgCtrlID(GetFocus()));
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, IDC_SECOND));
}

TEST_F(DialogTest, EditTypingRules) {
  HWND dlg = Form();
  // The steps build on each other's text: "1a2" leaves 12, a limit of 3 lets just the 3 of "345"
  // in, and Backspace then Undo go to 12 and back to 123.
  HWND count = GetDlgItem(dlg, IDC_COUNT);
  ui::Type(count, u"1a2");
  EXPECT_EQ("12", Text(count));  // digits only
  EXPECT_TRUE(SendMessageW(count, EM_GETMODIFY, 0, 0));
  SendMessageW(count, EM_LIMITTEXT, 3, 0);
  ui::Type(count, u"345");
  EXPECT_EQ("123", Text(count));
  ui::PressKey(count, VK_BACK);
  EXPECT_EQ("12", Text(count));
  SendMessageW(count, EM_UNDO, 0, 0);
  EXPECT_EQ("123", Text(count));
  // Cutting the first two characters leaves "3" and puts "12" on the clipboard; pasting at
  // position 1 gives "312".
  SendMessageW(count, EM_SETSEL, 0, 2);
  SendMessageW(count, WM_CUT, 0, 0);
  EXPECT_EQ("3", Text(count));
  SendMessageW(count, EM_SETSEL, 1, 1);
  SendMessageW(count, WM_PASTE, 0, 0);
  EXPECT_EQ("312", Text(count));
  SendMessageW(count, EM_SETREADONLY, TRUE, 0);
  ui::Type(count, u"9");
  EXPECT_EQ("312", Text(count));
  BOOL ok = FALSE;
  EXPECT_EQ(312u, GetDlgItemInt(dlg, IDC_COUNT, &ok, FALSE));
  EXPECT_TRUE(ok);
}

TEST_F(DialogTest, DlgItemIntConversions) {
  // The rows sit on the limits: 4294967295 is the largest unsigned value and one more fails,
  // 2147483648 is one above the largest signed value, and a minus sign is refused when unsigned is
  // asked for. A failed conversion yields 0.
  struct Case {
    const char16_t* text;
    BOOL is_signed;
    BOOL ok;
    UINT value;
  } cases[] = {
      {u" 42 ", FALSE, TRUE, 42},       {u"-7", TRUE, TRUE, static_cast<UINT>(-7)},
      {u"-7", FALSE, FALSE, 0},         {u"4294967295", FALSE, TRUE, 4294967295u},
      {u"4294967296", FALSE, FALSE, 0}, {u"2147483648", TRUE, FALSE, 0},
      {u"12x", FALSE, FALSE, 0},        {u"", FALSE, FALSE, 0},
  };
  HWND dlg = Form();
  for (const auto& c : cases) {
    // Each set also runs FormProc's EN_CHANGE branch; no row is "a", the one text it would
    // replace.
    SetDlgItemTextW(dlg, IDC_NAME, c.text);
    // 2 is neither TRUE nor FALSE, so a call that leaves ok unwritten fails the comparison.
    BOOL ok = 2;
    EXPECT_EQ(c.value, GetDlgItemInt(dlg, IDC_NAME, &ok, c.is_signed)) << plat::ToUtf8(c.text);
    EXPECT_EQ(c.ok, ok) << plat::ToUtf8(c.text);
  }
  SetDlgItemInt(dlg, IDC_NAME, static_cast<UINT>(-5), TRUE);
  EXPECT_EQ("-5", Text(GetDlgItem(dlg, IDC_NAME)));
}

TEST_F(DialogTest, ControlOfUnknownClassFailsTheDialogAndMissingTemplatesFail) {
  EXPECT_EQ(nullptr, CreateDialogParamW(g_res, MAKEINTRESOURCEW(IDD_BROKEN), nullptr, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
  // A modal call reports a missing template as -1, where the modeless call above returns null.
  EXPECT_EQ(-1, DialogBoxParamW(g_res, MAKEINTRESOURCEW(999), nullptr, nullptr, 0));
}

// --- Modal dialogs and scripts ------------------------------------------------------------------

struct ModalResult {
  INT_PTR result = 0;
  std::string password;
  std::string inner;
  INT_PTR inner_result = 0;
};
// Points at the running test's local result. The modal procedures write through it without a null
// check.
ModalResult* g_modal = nullptr;

INT_PTR InnerProc(HWND dlg, UINT m, WPARAM w, LPARAM) {
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    // The text is read before EndDialog, while the edit certainly exists.
    g_modal->inner = Text(GetDlgItem(dlg, IDC_NAME));
    EndDialog(dlg, LOWORD(w));
    return TRUE;
  }
  return m == WM_INITDIALOG;
}

INT_PTR PasswordProc(HWND dlg, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m != WM_COMMAND) return FALSE;
  if (LOWORD(w) == IDC_MORE) {
    // Runs a second modal loop inside this WM_COMMAND handler; the outer dialog handles nothing
    // further here until the inner one has ended.
    g_modal->inner_result = DialogBoxParamW(g_res, MAKEINTRESOURCEW(IDD_INNER), dlg, InnerProc, 0);
    return TRUE;
  }
  if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
    g_modal->password = Text(GetDlgItem(dlg, IDC_NAME));
    EndDialog(dlg, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogTest, ModalDialogOnAWorkerThreadAndANestedOneAreAnsweredByTheirScripts) {
  std::vector<std::string> failures;
  ModalResult res;
  g_modal = &res;
  {
    // The failure list is declared outside this block because the session's callback holds a
    // reference to it.
    ui::Session session([&](const std::string& why) { failures.push_back(why); });
    session.ExpectDialog(IDD_PASSWORD, [](ui::DialogDriver& d) {
      d.Type(IDC_NAME, u"secret");
      EXPECT_NE(GetCurrentThreadId(), 0u);
      d.Click(IDC_MORE);  // opens the inner dialog, answered by its own script
      // The click has returned, so the inner dialog is over and its owner must accept input again.
      EXPECT_TRUE(IsWindowEnabled(d.hwnd()));
      d.Ok();
    });
    session.ExpectDialog(IDD_INNER, [](ui::DialogDriver& d) {
      // The outer dialog is disabled while the inner one runs.
      EXPECT_FALSE(IsWindowEnabled(GetParent(d.hwnd())));
      d.Type(IDC_NAME, u"inner");
      d.Ok();
    });
    std::thread worker(
        [&] { res.result = DialogBoxParamW(g_res, MAKEINTRESOURCEW(IDD_PASSWORD), nullptr, PasswordProc, 0); });
    // The worker writes res.result, so it must be joined before the checks below read it.
    worker.join();
    EXPECT_EQ(0u, session.PendingExpectations());
  }
  g_modal = nullptr;
  // The message is evaluated just when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(IDOK, res.result);
  EXPECT_EQ("secret", res.password);
  EXPECT_EQ(IDOK, res.inner_result);
  EXPECT_EQ("inner", res.inner);
}

// A message box is a window while its script answers: the caption, the icon of its kind, the
// text beside it and the buttons of its kind centred below, the default one with the focus. It
// is gone when MessageBoxW returns, and the focus is back where it was.
TEST_F(DialogTest, AMessageBoxIsAWindowWhileItsScriptAnswers) {
  HWND owner =
      CreateWindowExW(0, u"Edit", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  SetFocus(owner);
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  HWND seen = nullptr;
  std::u16string caption, text;
  std::vector<int> ids;
  std::vector<RECT> rects;
  bool icon = false, second_default = false, second_focused = false;
  RECT client{};
  // "Replace" is matched against the box's text, as its caption is "Copy". The script copies what
  // it sees into the locals, because the box no longer exists when the checks run.
  session.ExpectMessageBox(u"Replace", [&](HWND box) {
    seen = box;
    caption = ui::ReadText(box);
    HWND t = GetDlgItem(box, 0xFFFF);
    text = t ? ui::ReadText(t) : u"";
    icon = GetDlgItem(box, 20) && SendMessageW(GetDlgItem(box, 20), STM_GETICON, 0, 0) ==
                                      reinterpret_cast<LRESULT>(LoadIconW(nullptr, IDI_QUESTION));
    // Ids the box lacks are skipped, so the list shows which of the three buttons exist.
    for (int id : {IDYES, IDNO, IDCANCEL})
      if (HWND b = GetDlgItem(box, id)) {
        ids.push_back(id);
        rects.push_back(ui::ScreenRect(b));
      }
    second_default = (ui::Style(GetDlgItem(box, IDNO)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    second_focused = GetFocus() == GetDlgItem(box, IDNO);
    GetClientRect(box, &client);
    // Two points convert both corners of the rectangle to screen coordinates, the system the
    // button rectangles are in.
    MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return IDNO;
  });
  EXPECT_EQ(IDNO, MessageBoxW(owner, u"Replace the file?", u"Copy", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
  ASSERT_NE(nullptr, seen);
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_EQ(owner, GetFocus());
  EXPECT_EQ(u"Copy", caption);
  EXPECT_EQ(u"Replace the file?", text);
  EXPECT_TRUE(icon);
  EXPECT_EQ((std::vector<int>{IDYES, IDNO, IDCANCEL}), ids);
  EXPECT_TRUE(second_default);
  EXPECT_TRUE(second_focused);
  ASSERT_EQ(3u, rects.size());
  // One row, in order, as far from the left edge as from the right.
  EXPECT_EQ(rects[0].top, rects[2].top);
  EXPECT_LT(rects[0].right, rects[1].left);
  // A difference of one pixel is allowed, since an odd remainder can't be split evenly.
  EXPECT_LE(std::abs((rects[0].left - client.left) - (client.right - rects[2].right)), 1);
  EXPECT_EQ(IDNO, session.MessageBoxes().at(0).answer);
  DestroyWindow(owner);
}

TEST_F(DialogTest, UnexpectedDialogsAndMessageBoxesFailWithTheirText) {
  std::vector<std::string> failures;
  ModalResult res;
  g_modal = &res;
  {
    ui::Session session([&](const std::string& why) { failures.push_back(why); });
    session.ExpectMessageBox(u"sure", IDNO);
    EXPECT_EQ(IDNO, MessageBoxW(nullptr, u"Are you sure?", u"Question", MB_YESNO));
    // No expectation matches this box: it is answered with IDOK and recorded as the first failure.
    EXPECT_EQ(IDOK, MessageBoxW(nullptr, u"Department code not valid!", u"Error", MB_OK | MB_ICONWARNING));
    EXPECT_EQ(IDCANCEL, DialogBoxParamW(g_res, MAKEINTRESOURCEW(IDD_INNER), nullptr, InnerProc, 0));
    const auto boxes = session.MessageBoxes();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(u"Error", boxes[1].caption);
    EXPECT_EQ(MB_OK | MB_ICONWARNING, boxes[1].flags);
    // A script that leaves its dialog open is a failure too.
    session.ExpectDialog(IDD_INNER, [](ui::DialogDriver&) {});
    // The empty script answers nothing, so the dialog ends with IDCANCEL and counts as the third
    // failure. The form expected next is never opened, which is reported when the session ends.
    EXPECT_EQ(IDCANCEL, DialogBoxParamW(g_res, MAKEINTRESOURCEW(IDD_INNER), nullptr, InnerProc, 0));
    session.ExpectDialog(IDD_FORM, [](ui::DialogDriver&) {});
  }
  g_modal = nullptr;
  // Stops here on a wrong count, before the list is indexed; the order is the order of the events
  // above.
  ASSERT_EQ(4u, failures.size());
  EXPECT_NE(std::string::npos, failures[0].find("Department code not valid!"));
  EXPECT_NE(std::string::npos, failures[1].find("unexpected dialog 160"));
  EXPECT_NE(std::string::npos, failures[2].find("still open"));
  EXPECT_NE(std::string::npos, failures[3].find("140"));
}

TEST_F(DialogTest, ModalLoopRunsUntilEndDialogAndReenablesTheOwner) {
  HWND owner = Form();
  // Without a session the loop runs: end it through a posted click.
  static HWND s_owner;
  // The procedure below is a lambda used as a plain function pointer and so can't capture; a
  // static carries the owner to it.
  s_owner = owner;
  INT_PTR r = DialogBoxParamW(
      g_res, MAKEINTRESOURCEW(IDD_FORM), owner,
      [](HWND dlg, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        if (m == WM_INITDIALOG) {
          // Posted, not sent, so the click waits in the queue until the modal loop fetches it,
          // which proves that the loop runs.
          PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
          return TRUE;
        }
        if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
          EXPECT_FALSE(IsWindowEnabled(s_owner));  // while it runs
        }
        // FormProc does the actual EndDialog for the cancel.
        return FormProc(dlg, m, w, l);
      },
      0);
  EXPECT_EQ(IDCANCEL, r);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Escape in a modeless dialog's loop cancels through IsDialogMessageW.
  g_log.clear();
  // The message is built by hand and addressed to the edit, as a message loop would have fetched
  // it; Escape becomes an IDCANCEL command to the form.
  MSG m{GetDlgItem(owner, IDC_NAME), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(owner, &m));
  EXPECT_EQ((std::vector<std::string>{"cancel"}), g_log);
}

TEST_F(DialogTest, EndDialogHidesAModelessTopLevelDialogAndEnablesItsOwner) {
  HWND owner = Form();
  ShowWindow(owner, SW_SHOW);
  HWND modeless = CreateDialogParamW(g_res, MAKEINTRESOURCEW(IDD_FORM), owner, FormProc, 0);
  made_.push_back(modeless);
  ASSERT_NE(nullptr, modeless);
  ShowWindow(modeless, SW_SHOW);
  // Creating a modeless dialog leaves its owner enabled, so the owner is disabled by hand to make
  // the re-enabling visible.
  EnableWindow(owner, FALSE);
  SendMessageW(modeless, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // ends it
  EXPECT_TRUE(IsWindow(modeless)) << "the caller destroys it";
  EXPECT_FALSE(IsWindowVisible(modeless));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(plat::DialogIsModal(modeless));

  // A dialog inside another (a page) is neither hidden nor does it enable the window around it.
  HWND page = CreateDialogParamW(g_res, MAKEINTRESOURCEW(IDD_FORM), owner, FormProc, 0);
  made_.push_back(page);
  ASSERT_NE(nullptr, page);
  // WS_POPUP and WS_CHILD exclude each other, so one replaces the other, and this is done before
  // SetParent, which doesn't change the styles itself.
  SetWindowLongW(page, GWL_STYLE, (GetWindowLongW(page, GWL_STYLE) & ~static_cast<LONG>(WS_POPUP)) | WS_CHILD);
  SetParent(page, owner);
  ShowWindow(page, SW_SHOW);
  // Disabled again because ending the modeless dialog above had enabled it; it must still be
  // disabled after the page ends.
  EnableWindow(owner, FALSE);
  EXPECT_TRUE(EndDialog(page, 3));
  EXPECT_TRUE(IsWindowVisible(page));
  EXPECT_FALSE(IsWindowEnabled(owner));
}

}  // namespace
