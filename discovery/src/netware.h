// The NetWare client check that decides whether IPX is searched: the requester's version
// from "CALWIN32.DLL", against the version the settings require. The library is looked for
// only in fixed folders (the discovery library's own, then the system directory), never by
// the search path.
#pragma once

#include <string>
#include <vector>

#include "win/windef.h"

namespace disc {

struct NetWareClient {
  bool accepted = false;
  bool query_failed = false;  // the version query answered an error (the settings warn)
  unsigned char major = 0, minor = 0, revision = 0;
};

NetWareClient CheckNetWareClient(int required_major, int required_minor, const std::vector<std::u16string>& folders);
// The folder of `own` (the discovery library), then the system directory.
std::vector<std::u16string> NetWareFolders(HMODULE own);
// The required version of the settings (the NT pair: this platform is an NT one).
void RequiredNetWareVersion(int* major, int* minor);

}  // namespace disc
