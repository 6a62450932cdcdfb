// The request engine: the send retry, the send thread with its watchdog, the XML GET, the
// page-deletion POST, the image-file GET and the loading of a reply as an XML document.
#include <cstdio>
#include <cstring>

#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>

#include <plat/filestream.h>
#include <plat/unicode.h>

#include "internal.h"

namespace boxaccess {

namespace {

// Sends requests to the device and hands back each reply as a memory block. BoxProcGet and
// BoxProcPost fetch text replies, which LoadReplyDocument parses by way of a temporary file;
// HttpGetFile fetches image files into a growing block and reports progress. All three share the
// send retry and the status check, but only BoxProcGet sends on a worker thread, so that it can
// probe the device meanwhile. The connection handle must be open beforehand. On success the caller
// owns the block; on failure it gets null and the last error.
const char* kSendReset1 = "\n ******************** \n";
const char* kSendReset2 = " CONNECTION RESET...MAY BE DUE TO SOCKET BUFFER OVERFLOW..!! RETRY...";

// Set on the request handle, so this has to run between opening the request and sending it. One
// value in milliseconds bounds the connect, the reply and the body reads alike.
void SetRequestTimeouts(HINTERNET request, DWORD ms) {
  InternetSetOptionA(request, INTERNET_OPTION_CONNECT_TIMEOUT, &ms, sizeof ms);
  InternetSetOptionA(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
  InternetSetOptionA(request, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &ms, sizeof ms);
}

// Device lists change between calls, so no cache may answer: the flags force a fresh load and
// store nothing. Any nonzero `ssl` makes the request secure.
DWORD RequestFlags(DWORD ssl) {
  return INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
         (ssl ? INTERNET_FLAG_SECURE : 0u);
}

// The error travels back as the thread's exit code, because the last error belongs to the thread
// that failed and BoxProcGet cannot read it from its own. 0 means the send succeeded.
DWORD HttpRequestThreadBody(LPVOID request, const char* name) {
  if (HttpSendRequestWithRetry(static_cast<HINTERNET>(request), nullptr, 0, nullptr, 0)) return 0;
  DWORD error = GetLastError();
  LogFailure(name, error);
  return error;
}

DWORD HttpRequestThread(LPVOID request) {
  return HttpRequestThreadBody(request, "HttpRequestThread - HttpSendRequestWithRetry");
}

DWORD HttpRequestSSLThread(LPVOID request) {
  return HttpRequestThreadBody(request, "HttpRequestSSLThread - HttpSendRequestWithRetry");
}

// Reads the status code as text and maps it; raises on failure after logging `name`.
DWORD ReadStatus(HINTERNET request, bool* query_failed) {
  char text[32] = {};
  DWORD length = sizeof text;
  // The return value has two meanings, so callers look at query_failed first: if true it is the
  // query's system error, if false the mapped status, where 0 lets them go on to the body.
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr)) {
    *query_failed = true;
    return GetLastError();
  }
  *query_failed = false;
  return MapHttpStatus(static_cast<DWORD>(Number(text)));
}

// Reads the body into the reply block; 0, or the code to fail with (after its log line).
DWORD ReadBody(HINTERNET request, HGLOBAL block, size_t* received, const char* log_name) {
  unsigned char* data = BlockData(block);
  size_t offset = 0;
  for (;;) {
    DWORD got = 0;
    size_t room = kReplyBlockBytes - offset;
    if (room == 0) {
      // The block is full: one more byte means the reply is over the bound.
      unsigned char probe;
      if (InternetReadFile(request, &probe, 1, &got) && got == 0) break;
      LogFailure(log_name, ERROR_INVALID_DATA);
      return ERROR_INVALID_DATA;
    }
    DWORD want = room > 0x10000 ? 0x10000 : static_cast<DWORD>(room);
    if (!InternetReadFile(request, data + offset, want, &got)) {
      // An error after the first bytes ends the body and keeps what came. A reply cut short inside
      // its XML then fails in LoadReplyDocument, as it is not well formed.
      if (offset > 0) break;
      LogFailure(log_name, 12004);
      return 12004;
    }
    if (got == 0) break;
    offset += got;
  }
  *received = offset;
  return 0;
}

// The reply block stands blank (spaces) past the reply. The block is shrunk to the reply before
// anyone sees it, and only an empty reply keeps a byte past it (a block is never shrunk to
// nothing), so that byte alone is written, not the whole 1.5 MB, whose writing cost only page
// faults.
void KeepBlankTail(HGLOBAL block, size_t received) {
  if (received == 0) BlockData(block)[0] = ' ';
}

}  // namespace

