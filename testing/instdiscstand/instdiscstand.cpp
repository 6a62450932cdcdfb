// Stand-ins of the installer's discovery library, installed as "instdisc.dll" by the tests of
// the port page: a build without DoNetworkDiscoveryInstaller (INSTDISC_EXPORT 0) and one whose
// export answers 0 without a search (INSTDISC_EXPORT 1). Each logs the caller code it was
// given as a line of "C:\INSTDISC.LOG".
#include <cstdint>
#include <string>

#include "plat/filestream.h"
#include "win/windef.h"

PLAT_EXPORT std::int32_t DoNetworkDiscovery(std::int32_t code) {
  plat::AppendToFile(u"C:\\INSTDISC.LOG", "DoNetworkDiscovery " + std::to_string(code) + "\n");
  return 1;
}

#if INSTDISC_EXPORT
PLAT_EXPORT std::int32_t DoNetworkDiscoveryInstaller(std::int32_t code) {
  plat::AppendToFile(u"C:\\INSTDISC.LOG", "DoNetworkDiscoveryInstaller " + std::to_string(code) + "\n");
  return 0;
}
#endif
