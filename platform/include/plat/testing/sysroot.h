// Switching system roots (tests and tools that use one root after another).
#pragma once

#include "plat/sysroot.h"

namespace plat {

// Forget the cached root (tests switch roots between cases). Not thread-safe against
// concurrent users of the layer.
void ResetSystemRoot();

}  // namespace plat
