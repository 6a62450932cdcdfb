// The stand-in raster library: fetch, convert, rotate, halve (contract in pekLibW.h).
#include "pekLibW/pekLibW.h"

#include <cstring>
#include <string>
#include <vector>

#include <win/errhandlingapi.h>
#include <win/synchapi.h>
#include <win/wininet.h>

#include <plat/imaging.h>

namespace {

namespace im = plat::imaging;

struct Progress {
  HANDLE abort_event, progress_event;
  DWORD* percentage;
  void Set(DWORD value) const {
    if (percentage) *percentage = value;
    if (progress_event) SetEvent(progress_event);
  }
  bool Aborted() const { return abort_event && WaitForSingleObject(abort_event, 0) == WAIT_OBJECT_0; }
};

struct Failure {
  DWORD code;
};

// The page file from the device; percentages from `start` to `mid` while it arrives.
std::vector<unsigned char> Fetch(const ImvoraServer* s, DWORD ssl, const Progress& p, DWORD start, DWORD mid,
                                 DWORD expected) {
  std::string host(s->host, strnlen(s->host, sizeof s->host));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string path(s->path, strnlen(s->path, sizeof s->path));
  HINTERNET session = InternetOpenA("pekLibW", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!session) throw Failure{GetLastError()};
  struct Closer {
    HINTERNET h;
    ~Closer() {
      if (h) InternetCloseHandle(h);
    }
  } close_session{session};
  HINTERNET connection = InternetConnectA(session, host.c_str(), s->port, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection) throw Failure{GetLastError()};
  Closer close_connection{connection};
  HINTERNET request = HttpOpenRequestA(connection, "GET", path.c_str(), "HTTP/1.0", nullptr, nullptr,
                                       INTERNET_FLAG_RELOAD | (ssl ? INTERNET_FLAG_SECURE : 0u), 0);
  if (!request) throw Failure{GetLastError()};
  Closer close_request{request};
  if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0)) throw Failure{GetLastError()};
  DWORD status = 0, length = sizeof status;
  HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr);
  if (status == 404) throw Failure{2};
  if (status != 200) throw Failure{12004};
  std::vector<unsigned char> data;
  unsigned char buffer[65536];
  for (;;) {
    if (p.Aborted()) throw Failure{995};
    DWORD got = 0;
    if (!InternetReadFile(request, buffer, sizeof buffer, &got)) throw Failure{GetLastError()};
    if (got == 0) break;
    data.insert(data.end(), buffer, buffer + got);
    DWORD share = expected ? static_cast<DWORD>(std::min<size_t>(data.size(), expected) * (mid - start) / expected)
                           : (mid - start) / 2;
    p.Set(start + share);
  }
  if (p.Aborted()) throw Failure{995};
  p.Set(mid);
  return data;
}

// A top-down picture being made: 1 bit (0/1 per pixel) or 24 bits (red, green, blue).
struct Picture {
  int w = 0, h = 0, bits = 24;
  std::vector<unsigned char> px;  // 1 byte per pixel for 1 bit, 3 otherwise
  unsigned char* At(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * (bits == 1 ? 1 : 3)]; }
};

Picture Make(DWORD w, DWORD h, int bits) {
  if (w == 0 || h == 0 || w > 65535 || h > 65535) throw Failure{87};
  Picture p;
  p.w = static_cast<int>(w);
  p.h = static_cast<int>(h);
  p.bits = bits;
  p.px.assign(static_cast<size_t>(w) * h * (bits == 1 ? 1 : 3), 0);
  return p;
}

Picture Rotate(Picture in, DWORD rotation) {
  rotation %= 360;
  if (rotation == 0) return in;
  const int n = in.bits == 1 ? 1 : 3;
  Picture out = Make(rotation == 180 ? in.w : in.h, rotation == 180 ? in.h : in.w, in.bits);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      int ox = x, oy = y;
      if (rotation == 90) ox = in.h - 1 - y, oy = x;
      else if (rotation == 180) ox = in.w - 1 - x, oy = in.h - 1 - y;
      else ox = y, oy = in.w - 1 - x;  // 270
      std::memcpy(out.At(ox, oy), in.At(x, y), n);
    }
  return out;
}

