/*
 * Keeps passwords readable in memory for a short time and stores them in the registry only as
 * DPAPI blobs. Writing goes through ProtectPassword and reading through UnprotectPassword, and an
 * empty password skips DPAPI both ways as a value of zero bytes.
 */
#include "secret.h"

#include <string.h>

#include "win/dpapi.h"
#include "win/memoryapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace abmanager {

void Secret::Wipe() {
  // The bytes are overwritten before clear(), which would set the size to 0 and leave nothing to
  // wipe; explicit_bzero is not optimised away.
  explicit_bzero(text.data(), text.size());
  text.clear();
}

bool ProtectPassword(const std::string& password, std::vector<BYTE>* blob) {
  blob->clear();
  if (password.empty()) return true;
  std::vector<BYTE> clear(password.begin(), password.end());
  DATA_BLOB in{static_cast<DWORD>(clear.size()), clear.data()}, out{};
  const BOOL ok = CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  // Wiped before the result is tested, so the copy goes on failure too.
  explicit_bzero(clear.data(), clear.size());
  if (!ok) return false;
  blob->assign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return true;
}

bool UnprotectPassword(const BYTE* blob, DWORD size, Secret* password) {
  // Emptied first, so a failure leaves no earlier password behind.
  password->Wipe();
  if (size == 0) return true;
  DATA_BLOB in{size, const_cast<BYTE*>(blob)}, out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  password->text.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  explicit_bzero(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return true;
}

bool WritePasswordValue(HKEY key, const char* name, const std::string& password) {
  std::vector<BYTE> blob;
  if (!ProtectPassword(password, &blob)) return false;
  return RegSetValueExA(key, name, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())) == ERROR_SUCCESS;
}

bool ReadPasswordValue(HKEY key, const char* name, Secret* password) {
  DWORD type = 0, size = 0;
  // The first query gives only type and size; a size of 0 needs no second one.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY) return false;
  std::vector<BYTE> blob(size);
  if (size && RegQueryValueExA(key, name, nullptr, &type, blob.data(), &size) != ERROR_SUCCESS) return false;
  return UnprotectPassword(blob.data(), size, password);
}

}  // namespace abmanager
