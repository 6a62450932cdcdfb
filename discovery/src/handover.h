// The hand-over of discovery results through the current user's registry: the keys each
// build writes below the client key, their values, and what a failure does. Every value is a
// REG_SZ stored with its terminator.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "identify.h"

namespace disc {

inline constexpr const char* kInstallerKey = "Installer";
inline constexpr const char* kTwainKey = "Twain";
inline constexpr const char* kAddressBookKey = "Address Book Viewer";
inline constexpr const char* kPrinterDiscoveryKey = "XQ-DocMon\\PrinterDiscovery";

// Reads the port object of the chosen device (ReadPortText in the dialog; a stand-in in tests).
using PortReader = std::function<std::optional<std::string>(const std::string& address)>;

struct InstallerResult {
  bool key_failed = false;  // the key could not be made: nothing written
  int failed_values = 0;    // each one a message (string 49, empty caption)
};
// Installer OK: the four Last Selected texts of the chosen row, then its port when it answers.
InstallerResult WriteInstallerChoice(const ListedDevice* chosen, const PortReader& read_port);
// Installer Cancel: the five Last Selected values go.
void ClearInstallerChoice();
// Silent run: device number `n` (from 1); false when the key could not be opened.
bool StoreSilentDevice(int n, const ListedDevice& device);

struct ListResult {
  bool delete_failed = false;  // the old key stays whole; nothing written
  int failed_rows = 0;         // each one a message (string 49, caption 46)
};
// TWAIN ("Twain") and address book ("Address Book Viewer"): the key is deleted and every row
// written from 0; then the Last Selected values of the chosen row (`chosen` < 0: none).
ListResult WriteDeviceList(Flavour f, const std::vector<ListedDevice>& rows, int chosen, const PortReader& read_port);
// The rows an address-book dialog lists at start: Name<n> with its other three values while
// Name<n> exists.
std::vector<ListedDevice> ReadStoredDevices();

// Printer and fax: the chosen address under the caller's port name; false when the key or the
// value could not be written.
bool WritePortAddress(const std::string& port_name, const std::string& address);

}  // namespace disc
