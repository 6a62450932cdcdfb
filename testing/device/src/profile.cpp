/*
 * Keeps a device's SNMP objects and column defaults, and moves them between a line-based text form
 * and SNMP variable bindings. Parse hands each line to Set, Rows or Default; values from all three
 * go through Normalise, so what is stored has been checked, and ToText and ToVb rely on that.
 * Lookups differ on purpose: Get falls back to a column default, while GetNext walks the listed
 * objects alone.
 */
#include "mfpdevice/profile.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace mfpdevice {
namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Takes an optional sign and then digits only, so spaces, hexadecimal and trailing letters are
// refused. The bounds are inclusive. When the number is merely out of range, out has already been
// written, so callers must use it only after a true result.
bool ParseLong(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  if (s.size() > 20) return false;
  // Twenty characters can still be too large for long long, as 99999999999999999999 is; stoll
  // throws then, and the caller just gets false.
  try {
    out = std::stoll(s);
  } catch (...) {
    return false;
  }
  return out >= lo && out <= hi;
}

// Checks and normalises one value; throws with `where` on a mistake.
ProfileValue Normalise(const std::string& type, const std::string& raw, const std::string& where) {
  std::string v = raw;
  long long n = 0;
  if (type == "string") {
    // One pair of quotes is taken off, which is how a value keeps spaces at its ends. The size
    // test stops a lone quote from counting as both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  } else if (type == "integer") {
    // Only the range is checked here; the text is kept as typed, so +5 stays +5 until ToVb
    // converts it.
    if (!ParseLong(v, INT32_MIN, INT32_MAX, n)) throw ProfileError(where + ": not a 32-bit integer: " + raw);
  } else if (type == "counter" || type == "gauge" || type == "timeticks") {
    if (!ParseLong(v, 0, UINT32_MAX, n)) throw ProfileError(where + ": not an unsigned 32-bit number: " + raw);
  } else if (type == "oid") {
    Oid o(v.c_str());
    if (!o.valid() || o.len() < 2) throw ProfileError(where + ": not an object identifier: " + raw);
    v = o.get_printable();
  } else if (type == "ipaddress") {
    unsigned b[4];
    char tail;
    if (std::sscanf(v.c_str(), "%u.%u.%u.%u%c", &b[0], &b[1], &b[2], &b[3], &tail) != 4 || b[0] > 255 || b[1] > 255 ||
        b[2] > 255 || b[3] > 255)
      throw ProfileError(where + ": not an IPv4 address: " + raw);
  } else if (type == "hex") {
    std::string digits;
    for (char c : v) {
      if (c == ' ' || c == ':') continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) throw ProfileError(where + ": not hexadecimal: " + raw);
      digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // ToVb reads two digits for each byte, so the digits must pair up once separators are gone:
    // "00 4A ff" is stored as "004aff". Empty input passes and stands for no bytes.
    if (digits.size() % 2) throw ProfileError(where + ": odd number of hexadecimal digits: " + raw);
    v = digits;
  } else {
    throw ProfileError(where + ": unknown type \"" + type + "\"");
  }
  return {type, v};
}

std::string ReplaceRow(const std::string& pattern, int i) {
  std::string out = pattern;
  const std::string mark = "{i}";
  // The search resumes where the number was put in; digits hold no brace, so the loop moves on and
  // ends.
  for (size_t p = out.find(mark); p != std::string::npos; p = out.find(mark, p))
    out.replace(p, mark.size(), std::to_string(i));
  return out;
}

}  // namespace

Profile& Profile::Set(const std::string& oid, const std::string& type, const std::string& value) {
  Oid o(oid.c_str());
  if (!o.valid() || o.len() < 2) throw ProfileError("not an object identifier: " + oid);
  // The right side is evaluated before the map is touched, so a refused value leaves no empty
  // entry behind. Setting the same object again replaces its value.
  objects_[o] = Normalise(type, value, oid);
  return *this;
}

Profile& Profile::Rows(const std::string& column, int first, int last, const std::string& type,
                       const std::string& value) {
  // The sign and order tests come before the subtraction, which therefore cannot overflow. Both
  // ends belong to the range.
  if (first < 0 || last < first || last - first > 1000000) throw ProfileError("bad row range for " + column);
  // Each row is checked after its number is filled in, so a later row can fail on its own:
  // 192.0.2.{i} over rows 250 to 260 throws at 256, with 250 to 255 already set.
  for (int i = first; i <= last; ++i) Set(column + "." + std::to_string(i), type, ReplaceRow(value, i));
  return *this;
}

Profile& Profile::Default(const std::string& column, const std::string& type, const std::string& value) {
  Oid o(column.c_str());
  if (!o.valid() || o.len() < 2) throw ProfileError("not an object identifier: " + column);
  defaults_[o] = Normalise(type, value, column);
  return *this;
}

