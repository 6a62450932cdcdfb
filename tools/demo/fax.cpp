// The fax step of the demo: the fax printer "Demo Fax" with the fax driver's own files on the
// lab device's port, initialised through its configuration file, its paper names, its document
// sheet run by a script (a typed fax number and an e-mail address, a business cover sheet with a
// subject, two recipients chosen in the shipped address-book viewer; each page saved as a
// picture), the job run through the job host (the fax header in the stream) and the cover
// sheet's texts where they stand.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <mfptest/viewer_script.h>

#include "demoprinter/demo_printer.h"
#include "job_checks.h"
#include "pclxl_reader.h"
#include "destinations.h"
#include "sheet.h"
#include "plat/filestream.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"
#include "win/compstui.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "plat/testing/spooladmin.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/libloaderapi.h"
#include "win/processenv.h"
#include "win/winddiui.h"
#include "win/winspool.h"

namespace demo {
namespace {

// Copies the characters only, so no terminating zero ends up in an installed file.
std::vector<BYTE> Bytes(std::string_view s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Gathers the port, the driver's file names and the source of each file in one PrinterInstall
// record and returns the code of plat::InstallPrinter; RunFaxStep goes on only with ERROR_SUCCESS.
DWORD InstallFaxPrinter(const char16_t* name, const std::filesystem::path& libraries,
                        const std::filesystem::path& xpi) {
  plat::PrinterInstall p;
  p.name = name;
  p.port = {u"IP_127.0.0.1", u"Standard TCP/IP Port", u"Standard TCP/IP Port", PORT_TYPE_WRITE | PORT_TYPE_READ};
  p.driver.name = u"Demo Fax Driver";
  // The rendering kit's files are not part of this system: small stand-ins hold their names.
  p.driver.driver_path = u"faxdrv.dll";
  p.driver.data_file = u"fax.pdf";
  p.driver.config_file = u"faxui.dll";
  p.driver.help_file = u"faxhelp.chm";
  // Each name here and in the four fields above has an entry of the same name in p.files. A file
  // added to the driver needs both: its name in this record and the source of its content.
  p.driver.dependent_files = {u"faxdrvum.dll",   u"faxres.dll",     u"fax.xpi",       u"mfpquery.dll",
                              u"ipquery.dll",    u"devconfig.dll",  u"dtpicker.dll",  u"fontdl.dll",
                              u"faxcoverst.ovl", u"faxcoverbu.ovl", u"faxcoverpr.ovl"};
  // Pairs a Windows file name with a library of the build: faxui.dll takes its content from
  // faxui.so in the libraries folder.
  const auto built = [&](const char16_t* file, const std::string& library) {
    p.files.push_back({file, libraries / (library + ".so"), {}});
  };
  // An entry has either a host path to copy from or, with std::nullopt in its place, the bytes of
  // its content.
  p.files.push_back({u"faxdrv.dll", std::nullopt, Bytes("rendering driver stand-in\n")});
  p.files.push_back({u"faxdrvum.dll", std::nullopt, Bytes("user-mode rendering stand-in\n")});
  p.files.push_back({u"fax.pdf", std::nullopt, std::vector<BYTE>(64, 0)});
  p.files.push_back({u"faxhelp.chm", std::nullopt, Bytes("Demo Fax help\n")});
  p.files.push_back({u"fax.xpi", xpi, {}});
  built(u"faxui.dll", "faxui");
  built(u"faxres.dll", "faxres");
  built(u"mfpquery.dll", "mfpquery");
  built(u"ipquery.dll", "ipquery");
  built(u"devconfig.dll", "devconfig");
  built(u"dtpicker.dll", "dtpicker");
  built(u"fontdl.dll", "fontdl");
  // The cover templates the build writes.
  const std::filesystem::path covers = libraries.parent_path() / "faxui" / "covers";
  // With libraries at /b/lib the templates come from /b/faxui/covers, for example
  // /b/faxui/covers/faxcoverbu.ovl.
  for (const char16_t* cover : {u"faxcoverst.ovl", u"faxcoverbu.ovl", u"faxcoverpr.ovl"})
    p.files.push_back({cover, covers / plat::ToUtf8(cover), {}});
  // On a second run over the same system root the printer is already there, so the record asks for
  // a replacement.
  p.replace = plat::PrinterExists(name);
  p.location = u"Demo lab";
  return plat::InstallPrinter(p);
}

namespace abv = mfptest::viewer;

// The address-book viewer as the send page finds it: "abviewer.dll" with its language library,
// private database and manager in the system directory, and the private book holding the two
// contacts the demo chooses (added once; a book of another step keeps its contacts).
bool PrepareViewer() {
  // The first library that cannot be installed ends the function with false; RunFaxStep then
  // leaves out the address-book part of its script and runs the rest.
  for (const char* lib : {"abviewer", "ablang", "contactdb", "abmanager"})
    if (!InstallBuildLibrary(lib, plat::SystemDirectory(), std::string(lib) + ".dll")) return false;
  char16_t profile[261] = {};
  const DWORD n = ExpandEnvironmentStringsW(u"%USERPROFILE%", profile, 261);
  // ExpandEnvironmentStringsW returns the length with the terminating zero, 0 on failure and a
  // number above the buffer's size when the text does not fit, so only 1 to 261 leaves a usable
  // path.
  if (n == 0 || n > 261) return false;
  // The result is not looked at, because from the second run on the folder already exists.
  CreateDirectoryW((std::u16string(profile) + u"\\abviewer").c_str(), nullptr);
  std::vector<contactdb::ContactRecord> missing;
  for (const auto& c : {abv::Contact("Clara", "Weiss", "+49 40 5550 12", "", "Clara Weiss"),
                        abv::Contact("David", "Okafor", "", "david@example.com", "David Okafor")}) {
    // The book is opened anew for each contact. When the library, one of its functions or the book
    // is not available, found stays false and the contact counts as missing.
    bool found = false;
    HMODULE db = LoadLibraryW(u"contactdb.dll");
    auto open = db ? reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open")) : nullptr;
    auto close = db ? reinterpret_cast<void (*)()>(GetProcAddress(db, "Close")) : nullptr;
    auto next =
        db ? reinterpret_cast<std::int32_t (*)(contactdb::ContactRecord*)>(GetProcAddress(db, "PopulateContact"))
           : nullptr;
    if (open && close && next && open("ZKConDB", 'r') == 1) {
      // Records are read until PopulateContact returns 0 or less or a display name matches. strcmp
      // minds case, so "clara weiss" would not count as Clara Weiss.
      contactdb::ContactRecord r{};
      while (!found && next(&r) > 0) found = std::strcmp(r.display_name, c.display_name) == 0;
      close();
    }
    // The three function pointers lead into this library and must not be used after this call; the
    // next round fetches them again.
    if (db) FreeLibrary(db);
    if (!found) missing.push_back(c);
  }
  // Only contacts that were not found are handed over, which keeps repeated runs from entering
  // them twice.
  return abv::AddContacts("ZKConDB", missing);
}

}  // namespace

void RunFaxStep(const std::filesystem::path& libraries, const std::filesystem::path& xpi,
                const std::filesystem::path& job_host) {
  constexpr const char16_t* kFax = u"Demo Fax";
  std::printf("Fax printer:\n");
  if (const DWORD rc = InstallFaxPrinter(kFax, libraries, xpi); rc != ERROR_SUCCESS) {
    std::printf("  installing failed: error %u\n", rc);
    return;
  }
  // OpenPrinterW and the driver's entry points take a writable string, so the constant is copied
  // first.
  std::u16string name = kFax;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) {
    std::printf("  the printer cannot be opened\n");
    return;
  }
  HMODULE ui = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\faxui.dll");
  auto event =
      ui ? reinterpret_cast<BOOL (*)(LPWSTR, INT, DWORD, LPARAM)>(GetProcAddress(ui, "DrvPrinterEvent")) : nullptr;
  auto caps = ui ? reinterpret_cast<DWORD (*)(HANDLE, LPWSTR, WORD, void*, DEVMODEW*)>(
                       GetProcAddress(ui, "DrvDeviceCapabilities"))
                 : nullptr;
  auto convert = ui ? reinterpret_cast<BOOL (*)(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD)>(
                          GetProcAddress(ui, "DrvConvertDevMode"))
                    : nullptr;
  // When the library did not load, all three pointers are null, so that case ends here too.
  if (!event || !caps || !convert) {
    std::printf("  the fax driver's entry points are missing\n");
    if (ui) FreeLibrary(ui);
    ClosePrinter(printer);
    return;
  }
  // The initialise event runs as the system account, as the spooler runs it.
  plat::SetThreadImpersonation(std::u16string(plat::kSystemUser));
  // Event 3 is PRINTER_EVENT_INITIALIZE. It is sent before the driver is asked for paper names or
  // shows its sheet.
  const BOOL initialised = event(name.data(), 3, 0, 0);
  // Ends the impersonation; without this the sheet and address-book calls below would still run as
  // the system account.
  plat::SetThreadImpersonation(std::nullopt);
  std::printf("  installed on IP_127.0.0.1, initialised: %s\n", initialised ? "yes" : "no");
  // DC_PAPERNAMES uses slots of 64 characters, so name i starts at papers[i * 64], the third one
  // at 128. The buffer has eleven slots.
  std::vector<WCHAR> papers(64 * 11, 0);
  const DWORD count = caps(printer, name.data(), DC_PAPERNAMES, papers.data(), nullptr);
  std::printf("  papers (%u):", count);
  for (DWORD i = 0; i < count; ++i)
    std::printf("%s %s", i ? "," : "", plat::ToUtf8(plat::U16View(&papers[i * 64])).c_str());
  std::printf("\n");

