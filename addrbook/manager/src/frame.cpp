// The manager's frame: language texts and boxes, text helpers and the two store wrappers.
#include "abmanager/frame.h"

#include <cstring>

#include "codepage/mbcs.h"
#include "contactdb/records.h"
#include "plat/codepage.h"
#include "win/libloaderapi.h"
#include "win/processenv.h"
#include "win/winnls.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace abmanager {

namespace {

// Language::Show passes no owner window, so MB_TASKMODAL is what disables the calling thread's
// other top-level windows; kErrorModeless leaves them usable.
UINT BoxFlags(Box box) {
  switch (box) {
    case Box::kError: return MB_OK | MB_ICONERROR | MB_TASKMODAL;
    case Box::kErrorModeless: return MB_OK | MB_ICONERROR;
    case Box::kWarning: return MB_OK | MB_ICONWARNING | MB_TASKMODAL;
    case Box::kInformation: return MB_OK | MB_ICONINFORMATION | MB_TASKMODAL;
  }
  return MB_OK;
}

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The contactdb functions the wrappers call.
using OpenFn = std::int32_t (*)(const char*, char);
using CloseFn = void (*)();
using AddContactFn = std::int32_t (*)(contactdb::ContactRecord*, std::int32_t, std::int32_t, const char*);
using AddGroupFn = std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, const char*, const void*);

}  // namespace

// 1 means opened. After true the caller must call close(); after false the second attempt was the
// last.
bool OpenBookWithRetry(OpenFn open, CloseFn close, const char* book, char mode) {
  if (open(book, mode) == 1) return true;
  close();
  return open(book, mode) == 1;
}

LoadedLibrary::LoadedLibrary(const char16_t* name) : module_(LoadLibraryW(name)) {}

// Clearing module_ makes a second call do nothing and Symbol() return null. Pointers fetched
// earlier are invalid once the library is unloaded.
void LoadedLibrary::Free() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

void* LoadedLibrary::Symbol(const char* name) const {
  return module_ ? reinterpret_cast<void*>(GetProcAddress(module_, name)) : nullptr;
}

// The constructor reports a failed load itself, so callers test Loaded() and can return without
// another box.
Language::Language() {
  module_ = LoadLibraryW(u"ablang.dll");
  if (!module_) MessageBoxW(nullptr, kNoLanguage, kFixedCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

Language::~Language() {
  if (module_) FreeLibrary(module_);
}

// Empty when the library is not loaded or the text is missing; the second case also shows a box
// from LoadLanguageText. A text is limited to 255 bytes.
std::string Language::Text(UINT id) {
  char buffer[256] = {};
  if (!module_) return {};
  int n = LoadLanguageText(module_, id, buffer, sizeof buffer);
  return std::string(buffer, static_cast<std::size_t>(n));
}

void Language::Show(UINT id, Box box) {
  // The caption is read at the first box and kept, so an object that shows nothing does not load
  // it.
  if (!caption_read_) {
    caption_ = plat::FromAnsi(Text(text::kCaption));
    caption_read_ = true;
  }
  std::u16string message = plat::FromAnsi(Text(id));
  MessageBoxW(nullptr, message.c_str(), caption_.c_str(), BoxFlags(box));
}

// Returns the length in bytes without trailing blanks. A missing text or library shows a box and
// leaves an empty string; a null buffer or a size below 1 returns 0 silently.
int LoadLanguageText(HMODULE library, UINT id, char* buffer, int size, HWND owner) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  int n = library ? LoadStringA(library, id, buffer, size) : 0;
  if (n <= 0) {
    buffer[0] = '\0';
    MessageBoxW(owner, kNoText, kFixedCaption, MB_OK | MB_ICONERROR);
    return 0;
  }
  // Walk the characters so a trail byte that looks like a blank is never taken for one.
  unsigned cp = codepage::AnsiCodePage();
  std::string_view s(buffer, static_cast<std::size_t>(n));
  std::size_t keep = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = codepage::CharLength(cp, s, i);
    // `keep` is the end of the last character that is not a blank, so inner blanks survive: "Add
    // to \n" has 8 bytes and is cut to 6.
    if (len != 1 || !IsTrailingBlank(s[i])) keep = i + len;
    i += len;
  }
  buffer[keep] = '\0';
  return static_cast<int>(keep);
}

