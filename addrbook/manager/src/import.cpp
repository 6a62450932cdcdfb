// Exchange files into private books.
#include "import.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "codepage/mbcs.h"
#include "contactdb/records.h"
#include "plat/filestream.h"
#include "win/fileapi.h"

namespace abmanager {

namespace {

// Reads exchange files, in which every field ends with a separator, and stores their contacts and
// groups in private books. ImportMailBook takes a file of contacts alone. For a device,
// RunGroupPass first numbers the groups and notes memberships in the shared DeviceImport, and
// RunContactPass then uses them to file each contact. ReadLines and CutFields return views into
// the file's bytes, so those bytes must stay alive while lines and fields are in use. A file that
// could be read is deleted when its pass ends, whether it finished or stopped early.
constexpr std::string_view kSeparator = "/*/";
constexpr std::size_t kMailLineBytes = 2048;    // lines of up to 2,047 bytes
constexpr std::size_t kDeviceLineBytes = 1048;  // lines of up to 1,047 bytes

// A multibyte-aware search: a match may start only on a character boundary.
std::size_t FindSeparator(std::string_view s, std::size_t from, unsigned cp) {
  for (std::size_t i = from; i < s.size(); i += codepage::CharLength(cp, s, i))
    if (s.compare(i, kSeparator.size(), kSeparator) == 0) return i;
  return std::string_view::npos;
}

std::optional<std::string> ReadExchangeFile(const std::u16string& path) {
  return plat::ReadWholeFile(path, FILE_SHARE_READ);
}

void Delete(const std::u16string& path) { DeleteFileW(path.c_str()); }  // a failure is ignored

// Returns null when memory runs out, which callers must test. Clearing the record leaves fields
// that are not filled later as zero or empty text.
std::unique_ptr<contactdb::ContactRecord> NewRecord() {
  auto* raw = new (std::nothrow) contactdb::ContactRecord;
  if (raw) std::memset(raw, 0, sizeof *raw);
  return std::unique_ptr<contactdb::ContactRecord>(raw);
}

// Takes the limit from the array itself, so changing a field's size in the record needs no edit at
// the calls.
template <std::size_t N>
void Put(char (&field)[N], std::string_view value) {
  CopyField(field, N, value);
}

// Skips a record without usable names; composes the display name. False: skip the line.
bool CheckNames(contactdb::ContactRecord& r, bool test_names) {
  if (test_names) {
    if (!*r.first_name && !*r.last_name) return false;
    if (IsBlankText(r.first_name) || IsBlankText(r.last_name)) return false;
  }
  // A display name from the file is kept; it is composed from the two names only when the field is
  // empty.
  if (!*r.display_name) Put(r.display_name, ComposeDisplayName(r.first_name, r.last_name));
  // A display name of exactly one space is refused even when the name tests are switched off.
  return std::strcmp(r.display_name, " ") != 0;
}

// Without convert only the low 8 bits are kept, so 300 would be stored as 44. With it, each rule
// maps the number to a record value; rule 5, for example, turns 0 into 2, 2 into 1 and the rest
// into 0.
std::uint8_t Rule(int rule, std::int32_t v, bool convert) {
  if (!convert) return static_cast<std::uint8_t>(v);
  switch (rule) {
    case 1: return v == 1 ? 1 : 0;
    case 2: return v == 2 ? 1 : 0;
    case 3: return v == 0 ? 0 : 1;
    case 4: return v == 0 ? 1 : 0;
    case 5: return v == 0 ? 2 : v == 2 ? 1 : 0;
    case 6: return v == 2 ? 1 : 0;
  }
  return 0;
}

// Needs at least 35 fields, since f[34] is read. f[33], the member number, is not stored here;
// RunContactPass uses it to find the contact's groups.
void StoreDeviceFields(contactdb::ContactRecord& r, const std::vector<std::string_view>& f, bool convert) {
  Put(r.furigana, f[0]);
  Put(r.first_name, f[1]);
  Put(r.last_name, f[2]);
  Put(r.company_name, f[3]);
  Put(r.department_name, f[4]);
  Put(r.first_fax, f[5]);
  Put(r.second_fax, f[6]);
  Put(r.email, f[7]);
  Put(r.notes, f[8]);
  Put(r.prefix, f[9]);
  Put(r.suffix, f[10]);
  Put(r.display_name, f[11]);
  Put(r.one_touch_id, f[12]);
  Put(r.sub_address, f[13]);
  Put(r.sender_id, f[14]);
  // Derived from the two fields just stored, so it has to follow them.
  r.use_sub_add_sid = (*r.sub_address || *r.sender_id) ? 1 : 0;
  Put(r.sep, f[15]);
  Put(r.password, f[16]);
  r.oversea_calls = Rule(1, NumberOf(f[17]), convert);
  r.error_correction_mode = Rule(2, NumberOf(f[18]), convert);
  r.print_transmission_report = Rule(1, NumberOf(f[19]), convert);
  r.attenuation = Rule(3, NumberOf(f[20]), convert);
  r.short_protocol = Rule(1, NumberOf(f[21]), convert);
  r.line_monitor = static_cast<std::uint8_t>(NumberOf(f[22]));
  r.transmission_type = Rule(4, NumberOf(f[23]), convert);
  r.line_selection = Rule(5, NumberOf(f[24]), convert);
  r.fax_mode = Rule(6, NumberOf(f[25]), convert);
  r.option_type = static_cast<std::uint8_t>(NumberOf(f[26]));
  std::int32_t v = NumberOf(f[27]);
  // Moves 1 to 3 down to 0 to 2 and treats other values as 0: 3 gives 2, 7 gives 0. Compression
  // below does the same for 1 to 4.
  r.resolution = v >= 1 && v <= 3 ? v - 1 : 0;
  v = NumberOf(f[28]);
  r.compression = v >= 1 && v <= 4 ? v - 1 : 0;
  v = NumberOf(f[29]);
  r.page_width = v == 140 ? 1 : v == 30 ? 2 : 0;
  Put(r.device_text1, f[30]);
  Put(r.device_text2, f[31]);
  Put(r.device_text3, f[32]);
  r.use_device_settings = static_cast<std::uint8_t>(NumberOf(f[34]));
}

}  // namespace

// max counts room for a terminator, so a piece has at most max - 1 bytes. With 1048, a line of
// 1,500 bytes comes out as 1,047 bytes and a second piece with the other 453. The newline stays in
// its line, and empty input gives no lines. max must be at least 2, or the position would not
// advance.
std::vector<std::string_view> ReadLines(std::string_view bytes, std::size_t max) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t limit = std::min(bytes.size() - pos, max - 1);
    std::size_t nl = bytes.substr(pos, limit).find('\n');
    std::size_t len = nl == std::string_view::npos ? limit : nl + 1;
    lines.push_back(bytes.substr(pos, len));
    pos += len;
  }
  return lines;
}

