// The Internet layer over libcurl easy handles: one transfer per HttpSendRequestA.
#include "base/faults.h"
#include "win/wininet.h"
#include "win/errhandlingapi.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plat/testing/inet.h"
#include "inet_internal.h"
#include "netlibs.h"
#include "base/machine.h"
#include "plat/unicode.h"

using plat::net::Curl;

namespace {

// Implements the WinINet calls with handles that are numbers looked up in g_table. A session, its
// connections and their requests are InetObjects, each created from its parent's settings.
// HttpSendRequestA runs a whole libcurl transfer on the calling thread and gathers the reply in
// memory; HttpQueryInfoA and InternetReadFile then serve from that, so they need a successful send
// first. The table's mutex covers only the map, a request's `io` admits one send or read at a
// time, and `socket_mutex` lets InternetCloseHandle interrupt a transfer from another thread.
constexpr size_t kMaxBody = 256u * 1024u * 1024u;
// Consulted by InternetGetConnectedState and InternetCheckConnectionA; a send does not look at it.
std::atomic<bool> g_offline{false};

enum class Kind { Session, Connection, Request };

// Milliseconds. A child gets a copy when it is created, so changing a session later leaves its
// existing connections and requests as they were.
struct Timeouts {
  DWORD connect_ms = 60000;
  DWORD receive_ms = 60000;
  DWORD data_receive_ms = 60000;
  DWORD send_ms = 60000;
};

// One struct serves all three kinds, and `kind` tells which group of fields has meaning. It is
// held by shared_ptr: the table has one reference and each running call another, so closing a
// handle does not destroy an object in use.
struct InetObject {
  Kind kind;
  uintptr_t parent = 0;  // the session of a connection, the connection of a request
  Timeouts timeouts;
  // Session
  std::string agent;
  DWORD proxy_flags = PROXY_TYPE_DIRECT;
  std::string proxy_server, proxy_bypass;
  // Connection
  std::string host;
  INTERNET_PORT port = 0;
  // Request
  std::string verb, object;
  DWORD flags = 0;
  // Set once by Cancel and never reset, so a closed request cannot be sent again even by a thread
  // that still holds it.
  std::atomic<bool> cancelled{false};
  std::atomic<bool> sending{false};
  bool timed_out = false;  // the receive time-out passed during the last send
  std::chrono::steady_clock::time_point last_progress;
  // Bytes moved in both directions at the last progress call. -1 matches no real total, so the
  // first call always starts the clock.
  curl_off_t last_bytes = -1;
  DWORD receive_limit_ms = 0;
  // True only after a transfer that succeeded. It is the gate for reading `status`,
  // `content_length` and `body`.
  bool sent = false;
  long status = 0;
  std::optional<unsigned long long> content_length;
  std::string body;
  // Never exceeds `body.size()`; InternetReadFile relies on that when it subtracts.
  size_t read_pos = 0;
  std::mutex io;  // one send or read at a time
  std::mutex socket_mutex;
  // Guarded by `socket_mutex`, so that a shutdown cannot hit a descriptor already closed and
  // reused.
  curl_socket_t socket = CURL_SOCKET_BAD;  // the open socket of the send in progress
};

std::mutex g_table_mutex;
std::map<uintptr_t, std::shared_ptr<InetObject>> g_table;
// Raised by four before each use, so the first handle is 0xCC0004. Numbers only grow, which gives
// children higher handles than their parents, an order InternetCloseHandle depends on.
uintptr_t g_next = 0xCC0000;

// Null (ERROR_INVALID_HANDLE) when the parent was closed meanwhile: a child never outlives it.
HINTERNET Insert(std::shared_ptr<InetObject> o) {
  std::lock_guard lock(g_table_mutex);
  // The parent is checked under the same lock that adds the child. Otherwise a close between the
  // caller's lookup and this point would leave a child that no close of the parent could find.
  if (o->parent && !g_table.count(o->parent)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uintptr_t h = (g_next += 4);
  g_table.emplace(h, std::move(o));
  return reinterpret_cast<HINTERNET>(h);
}

// Returns a shared reference, so the object stays alive for the caller even if the handle is
// closed right after the lock is released. Sets no last error; LookupKind does.
std::shared_ptr<InetObject> Lookup(HINTERNET h) {
  std::lock_guard lock(g_table_mutex);
  auto it = g_table.find(reinterpret_cast<uintptr_t>(h));
  return it == g_table.end() ? nullptr : it->second;
}

// Separates a handle that does not exist from one of the wrong kind, for example a session passed
// to HttpSendRequestA, by the last error it sets.
std::shared_ptr<InetObject> LookupKind(HINTERNET h, Kind kind) {
  auto o = Lookup(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (o->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return o;
}

std::string UrlOf(const InetObject& c, bool secure, const std::string& object) {
  std::string url = secure ? "https://" : "http://";
  if (c.host.find(':') != std::string::npos) url += "[" + c.host + "]";
  else url += c.host;
  url += ":" + std::to_string(c.port);
  if (object.empty() || object[0] != '/') url += "/";
  url += object;
  return url;
}

// libcurl's write callback. Anything but the full byte count returned tells libcurl to stop, so a
// reply that would pass kMaxBody fails the transfer instead of being cut short.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* o = static_cast<InetObject*>(user);
  size_t n = size * count;
  if (o->body.size() + n > kMaxBody) return 0;  // fails the transfer with CURLE_WRITE_ERROR
  o->body.append(data, n);
  return n;
}

// Cancels a closed request, and ends a transfer that received nothing for the receive
// time-out.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* o = static_cast<InetObject*>(user);
  if (o->cancelled.load()) return 1;
  auto now = std::chrono::steady_clock::now();
  curl_off_t bytes = dlnow + ulnow;
  // Traffic in either direction restarts the clock, so a long upload is not taken for a silent
  // server.
  if (bytes != o->last_bytes) {
    o->last_bytes = bytes;
    o->last_progress = now;
  } else if (now - o->last_progress > std::chrono::milliseconds(o->receive_limit_ms)) {
    // libcurl reports the same code for every abort made here, so this flag is what lets MapCurl
    // tell a time-out from a cancellation.
    o->timed_out = true;
    return 1;
  }
  return 0;
}

// The transfer's socket is kept so that a close from another thread can shut it down: the send
// then ends at once instead of at libcurl's next progress call.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* o = static_cast<InetObject*>(user);
  std::lock_guard lock(o->socket_mutex);
  // Checked under the lock that Cancel holds while it sets the flag. Either the close came first
  // and no socket is opened, or the socket is recorded in time for Cancel to shut it down.
  if (o->cancelled.load()) return CURL_SOCKET_BAD;
  o->socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return o->socket < 0 ? CURL_SOCKET_BAD : o->socket;
}

int OnCloseSocket(void* user, curl_socket_t socket) {
  auto* o = static_cast<InetObject*>(user);
  std::lock_guard lock(o->socket_mutex);
  // Forgotten before it is closed and under the same lock, because the system may give the number
  // to an unrelated file at once.
  if (o->socket == socket) o->socket = CURL_SOCKET_BAD;
  return ::close(socket);
}

void Cancel(InetObject& o) {
  std::lock_guard lock(o.socket_mutex);
  o.cancelled = true;
  // Shuts the connection down without closing the descriptor. libcurl still owns it and closes it
  // later through OnCloseSocket.
  if (o.socket != CURL_SOCKET_BAD) ::shutdown(o.socket, SHUT_RDWR);
}

// The flags come first because an interrupted transfer can surface as almost any libcurl error,
// such as a failed receive after the shutdown. Only when neither is set does the code itself
// decide.
DWORD MapCurl(CURLcode rc, const char* message, const InetObject& r) {
  if (r.cancelled) return ERROR_INTERNET_OPERATION_CANCELLED;
  if (r.timed_out) return ERROR_INTERNET_TIMEOUT;
  return plat::InternetErrorOfCurl(rc, message);
}

// Keeps libcurl's own reason for the thread's last failed send and writes it to the debugger,
// so a log shows why beside the platform's error number.
thread_local std::string t_last_reason;

void RecordReason(CURLcode rc, const char* message, DWORD error) {
  // Prefers the detailed text from the transfer's error buffer and falls back to libcurl's general
  // wording for the code when that buffer is empty.
  std::string reason = message && *message ? message : Curl()->easy_strerror(rc);
  t_last_reason = reason;
  std::string line = "Internet layer: error " + std::to_string(error) + " (libcurl " +
                     std::to_string(static_cast<int>(rc)) + ": " + reason + ")\n";
  OutputDebugStringA(line.c_str());
}

struct CurlDeleter {
  void operator()(CURL* c) const { Curl()->easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { Curl()->slist_free_all(l); }
};

// Makes a malloc copy that becomes the property of whoever asked for the option; null when memory
// runs out.
char* Dup(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Splits "http://host:port/..." (host bracketed when IPv6) into host and port.
bool ParseUrl(const std::string& url, std::string* host, int* port) {
  size_t p = url.find("://");
  if (p == std::string::npos) return false;
  std::string scheme = url.substr(0, p);
  std::string rest = url.substr(p + 3);
  // Cuts path, query and fragment. With none of them, find_first_of gives npos and the whole rest
  // is kept.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  *port = scheme == "https" ? 443 : 80;
  std::string portText;
  // In a bracketed address the colons belong to the host, so a port is looked for only after the
  // closing bracket: "[::1]:8080" gives "::1" and 8080.
  if (!rest.empty() && rest[0] == '[') {
    size_t e = rest.find(']');
    if (e == std::string::npos) return false;
    *host = rest.substr(1, e - 1);
    if (e + 1 < rest.size() && rest[e + 1] == ':') portText = rest.substr(e + 2);
  } else {
    size_t c = rest.rfind(':');
    *host = rest.substr(0, c);
    if (c != std::string::npos) portText = rest.substr(c + 1);
  }
  if (!portText.empty()) {
    char* end = nullptr;
    long v = std::strtol(portText.c_str(), &end, 10);
    // Text after the digits, zero, negatives and values over 65535 all make the URL invalid.
    if (*end || v <= 0 || v > 65535) return false;
    *port = static_cast<int>(v);
  }
  return !host->empty();
}

// Tries the resolved addresses in turn until one accepts a TCP connection; no data is sent.
// `timeout_ms` applies to each address, so a host with three silent addresses can take three times
// as long, besides the name lookup.
bool TcpReachable(const std::string& host, int port, int timeout_ms) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
  bool ok = false;
  for (addrinfo* a = list; a && !ok; a = a->ai_next) {
    // Non-blocking, so that connect returns at once and poll can limit the wait.
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd pfd{fd, POLLOUT, 0};
      if (poll(&pfd, 1, timeout_ms) == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        // A socket also turns writable when the connection fails, so the outcome has to be read
        // from SO_ERROR.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        ok = err == 0;
      }
    }
    close(fd);
  }
  freeaddrinfo(list);
  return ok;
}

}  // namespace

