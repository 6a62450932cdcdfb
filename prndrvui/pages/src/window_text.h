// A window's whole text, however long, the digits of a text, and an edit's caret put after its
// last character.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "win/winuser.h"

namespace prnpages {

inline std::u16string WindowText(HWND window) {
  const int n = ::GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(std::max(n, 0)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(std::max(::GetWindowTextW(window, text.data(), n + 1), 0)));
  return text;
}

// The decimal digits of a text, in order; every other character left out.
inline std::u16string DigitsOf(std::u16string_view text) {
  std::u16string out;
  for (char16_t ch : text)
    if (ch >= u'0' && ch <= u'9') out.push_back(ch);
  return out;
}

// The whole text selected and scrolled into view, then the caret at the selection's end with
// an empty selection, scrolled into view again.
inline void MoveCaretToEnd(HWND edit) {
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  DWORD end = 0;
  ::SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
  ::SendMessageW(edit, EM_SETSEL, end, end);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace prnpages
