// The file dialogs (GetOpenFileNameW, GetSaveFileNameW): a hidden dialog of the platform's
// layout with the caller's child template and hook inside, driven by the automation
// session's answers as a person would drive it.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commdlg_internal.h"
#include "loader/dlgtemplate.h"
#include "plat/sysroot.h"
#include "winsys/automation_hooks.h"
#include "winsys/winsys.h"
#include "win/commdlg.h"
#include "win/shlobj.h"
#include "win/winresource.h"

namespace {

namespace ui = plat::automation;
using plat::commdlg::ExtensionStart;
using plat::commdlg::IsFolder;
using plat::commdlg::NameStart;
using plat::commdlg::Text;

// Records the code for CommDlgExtendedError and gives back FALSE, so a check can fail in one
// return statement.
BOOL Failed(DWORD code) {
  plat::commdlg::SetError(code);
  return FALSE;
}

// "Text\0*.txt\0All\0*.*\0\0" as pairs.
std::vector<std::pair<std::u16string, std::u16string>> Filters(LPCWSTR f) {
  // Reads pairs until an empty description, which is the list's closing NUL. A null list gives no
  // pairs.
  std::vector<std::pair<std::u16string, std::u16string>> out;
  while (f && *f) {
    std::u16string shown(plat::U16View(f));
    f += shown.size() + 1;
    std::u16string pattern(plat::U16View(f));
    // A description without a pattern leaves f on the closing NUL. Stepping over it would read
    // past the list, so f stays and the loop ends with an empty pattern for that pair.
    if (*f) f += pattern.size() + 1;
    out.emplace_back(std::move(shown), std::move(pattern));
  }
  return out;
}

// Joins the pairs for the session's request, as in "Text|*.txt|All|*.*".
std::u16string FilterText(const std::vector<std::pair<std::u16string, std::u16string>>& filters) {
  std::u16string out;
  for (const auto& [shown, pattern] : filters) {
    if (!out.empty()) out += u'|';
    out += shown + u'|' + pattern;
  }
  return out;
}

// The reported length may exceed the text really copied, so the string is cut at its first NUL. An
// empty window text gives an empty string.
std::u16string WindowText(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::u16string t(static_cast<size_t>(std::max(0, n)) + 1, u'\0');
  GetWindowTextW(w, t.data(), n + 1);
  t.resize(plat::U16Len(t.c_str()));
  return t;
}

// Each control starts visible; FrameDescription takes WS_VISIBLE away again from the ones the
// caller's flags hide.
plat::DialogControl Control(const char16_t* cls, WORD id, const char16_t* text, DWORD style, SHORT x, SHORT y, SHORT cx,
                            SHORT cy) {
  plat::DialogControl c;
  c.class_name = cls;
  c.id = id;
  c.text.text = text;
  c.style = style | WS_CHILD | WS_VISIBLE;
  c.x = x, c.y = y, c.cx = cx, c.cy = cy;
  return c;
}

// The platform's layout of the dialog, in dialog units of its 8-point font.
constexpr SHORT kFrameWidth = 280, kFrameHeight = 76;

// The frame itself has no WS_VISIBLE: it stays hidden until Open has placed the child and shows
// it.
plat::DialogDescription FrameDescription(const std::u16string& caption, bool save, DWORD flags) {
  plat::DialogDescription d;
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | plat::kDsSetFont | WS_CLIPCHILDREN;
  d.cx = kFrameWidth, d.cy = kFrameHeight;
  d.caption = caption;
  d.has_font = true;
  d.point_size = 8;
  d.face = u"MS Shell Dlg";
  d.controls = {
      Control(u"Static", stc4, save ? u"Save &in:" : u"Look &in:", SS_LEFT, 7, 8, 45, 8),
      Control(u"ComboBox", cmb2, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 55, 6, 160, 100),
      Control(u"Static", stc3, u"File &name:", SS_LEFT, 7, 26, 45, 8),
      Control(u"Edit", edt1, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 55, 24, 160, 12),
      Control(u"Static", stc2, save ? u"Save as &type:" : u"Files of &type:", SS_LEFT, 7, 44, 45, 8),
      Control(u"ComboBox", cmb1, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 55, 42, 160, 100),
      Control(u"Button", chx1, u"Open as &read-only", BS_AUTOCHECKBOX | WS_TABSTOP, 55, 60, 100, 10),
      Control(u"Button", IDOK, save ? u"&Save" : u"&Open", BS_DEFPUSHBUTTON | WS_TABSTOP, 223, 23, 50, 14),
      Control(u"Button", IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 223, 41, 50, 14),
      Control(u"Button", pshHelp, u"&Help", BS_PUSHBUTTON | WS_TABSTOP, 223, 59, 50, 14),
  };
  // These indexes follow the order of the list above: 6 is the read-only box, 9 the Help button.
  // Inserting a control before them means changing both. The box's visibility matters later, since
  // Accept writes OFN_READONLY back only when it is visible.
  if (flags & OFN_HIDEREADONLY) d.controls[6].style &= ~WS_VISIBLE;
  if (!(flags & OFN_SHOWHELP)) d.controls[9].style &= ~WS_VISIBLE;
  return d;
}

// One file dialog while it is open.
struct FileDlg {
  // The caller's own record, not a copy: the filter index, flags and results are written straight
  // into it, and the hook sees them there.
  LPOPENFILENAMEW ofn = nullptr;
  bool save = false;
  HWND frame = nullptr;
  // Set by ChildProc during WM_INITDIALOG, before the creating call returns, and null when there
  // is neither template nor hook.
  HWND child = nullptr;
  int child_top = 0;  // pixels: where the child dialog starts in the frame's client area
  // The folder shown in cmb2 and the base for relative names. Change it through ChangeFolder once
  // the dialog is open, so that the list and the hook follow.
  std::u16string folder;
  // Starts as lpstrDefExt; the hook can replace it with CDM_SETDEFEXT, and the next Accept uses
  // the new one.
  std::u16string default_ext;
  // In the order of the type list: entry i corresponds to nFilterIndex i + 1.
  std::vector<std::pair<std::u16string, std::u16string>> filters;

