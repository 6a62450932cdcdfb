// A library without entry or ordinals that links ldtest: ldtest's exports, entry and
// ordinals are not its own.
#include "win/libloaderapi.h"

extern "C" int LdAdd(int a, int b);

PLAT_EXPORT int PlainTwice(int a) { return LdAdd(a, a); }
