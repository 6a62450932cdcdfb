/*
 * Turns a printer name and a device mode into the byte stream of one job by calling the exports of
 * the driver's configuration file. One device mode buffer goes to all the calls and also supplies
 * the header and trailer text, so a change the driver makes in it is seen by the later steps. The
 * calls exchange data through zeroed byte records with fixed offsets. The value GuiStartJob leaves
 * at offset 22 of its record is copied into the sheet and end records, so that call has to succeed
 * first. The command line front end only fills the options and writes out the result.
 */
#include "jobhost/jobhost.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/winspool.h"

namespace jobhost {
namespace {

constexpr std::size_t kDevmodeSize = 4088;
constexpr std::size_t kPublicSize = 220;
// Both areas are counted from the end of the first 220 bytes. The header area covers 824 to 1463
// and the trailer area 1464 to 1719, so they adjoin without overlapping.
constexpr std::size_t kHeaderArea = kPublicSize + 604, kHeaderAreaSize = 640;
constexpr std::size_t kTrailerArea = kPublicSize + 1244, kTrailerAreaSize = 256;
constexpr char kMarker[] = "@PJL SET GUISTARTJOB=1\r\n";
// Counts calls, the first included: tries 0 to 7 each make one, and reaching 8 fails the job.
constexpr int kMaxRetries = 8;

// The exports' own types: a call through a pointer of another type is undefined.
using StartJobFn = int (*)(DEVMODEW* devmode, char* buffer, int* size, unsigned char* record);
using StartSheetFn = int (*)(DEVMODEW* devmode, unsigned char* record);

// The type T decides how many bytes are written, so callers name it explicitly. memcpy is needed
// because offsets such as 2, 10 and 58 are not aligned for 64-bit values. Nothing checks the
// range: at plus sizeof(T) must fit in the record.
template <typename T>
void Put(std::vector<unsigned char>& r, std::size_t at, T v) {
  std::memcpy(r.data() + at, &v, sizeof v);
}
template <typename T>
T Get(const std::vector<unsigned char>& r, std::size_t at) {
  T v;
  std::memcpy(&v, r.data() + at, sizeof v);
  return v;
}

// One job call as the plug-in makes it: the configuration file loaded by name, the export
// looked up, called, the library freed. False when the library or export is missing.
class Driver {
 public:
  explicit Driver(std::u16string config) : config_(std::move(config)) {}
  // Fn must be named by the caller, while Args follow from the arguments. When false comes back,
  // *result keeps its earlier value.
  template <typename Fn, typename... Args>
  bool Call(const char* name, int* result, Args... args) {
    HMODULE m = ::LoadLibraryW(config_.c_str());
    if (!m) return false;
    auto fn = reinterpret_cast<Fn>(::GetProcAddress(m, name));
    if (fn) *result = fn(args...);
    ::FreeLibrary(m);
    return fn != nullptr;
  }

 private:
  std::u16string config_;
};

DEVMODEW* Devmode(std::vector<unsigned char>& dm) { return reinterpret_cast<DEVMODEW*>(dm.data()); }

// Stops at the first NUL, or after size bytes when the text fills its area with no terminator.
std::string AreaText(const std::vector<unsigned char>& dm, std::size_t at, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(dm.data() + at);
  return std::string(p, strnlen(p, size));
}

// The name lands in a line of job text, where a quote or line break would end the value early.
// Bytes from 0x80 up pass, so UTF-8 names survive.
std::string SafeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"') continue;
    out.push_back(c);
  }
  return out;
}

// Each dup keeps the page device dictionary on the stack for the next get. The last get has no dup
// and consumes it, leaving the stack as it was.
std::string PageValues() {
  return "currentpagedevice dup /PageSize get == dup /Duplex get == dup /Tumble get == dup /MediaPosition get == "
         "/MediaType get ==\n";
}

Result Fail(Result r, int code, std::string why) {
  r.exit_code = code;
  r.error = std::move(why);
  return r;
}

}  // namespace

