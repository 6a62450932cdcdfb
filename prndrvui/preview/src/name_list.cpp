// The overlay and profile name lists of the work folder.
#include "prnpreview/name_list.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "plat/draws.h"
#include "plat/filestream.h"
#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace {

// Bounds the search in MakeFileName: a try is used up when the drawn name is already listed or its
// file may exist, and after 50 of them the caller gets 0.
constexpr int kNameTries = 50;

// What differs between the two lists. The functions in namelist take a kind and look the rest up
// here, so overlays and profiles share one body of code.
struct ListTraits {
  const char16_t* file;
  // Counted in bytes, not records. ReadList refuses a larger file, and Add and Replace refuse to
  // grow a list past it.
  std::size_t limit;
  const char16_t* extension;
};

ListTraits TraitsOf(NameListKind kind) {
  if (kind == NameListKind::kOverlays) return {kOverlayListFile, kOverlayListLimit, u".ops"};
  return {kProfileListFile, kProfileListLimit, u".gps"};
}

// Cuts the text to fit and always terminates it: 300 characters into a capacity of 260 leave 259
// and the zero. The capacity counts the terminator and must be at least 1, because capacity - 1
// would wrap at 0.
void CopyField(WCHAR* out, std::size_t capacity, std::u16string_view text) {
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, out);
  out[n] = u'\0';
}

// An empty result stands for "no folder". PathIn turns it into an empty path, which ReadList
// reports as unreadable and WriteList as 0, so callers need no check of their own.
std::u16string WorkFolder(UIContext* c) {
  WCHAR folder[260] = {};
  if (!c || !GetUserWorkFolder(folder, c->Printer)) return {};
  return std::u16string(plat::U16View(folder));
}

// The work folder's path of a name; empty without a folder or when it would not fit 259
// characters.
std::u16string PathIn(const std::u16string& folder, std::u16string_view name) {
  if (folder.empty()) return {};
  std::u16string path = folder + u"\\" + std::u16string(name);
  return path.size() > 259 ? std::u16string() : path;
}

}  // namespace

namespace namelist {

// The list's bytes. A missing file or an empty one is no list; one that cannot be opened
// (held open by another program), is larger than the limit or cannot be read whole is
// unreadable.
ReadResult ReadList(const std::u16string& folder, NameListKind kind, std::vector<BYTE>* bytes) {
  bytes->clear();
  const ListTraits t = TraitsOf(kind);
  const std::u16string path = PathIn(folder, t.file);
  if (path.empty()) return ReadResult::kUnreadable;
  // Share mode 0 asks for the file alone, so the open fails while another program has it open for
  // reading or writing, and nobody can change it during the read.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    // The error must be fetched before any other call replaces it. Only these two codes mean there
    // is no list: Add and Replace start a new list on kNoList, so a locked or denied file reported
    // that way would be overwritten.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::kNoList
                                                                          : ReadResult::kUnreadable;
  }
  LARGE_INTEGER size{};
  ReadResult result = ReadResult::kUnreadable;
  if (GetFileSizeEx(f, &size)) {
    if (size.QuadPart == 0) {
      result = ReadResult::kNoList;
    } else if (static_cast<unsigned long long>(size.QuadPart) <= t.limit) {
      bytes->resize(static_cast<std::size_t>(size.QuadPart));
      DWORD done = 0;
      // A short read counts as a failure, because the missing records would be lost at the next
      // rewrite.
      if (ReadFile(f, bytes->data(), static_cast<DWORD>(bytes->size()), &done, nullptr) && done == bytes->size())
        result = ReadResult::kRead;
    }
  }
  CloseHandle(f);
  // Leaves no partial bytes behind. Add and Replace go on after kNoList and rely on an empty
  // vector then.
  if (result != ReadResult::kRead) bytes->clear();
  return result;
}

// The buffer comes without a size, so the caller must provide room for the list's full byte limit.
// Buffer and count are written only on success; a missing list gives 0 just like an unreadable
// one.
int ReadListInto(const std::u16string& folder, NameListKind kind, BYTE* buffer, DWORD* count) {
  std::vector<BYTE> bytes;
  if (!buffer || !count || ReadList(folder, kind, &bytes) != ReadResult::kRead) return 0;
  std::memcpy(buffer, bytes.data(), bytes.size());
  *count = static_cast<DWORD>(bytes.size());
  return 1;
}

