// The layer's C++ face of code pages: conversions between bytes of a code page and UTF-16,
// the same engine as MultiByteToWideChar/WideCharToMultiByte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/windef.h"

namespace plat {

// The concrete code page for CP_ACP, CP_OEMCP, CP_THREAD_ACP (else `cp` itself); nullopt for
// one the layer does not know.
std::optional<UINT> ResolveCodePage(UINT cp);

// Bytes -> UTF-16. Invalid or incomplete sequences become the code page's default character
// (U+FFFD for UTF-8), or make the result nullopt when `strict`.
std::optional<std::u16string> DecodeCodePage(UINT cp, std::string_view bytes, bool strict = false);
// UTF-16 -> bytes. Characters the page cannot hold become "?" and set `*used_default`.
std::optional<std::string> EncodeCodePage(UINT cp, std::u16string_view text, bool* used_default = nullptr);

// Conversions with the machine's ANSI and OEM code pages; these never fail.
std::u16string FromAnsi(std::string_view bytes);
std::string ToAnsi(std::u16string_view text);
std::u16string FromOem(std::string_view bytes);
std::string ToOem(std::u16string_view text);

// Lead byte of a double-byte character in `cp` (false for single-byte pages).
bool IsLeadByteOf(UINT cp, unsigned char b);

// `bytes` of `cp` cut to at most `max_bytes` at a character's boundary: a double-byte
// character that does not fit whole is left out, lead byte included. Bytes that fit are kept
// as they are.
std::string CutAtCharacter(UINT cp, std::string bytes, std::size_t max_bytes);

}  // namespace plat
