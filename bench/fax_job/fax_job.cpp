// A fax job with 400 recipients (or as many as the first argument says) (every other one an e-mail address) and a
// style-2 cover sheet listing them in DejaVu Serif: GuiStartJob of "faxui.dll" through the job host run as a child, as
// the rendering kit runs it. Prints the fax header's bytes, the cover's added bytes split into font headers, glyphs and
// text, and the job's time; beside it, in the same run, fonttools' pyftsubset making a font of the same characters with
// the tables the download carries, and the ratio of the two times. Runs in a system root of its own in a temporary
// folder, removed at the end.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../build_dir.h"
#include "../font_subset.h"
#include "../timing.h"
#include "destinations.h"
#include "faxdriver.h"
#include "mfptest/printer_builder.h"
#include "pclxl_reader.h"
#include "plat/filestream.h"
#include "plat/sysroot.h"
#include "plat/testing/machine.h"
#include "plat/testing/sysroot.h"
#include "win/libloaderapi.h"
#include "win/winspool.h"
#include "xpigen/xpigen.h"

namespace {

constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A recipient's name, different for each; even ones get a fax number, odd ones a mail address.
std::string Name(int i) {
  static const char* const names[] = {"Adler",   "Brandt",  "Castellanos", "Dubois",   "Eriksson",  "Fontaine", "Gallo",
                                      "Horvath", "Ivanova", "Jansen",      "Kowalski", "Lindqvist", "Moreau",   "Novak",
                                      "Olsen",   "Petrov",  "Quintana",    "Rossi",    "Schmidt",   "Tanaka"};
  return std::string(names[i % 20]) + " " + static_cast<char>('A' + i % 26) + static_cast<char>('a' + (i * 7) % 26) +
         std::to_string(i + 1);
}

mfptest::PrinterBuilder FaxPrinter() {
  const std::filesystem::path lib = mfptest::BuildDir() / "lib", covers = mfptest::BuildDir() / "faxui" / "covers";
  xpigen::Model model;
  model.default_pattern = 1;
  model.fonts = {{u"Courier", 1, 0}, {u"Helvetica", 2, 0}};
  model.patterns = {{2, 0}, {3, 1}, {0, 2}};
  mfptest::PrinterBuilder b(u"Fax1");
  b.Port(u"LPT1:").Driver(u"Fax Driver").DriverFile(u"faxdrvUM.DLL");
  b.ConfigFile(u"faxui.dll", mfptest::FileContent::FromHost(lib / "faxui.so"));
  for (const char* name : {"faxres", "ipquery", "fontdl"})
    b.DependentFile(Wide(name) + u".dll", mfptest::FileContent::FromHost(lib / (std::string(name) + ".so")));
  b.DependentFile(u"fax.xpi", mfptest::FileContent::Bytes(xpigen::Write(model)));
  b.DependentFile(u"fax.pdf", mfptest::FileContent::Bytes(std::vector<BYTE>(1000, 0x5A)));
  for (const char* name : {"faxcoverst.ovl", "faxcoverbu.ovl", "faxcoverpr.ovl"})
    b.DependentFile(Wide(name), mfptest::FileContent::FromHost(covers / name));
  b.HelpFile(u"faxhelp.chm", mfptest::FileContent::Text("help"));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  // The number of recipients: 400 (the viewer's maximum), or the first argument.
  const int kRecipients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
  const std::filesystem::path dir = bench::MakeRoot("/tmp/bench-fax-job-XXXXXX");
  if (dir.empty()) return 1;
  plat::SetMachineSetting("LCID", u"1033");
  auto fail = [&](const char* why) {
    std::printf("%s\n", why);
    std::filesystem::remove_all(dir);
    return 1;
  };
  if (FaxPrinter().Install() != ERROR_SUCCESS) return fail("the fax printer could not be installed");
  std::u16string name = u"Fax1";
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &printer, &admin)) return fail("the fax printer does not open");
  HMODULE ui = LoadLibraryW(u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\X64\\3\\faxui.dll");
  auto convert = ui ? reinterpret_cast<BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD)>(
                          GetProcAddress(ui, "DrvConvertDevMode"))
                    : nullptr;
  std::vector<BYTE> devmode(fax::kDevmodeSize, 0);
  LONG size = static_cast<LONG>(devmode.size());
  if (!convert || !convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(devmode.data()), &size, 0))
    return fail("faxui.dll gives no device mode");

  // What an apply of the sheet leaves: the business cover with a subject in DejaVu Serif, every
  // section on, the sticky texts, the template copy, and the 400 recipients.
  fax::FaxSettingsBlock block = fax::FaxSettingsBlock::Of(devmode.data());
  block.CoverTemplate() = 2;
  block.CoverSubject().Set(u"Quarterly figures");
  block.CoverShortLine().Set(u"Urgent");
  block.CoverBodyFace().Set(u"DejaVu Serif");
  for (int i = 0; i < 7; ++i) {
    const std::uint32_t on = 1;
    std::memcpy(block.data() + 1764 + 4 * i, &on, 4);
  }
  fax::CreateFolderPath(fax::GetFaxUserFolder(printer));
  std::u16string sticky(1002, u'\0');
  const std::u16string sender = u"Office of the Treasurer", comments = u"Please find the figures attached.";
  std::copy(sender.begin(), sender.end(), sticky.begin());
  std::copy(comments.begin(), comments.end(), sticky.begin() + 501);
  const std::string cover_template =
      plat::ReadWholeFile(u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\X64\\3\\faxcoverbu.ovl").value_or("");
  if (cover_template.empty() ||
      !plat::ReplaceWholeFile(fax::FaxUserFile(printer, u"docsticky.bin"),
                              std::string_view(reinterpret_cast<const char*>(sticky.data()), 2004)) ||
      !plat::ReplaceWholeFile(fax::FaxUserFile(printer, u"cover.ovl"), cover_template))
    return fail("the cover's files could not be written");
  fax::RecipientNode list;
  std::set<char> used;
  for (int i = 0; i < kRecipients; ++i) {
    const std::string n = Name(i);
    std::string value;
    if (i % 2 == 0) {
      value = "0" + std::to_string(301000000 + i * 7919);
      fax::AppendRecipient(list, fax::MakeFaxEntry(Wide(n), Wide(value)), nullptr);
    } else {
      value = "user" + std::to_string(i) + "@example.com";
      fax::AppendRecipient(list, nullptr, fax::MakeMailEntry(Wide(n), Wide(value)));
    }
    used.insert(n.begin(), n.end());
    used.insert(value.begin(), value.end());
  }
  for (const std::u16string& s : {sender, comments, std::u16string(u"Quarterly figures / Urgent")})
    for (char16_t c : s) used.insert(static_cast<char>(c));
  if (!fax::WriteSenderInfoAppl(list, printer)) return fail("the recipients could not be written");
  const std::filesystem::path dm = dir / "job.devmode", out = dir / "job.prn";
  std::ofstream(dm, std::ios::binary)
      .write(reinterpret_cast<const char*>(devmode.data()), static_cast<std::streamsize>(devmode.size()));
  const std::u16string covertmp = fax::FaxUserFile(printer, u"covertmp.ovl");
  FreeLibrary(ui);
  ClosePrinter(printer);

  const std::string job = (mfptest::BuildDir() / "bin" / "mfpjobhost").string() + " Fax1 --pages 1 --job-name Memo" +
                          " --devmode " + dm.string() + " --out " + out.string();
  const auto start = std::chrono::steady_clock::now();
  const int job_rc = std::system(job.c_str());
  const double ours = Seconds(std::chrono::steady_clock::now() - start);
  if (job_rc != 0) return fail("the job host failed");

  const std::vector<uint8_t> stream = ReadAll(out);
  const std::string text(stream.begin(), stream.end());
  const std::size_t header = text.find("@PJL ENTER LANGUAGE=");
  std::string added_error;
  std::vector<pclxl::Operator> ops;
  const std::string written = plat::ReadWholeFile(covertmp).value_or("");
  bench::StreamParts parts;
  if (written.size() > cover_template.size() &&
      pclxl::Read(std::vector<uint8_t>(written.begin(), written.end()), cover_template.size(), &ops, &added_error))
    parts = bench::SplitStream(ops);
  const bench::Subset subset = bench::MakeSubset(kSerif, std::string(used.begin(), used.end()), dir);

  std::printf("fax job: %d recipients (%d e-mail), business cover in DejaVu Serif, %zu distinct characters\n",
              kRecipients, kRecipients / 2, used.size());
  std::printf("  fax header %zu bytes; the cover's added bytes %zu: font headers %zu, glyphs %zu, text %zu%s%s\n",
              header == std::string::npos ? stream.size() : header, written.size() - cover_template.size(),
              parts.font_headers, parts.glyphs, parts.text,
              added_error.empty() ? "" : "; does not decode: ", added_error.c_str());
  std::printf("  job host (GuiStartJob and the page): %.3f s\n", ours);
  if (!subset.made) {
    std::printf("pyftsubset failed (%d): is the Debian package fonttools installed?\n", subset.status);
  } else {
    std::printf("pyftsubset of the same characters: %zu bytes, %.3f s\n", subset.bytes, subset.seconds);
    std::printf("ratio job / pyftsubset: %.2f (target at most 0.5)\n", ours / subset.seconds);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
