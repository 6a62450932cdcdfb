// Thread starts that fail, for tests of what a caller does when CreateThread fails: the next
// `count` calls of CreateThread in this process (on any thread) fail with
// ERROR_NOT_ENOUGH_MEMORY and start nothing. 0 ends it.
#pragma once

namespace plat {

void FailThreadStarts(int count);

}  // namespace plat
