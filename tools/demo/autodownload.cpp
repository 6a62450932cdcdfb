// The automatic download's step of the demo: the browser run headless against the office
// device; the script chooses Start, answers the wizard (box "Office", Advanced, two folders,
// a target in the demo user's documents, PDF, interval 1, Finish), waits for one pass and
// stops. The summary page and the status dialog are saved as pictures in <root>/demo, the
// files written are printed with qpdf's verdict, and the lines of the run's log.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <mfptest/autodownload_script.h>
#include <plat/sysroot.h>
#include <plat/testing/automation.h>
#include <plat/unicode.h>
#include <win/libloaderapi.h>
#include <win/winreg.h>

#include "job_checks.h"

std::string ToolVerdict(const std::string& command, const std::string& wanted, const std::string& count);

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;

constexpr const char16_t* kFolder = u"C:\\Program Files\\Box Browser";
constexpr const char16_t* kTarget = u"C:\\Users\\tester\\Documents\\AutoDownload\\";

fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

}  // namespace

// Runs the automatic download's step against the box service at `address`, chosen as the
// browser's device by the steps before.
int RunAutoDownloadStep(const std::string& address) {
  std::printf("Automatic download: the browser on the device at %s\n", address.c_str());
  DWORD err = 0;
  const auto program = plat::MapPath(kFolder, plat::PathUse::Any, &err);
  const auto target = plat::MapPath(kTarget, plat::PathUse::Any, &err);
  if (!program || !target) {
    std::printf("  the program or target folder has no place in the root\n");
    return 1;
  }
  std::error_code ec;
  fs::create_directories(program->host, ec);
  for (const char* name : {"boxbrowse", "boxlang"})
    demo::ReplaceByCopy(BuildDir() / "lib" / (std::string(name) + ".so"), program->host / (std::string(name) + ".dll"));
  // A fresh target each run, so the wizard asks to make it and the names have no suffixes.
  fs::remove_all(target->host, ec);
  // No saved run: Start goes to the wizard.
  RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Automatic DownLoad");
  HMODULE library = LoadLibraryW((std::u16string(kFolder) + u"\\boxbrowse.dll").c_str());
  auto run = library ? reinterpret_cast<DWORD (*)(DWORD)>(GetProcAddress(library, "fnExportSharedLibrary")) : nullptr;
  if (!run) {
    std::printf("  boxbrowse.dll could not be loaded\n");
    return 1;
  }
  const fs::path pictures = plat::SystemRoot() / "demo";
  fs::create_directories(pictures, ec);
  int failures = 0;
  std::string log;
  auto save = [&](HWND page, const char* name) {
    if (std::string(name) != "summary" && std::string(name) != "status") return;
    const fs::path picture = pictures / ("autodownload-" + std::string(name) + ".png");
    if (ui::SavePicture(page, picture)) std::printf("  %s saved as %s\n", name, picture.string().c_str());
  };
  {
    ui::Session session([&](const std::string& why) {
      std::printf("  script: %s\n", why.c_str());
      ++failures;
    });
    mfptest::AutoDownloadAnswers answers;
    answers.box = u"003 Office";
    answers.folders = {u"001 Invoices", u"002 Letters"};
    answers.target = kTarget;
    mfptest::AnswerAutoDownloadWizard(session, answers, save);
    session.ExpectDialog(4000, [&](ui::DialogDriver& d) {
      std::printf(
          "  Start; the wizard: box \"003 Office\", Advanced, \"001 Invoices\" and \"002 Letters\", "
          "\"%s\" (made), PDF, interval 1, Finish\n",
          plat::ToUtf8(kTarget).c_str());
      ui::ChooseMenuCommand(d.hwnd(), mfptest::kAutoDownloadStart);
      if (mfptest::AwaitAutoDownloadPass(d.hwnd())) {
        std::printf("  one pass ended: \"%s\"\n", plat::ToUtf8(mfptest::BrowserPane(d.hwnd(), 1)).c_str());
      } else {
        std::printf("  no pass ended\n");
        ++failures;
      }
      mfptest::StopAutoDownload(session, d.hwnd(), save);
      std::printf("  Stop\n");
      // The log with its stop banner, before the browser removes its folder as it closes.
      log = mfptest::ReadAutoDownloadLog();
      d.Click(4020);
    });
    std::printf("  browser ended with %u\n", run(0));
  }
  FreeLibrary(library);
  int files = 0;
  std::printf("  files written:\n");
  for (auto it = fs::recursive_directory_iterator(target->host, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    ++files;
    std::string name = fs::relative(it->path(), target->host).string();
    for (char& c : name)
      if (c == '/') c = '\\';
    std::printf("    %s%s: qpdf --check %s\n", plat::ToUtf8(kTarget).c_str(), name.c_str(),
                ToolVerdict("qpdf --check '" + it->path().string() + "'", "No syntax", "").c_str());
  }
  if (files == 0) ++failures;
  std::printf("  LogFile.txt:\n");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("    %s\n", line.c_str());
  }
  if (log.empty()) ++failures;
  return failures ? 1 : 0;
}
