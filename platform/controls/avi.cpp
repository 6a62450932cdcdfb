// Reading RIFF "AVI " clips (plat/avi.h): the header list, the first video stream's header
// and format, and its frames from the "movi" list; run-length frames are checked by decoding
// them once while reading.
#include <algorithm>
#include <cstring>

#include "plat/avi.h"

namespace plat {
namespace {

constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<BYTE>(s[0])) |
         static_cast<std::uint32_t>(static_cast<BYTE>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<BYTE>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<BYTE>(s[3])) << 24;
}

std::uint32_t U32(std::span<const BYTE> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t U16(std::span<const BYTE> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

struct Chunk {
  std::uint32_t id = 0;
  std::span<const BYTE> body;
};

// The chunks of a list body in order; false when one's size runs past the body. A missing
// pad byte after the last chunk is accepted.
bool Chunks(std::span<const BYTE> d, std::vector<Chunk>* out) {
  std::size_t at = 0;
  while (at < d.size()) {
    if (d.size() - at < 8) return false;
    const std::uint32_t id = U32(d, at), size = U32(d, at + 4);
    at += 8;
    if (size > d.size() - at) return false;
    out->push_back({id, d.subspan(at, size)});
    at += size;
    if (size & 1) at = at < d.size() ? at + 1 : at;
  }
  return true;
}

bool IsList(const Chunk& c, std::uint32_t type) {
  return c.id == FourCC("LIST") && c.body.size() >= 4 && U32(c.body, 0) == type;
}

struct Reading {
  AviClip clip;
  std::uint32_t avih_us = 0;
  bool have_video = false;
  bool have_format = false;
  std::uint32_t scale = 0, rate = 0;
  int stream = -1;  // number of the video stream
  int streams_seen = 0;
};

bool ReadFormat(std::span<const BYTE> f, Reading& r) {
  if (f.size() < 40) return false;
  const std::uint32_t header = U32(f, 0);
  if (header < 40 || header > f.size()) return false;
  const auto width = static_cast<std::int32_t>(U32(f, 4));
  const auto height = static_cast<std::int32_t>(U32(f, 8));
  const WORD bits = U16(f, 14);
  const DWORD compression = U32(f, 16);
  const std::uint32_t used = U32(f, 32);
  if (width < 1 || width > kMaxAviSide || height == 0 || height < -kMaxAviSide || height > kMaxAviSide) return false;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (compression != BI_RGB && !(compression == BI_RLE8 && bits == 8 && height > 0)) return false;
  AviClip& c = r.clip;
  c.width = width;
  c.height = height < 0 ? -height : height;
  c.top_down = height < 0;
  c.bit_count = bits;
  c.compression = compression;
  if (bits == 8) {
    const std::uint32_t colours = used ? used : 256;
    if (colours > 256 || colours * 4 > f.size() - header) return false;
    c.palette.assign(256, RGBQUAD{0, 0, 0, 0});
    std::memcpy(c.palette.data(), f.data() + header, colours * 4);
  }
  r.have_format = true;
  return true;
}

bool ReadStreamList(std::span<const BYTE> body, Reading& r) {
  std::vector<Chunk> kids;
  if (!Chunks(body, &kids)) return false;
  const int number = r.streams_seen++;
  bool video = false;
  for (const Chunk& k : kids) {
    if (k.id == FourCC("strh")) {
      if (k.body.size() < 48) return false;
      video = U32(k.body, 0) == FourCC("vids") && !r.have_video;
      if (video) {
        r.have_video = true;
        r.stream = number;
        r.scale = U32(k.body, 20);
        r.rate = U32(k.body, 24);
      }
    } else if (k.id == FourCC("strf") && video) {
      if (!ReadFormat(k.body, r)) return false;
    }
  }
  return true;
}

bool ReadHeaderList(std::span<const BYTE> body, Reading& r) {
  std::vector<Chunk> kids;
  if (!Chunks(body, &kids)) return false;
  for (const Chunk& k : kids) {
    if (k.id == FourCC("avih")) {
      if (k.body.size() < 56) return false;
      r.avih_us = U32(k.body, 0);
    } else if (IsList(k, FourCC("strl"))) {
      if (!ReadStreamList(k.body.subspan(4), r)) return false;
    }
  }
  return true;
}

// A frame chunk of the video stream: "NNdb" (uncompressed) or "NNdc" (compressed).
bool IsFrameOf(std::uint32_t id, int stream) {
  const char digits[2] = {static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10)};
  const char tail0 = static_cast<char>((id >> 16) & 0xFF), tail1 = static_cast<char>(id >> 24);
  return static_cast<char>(id & 0xFF) == digits[0] && static_cast<char>((id >> 8) & 0xFF) == digits[1] &&
         tail0 == 'd' && (tail1 == 'b' || tail1 == 'c');
}

bool ReadMovies(std::span<const BYTE> body, Reading& r, int depth) {
  std::vector<Chunk> kids;
  if (!Chunks(body, &kids)) return false;
  for (const Chunk& k : kids) {
    if (IsList(k, FourCC("rec ")) && depth == 0) {
      if (!ReadMovies(k.body.subspan(4), r, 1)) return false;
    } else if (IsFrameOf(k.id, r.stream)) {
      r.clip.frames.emplace_back(k.body.begin(), k.body.end());
    }
  }
  return true;
}

// Decodes a run-length 8-bit frame over `canvas` (bottom-up rows); false when a run or a jump
// leaves the picture or the data ends inside a command.
bool DecodeRle8(const AviClip& c, std::span<const BYTE> d, std::vector<BYTE>& canvas) {
  const std::size_t stride = c.Stride();
  std::size_t at = 0;
  long x = 0, y = 0;
  const long w = c.width, h = c.height;
  auto put = [&](BYTE v) {
    if (x >= w || y >= h) return false;
    canvas[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = v;
    ++x;
    return true;
  };
  while (at + 2 <= d.size()) {
    const BYTE count = d[at], value = d[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i)
        if (!put(value)) return false;
      continue;
    }
    switch (value) {
      case 0:  // end of the row
        x = 0;
        ++y;
        break;
      case 1: return true;  // end of the picture
      case 2:               // jump
        if (at + 2 > d.size()) return false;
        x += d[at];
        y += d[at + 1];
        at += 2;
        if (x > w || y > h) return false;
        break;
      default: {  // `value` pixels as they are, padded to a whole word
        const std::size_t n = value, padded = n + (n & 1);
        if (padded > d.size() - at) return false;
        for (std::size_t i = 0; i < n; ++i)
          if (!put(d[at + i])) return false;
        at += padded;
        break;
      }
    }
  }
  return true;  // the data ended without the end mark: the picture as far as it went
}

}  // namespace

