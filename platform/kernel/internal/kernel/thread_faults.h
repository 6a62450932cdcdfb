// The thread starts a test asked to fail (plat/testing/threads.h).
#pragma once

namespace plat {

// True (and one fewer left) while a test asks thread starts to fail.
bool TakeThreadStartFault();

}  // namespace plat
