// Who a process and a thread stand for. A process runs as the user named by MFP_USER
// ("tester" when unset); "SYSTEM" is the system account. A thread may impersonate another
// user; then the thread's token stands for that user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

inline constexpr const char* kUserEnv = "MFP_USER";
inline constexpr const char16_t* kSystemUser = u"SYSTEM";

std::u16string ProcessUser();
// The user the calling thread impersonates, if any.
std::optional<std::u16string> ThreadImpersonation();
// The impersonated user, else the process user.
std::u16string EffectiveUser();

bool IsSystemUser(std::u16string_view user);
// SYSTEM, and the names of the machine setting "Administrators".
bool IsAdministrator(std::u16string_view user);

}  // namespace plat
