// The device-user login: the XML request of one datagram, the reply's value, the device's IPX
// address text taken apart, and the datagram transport behind a seam.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mfpq {

// The longest request text; its terminating zero byte goes with it.
inline constexpr std::size_t kLoginRequestMax = 254;
// The reply buffer.
inline constexpr std::size_t kLoginReplySize = 100;
// The device's login socket number.
inline constexpr std::uint16_t kLoginSocket = 0x1A0B;
// How long a login waits for the reply (ms).
inline constexpr int kLoginReplyWaitMs = 10000;

// The five characters XML reserves written as their entities.
std::string EscapeXmlText(std::string_view text);
// The request for the folder (2 asks for the administrator privilege), or nothing when it
// would be longer than kLoginRequestMax characters.
std::optional<std::string> BuildLoginRequest(int folder, std::string_view user, std::string_view password);
// The reply's value is the text between the first "<ReturnValue>" and the first
// "</ReturnValue>"; "1" (any case) accepts. Reads only the `size` bytes given, and nothing after
// a zero byte among them.
bool LoginReplyAccepts(const char* reply, std::size_t size);

// "8hex-12hex": the network number's four bytes and the node's six, two hexadecimal digits a
// byte (either case). False when there is no '-' or a part is short or not hexadecimal.
struct IpxNodeAddress {
  std::array<std::uint8_t, 4> network{};
  std::array<std::uint8_t, 6> node{};
  std::uint16_t socket = kLoginSocket;
};
bool SplitIpxAddress(std::string_view text, IpxNodeAddress* out);

// One datagram exchange with the device.
class LoginChannel {
 public:
  virtual ~LoginChannel() = default;
  virtual bool Connect(const IpxNodeAddress& to) = 0;
  // Sends the bytes given (the request and its zero byte).
  virtual bool Send(const std::uint8_t* data, std::size_t size) = 0;
  // Receives one datagram into `buffer` (at most `size` bytes) within `wait_ms`; the number of
  // bytes, or -1 on failure or time-out.
  virtual int Receive(std::uint8_t* buffer, std::size_t size, int wait_ms) = 0;
};
// Opens a channel; null when the datagram socket cannot be made. The product's transport is
// an IPX datagram socket, which this system has not.
using LoginTransport = std::function<std::unique_ptr<LoginChannel>()>;
// Returns the one it replaces; an empty function restores the product transport.
LoginTransport SetLoginTransport(LoginTransport transport);
std::unique_ptr<LoginChannel> OpenLoginChannel();

}  // namespace mfpq
