/*
 * Keeps contacts and groups in fixed-slot book files, where a header of used flags tells which
 * keys are taken and a key's number gives the offset of its slot. Operations work on one shared
 * stream, so the matching book must be open first; an operation that also needs the partner book
 * closes the stream and opens the other one on it. A stream failure sticks until it is cleared or
 * closed, so scans clear it when they run off the end of a book. Listings and searches give one
 * hit per call and remember their position in the object in between.
 */
#include "contactdb/database.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "codepage/mbcs.h"
#include "plat/identity.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/winerror.h"

namespace contactdb {
namespace {

// One contact book and the group book whose member lists hold its keys.
struct Pair {
  const char* contact;
  const char* group;
};
// Read in both directions by GroupBookOf and ContactBookOf; a name that is not in the table has no
// partner book.
constexpr std::array<Pair, 5> kPairs{{{"ZKConDB", "ZKGrpDB"},
                                      {"PublicConDB", "PublicGrpDB"},
                                      {"MapiConDB", "MapiGrpDB"},
                                      {"OutlookConDB", "OutlookGrpDB"},
                                      {"ImportConDB", "ImportGrpDB"}}};
// The GroupMember byte is cleared in this book alone: DeleteContact, DeleteGroup and GroupPaste
// open it by this name, whatever book was open before.
constexpr const char* kPrivateContacts = "ZKConDB";
constexpr const char* kPrivateGroups = "ZKGrpDB";
// Counted in UTF-16 units without a terminator: a path of 99 passes, one of 100 is refused.
constexpr std::size_t kMaxBookPath = 99;
// The stored field holds up to 100 bytes plus terminator, but ToCaller and FillResult hand out no
// more than this many.
constexpr std::size_t kDisplayNameOut = 80;

// A fixed field as text: up to its terminator, never past its width.
std::string_view Field(const char* f, std::size_t width) { return {f, strnlen(f, width)}; }
// Takes the width from the array type, so a call cannot pass a width that differs from the field.
// A bare pointer needs the two-argument form.
template <std::size_t N>
std::string_view Field(const char (&f)[N]) {
  return Field(f, N);
}

// Copies a caller's text (at most width - 1 bytes) into a fixed field, terminated.
template <std::size_t N>
void SetText(char (&dst)[N], const char* src) {
  // Zeroing the whole field supplies the terminator and leaves no remains of an older text behind
  // it in the file. A null source therefore gives an empty field.
  std::memset(dst, 0, N);
  if (!src) return;
  // A text longer than the field is cut before a double-byte character that does not fit.
  const std::string_view cut =
      codepage::CutToBytes(codepage::AnsiCodePage(), std::string_view(src, strnlen(src, N)), N - 1);
  // At most N - 1 bytes arrive here. For a 33-byte field a 40-byte text is seen as 33 bytes and
  // cut to 32, or to 31 when byte 32 is the first half of a double-byte character.
  std::memcpy(dst, cut.data(), cut.size());
}

// Both arrays share N, so copying between fields of different widths does not compile. The bytes
// are copied unchecked, terminator or not, which is why stored texts are read through Field.
template <std::size_t N>
void CopyField(char (&dst)[N], const char (&src)[N]) {
  std::memcpy(dst, src, N);
}

// Must hold before a key goes into ContactSlotOffset or indexes the flags: key 0 would give 2,004
// - 2,888 = -884 and flag -1.
bool ValidContactKey(std::int32_t k) { return k >= 1 && k <= kMaxContacts; }
// The same guard for group books; group key 0 would give offset 204 - 1,748 = -1,544.
bool ValidGroupKey(std::int32_t g) { return g >= 1 && g <= kMaxGroups; }

// A book name is a plain file name: no separators, no drive, no wildcards, not "." or "..".
bool PlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    // The range test also keeps a zero byte away from strchr, which would find it as the
    // terminator of the list. Only printable ASCII is left, so the UTF-8 conversion in BookPath
    // cannot fail on a name.
    if (c < 0x20 || c > 0x7E || std::strchr("\\/:*?\"<>|", c)) return false;
  }
  return true;
}

// Opens a book on a stream of the caller's own, so that the shared stream keeps its book and its
// state.
bool OpenPrivate(BookStream& s, std::string_view book, bool write) {
  auto path = BookPath(book);
  return path && s.open(*path, write);
}

}  // namespace

// Group book that belongs to a contact book, or nothing for a name outside the table;
// ListGroupsOfHit then lists no groups.
std::optional<std::string> GroupBookOf(std::string_view contact_book) {
  for (const auto& p : kPairs)
    if (contact_book == p.contact) return std::string(p.group);
  return std::nullopt;
}

// The reverse lookup, with which GroupPaste finds the contacts that a source group's member keys
// refer to.
std::optional<std::string> ContactBookOf(std::string_view group_book) {
  for (const auto& p : kPairs)
    if (group_book == p.group) return std::string(p.contact);
  return std::nullopt;
}

// Gives nothing when the name is not plain or the path is too long. The folder part adds 10 units,
// so a 7-letter book name leaves 99 - 10 - 7 = 82 for the profile directory.
std::optional<std::u16string> BookPath(std::string_view name) {
  if (!PlainName(name)) return std::nullopt;
  std::u16string path = plat::ProfileDirectoryOf(plat::ProcessUser()) + u"\\abviewer\\" + plat::FromUtf8(name);
  if (path.size() > kMaxBookPath) return std::nullopt;
  return path;
}

bool BookStream::open(const std::u16string& path, bool write) {
  // Failure bits from earlier use would otherwise make a successful open report failure.
  clear();
  // OPEN_ALWAYS creates a missing book as an empty file, even for reading; the first header read
  // then reports kEmpty. Read and write sharing lets a second stream work on a book that another
  // one has open.
  if (!file_.Open(path, write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  OPEN_ALWAYS))
    fail_ = true;
  return !fail_;
}

// Also clears the failure bits, so that the stream can be opened again after an error.
void BookStream::close() {
  file_.Close();
  clear();
}

// Reads exactly size bytes or returns false, with the bytes that did arrive counted in got. A
// short read sets fail and eof, a read error sets bad; callers use the difference to tell the end
// of a book from a broken read.
bool BookStream::ReadAt(std::int64_t offset, void* buffer, std::size_t size, std::size_t* got) {
  std::size_t n = 0;
  if (got) *got = 0;
  // Nothing is read while an earlier failure is pending. A loop over ReadAt ends by this rule, and
  // the stream must be cleared before it is used again.
  if (fail()) return false;
  if (offset < 0 || !file_.Seek(offset)) {
    fail_ = true;
  } else if (!file_.Read(buffer, size, &n)) {
    bad_ = true;
  } else if (n < size) {
    fail_ = eof_ = true;
  }
  if (got) *got = n;
  return !fail();
}