namespace plat {
void SetInternetOffline(bool offline) { g_offline = offline; }
}  // namespace plat

WINBASEAPI BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD) {
  bool offline = g_offline.load();
  if (lpdwFlags)
    *lpdwFlags = offline ? INTERNET_CONNECTION_OFFLINE : (INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED);
  SetLastError(ERROR_SUCCESS);
  return offline ? FALSE : TRUE;
}

WINBASEAPI HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD, LPCSTR, LPCSTR, DWORD) {
  // A test hook shared by the handle-creating calls and the send: when it answers true, the call
  // fails before doing any work.
  if (plat::FailCall(plat::FaultCall::HttpOpen)) return nullptr;
  // Sessions are made with libcurl loaded: a send under one can rely on it.
  if (!Curl()) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return nullptr;
  }
  auto o = std::make_shared<InetObject>();
  o->kind = Kind::Session;
  o->agent = lpszAgent ? lpszAgent : "";
  return Insert(std::move(o));
}

WINBASEAPI HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort,
                                      LPCSTR lpszUserName, LPCSTR lpszPassword, DWORD dwService, DWORD dwFlags,
                                      DWORD_PTR) {
  auto s = LookupKind(hInternet, Kind::Session);
  if (!s) return nullptr;
  // FTP takes its own path: its handle does not enter g_table, and InternetCloseHandle passes
  // handles it cannot find there to CloseFtpHandle.
  if (dwService == INTERNET_SERVICE_FTP && lpszServerName && *lpszServerName)
    return plat::inet::FtpConnect(s->timeouts.connect_ms, s->timeouts.receive_ms, lpszServerName,
                                  nServerPort ? nServerPort : INTERNET_DEFAULT_FTP_PORT, lpszUserName, lpszPassword,
                                  dwFlags);
  if (!lpszServerName || !*lpszServerName || dwService != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (plat::FailCall(plat::FaultCall::HttpOpen)) return nullptr;
  auto c = std::make_shared<InetObject>();
  c->kind = Kind::Connection;
  c->parent = reinterpret_cast<uintptr_t>(hInternet);
  // Time-outs and agent are copied down, but the proxy settings stay on the session.
  c->timeouts = s->timeouts;
  c->agent = s->agent;
  c->host = lpszServerName;
  // A port of 0 asks for the default.
  c->port = nServerPort ? nServerPort : INTERNET_DEFAULT_HTTP_PORT;
  return Insert(std::move(c));
}

WINBASEAPI HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName, LPCSTR, LPCSTR,
                                      LPCSTR*, DWORD dwFlags, DWORD_PTR) {
  auto c = LookupKind(hConnect, Kind::Connection);
  if (!c) return nullptr;
  if (plat::FailCall(plat::FaultCall::HttpOpen)) return nullptr;
  std::string verb = lpszVerb && *lpszVerb ? lpszVerb : "GET";
  // The comparison is exact, so "get" in lower case is refused too.
  if (verb != "GET" && verb != "POST") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto r = std::make_shared<InetObject>();
  r->kind = Kind::Request;
  r->parent = reinterpret_cast<uintptr_t>(hConnect);
  r->timeouts = c->timeouts;
  r->agent = c->agent;
  r->host = c->host;
  r->port = c->port;
  r->verb = verb;
  r->object = lpszObjectName ? lpszObjectName : "/";
  r->flags = dwFlags;
  return Insert(std::move(r));
}

