// Any bytes as the device's login reply (in a buffer of exactly its size, so a read past it is
// caught) and as the device's address text; the request built from them keeps its bound.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "mfpquery/login.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t n = size < mfpq::kLoginReplySize ? size : mfpq::kLoginReplySize;
  auto reply = std::make_unique<char[]>(n ? n : 1);
  if (n) std::memcpy(reply.get(), data, n);
  const bool accepted = mfpq::LoginReplyAccepts(reply.get(), n);
  if (accepted && std::string(reply.get(), n).find("<ReturnValue>1</ReturnValue>") == std::string::npos)
    __builtin_trap();

  const std::string text(reinterpret_cast<const char*>(data), size);
  mfpq::IpxNodeAddress address;
  if (mfpq::SplitIpxAddress(text, &address) && text.find('-') == std::string::npos) __builtin_trap();

  const std::size_t half = size / 2;
  const auto request = mfpq::BuildLoginRequest(static_cast<int>(size % 3), text.substr(0, half), text.substr(half));
  if (request && request->size() > mfpq::kLoginRequestMax) __builtin_trap();
  return 0;
}