// Refuses to write while a failure is pending, so a read that ran past the end must be cleared
// before a write that is meant to follow it.
bool BookStream::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
  if (fail()) return false;
  if (offset < 0 || !file_.Seek(offset)) {
    fail_ = true;
  } else if (!file_.Write(data, size)) {
    bad_ = true;
  }
  return !fail();
}

// Gives -1 on failure, which compares below any slot end, so LiveContactSlot then takes the slot
// as not there.
std::int64_t BookStream::Size() {
  if (fail()) return -1;
  auto size = file_.Size();
  if (!size) {
    fail_ = true;
    return -1;
  }
  return static_cast<std::int64_t>(*size);
}

// Builds the complete slot for key, live. The fields are assigned one by one because the two
// layouts differ in order: line_selection and transmission_type, for example, are swapped. The key
// comes from the argument, not from the record.
ContactBookRecord ToStored(const ContactRecord& r, std::int32_t key, bool group_member) {
  // Zeroed first so that the reserved bytes reach the file as zeros.
  ContactBookRecord s{};
  CopyField(s.last_name, r.last_name);
  CopyField(s.first_name, r.first_name);
  CopyField(s.one_touch_id, r.one_touch_id);
  CopyField(s.prefix, r.prefix);
  CopyField(s.suffix, r.suffix);
  CopyField(s.display_name, r.display_name);
  CopyField(s.company_name, r.company_name);
  CopyField(s.department_name, r.department_name);
  CopyField(s.first_fax, r.first_fax);
  CopyField(s.second_fax, r.second_fax);
  CopyField(s.email, r.email);
  CopyField(s.furigana, r.furigana);
  CopyField(s.notes, r.notes);
  CopyField(s.sub_address, r.sub_address);
  CopyField(s.sender_id, r.sender_id);
  CopyField(s.sep, r.sep);
  CopyField(s.password, r.password);
  s.oversea_calls = r.oversea_calls;
  s.error_correction_mode = r.error_correction_mode;
  s.print_transmission_report = r.print_transmission_report;
  s.attenuation = r.attenuation;
  s.short_protocol = r.short_protocol;
  s.line_monitor = r.line_monitor;
  s.line_selection = r.line_selection;
  s.transmission_type = r.transmission_type;
  s.use_device_settings = r.use_device_settings;
  s.fax_mode = r.fax_mode;
  s.option_type = r.option_type;
  s.use_sub_add_sid = r.use_sub_add_sid;
  s.resolution = r.resolution;
  s.compression = r.compression;
  s.page_width = r.page_width;
  CopyField(s.device_text1, r.device_text1);
  CopyField(s.device_text2, r.device_text2);
  CopyField(s.device_text3, r.device_text3);
  std::memcpy(s.group_keys, r.group_keys, sizeof s.group_keys);
  s.contact_key = key;
  s.in_use = 1;
  s.group_member = group_member ? 1 : 0;
  // Derived from the text here, so that NextOneTouch can select by one byte without looking at the
  // id itself.
  s.has_one_touch_id = r.one_touch_id[0] != 0 ? 1 : 0;
  return s;
}

// The reverse of ToStored, except that in_use, group_member and has_one_touch_id have no place in
// the caller's form and are dropped.
void ToCaller(const ContactBookRecord& s, ContactRecord* r) {
  CopyField(r->first_name, s.first_name);
  CopyField(r->last_name, s.last_name);
  CopyField(r->company_name, s.company_name);
  CopyField(r->department_name, s.department_name);
  CopyField(r->first_fax, s.first_fax);
  CopyField(r->second_fax, s.second_fax);
  CopyField(r->email, s.email);
  CopyField(r->notes, s.notes);
  CopyField(r->furigana, s.furigana);
  CopyField(r->prefix, s.prefix);
  CopyField(r->suffix, s.suffix);
  // Only the first 80 bytes of the display name, cut on a character boundary and terminated.
  std::memset(r->display_name, 0, sizeof r->display_name);
  // Field stops at the terminator before the cut. A 90-byte name gives 80 bytes, or 79 when byte
  // 80 is the first half of a double-byte character.
  auto name = codepage::CutToBytes(codepage::AnsiCodePage(), Field(s.display_name), kDisplayNameOut);
  std::memcpy(r->display_name, name.data(), name.size());
  CopyField(r->one_touch_id, s.one_touch_id);
  CopyField(r->sub_address, s.sub_address);
  CopyField(r->sender_id, s.sender_id);
  CopyField(r->sep, s.sep);
  CopyField(r->password, s.password);
  r->oversea_calls = s.oversea_calls;
  r->error_correction_mode = s.error_correction_mode;
  r->print_transmission_report = s.print_transmission_report;
  r->attenuation = s.attenuation;
  r->short_protocol = s.short_protocol;
  r->line_monitor = s.line_monitor;
  r->transmission_type = s.transmission_type;
  r->line_selection = s.line_selection;
  r->use_sub_add_sid = s.use_sub_add_sid;
  r->use_device_settings = s.use_device_settings;
  r->fax_mode = s.fax_mode;
  r->option_type = s.option_type;
  r->resolution = s.resolution;
  r->compression = s.compression;
  r->page_width = s.page_width;
  CopyField(r->device_text1, s.device_text1);
  CopyField(r->device_text2, s.device_text2);
  CopyField(r->device_text3, s.device_text3);
  r->contact_key = s.contact_key;
  std::memcpy(r->group_keys, s.group_keys, sizeof r->group_keys);
}

// An empty loader is accepted; FindDetailContact then returns kNoMemory, while the other
// operations do not use it.
Database::Database(TextLoader language) : language_(std::move(language)) {}

// ---- stream primitives ----

bool Database::ReadAt(BookStream& s, std::int64_t offset, void* buffer, std::size_t size) {
  return s.ReadAt(offset, buffer, size);
}

bool Database::WriteAt(BookStream& s, std::int64_t offset, const void* buffer, std::size_t size) {
  return s.WriteAt(offset, buffer, size);
}

std::int64_t Database::FileSize() { return stream_.Size(); }

