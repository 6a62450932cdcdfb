// Tokens as the layer's users: who a token stands for, and a user's security identifier.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The user a token handle stands for; nullopt with ERROR_INVALID_HANDLE (not a token) or
// ERROR_ACCESS_DENIED (opened without TOKEN_QUERY) in `*error`.
std::optional<std::u16string> UserOfToken(void* token, unsigned* error);
// The security identifier of a user of the machine (S-1-5-18 for SYSTEM), in its binary form.
std::string SidOfUser(std::u16string_view user);

}  // namespace plat
