// A stand-in for the document monitor's local server program, installed as "devobjsvr.exe":
// it logs "server <its command line>" to the file that DOCMON_STUB_LOG names and ends.
#include <cstdlib>
#include <fstream>

#include "plat/codepage.h"
#include "win/processthreadsapi.h"

int main() {
  if (const char* path = std::getenv("DOCMON_STUB_LOG"))
    std::ofstream(path, std::ios::app) << "server " << plat::ToAnsi(GetCommandLineW()) << "\n";
  return 0;
}
