// The automation layer: input as a person would give it, reading state back, and the scripts
// that answer modal dialogs and message boxes.
#include "plat/testing/automation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

#include "automation_internal.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "winsys/automation_hooks.h"
#include "win/commctrl.h"
#include "win/prsht.h"
#include "win/sysinfoapi.h"
#include "win/processthreadsapi.h"

namespace plat::automation {
namespace {

// Sends input to windows as a user would and answers the dialogs, message boxes, property sheets
// and common dialogs a program opens. A Session starts with empty queues; expectations are queued
// ahead, and a window that opens takes the first one that matches it, whose script runs after the
// lock is released so that it can open further windows. Windows without a match, and expectations
// left when the session ends, go to ReportFailure. The driver classes find a control or button by
// its id and pass it to the free input and reading functions.
const SheetHooks& Sheets();  // the property sheets' part, below

struct DialogExpectation {
  WORD template_id;
  DialogScript script;
};
struct BoxExpectation {
  // Matched anywhere inside the box's text; an empty string matches any box.
  std::u16string text_part;
  int answer;
  std::function<int(HWND)> script;  // answers instead of `answer` when set
};

// One instance for the whole process, so windows opened on any thread draw from the same queues.
struct SessionState {
  std::mutex mu;
  bool active = false;
  std::function<void(const std::string&)> on_failure;
  std::deque<DialogExpectation> dialogs;
  std::deque<BoxExpectation> boxes;
  std::vector<MessageBoxRecord> records;
};

SessionState& St() {
  // Allocated once and not deleted, so it stays usable while static objects are being destroyed.
  static auto* s = new SessionState;
  return *s;
}

// The button a message box of this kind answers with by default.
int DefaultAnswer(UINT flags) {
  // Rows follow the MB_TYPEMASK value and columns the number of the default button; 0 marks a
  // button that the box does not have.
  static const int kButtons[][3] = {
      {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},    {IDABORT, IDRETRY, IDIGNORE},      {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}};
  const UINT kind = flags & MB_TYPEMASK;
  // MB_YESNOCANCEL | MB_DEFBUTTON2 gives kind 3 and def 0x100 >> 8 = 1, so the answer is IDNO.
  const UINT def = (flags & MB_DEFMASK) >> 8;
  if (kind > 6) return IDOK;
  const int b = def < 3 ? kButtons[kind][def] : 0;
  // A default button the box lacks falls back to the first: MB_OK with MB_DEFBUTTON2 finds 0 in
  // its row and gives IDOK.
  return b ? b : kButtons[kind][0];
}

// Reports the missing control here, so callers need only skip their work when they get null.
HWND Require(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) ReportFailure("dialog " + std::to_string(DialogTemplateId(dlg)) + " has no control " + std::to_string(id));
  return c;
}

char16_t CharOf(int vk) {
  // Letter key codes equal the upper-case ASCII letters, so adding 32 gives lower case: 'A' is 65
  // and becomes 97, 'a'. Shift is not consulted.
  if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>(vk + 32);
  if (vk >= '0' && vk <= '9') return static_cast<char16_t>(vk);
  if (vk == VK_SPACE) return u' ';
  if (vk == VK_BACK) return 8;
  if (vk == VK_RETURN) return u'\r';
  // 0 means the key types nothing, and PressKey then sends no WM_CHAR.
  return 0;
}

// Expectations of the property sheets and common dialogs (at the end of this file): cleared
// when a session starts, the unused ones listed when it ends.
void ClearSheetExpectations();
std::vector<std::string> UnusedSheetExpectations();

}  // namespace

void ReportFailure(const std::string& why) {
  // The callback is copied out and run without the lock, because the mutex is not recursive and
  // the callback may call back into the session. For the same reason, do not call this function
  // while holding the session lock.
  std::function<void(const std::string&)> fn;
  {
    std::lock_guard<std::mutex> l(St().mu);
    fn = St().on_failure;
  }
  if (fn) fn(why);
  else std::fprintf(stderr, "automation: %s\n", why.c_str());
}

bool SessionActive() {
  std::lock_guard<std::mutex> l(St().mu);
  return St().active;
}

// Takes the first queued expectation with this template id, skipping others, so dialogs of
// different templates may open in any order while those of one template are served in the order
// queued.
bool RunDialogScript(HWND dialog, WORD template_id) {
  DialogScript script;
  {
    std::lock_guard<std::mutex> l(St().mu);
    for (auto it = St().dialogs.begin(); it != St().dialogs.end(); ++it) {
      if (it->template_id != template_id) continue;
      script = std::move(it->script);
      // Removed before the script runs, so a second dialog of the same template opened by the
      // script takes the next expectation and not this one again.
      St().dialogs.erase(it);
      break;
    }
  }
  if (!script) {
    ReportFailure("unexpected dialog " + std::to_string(template_id) + " \"" + ToUtf8(WindowText(dialog)) + "\"");
    return false;
  }
  DialogDriver d(dialog);
  script(d);
  return true;
}

