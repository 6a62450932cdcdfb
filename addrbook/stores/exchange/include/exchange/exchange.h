// The exchange files that carry a device's address book to the private database: a contact
// file with one contact a line and a group file with one membership a line. Text is ANSI,
// numbers decimal; every field, the last included, is followed by "/*/", and a line ends with
// a single line feed. Writers create the file anew; readers read it after the writer ended.
// The files are opened through the platform's file calls: a writer shares nothing while it
// writes, a reader shares reading only, so neither sees the other's half-done file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// File names, directly in the user's profile folder.
inline constexpr const char* kSnmpContactFile = "fax_SnmpAbv_Contact.dat";
inline constexpr const char* kSnmpGroupFile = "fax_groupSnmpAbv_Group.dat";
inline constexpr const char* kFtpContactFile = "FTPABV.dat";
inline constexpr const char* kFtpGroupFile = "FTPGRPABV.dat";
inline constexpr std::string_view kSeparator = "/*/";

// Line limits: a writer forms a line in 1,020 bytes (line feed included); a reader takes
// lines of up to 1,047 bytes.
inline constexpr std::size_t kWriterLineBytes = 1020;
inline constexpr std::size_t kReaderLineBytes = 1047;

// The 35 fields of a contact line, in line order (field numbers in the comments).
struct ContactExchangeRecord {
  std::string furigana;                        // 1, 64
  std::string first_name;                      // 2, 32
  std::string last_name;                       // 3, 32
  std::string company_name;                    // 4, 64
  std::string department_name;                 // 5, 64
  std::string first_fax;                       // 6, 128
  std::string second_fax;                      // 7, 128
  std::string email;                           // 8, 192
  std::string notes;                           // 9, 256
  std::string prefix;                          // 10, 5
  std::string suffix;                          // 11, 5
  std::string display_name;                    // 12, 70
  std::string one_touch_id;                    // 13, 5 (decimal text)
  std::string sub_address;                     // 14, 20
  std::string sender_id;                       // 15, 20
  std::string sep;                             // 16, 20
  std::string password;                        // 17, 20
  std::int32_t oversea_calls = 0;              // 18
  std::int32_t error_correction_mode = 0;      // 19
  std::int32_t print_transmission_report = 0;  // 20
  std::int32_t attenuation = 0;                // 21
  std::int32_t short_protocol = 0;             // 22
  std::int32_t line_monitor = 0;               // 23
  std::int32_t transmission_type = 0;          // 24
  std::int32_t line_selection = 0;             // 25
  std::int32_t fax_mode = 0;                   // 26
  std::int32_t option_type = 0;                // 27
  std::int32_t resolution = 0;                 // 28 (the device counts from 1)
  std::int32_t compression = 0;                // 29
  std::int32_t page_width = 0;                 // 30 (the device's code)
  std::string device_text1;                    // 31, 30
  std::string device_text2;                    // 32, 30
  std::string device_text3;                    // 33, 14
  std::int32_t member_number = 0;              // 34: matches field 6 of group lines
  std::int32_t use_device_settings = 0;        // 35
  bool operator==(const ContactExchangeRecord&) const = default;
};

// The 9 fields of a group line: one membership of one group.
struct GroupExchangeRecord {
  std::int32_t field1 = 0;         // 1
  std::string name;                // 2, 20
  std::int32_t field3 = 0;         // 3
  std::string text4;               // 4, 192
  std::string text5;               // 5, 128
  std::int32_t member_number = 0;  // 6
  std::int32_t member_kind = 0;    // 7
  std::int32_t group_number = 0;   // 8: identifies the group
  std::string furigana;            // 9, 20
  bool operator==(const GroupExchangeRecord&) const = default;
};

// The text widths of a group line: the SNMP engine's, or the backup conversion's, whose group
// names and readings are up to 64 bytes.
struct GroupTextWidths {
  std::size_t name = 20, text4 = 192, text5 = 128, furigana = 20;
};
inline constexpr GroupTextWidths kBackupGroupWidths{64, 192, 128, 64};

// One line, line feed included. Texts are cut to their widths on character boundaries of
// `code_page`; line breaks and the other control characters in a value become blanks, and a
// "/*/" inside a value is broken up as "/ */", so that a value can neither end the line nor
// shift the fields behind it. A line that would pass kWriterLineBytes has its longest free
// texts cut (Notes first) until it fits; *cut (when given) tells whether that happened.
std::string FormatContactLine(const ContactExchangeRecord& r, unsigned code_page, bool* cut = nullptr);
std::string FormatGroupLine(const GroupExchangeRecord& r, unsigned code_page, const GroupTextWidths& widths = {});

enum class LineStatus { kOk, kTooLong, kFieldCount, kBadNumber };

// A line without its line feed split at each "/*/" in turn; the text after the last one is
// returned as the last element (empty in a well-formed line).
std::vector<std::string_view> SplitFields(std::string_view line);
LineStatus ParseContactLine(std::string_view line, ContactExchangeRecord* out);
LineStatus ParseGroupLine(std::string_view line, GroupExchangeRecord* out);

struct LineError {
  std::size_t line_number;  // from 1
  LineStatus status;
};

template <typename Record>
struct ReadResult {
  std::vector<Record> records;    // the lines that parsed, in file order
  std::vector<LineError> errors;  // the lines that did not
};

// Parses a whole file's bytes; a line longer than kReaderLineBytes is an error of its own
// and never splits into two records. A last line without its line feed is still read.
ReadResult<ContactExchangeRecord> ParseContactFile(std::string_view bytes);
ReadResult<GroupExchangeRecord> ParseGroupFile(std::string_view bytes);

// Windows path of an exchange file in the current user's profile folder.
std::u16string ExchangeFilePath(std::string_view file_name);

// Writes every record as a line into a file created anew; false (with the platform's last
// error) when it cannot be written. Paths are Windows paths.
bool WriteContactFile(std::u16string_view path, const std::vector<ContactExchangeRecord>& records, unsigned code_page);
bool WriteGroupFile(std::u16string_view path, const std::vector<GroupExchangeRecord>& records, unsigned code_page,
                    const GroupTextWidths& widths = {});
// nullopt (with the platform's last error) when the file cannot be opened or read.
std::optional<ReadResult<ContactExchangeRecord>> ReadContactFile(std::u16string_view path);
std::optional<ReadResult<GroupExchangeRecord>> ReadGroupFile(std::u16string_view path);

}  // namespace exchange
