// The demo's sheet and job steps on the demo printer.
#include <cstdio>
#include <memory>
#include <string>

#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include "demoprinter/demo_printer.h"
#include "job_checks.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace demo {

void RunSheetStep(const char16_t* printer) {
  std::printf("Document sheet (DrvDocumentPropertySheets):\n");
  const demoprinter::SheetStep s = demoprinter::RunSheetStep(printer, plat::SystemRoot() / "demo" / "sheet");
  if (!s.error.empty()) std::printf("  (%s)\n", s.error.c_str());
  std::printf("  result %ld, %zu pages\n", static_cast<long>(s.result), s.pages.size());
  for (const auto& p : s.pages)
    std::printf("    %-16s %s\n", plat::ToUtf8(p.title).c_str(),
                p.picture.empty() ? "(no picture)" : p.picture.string().c_str());
  std::printf("  DC_PAPERS:");
  for (WORD p : s.papers) std::printf(" %u", p);
  std::printf("\n  DC_BINNAMES:");
  for (const auto& b : s.bin_names) std::printf(" \"%s\"", plat::ToUtf8(b).c_str());
  // -1: the model offers no model selection to take the rate from.
  std::printf("\n  DC_PRINTRATE: %d\n", static_cast<int>(s.print_rate));
}

void RunJobStep(const char16_t* printer, const std::filesystem::path& job_host) {
  std::printf("Print job (mfpjobhost, 2 pages):\n");
  // The lab's device answers the job's questions; without the lab the questions find no
  // device and the header says so.
  std::unique_ptr<mfpdevice::Agent> device;
  if (mfpdevice::InPrivateNetwork()) {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.1:161"};
    o.dir = plat::SystemRoot() / "run" / "job-lab";
    try {
      device = std::make_unique<mfpdevice::Agent>(demoprinter::LabDevice(), o);
      demoprinter::StoreDeviceAddress(u"IP_127.0.0.1", u"127.0.0.1");
    } catch (const std::exception& e) {
      std::printf("  (the lab's device did not start: %s)\n", e.what());
    }
  } else {
    std::printf("  (no private network: the job asks no device)\n");
  }
  // The code the user typed on the sheet, as its apply stores it.
  if (!demoprinter::StoreDepartmentCode(printer, u"12345")) std::printf("  (the department code was not stored)\n");
  const demoprinter::JobStep j = demoprinter::RunJobStep(printer, job_host, 2, plat::SystemRoot() / "demo" / "job");
  if (j.exit_code != 0) {
    std::printf("  (job host exit %d: %s)\n", j.exit_code, j.error.c_str());
    return;
  }
  std::printf("  PJL header:\n");
  for (std::size_t at = 0; at < j.header.size();) {
    const std::size_t end = j.header.find("\r\n", at);
    std::printf("    %s\n", j.header.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
    if (end == std::string::npos) break;
    at = end + 2;
  }
  std::printf("  pages: %d\n", j.pages);
  if (device) std::printf("  requests the device answered: %zu\n", device->Requests().size());
}

}  // namespace demo
