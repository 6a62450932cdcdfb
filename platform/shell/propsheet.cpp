// Property sheets: page handles, the frame with its buttons, lazily made pages and the
// notifications between them (win/prsht.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "loader/dlgtemplate.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "propsheet_internal.h"
#include "winsys/automation_hooks.h"
#include "win/commctrl.h"
#include "win/prsht.h"
#include "win/winresource.h"
#include "shell/classes.h"

namespace {

// --- Page handles ----------------------------------------------------------------------------

// A page handle owns a copy of its page record (the caller's whole record, dwSize bytes, at
// least a full PROPSHEETPAGEW so that every field can be read).
struct PageRec {
  std::vector<std::uint64_t> storage;
  bool in_sheet = false;                // held by a running sheet, which destroys it
  std::vector<std::uint32_t> indirect;  // PSP_DLGINDIRECT: the page's own copy of the template
  const DLGTEMPLATE* Template() const { return reinterpret_cast<const DLGTEMPLATE*>(indirect.data()); }
  PROPSHEETPAGEW* psp() { return reinterpret_cast<PROPSHEETPAGEW*>(storage.data()); }
};

std::mutex g_pages_mu;
std::unordered_set<PageRec*>& LivePages() {
  static auto* s = new std::unordered_set<PageRec*>;
  return *s;
}

PageRec* RecOf(HPROPSHEETPAGE h) {
  std::lock_guard<std::mutex> l(g_pages_mu);
  auto* r = reinterpret_cast<PageRec*>(h);
  return LivePages().count(r) ? r : nullptr;
}

HPROPSHEETPAGE HandleOf(PageRec* r) { return reinterpret_cast<HPROPSHEETPAGE>(r); }

// Destroys a handle: removed from the live set first, so a second destroy finds nothing.
void ReleasePage(PageRec* r) {
  {
    std::lock_guard<std::mutex> l(g_pages_mu);
    if (!LivePages().erase(r)) return;
  }
  PROPSHEETPAGEW* p = r->psp();
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_RELEASE, p);
  if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent) --*p->pcRefParent;
  delete r;
}

// --- Sheets ----------------------------------------------------------------------------------

// The sheet's layout in dialog units of its pages' font: margins around the page area and the
// button row, the buttons and the gap between them.
constexpr int kMarginDlu = 7;
constexpr int kButtonWidthDlu = 50;
constexpr int kButtonHeightDlu = 14;
constexpr int kButtonGapDlu = 4;
constexpr int kTabControlId = 0x3020;  // the strip's id, as the platform's sheets have it
constexpr int kDefaultPageWidth = 330;
constexpr int kDefaultPageHeight = 250;

// Pixels of a sheet whose base units are bx, by, as the dialog manager converts.
struct Units {
  int bx = plat::kDialogBaseX;
  int by = plat::kDialogBaseY;
  int X(int du) const { return du * bx / 4; }
  int Y(int du) const { return du * by / 8; }
};

struct SheetPage {
  PageRec* rec = nullptr;
  HWND hwnd = nullptr;
  bool failed = false;   // could not be made (refused by its callback, bad template)
  bool changed = false;  // PSM_CHANGED since the last apply
  std::u16string title;
  WORD template_id = 0;
};

struct Sheet {
  HWND frame = nullptr;
  HWND host = nullptr;  // parent of the pages when the sheet has a page host, else the frame
  HWND tab = nullptr;   // the tab strip (none in a wizard)
  HWND owner = nullptr;
  HINSTANCE instance = nullptr;  // module of the caption's string id
  DWORD flags = 0;
  std::u16string caption;
  PFNPROPSHEETCALLBACK callback = nullptr;
  std::vector<SheetPage> pages;
  int current = -1;
  RECT page_area{};
  Units units;
  bool sheet_changed = false;  // PSM_CHANGED from a window that is no page
  bool applied = false;        // an apply has succeeded
  int restart = 0;             // ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM
  bool ended = false;
  INT_PTR result = 0;
  DWORD wiz_buttons = PSWIZB_BACK | PSWIZB_NEXT;
  bool finish_text_set = false;
  std::function<void()> on_applied;

  bool wizard() const { return (flags & (PSH_WIZARD | PSH_WIZARD97 | PSH_AEROWIZARD | PSH_WIZARD_LITE)) != 0; }
  HWND parent_of_pages() const { return host ? host : frame; }
  // Where a page's top-left corner goes in its parent: the page host covers the page area.
  POINT page_origin() const { return host ? POINT{0, 0} : POINT{page_area.left, page_area.top}; }
};

std::mutex g_sheets_mu;
std::unordered_map<HWND, std::shared_ptr<Sheet>>& Sheets() {
  static auto* m = new std::unordered_map<HWND, std::shared_ptr<Sheet>>;
  return *m;
}

std::shared_ptr<Sheet> SheetOf(HWND frame) {
  std::lock_guard<std::mutex> l(g_sheets_mu);
  auto it = Sheets().find(frame);
  return it == Sheets().end() ? nullptr : it->second;
}

WORD TemplateIdOf(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  if (name && name[0] == u'#') return static_cast<WORD>(std::atoi(plat::ToUtf8(plat::U16View(name + 1)).c_str()));
  return 0;
}

