// The name of the directory query's result file and of its sections, shared by its writer and
// the find dialog's reader.
#pragma once

#include <string>
#include <string_view>

namespace ldapquery {

// The result file's name for a server text: "ldap_IPV6.dat" when it holds a ':', else
// "ldap_" + the text + ".dat", every character but letters, digits, '.' and '-' made '_'
// (the text is the user's and must not lead out of the profile folder).
std::string ResultFileName(std::string_view server);

// A language text with a number in it (the sections' "Entry%d", a count's "%d entries"): the
// number in place of the text's first integer conversion ("%d", "%i" or "%u"); "%%" is a percent
// sign, any other '%' stays as it is. The text is never given to printf as a format, so a
// translation holding "%s" cannot make a reader read past its arguments.
std::string NumberedText(std::string_view format, long long number);

}  // namespace ldapquery