// Replaces the whole file by `existing` followed by `record`. Either part may be absent: Delete
// and List pass no record, and a count of 0 allows a null `existing`. The count is in bytes, and
// `record` must be kNameFileEntrySize bytes long, as EncodeNameFileEntry makes it.
int WriteList(const std::u16string& folder, NameListKind kind, const BYTE* record, const BYTE* existing, DWORD count) {
  const std::u16string path = PathIn(folder, TraitsOf(kind).file);
  if (path.empty() || (count && !existing)) return 0;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A read-only list is made writable first; if that fails, the file stays as it was. The test for
  // INVALID_FILE_ATTRIBUTES has to come first, since that value has every bit set and a missing
  // file would look read-only.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
    return 0;
  std::vector<BYTE> bytes(existing, existing + count);
  if (record) bytes.insert(bytes.end(), record, record + kNameFileEntrySize);
  // An empty list is stored as one record of zeros instead of an empty file. Deleting the last
  // name therefore leaves a file of exactly kNameFileEntrySize bytes, which IsZeroRecordList
  // recognises.
  if (bytes.empty()) bytes.assign(kNameFileEntrySize, 0);
  return plat::ReplaceWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) ? 1
                                                                                                                   : 0;
}

// True for exactly one record of zeros. An empty vector fails the size test, so "no bytes" and
// "marked as empty" stay distinct.
bool IsZeroRecordList(const std::vector<BYTE>& bytes) {
  return bytes.size() == kNameFileEntrySize && std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

// Appends without looking for a record of the same name; callers that want names unique check or
// delete first, or use Replace. A missing list is created, while an unreadable one ends the call
// before anything is written.
int Add(const std::u16string& folder, NameListKind kind, const WCHAR* display_name, const WCHAR* file_name) {
  if (!display_name || !file_name) return 0;
  std::vector<BYTE> bytes;
  if (ReadList(folder, kind, &bytes) == ReadResult::kUnreadable) return 0;
  // The zero record that marks an empty list goes when a record comes.
  if (IsZeroRecordList(bytes)) bytes.clear();
  // A list of exactly the limit is still readable, but one byte more would make ReadList refuse
  // the whole file, so the room is checked before the write.
  if (bytes.size() + kNameFileEntrySize > TraitsOf(kind).limit) return 0;
  const std::vector<BYTE> record = EncodeNameFileEntry(plat::U16View(display_name), plat::U16View(file_name));
  return WriteList(folder, kind, record.data(), bytes.data(), static_cast<DWORD>(bytes.size()));
}

// A missing and an unreadable list both come back as no entries. Code that goes on to write must
// call ReadList itself to tell them apart.
std::vector<NameFileEntry> Entries(const std::u16string& folder, NameListKind kind) {
  std::vector<BYTE> bytes;
  if (ReadList(folder, kind, &bytes) != ReadResult::kRead) return {};
  return DecodeNameList(bytes.data(), bytes.size());
}

// Compares exactly, case included, and the first of several equal names wins. The result points
// into `entries`, so it is valid only while that vector lives unchanged.
const NameFileEntry* FindByDisplayName(const std::vector<NameFileEntry>& entries, std::u16string_view name) {
  for (const NameFileEntry& e : entries)
    if (e.display_name == name) return &e;
  return nullptr;
}

// The file of a record when its name is one of ours; empty otherwise.
std::u16string SafePath(const std::u16string& folder, const NameFileEntry& e, NameListKind kind) {
  // The file name was read from disk, so it is checked before it becomes a path. "..\1.ops" has
  // the right ending but other characters than digits before it, and yields no path.
  return IsGeneratedFileName(e.file_name, kind) ? PathIn(folder, e.file_name) : std::u16string();
}

// Deletes the file of a record when its name is one of ours and the file can be opened.
void DeleteFileOf(const std::u16string& folder, const NameFileEntry& e, NameListKind kind) {
  const std::u16string path = SafePath(folder, e, kind);
  if (path.empty()) return;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  // The handle must be closed before the delete: it was opened without delete sharing, so
  // DeleteFileW would fail while it is open.
  CloseHandle(f);
  DeleteFileW(path.c_str());
}

// The records of `entries` but those named exactly `name`, as list bytes.
std::vector<BYTE> BytesWithout(const std::vector<NameFileEntry>& entries, std::u16string_view name) {
  std::vector<BYTE> kept;
  for (const NameFileEntry& e : entries)
    if (e.display_name != name) {
      // Encoding the decoded names again also clears whatever bytes stood behind the end of a text
      // in the old record.
      const std::vector<BYTE> r = EncodeNameFileEntry(e.display_name, e.file_name);
      kept.insert(kept.end(), r.begin(), r.end());
    }
  return kept;
}

// Deletes the file of the first record named exactly `name` (only a generated name, and only
// when the file can be opened), then rewrites the list without the records of that name.
int Delete(const std::u16string& folder, NameListKind kind, const WCHAR* display_name, bool require_listed) {
  if (!display_name) return 0;
  const std::u16string_view name = plat::U16View(display_name);
  std::vector<BYTE> bytes;
  if (ReadList(folder, kind, &bytes) != ReadResult::kRead) return 0;
  const std::vector<NameFileEntry> entries = DecodeNameList(bytes.data(), bytes.size());
  const NameFileEntry* victim = FindByDisplayName(entries, name);
  // An unlisted name is a failure for profiles. For overlays it is not: the list is rewritten as
  // it stands and the result is that of the write.
  if (!victim && require_listed) return 0;
  // Here the file goes before the record. If the write below fails, the record left without a file
  // is dropped by the next List. A file held open elsewhere stays, but its record still goes.
  if (victim) DeleteFileOf(folder, *victim, kind);
  const std::vector<BYTE> kept = BytesWithout(entries, name);
  return WriteList(folder, kind, nullptr, kept.data(), static_cast<DWORD>(kept.size()));
}

// Removes and adds in a single write, so a failed write does not lose the old record or its file.
// With records A, B and C, replacing A by a new C keeps B, appends the new C and makes the old A
// and C victims. If nothing matches, the call simply adds.
int Replace(const std::u16string& folder, NameListKind kind, const WCHAR* replaced, const WCHAR* display_name,
            const WCHAR* file_name) {
  if (!replaced || !display_name || !file_name) return 0;
  std::vector<BYTE> bytes;
  if (ReadList(folder, kind, &bytes) == ReadResult::kUnreadable) return 0;
  const std::vector<NameFileEntry> entries = DecodeNameList(bytes.data(), bytes.size());
  const std::u16string_view old_name = plat::U16View(replaced), new_name = plat::U16View(display_name);
  // The records of the replaced name and those of the new name go: one name, one record.
  std::vector<NameFileEntry> victims;
  std::vector<BYTE> kept;
  for (const NameFileEntry& e : entries) {
    if (e.display_name == old_name || e.display_name == new_name) {
      victims.push_back(e);
      continue;
    }
    const std::vector<BYTE> r = EncodeNameFileEntry(e.display_name, e.file_name);
    kept.insert(kept.end(), r.begin(), r.end());
  }
  // The marker of an empty list decodes to an entry with empty names and is normally kept by the
  // loop; without this the new record would follow a blank one.
  if (IsZeroRecordList(kept)) kept.clear();
  // Measured after the removals, so a full list can still take a replacement for one of its
  // records.
  if (kept.size() + kNameFileEntrySize > TraitsOf(kind).limit) return 0;
  const std::vector<BYTE> record = EncodeNameFileEntry(new_name, plat::U16View(file_name));
  if (!WriteList(folder, kind, record.data(), kept.data(), static_cast<DWORD>(kept.size()))) return 0;
  // The old files go only now that no record names them (never the new one).
  for (const NameFileEntry& victim : victims)
    if (!EqualFoldingAsciiLetters(victim.file_name, plat::U16View(file_name))) DeleteFileOf(folder, victim, kind);
  return 1;
}

// Reads the names in list order and repairs the list on the way, so a call may write the file. The
// result of that write is not passed on: the names returned are right for this moment either way.
std::vector<std::u16string> List(const std::u16string& folder, NameListKind kind) {
  std::vector<BYTE> bytes;
  if (ReadList(folder, kind, &bytes) != ReadResult::kRead) return {};
  const std::vector<NameFileEntry> entries = DecodeNameList(bytes.data(), bytes.size());
  std::vector<std::u16string> names;
  std::vector<BYTE> kept;
  // Bytes behind the last whole record are a reason to rewrite too. A file of two and a half
  // records decodes to two, and the half is gone after the rewrite.
  bool dropped = bytes.size() % kNameFileEntrySize != 0;
  for (const NameFileEntry& e : entries) {
    // A name that is not generated gives an empty path and loses its record. That includes the
    // zero record, so listing an empty list returns no names and writes the marker again.
    const std::u16string path = SafePath(folder, e, kind);
    // Only a file that is not there drops its record; one held open elsewhere stays listed.
    const bool present = !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!present) {
      dropped = true;
      continue;
    }
    names.push_back(e.display_name);
    const std::vector<BYTE> r = EncodeNameFileEntry(e.display_name, e.file_name);
    kept.insert(kept.end(), r.begin(), r.end());
  }
  if (dropped) WriteList(folder, kind, nullptr, kept.data(), static_cast<DWORD>(kept.size()));
  return names;
}

