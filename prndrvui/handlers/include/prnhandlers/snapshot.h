// The device-mode snapshot's text form: base64 with the RFC 4648 alphabet and "=" fill, no
// line breaks. The whole 4,088-byte device mode gives 5,452 characters.
//
//   std::string text = Base64Encode(devmode, kDevmodeSize);
//   std::vector<BYTE> bytes = Base64Decode(text);   // never fails; stops at the first "="
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

// 4 x ceil(count / 3) characters; the empty text for 0 bytes.
std::string Base64Encode(const BYTE* bytes, std::uint32_t count);
// Decoding ends for good at the first "=" or the first character outside the alphabet (a
// line break, a space, anything above 127); the bytes decoded before it are the result. A last
// group of two or three characters gives one or two bytes, a single one nothing.
std::vector<BYTE> Base64Decode(std::string_view text);
