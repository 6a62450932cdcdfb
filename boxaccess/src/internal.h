// The body of the box access library: request engine, result codes, failure log, reply
// readers and record builders. Tests link it directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <win/sysinfoapi.h>
#include <win/winerror.h>

#include <plat/xmldom.h>

#include "boxaccess/boxaccess.h"

namespace boxaccess {

// A failing step raises its system code; the export's handler logs and returns it. The codes
// are the system's, by their win/winerror.h names: ERROR_INVALID_PARAMETER (87) for a refused
// argument, ERROR_INVALID_DATA (13) for a reply or a block that cannot be read,
// ERROR_UNSUPPORTED_TYPE (1630) for an engine version the library does not speak.
struct BoxError {
  DWORD code;
};
[[noreturn]] inline void Raise(DWORD code) { throw BoxError{code}; }

// Sizes fixed by the protocol.
inline constexpr size_t kReplyBlockBytes = 1572864;
inline constexpr size_t kImageDefaultBytes = 1048576;
inline constexpr size_t kImageChunkBytes = 65536;
inline constexpr size_t kDeleteBodyBytes = 65536;
inline constexpr DWORD kWatchdogSliceMs = 30000;

// Global memory blocks (movable, zero-initialised).
HGLOBAL BlockAlloc(size_t bytes);                // zero-initialised; null when out of memory
bool BlockReAlloc(HGLOBAL block, size_t bytes);  // keeps the contents; new bytes zeroed
unsigned char* BlockData(HGLOBAL block);
size_t BlockSize(HGLOBAL block);
void BlockFree(HGLOBAL block);

// The debugger (OutputDebugStringA) and what it received, in order (tests read it).
void DebugOut(std::string_view text);
std::vector<std::string> DebugLines();
void ClearDebugLines();

// The system message text of a code (ending in CR LF, from FormatMessageA), none without one.
std::optional<std::string> SystemMessageText(DWORD code);
// The user's temporary folder as a Windows path ending in "\", none when it cannot be had.
std::optional<std::u16string> TempFolder();

// Result codes and the failure log "Log_TWAINFD.txt".
void LogFailure(std::string_view operation, DWORD code);
DWORD MapHttpStatus(DWORD status);
DWORD MapDeviceCode(long result);
void MapDeviceResult(const std::string& result_text);  // raises the mapped code
DWORD MapImagingResult(int result);

// Session set-up.
DWORD OpenSession(BoxConnection* c);  // _kvOpenSession
DWORD SetProxySettings(HINTERNET session, const std::string& proxy);
std::optional<std::string> QueryDeviceValue(const std::string& host, const std::string& oid);
void PrepareBoxPassword(const BoxConnection* c, const char* password, char out[21]);
void TraceModuleVersion(const char16_t* file_name);
std::string MaskPassword(std::string text);  // the value after "&PWD=" as 'X's
std::string EncodeQueryValue(std::string_view value);
std::string EncodeDevicePath(std::string_view path);

// The request engine.
BOOL HttpSendRequestWithRetry(HINTERNET request, const char* headers, DWORD header_length, void* body,
                              DWORD body_length);
DWORD ReceiveTimeoutFor(std::string_view path);
HGLOBAL BoxProcGet(BoxConnection* c, const std::string& path_and_query);                  // _kvBoxProcGet
HGLOBAL BoxProcPost(BoxConnection* c, const std::string& path, const std::string& body);  // _kvBoxProcPost
// The caller's percentage word, which its other thread reads while a transfer runs.
inline void StorePercentage(DWORD* percentage, DWORD value) {
  if (percentage) std::atomic_ref<DWORD>(*percentage).store(value);
}
HGLOBAL HttpGetFile(HINTERNET connection, const char* path, DWORD expected_size, HANDLE abort_event,
                    HANDLE progress_event, DWORD* percentage, DWORD start_percentage, DWORD end_percentage,
                    DWORD* received_bytes, DWORD ssl_flag);  // _kvHttpGetFile
// The reply loaded as a document (through a "~kv" temporary file); null document with the
// last error 11 or 82 on failure.
std::optional<plat::xml::Document> LoadReplyDocument(HGLOBAL reply);

// Readers over a loaded reply.
using Doc = plat::xml::Document;
DWORD ReadReplyText(const Doc& doc, const std::string& path, std::string* out);
DWORD ReadReplyAttribute(const Doc& doc, const std::string& path, const std::string& attribute, std::string* out);
std::string ItemAttribute(const Doc& doc, const std::string& path, int index, const std::string& attribute);
std::string ItemText(const Doc& doc, const std::string& path, int index, const std::string& child);
std::string Text(const Doc& doc, const std::string& path);  // raises 11
long Number(std::string_view text);                         // leading decimal digits, 0 without
bool UnixTimeToSystemTime(std::uint32_t seconds, SYSTEMTIME* out);
std::uint32_t MapPaperSize(long device_code);

// Record builders; list builders return a block (null with the last error), single builders
// 1 or 0 with the last error.
HGLOBAL BuildBoxList(const Doc& doc, int* count);
BOOL BuildBoxProperty(const Doc& doc, BoxProperty* out);
HGLOBAL BuildCollection(const Doc& doc, int* count, const std::uint32_t* since);
BOOL BuildFolderProperty(const Doc& doc, BoxCollectionItem* out);
BOOL BuildDocumentProperty(const Doc& doc, BoxCollectionItem* out);
HGLOBAL BuildPageList(const Doc& doc, int* count);
BOOL BuildPageProperty(const Doc& doc, PageProperty* out);

// The writers' encoders; both take the DIB over. Null with the last error on failure.
HGLOBAL SaveBmpToMmrOnMem(HGLOBAL dib);                // _kvSaveBmpToMmrOnMem
HGLOBAL SaveBmpToJpegOnMem(HGLOBAL dib, int quality);  // _kvSaveBmpToJpegOnMem
// A JPEG stream without "JFIF" at bytes 6 to 9 gains an 18-byte APP0 segment after its
// start-of-image marker, densities in dots per inch from resolutions in tenths; false when
// memory runs out (the block is then unchanged).
bool AddJfifHeader(HGLOBAL* block, DWORD xres, DWORD yres);
// The bias in effect for the zone state GetTimeZoneInformation reported.
LONG EffectiveBias(const TIME_ZONE_INFORMATION& tz, DWORD zone_id);
// "D:YYYYMMDDhhmmss" and, for a bias that is not 0, "+hh'mm'" or "-hh'mm'".
std::string PdfDateText(const SYSTEMTIME& local, std::optional<LONG> bias);
// A text for a PDF literal string: parentheses and backslashes escaped, control characters octal.
std::string PdfStringText(std::string_view text);

// Copies a text into a fixed field, cut to fit with its terminator.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace boxaccess