Result RunJob(const Options& o) {
  Result r;
  HANDLE printer = nullptr;
  std::u16string name = o.printer;
  if (!::OpenPrinterW(name.data(), &printer, nullptr)) return Fail(r, 1, "the printer cannot be opened");
  // Closes the printer on every return path below.
  std::unique_ptr<void, BOOL (*)(HANDLE)> closer(printer, ::ClosePrinter);

  DWORD needed = 0;
  ::GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> driver(needed ? needed : 1);
  if (!::GetPrinterDriverW(printer, nullptr, 2, driver.data(), needed, &needed))
    return Fail(r, 1, "the printer's driver cannot be read");
  Driver calls(std::u16string(plat::U16View(reinterpret_cast<DRIVER_INFO_2W*>(driver.data())->pConfigFile)));

  std::vector<unsigned char> dm;
  if (o.devmode) {
    dm = *o.devmode;
  } else {
    ::GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    if (!::GetPrinterW(printer, 2, info.data(), needed, &needed)) return Fail(r, 1, "the printer cannot be read");
    const DEVMODEW* own = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
    // The exact total is what makes copying kDevmodeSize bytes from this pointer stay inside the
    // structure.
    if (!own || own->dmSize + own->dmDriverExtra != kDevmodeSize)
      return Fail(r, 1, "the printer has no driver device mode");
    const auto* b = reinterpret_cast<const unsigned char*>(own);
    dm.assign(b, b + kDevmodeSize);
  }
  // Matters for a device mode given in the options, hence the code for bad arguments.
  if (dm.size() != kDevmodeSize) return Fail(r, 2, "a device mode has 4,088 bytes");

  // The job's start.
  std::vector<unsigned char> start(150, 0);
  // Each record begins with its own size as a 16-bit value.
  Put<std::uint16_t>(start, 0, 150);
  Put<std::uint64_t>(start, 2, reinterpret_cast<std::uintptr_t>(name.c_str()));  // the printer's name
  Put<std::uint64_t>(start, 10, reinterpret_cast<std::uintptr_t>(printer));
  Put<std::int32_t>(start, 30, o.overlay_pass_through ? 1 : 0);
  Put<std::int16_t>(start, 46, o.file_job ? 1 : 0);
  Put<std::int16_t>(start, 56, o.print_to_file ? 1 : 0);
  std::vector<char> header(1024, 0), uel;
  int result = 0;
  for (int tries = 0;; ++tries) {
    if (tries == kMaxRetries) return Fail(r, 1, "GuiStartJob keeps asking for larger buffers");
    // Carries the offered size in and the wanted size out. If 1024 is offered and the driver
    // answers 2 with 3000, the header becomes 3000 zeroed bytes and the next call offers 3000.
    int size = static_cast<int>(header.size());
    if (!calls.Call<StartJobFn>("GuiStartJob", &result, Devmode(dm), header.data(), &size, start.data()))
      return Fail(r, 1, "the driver has no GuiStartJob");
    if (result == -1) return Fail(r, 1, "GuiStartJob failed the job");
    if (result != 2) break;
    // The UEL buffer starts empty with a zero address in the record; its address is stored only
    // once the driver has named a size here.
    const std::uint32_t uel_size = Get<std::uint32_t>(start, 66);
    if (uel_size > 0 && uel.size() < uel_size) {
      uel.assign(uel_size, 0);
      Put<std::uint64_t>(start, 58, reinterpret_cast<std::uintptr_t>(uel.data()));
    }
    if (size > static_cast<int>(header.size())) header.assign(static_cast<std::size_t>(size), 0);
  }
  r.header.assign(header.data(), strnlen(header.data(), header.size()));
  const std::string uel_text = uel.empty() ? std::string() : std::string(uel.data(), strnlen(uel.data(), uel.size()));
  const std::uint64_t context = Get<std::uint64_t>(start, 22);

  r.stream += uel_text;
  if (!o.file_job) {
    std::string area = AreaText(dm, kHeaderArea, kHeaderAreaSize);
    // The name goes in before the marker is replaced, so a "!JOBNAME" inside the driver's text
    // stays untouched. The cleaned name holds no CR LF and so cannot match the marker itself.
    if (auto at = area.find("!JOBNAME"); at != std::string::npos) area.replace(at, 8, SafeName(o.job_name));
    if (auto at = area.find(kMarker); at != std::string::npos) area.replace(at, sizeof kMarker - 1, r.header);
    r.stream += area;
    r.stream += "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n";

    r.postscript = "%!PS\n";
    std::vector<unsigned char> sheet(144, 0);
    Put<std::uint16_t>(sheet, 0, 144);
    Put<std::uint64_t>(sheet, 10, reinterpret_cast<std::uintptr_t>(printer));
    Put<std::uint64_t>(sheet, 22, context);
    std::vector<char> buffer;
    for (int page = 1; page <= o.pages; ++page) {
      // The buffer outlives the page, so page 2 starts by offering the size page 1 grew to.
      std::uint32_t offered = static_cast<std::uint32_t>(buffer.size());
      for (int tries = 0;; ++tries) {
        if (tries == kMaxRetries) return Fail(r, 1, "GuiStartSheet keeps asking again");
        Put<std::uint64_t>(sheet, 30, reinterpret_cast<std::uintptr_t>(buffer.data()));
        Put<std::uint32_t>(sheet, 38, offered);
        // A driver without per-sheet calls (the fax driver) adds nothing to its pages.
        if (!calls.Call<StartSheetFn>("GuiStartSheet", &result, Devmode(dm), sheet.data())) {
          // An empty buffer, a zero count and result 1 send the page down the ordinary path with
          // no driver text.
          buffer.clear();
          result = 1;
          Put<std::uint32_t>(sheet, 38, 0);
        }
        // The same field that offered the size now holds the driver's answer: the size wanted with
        // result 2, otherwise the length of the text.
        const std::uint32_t n = Get<std::uint32_t>(sheet, 38);
        if (result == 2) {
          buffer.assign(n, 0);
          offered = n;
          continue;
        }
        // A count beyond the buffer gives empty text instead of a read past its end.
        const std::string text(buffer.data(), n <= buffer.size() ? n : 0);
        // Blank pages share the page's limit of tries: one growth, one blank page and the final
        // page use three of the eight.
        if (result == 4) {
          r.postscript += text + "\n" + PageValues() + "showpage\n";
          offered = n;
          continue;
        }
        r.postscript += text + "\n" + PageValues() + "/Helvetica findfont 24 scalefont setfont 72 720 moveto (Page " +
                        std::to_string(page) + ") show showpage\n";
        break;
      }
    }
    r.stream += r.postscript;
    r.stream += AreaText(dm, kTrailerArea, kTrailerAreaSize);
  }
  r.stream += uel_text;

  std::vector<unsigned char> end(140, 0);
  Put<std::uint16_t>(end, 0, 140);
  Put<std::uint64_t>(end, 10, reinterpret_cast<std::uintptr_t>(printer));
  Put<std::uint64_t>(end, 22, context);
  int size = 0;
  // GuiEndJob has the same parameters as GuiStartJob, so the type is shared. It gets no text
  // buffer, and neither its result nor its absence changes what is returned.
  calls.Call<StartJobFn>("GuiEndJob", &result, Devmode(dm), nullptr, &size, end.data());
  return r;
}