  HWND Item(int id) const { return GetDlgItem(frame, id); }
  std::u16string Spec() const { return WindowText(Item(edt1)); }
  // Turns typed text into a full path. Quotes are dropped, and a name that starts with neither a
  // slash nor a drive is joined to the folder: "a.txt" in "C:\Docs" becomes "C:\Docs\a.txt", while
  // "C:\" gets no second backslash. If the path cannot be resolved, the joined text is returned as
  // it is.
  std::u16string PathOf(const std::u16string& spec) const {
    std::u16string path = spec;
    path.erase(std::remove(path.begin(), path.end(), u'"'), path.end());
    const bool absolute =
        (!path.empty() && (path[0] == u'\\' || path[0] == u'/')) || (path.size() > 1 && path[1] == u':');
    if (!absolute && !folder.empty()) path = folder + (folder.back() == u'\\' ? u"" : u"\\") + path;
    DWORD err = 0;
    if (auto full = plat::FullWindowsPath(path, &err)) path = *full;
    return path;
  }
  // A notification to the hook; its answer (the return value or DWLP_MSGRESULT).
  LRESULT Notify(UINT code) {
    // Without a hook the answer is 0, which Accept takes as consent.
    if (!child || !(ofn->Flags & OFN_ENABLEHOOK) || !ofn->lpfnHook) return 0;
    OFNOTIFYW n{};
    n.hdr.hwndFrom = frame;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = ofn;
    // Clears what an earlier message left, so an old answer cannot pass for this one.
    SetWindowLongPtrW(child, DWLP_MSGRESULT, 0);
    const LRESULT r = SendMessageW(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    if (r) return r;
    // The hook may have destroyed the child while it handled the notification.
    return IsWindow(child) ? GetWindowLongPtrW(child, DWLP_MSGRESULT) : 0;
  }
  void ChangeFolder(const std::u16string& to) {
    // The hook hears only of real changes; choosing the current folder again sends nothing.
    if (to == folder) return;
    // Stored before the notification, so a hook that asks for CDM_GETFOLDERPATH in
    // CDN_FOLDERCHANGE gets the new folder.
    folder = to;
    HWND list = Item(cmb2);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    Notify(CDN_FOLDERCHANGE);
  }
  // Stretches the child over the frame's client width from child_top down and keeps its height.
  // Runs on each WM_SIZE of the frame and does nothing until the child exists.
  void Layout() {
    if (!child) return;
    RECT client{}, rc{};
    GetClientRect(frame, &client);
    GetWindowRect(child, &rc);
    MoveWindow(child, 0, child_top, client.right, rc.bottom - rc.top, TRUE);
  }
};

// Copies `text` for a CDM_GET* message; the characters needed with the NUL.
LRESULT CopyOut(const std::u16string& text, WPARAM size, LPARAM buffer) {
  // The size counts characters and includes the NUL: "C:\a" needs 5. Too small a buffer is left
  // untouched, but the needed size is still returned, so a caller can ask first with a null
  // buffer.
  const size_t need = text.size() + 1;
  if (buffer && size >= need) std::memcpy(reinterpret_cast<WCHAR*>(buffer), text.c_str(), need * sizeof(WCHAR));
  return static_cast<LRESULT>(need);
}

// A dialog procedure returns only whether it handled a message; the value the sender receives
// travels through DWLP_MSGRESULT.
INT_PTR Answer(HWND h, LRESULT r) {
  SetWindowLongPtrW(h, DWLP_MSGRESULT, r);
  return TRUE;
}

// Serves the frame: the user's choice of type, resizing, and the CDM_ messages a hook sends to the
// child's parent. The FileDlg arrives with WM_INITDIALOG and is kept in the window's user data;
// messages before that are left to the default handling.
INT_PTR FrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* d = reinterpret_cast<FileDlg*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(h, GWLP_USERDATA, lp);
    return FALSE;
  }
  if (!d) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == cmb1 && HIWORD(wp) == CBN_SELCHANGE) {
        const LRESULT sel = SendMessageW(d->Item(cmb1), CB_GETCURSEL, 0, 0);
        if (sel >= 0) {
          // The list counts from 0 and nFilterIndex from 1. It is stored before CDN_TYPECHANGE
          // because the hook reads it through lpOFN.
          d->ofn->nFilterIndex = static_cast<DWORD>(sel) + 1;
          d->Notify(CDN_TYPECHANGE);
        }
      }
      return TRUE;  // OK and Cancel are the session's: its answer ends the dialog
    case WM_SIZE: d->Layout(); return TRUE;
    case CDM_GETSPEC: return Answer(h, CopyOut(d->Spec(), wp, lp));
    case CDM_GETFILEPATH: return Answer(h, CopyOut(d->PathOf(d->Spec()), wp, lp));
    case CDM_GETFOLDERPATH: return Answer(h, CopyOut(d->folder, wp, lp));
    case CDM_GETFOLDERIDLIST: {
      // One item holding the path with its NUL, then the zero count (as SHBrowseForFolderW's).
      const size_t item = sizeof(USHORT) + (d->folder.size() + 1) * sizeof(WCHAR);
      // Unlike the text messages, this one counts bytes: "C:\A" makes an item of 2 + 5 * 2 = 12,
      // and the closing count brings the need to 14.
      const size_t need = item + sizeof(USHORT);
      if (lp && wp >= need) {
        auto* out = reinterpret_cast<BYTE*>(lp);
        const auto cb = static_cast<USHORT>(item);
        std::memcpy(out, &cb, sizeof cb);
        std::memcpy(out + sizeof cb, d->folder.c_str(), (d->folder.size() + 1) * sizeof(WCHAR));
        std::memset(out + item, 0, sizeof(USHORT));
      }
      return Answer(h, static_cast<LRESULT>(need));
    }
    case CDM_SETCONTROLTEXT:
      SetDlgItemTextW(h, static_cast<int>(wp), reinterpret_cast<LPCWSTR>(lp));
      return Answer(h, 0);
    // Hiding chx1 this way also stops Accept from changing OFN_READONLY.
    case CDM_HIDECONTROL: ShowWindow(GetDlgItem(h, static_cast<int>(wp)), SW_HIDE); return Answer(h, 0);
    case CDM_SETDEFEXT: d->default_ext = Text(reinterpret_cast<LPCWSTR>(lp)); return Answer(h, 0);
    default: return FALSE;
  }
}