std::optional<AviClip> ParseAvi(std::span<const BYTE> data) {
  if (data.size() < 12 || U32(data, 0) != FourCC("RIFF") || U32(data, 8) != FourCC("AVI ")) return std::nullopt;
  const std::uint32_t riff = U32(data, 4);
  if (riff < 4 || riff > data.size() - 8) return std::nullopt;
  std::vector<Chunk> top;
  if (!Chunks(data.subspan(12, riff - 4), &top)) return std::nullopt;
  Reading r;
  bool have_header = false;
  for (const Chunk& c : top) {
    if (IsList(c, FourCC("hdrl"))) {
      if (have_header || !ReadHeaderList(c.body.subspan(4), r)) return std::nullopt;
      have_header = true;
    } else if (IsList(c, FourCC("movi"))) {
      if (!r.have_format || r.stream < 0 || r.stream > 99 || !ReadMovies(c.body.subspan(4), r, 0)) return std::nullopt;
    }
  }
  AviClip& clip = r.clip;
  if (!have_header || !r.have_format || clip.frames.empty()) return std::nullopt;
  // The stream's rate where it gives one, else the main header's time per frame.
  std::uint64_t us = r.avih_us;
  if (r.rate > 0 && r.scale > 0) us = static_cast<std::uint64_t>(r.scale) * 1'000'000 / r.rate;
  clip.us_per_frame = us == 0 ? 100'000 : static_cast<std::uint32_t>(std::min<std::uint64_t>(us, 60'000'000));
  // Every frame must be whole: uncompressed ones a full picture, run-length ones decodable.
  std::vector<BYTE> scratch(clip.compression == BI_RLE8 ? clip.FrameBytes() : 0, 0);
  for (const auto& f : clip.frames) {
    if (f.empty()) continue;
    if (clip.compression == BI_RGB ? f.size() < clip.FrameBytes() : !DecodeRle8(clip, f, scratch)) return std::nullopt;
  }
  return clip;
}

bool DrawAviFrame(const AviClip& clip, std::size_t index, std::vector<BYTE>& canvas) {
  if (index >= clip.frames.size()) return false;
  if (canvas.size() != clip.FrameBytes()) canvas.assign(clip.FrameBytes(), 0);
  const auto& f = clip.frames[index];
  if (f.empty()) return true;
  if (clip.compression == BI_RLE8) return DecodeRle8(clip, f, canvas);
  std::memcpy(canvas.data(), f.data(), clip.FrameBytes());
  return true;
}

}  // namespace plat
