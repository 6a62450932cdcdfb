// The name of the directory query's result file, shared by its writer and the find dialog's
// reader.
#pragma once

#include <string>
#include <string_view>

namespace ldapquery {

// The result file's name for a server text: "ldap_IPV6.dat" when it holds a ':', else
// "ldap_" + the text + ".dat", every character but letters, digits, '.' and '-' made '_'
// (the text is the user's and must not lead out of the profile folder).
std::string ResultFileName(std::string_view server);

}  // namespace ldapquery
