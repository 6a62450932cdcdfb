// Layer helpers around the file calls, for other parts of the layer.
#pragma once

#include <string_view>

#include "win/windef.h"

namespace plat {

// Whether a file name matches a search pattern as FindFirstFileW matches it: "*" any run,
// "?" one character (or none at the end of the name or before a dot), "*.*" also names
// without a dot, "*." only names without a dot; without regard to case.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);

// FILETIME (100 ns units since 1601-01-01 UTC) of a Unix time.
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace plat
