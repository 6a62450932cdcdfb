// A recording stand-in of the device-configuration library's job-monitor entry, run by the
// layer's rundll32 in the job path's tests. YrmMonitorJobA appends to the file that
// DEVCONFIG_STUB_LOG names the line "monitor show=<show state> text=<its text>" and, after
// waiting DEVCONFIG_STUB_SLEEP_MS milliseconds (none when unset), the line "monitor done".
// GetXQ3DeviceCfg appends "config printer=<the record's printer name>" and fails (-1) without
// touching the record.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "win/windef.h"

namespace {
void Log(const std::string& line) {
  const char* path = std::getenv("DEVCONFIG_STUB_LOG");
  if (!path) return;
  std::ofstream(path, std::ios::app) << line << "\n";
}
}  // namespace

PLAT_EXPORT void YrmMonitorJobA(HWND, HINSTANCE, LPSTR text, int show) {
  Log("monitor show=" + std::to_string(show) + " text=" + (text ? text : ""));
  if (const char* ms = std::getenv("DEVCONFIG_STUB_SLEEP_MS")) ::usleep(static_cast<useconds_t>(std::atoi(ms)) * 1000);
  Log("monitor done");
}

PLAT_EXPORT int GetXQ3DeviceCfg(void* record, HANDLE) {
  const char* name = static_cast<const char*>(record);
  Log("config printer=" + (name ? std::string(name, strnlen(name, 260)) : std::string()));
  return -1;
}
