// fax_shell_sheet PRINTER NUMBER: opens the fax printer's document sheet as a program of the
// test's choosing would, here copied to a file named "explorer.exe" so that the sheet is the
// Windows shell's; its script adds NUMBER through the direct-dial dialog and presses OK.
// Exit 0 when the sheet was applied, 1 when the driver does not load, 2 when the sheet was not
// applied or its script did not run as written.
#include <cstdio>
#include <string>
#include <vector>

#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "win/compstui.h"
#include "win/libloaderapi.h"
#include "win/winddiui.h"
#include "win/winspool.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fax_shell_sheet PRINTER NUMBER\n");
    return 1;
  }
  std::u16string name = plat::FromUtf8(argv[1]);
  const std::u16string number = plat::FromUtf8(argv[2]);
  HANDLE printer = nullptr;
  HMODULE ui = LoadLibraryW(u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\X64\\3\\faxui.dll");
  auto sheets =
      ui ? reinterpret_cast<LONG (*)(PROPSHEETUI_INFO*, LPARAM)>(GetProcAddress(ui, "DrvDocumentPropertySheets"))
         : nullptr;
  if (!sheets || !OpenPrinterW(name.data(), &printer, nullptr)) return 1;
  std::vector<BYTE> out(4088, 0);
  DOCUMENTPROPERTYHEADER header{
      sizeof header,      0, printer, name.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), 4088,
      DM_PROMPT | DM_COPY};
  bool script_failed = false;
  LONG rc = 0;
  {
    namespace automation = plat::automation;
    automation::Session session([&](const std::string& why) {
      std::fprintf(stderr, "fax_shell_sheet: %s\n", why.c_str());
      script_failed = true;
    });
    session.ExpectDialog(17075, [&](automation::DialogDriver& d) {
      d.Type(17079, number);
      d.Ok();
    });
    automation::ExpectSheet(u"", [](automation::SheetDriver& d) {
      d.Page().Click(17005);
      d.Ok();
    });
    DWORD result = 0;
    rc = CommonPropertySheetUIW(nullptr, sheets, reinterpret_cast<LPARAM>(&header), &result);
  }
  ClosePrinter(printer);
  FreeLibrary(ui);
  return rc == CPSUI_OK && !script_failed ? 0 : 2;
}