std::u16string ResourceText(HINSTANCE inst, LPCWSTR text) {
  if (!text) return {};
  if (!IS_INTRESOURCE(text)) return std::u16string(plat::U16View(text));
  WCHAR buf[512];
  const int n = LoadStringW(inst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buf, 512);
  return std::u16string(buf, static_cast<std::size_t>(std::max(n, 0)));
}

// The template of a page, parsed for its size and caption.
std::optional<plat::DialogDescription> PageTemplate(PageRec& rec) {
  const PROPSHEETPAGEW& p = *rec.psp();
  if (p.dwFlags & PSP_DLGINDIRECT) return plat::ParseDialogTemplateInMemory(rec.Template());
  HRSRC r = FindResourceW(p.hInstance, p.pszTemplate, RT_DIALOG);
  if (!r) return std::nullopt;
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(p.hInstance, r)));
  if (!data) return std::nullopt;
  return plat::ParseDialogTemplate(std::span<const BYTE>(data, SizeofResource(p.hInstance, r)));
}

LRESULT Notify(Sheet& s, int index, UINT code, LPARAM lp) {
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return 0;
  HWND page = s.pages[static_cast<std::size_t>(index)].hwnd;
  if (!page || !IsWindow(page)) return 0;
  // A page that handles the notification without setting a result answers 0, never what it
  // left there for an earlier one.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s.frame;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lp;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

void SetButtonShown(HWND frame, int id, bool shown, bool enabled) {
  if (HWND b = GetDlgItem(frame, id)) {
    ShowWindow(b, shown ? SW_SHOWNA : SW_HIDE);
    EnableWindow(b, enabled ? TRUE : FALSE);
  }
}

void UpdateButtons(Sheet& s) {
  const bool page_help =
      s.current >= 0 && (s.pages[static_cast<std::size_t>(s.current)].rec->psp()->dwFlags & PSP_HASHELP) != 0;
  if (HWND help = GetDlgItem(s.frame, IDHELP)) EnableWindow(help, page_help || (s.flags & PSH_HASHELP) ? TRUE : FALSE);
  if (!s.wizard()) {
    bool any = s.sheet_changed;
    for (const auto& p : s.pages) any = any || p.changed;
    if (HWND apply = GetDlgItem(s.frame, ID_APPLY_NOW)) EnableWindow(apply, any ? TRUE : FALSE);
    return;
  }
  const DWORD b = s.wiz_buttons;
  const bool finish =
      (b & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) || (s.flags & PSH_WIZARDHASFINISH) || s.finish_text_set;
  SetButtonShown(s.frame, ID_WIZBACK, !s.finish_text_set, (b & PSWIZB_BACK) != 0);
  const bool next_shown = !s.finish_text_set && (!finish || (s.flags & PSH_WIZARDHASFINISH));
  SetButtonShown(s.frame, ID_WIZNEXT, next_shown, (b & PSWIZB_NEXT) != 0);
  SetButtonShown(
      s.frame, ID_WIZFINISH, finish,
      !(b & PSWIZB_DISABLEDFINISH) && ((b & PSWIZB_FINISH) || (s.flags & PSH_WIZARDHASFINISH) || s.finish_text_set));
}

// What a page's template may say that a page inside a sheet never has. Page templates are
// often marked disabled (so that a dialog editor does not run them alone); a page inside a
// sheet is enabled, or none of its controls could take the focus or a click.
constexpr DWORD kPageFrameStyles = WS_CAPTION | WS_SYSMENU | WS_POPUP | WS_THICKFRAME | DS_MODALFRAME | WS_BORDER |
                                   WS_DLGFRAME | WS_VISIBLE | WS_DISABLED;
constexpr DWORD kPageFrameExStyles = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;

// Makes the page's window the first time it is shown.
bool MakePage(Sheet& s, int index) {
  SheetPage& pg = s.pages[static_cast<std::size_t>(index)];
  if (pg.hwnd) return IsWindow(pg.hwnd) != FALSE;
  if (pg.failed) return false;
  PROPSHEETPAGEW* p = pg.rec->psp();
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback && !p->pfnCallback(nullptr, PSPCB_CREATE, p)) {
    pg.failed = true;
    return false;
  }
  std::optional<plat::DialogDescription> tmpl = PageTemplate(*pg.rec);
  if (!tmpl) {
    pg.failed = true;
    return false;
  }
  // A page is a plain hidden child of the sheet, whatever its template says: no caption, system
  // menu or frame of its own (its caption is only its tab's title).
  tmpl->style = (tmpl->style & ~kPageFrameStyles) | WS_CHILD | DS_CONTROL;
  tmpl->ex_style &= ~kPageFrameExStyles;
  HWND parent = s.parent_of_pages();
  HWND h = plat::CreateDialogFromDescription(p->hInstance, *tmpl, pg.template_id, parent, p->pfnDlgProc,
                                             reinterpret_cast<LPARAM>(p));
  if (!h) {
    pg.failed = true;
    return false;
  }
  pg.hwnd = h;
  ShowWindow(h, SW_HIDE);
  SetWindowPos(h, HWND_BOTTOM, s.page_origin().x, s.page_origin().y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

// Shows page `index`: the current page may refuse to be left (PSN_KILLACTIVE), the new one
// is made when needed and told (PSN_SETACTIVE); a wizard page that answers -1 is skipped in
// the direction `step`. `leave` false: the current page is not asked (after a failed apply,
// a removed page).
bool Activate(Sheet& s, int index, int step = 1, bool leave = true) {
  const int n = static_cast<int>(s.pages.size());
  if (index < 0 || index >= n) return false;
  if (index == s.current) return true;
  const int old = s.current;
  if (leave && old >= 0 && Notify(s, old, PSN_KILLACTIVE, 0)) return false;
  int target = index;
  while (target >= 0 && target < n) {
    if (MakePage(s, target)) {
      s.current = target;
      const LRESULT r = Notify(s, target, PSN_SETACTIVE, 0);
      if (r != -1 || !s.wizard()) break;
    }
    // A page that cannot be made (or, in a wizard, refuses) is passed over in the direction
    // of travel.
    target += step != 0 ? step : 1;
  }
  if (target < 0 || target >= n) {
    // Nothing could be shown: back to the old page.
    s.current = old;
    if (old >= 0) Notify(s, old, PSN_SETACTIVE, 0);
    return false;
  }
  if (old >= 0 && old != s.current) {
    HWND oh = s.pages[static_cast<std::size_t>(old)].hwnd;
    if (oh && IsWindow(oh)) ShowWindow(oh, SW_HIDE);
  }
  HWND nh = s.pages[static_cast<std::size_t>(s.current)].hwnd;
  SetWindowPos(nh, HWND_TOP, s.page_origin().x, s.page_origin().y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  if (s.tab) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.current), 0);
  UpdateButtons(s);
  return true;
}

// The strip's tab for page `index` (TCM_INSERTITEMW), titled as the page.
void InsertTab(const Sheet& s, int index) {
  if (!s.tab) return;
  std::u16string title = s.pages[static_cast<std::size_t>(index)].title;
  TCITEMW it{};
  it.mask = TCIF_TEXT;
  it.pszText = title.data();
  SendMessageW(s.tab, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
}

// A person moving to another page by the strip or the keys: the page left may refuse
// (PSN_KILLACTIVE), else the other page is shown. True when it is.
bool ChangeByPerson(Sheet& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.pages.size()) || index == s.current) return false;
  if (s.current >= 0 && Notify(s, s.current, PSN_KILLACTIVE, 0)) return false;
  const bool shown = Activate(s, index, 1, false);
  if (!shown && s.tab && s.current >= 0) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.current), 0);
  return shown;
}

