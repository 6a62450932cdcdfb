// The fault responder program (see mfpdevice/fault.h):
//   mfpdevice-fault --listen ADDR:PORT [--listen ...] --profile FILE --log FILE --ready FILE
//                   --mode MODE [--delay-ms N] [--other ADDR] [--late-cell OID --late-count N]
// It ends on SIGTERM, or by itself after ten minutes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <snmpbase/addresses.h>
#include <snmpbase/codec.h>

#include "mfpdevice/profile.h"

namespace {

// Set by the SIGTERM handler and read by the loop in main. A handler may do very little, so it
// only raises this flag; the loop then ends at its next check and main returns normally.
volatile sig_atomic_t g_stop = 0;

// Opens a UDP socket bound to `text` and returns its descriptor, which the caller keeps. On a bad
// address or a failed bind it returns -1 with the reason in `error`.
int BindUdp(const std::string& text, std::string& error) {
  UdpAddress a(text.c_str());
  if (!a.valid()) {
    error = "bad address " + text;
    return -1;
  }
  bool v6 = a.get_ip_version() == IpAddress::version_ipv6;
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage ss{};
  socklen_t len;
  // A port of 0 becomes 161, the standard SNMP port.
  unsigned short port = a.get_port() ? a.get_port() : 161;
  if (v6) {
    auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
    s->sin6_family = AF_INET6;
    s->sin6_port = htons(port);
    std::memcpy(&s->sin6_addr, a.bytes(), 16);
    // A link-local address means nothing without its interface, so the scope has to go into the
    // bind as well.
    s->sin6_scope_id = a.get_scope();
    // Keeps IPv4 traffic off the IPv6 socket, so that an IPv4 listener can hold the same port
    // beside it.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    len = sizeof *s;
  } else {
    auto* s = reinterpret_cast<sockaddr_in*>(&ss);
    s->sin_family = AF_INET;
    s->sin_port = htons(port);
    std::memcpy(&s->sin_addr, a.bytes(), 4);
    len = sizeof *s;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    // The message is built before close(), which may change errno.
    error = "cannot bind " + text + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

// Answers the bindings in order, treating every type but GETNEXT as a GET. The first one without
// an object ends the work: the answers gathered so far are dropped and the request's own bindings
// go back with noSuchName and a 1-based index. If the second of three is missing, error_index is 2
// and all three asked bindings return.
snmpbase::Message Reply(const snmpbase::Message& request, const mfpdevice::Profile& profile, const std::string& mode) {
  snmpbase::Message r;
  r.community = request.community;
  r.pdu_type = sNMP_PDU_RESPONSE;
  r.request_id = request.request_id;
  int index = 0;
  for (const Vb& asked : request.vbs) {
    ++index;
    std::optional<std::pair<Oid, mfpdevice::ProfileValue>> hit =
        request.pdu_type == sNMP_PDU_GETNEXT ? profile.GetNext(asked.get_oid()) : profile.Get(asked.get_oid());
    if (!hit) {
      r.error_status = SNMP_ERROR_NO_SUCH_NAME;
      r.error_index = index;
      r.vbs = request.vbs;
      return r;
    }
    // Swaps the type only for integers and strings: integer 5 becomes the string "5", and a string
    // becomes the integer 7, since its text need not be a number. Other types pass unchanged.
    if (mode == "wrong-type") {
      if (hit->second.type == "integer") hit->second = {"string", hit->second.value};
      else if (hit->second.type == "string") hit->second = {"integer", "7"};
    }
    // The next object's value goes out under the identifier that was asked, so a GET-NEXT walk
    // never advances.
    if (mode == "stuck") hit->first = asked.get_oid();
    r.vbs.push_back(mfpdevice::Profile::ToVb(hit->first, hit->second));
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> listen;
  std::string profile_file, log_file, ready_file, mode = "normal", other, late_cell;
  int delay_ms = 0, late_count = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--listen") listen.push_back(v);
    else if (k == "--profile") profile_file = v;
    else if (k == "--log") log_file = v;
    else if (k == "--ready") ready_file = v;
    else if (k == "--mode") mode = v;
    else if (k == "--delay-ms") delay_ms = std::stoi(v);
    else if (k == "--other") other = v;
    else if (k == "--late-cell") late_cell = v;
    else if (k == "--late-count") late_count = std::stoi(v);
    else {
      std::cerr << "unknown option " << k << "\n";
      return 2;
    }
  }
  signal(SIGTERM, [](int) { g_stop = 1; });
  mfpdevice::Profile profile;
  try {
    profile = mfpdevice::Profile::Load(profile_file);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::vector<pollfd> fds;
  std::string error;
  for (const auto& l : listen) {
    int fd = BindUdp(l, error);
    if (fd < 0) {
      std::cerr << error << "\n";
      return 1;
    }
    fds.push_back({fd, POLLIN, 0});
  }
  // Kept out of `fds`: this socket only sends, and requests that reach it are not read.
  int other_fd = -1;
  if (!other.empty()) {
    other_fd = BindUdp(other, error);
    if (other_fd < 0) {
      std::cerr << error << "\n";
      return 1;
    }
  }
  std::ofstream log(log_file, std::ios::app);
  // Written only once every socket is bound, because FaultResponder takes the file's existence as
  // the sign that requests can be sent. From here on they wait in the socket buffers even before
  // the loop runs.
  std::ofstream(ready_file) << "ready\n";

  auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  int answered = 0;
  std::vector<unsigned char> buf(65536);
  // Holds its own copy of the sender's address and the encoded bytes, since the loop uses fresh
  // ones for each datagram before this reply is due.
  struct LateReply {
    std::chrono::steady_clock::time_point due;
    int fd;
    sockaddr_storage to;
    socklen_t to_len;
    std::vector<unsigned char> bytes;
  };
  std::vector<LateReply> late;
  while (!g_stop && std::chrono::steady_clock::now() < end) {
    for (auto it = late.begin(); it != late.end();) {
      if (it->due > std::chrono::steady_clock::now()) {
        ++it;
        continue;
      }
      sendto(it->fd, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<sockaddr*>(&it->to), it->to_len);
      it = late.erase(it);
    }
    // The wait is 200 ms when idle but 5 ms while a late reply is held, so that it leaves close to
    // its due time. A time-out or an interrupting signal goes back to the loop's check of g_stop
    // and `end`.
    if (poll(fds.data(), fds.size(), late.empty() ? 200 : 5) <= 0) continue;
    for (pollfd& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      sockaddr_storage from{};
      socklen_t flen = sizeof from;
      ssize_t n = recvfrom(p.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &flen);
      if (n <= 0) continue;
      std::optional<snmpbase::Message> req = snmpbase::DecodeMessage(buf.data(), static_cast<size_t>(n));
      // Datagrams that do not decode, and responses, are neither logged nor answered.
      if (!req || req->pdu_type == sNMP_PDU_RESPONSE) continue;
      // Logged before the mode is looked at, so requests left unanswered are recorded too. There
      // is one line per binding, and std::endl flushes it for a test reading the file meanwhile.
      for (const Vb& vb : req->vbs)
        log << (req->pdu_type == sNMP_PDU_GETNEXT ? "getnext " : "get ") << vb.get_printable_oid() << std::endl;
      // In "once" the first request is answered and the later ones are only logged.
      if (mode == "silent" || (mode == "once" && answered > 0)) continue;
      ++answered;
      snmpbase::Message reply = Reply(*req, profile, mode);
      std::vector<unsigned char> good = snmpbase::EncodeMessage(reply);
      auto send = [&](int fd, const std::vector<unsigned char>& bytes) {
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), flen);
      };
      // This sleep holds up the whole loop, so requests that arrive meanwhile wait too;
      // "late-cell" below delays one reply without that.
      if (mode == "late") std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      // Matches only a request with a single binding whose asked identifier is the late cell; for
      // GET-NEXT that is the identifier before the returned one. With a late count of 2, the first
      // two such requests are held back and the third is answered at once.
      if (mode == "late-cell" && late_count > 0 && req->vbs.size() == 1 &&
          req->vbs[0].get_oid() == Oid(late_cell.c_str())) {
        // Sent when due, while later requests are served at once.
        --late_count;
        late.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms), p.fd, from, flen, good});
        continue;
      }
      // The "noise" mode runs through this block and the next two and then sends the good reply
      // last, so a client must pass over four wrong datagrams to reach it. The single modes stop
      // after their own block.
      if (mode == "malformed" || mode == "noise") {
        // Half of a proper reply: of 40 bytes the first 20 are sent, so the message breaks off in
        // the middle.
        std::vector<unsigned char> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
        bad[0] = 0x30;
        send(p.fd, bad);
        std::vector<unsigned char> junk = {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01};
        send(p.fd, junk);
        if (mode == "malformed") continue;
      }
      if (mode == "wrong-id" || mode == "noise") {
        snmpbase::Message r = reply;
        r.request_id += 1;
        send(p.fd, snmpbase::EncodeMessage(r));
        if (mode == "wrong-id") continue;
      }
      if (mode == "wrong-community" || mode == "noise") {
        snmpbase::Message r = reply;
        r.community = "private";
        send(p.fd, snmpbase::EncodeMessage(r));
        if (mode == "wrong-community") continue;
      }
      // Needs --other: the reply is correct in content but comes from another address than the one
      // the client asked.
      if (mode == "other-source") {
        send(other_fd, good);
        continue;
      }
      send(p.fd, good);
      if (mode == "twice") send(p.fd, good);
    }
  }
  return 0;
}
