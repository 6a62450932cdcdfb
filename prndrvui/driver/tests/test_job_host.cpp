// mfpjobhost as the kit's plug-in, run as a child process on test printers.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ghostscript.h"
#include "job_fixture.h"

namespace {

// Length 24 is two nine-byte UEL sequences, "@PJL" and CR LF (9 + 4 + 2 + 9), without the
// terminating NUL; it must change with the text.
const std::string kUelText("\x1b%-12345X@PJL\r\n\x1b%-12345X", 24);

// Tests install a printer, run the host program through Host() and judge its exit code, messages,
// stream and PostScript. The devmode reaches the child as a file Host() writes or, after
// InstallWith(), as the printer's own.
class JobHostTest : public jobtest::JobTest {
 protected:
  struct Run {
    int exit_code = -1;
    std::string stream, errors, postscript;
  };
  // Runs mfpjobhost on the printer with `args`; `devmode`, when given, goes in by --devmode.
  Run Host(const std::vector<std::string>& args, const DevmodeBuffer* devmode = nullptr) {
    const std::filesystem::path out = Host("stream.out"), err = Host("stream.err"), ps = Host("stream.ps"),
                                dm = Host("job.devmode");
    std::string command = (mfptest::BuildDir() / "bin" / "mfpjobhost").string() + " JobPrinter --out " + out.string() +
                          " --ps-out " + ps.string();
    if (devmode) {
      std::ofstream(dm, std::ios::binary)
          .write(reinterpret_cast<const char*>(devmode->bytes.data()), devmode->bytes.size());
      command += " --devmode " + dm.string();
    }
    // Single quotes take blanks, double quotes and line breaks through the shell unchanged, so an
    // argument must not hold a single quote itself.
    for (const std::string& a : args) command += " '" + a + "'";
    Run r;
    const int status = std::system((command + " 2> " + err.string()).c_str());
    // A status that is no normal exit, such as system()'s own -1, becomes -1 and so matches no
    // code a test expects.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.stream = jobtest::ReadHostFile(out);
    r.errors = jobtest::ReadHostFile(err);
    r.postscript = jobtest::ReadHostFile(ps);
    // A test may run the host twice; without this, a run that writes nothing could be judged by
    // the previous run's output.
    for (const auto& f : {out, err, ps}) std::filesystem::remove(f);
    return r;
  }
  // The overload above hides the base class's Host(), so without this one Host("stream.out") would
  // not compile.
  std::filesystem::path Host(const std::string& rel) const { return jobtest::JobTest::Host(rel); }
  // Installs the printer with `devmode` as its own device mode.
  void InstallWith(DevmodeBuffer& d, jobtest::JobPieces pieces = {}) {
    mediator_.reset();  // its resource library is about to be replaced on disk
    InstallAndOpen(jobtest::JobPrinter(pieces).Replace().DevMode(std::vector<BYTE>(d.bytes.begin(), d.bytes.end())));
  }
  static std::string Header(const std::string& name, const std::string& text) {
    return "@PJL JOB NAME=\"" + name + "\"\r\n" + text;
  }
};

TEST_F(JobHostTest, APrintToFileJobIsFramedByTheUelAndCarriesTheGoldenHeader) {
  const std::string ip = jobtest::MachineAddress();
  Install();
  DevmodeBuffer d = BaseDevmode();
  // The quote, CR and LF must disappear from this name: the header below expects "Report@PJL X",
  // so a job name cannot close its quoted string or begin a PJL line of its own.
  Run r = Host({"--print-to-file", "--pages", "2", "--job-name", "Re\"port\r\n@PJL X"}, &d);
  ASSERT_EQ(0, r.exit_code) << r.errors;
  const std::string head =
      kUelText + Header("Report@PJL X", jobtest::BaseHeaderText(ip)) + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n";
  EXPECT_EQ(head, r.stream.substr(0, head.size()));
  const std::string tail = "@PJL EOJ\r\n" + kUelText;
  // Stops the test before the unsigned subtractions below can wrap on a short stream.
  ASSERT_GE(r.stream.size(), head.size() + tail.size());
  EXPECT_EQ(tail, r.stream.substr(r.stream.size() - tail.size()));
  EXPECT_EQ(r.postscript, r.stream.substr(head.size(), r.stream.size() - head.size() - tail.size()));
  EXPECT_EQ(0u, r.postscript.find("%!PS\n"));
  EXPECT_NE(std::string::npos, r.postscript.find("(Page 2) show showpage\n"));
  // The job monitor ran once, for this job.
  EXPECT_EQ(std::string("monitor show=5 text=JobPrinter,") + jobtest::kJobId + ",1234\nmonitor done\n", MonitorLog());
}

TEST_F(JobHostTest, JobsThatCarryNoDriverHeader) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool renderer = true;
    int overlay_mode = 0;
    std::string stream;  // empty: header area without text, then pages
  };
  // Without --job-name the job is called "Document", and without --print-to-file the stream begins
  // at the JOB line, with no UEL before it.
  const std::string empty_header = Header("Document", "") + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n";
  const Case cases[] = {
      {"file_job", {"--file-job"}, true, 0, kUelText + kUelText},
      {"no_watermark_renderer", {}, false, 0, ""},
      {"overlay_creation", {}, true, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevmodeBuffer d = InstallForHeaderless(c.renderer, 1, c.overlay_mode);
    Run r = Host(c.args, &d);
    ASSERT_EQ(0, r.exit_code) << r.errors;
    // Only the file job has a whole stream to compare: the UEL text twice, with no JOB line, page
    // or EOJ.
    if (!c.stream.empty()) {
      EXPECT_EQ(c.stream, r.stream);
    } else {
      EXPECT_EQ(empty_header, r.stream.substr(0, empty_header.size()));
      EXPECT_NE(std::string::npos, r.stream.find("(Page 1) show showpage\n@PJL EOJ\r\n"));
    }
  }
}