// Sends up to seven times, but repeats only after a connection reset; any other failure returns at
// once. A 10-second pause follows each reset, the seventh too, so a device that keeps resetting
// holds the caller for at least 70 seconds. The body must stay valid until the return.
BOOL HttpSendRequestWithRetry(HINTERNET request, const char* headers, DWORD header_length, void* body,
                              DWORD body_length) {
  BOOL sent = FALSE;
  for (int attempt = 0; attempt < 7; ++attempt) {
    sent = HttpSendRequestA(request, headers, header_length, body, body_length);
    if (sent || GetLastError() != ERROR_INTERNET_CONNECTION_RESET) return sent;
    DebugOut(kSendReset1);
    DebugOut(kSendReset2);
    DebugOut(kSendReset1);
    Sleep(10000);
    // DebugOut and Sleep may change the last error, which callers read after the final attempt.
    SetLastError(ERROR_INTERNET_CONNECTION_RESET);
  }
  return sent;
}

// Picks milliseconds by the operation named in the path: 12,500,000 is about 3 hours 28 minutes,
// 7,500,000 is 125 minutes, and 250,000 is 4 minutes 10 seconds. An operation that is not listed
// here gets the last value, so a slow new one needs its own entry.
DWORD ReceiveTimeoutFor(std::string_view path) {
  auto has = [&](const char* s) { return path.find(s) != std::string_view::npos; };
  if (has("/StashfoldBox/boxnwUnlockDoc")) return 12500000;
  if (has("/StashfoldBox/boxnwGetBoxList") || has("/StashfoldBox/boxnwGetFolderDocList") ||
      has("/StashfoldBox/boxnwGetPageList") || has("/StashfoldBox/boxnwGetBoxProperty") ||
      has("/StashfoldBox/boxnwLockDoc"))
    return 7500000;
  if (has("/StashfoldBox/boxnwConnect")) return 60000;
  return 250000;
}

