// The result file the Destinations dialog writes for its caller: the e-mail count, the fax
// count, then one record per e-mail destination and one per fax destination, all texts
// UTF-16LE from the ANSI code page, zero-terminated and zero-filled to their capacity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contactdb/records.h"

namespace abviewer {

#pragma pack(push, 1)
// The names both records begin with.
struct DestinationNames {
  char16_t prefix[6];
  char16_t first_name[33];
  char16_t last_name[33];
  char16_t suffix[6];
  char16_t display_name[101];
  char16_t company_name[65];
  char16_t department_name[65];
};
struct DestinationMailRecord {
  DestinationNames names;
  char16_t email[193];
  char16_t group_name[65];
  char16_t furigana[65];
  std::int32_t use_device_settings;
};
struct DestinationFaxRecord {
  DestinationNames names;
  char16_t fax_number[129];
  char16_t sub_address[21];
  char16_t sender_id[21];
  char16_t sep[21];
  char16_t password[21];
  char16_t group_name[65];
  char16_t furigana[65];
  std::int32_t use_device_settings;
};
#pragma pack(pop)
static_assert(sizeof(DestinationNames) == 618);
static_assert(sizeof(DestinationMailRecord) == 1268);
static_assert(sizeof(DestinationFaxRecord) == 1308);
static_assert(offsetof(DestinationMailRecord, email) == 618 && offsetof(DestinationMailRecord, group_name) == 1004);
static_assert(offsetof(DestinationFaxRecord, sub_address) == 876 && offsetof(DestinationFaxRecord, group_name) == 1044);

// One chosen destination: the contact as its book holds it and the group it was chosen in.
struct Destination {
  contactdb::ContactRecord contact{};
  std::string group_name;
};

DestinationMailRecord MailRecordOf(const Destination& d, unsigned code_page);
DestinationFaxRecord FaxRecordOf(const Destination& d, unsigned code_page);
// The file's bytes for the lists in the dialog's order.
std::string ResultFileBytes(const std::vector<Destination>& mail, const std::vector<Destination>& fax,
                            unsigned code_page);
// Writes the file whole; a file that cannot be written whole is removed and false returned.
bool WriteResultFile(const std::u16string& path, const std::string& bytes);

}  // namespace abviewer
