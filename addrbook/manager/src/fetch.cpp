// GetAddressBook: the device's book over SNMP, the MAPI and the Windows address book.
#include <cstring>
#include <string>

#include "abmanager/fetch.h"
#include "abmanager/frame.h"
#include "device.h"
#include "exchange/exchange.h"
#include "import.h"
#include "plat/codepage.h"
#include "win/fileapi.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace abmanager {

namespace {

using GetMapiFn = int (*)(HWND);
using GetWabFn = int (*)();
using CreateEngineFn = std::int32_t (*)(const char*);
using OpenFn = std::int32_t (*)(const char*, char);
using CloseFn = void (*)();

// The wait cursor from the start of a fetch to its end.
class WaitCursor {
 public:
  // SetCursor hands back the cursor it replaces, and the destructor puts that one back on every
  // way out of the fetch.
  WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }

 private:
  HCURSOR previous_;
};

// The current directory, restored when the reader libraries have changed it.
class SavedDirectory {
 public:
  // When the directory cannot be read, path_ stays empty and Restore does nothing.
  SavedDirectory() {
    char16_t buffer[MAX_PATH] = {};
    if (GetCurrentDirectoryW(MAX_PATH, buffer)) path_ = buffer;
  }
  ~SavedDirectory() { Restore(); }
  // May run more than once. The sources call it as soon as the reader returns, and the destructor
  // covers their early exits.
  void Restore() {
    if (!path_.empty()) SetCurrentDirectoryW(path_.c_str());
  }

 private:
  std::u16string path_;
};

std::u16string InProfile(const std::u16string& folder, const std::string& name) {
  return folder + u"\\" + plat::FromAnsi(name);
}

