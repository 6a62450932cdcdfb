// The browser's stored settings and the discovery's hand-over, read from the current user's
// registry through the back end.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boxbrowse/backend.h"
#include "boxbrowse/devices.h"

// Fills the browser's globals from stored settings. ReadBrowserSettings first reads the chosen
// address and name, whatever the key; the key then decides whether the last selection or the list
// of devices follows. Each value goes through a Value, which owns the memory that ReadSetting
// works on. Globals are written one by one, so a FALSE result can leave some of them already
// changed.
char g_szChosenAddress[257] = {};
char g_szChosenName[257] = {};
char g_szLastView[257] = {};
std::vector<DeviceRecord> g_devices;
int g_nLastDeviceIndex = -1;

namespace {

// One value of `key`: its text (kind 1) or number (kind 0); false when it cannot be read.
struct Value {
  SettingValue record;
  explicit Value(const std::string& name) { record.name = strdup(name.c_str()); }
  ~Value() {
    std::free(record.name);
    if (record.kind == 1) std::free(reinterpret_cast<char*>(record.value));
  }
  // A copy would free the name and the text a second time.
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  bool Read(const char* key) {
    CSHLIBException error;
    return g_pBackEnd->ReadSetting(key, &record, &error) != 0;
  }
  bool IsText() const { return record.kind == 1 && record.value; }
  const char* Text() const { return reinterpret_cast<const char*>(record.value); }
};

// The text value `name` into `out` (256 characters at most); false when missing or a number.
bool ReadText(const char* key, const std::string& name, char (&out)[257]) {
  Value v(name);
  if (!v.Read(key) || !v.IsText()) return false;
  // Text beyond 256 characters is cut so that the terminator fits; a failed read leaves the buffer
  // as it was.
  std::snprintf(out, sizeof out, "%s", v.Text());
  return true;
}

bool ReadNumber(const char* key, const char* name, DWORD* out) {
  Value v(name);
  if (!v.Read(key) || v.record.kind != 0) return false;
  *out = static_cast<DWORD>(v.record.value);
  return true;
}

// Missing values, numbers and empty texts all come back as an empty string.
std::string Optional(const char* key, const std::string& name) {
  Value v(name);
  return v.Read(key) && v.IsText() ? std::string(v.Text()) : std::string();
}

}  // namespace

BOOL ReadBrowserSettings(const char* key, int* thumb_size) {
  if (!g_pBackEnd) return FALSE;
  const CSHLIBBackEndData& b = *g_pBackEnd;
  if (!ReadText(kTwainClientKey, b.LoadText(364), g_szChosenAddress)) return FALSE;
  if (!ReadText(kTwainClientKey, b.LoadText(365), g_szChosenName)) return FALSE;
  if (std::strcmp(key, kLastSelectedKey) == 0) {
    if (!ReadText(key, b.LoadText(182), g_szDeviceName)) return FALSE;
    if (!ReadText(key, b.LoadText(186), g_szLastView)) return FALSE;
    if (!ReadText(key, b.LoadText(310), g_szDeviceAddress)) return FALSE;
    DWORD n = 0;
    if (!ReadNumber(key, "Shrink To Half", &n)) return FALSE;
    g_bShrinkToHalf = static_cast<int>(n);
    if (!ReadNumber(key, "Thumbnail Size", &n)) return FALSE;
    // The stored value must be readable even when the caller passes null.
    if (thumb_size) *thumb_size = static_cast<int>(n);
    return TRUE;
  }
  if (std::strcmp(key, kTwainClientKey) == 0) {
    g_devices.clear();
    g_nLastDeviceIndex = -1;
    // Entries are numbered from 0 without gaps: with Name0, Name1 and Name3, reading ends at 2 and
    // the last index is 1. Name and address are required, and a device lacking either ends the
    // list.
    for (int n = 0;; ++n) {
      const std::string index = std::to_string(n);
      DeviceRecord device;
      Value name("Name" + index), address("Address" + index);
      if (!name.Read(key) || !name.IsText() || !address.Read(key) || !address.IsText()) break;
      device.name = name.Text();
      device.address = address.Text();
      device.model = Optional(key, "Model" + index);
      device.location = Optional(key, "Location" + index);
      g_devices.push_back(std::move(device));
      g_nLastDeviceIndex = n;
    }
  }
  return TRUE;
}
