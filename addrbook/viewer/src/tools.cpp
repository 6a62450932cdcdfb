// The tools commands that hand over to the address-book manager (protocol settings and the
// address-book file converter), and the contact list sorted by a click on a column header.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "abmanager/frame.h"
#include "plat/filestream.h"
#include "resource.h"
#include "window.h"
#include "win/fileapi.h"
#include "win/sysinfoapi.h"
#include "win/winnls.h"
#include "win/winreg.h"

namespace abviewer {

namespace {

constexpr UINT kJavaTooOld = 449, kNoConverterArchive = 461, kConverted = 439, kConversionFailed = 440;
constexpr const char* kJavaKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment";

// Text value `name` of the open key `key`, at most 256 bytes with its terminator.
std::optional<std::string> KeyText(HKEY key, const char* name) {
  char buffer[256] = {};
  DWORD type = 0, size = sizeof buffer;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

enum class JavaCheck { kAccepted, kTooOld, kUnreadable };

// The installed Java run time must be 1.4.2 or later; the versions are compared as texts,
// character by character, as the run time's installer writes them.
JavaCheck CheckJavaRuntime() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kJavaKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return JavaCheck::kTooOld;
  JavaCheck check = JavaCheck::kAccepted;
  const std::optional<std::string> version = KeyText(key, "CurrentVersion");
  if (!version) {
    check = JavaCheck::kUnreadable;
  } else if (const int order = std::strcmp(version->c_str(), "1.4"); order < 0) {
    check = JavaCheck::kTooOld;
  } else if (order == 0) {
    HKEY release = nullptr;
    if (RegOpenKeyExA(key, "1.4", 0, KEY_READ, &release) != ERROR_SUCCESS) {
      check = JavaCheck::kUnreadable;
    } else {
      const std::optional<std::string> micro = KeyText(release, "MicroVersion");
      if (!micro) check = JavaCheck::kUnreadable;
      else if (std::strcmp(micro->c_str(), "2") < 0) check = JavaCheck::kTooOld;
      RegCloseKey(release);
    }
  }
  RegCloseKey(key);
  return check;
}

bool Readable(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

void CAddressViewerDlg::RunManagerSettings(const char* name) {
  abmanager::LoadedLibrary manager(u"abmanager.dll");
  if (!manager) return ViewerMessage(text::kNoManager);
  auto settings = manager.Get<void (*)()>(name);
  if (!settings) return ViewerMessage(text::kNoProfile);
  settings();
}

void CAddressViewerDlg::OnProtocolSettings() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  if (checked_device_ == -1) return ViewerMessage(text::kNoDevice, MB_ICONWARNING);
  RunManagerSettings("GetProtocolSettings");
}

void CAddressViewerDlg::OnRunConverter() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  switch (CheckJavaRuntime()) {
    case JavaCheck::kTooOld: return ViewerMessage(kJavaTooOld);
    case JavaCheck::kUnreadable: return ViewerMessage(text::kRegistryFailed);
    case JavaCheck::kAccepted: break;
  }
  char16_t system[260] = {};
  GetSystemDirectoryW(system, 260);
  std::u16string archive = system;
  archive = (archive + u"\\").substr(0, 259);
  archive = (archive + u"abc.jar").substr(0, 259);
  if (!Readable(archive)) return ViewerMessage(kNoConverterArchive);
  std::uint8_t converted = 0;
  {
    abmanager::LoadedLibrary manager(u"abmanager.dll");
    if (!manager) return ViewerMessage(text::kNoManager);
    auto convert = manager.Get<std::uint8_t (*)()>("GetConverterSettings");
    if (!convert) return ViewerMessage(text::kNoProfile);
    converted = convert();
  }
  if (converted != 1) return;
  const std::u16string profile = abmanager::ProfileFolder();
  if (profile.empty()) return ViewerMessage(text::kNoProfile);
  std::optional<std::string> log = plat::ReadWholeFile(profile + u"\\abviewer\\ErrorLog.log");
  if (!log) return ViewerMessage(text::kOpenFailed);
  // The converter's verdict is its first line (at most 2,199 characters).
  const std::size_t end = log->find('\n');
  const std::string first =
      log->substr(0, std::min(end == std::string::npos ? log->size() : end + 1, std::size_t{2199}));
  if (first.empty()) return;
  if (first.find("CONVERSION SUCCESSFUL") != std::string::npos) ViewerMessage(kConverted, MB_ICONINFORMATION);
  else ViewerMessage(kConversionFailed);
}

void CAddressViewerDlg::OnContactListColumnClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
  HMENU sort_by = nullptr;
  if (HMENU menu = ::GetMenu(m_hWnd))
    if (HMENU view = ::GetSubMenu(menu, 2)) sort_by = ::GetSubMenu(view, 8);
  if (!sort_by) return;
  const bool ascending = GetMenuState(sort_by, 32792, MF_BYCOMMAND) & MF_CHECKED;
  static constexpr UINT kColumnItems[4] = {32789, 32790, 32791, 32830};
  if (column < 0 || column > 3) return;
  const UINT item = kColumnItems[column];
  const UINT state = GetMenuState(sort_by, item, MF_BYCOMMAND);
  if (state == static_cast<UINT>(-1)) return;  // no reading column in this layout
  SortState& sort = ViewerSort();
  if (state & MF_CHECKED) {
    // The list is sorted by this column already: the order turns round.
    sort.bSortAscending = ascending ? 0 : 1;
    SortRows();
    CheckMenuItem(sort_by, ascending ? 32793 : 32792, MF_BYCOMMAND | MF_CHECKED);
    CheckMenuItem(sort_by, ascending ? 32792 : 32793, MF_BYCOMMAND | MF_UNCHECKED);
    return;
  }
  sort.nSortField = column;
  SortRows();
  for (UINT other : {32789u, 32790u, 32791u})
    CheckMenuItem(sort_by, other, MF_BYCOMMAND | (other == item ? MF_CHECKED : MF_UNCHECKED));
  // The reading's mark goes with any other column in every code page: left on (the reading
  // layout can be chosen by the settings file outside 932 too), the next click on the reading
  // column would count as one on the sorted column and only turn the name order round.
  CheckMenuItem(sort_by, 32830, MF_BYCOMMAND | (column == 3 ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace abviewer
