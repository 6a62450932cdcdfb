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

#include "plat/render.h"
#include "win/winuser.h"

namespace plat::automation {

// Operations on one window. They act through the messages a person's input would cause:
// a click is WM_LBUTTONDOWN/UP, typing is WM_CHAR per character after the focus moves.
void Click(HWND control);
void Type(HWND control, std::u16string_view text);
void PressKey(HWND control, int vk);
// Clicks a check box or radio button until it shows `checked`.
void SetChecked(HWND control, bool checked);
void Close(HWND window);  // WM_CLOSE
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
// A combo box's or list box's item texts, its selected items (ascending) and an item's data.
std::vector<std::u16string> Items(HWND list);
std::vector<int> Selection(HWND list);
ULONG_PTR ItemData(HWND list, int index);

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
  Image Picture() const { return automation::Picture(dialog_); }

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
  // Every message box shown in this session, in order.
  std::vector<MessageBoxRecord> MessageBoxes() const;
  std::size_t PendingExpectations() const;
};

// Reports a failure to the session's handler (or to standard error without a session).
void ReportFailure(const std::string& why);

// Used by the dialog manager and the message box: true when a session is active.
bool SessionActive();
// Runs the script expected for a modal dialog that has just been shown; false (and a
// failure) when the session expects none.
bool RunDialogScript(HWND dialog, WORD template_id);
int AnswerMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT flags);

}  // namespace plat::automation