// Separates a book without any bytes from a damaged one. The header is zeroed first, so after
// kEmpty it is a valid header with all keys free; the stream still carries the end-of-file
// failure, which the caller must clear before it goes on.
Database::HeaderRead Database::ReadContactHeader(ContactBookHeader* header) {
  std::memset(header, 0, sizeof *header);
  if (stream_.fail()) return HeaderRead::kFailed;
  std::size_t got = 0;
  if (stream_.ReadAt(0, header, sizeof *header, &got)) return HeaderRead::kOk;
  // A file that ends inside the header, say after 100 bytes, is not empty but failed, so no
  // operation starts a new book over it.
  if (got == 0 && stream_.eof() && !stream_.bad()) return HeaderRead::kEmpty;
  return HeaderRead::kFailed;
}

// Works as ReadContactHeader does, for the 204-byte header of a group book.
Database::HeaderRead Database::ReadGroupHeader(GroupBookHeader* header) {
  std::memset(header, 0, sizeof *header);
  if (stream_.fail()) return HeaderRead::kFailed;
  std::size_t got = 0;
  if (stream_.ReadAt(0, header, sizeof *header, &got)) return HeaderRead::kOk;
  if (got == 0 && stream_.eof() && !stream_.bad()) return HeaderRead::kEmpty;
  return HeaderRead::kFailed;
}

// A header agrees with itself: every flag 0 or 1 and the count equal to the flags set. No
// operation of the library writes anything else, so a book whose header does not is damaged
// and fails the operations that would write over it. A used flag whose slot the file lacks
// (an addition whose slot write failed) and a free flag over a live slot (as books written by
// other versions hold) are states the operations themselves leave; they are not refused.
namespace {
template <std::size_t N>
bool HeaderSound(const std::uint8_t (&flags)[N], std::int32_t used_count) {
  // Summing is enough to count, since a flag above 1 has already ended the check.
  std::int32_t used = 0;
  for (std::uint8_t f : flags) {
    if (f > 1) return false;
    used += f;
  }
  return used == used_count;
}
}  // namespace

// 1 when the slot of `key` holds that contact, live; 0 when not (or the file ends before
// it); -1 when it cannot be read.
int Database::LiveContactSlot(std::int32_t key) {
  // Asks for the size before reading: a read past the end would set the failure bits and block the
  // writes that follow. Key 1 needs a file of at least 2,004 + 2,888 = 4,892 bytes.
  if (FileSize() < ContactSlotOffset(key) + kContactSlotSize) return 0;
  ContactBookRecord slot;
  if (!ReadAt(stream_, ContactSlotOffset(key), &slot, sizeof slot)) return -1;
  // Both tests are needed, because a deleted slot keeps its key with in_use 0.
  return slot.in_use == 1 && slot.contact_key == key ? 1 : 0;
}

// ---- open and close ----

std::int32_t Database::Open(const char* name, char mode) {
  if (stream_.is_open()) {
    stream_.set_fail();  // stays set until Close
    return kEnd;
  }
  if (mode != 'r' && mode != 'w') return kEnd;
  auto path = name ? BookPath(name) : std::nullopt;
  if (!path) {
    // The failure stays on the stream, so operations called in spite of the failed open also fail,
    // until Close or an open that succeeds.
    stream_.set_fail();
    return kEnd;
  }
  // A book held by an open that does not share what this one needs gives
  // ERROR_SHARING_VIOLATION, a read-only book opened with 'w' ERROR_ACCESS_DENIED.
  return stream_.open(*path, mode == 'w') ? kOk : kEnd;
}

void Database::Close() { stream_.close(); }

// ---- contacts ----

// The first free flag is taken: set, counted, and its key returned (-3 when all are used). A
// free flag whose slot still holds its live contact is set and counted on the way (it is
// not free), so that the contact is neither overwritten nor left out of the count.
std::int32_t Database::TakeFreeContactSlot(ContactBookHeader* header) {
  switch (ReadContactHeader(header)) {
    case HeaderRead::kEmpty:
      stream_.clear();
      // The header is already all zeros. Writing it turns the empty file into a 2,004-byte book,
      // and the search below then yields key 1.
      if (!WriteAt(stream_, 0, header, sizeof *header)) return kWriteFailed;
      break;
    case HeaderRead::kFailed: return kReadFailed;
    case HeaderRead::kOk:
      if (!HeaderSound(header->flags, header->used_count)) return kReadFailed;
      break;
  }
  for (int i = 0; i < kMaxContacts; ++i) {
    if (header->flags[i] != 0) continue;
    int key = i + 1;
    int live = LiveContactSlot(key);
    if (live < 0) return kReadFailed;
    // With flag 1 set, flag 2 free over a live contact and flag 3 free over nothing, flags 2 and 3
    // are set, the count grows by 2 and key 3 is returned.
    header->flags[i] = 1;
    header->used_count++;
    if (!live) return key;
  }
  return kNoContactSlot;
}

// Enters a contact key in the first empty place of a group. It gives up whatever book was open
// and, on success, leaves the group book open for writing, so the caller has to reopen the contact
// book if it still needs it.
std::int32_t Database::AddMember(const std::string& group_book, std::int32_t group_key, std::int32_t contact_key) {
  Close();
  if (Open(group_book.c_str(), 'r') != kOk) {
    Close();
    // The open is tried a second time before giving up; the Close in between removes the failure
    // left by the first attempt.
    if (Open(group_book.c_str(), 'r') != kOk) return kEnd;
  }
  if (!ValidGroupKey(group_key)) return kReadFailed;
  GroupRecord group;
  if (!ReadAt(stream_, GroupSlotOffset(group_key), &group, sizeof group)) return kReadFailed;
  // Removed members leave a 0 in place, so a gap is filled before the unused tail. With no 0 among
  // the 400 places the group is full and nothing is written.
  auto* place = std::find(std::begin(group.members), std::end(group.members), 0);
  if (place == std::end(group.members)) return kGroupFull;
  *place = contact_key;
  group.in_use = 1;
  // The slot was read with the book open for reading only, so it must be opened again before the
  // changed slot can be written.
  Close();
  if (Open(group_book.c_str(), 'w') != kOk) return kEnd;
  if (!WriteAt(stream_, GroupSlotOffset(group_key), &group, sizeof group)) return kWriteFailed;
  return kOk;
}