HGLOBAL BoxProcGet(BoxConnection* c, const std::string& path) {
  char url[2400];
  std::snprintf(url, sizeof url, std::strchr(c->host, ':') ? "http://[%s]:%04lu%s\n" : "http://%s:%04lu%s\n", c->host,
                static_cast<unsigned long>(c->currentPort), path.c_str());
  DebugOut(MaskPassword(url));

  HINTERNET request =
      HttpOpenRequestA(c->connection, "GET", path.c_str(), "HTTP/1.0", nullptr, nullptr, RequestFlags(c->sslFlag), 0);
  if (!request) {
    DWORD error = GetLastError();
    LogFailure("_kvBoxProcGet - HttpOpenRequest", error);
    SetLastError(12004);
    return nullptr;
  }
  HGLOBAL block = BlockAlloc(kReplyBlockBytes);
  if (!block) {
    InternetCloseHandle(request);
    LogFailure("_kvBoxProcGet - GlobalAlloc", 8);
    SetLastError(8);
    return nullptr;
  }
  auto fail = [&](DWORD code) -> HGLOBAL {
    // The watchdog sets `request` to null after closing it, so this test prevents a second close.
    if (request) InternetCloseHandle(request);
    BlockFree(block);
    SetLastError(code);
    return nullptr;
  };
  SetRequestTimeouts(request, ReceiveTimeoutFor(path));

  HANDLE thread = CreateThread(nullptr, 0, c->sslFlag ? HttpRequestSSLThread : HttpRequestThread, request, 0, nullptr);
  if (!thread) {
    DWORD error = GetLastError();
    LogFailure("_kvBoxProcGet - CreateThread", error);
    return fail(error);
  }

  // Watchdog: while the send runs, probe the device at the end of every 30-second slice. A
  // device that no longer answers the probe has its transfer cancelled (closing the request
  // ends the send at once); the thread then ends by itself.
  char probe[400];
  std::snprintf(
      probe, sizeof probe,
      std::strchr(c->host, ':') ? "http://[%s]:%d/StashfoldBox/kvb.asp?" : "http://%s:%d/StashfoldBox/kvb.asp?",
      c->host, static_cast<int>(c->currentPort));
  bool abandoned = false;
  while (WaitForSingleObject(thread, kWatchdogSliceMs) == WAIT_TIMEOUT) {
    DebugOut("\n Polling the WebSite URL for connection...\n");
    BOOL alive = InternetCheckConnectionA(probe, FLAG_ICC_FORCE_CONNECTION, 0);
    DebugOut("\n Polling Complete...\n");
    if (!alive) {
      InternetCloseHandle(request);
      request = nullptr;
      // The thread uses the request until its send returns, so its end is awaited before anything
      // is released.
      WaitForSingleObject(thread, INFINITE);
      abandoned = true;
      break;
    }
  }
  DWORD exit_code = 0;
  GetExitCodeThread(thread, &exit_code);
  CloseHandle(thread);
  // The send may have finished just before the request was closed and left exit code 0; forcing
  // 12004 keeps the code below from using the null request.
  if (abandoned) exit_code = 12004;
  if (exit_code != 0) {
    LogFailure("_kvBoxProcGet - HttpSendRequest", exit_code);
    // kvBoxOpenConnection turns 12002 and 12029 into 4319, so these two keep their value and other
    // send errors become 12004.
    return fail(exit_code == 12002 || exit_code == 12029 ? exit_code : 12004);
  }

  bool query_failed = false;
  DWORD mapped = ReadStatus(request, &query_failed);
  if (query_failed) {
    LogFailure("HttpQueryInfo", mapped);
    LogFailure("_kvBoxProcGet - HttpQueryInfo", 12004);
    return fail(12004);
  }
  if (mapped != 0) return fail(mapped);

  size_t received = 0;
  if (DWORD code = ReadBody(request, block, &received, "_kvBoxProcGet - InternetReadFile")) return fail(code);
  KeepBlankTail(block, received);
  // LoadReplyDocument writes as many bytes as BlockSize reports, so without this the unused rest
  // of the block would follow the XML into the file.
  if (!BlockReAlloc(block, received)) {
    LogFailure("_kvBoxProcGet - GlobalReAlloc", 8);
    return fail(8);
  }
  InternetCloseHandle(request);
  return block;
}

// Sends on the calling thread with no watchdog, so only the timeouts and the retry limit bound the
// wait. The log gets the path but not the body, which holds the PWD value in kvBoxDeletePages.
HGLOBAL BoxProcPost(BoxConnection* c, const std::string& path, const std::string& body) {
  DebugOut("---  _kvBoxProcPost Start for HTTP Post URL PATH == " + path + " ---\n");
  HINTERNET request =
      HttpOpenRequestA(c->connection, "POST", path.c_str(), "HTTP/1.0", nullptr, nullptr, RequestFlags(c->sslFlag), 0);
  if (!request) {
    LogFailure("_kvBoxProcPost - HttpOpenRequest", GetLastError());
    SetLastError(12004);
    return nullptr;
  }
  HGLOBAL block = BlockAlloc(kReplyBlockBytes);
  if (!block) {
    InternetCloseHandle(request);
    LogFailure("_kvBoxProcPost - GlobalAlloc", 8);
    SetLastError(8);
    return nullptr;
  }
  auto fail = [&](DWORD code) -> HGLOBAL {
    InternetCloseHandle(request);
    BlockFree(block);
    SetLastError(code);
    return nullptr;
  };
  SetRequestTimeouts(request, 7500000);
  std::string text = body;
  if (!HttpSendRequestWithRetry(request, nullptr, 0, text.data(), static_cast<DWORD>(text.size()))) {
    DWORD error = GetLastError();
    LogFailure("_kvBoxProcPost - HttpSendRequestWithRetry", error);
    return fail(error == 12002 ? 12002 : 12004);
  }
  bool query_failed = false;
  DWORD mapped = ReadStatus(request, &query_failed);
  if (query_failed) {
    LogFailure("_kvBoxProcPost - HttpQueryInfo", 12004);
    return fail(12004);
  }
  if (mapped != 0) return fail(mapped);
  size_t received = 0;
  if (DWORD code = ReadBody(request, block, &received, "_kvBoxProcPost - InternetReadFile")) return fail(code);
  KeepBlankTail(block, received);
  if (!BlockReAlloc(block, received)) {
    LogFailure("_kvBoxProcPost - GlobalReAlloc", 8);
    return fail(8);
  }
  InternetCloseHandle(request);
  return block;
}

