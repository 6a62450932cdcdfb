// The manager's property sheets (contacts and groups): one frame, the private book's OK.
#include "dialogs.h"
#include "editstate.h"
#include "instance.h"
#include "plat/codepage.h"
#include "win/prsht.h"

namespace abmanager {

namespace {

thread_local Language* g_sheet_language = nullptr;

int CALLBACK SheetCallback(HWND sheet, UINT message, LPARAM) {
  if (message != PSCB_INITIALIZED || !g_sheet_language) return 0;
  if (EditState().book_kind != 0) {
    ShowWindow(GetDlgItem(sheet, IDOK), SW_HIDE);
    SetControlText(*g_sheet_language, sheet, IDCANCEL, 127);
  }
  EnableWindow(GetDlgItem(sheet, IDHELP), TRUE);
  return 0;
}

}  // namespace

bool RunManagerSheet(Language& language, UINT title, const std::vector<SheetPage>& pages, LPARAM param) {
  const std::u16string caption = plat::FromAnsi(language.Text(title));
  std::vector<std::u16string> titles;
  for (const SheetPage& p : pages) titles.push_back(plat::FromAnsi(language.Text(p.title)));
  std::vector<PROPSHEETPAGEW> psp(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    psp[i].dwSize = sizeof(PROPSHEETPAGEW);
    psp[i].dwFlags = PSP_USETITLE;
    psp[i].hInstance = ManagerInstance();
    psp[i].pszTemplate = MAKEINTRESOURCEW(pages[i].template_id);
    psp[i].pszTitle = titles[i].c_str();
    psp[i].pfnDlgProc = pages[i].proc;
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
  Language* outer = g_sheet_language;
  g_sheet_language = &language;
  const INT_PTR result = PropertySheetW(&psh);
  g_sheet_language = outer;
  return result > 0;
}

}  // namespace abmanager
