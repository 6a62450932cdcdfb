// What the browser's dialogs share: their texts from the language library, and the message
// they show when it is missing.
#pragma once

#include <win/winuser.h>

#include <plat/unicode.h>

#include <string>

#include "boxbrowse/backend.h"

namespace boxui {

inline std::u16string Text(UINT id) { return g_pBackEnd ? plat::FromUtf8(g_pBackEnd->LoadText(id)) : std::u16string(); }

// False, after the message, when the language library is not loaded.
inline bool LanguagePresent(HWND owner) {
  if (g_pBackEnd && g_pBackEnd->GetLanguageModule()) return true;
  MessageBoxW(owner, u"Loading boxlang.dll is failed", u"Error", MB_ICONSTOP);
  return false;
}

}  // namespace boxui
