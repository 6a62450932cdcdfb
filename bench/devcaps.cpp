// 200 DrvDeviceCapabilities calls (every capability code in turn) on a printer with a large
// generated model, beside one bare load of the same model data file, in one run: prints both
// times and their ratio (target: at most 2). The printer lives in a system root of its own in
// a temporary folder, removed at the end.
//
// A run is a fresh process, as an application meets the driver: its first load of the model
// and its calls. One run is at the mercy of one busy moment, so the program makes `runs` of them
// (default 5), each in a process of its own, and gives the median ratio. `--one` is one run.
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "modelgen/modelgen.h"
#include "plat/testing/machine.h"
#include "plat/testing/spooladmin.h"
#include "plat/unicode.h"
#include "prndriver/capability_model.h"
#include "prndriver/devcaps.h"
#include "prnengine/model.h"
#include "win/winddiui.h"
#include "win/winspool.h"

namespace {

// 40 papers, four sources, the model selection and 10 tabs of 300 check boxes, every third with
// a table on the control before it.
std::string LargeModelText() {
  std::string t = "title 1 Large model\n";
  for (int i = 0; i < 40; ++i)
    t += "paper 600,600 " + std::to_string(4001 + i) + " " + std::to_string(i < 9 ? i + 1 : 120 + i) + " " +
         std::to_string(1000 + 30 * i) + " " + std::to_string(1500 + 40 * i) + " 5000 7000 10 10 10 10 P" +
         std::to_string(i) + "\n";
  t += "paper 300,300 4001 1 2159 2794 2550 3300 1 1 1 1 Letter\ngeneral 2\ncaps 999 1\n";
  t += "tab 101 Basic\ncontrol 18047 CMB default=E02 values=4001:1,4002:2\n";
  t += "control 18051 CMB default=E2111 values=4601:7,4602:355,4603:259,4604:15\n";
  t += "tab 109 Configuration\ncontrol 2141 CMB default=E00200 values=4701:0,4702:1,4703:2,4704:3,4705:4\n";
  int id = 30000;
  for (int tab = 0; tab < 10; ++tab) {
    t += "tab " + std::to_string(600 + tab) + " T" + std::to_string(tab) + "\n";
    for (int k = 0; k < 300; ++k, ++id) {
      t += "control " + std::to_string(id) + " CHK default=E0\n";
      if (k % 3 == 2) t += "text " + std::to_string(id - 1) + "," + std::to_string(id) + "\ntext E1,D0\ntext E0,E1\n";
    }
  }
  return t;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int RunOnce() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bench_devcaps_" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "drive_c");
  setenv("MFP_SYSTEM_ROOT", root.c_str(), 1);
  plat::SetMachineSetting("LCID", u"1033");
  modelgen::ModelDesc desc;
  std::string error;
  if (!modelgen::ParseModel(LargeModelText(), desc, error)) {
    std::fprintf(stderr, "model: %s\n", error.c_str());
    return 1;
  }
  std::vector<BYTE> model;
  for (auto b : modelgen::Encode(desc)) model.push_back(b);
  plat::PrinterInstall p;
  p.name = u"Bench";
  p.port.name = u"LPT1:";
  p.driver.name = u"Bench Driver";
  p.driver.driver_path = u"drv.dll";
  p.driver.data_file = u"drv.dat";
  p.driver.config_file = u"prndrvui.dll";
  p.driver.dependent_files = {u"prndrvuc.bin"};
  p.files = {{u"drv.dll", {}, {}}, {u"drv.dat", {}, {}}, {u"prndrvui.dll", {}, {}}, {u"prndrvuc.bin", {}, model}};
  int rc = 1;
  HANDLE printer = nullptr;
  std::u16string name = u"Bench";
  if (plat::InstallPrinter(p) == ERROR_SUCCESS && OpenPrinterW(name.data(), &printer, nullptr)) {
    const std::u16string path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\prndrvuc.bin";
    const auto t0 = std::chrono::steady_clock::now();
    CPalDataLayer layer;
    const int loaded = layer.LoadFromFile(path);
    const auto load = std::chrono::steady_clock::now() - t0;
    std::vector<BYTE> out(64 * 1024);
    DWORD check = 0;
    const auto t1 = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration first{};
    for (int i = 0; i < 200; ++i) {
      check += DeviceCapabilities(printer, nullptr, WORD(1 + i % 33), out.data(), nullptr);
      if (i == 0) first = std::chrono::steady_clock::now() - t1;
    }
    const auto calls = std::chrono::steady_clock::now() - t1;
    std::printf("model data file: %zu bytes, loaded: %d\n", model.size(), loaded);
    std::printf("one bare load:          %9.3f ms\n", 1000 * Seconds(load));
    std::printf("200 capability calls:   %9.3f ms (snapshots built: %d, answers sum %u)\n", 1000 * Seconds(calls),
                CapabilityModelBuilds(), check);
    std::printf("  of which the first:   %9.3f ms (it builds the snapshot)\n", 1000 * Seconds(first));
    std::printf("ratio calls / load:     %9.2f (target: at most 2)\n", Seconds(calls) / Seconds(load));
    ClosePrinter(printer);
    rc = loaded ? 0 : 1;
  } else {
    std::fprintf(stderr, "the bench printer could not be installed\n");
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}

namespace {

// Runs this program with `--one` in a process of its own: its output, and the ratio it printed
// (negative when the run failed).
double RunChild(const std::string& self, std::string* output) {
  const std::string command = "'" + self + "' --one";
  FILE* f = popen(command.c_str(), "r");
  if (!f) return -1;
  char line[512];
  double ratio = -1;
  while (std::fgets(line, sizeof line, f)) {
    *output += line;
    if (std::strncmp(line, "ratio calls / load:", 19) == 0) ratio = std::atof(line + 19);
  }
  return pclose(f) == 0 ? ratio : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--one") == 0) return RunOnce();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || std::strchr(self, '\'')) {
    std::fprintf(stderr, "this program's own path is not known\n");
    return 1;
  }
  std::vector<double> ratios;
  for (int run = 1; run <= runs; ++run) {
    std::string output;
    const double ratio = RunChild(self, &output);
    std::printf("run %d:\n%s", run, output.c_str());
    if (ratio < 0) {
      std::fprintf(stderr, "run %d failed\n", run);
      return 1;
    }
    ratios.push_back(ratio);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("ratios of the %d runs:", runs);
  for (double r : ratios) std::printf(" %.2f", r);
  std::printf("\nmedian ratio calls / load: %.2f (target: at most 2)\n", ratios[ratios.size() / 2]);
  return 0;
}