// Without an active session the box gets its default answer, and nothing is recorded or reported.
int AnswerMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT flags, HWND box) {
  MessageBoxRecord rec{std::u16string(text), std::u16string(caption), flags, owner, GetCurrentThreadId(), 0};
  bool active, found = false;
  std::function<int(HWND)> script;
  std::size_t record = 0;
  {
    std::lock_guard<std::mutex> l(St().mu);
    active = St().active;
    rec.answer = DefaultAnswer(flags);
    for (auto it = St().boxes.begin(); active && it != St().boxes.end(); ++it) {
      // The first entry whose text occurs in the box wins, so a general expectation queued early
      // can take a box meant for a more specific one behind it.
      if (!it->text_part.empty() && rec.text.find(it->text_part) == std::u16string::npos) continue;
      rec.answer = it->answer;
      script = std::move(it->script);
      St().boxes.erase(it);
      found = true;
      break;
    }
    // The position is kept because the script may show more boxes, which append their own records;
    // the last record need not be this box's when the script returns.
    record = St().records.size();
    // Added before the script runs, so an outer box is listed ahead of the boxes its script brings
    // up.
    if (active) St().records.push_back(rec);
  }
  if (script) {
    // Run unlocked: the script may show further boxes and dialogs.
    rec.answer = script(box);
    std::lock_guard<std::mutex> l(St().mu);
    // The records may have been cleared by a new session while the script ran unlocked, hence the
    // range check.
    if (record < St().records.size()) St().records[record].answer = rec.answer;
  }
  if (active && !found) {
    ReportFailure("unexpected message box \"" + ToUtf8(rec.text) + "\" (caption \"" + ToUtf8(rec.caption) + "\")");
    // Cancel when the box has a way out, else its only button.
    const UINT kind = flags & MB_TYPEMASK;
    // OK boxes give IDOK, Yes/No boxes IDNO and Abort/Retry/Ignore boxes IDABORT; other kinds give
    // IDCANCEL.
    return (kind == MB_OK) ? IDOK : (kind == MB_YESNO) ? IDNO : (kind == MB_ABORTRETRYIGNORE) ? IDABORT : IDCANCEL;
  }
  return rec.answer;
}

// Resets the shared state, so only one session can be in use at a time: a second one would discard
// the first one's expectations.
Session::Session(std::function<void(const std::string&)> on_failure) {
  std::lock_guard<std::mutex> l(St().mu);
  St().active = true;
  St().on_failure = std::move(on_failure);
  St().dialogs.clear();
  St().boxes.clear();
  St().records.clear();
  // Runs with the session lock held and takes the sheet lock inside it. Code that holds the sheet
  // lock must therefore not call SessionActive or ReportFailure, or two threads could each wait
  // for the other.
  ClearSheetExpectations();
  internal::ClearMenuExpectations();
}

// Gathers the leftovers of every queue first, then reports them, then closes the session.
Session::~Session() {
  std::vector<std::string> left = UnusedSheetExpectations();
  for (auto& why : internal::UnusedMenuExpectations()) left.push_back(why);
  {
    std::lock_guard<std::mutex> l(St().mu);
    for (auto& d : St().dialogs)
      left.push_back("dialog " + std::to_string(d.template_id) + " was expected but never opened");
    for (auto& b : St().boxes)
      left.push_back("a message box with \"" + ToUtf8(b.text_part) + "\" was expected but never shown");
  }
  // Reported with the lock released, since ReportFailure takes it, and before on_failure is
  // cleared below, since otherwise the messages would go to stderr.
  for (auto& why : left) ReportFailure(why);
  std::lock_guard<std::mutex> l(St().mu);
  St().active = false;
  St().on_failure = nullptr;
  St().dialogs.clear();
  St().boxes.clear();
}

void Session::ExpectDialog(WORD template_id, DialogScript script) {
  std::lock_guard<std::mutex> l(St().mu);
  St().dialogs.push_back({template_id, std::move(script)});
}

void Session::ExpectMessageBox(std::u16string text_part, int answer) {
  std::lock_guard<std::mutex> l(St().mu);
  // The null script makes AnswerMessageBox use the fixed answer.
  St().boxes.push_back({std::move(text_part), answer, nullptr});
}

void Session::ExpectMessageBox(std::u16string text_part, std::function<int(HWND box)> script) {
  std::lock_guard<std::mutex> l(St().mu);
  // The 0 is only a placeholder: the script's result replaces it in both the return value and the
  // record.
  St().boxes.push_back({std::move(text_part), 0, std::move(script)});
}

std::vector<MessageBoxRecord> Session::MessageBoxes() const {
  std::lock_guard<std::mutex> l(St().mu);
  return St().records;
}

// Counts dialogs and message boxes only; property sheets, common dialogs and menus still expected
// are not included.
std::size_t Session::PendingExpectations() const {
  std::lock_guard<std::mutex> l(St().mu);
  return St().dialogs.size() + St().boxes.size();
}

// --- Input -----------------------------------------------------------------------------------

