// The viewer's CSV files: a text-mode line reader, the field reader and its field rules, the
// recognition of the first line, the five import layouts over an interface to the books, and
// the lines the export writes. Nothing here touches a window: the import worker gives the
// layouts a host that reaches the progress window, the tree and the message boxes.
//
// Texts are bytes in the ANSI code page `cp`; double-byte characters are never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contactdb/records.h"
#include "plat/filestream.h"

namespace abviewer::csv {

// ---- files read and written in the C run time's text mode ----

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes; 0 at the end (or on a read error).
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Back to the first byte.
  virtual bool Rewind() = 0;
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  bool Rewind() override {
    pos_ = 0;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(plat::FileStream file) : file_(std::move(file)) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  bool Rewind() override { return file_.Seek(0); }

 private:
  plat::FileStream file_;
};

// Reads as the run time's text mode does: CR LF arrives as LF (a lone CR stays), 0x1A ends the
// file. `Offset` is the byte offset in the file of what was taken.
class TextReader {
 public:
  explicit TextReader(ByteSource* source) : source_(source) {}
  // As fgets: at most size - 1 bytes, up to and including a line feed, then a zero; the count
  // of bytes stored (0 at the end of the file).
  std::size_t Gets(char* buffer, std::size_t size);
  std::uint64_t Offset() const { return offset_; }
  bool Rewind();

 private:
  int Peek(std::size_t ahead);
  ByteSource* source_;
  char buffer_[4096];
  std::size_t begin_ = 0, end_ = 0;
  std::uint64_t offset_ = 0;
  bool ended_ = false;
};

// Every line feed of `text` as CR LF, as a text-mode write.
std::string ToCrLf(std::string_view text);

// ---- the field reader ----

enum class Answer { kEndRecord, kIgnore, kInvalid, kGoOn };

class FieldHandler {
 public:
  virtual ~FieldHandler() = default;
  // An unquoted comma ended field `index`; kInvalid or kGoOn.
  virtual Answer Field(int index, std::string_view text) = 0;
  // An unquoted CR or LF at field `index` with the field in progress.
  virtual Answer Break(int index, std::string_view text) = 0;
};

inline constexpr std::size_t kPieceSize = 4096;  // a piece is at most 4,094 bytes
inline constexpr std::size_t kFieldGuard = 514;  // a field may hold at most 513 bytes

class FieldReader {
 public:
  void Reset();
  // Reads `piece[from..size)` until a record ends or the piece does; the index after the byte
  // that ended the record (`RecordComplete` then true), else `size`. -1: the file is invalid.
  std::ptrdiff_t Feed(const char* piece, std::size_t size, std::size_t from, FieldHandler& layout);
  bool RecordComplete() const { return complete_; }
  void ClearRecordComplete() { complete_ = false; }

