// java: starts the host's Java run time for a Windows command line.
//
//   java.exe [options] -jar "C:\Windows\System32\abc.jar" -i "C:\in\book.abc" -o "C:\out" ...
//
// The arguments are split the platform's way (GetCommandLineW, SplitCommandLine). Every
// argument that is a Windows drive path ("X:\..." or "X:/...") is given to Java as its host
// path inside the system root, the archive after "-jar" among them; the others pass unchanged.
// USERPROFILE is the host path of the user's profile folder, and the system property
// "windows.ansi.charset" names the Java charset of the ANSI code page, so that a Java program
// finds the files and reads the texts as a Windows one would. The run time (JavaRuntime, the
// machine setting JavaHome) replaces this process, given an argument vector: no shell sees
// any argument. Exit status 127 when the run time cannot be started.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/programs.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/processenv.h"
#include "win/processthreadsapi.h"
#include "win/winnls.h"

namespace {

bool IsDrivePath(std::u16string_view a) {
  return a.size() >= 3 && ((a[0] >= u'A' && a[0] <= u'Z') || (a[0] >= u'a' && a[0] <= u'z')) && a[1] == u':' &&
         (a[2] == u'\\' || a[2] == u'/');
}

std::string HostPath(const std::u16string& windows_path) {
  DWORD error = 0;
  auto mapped = plat::MapPath(windows_path, plat::PathUse::Any, &error);
  return mapped ? mapped->host.string() : plat::ToUtf8(windows_path);
}

std::string AnsiCharset() {
  switch (const UINT cp = GetACP()) {
    case 932: return "windows-31j";
    case 936: return "GBK";
    case 949: return "x-windows-949";
    case 950: return "x-windows-950";
    default: return "windows-" + std::to_string(cp);
  }
}

}  // namespace

int main() {
  const std::vector<std::u16string> args = plat::SplitCommandLine(plat::U16View(GetCommandLineW()));
  const std::string runtime = plat::JavaRuntime().string();
  std::vector<std::string> argv = {runtime, "-Dwindows.ansi.charset=" + AnsiCharset()};
  for (std::size_t i = 1; i < args.size(); ++i)
    argv.push_back(IsDrivePath(args[i]) ? HostPath(args[i]) : plat::ToUtf8(args[i]));

  char16_t profile[1024] = {};
  const DWORD length = GetEnvironmentVariableW(u"USERPROFILE", profile, 1024);
  if (length > 0 && length < 1024) setenv("USERPROFILE", HostPath(profile).c_str(), 1);

  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  execv(runtime.c_str(), raw.data());
  return 127;
}
