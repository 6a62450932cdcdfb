// The fax step of the demo: the fax printer "Demo Fax" with the fax driver's own files on the
// lab device's port, initialised through its configuration file, its paper names, a document's
// recipients (a typed fax number and an e-mail address), and the job header its GuiStartJob
// returns.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "destinations.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "plat/testing/spooladmin.h"
#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/winddiui.h"
#include "win/winspool.h"

namespace demo {
namespace {

std::vector<BYTE> Bytes(std::string_view s) { return std::vector<BYTE>(s.begin(), s.end()); }

DWORD InstallFaxPrinter(const char16_t* name, const std::filesystem::path& libraries, const std::filesystem::path& xpi) {
  plat::PrinterInstall p;
  p.name = name;
  p.port = {u"IP_127.0.0.1", u"Standard TCP/IP Port", u"Standard TCP/IP Port", PORT_TYPE_WRITE | PORT_TYPE_READ};
  p.driver.name = u"Demo Fax Driver";
  // The rendering kit's files are not part of this system: small stand-ins hold their names.
  p.driver.driver_path = u"faxdrv.dll";
  p.driver.data_file = u"fax.pdf";
  p.driver.config_file = u"faxui.dll";
  p.driver.help_file = u"faxhelp.chm";
  p.driver.dependent_files = {u"faxdrvum.dll", u"faxres.dll", u"fax.xpi", u"mfpquery.dll", u"ipquery.dll", u"devconfig.dll"};
  const auto built = [&](const char16_t* file, const std::string& library) {
    p.files.push_back({file, libraries / (library + ".so"), {}});
  };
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
  p.replace = plat::PrinterExists(name);
  p.location = u"Demo lab";
  return plat::InstallPrinter(p);
}

}  // namespace

void RunFaxStep(const std::filesystem::path& libraries, const std::filesystem::path& xpi) {
  constexpr const char16_t* kFax = u"Demo Fax";
  std::printf("Fax printer:\n");
  if (const DWORD rc = InstallFaxPrinter(kFax, libraries, xpi); rc != ERROR_SUCCESS) {
    std::printf("  installing failed: error %u\n", rc);
    return;
  }
  std::u16string name = kFax;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) {
    std::printf("  the printer cannot be opened\n");
    return;
  }
  HMODULE ui = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\faxui.dll");
  auto event = ui ? reinterpret_cast<BOOL (*)(LPWSTR, INT, DWORD, LPARAM)>(GetProcAddress(ui, "DrvPrinterEvent")) : nullptr;
  auto caps = ui ? reinterpret_cast<DWORD (*)(HANDLE, LPWSTR, WORD, void*, DEVMODEW*)>(GetProcAddress(ui, "DrvDeviceCapabilities"))
                 : nullptr;
  auto convert = ui ? reinterpret_cast<BOOL (*)(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD)>(GetProcAddress(ui, "DrvConvertDevMode"))
                    : nullptr;
  auto start = ui ? reinterpret_cast<int (*)(DEVMODEW*, char*, int*, BYTE*)>(GetProcAddress(ui, "GuiStartJob")) : nullptr;
  if (!event || !caps || !convert || !start) {
    std::printf("  the fax driver's entry points are missing\n");
    if (ui) FreeLibrary(ui);
    ClosePrinter(printer);
    return;
  }
  // The initialise event runs as the system account, as the spooler runs it.
  plat::SetThreadImpersonation(std::u16string(plat::kSystemUser));
  const BOOL initialised = event(name.data(), 3, 0, 0);
  plat::SetThreadImpersonation(std::nullopt);
  std::printf("  installed on IP_127.0.0.1, initialised: %s\n", initialised ? "yes" : "no");
  std::vector<WCHAR> papers(64 * 11, 0);
  const DWORD count = caps(printer, name.data(), DC_PAPERNAMES, papers.data(), nullptr);
  std::printf("  papers (%u):", count);
  for (DWORD i = 0; i < count; ++i) std::printf("%s %s", i ? "," : "", plat::ToUtf8(plat::U16View(&papers[i * 64])).c_str());
  std::printf("\n");

  // The fax sheets are not built: the document's recipients are stored as the send page's
  // apply stores them. The address-book viewer is not built either: no address-book recipients.
  fax::RecipientNode recipients;
  fax::AppendRecipient(recipients, fax::MakeFaxEntry(u"", u"+49 (30) 1234,5"), nullptr);
  fax::AppendRecipient(recipients, nullptr, fax::MakeMailEntry(u"", u"fax@example.com"));
  std::printf("  recipients: +49 (30) 1234,5 and fax@example.com typed in (no sheet, no address book in this build)\n");
  fax::WriteSenderInfoAppl(recipients, printer);

  std::vector<BYTE> devmode(4088, 0);
  LONG size = 4088;
  convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(devmode.data()), &size, 0);
  BYTE record[150] = {};
  const WCHAR* printer_name = name.c_str();
  std::memcpy(record + 2, &printer_name, sizeof printer_name);
  std::vector<char> header(8192, 0);
  int capacity = static_cast<int>(header.size());
  const int rc = start(reinterpret_cast<DEVMODEW*>(devmode.data()), header.data(), &capacity, record);
  std::printf("  GuiStartJob: %d\n", rc);
  if (rc == 1) {
    std::string text(header.data());
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      std::printf("    %s\n", text.substr(at, end - at).c_str());
      at = end == std::string::npos ? text.size() : end + 2;
    }
  }
  FreeLibrary(ui);
  ClosePrinter(printer);
}

}  // namespace demo
