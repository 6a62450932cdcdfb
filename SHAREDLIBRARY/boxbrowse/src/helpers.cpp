// Back-end helpers: texts of the language library, the browser's registry settings and
// bitmap files.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/libloaderapi.h>
#include <win/memoryapi.h>
#include <win/winreg.h>
#include <win/winresource.h>
#include <win/winuser.h>

#include <plat/imaging.h>
#include <plat/unicode.h>

#include "boxbrowse/backend.h"

std::string CSHLIBBackEndData::LoadText(UINT id) const {
  char text[257] = {};
  if (!m_hLanguage || LoadStringA(m_hLanguage, id, text, sizeof text) <= 0) {
    MessageBoxW(nullptr, u"Error In Loading String", u"Error", MB_ICONERROR);
    return std::string();
  }
  return text;
}

namespace {
bool LanguageMissing(HMODULE language) {
  if (language) return false;
  MessageBoxW(nullptr, u"Loading boxlang.dll is failed", u"Error", MB_ICONERROR);
  return true;
}
}  // namespace

std::string CSHLIBBackEndData::FormatPageLabel(int number) const {
  if (LanguageMissing(m_hLanguage)) return std::string();
  return LoadText(145) + std::to_string(number);
}

std::string CSHLIBBackEndData::FormatDocumentSize(const BoxCollectionItem* item) const {
  if (LanguageMissing(m_hLanguage)) return std::string();
  std::uint64_t k = ((item ? static_cast<std::uint64_t>(item->sizeBytes) : 0) + 1023) / 1024;
  if (k >= 10000) return std::to_string(k / 1000) + " " + LoadText(518);
  return std::to_string(k) + " " + LoadText(272);
}

std::string CSHLIBBackEndData::SourceTypeText(DWORD kind) const {
  if (LanguageMissing(m_hLanguage)) return std::string();
  switch (kind) {
    case 0: return LoadText(206);
    case 1: return LoadText(207);
    case 2: return LoadText(208);
    case 3: return LoadText(209);
    case 10: return LoadText(210);
  }
  return std::string();
}

std::string CSHLIBBackEndData::PaperSizeText(DWORD code) const {
  if (LanguageMissing(m_hLanguage)) return std::string();
  UINT id = 0;
  if (code >= 1 && code <= 4) id = 188 + code;
  else if (code == 5) id = 288;
  else if (code == 11 || code == 12) id = 182 + code;
  else if (code >= 21 && code <= 24) id = 174 + code;
  else if (code == 25 || code == 26) id = 264 + code;
  else if (code >= 31 && code <= 33) id = 168 + code;
  else if (code == 41) id = 202;
  else if (code == 50 || code == 51) id = 432 + code;
  else if (code >= 60 && code <= 66) id = 424 + code;
  else if (code >= 67 && code <= 69) id = 426 + code;
  return id ? LoadText(id) : std::string();
}

BOOL CSHLIBBackEndData::WriteSettings(const char* key, CSHLIBException* error) {
  std::vector<SettingValue*> queue;
  queue.swap(m_settings);
  HKEY h = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr);
  for (SettingValue* v : queue) {
    if (rc == 0) {
      std::u16string name = plat::FromUtf8(v->name ? v->name : "");
      if (v->kind == 0) {
        DWORD n = static_cast<DWORD>(v->value);
        rc = RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
      } else {
        std::u16string text = plat::FromUtf8(reinterpret_cast<const char*>(v->value));
        rc = RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
      }
    }
    std::free(v->name);
    if (v->kind == 1) std::free(reinterpret_cast<char*>(v->value));
    delete v;
  }
  if (h) RegCloseKey(h);
  if (error) error->SetError(kBackEndSource, 401, static_cast<DWORD>(rc));
  return rc == 0;
}

BOOL CSHLIBBackEndData::ReadSetting(const char* key, SettingValue* value, CSHLIBException* error) {
  HKEY h = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(key).c_str(), 0, KEY_ALL_ACCESS, &h);
  if (rc == 0) {
    std::u16string name = plat::FromUtf8(value->name ? value->name : "");
    DWORD type = 0, size = 0;
    rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc == 0 && size > 0 && (type == REG_DWORD || type == REG_SZ)) {
      std::vector<BYTE> data(size + sizeof(char16_t));
      rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, data.data(), &size);
      if (rc == 0) {
        if (value->kind == 1) std::free(reinterpret_cast<char*>(value->value));
        if (type == REG_DWORD) {
          DWORD n;
          std::memcpy(&n, data.data(), sizeof n);
          value->value = n;
          value->kind = 0;
        } else {
          std::string text = plat::ToUtf8(reinterpret_cast<const char16_t*>(data.data()));
          value->value = reinterpret_cast<std::uintptr_t>(strdup(text.c_str()));
          value->kind = 1;
        }
      }
    }
    RegCloseKey(h);
  }
  if (error) error->SetError(kBackEndSource, 411, static_cast<DWORD>(rc));
  return rc == 0;
}

