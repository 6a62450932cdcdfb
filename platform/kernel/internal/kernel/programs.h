// Programs: the platform's command-line rules, how a program name is found, and the layer's
// own programs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

namespace plat {

// The layer's own programs: a Windows name that a command line may use, and the file the
// build makes for it in "<folder of libmfpplatform.so>/../bin/". Found when the system root
// has no program of that name. Add a line per program.
// `available`, when given, says whether the program can run on this machine at all (the host
// tool it hands over to is installed); a program that cannot is not found.
bool JavaRuntimeAvailable();
struct LayerProgram {
  const char16_t* windows_name;
  const char* file_name;
  bool (*available)() = nullptr;
};
inline constexpr LayerProgram kLayerPrograms[] = {
    {u"rundll32.exe", "rundll32"},
    {u"regsvr32.exe", "regsvr32"},
    {u"java.exe", "java", &JavaRuntimeAvailable},
};

// The host's Java launcher: "<JavaHome>/bin/java", JavaHome the machine setting of that name
// [/usr/lib/jvm/default-java], the Debian run time.
std::filesystem::path JavaRuntime();

// Host path of a layer program named `windows_name` (case-insensitive), whether or not the
// file exists yet; nullopt when it is not one.
std::optional<std::filesystem::path> LayerProgramPath(std::u16string_view windows_name);

// Environment variables by which a starter hands a child what the platform gives it.
inline constexpr const char* kCommandLineEnv = "MFP_COMMAND_LINE";      // the exact command line (UTF-8)
inline constexpr const char* kShowWindowEnv = "MFP_SHOW_WINDOW";        // the requested show state
inline constexpr const char* kCurrentDirEnv = "MFP_CURRENT_DIRECTORY";  // Windows current directory

// Splits a command line as the platform does for a program's arguments: the first token is
// the program (up to the closing quote, or to white space); then white-space separated
// arguments, where 2n backslashes before a quote give n backslashes and the quote opens or
// closes quoting, 2n+1 give n and a literal quote, other backslashes are literal, and inside
// quotes two quotes give one literal quote.
std::vector<std::u16string> SplitCommandLine(std::u16string_view command_line);
// One argument quoted so that SplitCommandLine gives it back unchanged.
std::u16string QuoteArgument(std::u16string_view arg);

struct ResolvedProgram {
  std::filesystem::path host;  // the executable to run
  std::u16string windows;      // its Windows path, or the layer program's name
};
// Finds the program a command line starts (no application name) or `application_name`
// (no search). nullopt with `*error`: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_INVALID_NAME, ERROR_ACCESS_DENIED (a folder), ERROR_BAD_EXE_FORMAT (not a Linux
// executable).
std::optional<ResolvedProgram> ResolveProgram(const char16_t* application_name, std::u16string_view command_line,
                                              DWORD* error);

}  // namespace plat
