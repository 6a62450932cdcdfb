// The Internet layer against a tiny HTTP server of the test's own on loopback.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/testing/inet.h"
#include "win/wininet.h"

namespace {

// Accepts connections one at a time (or each on a thread of its own, `concurrent`); `reply` gets
// the raw request and the socket and answers as it likes. The raw requests are kept.
class TinyServer {
 public:
  using Reply = std::function<void(const std::string& request, int fd)>;
  // Opens a loopback socket on a port the kernel picks and starts the accepting thread. By the
  // time the constructor returns, port() is valid and connections are queued, so a test can
  // connect at once.
  TinyServer(bool ipv6, Reply reply, bool concurrent = false) : reply_(std::move(reply)), concurrent_(concurrent) {
    fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (ipv6) {
      // Zeroed, so the port is 0 and the kernel chooses a free one. getsockname then fills in the
      // real number, in network byte order.
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
      socklen_t len = sizeof a;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin6_port);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
      socklen_t len = sizeof a;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin_port);
    }
    // Listening starts before the thread does, so a client that connects before the first accept
    // waits in the queue and is not refused.
    listen(fd_, 8);
    thread_ = std::thread([this] { Run(); });
  }
  ~TinyServer() {
    // The flag and the shutdown end the accept loop. Its thread is joined first because it is the
    // one that adds to served_; after that the list no longer changes and can be joined in turn. A
    // reply still being held would block here, so tests release it before the server goes out of
    // scope.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    for (auto& t : served_) t.join();
  }
  int port() const { return port_; }
  // Returns a copy made under the lock, since serving threads may be adding requests meanwhile.
  std::vector<std::string> requests() {
    std::lock_guard l(m_);
    return requests_;
  }

  static void Send(int fd, const std::string& s) { (void)!write(fd, s.data(), s.size()); }
  // With length false the header is left out and the client learns the end of the body from the
  // closed connection.
  static std::string Reply200(const std::string& body, bool length = true) {
    return "HTTP/1.0 200 OK\r\n" + (length ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") + "\r\n" +
           body;
  }

 private:
  void Run() {
    while (!stop_) {
      // A negative result, as after the destructor's shutdown, ends the loop.
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      // Without concurrent the request is served on this thread, so a reply that blocks also keeps
      // the next connection from being accepted.
      if (concurrent_) served_.emplace_back([this, c] { Serve(c); });
      else Serve(c);
    }
  }
  // Reads one request, records it, lets the reply function answer and closes the socket. The close
  // matters for replies without a length, as it marks their end.
  void Serve(int c) {
    std::string req;
    char buf[4096];
    // Headers, then a body of Content-Length bytes.
    for (;;) {
      ssize_t n = read(c, buf, sizeof buf);
      // The client closed or the read failed. Whatever has arrived is still recorded and passed to
      // the reply function.
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
      size_t end = req.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      size_t cl = req.find("Content-Length: ");
      // The 16 skips the text "Content-Length: ", and without that header no body is expected. For
      // a 22-byte POST body, reading goes on until 22 bytes follow the blank line, even if they
      // arrive in a later packet than the headers.
      size_t want = cl == std::string::npos ? 0 : std::strtoul(req.c_str() + cl + 16, nullptr, 10);
      if (req.size() >= end + 4 + want) break;
    }
    {
      // Recorded before the reply runs, so a test that sees the request here knows that the client
      // is now waiting for an answer. The lock is dropped first; otherwise requests() would block
      // as long as the reply is held.
      std::lock_guard l(m_);
      requests_.push_back(req);
    }
    reply_(req, c);
    close(c);
  }
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  Reply reply_;
  bool concurrent_;
  std::thread thread_;
  std::vector<std::thread> served_;
  std::mutex m_;
  std::vector<std::string> requests_;
};

struct Handles {
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  // Closes from the innermost handle outwards, because closing a parent also closes its children
  // and their handles would then be invalid. A test that closes one itself sets it to null.
  ~Handles() {
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    if (session) InternetCloseHandle(session);
  }
};

