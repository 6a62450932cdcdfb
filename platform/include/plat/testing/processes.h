// Running a program of the root to its end, for tests, tools and the demo.
#pragma once

#include <optional>
#include <string>

#include "win/windef.h"

namespace plat {

// Starts `program` (a Windows path) with the command line "\"program\" arguments", as `user`
// when one is named (else as this process's user), and waits up to `timeout_ms` for its end:
// its exit code; -2 when it did not start; -1 when it had not ended in time (it is ended then).
int RunProgramToEnd(const std::u16string& program, const std::u16string& arguments, const std::u16string& user = {},
                    DWORD timeout_ms = 20000);

// The exit code of a child this process started (any way: CreateProcessW, a local server the
// object model started) once it has ended; nullopt while it runs or for another process.
std::optional<DWORD> EndedChildExitCode(int pid);

}  // namespace plat
