// GetAddressBookFTP: the device's backup file over FTP, converted and imported; the no-backup
// dialog (template 1019) and the link-local scope of an IPv6 device address.
#include <arpa/inet.h>
#include <string.h>

#include <cstring>
#include <string>
#include <vector>

#include "abmanager/browser.h"
#include "abmanager/fetch.h"
#include "abmanager/frame.h"
#include "device.h"
#include "exchange/exchange.h"
#include "import.h"
#include "instance.h"
#include "secret.h"
#include "plat/codepage.h"
#include "win/fileapi.h"
#include "win/sysinfo.h"
#include "win/handleapi.h"
#include "win/iphlpapi.h"
#include "win/libloaderapi.h"
#include "win/shellapi.h"
#include "win/wininet.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace abmanager {

namespace {

// Downloads a device's address book backup over FTP, converts it and imports the result into
// private books. GetAddressBookFTP first asks the device for its backup state and FTP login; an
// empty user name sends the work to GetAddressBook instead. FetchBackupFileFtp then saves the file
// in the profile folder and ConvertBackup prepares it for the passes. RunGroupPass has to finish
// before RunContactPass, because the contact pass reads the groups and memberships gathered in the
// shared DeviceImport. The no-backup dialog is reached in two ways: from the state query, and from
// a server reply that the file was not found.
constexpr const char* kBackupState = "1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1.39.1.1";
constexpr const char* kFtpUser = "1.3.6.1.4.1.7261.2.3.50.1.6.1.4.15.1.1.2.1.1";
constexpr const char* kFtpPassword = "1.3.6.1.4.1.7261.2.3.50.1.6.1.4.15.1.1.3.1.1";
constexpr WORD kNoBackupTemplate = 1019;
constexpr int kMessageText = 1215, kWebButton = 1213;

// Lives on the stack of RunNoBackupDialog while the dialog keeps a pointer to it in DWLP_USER.
// That holds because DialogBoxParamW returns only after the dialog has ended.
struct DialogState {
  std::string address;
};

void SetDialogTexts(HWND dialog) {
  HMODULE library = LoadLibraryW(u"ablang.dll");
  if (!library) {
    MessageBoxW(dialog, u"Unable to Load Language dll", kFixedCaption, MB_OK | MB_ICONERROR);
    return;
  }
  struct Item {
    UINT id;
    int control;  // 0: the title
  } const items[] = {{text::kCaption, 0}, {490, kMessageText}, {356, IDOK}, {491, kWebButton}};
  for (const Item& item : items) {
    char buffer[1024] = {};
    std::u16string value;
    // LoadStringA returns the number of characters copied, so an absent string and an empty one
    // both give 0. Either raises a message box and leaves the control blank, and the loop goes on
    // with the next item.
    if (LoadStringA(library, item.id, buffer, sizeof buffer) <= 0)
      MessageBoxW(dialog, kNoText, kFixedCaption, MB_OK | MB_ICONERROR);
    else value = plat::FromAnsi(buffer);
    if (item.control == 0) SetWindowTextW(dialog, value.c_str());
    else SetDlgItemTextW(dialog, item.control, value.c_str());
  }
  FreeLibrary(library);
}

// Finds the program registered for HTML files by creating a small probe file and asking the shell
// about it, then starts that program with the device's page as its parameter. If no program is
// found, the page address itself is handed to the shell's "open".
void OpenDevicePage(const std::string& address) {
  char16_t folder[256] = {};
  GetTempPathW(255, folder);
  // GetTempPathW returns the folder with its closing backslash, so the file name is appended
  // directly.
  std::u16string html = std::u16string(folder) + u"ABVTempHTMLFile.HTML";
  char16_t program[MAX_PATH] = {};
  bool found = false;
  // Made exclusively: an existing file (or a link planted there) is never written through.
  DeleteFileW(html.c_str());
  HANDLE file = CreateFileW(html.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    // 13 is the length of the text without its terminator: 6 bytes for the opening tag and 7 for
    // the closing one.
    WriteFile(file, "<HTML></HTML>", 13, &written, nullptr);
    CloseHandle(file);
    // FindExecutableW needs an existing file and reports success with a value above 32. The probe
    // is therefore closed before the call and deleted only after it.
    found = reinterpret_cast<INT_PTR>(FindExecutableW(html.c_str(), folder, program)) > 32 && program[0];
    DeleteFileW(html.c_str());
  }
  // The address goes to the shell only as one address, never as anything else.
  if (!IsSafeDeviceAddress(address)) return;
  std::u16string page = plat::FromAnsi(DevicePageAddress(address));
  if (found) ShellExecuteW(nullptr, u"open", program, page.c_str(), nullptr, SW_SHOWMAXIMIZED);
  else ShellExecuteW(nullptr, u"open", page.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

INT_PTR NoBackupProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      SetDialogTexts(dialog);
      return TRUE;
    case WM_COMMAND: {
      auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
      if (LOWORD(wparam) == kWebButton) {
        // DWLP_USER is zero until WM_INITDIALOG has stored the pointer, hence the test for a
        // command that arrives earlier.
        if (state) OpenDevicePage(state->address);
        EndDialog(dialog, kWebButton);
        return TRUE;
      }
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// Blocks until the dialog is closed. The button id passed to EndDialog is not handed on, so
// callers cannot tell which one was pressed.
void RunNoBackupDialog(const std::string& address) {
  DialogState state{address.substr(0, 259)};
  DialogBoxParamW(ManagerInstance(), MAKEINTRESOURCEW(kNoBackupTemplate), nullptr, NoBackupProc,
                  reinterpret_cast<LPARAM>(&state));
}

bool IsLinkLocal(const std::string& address) {
  return IsIPv6Literal(address.c_str()) && (address.rfind("fe80", 0) == 0 || address.rfind("FE80", 0) == 0);
}

// The Internet handles of one download, closed on every path.
struct InternetHandle {
  HINTERNET h = nullptr;
  ~InternetHandle() {
    if (h) InternetCloseHandle(h);
  }
};

// On true, *local_path names the downloaded file. *address may come back with a scope appended, on
// failure too. Failures after the language has loaded are shown here, so the caller returns
// without a message of its own.
bool FetchBackupFileFtp(const std::string& user, const std::string& password, std::string* address,
                        std::u16string* local_path) {
  Language language;
  if (!language.Loaded()) return false;
  // A link-local address does not say which interface leads to it, so the scope is added: fe80::1
  // with scope 12 becomes fe80::1%12.
  if (IsLinkLocal(*address)) *address += "%" + std::to_string(GetLinkLocalScopeId());
  InternetHandle session;
  session.h = InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  // In milliseconds, so two seconds. It is set on the session before InternetConnectA so that the
  // connection made from it takes it over.
  DWORD timeout = 2000;
  if (!session.h || !InternetSetOptionA(session.h, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout)) {
    language.Show(489, Box::kErrorModeless);
    return false;
  }
  // Declared after the session, so it is destroyed first and the connection closes before the
  // session it came from.
  InternetHandle connection;
  connection.h = InternetConnectA(session.h, address->c_str(), INTERNET_DEFAULT_FTP_PORT, user.c_str(),
                                  password.c_str(), INTERNET_SERVICE_FTP, 0, 1);
  if (!connection.h) {
    language.Show(409, Box::kErrorModeless);
    return false;
  }
  std::u16string profile = ProfileFolder();
  if (profile.empty()) {
    language.Show(text::kGeneralError, Box::kError);
    return false;
  }
  if (!FtpSetCurrentDirectoryA(connection.h, "/UTW/ADRCSV")) {
    language.Show(408, Box::kErrorModeless);
    return false;
  }
  *local_path = profile + u"\\BACKUP_ADDR.tbf";
  // The size leaves out the terminator, so at most 259 characters pass and the whole path fits in
  // 260.
  if (local_path->size() >= 260) {
    language.Show(text::kGeneralError, Box::kError);
    return false;
  }
  std::string local = plat::ToAnsi(*local_path);
  // FALSE lets the download overwrite the file of an earlier run, and binary mode keeps the bytes
  // unchanged for the converter.
  if (FtpGetFileA(connection.h, "BACKUP_ADDR.tbf", local.c_str(), FALSE, FILE_ATTRIBUTE_NORMAL,
                  FTP_TRANSFER_TYPE_BINARY, 1))
    return true;
  // Read at once, before another call can replace it. The extended error means that the server
  // sent a reply text, which is then searched.
  DWORD error = GetLastError();
  if (error == ERROR_INTERNET_EXTENDED_ERROR) {
    char reply[1024] = {};
    DWORD code = 0, size = sizeof reply;
    // Only the reply text tells a missing file from other server errors. If the reply does not fit
    // the buffer the call fails, and the general message 408 is shown instead.
    if (InternetGetLastResponseInfoA(&code, reply, &size) && std::strstr(reply, "File not found")) {
      RunNoBackupDialog(*address);
      return false;
    }
  }
  language.Show(408, Box::kErrorModeless);
  return false;
}

}  // namespace

bool EnsureBookExists(std::int32_t (*open)(const char*, char), void (*close)(), const std::string& book);

// Accepts an IPv6 literal with an optional decimal scope, an IPv4 literal, or a name of letters,
// digits, hyphens and dots, up to 255 bytes. fe80::1%12 passes, while fe80::1%eth0 and fe80::1%
// fail.
bool IsSafeDeviceAddress(const std::string& address) {
  if (address.empty() || address.size() > 255) return false;
  std::string host = address.substr(0, address.find('%'));
  unsigned char buffer[16];
  if (inet_pton(AF_INET6, host.c_str(), buffer) == 1) {
    if (host.size() == address.size()) return true;
    std::string scope = address.substr(host.size() + 1);
    return !scope.empty() && scope.find_first_not_of("0123456789") == std::string::npos;
  }
  // Only an IPv6 literal may carry a '%' part, so anything else that contains one ends here.
  if (host.size() != address.size()) return false;
  if (inet_pton(AF_INET, host.c_str(), buffer) == 1) return true;
  // The host cannot be empty at this point: the address is not empty, and one that starts with '%'
  // has failed the size comparison above. front() is therefore valid.
  if (host.front() == '-' || host.front() == '.') return false;
  return host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") ==
         std::string::npos;
}

// Puts an IPv6 literal in brackets, as a page address requires, and drops the scope: fe80::1%12
// becomes [fe80::1]. Other addresses are returned unchanged.
std::string DevicePageAddress(const std::string& address) {
  if (!IsIPv6Literal(address.c_str())) return address;
  return "[" + address.substr(0, address.find('%')) + "]";
}

// Writes the part of the first adapter's name that starts at the brace, so \DEVICE\TCPIP_{GUID}
// gives {GUID}, the form in which GetAdaptersAddresses names adapters. The buffer must hold 256
// bytes. It is left untouched on failure, so the caller has to clear it first.
void GetFirstInterfaceGuid(char* buffer) {
  using GetInterfaceInfoFn = DWORD (*)(PIP_INTERFACE_INFO, ULONG*);
  LoadedLibrary iphlp(u"Iphlpapi.dll");
  auto get = iphlp.Get<GetInterfaceInfoFn>("GetInterfaceInfo");
  if (!get) return;
  ULONG size = 264;
  std::vector<BYTE> table(size);
  DWORD result = get(reinterpret_cast<PIP_INTERFACE_INFO>(table.data()), &size);
  // The failed call has put the size it needs into size, so the table is enlarged to that and the
  // call is made once more.
  if (result == ERROR_INSUFFICIENT_BUFFER) {
    table.assign(size, 0);
    result = get(reinterpret_cast<PIP_INTERFACE_INFO>(table.data()), &size);
  }
  const auto* info = reinterpret_cast<const IP_INTERFACE_INFO*>(table.data());
  // The result is tested first, because the table holds a usable adapter count only after a
  // successful call.
  if (result != NO_ERROR || info->NumAdapters < 1) return;
  const std::string name =
      plat::ToAnsi(std::u16string(info->Adapter[0].Name, std::char_traits<char16_t>::length(info->Adapter[0].Name)));
  const auto brace = name.find('{');
  if (brace == std::string::npos) return;
  CopyField(buffer, 256, std::string_view(name).substr(brace));
}

// Returns the scope id found on the adapter with exactly this name, or 0 if the system is too old,
// a call fails or no adapter matches.
std::int32_t GetAdapterScopeId(const char* adapter) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Requires version 5.1 or later: 5.0 returns 0, while 5.1 and 6.0 go on.
  if (!GetVersionExW(&version) || version.dwMajorVersion < 5 ||
      (version.dwMajorVersion == 5 && version.dwMinorVersion == 0))
    return 0;
  using GetAdaptersAddressesFn = ULONG (*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, ULONG*);
  LoadedLibrary iphlp(u"Iphlpapi.dll");
  auto get = iphlp.Get<GetAdaptersAddressesFn>("GetAdaptersAddresses");
  if (!get) return 0;
  ULONG size = 15000;
  std::vector<BYTE> table;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The result is preset to the overflow code so that the loop is entered. Each further try uses
  // the size the previous call asked for, and several are allowed because the adapter list can
  // grow between calls.
  for (int attempt = 0; attempt < 5 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    table.assign(size, 0);
    result = get(AF_INET6, 0, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(table.data()), &size);
  }
  if (result != NO_ERROR) return 0;
  std::int32_t scope = 0;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(table.data()); a; a = a->Next) {
    if (!a->AdapterName || std::strcmp(a->AdapterName, adapter) != 0) continue;
    // Unicast, then multicast addresses: the last one walked gives the scope.
    auto take = [&scope](const SOCKET_ADDRESS& address) {
      if (address.lpSockaddr && address.lpSockaddr->sa_family == AF_INET6)
        scope = static_cast<std::int32_t>(reinterpret_cast<const sockaddr_in6*>(address.lpSockaddr)->sin6_scope_id);
    };
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) take(u->Address);
    for (auto* m = a->FirstMulticastAddress; m; m = m->Next) take(m->Address);
  }
  return scope;
}

