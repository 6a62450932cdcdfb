// The person object's vCard conversion, and the built-in module "CDOSYS.DLL" that serves the
// stream and person classes (start/builtin_modules.cpp registers it).
//
// Reading: versions 2.1, 3.0 and 4.0; the first card; folded lines; groups ("a.TEL"); TYPE
// lists, 2.1's bare types and 4.0's PREF; QUOTED-PRINTABLE with its soft line breaks;
// CHARSET, else UTF-8 when the bytes are valid UTF-8, else the ANSI code page. N gives last,
// first, (additional names unused), prefix, suffix; FN the file-as name; ORG's first part the
// company; a TEL typed WORK and FAX the work fax, HOME and FAX the home fax; the PREF e-mail
// address, else the first. Line breaks in values arrive as CR LF.
// Writing: vCard 3.0 in UTF-8, lines ended by CR LF, text escaped, lines folded at 75 octets
// between characters: BEGIN, VERSION, FN (only with a file-as name), N, then ORG, the two
// TELs and EMAIL when they have text, END.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "win/objbase.h"

namespace plat::com::vcard {

struct PersonTexts {
  std::u16string first_name, last_name, company, work_fax, home_fax, email, name_prefix, name_suffix, file_as;
  bool operator==(const PersonTexts&) const = default;
};

// The largest file LoadFromFile takes.
inline constexpr std::size_t kMaxCardFile = 1 << 20;

// The first card of `bytes`; all texts empty when there is none.
PersonTexts ReadCard(std::string_view bytes, UINT ansi_cp);
std::string WriteCard(const PersonTexts& person);
// One content line: `name`, ':', the text escaped and in UTF-8, folded, CR LF.
std::string TextLine(std::string_view name, std::u16string_view text);

// The module's entries.
HRESULT CdoGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT CdoCanUnloadNow();
HRESULT CdoRegisterServer();
HRESULT CdoUnregisterServer();
inline constexpr const char16_t* kModuleName = u"CDOSYS.DLL";

}  // namespace plat::com::vcard
