// Layer-internal face of the window system, for the dialog manager, the controls, the
// automation API and the class library.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "win/winuser.h"

namespace plat {

// The one virtual screen.
inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

// Non-client sizes in pixels, used by WM_NCCALCSIZE and AdjustWindowRectEx.
inline constexpr int kCaptionHeight = 23;   // WS_CAPTION
inline constexpr int kBorderWidth = 1;      // WS_BORDER alone
inline constexpr int kFrameWidth = 3;       // WS_DLGFRAME, WS_THICKFRAME, WS_EX_DLGMODALFRAME
inline constexpr int kEdgeWidth = 2;        // WS_EX_CLIENTEDGE
inline constexpr int kStaticEdgeWidth = 1;  // WS_EX_STATICEDGE
inline constexpr int kScrollBarSize = 17;   // WS_VSCROLL width, WS_HSCROLL height

// The built-in window classes (the dialog class, the controls, the shell's and the class
// library's) come from one table (start/system_classes.cpp), handed over when the layer is
// loaded. They are registered in the table's order when the window system starts: the first
// time a window is created or a class is looked up in the process.
struct SystemClass {
  const char16_t* name;  // the class the function registers
  void (*registrar)();
};
void SetSystemClassTable(const SystemClass* table, std::size_t count);
std::span<const SystemClass> SystemClassTable();
// Starts the window system: installs its paint hooks and registers the table's classes, once
// per process. Other threads wait until that is done; a call made while it runs, on the thread
// running it, returns at once.
void StartWindowSystem();
// The system classes in the order they were registered.
std::vector<std::u16string> SystemClassNames();
// "#32770", with its well-known atom.
void RegisterDialogClass();
// Registers a class that belongs to no instance (found from every module).
// `fixed_atom` gives the class its well-known atom (the dialog class's 0x8002).
ATOM RegisterSystemClass(const WNDCLASSEXW& wc, ATOM fixed_atom = 0);

// The thread owning a window (0 for a bogus one) and whether it is the caller.
DWORD WindowThread(HWND hwnd);
bool IsOwnWindow(HWND hwnd);
// The class name as registered.
std::u16string WindowClassName(HWND hwnd);
// The window's text without sending a message.
std::u16string WindowText(HWND hwnd);
// Direct children in z-order, top first.
std::vector<HWND> ChildrenOf(HWND hwnd);
// Top-level windows of this process in z-order, top first.
std::vector<HWND> TopLevelWindows();
// Windows of the calling thread, top level, in z-order.
std::vector<HWND> ThreadTopLevelWindows(DWORD tid);

// Runs one waiting message of the calling thread's queue (sent messages are answered first):
// true when something was dispatched. Blocks up to `timeout_ms` for one when there is none
// (0: never blocks). Used by modal loops that must also run the automation's steps.
bool PumpOne(DWORD timeout_ms);

// The filter a modal dialog's loop offers each message to before the dialog's own keys (the
// class library installs its PreTranslateMessage chain here), then to the thread's message-filter
// hooks; true when one took it. The automation layer's keys go through it too.
using ModalMessageFilter = bool (*)(MSG* msg);
void SetModalMessageFilter(ModalMessageFilter filter);
bool FilterModalMessage(MSG* msg);

// The key state GetKeyState reports; the automation layer sets it around the keys it types.
void SetKeyState(int vk, bool down);

// Sends WM_COMMAND (id, code, control) to the control's parent.
LRESULT NotifyParentCommand(HWND control, WORD code);
// Sends WM_NOTIFY with the NMHDR at the head of `nmhdr` (hwndFrom and idFrom filled here).
LRESULT NotifyParent(HWND control, UINT code, NMHDR* nmhdr);

}  // namespace plat

namespace plat {

// Dialog base units of a dialog with the usual 8-point font (DS_SETFONT): x units of 1/4, y
// of 1/8. A dialog's own font gives its height as the y unit and an x unit in this proportion.
inline constexpr int kDialogBaseX = 6;
inline constexpr int kDialogBaseY = 13;
// Without a font (the system font).
inline constexpr int kSystemBaseX = 8;
inline constexpr int kSystemBaseY = 16;

struct DialogDescription;
// The base units a dialog made from `tmpl` gets (its font's, or the system font's).
void TemplateBaseUnits(const DialogDescription& tmpl, int* bx, int* by);

// The template id a dialog was made from (0 for a named template or no dialog).
WORD DialogTemplateId(HWND dlg);
// Whether the dialog runs modally and has been ended.
bool DialogIsModal(HWND dlg);
// The dialog whose keyboard order a control belongs to (the outermost dialog reached through
// WS_EX_CONTROLPARENT child dialogs), or null.
HWND DialogOf(HWND control);
// The keys a dialog handles itself (Tab, Enter, Escape, arrows in a group): true when it did.
bool DialogKey(HWND dlg, HWND control, int vk);
// A person choosing item `index` of a combo box (drop-down opened, item taken, closed): the
// registered message ComboUserSelectMessage() with wParam `index`, which the combo box answers.
void ComboUserSelect(HWND combo, int index);
UINT ComboUserSelectMessage();
// Makes a window of the dialog class that no template made (a property sheet's frame) a
// dialog of the dialog manager: default button, keyboard order, DialogOf. `bx`/`by`: its base
// units (MapDialogRect); `font`: what WM_GETFONT answers, deleted with the window.
void AdoptDialog(HWND hwnd, int bx = kDialogBaseX, int by = kDialogBaseY, HFONT font = nullptr);
// The font a dialog made from `tmpl` gets (null when the template names none); the caller
// deletes it.
HFONT CreateTemplateFont(const DialogDescription& tmpl);
// CreateDialogIndirectParamW over a template already read (and perhaps changed by the caller,
// as a property sheet does with its pages' styles); `template_id` is what scripts see.
HWND CreateDialogFromDescription(HINSTANCE inst, const DialogDescription& tmpl, WORD template_id, HWND parent,
                                 DLGPROC proc, LPARAM init);

// The registered message a scrolling control (scroll bar, trackbar, up-down) answers with the
// client point a person would click for a part: wParam an SB_* code (SB_LINEUP, SB_LINEDOWN,
// SB_PAGEUP, SB_PAGEDOWN; SB_THUMBTRACK: the thumb now; SB_THUMBPOSITION: where the thumb
// stands for position lParam). The answer is MAKELRESULT(x, y), or -1 when there is no such
// part. The automation layer clicks there.
UINT ScrollPartMessage();

}  // namespace plat

namespace plat::ctl {

// The system-colour brush and colours DefWindowProc sets for a WM_CTLCOLOR* message; a control
// whose parent gives no brush paints with it.
HBRUSH DefaultControlBrush(HDC dc, UINT ctlcolor);

}  // namespace plat::ctl

namespace plat {

// LoadImageW of IMAGE_ICON / IMAGE_CURSOR from a module's resources or the system's: a shared
// handle with LR_SHARED, else a private one the caller destroys. `cx`/`cy` 0: the system size.
HANDLE LoadIconImage(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

}  // namespace plat
