/*
 * Builds the XML text of a login request, reads the verdict out of the reply and splits an IPX
 * address into its two parts. The channel comes from a replaceable transport, shared by the
 * process behind a lock; OpenLoginChannel copies it and returns null when none is set. Callers
 * have to handle a request that is too long and a channel that is missing.
 */
#include "mfpquery/login.h"

#include <strings.h>

#include <cstring>
#include <mutex>

namespace mfpq {
namespace {

std::mutex g_transport_lock;
LoginTransport g_transport;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs at least two hex digits per byte and ignores anything after them. On a bad digit the bytes
// before it have already been stored.
template <std::size_t N>
bool ReadHexBytes(std::string_view text, std::array<std::uint8_t, N>* out) {
  if (text.size() < 2 * N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    (*out)[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

}  // namespace

// One pass over the input, so the ampersands it adds are not escaped again. A user name containing
// a tag stays plain text inside its element.
std::string EscapeXmlText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> BuildLoginRequest(int folder, std::string_view user, std::string_view password) {
  std::string text = folder == 2 ? "<Request>ValidateUserPriveledge</Request>" : "<Request>ValidateUser</Request>";
  text += "<UserName>" + EscapeXmlText(user) + "</UserName><Password>" + EscapeXmlText(password) + "</Password>";
  // The limit applies after escaping: a single & in the password counts as 5 characters.
  if (text.size() > kLoginRequestMax) return std::nullopt;
  return text;
}

bool LoginReplyAccepts(const char* reply, std::size_t size) {
  if (!reply) return false;
  // The reply needs no terminator; reading stops at the first zero byte or at size.
  const std::string_view text(reply, strnlen(reply, size));
  static constexpr std::string_view kOpen = "<ReturnValue>", kClose = "</ReturnValue>";
  const std::size_t open = text.find(kOpen);
  const std::size_t close = text.find(kClose);
  if (open == std::string_view::npos || close == std::string_view::npos) return false;
  const std::size_t start = open + kOpen.size();
  if (close < start) return false;
  const std::string_view value = text.substr(start, close - start);
  // The value must be exactly the one character 1, so 01 or a 1 with a space beside it is refused.
  return value.size() == 1 && strncasecmp(value.data(), "1", 1) == 0;
}

bool SplitIpxAddress(std::string_view text, IpxNodeAddress* out) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos || !out) return false;
  IpxNodeAddress a;
  // Parsed into a local, so that the caller's address stays unchanged unless both parts are valid.
  if (!ReadHexBytes(text.substr(0, dash), &a.network) || !ReadHexBytes(text.substr(dash + 1), &a.node)) return false;
  *out = a;
  return true;
}

LoginTransport SetLoginTransport(LoginTransport transport) {
  std::lock_guard<std::mutex> lock(g_transport_lock);
  LoginTransport old = std::move(g_transport);
  g_transport = std::move(transport);
  return old;
}

std::unique_ptr<LoginChannel> OpenLoginChannel() {
  LoginTransport transport;
  {
    // Copied under the lock and called outside it, so a slow transport does not block
    // SetLoginTransport.
    std::lock_guard<std::mutex> lock(g_transport_lock);
    transport = g_transport;
  }
  // The product transport is an IPX datagram socket; the machine has no IPX protocol, so the
  // socket cannot be made.
  if (!transport) return nullptr;
  return transport();
}

}  // namespace mfpq
