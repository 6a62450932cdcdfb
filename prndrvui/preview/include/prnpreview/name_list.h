// The name lists of the per-user work folder: "ovlNmFl.flo" maps the overlays' display names to
// their files ("<number>.ops"), "prfNmFl.flp" the profiles' display names to theirs
// ("<number>.gps"). A list is a plain sequence of 154-byte records (NameFileEntry) in the order
// they were added, without header or count; a list left without records is one record of zeros.
//
// Every operation reads the list file afresh. Only file names of the generated form (1 to 5
// digits and the list's extension) are joined to the work folder, opened or deleted: a record
// naming anything else is treated as one whose file is missing. A rewrite goes to a temporary
// file that is then moved over the list, so a reader never meets a half-written list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

struct UIContext;

// One record: the display name (64 UTF-16 characters) and the file name (13), zero-padded;
// a full field has no terminator inside the record.
inline constexpr std::size_t kNameFileEntrySize = 154;
inline constexpr std::size_t kEntryDisplayChars = 64;
inline constexpr std::size_t kEntryFileOffset = 128;
inline constexpr std::size_t kEntryFileChars = 13;

// The readers refuse a larger file: 20 overlay records, 21 profile records at most.
inline constexpr std::size_t kOverlayListLimit = 3180;
inline constexpr std::size_t kProfileListLimit = 3334;
inline constexpr int kMaxOverlays = 20;
inline constexpr int kMaxProfiles = 21;

inline constexpr char16_t kOverlayListFile[] = u"ovlNmFl.flo";
inline constexpr char16_t kProfileListFile[] = u"prfNmFl.flp";

enum class NameListKind { kOverlays, kProfiles };

// A record as texts (each cut at its field's end).
struct NameFileEntry {
  std::u16string display_name;
  std::u16string file_name;
};

// True when the texts are equal with the letters A to Z folded (no other folding).
bool EqualFoldingAsciiLetters(std::u16string_view a, std::u16string_view b);

// A UTF-16 little-endian field of `chars` characters: its text up to the first zero.
std::u16string FieldText(const BYTE* field, std::size_t chars);

// The record's bytes: both fields zero-padded, the display name cut to 64 and the file name to
// 13 characters.
std::vector<BYTE> EncodeNameFileEntry(std::u16string_view display_name, std::u16string_view file_name);
// The complete records of a list's bytes (a trailing partial record is ignored).
std::vector<NameFileEntry> DecodeNameList(const BYTE* bytes, std::size_t size);
// True for a file name of the generated form of the list: "[0-9]{1,5}.ops" or ".gps".
bool IsGeneratedFileName(std::u16string_view name, NameListKind kind);

// The work folder, a backslash and `file_name` into `path` (260 characters; at most 259);
// a backslash and the name when the work folder cannot be found. 1.
int BuildUserFilePath(UIContext* context, const WCHAR* file_name, WCHAR* path);

// 1 with the whole list file in `buffer` (3,180 or 3,334 bytes) and its size in `*count` when
// it opens (no sharing), holds 1 byte to the limit and is read completely; else 0.
int ReadOverlayList(UIContext* context, BYTE* buffer, DWORD* count);
int ReadProfileList(UIContext* context, BYTE* buffer, DWORD* count);
// Rewrites the list with the `count` bytes of `existing`, then `record` (154 bytes, or null);
// one zero record when that leaves nothing. 1 when every byte was written and moved into place.
// A read-only list is made writable first; 0 when that fails (the list is left as it was).
int WriteOverlayList(UIContext* context, const BYTE* record, const BYTE* existing, DWORD count);
int WriteProfileList(UIContext* context, const BYTE* record, const BYTE* existing, DWORD count);

// Appends {display name, file name}. A missing or empty list counts as none; a list that
// exists but cannot be read, or that the record would take past its limit, fails the add
// and stays as it was. 1 when written.
int AddOverlay(UIContext* context, const WCHAR* display_name, const WCHAR* file_name);
int AddProfile(UIContext* context, const WCHAR* display_name, const WCHAR* file_name);
// Overwrites the profile `replaced`: one rewrite of the list drops the records of that exact
// display name and those of the new display name, and appends {display name, file name}; only
// when that rewrite succeeded are the dropped records' files deleted. 0, with the list and
// every file as they were, when the list cannot be read, the record would take it past its
// limit or the rewrite fails.
int ReplaceProfile(UIContext* context, const WCHAR* replaced, const WCHAR* display_name, const WCHAR* file_name);

// 1 when a record has exactly this display name (case-sensitive).
int OverlayNameExists(UIContext* context, const WCHAR* display_name);
int ProfileNameExists(UIContext* context, const WCHAR* display_name);
// The file name (at most 13 characters and the NUL, so `file_name` holds 14) of the first
// record with exactly this display name, else of the first whose display name equals it with
// A to Z folded; 1 when found.
int FindOverlayFile(UIContext* context, const WCHAR* display_name, WCHAR* file_name);
// The display name (at most 64 characters and the NUL: 65) of the first record with exactly
// this file name, else of the first whose file name equals it with A to Z folded; 1 when found.
int FindOverlayName(UIContext* context, const WCHAR* file_name, WCHAR* display_name);
// The path (260 characters) of the file of the first record with exactly this display name.
int GetProfilePath(UIContext* context, const WCHAR* display_name, WCHAR* path);

// Deletes the file of the first record with exactly this display name and removes every
// record of that name; 1 when the list was rewritten (also when no record had the name), 0
// when it could not be read or written.
int DeleteOverlay(UIContext* context, const WCHAR* display_name);
// The same for a profile; 0 also when no record has the name (nothing changes then).
int DeleteProfile(UIContext* context, const WCHAR* display_name);

// The display names of the records whose file is there, in list order. A record whose file is
// missing (or whose name is not a generated one) is removed from the list; a file that another
// program holds open is still there and keeps its record. Empty when the list cannot be read.
std::vector<std::u16string> ListOverlayNames(UIContext* context);
std::vector<std::u16string> ListProfileNames(UIContext* context);

// A file name ("%u" of a draw of the 15-bit generator, seeded from the time in seconds, then
// ".ops" or ".gps") that names no file of the work folder and no record of the list, from up
// to 50 draws. 1 with `file_name` (14 characters) and its full `path` (260); 0 with both
// empty when every draw was taken.
int MakeOverlayFileName(UIContext* context, WCHAR* path, WCHAR* file_name);
int MakeProfileFileName(UIContext* context, WCHAR* path, WCHAR* file_name);

// The same operations on the lists of a given work folder (the calls above find the folder of
// the context's printer); an empty folder fails every operation.
namespace namelist {
enum class ReadResult { kRead, kNoList, kUnreadable };
// The list's bytes; a missing or empty file is no list, one held open elsewhere, larger than
// the limit or not read whole is unreadable.
ReadResult ReadList(const std::u16string& folder, NameListKind kind, std::vector<BYTE>* bytes);
std::vector<NameFileEntry> Entries(const std::u16string& folder, NameListKind kind);
int Add(const std::u16string& folder, NameListKind kind, const WCHAR* display_name, const WCHAR* file_name);
int Replace(const std::u16string& folder, NameListKind kind, const WCHAR* replaced, const WCHAR* display_name,
            const WCHAR* file_name);
int Delete(const std::u16string& folder, NameListKind kind, const WCHAR* display_name, bool require_listed);
std::vector<std::u16string> List(const std::u16string& folder, NameListKind kind);
}  // namespace namelist
