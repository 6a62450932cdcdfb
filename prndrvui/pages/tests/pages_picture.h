// Where the page tests leave pictures for a person to look at.
#pragma once

#include <filesystem>
#include <string>

#include "mfptest/libraries.h"

namespace pagestest {

// <build>/pictures/pages/<name>, the folder made when missing.
inline std::filesystem::path PagesPicture(const std::string& name) {
  const std::filesystem::path dir = mfptest::BuildDir() / "pictures" / "pages";
  std::filesystem::create_directories(dir);
  return dir / name;
}

}  // namespace pagestest
