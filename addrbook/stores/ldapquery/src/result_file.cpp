#include "ldapquery/result_file.h"

namespace ldapquery {

std::string ResultFileName(std::string_view server) {
  if (server.find(':') != std::string_view::npos) return "ldap_IPV6.dat";
  std::string name = "ldap_";
  for (unsigned char c : server) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    name += alnum || c == '.' || c == '-' ? static_cast<char>(c) : '_';
  }
  return name + ".dat";
}

}  // namespace ldapquery
