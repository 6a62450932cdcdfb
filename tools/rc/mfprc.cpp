// mfprc: the layer's resource compiler. Reads a resource script in the platform's .rc
// notation and writes a C++ source that holds the compiled resources (string blocks, dialog
// templates, bitmaps, icons, version blocks, raw data) in the platform's binary layouts, as
// one blob in the section "mfp_rsrc", registered with the loader when the object is loaded.
//
//   mfprc -o out.cpp [-d out.d] [-I dir]... [-D NAME[=VALUE]]... script.rc
//
// Errors name the file and line and end the run with status 1; nothing is written then.
#include "mfprc.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

using namespace mfprc;

namespace {

const char* kPrelude =
#include "prelude.inc"
    ;

int Usage() {
  std::fprintf(stderr, "usage: mfprc -o out.cpp [-d out.d] [-I dir]... [-D NAME[=VALUE]]... script.rc\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, depfile, input;
  std::vector<fs::path> includes;
  std::vector<std::pair<std::string, std::string>> defines;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::size_t skip) -> std::string {
      if (a.size() > skip) return a.substr(skip);
      if (i + 1 >= argc) return {};
      return argv[++i];
    };
    if (a.rfind("-o", 0) == 0) output = value(2);
    else if (a.rfind("-d", 0) == 0) depfile = value(2);
    else if (a.rfind("-I", 0) == 0) includes.emplace_back(value(2));
    else if (a.rfind("-D", 0) == 0) {
      const std::string d = value(2);
      const auto eq = d.find('=');
      defines.emplace_back(d.substr(0, eq), eq == std::string::npos ? "1" : d.substr(eq + 1));
    } else if (!a.empty() && a[0] == '-') return Usage();
    else if (input.empty()) input = a;
    else return Usage();
  }
  if (output.empty() || input.empty()) return Usage();
  try {
    const fs::path in = fs::absolute(input);
    std::vector<fs::path> dirs = {in.parent_path()};
    dirs.insert(dirs.end(), includes.begin(), includes.end());
    Preprocessor pp(dirs);
    pp.RunText(kPrelude, "<built-in>", true);
    for (const auto& [n, v] : defines) pp.Define(n, v);
    pp.AddDependency(in);
    pp.RunFile(in, false);
    const auto resources = Compile(std::move(pp.tokens()), &pp, in.parent_path());
    WriteAtomically(output, Source(Blob(resources), input));
    if (!depfile.empty()) {
      std::string d = output + ":";
      for (const auto& p : pp.dependencies()) {
        std::string s = p.string();
        std::string esc;
        for (char ch : s) {
          if (ch == ' ') esc += '\\';
          esc += ch;
        }
        d += " " + esc;
      }
      WriteAtomically(depfile, d + "\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mfprc: %s\n", e.what());
    return 1;
  }
  return 0;
}
