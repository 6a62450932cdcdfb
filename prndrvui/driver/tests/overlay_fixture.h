// Overlays of a user's list for tests: "Logo" (101.ops) and "Letterhead" (202.ops), each
// record with an empty file in the user's work folder (a record without its file is dropped
// from the list).
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "prndriver/uicontext.h"
#include "prnpreview/name_list.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace drvtest {

inline void AddTestOverlays(UIContext* context) {
  for (const auto& [name, file] : {std::pair{u"Logo", u"101.ops"}, std::pair{u"Letterhead", u"202.ops"}}) {
    ASSERT_EQ(1, AddOverlay(context, name, file));
    WCHAR path[260] = {};
    ASSERT_TRUE(BuildUserFilePath(context, file, path));
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);
  }
}

}  // namespace drvtest
