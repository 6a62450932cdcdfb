// The manager library's shared frame: the language library of one operation with its message
// boxes, the text helpers, and the wrappers that store one contact or one group into a book
// of the private address database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "contactdb/records.h"
#include "win/windef.h"

namespace abmanager {

inline constexpr const char16_t* kFixedCaption = u"Korvath Norv AddressBook";
inline constexpr const char16_t* kNoLanguage = u"Unable to load language dll";
inline constexpr const char16_t* kNoText = u"Failed to load the string from the Language Dll";

// Text numbers of the language library used by the fetch paths.
namespace text {
inline constexpr UINT kCaption = 58, kDeviceBook = 60, kMapiBook = 61, kWabBook = 62;
inline constexpr UINT kNoMemory = 101, kGeneralError = 102;
inline constexpr UINT kDeviceContacts = 150, kDeviceGroups = 151, kMapiContacts = 152, kWabContacts = 154;
inline constexpr UINT kBookFull = 209, kTooManyGroups = 210, kNoDevice = 211;
inline constexpr UINT kNoDatabase = 334, kOpenFailed = 344, kStoreFailed = 345, kGroupFailed = 346;
inline constexpr UINT kRegistryFailed = 342, kNoSocket = 226, kBadAddress = 225;
}  // namespace text

// How a message box looks: the icon, and whether it is task-modal.
enum class Box { kError, kErrorModeless, kWarning, kInformation };

// The language library, loaded for one operation and freed with the object.
class Language {
 public:
  Language();
  ~Language();
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

  // False after "Unable to load language dll" was shown (once, at construction).
  bool Loaded() const { return module_ != nullptr; }
  HMODULE Module() const { return module_; }
  // The text, trailing white space removed; empty after the fixed message when missing.
  std::string Text(UINT id);
  // A message box of text `id` with caption text 58, no owner.
  void Show(UINT id, Box box);

 private:
  HMODULE module_ = nullptr;
  std::u16string caption_;
  bool caption_read_ = false;
};

// Reads text `id` into `buffer` (ANSI), trailing blanks (space, tab, line breaks) removed
// without splitting a double-byte character; the remaining length. A missing text shows the
// fixed message (owned by `owner`), leaves the empty text and gives 0.
int LoadLanguageText(HMODULE library, UINT id, char* buffer, int size, HWND owner = nullptr);

// True for a non-empty text of single-byte spaces and double-byte spaces (0x81 0x40 or
// 0x81 0xC0) only.
bool IsBlankText(const char* text);
// True when the text holds a ':' and another after it.
bool IsIPv6Literal(const char* text);

// Results of StoreContactInBook.
inline constexpr int kStoreFailed = 0, kStored = 1, kStoreFull = 2;

// Mode 2 stores a new contact (and adds it to `group_key` when not 0); mode 4 adds an already
// stored contact to one more group.
int StoreContactInBook(const char* book, contactdb::ContactRecord* record, std::int32_t group_key, std::int32_t mode);
// Creates the group at `group_key` (AddNewGroup mode 5); `extra` is given as a text and passed
// as its eight bytes padded with zeros.
bool StoreGroupInBook(const char* book, const char* name, std::int32_t group_key, const char* reading,
                      const char* extra);

// Opens `book` with `mode` ('r' or 'w') through the private database's Open; when that does
// not answer 1, closes whatever the process left open and tries once more.
bool OpenBookWithRetry(std::int32_t (*open)(const char*, char), void (*close)(), const char* book, char mode);

// A library loaded by name for the length of one call.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char16_t* name);
  ~LoadedLibrary() { Free(); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  void Free();
  explicit operator bool() const { return module_ != nullptr; }
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

 private:
  void* Symbol(const char* name) const;
  HMODULE module_;
};

// The profile folder ("%USERPROFILE%"); empty when it cannot be expanded.
std::u16string ProfileFolder();

// Copies `value` into a fixed text field of `size` bytes (terminator included), cut so that
// no double-byte character of the ANSI code page is split.
void CopyField(char* field, std::size_t size, std::string_view value);

// The display name from the two names: "Last First" under code page 932, else "First Last",
// within 80 bytes.
std::string ComposeDisplayName(std::string_view first, std::string_view last);

}  // namespace abmanager
