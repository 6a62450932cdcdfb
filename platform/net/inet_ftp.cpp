// FTP connections of the Internet layer over libcurl: every call is one exchange of its own
// (connect, log in, the commands of the call), so no connection is held between calls.
#include <curl/curl.h>
#include <string.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "inet_internal.h"
#include "netlibs.h"
#include "plat/codepage.h"
#include "plat/filestream.h"
#include "plat/testing/inet.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"

using plat::net::Curl;

namespace {

// Downloads are held in memory until complete, so this cap of 256 MiB (268435456 bytes) bounds
// what one transfer can occupy.
constexpr size_t kMaxFile = 256u * 1024u * 1024u;

// Settings kept between calls, since no socket is: each exchange logs in again with these values
// and changes into the directory again.
struct FtpConnection {
  std::string host;
  INTERNET_PORT port = INTERNET_DEFAULT_FTP_PORT;
  std::string user, password;
  bool passive = false;
  DWORD connect_ms = 60000, receive_ms = 60000;
  std::string directory;  // absolute once changed into; empty: the login directory
  std::mutex io;          // one exchange at a time per handle
  // explicit_bzero is used because a plain memset on memory about to be freed may be optimised
  // away.
  ~FtpConnection() { explicit_bzero(password.data(), password.size()); }
};

std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<FtpConnection>> g_connections;
uintptr_t g_next = 0xF70000;

// Set by Exchange and read by InternetGetLastResponseInfoA, so the caller must ask on the thread
// that made the FTP call.
thread_local std::string t_last_response;

// Returns a shared copy, so a connection closed by another thread stays alive until the call using
// it ends. g_mutex is released on return, before a caller takes the connection's io lock.
std::shared_ptr<FtpConnection> Find(HINTERNET h) {
  std::lock_guard lock(g_mutex);
  auto it = g_connections.find(reinterpret_cast<uintptr_t>(h));
  return it == g_connections.end() ? nullptr : it->second;
}

// A CR or LF inside a name would end the FTP command line and start another. Null counts as having
// no control characters. The unsigned cast keeps bytes from 0x80 up from comparing as negative.
bool HasControl(const char* s) {
  for (; s && *s; ++s)
    if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7F) return true;
  return false;
}

// The server's replies as they arrive; the last complete reply is what the thread keeps.
struct Replies {
  bool active = true;
  std::string pending, last;
};

// Collects lines in pending until a reply is complete. With "230-Welcome" then "230 Logged in",
// the first has '-' as its fourth character and only waits; the second completes the reply, and
// last receives both lines.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* r = static_cast<Replies*>(user);
  if (!r->active) return 0;
  if (type == CURLINFO_HEADER_OUT) {
    // The closing QUIT's answer is not the exchange's; nothing we send (the password) is kept.
    if (size >= 4 && std::memcmp(data, "QUIT", 4) == 0) r->active = false;
    return 0;
  }
  if (type != CURLINFO_HEADER_IN) return 0;
  // libcurl hands over one reply line at a time; "ddd " starts the last line of a reply.
  std::string_view line(data, size);
  r->pending.append(line);
  if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
      std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
      line[3] == ' ') {
    r->last = std::move(r->pending);
    r->pending.clear();
  }
  return 0;
}

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t n = size * count;
  // Returning less than was offered makes libcurl abort the transfer with a write error. A body of
  // exactly kMaxFile bytes still passes.
  if (body->size() + n > kMaxFile) return 0;
  body->append(data, n);
  return n;
}

// "/a b/c" as URL path segments, each escaped; an absolute path keeps its leading '/' as %2F.
std::string UrlPath(CURL* curl, const std::string& path) {
  std::string out;
  size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    out = "%2F";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!part.empty()) {
      char* escaped = Curl()->easy_escape(curl, part.data(), static_cast<int>(part.size()));
      if (escaped) out += escaped;
      Curl()->free(escaped);
      out += "/";
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return out;
}

