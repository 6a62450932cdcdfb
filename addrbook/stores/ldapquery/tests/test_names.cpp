// The result file's name, its numbered texts and the log's result names.
#include <gtest/gtest.h>

#include "ldapquery/query.h"
#include "ldapquery/result_file.h"

namespace {

// A byte outside the kept set becomes one underscore, so the three bytes of the UTF-8 case give
// three, after the one that belongs to the prefix. A colon anywhere gives the fixed name
// ldap_IPV6.dat instead, for a drive path as much as for an IPv6 address.
TEST(ResultFileName, KeepsOnlyLettersDigitsDotsAndDashes) {
  const struct {
    const char* server;
    const char* expected;
  } cases[] = {
      {"ldap.example.test", "ldap_ldap.example.test.dat"},
      {"192.0.2.7", "ldap_192.0.2.7.dat"},
      {"my-server", "ldap_my-server.dat"},
      {"::1", "ldap_IPV6.dat"},
      {"fe80::1%2", "ldap_IPV6.dat"},
      {"../../evil", "ldap_.._.._evil.dat"},
      {"C:\\Windows\\x", "ldap_IPV6.dat"},
      {"a\\b/c d*e", "ldap_a_b_c_d_e.dat"},
      {"\xE6\x97\xA5", "ldap____.dat"},
      {"", "ldap_.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ldapquery::ResultFileName(c.server)) << c.server;
}

// The number takes the place of the first integer conversion only; whatever else a translated
// text holds is copied, never read as a format.
TEST(NumberedText, PutsTheNumberInTheFirstIntegerConversionOnly) {
  // A double percent sign is no conversion and comes out as one sign, so the 5 in the fifth case
  // still lands on the later %d. In the third case %i takes the 12 and %u stays as text. A lone
  // percent sign at the end and %ld are copied unchanged. The last case is the smallest 32-bit
  // integer.
  const struct {
    const char* format;
    long long number;
    const char* expected;
  } cases[] = {
      {"Entry%d", 7, "Entry7"},
      {"%d entries", 0, "0 entries"},
      {"%i/%u", 12, "12/%u"},
      {"%s%s%s%n Entry%d", 3, "%s%s%s%n Entry3"},
      {"100%% of %d", 5, "100% of 5"},
      {"Entry%", 1, "Entry%"},
      {"%ld", 2, "%ld"},
      {"no number", 9, "no number"},
      {"", 4, ""},
      {"%d", -2147483648LL, "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ldapquery::NumberedText(c.format, c.number)) << c.format;
}

TEST(ResultName, NamesTheKnownResults) {
  // Codes 92 and 94 share one name. A code without a name of its own, such as 32 or the largest
  // unsigned value, gives LDAP_ERROR rather than a null pointer.
  const struct {
    unsigned result;
    const char* name;
  } cases[] = {{0, "LDAP_SUCCESS"},
               {3, "LDAP_TIMELIMIT_EXCEEDED"},
               {4, "LDAP_SIZELIMIT_EXCEEDED"},
               {7, "LDAP_AUTH_METHOD_NOT_SUPPORTED"},
               {9, "LDAP_PARTIAL_RESULTS"},
               {16, "LDAP_NO_SUCH_ATTRIBUTE"},
               {20, "LDAP_ATTRIBUTE_OR_VALUE_EXISTS"},
               {21, "LDAP_INVALID_SYNTAX"},
               {48, "LDAP_INAPPROPRIATE_AUTH"},
               {49, "LDAP_INVALID_CREDENTIALS"},
               {50, "LDAP_INSUFFICIENT_RIGHTS"},
               {51, "LDAP_BUSY"},
               {52, "LDAP_UNAVAILABLE"},
               {65, "LDAP_OBJECT_CLASS_VIOLATION"},
               {81, "LDAP_SERVER_DOWN"},
               {83, "LDAP_ENCODING_ERROR"},
               {84, "LDAP_DECODING_ERROR"},
               {85, "LDAP_TIMEOUT"},
               {86, "LDAP_AUTH_UNKNOWN"},
               {87, "LDAP_FILTER_ERROR"},
               {89, "LDAP_PARAM_ERROR"},
               {91, "LDAP_CONNECT_ERROR"},
               {92, "LDAP_NOT_SUPPORTED"},
               {94, "LDAP_NOT_SUPPORTED"},
               {93, "LDAP_CONTROL_NOT_FOUND"},
               {1, "LDAP_ERROR"},
               {32, "LDAP_ERROR"},
               {90, "LDAP_ERROR"},
               {0xffffffffu, "LDAP_ERROR"}};
  // Both sides are C strings, so the texts are compared and not the pointers.
  for (const auto& c : cases) EXPECT_STREQ(c.name, ldapquery::ResultName(c.result)) << c.result;
}

}  // namespace
