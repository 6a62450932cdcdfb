/*
 * Fetches texts from the language library and shows them in message boxes. A LanguageLibrary
 * object holds the module for one scope, and texts are copied into the caller's buffers, so they
 * outlast it.
 */
#include "language.h"

#include "abmanager/frame.h"
#include "plat/codepage.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace abviewer {

LanguageLibrary::LanguageLibrary(HWND owner) : module_(LoadLibraryW(u"ablang.dll")) {
  if (!module_) MessageBoxW(owner, kNoLanguage, abmanager::kFixedCaption, MB_OK | MB_ICONERROR);
}

LanguageLibrary::~LanguageLibrary() {
  if (module_) FreeLibrary(module_);
}

int LoadLanguageString(HWND owner, HMODULE library, UINT id, char* buffer, int capacity) {
  return abmanager::LoadLanguageText(library, id, buffer, capacity, owner);
}

int ShowLanguageMessage(HWND owner, UINT text_id, UINT caption_id, UINT style, BoxOpenFlag* box_open) {
  // The inner scope frees the library before the box appears, so it is not kept loaded while the
  // user decides.
  char message[256] = {}, caption[256] = {};
  {
    LanguageLibrary lang(owner);
    if (!lang) return 0;
    LoadLanguageString(owner, lang.Module(), text_id, message, sizeof message);
    LoadLanguageString(owner, lang.Module(), caption_id, caption, sizeof caption);
  }
  // Raised only around the box itself; a failed library load returns without touching it.
  if (box_open) *box_open = 1;
  const int answer = MessageBoxW(owner, plat::FromAnsi(message).c_str(), plat::FromAnsi(caption).c_str(), style);
  if (box_open) *box_open = 0;
  return answer;
}

}  // namespace abviewer
