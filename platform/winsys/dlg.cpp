// Dialogs from templates: creation, the dialog class, the modal loop, keyboard navigation
// and the dialog-item helpers.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "winsys/automation_hooks.h"
#include "win/hookapi.h"
#include "win/wingdi.h"
#include "loader/dlgtemplate.h"
#include "plat/unicode.h"
#include "win/winresource.h"
#include "win_internal.h"

namespace {

// What the dialog manager keeps for each dialog, from its creation until WM_NCDESTROY. `result`
// stays -1 unless EndDialog sets it, so a modal dialog that goes away by other means returns -1.
struct DlgState {
  WORD template_id = 0;
  bool modal = false;
  bool ended = false;
  INT_PTR result = -1;
  bool has_font = false;
  int base_x = plat::kSystemBaseX;  // dialog base units: 1/4 and 1/8 of them per dialog unit
  int base_y = plat::kSystemBaseY;
  HFONT font = nullptr;          // what WM_GETFONT answers
  HFONT created_font = nullptr;  // the template's font, deleted with the dialog
  WORD def_id = IDOK;
  HWND saved_focus = nullptr;
};

// Guards the map and the records in it. No message is sent while it is held, because a window
// procedure may come back into these functions and lock it again.
std::mutex g_mu;
std::unordered_map<HWND, DlgState>& States() {
  static auto* m = new std::unordered_map<HWND, DlgState>;
  return *m;
}

// Runs `fn` on the record with the lock held, so `fn` must only copy values in or out. For a
// window without a record it returns false and `fn` does not run, which is why callers set their
// defaults beforehand.
bool WithState(HWND h, const std::function<void(DlgState&)>& fn) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = States().find(h);
  if (it == States().end()) return false;
  fn(it->second);
  return true;
}

bool IsDialog(HWND h) {
  std::lock_guard<std::mutex> l(g_mu);
  return States().count(h) != 0;
}

// For these messages the dialog procedure's return value is itself the answer, such as a brush or
// an index; DefDlgProcW passes it on and does not read DWLP_MSGRESULT.
bool IsSpecialResult(UINT m) {
  return m == WM_CTLCOLORMSGBOX || m == WM_CTLCOLOREDIT || m == WM_CTLCOLORLISTBOX || m == WM_CTLCOLORBTN ||
         m == WM_CTLCOLORDLG || m == WM_CTLCOLORSCROLLBAR || m == WM_CTLCOLORSTATIC || m == WM_COMPAREITEM ||
         m == WM_VKEYTOITEM || m == WM_CHARTOITEM || m == WM_INITDIALOG;
}

