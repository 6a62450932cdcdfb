// The demo printer: the driver's own libraries and data files on a network port, installed as
// the print system installs a printer (files copied, then the driver's initialise event), and
// the demo's steps on it: the document sheet through the driver's sheet entry with each page
// saved as a picture and the capability answers, a job through the job host, and the print
// tickets of its driver's provider.
//
//   demoprinter::Files files = demoprinter::BuildFiles(build_dir);
//   demoprinter::Install(u"Demo MFP", files, /*replace=*/true);
//   demoprinter::SheetStep sheet = demoprinter::RunSheetStep(u"Demo MFP", out_dir);
//   demoprinter::JobStep job = demoprinter::RunJobStep(u"Demo MFP", files.job_host, 2);
//   demoprinter::DeviceConfigStep cfg = demoprinter::RunDeviceConfigStep(u"Demo MFP", 15);
//   demoprinter::TicketStep tickets = demoprinter::RunTicketStep(u"Demo MFP", out_dir);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mfpdevice/agent.h"
#include "win/windef.h"
#include "win/winerror.h"

namespace demoprinter {

// Where the printer's files come from on the host.
struct Files {
  std::filesystem::path libraries;  // the build's lib/ folder (name.so)
  std::filesystem::path model;      // the model data file mkmodel wrote
  std::filesystem::path xpi;        // the model description file mkxpi wrote
  std::filesystem::path job_host;   // the mfpjobhost program
  std::filesystem::path renderer;   // the watermark renderer's stand-in, installed as "WM.EXE"
  std::filesystem::path profile;    // the shipped settings profile "prndrvpr.gps"
  std::string resource_library;     // the built library installed as "prnres.dll"
};

// The files of a build folder (bin/, lib/ and the data files the build wrote for the demo).
Files BuildFiles(const std::filesystem::path& build_dir);

// The driver's files by name in the driver directory, in the order the printer lists them.
std::vector<std::u16string> DriverFileNames();

// Installs the printer (port "IP_127.0.0.1"), runs the driver's initialise event through its
// configuration file and turns the device's SNMP communication on, as its Configuration page
// would. ERROR_SUCCESS, or the installation's error; an initialise that fails is
// ERROR_GEN_FAILURE.
DWORD Install(const std::u16string& name, const Files& files, bool replace);

// Stores the user's department code for the printer's jobs, protected for the user, as the
// sheet's apply stores a typed code. FALSE when the work folder or the file cannot be had.
BOOL StoreDepartmentCode(const std::u16string& printer, std::u16string_view code);

// The lab's device of the demo printer: family .15, department codes enforced, code 12345
// known, no user accounts.
mfpdevice::Profile LabDevice();
// The address the device's discovery stores for the printer's port (per user), where the
// device-query library looks the device up.
void StoreDeviceAddress(const std::u16string& port, const std::u16string& address);

struct SheetPage {
  std::u16string title;
  std::filesystem::path picture;  // empty when it could not be saved
};
struct SheetStep {
  LONG result = 0;  // what the common property-sheet service returned
  std::vector<SheetPage> pages;
  SheetPage summary;                        // the Basic page in text mode (Text button, 18181)
  std::vector<SheetPage> choices;           // pages after finishing choices (4 pages a sheet; staple, punch)
  std::vector<SheetPage> device_pages;      // the device sheet's pages
  std::vector<std::u16string> watermarks;   // the Effect page's watermark list (18089)
  std::vector<std::u16string> overlays;     // and its overlay images (18005)
  SheetPage gallery;                        // every page of the document sheet in one picture
  SheetPage device_gallery;                 // every page of the device sheet in one picture
  std::vector<WORD> papers;                 // DC_PAPERS
  std::vector<std::u16string> bin_names;    // DC_BINNAMES
  std::vector<std::u16string> paper_names;  // DC_PAPERNAMES
  DWORD print_rate = 0;                     // DC_PRINTRATE
  std::string error;                        // why the step could not run
};
// Opens the printer's document sheet through the configuration file's
// DrvDocumentPropertySheets, shows each page in turn and saves the sheet as a PNG picture
// "<out>/sheet-<n>.png", then the Basic page with its settings summary (the Text button) as
// "<out>/sheet-basic-text.png", the Basic page after choosing 4 pages per sheet on Finishing as
// "<out>/sheet-basic-4-pages.png" and the Finishing page with a staple and a punch position
// chosen as "<out>/sheet-finishing-staple-punch.png", and every page side by side as
// "<out>/sheet-gallery.png", closes it with Cancel; then the device sheet
// (DrvDevicePropertySheets) page by page as "<out>/device-<n>.png" and together as
// "<out>/device-gallery.png", closed with Cancel; then asks DrvDeviceCapabilities.
SheetStep RunSheetStep(const std::u16string& printer, const std::filesystem::path& out);

struct JobStep {
  int exit_code = -1;
  std::string header;  // the PJL header of the stream: up to "@PJL ENTER LANGUAGE=POSTSCRIPT"
  int pages = 0;       // pages in the PostScript
  std::string error;
};
// Runs `job_host` for a job of `pages` pages on the printer's own device mode, or on the one
// stored in the file `devmode` (4,088 bytes) when it is given.
JobStep RunJobStep(const std::u16string& printer, const std::filesystem::path& job_host, int pages,
                   const std::filesystem::path& work, const std::filesystem::path& devmode = {},
                   const std::string& job_name = "Demo job");

struct DeviceConfigStep {
  int result = -1;                   // GetXQ3DeviceCfg: 1 filled, 0 failed, 2 cancelled
  std::vector<std::uint8_t> record;  // the record after the call (devcfg::kRecordSize bytes)
  bool dialog_seen = false;          // the progress dialog 8000 came up
  std::string error;
};
// Loads devconfig.dll from the printer's driver files by its path and calls GetXQ3DeviceCfg
// with a new record (the printer name at 0, `family` at 376) and an open handle of the
// printer, answering the progress dialog by leaving it to the worker.
DeviceConfigStep RunDeviceConfigStep(const std::u16string& printer, std::int32_t family);

struct TicketStep {
  HRESULT bound = E_FAIL;                      // BindPrinter
  std::u16string device_namespace;             // the namespace declaration the bind handed out
  int features = 0;                            // the capabilities' features
  std::vector<BYTE> devmode;                   // the printer's device mode the ticket was made of
  std::filesystem::path capabilities, ticket;  // the saved documents; empty when not made
  std::string error;
};
// Loads the printer's configuration file by its path, makes its print-ticket provider through
// DllGetClassObject, binds it to the printer and saves the print capabilities as
// "<out>/capabilities.xml" and the ticket of the printer's own device mode (the driver's
// document properties without a sheet) as "<out>/ticket.xml".
TicketStep RunTicketStep(const std::u16string& printer, const std::filesystem::path& out);

}  // namespace demoprinter
