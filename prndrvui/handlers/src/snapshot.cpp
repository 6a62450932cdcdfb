// Base64 of the device-mode snapshot.
#include "prnhandlers/snapshot.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns 0 to 63, or -1 for anything outside the alphabet, which includes the padding sign and
// white space.
int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(const BYTE* bytes, std::uint32_t count) {
  std::string out;
  if (!bytes || count == 0) return out;
  out.reserve((static_cast<std::size_t>(count) + 2) / 3 * 4);
  for (std::uint32_t i = 0; i < count; i += 3) {
    // Three bytes form one 24-bit number, with zeros for missing ones. The bytes 4D 61 give
    // 0x4D6100 and the text "TWE=".
    const std::uint32_t n = std::uint32_t(bytes[i]) << 16 | (i + 1 < count ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                            (i + 2 < count ? bytes[i + 2] : 0);
    out.push_back(kAlphabet[n >> 18 & 63]);
    out.push_back(kAlphabet[n >> 12 & 63]);
    out.push_back(i + 1 < count ? kAlphabet[n >> 6 & 63] : '=');
    out.push_back(i + 2 < count ? kAlphabet[n & 63] : '=');
  }
  return out;
}

std::vector<BYTE> Base64Decode(std::string_view text) {
  std::vector<BYTE> out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = Sextet(c);
    // Decoding ends quietly at the first foreign character, normally the padding, and keeps what
    // was read before it.
    if (v < 0) break;
    bits = bits << 6 | std::uint32_t(v);
    if (++count == 4) {
      out.push_back(BYTE(bits >> 16));
      out.push_back(BYTE(bits >> 8));
      out.push_back(BYTE(bits));
      bits = 0;
      count = 0;
    }
  }
  // Two leftover characters carry 12 bits, of which the low 4 are filler; three carry 18 with 2 of
  // filler. A single one holds too little for a byte and is dropped.
  if (count == 2) out.push_back(BYTE(bits >> 4));
  if (count == 3) {
    out.push_back(BYTE(bits >> 10));
    out.push_back(BYTE(bits >> 2));
  }
  return out;
}