bool CutFields(std::string_view line, std::size_t count, std::vector<std::string_view>* fields) {
  unsigned cp = codepage::AnsiCodePage();
  fields->clear();
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t sep = FindSeparator(line, pos, cp);
    if (sep == std::string_view::npos) return false;
    fields->push_back(line.substr(pos, sep - pos));
    pos = sep + kSeparator.size();
  }
  return true;
}

// Reads a number after optional blanks and a sign and stops at the first other character: " -12x"
// gives -12, and an empty field gives 0.
std::int32_t NumberOf(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::int64_t v = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    v = v * 10 + (field[i] - '0');
    // Holding the value at 2147483648 keeps a long run of digits from overflowing 64 bits. The
    // clamp below then gives 2147483647, or -2147483648 with a minus sign.
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  v = negative ? -v : v;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string Unescape(std::string_view field) {
  std::string s(field);
  for (std::size_t p; (p = s.find("/ */")) != std::string::npos;) s.replace(p, 4, "/*/");
  return s;
}

// *stored becomes true with the first stored contact and is never reset here, so the caller has to
// initialize it. Contacts stored before a stop stay in the book. A full book ends with kStopOne,
// other store failures with kStopZero.
PassEnd ImportMailBook(Language& language, const std::u16string& file, const std::string& book, bool* stored) {
  auto bytes = ReadExchangeFile(file);
  if (!bytes) {
    language.Show(text::kOpenFailed, Box::kError);
    return PassEnd::kStopZero;
  }
  std::vector<std::string_view> f;
  for (std::string_view line : ReadLines(*bytes, kMailLineBytes)) {
    auto record = NewRecord();
    if (!record) {
      language.Show(text::kNoMemory, Box::kError);
      Delete(file);
      return PassEnd::kStopZero;
    }
    if (!CutFields(line, 12, &f)) continue;
    contactdb::ContactRecord& r = *record;
    Put(r.first_name, Unescape(f[0]));
    Put(r.last_name, Unescape(f[1]));
    Put(r.company_name, Unescape(f[2]));
    Put(r.department_name, Unescape(f[3]));
    Put(r.first_fax, Unescape(f[4]));
    Put(r.second_fax, Unescape(f[5]));
    Put(r.email, Unescape(f[6]));
    Put(r.notes, Unescape(f[7]));
    Put(r.prefix, Unescape(f[8]));
    Put(r.suffix, Unescape(f[9]));
    Put(r.display_name, Unescape(f[10]));
    Put(r.one_touch_id, Unescape(f[11]));
    if (!CheckNames(r, true)) continue;
    int result = StoreContactInBook(book.c_str(), &r, 0, 2);
    if (result == kStored) {
      *stored = true;
      continue;
    }
    Delete(file);
    return result == kStoreFull ? PassEnd::kStopOne : PassEnd::kStopZero;
  }
  Delete(file);
  return PassEnd::kDone;
}

PassEnd RunGroupPass(Language& language, DeviceImport& s) {
  auto bytes = ReadExchangeFile(s.group_file);
  if (!bytes) return PassEnd::kDone;  // contacts are then stored without groups
  // The group file is always deleted. The contact file goes too if a group could not be stored or
  // the import came over FTP; otherwise it is kept when there are too many groups.
  auto early_exit = [&](bool both) {
    Delete(s.group_file);
    if (both || s.ftp) Delete(s.contact_file);
  };
  std::vector<std::string_view> f;
  for (std::string_view line : ReadLines(*bytes, kDeviceLineBytes)) {
    if (!CutFields(line, 8, &f) || f[1].empty()) continue;
    std::int32_t m = NumberOf(f[5]), k = NumberOf(f[6]), g = NumberOf(f[7]);
    std::string_view group_text = f[7];
    // Groups are recognized by their device number, and their key is the position of first
    // appearance plus 1. If 7 comes first and 4 second, they get keys 1 and 2, and a later line
    // with 7 gets key 1 again.
    auto known = std::find(s.groups.begin(), s.groups.end(), g);
    bool is_new = known == s.groups.end();
    std::vector<std::string_view> all;
    // Cut into a separate vector, and before s is changed, so a skipped line leaves no trace in
    // the groups or memberships.
    if (is_new && !CutFields(line, 9, &all)) continue;  // a new group needs its reading
    std::int32_t key = static_cast<std::int32_t>(is_new ? s.groups.size() + 1 : (known - s.groups.begin()) + 1);

    bool listed = false;
    for (auto& e : s.members)
      if (e.member == m && e.group == g) {
        listed = true;
        // The same member may appear in the same group with different kinds; the entry then
        // becomes 5 instead of being listed twice.
        if (e.kind != k) e.kind = 5;
      }
    if (!listed) s.members.push_back({m, g, k, key});

    if (is_new) {
      s.groups.push_back(g);
      // Tested before the store, so the group that exceeds the limit is not written to the book.
      if (s.groups.size() > kMaxGroupsImported) {
        language.Show(text::kTooManyGroups, Box::kWarning);
        early_exit(false);
        return PassEnd::kStopOne;
      }
      std::string name(f[1]), reading(all[8]), extra(group_text);
      if (!StoreGroupInBook(s.group_book.c_str(), name.c_str(), key, reading.c_str(), extra.c_str())) {
        early_exit(true);
        return PassEnd::kStopZero;
      }
      // Needs no duplicate search, since the key was given out on this very line. A repeated line
      // for a known group does, and takes the branch below.
      s.memberships.emplace_back(m, key);
    } else if (std::find(s.memberships.begin(), s.memberships.end(), std::make_pair(m, key)) == s.memberships.end()) {
      s.memberships.emplace_back(m, key);
    }
  }
  Delete(s.group_file);
  return PassEnd::kDone;
}

PassEnd RunContactPass(Language& language, DeviceImport& s, bool* stored) {
  auto bytes = ReadExchangeFile(s.contact_file);
  if (!bytes) {
    language.Show(text::kOpenFailed, Box::kError);
    return PassEnd::kStopZero;
  }
  std::vector<std::string_view> f;
  for (std::string_view line : ReadLines(*bytes, kDeviceLineBytes)) {
    auto record = NewRecord();
    if (!record) {
      language.Show(text::kNoMemory, Box::kError);
      Delete(s.contact_file);
      return PassEnd::kStopZero;
    }
    if (!CutFields(line, 35, &f)) continue;
    contactdb::ContactRecord& r = *record;
    StoreDeviceFields(r, f, s.convert);
    // Runs after the fields are stored, because it tests and completes the record itself. With
    // hv3310 set, the first and last names are not tested.
    if (!CheckNames(r, !s.hv3310)) continue;

    std::int32_t member = NumberOf(f[33]);
    std::vector<std::int32_t> keys;
    if (s.groups_read) {
      // The slot is the key minus 1, so kind 1 in the group with key 3 sets group_keys[2] to 1.
      for (const auto& e : s.members)
        if (e.member == member && e.key >= 1 && e.key <= contactdb::kMaxMembers) r.group_keys[e.key - 1] = e.kind;
      for (const auto& [m, key] : s.memberships)
        if (m == member && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    // A contact without a group still needs one store call, made with group key 0.
    if (keys.empty()) keys.push_back(0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The record is passed once for each group, with 2 for the first call and 4 for the
      // following ones. Membership in keys 1 and 3 gives the calls (1, 2) and (3, 4).
      int result = StoreContactInBook(s.contact_book.c_str(), &r, keys[i], i == 0 ? 2 : 4);
      if (result == kStored) {
        *stored = true;
        continue;
      }
      Delete(s.contact_file);
      return result == kStoreFull ? PassEnd::kStopOne : PassEnd::kStopZero;
    }
  }
  Delete(s.contact_file);
  return PassEnd::kDone;
}

}  // namespace abmanager
