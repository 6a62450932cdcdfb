// Driving the window system as a person would, for tests and the demo: find windows and
// controls, click, check, type, press keys, read state back; and scripts that answer the
// modal dialogs and message boxes that will open.
//
//   plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
//   ui.ExpectDialog(147, [](plat::automation::DialogDriver& d) {
//     d.Type(1001, u"abc");
//     d.Ok();
//   });
//   ui.ExpectMessageBox(u"not valid", IDOK);
//
// While a session lives, every modal dialog takes the first expectation of its template id
// (on whatever thread it opens, also inside another modal dialog's script) and runs it on
// its own thread once it is shown. A modal dialog or a message box that nothing expects is
// reported to the failure handler with its template id or text, and is cancelled. Without a
// session, modal dialogs run their loop and message boxes answer with their default button.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plat/testing/render.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace plat::automation {

// Operations on one window. They act through the messages a person's input would cause:
// a click is WM_LBUTTONDOWN/UP, typing is WM_CHAR per character after the focus moves.
void Click(HWND control);
void Type(HWND control, std::u16string_view text);
void PressKey(HWND control, int vk);
// With modifier keys held (MK_CONTROL, MK_SHIFT, MK_ALT): Ctrl+Tab in a property sheet's page
// goes to the next page; with Alt the key is a WM_SYSKEYDOWN (Alt+F4). Each key is first
// offered to the modal loop's filter (the class library's PreTranslateMessage, where
// accelerators are translated), as the loop would.
void PressKey(HWND control, int vk, UINT modifiers);
// Clicks a check box or radio button until it shows `checked`.
void SetChecked(HWND control, bool checked);
void Close(HWND window);         // WM_CLOSE
void DoubleClick(HWND control);  // down, up, double-click, up
// Chooses an item of a combo box or a list box by index, or by its text (a failure when no
// item has it). In a list box this is a click on the item, scrolled into view first;
// `keys` (MK_SHIFT, MK_CONTROL) are held during the click, for extended selection.
void Choose(HWND list, int index);
void Choose(HWND list, std::u16string_view text);
void Choose(HWND list, int index, UINT keys);
void DoubleClickItem(HWND list, int index);
// A person scrolling. On a scroll bar or a trackbar: a click on the arrow or the area that
// `code` names (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN) or, for SB_THUMBPOSITION, the
// thumb dragged to the place of `pos`; on an up-down control a click on the up (SB_LINEUP)
// or down (SB_LINEDOWN) arrow. On any other window its own vertical bar (`horizontal`: the
// horizontal one): the bar's WM_VSCROLL with `code` (and `pos`), then SB_ENDSCROLL.
void Scroll(HWND control, int code, int pos = 0, bool horizontal = false);
// A person turning the mouse wheel over a window: WM_MOUSEWHEEL with `delta` (WHEEL_DELTA per
// step, positive away from the user) and the MK_* keys held.
void Wheel(HWND window, int delta, UINT keys = 0);
// A combo box's or list box's item texts, its selected items (ascending) and an item's data.
std::vector<std::u16string> Items(HWND list);
std::vector<int> Selection(HWND list);
ULONG_PTR ItemData(HWND list, int index);

