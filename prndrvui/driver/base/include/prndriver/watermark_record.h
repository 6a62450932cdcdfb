// The watermark record: a view over the 1,396 bytes of one record of the watermark list, the
// same layout in the context's list and in the list file (little-endian, UTF-16LE texts ended
// within their fields). Every library of the driver reads records through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "win/windef.h"

class WatermarkData {
 public:
  static constexpr std::size_t kSize = 1396;
  // Field offsets.
  static constexpr std::size_t kFlags = 0, kCaption = 4, kFace = 134, kCharSet = 262, kBold = 264, kItalic = 268,
                               kPtSize = 272, kOutline = 276, kAngle = 280, kColor = 284, kPositionX = 288,
                               kPositionY = 292, kRenderOption = 296, kMetric = 300, kResolution = 304,
                               kRenderedCx = 308, kRenderedCy = 312, kFile = 316, kColorFile = 836, kChanged = 1356,
                               kReserved = 1360, kTransparency = 1392;
  // Field sizes in characters, the NUL included.
  static constexpr std::size_t kCaptionChars = 65, kFaceChars = 64, kPathChars = 260;

  explicit WatermarkData(BYTE* bytes) : b_(bytes) {}
  BYTE* bytes() const { return b_; }

  template <class T>
  T Get(std::size_t offset) const {
    T v{};
    std::memcpy(&v, b_ + offset, sizeof v);
    return v;
  }
  template <class T>
  void Set(std::size_t offset, T v) const {
    std::memcpy(b_ + offset, &v, sizeof v);
  }
  // A text field up to its NUL, never past the field.
  std::u16string Text(std::size_t offset, std::size_t chars) const;
  // Zeroes the field and stores at most `max_chars` characters of `text` (at most chars - 1).
  void SetText(std::size_t offset, std::size_t chars, std::u16string_view text, std::size_t max_chars) const;

  uint32_t Flags() const { return Get<uint32_t>(kFlags); }
  std::u16string Caption() const { return Text(kCaption, kCaptionChars); }
  void SetCaption(std::u16string_view t) const { SetText(kCaption, kCaptionChars, t, 64); }
  std::u16string Face() const { return Text(kFace, kFaceChars); }
  void SetFace(std::u16string_view t) const { SetText(kFace, kFaceChars, t, 63); }
  BYTE CharSet() const { return b_[kCharSet]; }
  int16_t PointSize() const { return Get<int16_t>(kPtSize); }
  int16_t Angle() const { return Get<int16_t>(kAngle); }
  int32_t Outline() const { return Get<int32_t>(kOutline); }
  COLORREF Color() const { return Get<uint32_t>(kColor); }
  int16_t Resolution() const { return Get<int16_t>(kResolution); }
  std::u16string File() const { return Text(kFile, kPathChars); }
  std::u16string ColorFile() const { return Text(kColorFile, kPathChars); }
  int32_t Changed() const { return Get<int32_t>(kChanged); }
  COLORREF Transparency() const { return Get<uint32_t>(kTransparency); }

  // Ends every text field within itself (the last character of each becomes NUL).
  void TerminateTexts() const;

 private:
  BYTE* b_;
};