int IndexOfTemplate(const Sheet& s, LPARAM id) {
  for (std::size_t i = 0; i < s.pages.size(); ++i)
    if (s.pages[i].template_id != 0 && s.pages[i].template_id == static_cast<WORD>(id)) return static_cast<int>(i);
  return -1;
}

int IndexOfHandle(const Sheet& s, HPROPSHEETPAGE h) {
  for (std::size_t i = 0; i < s.pages.size(); ++i)
    if (HandleOf(s.pages[i].rec) == h) return static_cast<int>(i);
  return -1;
}

int IndexOfWindow(const Sheet& s, HWND w) {
  for (std::size_t i = 0; i < s.pages.size(); ++i)
    if (w && s.pages[i].hwnd == w) return static_cast<int>(i);
  return -1;
}

void End(Sheet& s, INT_PTR result) {
  s.ended = true;
  s.result = result;
  PostMessageW(s.frame, WM_NULL, 0, 0);  // wakes the modal loop
}

INT_PTR FinalResult(const Sheet& s) {
  if (!s.applied) return 0;
  return s.restart ? s.restart : 1;
}

// OK, Apply: the current page is left (PSN_KILLACTIVE), then every page made so far gets
// PSN_APPLY in page order. True when all accepted.
bool Apply(Sheet& s, bool closing) {
  if (s.current >= 0 && Notify(s, s.current, PSN_KILLACTIVE, 0)) return false;
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) {
    if (!s.pages[static_cast<std::size_t>(i)].hwnd) continue;
    const LRESULT r = Notify(s, i, PSN_APPLY, closing ? TRUE : FALSE);
    if (r == PSNRET_INVALID) {
      if (i != s.current) Activate(s, i, 1, false);
      return false;
    }
    if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  for (auto& p : s.pages) p.changed = false;
  s.sheet_changed = false;
  s.applied = true;
  UpdateButtons(s);
  if (s.on_applied) s.on_applied();
  return true;
}

void Cancel(Sheet& s, bool close_box) {
  if (s.current >= 0 && Notify(s, s.current, PSN_QUERYCANCEL, 0)) return;
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i)
    if (s.pages[static_cast<std::size_t>(i)].hwnd) Notify(s, i, PSN_RESET, close_box ? TRUE : FALSE);
  End(s, FinalResult(s));
}

// A wizard's Back or Next: the page answers 0 (neighbour), -1 (stay) or a template id.
void WizardStep(Sheet& s, int step) {
  if (s.current < 0) return;
  const LRESULT r = Notify(s, s.current, step > 0 ? PSN_WIZNEXT : PSN_WIZBACK, 0);
  if (r == -1) return;
  int target = s.current + step;
  if (r != 0) {
    target = IndexOfTemplate(s, r);
    if (target < 0) return;
  }
  Activate(s, target, step);
}

