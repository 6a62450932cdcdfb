// The formatter applied to one argument slot (FormatMessage's !format! inserts).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

std::u16string FormatOneW(const char16_t* spec, std::uint64_t slot);
std::string FormatOneA(const char* spec, std::uint64_t slot);

}  // namespace plat