Picture Halve(Picture in) {
  const int n = in.bits == 1 ? 1 : 3;
  Picture out = Make(in.w / 2 ? in.w / 2 : 1, in.h / 2 ? in.h / 2 : 1, in.bits);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) std::memcpy(out.At(x, y), in.At(2 * x, 2 * y), n);
  return out;
}

HGLOBAL ToDib(const Picture& p, DWORD xres, DWORD yres) {
  HGLOBAL dib = im::CreateDib(p.w, p.h, p.bits, static_cast<int>(xres / 10), static_cast<int>(yres / 10));
  if (!dib) throw Failure{8};
  im::DibView v;
  im::ViewDib(dib, &v);
  for (int y = 0; y < p.h; ++y) {
    unsigned char* row = v.Row(y);
    const unsigned char* src = &p.px[static_cast<size_t>(y) * p.w * (p.bits == 1 ? 1 : 3)];
    for (int x = 0; x < p.w; ++x) {
      if (p.bits == 1) {
        if (src[x]) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      } else {
        row[3 * x] = src[3 * x + 2];
        row[3 * x + 1] = src[3 * x + 1];
        row[3 * x + 2] = src[3 * x];
      }
    }
  }
  return dib;
}

int Bit(const unsigned char* rows, size_t stride, int x, int y) {
  return (rows[stride * y + x / 8] >> (7 - x % 8)) & 1;
}

void Need(const std::vector<unsigned char>& data, size_t bytes) {
  if (data.size() < bytes) throw Failure{13};
}

// Runs one conversion: the fetch, the format's decoder, then rotation and halving.
template <class Decode>
HGLOBAL Convert(const ImvoraServer* s, DWORD rotation, DWORD halve, HANDLE abort_event, HANDLE progress_event,
                DWORD* percentage, DWORD start, DWORD end, DWORD data_size, DWORD* code, DWORD ssl, DWORD xres,
                DWORD yres, Decode decode) {
  if (code) *code = 0;
  Progress p{abort_event, progress_event, percentage};
  try {
    if (!s || end < start) throw Failure{87};
    const DWORD mid = start + (end - start) / 2;
    std::vector<unsigned char> data = Fetch(s, ssl, p, start, mid, data_size);
    Picture picture = decode(data);
    if (p.Aborted()) throw Failure{995};
    picture = Rotate(std::move(picture), rotation);
    if (halve) picture = Halve(std::move(picture));
    HGLOBAL dib = ToDib(picture, halve ? xres / 2 : xres, halve ? yres / 2 : yres);
    p.Set(end);
    return dib;
  } catch (const Failure& f) {
    if (code) *code = f.code;
    SetLastError(f.code);
    return nullptr;
  } catch (...) {
    if (code) *code = 8;
    return nullptr;
  }
}

}  // namespace

PEKLIBW_API HGLOBAL _ImvoraWConvertCMYK1BitToBmp(const ImvoraServer* server, std::uint16_t, DWORD main_scan,
                                                 DWORD sub_scan, DWORD xres, DWORD yres, DWORD rotation, DWORD halve,
                                                 HANDLE abort_event, HANDLE progress_event, DWORD* percentage,
                                                 DWORD start, DWORD end, DWORD data_size, DWORD* code, DWORD ssl) {
  return Convert(server, rotation, halve, abort_event, progress_event, percentage, start, end, data_size, code, ssl,
                 xres, yres, [&](const std::vector<unsigned char>& d) {
                   Picture p = Make(main_scan, sub_scan, 24);
                   const size_t stride = (main_scan + 7) / 8, plane = stride * sub_scan;
                   Need(d, 4 * plane);
                   for (int y = 0; y < p.h; ++y)
                     for (int x = 0; x < p.w; ++x) {
                       int c = Bit(d.data(), stride, x, y), m = Bit(d.data() + plane, stride, x, y),
                           yl = Bit(d.data() + 2 * plane, stride, x, y), k = Bit(d.data() + 3 * plane, stride, x, y);
                       unsigned char* o = p.At(x, y);
                       o[0] = (c | k) ? 0 : 255;
                       o[1] = (m | k) ? 0 : 255;
                       o[2] = (yl | k) ? 0 : 255;
                     }
                   return p;
                 });
}

