// Helpers of the preview picture tests: where their pictures are saved, and a bitmap of a
// resource library read as pixels.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mfptest/root.h"
#include "plat/testing/gdi.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace picturetest {

inline std::filesystem::path PreviewPicture(const std::string& name) { return mfptest::PictureDir("preview") / name; }

inline plat::Image Bitmap(HMODULE library, int id) {
  plat::Image i;
  HBITMAP b = LoadBitmapW(library, MAKEINTRESOURCEW(id));
  EXPECT_NE(nullptr, b) << id;
  plat::ReadBitmap(b, &i);
  DeleteObject(b);
  return i;
}

}  // namespace picturetest