// Refusals by the server become ERROR_INTERNET_EXTENDED_ERROR, which tells the caller to read the
// reply text. The accept and port failures belong to active mode, where the server connects back
// to us.
DWORD MapFtp(CURLcode rc, const char* message) {
  switch (rc) {
    case CURLE_LOGIN_DENIED: return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR: return ERROR_INTERNET_EXTENDED_ERROR;
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED: return ERROR_INTERNET_CANNOT_CONNECT;
    default: return plat::InternetErrorOfCurl(rc, message);
  }
}

// One exchange: log in, change into `directory` (when given) and fetch `file` (when given).
// The downloaded bytes go to *body.
bool Exchange(FtpConnection& c, const std::string& directory, const std::string* file, std::string* body) {
  const plat::net::CurlCalls* calls = Curl();
  if (!calls) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  std::unique_ptr<CURL, void (*)(CURL*)> curl(calls->easy_init(), calls->easy_cleanup);
  if (!curl) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  CURL* h = curl.get();
  std::string url = "ftp://";
  url += c.host.find(':') != std::string::npos ? "[" + c.host + "]" : c.host;
  url += ":" + std::to_string(c.port) + "/" + UrlPath(h, directory);
  if (file) {
    char* escaped = Curl()->easy_escape(h, file->data(), static_cast<int>(file->size()));
    if (escaped) url += escaped;
    Curl()->free(escaped);
  }
  Replies replies;
  std::string sink;
  char error[CURL_ERROR_SIZE] = {};
  Curl()->easy_setopt(h, CURLOPT_URL, url.c_str());
  Curl()->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  Curl()->easy_setopt(h, CURLOPT_USERNAME, c.user.c_str());
  Curl()->easy_setopt(h, CURLOPT_PASSWORD, c.password.c_str());
  Curl()->easy_setopt(h, CURLOPT_NOPROXY, "*");
  Curl()->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Zero would select libcurl's own default, so it is replaced by 60 seconds.
  Curl()->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(c.connect_ms ? c.connect_ms : 60000));
  // This option takes whole seconds, so the value is rounded up: 1500 ms becomes 2, and 500 ms
  // becomes 1 rather than 0.
  Curl()->easy_setopt(h, CURLOPT_FTP_RESPONSE_TIMEOUT, static_cast<long>((c.receive_ms + 999) / 1000));
  // Sends the whole path in a single CWD instead of one per segment.
  Curl()->easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  Curl()->easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
  // "-" selects active mode on the default local address; libcurl is passive unless told
  // otherwise.
  if (!c.passive) Curl()->easy_setopt(h, CURLOPT_FTPPORT, "-");
  Curl()->easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  // libcurl calls the debug function only when verbose is on, and the replies are gathered there.
  Curl()->easy_setopt(h, CURLOPT_VERBOSE, 1L);
  Curl()->easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
  Curl()->easy_setopt(h, CURLOPT_DEBUGDATA, &replies);
  Curl()->easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  if (file) {
    Curl()->easy_setopt(h, CURLOPT_WRITEFUNCTION, OnData);
    Curl()->easy_setopt(h, CURLOPT_WRITEDATA, body);
    // RETR alone, as the platform's FTP does: no SIZE first, so the answer to a missing file
    // is the server's reply to RETR.
    Curl()->easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  } else {
    // Without this, a URL ending in a slash would fetch a directory listing; here only the login
    // and directory change matter.
    Curl()->easy_setopt(h, CURLOPT_NOBODY, 1L);
    Curl()->easy_setopt(h, CURLOPT_WRITEFUNCTION, OnData);
    Curl()->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  }
  CURLcode rc = Curl()->easy_perform(h);
  replies.active = false;  // the closing QUIT is not this exchange's answer
  // Stored before the result is checked, because a refused command is when the caller needs the
  // server's text.
  t_last_response = replies.last;
  if (rc != CURLE_OK) {
    DWORD e = MapFtp(rc, error);
    std::string line = "Internet layer: FTP error " + std::to_string(e) + " (libcurl " +
                       std::to_string(static_cast<int>(rc)) + ": " + (*error ? error : Curl()->easy_strerror(rc)) +
                       ")\n";
    OutputDebugStringA(line.c_str());
    // Set after the debug output, so that call cannot replace the error the caller sees.
    SetLastError(e);
    return false;
  }
  return true;
}

}  // namespace

