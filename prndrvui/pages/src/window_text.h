// A window's whole text, however long.
#pragma once

#include <algorithm>
#include <string>

#include "win/winuser.h"

namespace prnpages {

inline std::u16string WindowText(HWND window) {
  const int n = ::GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(std::max(n, 0)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(std::max(::GetWindowTextW(window, text.data(), n + 1), 0)));
  return text;
}

}  // namespace prnpages
