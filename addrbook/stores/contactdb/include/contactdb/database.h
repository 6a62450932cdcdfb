// The private address database: every operation over the book files, on one file stream
// that the whole process shares, with the process-wide enumeration cursors. Book files are
// opened through the platform's file calls, so other opens' share modes and the read-only
// attribute hold for them. The exported
// C functions of the contactdb library (contactdb.h) forward to one instance of this class
// that lives as long as the library is loaded; tests make their own instance.
//
// All texts are ANSI, zero-terminated. "The open book" is the file the stream holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "contactdb/records.h"
#include "plat/filestream.h"

namespace contactdb {

// The group-book name of a contact-book name of the five pairs and back; nullopt for any
// other name (exact, case-sensitive comparison).
std::optional<std::string> GroupBookOf(std::string_view contact_book);
std::optional<std::string> ContactBookOf(std::string_view group_book);

// Windows path of book `name` in the address-book data folder ("<profile>\abviewer\<name>").
// nullopt when the name is empty or not a plain file name, or when the path would pass 99
// characters. The database never creates the folder: without it no book opens.
std::optional<std::u16string> BookPath(std::string_view name);

// A book file as the database reads and writes it, with the flags of a standard stream (and
// its names for them): a failed open or seek and a short read set `fail` (a short read also
// `eof`); a failed write or read sets `bad`. They stay set, and every later read and write
// fails, until clear(), open() or close(). Books are opened sharing reading and writing with
// every other open.
class BookStream {
 public:
  // Opens (creating an empty file when none exists) for reading, or reading and writing.
  bool open(const std::u16string& path, bool write);
  bool is_open() const { return file_.IsOpen(); }
  void close();
  bool fail() const { return fail_ || bad_; }
  bool bad() const { return bad_; }
  bool eof() const { return eof_; }
  void clear() { fail_ = bad_ = eof_ = false; }
  void set_fail() { fail_ = true; }
  // Exactly `size` bytes at `offset`; `*got` (when given) the bytes that were read.
  bool ReadAt(std::int64_t offset, void* buffer, std::size_t size, std::size_t* got = nullptr);
  bool WriteAt(std::int64_t offset, const void* data, std::size_t size);
  // -1 when the stream has failed or the size cannot be read.
  std::int64_t Size();

 private:
  plat::FileStream file_;
  bool fail_ = false;
  bool bad_ = false;
  bool eof_ = false;
};

// Loads language text `id` (trailing blanks removed) into `*text`. The library's loader
// reports a text that is missing to the user before it answers kTextMissing.
enum TextLoad { kTextLoaded = 1, kTextMissing = 0, kLanguageMissing = -1 };
using TextLoader = std::function<int(int id, std::string* text)>;

class Database {
 public:
  // `language` reads the language library's texts (the exports load "ablang.dll").
  explicit Database(TextLoader language);

  std::int32_t Open(const char* name, char mode);
  void Close();
  std::int32_t AddNewContact(ContactRecord* record, std::int32_t group_key, std::int32_t mode,
                             const char* contact_book);
  std::int32_t AddNewGroup(const char* name, std::int32_t group_key, const char* group_book, std::int32_t mode,
                           const char* furigana, const void* extra);
  std::int32_t GetContact(ContactRecord* record);
  std::int32_t DeleteContact(std::int32_t group_key, std::int32_t contact_key);
  std::int32_t DeleteGroup(std::int32_t group_key);
  std::int32_t GetGroupCount();
  std::int32_t GetFirstContact(std::int32_t group_key);
  std::int32_t GetNextContact(std::int32_t group_key, std::int32_t* members, char* furigana, char* extra);
  std::int32_t GetContactCount();
  std::int32_t FindByPerson(const char* first_name, const char* fax, const char* email, ContactSearchResult* result,
                            const char* contact_book);
  std::int32_t GetGroupName(char* name, std::int32_t* group_key, char* furigana);
  std::int32_t PopulateContact(ContactRecord* record);
  std::int32_t RetriveNewGroupKey();
  std::int32_t RetriveOneTouchId(ContactRecord* record);
  std::int32_t FindDetailContact(ContactSearchCriterion* criteria, std::int32_t count, ContactSearchResult* result,
                                 const char* contact_book);
  std::int32_t DeleteFromGroup(std::int32_t contact_key);
  std::int32_t GroupPaste(std::int32_t source_group_key, const char* source_group_book,
                          std::int32_t destination_group_key);
  std::int32_t RetrivePublicOneTouchId(ContactRecord* record);

 private:
  enum class HeaderRead { kOk, kEmpty, kFailed };
  HeaderRead ReadContactHeader(ContactBookHeader* header);
  HeaderRead ReadGroupHeader(GroupBookHeader* header);
  bool ReadAt(BookStream& s, std::int64_t offset, void* buffer, std::size_t size);
  bool WriteAt(BookStream& s, std::int64_t offset, const void* buffer, std::size_t size);
  std::int64_t FileSize();
  int LiveContactSlot(std::int32_t key);
  std::int32_t TakeFreeContactSlot(ContactBookHeader* header);
  std::int32_t AddMember(const std::string& group_book, std::int32_t group_key, std::int32_t contact_key);
  void ListGroupsOfHit(const char* contact_book, ContactSearchResult* result);
  void FillResult(const ContactBookRecord& slot, ContactSearchResult* result, bool furigana);
  std::int32_t NextOneTouch(std::int64_t* cursor, bool want_public, ContactRecord* record);
  bool ClearGroupMemberByte(std::int32_t contact_key);

  TextLoader language_;
  BookStream stream_;
  // Enumeration cursors: byte positions in the open book, except populate_key_ (last key).
  std::int64_t search_pos_ = kContactHeaderSize;
  std::int32_t search_kind_ = 0;
  std::int64_t detail_pos_ = kContactHeaderSize;
  std::int64_t group_names_pos_ = kGroupHeaderSize;
  std::int64_t no_group_pos_ = kContactHeaderSize;
  std::int64_t one_touch_pos_ = kContactHeaderSize;
  std::int32_t populate_key_ = 0;
};

// Stored form of a caller record (AddNewContact) and back (GetContact and the enumerations).
ContactBookRecord ToStored(const ContactRecord& record, std::int32_t key, bool group_member);
void ToCaller(const ContactBookRecord& slot, ContactRecord* record);

}  // namespace contactdb