// Fills in the handles one by one, so that after a failure the destructor still closes those
// already made. It returns void because the ASSERT macros need that; a failure leaves this helper,
// not the calling test.
void Open(Handles& h, const char* host, int port, const char* verb = "GET", const char* path = "/a?x=1") {
  h.session = InternetOpenA("boxaccess", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(h.session, nullptr);
  h.connection =
      InternetConnectA(h.session, host, static_cast<INTERNET_PORT>(port), "", "", INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(h.connection, nullptr);
  h.request = HttpOpenRequestA(h.connection, verb, path, "HTTP/1.0", nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(h.request, nullptr);
}

// The 7-byte buffer makes longer bodies take several reads: the 12 bytes of "<r>hello</r>" need at
// least two. A read of 0 bytes ends the loop, and so does a failed read, so an error shows up as a
// shorter text.
std::string ReadAll(HINTERNET request) {
  std::string out;
  char buf[7];
  DWORD n = 0;
  while (InternetReadFile(request, buf, sizeof buf, &n) && n) out.append(buf, n);
  return out;
}

TEST(Inet, GetSendsHttp10DirectlyAndReadsStatusLengthAndBody) {
  // A proxy in the environment must not be used: the request still reaches the server.
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  TinyServer server(false,
                    [](const std::string&, int fd) { TinyServer::Send(fd, TinyServer::Reply200("<r>hello</r>")); });
  Handles h;
  Open(h, "127.0.0.1", server.port());
  ASSERT_TRUE(HttpSendRequestA(h.request, nullptr, 0, nullptr, 0)) << GetLastError();
  char status[32] = {};
  DWORD len = sizeof status;
  ASSERT_TRUE(HttpQueryInfoA(h.request, HTTP_QUERY_STATUS_CODE, status, &len, nullptr));
  EXPECT_STREQ(status, "200");
  // On entry the buffer size, on return the number of characters without the NUL.
  EXPECT_EQ(len, 3u);
  DWORD length = 0;
  len = sizeof length;
  // The number flag has the value stored as a DWORD instead of text, so the length passed is that
  // of the variable.
  ASSERT_TRUE(HttpQueryInfoA(h.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &len, nullptr));
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(ReadAll(h.request), "<r>hello</r>");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // Searching backwards from position 0 can match just at the start, so this tests the request
  // line as a prefix.
  EXPECT_EQ(reqs[0].rfind("GET /a?x=1 HTTP/1.0\r\n", 0), 0u) << reqs[0];
  EXPECT_NE(reqs[0].find("User-Agent: boxaccess\r\n"), std::string::npos);
  // libcurl adds an Accept header of its own by default; the layer has to suppress it.
  EXPECT_EQ(reqs[0].find("Accept:"), std::string::npos);
  // The environment belongs to the whole process, so the proxy settings are removed before other
  // tests run.
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
}

TEST(Inet, PostSendsTheBodyAndAMissingLengthIsReported) {
  TinyServer server(false, [](const std::string&, int fd) { TinyServer::Send(fd, TinyServer::Reply200("ok", false)); });
  Handles h;
  Open(h, "127.0.0.1", server.port(), "POST", "/p");
  std::string body = "SID=00000001&PNO=3,1,7";
  ASSERT_TRUE(HttpSendRequestA(h.request, nullptr, 0, body.data(), static_cast<DWORD>(body.size())));
  DWORD length = 0, len = sizeof length;
  EXPECT_FALSE(HttpQueryInfoA(h.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &len, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
  // With no length given, the body is read until the server closes the connection.
  EXPECT_EQ(ReadAll(h.request), "ok");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].rfind("POST /p HTTP/1.0\r\n", 0), 0u);
  EXPECT_EQ(reqs[0].substr(reqs[0].find("\r\n\r\n") + 4), body);
}

TEST(Inet, Ipv6HostIsBracketed) {
  TinyServer server(true, [](const std::string&, int fd) { TinyServer::Send(fd, TinyServer::Reply200("six")); });
  Handles h;
  Open(h, "::1", server.port());
  ASSERT_TRUE(HttpSendRequestA(h.request, nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(ReadAll(h.request), "six");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // The address itself contains colons, so without the brackets the port could not be told from
  // it.
  EXPECT_NE(reqs[0].find("Host: [::1]:" + std::to_string(server.port())), std::string::npos) << reqs[0];
}

TEST(Inet, TransportFailuresMapToInternetErrors) {
  struct Case {
    const char* name;
    TinyServer::Reply reply;
    DWORD receive_ms;
    DWORD expected;
  } cases[] = {
      {"reset",
       [](const std::string&, int fd) {
         // Lingering for zero seconds makes the close that follows in Serve send a reset instead
         // of an orderly end.
         linger l{1, 0};
         setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
       },
       60000, ERROR_INTERNET_CONNECTION_RESET},
      {"closed without reply", [](const std::string&, int) {}, 60000, ERROR_INTERNET_CONNECTION_RESET},
      {"silent past the receive time-out",
       [](const std::string&, int) { std::this_thread::sleep_for(std::chrono::seconds(3)); }, 1000,
       ERROR_INTERNET_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case. In the silent case its destructor waits out the rest of the
    // 3-second sleep, although the client gave up after 1000 ms.
    TinyServer server(false, c.reply);
    Handles h;
    Open(h, "127.0.0.1", server.port());
    DWORD ms = c.receive_ms;
    // Set on the request before the send, which is when the wait for the reply takes place.
    ASSERT_TRUE(InternetSetOptionA(h.request, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms));
    EXPECT_FALSE(HttpSendRequestA(h.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), c.expected);
  }
}

TEST(Inet, RefusedConnectionAndCheckConnection) {
  int port;
  {
    // Lives only in this block. Its destruction leaves a port number that was just in use and now
    // has no listener, which the refusals below depend on.
    TinyServer gone(false, [](const std::string&, int) {});
    port = gone.port();
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/StashfoldBox/kvb.asp?";
    // Succeeds although the server sends no reply: being able to connect is enough.
    EXPECT_TRUE(InternetCheckConnectionA(url.c_str(), FLAG_ICC_FORCE_CONNECTION, 0));
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/StashfoldBox/kvb.asp?";
  EXPECT_FALSE(InternetCheckConnectionA(url.c_str(), FLAG_ICC_FORCE_CONNECTION, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
  Handles h;
  Open(h, "127.0.0.1", port);
  EXPECT_FALSE(HttpSendRequestA(h.request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST(Inet, ClosingTheRequestCancelsASendOnAnotherThread) {
  // Declared before the server, so that it is still there when the server's thread reads it during
  // destruction.
  std::atomic<bool> release{false};
  TinyServer server(false, [&](const std::string&, int) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  Handles h;
  Open(h, "127.0.0.1", server.port());
  // The sender works with its own copy, because h.request is set to null below while that thread
  // may still be running.
  HINTERNET request = h.request;
  std::atomic<DWORD> error{0};
  std::atomic<bool> result{true};
  std::thread sender([&] {
    result = HttpSendRequestA(request, nullptr, 0, nullptr, 0) != FALSE;
    // Read on the sending thread, since the last error is kept per thread.
    error = GetLastError();
  });
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(InternetCloseHandle(request));
  h.request = nullptr;
  // Joined while the server still holds the reply, so the send can only have ended because of the
  // close.
  sender.join();
  // Lets the held reply finish; without it the server's destructor would wait for ever.
  release = true;
  EXPECT_FALSE(result);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
}

// A session with two connections, a request on each, both sends held by the server: closing the
// session ends both sends and takes its children with it; closing one connection ends only
// its own request's send.
TEST(Inet, ClosingASessionOrConnectionCancelsTheSendsMadeUnderIt) {
  for (const bool whole_session : {true, false}) {
    SCOPED_TRACE(whole_session ? "the session closed" : "one connection closed");
    std::atomic<bool> release{false};
    // Serves each connection on its own thread, because both sends must be held at the same time.
    // Served one by one, the second request would not be read and the wait for two requests below
    // would not end.
    TinyServer server(
        false,
        [&](const std::string&, int fd) {
          while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          // A cancelled client has already closed its socket. MSG_NOSIGNAL turns the write to it
          // into an error, where SIGPIPE would end the test program.
          const std::string reply = TinyServer::Reply200("late");
          (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        },
        true);
    HINTERNET session = InternetOpenA("boxaccess", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET connections[2], requests[2];
    for (int i = 0; i < 2; ++i) {
      connections[i] = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(server.port()), "", "",
                                        INTERNET_SERVICE_HTTP, 0, 0);
      ASSERT_NE(connections[i], nullptr);
      requests[i] = HttpOpenRequestA(connections[i], "GET", i ? "/two" : "/one", "HTTP/1.0", nullptr, nullptr,
                                     INTERNET_FLAG_RELOAD, 0);
      ASSERT_NE(requests[i], nullptr);
    }
    std::atomic<DWORD> errors[2] = {0, 0};
    // Starts at -1, so a send that has not finished differs from failure, 0, and success, 1.
    std::atomic<int> results[2] = {-1, -1};
    std::vector<std::thread> senders;
    for (int i = 0; i < 2; ++i)
      senders.emplace_back([&, i] {
        results[i] = HttpSendRequestA(requests[i], nullptr, 0, nullptr, 0) ? 1 : 0;
        errors[i] = GetLastError();
      });
    while (server.requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Both requests have reached the server by now, so the close meets two sends in progress.
    EXPECT_TRUE(InternetCloseHandle(whole_session ? session : connections[0]));
    // Request 0 lies under the closed handle in both runs, so its send must end while the server
    // still holds the replies.
    senders[0].join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(errors[0], static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
    // The closed handle's children are closed with it: nothing more is made or sent under them.
    EXPECT_EQ(HttpOpenRequestA(connections[0], "GET", "/", "HTTP/1.0", nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The request went with its parent, so closing it again reports an invalid handle.
    EXPECT_FALSE(InternetCloseHandle(requests[0]));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    if (whole_session) {
      senders[1].join();
      EXPECT_EQ(results[1], 0);
      EXPECT_EQ(errors[1], static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
      EXPECT_FALSE(InternetCloseHandle(connections[1]));
      EXPECT_EQ(InternetConnectA(session, "127.0.0.1", 80, "", "", INTERNET_SERVICE_HTTP, 0, 0), nullptr);
      // Needed before leaving this pass, because the server's destructor joins the threads that
      // wait for the flag.
      release = true;
      continue;
    }
    // The other connection's send goes on and gets its reply; the session still makes
    // connections.
    release = true;
    senders[1].join();
    EXPECT_EQ(results[1], 1) << errors[1];
    EXPECT_EQ(ReadAll(requests[1]), "late");
    // Makes a handle without contacting port 80, so no server is needed there. It shows that
    // closing a connection left the session usable.
    HINTERNET another = InternetConnectA(session, "127.0.0.1", 80, "", "", INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_NE(another, nullptr);
    // Takes the new connection and the finished request with it, which is why the two closes below
    // fail.
    EXPECT_TRUE(InternetCloseHandle(session));
    EXPECT_FALSE(InternetCloseHandle(another));
    EXPECT_FALSE(InternetCloseHandle(requests[1]));
  }
}

TEST(Inet, OfflineSwitchAndProxyOptionsAreKept) {
  DWORD flags = 0;
  EXPECT_TRUE(InternetGetConnectedState(&flags, 0));
  plat::SetInternetOffline(true);
  EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
  EXPECT_TRUE(flags & INTERNET_CONNECTION_OFFLINE);
  // The switch is not tied to a handle, so it is turned back for the tests that follow.
  plat::SetInternetOffline(false);

  HINTERNET s = InternetOpenA("boxaccess", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  char server[] = "http://[fe80::1]:8080/Lumvara";
  char bypass[] = "<local>";
  // Each entry's dwOption says which member of its Value union counts: a string for the server and
  // the bypass list, a number for the flags.
  INTERNET_PER_CONN_OPTIONA opts[3];
  opts[0].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  opts[0].Value.pszValue = server;
  opts[1].dwOption = INTERNET_PER_CONN_FLAGS;
  opts[1].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
  opts[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  opts[2].Value.pszValue = bypass;
  INTERNET_PER_CONN_OPTION_LISTA list{sizeof list, nullptr, 3, 0, opts};
  ASSERT_TRUE(InternetSetOptionA(s, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list));
  // For a query the entries carry just the option numbers, and the call fills in the values. The
  // order differs from that of the set call, so values are matched by option and not by position.
  INTERNET_PER_CONN_OPTIONA back[2];
  back[0].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  back[1].dwOption = INTERNET_PER_CONN_FLAGS;
  INTERNET_PER_CONN_OPTION_LISTA q{sizeof q, nullptr, 2, 0, back};
  DWORD len = sizeof q;
  ASSERT_TRUE(InternetQueryOptionA(s, INTERNET_OPTION_PER_CONNECTION_OPTION, &q, &len));
  EXPECT_STREQ(back[0].Value.pszValue, server);
  EXPECT_EQ(back[1].Value.dwValue, PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY);
  // The query allocates the returned string and the caller has to free it; the flags are a plain
  // number and need nothing.
  std::free(back[0].Value.pszValue);
  // Time-outs set on the session pass to the connections made from it.
  DWORD ms = 5000;
  ASSERT_TRUE(InternetSetOptionA(s, INTERNET_OPTION_CONNECT_TIMEOUT, &ms, sizeof ms));
  // Made after the time-out was set, which is what lets it inherit the 5000. Nothing needs to
  // listen on port 1, as no request is sent.
  HINTERNET c = InternetConnectA(s, "127.0.0.1", 1, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  DWORD got = 0;
  len = sizeof got;
  ASSERT_TRUE(InternetQueryOptionA(c, INTERNET_OPTION_CONNECT_TIMEOUT, &got, &len));
  EXPECT_EQ(got, 5000u);
  InternetCloseHandle(c);
  InternetCloseHandle(s);
  // The second close of the same handle must be refused with an error, not carried out again.
  EXPECT_FALSE(InternetCloseHandle(s));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace

// libcurl's result codes each map to the nearest platform error; only this side's own
// failures stay internal.
TEST(Inet, CurlResultsMapToTheNearestPlatformError) {
  struct Case {
    int curl;
    // libcurl's error text. The three rows with CURLE_PEER_FAILED_VERIFICATION have the same code
    // and differ in this text alone, so the mapping must read it to tell an unknown issuer from a
    // wrong host name or an expired certificate.
    const char* message;
    DWORD expected;
  } cases[] = {
      {CURLE_SSL_CACERT_BADFILE, "error setting certificate file: /x/ca.pem", ERROR_INTERNET_INVALID_CA},
      {CURLE_SSL_CRL_BADFILE, "", ERROR_INTERNET_INVALID_CA},
      {CURLE_SSL_ISSUER_ERROR, "", ERROR_INTERNET_INVALID_CA},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: unable to get local issuer certificate",
       ERROR_INTERNET_INVALID_CA},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL: no alternative certificate subject name matches target host name",
       ERROR_INTERNET_SEC_CERT_CN_INVALID},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: certificate has expired",
       ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {CURLE_SSL_CERTPROBLEM, "", ERROR_INTERNET_CLIENT_AUTH_NOT_SETUP},
      {CURLE_SSL_CLIENTCERT, "", ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED},
      {CURLE_SSL_CIPHER, "", ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
      {CURLE_SSL_CONNECT_ERROR, "", ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
      {CURLE_SSL_PINNEDPUBKEYNOTMATCH, "", ERROR_INTERNET_SEC_INVALID_CERT},
      {CURLE_SSL_INVALIDCERTSTATUS, "", ERROR_INTERNET_SEC_CERT_REV_FAILED},
      {CURLE_URL_MALFORMAT, "", ERROR_INTERNET_INVALID_URL},
      {CURLE_UNSUPPORTED_PROTOCOL, "", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {CURLE_TOO_MANY_REDIRECTS, "", ERROR_HTTP_REDIRECT_FAILED},
      {CURLE_WEIRD_SERVER_REPLY, "", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {CURLE_PARTIAL_FILE, "", ERROR_INTERNET_CONNECTION_ABORTED},
      {CURLE_BAD_CONTENT_ENCODING, "", ERROR_INTERNET_DECODING_FAILED},
      {CURLE_LOGIN_DENIED, "", ERROR_INTERNET_LOGIN_FAILURE},
      {CURLE_COULDNT_RESOLVE_HOST, "", ERROR_INTERNET_NAME_NOT_RESOLVED},
      {CURLE_COULDNT_CONNECT, "", ERROR_INTERNET_CANNOT_CONNECT},
      {CURLE_OPERATION_TIMEDOUT, "", ERROR_INTERNET_TIMEOUT},
      {CURLE_SEND_ERROR, "", ERROR_INTERNET_CONNECTION_RESET},
      {CURLE_GOT_NOTHING, "", ERROR_INTERNET_CONNECTION_RESET},
      {CURLE_OUT_OF_MEMORY, "", ERROR_NOT_ENOUGH_MEMORY},
      {CURLE_UNKNOWN_OPTION, "", ERROR_INTERNET_INVALID_OPTION},
      {CURLE_ABORTED_BY_CALLBACK, "", ERROR_INTERNET_OPERATION_CANCELLED},
      {CURLE_FAILED_INIT, "", ERROR_INTERNET_INTERNAL_ERROR},
      {CURLE_BAD_FUNCTION_ARGUMENT, "", ERROR_INTERNET_INTERNAL_ERROR},
      {CURLE_WRITE_ERROR, "", ERROR_INTERNET_INTERNAL_ERROR},  // the reply passed the layer's limit
  };
  for (const Case& c : cases) {
    // Names the numeric code on a failure, since the rows share one check and many have an empty
    // message.
    SCOPED_TRACE("libcurl code " + std::to_string(c.curl));
    EXPECT_EQ(plat::InternetErrorOfCurl(c.curl, c.message), c.expected);
  }
}
