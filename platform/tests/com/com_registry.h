// Writing class entries under HKEY_CLASSES_ROOT, as an installer would, for the object-model tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "win/winreg.h"

// Sets a text value (the default value for a null name) of HKCR\<key>, creating the key.
inline void SetClassesRootText(const std::u16string& key, const std::u16string& value, const char16_t* name = nullptr) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(h);
}
