/*
 * Finds and creates the user's work folder, reads and writes printer data, lists fonts, and
 * handles device mode and watermark records. The work folder is built from the user's profile and
 * a name in the driver's resource library, and the watermark cleanup deletes files only directly
 * inside it. Font substitution text depends on the font list: the fonts of the screen are
 * enumerated first, and only pairs whose face is in that list are written. Variable-sized data is
 * generally measured in one call and fetched in a second. Failures come back as zero, false, null
 * or an empty string, with -2 for an unknown charset.
 */
#include "prndriver/utilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plat/codepage.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "drvbase/xpi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/security.h"
#include "win/winerror.h"
#include "win/wingdi.h"
#include "win/winuser.h"
#include "win/winreg.h"
#include "win/winresource.h"
#include "win/winspool.h"

namespace {

constexpr UINT kMakerFolderString = 4424;

// A loaded library freed on every way out.
struct Library {
  explicit Library(HMODULE h) : handle(h) {}
  ~Library() {
    if (handle) FreeLibrary(handle);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE handle;
};

// Close clears the handle, so it can be called early and the same object can then receive another
// token.
struct Token {
  ~Token() { Close(); }
  void Close() {
    if (handle) CloseHandle(handle);
    handle = nullptr;
  }
  HANDLE handle = nullptr;
};

// A folder name that stays where it is put: no separators, no drive, not "." or "..".
bool IsPlainFolderName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

// A plain file with this name counts as failure. ERROR_ALREADY_EXISTS is accepted because another
// process may create the folder between the check and the call.
bool EnsureFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

using ProfileDirectoryFn = BOOL (*)(HANDLE, LPWSTR, LPDWORD);

// The length is passed in characters. An empty result stands for failure.
std::u16string ProfileOf(ProfileDirectoryFn get_profile, HANDLE token) {
  WCHAR buffer[260] = {};
  DWORD chars = 260;
  if (!get_profile(token, buffer, &chars)) return {};
  return std::u16string(plat::U16View(buffer));
}

}  // namespace

// ---- driver files and folders

BOOL GetUserWorkFolder(WCHAR* folder, HANDLE printer) {
  if (!folder) return FALSE;
  WCHAR res_path[260] = {};
  if (!FindDriverFile(printer, u"prnres.dll", res_path, sizeof(res_path))) return FALSE;
  Library resources(LoadLibraryW(res_path));
  if (!resources.handle) return FALSE;
  WCHAR maker[260] = {};
  LoadStringW(resources.handle, kMakerFolderString, maker, 260);
  const std::u16string maker_name(plat::U16View(maker));
  // The name becomes one path component, so one holding a separator or ".." would move the work
  // folder elsewhere.
  if (!IsPlainFolderName(maker_name)) return FALSE;

  Token token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.handle)) return FALSE;
  // The library must stay loaded as long as get_profile is used, because that pointer leads into
  // it. The local object keeps it until the function returns.
  Library userenv(LoadLibraryW(u"USERENV.DLL"));
  if (!userenv.handle) return FALSE;
  auto get_profile = reinterpret_cast<ProfileDirectoryFn>(GetProcAddress(userenv.handle, "GetUserProfileDirectoryW"));
  if (!get_profile) return FALSE;
  std::u16string profile = ProfileOf(get_profile, token.handle);
  // The system account (the spooler) works for the user its thread impersonates.
  if (profile.size() < 3 || plat::ToLower(profile).find(u"system32\\config\\systemprofile") != std::u16string::npos) {
    // The process token is closed first because OpenThreadToken writes into the same handle field.
    // If the thread has no token, the profile found before is kept.
    token.Close();
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token.handle))
      profile = ProfileOf(get_profile, token.handle);
  }
  token.Close();
  if (profile.size() < 3) return FALSE;

  std::u16string path = profile;
  // CreateDirectoryW makes one level at a time, so the parents come first. The limit of 259 leaves
  // room for the terminator in the caller's buffer.
  for (const std::u16string& part : {maker_name, std::u16string(u"QTR-5165"), std::u16string(u"PS3")}) {
    path += u"\\";
    path += part;
    if (path.size() > 259 || !EnsureFolder(path)) return FALSE;
  }
  std::memset(folder, 0, 260 * sizeof(WCHAR));
  std::copy(path.begin(), path.end(), folder);
  return TRUE;
}

