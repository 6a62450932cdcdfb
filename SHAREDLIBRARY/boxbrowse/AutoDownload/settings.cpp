// The automatic download's stored configuration: restoring it, saving the run state, the
// start-up check and the protected box password.
#include "AutoDownload/settings.h"

#include <win/dpapi.h>
#include <win/errhandlingapi.h>
#include <win/winerror.h>
#include <win/fileapi.h>
#include <win/memoryapi.h>
#include <win/winreg.h>
#include <win/winuser.h>

#include <plat/unicode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <new>

#include "boxbrowse/devices.h"

// Holds the automatic download's configuration and run state in module-wide variables and
// exchanges them with the settings store behind g_pBackEnd. Reads go through Reading, one value
// per record; writes are queued by QueueNumber and QueueText, and SaveState then has the back end
// write them under the key. CheckLastState loads the last setting that RestoreAll consults when it
// decides whether to create the target folder. RestoreAll fills g_adSettings and the box values,
// taking the password through UnprotectBoxPassword.
AutoDownloadSettings g_adSettings;
std::atomic<int> g_nBoxNumberBefore{-1};
std::atomic<int> g_nLastADStatus{0};
std::atomic<unsigned char> g_bResumeAD{0};
std::atomic<DWORD> g_nLastDownloadTime{0};
std::atomic<int> g_bTimeQuerySupported{1};
std::atomic<int> g_bFirstPass{0};
std::atomic<int> g_bRetryListing{0};
std::atomic<int> g_bRetryListingFolders{0};
std::string g_strLongestFolderName;
std::string g_strADBoxName;

namespace {

CADRestartManager* g_pRestartManager = nullptr;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four 6-bit digits, with "=" where input bytes are
// lacking. The single byte 0x4D gives v = 0x4D0000, digits 19 and 16, hence "TQ==".
std::string ToBase64(const BYTE* data, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; i += 3) {
    std::uint32_t v = data[i] << 16;
    if (i + 1 < size) v |= data[i + 1] << 8;
    if (i + 2 < size) v |= data[i + 2];
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < size ? kBase64[(v >> 6) & 63] : '=';
    out += i + 2 < size ? kBase64[v & 63] : '=';
  }
  return out;
}

// Strict decoder: the length must be a multiple of four, and line breaks or other foreign
// characters give none. "TWE=" has digits 19, 22 and 4, so v = 0x4D6100; with one pad only the
// bytes 0x4D and 0x61 are kept. An empty text decodes to an empty vector, not to none.
std::optional<std::vector<BYTE>> FromBase64(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<BYTE> out;
  for (size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t v = 0;
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      // strchr would find the table's terminating zero for a NUL character, so NUL is ruled out
      // first.
      const char* at = c ? std::strchr(kBase64, c) : nullptr;
      // Padding counts only in the last two places of the last group; the check on pad below
      // refuses a digit that follows it, as in "TQ=A".
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      if (!at || pad) return std::nullopt;
      v = (v << 6) | static_cast<std::uint32_t>(at - kBase64);
    }
    out.push_back(static_cast<BYTE>(v >> 16));
    if (pad < 2) out.push_back(static_cast<BYTE>(v >> 8));
    if (pad < 1) out.push_back(static_cast<BYTE>(v));
  }
  return out;
}

// One value read from `key`; false (the back end's code in `error`) when it is missing.
struct Reading {
  SettingValue record;
  explicit Reading(const std::string& name) { record.name = strdup(name.c_str()); }
  ~Reading() {
    std::free(record.name);
    // Only a text value (kind 1) owns memory, which is why Text() returns a copy that outlives the
    // record.
    if (record.kind == 1) std::free(reinterpret_cast<char*>(record.value));
  }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
  bool Read(const char* key, CSHLIBException* error) {
    CSHLIBException own;
    // Without a back end this is false and leaves the error record untouched, so callers treat it
    // as a missing value.
    return g_pBackEnd && g_pBackEnd->ReadSetting(key, &record, error ? error : &own);
  }
  DWORD Number() const { return record.kind == 0 ? static_cast<DWORD>(record.value) : 0; }
  std::string Text() const {
    return record.kind == 1 && record.value ? std::string(reinterpret_cast<const char*>(record.value)) : std::string();
  }
};

