// Test program: writes, each followed by a NUL, its command line, "show=<state>" (999 when
// none was asked for), "cwd=<host folder>", "dir=<Windows current directory handed over>" and
// its arguments to the file named by ECHOARGS_OUT, then exits with the code in ECHOARGS_EXIT
// (default 0). With ECHOARGS_SLEEP set it waits to be ended first.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/unicode.h"
#include "win/processthreadsapi.h"

namespace {
void Put(FILE* f, const std::string& s) { std::fwrite(s.c_str(), 1, s.size() + 1, f); }
}  // namespace

int main(int argc, char** argv) {
  if (const char* out = std::getenv("ECHOARGS_OUT")) {
    const std::string tmp = std::string(out) + ".part";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
      Put(f, plat::ToUtf8(plat::U16View(GetCommandLineW())));
      STARTUPINFOW si{};
      GetStartupInfoW(&si);
      Put(f, "show=" + std::to_string((si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : 999));
      char cwd[4096] = {};
      Put(f, std::string("cwd=") + (::getcwd(cwd, sizeof cwd) ? cwd : ""));
      const char* dir = std::getenv("MFP_CURRENT_DIRECTORY");
      Put(f, std::string("dir=") + (dir ? dir : ""));
      for (int i = 0; i < argc; ++i) Put(f, argv[i]);
      std::fclose(f);
      std::rename(tmp.c_str(), out);  // complete when it appears
    }
  }
  if (std::getenv("ECHOARGS_SLEEP")) Sleep(INFINITE);
  const char* code = std::getenv("ECHOARGS_EXIT");
  return code ? std::atoi(code) : 0;
}