// Tests the right by really creating a subkey, then removes it. The probe handle is closed before
// the deletion, since a key disappears only once its last handle is closed. A failed removal does
// not change the answer.
int CanWriteToRegistry() {
  HKEY printers = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &printers, nullptr) != ERROR_SUCCESS)
    return 0;
  HKEY probe = nullptr;
  const LONG made = RegCreateKeyExW(printers, u"CanWrite2Registry", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                    nullptr, &probe, nullptr);
  if (probe) RegCloseKey(probe);
  RegCloseKey(printers);
  if (made != ERROR_SUCCESS) return 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0, KEY_SET_VALUE,
                    &printers) == ERROR_SUCCESS) {
    RegDeleteKeyW(printers, u"CanWrite2Registry");
    RegCloseKey(printers);
  }
  return 1;
}

// ---- printer data

WORD ReadFontSubAll(HANDLE printer, std::unique_ptr<BYTE[]>* out) {
  if (!out) return 0;
  // Clearing the result first means that a return of 0 always leaves the caller with a null block.
  out->reset();
  DWORD type = 0, needed = 0;
  WCHAR name[] = u"FontSubAll";
  GetPrinterDataW(printer, name, &type, nullptr, 0, &needed);
  // The size is returned as a WORD, so a block over 65535 bytes is refused rather than reported
  // with a truncated length.
  if (needed == 0 || needed > 0xFFFF) return 0;
  auto block = std::make_unique<BYTE[]>(needed);
  std::memset(block.get(), 0, needed);
  DWORD got = 0;
  // If the value grew after it was measured, this call fails and nothing is handed out.
  if (GetPrinterDataW(printer, name, &type, block.get(), needed, &got) != ERROR_SUCCESS) return 0;
  *out = std::move(block);
  return WORD(needed);
}

DWORD WriteOverlaysPrinterData(HANDLE printer, LPCWSTR text) {
  std::u16string value(plat::U16View(text));
  WCHAR name[] = u"Overlays";
  // The byte count includes the terminator, which a u16string keeps behind its text: two
  // characters are written as 6 bytes.
  return SetPrinterDataW(printer, name, REG_SZ, reinterpret_cast<LPBYTE>(value.data()),
                         DWORD((value.size() + 1) * sizeof(WCHAR)));
}

// ---- fonts

std::u16string_view FontList::Name(int i) const {
  if (!names || i < 0 || i >= total) return {};
  return plat::U16View(names.get() + std::size_t(i) * kFontListNameChars);
}

namespace {

bool Listed(DWORD font_type) { return (font_type & (TRUETYPE_FONTTYPE | DEVICE_FONTTYPE)) != 0; }

// Counts families with their duplicates, so the number is an upper bound for the second pass.
// Returning 1 keeps the enumeration going.
int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD font_type, LPARAM param) {
  auto* list = reinterpret_cast<FontList*>(param);
  if (Listed(font_type) && list->count < INT16_MAX) ++list->count;
  return 1;
}

int CALLBACK StoreFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD font_type, LPARAM param) {
  auto* list = reinterpret_cast<FontList*>(param);
  // During this pass total is the room allocated, so a font that appeared since the count cannot
  // write past the arrays.
  if (!Listed(font_type) || list->count >= list->total) return 1;
  WCHAR face[kFontListNameChars] = {};
  std::copy_n(font->lfFaceName, kFontListNameChars - 1, face);
  // With DEFAULT_CHARSET a family is reported once per character set. Only the first report is
  // stored, so its charset is the one kept.
  for (int i = 0; i < list->count; ++i)
    if (list->Name(i) == plat::U16View(face)) return 1;
  std::copy_n(face, kFontListNameChars, list->name_cursor);
  // The three cursors and count must advance together, since the same index is used for name, kind
  // and charset.
  list->name_cursor += kFontListNameChars;
  *list->kind_cursor++ = (font_type & TRUETYPE_FONTTYPE) ? kFontKindTrueType : kFontKindDevice;
  *list->charset_cursor++ = font->lfCharSet;
  ++list->count;
  return 1;
}

}  // namespace