bool ReadNumber(const char* key, const char* name, DWORD* out, CSHLIBException* error) {
  Reading r(name);
  if (!r.Read(key, error)) return false;
  *out = r.Number();
  return true;
}

bool ReadText(const char* key, const char* name, std::string* out, CSHLIBException* error) {
  Reading r(name);
  if (!r.Read(key, error)) return false;
  *out = r.Text();
  return true;
}

// The sizes are compared first because this form of std::equal would otherwise read past the end
// of a shorter b.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Expects the folder to end with a backslash. In an ordinary existing directory the "." entry
// already matches, so even an empty one gives true; false mostly means that the folder is absent.
bool FolderHasFile(const std::string& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW(plat::FromUtf8(folder + "*.*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

}  // namespace

// Protects the bytes with DPAPI, then encodes the blob as base64 so that it can be stored as a
// text value. UnprotectBoxPassword refuses the empty text returned on failure, because that
// decodes to an empty blob.
std::string ProtectBoxPassword(const std::string& password) {
  DATA_BLOB in{static_cast<DWORD>(password.size()), reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
  std::string text = ToBase64(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return text;
}

std::optional<std::string> UnprotectBoxPassword(const std::string& text) {
  std::optional<std::vector<BYTE>> blob = FromBase64(text);
  if (!blob || blob->empty()) return std::nullopt;
  DATA_BLOB in{static_cast<DWORD>(blob->size()), blob->data()};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return std::nullopt;
  }
  std::optional<std::string> password;
  // 259 bytes is the longest password accepted; for a longer one the optional stays empty, but the
  // buffer is still wiped and freed below.
  if (out.cbData <= 259) password.emplace(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // The plain text is wiped before its memory goes back to the heap; explicit_bzero is not
  // optimised away as a plain memset could be.
  explicit_bzero(out.pbData, out.cbData);
  LocalFree(out.pbData);
  // RestoreAll copies the password as a C string, so one with a zero byte inside would be cut
  // silently; it is refused instead.
  if (password && password->find('\0') != std::string::npos) password.reset();
  return password;
}

// The record and its name are allocated here and handed to the queue; nothing here frees them
// afterwards. Without a back end the value is dropped.
void QueueNumber(const std::string& name, DWORD value) {
  if (!g_pBackEnd) return;
  auto* v = new SettingValue;
  v->name = strdup(name.c_str());
  v->value = value;
  v->kind = 0;
  g_pBackEnd->QueueSetting(v);
}

void QueueText(const std::string& name, const std::string& value) {
  if (!g_pBackEnd) return;
  auto* v = new SettingValue;
  v->name = strdup(name.c_str());
  // The value field carries a pointer to a private copy, and kind 1 marks it as text, so the
  // caller's string may go away at once.
  v->value = reinterpret_cast<std::uintptr_t>(strdup(value.c_str()));
  v->kind = 1;
  g_pBackEnd->QueueSetting(v);
}

bool ReadSettingNumber(const char* key, const char* name, DWORD* out, CSHLIBException* error) {
  return ReadNumber(key, name, out, error);
}

bool ReadSettingText(const char* key, const char* name, std::string* out, CSHLIBException* error) {
  return ReadText(key, name, out, error);
}

void QueueBoxPassword(const std::string& password) { QueueText("Box Password", ProtectBoxPassword(password)); }

// Asks for full access, so a key that exists but cannot be opened for writing counts as missing
// too.
BOOL CADRestartManager::KeyExists(const char* key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(key).c_str(), 0, KEY_ALL_ACCESS, &h) != 0) return 0;
  RegCloseKey(h);
  return 1;
}

// Reads in order and stores each value as it comes. The first options are optional, the target
// folder and the box values are required, and the folder selection is optional again. "File
// Format" is stored from 0 but held from 1, so a stored 2 becomes 3.
BOOL CADRestartManager::RestoreAll(const char* key, CSHLIBException* error) {
  try {
    AutoDownloadSettings& s = g_adSettings;
    DWORD n = 0;
    std::string text;
    // The options; a missing one leaves the record's value.
    if (ReadNumber(key, "File Format", &n, error)) s.fileFormat = static_cast<int>(n) + 1;
    if (ReadNumber(key, "Compression", &n, error)) s.compression = static_cast<int>(n);
    if (ReadText(key, "Polling Interval", &text, error)) s.pollingInterval = std::atoi(text.c_str());
    if (ReadNumber(key, "Delete after download", &n, error)) s.deleteAfterDownload = static_cast<int>(n);

    if (!ReadText(key, "Target Folder", &text, error)) return 0;
    s.targetFolder = text;
    // The folder is created only when the last setting was 1 and no resume is under way; otherwise
    // the path is taken as stored. FolderHasFile comes first so that an existing folder needs no
    // creation attempt.
    if (g_nLastADSetting == 1 && g_bResumeAD == 0 && !FolderHasFile(s.targetFolder) &&
        !CreateFolderPath(s.targetFolder)) {
      std::string message = g_pBackEnd ? g_pBackEnd->LoadText(377) : std::string();
      std::string caption = g_pBackEnd ? g_pBackEnd->LoadText(355) : std::string();
      MessageBoxW(nullptr, plat::FromUtf8(message).c_str(), plat::FromUtf8(caption).c_str(), MB_ICONSTOP);
      return 0;
    }

    if (!ReadNumber(key, "Last Selected Box ID", &n, error)) return 0;
    g_nBoxNumber = n;
    g_nBoxNumberBefore = static_cast<int>(n);
    if (!ReadNumber(key, "Last Selected Box num", &n, error)) return 0;
    g_nBoxIndex = static_cast<int>(n);
    if (!ReadNumber(key, "Last Download Time", &n, error)) return 0;
    g_nLastDownloadTime = n;
    if (!ReadText(key, "Box Password", &text, error)) return 0;
    // A password that cannot be recovered ends the restore with ERROR_INVALID_DATA; the box
    // number, index and time read above remain set.
    std::optional<std::string> password = UnprotectBoxPassword(text);
    if (!password) {
      if (error) error->SetError(kAutoDownloadSource, 160, ERROR_INVALID_DATA);
      return 0;
    }
    std::snprintf(g_szBoxPassword, sizeof g_szBoxPassword, "%s", password->c_str());
    // Wipes the local plain copy once the module's buffer holds the password.
    explicit_bzero(password->data(), password->size());
    if (!ReadText(key, "MFP Name", &g_strADBoxName, error)) return 0;
    char box_text[300];
    // Pads the number to three digits: box 7 named "Sales" gives "007 Sales". A text longer than
    // 299 bytes is cut.
    std::snprintf(box_text, sizeof box_text, "%.3d %s", static_cast<int>(g_nBoxNumber.load()), g_strADBoxName.c_str());
    s.boxText = box_text;
    s.boxNumber = static_cast<int>(g_nBoxNumber.load());

    // From here on a missing value is no failure: the box values are complete, so 1 is returned
    // and the folder lists keep what they held.
    if (ReadNumber(key, "Advanced setting", &n, error)) s.advanced = static_cast<int>(n);
    else return 1;
    if (n != 1) return 1;
    DWORD count = 0;
    if (!ReadNumber(key, "Folders Selected", &count, error)) return 1;
    std::vector<int> numbers, kinds;
    std::string longest;
    // Stops at the first folder whose number or name is missing. With a count of 5 and no "Name3",
    // folders 0 to 2 are kept and folderCount becomes 3, matching the vectors rather than the
    // stored count.
    for (DWORD i = 0; i < count; ++i) {
      DWORD number = 0;
      std::string name;
      if (!ReadNumber(key, ("Folder" + std::to_string(i)).c_str(), &number, error) ||
          !ReadText(key, ("Name" + std::to_string(i)).c_str(), &name, error)) {
        break;
      }
      numbers.push_back(static_cast<int>(number));
      kinds.push_back(0);
      // Length is measured in UTF-8 bytes, and the first of equally long names is kept.
      if (name.size() > longest.size()) longest = name;
    }
    s.folderNumbers = std::move(numbers);
    s.folderKinds = std::move(kinds);
    s.folderCount = static_cast<int>(s.folderNumbers.size());
    g_strLongestFolderName = longest;
    return 1;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

BOOL CADRestartManager::SaveState(const char* key, CSHLIBException* error) {
  // Checked before anything is queued, so a missing key leaves no stray values on the back end's
  // queue.
  if (!KeyExists(key)) return 0;
  QueueNumber("Last AD Status", static_cast<DWORD>(g_nLastADStatus.load()));
  QueueNumber("Last Download Time", g_nLastDownloadTime.load());
  QueueNumber("Advanced setting", static_cast<DWORD>(g_adSettings.advanced));
  QueueNumber("Last AD Setting", static_cast<DWORD>(g_nLastADSetting.load()));
  QueueText("Last IP Selected", g_szDeviceAddress);
  if (g_pBackEnd) g_pBackEnd->WriteSettings(key, error);
  return 1;
}

// Sets g_nLastADSetting (0 when missing) and g_nLastADStatus as side effects. Without a stored
// status it returns before the address is compared, so nothing is deleted in that case.
bool CADRestartManager::CheckLastState(const char* key) {
  DWORD n = 0;
  g_nLastADSetting = ReadNumber(key, "Last AD Setting", &n, nullptr) ? static_cast<int>(n) : 0;
  DWORD status = 0;
  if (!ReadNumber(key, "Last AD Status", &status, nullptr)) return false;
  g_nLastADStatus = static_cast<int>(status);
  std::string address;
  // The result is ignored on purpose of the comparison below: a missing address stays empty and so
  // differs from any non-empty device address.
  ReadText(key, "Last IP Selected", &address, nullptr);
  if (!EqualIgnoringAsciiCase(address, g_szDeviceAddress)) {
    CSHLIBException error;
    if (g_pBackEnd) g_pBackEnd->DeleteSettingsKey(key, &error);
    return false;
  }
  return status != 0;
}

// Made on first use; `dialog` matters only then, and later calls return the same object whatever
// they pass until ReleaseRestartManager.
CADRestartManager* GetRestartManager(CSHLIBSharedLibrary* dialog) {
  if (!g_pRestartManager) {
    g_pRestartManager = new CADRestartManager(dialog, g_pBackEnd ? g_pBackEnd->GetLanguageModule() : nullptr);
  }
  return g_pRestartManager;
}

void ReleaseRestartManager() {
  delete g_pRestartManager;
  g_pRestartManager = nullptr;
}

// Tries the full path first and climbs only when Windows reports a missing parent. For "C:\a\b\"
// without "C:\a" it calls itself with "C:\a\" and then tries "C:\a\b\" again. Each parent is
// shorter than its path, so the recursion ends.
BOOL CreateFolderPath(const std::string& path) {
  if (path.empty()) return 0;
  if (CreateDirectoryW(plat::FromUtf8(path).c_str(), nullptr)) return 1;
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) return 1;
  // Other errors, such as denied access, would not be cured by creating parents.
  if (code != ERROR_PATH_NOT_FOUND) return 0;
  std::string parent = path;
  while (!parent.empty() && (parent.back() == ' ' || parent.back() == '\\')) parent.pop_back();
  size_t cut = parent.rfind('\\');
  if (cut == std::string::npos) return 0;
  parent.resize(cut + 1);
  if (parent.empty() || parent == path) return 0;
  if (!CreateFolderPath(parent)) return 0;
  // The directory may have appeared since the first try, so "already exists" counts as success
  // here too.
  return CreateDirectoryW(plat::FromUtf8(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}