// True for a text of one or more spaces and nothing else; null and empty give false, which
// AddToBook relies on to accept a contact with one name.
bool IsBlankText(const char* text) {
  if (!text || !*text) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    if (*p == ' ') {
      ++p;
    } else if (IsDBCSLeadByte(*p)) {
      // The double-byte space is 0x81 0x40; the mask drops the second byte's top bit, so 0xC0
      // matches too. Testing p[1] first keeps the step of two from passing the terminator.
      if (*p != 0x81 || !p[1] || (p[1] & 0x7F) != 0x40) return false;
      p += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Two colons anywhere are enough: "::1" is true, "host:389" is false. Nothing else about the
// address is checked.
bool IsIPv6Literal(const char* text) {
  if (!text) return false;
  const char* first = std::strchr(text, ':');
  return first && std::strchr(first + 1, ':');
}

int StoreContactInBook(const char* book, contactdb::ContactRecord* record, std::int32_t group_key, std::int32_t mode) {
  Language language;
  if (!language.Loaded()) return kStoreFailed;
  LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    language.Show(334, Box::kError);
    return kStoreFailed;
  }
  auto open = db.Get<OpenFn>("Open");
  auto close = db.Get<CloseFn>("Close");
  if (!open || !close) {
    language.Show(345, Box::kError);
    return kStoreFailed;
  }
  if (!OpenBookWithRetry(open, close, book, 'w')) {
    language.Show(344, Box::kError);
    return kStoreFailed;
  }
  if (mode == 4) close();  // mode 4 opens the books it needs itself
  auto add = db.Get<AddContactFn>("AddNewContact");
  // A missing AddNewContact gives 0, which falls through to the general failure below and still
  // closes the book.
  std::int32_t result = add ? add(record, group_key, mode, book) : 0;
  if (result == 1) {
    close();
    return kStored;
  }
  // A full book or group is a warning for a new contact or membership; an existing contact
  // that cannot be stored again (mode 3) is a failure like any other.
  if (add && mode != 3 && (result == -3 || result == -12)) {
    language.Show(text::kBookFull, Box::kWarning);
    close();
    return kStoreFull;
  }
  language.Show(345, Box::kError);
  close();
  return kStoreFailed;
}

bool StoreGroupInBook(const char* book, const char* name, std::int32_t group_key, const char* reading,
                      const char* extra) {
  Language language;
  if (!language.Loaded()) return false;
  LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    language.Show(334, Box::kError);
    return false;
  }
  auto open = db.Get<OpenFn>("Open");
  auto close = db.Get<CloseFn>("Close");
  // Fetched before the book is opened, so a missing function needs no close().
  auto add = db.Get<AddGroupFn>("AddNewGroup");
  if (!open || !close || !add) {
    language.Show(346, Box::kError);
    return false;
  }
  if (!OpenBookWithRetry(open, close, book, 'w')) {
    language.Show(344, Box::kError);
    return false;
  }
  // The extra bytes are the text's first eight bytes, zero-padded.
  std::uint8_t bytes[8] = {};
  if (extra) std::memcpy(bytes, extra, std::min<std::size_t>(std::strlen(extra), sizeof bytes));
  // 64 bytes of text and a terminator; a null name or reading becomes an empty field.
  char name_field[65] = {}, reading_field[65] = {};
  CopyField(name_field, sizeof name_field, name ? name : "");
  CopyField(reading_field, sizeof reading_field, reading ? reading : "");
  std::int32_t result = add(name_field, group_key, book, 5, reading_field, bytes);
  if (result != 1) {
    language.Show(346, Box::kError);
    close();
    return false;
  }
  close();
  return true;
}

std::u16string ProfileFolder() {
  char16_t buffer[261] = {};
  DWORD n = ExpandEnvironmentStringsW(u"%USERPROFILE%", buffer, 261);
  // The count includes the terminator, and a count above 261 means the buffer was too small.
  if (n == 0 || n > 261) return {};
  std::u16string folder(buffer);
  // An undefined variable is left in the text as it stands, so a remaining percent sign means
  // there is no folder. A real path containing one is refused as well.
  if (folder.empty() || folder.find(u'%') != std::u16string::npos) return {};
  return folder;
}

// Keeps at most size - 1 bytes and adds the terminator: a field of 65 holds 64. Bytes after the
// terminator are left alone, and a size of 0 writes nothing.
void CopyField(char* field, std::size_t size, std::string_view value) {
  if (!size) return;
  std::string_view cut = codepage::CutToBytes(codepage::AnsiCodePage(), value, size - 1);
  std::memcpy(field, cut.data(), cut.size());
  field[cut.size()] = '\0';
}

std::string ComposeDisplayName(std::string_view first, std::string_view last) {
  constexpr std::size_t kLimit = 80;
  unsigned cp = codepage::AnsiCodePage();
  bool last_first = cp == 932;
  std::string_view pieces[] = {last_first ? last : first, " ", last_first ? first : last};
  std::string out;
  // The 80 bytes are shared, blank included: pieces of 70 and 20 bytes give 70 + 1 + at most 9.
  // Under code page 932 (Japanese) the last name comes first and so is cut last.
  for (std::string_view piece : pieces) out += codepage::CutToBytes(cp, piece, kLimit - out.size());
  return out;
}

}  // namespace abmanager
