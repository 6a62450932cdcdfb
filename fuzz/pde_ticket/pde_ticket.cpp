// The print-dialog extension's ticket handling: a PPD dictionary made from the input (one
// "key=value" a line; any keys, values of any length and bytes; a key starting with "#" gets a
// value that is no string) read into the pane, written back, and summarised, through the built
// extension bundle and the host. Whatever the input, every key is written back and the
// summary has three to five lines.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <mactesting/controls.h>
#include <mactesting/pdehost.h>
#include <mactesting/printing.h>

namespace {

CFStringRef Bytes(const std::string& s) {
  std::vector<UniChar> c(s.begin(), s.end());
  for (std::size_t i = 0; i < s.size(); ++i) c[i] = static_cast<unsigned char>(s[i]);
  return CFStringCreateWithCharacters(nullptr, c.data(), static_cast<CFIndex>(c.size()));
}

struct Pane {
  Pane() {
    PMCreateSession(&session);
    mactest::PutTicket(session, kPDE_PMPrinterInfoRef,
                       mactest::CreatePrinterInfoTicket("*ModelName: \"Korvath QTR-5160_5165Series PS\"\n"));
    settings = mactest::CreateTicket();
    mactest::PutTicket(session, kPDE_PMPrintSettingsRef, settings);
    PMTicketGetPPDDict(settings, &ppd);
    dialog = std::make_unique<mactest::PrintDialog>(PDE_BUNDLE);
    if (dialog->Show(session) != noErr) __builtin_trap();
  }
  PMPrintSession session = nullptr;
  PMTicketRef settings = nullptr;
  CFMutableDictionaryRef ppd = nullptr;
  std::unique_ptr<mactest::PrintDialog> dialog;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Pane* pane = new Pane();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The dictionary of this input only.
  std::vector<const void*> keys(CFDictionaryGetCount(pane->ppd));
  CFDictionaryGetKeysAndValues(pane->ppd, keys.data(), nullptr);
  std::vector<CFStringRef> held;
  for (auto k : keys) held.push_back(static_cast<CFStringRef>(CFRetain(k)));
  for (auto k : held) {
    CFDictionaryRemoveValue(pane->ppd, k);
    CFRelease(k);
  }
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    const std::string line = text.substr(i, e - i);
    i = e + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    CFStringRef k = Bytes(line.substr(0, eq));
    CFTypeRef v = line[0] == '#' ? static_cast<CFTypeRef>(CFDataCreate(nullptr, data, 1))
                                 : static_cast<CFTypeRef>(Bytes(line.substr(eq + 1)));
    CFDictionarySetValue(pane->ppd, k, v);
    CFRelease(k);
    CFRelease(v);
  }
  if (pane->dialog->Sync(pane->session, true) != noErr) __builtin_trap();
  pane->dialog->Turn();
  if (pane->dialog->Sync(pane->session, false) != noErr) __builtin_trap();
  for (const char* key : {"PrintMode", "DeptCode", "BlankPage", "DistinguishThinLines", "DINDigit5", "DCDigit1"})
    if (!CFDictionaryGetValue(pane->ppd, __CFStringMakeConstantString(key))) __builtin_trap();
  std::vector<std::pair<std::string, std::string>> lines;
  if (pane->dialog->Summary(lines) != noErr || lines.size() < 3 || lines.size() > 5) __builtin_trap();
  return 0;
}