// --- List views (win/commctrl.h) ---------------------------------------------------------------
// Choose, DoubleClickItem, Items, Selection and ItemData work on list views as well: a click
// on the item (its icon, else the start of its label), scrolled into view first, with `keys`
// (MK_SHIFT, MK_CONTROL) held; the labels; the selected items; the items' values.
void RightClickItem(HWND list, int index);
// A click on the title of a list view's column (or a header control's item).
void ClickColumn(HWND list, int column);
// Clicks the item's check box (LVS_EX_CHECKBOXES) until it shows `checked`.
void CheckItem(HWND list, int index, bool checked);
// Presses the left button on the item, moves past the drag distance and on to `to` (screen
// coordinates), and lets go there; moves and the release go to the window that has the mouse
// captured, else to the window under the point.
void DragItem(HWND list, int index, POINT to);
// The same from a client point of any window (a tree's node, a splitter bar).
void DragAt(HWND window, POINT client, POINT to);
// The left button (with `keys`), the right button or a double click at a client point.
void ClickAt(HWND window, POINT client, UINT keys = 0);
// The pointer coming to rest at a client point (WM_MOUSEMOVE): offered first to the message
// filter of the modal loop, as a person's input is (where the class library's tips see it),
// then given to the window.
void HoverAt(HWND window, POINT client);
void RightClickAt(HWND window, POINT client);
void DoubleClickAt(HWND window, POINT client);
// What a list view shows: a cell's text, every row's texts, the column titles, the item
// with the focus (-1 when none), whether an item's box is ticked.
std::u16string ItemText(HWND list, int index, int column = 0);
std::vector<std::vector<std::u16string>> Rows(HWND list);
std::vector<std::u16string> Columns(HWND list);
int FocusedItem(HWND list);
bool IsChecked(HWND list, int index);

std::u16string ReadText(HWND window);
UINT CheckState(HWND button);  // BST_*
bool IsEnabled(HWND window);
bool IsVisible(HWND window);
RECT ScreenRect(HWND window);
DWORD Style(HWND window);

// The window as a person sees it, painted now (plat::RenderWindow); a failure and an empty
// picture for a window that is gone or hidden. SavePicture writes it as a PNG file.
Image Picture(HWND window);
bool SavePicture(HWND window, const std::filesystem::path& host_path);

// Top-level windows of this process.
HWND FindTopWindow(const char16_t* class_name, const char16_t* title);
// The open dialog made from template `id` (0 when none).
HWND FindDialog(WORD template_id);

// --- Menus ----------------------------------------------------------------------------------

// A menu as a person sees it: each item's command, text, kind and state, pop-ups with theirs.
struct MenuItem {
  UINT id = 0;
  std::u16string text;
  bool separator = false;
  bool popup = false;
  bool enabled = true;
  bool checked = false;
  bool is_default = false;
  std::vector<MenuItem> items;
};
std::vector<MenuItem> ReadMenu(HMENU menu);
// A person choosing command `id` from the window's menu bar (the pop-ups on the way opened,
// WM_INITMENUPOPUP and WM_MENUSELECT as the platform sends them): the WM_COMMAND is posted and
// the window's queue run. A missing or grey command is a failure and nothing is chosen.
void ChooseMenuCommand(HWND window, UINT id);
// The same from the window's system menu: WM_SYSCOMMAND.
void ChooseSystemMenuCommand(HWND window, UINT id);
// A click on the caption's close box (WM_NCLBUTTONDOWN, HTCLOSE).
void ClickCloseBox(HWND window);
// Runs the messages waiting in the calling thread's queue, as the modal loop would once a
// person's action is over (a pop-up menu's posted WM_COMMAND, for one).
void Pump();
// The window with its menu bar and, when `popup` >= 0, that pop-up of the bar open below its
// title; `popup` -1 with `menu`: that pop-up menu shown at the window's client point `at`.
Image MenuPicture(HWND window, int popup);
Image PopupMenuPicture(HWND window, HMENU menu, POINT at);

// An open dialog, with its controls by id. A missing control is reported to the failure
// handler and the operation does nothing.
class DialogDriver {
 public:
  explicit DialogDriver(HWND dialog) : dialog_(dialog) {}
  HWND hwnd() const { return dialog_; }
  HWND Control(int id) const;
  void Click(int id);
  void Type(int id, std::u16string_view text);
  void SetText(int id, std::u16string_view text);  // WM_SETTEXT, as code would
  void SetChecked(int id, bool checked);
  void PressKey(int id, int vk);
  void PressKey(int id, int vk, UINT modifiers);
  void Choose(int id, int index);
  void Choose(int id, std::u16string_view text);
  void Choose(int id, int index, UINT keys);
  void DoubleClick(int id);
  void DoubleClickItem(int id, int index);
  void Scroll(int id, int code, int pos = 0);
  void Ok() { Click(IDOK); }
  void Cancel() { Click(IDCANCEL); }
  std::u16string Text(int id) const;
  UINT CheckState(int id) const;
  bool Enabled(int id) const;
  bool Visible(int id) const;
  std::vector<std::u16string> Items(int id) const;
  std::vector<int> Selection(int id) const;
  ULONG_PTR ItemData(int id, int index) const;
  // List views.
  void RightClickItem(int id, int index);
  void ClickColumn(int id, int column);
  void CheckItem(int id, int index, bool checked);
  std::u16string ItemText(int id, int index, int column = 0) const;
  std::vector<std::vector<std::u16string>> Rows(int id) const;
  Image Picture() const { return automation::Picture(dialog_); }
  // The dialog's menu bar.
  void ChooseMenu(UINT command) { ChooseMenuCommand(dialog_, command); }
  std::vector<MenuItem> Menu() const { return ReadMenu(GetMenu(dialog_)); }

