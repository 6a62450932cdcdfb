// Test libraries note what happened to them in "<root>/<name>.log", one line a call, so
// that the test sees calls made after the library is unloaded.
#pragma once

#include <fstream>
#include <string>

#include "plat/sysroot.h"

inline void TestLog(const char* name, const std::string& line) {
  std::ofstream(plat::SystemRoot() / (std::string(name) + ".log"), std::ios::app) << line << "\n";
}
