// Names of printers, servers, devices and files as the library compares them: ANSI texts of
// the machine's code page, read as characters and then case folded, so that the trail byte of
// a double-byte character is never taken for a letter.
#pragma once

#include <string>
#include <string_view>

namespace mfpq {

// The name as UTF-16 characters of the ANSI code page, upper-cased.
std::u16string FoldName(std::string_view ansi);
// Whether two names are the same but for the case of their letters.
bool SameName(std::string_view a, std::string_view b);
// Whether `text` holds `part`, both folded.
bool ContainsName(std::string_view text, std::string_view part);
// The name upper-cased by characters, in the ANSI code page again.
std::string UpperName(std::string_view ansi);

}  // namespace mfpq
