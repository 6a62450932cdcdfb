// mkxpi <description> <output> [--damage=<name>] [--truncate=<bytes>]
// Writes a model description file from a readable description (see xpigen.h).
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "xpigen/xpigen.h"

// Returns 2 for a bad command line and 1 when a file or the description fails. Options are checked
// before anything is opened, and the output is opened only after parsing succeeds, so a rejected
// description leaves an existing output file as it was.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: mkxpi <description> <output> [--damage=<name>] [--truncate=<bytes>]\n";
    return 2;
  }
  xpigen::Damage damage = xpigen::Damage::None;
  long truncate = -1;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--damage=", 0) == 0) {
      if (!xpigen::DamageFromName(a.substr(9), &damage)) {
        std::cerr << "mkxpi: unknown damage " << a.substr(9) << "\n";
        return 2;
      }
    } else if (a.rfind("--truncate=", 0) == 0) {
      truncate = std::stol(a.substr(11));
    } else {
      std::cerr << "mkxpi: unknown option " << a << "\n";
      return 2;
    }
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "mkxpi: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  xpigen::Model model;
  std::string error;
  if (!xpigen::ParseModel(text, &model, &error)) {
    std::cerr << "mkxpi: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  std::vector<uint8_t> bytes = xpigen::Write(model, damage);
  // The cut comes after the damage and only shortens: 64 keeps just the header, whose offsets
  // still describe the full file. A length beyond the end, or a negative one such as the default,
  // changes nothing.
  if (truncate >= 0 && std::size_t(truncate) < bytes.size()) bytes.resize(std::size_t(truncate));
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test covers both the open and
  // the write.
  if (!out) {
    std::cerr << "mkxpi: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