void Finish(Sheet& s) {
  if (s.current < 0) return;
  if (Notify(s, s.current, PSN_WIZFINISH, 0)) return;
  s.applied = true;
  End(s, FinalResult(s));
}

void PressButton(Sheet& s, int button) {
  if ((s.flags & PSH_USECALLBACK) && s.callback) s.callback(s.frame, PSCB_BUTTONPRESSED, button);
  switch (button) {
    case PSBTN_OK:
      if (Apply(s, true)) End(s, FinalResult(s));
      break;
    case PSBTN_CANCEL: Cancel(s, false); break;
    case PSBTN_APPLYNOW:
      if (Apply(s, false) && s.current >= 0) Notify(s, s.current, PSN_SETACTIVE, 0);
      break;
    case PSBTN_HELP: Notify(s, s.current, PSN_HELP, 0); break;
    case PSBTN_BACK: WizardStep(s, -1); break;
    case PSBTN_NEXT: WizardStep(s, 1); break;
    case PSBTN_FINISH: Finish(s); break;
    default: break;
  }
}

int ButtonOfCommand(int id) {
  switch (id) {
    case IDOK: return PSBTN_OK;
    case IDCANCEL: return PSBTN_CANCEL;
    case ID_APPLY_NOW: return PSBTN_APPLYNOW;
    case IDHELP: return PSBTN_HELP;
    case ID_WIZBACK: return PSBTN_BACK;
    case ID_WIZNEXT: return PSBTN_NEXT;
    case ID_WIZFINISH: return PSBTN_FINISH;
    default: return -1;
  }
}

