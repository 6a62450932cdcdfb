/*
 * Builds both names one character at a time, testing ASCII ranges directly so that the locale has
 * no influence. A server text with a ':' gets one shared file name.
 */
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

std::string SectionName(const std::string& format, int number) {
  std::string out;
  bool done = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char c = format[i + 1];
      if (c == '%') {
        out += '%';
        ++i;
        continue;
      }
      // Only the first conversion takes the number: "%d-%d" with 7 gives "7-%d". A '%' at the very
      // end is copied.
      if (!done && (c == 'd' || c == 'i' || c == 'u')) {
        out += std::to_string(number);
        done = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

}  // namespace ldapquery
