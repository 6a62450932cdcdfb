// Texts of the common controls that talk to their parent in either character form: the
// parent's choice (WM_NOTIFYFORMAT), conversions with the ANSI code page, and copies into a
// caller's buffer that are cut to its size and always ended.
#pragma once

#include <string>
#include <string_view>

#include "win/winuser.h"

namespace plat::ctl {

// Asks the parent with WM_NOTIFYFORMAT (NF_QUERY): true unless it answers NFR_ANSI.
bool ParentTakesUnicode(HWND control);

std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(const char* text);  // null: empty

// Copies `text` into `out` of `cch` characters (bytes for ANSI, whole characters only), cut
// and ended with a null; returns the characters written without the null. Nothing for a null
// buffer or cch < 1.
int CopyText(std::u16string_view text, LPWSTR out, int cch);
int CopyText(std::u16string_view text, LPSTR out, int cch);

}  // namespace plat::ctl