void Click(HWND control) {
  // A disabled control ignores the click without a failure report, as it would ignore a person's.
  if (!IsWindow(control) || !IsWindowEnabled(control)) return;
  internal::SendMouse(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  internal::SendMouse(control, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
}

// Sends characters only, with no key-down or key-up, so code that reacts to WM_KEYDOWN needs
// PressKey instead. Each UTF-16 unit is its own message, so a character outside the basic plane
// arrives as two.
void Type(HWND control, std::u16string_view text) {
  if (!IsWindow(control)) return;
  // Focus is set only when it is elsewhere, which avoids needless focus notifications between
  // successive calls.
  if (GetFocus() != control) SetFocus(control);
  for (char16_t ch : text) SendMessageW(control, WM_CHAR, ch, 1);
}

void HoverAt(HWND window, POINT client) {
  if (!IsWindow(window)) {
    ReportFailure("no window to rest the pointer on");
    return;
  }
  POINT screen = client;
  // A MSG carries the pointer in screen coordinates, while its lParam holds the client position.
  ClientToScreen(window, &screen);
  MSG move{window, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y), GetTickCount(), screen};
  // A modal loop's filter sees the move before the window does; if it consumes the message, the
  // window gets nothing.
  if (FilterModalMessage(&move)) return;
  internal::SendMouse(window, WM_MOUSEMOVE, 0, move.lParam);
}

void PressKey(HWND control, int vk) { PressKey(control, vk, 0); }

// Modifiers are MK_ flags. Key states are set before any message goes out, so handlers that call
// GetKeyState see the keys held, and they are released in reverse order on every path past the
// focus change.
void PressKey(HWND control, int vk, UINT modifiers) {
  if (!IsWindow(control)) return;
  if (GetFocus() != control) SetFocus(control);
  const bool ctrl = (modifiers & MK_CONTROL) != 0, shift = (modifiers & MK_SHIFT) != 0;
  const bool alt = (modifiers & MK_ALT) != 0;
  if (ctrl) SetKeyState(VK_CONTROL, true);
  if (shift) SetKeyState(VK_SHIFT, true);
  if (alt) SetKeyState(VK_MENU, true);
  SetKeyState(vk, true);
  // The modal loop's filter first, then a property sheet's keys, as its message loop takes
  // them before the dialog's.
  HWND dlg = DialogOf(control);
  // Bit 29 of lParam says that Alt is down, and the low 1 is the repeat count.
  MSG down{control, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), alt ? (1 | (1 << 29)) : 1, 0, {}};
  // The branch is empty because the filter has consumed the key; control still falls through to
  // the key releases below.
  if (dlg && DialogIsModal(dlg) && FilterModalMessage(&down)) {
  } else if (alt) {
    // With Alt held, neither the sheet's nor the dialog's key handling is tried, and no character
    // message follows.
    SendMessageW(control, WM_SYSKEYDOWN, static_cast<WPARAM>(vk), 1 | (1 << 29));
    SendMessageW(control, WM_SYSKEYUP, static_cast<WPARAM>(vk), 1 | (1 << 29));
  } else if (const bool sheet = dlg && Sheets().is_sheet_frame(dlg) && Sheets().handle_sheet_key(dlg, vk);
             !sheet && (!dlg || !DialogKey(dlg, control, vk))) {
    // Reached only when neither the sheet nor the dialog took the key, for example as navigation.
    SendMessageW(control, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
    // Ctrl suppresses the character, so Ctrl+A sends the key messages for A but does not type an
    // "a".
    if (char16_t ch = ctrl ? 0 : CharOf(vk)) SendMessageW(control, WM_CHAR, ch, 1);
    SendMessageW(control, WM_KEYUP, static_cast<WPARAM>(vk), 1);
  }
  SetKeyState(vk, false);
  if (alt) SetKeyState(VK_MENU, false);
  if (shift) SetKeyState(VK_SHIFT, false);
  if (ctrl) SetKeyState(VK_CONTROL, false);
}

void SetChecked(HWND control, bool checked) {
  // Clicks until the state fits. An automatic three-state box goes unchecked, checked,
  // indeterminate, so from indeterminate it takes two clicks to reach checked; indeterminate
  // already counts as not checked. The limit of three ends the loop for a control that clicks do
  // not change.
  for (int i = 0; i < 3 && ((SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) != checked); ++i) Click(control);
}

void Close(HWND window) { SendMessageW(window, WM_CLOSE, 0, 0); }

void DoubleClick(HWND control) {
  if (!IsWindow(control) || !IsWindowEnabled(control)) return;
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  // The second press arrives as WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN, the order
  // Windows uses for windows that accept double clicks.
  SendMessageW(control, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(1, 1));
  SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
}

namespace {

bool IsListBox(HWND h) { return WindowClassName(h) == u"ListBox"; }

// The client point at the middle of list box item `index`, scrolled into view first as a
// person would drag the bar; false for an item that does not exist.
bool ItemPoint(HWND list, int index, LPARAM* at) {
  RECT r{}, c{};
  // The index is also compared with the item count, so an answer from LB_GETITEMRECT alone does
  // not prove that the item exists.
  if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) == LB_ERR ||
      index >= SendMessageW(list, LB_GETCOUNT, 0, 0)) {
    ReportFailure("no item " + std::to_string(index) + " in list box " + std::to_string(GetDlgCtrlID(list)));
    return false;
  }
  GetClientRect(list, &c);
  if (GetWindowLongW(list, GWL_STYLE) & LBS_MULTICOLUMN) {
    // Columns scroll sideways: the thumb goes to the item's column.
    if (r.left < 0 || r.right > c.right) {
      // Adds the item's distance in columns to the first visible column. With columns 100 wide and
      // column 2 at the left edge, an item at left = 300 gives 2 + 3 = 5, and one at -100 gives 2
      // - 1 = 1. The max keeps an empty rectangle from dividing by zero.
      const int col = GetScrollPos(list, SB_HORZ) + static_cast<int>(r.left / std::max<LONG>(r.right - r.left, 1));
      SendMessageW(list, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, col), 0);
      SendMessageW(list, WM_HSCROLL, SB_ENDSCROLL, 0);
      SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    }
  } else if (r.top < 0 || r.bottom > c.bottom) {
    // The vertical bar counts in items, so the index itself serves as the thumb position.
    SendMessageW(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, index), 0);
    SendMessageW(list, WM_VSCROLL, SB_ENDSCROLL, 0);
    // Scrolling has moved the item, so its rectangle is read again; the old one would give a point
    // outside the visible area.
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  }
  *at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return true;
}