void FocusControl(HWND ctl) {
  if (!ctl) return;
  SetFocus(ctl);
  // A control that reports DLGC_HASSETSEL, such as an edit field, gets its whole text selected, so
  // typing replaces it.
  if (SendMessageW(ctl, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(ctl, EM_SETSEL, 0, -1);
}

HWND DefaultButton(HWND dlg) {
  // IDOK stands when the window has no record. The result is null when no control has the id.
  WORD id = IDOK;
  WithState(dlg, [&](DlgState& s) { id = s.def_id; });
  return GetDlgItem(dlg, id);
}

// Drops the dialog's record and deletes the font it made from its template; its controls
// are gone by now (children get WM_NCDESTROY before their parent).
void ForgetDialog(HWND h) {
  HFONT font = nullptr;
  {
    std::lock_guard<std::mutex> l(g_mu);
    auto it = States().find(h);
    if (it == States().end()) return;
    font = it->second.created_font;
    States().erase(it);
  }
  // The font is deleted after the lock is released. Since the record is erased first, a second
  // call finds nothing and cannot delete the font twice.
  if (font) DeleteObject(font);
}

// The id is the number of an ordinal name or of text in the form "#123", which gives 123; a name
// in words gives 0.
WORD TemplateIdOf(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  if (name && name[0] == u'#') return static_cast<WORD>(std::atoi(plat::ToUtf8(plat::U16View(name + 1)).c_str()));
  return 0;
}

// The font a template names (DS_SETFONT): its point size at the screen's 96 pixels per inch,
// weight, italic and character set (DIALOGEX) and face. Null when the template has none.
HFONT TemplateFont(const plat::DialogDescription& d) {
  if (!d.has_font) return nullptr;
  LOGFONTW lf{};
  // The added 36 rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11. The negative
  // sign asks for character height and not cell height.
  lf.lfHeight = -static_cast<LONG>((d.point_size * 96 + 36) / 72);
  lf.lfWeight = d.extended ? d.weight : FW_NORMAL;
  lf.lfItalic = d.extended ? d.italic : 0;
  lf.lfCharSet = d.extended ? d.charset : DEFAULT_CHARSET;
  // One place is left free, so the zeroed structure still ends a long face name with a zero.
  const std::size_t n = std::min<std::size_t>(d.face.size(), LF_FACESIZE - 1);
  std::copy_n(d.face.begin(), n, lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// Base units of a dialog font: its height, and a width unit in the proportion the platform's
// dialog faces have (6 to 13 at 8 points). The packaged font is wider than those faces, so
// measuring its letters would stretch every template past the sizes its layout was made for.
void MeasureBaseUnits(HFONT font, int* bx, int* by) {
  // On failure `bx` and `by` keep their values, so callers fill in defaults first. With a
  // proportion of 6 to 13, a height of 16 gives (16 * 12 + 13) / 26 = 7.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  if (GetTextMetricsW(dc, &tm) && tm.tmHeight > 0) {
    *by = static_cast<int>(tm.tmHeight);
    *bx = std::max(
        1, static_cast<int>((tm.tmHeight * plat::kDialogBaseX * 2 + plat::kDialogBaseY) / (plat::kDialogBaseY * 2)));
  }
  // The old font goes back before the context is deleted, so `font` is no longer selected anywhere
  // when its owner deletes it.
  SelectObject(dc, old);
  DeleteDC(dc);
}

// Builds the dialog in a fixed order: window, record, procedure, font, controls, WM_INITDIALOG,
// focus, display. Each step relies on those before it. Returns null on failure, or when the dialog
// was destroyed along the way.
HWND CreateFromDescription(HINSTANCE inst, const plat::DialogDescription& tmpl, WORD template_id, HWND parent,
                           DLGPROC proc, LPARAM init, bool modal) {
  const plat::DialogDescription* desc = &tmpl;
  plat::StartWindowSystem();
  DWORD style = desc->style;
  DWORD ex = desc->ex_style;
  const bool has_font = (style & DS_SETFONT) != 0 || desc->has_font;
  HFONT font = TemplateFont(*desc);
  int bx = has_font ? plat::kDialogBaseX : plat::kSystemBaseX;
  int by = has_font ? plat::kDialogBaseY : plat::kSystemBaseY;
  if (font) MeasureBaseUnits(font, &bx, &by);
  // Dialog units become pixels with the fraction cut off. With base units 6 and 13, a width of 50
  // gives 75 and a height of 14 gives 22.
  auto px = [&](int du) { return du * bx / 4; };
  auto py = [&](int du) { return du * by / 8; };
  // A dialog embedded in another becomes a child. WS_EX_CONTROLPARENT lets keyboard navigation
  // enter it, and DialogOf climbs past it to the outer dialog.
  if ((style & DS_CONTROL) && parent) {
    style = (style & ~WS_POPUP) | WS_CHILD;
    ex |= WS_EX_CONTROLPARENT;
  }
  // A top-level dialog is owned by a top-level window, so a control passed as the parent is
  // replaced by its root.
  if (!(style & WS_CHILD)) parent = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
  // A template's menu becomes the dialog's menu bar (a failure to load it fails the dialog).
  HMENU menu = nullptr;
  // A child window has no menu bar, because its menu parameter holds the control id, so its
  // template's menu is not loaded.
  if (!desc->menu.empty() && !(style & WS_CHILD)) {
    menu = LoadMenuW(inst, desc->menu.is_ordinal ? MAKEINTRESOURCEW(desc->menu.ordinal) : desc->menu.text.c_str());
    if (!menu) {
      if (font) DeleteObject(font);
      return nullptr;
    }
  }
  // The template gives the size of the client area; the frame, caption and menu bar are added
  // around it.
  RECT wr{0, 0, px(desc->cx), py(desc->cy)};
  AdjustWindowRectEx(&wr, style, menu ? TRUE : FALSE, ex);
  int x = px(desc->x), y = py(desc->y);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  // A child keeps its position relative to the parent. A top-level dialog is centred on the
  // screen, offset from its owner's client corner, or, with DS_ABSALIGN or no owner, placed at
  // screen coordinates.
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      x = (plat::kScreenWidth - w) / 2;
      y = (plat::kScreenHeight - h) / 2;
    } else if (parent && !(style & DS_ABSALIGN)) {
      POINT o{0, 0};
      ClientToScreen(parent, &o);
      x += o.x;
      y += o.y;
    }
  }
  const bool visible = (style & WS_VISIBLE) != 0;
  const char16_t* cls = u"#32770";
  // Declared outside the block so that the text `cls` points to lives until the window is created.
  // A class given by ordinal falls back to the standard dialog class.
  std::u16string cls_name;
  if (!desc->window_class.empty()) {
    cls_name = desc->window_class.is_ordinal ? std::u16string() : desc->window_class.text;
    if (!cls_name.empty()) cls = cls_name.c_str();
  }
  // WS_VISIBLE is held back so that the dialog is not seen while its controls are being made.
  HWND dlg =
      CreateWindowExW(ex, cls, desc->caption.c_str(), style & ~WS_VISIBLE, x, y, w, h, parent, menu, inst, nullptr);
  // Nothing owns the font or the menu yet, so both are freed here. Later the record owns the font
  // and the window owns the menu.
  if (!dlg) {
    if (font) DeleteObject(font);
    if (menu) DestroyMenu(menu);
    return nullptr;
  }
  {
    // The record must be in place before the procedure or any control runs, since EndDialog,
    // MapDialogRect and WM_GETFONT all look it up.
    std::lock_guard<std::mutex> l(g_mu);
    DlgState st;
    st.template_id = template_id;
    st.modal = modal;
    st.has_font = has_font;
    st.base_x = bx;
    st.base_y = by;
    st.created_font = font;
    st.font = font;  // kept by the dialog manager whatever the procedure answers to WM_SETFONT
    States()[dlg] = st;
  }
  // Set only after the window exists, so the dialog procedure does not see the messages sent
  // during CreateWindowExW.
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  // The dialog, then every control as it is made, gets the template's font before WM_INITDIALOG.
  if (font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const auto& c : desc->controls) {
    std::u16string text = c.text.is_ordinal ? std::u16string() : c.text.text;
    LPVOID data = c.creation_data.empty() ? nullptr : const_cast<BYTE*>(c.creation_data.data());
    // Dialogs have the three-dimensional look: a control's flat border becomes a sunken edge.
    DWORD cstyle = c.style | WS_CHILD, cex = c.ex_style;
    if (cstyle & WS_BORDER) {
      cstyle &= ~WS_BORDER;
      cex |= WS_EX_CLIENTEDGE;
    }
    HWND ch = CreateWindowExW(cex, c.class_name.c_str(), text.c_str(), cstyle, px(c.x), py(c.y), px(c.cx), py(c.cy),
                              dlg, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c.id)), inst, data);
    // One control that cannot be made fails the whole dialog unless DS_NOFAILCREATE is set. The
    // error code is saved because DestroyWindow may change it; destroying the dialog also frees
    // its font through ForgetDialog.
    if (!ch && !(style & DS_NOFAILCREATE)) {
      const DWORD e = GetLastError();
      DestroyWindow(dlg);
      SetLastError(e);
      return nullptr;
    }
    if (ch && font) SendMessageW(ch, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A static showing an icon takes the icon its text names by ordinal from the module.
    if (ch && c.text.is_ordinal && plat::EqualsNoCase(c.class_name, u"Static") && (c.style & SS_TYPEMASK) == SS_ICON)
      if (HICON icon = LoadIconW(inst, MAKEINTRESOURCEW(c.text.ordinal)))
        SendMessageW(ch, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    // And one showing a bitmap that bitmap.
    if (ch && c.text.is_ordinal && plat::EqualsNoCase(c.class_name, u"Static") && (c.style & SS_TYPEMASK) == SS_BITMAP)
      if (HBITMAP bitmap = LoadBitmapW(inst, MAKEINTRESOURCEW(c.text.ordinal)))
        SendMessageW(ch, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  }
  // Controls can notify the procedure while they are being made, and it may have destroyed the
  // dialog in response.
  if (!IsWindow(dlg)) return nullptr;
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  const LRESULT set_focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init);
  if (!IsWindow(dlg)) return nullptr;
  // TRUE asks for the default focus; FALSE means that the procedure has set it. The first tab stop
  // is looked up again because WM_INITDIALOG may have hidden or disabled controls.
  if (set_focus) {
    first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (first) FocusControl(first);
  }
  // A modal dialog is left to RunModal, which does not show it if WM_INITDIALOG has already ended
  // it.
  if (visible && !modal) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

HWND CreateFromTemplate(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM init, bool modal) {
  HRSRC r = FindResourceW(inst, name, RT_DIALOG);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(inst, r);
  const auto* data = static_cast<const BYTE*>(LockResource(g));
  const DWORD size = SizeofResource(inst, r);
  if (!data) return nullptr;
  auto desc = plat::ParseDialogTemplate(std::span<const BYTE>(data, size));
  // A template that cannot be parsed fails with ERROR_INVALID_DATA; when the resource is not
  // found, the error is left as FindResourceW set it.
  if (!desc) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return CreateFromDescription(inst, *desc, TemplateIdOf(name), parent, proc, init, modal);
}

HWND CreateFromMemory(HINSTANCE inst, const DLGTEMPLATE* tmpl, HWND parent, DLGPROC proc, LPARAM init, bool modal) {
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto desc = plat::ParseDialogTemplateInMemory(tmpl);
  if (!desc) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A template in memory has no resource name, so its id is recorded as 0.
  return CreateFromDescription(inst, *desc, 0, parent, proc, init, modal);
}

// The modal loop around a dialog just made (null: -1).
INT_PTR RunModal(HWND dlg, HWND owner) {
  if (!dlg) return -1;
  // Only an owner that is enabled now is disabled and later enabled again. With nested dialogs, an
  // owner already disabled by an outer one therefore stays disabled.
  const bool disable_owner = owner && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, FALSE);
  // A dialog without a record counts as ended, because `e` starts as true and WithState then
  // leaves it alone.
  auto ended = [&] {
    bool e = true;
    WithState(dlg, [&](DlgState& s) { e = s.ended; });
    return e || !IsWindow(dlg);
  };
  if (!ended()) ShowWindow(dlg, SW_SHOWNORMAL);
  const WORD id = plat::DialogTemplateId(dlg);
  // In an automation session a script takes the place of a person. The dialog is ended with
  // IDCANCEL if still open, so the loop below does not wait for input that will not come.
  if (!ended() && plat::automation::SessionActive()) {
    const bool scripted = plat::automation::RunDialogScript(dlg, id);
    if (scripted && !ended())
      plat::automation::ReportFailure("dialog " + std::to_string(id) + " is still open after its script");
    if (!ended()) EndDialog(dlg, IDCANCEL);
  }
  while (!ended()) {
    MSG m;
    const BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r == 0) {
      // This loop has taken the quit message, so it is posted again for the loop outside. The
      // result stays -1 unless the dialog was ended.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (r < 0) break;
    // The filter comes first and may consume the message. Next the dialog handles its own
    // messages, and those for other windows are dispatched as usual.
    if (plat::FilterModalMessage(&m)) continue;
    if (!IsDialogMessageW(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  INT_PTR result = -1;
  // Read before DestroyWindow, because WM_NCDESTROY erases the record that holds the result.
  WithState(dlg, [&](DlgState& s) { result = s.result; });
  // The owner is enabled before the dialog goes away; otherwise the system could not activate it
  // and would turn to some other window.
  if (disable_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (owner && IsWindow(owner) && plat::IsOwnWindow(owner)) SetActiveWindow(owner);
  return result;
}

}  // namespace

namespace plat {

namespace {
std::atomic<ModalMessageFilter> g_modal_filter{nullptr};
}  // namespace

void SetModalMessageFilter(ModalMessageFilter filter) { g_modal_filter.store(filter); }

bool FilterModalMessage(MSG* msg) {
  // The pointer is loaded once, so the test and the call use the same filter even if another
  // thread replaces it.
  ModalMessageFilter f = g_modal_filter.load();
  if (f && msg && f(msg)) return true;
  // Then the thread's message-filter hooks, as a dialog's loop offers them its messages.
  return msg && CallMsgFilterW(msg, MSGF_DIALOGBOX);
}

// Follows the same steps as CreateFromDescription, so sizes worked out in advance match the dialog
// made later. The font serves only for measuring and is deleted at once.
void TemplateBaseUnits(const DialogDescription& tmpl, int* bx, int* by) {
  const bool has_font = (tmpl.style & DS_SETFONT) != 0 || tmpl.has_font;
  *bx = has_font ? kDialogBaseX : kSystemBaseX;
  *by = has_font ? kDialogBaseY : kSystemBaseY;
  if (HFONT font = TemplateFont(tmpl)) {
    MeasureBaseUnits(font, bx, by);
    DeleteObject(font);
  }
}

WORD DialogTemplateId(HWND dlg) {
  WORD id = 0;
  WithState(dlg, [&](DlgState& s) { id = s.template_id; });
  return id;
}

bool DialogIsModal(HWND dlg) {
  bool m = false;
  // An ended dialog no longer counts as modal, even while its window still exists.
  WithState(dlg, [&](DlgState& s) { m = s.modal && !s.ended; });
  return m;
}

// Climbs from the control to the dialog that handles its keys. A child dialog with
// WS_EX_CONTROLPARENT is remembered but passed, so a control on an embedded page gives the outer
// dialog, or the page if there is none.
HWND DialogOf(HWND control) {
  HWND found = nullptr;
  HWND h = control;
  while (h) {
    if (IsDialog(h)) {
      found = h;
      if (!(GetWindowLongW(h, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_CONTROLPARENT)) ||
          !(GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(WS_CHILD)))
        break;
    }
    // The climb stops at a window that is not a child, because GetParent would then return its
    // owner, which belongs to another window tree.
    if (!(GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(WS_CHILD))) break;
    h = GetParent(h);
  }
  return found;
}

// Returns true when the dialog has used the key; false leaves it to the control. The control is
// asked first through WM_GETDLGCODE, and DLGC_WANTALLKEYS takes precedence over all the cases
// below.
bool DialogKey(HWND dlg, HWND ctl, int vk) {
  const LRESULT code = ctl ? SendMessageW(ctl, WM_GETDLGCODE, static_cast<WPARAM>(vk), 0) : 0;
  if (code & DLGC_WANTALLKEYS) return false;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  switch (vk) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      FocusControl(GetNextDlgTabItem(dlg, ctl, shift ? TRUE : FALSE));
      return true;
    case VK_RETURN: {
      // A focused push button answers Enter itself; otherwise the default button does. A disabled
      // button swallows the key, and without a button IDOK goes to the dialog.
      HWND def = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? ctl : DefaultButton(dlg);
      const int id = def ? GetDlgCtrlID(def) : IDOK;
      if (def && !IsWindowEnabled(def)) return true;
      // The command goes to the button's own parent, which may be an embedded page and not `dlg`.
      SendMessageW(def ? GetParent(def) : dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(def));
      return true;
    }
    case VK_ESCAPE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      // The command is sent even when there is no Cancel button; lParam is then null.
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return false;
      HWND next = GetNextDlgGroupItem(dlg, ctl, (vk == VK_LEFT || vk == VK_UP) ? TRUE : FALSE);
      if (next && next != ctl) {
        FocusControl(next);
        // Arrow keys also choose the radio button they reach. BM_CLICK makes it act as if clicked,
        // so the dialog gets its notification.
        if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace plat

LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
  if (proc) {
    // A procedure that handled the message answers TRUE and leaves its result in
    // DWLP_MSGRESULT, except for the messages whose answer is the return value itself.
    const INT_PTR r = proc(hDlg, Msg, wParam, lParam);
    // The record goes after the procedure has seen its last message, so the font and the state are
    // still there during that call. This happens whether or not the procedure handled it.
    if (Msg == WM_NCDESTROY) ForgetDialog(hDlg);
    if (r) {
      if (IsSpecialResult(Msg)) return r;
      // The procedure may have destroyed the dialog, in which case there are no window bytes left
      // to read.
      return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : 0;
    }
  } else if (Msg == WM_NCDESTROY) {
    ForgetDialog(hDlg);
  }
  switch (Msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hDlg, IDCANCEL);
      // A disabled Cancel button blocks closing. Otherwise WM_CLOSE only becomes the Cancel
      // command, and the procedure decides what follows.
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_NEXTDLGCTL:
      // A non-zero low word means that wParam is the control to focus; otherwise wParam is the
      // direction, non-zero for the previous tab stop.
      if (LOWORD(lParam)) FocusControl(reinterpret_cast<HWND>(wParam));
      else FocusControl(GetNextDlgTabItem(hDlg, GetFocus(), wParam ? TRUE : FALSE));
      return 0;
    case DM_GETDEFID: {
      WORD id = 0;
      if (!WithState(hDlg, [&](DlgState& s) { id = s.def_id; })) return 0;
      return MAKELRESULT(id, DC_HASDEFID);
    }
    case DM_SETDEFID: WithState(hDlg, [&](DlgState& s) { s.def_id = static_cast<WORD>(wParam); }); return TRUE;
    case WM_ACTIVATE:
      // The focused control is remembered when the dialog loses activation and restored when it
      // returns. If it is gone, the first tab stop is used; a focus already inside the dialog is
      // left alone.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(hDlg, f)) WithState(hDlg, [&](DlgState& s) { s.saved_focus = f; });
      } else {
        HWND saved = nullptr;
        WithState(hDlg, [&](DlgState& s) { saved = s.saved_focus; });
        HWND f = GetFocus();
        if (!f || (f != hDlg && !IsChild(hDlg, f))) {
          if (saved && IsWindow(saved)) SetFocus(saved);
          else if (HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE)) SetFocus(first);
        }
      }
      return 0;
    case WM_SETFOCUS:
      if (HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE)) FocusControl(first);
      return 0;
    case WM_ERASEBKGND: return 1;
    // Replaces only the font reported by WM_GETFONT. The template's own font stays in
    // `created_font` and is still deleted with the dialog.
    case WM_SETFONT: WithState(hDlg, [&](DlgState& s) { s.font = reinterpret_cast<HFONT>(wParam); }); return 0;
    case WM_GETFONT: {
      HFONT f = nullptr;
      WithState(hDlg, [&](DlgState& s) { f = s.font; });
      return reinterpret_cast<LRESULT>(f);
    }
    default: return DefWindowProcW(hDlg, Msg, wParam, lParam);
  }
}

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
  return CreateFromTemplate(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, false);
}

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
  // The root is found here so that creation and RunModal work on the same window: the one that
  // owns the dialog is the one disabled.
  HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
  return RunModal(CreateFromTemplate(hInstance, lpTemplateName, owner, lpDialogFunc, dwInitParam, true), owner);
}

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, const DLGTEMPLATE* lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return CreateFromMemory(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam, false);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, const DLGTEMPLATE* lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
  return RunModal(CreateFromMemory(hInstance, lpTemplate, owner, lpDialogFunc, dwInitParam, true), owner);
}