  // The document sheet as a person fills it in.
  const bool viewer = PrepareViewer();
  std::vector<BYTE> devmode(4088, 0);
  LONG size = 4088;
  convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(devmode.data()), &size, 0);
  auto sheets = reinterpret_cast<LONG (*)(PROPSHEETUI_INFO*, LPARAM)>(GetProcAddress(ui, "DrvDocumentPropertySheets"));
  std::vector<BYTE> out(4088, 0);
  // DM_IN_BUFFER makes the sheet start from devmode, DM_PROMPT shows it and DM_COPY has the result
  // written to out, whose 4088 bytes are stated here.
  DOCUMENTPROPERTYHEADER header_in{sizeof header_in,
                                   0,
                                   printer,
                                   name.data(),
                                   reinterpret_cast<DEVMODEW*>(devmode.data()),
                                   reinterpret_cast<DEVMODEW*>(out.data()),
                                   4088,
                                   DM_PROMPT | DM_COPY | DM_IN_BUFFER};
  const std::filesystem::path pictures = plat::SystemRoot() / "demo";
  LONG sheet_rc = 0;
  std::vector<std::u16string> recipients;
  {
    namespace ui = plat::automation;
    // Inside this block ui is the automation namespace and hides the library handle of that name.
    // The session must exist before CommonPropertySheetUIW, which shows the dialogs that the
    // script answers.
    ui::Session session([](const std::string& why) { std::printf("  script: %s\n", why.c_str()); });
    // The sheet script clicks 17005 twice, and each click needs its own entry for dialog 17075.
    session.ExpectDialog(17075, [&](ui::DialogDriver& d) {
      d.Type(17079, u"+49 30 1234,5");
      ui::SavePicture(d.hwnd(), pictures / "fax-direct-dial.png");
      d.Ok();
    });
    // The second entry clicks 17076 first and then types into 17078 instead of 17079.
    session.ExpectDialog(17075, [](ui::DialogDriver& d) {
      d.Click(17076);
      d.Type(17078, u"fax@example.com");
      d.Ok();
    });
    // Tied to the same condition as the click on kAddressBook below, so that no viewer script
    // waits for a window that is never opened.
    if (viewer)
      abv::ChooseDestinations(
          session, {{u"Clara Weiss", true, false}, {u"David Okafor", false, true}}, [&](HWND window, const char* name) {
            const std::filesystem::path file = pictures / ("fax-address-book-" + std::string(name) + ".png");
            if (ui::SavePicture(window, file))
              std::printf("  address book: %s saved as %s\n", name, file.string().c_str());
          });
    ui::ExpectSheet(u"", [&](ui::SheetDriver& d) {
      d.Page().Click(17005);
      d.Page().Click(17005);
      if (viewer) d.Page().Click(fax::ids::kAddressBook);
      // Read before ChoosePage(1), because Page() follows the chosen page and the list is on the
      // first one.
      recipients = d.Page().Items(fax::ids::kList);
      d.ChoosePage(1);
      d.Page().Choose(17055, u"Business");
      d.Page().Type(17057, u"Quarterly figures");
      d.Page().Click(17061);
      d.Page().Click(17062);
      d.Page().Click(17065);
      const char* names[] = {"send", "cover", "sender", "about"};
      // The pictures are taken after all fields are filled. Page 1 becomes fax-page-cover.png; the
      // modulo keeps the index within the four names.
      for (int i = 0; i < d.PageCount(); ++i) {
        d.ChoosePage(i);
        const std::filesystem::path file = pictures / ("fax-page-" + std::string(names[i % 4]) + ".png");
        if (ui::SavePicture(d.hwnd(), file))
          std::printf("  page %s saved as %s\n", names[i % 4], file.string().c_str());
      }
      d.Ok();
    });
    DWORD result = 0;
    // The call returns once the sheet is closed, so recipients is filled by then. The sheet works
    // through the address of header_in, which must live that long.
    sheet_rc = CommonPropertySheetUIW(nullptr, sheets, reinterpret_cast<LPARAM>(&header_in), &result);
  }
  std::printf("  document sheet: %s; +49 30 1234,5 and fax@example.com typed in, %s, business cover sheet\n",
              sheet_rc == CPSUI_OK ? "OK" : "not applied",
              viewer ? "two recipients from the address-book viewer"
                     : "no address-book recipients (the viewer's libraries could not be installed)");
  std::printf("  recipients (%zu):\n", recipients.size());
  for (const std::u16string& r : recipients) std::printf("    %s\n", plat::ToUtf8(r).c_str());
  // Without a confirmed sheet the job runs with the device mode that was the sheet's input.
  if (sheet_rc == CPSUI_OK) devmode = out;

