// The automatic download's stored configuration as a restart and the browser's start read it:
// values of any name, type, size and text under the key, restored without reading past a value
// or leaving the settings record inconsistent.
#include <cstdint>
#include <cstring>
#include <string>

#include <plat/unicode.h>
#include <win/winreg.h>

#include "../fuzz_root.h"
#include "AutoDownload/settings.h"
#include "boxbrowse/devices.h"

namespace {
const char* const kNames[] = {"File Format",
                              "Compression",
                              "Polling Interval",
                              "Delete after download",
                              "Target Folder",
                              "Last Selected Box ID",
                              "Last Selected Box num",
                              "Last Download Time",
                              "Box Password",
                              "MFP Name",
                              "Advanced setting",
                              "Folders Selected",
                              "Folder0",
                              "Name0",
                              "Folder1",
                              "Name1",
                              "Last AD Setting",
                              "Last AD Status",
                              "Last IP Selected"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CSHLIBBackEndData* backend = [] {
    fuzzroot::Profile("ad_restore");
    return new CSHLIBBackEndData(u"C:\\nowhere\\");
  }();
  g_pBackEnd = backend;
  CSHLIBException error;
  backend->DeleteSettingsKey(kAutoDownloadKey, &error);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(kAutoDownloadKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != 0)
    return 0;
  // Records: name index, type, length, bytes.
  std::size_t at = 0;
  while (at + 3 <= size) {
    const char* name = kNames[data[at] % (sizeof kNames / sizeof kNames[0])];
    const DWORD types[] = {REG_DWORD, REG_SZ, REG_BINARY, REG_MULTI_SZ};
    const DWORD type = types[data[at + 1] % 4];
    const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
    RegSetValueExW(key, plat::FromUtf8(name).c_str(), 0, type, data + at + 3, static_cast<DWORD>(length));
    at += 3 + length;
  }
  RegCloseKey(key);
  g_adSettings = AutoDownloadSettings{};
  g_nLastADSetting = 0;  // no folder is made, so no message
  g_bResumeAD = 0;
  std::strcpy(g_szDeviceAddress, "127.0.0.7");
  CADRestartManager manager(nullptr, nullptr);
  manager.RestoreAll(kAutoDownloadKey, &error);
  const AutoDownloadSettings& s = g_adSettings;
  if (s.folderCount != static_cast<int>(s.folderNumbers.size()) || s.folderKinds.size() != s.folderNumbers.size())
    __builtin_trap();
  if (s.folderCount > 2) __builtin_trap();  // only two complete pairs can be stored here
  if (std::strlen(g_szBoxPassword) > 259) __builtin_trap();
  manager.CheckLastState(kAutoDownloadKey);
  return 0;
}