// Mode 2 stores a new contact and can enter it in a group, mode 3 rewrites the data of a stored
// one, mode 4 enters a stored one in a group. Modes 2 and 3 write to the book that is already
// open, mode 4 opens its books itself. Any other mode does nothing and returns kOk.
std::int32_t Database::AddNewContact(ContactRecord* record, std::int32_t group_key, std::int32_t mode,
                                     const char* contact_book) {
  if (!record) return kNoMemory;
  std::string book = contact_book ? contact_book : "";
  std::string group_book = GroupBookOf(book).value_or("");
  switch (mode) {
    case 2: {
      // Mode 2 is for records without a key; one that already has a key is left alone and reported
      // as kOk.
      if (record->contact_key != 0) return kOk;
      auto header = std::make_unique<ContactBookHeader>();
      std::int32_t key = TakeFreeContactSlot(header.get());
      if (key < 0) return key;
      // The caller learns the new key through the record, and it is set there even when a write
      // below fails.
      record->contact_key = key;
      ContactBookRecord slot = ToStored(*record, key, group_key != 0);
      // The header goes first. If the slot write then fails, the key stays marked as used and is
      // not given out again. Slot 1 lies at 2,004, slot 2 at 4,892.
      if (!WriteAt(stream_, 0, header.get(), sizeof *header) ||
          !WriteAt(stream_, ContactSlotOffset(key), &slot, sizeof slot))
        return kWriteFailed;
      if (group_key == 0) return kOk;
      return AddMember(group_book, group_key, key);
    }
    case 3: {
      if (!ValidContactKey(record->contact_key)) return kWriteFailed;
      ContactBookRecord slot = ToStored(*record, record->contact_key, group_key != 0);
      // Writes the first 1,281 bytes: all data fields and the low byte of the key, for key 300 the
      // byte 0x2C. From there on the file keeps its bytes, so in_use, group_member and the group
      // keys are not changed by an edit.
      bool ok =
          WriteAt(stream_, ContactSlotOffset(record->contact_key), &slot, offsetof(ContactBookRecord, contact_key) + 1);
      Close();
      return ok ? kOk : kWriteFailed;
    }
    case 4: {
      if (!ValidContactKey(record->contact_key)) return kWriteFailed;
      // The group book is handled first, because both books take turns on one stream. If the group
      // is full or cannot be written, the contact book is not touched.
      Close();
      std::int32_t r = AddMember(group_book, group_key, record->contact_key);
      Close();
      if (r != kOk) return r;
      if (Open(book.c_str(), 'w') != kOk) {
        Close();
        return kEnd;
      }
      // The slot becomes live, so its flag is set (and counted) when it was free.
      auto header = std::make_unique<ContactBookHeader>();
      switch (ReadContactHeader(header.get())) {
        // The header is all zeros then, so the flag below counts as free and a complete new header
        // is written.
        case HeaderRead::kEmpty: stream_.clear(); break;
        case HeaderRead::kFailed: Close(); return kReadFailed;
        case HeaderRead::kOk:
          if (!HeaderSound(header->flags, header->used_count)) {
            Close();
            return kReadFailed;
          }
          break;
      }
      std::uint8_t& flag = header->flags[record->contact_key - 1];
      bool was_free = flag == 0;
      if (was_free) {
        flag = 1;
        header->used_count++;
      }
      ContactBookRecord slot = ToStored(*record, record->contact_key, true);
      // Here the slot precedes the header. If the header write fails, a live slot lies behind a
      // free flag, a state that TakeFreeContactSlot and DeleteContact recognise. An unchanged
      // header is not written again.
      bool ok = WriteAt(stream_, ContactSlotOffset(record->contact_key), &slot, sizeof slot) &&
                (!was_free || WriteAt(stream_, 0, header.get(), sizeof *header));
      Close();
      return ok ? kOk : kWriteFailed;
    }
    default: return kOk;
  }
}

// Fills the record for the key it carries. kOk also comes back for a key out of range, a slot that
// cannot be read or a free one; the record then keeps what the caller had in it.
std::int32_t Database::GetContact(ContactRecord* record) {
  if (!record) return kNoMemory;
  if (!ValidContactKey(record->contact_key)) return kOk;
  ContactBookRecord slot;
  if (ReadAt(stream_, ContactSlotOffset(record->contact_key), &slot, sizeof slot) && slot.in_use)
    ToCaller(slot, record);
  return kOk;
}

// Sets the GroupMember byte of a private contact to 0, only over a live slot of that key.
bool Database::ClearGroupMemberByte(std::int32_t contact_key) {
  if (!ValidContactKey(contact_key)) return true;
  ContactBookRecord slot;
  if (!ReadAt(stream_, ContactSlotOffset(contact_key), &slot, sizeof slot)) {
    // Without this, one missing slot would block the clearing of the members that DeleteGroup
    // passes in afterwards.
    stream_.clear();
    return true;  // no such slot: nothing to clear
  }
  if (slot.in_use != 1 || slot.contact_key != contact_key) return true;
  const std::uint8_t zero = 0;
  // Writes one byte and leaves the rest of the slot as it is; for key 1 it lies at 2,004 + 1,285 =
  // 3,289.
  return WriteAt(stream_, GroupMemberOffset(contact_key), &zero, 1);
}

// Does two different jobs. With group key 0 the open book must be a contact book, and the contact
// itself is deleted; otherwise it must be a group book, and the contact is only taken out of that
// group. Both need a book opened for writing.
std::int32_t Database::DeleteContact(std::int32_t group_key, std::int32_t contact_key) {
  if (!ValidContactKey(contact_key)) return kSlotNotInUse;
  if (group_key == 0) {
    auto header = std::make_unique<ContactBookHeader>();
    if (ReadContactHeader(header.get()) != HeaderRead::kOk) return kReadFailed;
    if (!HeaderSound(header->flags, header->used_count)) return kReadFailed;
    bool flagged = header->flags[contact_key - 1] == 1;
    if (!flagged) {
      // A live contact behind a free flag (left by other versions) is deleted all the same.
      int live = LiveContactSlot(contact_key);
      if (live < 0) return kReadFailed;
      if (!live) return kSlotNotInUse;
    } else {
      // Flag and count change together, or HeaderSound would refuse the book from then on.
      header->flags[contact_key - 1] = 0;
      header->used_count--;
    }
    // The slot is emptied but keeps its key; in_use 0 is what marks it as free.
    ContactBookRecord slot{};
    slot.contact_key = contact_key;
    // The header is written only when the flag changed. For a contact behind a free flag it
    // already agrees with the deletion.
    if ((flagged && !WriteAt(stream_, 0, header.get(), sizeof *header)) ||
        !WriteAt(stream_, ContactSlotOffset(contact_key), &slot, sizeof slot))
      return kWriteFailed;
    return kOk;
  }
  bool still_grouped = false;
  GroupRecord group;
  // Walks the whole group book even after the group was found, because the GroupMember byte may be
  // cleared only if no other group lists the contact.
  for (std::int64_t pos = kGroupHeaderSize; ReadAt(stream_, pos, &group, sizeof group); pos += kGroupSlotSize) {
    bool listed = std::find(std::begin(group.members), std::end(group.members), contact_key) != std::end(group.members);
    if (!listed) continue;
    if (group.group_key != group_key) {
      still_grouped = true;
      continue;
    }
    // Replaces all occurrences of the key. The other members keep their places, so the list may
    // have gaps.
    std::replace(std::begin(group.members), std::end(group.members), contact_key, 0);
    if (!WriteAt(stream_, pos, &group, sizeof group)) return kWriteFailed;
  }
  // The loop ends on any failed read: bad means a read error, otherwise the end of the book was
  // reached and is cleared.
  if (stream_.bad()) return kReadFailed;
  stream_.clear();
  if (still_grouped) return kOk;
  // The byte lies in the contact book, so the stream changes over to it and stays there when the
  // method returns.
  Close();
  std::int32_t r = Open(kPrivateContacts, 'w');
  if (r == kOk && !ClearGroupMemberByte(contact_key)) return kWriteFailed;
  return r;
}

