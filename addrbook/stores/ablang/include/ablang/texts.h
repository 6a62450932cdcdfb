// The texts of the language library "ablang.dll", for code that reads them without loading
// the library (the built-in copy the resource library is compiled from).
#pragma once

#include <string>

namespace ablang {

// Text `id` with trailing blanks removed and cut to 255 bytes (a 256-byte buffer), as the
// system's code loads every text; false when the library has no such text.
bool LoadText(int id, std::string* text);

}  // namespace ablang
