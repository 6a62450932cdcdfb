// Where the page tests leave pictures for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/render.h"
#include "win/winerror.h"

namespace pagestest {

// <build>/pictures/pages/<name>, the folder made when missing.
inline std::filesystem::path PagesPicture(const std::string& name) { return mfptest::PictureDir("pages") / name; }

// Saves the window (a dialog a script answers) as <build>/pictures/pages/<name>.
inline void SaveDialogPicture(HWND window, const std::string& name) {
  const std::filesystem::path file = PagesPicture(name);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::RenderWindowToPng(window, file)) << name;
  std::printf("dialog picture: %s\n", file.string().c_str());
}

}  // namespace pagestest
