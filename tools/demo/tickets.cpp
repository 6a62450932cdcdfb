// The print-ticket step: the demo printer's provider, made through its configuration file as
// the print system makes it.
#include "tickets.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "demoprinter/demo_printer.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"

namespace demo {

// Prints the provider's results as far as they exist; each part is tested by itself and the error
// comes last, so the lines above it show how far the step got.
void RunTicketStep(const std::u16string& printer) {
  std::printf("Print tickets:\n");
  const demoprinter::TicketStep step = demoprinter::RunTicketStep(printer, plat::SystemRoot() / "run" / "tickets");
  std::printf("  bound (0x%08X), namespace %s\n", static_cast<unsigned>(step.bound),
              plat::ToUtf8(step.device_namespace).c_str());
  if (!step.capabilities.empty())
    std::printf("  capabilities: %d features, saved %s\n", step.features, step.capabilities.string().c_str());
  // The copy below takes kDevmodeSize bytes, so a device mode of another size is not shown.
  if (step.devmode.size() == kDevmodeSize) {
    DevmodeBuffer dm;
    std::memcpy(dm.bytes.data(), step.devmode.data(), kDevmodeSize);
    std::printf(
        "  the printer's device mode: paper %d, %dx%d (0.1 mm), copies %d, orientation %d, source %d, media %d\n",
        dm.Public()->dmPaperSize, dm.Public()->dmPaperWidth, dm.Public()->dmPaperLength, dm.Public()->dmCopies,
        dm.Public()->dmOrientation, dm.Private().PaperSource().get(), dm.Private().MediaType().get());
    const auto header = dm.Private().JobHeaderArea();
    // The header area has a fixed size and is read by that size first, then cut at the first zero.
    // Without a zero, find gives npos and the whole area is kept.
    std::string text(reinterpret_cast<const char*>(header.data()), header.size());
    text = text.substr(0, text.find('\0'));
    std::printf("  job header:\n");
    // Splits at CRLF; "A\r\nB\r\n" prints two lines and no empty third one.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      std::printf("    %s\n", text.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
      if (end == std::string::npos) break;
      at = end + 2;
    }
  }
  if (!step.ticket.empty()) std::printf("  its ticket: saved %s\n", step.ticket.string().c_str());
  if (!step.error.empty()) std::printf("  (%s)\n", step.error.c_str());
}

}  // namespace demo
