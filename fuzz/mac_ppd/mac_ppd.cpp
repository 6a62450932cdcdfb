// The Mac shim's PPD reader: any text as a printer's PPD, its main keywords and the model name
// as the print-dialog extension reads it (length-prefixed, at most 255 characters).
#include <cstdint>
#include <string>

#include <mactesting/printing.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& [key, value] : mactest::PPDMainKeywords(text)) {
    if (key.empty() || key.find(':') != std::string::npos) __builtin_trap();
    (void)value;
  }
  PMTicketRef ticket = mactest::CreatePrinterInfoTicket(text);
  PMCompiledPPD ppd = nullptr;
  if (PMTicketOpenCompiledPPD(ticket, &ppd) == noErr) {
    Str255 value;
    if (PMPPDGetMainKeyword(ppd, reinterpret_cast<const unsigned char*>("\x09ModelName"), value) == noErr) {
      CFStringRef name = CFStringCreateWithPascalString(nullptr, value, kCFStringEncodingMacRoman);
      if (!name || CFStringGetLength(name) != value[0]) __builtin_trap();
      CFRelease(name);
    }
    PMPPDCloseCompiledPPD(ppd);
  }
  mactest::ReleaseTicket(ticket);
  return 0;
}
