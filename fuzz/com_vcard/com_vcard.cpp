// The person object's vCard conversion: any bytes read as a card (under 1252 and 932), then the
// person's texts written as a card and read back equal, line breaks as CR LF.
#include <cstdint>
#include <string>

#include "com/vcard.h"

namespace {

using plat::com::vcard::PersonTexts;

// Every line break (CR LF, a lone CR, a lone LF) as CR LF, as a written card reads back.
std::u16string Breaks(const std::u16string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r' || s[i] == u'\n') {
      out += u"\r\n";
      if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

PersonTexts Normal(PersonTexts p) {
  for (std::u16string* t : {&p.first_name, &p.last_name, &p.company, &p.work_fax, &p.home_fax, &p.email, &p.name_prefix,
                            &p.name_suffix, &p.file_as})
    *t = Breaks(*t);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (unsigned cp : {1252u, 932u}) {
    const PersonTexts person = plat::com::vcard::ReadCard(bytes, cp);
    const std::string card = plat::com::vcard::WriteCard(person);
    if (!(plat::com::vcard::ReadCard(card, cp) == Normal(person))) __builtin_trap();
  }
  return 0;
}