// Runs two passes over the same query: one to size the arrays and one to fill them. A null device
// context gives null; a device without suitable fonts gives an empty list.
std::unique_ptr<FontList> EnumerateFonts(HDC dc) {
  if (!dc) return nullptr;
  auto list = std::make_unique<FontList>();
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(dc, &query, CountFamily, reinterpret_cast<LPARAM>(list.get()), 0);
  const std::size_t n = std::size_t(list->count);
  // At least one slot is allocated, so the arrays exist even when no font was counted.
  list->names = std::make_unique<WCHAR[]>(std::max<std::size_t>(n, 1) * kFontListNameChars);
  list->kinds = std::make_unique<int32_t[]>(std::max<std::size_t>(n, 1));
  list->charsets = std::make_unique<int16_t[]>(std::max<std::size_t>(n, 1));
  std::memset(list->names.get(), 0, std::max<std::size_t>(n, 1) * kFontListNameChars * sizeof(WCHAR));
  list->total = list->count;  // the room; the second pass counts again
  list->count = 0;
  list->name_cursor = list->names.get();
  list->kind_cursor = list->kinds.get();
  list->charset_cursor = list->charsets.get();
  EnumFontFamiliesExW(dc, &query, StoreFamily, reinterpret_cast<LPARAM>(list.get()), 0);
  // From here on total is the number of stored entries, which duplicates make smaller than the
  // room.
  list->total = list->count;
  return list;
}

// Returns -2 when the face is not listed. The search moves the list's own cursors, so it must not
// run on one list from two places at once.
int16_t GetFontCharset(FontList* list, LPCWSTR face) {
  if (!list || list->total <= 0 || !face) return -2;
  list->name_cursor = list->names.get();
  list->charset_cursor = list->charsets.get();
  for (int i = 0; i < list->total; ++i, list->name_cursor += kFontListNameChars, ++list->charset_cursor)
    if (plat::U16View(list->name_cursor) == plat::U16View(face)) return *list->charset_cursor;
  return -2;
}

// The text is a run of face and device names, each ended by NUL. The return value is the new end,
// or the old one when nothing was added. A face already present keeps its first device name.
WCHAR* AppendSubstitutionPair(WCHAR* start, WCHAR* end, const WCHAR* limit, LPCWSTR face, LPCWSTR device) {
  const std::u16string_view f = plat::U16View(face), d = plat::U16View(device);
  for (const WCHAR* p = start; p < end;) {
    const std::u16string_view name = plat::U16View(p);
    if (name == f) return end;
    p += name.size() + 1;
    p += plat::U16Len(p) + 1;  // the device font name
  }
  // A pair is written whole or not at all. "Abc" with "Xyz" needs 3 + 3 + 2 = 8 characters.
  if (limit - end < std::ptrdiff_t(f.size() + d.size() + 2)) return end;
  end = std::copy(f.begin(), f.end(), end);
  *end++ = 0;
  end = std::copy(d.begin(), d.end(), end);
  *end++ = 0;
  return end;
}

// Returns the bytes needed whether or not they were written, so a null text serves as a size
// query. Pairs dropped as duplicates or for lack of room are counted too, which makes the result
// an upper bound. Zero means the fonts could not be listed.
DWORD BuildFontSubstitutionText(const XpiDescription* description, WCHAR* text, DWORD size_bytes) {
  const DWORD chars = size_bytes / sizeof(WCHAR);
  if (text && size_bytes) std::memset(text, 0, size_bytes);
  HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return 0;
  std::unique_ptr<FontList> fonts = EnumerateFonts(dc);
  DeleteDC(dc);
  if (!fonts) return 0;
  // The write limit leaves room for the final NUL.
  WCHAR* end = text;
  const WCHAR* limit = text && chars > 0 ? text + chars - 1 : text;
  std::size_t counted = 0;
  const char* list = description ? description->substitution_list() : nullptr;
  auto ansi = [](const char* s) {
    std::u16string w = plat::FromAnsi(s);
    if (w.size() > 63) w.resize(63);
    return w;
  };
  // The list alternates face and device names, each ended by NUL, and an empty face ends it. Both
  // are consumed before the font check, so a skipped pair does not throw the reading out of step.
  while (list && *list) {
    const std::u16string face = ansi(list);
    list += std::strlen(list) + 1;
    const std::u16string device = ansi(list);
    list += std::strlen(list) + 1;
    bool shown = false;
    for (int i = 0; i < fonts->total && !shown; ++i) shown = fonts->Name(i) == face;
    if (!shown) continue;
    if (text) end = AppendSubstitutionPair(text, end, limit, face.c_str(), device.c_str());
    counted += face.size() + device.size() + 2;
    // A face with a suffix in brackets is also entered without it. "Abc (W1)" with "Xyz" counts 8
    // + 3 + 2 = 13 characters and the short form 3 + 3 + 2 = 8, so the result is 21 * 2 + 2 = 44
    // bytes.
    if (const auto cut = face.find(u" ("); cut != std::u16string::npos) {
      const std::u16string shorter = face.substr(0, cut);
      if (text) end = AppendSubstitutionPair(text, end, limit, shorter.c_str(), device.c_str());
      counted += shorter.size() + device.size() + 2;
    }
  }
  if (text && chars > 0) *end = 0;
  return DWORD(counted * 2 + 2);
}

