// A device profile: the objects one simulated device answers, read from a small text file.
//
//   # comment
//   <oid> <type> <value>
//   rows <column-oid> <first> <last> <type> <value with {i} for the row number>
//   default <column-oid> <type> <value>
//
// Types: integer, string, hex (bytes as hexadecimal pairs, blanks allowed), oid, ipaddress,
// counter, gauge, timeticks. A string value is the rest of the line; put it in double quotes
// to keep blanks at its ends. "rows" adds <column-oid>.<i> for every i from first to last.
// "default" answers a GET of any object under the column that the profile does not list (a
// device that reads unknown instances as a value rather than noSuchName); GET-NEXT walks only
// the listed objects.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <snmpbase/binding.h>

namespace mfpdevice {

struct ProfileValue {
  std::string type;   // one of the types above
  std::string value;  // as written (hex without blanks)
};

class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Profile {
 public:
  // Throws ProfileError naming the line of the first mistake.
  static Profile Parse(const std::string& text);
  static Profile Load(const std::filesystem::path& file);
  std::string ToText() const;
  void Save(const std::filesystem::path& file) const;

  // Adds or replaces one object; throws ProfileError for a bad identifier, type or value.
  Profile& Set(const std::string& oid, const std::string& type, const std::string& value);
  // Adds <column>.<i> for i in [first, last], "{i}" in the value replaced by i.
  Profile& Rows(const std::string& column, int first, int last, const std::string& type, const std::string& value);

  // Answers GETs under `column` that no listed object answers.
  Profile& Default(const std::string& column, const std::string& type, const std::string& value);

  const std::map<Oid, ProfileValue>& objects() const { return objects_; }
  // The object itself (or its column's default), or the first listed one after `oid`.
  std::optional<std::pair<Oid, ProfileValue>> Get(const Oid& oid) const;
  std::optional<std::pair<Oid, ProfileValue>> GetNext(const Oid& oid) const;

  // The value as a variable binding of `oid`.
  static Vb ToVb(const Oid& oid, const ProfileValue& value);

 private:
  std::map<Oid, ProfileValue> objects_;
  std::map<Oid, ProfileValue> defaults_;  // by column
};

}  // namespace mfpdevice