 private:
  HWND dialog_;
};

using DialogScript = std::function<void(DialogDriver&)>;

struct MessageBoxRecord {
  std::u16string text;
  std::u16string caption;
  UINT flags = 0;
  HWND owner = nullptr;
  DWORD thread = 0;
  int answer = 0;
};

class Session {
 public:
  explicit Session(std::function<void(const std::string&)> on_failure);
  // Reports the expectations that were never used.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void ExpectDialog(WORD template_id, DialogScript script);
  // A message box whose text contains `text_part` (empty: any) is answered with `answer`.
  void ExpectMessageBox(std::u16string text_part, int answer);
  // The same, answered by `script` while the box is shown: it gets the box's window (icon,
  // text and buttons, as a person sees them) and returns the button pressed.
  void ExpectMessageBox(std::u16string text_part, std::function<int(HWND box)> script);
  // Every message box shown in this session, in order.
  std::vector<MessageBoxRecord> MessageBoxes() const;
  std::size_t PendingExpectations() const;
  // The next pop-up menu (TrackPopupMenu) is answered by `script`, which gets the menu as it
  // is shown (after WM_INITMENUPOPUP) and returns the command a person clicks (0: the menu is
  // dismissed), or with `command`. A pop-up that nothing expects is a failure, as an
  // unexpected message box, and is dismissed; a command that is missing or grey is a failure.
  void ExpectPopupMenu(std::function<UINT(HMENU menu)> script);
  void ExpectPopupMenu(UINT command);
};

// --- Property sheets and common dialogs --------------------------------------------------------

// A running property sheet (win/prsht.h), by its frame window.
class SheetDriver {
 public:
  explicit SheetDriver(HWND frame) : frame_(frame) {}
  HWND hwnd() const { return frame_; }
  int PageCount() const;
  int CurrentIndex() const;  // -1 when none
  std::u16string PageTitle(int index) const;
  // The current page, as a dialog whose controls the script can use.
  DialogDriver Page() const;
  // A click on a page's tab in the strip (in a wizard, PSM_SETCURSEL): the current page may
  // refuse to be left (PSN_KILLACTIVE). A page that does not exist is a failure.
  void ChoosePage(int index);
  void ChoosePage(std::u16string_view title);
  // The frame's buttons; a missing, hidden or disabled button is a failure.
  void Ok();
  void Cancel();
  void Apply();
  void Help();
  void Back();
  void Next();
  void Finish();
  bool ButtonEnabled(int id) const;  // IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP, ID_WIZBACK...
  bool ButtonVisible(int id) const;
  bool IsOpen() const;  // false once the sheet has ended

 private:
  void Press(int id, const char* name);
  HWND frame_;
};

using SheetScript = std::function<void(SheetDriver&)>;

// The next modal property sheet whose title is `title` (empty: any) runs `script` once it is
// shown, on the sheet's thread. A sheet still open after its script is a failure and is
// cancelled; a modal sheet that no script expects is a failure with its title and is
// cancelled. Needs an active session (a failure otherwise).
void ExpectSheet(std::u16string title, SheetScript script);
// An open property sheet by title (empty: any), or null.
HWND FindSheet(std::u16string_view title);