// For a modal dialog this only marks the end and stores the result; RunModal destroys the window
// once control returns to its loop. A window without a record gives FALSE.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
  bool modal = false;
  if (!WithState(hDlg, [&](DlgState& s) {
        s.ended = true;
        s.result = nResult;
        modal = s.modal;
      })) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (modal) {
    if (plat::IsOwnWindow(hDlg)) ShowWindow(hDlg, SW_HIDE);
    PostMessageW(hDlg, WM_NULL, 0, 0);  // wakes the modal loop
  } else if (!(GetWindowLongW(hDlg, GWL_STYLE) & static_cast<LONG>(WS_CHILD))) {
    // A modeless top-level dialog is hidden and gives its owner back the input; the caller
    // still destroys it. (The modal loop enables the owner it disabled itself.)
    if (plat::IsOwnWindow(hDlg)) ShowWindow(hDlg, SW_HIDE);
    if (HWND owner = GetWindow(hDlg, GW_OWNER); owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  }
  return TRUE;
}

// TRUE means that the message is finished, whether used as a dialog key or dispatched here, so the
// caller must not dispatch it again. Messages for windows outside the dialog give FALSE.
BOOL IsDialogMessageW(HWND hDlg, LPMSG m) {
  if (!m || !IsWindow(hDlg)) return FALSE;
  if (m->hwnd != hDlg && !IsChild(hDlg, m->hwnd)) return FALSE;
  if (m->message == WM_KEYDOWN && plat::DialogKey(hDlg, m->hwnd, static_cast<int>(m->wParam))) return TRUE;
  // The characters of Tab, Enter and Escape are dropped unless the control asks for characters,
  // tabs or all keys, since they serve navigation here.
  if (m->message == WM_CHAR && (m->wParam == u'\t' || m->wParam == u'\r' || m->wParam == 27)) {
    const LRESULT code = SendMessageW(m->hwnd, WM_GETDLGCODE, m->wParam, 0);
    if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTTAB))) return TRUE;
  }
  TranslateMessage(m);
  DispatchMessageW(m);
  return TRUE;
}

