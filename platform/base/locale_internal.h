// Locale facts shared by the code-page and locale sources of the layer.
#pragma once

#include <optional>

#include "win/windef.h"

namespace plat {

// The ANSI and OEM code pages of a locale (1252 and 437 for one the layer does not know).
UINT LocaleAnsiCodePage(LCID lcid);
UINT LocaleOemCodePage(LCID lcid);
// The locale SetThreadLocale chose for the calling thread, if any.
void SetThreadLocaleOverride(std::optional<LCID> lcid);
std::optional<LCID> ThreadLocaleOverride();

}  // namespace plat
