// Passwords in memory and in the registry: a text wiped when it goes, and the per-user
// protection the settings dialogs store passwords under.
#pragma once

#include <string>
#include <vector>

#include "win/windef.h"

namespace abmanager {

// A secret that is wiped when it goes.
struct Secret {
  std::string text;
  Secret() = default;
  explicit Secret(std::string t) : text(std::move(t)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { Wipe(); }
  void Wipe();
};

// The password protected for the current user; empty for an empty password. False when the
// protection fails (nothing is stored then).
bool ProtectPassword(const std::string& password, std::vector<BYTE>* blob);
// The password of a blob ProtectPassword made; an empty blob is the empty password. False for a
// blob that does not unprotect for this user (changed, another user's): the value counts as
// missing.
bool UnprotectPassword(const BYTE* blob, DWORD size, Secret* password);

// A REG_BINARY password value under an open key, written protected / read back.
bool WritePasswordValue(HKEY key, const char* name, const std::string& password);
bool ReadPasswordValue(HKEY key, const char* name, Secret* password);

}  // namespace abmanager