BOOL MapDialogRect(HWND hDlg, LPRECT r) {
  int bx = plat::kDialogBaseX, by = plat::kDialogBaseY;
  if (!r || !WithState(hDlg, [&](DlgState& s) {
        bx = s.base_x;
        by = s.base_y;
      })) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Uses the base units stored for this dialog. With 6 and 13, a right edge of 100 becomes 150 and
  // a bottom edge of 50 becomes 81.
  r->left = r->left * bx / 4;
  r->right = r->right * bx / 4;
  r->top = r->top * by / 8;
  r->bottom = r->bottom * by / 8;
  return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELONG(plat::kSystemBaseX, plat::kSystemBaseY); }

BOOL SetDlgItemTextW(HWND hDlg, int id, LPCWSTR s) {
  HWND c = GetDlgItem(hDlg, id);
  return c ? SetWindowTextW(c, s) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int id, LPWSTR s, int cch) {
  // The buffer is emptied first, so it holds a valid empty string when the control is missing.
  if (s && cch > 0) s[0] = 0;
  HWND c = GetDlgItem(hDlg, id);
  return c ? static_cast<UINT>(GetWindowTextW(c, s, cch)) : 0;
}

BOOL SetDlgItemInt(HWND hDlg, int id, UINT v, BOOL bSigned) {
  // The same bits print differently: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  const std::string t = bSigned ? std::to_string(static_cast<INT>(v)) : std::to_string(v);
  const std::u16string u = plat::FromUtf8(t);
  return SetDlgItemTextW(hDlg, id, u.c_str());
}

