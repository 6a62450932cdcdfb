// mkmodel DESCRIPTION OUTPUT [--damage=KIND] [--truncate=N]
// Writes the model data file of a model description. KIND: unknown-class, wrong-schema,
// long-class-name, index-out-of-range, class-index-to-object.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "modelgen/modelgen.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: mkmodel DESCRIPTION OUTPUT [--damage=KIND] [--truncate=N]\n";
    return 2;
  }
  using D = modelgen::ArchiveWriter::Damage;
  D damage = D::kNone;
  // A negative value means no truncation was asked for.
  long truncate = -1;
  // The two paths take argv[1] and argv[2], so options start at index 3; a repeated option
  // replaces the earlier one. Wrong usage returns 2, a failed read, parse or write returns 1.
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--truncate=", 0) == 0) {
      truncate = std::stol(a.substr(11));
    } else if (a == "--damage=unknown-class") {
      damage = D::kUnknownClass;
    } else if (a == "--damage=wrong-schema") {
      damage = D::kWrongSchema;
    } else if (a == "--damage=long-class-name") {
      damage = D::kLongClassName;
    } else if (a == "--damage=index-out-of-range") {
      damage = D::kIndexOutOfRange;
    } else if (a == "--damage=class-index-to-object") {
      damage = D::kClassIndexToObject;
    } else {
      std::cerr << "mkmodel: unknown option " << a << "\n";
      return 2;
    }
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "mkmodel: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  modelgen::ModelDesc model;
  std::string error;
  if (!modelgen::ParseModel(text.str(), model, error)) {
    std::cerr << "mkmodel: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  auto bytes = modelgen::Encode(model, damage);
  // Can only shorten: of 100 encoded bytes, N=40 keeps the first 40, N=0 leaves an empty file and
  // N=500 changes nothing.
  if (truncate >= 0 && static_cast<std::size_t>(truncate) < bytes.size())
    bytes.resize(static_cast<std::size_t>(truncate));
  // Opened only after parsing and encoding have succeeded, so a mistake in the description leaves
  // an existing output file as it was.
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Covers a failed open as well, because writing to a stream that did not open leaves it in the
  // failed state.
  if (!out) {
    std::cerr << "mkmodel: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
