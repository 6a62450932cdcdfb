// Character forms and buffer copies of the common controls' texts.
#include "ctl_text.h"

#include <algorithm>

#include "plat/unicode.h"
#include "win/commctrl.h"
#include "win/winnls.h"

namespace plat::ctl {

bool ParentTakesUnicode(HWND control) {
  HWND parent = GetParent(control);
  if (!parent) return true;
  return SendMessageW(parent, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(control), NF_QUERY) != NFR_ANSI;
}

std::string ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string FromAnsi(const char* text) {
  if (!text || !*text) return {};
  const int len = static_cast<int>(std::char_traits<char>::length(text));
  const int n = MultiByteToWideChar(CP_ACP, 0, text, len, nullptr, 0);
  std::u16string out(static_cast<std::size_t>(std::max(n, 0)), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, len, out.data(), n);
  return out;
}

int CopyText(std::u16string_view text, LPWSTR out, int cch) {
  if (!out || cch < 1) return 0;
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(cch - 1));
  // A surrogate pair is not split.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return static_cast<int>(n);
}

int CopyText(std::u16string_view text, LPSTR out, int cch) {
  if (!out || cch < 1) return 0;
  // The longest run of whole characters whose ANSI form fits: a character takes at most four
  // bytes, so dropping a quarter of the excess never drops too much.
  const std::size_t room = static_cast<std::size_t>(cch - 1);
  std::string a = ToAnsi(text);
  std::size_t keep = text.size();
  while (a.size() > room && keep > 0) {
    keep -= std::min<std::size_t>(keep, std::max<std::size_t>(1, (a.size() - room) / 4));
    if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00) --keep;
    a = ToAnsi(text.substr(0, keep));
  }
  std::copy(a.begin(), a.end(), out);
  out[a.size()] = 0;
  return static_cast<int>(a.size());
}

}  // namespace plat::ctl