// Covers Shift and Ctrl only. Each call with down = true needs a matching one with false, or later
// input would still see the keys held.
void HoldKeys(UINT keys, bool down) {
  if (keys & MK_SHIFT) SetKeyState(VK_SHIFT, down);
  if (keys & MK_CONTROL) SetKeyState(VK_CONTROL, down);
}

}  // namespace

// List views and list boxes get a click; any other class is treated as a combo box, for which the
// keys are ignored.
void Choose(HWND list, int index, UINT keys) {
  if (!IsWindow(list) || !IsWindowEnabled(list)) return;
  if (internal::IsListView(list)) {
    internal::ClickListItem(list, index, keys & (MK_SHIFT | MK_CONTROL), false);
    return;
  }
  if (!IsListBox(list)) {
    ComboUserSelect(list, index);
    return;
  }
  LPARAM at;
  if (!ItemPoint(list, index, &at)) return;
  keys &= MK_SHIFT | MK_CONTROL;
  // The modifiers are given both as key state and in wParam, so the list sees them whichever of
  // the two it reads.
  HoldKeys(keys, true);
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
  SendMessageW(list, WM_LBUTTONUP, keys, at);
  HoldKeys(keys, false);
}

void Choose(HWND list, int index) { Choose(list, index, 0); }

void Choose(HWND list, std::u16string_view text) {
  if (internal::IsListView(list)) {
    const int i = internal::FindListItem(list, text);
    if (i < 0) ReportFailure("no item \"" + ToUtf8(text) + "\" in list view " + std::to_string(GetDlgCtrlID(list)));
    else Choose(list, i, 0);
    return;
  }
  // A view need not end in a null, which the search message requires, so the text is copied.
  const std::u16string t(text);
  const bool lb = IsListBox(list);
  // Starting at -1 searches the whole list from the top, so the first of several equal items is
  // chosen.
  const auto i = static_cast<int>(SendMessageW(list, lb ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT,
                                               static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str())));
  if (i < 0) {
    ReportFailure("no item \"" + ToUtf8(t) + "\" in " + (lb ? "list box " : "combo box ") +
                  std::to_string(GetDlgCtrlID(list)));
    return;
  }
  Choose(list, i, 0);
}

void DoubleClickItem(HWND list, int index) {
  if (!IsWindow(list) || !IsWindowEnabled(list)) return;
  if (internal::IsListView(list)) {
    internal::ClickListItem(list, index, 0, true);
    return;
  }
  LPARAM at;
  // A combo box is left alone here, without a failure report.
  if (!IsListBox(list) || !ItemPoint(list, index, &at)) return;
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
}

// Works in three ways: windows with their own bars get the scroll messages directly, a trackbar's
// line and end steps become key presses, and other requests to the scroll controls become mouse
// input on the part concerned.
void Scroll(HWND control, int code, int pos, bool horizontal) {
  if (!IsWindow(control) || !IsWindowEnabled(control)) return;
  const std::u16string cls = WindowClassName(control);
  if (cls != u"ScrollBar" && cls != u"msctls_trackbar32" && cls != u"msctls_updown32") {
    const UINT m = horizontal ? WM_HSCROLL : WM_VSCROLL;
    // The position travels in the high word only for the two thumb codes. An lParam of 0 says that
    // the bar belongs to the window itself.
    SendMessageW(control, m, MAKEWPARAM(code, code == SB_THUMBPOSITION || code == SB_THUMBTRACK ? pos : 0), 0);
    // Ends the gesture as releasing the mouse button would; some handlers act only on this code.
    SendMessageW(control, m, SB_ENDSCROLL, 0);
    return;
  }
  if (cls == u"msctls_trackbar32" && code != SB_PAGEUP && code != SB_PAGEDOWN && code != SB_THUMBPOSITION) {
    // A trackbar has no arrows: a person steps it by lines and to its ends with keys.
    const int vk = code == SB_LINEUP     ? VK_UP
                   : code == SB_LINEDOWN ? VK_DOWN
                   : code == SB_TOP      ? VK_HOME
                   : code == SB_BOTTOM   ? VK_END
                                         : 0;
    // SB_THUMBTRACK, for one, has no key and ends in the failure report.
    if (vk) PressKey(control, vk);
    else ReportFailure("a trackbar has no part for scroll code " + std::to_string(code));
    return;
  }
  // The control answers this message with a point packed like a mouse lParam, or -1 when it has no
  // such part, so the layout of its parts need not be known here.
  const UINT part = ScrollPartMessage();
  if (code == SB_THUMBPOSITION) {
    // SB_THUMBTRACK asks where the drag starts and SB_THUMBPOSITION where it must end for pos.
    // Both are asked before the press, while the thumb is still at rest.
    const LRESULT from = SendMessageW(control, part, SB_THUMBTRACK, 0);
    const LRESULT to = SendMessageW(control, part, SB_THUMBPOSITION, pos);
    if (from == -1 || to == -1) {
      ReportFailure("control " + std::to_string(GetDlgCtrlID(control)) + " has no thumb to drag");
      return;
    }
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(from));
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, static_cast<LPARAM>(to));
    SendMessageW(control, WM_LBUTTONUP, 0, static_cast<LPARAM>(to));
    return;
  }
  const LRESULT at = SendMessageW(control, part, static_cast<WPARAM>(code), 0);
  if (at == -1) {
    ReportFailure("control " + std::to_string(GetDlgCtrlID(control)) + " has no part for scroll code " +
                  std::to_string(code));
    return;
  }
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(at));
  SendMessageW(control, WM_LBUTTONUP, 0, static_cast<LPARAM>(at));
}