 private:
  char field_[1024] = {};
  std::size_t length_ = 0;
  int index_ = 0;
  bool in_quotes_ = false;
  bool pending_quote_ = false;
  bool complete_ = false;
};

// ---- field rules ----

// Line feeds as blanks, at most `most` bytes, cut before a lead byte that would come last; the
// rest of the `width`-byte field zero-filled.
void StoreText(std::string_view text, char* field, std::size_t width, std::size_t most, unsigned cp,
               bool keep_line_feeds = false);
template <std::size_t N>
void StoreText(std::string_view text, char (&field)[N], std::size_t most, unsigned cp) {
  StoreText(text, field, N, most, cp);
}
// Line feeds as CR LF, then as a text column into Notes (256 bytes).
void StoreNotes(std::string_view text, contactdb::ContactRecord& record, unsigned cp);
void StoreOption(std::string_view text, std::uint8_t* field);
void StoreCompression(std::string_view text, std::int32_t* field);
void StoreChoice3(std::string_view text, std::int32_t* field);
// Decimal after blanks and a sign, saturating at 32 bits; no digits leaves `*target` alone.
void ScanInteger(std::string_view text, std::int32_t* target);
inline constexpr const char* kFaxSet = "0123456789+-*#,";
inline constexpr const char* kSubAddressSet = "0123456789*#,";
void ClearUnlessAllIn(char* field, std::size_t width, const char* set, unsigned cp);
bool IsBlankText(std::string_view text, unsigned cp);

// ---- the books and the viewer, as the layouts see them ----

// The private database's calls the readers make (contactdb's exports of the same names).
class CsvBooks {
 public:
  virtual ~CsvBooks() = default;
  virtual std::int32_t Open(const char* name, char mode) = 0;
  virtual void Close() = 0;
  virtual std::int32_t AddNewContact(contactdb::ContactRecord* record, std::int32_t group_key, std::int32_t mode,
                                     const char* contact_book) = 0;
  virtual std::int32_t RetriveNewGroupKey() = 0;
  virtual std::int32_t AddNewGroup(const char* name, std::int32_t group_key, const char* group_book, std::int32_t mode,
                                   const char* furigana, const void* extra) = 0;
  virtual std::int32_t GetContact(contactdb::ContactRecord* record) = 0;
  // Export side.
  virtual std::int32_t PopulateContact(contactdb::ContactRecord* record) = 0;
  virtual std::int32_t GetFirstContact(std::int32_t group_key) = 0;
  virtual std::int32_t GetNextContact(std::int32_t group_key, std::int32_t* members, char* furigana, char* extra) = 0;
};

// What the readers ask of the import worker and the viewer.
class ImportHost {
 public:
  virtual ~ImportHost() = default;
  virtual void SetPosition(std::uint32_t position) = 0;
  virtual bool Cancelled() = 0;
  // Ends the progress window (result 0).
  virtual void EndProgress() = 0;
  // Language text `text` in a box, captioned by text 58, warning or error icon.
  virtual void Message(int text, bool warning) = 0;
  // A group node under the Import book's groups folder.
  virtual void AddGroupNode(const std::string& name, std::int32_t key) = 0;
  // Selects the root node and removes every node under the Import book's groups folder.
  virtual void ClearImportTree() = 0;
  // Deletes both Import book files (a file that cannot be deleted stays).
  virtual void DeleteImportBooks() = 0;
};

struct ImportBooks {
  std::string contacts;  // text 157
  std::string groups;    // text 158
};

// ---- the first line and the layouts ----

enum class FirstLine {
  kEmpty,
  kHeaderError,
  kFullLayout,
  kSixColumns,
  kSixColumnsFurigana,
  kFaxList,
  kDigitsFirst,
  kGeneric
};
inline constexpr std::size_t kFirstLineBuffer = 2200;
FirstLine RecogniseFirstLine(std::string_view line);

extern const char kFullHeader[];

// The readers, each given the file positioned after the first line.
void ReadCsvFullLayout(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                       unsigned cp);
void ReadCsvDigitsFirst(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                        unsigned cp);
void ReadCsvSixColumns(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                       bool furigana, unsigned cp);
void ReadCsvFaxList(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                    unsigned cp);
// Reads the file again from its start (the first line is a record).
void ReadCsvGeneric(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                    unsigned cp);

// The worker's part after the file is open: the first line read, recognised and its reader
// run; the header error and the empty file handled. The first line as recognised.
FirstLine ImportCsvFile(TextReader& file, CsvBooks& books, ImportHost& host, const ImportBooks& names, int shift,
                        unsigned cp);

// The progress shift: halvings of `length` until it is at most 65,535; `*range` the result.
int ProgressShift(std::uint64_t length, std::uint32_t* range);

// ---- export lines (line feeds only; the file's text mode writes CR LF) ----

enum ExportBookKind {
  kPrivateBook = 0,
  kDeviceBook = 1,
  kMapiBook = 2,
  kOutlookBook = 3,
  kResultsBook = 4,
  kImportBook = 5
};
// The quoting rule: quotes doubled; quoted when a quote was doubled or the value holds a
// comma, a carriage return or a line feed.
std::string QuoteValue(std::string_view value);
std::string ContactLine(const contactdb::ContactRecord& record, int kind);
std::string GroupLine(std::string_view name, std::int32_t key, std::string_view furigana);
std::string MemberLine(std::string_view name, std::int32_t key, std::int32_t member, std::string_view furigana);

}  // namespace abviewer::csv
