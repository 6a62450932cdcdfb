// The print-dialog extension step: pdehost, as a child, shows the extension's pane for a
// printer of the supported model (private job with document number 12, department code 345;
// the ticket's values, the summary and a picture of the pane), then for a printer of another
// model, which gets no pane.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/sysroot.h"

extern char** environ;

namespace demo {

namespace {

namespace fs = std::filesystem;

int RunChild(const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WritePPD(const fs::path& file, const std::string& model) {
  std::ofstream(file) << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*ModelName: \"" << model << "\"\n"
                      << "*NickName: \"" << model << "\"\n";
}

}  // namespace

void RunPrintDialogStep() {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const fs::path dir = plat::SystemRoot() / "printpde";
  fs::create_directories(dir);
  const std::string host = (build / "bin" / "pdehost").string();
  const std::string bundle = (build / "bundles" / "printpde.plugin").string();
  WritePPD(dir / "model.ppd", "Korvath QTR-5160_5165Series PS");
  WritePPD(dir / "other.ppd", "Korvath QTR-4000Series PS");
  std::printf("Print-dialog extension (pdehost, printer of the model):\n");
  RunChild({host, bundle, (dir / "model.ppd").string(), "choose:5=3", "turn", "select:6", "type:6=12", "choose:7=2",
            "turn", "select:8", "type:8=345", "sync", "ticket", "summary", "picture:" + (dir / "pane.png").string()});
  std::printf("Print-dialog extension (pdehost, printer of another model):\n");
  RunChild({host, bundle, (dir / "other.ppd").string()});
}

}  // namespace demo
