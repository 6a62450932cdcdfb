/*
 * Turns CSV text into address book entries, and entries back into CSV lines. ImportCsvFile picks a
 * layout from the first line and runs the matching Reader. Reader::Run passes pieces from
 * TextReader to FieldReader, which calls the reader's Field and Break for the columns; these fill
 * one shared record, and Handle stores it when the line is complete. The record and the line's
 * state are cleared after each line, because missing columns leave their fields alone. The export
 * functions write the column order that the keyed reader expects.
 */
#include "csv.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "plat/codepage.h"

namespace abviewer::csv {

using contactdb::ContactRecord;

namespace {

bool Lead(unsigned cp, char c) { return plat::IsLeadByteOf(cp, static_cast<unsigned char>(c)); }

// Stops at the first zero byte or at the field's width, so a field filled to its last byte is not
// read past its end.
std::string_view FieldText(const char* field, std::size_t width) { return {field, strnlen(field, width)}; }
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

}  // namespace

// ---- text mode ----

std::size_t StringSource::Read(char* buffer, std::size_t size) {
  // At the end of the text this yields 0, which Peek takes as the end of input.
  std::size_t n = std::min(size, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

std::size_t FileSource::Read(char* buffer, std::size_t size) {
  std::size_t got = 0;
  // A failed read counts as the end of the input; the reader above sees no difference.
  return file_.Read(buffer, size, &got) ? got : 0;
}

// Returns the byte `ahead` places past the read position without consuming it, or -1 when the
// source ends first. Unread bytes are moved to the front before each refill, so a pair split
// between two reads is still seen whole. Callers ask for 0 or 1 ahead, far less than the buffer
// holds.
int TextReader::Peek(std::size_t ahead) {
  while (end_ - begin_ <= ahead) {
    if (begin_ > 0) {
      std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    std::size_t got = source_->Read(buffer_ + end_, sizeof buffer_ - end_);
    if (got == 0) return -1;
    end_ += got;
  }
  return static_cast<unsigned char>(buffer_[begin_ + ahead]);
}

// Reads up to and including a line feed, but at most size - 1 bytes, and ends the buffer with a
// zero. The length is returned because the text itself may contain zero bytes; 0 means the end.
std::size_t TextReader::Gets(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  std::size_t n = 0;
  while (n + 1 < size && !ended_) {
    int c = Peek(0);
    if (c < 0) break;
    // Byte 0x1A ends the text for good: it is not consumed, and ended_ makes later calls return 0
    // until Rewind.
    if (c == 0x1A) {
      ended_ = true;
      break;
    }
    // CR LF becomes one line feed while offset_ still counts both bytes: "a\r\n" gives two
    // characters but moves the offset by 3. That keeps the progress position in step with the
    // file's length. A lone CR is passed on unchanged.
    std::size_t taken = (c == '\r' && Peek(1) == '\n') ? 2 : 1;
    if (taken == 2) c = '\n';
    begin_ += taken;
    offset_ += taken;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = 0;
  return n;
}

bool TextReader::Rewind() {
  begin_ = end_ = 0;
  offset_ = 0;
  ended_ = false;
  return source_->Rewind();
}

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    // Expects text that came through Gets, where CR LF has already become a single line feed.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// ---- field reader ----

void FieldReader::Reset() { *this = FieldReader(); }

// Works through a piece from `from` and returns the position after a record's line break, the
// piece's size when the record goes on in the next piece, or -1 for invalid input. Quote state,
// column index and the text so far stay in the object between calls, so a field may span several
// pieces.
std::ptrdiff_t FieldReader::Feed(const char* piece, std::size_t size, std::size_t from, FieldHandler& layout) {
  // 0x0A, 0x0D, 0x22 and 0x2C are neither lead nor trail bytes in any code page the system
  // runs under, so they always delimit.
  for (std::size_t i = from; i < size; ++i) {
    // Tested before each byte; a pass appends at most one, so the field buffer cannot run over. An
    // overlong field makes the file invalid instead of being cut.
    if (length_ >= kFieldGuard) return -1;
    const char c = piece[i];
    if (c == '"') {
      // The first quote opens the quoted part. Inside it, a quote followed by another only sets
      // pending_quote_, and the second one is then stored: "a""b" in quotes gives a"b. A quote
      // without a follower closes the part. Commas and line breaks between are plain text.
      if (!in_quotes_) {
        in_quotes_ = true;
      } else if (pending_quote_) {
        field_[length_++] = '"';
        pending_quote_ = false;
      } else if (i + 1 < size && piece[i + 1] == '"') {
        pending_quote_ = true;
      } else {
        in_quotes_ = false;
      }
      continue;
    }
    if (!in_quotes_ && c == ',') {
      // The handler must use or copy the text during the call, because the next field overwrites
      // the same buffer.
      if (layout.Field(index_, {field_, length_}) == Answer::kInvalid) return -1;
      length_ = 0;
      ++index_;
      continue;
    }
    if (!in_quotes_ && (c == '\n' || c == '\r')) {
      // The layout decides what a break means. On kIgnore the index and the text stay as they are
      // and reading goes on; otherwise the reader is reset for the next record.
      Answer a = layout.Break(index_, {field_, length_});
      if (a == Answer::kInvalid) return -1;
      if (a == Answer::kIgnore) continue;
      length_ = 0;
      index_ = 0;
      in_quotes_ = pending_quote_ = false;
      complete_ = true;
      // Returns at once, so the caller can store this record before the next one in the same piece
      // overwrites it.
      return static_cast<std::ptrdiff_t>(i + 1);
    }
    field_[length_++] = c;
  }
  return static_cast<std::ptrdiff_t>(size);
}

// ---- field rules ----

void StoreText(std::string_view text, char* field, std::size_t width, std::size_t most, unsigned cp,
               bool keep_line_feeds) {
  // A zero byte ends the text, so the rest of the field stays zero.
  const std::size_t limit = std::min({text.find('\0'), text.size(), most, width - 1});
  std::size_t n = 0;
  while (n < limit) {
    if (Lead(cp, text[n])) {
      // A two-byte character is taken whole or not at all. With a limit of 5 and three such
      // characters, n goes 0, 2, 4 and stops there, so 4 bytes are stored.
      if (n + 1 >= limit) break;  // the lead byte would come last
      n += 2;
    } else {
      n += 1;
    }
  }
  // Clearing the rest of the field both terminates the text and removes whatever the field held
  // before.
  for (std::size_t i = 0; i < n; ++i) field[i] = (text[i] == '\n' && !keep_line_feeds) ? ' ' : text[i];
  std::memset(field + n, 0, width - n);
}

void StoreNotes(std::string_view text, ContactRecord& record, unsigned cp) {
  // The limit of 256 applies after the expansion, so each line break uses two of those bytes.
  StoreText(ToCrLf(text), record.notes, sizeof record.notes, 256, cp, true);
}

void StoreOption(std::string_view text, std::uint8_t* field) { *field = text == "1" ? 1 : 0; }

// Only a single digit from 0 to 3 is accepted; empty text, "4" or "02" all give 1.
void StoreCompression(std::string_view text, std::int32_t* field) {
  *field = (text.size() == 1 && text[0] >= '0' && text[0] <= '3') ? text[0] - '0' : 1;
}

// The same idea with the digits 0 to 2, but the fallback here is 0.
void StoreChoice3(std::string_view text, std::int32_t* field) {
  *field = (text.size() == 1 && text[0] >= '0' && text[0] <= '2') ? text[0] - '0' : 0;
}

// Skips leading white space, takes one sign and reads digits up to the first other character, so "
// -12x" gives -12. Without a digit the target keeps its value, so callers must reset it
// beforehand.
void ScanInteger(std::string_view text, std::int32_t* target) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Held at 2147483648 after each digit, so no length of input overflows the 64-bit value. One
    // above the positive limit is needed so that the lowest negative number can still be reached;
    // the clamp below brings a positive value back to 2147483647.
    if (value > std::int64_t{INT32_MAX} + 1) value = std::int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  *target = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// One character outside the set empties the whole field, so a number is not kept in part. Lead
// bytes are refused before the set is searched.
void ClearUnlessAllIn(char* field, std::size_t width, const char* set, unsigned cp) {
  const std::size_t n = strnlen(field, width);
  for (std::size_t i = 0; i < n; ++i) {
    if (Lead(cp, field[i]) || !std::strchr(set, field[i])) {
      std::memset(field, 0, width);
      return;
    }
  }
}

// True for text made up of spaces alone. Empty text gives false, because ContactChecks treats a
// missing name differently from a blank one.
bool IsBlankText(std::string_view text, unsigned cp) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0x20) {
      ++i;
      continue;
    }
    if (!Lead(cp, text[i]) || i + 1 >= text.size()) return false;
    const auto t = static_cast<unsigned char>(text[i + 1]);
    // The only two-byte character accepted has the lead byte 0x81 and the trail byte 0x40 or 0xC0,
    // since the mask drops the top bit.
    if (b != 0x81 || (t & 0x7F) != 0x40) return false;
    i += 2;
  }
  return true;
}

// ---- first line ----

const char kFullHeader[] =
    "Group Name,Contact Key,Prefix,First Name,Last Name,Suffix,Display Name,Company Name,Department Name,"
    "First Fax Number,Second Fax Number,Email Address,Furigana,One Touch ID,Notes,Attenuation,"
    "Error Correction Mode,Fax Mode,Line Monitor,Line Selection,Option Type,Oversea Calls,"
    "Print Transmission Report,Short Protocol,Transmission Type,UseDeviceSettings,UseSubAddSID,Compression,"
    "PageWidth,Resolution,Password,SenderIdentification,SEP,SubAddress";

namespace {
constexpr std::string_view kU6 = "First Name,Last Name,Email Address,Tel Number,Company,Department";
constexpr std::string_view kQ6 =
    "\"First Name\",\"Last Name\",\"Email Address\",\"Tel Number\",\"Company\",\"Department\"";
constexpr std::string_view kFuriganaU = ",Furigana";
constexpr std::string_view kFuriganaQ = ",\"Furigana\"";
constexpr std::string_view kFs =
    "Prefix,First Name,Last Name,Suffix,Display,SubAddress,SubId,Use Sub-Sid,Company,Department,Fax,"
    "E-Mail Address,Notes,Group";
constexpr std::string_view kFp =
    "Prefix,First Name,Last Name,Suffix,Display,SubAddress,SubPwd,Use Sub-Pwd,Company,Department,Fax,"
    "E-Mail Address,Notes,Group";

// The line must be the header, the optional tail and one line feed, with nothing more. The length
// is compared first, so the substr position is in range.
bool IsLine(std::string_view line, std::string_view text, std::string_view tail = {}) {
  return line.size() == text.size() + tail.size() + 1 && line.starts_with(text) &&
         line.substr(text.size(), tail.size()) == tail && line.back() == '\n';
}
}  // namespace

// Known headers are tried before the guesses on digits and commas. A line that begins like a known
// header but goes on differently is an error and is not taken as data.
FirstLine RecogniseFirstLine(std::string_view line) {
  if (line.empty()) return FirstLine::kEmpty;
  if (line.starts_with(kFullHeader))
    return IsLine(line, kFullHeader) ? FirstLine::kFullLayout : FirstLine::kHeaderError;
  if (line.starts_with(kQ6) || line.starts_with(kU6)) {
    if (IsLine(line, kQ6) || IsLine(line, kU6)) return FirstLine::kSixColumns;
    if (IsLine(line, kQ6, kFuriganaQ) || IsLine(line, kU6, kFuriganaU)) return FirstLine::kSixColumnsFurigana;
    return FirstLine::kHeaderError;
  }
  if (line.starts_with(kFs) || line.starts_with(kFp))
    return IsLine(line, kFs) || IsLine(line, kFp) ? FirstLine::kFaxList : FirstLine::kHeaderError;
  // Refuses a blank line and a line without its line feed, which happens when the text ends there
  // or the line is longer than the buffer.
  if (line.size() == 1 || line.back() != '\n') return FirstLine::kHeaderError;
  const std::string_view body = line.substr(0, line.size() - 1);
  const std::size_t first = body.find_first_not_of("0123456789");
  // The whole line is digits.
  if (first == std::string_view::npos) return FirstLine::kDigitsFirst;
  if (body[first] != ',') return FirstLine::kGeneric;
  const std::string_view rest = body.substr(first);
  // Optional digits followed by nothing but 29 to 33 commas also mean the full layout: "12" and 30
  // commas qualify, "12" and 5 commas are generic.
  if (rest.find_first_not_of(',') == std::string_view::npos && rest.size() >= 29 && rest.size() <= 33)
    return FirstLine::kFullLayout;
  return FirstLine::kGeneric;
}

// Halves the length until it fits in 16 bits. For 200000 bytes it goes to 100000 and then 50000,
// giving a range of 50000 and a shift of 2. Run shifts the file offset by the same amount, so
// position and range agree.
int ProgressShift(std::uint64_t length, std::uint32_t* range) {
  int shift = 0;
  while (length > 65535) {
    length >>= 1;
    ++shift;
  }
  if (range) *range = static_cast<std::uint32_t>(length);
  return shift;
}

// ---- the readers ----

namespace {

// kDropped skips the line and reading goes on; kStop ends the run, and Stop has by then shown the
// message and closed the book.
enum class Outcome { kHandled, kDropped, kStop };

// Upper limits for the remembered key pairs. Entries beyond them are still stored in the book, but
// later lines cannot refer to them.
constexpr std::size_t kContactPairs = 2000;
constexpr std::size_t kGroupPairs = 200;

// A column of a layout: where its value goes in the record and by which rule.
enum class Rule { kNone, kText, kNotes, kOption, kCompression, kChoice3 };
// `width` is the size of the record's field and `most` the longest text allowed in it; only kText
// uses them.
struct Column {
  Rule rule;
  std::size_t offset = 0, width = 0, most = 0;
};
#define MFP_TEXT(field, most) \
  Column { Rule::kText, offsetof(ContactRecord, field), sizeof(ContactRecord::field), most }
#define MFP_RULE(rule, field) \
  Column { rule, offsetof(ContactRecord, field), sizeof(ContactRecord::field), 0 }

void StoreColumn(const Column& c, std::string_view t, ContactRecord& r, unsigned cp) {
  // Writes straight to the field's offset, so a table entry's rule must match the field's type:
  // one byte for kOption, 32 bits for kCompression and kChoice3.
  auto* at = reinterpret_cast<char*>(&r) + c.offset;
  switch (c.rule) {
    case Rule::kNone: break;
    case Rule::kText: StoreText(t, at, c.width, c.most, cp); break;
    case Rule::kNotes: StoreNotes(t, r, cp); break;
    case Rule::kOption: StoreOption(t, reinterpret_cast<std::uint8_t*>(at)); break;
    case Rule::kCompression: StoreCompression(t, reinterpret_cast<std::int32_t*>(at)); break;
    case Rule::kChoice3: StoreChoice3(t, reinterpret_cast<std::int32_t*>(at)); break;
  }
}
template <std::size_t N>
void StoreColumn(const Column (&table)[N], int index, std::string_view t, ContactRecord& r, unsigned cp) {
  // An index beyond the table is ignored, so surplus columns in a line do no harm.
  if (index >= 0 && static_cast<std::size_t>(index) < N) StoreColumn(table[index], t, r, cp);
}

// Columns 3 to 34 of the viewer layout (1 and 2 are the group name and the file's key).
const Column kViewerColumns[] = {
    {Rule::kNone},
    {Rule::kNone},
    MFP_TEXT(prefix, 5),
    MFP_TEXT(first_name, 32),
    MFP_TEXT(last_name, 32),
    MFP_TEXT(suffix, 5),
    MFP_TEXT(display_name, 79),
    MFP_TEXT(company_name, 64),
    MFP_TEXT(department_name, 64),
    MFP_TEXT(first_fax, 128),
    MFP_TEXT(second_fax, 128),
    MFP_TEXT(email, 192),
    MFP_TEXT(furigana, 64),
    MFP_TEXT(one_touch_id, 5),
    MFP_RULE(Rule::kNotes, notes),
    MFP_RULE(Rule::kOption, attenuation),
    MFP_RULE(Rule::kOption, error_correction_mode),
    MFP_RULE(Rule::kOption, fax_mode),
    MFP_RULE(Rule::kOption, line_monitor),
    MFP_RULE(Rule::kOption, line_selection),
    MFP_RULE(Rule::kOption, option_type),
    MFP_RULE(Rule::kOption, oversea_calls),
    MFP_RULE(Rule::kOption, print_transmission_report),
    MFP_RULE(Rule::kOption, short_protocol),
    MFP_RULE(Rule::kOption, transmission_type),
    MFP_RULE(Rule::kOption, use_device_settings),
    MFP_RULE(Rule::kOption, use_sub_add_sid),
    MFP_RULE(Rule::kCompression, compression),
    MFP_RULE(Rule::kChoice3, page_width),
    MFP_RULE(Rule::kChoice3, resolution),
    MFP_TEXT(password, 20),
    MFP_TEXT(sender_id, 20),
    MFP_TEXT(sep, 20),
    MFP_TEXT(sub_address, 20),
};
const Column kSixColumns[] = {MFP_TEXT(first_name, 32), MFP_TEXT(last_name, 32),    MFP_TEXT(email, 192),
                              MFP_TEXT(first_fax, 128), MFP_TEXT(company_name, 64), MFP_TEXT(department_name, 64),
                              MFP_TEXT(furigana, 64)};
// Only three columns are kept; the generic reader lets a line have up to five.
const Column kGenericColumns[] = {MFP_TEXT(first_name, 32), MFP_TEXT(last_name, 32), MFP_TEXT(email, 192)};
// Column 14, the group name, is the reader's own.
const Column kFaxListColumns[] = {MFP_TEXT(prefix, 5),          MFP_TEXT(first_name, 32),
                                  MFP_TEXT(last_name, 32),      MFP_TEXT(suffix, 5),
                                  MFP_TEXT(display_name, 79),   MFP_TEXT(sub_address, 20),
                                  MFP_TEXT(sender_id, 20),      MFP_RULE(Rule::kOption, use_sub_add_sid),
                                  MFP_TEXT(company_name, 64),   MFP_TEXT(department_name, 64),
                                  MFP_TEXT(first_fax, 128),     MFP_TEXT(email, 192),
                                  MFP_RULE(Rule::kNotes, notes)};
#undef MFP_TEXT
#undef MFP_RULE

// One run of a reader: the file, the books, the record and the reader state.
class Reader : public FieldHandler {
 public:
  // The file, books, host and names are held by reference and must outlive the reader. The record
  // is cleared after each line and used again.
  Reader(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift, unsigned cp)
      : file_(file),
        books_(books),
        host_(host),
        names_(names),
        shift_(shift),
        cp_(cp),
        record_(std::make_unique<ContactRecord>()) {}

  // Reads every piece; `eof_rule`: a last piece that ended no record makes the file invalid;
  // `cancel_each_piece`: the cancel flag is read after every piece (else only after one that
  // ended a record).
  void Run(bool eof_rule, bool cancel_each_piece);

 protected:
  // Called once for each completed line. Run clears the record and calls ClearLine afterwards,
  // whatever the outcome.
  virtual Outcome Handle() = 0;
  virtual void ClearLine() {}
  virtual void AtEnd() {}
  // The stop: the progress window ended, the message shown, the book closed.
  Outcome Stop(int text, bool warning) {
    host_.EndProgress();
    // Lets a reader show a message it has been holding back before the one that explains the stop.
    BeforeStopMessage();
    host_.Message(text, warning);
    books_.Close();
    return Outcome::kStop;
  }
  virtual void BeforeStopMessage() {}
  bool OpenBook(const std::string& name) {
    // If the first open fails, the book is closed and opened once more; a second failure goes to
    // the caller.
    if (books_.Open(name.c_str(), 'w') == contactdb::kOk) return true;
    books_.Close();
    return books_.Open(name.c_str(), 'w') == contactdb::kOk;
  }
  void Text(std::string_view t, char* field, std::size_t width, std::size_t most) {
    StoreText(t, field, width, most, cp_);
  }
  // Name, blank and fax-or-mail checks shared by the contact layouts; false drops the record.
  bool ContactChecks(bool second_fax_and_sub) {
    ContactRecord& r = *record_;
    const auto first = FieldText(r.first_name), last = FieldText(r.last_name);
    // One name may be missing, but not both, and neither may consist of spaces alone.
    if ((first.empty() && last.empty()) || IsBlankText(first, cp_) || IsBlankText(last, cp_)) return false;
    ClearUnlessAllIn(r.first_fax, sizeof r.first_fax, kFaxSet, cp_);
    if (second_fax_and_sub) {
      ClearUnlessAllIn(r.second_fax, sizeof r.second_fax, kFaxSet, cp_);
      ClearUnlessAllIn(r.sub_address, sizeof r.sub_address, kSubAddressSet, cp_);
      ClearUnlessAllIn(r.sender_id, sizeof r.sender_id, kSubAddressSet, cp_);
    }
    // Judged after the cleaning above: a contact whose fax number was emptied for a wrong
    // character is kept only if it has a mail address.
    return r.first_fax[0] != 0 || r.email[0] != 0;
  }
  // A new contact stored as the contact-list and mail-list layouts store it.
  Outcome AddPlainContact() {
    // The checks come first, so a dropped line does not open the book. Each stored contact has its
    // own open and close.
    if (!ContactChecks(false)) return Outcome::kDropped;
    if (!OpenBook(names_.contacts)) return Stop(344, false);
    record_->contact_key = 0;
    std::int32_t r = books_.AddNewContact(record_.get(), 0, 2, names_.contacts.c_str());
    // With no slot left the whole import stops with a warning; contacts stored so far stay.
    if (r == contactdb::kNoContactSlot) return Stop(209, true);
    if (r < 0) return Stop(345, false);
    books_.Close();
    return Outcome::kHandled;
  }

  TextReader& file_;
  CsvBooks& books_;
  ImportHost& host_;
  const ImportBooks& names_;
  int shift_;
  unsigned cp_;
  std::unique_ptr<ContactRecord> record_;
  FieldReader reader_;
};

void Reader::Run(bool eof_rule, bool cancel_each_piece) {
  char piece[kPieceSize];
  // Starts true, so under eof_rule a file with nothing after its header counts as invalid.
  bool eof_flag = true;
  for (;;) {
    std::memset(piece, 0, sizeof piece);
    const std::size_t n = file_.Gets(piece, kPieceSize - 1);
    if (n == 0) break;
    // Set for every piece and cleared when a record ends in it, so after the loop it tells whether
    // the last piece completed a record.
    eof_flag = true;
    bool ended = false, handled = false;
    // A record is handled as soon as its line break is read, so several records in one piece
    // (lines ended by a lone CR) each arrive whole.
    for (std::size_t at = 0; at < n;) {
      const std::ptrdiff_t next = reader_.Feed(piece, n, at, *this);
      if (next < 0) {
        // Invalid input undoes the import: the book is closed first, then the import tree and
        // books are removed, including what earlier lines had stored.
        host_.EndProgress();
        host_.Message(235, false);
        books_.Close();
        host_.ClearImportTree();
        host_.DeleteImportBooks();
        return;
      }
      at = static_cast<std::size_t>(next);
      if (!reader_.RecordComplete()) continue;
      // Must be cleared before the next Feed, or the following piece would look like a finished
      // record.
      reader_.ClearRecordComplete();
      eof_flag = false;
      ended = true;
      host_.SetPosition(static_cast<std::uint32_t>(file_.Offset() >> shift_));
      const Outcome o = Handle();
      *record_ = ContactRecord{};
      ClearLine();
      if (o == Outcome::kStop) return;
      handled = handled || o == Outcome::kHandled;
    }
    // With cancel_each_piece, the flag is read after a piece that ended no record or stored at
    // least one; a piece whose records were all dropped does not read it. Without it, any piece
    // that ended a record does.
    const bool check = cancel_each_piece ? (!ended || handled) : ended;
    if (check && host_.Cancelled()) {
      // Cancelling keeps what has been stored, unlike invalid input.
      host_.EndProgress();
      books_.Close();
      return;
    }
  }
  if (eof_rule && eof_flag) {
    host_.EndProgress();
    host_.Message(235, false);
    books_.Close();
    host_.ClearImportTree();
    host_.DeleteImportBooks();
    return;
  }
  // Reached only when the file was read to its end, not after a stop, a cancel or invalid input.
  AtEnd();
}

// The viewer layout and the numbered layout: contact lines and group lines with keys.
class KeyedReader : public Reader {
 public:
  KeyedReader(bool numbered, TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
              unsigned cp)
      : Reader(file, books, host, names, shift, cp), numbered_(numbered) {}

  Answer Field(int index, std::string_view text) override {
    // The first column decides the kind of line: a group name makes it a group line, an empty one
    // a contact line. It is set before Store runs, which depends on it.
    if (index == 0) group_line_ = !text.empty();
    // The viewer layout takes SubAddress only when it ends its line.
    if (numbered_ || group_line_ || index != 33) Store(index, text);
    return Answer::kGoOn;
  }
  Answer Break(int index, std::string_view text) override {
    if (index == 0) return Answer::kIgnore;
    if (numbered_) {
      // The numbered layout is strict: five columns for a group line and 35 for a contact line, or
      // the file is invalid. The last column is not stored.
      if (index != (group_line_ ? 4 : 34)) return Answer::kInvalid;
      return Answer::kEndRecord;
    }
    // The viewer layout accepts lines of any length above one column; the last value arrives here
    // and not in Field.
    Store(index, text);
    return Answer::kEndRecord;
  }

 protected:
  void Store(int index, std::string_view t) {
    ContactRecord& r = *record_;
    if (group_line_) {
      switch (index) {
        case 0: Text(t, group_name_, sizeof group_name_, 19); break;
        case 1: ScanInteger(t, &group_key_); break;
        case 2: ScanInteger(t, &member_key_); break;
        case 3: Text(t, group_furigana_, sizeof group_furigana_, 19); break;
        default: break;
      }
      return;
    }
    // The file's own key is kept apart from the record, whose table rule for this column is kNone.
    if (index == 1) ScanInteger(t, &file_key_);
    StoreColumn(kViewerColumns, index, t, r, cp_);
  }

  Outcome Handle() override { return group_line_ ? HandleGroup() : HandleContact(); }

  Outcome HandleContact() {
    // Once the book is full, further contact lines are dropped, but group lines are still worked
    // through for the contacts already stored.
    if (contacts_full_) return Outcome::kDropped;
    if (!ContactChecks(true)) return Outcome::kDropped;
    if (!OpenBook(names_.contacts)) return Stop(344, false);
    record_->contact_key = 0;
    std::int32_t r = books_.AddNewContact(record_.get(), 0, 2, names_.contacts.c_str());
    // A full book does not stop the run here. The warning waits for AtEnd or, if something else
    // stops the import, for BeforeStopMessage.
    if (r == contactdb::kNoContactSlot) {
      books_.Close();
      contacts_full_ = true;
      return Outcome::kHandled;
    }
    if (r < 0) return Stop(345, false);
    // Maps the file's key to the one the book gave. If key 17 was stored as 3, a member line
    // naming 17 finds contact 3. With a repeated file key the first contact stays.
    if (contact_keys_.size() < kContactPairs) contact_keys_.emplace(file_key_, record_->contact_key);
    books_.Close();
    return Outcome::kHandled;
  }

  Outcome HandleGroup() {
    std::int32_t key;
    // The first line with a given key creates the group; later lines with that key only add
    // members, and their name is not used.
    if (auto found = group_keys_.find(group_key_); found != group_keys_.end()) {
      key = found->second;
    } else {
      if (!OpenBook(names_.groups)) return Stop(344, false);
      key = books_.RetriveNewGroupKey();
      if (key < 0) return Stop(210, true);
      const char extra[8] = {};
      if (books_.AddNewGroup(group_name_, key, names_.groups.c_str(), 5, group_furigana_, extra) < 0)
        return Stop(346, false);
      books_.Close();
      host_.AddGroupNode(group_name_, key);
      if (group_keys_.size() < kGroupPairs) group_keys_.emplace(group_key_, key);
    }
    // Member 0 marks a line that only defines its group, as GroupLine writes it. The group above
    // has been created even though the outcome is kDropped.
    if (member_key_ == 0) return Outcome::kDropped;
    auto member = contact_keys_.find(member_key_);
    // Members are found only if their contact line came earlier and was stored, so contacts have
    // to precede the groups in the file.
    if (member == contact_keys_.end()) return Outcome::kDropped;
    if (!OpenBook(names_.contacts)) return Stop(344, false);
    *record_ = ContactRecord{};
    record_->contact_key = member->second;
    // Loads the stored contact by its key, so the call below passes the full record together with
    // the group's key. The third argument is 4 here and 2 for a new contact.
    books_.GetContact(record_.get());
    std::int32_t r = books_.AddNewContact(record_.get(), key, 4, names_.contacts.c_str());
    if (r == contactdb::kNoContactSlot || r == contactdb::kGroupFull) return Stop(209, true);
    if (r < 0) return Stop(345, false);
    books_.Close();
    return Outcome::kHandled;
  }

  void ClearLine() override {
    group_line_ = false;
    std::memset(group_name_, 0, sizeof group_name_);
    std::memset(group_furigana_, 0, sizeof group_furigana_);
    // ScanInteger leaves its target alone when a column is empty, so without this a line would
    // inherit the keys of the one before.
    group_key_ = member_key_ = file_key_ = 0;
  }
  void BeforeStopMessage() override {
    if (contacts_full_) host_.Message(209, true);
  }
  void AtEnd() override {
    if (contacts_full_) {
      host_.EndProgress();
      host_.Message(209, true);
    }
  }

  bool numbered_;
  bool group_line_ = false;
  bool contacts_full_ = false;
  char group_name_[65] = {};
  char group_furigana_[65] = {};
  std::int32_t group_key_ = 0, member_key_ = 0, file_key_ = 0;
  std::unordered_map<std::int32_t, std::int32_t> contact_keys_, group_keys_;
};

class SixColumnsReader : public Reader {
 public:
  SixColumnsReader(bool furigana, TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names,
                   int shift, unsigned cp)
      : Reader(file, books, host, names, shift, cp), furigana_(furigana) {}
  Answer Field(int index, std::string_view text) override {
    // Allows seven columns at most, because only a column followed by a comma arrives here. The
    // seventh comes through Break and is stored only in the layout with the reading.
    if (index >= 6) return Answer::kInvalid;
    if (index < 5 || furigana_) Store(index, text);
    return Answer::kGoOn;
  }
  Answer Break(int index, std::string_view text) override {
    Store(index, text);
    return Answer::kEndRecord;
  }

 private:
  void Store(int index, std::string_view t) {
    if (index < 6 || furigana_) StoreColumn(kSixColumns, index, t, *record_, cp_);
  }
  Outcome Handle() override { return AddPlainContact(); }
  bool furigana_;
};

class GenericReader : public Reader {
 public:
  using Reader::Reader;
  Answer Field(int index, std::string_view text) override {
    if (index >= 4) return Answer::kInvalid;
    Store(index, text);
    return Answer::kGoOn;
  }
  Answer Break(int index, std::string_view text) override {
    // A line must have three to five columns. Of these only the first three have a place in the
    // table.
    if (index < 2 || index > 4) return Answer::kInvalid;
    Store(index, text);
    return Answer::kEndRecord;
  }

 private:
  void Store(int index, std::string_view t) { StoreColumn(kGenericColumns, index, t, *record_, cp_); }
  Outcome Handle() override { return AddPlainContact(); }
};

// Reads group definitions and contacts from the same layout. A contact names its group by text, so
// the group's line must come before it for the two to be joined.
class FaxListReader : public Reader {
 public:
  using Reader::Reader;
  Answer Field(int index, std::string_view text) override {
    if (index != 13) Store(index, text);
    return Answer::kGoOn;
  }
  Answer Break(int index, std::string_view text) override {
    Store(index, text);
    return Answer::kEndRecord;
  }

 private:
  void Store(int index, std::string_view t) {
    // The group name as it stands, line feeds kept; taken only as the last field of its line.
    if (index == 13) StoreText(t, group_, sizeof group_, 64, cp_, true);
    else StoreColumn(kFaxListColumns, index, t, *record_, cp_);
  }
  Outcome Handle() override {
    ContactRecord& r = *record_;
    ClearUnlessAllIn(r.first_fax, sizeof r.first_fax, kFaxSet, cp_);
    ClearUnlessAllIn(r.sub_address, sizeof r.sub_address, kSubAddressSet, cp_);
    ClearUnlessAllIn(r.sender_id, sizeof r.sender_id, kSubAddressSet, cp_);
    const std::string group = group_;
    // A line with a group name but neither display name nor usable fax number defines a group. The
    // fax test comes after the cleaning above.
    if (r.display_name[0] == 0 && r.first_fax[0] == 0 && !group.empty()) {
      if (!OpenBook(names_.groups)) return Stop(344, false);
      std::int32_t key = books_.RetriveNewGroupKey();
      // Without a free group key only this line is dropped and the import goes on, whereas
      // KeyedReader stops.
      if (key < 0) {
        books_.Close();
        return Outcome::kDropped;
      }
      const char extra[8] = {};
      if (books_.AddNewGroup(group.c_str(), key, names_.groups.c_str(), 5, "", extra) < 0) return Stop(346, false);
      books_.Close();
      names_table_.emplace(group, key);
      host_.AddGroupNode(group, key);
      return Outcome::kHandled;
    }
    // 0 stores the contact without a group; that also happens when the named group has not been
    // defined earlier.
    std::int32_t key = 0;
    if (!group.empty())
      if (auto found = names_table_.find(group); found != names_table_.end()) key = found->second;
    if (!OpenBook(names_.contacts)) return Stop(344, false);
    record_->contact_key = 0;
    std::int32_t result = books_.AddNewContact(record_.get(), key, 2, names_.contacts.c_str());
    if (result == contactdb::kNoContactSlot) return Stop(209, true);
    // A full group keeps the contact stored without it; reading goes on.
    if (result < 0 && result != contactdb::kGroupFull) return Stop(group.empty() ? 345 : 346, false);
    books_.Close();
    return Outcome::kHandled;
  }
  void ClearLine() override { std::memset(group_, 0, sizeof group_); }

  char group_[65] = {};
  std::unordered_map<std::string, std::int32_t> names_table_;
};

}  // namespace

void ReadCsvFullLayout(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                       unsigned cp) {
  KeyedReader(false, file, books, host, names, shift, cp).Run(true, true);
}

void ReadCsvDigitsFirst(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                        unsigned cp) {
  KeyedReader(true, file, books, host, names, shift, cp).Run(true, true);
}

void ReadCsvSixColumns(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                       bool furigana, unsigned cp) {
  SixColumnsReader(furigana, file, books, host, names, shift, cp).Run(true, true);
}

void ReadCsvFaxList(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                    unsigned cp) {
  // Neither rule is on: a file that ends after its header is accepted, and the cancel flag is read
  // only after a piece that ended a record.
  FaxListReader(file, books, host, names, shift, cp).Run(false, false);
}

void ReadCsvGeneric(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                    unsigned cp) {
  // The first line was used up to recognise the layout, but here it is already data, so reading
  // starts again from the beginning.
  if (!file.Rewind()) {
    host.EndProgress();
    host.Message(344, false);
    return;
  }
  GenericReader(file, books, host, names, shift, cp).Run(true, true);
}

// The file must stand at its start. An empty file touches neither the books nor the window; a bad
// header shows the message and removes the import books.
FirstLine ImportCsvFile(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                        unsigned cp) {
  char line[kFirstLineBuffer] = {};
  const std::size_t n = file.Gets(line, sizeof line);
  const FirstLine kind = RecogniseFirstLine({line, n});
  switch (kind) {
    case FirstLine::kEmpty: break;
    case FirstLine::kHeaderError:
      host.Message(235, false);
      host.EndProgress();
      host.ClearImportTree();
      host.DeleteImportBooks();
      break;
    case FirstLine::kFullLayout: ReadCsvFullLayout(file, books, host, names, shift, cp); break;
    case FirstLine::kDigitsFirst: ReadCsvDigitsFirst(file, books, host, names, shift, cp); break;
    case FirstLine::kSixColumns: ReadCsvSixColumns(file, books, host, names, shift, false, cp); break;
    case FirstLine::kSixColumnsFurigana: ReadCsvSixColumns(file, books, host, names, shift, true, cp); break;
    case FirstLine::kFaxList: ReadCsvFaxList(file, books, host, names, shift, cp); break;
    case FirstLine::kGeneric: ReadCsvGeneric(file, books, host, names, shift, cp); break;
  }
  return kind;
}

// ---- export lines ----

std::string QuoteValue(std::string_view value) {
  // Quotes inside the value are doubled, and the whole is quoted only if it holds a quote, a comma
  // or a line break: a"b,c becomes "a""b,c". FieldReader reverses exactly this.
  std::string out;
  bool quote = false;
  for (char c : value) {
    if (c == '"') {
      out += '"';
      quote = true;
    }
    if (c == ',' || c == '\r' || c == '\n') quote = true;
    out += c;
  }
  return quote ? "\"" + out + "\"" : out;
}

std::string ContactLine(const ContactRecord& r, int kind) {
  // The empty first column makes KeyedReader take this as a contact line. The 34 columns must keep
  // the order of kFullHeader and kViewerColumns.
  std::string line = ",";
  line += std::to_string(r.contact_key);
  auto text = [&](std::string_view v) {
    line += ',';
    line += QuoteValue(v);
  };
  auto number = [&](long long v) {
    line += ',';
    line += std::to_string(v);
  };
  text(FieldText(r.prefix));
  text(FieldText(r.first_name));
  text(FieldText(r.last_name));
  text(FieldText(r.suffix));
  text(FieldText(r.display_name));
  text(FieldText(r.company_name));
  text(FieldText(r.department_name));
  text(FieldText(r.first_fax));
  text(FieldText(r.second_fax));
  text(FieldText(r.email));
  text(FieldText(r.furigana));
  text(FieldText(r.one_touch_id));
  // Notes always quoted, each CR LF as one line feed (the file's text mode writes CR LF).
  std::string notes;
  const std::string_view raw = FieldText(r.notes);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A CR is dropped only before a line feed; a lone CR stays. On import StoreNotes turns the
    // line feed back into CR LF.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (raw[i] == '"') notes += '"';
    notes += raw[i];
  }
  line += ",\"" + notes + "\"";
  for (std::uint8_t v :
       {r.attenuation, r.error_correction_mode, r.fax_mode, r.line_monitor, r.line_selection, r.option_type,
        r.oversea_calls, r.print_transmission_report, r.short_protocol, r.transmission_type})
    number(v);
  number(0);  // UseDeviceSettings
  number(kind == kMapiBook || kind == kOutlookBook || kind == kResultsBook ? 0 : r.use_sub_add_sid);
  number(r.compression);
  number(r.page_width);
  number(r.resolution);
  text(FieldText(r.password));
  text(FieldText(r.sender_id));
  text(FieldText(r.sep));
  text(FieldText(r.sub_address));
  return line + "\n";
}

std::string GroupLine(std::string_view name, std::int32_t key, std::string_view furigana) {
  // Member 0 tells the reader to create the group and add nobody. Four columns and 30 commas fill
  // the line to the 34 columns of the header.
  return QuoteValue(name) + "," + std::to_string(key) + ",0," + QuoteValue(furigana) + std::string(30, ',') + "\n";
}

std::string MemberLine(std::string_view name, std::int32_t key, std::int32_t member, std::string_view furigana) {
  // Four columns without padding are enough, since the viewer layout's reader takes the last value
  // from wherever the line breaks.
  return QuoteValue(name) + "," + std::to_string(key) + "," + std::to_string(member) + "," + QuoteValue(furigana) +
         "\n";
}

}  // namespace abviewer::csv
