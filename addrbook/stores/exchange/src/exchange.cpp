/*
 * Turns address book records into exchange lines and back. On the way out each value passes
 * through Clean, Join strings the fields together, and the finished lines are gathered in one
 * string before WriteAll is called. On the way in Slurp fetches the whole file, ParseFile walks it
 * line by line, and SplitFields with ParseNumber fill the records. A format function and its parse
 * function share no table of fields, so the order must be kept the same in both. Lines that do not
 * parse are listed as errors beside the good records and do not stop the reading.
 */
#include "exchange/exchange.h"

#include <charconv>
#include <limits>

#include "codepage/mbcs.h"
#include "plat/filestream.h"
#include "plat/identity.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace exchange {
namespace {

// A value ending in "/*" would make a separator with the one behind it: "/ *" instead.
void BreakEnd(std::string& s) {
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "/*") == 0) s.insert(s.size() - 1, " ");
}

// Line breaks and the other control characters become blanks: a reader never meets a line
// end inside a record. Byte by byte: no trail byte of a double-byte code page is below 0x40, so
// a control byte is never half of a character (and a stray lead byte cannot hide a line feed).
void BlankControls(std::string& s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
}

// A value as it goes into a line: cut to its width, control characters blanked, the separator
// broken up.
std::string Clean(std::string_view v, std::size_t width, unsigned cp) {
  std::string s(codepage::CutToBytes(cp, v, width));
  BlankControls(s);
  for (std::size_t pos = s.find(kSeparator); pos != std::string::npos; pos = s.find(kSeparator, pos))
    s.insert(pos + 1, " ");
  BreakEnd(s);
  return s;
}

std::string Join(const std::vector<std::string>& fields) {
  std::string line;
  for (const auto& f : fields) line.append(f).append(kSeparator);
  line.push_back('\n');
  return line;
}

// An empty field counts as 0. Otherwise the whole text must be a decimal number that fits 32 bits:
// "-12" passes, while "12x", "+5", " 5" and "3000000000" fail. A failed call may already have
// changed *out, so the callers parse into a local record.
bool ParseNumber(std::string_view s, std::int32_t* out) {
  if (s.empty()) return *out = 0, true;
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  auto r = std::from_chars(begin, end, *out);
  return r.ec == std::errc() && r.ptr == end;
}

// Numbers the lines from 1 and counts the bad ones too, so an error points at the real place in
// the file. An empty file gives neither records nor errors; a blank line is an error, since it has
// too few fields.
template <typename Record, typename Parse>
ReadResult<Record> ParseFile(std::string_view bytes, Parse parse) {
  ReadResult<Record> result;
  std::size_t number = 0;
  while (!bytes.empty()) {
    ++number;
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // The line is taken off before it is judged, so the `continue` for a long line goes on with
    // the next line and not with the rest of this one. Without a line feed the remainder is the
    // last line.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // The 1 stands for the line feed and is added even when the last line has none: 1,046 bytes of
    // text pass, 1,047 do not.
    if (line.size() + 1 > kReaderLineBytes) {
      result.errors.push_back({number, LineStatus::kTooLong});
      continue;
    }
    Record r;
    LineStatus status = parse(line, &r);
    if (status == LineStatus::kOk) {
      result.records.push_back(std::move(r));
    } else {
      result.errors.push_back({number, status});
    }
  }
  return result;
}

// Sharing only reading lets several readers in at once but makes the open fail while someone has
// the file open for writing.
std::optional<std::string> Slurp(std::u16string_view path) { return plat::ReadWholeFile(path, FILE_SHARE_READ); }

bool WriteAll(std::u16string_view path, const std::string& bytes) { return plat::ReplaceWholeFile(path, bytes); }

}  // namespace