// Answers from the header without looking at the slots. An empty file gives kEndOfContacts rather
// than 0.
std::int32_t Database::GetContactCount() {
  auto header = std::make_unique<ContactBookHeader>();
  switch (ReadContactHeader(header.get())) {
    case HeaderRead::kEmpty:
      stream_.clear();  // an empty book: the end of the file is no error
      return kEndOfContacts;
    case HeaderRead::kFailed: return kReadFailed;
    case HeaderRead::kOk: break;
  }
  if (!HeaderSound(header->flags, header->used_count)) return kReadFailed;
  return header->used_count;
}

// Lists the used contacts by ascending key, one per call, and returns the key. With flags 1 and 3
// set the calls give 1, 3, kEndOfContacts, and then 1 again. The header is read afresh each time,
// so flags changed between calls are seen.
std::int32_t Database::PopulateContact(ContactRecord* record) {
  if (!record) return kNoMemory;
  auto header = std::make_unique<ContactBookHeader>();
  switch (ReadContactHeader(header.get())) {
    case HeaderRead::kEmpty:
      stream_.clear();
      populate_key_ = 0;
      return kEndOfContacts;
    case HeaderRead::kFailed: return kReadFailed;
    case HeaderRead::kOk: break;
  }
  for (int key = std::max(populate_key_, 0) + 1; key <= kMaxContacts; ++key) {
    if (header->flags[key - 1] != 1) continue;
    ContactBookRecord slot;
    if (!ReadAt(stream_, ContactSlotOffset(key), &slot, sizeof slot)) return kReadFailed;
    ToCaller(slot, record);
    // The key follows from the position of the slot and replaces whatever the slot itself has
    // stored.
    record->contact_key = key;
    populate_key_ = key;
    return key;
  }
  populate_key_ = 0;
  return kEndOfContacts;
}

// Shared scan of the two methods below. It goes by the slots, not by the header flags, and
// advances the cursor before testing a slot, so the next call goes on behind the hit.
std::int32_t Database::NextOneTouch(std::int64_t* cursor, bool want_public, ContactRecord* record) {
  if (!record) return kNoMemory;
  if (*cursor == 0) *cursor = kContactHeaderSize;
  // A cursor must stand on a slot start, that is 2,004, 4,892, 7,780 and so on; elsewhere the read
  // would mix two slots.
  if (*cursor < kContactHeaderSize || (*cursor - kContactHeaderSize) % kContactSlotSize != 0)
    return kNoMemory;  // a position that went wrong
  ContactBookRecord slot;
  while (ReadAt(stream_, *cursor, &slot, sizeof slot)) {
    *cursor += kContactSlotSize;
    // The two scans select differently: the public one takes contacts with a one-touch id, the
    // other takes contacts that are in no private group, whether or not they have an id.
    bool hit = slot.in_use == 1 && (want_public ? slot.has_one_touch_id == 1 : slot.group_member == 0);
    if (hit) {
      ToCaller(slot, record);
      return kOk;
    }
  }
  if (stream_.bad()) return kNoMemory;
  // Clears the end of file and rewinds the cursor, so the call after kEnd starts over at the first
  // slot.
  stream_.clear();
  *cursor = kContactHeaderSize;
  return kEnd;
}

// Each scan has a cursor of its own, so calls to one do not move the other, though both read the
// book that is open now.
std::int32_t Database::RetriveOneTouchId(ContactRecord* record) { return NextOneTouch(&no_group_pos_, false, record); }

std::int32_t Database::RetrivePublicOneTouchId(ContactRecord* record) {
  return NextOneTouch(&one_touch_pos_, true, record);
}

// ---- searches ----

void Database::FillResult(const ContactBookRecord& s, ContactSearchResult* r, bool furigana) {
  unsigned cp = codepage::AnsiCodePage();
  std::memset(r->display_name, 0, sizeof r->display_name);
  auto name = codepage::CutToBytes(cp, Field(s.display_name), kDisplayNameOut);
  std::memcpy(r->display_name, name.data(), name.size());
  CopyField(r->first_fax, s.first_fax);
  CopyField(r->email, s.email);
  if (furigana) CopyField(r->furigana, s.furigana);
  CopyField(r->department_name, s.department_name);
  CopyField(r->company_name, s.company_name);
  CopyField(r->first_name, s.first_name);
  CopyField(r->last_name, s.last_name);
  CopyField(r->second_fax, s.second_fax);
  CopyField(r->notes, s.notes);
  r->contact_key = s.contact_key;
}

// Lists the groups of the partner group book that hold the hit, on a private stream.
void Database::ListGroupsOfHit(const char* contact_book, ContactSearchResult* r) {
  // On an early return the group count and lists stay as the caller passed them, so they are
  // meaningful only if cleared beforehand.
  if (r->contact_key == 0 || !contact_book) return;
  auto group_book = GroupBookOf(contact_book);
  if (!group_book) return;
  // A stream of its own is needed, since the shared one is in the middle of the contact search and
  // must stay on its book.
  BookStream s;
  if (!OpenPrivate(s, *group_book, false)) return;
  int count = 0;
  GroupRecord group;
  for (std::int64_t pos = kGroupHeaderSize; ReadAt(s, pos, &group, sizeof group); pos += kGroupSlotSize) {
    for (std::int32_t m : group.members) {
      // The limit of 400 is the size of the result arrays; further hits are dropped.
      if (m != r->contact_key || count >= kMaxMembers) continue;
      std::memset(r->group_names[count], 0, sizeof r->group_names[count]);
      // Copies at most 64 of the 65 bytes, so the zeroed last byte remains as terminator even for
      // an unterminated name.
      std::memcpy(r->group_names[count], group.name, strnlen(group.name, sizeof group.name - 1));
      r->group_keys[count] = group.group_key;
      ++count;
    }
  }
  r->group_count = count;
}