std::int32_t GetLinkLocalScopeId() {
  // Cleared first because GetFirstInterfaceGuid writes nothing when it fails.
  char adapter[256] = {};
  GetFirstInterfaceGuid(adapter);
  return GetAdapterScopeId(adapter);
}

// Returns 1 when the passes finish or one ends with kStopOne, and 0 on failure or when there is no
// backup. With an empty FTP user the result is that of GetAddressBook.
std::uint8_t GetAddressBookFTP(std::int32_t index) {
  Language language;
  if (!language.Loaded()) return 0;
  DeviceEntry entry;
  if (!StartDeviceFetch(language, index, &entry)) return 0;

  // Declared outside the block below so that they outlive the query, which is destroyed at the end
  // of that block, before the FTP session starts.
  Secret user, password;
  {
    DeviceQuery query;
    switch (query.Open(entry.address)) {
      case DeviceQuery::Start::kNoSocket: language.Show(text::kNoSocket, Box::kErrorModeless); return 0;
      case DeviceQuery::Start::kNoAddress: language.Show(text::kBadAddress, Box::kError); return 0;
      case DeviceQuery::Start::kOk: break;
    }
    std::int32_t state = 0;
    if (!query.GetInteger(kBackupState, &state)) {
      language.Show(405, Box::kErrorModeless);
      return 0;
    }
    if (state == 1) {
      RunNoBackupDialog(entry.address);
      return 0;
    }
    if (!query.GetText(kFtpUser, 63, &user.text)) {
      language.Show(405, Box::kErrorModeless);
      return 0;
    }
    if (user.text.empty()) {
      std::string device_book = language.Text(text::kDeviceBook);
      return GetAddressBook(device_book.c_str(), index, nullptr);
    }
    if (!query.GetText(kFtpPassword, 31, &password.text)) {
      language.Show(405, Box::kErrorModeless);
      return 0;
    }
  }

  // A copy, because the download may append a scope to it while entry keeps the plain address.
  std::string address = entry.address;
  std::u16string backup;
  if (!FetchBackupFileFtp(user.text, password.text, &address, &backup)) return 0;
  std::int32_t converted = ConvertBackup(plat::ToAnsi(backup).c_str());
  if (converted == kConvertFailed) {
    language.Show(486, Box::kErrorModeless);
    return 0;
  }
  bool contacts_read = converted == kContactsOnly || converted == kContactsAndGroups;
  DeviceImport state;
  state.groups_read = converted == kContactsAndGroups;
  // With convert off, Rule stores the device's numbers without mapping them. With ftp on,
  // RunGroupPass also deletes the contact file when it stops for too many groups.
  state.convert = false;
  state.ftp = true;

  HMODULE db = LoadLibraryW(u"contactdb.dll");
  if (!db) {
    language.Show(text::kNoDatabase, Box::kError);
    return 0;
  }
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
  if (!open || !close) {
    FreeLibrary(db);
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  state.hv3310 = ReadDword(kSettingsKey, u"HV3310").value_or(0) != 0;
  state.contact_book = language.Text(text::kDeviceContacts);
  state.group_book = language.Text(text::kDeviceGroups);
  // Only a book that no pass will fill is ensured here. With contacts only, that is the group
  // book; with neither kind read, it is both.
  bool made = (state.groups_read || EnsureBookExists(open, close, state.group_book)) &&
              (contacts_read || EnsureBookExists(open, close, state.contact_book));
  // open and close point into this library, so they must not be called after this line.
  FreeLibrary(db);
  if (!made) {
    language.Show(text::kOpenFailed, Box::kError);
    return 0;
  }
  std::u16string profile = ProfileFolder();
  if (profile.empty()) {
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  state.contact_file = profile + u"\\" + plat::FromAnsi(exchange::kFtpContactFile);
  state.group_file = profile + u"\\" + plat::FromAnsi(exchange::kFtpGroupFile);
  if (state.groups_read) {
    PassEnd end = RunGroupPass(language, state);
    // A group pass that stops early ends the import before any contact is stored. kStopOne still
    // returns 1, kStopZero returns 0.
    if (end != PassEnd::kDone) return end == PassEnd::kStopOne ? 1 : 0;
  }
  if (contacts_read) {
    bool stored = false;
    PassEnd end = RunContactPass(language, state, &stored);
    if (end != PassEnd::kDone) return end == PassEnd::kStopOne ? 1 : 0;
  }
  return 1;
}

}  // namespace abmanager
