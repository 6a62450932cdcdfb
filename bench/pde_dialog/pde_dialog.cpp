// bench_pde_dialog [rounds]: print-dialog rounds of the extension (factory, Prologue,
// Initialize with the model check on a generated PPD that defines the 14 options, Sync in from
// a ticket with five keys, Private chosen, a run-loop turn, Sync out, the summary, Terminate,
// Release) beside libcups opening the same PPD, finding "ModelName" and marking the same 14
// options; the time per round of both and their ratio (target: at most 1.0).
#include <cups/ppd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <mactesting/controls.h>
#include <mactesting/pdehost.h>
#include <mactesting/printing.h>

namespace {

// One choice for each of the 14 options that GeneratePPD writes with PickOne. Names and choices
// must match those there, and CupsRound checks the last digit, DCDigit5, by its value 5.
const std::vector<std::pair<std::string, std::string>> kMarks = {
    {"PrintMode", "Private"}, {"DINDigit1", "0"}, {"DINDigit2", "0"}, {"DINDigit3", "0"}, {"DINDigit4", "1"},
    {"DINDigit5", "2"},       {"DeptCode", "True"}, {"DCDigit1", "0"}, {"DCDigit2", "0"}, {"DCDigit3", "3"},
    {"DCDigit4", "4"},        {"DCDigit5", "5"},    {"BlankPage", "True"}, {"DistinguishThinLines", "True"}};

// Writes one option with its choices, the first of which becomes the default, so the list must not
// be empty. For DeptCode with False and True it gives "*DefaultDeptCode: False" and, for the
// second choice, the code "<</DeptCode (True)>> setpagedevice".
void PickOne(std::ostringstream& o, const std::string& name, const std::vector<std::string>& choices) {
  o << "*OpenUI *" << name << "/" << name << ": PickOne\n*OrderDependency: 50 AnySetup *" << name << "\n*Default"
    << name << ": " << choices[0] << "\n";
  for (auto& c : choices)
    o << "*" << name << " " << c << "/" << c << ": \"<</" << name << " (" << c << ")>> setpagedevice\"\n";
  o << "*CloseUI: *" << name << "\n";
}

// A PPD of a usual size: the header, 60 page sizes with their regions and areas, fonts, and
// the 14 options of the job.
std::string GeneratePPD() {
  std::ostringstream o;
  // CupsRound compares the ModelName given here word for word, so the two strings must change
  // together.
  o << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
       "*LanguageEncoding: ISOLatin1\n*PCFileName: \"QTR5160.PPD\"\n*Manufacturer: \"Korvath\"\n"
       "*Product: \"(QTR-5160_5165)\"\n*ModelName: \"Korvath QTR-5160_5165Series PS\"\n"
       "*ShortNickName: \"QTR-5160_5165\"\n*NickName: \"Korvath QTR-5160_5165Series PS\"\n*PSVersion: \"(3010) 0\"\n"
       "*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: CMYK\n*Throughput: \"50\"\n";
  o << "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n";
  // Sizes grow by 10 and 12 points: Size0 is 200 x 300 and Size59 is 790 x 1008. The loops for
  // regions and areas below repeat the same names and measures.
  for (int i = 0; i < 60; ++i)
    o << "*PageSize Size" << i << "/Size " << i << ": \"<</PageSize[" << 200 + i * 10 << " " << 300 + i * 12
      << "]/ImagingBBox null>>setpagedevice\"\n";
  o << "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n";
  o << "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n";
  for (int i = 0; i < 60; ++i)
    o << "*PageRegion Size" << i << "/Size " << i << ": \"<</PageSize[" << 200 + i * 10 << " " << 300 + i * 12
      << "]/ImagingBBox null>>setpagedevice\"\n";
  o << "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageRegion\n*DefaultImageableArea: A4\n";
  // Leaves a margin of 12 points on each side: for Size0, 200 x 300, the area runs from 12 12 to
  // 188 288.
  for (int i = 0; i < 60; ++i)
    o << "*ImageableArea Size" << i << "/Size " << i << ": \"12 12 " << 188 + i * 10 << " " << 288 + i * 12 << "\"\n"
      << "*PaperDimension Size" << i << "/Size " << i << ": \"" << 200 + i * 10 << " " << 300 + i * 12 << "\"\n";
  o << "*ImageableArea A4/A4: \"12 12 583 830\"\n*PaperDimension A4/A4: \"595 842\"\n";
  // From here on come the job's options: 1 + 5 + 1 + 5 + 1 + 1 = 14, the number PdeRound expects
  // in the ticket.
  PickOne(o, "PrintMode", {"Normal", "Proof", "Private"});
  std::vector<std::string> digits;
  for (char c = '0'; c <= '9'; ++c) digits.push_back(std::string(1, c));
  for (int i = 1; i <= 5; ++i) PickOne(o, "DINDigit" + std::to_string(i), digits);
  PickOne(o, "DeptCode", {"False", "True"});
  for (int i = 1; i <= 5; ++i) PickOne(o, "DCDigit" + std::to_string(i), digits);
  PickOne(o, "BlankPage", {"False", "True"});
  PickOne(o, "DistinguishThinLines", {"False", "True"});
  o << "*DefaultFont: Courier\n";
  for (const char* f : {"Courier", "Courier-Bold", "Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Bold", "Symbol"})
    o << "*Font " << f << ": Standard \"(001.000)\" Standard ROM\n";
  return o.str();
}

// Seconds from an arbitrary start, so only differences between two calls mean something.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A file that can't be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads the PPD from disk in each round, as ppdOpenFile does on the other side, so both times
// include the file access.
bool PdeRound(const std::string& ppdPath) {
  PMPrintSession session = nullptr;
  PMCreateSession(&session);
  PMTicketRef info = mactest::CreatePrinterInfoTicket(ReadFile(ppdPath));
  PMTicketRef settings = mactest::CreateTicket();
  mactest::PutTicket(session, kPDE_PMPrinterInfoRef, info);
  mactest::PutTicket(session, kPDE_PMPrintSettingsRef, settings);
  CFMutableDictionaryRef dict = nullptr;
  PMTicketGetPPDDict(settings, &dict);
  // The five keys of the incoming ticket, all set to "True", even the digit. CFSTR takes only
  // literals, hence the call that accepts a variable.
  for (const char* k : {"PrintMode", "DeptCode", "BlankPage", "DistinguishThinLines", "DINDigit1"})
    CFDictionarySetValue(dict, __CFStringMakeConstantString(k), CFSTR("True"));
  bool ok = false;
  {
    // The dialog has its own block so that it is gone before the tickets and the session it was
    // shown with are released.
    mactest::PrintDialog d(PDE_BUNDLE);
    if (d.Show(session) == noErr) {
      d.Choose(5, 3);
      d.Turn();
      std::vector<std::pair<std::string, std::string>> lines;
      // The order matters: Sync writes the settings out first, and only then is the dictionary
      // counted. It began the round with five keys and must now hold all 14.
      ok = d.Sync(session, false) == noErr && d.Summary(lines) == noErr && lines.size() >= 4 &&
           CFDictionaryGetCount(dict) == 14;
      d.Close();
      d.Terminate();
      d.Release();
    }
  }
  // Reached whether or not the dialog could be shown. The dictionary came from the settings ticket
  // and is not used after this point.
  mactest::ReleaseTicket(info);
  mactest::ReleaseTicket(settings);
  PMRelease(session);
  return ok;
}

bool CupsRound(const std::string& ppdPath) {
  ppd_file_t* ppd = ppdOpenFile(ppdPath.c_str());
  if (!ppd) return false;
  ppd_attr_t* model = ppdFindAttr(ppd, "ModelName", nullptr);
  bool ok = model && std::string(model->value) == "Korvath QTR-5160_5165Series PS";
  // Defaults come first and the job's choices replace them; the other way round, DCDigit5 would be
  // back at 0.
  ppdMarkDefaults(ppd);
  for (auto& [k, v] : kMarks) ppdMarkOption(ppd, k.c_str(), v.c_str());
  // The default of this option is 0, so finding 5 shows that the marks took effect.
  ok = ok && ppdFindMarkedChoice(ppd, "DCDigit5") && std::string(ppdFindMarkedChoice(ppd, "DCDigit5")->choice) == "5";
  ppdClose(ppd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 500;
  char tmpl[] = "/tmp/pdebench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string ppdPath = std::string(tmpl) + "/model.ppd";
  const std::string ppd = GeneratePPD();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the first round opens it.
  std::ofstream(ppdPath) << ppd;
  std::fclose(stderr);  // the extension writes the model name there every round

  // One untimed round of each shows that both sides work and takes first-time costs out of the
  // figures. The message goes to standard output because stderr is already closed.
  if (!PdeRound(ppdPath) || !CupsRound(ppdPath)) {
    std::printf("a round failed\n");
    return 1;
  }
  double t0 = Now();
  for (int i = 0; i < rounds; ++i) PdeRound(ppdPath);
  // An average over all rounds, in seconds; the printout multiplies it by 1e6 for microseconds.
  const double pde = (Now() - t0) / rounds;
  t0 = Now();
  for (int i = 0; i < rounds; ++i) CupsRound(ppdPath);
  const double cups = (Now() - t0) / rounds;
  std::printf("PPD: %zu bytes, 14 options; %d rounds each\n", ppd.size(), rounds);
  std::printf("extension round (host):    %8.1f us\n", pde * 1e6);
  std::printf("libcups open+find+mark:    %8.1f us\n", cups * 1e6);
  std::printf("ratio extension/libcups:   %8.2f (target <= 1.0)\n", pde / cups);
  // The file goes first, as rmdir removes only an empty folder.
  std::remove(ppdPath.c_str());
  rmdir(tmpl);
  return 0;
}
