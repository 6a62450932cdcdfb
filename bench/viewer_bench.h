// What the viewer's benches share: a root of their own with the shipped viewer, language
// library and private database installed, and a python3 script timed with its start.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "build_dir.h"
#include "plat/sysroot.h"
#include "timing.h"

namespace viewerbench {

// A fresh root (see bench::MakeRoot) with "abviewer.dll", "ablang.dll", "contactdb.dll" and
// "abmanager.dll" (loaded by every selection in the tree) in its system folder and the viewer's
// folder in the user's profile; the work folder, or an empty path when it could not be made.
inline std::filesystem::path MakeViewerRoot(const char* pattern) {
  namespace fs = std::filesystem;
  const fs::path work = bench::MakeRoot(pattern);
  if (work.empty()) return work;
  const fs::path system = plat::SystemRoot() / "drive_c/Windows/System32";
  std::error_code ec;
  fs::create_directories(system, ec);
  fs::create_directories(plat::SystemRoot() / "drive_c/Users/tester/abviewer", ec);
  for (const char* lib : {"abviewer", "ablang", "contactdb", "abmanager"})
    fs::copy_file(mfptest::BuildDir() / "lib" / (std::string(lib) + ".so"), system / (std::string(lib) + ".dll"), ec);
  return ec ? fs::path() : work;
}

// The system's interpreter (the python3 package): a "python3" found first on the PATH may be a
// version manager's shim, whose own start would be timed with the script.
inline constexpr const char* kPython = "/usr/bin/python3";

// Runs `python3 script args`, timed with python's start, in seconds (-1 when it did not run);
// the number it prints first in `count` (-1 when none).
inline double RunPython(const std::filesystem::path& script, const std::string& args, int* count) {
  const std::string command = std::string(kPython) + " '" + script.string() + "' " + args;
  const auto start = std::chrono::steady_clock::now();
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  if (std::fscanf(out, "%d", count) != 1) *count = -1;
  pclose(out);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time of `python3 -c pass`: its start alone, printed beside the ratios (on a loaded machine
// it can be most of the script's time).
inline double PythonStart() {
  const auto start = std::chrono::steady_clock::now();
  if (FILE* out = popen((std::string(kPython) + " -c pass").c_str(), "r")) pclose(out);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace viewerbench
