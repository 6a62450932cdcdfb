// The viewer's texts from the language library "ablang.dll", loaded by name for one
// operation, and its messages.
#pragma once

#include <atomic>

#include "win/windef.h"

namespace abviewer {

// Text numbers used here.
namespace text {
inline constexpr UINT kCaption = 58, kPrivateBook = 59, kDeviceBook = 60, kMapiBook = 61, kOutlookBook = 62;
inline constexpr UINT kSearchBook = 63, kOneTouch = 64, kAllContacts = 65, kImportBook = 66, kGroupFolder = 56;
inline constexpr UINT kPrivateContacts = 148, kPrivateGroups = 149, kDeviceContacts = 150, kDeviceGroups = 151;
inline constexpr UINT kImportContacts = 157, kImportGroups = 158;
inline constexpr UINT kNoDevice = 211, kNoSocket = 226, kNoManager = 335;
inline constexpr UINT kNoMemory = 101, kNoProfile = 102, kNoDatabase = 334, kOpenFailed = 344;
inline constexpr UINT kRegistryFailed = 342, kMissingExport = 348, kNoGroupExports = 349;
inline constexpr UINT kDeviceChoiceFailed = 494;
}  // namespace text

inline constexpr const char16_t* kNoLanguage = u"Unable to load Language dll";

// The language library of one operation; "Unable to load Language dll" (owned by `owner`)
// when it cannot be loaded.
class LanguageLibrary {
 public:
  explicit LanguageLibrary(HWND owner);
  ~LanguageLibrary();
  LanguageLibrary(const LanguageLibrary&) = delete;
  LanguageLibrary& operator=(const LanguageLibrary&) = delete;
  HMODULE Module() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }

 private:
  HMODULE module_;
};

// Text `id` into `buffer` (capacity in bytes), trailing blanks removed at character
// boundaries of the ANSI code page; 0 and empty text after the fixed message when missing.
int LoadLanguageString(HWND owner, HMODULE library, UINT id, char* buffer, int capacity);
// A message box owned by `owner` with texts `text_id` and `caption_id`; the button pressed, 0
// without the language library. `*box_open` (when given) is 1 while the box is shown.
// The flag is read by the main window while workers show their boxes, so it is atomic.
using BoxOpenFlag = std::atomic<int>;
int ShowLanguageMessage(HWND owner, UINT text_id, UINT caption_id, UINT style, BoxOpenFlag* box_open = nullptr);

}  // namespace abviewer
