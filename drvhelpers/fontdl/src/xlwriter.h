// A PCL XL stream writer (binary, little-endian binding): attribute values and ids are
// buffered, and each operator, with any embedded data after it, is flushed to the sink at once
// so that bytes written around the writer stay in program order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace fontdl {

class XlWriter {
 public:
  using Sink = std::function<bool(const uint8_t*, std::size_t)>;
  static constexpr std::size_t kBufferSize = 4096;

  explicit XlWriter(Sink sink) : sink_(std::move(sink)) { buffer_.reserve(kBufferSize); }
  ~XlWriter() { Flush(); }

  XlWriter& UByte(uint8_t v, uint8_t attr);
  XlWriter& UInt16(uint16_t v, uint8_t attr);
  XlWriter& UInt32(uint32_t v, uint8_t attr);
  XlWriter& SInt16(int16_t v, uint8_t attr);
  XlWriter& Real32(float v, uint8_t attr);
  XlWriter& Real32Xy(float x, float y, uint8_t attr);
  XlWriter& UByteArray(std::span<const uint8_t> v, uint8_t attr);
  // The operator, then the buffer flushed.
  void Op(uint8_t op);
  // Embedded data of the operator just written (its length as uint32), then flushed.
  void Embedded(std::span<const uint8_t> data);
  // Embedded data sent in pieces: the length first, then Append for each piece.
  void EmbeddedLength(uint32_t length);
  void Append(std::span<const uint8_t> data);
  // False once a write to the sink failed.
  bool Flush();
  bool ok() const { return ok_; }

 private:
  void Put(uint8_t b);
  void Put16(uint16_t v);
  void Put32(uint32_t v);
  void Attr(uint8_t attr);
  Sink sink_;
  std::vector<uint8_t> buffer_;
  bool ok_ = true;
};

// Operator and attribute numbers of the stream format.
namespace xl {
enum Op : uint8_t {
  kBeginFontHeader = 0x4F,
  kReadFontHeader = 0x50,
  kEndFontHeader = 0x51,
  kBeginChar = 0x52,
  kReadChar = 0x53,
  kEndChar = 0x54,
  kRemoveFont = 0x55,
  kSetCharAngle = 0x64,
  kSetCharShear = 0x66,
  kSetFont = 0x6F,
  kSetCharBoldValue = 0x7D,
};
enum Attr : uint8_t {
  kCharAngle = 0xA1,
  kCharCode = 0xA2,
  kCharDataSize = 0xA3,
  kCharShear = 0xA5,
  kCharSize = 0xA6,
  kFontHeaderLength = 0xA7,
  kFontName = 0xA8,
  kFontFormat = 0xA9,
  kSymbolSet = 0xAA,
  kCharBoldValue = 0xB1,
};
}  // namespace xl

}  // namespace fontdl
