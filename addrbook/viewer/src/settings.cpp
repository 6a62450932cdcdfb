/*
 * Keeps DWORD settings under one HKEY_CURRENT_USER key and derives the name-order choices from
 * them. The registry functions open a short-lived Key, test Open() and only then read or write, so
 * nothing is cached between calls. ReadNameSettings starts from UseConfigFile and, when that gives
 * 1, goes on to an XML file in the folder SystemFolder returns.
 */
#include "settings.h"

#include <string_view>

#include "abmanager/frame.h"
#include "plat/codepage.h"
#include "win/fileapi.h"
#include "win/winerror.h"
#include "win/winnls.h"
#include "win/winreg.h"

namespace abviewer {
namespace {

// Owns one handle to the settings key and closes it on destruction; copying is deleted so that the
// handle is closed once. Read, Exists and Write do not test the handle, so callers check Open()
// first.
class Key {
 public:
  // Opened for query and set; created when `create`.
  explicit Key(bool create) {
    LONG r = RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_);
    if (r != ERROR_SUCCESS && create)
      r = RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                          &key_, nullptr);
    if (r != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool Open() const { return key_ != nullptr; }
  // Succeeds only for a REG_DWORD of exactly four bytes. On failure *value may already hold
  // foreign bytes: a short string such as "12" fits the buffer and is copied before its type is
  // rejected.
  bool Read(const char* name, DWORD* value) const {
    DWORD type = 0, size = sizeof *value;
    return RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof *value;
  }
  bool Exists(const char* name) const {
    return RegQueryValueExA(key_, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  void Write(const char* name, DWORD value) const {
    RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }

 private:
  HKEY key_ = nullptr;
};

constexpr DWORD kShortTimeOut = 300, kLongTimeOut = 1000;

}  // namespace

void EnsureDwordSetting(const char* name, std::int32_t fallback, std::int32_t remember, std::int32_t* last) {
  Key key(true);
  DWORD value = static_cast<DWORD>(fallback);
  if (key.Open() && !key.Read(name, &value)) {
    // Set again because the failed Read may have overwritten it; the write then also replaces a
    // value of another type.
    value = static_cast<DWORD>(fallback);
    key.Write(name, value);
  }
  if (remember == 1 && last) *last = static_cast<std::int32_t>(value);
}

std::int32_t LoadKelvaDornFlag(std::int32_t reset) {
  Key key(false);
  if (!key.Open()) return 0;
  DWORD value = 0;
  if (reset != 0 || !key.Read("KelvaDorn", &value)) {
    key.Write("KelvaDorn", 0);
    return 0;
  }
  return value == 1 ? 1 : 0;
}

void WriteTimeOut(std::int32_t slow) {
  Key key(true);
  if (key.Open()) key.Write("TimeOut", slow == 1 ? kLongTimeOut : kShortTimeOut);
}

std::int32_t ReadTimeOut() {
  Key key(true);
  DWORD value = kShortTimeOut;
  if (key.Open() && !key.Read("TimeOut", &value)) {
    value = kShortTimeOut;
    key.Write("TimeOut", value);
  }
  return static_cast<std::int32_t>(value);
}

bool SnmpLogEnabled() {
  Key key(false);
  // Existence is tested apart from the read, so that a missing value means on while a present one
  // of another type means off.
  if (!key.Open() || !key.Exists("EnableLog")) return true;
  DWORD value = 0;
  return key.Read("EnableLog", &value) && value == 1;
}

void LoadOrSaveSetting(const char* name, std::int32_t write, std::int32_t* value) {
  if (!write) *value = std::string_view(name) == "DataSourceValue" ? 2 : 1;
  const Key key(false);
  if (!key.Open()) {
    *value = 0;
    return;
  }
  // Read fills a separate variable, so a failed read leaves the default in *value intact for the
  // last branch to store.
  DWORD stored = 0;
  if (write) key.Write(name, static_cast<DWORD>(*value));
  else if (key.Read(name, &stored)) *value = static_cast<std::int32_t>(stored);
  else key.Write(name, static_cast<DWORD>(*value));
}

std::u16string SystemFolder() {
  char16_t buffer[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  // When the buffer is too small the call returns the size it needs, not 0, hence the upper test.
  return n == 0 || n >= MAX_PATH ? std::u16string() : std::u16string(buffer, n);
}

std::u16string FindSystemFile(const std::string& pattern) {
  const std::u16string system = SystemFolder();
  if (system.empty() || pattern.empty()) return {};
  WIN32_FIND_DATAW data{};
  HANDLE h = FindFirstFileW((system + u"\\" + plat::FromAnsi(pattern)).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return {};
  FindClose(h);
  return system + u"\\" + data.cFileName;
}

std::int32_t UseConfigFile(bool create) {
  std::int32_t value = 0;
  if (create) {
    EnsureDwordSetting("UseConfigFile", 0, 1, &value);
    return value;
  }
  Key key(false);
  DWORD stored = 0;
  return key.Open() && key.Read("UseConfigFile", &stored) ? static_cast<std::int32_t>(stored) : 0;
}

NameSettings ReadNameSettings(bool create) {
  NameSettings out;
  if (UseConfigFile(create) != 1) {
    out.furigana = out.last_name_first = GetACP() == 932;
    return out;
  }
  constexpr unsigned kNoManager = 335, kNoXml = 486, kNoSystemFolder = 102;
  abmanager::LoadedLibrary manager(u"abmanager.dll");
  if (!manager) return {false, false, kNoManager};
  auto open_xml = manager.Get<std::int32_t (*)(const char*)>("fnOpenXmlFile");
  auto get_xml = manager.Get<std::int32_t (*)(const char*, const char*)>("fnGetXmlVal");
  if (!open_xml || !get_xml) return {false, false, kNoXml};
  const std::u16string system = SystemFolder();
  if (system.empty()) return {false, false, kNoSystemFolder};
  // get_xml takes no file argument, so the file has to be opened before the two reads; a result of
  // 0 counts as failure.
  if (open_xml(plat::ToAnsi(system + u"\\abviewerset.xml").c_str()) == 0) return {false, false, kNoXml};
  out.furigana = get_xml("NewContact", "FuriganaN") == 1;
  out.last_name_first = get_xml("NewContact", "OrderOfName") == 1;
  return out;
}

}  // namespace abviewer
