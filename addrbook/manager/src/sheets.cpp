// The manager's property sheets (contacts and groups): one frame, the private book's OK.
#include "dialogs.h"
#include "editstate.h"
#include "instance.h"
#include "plat/codepage.h"
#include "win/htmlhelp.h"
#include "win/prsht.h"

namespace abmanager {

namespace {

// One run of a sheet: its texts, the help it opens, and the frame's own procedure.
struct SheetRun {
  Language* language;
  DWORD help_context;
  bool box_up = false;  // the help-file message is shown
  HWND help = nullptr;
  WNDPROC frame_proc = nullptr;
};

// The window property that leads from the sheet's window back to its run.
constexpr char16_t kRunProperty[] = u"ManagerSheetRun";

// The sheet callback gets no parameter of the caller's, so the run is handed over here; per
// thread, so sheets on different threads do not mix.
thread_local SheetRun* g_starting = nullptr;

// The sheet's Help button and F1: the help file, or its message.
LRESULT CALLBACK SheetFrameProc(HWND sheet, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* run = static_cast<SheetRun*>(GetPropW(sheet, kRunProperty));
  if (!run) return DefWindowProcW(sheet, message, wparam, lparam);
  if (message == WM_HELP) {
    // While the help-file message is up, a further F1 is swallowed instead of opening a second
    // message.
    if (!run->box_up) {
      if (HWND h = OpenHelp(*run->language, run->help_context, &run->box_up)) run->help = h;
    }
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDHELP && HIWORD(wparam) == BN_CLICKED) {
    if (IsWindowEnabled(GetDlgItem(sheet, IDHELP)))
      if (HWND h = OpenHelp(*run->language, run->help_context, &run->box_up)) run->help = h;
    return 0;
  }
  // Taken before the property goes: WM_NCDESTROY is the window's last message, and it still has to
  // reach the frame's own procedure.
  const WNDPROC frame = run->frame_proc;
  if (message == WM_NCDESTROY) RemovePropW(sheet, kRunProperty);
  return CallWindowProcW(frame, sheet, message, wparam, lparam);
}

int CALLBACK SheetCallback(HWND sheet, UINT message, LPARAM) {
  SheetRun* run = g_starting;
  if (message != PSCB_INITIALIZED || !run) return 0;
  // For a book kind other than 0 the sheet has no OK, and the remaining button takes text 127.
  if (EditState().book_kind != 0) {
    ShowWindow(GetDlgItem(sheet, IDOK), SW_HIDE);
    SetControlText(*run->language, sheet, IDCANCEL, 127);
  }
  // PSH_HASHELP shows the button, but it is enabled only for pages with PSP_HASHELP, which these
  // do not set.
  EnableWindow(GetDlgItem(sheet, IDHELP), TRUE);
  // The property is set before the procedure is replaced, so SheetFrameProc finds its run from the
  // first message on.
  SetPropW(sheet, kRunProperty, run);
  run->frame_proc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetFrameProc)));
  return 0;
}

}  // namespace

bool RunManagerSheet(Language& language, UINT title, const std::vector<SheetPage>& pages, LPARAM param,
                     DWORD help_context) {
  const std::u16string caption = plat::FromAnsi(language.Text(title));
  std::vector<std::u16string> titles;
  // All titles are gathered before the loop below takes their c_str(), since a growing vector may
  // move its strings and leave the page pointers dangling.
  for (const SheetPage& p : pages) titles.push_back(plat::FromAnsi(language.Text(p.title)));
  std::vector<PROPSHEETPAGEW> psp(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    psp[i].dwSize = sizeof(PROPSHEETPAGEW);
    psp[i].dwFlags = PSP_USETITLE;
    psp[i].hInstance = ManagerInstance();
    psp[i].pszTemplate = MAKEINTRESOURCEW(pages[i].template_id);
    psp[i].pszTitle = titles[i].c_str();
    psp[i].pfnDlgProc = pages[i].proc;
    // Every page receives the same `param`.
    psp[i].lParam = param;
  }
  PROPSHEETHEADERW psh{};
  psh.dwSize = sizeof psh;
  psh.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP | PSH_USECALLBACK;
  psh.hInstance = ManagerInstance();
  psh.pszCaption = caption.c_str();
  psh.nPages = static_cast<UINT>(psp.size());
  psh.ppsp = psp.data();
  psh.pfnCallback = SheetCallback;
  SheetRun run{&language, help_context};
  // Saved and put back, so a sheet run from within another one does not lose the outer run.
  SheetRun* outer = g_starting;
  g_starting = &run;
  const INT_PTR result = PropertySheetW(&psh);
  g_starting = outer;
  if (run.help) HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
  // PropertySheetW gives a positive value for OK, 0 for Cancel and -1 on failure; the last two
  // both become false.
  return result > 0;
}

}  // namespace abmanager