// The hook's procedure as the child dialog's; without a hook the child only shows its controls.
// The dialog's record is a window property, so the hook keeps the child's user data for itself.
constexpr const char16_t* kChildProp = u"MfpFileDialog";

// Passes the child's messages to the caller's hook. Those that come before WM_INITDIALOG find no
// property yet and are not passed on.
INT_PTR ChildProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* d = static_cast<FileDlg*>(GetPropW(h, kChildProp));
  if (msg == WM_INITDIALOG) {
    d = reinterpret_cast<FileDlg*>(lp);
    SetPropW(h, kChildProp, d);
    d->child = h;
    // The hook expects the OPENFILENAMEW in lParam at WM_INITDIALOG, not the FileDlg that was used
    // to create the window.
    lp = reinterpret_cast<LPARAM>(d->ofn);
  }
  // The property goes with the window's last message; d was read above, so the hook still receives
  // this message.
  if (msg == WM_NCDESTROY) RemovePropW(h, kChildProp);
  // Without a hook, TRUE for WM_INITDIALOG lets the dialog manager set the default focus, and
  // every other message is left unhandled.
  if (!d || !(d->ofn->Flags & OFN_ENABLEHOOK) || !d->ofn->lpfnHook) return msg == WM_INITDIALOG;
  return static_cast<INT_PTR>(d->ofn->lpfnHook(h, msg, wp, lp));
}

