// Where rendering tests leave their pictures for a person to look at: <build>/pictures/platform.
#pragma once

#include <filesystem>
#include <string>

#include "mfptest/root.h"

namespace mfptest {

inline std::filesystem::path PlatformPicture(const std::string& name) { return PictureDir("platform") / name; }

}  // namespace mfptest
