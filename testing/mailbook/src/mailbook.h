// Shared by the two mail-book reader stand-ins: scripted books from the process's
// (Windows) environment, written as mail-book exchange files into the profile folder.
//
// A book is given as text: lines separated by '\n', the twelve fields of a line separated by
// '\t'. Each field is written followed by "/*/", a "/*/" inside a field as "/ */".
#pragma once

#include <string>

namespace mailbook {

// The value of the environment variable, or empty when it is not set.
std::u16string Setting(const char16_t* name);
// Writes `book` (the text form above, UTF-16 turned into the ANSI code page) as the file
// `name` in the profile folder; false when it cannot be written.
bool WriteBook(const std::u16string& name, const std::u16string& book);

}  // namespace mailbook