int Main(int argc, char** argv) {
  Options o;
  std::string out_path, ps_path;
  auto usage = [] {
    std::cerr << "usage: mfpjobhost PRINTER [--devmode FILE] [--pages N] [--print-to-file] [--file-job]\n"
                 "                  [--overlay-pass-through] [--job-name NAME] [--out FILE] [--ps-out FILE]\n";
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i past the value, so a value that starts with '-' is not read as an option.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--print-to-file") {
      o.print_to_file = true;
    } else if (a == "--file-job") {
      o.file_job = true;
    } else if (a == "--overlay-pass-through") {
      o.overlay_pass_through = true;
    } else if (a == "--devmode") {
      if (!value(v)) return usage();
      std::ifstream in(v, std::ios::binary);
      std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A file that cannot be opened sets failbit without eofbit and ends here; a wrong length
      // gets its own message below.
      if (!in.good() && !in.eof()) return usage();
      if (bytes.size() != kDevmodeSize) {
        std::cerr << "mfpjobhost: " << v << ": a device mode has 4,088 bytes\n";
        return 2;
      }
      o.devmode = bytes;
    } else if (a == "--pages") {
      if (!value(v)) return usage();
      char* e = nullptr;
      const long n = std::strtol(v.c_str(), &e, 10);
      // Trailing characters such as "3x" are refused. Zero is accepted and gives a PostScript part
      // of "%!PS" alone.
      if (*e || n < 0 || n > 100000) return usage();
      o.pages = static_cast<int>(n);
    } else if (a == "--job-name") {
      if (!value(o.job_name)) return usage();
    } else if (a == "--out") {
      if (!value(out_path)) return usage();
    } else if (a == "--ps-out") {
      if (!value(ps_path)) return usage();
    } else if (!a.empty() && a[0] != '-' && o.printer.empty()) {
      o.printer = plat::FromUtf8(a);
    } else {
      return usage();
    }
  }
  if (o.printer.empty()) return usage();
  Result r = RunJob(o);
  // A failed job writes no output file, only the reason to standard error.
  if (r.exit_code != 0) {
    std::cerr << "mfpjobhost: " << r.error << "\n";
    return r.exit_code;
  }
  if (!out_path.empty()) {
    std::ofstream(out_path, std::ios::binary) << r.stream;
  } else {
    std::cout << r.stream;
  }
  if (!ps_path.empty()) std::ofstream(ps_path, std::ios::binary) << r.postscript;
  return 0;
}

}  // namespace jobhost
