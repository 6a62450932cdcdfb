// Backup documents as the device writes them: a root with the tables "ADR", "ADRGRP" and
// "ADRGRPSET", rows of cells.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace backuptest {

// A row of `cells` cells; the map gives the texts of some (the others are empty elements).
inline std::string Row(int cells, const std::map<int, std::string>& values) {
  std::string row = "<Row>";
  for (int i = 0; i < cells; ++i) {
    auto it = values.find(i);
    row += it == values.end() ? "<C/>" : "<C>" + it->second + "</C>";
  }
  return row + "</Row>\n";
}

inline std::string Contact(int member, const std::string& last, const std::string& first, const std::string& fax) {
  return Row(34, {{0, std::to_string(member)},
                  {1, "fu"},
                  {2, last},
                  {3, first},
                  {4, fax},
                  {11, "1"},
                  {18, "a@b"},
                  {20, "2"},
                  {22, "140"}});
}
inline std::string Group(int number, const std::string& name, const std::string& reading, int id) {
  return Row(5, {{0, std::to_string(number)}, {1, name}, {2, reading}, {3, "0"}, {4, std::to_string(id)}});
}
inline std::string Member(int group_id, int member, int kind) {
  return Row(3, {{0, std::to_string(group_id)}, {1, std::to_string(member)}, {2, std::to_string(kind)}});
}

inline std::string Document(const std::vector<std::string>& contacts, const std::vector<std::string>& groups,
                            const std::vector<std::string>& members) {
  auto table = [](const char* name, const std::vector<std::string>& rows) {
    std::string t = std::string("<") + name + ">\n";
    for (const auto& r : rows) t += r;
    return t + "</" + name + ">\n";
  };
  return "<?xml version=\"1.0\"?>\n<Backup>\n" + table("ADR", contacts) + table("ADRGRP", groups) +
         table("ADRGRPSET", members) + "</Backup>\n";
}

// The contact line of Contact(member, last, first, fax).
inline std::string ContactLine(int member, const std::string& last, const std::string& first, const std::string& fax) {
  std::string line = "fu/*/" + first + "/*/" + last + "/*//*//*/" + fax + "/*//*/a@b/*//*/";
  for (int f = 10; f <= 17; ++f) line += "/*/";
  line += "0/*/0/*/0/*/0/*/0/*/0/*/1/*/0/*/0/*/0/*/2/*/0/*/140/*/";
  return line + "/*//*//*/" + std::to_string(member) + "/*/1/*/\n";
}

// Texts that could end a line, shift a field or change their bytes on the way: as a backup
// cell's XML text, read under `acp`, and what arrives in the private book (through the
// exchange files) and in a CSV file.
struct AwkwardText {
  const char* what;
  const char16_t* acp;
  std::string xml, stored, csv;
};
inline const AwkwardText kAwkwardTexts[] = {
    {"CR LF", u"1252", "line one&#13;&#10;line two", "line one  line two", "\"line one\r\nline two\""},
    {"LF", u"1252", "a&#10;b", "a b", "\"a\r\nb\""},
    {"CR", u"1252", "a&#13;b", "a b", "\"a\rb\""},
    {"tab", u"1252", "a&#9;b", "a b", "a\tb"},
    {"separator", u"1252", "A/*/B", "A/ */B", "A/*/B"},
    {"comma and quotes", u"1252", "x,\"y\"", "x,\"y\"", "\"x,\"\"y\"\"\""},
    {"non-ASCII", u"1252", "M\xC3\xBCller", "M\xFCller", "M\xFCller"},
    {"double-byte", u"932", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\x93\xFA\x96\x7B\x8C\xEA",
     "\x93\xFA\x96\x7B\x8C\xEA"},
};

}  // namespace backuptest