namespace plat::inet {

HINTERNET FtpConnect(DWORD connect_ms, DWORD receive_ms, const std::string& host, INTERNET_PORT port, const char* user,
                     const char* password, DWORD flags) {
  if (HasControl(host.c_str()) || HasControl(user) || HasControl(password)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto c = std::make_shared<FtpConnection>();
  c->host = host;
  c->port = port;
  c->user = user && *user ? user : "anonymous";
  c->password = password ? password : "";
  c->passive = (flags & INTERNET_FLAG_PASSIVE) != 0;
  c->connect_ms = connect_ms;
  c->receive_ms = receive_ms;
  // A trial login with no directory: wrong credentials or an unreachable host fail here, before a
  // handle exists.
  if (!Exchange(*c, "", nullptr, nullptr)) return nullptr;
  std::lock_guard lock(g_mutex);
  // Incremented under the lock, so concurrent connects get distinct handles; the first is
  // 0xF70004.
  uintptr_t h = (g_next += 4);
  g_connections.emplace(h, std::move(c));
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HINTERNET>(h);
}

bool CloseFtpHandle(HINTERNET handle) {
  std::shared_ptr<FtpConnection> c;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_connections.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_connections.end()) return false;
    // Moved out so that, if this is the last reference, the destructor runs after g_mutex is
    // released.
    c = std::move(it->second);
    g_connections.erase(it);
  }
  return true;  // the password is wiped when the last user lets go
}

}  // namespace plat::inet

WINBASEAPI BOOL FtpSetCurrentDirectoryA(HINTERNET hConnect, LPCSTR lpszDirectory) {
  auto c = Find(hConnect);
  if (!c) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpszDirectory || !*lpszDirectory || HasControl(lpszDirectory)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Held from reading the directory to storing the new one, so two relative changes cannot both
  // start from the same place.
  std::lock_guard lock(c->io);
  std::string target = lpszDirectory;
  // From "/pub", "docs" becomes "/pub/docs". Before a first change, "docs" stays relative to the
  // login directory.
  if (target[0] != '/' && !c->directory.empty()) target = c->directory + "/" + target;
  if (!Exchange(*c, target, nullptr, nullptr)) return FALSE;
  // Stored only after the server accepted it, so a failed change keeps the previous directory.
  c->directory = target;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL FtpGetFileA(HINTERNET hConnect, LPCSTR lpszRemoteFile, LPCSTR lpszNewFile, BOOL fFailIfExists,
                            DWORD dwFlagsAndAttributes, DWORD, DWORD_PTR) {
  auto c = Find(hConnect);
  if (!c) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A slash is refused because the name is escaped as one segment below the current directory.
  if (!lpszRemoteFile || !*lpszRemoteFile || !lpszNewFile || !*lpszNewFile || HasControl(lpszRemoteFile) ||
      std::strchr(lpszRemoteFile, '/')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string local = plat::FromAnsi(lpszNewFile);
  if (fFailIfExists && GetFileAttributesW(local.c_str()) != INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  std::lock_guard lock(c->io);
  std::string remote = lpszRemoteFile, body;
  // The whole body arrives before the local file is touched, so a failed transfer leaves an
  // existing file as it was.
  if (!Exchange(*c, c->directory, &remote, &body)) return FALSE;
  DWORD attributes = dwFlagsAndAttributes ? dwFlagsAndAttributes : FILE_ATTRIBUTE_NORMAL;
  if (!plat::WriteWholeFile(local, body, 0, attributes)) return FALSE;  // the file call's error
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL InternetGetLastResponseInfoA(LPDWORD lpdwError, LPSTR lpszBuffer, LPDWORD lpdwBufferLength) {
  if (!lpdwBufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpdwError) *lpdwError = 0;
  const std::string& text = t_last_response;
  // The terminator needs room too: a 10-character reply fails with a buffer of 10 and reports 11.
  // On success the length reported is 10, without the terminator.
  if (!lpszBuffer || *lpdwBufferLength <= text.size()) {
    *lpdwBufferLength = static_cast<DWORD>(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpszBuffer, text.c_str(), text.size() + 1);
  *lpdwBufferLength = static_cast<DWORD>(text.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
