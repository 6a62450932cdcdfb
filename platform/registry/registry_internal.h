// What the registry's two files share.
#pragma once

#include <string>

#include "win/winreg.h"

namespace plat {

// Hands value data out as the query calls do: the size alone without a buffer, ERROR_MORE_DATA
// with the size needed when the buffer is too small, else the bytes.
LONG CopyValueData(const std::string& data, LPBYTE buf, LPDWORD cb);

}  // namespace plat
