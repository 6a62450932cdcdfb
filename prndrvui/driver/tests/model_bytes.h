// The bytes of a model data file written from a readable model description in tests/data.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modelgen/modelgen.h"
#include "win/windef.h"

namespace drvtest {

inline std::vector<BYTE> ModelBytes(const std::string& description_file) {
  std::ifstream in(std::string(DRIVER_TEST_DATA) + "/" + description_file);
  std::stringstream text;
  text << in.rdbuf();
  modelgen::ModelDesc desc;
  std::string error;
  EXPECT_TRUE(modelgen::ParseModel(text.str(), desc, error)) << error;
  std::vector<BYTE> bytes;
  for (auto b : modelgen::Encode(desc)) bytes.push_back(b);
  return bytes;
}

}  // namespace drvtest
