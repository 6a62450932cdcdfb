// The imports of exchange files into private books: the mail-book import of one file, and
// the device's group pass and contact pass (used by the SNMP and the FTP fetch).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abmanager/frame.h"

namespace abmanager {

// Lines as the readers take them: up to `max - 1` bytes ending with the line feed; a longer
// line comes in pieces, each handled as a line of its own.
std::vector<std::string_view> ReadLines(std::string_view bytes, std::size_t max);

// The first `count` fields of a line, each ended by "/*/" (found without taking a separator
// inside a double-byte character); false when a separator is missing.
bool CutFields(std::string_view line, std::size_t count, std::vector<std::string_view>* fields);
// The decimal value of a number field (leading blanks and a sign, up to the first other
// character; no digits give 0).
std::int32_t NumberOf(std::string_view field);
// "/ */" back to "/*/", repeated until none is left.
std::string Unescape(std::string_view field);

// How a pass or an import ended.
enum class PassEnd {
  kDone,      // ran to its end
  kStopOne,   // stopped at a warning: the fetch ends with 1
  kStopZero,  // failed: the fetch ends with 0
};

PassEnd ImportMailBook(Language& language, const std::u16string& file, const std::string& book, bool* stored);

// The working state of one device import.
struct DeviceImport {
  bool groups_read = false;
  bool convert = false;
  bool hv3310 = false;
  bool ftp = false;  // every early exit of the group pass deletes both files
  std::u16string contact_file, group_file;
  std::string contact_book, group_book;

  struct Member {
    std::int32_t member, group, kind, key;
  };
  std::vector<std::int32_t> groups;  // group numbers by first appearance; position + 1 = key
  std::vector<Member> members;
  std::vector<std::pair<std::int32_t, std::int32_t>> memberships;  // (member number, group key)
};

inline constexpr std::size_t kMaxGroupsImported = 200;

PassEnd RunGroupPass(Language& language, DeviceImport& state);
PassEnd RunContactPass(Language& language, DeviceImport& state, bool* stored);

}  // namespace abmanager
