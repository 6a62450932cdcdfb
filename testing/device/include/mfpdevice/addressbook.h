// The device's address book as its SNMP agent serves it: the contact table and the group
// table of the maker's private MIB, with their row counts.
//
//   contact cell   1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1.<column>.1.<row>
//   contact count  the contact table's column 2, instance 1.1
//   group cell     1.3.6.1.4.1.7261.2.3.50.1.3.22.2.1.<column>.1.<row>
//   group count    the group table's column 11, instance 1.1
//
// Text columns of a family device carry UTF-16 (little-endian) octets; a controller-model
// device (one that answers the controller model object) carries code-page bytes.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "mfpdevice/profile.h"

namespace mfpdevice::addressbook {

inline constexpr const char* kContactTable = "1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1";
inline constexpr const char* kGroupTable = "1.3.6.1.4.1.7261.2.3.50.1.3.22.2.1";
inline constexpr const char* kContactCount = "1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1.2.1.1";
inline constexpr const char* kGroupCount = "1.3.6.1.4.1.7261.2.3.50.1.3.22.2.1.11.1.1";
inline constexpr const char* kControllerModel = "1.3.6.1.4.1.7261.2.3.50.1.2.3.1.3.1";
inline constexpr const char* kSysObjectId = "1.3.6.1.2.1.1.2.0";
// sysObjectID of a device of a known family, and of a family whose book is not read.
inline constexpr const char* kFamilyObjectId = "1.3.6.1.4.1.7261.2.3.18.1";
inline constexpr const char* kUnreadFamilyObjectId = "1.3.6.1.4.1.7261.2.3.21.1";

std::string ContactCell(int column, int row);
std::string GroupCell(int column, int row);

// Hexadecimal pairs of the UTF-16 little-endian form of `text` (a profile "hex" value).
std::string Utf16Hex(std::u16string_view text);
// Hexadecimal pairs of bytes (a profile "hex" value; any bytes, NUL included).
std::string BytesHex(std::string_view bytes);

// Sets a contact text cell: UTF-16 octets when `utf16`, else the bytes as they are.
Profile& SetContactText(Profile& p, int row, int column, std::u16string_view text, bool utf16);
Profile& SetContactNumber(Profile& p, int row, int column, int value);
Profile& SetGroupText(Profile& p, int row, int column, std::u16string_view text, bool utf16);
Profile& SetGroupNumber(Profile& p, int row, int column, int value);

// A generated book of `contacts` contact rows (every column the workstation reads) and
// `groups` groups of `members` membership rows each, with both counts, for a device of the
// family (UTF-16 texts) or a controller model (`utf16` false).
Profile& AddGeneratedBook(Profile& p, int contacts, int groups, int members, bool utf16);

// One contact row with every column the workstation reads: the texts and numbers given by
// column, the other text columns empty and the other number columns 0. `utf16` as for
// AddGeneratedBook (the family's wide columns as UTF-16, else the characters as bytes).
Profile& AddContactRow(Profile& p, int row, const std::map<int, std::u16string>& texts,
                       const std::map<int, int>& numbers, bool utf16);

}  // namespace mfpdevice::addressbook
