// Impersonation by name, without a token: the calling thread stands for `user` (nullopt:
// for the process user again) until it is changed. The token calls impersonate through it.
#pragma once

#include "plat/identity.h"

namespace plat {

void SetThreadImpersonation(std::optional<std::u16string> user);

}  // namespace plat
