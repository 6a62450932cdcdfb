// The job host: stands in for the rendering kit's user-mode plug-in, which Linux does not have.
// It runs one job on a printer through the driver's job calls exactly as the plug-in makes
// them: for every call it loads the printer's configuration file by name (LoadLibraryW), looks
// the export up, calls it and frees the library. Records are allocated zeroed; results are
// followed: 2 grows the buffer the call asked for and calls again, 4 emits a blank page with the
// text just written and asks for the same page again, -1 ends the job with the reason.
//
// The stream it writes (what the printer would receive), in this order:
//   1. the UEL prefix's 24 characters, when GuiStartJob asked for a UEL buffer (print to file,
//      file jobs);
//   2. the device mode's job-header area with "!JOBNAME" replaced by the job name (control
//      characters and '"' removed) and the marker line "@PJL SET GUISTARTJOB=1" CR LF replaced
//      by the text GuiStartJob returned;
//   3. "@PJL ENTER LANGUAGE=POSTSCRIPT" CR LF;
//   4. the PostScript: "%!PS", then per page the text GuiStartSheet returned and a small body
//      that prints the page device's PageSize, Duplex, Tumble, MediaPosition and MediaType and
//      the page number (a blank page from result 4 has the values only);
//   5. the device mode's job-trailer area;
//   6. the UEL prefix again, when it opened the stream.
// A file job (the UEL prefix only) has parts 1 and 6 alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace jobhost {

struct Options {
  std::u16string printer;
  std::optional<std::vector<unsigned char>> devmode;  // else the printer's own device mode
  int pages = 1;
  bool print_to_file = false;
  bool file_job = false;
  bool overlay_pass_through = false;
  std::string job_name = "Document";
};

struct Result {
  int exit_code = 0;  // 0 done, 1 the job failed (error says why), 2 bad arguments
  std::string error;
  std::string stream;      // the whole stream
  std::string postscript;  // part 4 alone
  std::string header;      // GuiStartJob's text
};

Result RunJob(const Options& options);
// The program: mfpjobhost PRINTER [--devmode FILE] [--pages N] [--print-to-file] [--file-job]
// [--overlay-pass-through] [--job-name NAME] [--out FILE] [--ps-out FILE]. The stream goes to
// --out (else standard output), the PostScript alone to --ps-out.
int Main(int argc, char** argv);

}  // namespace jobhost