PEKLIBW_API HGLOBAL _ImvoraWConvertBWRectorToBmp(const ImvoraServer* server, std::uint16_t, DWORD main_scan,
                                                 DWORD sub_scan, DWORD xres, DWORD yres, DWORD rotation, DWORD halve,
                                                 HANDLE abort_event, HANDLE progress_event, DWORD* percentage,
                                                 DWORD start, DWORD end, DWORD data_size, DWORD format_value,
                                                 DWORD* code, DWORD ssl) {
  return Convert(server, rotation, halve, abort_event, progress_event, percentage, start, end, data_size, code, ssl,
                 xres, yres, [&](const std::vector<unsigned char>& d) {
                   Picture p = Make(main_scan, sub_scan, 1);
                   const size_t stride = (main_scan + 7) / 8;
                   Need(d, format_value + stride * sub_scan);
                   for (int y = 0; y < p.h; ++y)
                     for (int x = 0; x < p.w; ++x)
                       *p.At(x, y) = static_cast<unsigned char>(Bit(d.data() + format_value, stride, x, y));
                   return p;
                 });
}

PEKLIBW_API HGLOBAL _ImvoraWConvertAmbToBmp(const ImvoraServer* server, std::uint16_t, const unsigned char* decode_data,
                                            DWORD main_scan, DWORD sub_scan, DWORD xres, DWORD yres, DWORD rotation,
                                            DWORD halve, DWORD, HANDLE abort_event, HANDLE progress_event,
                                            DWORD* percentage, DWORD start, DWORD end, DWORD data_size, DWORD* code,
                                            DWORD ssl) {
  return Convert(server, rotation, halve, abort_event, progress_event, percentage, start, end, data_size, code, ssl,
                 xres, yres, [&](const std::vector<unsigned char>& d) {
                   if (!decode_data || std::memcmp(decode_data, "AMBD", 4) != 0) throw Failure{13};
                   const int colours = decode_data[4] | decode_data[5] << 8;
                   if (colours < 1 || colours > 256) throw Failure{13};
                   Picture p = Make(main_scan, sub_scan, 24);
                   Need(d, static_cast<size_t>(main_scan) * sub_scan);
                   for (int y = 0; y < p.h; ++y)
                     for (int x = 0; x < p.w; ++x) {
                       int i = d[static_cast<size_t>(y) * main_scan + x];
                       if (i < colours) std::memcpy(p.At(x, y), decode_data + 6 + 3 * i, 3);
                     }
                   return p;
                 });
}

PEKLIBW_API HGLOBAL _ImvoraWConvertTJPEGToBmp(const ImvoraServer* server, std::uint16_t, DWORD width, DWORD height,
                                              DWORD xres, DWORD yres, DWORD, DWORD rotation, DWORD halve,
                                              HANDLE abort_event, HANDLE progress_event, DWORD* percentage, DWORD start,
                                              DWORD end, DWORD data_size, DWORD* code, DWORD ssl) {
  return Convert(
      server, rotation, halve, abort_event, progress_event, percentage, start, end, data_size, code, ssl, xres, yres,
      [&](const std::vector<unsigned char>& d) {
        Need(d, 16);
        auto u32 = [&](size_t at) {
          return static_cast<DWORD>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<DWORD>(d[at + 3]) << 24);
        };
        if (std::memcmp(d.data(), "TJPG", 4) != 0 || u32(4) != width || u32(8) != height) throw Failure{13};
        HGLOBAL dib = nullptr;
        int r = im::DecodeJpeg(d.data() + 16, d.size() - 16, &dib);
        if (r != im::kSuccess) throw Failure{r == im::kNoMemory ? 8u : 13u};
        im::DibView v;
        im::ViewDib(dib, &v);
        Picture p = Make(static_cast<DWORD>(v.width), static_cast<DWORD>(v.height), 24);
        for (int y = 0; y < p.h; ++y)
          for (int x = 0; x < p.w; ++x) {
            unsigned char* o = p.At(x, y);
            if (v.bitCount == 8) {
              const RGBQUAD& c = v.colours[v.Row(y)[x]];
              o[0] = c.rgbRed, o[1] = c.rgbGreen, o[2] = c.rgbBlue;
            } else {
              const unsigned char* i = v.Row(y) + 3 * x;
              o[0] = i[2], o[1] = i[1], o[2] = i[0];
            }
          }
        GlobalFree(dib);
        return p;
      });
}
