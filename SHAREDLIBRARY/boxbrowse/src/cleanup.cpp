// Temporary folders of browser runs: made per run under the user's temporary folder, removed
// at the end, and when that fails listed in the registry for a later clean-up walk. The list
// is guarded between processes by the mutex "ZKFDMUTEX".
#include <cstring>

#include <win/errhandlingapi.h>
#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/objbase.h>
#include <win/processthreadsapi.h>
#include <win/rpcdce.h>
#include <win/synchapi.h>
#include <win/winreg.h>

#include <plat/unicode.h>

#include "boxbrowse/backend.h"

// Creates one uniquely named folder per object on request, deletes it when asked, and retries
// failed deletions from a worker thread. StartTempCleanup creates the registry key; MarkTempFolder
// and Walk only open it and give up if it is missing. An entry pairs a bare folder name with the
// number 0, and Walk rebuilds the path under the temporary folder and drops the entry once
// DeleteFolder succeeds. The destructor stops the worker through m_bRunning, which Walk checks
// before each entry.
CSHLIBCleanup* g_pCleanup = nullptr;

namespace {

// Returns an empty string when the call fails or the path does not fit, and callers take that as
// having no folder. GetTempPathW ends the path with a backslash, so names are appended without a
// separator.
std::string TempFolder() {
  char16_t path[MAX_PATH + 1] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, path);
  return n == 0 || n > MAX_PATH ? std::string() : plat::ToUtf8(path);
}

DWORD WINAPI CleanupThread(LPVOID argument) {
  auto* self = static_cast<CSHLIBCleanup*>(argument);
  if (self && self->m_bRunning) self->Walk();
  return 0;
}

}  // namespace

CSHLIBCleanup::CSHLIBCleanup() : m_strFolderPath(TempFolder()) {}

CSHLIBCleanup::~CSHLIBCleanup() {
  // Clearing the flag before waiting lets Walk stop after the entry in hand; the wait then keeps
  // the object alive until the thread has finished with it.
  m_bRunning = 0;
  if (m_hWorker) {
    WaitForSingleObject(m_hWorker, INFINITE);
    CloseHandle(m_hWorker);
  }
  if (g_pCleanup == this) g_pCleanup = nullptr;
}

CSHLIBCleanup* CSHLIBCleanup::StartTempCleanup() {
  if (g_pCleanup) return g_pCleanup;
  auto* c = new CSHLIBCleanup;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kTempListKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0) {
    delete c;
    return nullptr;
  }
  RegCloseKey(key);
  g_pCleanup = c;
  // If the thread cannot be created, m_hWorker stays null, the destructor skips its wait, and the
  // object still serves session folders.
  c->m_hWorker = CreateThread(nullptr, 0, CleanupThread, c, 0, nullptr);
  return c;
}

// m_strFolderPath holds the temporary folder until a directory is created, then that directory; a
// non-empty m_strFolderName marks the change. A failure leaves both untouched, so a later call can
// try again with a new UUID.
BOOL CSHLIBCleanup::GetSessionFolder(std::string* path) {
  if (!m_strFolderName.empty()) {
    *path = m_strFolderPath;
    return 1;
  }
  path->clear();
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BOOL ok = 0;
  UUID id{};
  static const UUID null_id{};
  RPC_WSTR text = nullptr;
  if (UuidCreate(&id) == RPC_S_OK && std::memcmp(&id, &null_id, sizeof id) != 0 &&
      UuidToStringW(&id, &text) == RPC_S_OK) {
    std::string name = "Folder" + plat::ToUtf8(reinterpret_cast<const char16_t*>(text));
    RpcStringFreeW(&text);
    std::string full = m_strFolderPath + name;
    if (!m_strFolderPath.empty() && CreateDirectoryW(plat::FromUtf8(full).c_str(), nullptr)) {
      m_strFolderName = name;
      m_strFolderPath = full;
      *path = full;
      ok = 1;
    }
  }
  // A successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize; a failed one must
  // have none.
  if (SUCCEEDED(com)) CoUninitialize();
  return ok;
}