// The child dialog's template: the caller's (by name or in memory), or an empty one for a hook
// alone. False when a named template is missing or damaged.
bool ChildDescription(LPOPENFILENAMEW ofn, plat::DialogDescription* out, WORD* id) {
  *id = 0;
  // The template in memory wins when both template flags are set. hInstance then holds the
  // template's handle and not a module.
  if (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) {
    auto desc = plat::ParseDialogTemplateInMemory(ofn->hInstance);
    if (!desc) return false;
    *out = *desc;
  } else if (ofn->Flags & OFN_ENABLETEMPLATE) {
    HRSRC r = FindResourceW(ofn->hInstance, ofn->lpTemplateName, RT_DIALOG);
    const auto* data = r ? static_cast<const BYTE*>(LockResource(LoadResource(ofn->hInstance, r))) : nullptr;
    if (!data) return false;
    auto desc = plat::ParseDialogTemplate(std::span<const BYTE>(data, SizeofResource(ofn->hInstance, r)));
    if (!desc) return false;
    *out = *desc;
    // Only a template named by number has an id to pass on; for a string name or a template in
    // memory it stays 0.
    if (IS_INTRESOURCE(ofn->lpTemplateName)) *id = LOWORD(reinterpret_cast<ULONG_PTR>(ofn->lpTemplateName));
  } else {
    *out = plat::DialogDescription{};
  }
  // Whatever the template asked for, the child must be a plain visible child window: a popup or
  // caption style would make it a separate window instead of a part of the frame.
  out->style = (out->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME)) | WS_CHILD |
               DS_CONTROL | WS_VISIBLE | WS_CLIPSIBLINGS;
  // Lets Tab and the dialog manager's other keyboard moves reach the controls inside the child.
  out->ex_style |= WS_EX_CONTROLPARENT;
  out->caption.clear();
  out->x = 0, out->y = 0;
  return true;
}

