/*
 * Encodes a PCL XL stream into a buffer of fixed size and hands it to the sink. A value call
 * writes a type byte, the value low byte first, and then the attribute it belongs to; Op follows
 * the values it uses and flushes. Embedded data goes in after its operator, led by its length. A
 * failed sink call clears ok_, and no method here sets it again.
 */
#include "xlwriter.h"

#include <algorithm>
#include <cstring>

namespace fontdl {

namespace {
enum : uint8_t {
  kUByte = 0xC0,
  kUInt16 = 0xC1,
  kUInt32 = 0xC2,
  kSInt16 = 0xC3,
  kReal32 = 0xC5,
  kUByteArray = 0xC8,
  kReal32Xy = 0xD5,
  kAttrUByte = 0xF8,
  kDataLength = 0xFA,
};
}  // namespace

void XlWriter::Put(uint8_t b) {
  if (buffer_.size() == kBufferSize) Flush();
  buffer_.push_back(b);
}
void XlWriter::Put16(uint16_t v) {
  Put(static_cast<uint8_t>(v));
  Put(static_cast<uint8_t>(v >> 8));
}
void XlWriter::Put32(uint32_t v) {
  Put16(static_cast<uint16_t>(v));
  Put16(static_cast<uint16_t>(v >> 16));
}
void XlWriter::Attr(uint8_t attr) {
  Put(kAttrUByte);
  Put(attr);
}

XlWriter& XlWriter::UByte(uint8_t v, uint8_t attr) {
  Put(kUByte);
  Put(v);
  Attr(attr);
  return *this;
}
XlWriter& XlWriter::UInt16(uint16_t v, uint8_t attr) {
  Put(kUInt16);
  Put16(v);
  Attr(attr);
  return *this;
}
XlWriter& XlWriter::UInt32(uint32_t v, uint8_t attr) {
  Put(kUInt32);
  Put32(v);
  Attr(attr);
  return *this;
}
XlWriter& XlWriter::SInt16(int16_t v, uint8_t attr) {
  Put(kSInt16);
  Put16(static_cast<uint16_t>(v));
  Attr(attr);
  return *this;
}
XlWriter& XlWriter::Real32(float v, uint8_t attr) {
  // Copies the bit pattern unchanged, so 1.0f goes out as 00 00 80 3F.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put(kReal32);
  Put32(bits);
  Attr(attr);
  return *this;
}
XlWriter& XlWriter::Real32Xy(float x, float y, uint8_t attr) {
  uint32_t bx, by;
  std::memcpy(&bx, &x, 4);
  std::memcpy(&by, &y, 4);
  Put(kReal32Xy);
  Put32(bx);
  Put32(by);
  Attr(attr);
  return *this;
}
XlWriter& XlWriter::UByteArray(std::span<const uint8_t> v, uint8_t attr) {
  Put(kUByteArray);
  // The length is itself a tagged 16-bit value, so arrays must stay under 65,536 bytes.
  Put(kUInt16);
  Put16(static_cast<uint16_t>(v.size()));
  for (uint8_t b : v) Put(b);
  Attr(attr);
  return *this;
}

void XlWriter::Op(uint8_t op) {
  Put(op);
  // Flushing here lets fontdl.cpp write raw bytes straight to the file in the right order.
  Flush();
}

void XlWriter::EmbeddedLength(uint32_t length) {
  Put(kDataLength);
  Put32(length);
}

void XlWriter::Append(std::span<const uint8_t> data) {
  while (!data.empty()) {
    if (buffer_.size() == kBufferSize) Flush();
    const std::size_t n = std::min(kBufferSize - buffer_.size(), data.size());
    buffer_.insert(buffer_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    data = data.subspan(n);
  }
}

void XlWriter::Embedded(std::span<const uint8_t> data) {
  EmbeddedLength(static_cast<uint32_t>(data.size()));
  Append(data);
  Flush();
}

bool XlWriter::Flush() {
  if (!buffer_.empty()) {
    if (!sink_ || !sink_(buffer_.data(), buffer_.size())) ok_ = false;
    // Cleared after a failure too, so the same bytes are not offered twice.
    buffer_.clear();
  }
  return ok_;
}

}  // namespace fontdl