// The reader library writes numbered files into the profile folder, and each is then imported into
// the one book of text kMapiContacts. Gives 1 when something was stored or a pass ended with
// kStopOne, otherwise 0.
std::uint8_t MapiSource(Language& language, const std::u16string& profile, HWND parent) {
  SavedDirectory directory;
  LoadedLibrary reader(u"mapiread.dll");
  if (!reader) {
    language.Show(336, Box::kError);
    return 0;
  }
  auto get = reader.Get<GetMapiFn>("GetMAPIData");
  if (!get) {
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  // One number serves two purposes: the count of files written, or a negative failure code.
  int n = get(parent);
  directory.Restore();
  struct Failure {
    int result;
    UINT message;  // 0: none
  } const failures[] = {{-601, 214}, {-602, 333}, {-603, 101}, {-604, 215}, {-605, 102}, {-606, 0}};
  // -606 ends without a message. A negative code that is not in the table gets past this loop,
  // runs no import below, and so gives 0 without a message too.
  for (const Failure& f : failures)
    if (n == f.result) {
      if (f.message) language.Show(f.message, Box::kError);
      return 0;
    }
  std::string book = language.Text(text::kMapiContacts);
  bool stored = false;
  // For n = 2 the files are mapi_AddressBookViewer0.dat and mapi_AddressBookViewer1.dat. The
  // stored flag is shared by the passes, and a stop from one of them leaves the later files
  // unread.
  for (int i = 0; i < n; ++i) {
    std::u16string file = InProfile(profile, "mapi_AddressBookViewer" + std::to_string(i) + ".dat");
    PassEnd end = ImportMailBook(language, file, book, &stored);
    if (end == PassEnd::kStopOne) return 1;
    if (end == PassEnd::kStopZero) return 0;
  }
  return stored ? 1 : 0;
}

std::uint8_t WabSource(Language& language, const std::u16string& profile) {
  SavedDirectory directory;
  LoadedLibrary reader(u"wabread.dll");
  if (!reader) {
    language.Show(337, Box::kError);
    return 0;
  }
  auto get = reader.Get<GetWabFn>("GetWABData");
  if (!get) {
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  // Unlike the MAPI reader this returns a plain status, 0 for success, and there is one file with
  // a fixed name.
  int result = get();
  directory.Restore();
  if (result != 0) {
    language.Show(313, Box::kError);
    return 0;
  }
  // The import needs only the file, so the library goes first; get must not be called after this.
  reader.Free();
  std::string book = language.Text(text::kWabContacts);
  bool stored = false;
  PassEnd end = ImportMailBook(language, InProfile(profile, "WAB_AddressBookViewer.dat"), book, &stored);
  if (end == PassEnd::kStopOne) return 1;
  if (end == PassEnd::kStopZero) return 0;
  return stored ? 1 : 0;
}

// The change stamps of the device's two lists, asked of the device named by "Last Retrieved".
bool ReadDeviceBookStamps(Language& language, std::string* contacts, std::string* groups) {
  // Without a last device there is nothing to ask. This and an address that does not resolve fail
  // silently; only a missing socket shows a message.
  auto address = ReadText(kSettingsKey, u"Last Retrieved");
  if (!address) return false;
  DeviceQuery query;
  switch (query.Open(*address)) {
    case DeviceQuery::Start::kNoSocket: language.Show(text::kNoSocket, Box::kErrorModeless); return false;
    case DeviceQuery::Start::kNoAddress: return false;
    case DeviceQuery::Start::kOk: break;
  }
  if (!query.GetText("1.3.6.1.4.1.7261.2.3.50.1.3.22.1.2.3.1.1", 255, contacts)) {
    contacts->clear();
    return false;
  }
  if (!query.GetText("1.3.6.1.4.1.7261.2.3.50.1.3.22.2.2.3.1.1", 255, groups)) {
    groups->clear();
    return false;
  }
  return true;
}

}  // namespace

// Makes sure a book of a list that was not read exists (an existing one keeps its content).
bool EnsureBookExists(OpenFn open, CloseFn close, const std::string& book) {
  bool ok = open(book.c_str(), 'w') == 1;
  // A first failure may come from a book that is still open, so that one is closed and the open is
  // tried once more. On success the book is closed again, and only its existence matters.
  if (!ok) {
    close();
    ok = open(book.c_str(), 'w') == 1;
  }
  if (ok) close();
  return ok;
}

namespace {

// Fetches through absnmp.dll into files, then turns them into books. The result code decides which
// of the two lists was read; a list that was not read only gets its book created, and the others
// go through their pass, groups before contacts.
std::uint8_t DeviceSource(Language& language, const std::u16string& profile, std::int32_t index) {
  if (index == -2) return 0;
  DeviceEntry entry;
  if (!StartDeviceFetch(language, index, &entry)) return 0;
  std::string contact_stamp, group_stamp;
  // Both stamps are emptied when either cannot be read, so a stamp is never stored without its
  // partner.
  if (!ReadDeviceBookStamps(language, &contact_stamp, &group_stamp)) contact_stamp.clear(), group_stamp.clear();
  if (!WriteSettingText(u"ContFile Time", contact_stamp) || !WriteSettingText(u"GrpFile Time", group_stamp)) {
    language.Show(text::kRegistryFailed, Box::kErrorModeless);
    return 0;
  }

  // Loaded and its functions looked up before the engine runs, so a missing database ends the
  // fetch before the device's lists are read.
  LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    language.Show(text::kNoDatabase, Box::kError);
    return 0;
  }
  auto open = db.Get<OpenFn>("Open");
  auto close = db.Get<CloseFn>("Close");
  if (!open || !close) {
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  LoadedLibrary engine(u"absnmp.dll");
  if (!engine) {
    language.Show(339, Box::kError);
    return 0;
  }
  auto create = engine.Get<CreateEngineFn>("CreateEngineAB");
  if (!create) {
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  std::int32_t result = create(entry.address.c_str());
  engine.Free();

  DeviceImport state;
  bool contacts_read = false;
  // The return value. The contact pass raises it to 1 when it stores something, and the codes -107
  // to -109 start it at 1.
  std::uint8_t byte = 0;
  // 100 and 101 read both lists, -107 neither, -108 the groups only and -109 the contacts only.
  // The codes -101 to -106 stop with a message, and an unlisted code is treated like 101. For 101
  // the byte starts at 0, so a contact pass that stores nothing gives 0; for -109 the same pass
  // gives 1.
  switch (result) {
    case 100: contacts_read = state.groups_read = state.convert = true; break;
    case 101: contacts_read = state.groups_read = true; break;
    case -107: state.convert = true, byte = 1; break;
    case -108: state.groups_read = state.convert = true, byte = 1; break;
    case -109: contacts_read = state.convert = true, byte = 1; break;
    case -101: language.Show(224, Box::kError); return 0;
    case -102: language.Show(225, Box::kError); return 0;
    case -103: language.Show(226, Box::kError); return 0;
    case -104: language.Show(343, Box::kError); return 0;
    case -105: language.Show(text::kGeneralError, Box::kError); return 0;
    case -106: language.Show(325, Box::kError); return 0;
    default: contacts_read = state.groups_read = true; break;
  }
  state.hv3310 = ReadDword(kSettingsKey, u"HV3310").value_or(0) != 0;
  state.contact_file = InProfile(profile, exchange::kSnmpContactFile);
  state.group_file = InProfile(profile, exchange::kSnmpGroupFile);
  state.contact_book = language.Text(text::kDeviceContacts);
  state.group_book = language.Text(text::kDeviceGroups);
  if (!state.groups_read && !EnsureBookExists(open, close, state.group_book)) {
    language.Show(text::kOpenFailed, Box::kError);
    // The contact pass will not run now, so the file it would have read is removed here.
    if (contacts_read) DeleteFileW(state.contact_file.c_str());
    return 0;
  }
  if (!contacts_read && !EnsureBookExists(open, close, state.contact_book)) {
    language.Show(text::kOpenFailed, Box::kError);
    return 0;
  }
  // open and close point into this library and must not be called from here on.
  db.Free();
  if (state.groups_read) {
    // A stop here returns at once, so the contact pass does not run.
    PassEnd end = RunGroupPass(language, state);
    if (end == PassEnd::kStopOne) return 1;
    if (end == PassEnd::kStopZero) return 0;
  }
  if (contacts_read) {
    bool stored = false;
    PassEnd end = RunContactPass(language, state, &stored);
    if (end == PassEnd::kStopOne) return 1;
    if (end == PassEnd::kStopZero) return 0;
    if (stored) byte = 1;
  }
  return byte;
}

}  // namespace

std::uint8_t GetAddressBook(const char* book_name, std::int32_t device_index, HWND parent) {
  WaitCursor cursor;
  Language language;
  // Without the language library there is no text to show, so this failure is silent.
  if (!language.Loaded()) return 0;
  if (!book_name) {
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  std::u16string profile = ProfileFolder();
  if (profile.empty()) {
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  // The name must match the language library's text exactly, so the caller has to pass the display
  // name in the same language. A name that matches none of the three gives 0 without a message.
  if (std::string(book_name) == language.Text(text::kMapiBook)) return MapiSource(language, profile, parent);
  if (std::string(book_name) == language.Text(text::kWabBook)) return WabSource(language, profile);
  if (std::string(book_name) == language.Text(text::kDeviceBook)) return DeviceSource(language, profile, device_index);
  return 0;
}

}  // namespace abmanager