Profile Profile::Parse(const std::string& text) {
  Profile p;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error matches the line in an editor.
    ++number;
    std::string t = Trim(line);
    // A # starts a comment only at the beginning of a line; later in the line it is part of the
    // value.
    if (t.empty() || t[0] == '#') continue;
    std::istringstream words(t);
    std::string first;
    words >> first;
    std::string where = "line " + std::to_string(number);
    try {
      if (first == "rows") {
        std::string column, type;
        long long a = 0, b = 0;
        std::string sa, sb;
        words >> column >> sa >> sb >> type;
        // Missing numbers arrive as empty strings and fail here as well. The upper bound makes the
        // casts to int below lossless.
        if (!ParseLong(sa, 0, INT32_MAX, a) || !ParseLong(sb, 0, INT32_MAX, b)) throw ProfileError("bad row numbers");
        std::string rest;
        std::getline(words, rest);
        p.Rows(column, static_cast<int>(a), static_cast<int>(b), type, Trim(rest));
      } else if (first == "default") {
        std::string column, type, rest;
        words >> column >> type;
        std::getline(words, rest);
        if (type.empty()) throw ProfileError("missing type");
        p.Default(column, type, Trim(rest));
      } else {
        std::string type, rest;
        words >> type;
        // The value is the whole rest of the line, so it may hold spaces without being quoted.
        std::getline(words, rest);
        if (type.empty()) throw ProfileError("missing type");
        p.Set(first, type, Trim(rest));
      }
    } catch (const ProfileError& e) {
      throw ProfileError(where + ": " + e.what());
    }
  }
  return p;
}

Profile Profile::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ProfileError("cannot read profile " + file.string());
  std::stringstream ss;
  // An empty file only sets the failbit of ss; its text is still empty and parses to an empty
  // profile.
  ss << in.rdbuf();
  return Parse(ss.str());
}

std::string Profile::ToText() const {
  std::string out;
  for (const auto& [oid, v] : objects_) {
    out += oid.get_printable();
    out += ' ';
    out += v.type;
    out += ' ';
    // Strings are written with quotes in every case, because Parse trims the line and would
    // otherwise lose spaces at the ends of the value.
    out += v.type == "string" ? "\"" + v.value + "\"" : v.value;
    out += '\n';
  }
  for (const auto& [column, v] : defaults_) {
    out += "default ";
    out += column.get_printable();
    out += ' ';
    out += v.type;
    out += ' ';
    out += v.type == "string" ? "\"" + v.value + "\"" : v.value;
    out += '\n';
  }
  return out;
}

void Profile::Save(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << ToText();
  if (!out) throw ProfileError("cannot write profile " + file.string());
}

std::optional<std::pair<Oid, ProfileValue>> Profile::Get(const Oid& oid) const {
  auto it = objects_.find(oid);
  if (it != objects_.end()) return *it;
  // The longest column that holds the object strictly below it.
  const std::pair<const Oid, ProfileValue>* best = nullptr;
  // Every default is looked at, since columns may nest. With defaults for 1.3.6.1.9 and
  // 1.3.6.1.9.2, the object 1.3.6.1.9.2.7 takes the second, 1.3.6.1.9.3 the first, and 1.3.6.1.9
  // itself gets nothing.
  for (const auto& entry : defaults_) {
    if (oid.len() > entry.first.len() && oid.starts_with(entry.first) &&
        (!best || entry.first.len() > best->first.len()))
      best = &entry;
  }
  if (!best) return std::nullopt;
  // The answer carries the object asked for, not the column that supplied the value.
  return std::make_pair(oid, best->second);
}

std::optional<std::pair<Oid, ProfileValue>> Profile::GetNext(const Oid& oid) const {
  // Finds the first object strictly after oid, so oid itself need not be listed.
  auto it = objects_.upper_bound(oid);
  if (it == objects_.end()) return std::nullopt;
  return *it;
}

// Expects a value that Normalise has passed: the conversions below throw on text that is no
// number. A type outside the list leaves the binding without a value.
Vb Profile::ToVb(const Oid& oid, const ProfileValue& v) {
  Vb vb(oid);
  if (v.type == "integer") {
    vb.set_value(static_cast<int>(std::stoll(v.value)));
  } else if (v.type == "string") {
    vb.set_value(OctetStr(v.value));
  } else if (v.type == "hex") {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < v.value.size(); i += 2)
      bytes.push_back(static_cast<unsigned char>(std::stoi(v.value.substr(i, 2), nullptr, 16)));
    // The length is passed explicitly, so zero bytes inside the value are kept.
    vb.set_value(OctetStr(bytes.data(), static_cast<unsigned long>(bytes.size())));
  } else if (v.type == "oid") {
    vb.set_value(Oid(v.value.c_str()));
  } else if (v.type == "ipaddress") {
    vb.set_value(IpAddress(v.value.c_str()));
  } else if (v.type == "counter") {
    vb.set_unsigned(sNMP_SYNTAX_CNTR32, std::stoull(v.value));
  } else if (v.type == "gauge") {
    vb.set_unsigned(sNMP_SYNTAX_GAUGE32, std::stoull(v.value));
  } else if (v.type == "timeticks") {
    vb.set_unsigned(sNMP_SYNTAX_TIMETICKS, std::stoull(v.value));
  }
  return vb;
}

}  // namespace mfpdevice
