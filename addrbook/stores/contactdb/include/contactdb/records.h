// The private address book files and the records that cross the contactdb boundary.
//
// A book is a pair of files in the address-book data folder ("<profile>\abviewer\<name>",
// no extension): a contact book (a 2,004-byte header, then one 2,888-byte slot per key
// 1..2,000) and a group book (a 204-byte header, then one 1,748-byte slot per key 1..200).
// Integers are 32-bit little-endian; texts are ANSI, zero-terminated inside their field.
// The stored slot and the caller's ContactRecord hold the same fields in different orders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace contactdb {

inline constexpr int kMaxContacts = 2000;
inline constexpr int kMaxGroups = 200;
inline constexpr int kMaxMembers = 400;

inline constexpr std::int64_t kContactHeaderSize = 2004;
inline constexpr std::int64_t kContactSlotSize = 2888;
inline constexpr std::int64_t kGroupHeaderSize = 204;
inline constexpr std::int64_t kGroupSlotSize = 1748;

// File offset of the slot of contact key k (1..2,000) and of group key g (1..200).
constexpr std::int64_t ContactSlotOffset(int k) { return kContactHeaderSize + (k - 1) * kContactSlotSize; }
constexpr std::int64_t GroupSlotOffset(int g) { return kGroupHeaderSize + (g - 1) * kGroupSlotSize; }
// The GroupMember byte of contact key k, written on its own.
constexpr std::int64_t GroupMemberOffset(int k) { return ContactSlotOffset(k) + 1285; }

#pragma pack(push, 1)

struct ContactBookHeader {
  std::int32_t used_count;
  std::uint8_t flags[kMaxContacts];  // flag k-1 belongs to key k: 1 used, 0 free
};

struct ContactBookRecord {  // one stored slot
  char last_name[33];
  char first_name[33];
  char one_touch_id[6];
  char prefix[6];
  char suffix[6];
  char display_name[101];
  char company_name[65];
  char department_name[65];
  char first_fax[129];
  char second_fax[129];
  char email[193];
  char furigana[65];
  char notes[257];
  char sub_address[21];
  char sender_id[21];
  char sep[21];
  char password[21];
  std::uint8_t oversea_calls;
  std::uint8_t error_correction_mode;
  std::uint8_t print_transmission_report;
  std::uint8_t attenuation;
  std::uint8_t short_protocol;
  std::uint8_t line_monitor;
  std::uint8_t line_selection;
  std::uint8_t transmission_type;
  std::uint8_t use_device_settings;
  std::uint8_t fax_mode;
  std::uint8_t option_type;
  std::uint8_t reserved1;
  std::int32_t resolution;
  std::int32_t compression;
  std::int32_t page_width;
  std::uint8_t use_sub_add_sid;
  std::uint8_t reserved2[3];
  char device_text1[31];
  char device_text2[31];
  char device_text3[15];
  std::uint8_t reserved3[3];
  std::int32_t contact_key;
  std::uint8_t in_use;
  std::uint8_t group_member;  // 1 while a group of the private group book lists it
  std::uint8_t has_one_touch_id;
  std::uint8_t reserved4;
  std::int32_t group_keys[kMaxMembers];
};

struct GroupBookHeader {
  std::uint8_t flags[kMaxGroups];  // flag g-1 belongs to group key g
  std::int32_t used_count;
};

struct GroupRecord {  // one stored group slot
  char name[65];
  char furigana[65];
  std::uint8_t extra[8];  // opaque to the database
  std::uint8_t reserved1[2];
  std::int32_t group_key;  // 0 in a cleared slot
  std::uint8_t in_use;
  std::uint8_t reserved2[3];
  std::int32_t members[kMaxMembers];  // contact keys, 0 = empty place
};

// The caller's form of a contact. Callers allocate kContactRecordAlloc bytes and clear them.
struct ContactRecord {
  char first_name[33];
  char last_name[33];
  char company_name[65];
  char department_name[65];
  char first_fax[129];
  char second_fax[129];
  char email[193];
  char notes[257];
  char furigana[65];
  char prefix[6];
  char suffix[6];
  char display_name[101];
  char one_touch_id[6];
  char sub_address[21];
  char sender_id[21];
  char sep[21];
  char password[21];
  std::uint8_t oversea_calls;
  std::uint8_t error_correction_mode;
  std::uint8_t print_transmission_report;
  std::uint8_t attenuation;
  std::uint8_t short_protocol;
  std::uint8_t line_monitor;
  std::uint8_t transmission_type;
  std::uint8_t line_selection;
  std::uint8_t use_sub_add_sid;
  std::uint8_t use_device_settings;
  std::uint8_t fax_mode;
  std::uint8_t option_type;
  std::int32_t resolution;
  std::int32_t compression;
  std::int32_t page_width;
  char device_text1[31];
  char device_text2[31];
  char device_text3[15];
  std::uint8_t reserved[3];
  std::int32_t contact_key;  // 1..2,000; 0 for a contact not yet stored
  std::int32_t group_keys[kMaxMembers];
};
inline constexpr std::size_t kContactRecordAlloc = 2888;

