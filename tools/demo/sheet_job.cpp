// The demo's sheet and job steps on the demo printer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include "demoprinter/demo_printer.h"
#include "devconfig/devconfig.h"
#include "job_checks.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace demo {
namespace {

// Reads a signed 32-bit little-endian value by taking the bytes from offset + 3 down to offset, so
// the bytes 0F 00 00 00 give 15. It has no bounds check: the caller must know that offset + 4 lies
// within the record.
std::int32_t Field(const std::vector<std::uint8_t>& record, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | record[offset + i];
  return static_cast<std::int32_t>(v);
}

}  // namespace

// Prints what the sheet step returned, in the order document sheet, device sheet, then the lists
// of names and papers. A page without a picture keeps its line and shows "(no picture)".
void RunSheetStep(const char16_t* printer) {
  std::printf("Document sheet (DrvDocumentPropertySheets):\n");
  const demoprinter::SheetStep s = demoprinter::RunSheetStep(printer, plat::SystemRoot() / "demo" / "sheet");
  // An error does not end the step; whatever was gathered before it is still printed below.
  if (!s.error.empty()) std::printf("  (%s)\n", s.error.c_str());
  std::printf("  result %ld, %zu pages\n", static_cast<long>(s.result), s.pages.size());
  for (const auto& p : s.pages)
    std::printf("    %-16s %s\n", plat::ToUtf8(p.title).c_str(),
                p.picture.empty() ? "(no picture)" : p.picture.string().c_str());
  if (!s.summary.title.empty())
    std::printf("    %-16s %s\n", plat::ToUtf8(s.summary.title).c_str(),
                s.summary.picture.empty() ? "(no picture)" : s.summary.picture.string().c_str());
  for (const auto& p : s.choices)
    std::printf("    %-30s %s\n", plat::ToUtf8(p.title).c_str(),
                p.picture.empty() ? "(no picture)" : p.picture.string().c_str());
  if (!s.gallery.picture.empty()) std::printf("    %-16s %s\n", "(all pages)", s.gallery.picture.string().c_str());
  std::printf("  device sheet (DrvDevicePropertySheets): %zu pages\n", s.device_pages.size());
  for (const auto& p : s.device_pages)
    std::printf("    %-16s %s\n", plat::ToUtf8(p.title).c_str(),
                p.picture.empty() ? "(no picture)" : p.picture.string().c_str());
  if (!s.device_gallery.picture.empty())
    std::printf("    %-16s %s\n", "(all pages)", s.device_gallery.picture.string().c_str());
  std::printf("  Watermarks:");
  for (const auto& w : s.watermarks) std::printf(" \"%s\"", plat::ToUtf8(w).c_str());
  std::printf("\n  Overlay images:");
  for (const auto& o : s.overlays) std::printf(" \"%s\"", plat::ToUtf8(o).c_str());
  std::printf("\n  DC_PAPERS:");
  for (WORD p : s.papers) std::printf(" %u", p);
  std::printf("\n  DC_BINNAMES:");
  for (const auto& b : s.bin_names) std::printf(" \"%s\"", plat::ToUtf8(b).c_str());
  std::printf("\n  DC_PAPERNAMES:");
  for (const auto& n : s.paper_names) std::printf(" \"%s\"", plat::ToUtf8(n).c_str());
  // -1: the model offers no model selection to take the rate from.
  std::printf("\n  DC_PRINTRATE: %d\n", static_cast<int>(s.print_rate));
}