// Reads chunk by chunk into a block that ends up cut to the bytes received. The percentage runs
// from start to end, so a transfer can fill just a part of a larger range. The two events and
// received_bytes may be null.
HGLOBAL HttpGetFile(HINTERNET connection, const char* path, DWORD expected_size, HANDLE abort_event,
                    HANDLE progress_event, DWORD* percentage, DWORD start_percentage, DWORD end_percentage,
                    DWORD* received_bytes, DWORD ssl_flag) {
  // Device-given paths are encoded so that they cannot add query parameters; a path that does
  // not fit the 256-character buffer is refused.
  std::string encoded = EncodeDevicePath(path ? path : "");
  if (encoded.size() > 255 || encoded.empty()) {
    LogFailure("_kvHttpGetFile", 161);
    SetLastError(161);
    return nullptr;
  }
  DebugOut("---  _kvHttpGetFile Start for URL PATH == " + encoded + " ---");
  HINTERNET request =
      HttpOpenRequestA(connection, "GET", encoded.c_str(), "HTTP/1.0", nullptr, nullptr, RequestFlags(ssl_flag), 0);
  if (!request) {
    LogFailure("_kvHttpGetFile - HttpOpenRequest", 12004);
    SetLastError(12004);
    return nullptr;
  }
  HGLOBAL block = nullptr;
  std::vector<unsigned char> buffer;
  auto fail = [&](DWORD code) -> HGLOBAL {
    InternetCloseHandle(request);
    if (block) BlockFree(block);
    LogFailure("_kvHttpGetFile", code);
    SetLastError(code);
    return nullptr;
  };
  SetRequestTimeouts(request, 75000);
  if (!HttpSendRequestWithRetry(request, nullptr, 0, nullptr, 0)) {
    DWORD error = GetLastError();
    LogFailure("_kvHttpGetFile - HttpSendRequestWithRetry", error);
    return fail(error);
  }
  bool query_failed = false;
  DWORD mapped = ReadStatus(request, &query_failed);
  if (query_failed) {
    LogFailure("_kvHttpGetFile - HttpQueryInfo", mapped);
    return fail(mapped);
  }
  if (mapped != 0) return fail(mapped);
  size_t capacity = expected_size;
  // The first size is only a starting point: the caller's value, else Content-Length, else
  // kImageDefaultBytes. A stated length of 0 fails, which also keeps 0 out of the division below.
  if (capacity == 0) {
    DWORD length = 0, size = sizeof length;
    if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)) {
      if (length == 0) return fail(ERROR_INVALID_DATA);
      capacity = length;
    } else {
      capacity = kImageDefaultBytes;
    }
  }
  block = BlockAlloc(capacity);
  if (!block) {
    LogFailure("_kvHttpGetFile - GlobalAlloc-1", 8);
    return fail(8);
  }
  buffer.assign(kImageChunkBytes, 0);
  double running = start_percentage;
  double step = 0;
  // Progress per read: from 20 to 60 with a capacity of four chunks gives 40 / 4 = 10. If the end
  // is not above the start, the step stays 0.
  if (end_percentage > start_percentage)
    step = static_cast<double>(end_percentage - start_percentage) /
           (static_cast<double>(capacity) / static_cast<double>(kImageChunkBytes));
  size_t total = 0;
  if (received_bytes) *received_bytes = 0;
  StorePercentage(percentage, start_percentage);
  for (;;) {
    // A zero wait only polls the event, so an abort during a read takes effect after that read
    // returns.
    if (abort_event && WaitForSingleObject(abort_event, 0) == WAIT_OBJECT_0) {
      DebugOut("\n <<<<****  Operation Aborted ****>>>>\n");
      return fail(995);
    }
    DWORD got = 0;
    if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      LogFailure("_kvHttpGetFile - InternetReadFile", 12004);
      return fail(12004);
    }
    if (got == 0) break;
    if (total + got > capacity) {
      // Doubles until the data fits: capacity 1,000 with 900 held and 1,500 more needs 2,400, so
      // it goes to 2,000, then 4,000.
      size_t grown = capacity ? capacity : 1;
      while (total + got > grown) grown *= 2;
      if (!BlockReAlloc(block, grown)) {
        LogFailure("_kvHttpGetFile - GlobalReAlloc-1", 8);
        return fail(8);
      }
      capacity = grown;
    }
    // The data pointer is fetched anew for each chunk because growing may move the block.
    std::memcpy(BlockData(block) + total, buffer.data(), got);
    total += got;
    if (received_bytes) *received_bytes = static_cast<DWORD>(total);
    if (progress_event) {
      running += step;
      // Reads may return less than a chunk: the value stops at the end percentage, so
      // that it never runs past it and falls back when the transfer ends.
      double cap = end_percentage > start_percentage ? end_percentage : 100;
      StorePercentage(percentage, running > cap ? static_cast<DWORD>(cap) : static_cast<DWORD>(running));
      SetEvent(progress_event);
      Sleep(5);
    }
  }
  if (total == 0) return fail(12004);
  if (!BlockReAlloc(block, total)) {
    LogFailure("_kvHttpGetFile - GlobalReAlloc-2", 8);
    return fail(8);
  }
  if (progress_event) {
    StorePercentage(percentage, end_percentage);
    SetEvent(progress_event);
    Sleep(5);
  }
  InternetCloseHandle(request);
  return block;
}