// Forms the line at full width first and shortens texts only when the total is too long. An
// entry's index in f is its field number less one, and both the cut order and ParseContactLine
// rely on these positions.
std::string FormatContactLine(const ContactExchangeRecord& r, unsigned cp, bool* cut) {
  auto n = [](std::int32_t v) { return std::to_string(v); };
  std::vector<std::string> f = {Clean(r.furigana, 64, cp),
                                Clean(r.first_name, 32, cp),
                                Clean(r.last_name, 32, cp),
                                Clean(r.company_name, 64, cp),
                                Clean(r.department_name, 64, cp),
                                Clean(r.first_fax, 128, cp),
                                Clean(r.second_fax, 128, cp),
                                Clean(r.email, 192, cp),
                                Clean(r.notes, 256, cp),
                                Clean(r.prefix, 5, cp),
                                Clean(r.suffix, 5, cp),
                                Clean(r.display_name, 70, cp),
                                Clean(r.one_touch_id, 5, cp),
                                Clean(r.sub_address, 20, cp),
                                Clean(r.sender_id, 20, cp),
                                Clean(r.sep, 20, cp),
                                Clean(r.password, 20, cp),
                                n(r.oversea_calls),
                                n(r.error_correction_mode),
                                n(r.print_transmission_report),
                                n(r.attenuation),
                                n(r.short_protocol),
                                n(r.line_monitor),
                                n(r.transmission_type),
                                n(r.line_selection),
                                n(r.fax_mode),
                                n(r.option_type),
                                n(r.resolution),
                                n(r.compression),
                                n(r.page_width),
                                Clean(r.device_text1, 30, cp),
                                Clean(r.device_text2, 30, cp),
                                Clean(r.device_text3, 14, cp),
                                n(r.member_number),
                                n(r.use_device_settings)};
  // Texts given up first when the line would not fit: notes, then the other free texts.
  static constexpr int kCutOrder[] = {8, 6, 4, 3, 0, 30, 31, 32, 11, 7, 5, 1, 2, 9, 10, 13, 14, 15, 16, 12};
  // The total is worked out once with separators and line feed, then kept up to date by
  // subtraction. The cut order names all 20 texts; with every one empty, 106 bytes of separators
  // and line feed and at most 165 bytes of numbers remain, so the loop always reaches the limit.
  std::size_t length = Join(f).size();
  if (cut) *cut = false;
  for (int i : kCutOrder) {
    if (length <= kWriterLineBytes) break;
    std::size_t excess = length - kWriterLineBytes;
    // A line of 1,116 bytes is 96 over, so notes of 256 bytes keep 160. A text no longer than the
    // excess is emptied, and the next one in the order gives up the rest.
    std::size_t keep = f[i].size() > excess ? f[i].size() - excess : 0;
    std::string shorter(codepage::CutToBytes(cp, f[i], keep));
    BreakEnd(shorter);
    // The real difference is subtracted, not the excess: a cut at a character boundary may drop
    // one byte more, and BreakEnd may put one back. In the second case the line is still over and
    // the loop moves on to the next text.
    length -= f[i].size() - shorter.size();
    f[i] = std::move(shorter);
    if (cut) *cut = true;
  }
  return Join(f);
}

// There is no length check here: even with kBackupGroupWidths the four texts come to 448 bytes,
// far from the writer's limit. Larger widths would need one.
std::string FormatGroupLine(const GroupExchangeRecord& r, unsigned cp, const GroupTextWidths& w) {
  auto n = [](std::int32_t v) { return std::to_string(v); };
  return Join({n(r.field1), Clean(r.name, w.name, cp), n(r.field3), Clean(r.text4, w.text4, cp),
               Clean(r.text5, w.text5, cp), n(r.member_number), n(r.member_kind), n(r.group_number),
               Clean(r.furigana, w.furigana, cp)});
}

// The result has one element more than there are separators, so an empty line gives one empty
// element. The views point into the caller's line and must not outlive it.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t pos; (pos = line.find(kSeparator)) != std::string_view::npos;) {
    fields.push_back(line.substr(0, pos));
    line.remove_prefix(pos + kSeparator.size());
  }
  fields.push_back(line);
  return fields;
}

