// The automation server's process: its lock count and shutdown monitor, its registration, and
// the course of the program from the command line to the exit code.
#pragma once

#include <string_view>

#include "win/windef.h"

namespace mfpsvr {

// The lock count: objects alive plus server locks. A decrement that reaches 0 sets the
// activity flag and wakes the shutdown monitor.
void Lock();
void Unlock();
LONG LockCount();

// Applies the application id's script, then the class's script and the type library from
// the program's own resources; the result of the class's script and the type library.
HRESULT RegisterServer();
HRESULT UnregisterServer();

// The exit code of a registration's result: 0 exactly when it succeeded, else its low byte,
// or 1 when that is 0.
int ExitCodeOf(HRESULT result);

// The whole program: switches, registration or a server run until the monitor ends it.
int RunServer(std::u16string_view command_line);

}  // namespace mfpsvr