TEST_F(JobHostTest, APassThroughOverlayAndABadDevmodeFileEndTheJob) {
  Install();
  DevmodeBuffer d = BaseDevmode();
  Run r = Host({"--overlay-pass-through"}, &d);
  EXPECT_EQ(1, r.exit_code);
  EXPECT_NE(std::string::npos, r.errors.find("GuiStartJob failed the job")) << r.errors;
  EXPECT_EQ("", r.stream);
  std::ofstream(Host("short.devmode"), std::ios::binary) << "short";
  // The path goes in as a plain argument because the devmode parameter would write a full-sized
  // file. Five bytes end in exit code 2, while the job the driver failed gave 1.
  r = Host({"--devmode", Host("short.devmode").string()});
  EXPECT_EQ(2, r.exit_code);
  EXPECT_NE(std::string::npos, r.errors.find("4,088 bytes")) << r.errors;
}

TEST_F(JobHostTest, ThePrintersOwnDevmodeAndACoverJobRunThroughGhostscript) {
  if (std::system("command -v gs > /dev/null 2>&1") != 0) GTEST_SKIP() << "gs (Debian package ghostscript) missing";
  Install();
  DevmodeBuffer d = SheetDevmode([](DEVMODEW*, PrivateDevmode pd) {
    pd.DuplexMode() = 1;
    pd.CoverMode() = 1;
    pd.FrontCoverSource() = 256;
    pd.FrontCoverMedia()[0] = 2;
    pd.InsertPage()[0] = 3;
    pd.InsertKind()[0] = 0;
    pd.InsertSource()[0] = 256;
    pd.InsertMedia()[0] = 2;
  });
  InstallWith(d);
  // No devmode is passed, so the cover and the insert can only come from the one installed with
  // the printer.
  Run r = Host({"--pages", "3"});
  ASSERT_EQ(0, r.exit_code) << r.errors;
  const mfpdevice::ToolOutput gs = jobtest::RunGhostscript(r.postscript, Host("gs"));
  EXPECT_EQ(0, gs.exit_code) << gs.out << gs.err;
  // Blank cover, page 1, page 2, blank insert, page 3: each body prints five values.
  const std::string& values = gs.out;
  // Both blank sheets come from source 256, shown as position 0 with Letter paper, and are
  // one-sided although the job is duplex.
  EXPECT_EQ(
      "[612 792]\nfalse\nfalse\n0\n(Thick \\(Heavy\\) \\\\1)\n"
      "[595 842]\ntrue\nfalse\n1\n(Plain)\n"
      "[595 842]\ntrue\nfalse\n1\n(Plain)\n"
      "[612 792]\nfalse\nfalse\n0\n(Thick \\(Heavy\\) \\\\1)\n"
      "[595 842]\ntrue\nfalse\n1\n(Plain)\n",
      values)
      << r.postscript;
}

}  // namespace