// Makes the dialog with its child; false (the dialog error set) when it cannot be made.
bool Open(FileDlg& d, const ui::CommonDialogRequest& req) {
  // Builds the frame, fills its controls, adds the child and only then shows the window and
  // notifies the hook. On failure the frame may already exist; FileDialog destroys it.
  const std::u16string caption = req.title.empty() ? (d.save ? u"Save As" : u"Open") : req.title;
  d.frame = plat::CreateDialogFromDescription(nullptr, FrameDescription(caption, d.save, d.ofn->Flags), 0,
                                              d.ofn->hwndOwner, &FrameProc, reinterpret_cast<LPARAM>(&d));
  if (!d.frame) return Failed(CDERR_DIALOGFAILURE);
  HWND types = d.Item(cmb1);
  for (const auto& f : d.filters) SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
  if (!d.filters.empty()) {
    // An index outside the list falls back to the first filter and is written to the caller's
    // record: with two filters, 0 or 5 becomes 1.
    if (d.ofn->nFilterIndex < 1 || d.ofn->nFilterIndex > d.filters.size()) d.ofn->nFilterIndex = 1;
    SendMessageW(types, CB_SETCURSEL, d.ofn->nFilterIndex - 1, 0);
  }
  std::u16string name = req.initial;
  // A folder in the proposed name overrides the initial one: "C:\Docs\a.txt" opens "C:\Docs" with
  // "a.txt" in the name field. The folder must be taken first, since the next statement cuts it
  // off the name.
  if (NameStart(name) > 0) {
    d.folder = d.PathOf(name.substr(0, NameStart(name) - 1));
    name = name.substr(NameStart(name));
  }
  SetWindowTextW(d.Item(edt1), name.c_str());
  HWND folders = d.Item(cmb2);
  SendMessageW(folders, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.folder.c_str()));
  SendMessageW(folders, CB_SETCURSEL, 0, 0);
  if (d.ofn->Flags & OFN_READONLY) SendMessageW(d.Item(chx1), BM_SETCHECK, BST_CHECKED, 0);

  RECT client{};
  GetClientRect(d.frame, &client);
  // Measured before the frame grows, so it marks the end of the platform's own controls and the
  // start of the child's area.
  d.child_top = client.bottom;
  if (d.ofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) {
    plat::DialogDescription desc;
    WORD id = 0;
    if (!ChildDescription(d.ofn, &desc, &id)) return Failed(CDERR_FINDRESFAILURE);
    desc.y = 0;
    // With a template in memory hInstance is no module, so none is passed.
    HINSTANCE inst = (d.ofn->Flags & OFN_ENABLETEMPLATEHANDLE) ? nullptr : d.ofn->hInstance;
    HWND child = plat::CreateDialogFromDescription(inst, desc, id, d.frame, &ChildProc, reinterpret_cast<LPARAM>(&d));
    // The hook already runs during creation and may have closed the frame.
    if (!child || !IsWindow(d.frame)) return Failed(CDERR_DIALOGFAILURE);
    RECT rc{};
    GetWindowRect(child, &rc);
    SetWindowPos(child, nullptr, 0, d.child_top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The dialog grows to hold the child below its own controls.
    RECT want{0, 0, std::max<LONG>(client.right, rc.right - rc.left), d.child_top + (rc.bottom - rc.top)};
    // `want` is a client size so far; this adds the borders and caption that SetWindowPos counts
    // in.
    AdjustWindowRectEx(&want, static_cast<DWORD>(GetWindowLongPtrW(d.frame, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(d.frame, GWL_EXSTYLE)));
    SetWindowPos(d.frame, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Needed as well as the WM_SIZE handling, which does not run if the frame's size did not
    // change.
    d.Layout();
  }
  ShowWindow(d.frame, SW_SHOWNA);
  // Sent after the layout, so a hook that moves or measures controls here works with their final
  // places.
  d.Notify(CDN_INITDONE);
  // Open set the first folder directly and not through ChangeFolder, so the hook is told of it
  // here.
  d.Notify(CDN_FOLDERCHANGE);
  return true;
}

// The person's moves for one answer: the type, the folder, the name.
void Apply(FileDlg& d, const ui::CommonDialogAnswer& a) {
  // Answers count filters from 1; 0, an index past the list and the type already chosen change
  // nothing. The type comes before the name, so a name the hook writes on CDN_TYPECHANGE is
  // replaced by the answer's own.
  if (a.filter_index > 0 && static_cast<size_t>(a.filter_index) <= d.filters.size() &&
      static_cast<DWORD>(a.filter_index) != d.ofn->nFilterIndex)
    plat::ComboUserSelect(d.Item(cmb1), a.filter_index - 1);
  // The hook runs during the type change and may have closed the dialog.
  if (!IsWindow(d.frame)) return;
  const std::u16string path = d.PathOf(a.path);
  // Relies on a.path not being empty, which FileDialog checks before each call. A trailing slash
  // or an existing folder means the answer moves to a folder and names no file.
  const bool folder_only = a.path.back() == u'\\' || a.path.back() == u'/' || IsFolder(path);
  const size_t start = NameStart(path);
  if (start > 0) d.ChangeFolder(folder_only ? path : path.substr(0, start - 1));
  // The name field keeps its text, and Accept then works with that text in the new folder; if it
  // is empty, the session is asked again.
  if (folder_only) return;
  const std::u16string name = path.substr(start);
  HWND edit = d.Item(edt1);
  // A hook or CDM message may have left the field for display only. A differing name is reported
  // and not typed, so Accept goes on with the text already there.
  if (GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) {
    if (name != d.Spec())
      ui::ReportFailure("the file name field is read-only: \"" + plat::ToUtf8(name) + "\" cannot be typed");
    return;
  }
  SetWindowTextW(edit, name.c_str());
}

// kRefused keeps the dialog open and asks the session again. The other two end it, and only
// kAccepted makes the call return TRUE.
enum class Outcome { kAccepted, kRefused, kFailed };

// OK pressed: the checks a person would meet, then the hook's CDN_FILEOK.
Outcome Accept(FileDlg& d) {
  LPOPENFILENAMEW ofn = d.ofn;
  const std::u16string spec = d.Spec();
  if (spec.empty()) return Outcome::kRefused;  // nothing to take: the dialog stays
  std::u16string path = d.PathOf(spec);
  // Done before the checks below, so they test the name that will be returned: "a" with the
  // default "txt" is looked up as "a.txt". A name with an extension of its own keeps it.
  if (ExtensionStart(path) == 0 && !d.default_ext.empty() && path.back() != u'.') path += u"." + d.default_ext;
  const std::u16string folder = path.substr(0, NameStart(path) > 0 ? NameStart(path) - 1 : 0);
  const bool exists = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  const std::u16string name = path.substr(NameStart(path));
  const std::u16string caption = WindowText(d.frame);
  const std::u16string folder_dir = folder.size() == 2 ? folder + u"\\" : folder;  // a drive alone means its root
  if ((ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !folder.empty() && !IsFolder(folder_dir)) {
    ui::ReportFailure("the folder of \"" + plat::ToUtf8(path) + "\" does not exist");
    return Outcome::kFailed;
  }
  // This ends the dialog before the create prompt further down, so that prompt can appear only
  // without OFN_FILEMUSTEXIST.
  if (!d.save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
    ui::ReportFailure("\"" + plat::ToUtf8(path) + "\" does not exist");
    return Outcome::kFailed;
  }
  if (d.save && exists && (ofn->Flags & OFN_NOREADONLYRETURN) &&
      (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY)) {
    const std::u16string m = name + u"\nThis file is set to read-only.\nTry again with a different file name.";
    MessageBoxW(d.frame, m.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return Outcome::kRefused;  // the dialog stays for another name
  }
  if (d.save && exists && (ofn->Flags & OFN_OVERWRITEPROMPT)) {
    const std::u16string q = name + u" already exists.\nDo you want to replace it?";
    if (MessageBoxW(d.frame, q.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return Outcome::kFailed;
  }
  if (!d.save && !exists && (ofn->Flags & OFN_CREATEPROMPT)) {
    const std::u16string q = name + u"\nThis file does not exist.\nDo you want to create it?";
    if (MessageBoxW(d.frame, q.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return Outcome::kFailed;
  }
  // The NUL counts too: a path of 20 characters needs nMaxFile of at least 21. With 20, the first
  // element becomes 21 and the path is not copied.
  if (path.size() + 1 > ofn->nMaxFile) {
    // The size needed, in the first WORD of the buffer.
    if (ofn->nMaxFile >= 1) ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
    Failed(FNERR_BUFFERTOOSMALL);
    return Outcome::kFailed;
  }
  // The buffer, offsets and read-only flag are filled in before CDN_FILEOK, because the hook
  // judges the choice by reading them from the record.
  std::memcpy(ofn->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  // Both offsets are in characters from the start: "C:\Docs\a.txt" gives 8 for the name and 10 for
  // the extension, which is 0 when there is none.
  ofn->nFileOffset = static_cast<WORD>(NameStart(path));
  ofn->nFileExtension = static_cast<WORD>(ExtensionStart(path));
  // A hidden box offers no choice, so the caller's flag stays as it was.
  if (IsWindowVisible(d.Item(chx1))) {
    if (SendMessageW(d.Item(chx1), BM_GETCHECK, 0, 0) == BST_CHECKED) ofn->Flags |= OFN_READONLY;
    else ofn->Flags &= ~OFN_READONLY;
  }
  // Any nonzero answer from the hook vetoes the choice: the dialog stays open for another answer,
  // although the buffer already holds this path.
  if (d.Notify(CDN_FILEOK) != 0) return Outcome::kRefused;
  // The hook may have put another path into the buffer: the offsets follow what is there.
  const std::u16string_view kept(ofn->lpstrFile, ofn->nMaxFile);
  // Reads no further than nMaxFile, even if the hook left no NUL in the buffer.
  path = std::u16string(kept.substr(0, std::min(kept.find(u'\0'), kept.size())));
  ofn->nFileOffset = static_cast<WORD>(NameStart(path));
  ofn->nFileExtension = static_cast<WORD>(ExtensionStart(path));
  const std::u16string title = path.substr(NameStart(path));
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    // A long title is cut to leave room for the NUL: "a.txt" with nMaxFileTitle 4 gives "a.t".
    const std::size_t n = std::min<std::size_t>(title.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, title.data(), n * sizeof(WCHAR));
    ofn->lpstrFileTitle[n] = 0;
  }
  const std::u16string ext = ofn->nFileExtension ? path.substr(ofn->nFileExtension) : std::u16string();
  // Letter case does not count, so "TXT" matches "txt". A path without an extension differs from
  // any default, and without a default the flag is cleared.
  if (!d.default_ext.empty() && !plat::EqualsNoCase(ext, d.default_ext)) ofn->Flags |= OFN_EXTENSIONDIFFERENT;
  else ofn->Flags &= ~OFN_EXTENSIONDIFFERENT;
  const std::u16string kept_folder = path.substr(0, NameStart(path) > 0 ? NameStart(path) - 1 : 0);
  DWORD err = 0;
  // Follows the path the hook left, not the one typed. A bare "C:" gets its backslash because it
  // would otherwise mean the drive's current folder and not its root.
  if (!(ofn->Flags & OFN_NOCHANGEDIR) && !kept_folder.empty())
    plat::SetCurrentDirectoryPath(kept_folder.size() == 2 ? kept_folder + u"\\" : kept_folder, &err);
  return Outcome::kAccepted;
}

BOOL FileDialog(LPOPENFILENAMEW ofn, bool save) {
  // Cleared first, so after a plain cancel CommDlgExtendedError returns 0 and not the code of an
  // earlier dialog.
  plat::commdlg::SetError(0);
  if (!ofn) return Failed(CDERR_INITIALIZATION);
  // The older, shorter record is accepted too, so code here must not touch the fields that follow
  // its end, such as FlagsEx.
  if (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)
    return Failed(CDERR_STRUCTSIZE);
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return Failed(CDERR_INITIALIZATION);
  if (ofn->hwndOwner && !IsWindow(ofn->hwndOwner)) return Failed(CDERR_DIALOGFAILURE);
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) return Failed(CDERR_NOHOOK);
  // Both windows keep pointers to this local, so the frame, and the child with it, must be gone
  // before the function returns.
  FileDlg d;
  d.ofn = ofn;
  d.save = save;
  d.filters = Filters(ofn->lpstrFilter);
  d.default_ext = Text(ofn->lpstrDefExt);
  ui::CommonDialogRequest req;
  req.kind = save ? ui::CommonDialog::kSaveFile : ui::CommonDialog::kOpenFile;
  req.owner = ofn->hwndOwner;
  req.title = Text(ofn->lpstrTitle);
  // The proposed name: the caller's buffer, read no further than its size.
  const std::u16string_view initial(ofn->lpstrFile, ofn->nMaxFile);
  // If the buffer holds no NUL, all nMaxFile characters are taken.
  req.initial = std::u16string(initial.substr(0, std::min(initial.find(u'\0'), initial.size())));
  req.initial_dir = Text(ofn->lpstrInitialDir);
  req.filter = FilterText(d.filters);
  req.default_ext = d.default_ext;
  req.flags = ofn->Flags;
  // Nobody is there without a session: cancelled, as before any dialog shows.
  if (!ui::SessionActive()) return FALSE;
  // d.folder is still empty here, so PathOf joins nothing to a relative initial directory and
  // leaves it to FullWindowsPath.
  d.folder = req.initial_dir.empty() ? plat::CurrentDirectory() : d.PathOf(req.initial_dir);

  // An owner that was disabled before the call is left so afterwards.
  const bool disable_owner = ofn->hwndOwner && IsWindowEnabled(ofn->hwndOwner);
  if (disable_owner) EnableWindow(ofn->hwndOwner, FALSE);
  BOOL result = FALSE;
  if (Open(d, req)) {
    // One round for each answer. A cancel, an empty path or a closed frame leaves the result FALSE
    // with no dialog error.
    for (;;) {
      req.dialog = d.frame;
      req.hook_dialog = d.child;
      const ui::CommonDialogAnswer a = ui::AnswerCommonDialog(req);
      if (!a.ok || a.path.empty() || !IsWindow(d.frame)) break;
      Apply(d, a);
      // Apply sends notifications, and the hook may close the dialog in any of them.
      if (!IsWindow(d.frame)) break;
      const Outcome o = Accept(d);
      if (o == Outcome::kAccepted) result = TRUE;
      if (o != Outcome::kRefused) break;
    }
  }
  // Enabled before the frame is destroyed: Windows would otherwise pass activation to some other
  // window, since a disabled owner cannot take it.
  if (disable_owner) EnableWindow(ofn->hwndOwner, TRUE);
  if (d.frame && IsWindow(d.frame)) DestroyWindow(d.frame);
  return result;
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return FileDialog(lpofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return FileDialog(lpofn, true); }
