// The exports of "abmanager", looked up by name by the viewer. Every text is ANSI.
#include <cstdint>

#include "abmanager/dialogs.h"
#include "abmanager/fetch.h"
#include "abmanager/contacts.h"
#include "abmanager/find.h"
#include "abmanager/groups.h"
#include "instance.h"
#include "win/libloaderapi.h"
#include "win/windef.h"
#include "xmlvalue/xmlvalue.h"

// The instance is kept at process attach, before an export can run, because the dialogs load their
// templates from it.
extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) abmanager::SetManagerInstance(instance);
  return TRUE;
}

// Gives 0 for a null name, and for a name that is none of the three books it can fetch.
PLAT_EXPORT std::uint8_t GetAddressBook(const char* book_name, std::int32_t device_index, HWND parent) {
  return abmanager::GetAddressBook(book_name, device_index, parent);
}

PLAT_EXPORT std::uint8_t GetAddressBookFTP(std::int32_t device_index) {
  return abmanager::GetAddressBookFTP(device_index);
}

// Only the backup path is used; the other three arguments keep the signature and are ignored.
PLAT_EXPORT std::int32_t fnGetAddrBook(const char* backup_path, const char*, const char*, const char*) {
  return abmanager::ConvertBackup(backup_path);
}

PLAT_EXPORT std::int32_t fnOpenXmlFile(const char* path) { return xmlvalue::OpenXmlFileA(path); }

// Takes no file argument: it reads from the file that fnOpenXmlFile opened, so that call has to
// come first.
PLAT_EXPORT std::int32_t fnGetXmlVal(const char* group, const char* option) {
  return xmlvalue::GetXmlValA(group, option);
}

PLAT_EXPORT std::int32_t fnGetXmlAttrVal(const char* option) { return xmlvalue::GetXmlAttrValA(option); }

PLAT_EXPORT void GetLDAPServerSettings() { abmanager::GetLDAPServerSettings(); }

PLAT_EXPORT void GetProtocolSettings() { abmanager::GetProtocolSettings(); }

PLAT_EXPORT void GetDeviceSettings() { abmanager::GetDeviceSettings(); }

PLAT_EXPORT std::uint8_t GetConverterSettings() { return abmanager::GetConverterSettings(); }

// Runs a modal dialog and returns after it has closed and its last worker has ended. The four
// counts in the request are then updated; a null request gives 0 and no dialog.
PLAT_EXPORT std::int32_t FindContact(std::uint8_t ascending, std::int32_t sort_column,
                                     abmanager::FindContactRequest* request) {
  return abmanager::FindContact(ascending, sort_column, request);
}

PLAT_EXPORT std::int32_t AddOrGetGroup(const char* book_name, char* name_buffer, std::int32_t group_key,
                                       std::int32_t mode) {
  return abmanager::AddOrGetGroup(book_name, name_buffer, group_key, mode);
}

PLAT_EXPORT std::uint8_t AddOrGetContact(contactdb::ContactRecord* record, const char* book_name,
                                         std::int32_t group_key, std::int32_t mode) {
  return abmanager::AddOrGetContact(record, book_name, group_key, mode);
}