int ButtonIdOf(int button) {
  static const int kIds[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
  return button >= 0 && button <= PSBTN_MAX ? kIds[button] : 0;
}

void AddPage(Sheet& s, PageRec* rec) {
  {
    std::lock_guard<std::mutex> l(g_pages_mu);
    rec->in_sheet = true;
  }
  SheetPage pg;
  pg.rec = rec;
  const PROPSHEETPAGEW* p = rec->psp();
  pg.template_id = (p->dwFlags & PSP_DLGINDIRECT) ? 0 : TemplateIdOf(p->pszTemplate);
  if (p->dwFlags & PSP_USETITLE) pg.title = ResourceText(p->hInstance, p->pszTitle);
  else if (auto t = PageTemplate(*rec)) pg.title = t->caption;
  s.pages.push_back(std::move(pg));
}

void RemovePage(Sheet& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return;
  SheetPage pg = s.pages[static_cast<std::size_t>(index)];
  s.pages.erase(s.pages.begin() + index);
  if (s.tab) SendMessageW(s.tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
  const bool was_current = s.current == index;
  if (s.current > index) --s.current;
  if (was_current) {
    s.current = -1;
    if (!s.pages.empty()) Activate(s, std::min(index, static_cast<int>(s.pages.size()) - 1), 1, false);
  }
  if (pg.hwnd && IsWindow(pg.hwnd)) DestroyWindow(pg.hwnd);
  ReleasePage(pg.rec);
  UpdateButtons(s);
}

std::u16string TitleText(DWORD style, std::u16string text) {
  if (style & PSH_PROPTITLE) return text + u" Properties";
  return text;
}

// The sheet's own keys: Ctrl+Tab and Ctrl+Page Down to the next page, Ctrl+Shift+Tab and
// Ctrl+Page Up to the one before, round the ends. True when the key was the sheet's.
bool SheetKey(Sheet& s, int vk) {
  if (!s.tab || s.ended || !(GetKeyState(VK_CONTROL) & 0x8000)) return false;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  int step = 0;
  if (vk == VK_TAB) step = shift ? -1 : 1;
  else if (vk == VK_NEXT) step = 1;
  else if (vk == VK_PRIOR) step = -1;
  const int n = static_cast<int>(s.pages.size());
  if (step == 0 || n == 0) return false;
  if (n > 1) ChangeByPerson(s, ((s.current < 0 ? 0 : s.current) + step + n) % n);
  return true;
}

LRESULT HandleSheetMessage(Sheet& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case PSM_SETCURSEL: {
      const int i = lp ? IndexOfHandle(s, reinterpret_cast<HPROPSHEETPAGE>(lp)) : static_cast<int>(wp);
      return Activate(s, i) ? TRUE : FALSE;
    }
    case PSM_SETCURSELID: return Activate(s, IndexOfTemplate(s, lp)) ? TRUE : FALSE;
    case PSM_REMOVEPAGE: {
      const int i = lp ? IndexOfHandle(s, reinterpret_cast<HPROPSHEETPAGE>(lp)) : static_cast<int>(wp);
      RemovePage(s, i);
      return 0;
    }
    case PSM_ADDPAGE: {
      PageRec* r = RecOf(reinterpret_cast<HPROPSHEETPAGE>(lp));
      if (!r || r->in_sheet || s.pages.size() >= MAXPROPPAGES) return FALSE;
      AddPage(s, r);
      InsertTab(s, static_cast<int>(s.pages.size()) - 1);
      return TRUE;
    }
    case PSM_CHANGED: {
      const int i = IndexOfWindow(s, reinterpret_cast<HWND>(wp));
      if (i >= 0) s.pages[static_cast<std::size_t>(i)].changed = true;
      else s.sheet_changed = true;
      UpdateButtons(s);
      return 0;
    }
    case PSM_UNCHANGED: {
      const int i = IndexOfWindow(s, reinterpret_cast<HWND>(wp));
      if (i >= 0) s.pages[static_cast<std::size_t>(i)].changed = false;
      else s.sheet_changed = false;
      UpdateButtons(s);
      return 0;
    }
    case PSM_RESTARTWINDOWS: s.restart = std::max(s.restart, ID_PSRESTARTWINDOWS); return 0;
    case PSM_REBOOTSYSTEM: s.restart = ID_PSREBOOTSYSTEM; return 0;
    case PSM_CANCELTOCLOSE:
      if (HWND c = GetDlgItem(s.frame, IDCANCEL)) EnableWindow(c, FALSE);
      if (HWND ok = GetDlgItem(s.frame, IDOK)) SetWindowTextW(ok, u"Close");
      return 0;
    case PSM_QUERYSIBLINGS:
      for (const auto& p : s.pages)
        if (p.hwnd && IsWindow(p.hwnd))
          if (LRESULT r = SendMessageW(p.hwnd, PSM_QUERYSIBLINGS, wp, lp)) return r;
      return 0;
    case PSM_APPLY: return Apply(s, false) ? TRUE : FALSE;
    case PSM_SETTITLEW: {
      const std::u16string t = ResourceText(s.instance, reinterpret_cast<LPCWSTR>(lp));
      SetWindowTextW(s.frame, TitleText(static_cast<DWORD>(wp), t).c_str());
      return 0;
    }
    case PSM_SETWIZBUTTONS:
      s.wiz_buttons = static_cast<DWORD>(lp);
      UpdateButtons(s);
      return 0;
    case PSM_PRESSBUTTON: {
      // Pressed when the sheet's loop runs again, as a click would be.
      const int id = ButtonIdOf(static_cast<int>(wp));
      if (id) PostMessageW(s.frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return 0;
    }
    case PSM_SETFINISHTEXTW:
      s.finish_text_set = true;
      if (HWND f = GetDlgItem(s.frame, ID_WIZFINISH)) SetWindowTextW(f, reinterpret_cast<LPCWSTR>(lp));
      UpdateButtons(s);
      return 0;
    case PSM_SETNEXTTEXTW:
      if (HWND n = GetDlgItem(s.frame, ID_WIZNEXT)) SetWindowTextW(n, reinterpret_cast<LPCWSTR>(lp));
      return 0;
    case PSM_GETTABCONTROL: return reinterpret_cast<LRESULT>(s.tab);
    case PSM_ISDIALOGMESSAGE: {
      auto* m = reinterpret_cast<LPMSG>(lp);
      if (m && m->message == WM_KEYDOWN && (m->hwnd == s.frame || IsChild(s.frame, m->hwnd)) &&
          SheetKey(s, static_cast<int>(m->wParam)))
        return TRUE;
      return IsDialogMessageW(s.frame, m);
    }
    case PSM_GETCURRENTPAGEHWND:
      if (s.ended || s.current < 0) return 0;
      return reinterpret_cast<LRESULT>(s.pages[static_cast<std::size_t>(s.current)].hwnd);
    case PSM_HWNDTOINDEX: return IndexOfWindow(s, reinterpret_cast<HWND>(wp));
    case PSM_INDEXTOHWND: return wp < s.pages.size() ? reinterpret_cast<LRESULT>(s.pages[wp].hwnd) : 0;
    case PSM_PAGETOINDEX: return IndexOfHandle(s, reinterpret_cast<HPROPSHEETPAGE>(lp));
    case PSM_INDEXTOPAGE: return wp < s.pages.size() ? reinterpret_cast<LRESULT>(HandleOf(s.pages[wp].rec)) : 0;
    case PSM_IDTOINDEX: return IndexOfTemplate(s, lp);
    case PSM_INDEXTOID: return wp < s.pages.size() ? s.pages[wp].template_id : 0;
    case PSM_GETRESULT: return s.ended ? s.result : -1;
    case PSM_RECALCPAGESIZES: return TRUE;
    default: return 0;
  }
}

bool IsSheetMessage(UINT msg) { return msg >= PSM_SETCURSEL && msg <= PSM_ENABLEWIZBUTTONS; }

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  std::shared_ptr<Sheet> s = SheetOf(hwnd);
  if (s) {
    if (IsSheetMessage(msg)) return HandleSheetMessage(*s, msg, wp, lp);
    switch (msg) {
      case WM_COMMAND: {
        const int b = ButtonOfCommand(LOWORD(wp));
        if (b >= 0 && HIWORD(wp) == BN_CLICKED && !s->ended) {
          HWND btn = GetDlgItem(hwnd, LOWORD(wp));
          if (btn && !IsWindowEnabled(btn)) return 0;
          PressButton(*s, b);
          return 0;
        }
        break;
      }
      case WM_NOTIFY: {
        // The strip: a click asks the page to be left first, then shows the chosen page.
        const auto* n = reinterpret_cast<const NMHDR*>(lp);
        if (!n || !s->tab || n->hwndFrom != s->tab) break;
        if (n->code == TCN_SELCHANGING)
          return s->ended || (s->current >= 0 && Notify(*s, s->current, PSN_KILLACTIVE, 0)) ? TRUE : FALSE;
        if (n->code == TCN_SELCHANGE) {
          const int want = static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
          if (!Activate(*s, want, 1, false) && s->current >= 0)
            SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->current), 0);
        }
        return 0;
      }
      case WM_CLOSE: {
        HWND c = GetDlgItem(hwnd, IDCANCEL);
        if (!s->ended && (!c || IsWindowEnabled(c))) Cancel(*s, true);
        return 0;
      }
      case WM_NCDESTROY: {
        {
          std::lock_guard<std::mutex> l(g_sheets_mu);
          Sheets().erase(hwnd);
        }
        for (auto& p : s->pages) ReleasePage(p.rec);
        s->pages.clear();
        break;
      }
      default: break;
    }
  }
  return DefDlgProcW(hwnd, msg, wp, lp);
}