// Splits the header at each CRLF and prints the pieces indented. "A\r\nB\r\n" gives two lines:
// after the second, `at` equals the size and the loop ends, so a closing CRLF adds no empty line.
// A blank line in the middle is kept, and an empty header prints nothing.
void PrintHeaderLines(const std::string& header) {
  for (std::size_t at = 0; at < header.size();) {
    const std::size_t end = header.find("\r\n", at);
    std::printf("    %s\n", header.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
    // The last piece had no CRLF after it, so there is nothing left to step over.
    if (end == std::string::npos) break;
    at = end + 2;
  }
}

// Starts the lab device before the job, because the job host asks it questions while it runs.
// `device` owns it until this function returns, which also covers the request count at the end.
void RunJobStep(const char16_t* printer, const std::filesystem::path& job_host) {
  std::printf("Print job (mfpjobhost, 2 pages):\n");
  // The lab's device answers the job's questions; without the lab the questions find no
  // device and the header says so.
  std::unique_ptr<mfpdevice::Agent> device = StartLabDevice("job-lab");
  // The code the user typed on the sheet, as its apply stores it.
  if (!demoprinter::StoreDepartmentCode(printer, u"12345")) std::printf("  (the department code was not stored)\n");
  const demoprinter::JobStep j = demoprinter::RunJobStep(printer, job_host, 2, plat::SystemRoot() / "demo" / "job");
  // A failed job host leaves no header worth printing, so the step ends here and the request count
  // is left out too.
  if (j.exit_code != 0) {
    std::printf("  (job host exit %d: %s)\n", j.exit_code, j.error.c_str());
    return;
  }
  std::printf("  PJL header:\n");
  PrintHeaderLines(j.header);
  std::printf("  pages: %d\n", j.pages);
  if (device) std::printf("  requests the device answered: %zu\n", device->Requests().size());
}

// Fetches the configuration record through the library while the lab device is up, then prints the
// record field by field with the byte offset of each.
void RunDeviceConfigStep(const char16_t* printer) {
  // The lab's device is family 15.
  constexpr std::int32_t kLabFamily = 15;
  std::printf("Device configuration (devconfig.dll GetXQ3DeviceCfg, family %d):\n", kLabFamily);
  std::unique_ptr<mfpdevice::Agent> device = StartLabDevice("config-lab");
  const demoprinter::DeviceConfigStep c = demoprinter::RunDeviceConfigStep(printer, kLabFamily);
  // Printed without returning, since the result code and the record are shown even after an error.
  if (!c.error.empty()) std::printf("  (%s)\n", c.error.c_str());
  std::printf("  result %d%s\n", c.result, c.dialog_seen ? ", progress dialog 8000 shown" : "");
  // Guards the reads below, which go to fixed offsets through Field without a check of their own.
  // A record of another size, an empty one included, ends the step here.
  if (c.record.size() != devcfg::kRecordSize) return;
  // The name sits at the start of the record. The length is capped at kPrinterNameSize - 1, so a
  // name without a terminating zero cannot run on into the fields behind it.
  const std::string name(reinterpret_cast<const char*>(c.record.data()),
                         strnlen(reinterpret_cast<const char*>(c.record.data()), devcfg::kPrinterNameSize - 1));
  std::printf("  @%-3d kPrinterName     \"%s\"\n", 0, name.c_str());
  // One line of the listing: a label, the byte offset in the record and how many consecutive
  // 32-bit values start there.
  struct Named {
    const char* name;
    std::size_t offset;
    int count;
  };
  using namespace devcfg;
  const Named fields[] = {{"kModelIndex", kModelIndex, 1},
                          {"kTrayCombination", kTrayCombination, 1},
                          {"kOutputCode", kOutputCode, 1},
                          {"kOptionCode", kOptionCode, 1},
                          {"kMemorySize", kMemorySize, 1},
                          {"kPaperSizes", kPaperSizes, 7},
                          {"kMedia", kMedia, 7},
                          {"kDuplex", kDuplex, 1},
                          {"kAttributes", kAttributes, 7},
                          {"kFamily", kFamily, 1},
                          {"kLargeFeeder", kLargeFeeder, 1},
                          {"kReachable", kReachable, 1}};
  for (const Named& f : fields) {
    std::printf("  @%-3zu %-16s", f.offset, f.name);
    // Values lie 4 bytes apart, so a count of 7 reads from offset + 0 to offset + 24. A new entry
    // must fit within kRecordSize with all its values.
    for (int i = 0; i < f.count; ++i) std::printf(" %d", Field(c.record, f.offset + 4 * i));
    std::printf("\n");
  }
  if (device) std::printf("  requests the device answered: %zu\n", device->Requests().size());
}

}  // namespace demo
