// A library named like the NetWare client but without its exports.
#include "win/windef.h"

PLAT_EXPORT int NotTheClient() { return 1; }