// The page host passes the sheet's messages on to the frame.
LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (IsSheetMessage(msg)) return SendMessageW(GetParent(hwnd), msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND MakeButton(const Sheet& s, int id, const char16_t* text, int x, int y, bool def) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  HWND b = CreateWindowExW(0, u"Button", text, style, x, y, s.units.X(kButtonWidthDlu), s.units.Y(kButtonHeightDlu),
                           s.frame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  if (b) SendMessageW(b, WM_SETFONT, SendMessageW(s.frame, WM_GETFONT, 0, 0), FALSE);
  return b;
}

// Frees the page handles of a sheet that could not be made (the sheet owned them).
INT_PTR Fail(std::vector<PageRec*>& recs, DWORD error) {
  for (PageRec* r : recs) ReleasePage(r);
  SetLastError(error);
  return -1;
}

HWND CreateSheet(const PROPSHEETHEADERW& h, const plat::sheets::SheetOptions& opt, std::shared_ptr<Sheet>& out,
                 INT_PTR* failure) {
  *failure = 0;
  std::vector<PageRec*> recs;
  const DWORD flags = h.dwFlags;
  if (h.nPages > MAXPROPPAGES) {
    *failure = -1;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & PSH_PROPSHEETPAGE) {
    const BYTE* at = reinterpret_cast<const BYTE*>(h.ppsp);
    for (UINT i = 0; i < h.nPages && at; ++i) {
      const auto* p = reinterpret_cast<const PROPSHEETPAGEW*>(at);
      HPROPSHEETPAGE ph = CreatePropertySheetPageW(p);
      if (!ph) {
        Fail(recs, ERROR_INVALID_PARAMETER);
        *failure = -1;
        return nullptr;
      }
      recs.push_back(reinterpret_cast<PageRec*>(ph));
      at += p->dwSize;
    }
  } else {
    for (UINT i = 0; i < h.nPages && h.phpage; ++i) {
      PageRec* r = RecOf(h.phpage[i]);
      if (!r || r->in_sheet) {
        Fail(recs, ERROR_INVALID_HANDLE);
        *failure = -1;
        return nullptr;
      }
      recs.push_back(r);
    }
  }
  if (recs.empty()) {
    *failure = Fail(recs, ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_shared<Sheet>();
  s->flags = flags;
  s->instance = h.hInstance;
  s->owner = h.hwndParent ? GetAncestor(h.hwndParent, GA_ROOT) : nullptr;
  s->callback = (flags & PSH_USECALLBACK) ? h.pfnCallback : nullptr;
  s->on_applied = opt.on_applied;
  s->caption = TitleText(flags, ResourceText(h.hInstance, h.pszCaption));
  for (PageRec* r : recs) AddPage(*s, r);

  // The page area fits the largest page template, each measured in its own dialog units; the
  // sheet's margins and buttons are in the units of the first page's font, which the frame and
  // its buttons use.
  int pw = 0, ph = 0;
  HFONT font = nullptr;
  bool have_units = false;
  for (auto& pg : s->pages) {
    if (auto t = PageTemplate(*pg.rec)) {
      Units u;
      plat::TemplateBaseUnits(*t, &u.bx, &u.by);
      pw = std::max(pw, u.X(t->cx));
      ph = std::max(ph, u.Y(t->cy));
      if (!have_units) {
        s->units = u;
        font = plat::CreateTemplateFont(*t);
        have_units = true;
      }
    }
  }
  if (pw == 0) pw = kDefaultPageWidth;
  if (ph == 0) ph = kDefaultPageHeight;
  const Units& u = s->units;
  const int mx = u.X(kMarginDlu), my = u.Y(kMarginDlu);
  s->page_area = RECT{mx, my, mx + pw, my + ph};

  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | WS_CLIPCHILDREN;
  DWORD ex = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  if ((s->flags & PSH_USECALLBACK) && s->callback) {
    // The frame's template as the callback may change it: style, extended style, count, and
    // position and size in dialog units (two-byte packing, 18 bytes).
    BYTE tmpl[18] = {};
    std::memcpy(tmpl, &style, 4);
    std::memcpy(tmpl + 4, &ex, 4);
    s->callback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(tmpl));
    std::memcpy(&style, tmpl, 4);
    std::memcpy(&ex, tmpl + 4, 4);
    style = (style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
  }
  HWND frame = CreateWindowExW(ex, u"#32770", s->caption.c_str(), style & ~WS_VISIBLE, 0, 0, 100, 100, s->owner,
                               nullptr, nullptr, nullptr);
  if (!frame) {
    if (font) DeleteObject(font);
    *failure = -1;
    for (auto& p : s->pages) ReleasePage(p.rec);
    return nullptr;
  }
  s->frame = frame;
  {
    std::lock_guard<std::mutex> l(g_sheets_mu);
    Sheets()[frame] = s;
  }
  SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameProc));
  // Enter, Escape and Tab in a page reach the frame's buttons; the frame owns the font.
  plat::AdoptDialog(frame, u.bx, u.by, font);

  // The strip stands in the margins; the pages fill its display area (TCM_ADJUSTRECT), and
  // the buttons go below it.
  RECT strip = s->page_area;
  if (!s->wizard()) {
    s->tab =
        CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, mx, my, pw, ph,
                        frame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTabControlId)), nullptr, nullptr);
  }
  if (s->tab) {
    SendMessageW(s->tab, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (int i = 0; i < static_cast<int>(s->pages.size()); ++i) InsertTab(*s, i);
    RECT outer{0, 0, pw, ph};
    SendMessageW(s->tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&outer));
    strip = RECT{mx, my, mx + outer.right - outer.left, my + outer.bottom - outer.top};
    MoveWindow(s->tab, strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top, FALSE);
    s->page_area = strip;
    SendMessageW(s->tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&s->page_area));
  }
  const int client_w = strip.right + mx;
  const int buttons_y = strip.bottom + my;
  const int client_h = buttons_y + u.Y(kButtonHeightDlu) + my;
  RECT wr{0, 0, client_w, client_h};
  AdjustWindowRectEx(&wr, style, FALSE, ex);
  const int w = wr.right - wr.left, hgt = wr.bottom - wr.top;
  SetWindowPos(frame, nullptr, (plat::kScreenWidth - w) / 2, (plat::kScreenHeight - hgt) / 2, w, hgt,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (opt.page_host) {
    const RECT& a = s->page_area;
    s->host = CreateWindowExW(WS_EX_CONTROLPARENT, u"MfpSheetPageHost", u"", WS_CHILD | WS_VISIBLE, a.left, a.top,
                              a.right - a.left, a.bottom - a.top, frame, nullptr, nullptr, nullptr);
  }

  // Buttons from the right edge leftwards.
  bool any_help = (flags & PSH_HASHELP) != 0;
  for (auto& pg : s->pages) any_help = any_help || (pg.rec->psp()->dwFlags & PSP_HASHELP);
  std::vector<std::pair<int, const char16_t*>> buttons;
  if (s->wizard()) {
    buttons = {{ID_WIZBACK, u"< &Back"}, {ID_WIZNEXT, u"&Next >"}, {ID_WIZFINISH, u"Finish"}, {IDCANCEL, u"Cancel"}};
  } else {
    buttons = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    if (!(flags & PSH_NOAPPLYNOW)) buttons.push_back({ID_APPLY_NOW, u"&Apply"});
  }
  if (any_help) buttons.push_back({IDHELP, u"Help"});
  const int step = u.X(kButtonWidthDlu) + u.X(kButtonGapDlu);
  int bx = client_w - u.X(kMarginDlu) - static_cast<int>(buttons.size()) * step + u.X(kButtonGapDlu);
  for (auto& [id, text] : buttons) {
    MakeButton(*s, id, text, bx, buttons_y, id == IDOK || id == ID_WIZNEXT);
    bx += step;
  }
  if (s->wizard()) SendMessageW(frame, DM_SETDEFID, ID_WIZNEXT, 0);
  // In the keyboard order the strip comes after the buttons; it paints below the pages.
  if (s->tab) SetWindowPos(s->tab, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  UpdateButtons(*s);

  // The first page shown.
  int start = 0;
  if (flags & PSH_USEPSTARTPAGE) {
    const std::u16string want = ResourceText(h.hInstance, h.pStartPage);
    for (std::size_t i = 0; i < s->pages.size(); ++i)
      if (plat::EqualsNoCase(s->pages[i].title, want)) start = static_cast<int>(i);
  } else if (h.nStartPage < s->pages.size()) {
    start = static_cast<int>(h.nStartPage);
  }
  bool shown = Activate(*s, start);
  for (int i = 0; !shown && i < static_cast<int>(s->pages.size()); ++i) shown = Activate(*s, i);
  if (!shown) {
    DestroyWindow(frame);
    *failure = -1;
    return nullptr;
  }
  if (s->callback) s->callback(frame, PSCB_INITIALIZED, 0);
  out = s;
  return frame;
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW p) {
  if (!p || p->dwSize < PROPSHEETPAGEW_V1_SIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A page from a template in memory keeps a copy of it, so the caller's block may go.
  std::vector<std::uint32_t> indirect;
  if (p->dwFlags & PSP_DLGINDIRECT) {
    const auto desc = p->pResource ? plat::ParseDialogTemplateInMemory(p->pResource) : std::nullopt;
    if (!desc) {
      SetLastError(p->pResource ? ERROR_INVALID_DATA : ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    indirect.assign((desc->bytes + 3) / 4, 0);
    std::memcpy(indirect.data(), p->pResource, desc->bytes);
  }
  auto* r = new PageRec;
  r->indirect = std::move(indirect);
  const std::size_t size = std::max<std::size_t>(p->dwSize, sizeof(PROPSHEETPAGEW));
  r->storage.assign((size + 7) / 8, 0);
  std::memcpy(r->storage.data(), p, p->dwSize);
  PROPSHEETPAGEW* c = r->psp();
  {
    std::lock_guard<std::mutex> l(g_pages_mu);
    LivePages().insert(r);
  }
  if ((c->dwFlags & PSP_USEREFPARENT) && c->pcRefParent) ++*c->pcRefParent;
  if ((c->dwFlags & PSP_USECALLBACK) && c->pfnCallback) c->pfnCallback(nullptr, PSPCB_ADDREF, c);
  return HandleOf(r);
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPage) {
  PageRec* r = RecOf(hPage);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (r->in_sheet) {
    // A running sheet destroys its pages itself.
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  ReleasePage(r);
  return TRUE;
}

namespace plat::sheets {

INT_PTR RunSheet(const PROPSHEETHEADERW& h, const SheetOptions& opt) {
  std::shared_ptr<Sheet> s;
  INT_PTR failure = 0;
  HWND frame = CreateSheet(h, opt, s, &failure);
  if (!frame) return failure ? failure : -1;
  HWND owner = s->owner;
  const bool disable_owner = owner && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, FALSE);
  ShowWindow(frame, SW_SHOWNORMAL);
  if (!s->ended && plat::automation::SessionActive()) {
    const bool scripted = plat::automation::RunSheetScript(frame);
    if (scripted && !s->ended && IsWindow(frame))
      plat::automation::ReportFailure("property sheet \"" + ToUtf8(s->caption) + "\" is still open after its script");
    if (!s->ended && IsWindow(frame)) Cancel(*s, false);
    if (!s->ended) End(*s, FinalResult(*s));  // a page that refuses to be cancelled is closed all the same
  }
  while (!s->ended && IsWindow(frame)) {
    MSG m;
    const BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (r < 0) break;
    if (m.message == WM_KEYDOWN && (m.hwnd == frame || IsChild(frame, m.hwnd)) &&
        SheetKey(*s, static_cast<int>(m.wParam)))
      continue;
    if (!IsDialogMessageW(frame, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  const INT_PTR result = s->ended ? s->result : FinalResult(*s);
  if (disable_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(frame)) {
    ShowWindow(frame, SW_HIDE);
    DestroyWindow(frame);
  }
  if (owner && IsWindow(owner) && plat::IsOwnWindow(owner)) SetActiveWindow(owner);
  return result;
}

bool IsSheetFrame(HWND frame) { return SheetOf(frame) != nullptr; }

bool HandleSheetKey(HWND frame, int vk) {
  auto s = SheetOf(frame);
  return s && SheetKey(*s, vk);
}

int PageCount(HWND frame) {
  auto s = SheetOf(frame);
  return s ? static_cast<int>(s->pages.size()) : 0;
}

int CurrentPage(HWND frame) {
  auto s = SheetOf(frame);
  return s ? s->current : -1;
}

std::u16string PageTitle(HWND frame, int index) {
  auto s = SheetOf(frame);
  if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return {};
  return s->pages[static_cast<std::size_t>(index)].title;
}

HWND PageWindow(HWND frame, int index) {
  auto s = SheetOf(frame);
  if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return nullptr;
  return s->pages[static_cast<std::size_t>(index)].hwnd;
}

bool SheetEnded(HWND frame) {
  auto s = SheetOf(frame);
  return !s || s->ended;
}

bool IsPageHandle(HPROPSHEETPAGE page) { return RecOf(page) != nullptr; }

}  // namespace plat::sheets

INT_PTR PropertySheetW(LPCPROPSHEETHEADERW h) {
  if (!h || h->dwSize < PROPSHEETHEADERW_V1_SIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (h->dwFlags & PSH_MODELESS) {
    std::shared_ptr<Sheet> s;
    INT_PTR failure = 0;
    HWND frame = CreateSheet(*h, {}, s, &failure);
    if (!frame) return -1;
    ShowWindow(frame, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(frame);
  }
  return plat::sheets::RunSheet(*h, {});
}

void plat::shell::RegisterSheetPageHostClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = u"MfpSheetPageHost";
  plat::RegisterSystemClass(wc);
  // The automation layer reads sheets through these.
  static const plat::automation::SheetHooks hooks = {
      plat::sheets::IsSheetFrame, plat::sheets::PageCount,  plat::sheets::CurrentPage,    plat::sheets::PageTitle,
      plat::sheets::PageWindow,   plat::sheets::SheetEnded, plat::sheets::HandleSheetKey,
  };
  plat::automation::SetSheetHooks(&hooks);
}