BOOL CSHLIBCleanup::RemoveSessionFolder() {
  if (m_strFolderName.empty()) return 1;
  if (DeleteFolder(m_strFolderPath.c_str())) return 1;
  MarkTempFolder(m_strFolderName, 0);
  return 0;
}

BOOL CSHLIBCleanup::MarkTempFolder(const std::string& name, DWORD number) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kTempListKey, 0, KEY_ALL_ACCESS, &key) != 0) return 0;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"ZKFDMUTEX");
  BOOL ok = 0;
  if (mutex) {
    DWORD wait = WaitForSingleObject(mutex, INFINITE);
    // An abandoned mutex is owned by the waiter too, so it is used and released like a normal one.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      ok = RegSetValueExW(key, plat::FromUtf8(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number) == 0;
      ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
  }
  RegCloseKey(key);
  return ok;
}

// Deletes only the files directly inside. A subfolder survives DeleteFileW, so RemoveDirectoryW
// then fails and the result is 0. A folder that is already gone counts as deleted.
BOOL CSHLIBCleanup::DeleteFolder(const char* path) {
  if (!path) return 0;
  std::u16string folder = plat::FromUtf8(path);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + u"\\*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return RemoveDirectoryW(folder.c_str()) || GetLastError() == 2;
  for (;;) {
    std::u16string name = found.cFileName;
    if (name != u"." && name != u"..") DeleteFileW((folder + u"\\" + name).c_str());
    if (!FindNextFileW(search, &found)) {
      DWORD e = GetLastError();
      if (e == 18) break;
      FindClose(search);
      return e == 2;
    }
  }
  // The open search handle would keep the directory from disappearing, so it is closed before the
  // removal.
  FindClose(search);
  return RemoveDirectoryW(folder.c_str()) || GetLastError() == 2;
}

bool CSHLIBCleanup::IsSessionFolderName(const std::u16string& name) {
  if (name.size() != 42 || name.compare(0, 6, u"Folder") != 0) return false;
  for (size_t i = 6; i < name.size(); ++i) {
    char16_t ch = name[i];
    // The prefix takes indexes 0 to 5 and the 36-character UUID the rest, so its dashes at 8, 13,
    // 18 and 23 land on 14, 19, 24 and 29.
    bool dash = i == 14 || i == 19 || i == 24 || i == 29;
    bool hex = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
    if (dash ? ch != u'-' : !hex) return false;
  }
  return true;
}

void CSHLIBCleanup::Walk() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kTempListKey, 0, KEY_ALL_ACCESS, &key) != 0) return;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"ZKFDMUTEX");
  // Initial ownership is granted only to the creator of the mutex; if it already existed, it has
  // to be waited for.
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(mutex, INFINITE);
  DWORD index = 0;
  LONG rc = 0;
  while (rc != ERROR_NO_MORE_ITEMS && m_bRunning) {
    std::string temp = TempFolder();
    if (temp.empty()) break;
    char16_t name[260] = {};
    DWORD name_length = 260, type = 0, size = 260;
    BYTE data[260] = {};
    rc = RegEnumValueW(key, index, name, &name_length, nullptr, &type, data, &size);
    DWORD value = 0;
    if (size >= sizeof value) std::memcpy(&value, data, sizeof value);
    // Only names of our own folders become paths: a value such as "..\x" is never deleted.
    if (rc == 0 && type == REG_DWORD && value == 0 && IsSessionFolderName(name) &&
        DeleteFolder((temp + plat::ToUtf8(name)).c_str())) {
      RegDeleteValueW(key, name);
      // Deleting a value shifts the enumeration, so it restarts. If entry 0 cannot be deleted and
      // entry 1 can, entry 0 is tried again, then whatever now stands at 1.
      index = 0;
    } else {
      ++index;
    }
  }
  if (mutex) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  RegCloseKey(key);
}
