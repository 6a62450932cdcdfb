// Who a process and a thread stand for: the process user, a thread's impersonation and the
// administrators among the machine's users.
#include "plat/identity.h"

#include <cstdlib>

#include "base/machine.h"
#include "plat/testing/identity.h"
#include "plat/unicode.h"

namespace plat {
namespace {
// Empty while the thread acts as the process user; one thread's impersonation does not show in
// another.
thread_local std::optional<std::u16string> t_impersonated;
}

std::u16string ProcessUser() {
  const char* u = std::getenv(kUserEnv);
  // An unset and an empty variable both give "tester".
  return u && *u ? FromUtf8(u) : std::u16string(u"tester");
}

std::optional<std::u16string> ThreadImpersonation() { return t_impersonated; }
void SetThreadImpersonation(std::optional<std::u16string> user) { t_impersonated = std::move(user); }
std::u16string EffectiveUser() { return t_impersonated ? *t_impersonated : ProcessUser(); }

bool IsSystemUser(std::u16string_view user) { return EqualsNoCase(user, kSystemUser); }

bool IsAdministrator(std::u16string_view user) {
  if (IsSystemUser(user)) return true;
  const std::u16string list = MachineSetting("Administrators", u"Administrator");
  std::size_t i = 0;
  // Walks the pieces between semicolons. "Administrator;kim" gives [0,13) and [14,17), then i = 18
  // passes the size 17 and ends the loop. Pieces are compared whole, without trimming spaces.
  while (i <= list.size()) {
    std::size_t j = list.find(u';', i);
    if (j == std::u16string::npos) j = list.size();
    if (EqualsNoCase(std::u16string_view(list).substr(i, j - i), user)) return true;
    i = j + 1;
  }
  return false;
}

}  // namespace plat