// Finds contacts whose given texts all equal the stored ones, ignoring case. The search texts are
// taken over only when the scan stands at the first slot; after that the comparison reads them
// from the result, so the caller must pass it back with those fields intact.
std::int32_t Database::FindByPerson(const char* first_name, const char* fax, const char* email,
                                    ContactSearchResult* result, const char* contact_book) {
  if (!result) return kNoMemory;
  if (search_pos_ == kContactHeaderSize) {
    int kind = 0;
    if (first_name && fax && email) kind = 1;
    else if (first_name && fax) kind = 5;
    else if (fax && email) kind = 6;
    else if (first_name && email) kind = 7;
    else if (first_name) kind = 2;
    else if (fax) kind = 3;
    else if (email) kind = 4;
    // With no text at all the kind is left as it was, and kind 0 matches nothing, so the scan runs
    // to kEnd.
    if (kind != 0) {
      search_kind_ = kind;
      SetText(result->first_name, first_name);
      SetText(result->first_fax, fax);
      SetText(result->email, email);
    }
  }
  if (search_pos_ < kContactHeaderSize || (search_pos_ - kContactHeaderSize) % kContactSlotSize != 0) return kNoMemory;
  unsigned cp = codepage::AnsiCodePage();
  // Kind 1 compares all three texts, 2 to 4 a single one, 5 name and fax, 6 fax and mail, 7 name
  // and mail.
  bool by_name = search_kind_ == 1 || search_kind_ == 2 || search_kind_ == 5 || search_kind_ == 7;
  bool by_fax = search_kind_ == 1 || search_kind_ == 3 || search_kind_ == 5 || search_kind_ == 6;
  bool by_mail = search_kind_ == 1 || search_kind_ == 4 || search_kind_ == 6 || search_kind_ == 7;
  auto slot = std::make_unique<ContactBookRecord>();
  while (ReadAt(stream_, search_pos_, slot.get(), sizeof *slot)) {
    search_pos_ += kContactSlotSize;
    // A free slot holds no contact; it never matches, not even an empty search text.
    if (search_kind_ == 0 || slot->in_use != 1) continue;
    if (by_name && !codepage::EqualsNoCase(cp, Field(slot->first_name), Field(result->first_name))) continue;
    if (by_fax && !codepage::EqualsNoCase(cp, Field(slot->first_fax), Field(result->first_fax))) continue;
    if (by_mail && !codepage::EqualsNoCase(cp, Field(slot->email), Field(result->email))) continue;
    // This overwrites the search texts in the result, but the compared ones differ from the stored
    // texts at most in case, so the next call still looks for the same.
    FillResult(*slot, result, false);
    ListGroupsOfHit(contact_book, result);
    return kOk;
  }
  if (stream_.bad()) return kNoMemory;
  stream_.clear();
  search_pos_ = kContactHeaderSize;
  // Ends this search; the next call stands at the first slot again and can take new texts.
  search_kind_ = 0;
  return kEnd;
}

namespace {

// The texts that name the searchable fields, in the order of their search field numbers 1..8.
constexpr std::array<int, 8> kLabelTexts{119, 68, 69, 139, 140, 130, 239, 141};

// Field 0, meaning that no label matched, gives an empty text, so a condition with an unknown
// label and a non-empty value does not hold.
std::string_view SearchField(const ContactBookRecord& s, int field) {
  switch (field) {
    case 1: return Field(s.display_name);
    case 2: return Field(s.first_fax);
    case 3: return Field(s.email);
    case 4: return Field(s.first_name);
    case 5: return Field(s.last_name);
    case 6: return Field(s.company_name);
    case 7: return Field(s.furigana);
    case 8: return Field(s.department_name);
    default: return {};
  }
}

// Compares without regard to case by lowering both sides. The whole-value kind returns before that
// and leaves the condition's text unchanged.
bool CriterionHolds(unsigned cp, ContactSearchCriterion* c, std::string_view field_text) {
  std::string_view value = Field(c->value);
  if (c->match_kind == 3) return codepage::EqualsNoCase(cp, field_text, value);
  std::string field = codepage::Lower(cp, field_text);
  // Lowers the buffer that the view refers to, so value shows the lowered text from here on.
  // Repeating this for the next slot changes nothing more.
  codepage::LowerInPlace(cp, c->value, value.size());
  std::size_t pos = field.find(value);
  if (pos == std::string::npos) return false;
  switch (c->match_kind) {
    case 0: return true;
    // find gives the first occurrence, and a text that begins with the value has it at 0.
    case 1: return pos == 0;
    case 2:
      // The first occurrence need not be the last. For value "ab" in "abab" the one at 0 leaves
      // "abab", which differs; the next at 2 leaves "ab" and matches. The step is a whole
      // character, so the search does not resume inside a double-byte one.
      while (pos != std::string::npos) {
        if (std::string_view(field).substr(pos) == value) return true;
        pos = field.find(value, pos + codepage::CharLength(cp, field, pos));
      }
      return false;
    default: return false;
  }
}

}  // namespace

