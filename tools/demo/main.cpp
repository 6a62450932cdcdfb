// The demo: builds (or reuses) a system root, installs the demo printer (demoprinter) and prints
// what the machine holds; the box step (box.cpp) runs first, then the job start's checks, the
// document sheet, a job, the device configuration record, discovery and the print tickets.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demoprinter/demo_printer.h"
#include "job_checks.h"
#include "tickets.h"
#include "viewer_steps.h"
#include "plat/testing/spooladmin.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/winspool.h"

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kDemoPrinter = u"Demo MFP";

// Null gives an empty string, so optional fields of the printer and driver records can be passed
// straight in.
std::string U8(const WCHAR* s) { return s ? plat::ToUtf8(plat::U16View(s)) : std::string(); }

const char* TypeName(DWORD type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    default: return "type";
  }
}

// Picks the form by type and size together: data whose size does not suit its type, such as a
// REG_DWORD of 3 bytes or a string of odd length, falls through to the hex form.
std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_DWORD && data.size() == 4) {
    DWORD v = 0;
    std::memcpy(&v, data.data(), 4);
    return std::to_string(v);
  }
  if ((type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) && data.size() % 2 == 0) {
    std::u16string s(data.size() / 2, u'\0');
    std::memcpy(s.data(), data.data(), data.size());
    while (!s.empty() && s.back() == u'\0') s.pop_back();
    // The closing zeros are already gone, so the zeros left are separators between strings: a
    // REG_MULTI_SZ of "a" and "b" is shown as "a|b".
    for (auto& c : s) {
      if (c == u'\0') c = u'|';
    }
    return "\"" + plat::ToUtf8(s) + "\"";
  }
  std::string hex;
  char b[4];
  // At most 32 bytes are shown, while the count in front is the full size: 40 bytes give "40
  // bytes", 32 pairs and "...". Each pair with its blank and the terminating zero just fills b.
  for (std::size_t i = 0; i < data.size() && i < 32; ++i) {
    std::snprintf(b, sizeof b, "%02X ", data[i]);
    hex += b;
  }
  if (data.size() > 32) hex += "...";
  return std::to_string(data.size()) + " bytes " + hex;
}

// Runs the usual two calls of the spooler functions: one without a buffer for the size, one with a
// buffer of that size. An empty result stands for failure and for nothing to report alike. The
// records hold pointers into the buffer, so the vector must outlive every use of them.
template <class Call>
std::vector<BYTE> Fetch(Call call) {
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  if (needed == 0 || !call(buf.data(), needed, &needed)) buf.clear();
  return buf;
}

// Prints one printer in three independent parts: its record, its driver and its stored data. A
// part that cannot be read is left out and the others still appear.
void PrintPrinter(const WCHAR* name) {
  std::printf("  %s\n", U8(name).c_str());
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  std::u16string n(plat::U16View(name));
  if (!OpenPrinterW(n.data(), &h, &defaults)) {
    std::printf("    (cannot open: error %u)\n", GetLastError());
    return;
  }
  auto info = Fetch([&](LPBYTE b, DWORD c, LPDWORD d) { return GetPrinterW(h, 2, b, c, d); });
  if (!info.empty()) {
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    std::printf("    Port:            %s\n", U8(pi->pPortName).c_str());
    std::printf("    Driver:          %s\n", U8(pi->pDriverName).c_str());
    std::printf("    Location:        %s\n", U8(pi->pLocation).c_str());
    // Only 0 and the paused bit get a word; another status shows as its number alone.
    std::printf("    Status:          0x%08X%s\n", pi->Status,
                pi->Status == 0                        ? " (ready)"
                : (pi->Status & PRINTER_STATUS_PAUSED) ? " (paused)"
                                                       : "");
    // The full size is the public part plus the driver's private part: 220 and 100 would give "320
    // bytes". The temporary string lives until printf returns.
    std::printf("    Device mode:     %s\n",
                pi->pDevMode ? (std::to_string(pi->pDevMode->dmSize + pi->pDevMode->dmDriverExtra) + " bytes").c_str()
                             : "none");
  }
  auto driver = Fetch([&](LPBYTE b, DWORD c, LPDWORD d) { return GetPrinterDriverW(h, nullptr, 3, b, c, d); });
  if (!driver.empty()) {
    const auto* di = reinterpret_cast<const DRIVER_INFO_3W*>(driver.data());
    std::printf("    Driver version:  %u (%s)\n", di->cVersion, U8(di->pEnvironment).c_str());
    std::printf("    Driver file:     %s\n", U8(di->pDriverPath).c_str());
    std::printf("    Data file:       %s\n", U8(di->pDataFile).c_str());
    std::printf("    Config file:     %s\n", U8(di->pConfigFile).c_str());
    std::printf("    Help file:       %s\n", U8(di->pHelpFile).c_str());
    // The list ends with an empty string, so the step is the length of the name plus its zero.
    for (const WCHAR* p = di->pDependentFiles; p && *p; p += plat::U16Len(p) + 1) {
      std::printf("    Dependent file:  %s\n", U8(p).c_str());
    }
  }
  std::printf("    Printer data:\n");
  DWORD name_size = 0, data_size = 0, type = 0;
  // With both sizes 0 EnumPrinterDataW reports the largest name and the largest data among the
  // values, so one pair of buffers serves the whole loop.
  if (EnumPrinterDataW(h, 0, nullptr, 0, &name_size, &type, nullptr, 0, &data_size) == ERROR_SUCCESS) {
    std::vector<WCHAR> value_name(name_size / sizeof(WCHAR) + 1);
    std::vector<BYTE> data(data_size);
    for (DWORD i = 0;; ++i) {
      DWORD n_out = 0, d_out = 0;
      // The index runs until the call fails, which is the normal end of the list once all values
      // were read.
      if (EnumPrinterDataW(h, i, value_name.data(), name_size, &n_out, &type, data.data(), data_size, &d_out) !=
          ERROR_SUCCESS) {
        break;
      }
      // Only the first d_out bytes belong to this value; the rest of the buffer may still hold a
      // longer one read earlier.
      std::printf("      %s = %s %s\n", U8(value_name.data()).c_str(), TypeName(type),
                  ValueText(type, std::vector<BYTE>(data.begin(), data.begin() + d_out)).c_str());
    }
  }
  ClosePrinter(h);
}

}  // namespace