// ---- device mode

int16_t GetOutputPaperSize(const BYTE* devmode) {
  if (!devmode) return 0;
  ConstPrivateDevmode pd(devmode + kPublicDevmodeSize);
  switch (pd.OutputSizeMode()) {
    case 0:
    case 2: return reinterpret_cast<const DEVMODEW*>(devmode)->dmPaperSize;
    case 1: return pd.OutputPaperSize();
    default: return 0;
  }
}

// ---- watermark records

namespace {

// Reads up to kWatermarkPathChars characters, so a path without a terminator cannot run past its
// field.
std::u16string RecordPath(const BYTE* record, std::size_t offset) {
  std::u16string path;
  for (std::size_t i = 0; i < kWatermarkPathChars; ++i) {
    char16_t c;
    std::memcpy(&c, record + offset + i * 2, 2);
    if (c == 0) break;
    path.push_back(c);
  }
  return path;
}

// Whether `path` names a file the renderer was asked to write directly in `folder`: eight
// hexadecimal digits and ".WM" or ".CWM".
bool IsRenderedFileOf(const std::u16string& path, const std::u16string& folder) {
  if (!IsDirectlyInFolder(path, folder)) return false;
  const std::u16string upper = plat::ToUpper(path.substr(folder.size() + 1));
  // A name of eight characters or fewer gets an empty extension and is refused below, so the loop
  // can read eight characters. "0012ab3f.cwm" passes and "12ab.wm" does not.
  const std::u16string_view ext = upper.size() > 8 ? std::u16string_view(upper).substr(8) : std::u16string_view();
  if (ext != u".WM" && ext != u".CWM") return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (!((upper[i] >= u'0' && upper[i] <= u'9') || (upper[i] >= u'A' && upper[i] <= u'F'))) return false;
  return true;
}

}  // namespace

// The folder must be given without a trailing backslash, because the character right after it in
// the path has to be one. For "C:\w", "C:\w\a.WM" is accepted, while "C:\w\b\a.WM" and
// "C:\work\a.WM" are not.
bool IsDirectlyInFolder(std::u16string_view path, std::u16string_view folder) {
  if (folder.empty() || path.size() <= folder.size() + 1) return false;
  if (!plat::EqualsNoCase(path.substr(0, folder.size()), folder) || path[folder.size()] != u'\\') return false;
  const std::u16string_view name = path.substr(folder.size() + 1);
  return name != u"." && name != u".." && name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

// Returns how many files were really deleted, from 0 to 2. The record's paths are checked against
// the work folder first, so a record naming some other file deletes nothing. The record itself is
// not changed.
int DeleteRenderedWatermarkFiles(const BYTE* record, HANDLE printer) {
  if (!record) return 0;
  WCHAR folder[260] = {};
  if (!GetUserWorkFolder(folder, printer)) return 0;
  const std::u16string work(plat::U16View(folder));
  int deleted = 0;
  for (std::size_t offset : {WatermarkData::kFile, WatermarkData::kColorFile}) {
    const std::u16string path = RecordPath(record, offset);
    if (path.empty() || !IsRenderedFileOf(path, work)) continue;
    if (DeleteFileW(path.c_str())) ++deleted;
  }
  return deleted;
}

// Judges by the stored paths alone, without looking at the disk. The whole flags field is
// overwritten, so other bits in it are not kept.
void MarkWatermarkRendered(HANDLE, BYTE* record) {
  if (!record) return;
  const bool rendered =
      !RecordPath(record, WatermarkData::kFile).empty() || !RecordPath(record, WatermarkData::kColorFile).empty();
  const uint32_t flags = rendered ? kWatermarkRendered : kWatermarkNotRendered;
  std::memcpy(record + WatermarkData::kFlags, &flags, 4);
}

std::u16string ComboItemText(HWND combo, LRESULT index) {
  // A combo without a selection reports -1, which arrives here as the index and gives an empty
  // string.
  if (index < 0) return {};
  const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  // The reported length leaves out the terminator, which CB_GETLBTEXT also writes, hence the extra
  // character.
  std::vector<WCHAR> text(static_cast<std::size_t>(n) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  return std::u16string(plat::U16View(text.data()));
}

std::u16string ComboSelectedText(HWND combo) {
  return combo ? ComboItemText(combo, SendMessageW(combo, CB_GETCURSEL, 0, 0)) : std::u16string();
}