  // The job as the rendering kit runs it: the job host in a process of its own calls the fax
  // driver's GuiStartJob with the sheet's device mode and puts the fax header into the stream.
  const std::filesystem::path work = pictures / "fax-job", devmode_file = work / "job.devmode";
  std::error_code ec;
  std::filesystem::create_directories(work, ec);
  // The temporary stream closes the file at the end of this statement, before the job host is
  // started with its path.
  const bool stored = static_cast<bool>(
      std::ofstream(devmode_file, std::ios::binary)
          .write(reinterpret_cast<const char*>(devmode.data()), static_cast<std::streamsize>(devmode.size())));
  const demoprinter::JobStep job =
      stored ? demoprinter::RunJobStep(name, job_host, 1, work, devmode_file, "Fax memo") : demoprinter::JobStep{};
  std::printf("Fax job (mfpjobhost, 1 page):\n");
  if (job.exit_code != 0) {
    std::printf("  (job host exit %d: %s)\n", job.exit_code,
                stored ? job.error.c_str() : "the device mode could not be written");
  } else {
    std::printf("  fax header:\n");
    PrintHeaderLines(job.header);
    std::printf("  pages: %d\n", job.pages);
  }
  // The cover sheet's texts where they stand on the page (dots at 600 per inch).
  const std::string text_file = plat::ReadWholeFile(fax::FaxUserFile(printer, u"covertmp.ovl")).value_or("");
  const std::string template_file = plat::ReadWholeFile(fax::FaxUserFile(printer, u"cover.ovl")).value_or("");
  const std::vector<std::uint8_t> bytes(text_file.begin(), text_file.end()),
      templ(template_file.begin(), template_file.end());
  std::vector<pclxl::Operator> ops;
  std::string error;
  // Parsing starts behind the template's length: with a template of 5000 bytes and a file of 5600,
  // the last 600 are read. With equal sizes nothing is parsed and error stays empty.
  if (bytes.size() > templ.size() && pclxl::Read(bytes, templ.size(), &ops, &error)) {
    std::printf("  cover sheet texts:\n");
    // The position holds until the next 0x6B operator, so texts that follow each other without one
    // are printed with the same pair.
    int x = 0, y = 0;
    for (const auto& op : ops) {
      if (op.code == 0x6B) {
        x = static_cast<int>(op.Number(0x4C, 0));
        y = static_cast<int>(op.Number(0x4C, 1));
      }
      const pclxl::Attribute* data = op.code == 0xA8 ? op.Find(0xAB) : nullptr;
      if (!data) continue;
      std::string text;
      // With tag 0xC9 the text is a list of character codes, so 72 and 105 become "Hi"; otherwise
      // the raw bytes are the text.
      if (data->value.tag == 0xC9)
        for (double code : data->value.numbers) text.push_back(static_cast<char>(static_cast<int>(code)));
      else text.assign(data->value.raw.begin(), data->value.raw.end());
      std::printf("    (%4d, %4d) %s\n", x, y, text.c_str());
    }
  } else {
    std::printf("  cover sheet: no text (%s)\n", error.empty() ? "plain template copy" : error.c_str());
  }
  FreeLibrary(ui);
  ClosePrinter(printer);
}

}  // namespace demo