void Wheel(HWND window, int delta, UINT keys) {
  if (!IsWindow(window) || !IsWindowEnabled(window)) return;
  RECT r{};
  GetWindowRect(window, &r);
  // Other MK_ bits are dropped, so the message cannot claim a mouse button is held.
  keys &= MK_SHIFT | MK_CONTROL;
  HoldKeys(keys, true);
  // WM_MOUSEWHEEL takes screen coordinates, unlike the button messages, so the middle of the
  // window rectangle is used unconverted. The casts keep the sign of delta in 16 bits: -120
  // becomes 0xFF88.
  SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))),
               MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  HoldKeys(keys, false);
}

std::vector<std::u16string> Items(HWND list) {
  if (internal::IsListView(list)) return internal::ListLabels(list);
  const bool lb = IsListBox(list);
  std::vector<std::u16string> out;
  const auto n = static_cast<int>(SendMessageW(list, lb ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    const auto len = SendMessageW(list, lb ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // Stops at the first item that cannot be read and returns those gathered so far.
    if (len < 0) break;
    // The extra units hold the terminating null, and also the item data value that an owner-drawn
    // box without strings writes instead of text.
    std::u16string t(static_cast<std::size_t>(len) + sizeof(ULONG_PTR), u'\0');
    const auto got =
        SendMessageW(list, lb ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    // Cuts the buffer to the length copied; an error code, being negative, yields an empty string.
    t.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
    out.push_back(std::move(t));
  }
  return out;
}

// Returns item indexes, with an empty vector for no selection, whatever the kind of list.
std::vector<int> Selection(HWND list) {
  if (internal::IsListView(list)) return internal::ListSelection(list);
  if (!IsListBox(list)) {
    const auto i = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
    return i >= 0 ? std::vector<int>{i} : std::vector<int>{};
  }
  const auto count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
  // A single-selection list box answers LB_GETSELCOUNT with LB_ERR, so its one selected item is
  // asked for instead.
  if (count == LB_ERR) {
    const auto i = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    return i >= 0 ? std::vector<int>{i} : std::vector<int>{};
  }
  std::vector<int> out(static_cast<std::size_t>(count));
  // wParam is the buffer's capacity in items, which the vector was sized to match.
  if (count > 0) SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(out.data()));
  return out;
}

ULONG_PTR ItemData(HWND list, int index) {
  if (internal::IsListView(list)) return internal::ListItemData(list, index);
  // For a list box or combo box an invalid index comes back as the error value -1, which looks the
  // same as item data with all bits set.
  return static_cast<ULONG_PTR>(
      SendMessageW(list, IsListBox(list) ? LB_GETITEMDATA : CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

std::u16string ReadText(HWND window) {
  const int n = GetWindowTextLengthW(window);
  // One unit more than the length, for the terminating null that GetWindowTextW writes.
  std::u16string t(static_cast<std::size_t>(n) + 1, u'\0');
  const int got = GetWindowTextW(window, t.data(), n + 1);
  // The text copied can be shorter than the length announced, so the result follows the copied
  // count.
  t.resize(static_cast<std::size_t>(got));
  return t;
}

UINT CheckState(HWND button) { return static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)); }
bool IsEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }
bool IsVisible(HWND window) { return IsWindowVisible(window) != FALSE; }
RECT ScreenRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}
DWORD Style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

Image Picture(HWND window) {
  Image img;
  if (!RenderWindow(window, &img))
    ReportFailure("window " + std::to_string(GetDlgCtrlID(window)) + " cannot be rendered");
  return img;
}

bool SavePicture(HWND window, const std::filesystem::path& host_path) {
  // A failure is both reported to the session and returned as false, so the caller need not report
  // it again.
  const DWORD rc = RenderWindowToPng(window, host_path);
  if (rc != ERROR_SUCCESS)
    ReportFailure("window picture not written to " + host_path.string() + ": error " + std::to_string(rc));
  return rc == ERROR_SUCCESS;
}

HWND FindTopWindow(const char16_t* class_name, const char16_t* title) { return FindWindowW(class_name, title); }

HWND FindDialog(WORD template_id) {
  // Top-level windows are all tried before any children, so a dialog of its own is preferred to
  // one embedded in another window, such as a sheet's page.
  for (HWND t : TopLevelWindows())
    if (DialogTemplateId(t) == template_id) return t;
  HWND found = nullptr;
  // The enumeration callback cannot capture variables, so the id sought and the place for the
  // result travel through its LPARAM.
  std::pair<WORD, HWND*> want(template_id, &found);
  for (HWND t : TopLevelWindows()) {
    EnumChildWindows(
        t,
        [](HWND c, LPARAM lp) -> BOOL {
          auto* p = reinterpret_cast<std::pair<WORD, HWND*>*>(lp);
          if (DialogTemplateId(c) == p->first) {
            *p->second = c;
            // Stops the enumeration of this window's descendants; the check after the call stops
            // the outer loop.
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&want));
    if (found) break;
  }
  return found;
}

// --- DialogDriver ------------------------------------------------------------------------------

HWND DialogDriver::Control(int id) const { return Require(dialog_, id); }
// Here and in the members below, the automation:: prefix is needed because a member's name hides
// the free function of the same name.
void DialogDriver::Click(int id) {
  if (HWND c = Control(id)) automation::Click(c);
}
void DialogDriver::Type(int id, std::u16string_view text) {
  if (HWND c = Control(id)) automation::Type(c, text);
}
void DialogDriver::SetText(int id, std::u16string_view text) {
  // Replaces the text in one step, without the focus change and character messages that Type
  // produces.
  if (HWND c = Control(id)) {
    const std::u16string t(text);
    SetWindowTextW(c, t.c_str());
  }
}
void DialogDriver::SetChecked(int id, bool checked) {
  if (HWND c = Control(id)) automation::SetChecked(c, checked);
}
void DialogDriver::PressKey(int id, int vk) {
  if (HWND c = Control(id)) automation::PressKey(c, vk);
}
void DialogDriver::PressKey(int id, int vk, UINT modifiers) {
  if (HWND c = Control(id)) automation::PressKey(c, vk, modifiers);
}
void DialogDriver::Choose(int id, int index) {
  if (HWND c = Control(id)) automation::Choose(c, index);
}
void DialogDriver::Choose(int id, std::u16string_view text) {
  if (HWND c = Control(id)) automation::Choose(c, text);
}
void DialogDriver::Choose(int id, int index, UINT keys) {
  if (HWND c = Control(id)) automation::Choose(c, index, keys);
}
void DialogDriver::DoubleClickItem(int id, int index) {
  if (HWND c = Control(id)) automation::DoubleClickItem(c, index);
}
ULONG_PTR DialogDriver::ItemData(int id, int index) const {
  HWND c = Control(id);
  // The readers give a neutral value for a missing control, here 0; Control has already reported
  // the failure.
  return c ? automation::ItemData(c, index) : 0;
}
void DialogDriver::DoubleClick(int id) {
  if (HWND c = Control(id)) automation::DoubleClick(c);
}
void DialogDriver::Scroll(int id, int code, int pos) {
  if (HWND c = Control(id)) automation::Scroll(c, code, pos);
}
std::vector<std::u16string> DialogDriver::Items(int id) const {
  HWND c = Control(id);
  return c ? automation::Items(c) : std::vector<std::u16string>{};
}
std::vector<int> DialogDriver::Selection(int id) const {
  HWND c = Control(id);
  return c ? automation::Selection(c) : std::vector<int>{};
}
std::u16string DialogDriver::Text(int id) const {
  HWND c = Control(id);
  return c ? ReadText(c) : std::u16string();
}
UINT DialogDriver::CheckState(int id) const {
  HWND c = Control(id);
  return c ? automation::CheckState(c) : 0;
}
bool DialogDriver::Enabled(int id) const {
  HWND c = Control(id);
  return c && IsEnabled(c);
}
bool DialogDriver::Visible(int id) const {
  HWND c = Control(id);
  return c && IsVisible(c);
}

// --- Property sheets and common dialogs --------------------------------------------------------

namespace {

// Matched against the whole frame title, unlike the partial match for message boxes; an empty
// title accepts any sheet.
struct SheetExpectation {
  std::u16string title;
  SheetScript script;
};
struct CommonExpectation {
  CommonDialog kind;
  CommonDialogScript script;
};
// Has its own lock, separate from the session's. Requests holds the common dialogs asked for
// during the session, whether or not one was expected.
struct SheetState {
  std::mutex mu;
  std::deque<SheetExpectation> sheets;
  std::deque<CommonExpectation> commons;
  std::vector<CommonDialogRequest> requests;
};
SheetState& Sh() {
  static auto* s = new SheetState;
  return *s;
}

// No sheet frame anywhere: what the property sheets answer for a window that is none.
const SheetHooks kNoSheets = {
    [](HWND) { return false; },
    [](HWND) { return 0; },
    [](HWND) { return -1; },
    [](HWND, int) { return std::u16string(); },
    [](HWND, int) -> HWND { return nullptr; },
    [](HWND) { return true; },
    [](HWND, int) { return false; },
};
// Only the pointer is stored, so the hooks must outlive their use here. While it is null,
// kNoSheets answers, and every sheet then counts as ended.
std::atomic<const SheetHooks*> g_sheet_hooks{nullptr};

const SheetHooks& Sheets() {
  const SheetHooks* h = g_sheet_hooks.load();
  return h ? *h : kNoSheets;
}

// Help calls are recorded whether or not a session is active; starting a session clears them.
struct HelpRecord {
  std::mutex mu;
  std::vector<HelpCall> calls;
};
HelpRecord& Help() {
  static auto* r = new HelpRecord;
  return *r;
}

const char* KindName(CommonDialog k) {
  switch (k) {
    case CommonDialog::kOpenFile: return "file open";
    case CommonDialog::kSaveFile: return "file save";
    case CommonDialog::kFolder: return "folder";
    case CommonDialog::kColor: return "colour";
    case CommonDialog::kFont: return "font";
  }
  // Covers a value outside the enumeration.
  return "common";
}

void ClearSheetExpectations() {
  // These run before the sheet lock is taken, so the help lock is not nested inside it.
  ClearHelpCalls();
  ClearShellOpens();
  ClearBeeps();
  ClearImeCalls();
  std::lock_guard<std::mutex> l(Sh().mu);
  Sh().sheets.clear();
  Sh().commons.clear();
  Sh().requests.clear();
}

// Empties both queues as it lists them, so a leftover expectation is reported once. The requests
// stay readable.
std::vector<std::string> UnusedSheetExpectations() {
  std::lock_guard<std::mutex> l(Sh().mu);
  std::vector<std::string> left;
  for (auto& e : Sh().sheets)
    left.push_back("property sheet \"" + ToUtf8(e.title) + "\" was expected but never opened");
  for (auto& e : Sh().commons) left.push_back(std::string(KindName(e.kind)) + " dialog was expected but never opened");
  Sh().sheets.clear();
  Sh().commons.clear();
  return left;
}

}  // namespace

int SheetDriver::PageCount() const { return Sheets().page_count(frame_); }
int SheetDriver::CurrentIndex() const { return Sheets().current_page(frame_); }
std::u16string SheetDriver::PageTitle(int index) const { return Sheets().page_title(frame_, index); }
// Bound to the page shown at the time of the call; after changing pages, call this again to reach
// the new one.
DialogDriver SheetDriver::Page() const { return DialogDriver(Sheets().page_window(frame_, CurrentIndex())); }

// Requests the change as a user would, so the sheet may refuse to leave the current page;
// CurrentIndex tells what happened.
void SheetDriver::ChoosePage(int index) {
  if (index < 0 || index >= PageCount()) {
    ReportFailure("property sheet has no page " + std::to_string(index));
    return;
  }
  // A click in the middle of the page's tab; a wizard has no strip and goes there directly.
  HWND strip = reinterpret_cast<HWND>(SendMessageW(frame_, PSM_GETTABCONTROL, 0, 0));
  RECT r{};
  if (!strip || !SendMessageW(strip, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) {
    SendMessageW(frame_, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    return;
  }
  // The rectangle is in the tab strip's client coordinates, so the click below goes to the strip
  // and not to the frame.
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(strip, WM_LBUTTONUP, 0, at);
}

void SheetDriver::ChoosePage(std::u16string_view title) {
  for (int i = 0; i < PageCount(); ++i) {
    // Needs the exact title, and the first of several equal ones wins.
    if (PageTitle(i) == title) {
      ChoosePage(i);
      return;
    }
  }
  ReportFailure("property sheet has no page \"" + ToUtf8(title) + "\"");
}

void SheetDriver::Press(int id, const char* name) {
  HWND b = GetDlgItem(frame_, id);
  // Checked here because automation::Click ignores a disabled button silently, and a script should
  // learn that its press had no effect.
  if (!b || !IsWindowVisible(b) || !IsWindowEnabled(b)) {
    ReportFailure(std::string("property sheet button ") + name + (b ? " is not enabled" : " does not exist"));
    return;
  }
  automation::Click(b);
}

void SheetDriver::Ok() { Press(IDOK, "OK"); }
void SheetDriver::Cancel() { Press(IDCANCEL, "Cancel"); }
void SheetDriver::Apply() { Press(ID_APPLY_NOW, "Apply"); }
void SheetDriver::Help() { Press(IDHELP, "Help"); }
void SheetDriver::Back() { Press(ID_WIZBACK, "Back"); }
void SheetDriver::Next() { Press(ID_WIZNEXT, "Next"); }
void SheetDriver::Finish() { Press(ID_WIZFINISH, "Finish"); }

bool SheetDriver::ButtonEnabled(int id) const {
  HWND b = GetDlgItem(frame_, id);
  return b && IsWindowEnabled(b);
}
bool SheetDriver::ButtonVisible(int id) const {
  HWND b = GetDlgItem(frame_, id);
  return b && IsWindowVisible(b);
}
// The frame window can still exist after the sheet has ended, so both conditions are needed.
bool SheetDriver::IsOpen() const { return IsWindow(frame_) && !Sheets().sheet_ended(frame_); }

void ExpectSheet(std::u16string title, SheetScript script) {
  // Refused without a session, whose end is what reports unused expectations. The check takes and
  // releases the session lock before the sheet lock is taken.
  if (!SessionActive()) {
    ReportFailure("a property sheet is expected without an automation session");
    return;
  }
  std::lock_guard<std::mutex> l(Sh().mu);
  Sh().sheets.push_back({std::move(title), std::move(script)});
}

HWND FindSheet(std::u16string_view title) {
  for (HWND t : TopLevelWindows())
    if (Sheets().is_sheet_frame(t) && (title.empty() || WindowText(t) == title)) return t;
  return nullptr;
}

bool RunSheetScript(HWND frame) {
  // Read before locking, so no window call is made while the sheet lock is held.
  const std::u16string title = WindowText(frame);
  SheetScript script;
  {
    std::lock_guard<std::mutex> l(Sh().mu);
    for (auto it = Sh().sheets.begin(); it != Sh().sheets.end(); ++it) {
      if (!it->title.empty() && it->title != title) continue;
      script = std::move(it->script);
      // As with dialogs, the entry is gone before its script runs, so a nested sheet with the same
      // title takes the next one.
      Sh().sheets.erase(it);
      break;
    }
  }
  if (!script) {
    ReportFailure("unexpected property sheet \"" + ToUtf8(title) + "\"");
    return false;
  }
  SheetDriver d(frame);
  script(d);
  return true;
}

CommonDialogAnswer CommonDialogAnswer::File(std::u16string path) {
  CommonDialogAnswer a;
  a.ok = true;
  a.path = std::move(path);
  return a;
}
// A folder answer has the same form as a file answer: the path and ok.
CommonDialogAnswer CommonDialogAnswer::Folder(std::u16string path) { return File(std::move(path)); }
CommonDialogAnswer CommonDialogAnswer::Color(COLORREF color) {
  CommonDialogAnswer a;
  a.ok = true;
  a.color = color;
  return a;
}
CommonDialogAnswer CommonDialogAnswer::Font(const LOGFONTW& font, int point_size_tenths) {
  CommonDialogAnswer a;
  a.ok = true;
  a.font = font;
  a.point_size_tenths = point_size_tenths;
  return a;
}
// Unlike the other makers, this leaves every member at its default.
CommonDialogAnswer CommonDialogAnswer::Cancelled() { return {}; }

void ExpectCommonDialog(CommonDialog kind, CommonDialogScript script) {
  if (!SessionActive()) {
    ReportFailure(std::string("a ") + KindName(kind) + " dialog is expected without an automation session");
    return;
  }
  std::lock_guard<std::mutex> l(Sh().mu);
  Sh().commons.push_back({kind, std::move(script)});
}

void ExpectCommonDialog(CommonDialog kind, CommonDialogAnswer answer) {
  // The answer is captured by value, so it lives in the queue independently of the caller.
  ExpectCommonDialog(kind, [answer](const CommonDialogRequest&) { return answer; });
}

void SetSheetHooks(const SheetHooks* hooks) { g_sheet_hooks.store(hooks); }

void RecordHelpCall(HelpCall call) {
  std::lock_guard<std::mutex> l(Help().mu);
  Help().calls.push_back(std::move(call));
}

std::vector<HelpCall> HelpCalls() {
  std::lock_guard<std::mutex> l(Help().mu);
  // Returned as a copy, so the caller can walk it while further calls are recorded.
  return Help().calls;
}

void ClearHelpCalls() {
  std::lock_guard<std::mutex> l(Help().mu);
  Help().calls.clear();
}

std::vector<CommonDialogRequest> CommonDialogs() {
  std::lock_guard<std::mutex> l(Sh().mu);
  return Sh().requests;
}

CommonDialogAnswer AnswerCommonDialog(const CommonDialogRequest& request) {
  // Asked before the sheet lock is taken, to keep the lock order set by the Session constructor.
  if (!SessionActive()) return CommonDialogAnswer::Cancelled();
  CommonDialogScript script;
  {
    std::lock_guard<std::mutex> l(Sh().mu);
    // Recorded before matching, so CommonDialogs also lists requests that nobody expected.
    Sh().requests.push_back(request);
    for (auto it = Sh().commons.begin(); it != Sh().commons.end(); ++it) {
      if (it->kind != request.kind) continue;
      script = std::move(it->script);
      Sh().commons.erase(it);
      break;
    }
  }
  if (!script) {
    ReportFailure(std::string("unexpected ") + KindName(request.kind) + " dialog \"" + ToUtf8(request.title) + "\"");
    return CommonDialogAnswer::Cancelled();
  }
  // Runs unlocked, so the script may queue further expectations or open other dialogs.
  return script(request);
}

}  // namespace plat::automation

namespace plat {

UINT ScrollPartMessage() {
  // Registering the same string gives the same number throughout the desktop session, in a range
  // apart from WM_USER and WM_APP messages, so it cannot clash with a control's own. The static
  // keeps it after the first call.
  static const UINT m = RegisterWindowMessageW(u"plat.ScrollPartPoint");
  return m;
}

UINT ComboUserSelectMessage() {
  static const UINT m = RegisterWindowMessageW(u"plat.ComboUserSelect");
  return m;
}

void ComboUserSelect(HWND combo, int index) {
  // The result is not passed on, so a caller that needs to know whether the selection changed must
  // read it back.
  SendMessageW(combo, ComboUserSelectMessage(), static_cast<WPARAM>(index), 0);
}

}  // namespace plat
