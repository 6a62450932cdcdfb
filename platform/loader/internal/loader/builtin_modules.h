// In-process modules of the layer, found by file name before any file on disk: the system
// libraries the suite loads by name ("USERENV.DLL", "IPHLPAPI.DLL", "MPR.DLL"). Tests
// register fakes the same way. A built-in module has no file, no entry and no resources.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

namespace plat {

struct BuiltinExport {
  std::string name;  // exact export name
  void* address = nullptr;
  WORD ordinal = 0;  // 0: none
};

// Adds (or replaces) the module named `file_name` ("USERENV.DLL"; compared without regard
// to case, ".dll" added to a name without extension). Replacing a module that is loaded
// keeps its handle valid and changes what GetProcAddress finds.
void RegisterBuiltinModule(std::u16string_view file_name, std::vector<BuiltinExport> exports);
// Removes a registered module; false when there is none. Handles to it stay valid (their
// lookups fail) until freed.
bool UnregisterBuiltinModule(std::u16string_view file_name);
bool IsBuiltinModule(std::u16string_view file_name);

// The program's own Windows path as GetModuleFileNameW(NULL) reports it: the Windows path
// of the executable when it lies inside the system root, else
// "C:\Windows\System32\<name>.exe". A program may set its own.
std::u16string ProgramWindowsPath();
void SetProgramWindowsPath(std::u16string_view windows_path);

}  // namespace plat
