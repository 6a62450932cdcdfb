// A registry subtree as text, for golden comparisons in tests. One "[path]" line per key
// (the path relative to the dumped key, "" for the key itself), in enumeration order, each
// followed by its values in enumeration order:
//   "name"=REG_SZ:"text"          REG_SZ, REG_EXPAND_SZ (text up to the first NUL)
//   "name"=REG_MULTI_SZ:"a","b"   the strings of the list
//   "name"=REG_DWORD:0x0000002a   REG_DWORD, REG_QWORD (0x and 16 digits)
//   "name"=REG_BINARY:01 02 ff    anything else: its type number for unknown types, then hex
// The default value is written with the name @. Text is UTF-8; '"' and '\' in names and
// texts are escaped with '\'.
#pragma once

#include <string>
#include <string_view>

#include "win/winreg.h"

namespace mfptest {

// The dump of `subkey` of `root`, or "error <code>" when it cannot be read.
std::string DumpRegistry(HKEY root, std::u16string_view subkey);

}  // namespace mfptest