// Blocks until the whole reply is in memory or the transfer has failed. An HTTP error status such
// as 404 is still a successful send; the caller finds it through HttpQueryInfoA.
WINBASEAPI BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                                 DWORD dwOptionalLength) {
  auto r = LookupKind(hRequest, Kind::Request);
  if (!r) return FALSE;
  if (plat::FailCall(plat::FaultCall::HttpRequest)) return FALSE;
  std::lock_guard io(r->io);
  r->sending = true;
  struct Clear {
    InetObject* o;
    ~Clear() { o->sending = false; }
  } clear{r.get()};
  // The earlier reply is dropped before anything can fail, so a request that is sent again and
  // fails leaves no old data to read.
  r->sent = false;
  r->body.clear();
  r->read_pos = 0;
  r->content_length.reset();
  // Tested after the `io` lock is held, since the handle may have been closed while this thread
  // waited for another send or read to finish.
  if (r->cancelled) {
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return FALSE;
  }

  if (!Curl()) {  // a request made without a session's open
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return FALSE;
  }
  // Declared after `r`, so it is destroyed first: cleaning up may close the connection through
  // OnCloseSocket, which still needs the request object.
  std::unique_ptr<CURL, CurlDeleter> curl(Curl()->easy_init());
  if (!curl) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  CURL* h = curl.get();
  bool secure = (r->flags & INTERNET_FLAG_SECURE) != 0;
  std::string url = UrlOf(*r, secure, r->object);
  char errbuf[CURL_ERROR_SIZE] = {};
  Curl()->easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  Curl()->easy_setopt(h, CURLOPT_URL, url.c_str());
  Curl()->easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  Curl()->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // These two settings switch proxies off, including any libcurl would take from environment
  // variables.
  Curl()->easy_setopt(h, CURLOPT_NOPROXY, "*");
  Curl()->easy_setopt(h, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals for its time-outs, which matters when several threads send.
  Curl()->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A redirect is not followed; its status and body go back to the caller like any other reply.
  Curl()->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  if (!r->agent.empty()) Curl()->easy_setopt(h, CURLOPT_USERAGENT, r->agent.c_str());
  // Certificates are always verified: chain, validity and host name.
  Curl()->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl()->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string cafile = plat::ToUtf8(plat::MachineSetting("InternetCAFile", u""));
  if (!cafile.empty()) Curl()->easy_setopt(h, CURLOPT_CAINFO, cafile.c_str());
  // Zero would mean libcurl's own default rather than no waiting, so it is sent as one
  // millisecond.
  Curl()->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                      static_cast<long>(r->timeouts.connect_ms ? r->timeouts.connect_ms : 1));
  // Receive time-out: the transfer fails when no byte arrives for that long.
  DWORD recv_ms = r->timeouts.receive_ms;
  // Copied for this transfer, so an option changed from another thread takes effect at the next
  // send. Zero becomes one millisecond here as well.
  r->receive_limit_ms = recv_ms ? recv_ms : 1;
  r->timed_out = false;
  r->last_bytes = -1;
  r->last_progress = std::chrono::steady_clock::now();
  Curl()->easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  Curl()->easy_setopt(h, CURLOPT_WRITEDATA, r.get());
  // Progress calls are off by default in libcurl. Without this line OnProgress would never run,
  // and the receive time-out with it.
  Curl()->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  Curl()->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  Curl()->easy_setopt(h, CURLOPT_XFERINFODATA, r.get());
  Curl()->easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  Curl()->easy_setopt(h, CURLOPT_OPENSOCKETDATA, r.get());
  Curl()->easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  Curl()->easy_setopt(h, CURLOPT_CLOSESOCKETDATA, r.get());

  curl_slist* raw = nullptr;
  // A header name with nothing after the colon tells libcurl to leave out the header it would add
  // by itself.
  raw = Curl()->slist_append(raw, "Accept:");
  raw = Curl()->slist_append(raw, "Expect:");
  if (lpszHeaders) {
    // A length of -1 means the text is zero-terminated; otherwise exactly that many characters are
    // taken.
    std::string headers = dwHeadersLength == static_cast<DWORD>(-1) ? std::string(lpszHeaders)
                                                                    : std::string(lpszHeaders, dwHeadersLength);
    size_t start = 0;
    // Splits at CR LF, one list item for each header. "A: 1\r\nB: 2\r\n" gives two items, and
    // empty lines are skipped so that the header block cannot end early.
    while (start < headers.size()) {
      size_t end = headers.find("\r\n", start);
      std::string line = headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!line.empty()) raw = Curl()->slist_append(raw, line.c_str());
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }
  // libcurl keeps only a pointer to the list, so it has to stay alive until the transfer is over.
  std::unique_ptr<curl_slist, SlistDeleter> list(raw);
  Curl()->easy_setopt(h, CURLOPT_HTTPHEADER, raw);
  if (r->verb == "POST") {
    Curl()->easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets the body contain zero bytes. libcurl does not copy the data, which is
    // fine because the caller's buffer is in use only until easy_perform returns.
    Curl()->easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(lpOptional ? dwOptionalLength : 0));
    Curl()->easy_setopt(h, CURLOPT_POSTFIELDS, lpOptional ? static_cast<const char*>(lpOptional) : "");
  }

  CURLcode rc = Curl()->easy_perform(h);
  if (rc != CURLE_OK) {
    // Drops the part received before the failure. `sent` is still false, so the read and query
    // calls refuse the request.
    r->body.clear();
    DWORD error = MapCurl(rc, errbuf, *r);
    RecordReason(rc, errbuf, error);
    SetLastError(error);
    return FALSE;
  }
  long status = 0;
  Curl()->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  Curl()->easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  r->status = status;
  // libcurl reports -1 when the server gave no length; the field then stays empty and a query for
  // it answers ERROR_HTTP_HEADER_NOT_FOUND.
  if (length >= 0) r->content_length = static_cast<unsigned long long>(length);
  r->sent = true;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                               LPDWORD) {
  auto r = LookupKind(hRequest, Kind::Request);
  if (!r) return FALSE;
  if (!lpdwBufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!r->sent) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  unsigned long long value = 0;
  // The low word selects the item, while the high bits are modifiers such as
  // HTTP_QUERY_FLAG_NUMBER.
  switch (dwInfoLevel & 0xFFFFu) {
    case HTTP_QUERY_STATUS_CODE: value = static_cast<unsigned long long>(r->status); break;
    case HTTP_QUERY_CONTENT_LENGTH:
      if (!r->content_length) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
      }
      value = *r->content_length;
      break;
    default: SetLastError(ERROR_HTTP_HEADER_NOT_FOUND); return FALSE;
  }
  if (dwInfoLevel & HTTP_QUERY_FLAG_NUMBER) {
    if (*lpdwBufferLength < sizeof(DWORD) || !lpBuffer) {
      *lpdwBufferLength = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // A length beyond 32 bits is reported as the largest DWORD instead of its low bits.
    DWORD v = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value);
    std::memcpy(lpBuffer, &v, sizeof v);
    *lpdwBufferLength = sizeof(DWORD);
  } else {
    std::string text = std::to_string(value);
    // On a short buffer the length reported includes the terminator, on success it does not:
    // status 404 asks for 4 and then returns 3.
    if (!lpBuffer || *lpdwBufferLength < text.size() + 1) {
      *lpdwBufferLength = static_cast<DWORD>(text.size() + 1);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    *lpdwBufferLength = static_cast<DWORD>(text.size());
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                                 LPDWORD lpdwNumberOfBytesRead) {
  auto r = LookupKind(hFile, Kind::Request);
  if (!r) return FALSE;
  if (!lpdwNumberOfBytesRead || (!lpBuffer && dwNumberOfBytesToRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard io(r->io);
  if (!r->sent) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  // Served from memory, so it does not wait for the network. At the end of the body it succeeds
  // with a count of 0, which is how a reading loop knows to stop.
  size_t n = std::min<size_t>(dwNumberOfBytesToRead, r->body.size() - r->read_pos);
  if (n) std::memcpy(lpBuffer, r->body.data() + r->read_pos, n);
  r->read_pos += n;
  *lpdwNumberOfBytesRead = static_cast<DWORD>(n);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) {
  // These two come before the handle check because they are accepted without a handle.
  if (dwOption == INTERNET_OPTION_REFRESH || dwOption == INTERNET_OPTION_SETTINGS_CHANGED) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (!hInternet) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  // Any kind of handle will do for the time-outs. The new value counts for this object and for
  // children created from it afterwards.
  auto o = Lookup(hInternet);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  switch (dwOption) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: {
      if (!lpBuffer || dwBufferLength < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      DWORD v;
      std::memcpy(&v, lpBuffer, sizeof v);
      if (dwOption == INTERNET_OPTION_CONNECT_TIMEOUT) o->timeouts.connect_ms = v;
      if (dwOption == INTERNET_OPTION_RECEIVE_TIMEOUT) o->timeouts.receive_ms = v;
      if (dwOption == INTERNET_OPTION_DATA_RECEIVE_TIMEOUT) o->timeouts.data_receive_ms = v;
      // Both send options share one field, so setting either changes what a query for the other
      // returns.
      if (dwOption == INTERNET_OPTION_SEND_TIMEOUT || dwOption == INTERNET_OPTION_DATA_SEND_TIMEOUT)
        o->timeouts.send_ms = v;
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    case INTERNET_OPTION_PER_CONNECTION_OPTION: {
      if (o->kind != Kind::Session) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
      }
      auto* list = static_cast<INTERNET_PER_CONN_OPTION_LISTA*>(lpBuffer);
      if (!list || dwBufferLength < sizeof *list || (list->dwOptionCount && !list->pOptions)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      // Applied in order: when an unknown option stops the loop, those before it stay set, and its
      // index is left in `dwOptionError`.
      for (DWORD i = 0; i < list->dwOptionCount; ++i) {
        const auto& opt = list->pOptions[i];
        switch (opt.dwOption) {
          case INTERNET_PER_CONN_FLAGS: o->proxy_flags = opt.Value.dwValue; break;
          case INTERNET_PER_CONN_PROXY_SERVER: o->proxy_server = opt.Value.pszValue ? opt.Value.pszValue : ""; break;
          case INTERNET_PER_CONN_PROXY_BYPASS: o->proxy_bypass = opt.Value.pszValue ? opt.Value.pszValue : ""; break;
          default:
            list->dwOptionError = i;
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
      }
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

WINBASEAPI BOOL InternetQueryOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, LPDWORD lpdwBufferLength) {
  auto o = Lookup(hInternet);
  if (!o || !lpdwBufferLength) {
    SetLastError(o ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD v = 0;
  switch (dwOption) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: v = o->timeouts.connect_ms; break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: v = o->timeouts.receive_ms; break;
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: v = o->timeouts.data_receive_ms; break;
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: v = o->timeouts.send_ms; break;
    case INTERNET_OPTION_PER_CONNECTION_OPTION: {
      auto* list = static_cast<INTERNET_PER_CONN_OPTION_LISTA*>(lpBuffer);
      if (!list || (list->dwOptionCount && !list->pOptions)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      // Each string is a fresh copy that passes to the caller. Options of other kinds are passed
      // over without an error, unlike in InternetSetOptionA.
      for (DWORD i = 0; i < list->dwOptionCount; ++i) {
        auto& opt = list->pOptions[i];
        if (opt.dwOption == INTERNET_PER_CONN_FLAGS) opt.Value.dwValue = o->proxy_flags;
        else if (opt.dwOption == INTERNET_PER_CONN_PROXY_SERVER) opt.Value.pszValue = Dup(o->proxy_server);
        else if (opt.dwOption == INTERNET_PER_CONN_PROXY_BYPASS) opt.Value.pszValue = Dup(o->proxy_bypass);
      }
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  // Reached by the time-out options only; a missing or short buffer is answered with the size
  // needed.
  if (!lpBuffer || *lpdwBufferLength < sizeof v) {
    *lpdwBufferLength = sizeof v;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, &v, sizeof v);
  *lpdwBufferLength = sizeof v;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL InternetCheckConnectionA(LPCSTR lpszUrl, DWORD dwFlags, DWORD) {
  std::string host;
  int port = 0;
  if (!lpszUrl || !ParseUrl(lpszUrl, &host, &port)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offline switch is tested first, so no lookup or connection is attempted while it is on.
  // Five seconds are allowed for each address.
  if (g_offline || !TcpReachable(host, port, 5000)) {
    SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL InternetCloseHandle(HINTERNET hInternet) {
  // The handle and every handle made under it (a session's connections and their requests)
  // close together; children always have higher numbers than their parent, so one ordered
  // walk from the handle finds them all.
  std::vector<std::shared_ptr<InetObject>> closed;
  {
    std::lock_guard lock(g_table_mutex);
    auto it = g_table.find(reinterpret_cast<uintptr_t>(hInternet));
    if (it == g_table.end()) {
      // Runs with g_table_mutex held, which is not recursive, so closing an FTP handle must not
      // come back to this table.
      if (plat::inet::CloseFtpHandle(hInternet)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
      }
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    std::vector<uintptr_t> gone{it->first};
    closed.push_back(std::move(it->second));
    it = g_table.erase(it);
    while (it != g_table.end()) {
      // `gone` grows during the walk. Closing session 0xCC0004 adds its connection 0xCC0008, and
      // request 0xCC000C is then recognised by that parent.
      if (std::find(gone.begin(), gone.end(), it->second->parent) != gone.end()) {
        gone.push_back(it->first);
        closed.push_back(std::move(it->second));
        it = g_table.erase(it);
      } else {
        ++it;
      }
    }
  }
  // A send in progress on another thread ends at once (its socket shut down); each object lives
  // on until that thread lets go of it.
  for (auto& o : closed) Cancel(*o);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace plat {

// Groups libcurl's codes under the nearest WinINet error. It sees only the code and message, so
// time-outs and cancellations flagged on a request must be sorted out by MapCurl beforehand.
DWORD InternetErrorOfCurl(int code, const char* message) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_INTERFACE_FAILED:
    case CURLE_NO_CONNECTION_AVAILABLE:
    case CURLE_PROXY:
    case CURLE_QUIC_CONNECT_ERROR: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_RANGE_ERROR:
    case CURLE_HTTP_RETURNED_ERROR: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR: return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_REMOTE_FILE_NOT_FOUND: return ERROR_INTERNET_ITEM_NOT_FOUND;
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PRET_FAILED:
    case CURLE_FTP_BAD_FILE_LIST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
      return ERROR_INTERNET_EXTENDED_ERROR;  // the server refused; its words are the reason
    case CURLE_PARTIAL_FILE:
    case CURLE_UPLOAD_FAILED: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_FAIL_REWIND: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FILESIZE_EXCEEDED: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_UNKNOWN_OPTION:
    case CURLE_SETOPT_OPTION_SYNTAX: return ERROR_INTERNET_INVALID_OPTION;
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_INTERNET_DECODING_FAILED;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_SSL_CERTPROBLEM: return ERROR_INTERNET_CLIENT_AUTH_NOT_SETUP;  // this side's own certificate is unusable
    case CURLE_SSL_CLIENTCERT: return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
    // No trust store to check the chain against: the chain cannot be trusted.
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return ERROR_INTERNET_SEC_INVALID_CERT;
    case CURLE_SSL_INVALIDCERTSTATUS: return ERROR_INTERNET_SEC_CERT_REV_FAILED;
    // libcurl has one code for every rejected certificate, so the cause is read from the message
    // text: a name mismatch first, then the dates, and otherwise an untrusted chain. A null
    // message ends in that last case.
    case CURLE_PEER_FAILED_VERIFICATION: {
      std::string m = message ? message : "";
      if (m.find("match") != std::string::npos || m.find("subject") != std::string::npos)
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
      if (m.find("expired") != std::string::npos || m.find("not yet valid") != std::string::npos)
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
      return ERROR_INTERNET_INVALID_CA;
    }
    default:
      // What is left is this side's own failure (bad arguments, a failed initialisation, a
      // write into the reply buffer that was refused past its limit).
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// Belongs to the calling thread, so it must be asked on the thread whose send failed. It is empty
// until a transfer has failed there.
std::string LastInternetFailureReason() { return t_last_reason; }

}  // namespace plat