std::optional<plat::xml::Document> LoadReplyDocument(HGLOBAL reply) {
  plat::xml::Document doc = plat::xml::Document::Create(plat::xml::DomVersion::V3);
  // The platform's unique temporary name with the prefix "~kv", in the user's temporary folder.
  char16_t folder[MAX_PATH + 1] = {};
  char16_t name[MAX_PATH + 1] = {};
  // GetTempPathW returns the needed length when the buffer is too small, hence the upper test.
  // GetTempFileNameW with 0 also creates the file, so each later exit has to delete it.
  DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, u"~kv", 0, name) == 0) {
    SetLastError(82);
    return std::nullopt;
  }
  // Read and write access, not shared, created always, temporary and normal attributes.
  plat::FileStream f;
  auto cleanup = [&] { DeleteFileW(name); };
  if (!f.Open(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NORMAL)) {
    cleanup();
    SetLastError(82);
    return std::nullopt;
  }
  bool written = f.Write(BlockData(reply), BlockSize(reply));
  // The file was opened without sharing, so it must be closed before load can open it.
  f.Close();
  if (!written) {
    cleanup();
    SetLastError(82);
    return std::nullopt;
  }
  // A synchronous load has finished parsing when it returns, so the file can be deleted right
  // after. External entities are not fetched and validation is off.
  doc.put_async(false);
  doc.put_resolveExternals(false);
  doc.put_validateOnParse(false);
  HRESULT hr = doc.load(name);
  cleanup();
  // Compared with S_OK because a DOM load can report a bad document with S_FALSE, which FAILED
  // would let pass.
  if (hr != S_OK) {
    const auto& e = doc.parseError();
    DebugOut("XML load failed: " + plat::ToUtf8(e.reason) + plat::ToUtf8(e.srcText) + "\n");
    SetLastError(11);
    return std::nullopt;
  }
  return doc;
}

}  // namespace boxaccess