// The common dialogs (win/commdlg.h, win/shlobj.h) ask the session instead of a person.
enum class CommonDialog { kOpenFile, kSaveFile, kFolder, kColor, kFont };

struct CommonDialogRequest {
  CommonDialog kind = CommonDialog::kOpenFile;
  HWND owner = nullptr;
  std::u16string title;    // the dialog's title or the folder dialog's text
  std::u16string initial;  // the file name or folder proposed
  std::u16string initial_dir;
  std::u16string filter;  // file dialogs: "Text files|*.txt|All|*.*"
  std::u16string default_ext;
  DWORD flags = 0;     // the caller's OFN_* / BIF_* / CC_* / CF_* flags
  COLORREF color = 0;  // colour dialog: the colour proposed
  LOGFONTW font{};     // font dialog: the font proposed
  // File dialogs: the dialog while the script answers (its controls are those of
  // win/commdlg.h, GetOpenFileNameW) and the hook's child dialog in it (null without one).
  HWND dialog = nullptr;
  HWND hook_dialog = nullptr;
};

struct CommonDialogAnswer {
  bool ok = false;       // false: the person cancelled
  std::u16string path;   // file name (full path) or folder
  int filter_index = 0;  // file dialogs: the filter chosen (1-based; 0 keeps the caller's)
  COLORREF color = 0;
  LOGFONTW font{};
  int point_size_tenths = 0;  // font dialog: the size chosen, tenths of a point
  static CommonDialogAnswer File(std::u16string path);
  static CommonDialogAnswer Folder(std::u16string path);
  static CommonDialogAnswer Color(COLORREF color);
  static CommonDialogAnswer Font(const LOGFONTW& font, int point_size_tenths);
  static CommonDialogAnswer Cancelled();
};

using CommonDialogScript = std::function<CommonDialogAnswer(const CommonDialogRequest&)>;

// The next common dialog of `kind` is answered by `script` (or with `answer`). A common
// dialog that no script expects is a failure and is cancelled.
void ExpectCommonDialog(CommonDialog kind, CommonDialogScript script);
void ExpectCommonDialog(CommonDialog kind, CommonDialogAnswer answer);
// The common dialogs asked for in this session, in order.
std::vector<CommonDialogRequest> CommonDialogs();

// HTML help calls (win/htmlhelp.h), recorded in every process whether a session runs or not;
// a session starting clears the record.
struct HelpCall {
  HWND caller = nullptr;
  std::u16string file;  // as given, topic and window suffixes included
  UINT command = 0;
  DWORD_PTR data = 0;  // the context number of HH_HELP_CONTEXT
  DWORD thread = 0;
};
std::vector<HelpCall> HelpCalls();
void ClearHelpCalls();

// Shell "open" requests (ShellExecuteW, win/shellapi.h) and beeps (MessageBeep), recorded in
// every process whether a session runs or not; nothing is run and nothing sounds. A session
// starting clears both records.
struct ShellOpen {
  HWND owner = nullptr;
  std::u16string verb;  // "open" also when the caller gave none
  std::u16string file;  // the address, or the file's full Windows path
  std::u16string parameters;
  std::u16string directory;
  int show = 0;
};
std::vector<ShellOpen> ShellOpens();
void ClearShellOpens();
std::vector<UINT> Beeps();  // the MessageBeep types, in order
void ClearBeeps();

// Input-method calls that change a window's context or a context's state (win/imm.h), those
// that succeeded, recorded in every process whether a session runs or not; a session starting
// clears the record.
enum class ImeCallKind { kAssociate, kSetOpen, kSetConversion };
struct ImeCall {
  ImeCallKind kind = ImeCallKind::kAssociate;
  HWND window = nullptr;   // kAssociate: the window given the context
  HIMC context = nullptr;  // kAssociate: the context given (null: none); else the one changed
  DWORD value = 0;         // kSetOpen: the open flag; kSetConversion: the conversion mode
  DWORD sentence = 0;      // kSetConversion: the sentence mode
};
std::vector<ImeCall> ImeCalls();
void ClearImeCalls();

}  // namespace plat::automation
