// The stand-in raster library: fetch, convert, rotate, halve (contract in pekLibW.h).
#include "pekLibW/pekLibW.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <win/errhandlingapi.h>
#include <win/synchapi.h>
#include <win/wininet.h>

#include <plat/imaging.h>

#include "raster.h"

namespace {

namespace im = plat::imaging;
using raster::Failure;
using raster::Picture;

// Bundles the caller's abort and progress channels. Each of the three may be null, and the methods
// then skip that part, so a conversion also runs with no one watching it.
struct Progress {
  HANDLE abort_event, progress_event;
  DWORD* percentage;
  void Set(DWORD value) const {
    // Stored before the event is set, so that a thread woken by the event finds the new percentage
    // and not the one before.
    if (percentage) std::atomic_ref<DWORD>(*percentage).store(value);  // read by the caller's other thread
    if (progress_event) SetEvent(progress_event);
  }
  // The zero timeout makes this a poll that never blocks. A wait that succeeds resets an
  // auto-reset event, so a true result has to be acted on at once; the callers here throw straight
  // away.
  bool Aborted() const { return abort_event && WaitForSingleObject(abort_event, 0) == WAIT_OBJECT_0; }
};

// The page file from the device; percentages from `start` to `mid` while it arrives.
std::vector<unsigned char> Fetch(const ImvoraServer* s, DWORD ssl, const Progress& p, DWORD start, DWORD mid,
                                 DWORD expected) {
  // strnlen keeps the read inside the 256-byte field even when no terminator fits in it; the path
  // below is copied the same way.
  std::string host(s->host, strnlen(s->host, sizeof s->host));
  // "[::1]" becomes "::1" for the connection call. The size test leaves a bare "[]" as it is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string path(s->path, strnlen(s->path, sizeof s->path));
  HINTERNET session = InternetOpenA("pekLibW", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!session) throw Failure{GetLastError()};
  // Closes its handle on every way out, a throw included. The three are destroyed in reverse
  // order: request, connection, session. Each Failure takes GetLastError() before the unwinding
  // starts, so closing handles cannot change the reported code.
  struct Closer {
    HINTERNET h;
    ~Closer() {
      if (h) InternetCloseHandle(h);
    }
  } close_session{session};
  HINTERNET connection = InternetConnectA(session, host.c_str(), s->port, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection) throw Failure{GetLastError()};
  Closer close_connection{connection};
  // INTERNET_FLAG_RELOAD asks for the file from the server and not from a cache, so a page
  // replaced under the same path is seen.
  HINTERNET request = HttpOpenRequestA(connection, "GET", path.c_str(), "HTTP/1.0", nullptr, nullptr,
                                       INTERNET_FLAG_RELOAD | (ssl ? INTERNET_FLAG_SECURE : 0u), 0);
  if (!request) throw Failure{GetLastError()};
  Closer close_request{request};
  if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0)) throw Failure{GetLastError()};
  // Starting from 0 matters: if the query fails, the status stays 0 and the call ends with 12004
  // below.
  DWORD status = 0, length = sizeof status;
  HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr);
  if (status == 404) throw Failure{2};
  if (status != 200) throw Failure{12004};
  std::vector<unsigned char> data;
  unsigned char buffer[65536];
  for (;;) {
    // Checked before each block, so an abort takes effect between reads; a read that is already
    // waiting is not interrupted.
    if (p.Aborted()) throw Failure{995};
    DWORD got = 0;
    if (!InternetReadFile(request, buffer, sizeof buffer, &got)) throw Failure{GetLastError()};
    // A successful read of 0 bytes marks the end of the body. The expected size plays no part in
    // ending the loop; it only scales the percentage.
    if (got == 0) break;
    data.insert(data.end(), buffer, buffer + got);
    // With start 0, mid 40 and 72 bytes expected, 36 bytes give 36 * 40 / 72 = 20. The min holds a
    // longer file at `mid`, and an expected size of 0 would divide by zero, so it reports the
    // half-way point.
    DWORD share = expected ? static_cast<DWORD>(std::min<size_t>(data.size(), expected) * (mid - start) / expected)
                           : (mid - start) / 2;
    p.Set(start + share);
  }
  if (p.Aborted()) throw Failure{995};
  p.Set(mid);
  return data;
}

