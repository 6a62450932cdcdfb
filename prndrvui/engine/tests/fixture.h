// Shared helpers of the engine tests: the fixture model and its archive bytes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modelgen/modelgen.h"

namespace enginetest {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline modelgen::ModelDesc FixtureDesc() {
  modelgen::ModelDesc desc;
  std::string error;
  bool ok = modelgen::ParseModel(ReadText(std::string(ENGINE_TEST_DATA) + "/fixture.model"), desc, error);
  EXPECT_TRUE(ok) << error;
  return desc;
}

inline std::vector<std::uint8_t> FixtureBytes(
    modelgen::ArchiveWriter::Damage damage = modelgen::ArchiveWriter::Damage::kNone) {
  return modelgen::Encode(FixtureDesc(), damage);
}

}  // namespace enginetest