// One hit of FindByPerson or FindDetailContact (allocated and cleared by the caller).
struct ContactSearchResult {
  char group_names[kMaxMembers][65];
  char display_name[101];
  char first_fax[129];  // also the search input of FindByPerson
  char email[193];      // also the search input of FindByPerson
  char furigana[65];
  char department_name[65];
  char company_name[65];
  char first_name[33];  // also the search input of FindByPerson
  char last_name[33];
  char second_fax[129];
  char notes[257];
  std::uint8_t reserved[2];
  std::int32_t contact_key;
  std::int32_t group_count;
  std::int32_t group_keys[kMaxMembers];
};

#pragma pack(pop)

// One condition of FindDetailContact; all nodes of the list must hold. In memory it has the
// 64-bit form: the Next pointer is 8 bytes wide, so the node is 528 bytes.
struct ContactSearchCriterion {
  char label[256];          // compared with the language texts of the searchable fields
  char value[260];          // lowered in place for match kinds other than 3
  std::int32_t match_kind;  // 0 contains, 1 begins with, 2 ends with, 3 whole value
  ContactSearchCriterion* next;
};

static_assert(sizeof(ContactBookHeader) == 2004);
static_assert(sizeof(ContactBookRecord) == 2888);
static_assert(offsetof(ContactBookRecord, display_name) == 84);
static_assert(offsetof(ContactBookRecord, password) == 1151);
static_assert(offsetof(ContactBookRecord, oversea_calls) == 1172);
static_assert(offsetof(ContactBookRecord, resolution) == 1184);
static_assert(offsetof(ContactBookRecord, use_sub_add_sid) == 1196);
static_assert(offsetof(ContactBookRecord, device_text1) == 1200);
static_assert(offsetof(ContactBookRecord, device_text3) == 1262);
static_assert(offsetof(ContactBookRecord, contact_key) == 1280);
static_assert(offsetof(ContactBookRecord, group_member) == 1285);
static_assert(offsetof(ContactBookRecord, group_keys) == 1288);
static_assert(sizeof(GroupBookHeader) == 204);
static_assert(sizeof(GroupRecord) == 1748);
static_assert(offsetof(GroupRecord, extra) == 130);
static_assert(offsetof(GroupRecord, group_key) == 140);
static_assert(offsetof(GroupRecord, in_use) == 144);
static_assert(offsetof(GroupRecord, members) == 148);
static_assert(sizeof(ContactRecord) == 2880);
static_assert(offsetof(ContactRecord, notes) == 647);
static_assert(offsetof(ContactRecord, display_name) == 981);
static_assert(offsetof(ContactRecord, one_touch_id) == 1082);
static_assert(offsetof(ContactRecord, sub_address) == 1088);
static_assert(offsetof(ContactRecord, transmission_type) == 1178);
static_assert(offsetof(ContactRecord, option_type) == 1183);
static_assert(offsetof(ContactRecord, resolution) == 1184);
static_assert(offsetof(ContactRecord, device_text1) == 1196);
static_assert(offsetof(ContactRecord, device_text3) == 1258);
static_assert(offsetof(ContactRecord, contact_key) == 1276);
static_assert(offsetof(ContactRecord, group_keys) == 1280);
static_assert(sizeof(ContactSearchResult) == 28680);
static_assert(offsetof(ContactSearchResult, display_name) == 26000);
static_assert(offsetof(ContactSearchResult, first_name) == 26618);
static_assert(offsetof(ContactSearchResult, notes) == 26813);
static_assert(offsetof(ContactSearchResult, contact_key) == 27072);
static_assert(offsetof(ContactSearchResult, group_keys) == 27080);
static_assert(offsetof(ContactSearchCriterion, match_kind) == 516);
static_assert(offsetof(ContactSearchCriterion, next) == 520);
static_assert(sizeof(ContactSearchCriterion) == 528);

// Result codes of the exports.
enum Result : std::int32_t {
  kOk = 1,
  kEnd = 0,  // also: Open failed, or a book could not be opened again
  kNoGroupSlot = -2,
  kNoContactSlot = -3,
  kSlotNotInUse = -6,
  kEndOfContacts = -7,
  kNoMemory = -8,  // also: a position that went wrong, the language library missing
  kWriteFailed = -9,
  kReadFailed = -10,  // also: a damaged book file
  kGroupFull = -12,
};

}  // namespace contactdb
