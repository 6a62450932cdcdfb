// The bytes of a model data file written from a readable model description in tests/data.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modelgen/modelgen.h"
#include "prndriver/devmode.h"
#include "prnhandlers/driver_defaults.h"
#include "win/windef.h"

namespace drvtest {

// The bytes of the model description file at `path`, with texts replaced (each found once).
inline std::vector<BYTE> ModelBytesOfFile(const std::string& path,
                                          const std::vector<std::pair<std::string, std::string>>& edits = {}) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::stringstream stream;
  stream << in.rdbuf();
  std::string text = stream.str();
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  modelgen::ModelDesc desc;
  std::string error;
  EXPECT_TRUE(modelgen::ParseModel(text, desc, error)) << error;
  std::vector<BYTE> bytes;
  for (auto b : modelgen::Encode(desc)) bytes.push_back(b);
  return bytes;
}

inline std::vector<BYTE> ModelBytes(const std::string& description_file) {
  return ModelBytesOfFile(std::string(DRIVER_TEST_DATA) + "/" + description_file);
}

// The factory public device mode the tests take: A4 (9), source 7, one copy, collated, colour,
// portrait, 100 per cent, 600 dpi.
inline void SetTestFactoryDefaults(CDriverDefaultValues* d) {
  if (!d) return;
  DEVMODEW* dm = d->devmode.Public();
  dm->dmPaperSize = 9;
  dm->dmDefaultSource = 7;
  dm->dmCopies = 1;
  dm->dmCollate = 1;
  dm->dmColor = 1;
  dm->dmOrientation = 1;
  dm->dmScale = 100;
  dm->dmPrintQuality = 600;
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_SCALE | DM_COLLATE;
}

}  // namespace drvtest
