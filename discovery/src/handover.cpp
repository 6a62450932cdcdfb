/*
 * Stores device texts as string values in keys below the client key and reads the address-book
 * list back. Each function opens its own key through the Key holder, so no handle outlives a call.
 * WriteDeviceList numbers its values from 0, and ReadStoredDevices follows the same numbering
 * until a name is missing, so the two must change together.
 */
#include "handover.h"

#include <cstdio>
#include <cstring>

#include "docmon_settings.h"
#include "win/winreg.h"

namespace disc {
namespace {

// The longest text, kMaxText (259 bytes), plus its terminator.
constexpr DWORD kTextBytes = 260;

// Closes the handle on every way out of a scope. Pass it by pointer, since a copy would close the
// same handle a second time.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

std::string Under(const char* sub) { return std::string(kClientKey) + "\\" + sub; }

// Opens the key if it exists and makes it otherwise, so values already stored there stay.
LONG Create(const std::string& path, Key* key) {
  return RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                         &key->h, nullptr);
}

// Text of 300 bytes is cut to 259 and stored as 260, because the registry expects the size to
// include the terminator.
bool SetText(HKEY key, const std::string& name, const std::string& text) {
  const std::string value = text.substr(0, kMaxText);
  return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

std::string Numbered(const char* base, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%d", base, n);
  return buf;
}

// A value larger than the buffer makes the query fail and so counts as missing. The bounded length
// also ends a text that was stored without a terminator.
std::optional<std::string> GetText(HKEY key, const std::string& name) {
  char buf[kTextBytes] = {};
  DWORD cb = kTextBytes;
  if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(buf, strnlen(buf, kTextBytes - 1));
}

constexpr const char* kLastIp = "Last Selected IP";
constexpr const char* kLastName = "Last Selected Name";
constexpr const char* kLastLocation = "Last Selected Location";
constexpr const char* kLastModel = "Last Selected Model";
constexpr const char* kLastPort = "Last Selected Port";

}  // namespace

InstallerResult WriteInstallerChoice(const ListedDevice* chosen, const PortReader& read_port) {
  InstallerResult r;
  Key key;
  if (Create(Under(kInstallerKey), &key) != ERROR_SUCCESS) {
    r.key_failed = true;
    return r;
  }
  // With no choice the key has still been made, but no value in it is touched.
  if (!chosen) return r;
  for (const auto& [name, text] : {std::pair<const char*, const std::string*>{kLastIp, &chosen->address},
                                   {kLastName, &chosen->name},
                                   {kLastLocation, &chosen->location},
                                   {kLastModel, &chosen->model}})
    if (!SetText(key.h, name, *text)) ++r.failed_values;
  // The port is asked for last and written only if the device gives one; its write does not count
  // in failed_values.
  if (const auto port = read_port(chosen->address)) SetText(key.h, kLastPort, *port);
  return r;
}

// Opens rather than creates, so clearing never makes the key. Values that do not exist are passed
// over.
void ClearInstallerChoice() {
  Key key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Under(kInstallerKey).c_str(), 0, KEY_SET_VALUE, &key.h) != ERROR_SUCCESS) return;
  for (const char* name : {kLastIp, kLastName, kLastLocation, kLastModel, kLastPort}) RegDeleteValueA(key.h, name);
}

// True means that the key was opened; the results of the four writes are not reported.
bool StoreSilentDevice(int n, const ListedDevice& device) {
  Key key;
  if (Create(Under(kInstallerKey), &key) != ERROR_SUCCESS) return false;
  SetText(key.h, Numbered("Address", n), device.address);
  SetText(key.h, Numbered("Name", n), device.name);
  SetText(key.h, Numbered("Location", n), device.location);
  SetText(key.h, Numbered("Model", n), device.model);
  return true;
}

ListResult WriteDeviceList(Flavour f, const std::vector<ListedDevice>& rows, int chosen, const PortReader& read_port) {
  ListResult r;
  const bool book = f == Flavour::AddressBook;
  const std::string path = Under(book ? kAddressBookKey : kTwainKey);
  {
    // An old key that cannot be opened for writing or deleted (a subkey, no rights) stays
    // whole, and nothing is written.
    Key old;
    // A missing key skips the deletion. Windows keeps a deleted key until its last handle is
    // closed, so this block must end, closing `old`, before Create makes the same path again
    // below.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &old.h) == ERROR_SUCCESS) {
      RegCloseKey(old.h);
      // Cleared so that the destructor does not close the first handle again if the second open
      // fails.
      old.h = nullptr;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &old.h) != ERROR_SUCCESS ||
          RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str()) != ERROR_SUCCESS) {
        r.delete_failed = true;
        return r;
      }
    }
  }
  // The key is made again by the first row, so an empty list leaves no key behind. Opening it for
  // each row limits a failure to that row, but the numbers still follow the index, and a reader
  // stops at the gap.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Key key;
    if (Create(path, &key) != ERROR_SUCCESS) {
      ++r.failed_rows;
      continue;
    }
    const int n = static_cast<int>(i);
    SetText(key.h, Numbered("Address", n), rows[i].address);
    SetText(key.h, Numbered("Name", n), rows[i].name);
    SetText(key.h, Numbered("Location", n), rows[i].location);
    SetText(key.h, Numbered("Model", n), rows[i].model);
  }
  Key key;
  // The negative test must come before the cast, which would turn -1 into a huge index. An empty
  // list fails the range test for any choice.
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= rows.size() ||
      RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, &key.h) != ERROR_SUCCESS)
    return r;
  const ListedDevice& row = rows[static_cast<std::size_t>(chosen)];
  SetText(key.h, kLastIp, row.address);
  SetText(key.h, kLastName, row.name);
  SetText(key.h, kLastLocation, row.location);
  if (book) {
    SetText(key.h, kLastModel, row.model);
    if (const auto port = read_port(row.address)) SetText(key.h, kLastPort, *port);
  }
  return r;
}

std::vector<ListedDevice> ReadStoredDevices() {
  std::vector<ListedDevice> rows;
  Key key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Under(kAddressBookKey).c_str(), 0, KEY_READ, &key.h) != ERROR_SUCCESS)
    return rows;
  // Bounded by the value count a key can hold in practice; the walk stops at the first gap.
  for (int n = 0; n < 100000; ++n) {
    // Only a missing name ends the list; a name stored as empty text still gives a row, and the
    // other three values may be absent.
    const auto name = GetText(key.h, Numbered("Name", n));
    if (!name) break;
    ListedDevice row;
    row.name = *name;
    row.address = GetText(key.h, Numbered("Address", n)).value_or("");
    row.location = GetText(key.h, Numbered("Location", n)).value_or("");
    row.model = GetText(key.h, Numbered("Model", n)).value_or("");
    rows.push_back(std::move(row));
  }
  return rows;
}

bool WritePortAddress(const std::string& port_name, const std::string& address) {
  // The port name becomes the value's name, so a long one is refused: cutting it would store the
  // address under a different name.
  if (port_name.size() > kMaxText) return false;
  Key key;
  if (Create(Under(kPrinterDiscoveryKey), &key) != ERROR_SUCCESS) return false;
  return SetText(key.h, port_name, address);
}

}  // namespace disc