// Finds a free name but creates nothing: the name is not taken until a record or file with it
// exists. `path` needs room for 260 characters and `file_name` for kEntryFileChars + 1. On failure
// both are empty strings, unless one of the pointers was null.
int MakeFileName(const std::u16string& folder, NameListKind kind, WCHAR* path, WCHAR* file_name) {
  if (!path || !file_name) return 0;
  path[0] = file_name[0] = u'\0';
  const ListTraits t = TraitsOf(kind);
  const std::vector<NameFileEntry> entries = Entries(folder, kind);
  plat::SeedDraws(static_cast<unsigned>(std::time(nullptr)));
  for (int i = 0; i < kNameTries; ++i) {
    // The number must have at most five digits, or IsGeneratedFileName would later refuse the file
    // as not ours.
    const std::u16string name = plat::FromUtf8(std::to_string(static_cast<unsigned>(plat::Draw()))) + t.extension;
    const std::u16string full = PathIn(folder, name);
    // Without a folder no draw can succeed, so the search ends at once instead of using up its
    // tries.
    if (full.empty()) return 0;
    // A listed name is refused even if its file is gone, since two records would otherwise share
    // one file. Case is folded because Windows file names ignore it.
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const NameFileEntry& e) {
      return EqualFoldingAsciiLetters(e.file_name, name);
    });
    if (listed || GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    // Only "not found" proves the name free; denied access, for one, counts as taken. The code is
    // that of the GetFileAttributesW call just above, so nothing may be put between them.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) continue;
    CopyField(path, 260, full);
    CopyField(file_name, kEntryFileChars + 1, name);
    return 1;
  }
  return 0;
}

}  // namespace namelist

