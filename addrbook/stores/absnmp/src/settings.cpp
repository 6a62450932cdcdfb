/*
 * Keeps the engine's settings in one registry key under the current user and appends its SNMP log
 * to a file in the user's profile. Reading the settings also fills in what is absent, so after a
 * first run the key normally holds the three values. Each log line looks up the log switch again,
 * so a change applies from the next line on. A log file that cannot be opened turns logging off
 * until ResetLog is called.
 */
#include <cstdio>
#include <string>

#include "absnmp/engine.h"
#include "internal.h"
#include "plat/filestream.h"
#include "plat/identity.h"
#include "plat/sysroot.h"
#include "win/sysinfoapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace absnmp {

namespace {

// Writes the result only on success, so callers can preset a default. A value of another type or
// size counts as absent, and ReadSettings then replaces it with the default.
bool QueryDword(HKEY key, const char16_t* name, DWORD* out) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return false;
  *out = value;
  return true;
}

bool SetDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

// A missing logging mark, kept while the library stays loaded.
bool g_log_unavailable = false;

}  // namespace

Settings ReadSettings() {
  struct Value {
    const char16_t* name;
    DWORD fallback;
    std::uint32_t Settings::*field;
  } const values[] = {{u"TimeOut", kDefaultTimeoutCs, &Settings::timeout_cs},
                      {u"Retry", kDefaultRetry, &Settings::retry},
                      {u"RetryInterval", kDefaultRetryIntervalMs, &Settings::retry_interval_ms}};
  Settings s{kDefaultTimeoutCs, kDefaultRetry, kDefaultRetryIntervalMs};
  HKEY key = nullptr;
  // Write access is requested along with read access because absent values are stored through the
  // same handle.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    for (const Value& v : values) {
      DWORD d = 0;
      if (QueryDword(key, v.name, &d)) s.*v.field = d;
      else SetDword(key, v.name, v.fallback);
    }
    RegCloseKey(key);
  } else if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr) == ERROR_SUCCESS) {
    for (const Value& v : values) SetDword(key, v.name, v.fallback);
    RegCloseKey(key);
  }
  return s;
}

bool LogEnabled() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
  DWORD value = 1;
  bool present = QueryDword(key, u"EnableLog", &value);
  RegCloseKey(key);
  return !present || value == 1;
}

bool WriteModelValues(std::uint32_t hv3310, std::uint32_t kelva_dorn) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS &&
      RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = SetDword(key, u"HV3310", hv3310);
  if (ok) SetDword(key, u"KelvaDorn", kelva_dorn);
  RegCloseKey(key);
  return ok;
}

void ResetLog() { g_log_unavailable = false; }

void LogLine(std::string_view operation, std::string_view oid, int status) {
  // The mark is tested first, which spares the registry lookup once the file has failed to open.
  if (g_log_unavailable || !LogEnabled()) return;
  std::u16string path = plat::ProfileDirectoryOf(plat::ProcessUser()) + u"\\abviewer\\" + u"ABVFaxSNMPLog.dat";
  // Opened for appending as the C library's "a" mode opens, sharing reading and writing.
  plat::FileStream f;
  if (!f.Open(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS)) {
    g_log_unavailable = true;
    return;
  }
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // Six 16-bit numbers take at most 30 digits and the separators 8 characters, so 64 bytes hold
  // the head with its terminator.
  char head[64];
  std::snprintf(head, sizeof head, "%u-%u-%u \t%u:%u:%u \t", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond);
  std::string line = std::string(head) + std::string(operation) + " \t" + std::string(oid) +
                     " \tError Code:" + std::to_string(status) + " \r\n";
  f.Write(line.data(), line.size());
}

}  // namespace absnmp