BOOL CSHLIBBackEndData::DeleteSettingsKey(const char* key, CSHLIBException* error) {
  LONG rc = RegDeleteKeyW(HKEY_CURRENT_USER, plat::FromUtf8(key).c_str());
  if (error) error->SetError(kBackEndSource, 421, static_cast<DWORD>(rc));
  return rc == 0;
}

void CSHLIBBackEndData::SaveBitmapAsBmp(HGLOBAL bitmap, const char* path, CSHLIBException* error) {
  plat::imaging::DibView v;
  if (!plat::imaging::ViewDib(bitmap, &v)) {
    if (error) error->SetError(kBackEndSource, 431, 87);
    return;
  }
  HANDLE h = CreateFileW(plat::FromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) error->SetError(kBackEndSource, 432, 110);
    return;
  }
  size_t size = GlobalSize(bitmap);
  unsigned char header[14] = {'B', 'M'};
  auto put32 = [&](int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put32(2, static_cast<std::uint32_t>(size + 14));
  put32(10, static_cast<std::uint32_t>(14 + plat::imaging::DibHeaderBytes(*v.header)));
  DWORD written = 0;
  BOOL ok = WriteFile(h, header, sizeof header, &written, nullptr) &&
            WriteFile(h, GlobalLock(bitmap), static_cast<DWORD>(size), &written, nullptr) && written == size;
  GlobalUnlock(bitmap);
  CloseHandle(h);
  GlobalFree(bitmap);
  if (error) error->SetError(kBackEndSource, 433, ok ? 0 : 29);
}

BOOL RegisterBrowserWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(instance, u"#32770", &wc)) return FALSE;
  wc.hInstance = instance;
  wc.lpszClassName = u"TwainFileDownloader";
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

BOOL ReadDebugLogSwitch(const char* key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(key).c_str(), 0, KEY_ALL_ACCESS, &h) != 0) return 0;
  char16_t text[8] = {};
  DWORD type = 0, size = sizeof text - sizeof(char16_t);
  LONG rc = RegQueryValueExW(h, u"EnableLog", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(h);
  if (rc != 0) return 0;
  g_bEnableLog = type == REG_SZ && std::u16string(text) == u"1" ? 1 : 0;
  return 1;
}

void CSHLIBBackEndData::RunDiscovery() {
  if (!m_hLanguage) {
    MessageBoxW(nullptr, u"Loading boxlang.dll is failed", u"Error", MB_ICONERROR);
    return;
  }
  const std::u16string open1 = plat::FromUtf8(LoadText(359)), open2 = plat::FromUtf8(LoadText(360));
  if ((!open1.empty() && FindWindowW(nullptr, open1.c_str())) || (!open2.empty() && FindWindowW(nullptr, open2.c_str()))) {
    MessageBoxW(nullptr, plat::FromUtf8(LoadText(361)).c_str(), plat::FromUtf8(LoadText(355)).c_str(),
                MB_ICONERROR | MB_TASKMODAL);
    return;
  }
  try {
    std::u16string folder = m_strLibraryFolder;
    HMODULE dialogs = nullptr;
    if (g_nHostMode == 1) {
      char16_t windows[MAX_PATH + 1] = {};
      const UINT n = GetWindowsDirectoryW(windows, MAX_PATH + 1);
      folder = std::u16string(windows, n) + u"\\twain_32\\ZKkvscan\\";
      dialogs = LoadLibraryW((folder + u"twaindisclg.dll").c_str());
    }
    HMODULE library = LoadLibraryW((folder + u"twaindisc.dll").c_str());
    using Discover = std::int32_t (*)(std::int32_t);
    auto fn = library ? reinterpret_cast<Discover>(GetProcAddress(library, "DoNetworkDiscovery")) : nullptr;
    if (!fn) {
      MessageBoxW(nullptr, u"could not get the function pointer", u"Error", MB_ICONERROR);
    } else {
      fn(91);
    }
    if (library) FreeLibrary(library);
    if (dialogs) FreeLibrary(dialogs);
  } catch (...) {
  }
}