int RunBoxDemoInChild();
namespace demo {
void RunPrintDialogStep();
void RunPortPageStep();
}  // namespace demo

// The order of the first two calls is fixed by their need for a process without threads. Apart
// from the installation of the demo printer, the steps report their failures as printed text and
// do not change the exit code.
int main() {
  // First, while the process has no other thread: the box step forks its child.
  const int box_rc = RunBoxDemoInChild();
  demo::EnterLab();  // then, still without threads, into the lab's own network
  const auto& root = plat::SystemRoot();
  plat::EnsureUserProfile(u"tester");
  std::printf("System root: %s\n", root.string().c_str());
  std::printf("Windows directory: %s\n", plat::ToUtf8(plat::WindowsDirectory()).c_str());
  std::printf("System directory: %s\n", plat::ToUtf8(plat::SystemDirectory()).c_str());
  std::printf("Driver directory: %s\n", plat::ToUtf8(plat::DriverDirectory()).c_str());

  // The demo printer is installed again on every run, so its driver files are this build's.
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  // The same set of build paths later gives the job step its host program and the fax step its
  // libraries and model file.
  const demoprinter::Files files = demoprinter::BuildFiles(build);
  // The last argument tells whether the printer is already there from an earlier run. Without this
  // printer the later steps have nothing to work on, so a failure ends the demo.
  if (const DWORD rc = demoprinter::Install(kDemoPrinter, files, plat::PrinterExists(kDemoPrinter));
      rc != ERROR_SUCCESS) {
    std::fprintf(stderr, "Installing the demo printer failed: error %u\n", rc);
    return 1;
  }
  std::printf("Demo printer: installed (driver files of this build)\n");

  // Shared by the printer and port lists and set through the lambdas. It may hold an old number
  // when a fetch fails, so the code below trusts it only if the buffer is not empty.
  DWORD count = 0;
  auto printers = Fetch(
      [&](LPBYTE b, DWORD c, LPDWORD d) { return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, b, c, d, &count); });
  std::printf("Printers (%u):\n", printers.empty() ? 0u : count);
  for (DWORD i = 0; !printers.empty() && i < count; ++i) {
    PrintPrinter(reinterpret_cast<const PRINTER_INFO_4W*>(printers.data())[i].pPrinterName);
  }

  auto ports = Fetch([&](LPBYTE b, DWORD c, LPDWORD d) { return EnumPortsW(nullptr, 2, b, c, d, &count); });
  std::printf("Ports (%u):\n", ports.empty() ? 0u : count);
  for (DWORD i = 0; !ports.empty() && i < count; ++i) {
    const auto& p = reinterpret_cast<const PORT_INFO_2W*>(ports.data())[i];
    std::printf("  %-16s %s\n", U8(p.pPortName).c_str(), U8(p.pMonitorName).c_str());
  }
  demo::RunJobStartChecks(kDemoPrinter, u"IP_127.0.0.1");
  demo::RunSheetStep(kDemoPrinter);
  demo::RunJobStep(kDemoPrinter, files.job_host);
  demo::RunDeviceConfigStep(kDemoPrinter);
  demo::RunDiscoveryStep("IP_127.0.0.1");
  demo::RunAutomationStep(u"IP_127.0.0.1");
  demo::RunTicketStep(kDemoPrinter);
  demo::RunFaxStep(files.libraries, files.xpi, files.job_host);
  demo::RunPrintDialogStep();
  demo::RunViewerSelectionStep("Demo MFP");
  demo::RunViewerBrowseStep();
  // Last: it restarts the machine, which empties the run folder every step before used.
  demo::RunPortPageStep();
  // The result of the box step, kept since the start, becomes the exit code.
  return box_rc;
}