// Returns the next used contact for which all conditions hold, continuing from its own position.
// The conditions are read again on each call, so the caller keeps the list alive between calls.
// With a null list or a count of 0, each used slot is a hit.
std::int32_t Database::FindDetailContact(ContactSearchCriterion* criteria, std::int32_t count,
                                         ContactSearchResult* result, const char* contact_book) {
  if (!result) return kNoMemory;
  // The label texts, loaded once per call; a missing text counts as empty, a missing
  // language library stops the search.
  std::array<std::string, 8> labels;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // A missing loader is treated like a missing library, and the search stops before the scan
    // position moves.
    int loaded = language_ ? language_(kLabelTexts[i], &labels[i]) : kLanguageMissing;
    if (loaded == kLanguageMissing) return kNoMemory;
    if (loaded != kTextLoaded) labels[i].clear();
  }
  if (detail_pos_ < kContactHeaderSize || (detail_pos_ - kContactHeaderSize) % kContactSlotSize != 0) return kNoMemory;
  unsigned cp = codepage::AnsiCodePage();
  auto slot = std::make_unique<ContactBookRecord>();
  while (ReadAt(stream_, detail_pos_, slot.get(), sizeof *slot)) {
    detail_pos_ += kContactSlotSize;
    if (slot->in_use != 1) continue;
    bool hit = true;
    ContactSearchCriterion* c = criteria;
    // Stops at the count or at the end of the list, whichever comes first, and at the first
    // condition that fails.
    for (int i = 0; i < count && c && hit; ++i, c = c->next) {
      int field = 0;
      std::string_view label = Field(c->label);
      for (std::size_t j = 0; j < labels.size() && field == 0; ++j)
        if (label == labels[j]) field = static_cast<int>(j) + 1;
      hit = CriterionHolds(cp, c, SearchField(*slot, field));
    }
    if (!hit) continue;
    FillResult(*slot, result, true);
    ListGroupsOfHit(contact_book, result);
    return kOk;
  }
  if (stream_.bad()) return kNoMemory;
  stream_.clear();
  detail_pos_ = kContactHeaderSize;
  return kEnd;
}

// ---- groups ----

std::int32_t Database::AddNewGroup(const char* name, std::int32_t group_key, const char* group_book, std::int32_t mode,
                                   const char* furigana, const void* extra) {
  // Mode 5 writes a new group under a key the caller has chosen, mode 3 changes the texts of an
  // existing one; other modes do nothing.
  if (mode != 5 && mode != 3) return kOk;
  GroupRecord group{};
  SetText(group.name, name);
  SetText(group.furigana, furigana);
  // Copies 8 bytes unseen, so the caller's block must be at least that long.
  if (extra) std::memcpy(group.extra, extra, sizeof group.extra);
  if (mode == 3) {
    if (!ValidGroupKey(group_key)) return kWriteFailed;
    // Writes the first 65 + 65 + 8 = 138 bytes, so the key, in_use and the member list stay as
    // stored.
    return WriteAt(stream_, GroupSlotOffset(group_key), &group, offsetof(GroupRecord, reserved1)) ? kOk : kWriteFailed;
  }
  GroupBookHeader header;
  switch (ReadGroupHeader(&header)) {
    case HeaderRead::kEmpty: stream_.clear(); break;
    case HeaderRead::kFailed: return kReadFailed;
    case HeaderRead::kOk:
      if (!HeaderSound(header.flags, header.used_count)) return kReadFailed;
      break;
  }
  if (!ValidGroupKey(group_key)) return kReadFailed;
  // Adding under a key already in use does not count it twice, but the slot is still replaced by
  // one without members.
  if (header.flags[group_key - 1] == 0) {
    header.flags[group_key - 1] = 1;
    header.used_count++;
  }
  group.group_key = group_key;
  group.in_use = 1;
  std::string book = group_book ? group_book : "";
  // The header was read from the book as the caller had opened it; opening it again for writing
  // lets this work after an open with 'r'.
  Close();
  if (Open(book.c_str(), 'w') != kOk) return kEnd;
  if (!WriteAt(stream_, 0, &header, sizeof header) ||
      !WriteAt(stream_, GroupSlotOffset(group_key), &group, sizeof group))
    return kWriteFailed;
  return kOk;
}

// Expects the private group book open for writing. It empties the group's slot, then visits the
// private contact book to clear the GroupMember byte of members left without a group, and leaves
// the stream closed.
std::int32_t Database::DeleteGroup(std::int32_t group_key) {
  GroupBookHeader header;
  if (ReadGroupHeader(&header) != HeaderRead::kOk) return kReadFailed;
  if (!HeaderSound(header.flags, header.used_count) || !ValidGroupKey(group_key)) return kReadFailed;
  if (header.flags[group_key - 1] == 1) {
    header.flags[group_key - 1] = 0;
    header.used_count--;
  }
  // Must be read before the slot is cleared, since the member list exists nowhere else.
  GroupRecord group;
  if (!ReadAt(stream_, GroupSlotOffset(group_key), &group, sizeof group)) return kReadFailed;
  std::vector<std::int32_t> members;
  for (std::int32_t m : group.members)
    if (m != 0) members.push_back(m);
  // An all-zero slot has group key 0, which GetGroupName and DeleteFromGroup skip.
  GroupRecord cleared{};
  if (!WriteAt(stream_, 0, &header, sizeof header) ||
      !WriteAt(stream_, GroupSlotOffset(group_key), &cleared, sizeof cleared))
    return kWriteFailed;
  Close();

  // Members that no other private group holds lose their GroupMember byte.
  BookStream s;
  if (!OpenPrivate(s, kPrivateGroups, false)) return kEnd;
  std::vector<std::int32_t> orphans;
  for (std::int32_t m : members) {
    bool held = false;
    for (std::int64_t pos = kGroupHeaderSize; !held && ReadAt(s, pos, &group, sizeof group); pos += kGroupSlotSize) {
      // The slot just cleared has in_use 0 and so cannot count as a holder.
      held = group.in_use && group.group_key != group_key &&
             std::find(std::begin(group.members), std::end(group.members), m) != std::end(group.members);
    }
    // A scan that found no holder ended at the end of the file. Without clearing, the scan for the
    // next member would stop at once and take it for an orphan.
    s.clear();
    if (!held) orphans.push_back(m);
  }
  s.close();
  if (Open(kPrivateContacts, 'w') != kOk) {
    Close();
    return kEnd;
  }
  for (std::int32_t m : orphans) ClearGroupMemberByte(m);
  Close();
  return kOk;
}

// Unlike GetContactCount it returns kReadFailed for an empty book too, but clears the stream so
// that the book can still be used.
std::int32_t Database::GetGroupCount() {
  GroupBookHeader header;
  HeaderRead r = ReadGroupHeader(&header);
  if (r == HeaderRead::kEmpty) stream_.clear();
  if (r != HeaderRead::kOk) return kReadFailed;
  return header.used_count;
}

// Returns the number of members, not a contact: places 7, 0, 9 and the rest 0 give 2. The number
// tells how much room GetNextContact needs.
std::int32_t Database::GetFirstContact(std::int32_t group_key) {
  GroupRecord group;
  if (!ValidGroupKey(group_key) || !ReadAt(stream_, GroupSlotOffset(group_key), &group, sizeof group))
    return kReadFailed;
  return static_cast<std::int32_t>(
      std::count_if(std::begin(group.members), std::end(group.members), [](std::int32_t m) { return m != 0; }));
}

