// The automation server's command line: which of its two switches it names.
#pragma once

#include <string_view>

namespace mfpsvr {

enum class Switch { kServe, kRegister, kUnregister };

// From each '-' or '/' in turn (the program's own path included), the whole rest of the line
// is compared without case with "UnregServer", then "RegServer"; no match runs the server.
Switch FindSwitch(std::u16string_view command_line);

}  // namespace mfpsvr