using namespace namelist;

// Folds A to Z only: "DRAFT" equals "draft", but "Ä" and "ä" differ. The sizes are compared first
// because std::equal reads as many characters of b as a has.
bool EqualFoldingAsciiLetters(std::u16string_view a, std::u16string_view b) {
  auto fold = [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// Builds one fixed-size record: the display name at 0, the file name at kEntryFileOffset, zeros
// elsewhere. Longer names are cut without notice. A name that fills its field has no terminator,
// which is why FieldText is given the field's length as well.
std::vector<BYTE> EncodeNameFileEntry(std::u16string_view display_name, std::u16string_view file_name) {
  std::vector<BYTE> record(kNameFileEntrySize, 0);
  const std::size_t n = std::min(display_name.size(), kEntryDisplayChars);
  std::memcpy(record.data(), display_name.data(), n * 2);
  const std::size_t f = std::min(file_name.size(), kEntryFileChars);
  std::memcpy(record.data() + kEntryFileOffset, file_name.data(), f * 2);
  return record;
}

std::u16string FieldText(const BYTE* p, std::size_t chars) {
  std::u16string text;
  for (std::size_t i = 0; i < chars; ++i) {
    // Low byte first: 0x41 0x00 gives "A". Reading single bytes means the record need not be
    // aligned.
    const char16_t ch = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (!ch) break;
    text.push_back(ch);
  }
  return text;
}

// Takes whole records and ignores a shorter rest. A zero record comes out as an entry with two
// empty names, so callers must expect one.
std::vector<NameFileEntry> DecodeNameList(const BYTE* bytes, std::size_t size) {
  std::vector<NameFileEntry> entries;
  if (!bytes) return entries;
  for (std::size_t at = 0; at + kNameFileEntrySize <= size; at += kNameFileEntrySize)
    entries.push_back(
        {FieldText(bytes + at, kEntryDisplayChars), FieldText(bytes + at + kEntryFileOffset, kEntryFileChars)});
  return entries;
}

bool IsGeneratedFileName(std::u16string_view name, NameListKind kind) {
  const std::u16string_view extension = TraitsOf(kind).extension;
  // One to five digits before the extension. With ".ops" that is 5 to 9 characters: "7.ops"
  // passes, ".ops" and "123456.ops" do not. The check also keeps the subtraction below from
  // wrapping.
  if (name.size() < extension.size() + 1 || name.size() > extension.size() + 5) return false;
  const std::u16string_view digits = name.substr(0, name.size() - extension.size());
  // The extension must match in case, so "7.OPS" is not ours, although MakeFileName would treat it
  // as the same name as "7.ops".
  return name.substr(digits.size()) == extension &&
         std::all_of(digits.begin(), digits.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; });
}

// A null file name gives the folder with a trailing backslash. `path` must hold 260 characters,
// and 0 is returned only when it is null.
int BuildUserFilePath(UIContext* c, const WCHAR* file_name, WCHAR* path) {
  if (!path) return 0;
  const std::u16string full = WorkFolder(c) + u"\\" + std::u16string(file_name ? plat::U16View(file_name) : u"");
  CopyField(path, 260, full);
  return 1;
}

// Like the other wrappers below, this looks up the work folder of the context's printer at the
// time of the call. A null context gives an empty folder and ends as 0.
int ReadOverlayList(UIContext* c, BYTE* buffer, DWORD* count) {
  return ReadListInto(WorkFolder(c), NameListKind::kOverlays, buffer, count);
}
int ReadProfileList(UIContext* c, BYTE* buffer, DWORD* count) {
  return ReadListInto(WorkFolder(c), NameListKind::kProfiles, buffer, count);
}
int WriteOverlayList(UIContext* c, const BYTE* record, const BYTE* existing, DWORD count) {
  return WriteList(WorkFolder(c), NameListKind::kOverlays, record, existing, count);
}
int WriteProfileList(UIContext* c, const BYTE* record, const BYTE* existing, DWORD count) {
  return WriteList(WorkFolder(c), NameListKind::kProfiles, record, existing, count);
}
int AddOverlay(UIContext* c, const WCHAR* display_name, const WCHAR* file_name) {
  return Add(WorkFolder(c), NameListKind::kOverlays, display_name, file_name);
}
int AddProfile(UIContext* c, const WCHAR* display_name, const WCHAR* file_name) {
  return Add(WorkFolder(c), NameListKind::kProfiles, display_name, file_name);
}
int ReplaceProfile(UIContext* c, const WCHAR* replaced, const WCHAR* display_name, const WCHAR* file_name) {
  return Replace(WorkFolder(c), NameListKind::kProfiles, replaced, display_name, file_name);
}

int OverlayNameExists(UIContext* c, const WCHAR* display_name) {
  // The pointer into the temporary vector is only tested, not kept, so it does not outlive the
  // entries. An unreadable list answers 0 as well.
  return display_name && FindByDisplayName(Entries(WorkFolder(c), NameListKind::kOverlays), plat::U16View(display_name))
             ? 1
             : 0;
}
int ProfileNameExists(UIContext* c, const WCHAR* display_name) {
  return display_name && FindByDisplayName(Entries(WorkFolder(c), NameListKind::kProfiles), plat::U16View(display_name))
             ? 1
             : 0;
}

namespace {

// The first record whose `field` is exactly `wanted`, else the first whose field differs from it
// only in the case of A to Z: two overlays whose names differ only in case each find their own.
const NameFileEntry* FindOverlayRecord(const std::vector<NameFileEntry>& entries, std::u16string NameFileEntry::*field,
                                       std::u16string_view wanted) {
  // The exact search has to finish before the loose one starts. With "DRAFT" listed before
  // "Draft", a single pass asking for "Draft" would stop at "DRAFT".
  for (const NameFileEntry& e : entries)
    if (e.*field == wanted) return &e;
  for (const NameFileEntry& e : entries)
    if (EqualFoldingAsciiLetters(e.*field, wanted)) return &e;
  return nullptr;
}

}  // namespace

// `file_name` needs room for kEntryFileChars + 1 characters. A record whose file name is not a
// generated one counts as not found and leaves the empty string.
int FindOverlayFile(UIContext* c, const WCHAR* display_name, WCHAR* file_name) {
  if (!display_name || !file_name) return 0;
  file_name[0] = u'\0';
  const std::vector<NameFileEntry> entries = Entries(WorkFolder(c), NameListKind::kOverlays);
  const NameFileEntry* e = FindOverlayRecord(entries, &NameFileEntry::display_name, plat::U16View(display_name));
  if (!e || !IsGeneratedFileName(e->file_name, NameListKind::kOverlays)) return 0;
  CopyField(file_name, kEntryFileChars + 1, e->file_name);
  return 1;
}

// The reverse lookup, into a buffer of kEntryDisplayChars + 1 characters. The file name of the
// record is not checked here because it is not handed out.
int FindOverlayName(UIContext* c, const WCHAR* file_name, WCHAR* display_name) {
  if (!file_name || !display_name) return 0;
  display_name[0] = u'\0';
  const std::vector<NameFileEntry> entries = Entries(WorkFolder(c), NameListKind::kOverlays);
  const NameFileEntry* e = FindOverlayRecord(entries, &NameFileEntry::file_name, plat::U16View(file_name));
  if (!e) return 0;
  CopyField(display_name, kEntryDisplayChars + 1, e->display_name);
  return 1;
}

// Matches the name exactly, unlike the overlay lookups. Success means the record is listed with a
// generated name; whether the file exists is not tested.
int GetProfilePath(UIContext* c, const WCHAR* display_name, WCHAR* path) {
  if (!display_name || !path) return 0;
  path[0] = u'\0';
  const std::vector<NameFileEntry> entries = Entries(WorkFolder(c), NameListKind::kProfiles);
  const NameFileEntry* e = FindByDisplayName(entries, plat::U16View(display_name));
  if (!e) return 0;
  const std::u16string full = SafePath(WorkFolder(c), *e, NameListKind::kProfiles);
  if (full.empty()) return 0;
  CopyField(path, 260, full);
  return 1;
}

int DeleteOverlay(UIContext* c, const WCHAR* display_name) {
  return Delete(WorkFolder(c), NameListKind::kOverlays, display_name, false);
}
int DeleteProfile(UIContext* c, const WCHAR* display_name) {
  return Delete(WorkFolder(c), NameListKind::kProfiles, display_name, true);
}

std::vector<std::u16string> ListOverlayNames(UIContext* c) { return List(WorkFolder(c), NameListKind::kOverlays); }
std::vector<std::u16string> ListProfileNames(UIContext* c) { return List(WorkFolder(c), NameListKind::kProfiles); }

int MakeOverlayFileName(UIContext* c, WCHAR* path, WCHAR* file_name) {
  return MakeFileName(WorkFolder(c), NameListKind::kOverlays, path, file_name);
}
int MakeProfileFileName(UIContext* c, WCHAR* path, WCHAR* file_name) {
  return MakeFileName(WorkFolder(c), NameListKind::kProfiles, path, file_name);
}
