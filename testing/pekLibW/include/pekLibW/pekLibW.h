// pekLibW: a STAND-IN for the maker's raster library, written by us from the calling contract
// the box access library relies on (the four conversions, their arguments and results). It is
// not the maker's library: the raster formats below are our own, so that the simulated device
// can serve pages the stand-in converts. The box access library loads it by the name
// "pekLibW.dll".
//
// Each conversion fetches the page file itself over the Internet layer (GET of the server
// record's path from its host and port, over HTTPS when the SSL flag is not 0), converts it
// into a DIB in global memory (bottom-up, see plat/imaging.h) that the caller frees, rotates it
// clockwise by the rotation (0, 90, 180, 270) and halves it (every second pixel of every second
// row, sizes divided by 2) when the halve flag is set. While it works it moves the percentage
// from `start` to `end` (half-way once the file is in) and sets the progress event after each
// step. A signalled abort event ends it with code 995. Failures return null with the code in
// `*code`: 2 file missing on the device, 13 data shorter than its sizes say or not of the
// format, 8 out of memory, 87 bad arguments, 995 aborted, or the Internet layer's error.
//
// Raster formats (rows top-down; "main" is the row length in pixels, "sub" the row count; the
// page's record gives main = height and sub = width for rotations 90 and 270):
//   black and white (file format 5, kind 1): a header of `format_value` bytes (32 or 16, its
//     contents not read), then rows of (main + 7) / 8 bytes, bit 7 first, 1 = black.
//     Result: a 1-bit DIB under {black, white} holding the file's bits, as a decoded group 4
//     page (the box tools invert black-and-white pages afterwards).
//   CMYK 1 bit (file format 4, kind 2): four planes C, M, Y, K one after the other, each rows of
//     (main + 7) / 8 bytes, 1 = ink. Result: 24 bits; red is 0 where C or K, green where M or
//     K, blue where Y or K, else 255.
//   indexed with decode data (file formats 1 to 3, kind 0): one byte per pixel; the decode data
//     ("AMBD", a 16-bit little-endian count of 1 to 256, then that many red, green, blue
//     triples; the box access library checks its length before the call) gives the colours.
//     Result: 24 bits. An index past the table is black.
//   TJPEG (file formats 11 and 12, kinds 8 and 9): "TJPG", width and height (32-bit little-
//     endian each), 4 reserved bytes, then a JPEG stream of that size. Result: the decoded JPEG
//     (24 bits, or 8 bits grey).
#pragma once

#include <cstdint>

#include <win/windef.h>

// The server record; its layout is fixed by the contract.
struct ImvoraServer {
  char host[256];  // host; an IPv6 address in brackets
  std::uint16_t port;
  char path[256];  // the page's image file path on the device
};
static_assert(sizeof(ImvoraServer) == 514);

#define PEKLIBW_API extern "C" __attribute__((visibility("default")))

PEKLIBW_API HGLOBAL _ImvoraWConvertCMYK1BitToBmp(const ImvoraServer* server, std::uint16_t input_length,
                                                 DWORD main_scan, DWORD sub_scan, DWORD xres, DWORD yres,
                                                 DWORD rotation, DWORD halve, HANDLE abort_event, HANDLE progress_event,
                                                 DWORD* percentage, DWORD start, DWORD end, DWORD data_size,
                                                 DWORD* code, DWORD ssl);
PEKLIBW_API HGLOBAL _ImvoraWConvertBWRectorToBmp(const ImvoraServer* server, std::uint16_t input_length,
                                                 DWORD main_scan, DWORD sub_scan, DWORD xres, DWORD yres,
                                                 DWORD rotation, DWORD halve, HANDLE abort_event, HANDLE progress_event,
                                                 DWORD* percentage, DWORD start, DWORD end, DWORD data_size,
                                                 DWORD format_value, DWORD* code, DWORD ssl);
PEKLIBW_API HGLOBAL _ImvoraWConvertAmbToBmp(const ImvoraServer* server, std::uint16_t input_length,
                                            const unsigned char* decode_data, DWORD main_scan, DWORD sub_scan,
                                            DWORD xres, DWORD yres, DWORD rotation, DWORD halve, DWORD colour_kind,
                                            HANDLE abort_event, HANDLE progress_event, DWORD* percentage, DWORD start,
                                            DWORD end, DWORD data_size, DWORD* code, DWORD ssl);
PEKLIBW_API HGLOBAL _ImvoraWConvertTJPEGToBmp(const ImvoraServer* server, std::uint16_t input_length, DWORD width,
                                              DWORD height, DWORD xres, DWORD yres, DWORD colour_kind, DWORD rotation,
                                              DWORD halve, HANDLE abort_event, HANDLE progress_event, DWORD* percentage,
                                              DWORD start, DWORD end, DWORD data_size, DWORD* code, DWORD ssl);

// Function types for callers that load the library by name.
using ImvoraCMYKFn = decltype(&_ImvoraWConvertCMYK1BitToBmp);
using ImvoraBWFn = decltype(&_ImvoraWConvertBWRectorToBmp);
using ImvoraAmbFn = decltype(&_ImvoraWConvertAmbToBmp);
using ImvoraTJPEGFn = decltype(&_ImvoraWConvertTJPEGToBmp);