LineStatus ParseContactLine(std::string_view line, ContactExchangeRecord* out) {
  auto f = SplitFields(line);
  // 35 fields give 36 elements, the last one empty. A carriage return before the line feed ends up
  // in that last element and fails the line here.
  if (f.size() != 36 || !f[35].empty()) return LineStatus::kFieldCount;
  // Filled on the side and moved to *out at the very end, so a line that fails leaves the caller's
  // record as it was.
  ContactExchangeRecord r;
  std::string* texts[] = {&r.furigana,  &r.first_name,   &r.last_name,    &r.company_name, &r.department_name,
                          &r.first_fax, &r.second_fax,   &r.email,        &r.notes,        &r.prefix,
                          &r.suffix,    &r.display_name, &r.one_touch_id, &r.sub_address,  &r.sender_id,
                          &r.sep,       &r.password};
  for (std::size_t i = 0; i < std::size(texts); ++i) *texts[i] = std::string(f[i]);
  std::int32_t* numbers[] = {&r.oversea_calls,
                             &r.error_correction_mode,
                             &r.print_transmission_report,
                             &r.attenuation,
                             &r.short_protocol,
                             &r.line_monitor,
                             &r.transmission_type,
                             &r.line_selection,
                             &r.fax_mode,
                             &r.option_type,
                             &r.resolution,
                             &r.compression,
                             &r.page_width};
  // Fields 18 to 30 are f[17] to f[29]; the array order above has to follow the line order.
  for (std::size_t i = 0; i < std::size(numbers); ++i)
    if (!ParseNumber(f[17 + i], numbers[i])) return LineStatus::kBadNumber;
  r.device_text1 = std::string(f[30]);
  r.device_text2 = std::string(f[31]);
  r.device_text3 = std::string(f[32]);
  if (!ParseNumber(f[33], &r.member_number) || !ParseNumber(f[34], &r.use_device_settings))
    return LineStatus::kBadNumber;
  *out = std::move(r);
  return LineStatus::kOk;
}

LineStatus ParseGroupLine(std::string_view line, GroupExchangeRecord* out) {
  auto f = SplitFields(line);
  // 9 fields and the empty rest behind the last separator.
  if (f.size() != 10 || !f[9].empty()) return LineStatus::kFieldCount;
  GroupExchangeRecord r;
  if (!ParseNumber(f[0], &r.field1) || !ParseNumber(f[2], &r.field3) || !ParseNumber(f[5], &r.member_number) ||
      !ParseNumber(f[6], &r.member_kind) || !ParseNumber(f[7], &r.group_number))
    return LineStatus::kBadNumber;
  r.name = std::string(f[1]);
  r.text4 = std::string(f[3]);
  r.text5 = std::string(f[4]);
  r.furigana = std::string(f[8]);
  *out = std::move(r);
  return LineStatus::kOk;
}

ReadResult<ContactExchangeRecord> ParseContactFile(std::string_view bytes) {
  return ParseFile<ContactExchangeRecord>(bytes, ParseContactLine);
}

ReadResult<GroupExchangeRecord> ParseGroupFile(std::string_view bytes) {
  return ParseFile<GroupExchangeRecord>(bytes, ParseGroupLine);
}

// The folder belongs to the user the process runs as, so a writer and a reader meet at the same
// file only when they run for the same user.
std::u16string ExchangeFilePath(std::string_view file_name) {
  return plat::ProfileDirectoryOf(plat::ProcessUser()) + u"\\" + plat::FromUtf8(file_name);
}

// No records give an empty string and so a file of 0 bytes, which reads back as no records and no
// errors.
bool WriteContactFile(std::u16string_view path, const std::vector<ContactExchangeRecord>& records, unsigned cp) {
  std::string bytes;
  for (const auto& r : records) bytes += FormatContactLine(r, cp);
  return WriteAll(path, bytes);
}

bool WriteGroupFile(std::u16string_view path, const std::vector<GroupExchangeRecord>& records, unsigned cp,
                    const GroupTextWidths& widths) {
  std::string bytes;
  for (const auto& r : records) bytes += FormatGroupLine(r, cp, widths);
  return WriteAll(path, bytes);
}

// nullopt speaks only of the file itself. Bad lines still give a result, so a caller has to look
// at its errors as well. The records own their texts and outlive the bytes read here.
std::optional<ReadResult<ContactExchangeRecord>> ReadContactFile(std::u16string_view path) {
  auto bytes = Slurp(path);
  if (!bytes) return std::nullopt;
  return ParseContactFile(*bytes);
}

std::optional<ReadResult<GroupExchangeRecord>> ReadGroupFile(std::u16string_view path) {
  auto bytes = Slurp(path);
  if (!bytes) return std::nullopt;
  return ParseGroupFile(*bytes);
}

}  // namespace exchange
