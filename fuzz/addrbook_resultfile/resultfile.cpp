// The directory query's result file as the find dialog reads it back: sections by number, the
// twelve keys, each value cut to its field without splitting a double-byte character, under
// code pages 1252 and 932.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../fuzz_root.h"
#include "codepage/mbcs.h"
#include "find.h"
#include "plat/testing/machine.h"

namespace {

// A field cut to its width never ends in the first byte of a double-byte character.
bool WholeCharacters(const std::string& text) {
  const unsigned cp = codepage::AnsiCodePage();
  std::size_t i = 0;
  while (i < text.size()) {
    if (codepage::IsLeadByte(cp, static_cast<unsigned char>(text[i])) && i + 1 == text.size()) return false;
    i += codepage::CharLength(cp, text, i);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto profile = fuzzroot::Profile("addrbook_resultfile");
  {
    std::ofstream out(profile / "ldap_server.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::vector<std::u16string> keys = {u"One Touch ID", u"Prefix",       u"First Name",     u"Last Name",
                                            u"Suffix",       u"Display Name", u"Company Name",   u"Department",
                                            u"Fax Number 1", u"Fax Number 2", u"E-mail Address", u"Notes"};
  for (const char16_t* acp : {u"1252", u"932"}) {
    plat::SetMachineSetting("ACP", acp);
    const abmanager::ResultFileReader reader("Entry%d", keys, u"C:\\Users\\tester\\ldap_server.dat");
    for (std::int32_t n : {1, 2, 3, 1000}) {
      abmanager::FindHit hit;
      reader.Read(n, &hit);
      const struct {
        const std::string* value;
        std::size_t width;
      } fields[] = {{&hit.one_touch, 5}, {&hit.prefix, 5},       {&hit.first, 32},   {&hit.last, 32},
                    {&hit.suffix, 5},    {&hit.display, 100},    {&hit.company, 64}, {&hit.department, 64},
                    {&hit.fax, 128},     {&hit.second_fax, 128}, {&hit.mail, 192},   {&hit.notes, 256}};
      for (const auto& f : fields)
        if (f.value->size() > f.width || !WholeCharacters(*f.value)) std::abort();
    }
  }
  return 0;
}
