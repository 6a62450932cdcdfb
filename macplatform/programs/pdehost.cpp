// pdehost: shows an extension bundle's pane as the print dialog does, for a printer given by its
// PPD file, and acts on it as a person would.
//   pdehost <bundle folder> <PPD file> [step...]
// Steps: choose:<id>=<item>  select:<id> (the whole text)  type:<id>=<text>  turn  sync  ticket  summary
//        picture:<file.png>
// The pane is opened first; without one it prints "no pane (<status>)" and ends with 2.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <mactesting/controls.h>
#include <mactesting/pdehost.h>
#include <mactesting/printing.h>

namespace {

// Builds a print session with a printer-info ticket from the PPD file and an empty settings
// ticket, shows the extension's pane on it and runs the steps in the order given. An unknown step
// or a picture that cannot be written ends the run with 1, and later steps are skipped. The
// settings ticket is kept at hand so that the ticket step can print what the extension has written
// to it.
const char* const kTicketKeys[] = {"PrintMode", "DINDigit1", "DINDigit2", "DINDigit3", "DINDigit4",
                                   "DINDigit5", "DeptCode",  "DCDigit1",  "DCDigit2",  "DCDigit3",
                                   "DCDigit4",  "DCDigit5",  "BlankPage", "DistinguishThinLines"};

// from is the index after the step's prefix: "choose:5=2" with 7 gives id 5 and value "2". The
// first equals sign divides, so the value may contain others. Without one, or with no number
// before it, the answer is false.
bool IdAndValue(const std::string& arg, std::size_t from, int& id, std::string& value) {
  const std::size_t eq = arg.find('=', from);
  if (eq == std::string::npos) return false;
  try {
    id = std::stoi(arg.substr(from, eq - from));
  } catch (...) {
    return false;
  }
  value = arg.substr(eq + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pdehost <bundle folder> <PPD file> [step...]\n");
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "pdehost: cannot read %s\n", argv[2]);
    return 1;
  }
  std::stringstream ppd;
  ppd << in.rdbuf();

  PMPrintSession session = nullptr;
  PMCreateSession(&session);
  PMTicketRef info = mactest::CreatePrinterInfoTicket(ppd.str());
  PMTicketRef settings = mactest::CreateTicket();
  mactest::PutTicket(session, kPDE_PMPrinterInfoRef, info);
  mactest::PutTicket(session, kPDE_PMPrintSettingsRef, settings);

  int rc = 0;
  {
    // Lives in an inner block so that its destructor, which may still call the extension's
    // Terminate and Release, runs before the tickets and the session are released.
    mactest::PrintDialog dialog(argv[1]);
    const OSStatus shown = dialog.Show(session);
    if (shown != noErr) {
      std::printf("no pane (%d)\n", static_cast<int>(shown));
      rc = 2;
    } else {
      std::printf("pane \"%s\" (%u x %u)\n", dialog.title.c_str(), dialog.maxH, dialog.maxV);
    }
    for (int i = 3; i < argc && rc == 0; ++i) {
      const std::string arg = argv[i];
      int id = 0;
      std::string value;
      // A prefix without a usable id and value fails this condition, falls through the chain and
      // is reported as an unknown step.
      if (arg.rfind("choose:", 0) == 0 && IdAndValue(arg, 7, id, value)) {
        dialog.Choose(id, std::atoi(value.c_str()));
      } else if (arg.rfind("type:", 0) == 0 && IdAndValue(arg, 5, id, value)) {
        dialog.Type(id, value);
      } else if (arg.rfind("select:", 0) == 0) {
        // 32767 is the largest SInt16, used as an end beyond the text instead of its actual
        // length.
        dialog.Select(std::atoi(arg.c_str() + 7), 0, 32767);
      } else if (arg == "turn") {
        dialog.Turn();
      } else if (arg == "sync") {
        std::printf("sync %d\n", static_cast<int>(dialog.Sync(session, false)));
      } else if (arg == "ticket") {
        CFMutableDictionaryRef dict = nullptr;
        PMTicketGetPPDDict(settings, &dict);
        for (const char* key : kTicketKeys) {
          // The keys are char pointers, so the CFSTR macro cannot be used. The constant key needs
          // no release, and the value is borrowed from the dictionary.
          auto v = static_cast<CFStringRef>(CFDictionaryGetValue(dict, __CFStringMakeConstantString(key)));
          std::printf("  %s = %s\n", key, v ? mactest::Text(v).c_str() : "(missing)");
        }
      } else if (arg == "summary") {
        std::vector<std::pair<std::string, std::string>> lines;
        const OSStatus r = dialog.Summary(lines);
        if (r != noErr) std::printf("summary failed (%d)\n", static_cast<int>(r));
        for (auto& [t, v] : lines) std::printf("  %s: %s\n", t.c_str(), v.c_str());
      } else if (arg.rfind("picture:", 0) == 0) {
        const std::string file = arg.substr(8);
        if (!dialog.SavePicture(file)) {
          std::fprintf(stderr, "pdehost: cannot write %s\n", file.c_str());
          rc = 1;
        } else {
          std::printf("picture %s\n", file.c_str());
        }
      } else {
        std::fprintf(stderr, "pdehost: unknown step %s\n", arg.c_str());
        rc = 1;
      }
    }
    // A pane that did not open is not closed; what its loading left behind is the destructor's
    // task.
    if (shown == noErr) dialog.Close();
  }
  mactest::ReleaseTicket(info);
  mactest::ReleaseTicket(settings);
  PMRelease(session);
  return rc;
}