UINT GetDlgItemInt(HWND hDlg, int id, BOOL* ok, BOOL bSigned) {
  // `ok` turns TRUE only at the very end, so a caller can tell a real 0 from a missing control,
  // empty text, a stray character or a number out of range.
  if (ok) *ok = FALSE;
  HWND c = GetDlgItem(hDlg, id);
  if (!c) return 0;
  WCHAR buf[64];
  const int n = GetWindowTextW(c, buf, 64);
  std::u16string_view t(buf, static_cast<std::size_t>(n));
  while (!t.empty() && t.front() == u' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == u' ') t.remove_suffix(1);
  bool neg = false;
  if (bSigned && !t.empty() && t.front() == u'-') {
    neg = true;
    t.remove_prefix(1);
  }
  if (t.empty()) return 0;
  unsigned long long v = 0;
  for (char16_t ch : t) {
    if (ch < u'0' || ch > u'9') return 0;
    v = v * 10 + static_cast<unsigned>(ch - u'0');
    // Testing after each digit keeps `v` within 32 bits before the next multiplication, so the
    // 64-bit value cannot overflow.
    if (v > 0xFFFFFFFFull) return 0;
  }
  // The negative range reaches one further: "-2147483648" is accepted and "2147483648" is not.
  if (bSigned && v > (neg ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (ok) *ok = TRUE;
  return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
  HWND c = GetDlgItem(hDlg, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) {
  HWND c = GetDlgItem(hDlg, id);
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int first, int last, int check) {
  if (!IsWindow(hDlg)) return FALSE;
  // Each id from `first` to `last` is set or cleared and missing ones are skipped. A `check`
  // outside the range clears them all.
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(hDlg, id)) SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

LRESULT SendDlgItemMessageW(HWND hDlg, int id, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(hDlg, id);
  return c ? SendMessageW(c, Msg, wParam, lParam) : 0;
}

namespace plat {

// Gives a window made elsewhere a dialog record, so the functions here work on it. The record
// takes over the font, which ForgetDialog deletes; a window that already has a record keeps it.
void AdoptDialog(HWND hwnd, int bx, int by, HFONT font) {
  if (!IsWindow(hwnd)) return;
  std::lock_guard<std::mutex> l(g_mu);
  DlgState st;
  st.has_font = true;
  st.base_x = bx;
  st.base_y = by;
  st.font = font;
  st.created_font = font;
  States().emplace(hwnd, st);
}

// No record is made for this font, so the caller has to delete it.
HFONT CreateTemplateFont(const DialogDescription& tmpl) { return TemplateFont(tmpl); }

HWND CreateDialogFromDescription(HINSTANCE inst, const DialogDescription& tmpl, WORD template_id, HWND parent,
                                 DLGPROC proc, LPARAM init) {
  return CreateFromDescription(inst, tmpl, template_id, parent, proc, init, false);
}

}  // namespace plat

void plat::RegisterDialogClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = DefDlgProcW;
  // The extra bytes hold DWLP_DLGPROC and DWLP_MSGRESULT, which DefDlgProcW reads; without them
  // there is no place for the procedure.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = u"#32770";
  // 0x8002 is 32770, the same number as in the class name.
  plat::RegisterSystemClass(wc, 0x8002);
}
