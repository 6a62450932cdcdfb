// The fetch exports of the manager: GetAddressBook (device over SNMP, MAPI, Windows address
// book), GetAddressBookFTP (the device's backup over FTP) and fnGetAddrBook (a backup file
// into the two exchange files).
#pragma once

#include <cstdint>
#include <string>

#include "win/windef.h"

namespace abmanager {

std::uint8_t GetAddressBook(const char* book_name, std::int32_t device_index, HWND parent);
std::uint8_t GetAddressBookFTP(std::int32_t device_index);

// Results of the backup conversion.
inline constexpr std::int32_t kConvertFailed = 0, kContactsOnly = 1, kContactsAndGroups = 2, kNothingWritten = 3;
std::int32_t ConvertBackup(const char* backup_path);

// Largest backup file the conversion reads; a larger one is refused as not loadable.
inline constexpr std::uint64_t kMaxBackupBytes = 64u << 20;

// The scope number appended to a link-local IPv6 address (0 when none is found).
std::int32_t GetLinkLocalScopeId();
// The page address the no-backup dialog opens for a device address.
std::string DevicePageAddress(const std::string& address);

}  // namespace abmanager