// Fills in the whole group at once; null outputs are skipped. furigana needs room for 65 bytes and
// extra for 8.
std::int32_t Database::GetNextContact(std::int32_t group_key, std::int32_t* members, char* furigana, char* extra) {
  GroupRecord group;
  if (!ValidGroupKey(group_key) || !ReadAt(stream_, GroupSlotOffset(group_key), &group, sizeof group))
    return kReadFailed;
  if (members) {
    int n = 0;
    for (std::int32_t m : group.members)
      if (m != 0) members[n++] = m;
  }
  if (furigana) std::memcpy(furigana, group.furigana, sizeof group.furigana);
  if (extra) std::memcpy(extra, group.extra, sizeof group.extra);
  return kOk;
}

// Returns one group per call in slot order, then kEnd, after which it starts over. name and
// furigana must each have room for 65 bytes.
std::int32_t Database::GetGroupName(char* name, std::int32_t* group_key, char* furigana) {
  if (!name || !group_key || !furigana) return kNoMemory;
  if (group_names_pos_ < kGroupHeaderSize || (group_names_pos_ - kGroupHeaderSize) % kGroupSlotSize != 0)
    return kNoMemory;
  GroupRecord group;
  while (ReadAt(stream_, group_names_pos_, &group, sizeof group)) {
    group_names_pos_ += kGroupSlotSize;
    if (group.group_key <= 0) continue;
    std::memcpy(name, group.name, sizeof group.name);
    // The stored field may lack a terminator, so the last byte is forced to zero.
    name[sizeof group.name - 1] = 0;
    std::memcpy(furigana, group.furigana, sizeof group.furigana);
    furigana[sizeof group.furigana - 1] = 0;
    *group_key = group.group_key;
    return kOk;
  }
  if (stream_.bad()) return kNoMemory;
  stream_.clear();
  group_names_pos_ = kGroupHeaderSize;
  return kEnd;
}

// Only looks up a key and reserves nothing: with flags 1 and 2 set it gives 3, and gives 3 again
// until AddNewGroup has set that flag.
std::int32_t Database::RetriveNewGroupKey() {
  GroupBookHeader header;
  HeaderRead r = ReadGroupHeader(&header);
  if (r != HeaderRead::kOk) {
    if (r == HeaderRead::kEmpty) stream_.clear();
    return 1;  // an unreadable or empty header counts as all free
  }
  if (header.used_count >= kMaxGroups) return kNoGroupSlot;
  for (int i = 0; i < kMaxGroups; ++i)
    if (header.flags[i] == 0) return i + 1;
  return kNoGroupSlot;
}

// Takes the contact out of all groups of the open book, which must be open for writing. The
// contact's GroupMember byte is not touched here.
std::int32_t Database::DeleteFromGroup(std::int32_t contact_key) {
  if (contact_key == 0) return kOk;
  GroupRecord group;
  for (std::int64_t pos = kGroupHeaderSize; ReadAt(stream_, pos, &group, sizeof group); pos += kGroupSlotSize) {
    if (group.group_key == 0) continue;
    auto* end = std::end(group.members);
    if (std::find(std::begin(group.members), end, contact_key) == end) continue;
    std::replace(std::begin(group.members), end, contact_key, 0);
    if (!WriteAt(stream_, pos, &group, sizeof group)) return kWriteFailed;
  }
  if (stream_.bad()) return kReadFailed;
  stream_.clear();
  return kOk;
}

// Copies a group and its contacts from another pair of books into the private pair. The shared
// stream must be closed on entry, because Open refuses a stream in use; it is closed again on
// return.
std::int32_t Database::GroupPaste(std::int32_t source_group_key, const char* source_group_book,
                                  std::int32_t destination_group_key) {
  if (!source_group_book || !ValidGroupKey(source_group_key) || !ValidGroupKey(destination_group_key)) return kEnd;
  auto source_contacts = ContactBookOf(source_group_book);
  if (!source_contacts) return kEnd;
  GroupRecord group;
  {
    BookStream s;
    if (!OpenPrivate(s, source_group_book, true)) return kEnd;
    if (!ReadAt(s, GroupSlotOffset(source_group_key), &group, sizeof group)) return kReadFailed;
  }
  BookStream source;
  if (!OpenPrivate(source, *source_contacts, false)) return kEnd;
  if (Open(kPrivateContacts, 'w') != kOk) {
    Close();
    return kEnd;
  }
  std::int32_t result = kOk;
  auto header = std::make_unique<ContactBookHeader>();
  auto slot = std::make_unique<ContactBookRecord>();
  // Each source key in the list is replaced by the key of the private copy, since a number from
  // the source book means a different contact in the private one.
  for (std::int32_t& member : group.members) {
    if (member == 0) continue;
    if (result != kOk) {  // after a failed copy the remaining members are not copied
      member = 0;
      continue;
    }
    if (!ValidContactKey(member) || !ReadAt(source, ContactSlotOffset(member), slot.get(), sizeof *slot)) {
      result = kReadFailed;
      member = 0;
      continue;
    }
    // Reads the header from the file each time, so the header written below must be there before
    // the next member is handled.
    std::int32_t key = TakeFreeContactSlot(header.get());
    if (key < 0) {
      result = key;
      member = 0;
      continue;
    }
    // The copy takes its new key and is marked as grouped; the other fields go over as they were
    // stored in the source.
    slot->contact_key = key;
    slot->in_use = 1;
    slot->group_member = 1;
    if (!WriteAt(stream_, 0, header.get(), sizeof *header) ||
        !WriteAt(stream_, ContactSlotOffset(key), slot.get(), sizeof *slot)) {
      result = kWriteFailed;
      member = 0;
      continue;
    }
    member = key;
  }
  source.close();
  Close();
  // The group is written with the members that were copied, so that deleting it after a
  // failure also releases them.
  group.group_key = destination_group_key;
  if (Open(kPrivateGroups, 'w') != kOk) {
    Close();
    return kEnd;
  }
  // Replaces the whole slot, including the name, with the source's. The group header is not
  // written here, so setting the destination's flag and count is left to AddNewGroup.
  bool ok = WriteAt(stream_, GroupSlotOffset(destination_group_key), &group, sizeof group);
  Close();
  if (!ok) return kWriteFailed;
  // The first copy failure is still reported although the partial group was written.
  return result;
}

}  // namespace contactdb
