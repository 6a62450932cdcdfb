// Ghostscript on a job's PostScript: what the program prints on its standard output (the tests
// compare it), its error stream apart, run with a configuration folder of the test's own.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "mfpdevice/netlab.h"

namespace jobtest {

// Writes `program` to <dir>/job.ps and runs it on a printer device whose pages go nowhere.
inline mfpdevice::ToolOutput RunGhostscript(const std::string& program, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::filesystem::path ps = dir / "job.ps";
  std::ofstream(ps, std::ios::binary) << program;
  return mfpdevice::RunTool(
      {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pxlmono", "-sOutputFile=/dev/null", ps.string()},
      dir / "tools");
}

}  // namespace jobtest