// Runs one conversion: the fetch, the format's decoder, then rotation and halving.
template <class Decode>
HGLOBAL Convert(const ImvoraServer* s, DWORD rotation, DWORD halve, HANDLE abort_event, HANDLE progress_event,
                DWORD* percentage, DWORD start, DWORD end, DWORD data_size, DWORD* code, DWORD ssl, DWORD xres,
                DWORD yres, Decode decode) {
  // Cleared first, so that a code left from an earlier call does not outlive a success.
  if (code) *code = 0;
  Progress p{abort_event, progress_event, percentage};
  try {
    // With end below start, the unsigned subtraction on the next line would wrap to a huge value.
    if (!s || end < start) throw Failure{87};
    // The fetch gets the first half of the range: 0 to 80 gives 40. Decoding, rotating and halving
    // report nothing until `end` is set after the DIB exists.
    const DWORD mid = start + (end - start) / 2;
    std::vector<unsigned char> data = Fetch(s, ssl, p, start, mid, data_size);
    Picture picture = decode(data);
    // The last look at the abort event; once rotation begins, the conversion runs to its end.
    if (p.Aborted()) throw Failure{995};
    picture = raster::Rotate(std::move(picture), rotation);
    if (halve) picture = raster::Halve(std::move(picture));
    // Halving the resolution with the pixels keeps the printed size: 2000 becomes 1000 for a
    // picture of half the width.
    HGLOBAL dib = raster::ToDib(picture, halve ? xres / 2 : xres, halve ? yres / 2 : yres);
    p.Set(end);
    return dib;
  } catch (const Failure& f) {
    if (code) *code = f.code;
    SetLastError(f.code);
    return nullptr;
  } catch (...) {
    // Whatever is not a Failure, such as std::bad_alloc from a vector, ends here as code 8. No
    // exception may leave through the C interface.
    if (code) *code = 8;
    return nullptr;
  }
}

}  // namespace

PEKLIBW_API HGLOBAL _ImvoraWConvertCMYK1BitToBmp(const ImvoraServer* server, std::uint16_t, DWORD main_scan,
                                                 DWORD sub_scan, DWORD xres, DWORD yres, DWORD rotation, DWORD halve,
                                                 HANDLE abort_event, HANDLE progress_event, DWORD* percentage,
                                                 DWORD start, DWORD end, DWORD data_size, DWORD* code, DWORD ssl) {
  // The lambda holds references to this call's parameters, which is sound because Convert runs it
  // before returning.
  return Convert(server, rotation, halve, abort_event, progress_event, percentage, start, end, data_size, code, ssl,
                 xres, yres,
                 [&](const std::vector<unsigned char>& d) { return raster::DecodeCmyk(d, main_scan, sub_scan); });
}

PEKLIBW_API HGLOBAL _ImvoraWConvertBWRectorToBmp(const ImvoraServer* server, std::uint16_t, DWORD main_scan,
                                                 DWORD sub_scan, DWORD xres, DWORD yres, DWORD rotation, DWORD halve,
                                                 HANDLE abort_event, HANDLE progress_event, DWORD* percentage,
                                                 DWORD start, DWORD end, DWORD data_size, DWORD format_value,
                                                 DWORD* code, DWORD ssl) {
  // `format_value` reaches the decoder as the number of header bytes to skip.
  return Convert(server, rotation, halve, abort_event, progress_event, percentage, start, end, data_size, code, ssl,
                 xres, yres, [&](const std::vector<unsigned char>& d) {
                   return raster::DecodeBlackAndWhite(d, main_scan, sub_scan, format_value);
                 });
}

PEKLIBW_API HGLOBAL _ImvoraWConvertAmbToBmp(const ImvoraServer* server, std::uint16_t, const unsigned char* decode_data,
                                            DWORD main_scan, DWORD sub_scan, DWORD xres, DWORD yres, DWORD rotation,
                                            DWORD halve, DWORD, HANDLE abort_event, HANDLE progress_event,
                                            DWORD* percentage, DWORD start, DWORD end, DWORD data_size, DWORD* code,
                                            DWORD ssl) {
  // The table is looked at only after the fetch, so a missing file is reported before a bad table,
  // and `decode_data` must stay valid for the whole call.
  return Convert(
      server, rotation, halve, abort_event, progress_event, percentage, start, end, data_size, code, ssl, xres, yres,
      [&](const std::vector<unsigned char>& d) { return raster::DecodeIndexed(d, decode_data, main_scan, sub_scan); });
}

PEKLIBW_API HGLOBAL _ImvoraWConvertTJPEGToBmp(const ImvoraServer* server, std::uint16_t, DWORD width, DWORD height,
                                              DWORD xres, DWORD yres, DWORD, DWORD rotation, DWORD halve,
                                              HANDLE abort_event, HANDLE progress_event, DWORD* percentage, DWORD start,
                                              DWORD end, DWORD data_size, DWORD* code, DWORD ssl) {
  // Width and height are checked against the file's own header by the decoder; a difference gives
  // code 13.
  return Convert(server, rotation, halve, abort_event, progress_event, percentage, start, end, data_size, code, ssl,
                 xres, yres,
                 [&](const std::vector<unsigned char>& d) { return raster::DecodeTjpeg(d, width, height); });
}
