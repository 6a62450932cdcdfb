// The name of the directory query's result file, shared by its writer and the find dialog's
// reader, and the section names of the files whose sections are numbered by text 243 (this
// result file and the viewer's selection files).
#pragma once

#include <string>
#include <string_view>

namespace ldapquery {

// The result file's name for a server text: "ldap_IPV6.dat" when it holds a ':', else
// "ldap_" + the text + ".dat", every character but letters, digits, '.' and '-' made '_'
// (the text is the user's and must not lead out of the profile folder).
std::string ResultFileName(std::string_view server);

// The section name: `format` with the number in place of its first integer conversion ("%d",
// "%i" or "%u"); "%%" is a percent sign, any other '%' stays as it is. The text is never
// given to printf as a format.
std::string SectionName(const std::string& format, int number);

}  // namespace ldapquery
