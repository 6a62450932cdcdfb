// The device's box-list, document-list and page-list replies as the box browser's back end and
// the automatic download's tree take them: a device on loopback answers each request with a
// part of the input (parts split at a line "~~~~"): 1 the box list, 2 a box's top listing,
// 3 every folder's listing (at most kFolderListings of them per input), 4 a document's page
// list; the device's time has a fixed good reply; any other request, or a missing part, gets an
// empty reply. Every call gives a result
// code, every record handed on keeps its texts inside their fields, every count stays within
// the block that holds it, and the tree is freed whole.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <win/wininet.h>
#include <win/memoryapi.h>

#include "../fuzz_root.h"
#include "AutoDownload/engine.h"
#include "AutoDownload/settings.h"
#include "boxbrowse/backend.h"

namespace {

constexpr int kFolderListings = 6;
constexpr int kRootsWalked = 4;

// The parts of the input the device answers with; replaced for each input.
std::mutex g_lock;
std::vector<std::string> g_parts;
int g_folderListings = 0;

std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string mark = "\n~~~~\n";
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (parts.size() < 4) {
    const std::size_t next = input.find(mark, at);
    if (next == std::string::npos) {
      parts.push_back(input.substr(at));
      break;
    }
    parts.push_back(input.substr(at, next - at));
    at = next + mark.size();
  }
  parts.resize(4);
  return parts;
}

std::string BodyFor(const std::string& request) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::size_t line_end = request.find('\r');
  const std::string line = request.substr(0, line_end);
  if (line.find("/boxnwGetBoxList") != std::string::npos) return g_parts[0];
  if (line.find("/boxnwGetFolderDocList") != std::string::npos) {
    if (line.find("FID=F") == std::string::npos) return g_parts[1];
    return ++g_folderListings <= kFolderListings ? g_parts[2] : std::string();
  }
  if (line.find("/boxnwGetPageList") != std::string::npos) return g_parts[3];
  // The first pass asks the device's time once the box is listed.
  if (line.find("/boxnwGetEngineVersion") != std::string::npos)
    return "<BoxNwLib><Message><Result>0</Result><MACAddress>00:11:22:33:44:55</MACAddress><VersionInfo>"
           "<EngineVersion>QUORELLE300 V2.0</EngineVersion></VersionInfo><CurrentTime>1700000000</CurrentTime>"
           "</Message></BoxNwLib>";
  return std::string();
}

// A device that answers each connection with one reply and closes it.
class LoopbackDevice {
 public:
  LoopbackDevice() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      std::abort();
    port_ = ntohs(a.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  int port() const { return port_; }

 private:
  void Serve() {
    for (;;) {
      const int s = accept(listener_, nullptr, nullptr);
      if (s < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t got = recv(s, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      const std::string body = BodyFor(request);
      std::string reply =
          "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      std::size_t sent = 0;
      while (sent < reply.size()) {
        const ssize_t put = send(s, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<std::size_t>(put);
      }
      close(s);
    }
  }
  int listener_ = -1;
  int port_ = 0;
};

template <std::size_t N>
void ExpectTerminated(const char (&field)[N]) {
  if (!std::memchr(field, 0, N)) std::abort();
}

void CheckItem(const BoxCollectionItem& item) {
  ExpectTerminated(item.name);
  ExpectTerminated(item.thumbnailPath);
  if (item.kind > 1) std::abort();
}

// The records of a listing block: its count fits the block.
void CheckBlock(HGLOBAL block, int count, std::size_t record) {
  if (count < 0) std::abort();
  if (count > 0 && GlobalSize(block) < static_cast<std::size_t>(count) * record) std::abort();
}

void Walk(const CTreeNode& node, DWORD box, int depth) {
  if (node.kind != 0 && node.Record()) CheckItem(*node.Record());
  if (node.listing) CheckBlock(node.listing, node.itemCount, sizeof(BoxCollectionItem));
  if (static_cast<int>(node.children.size()) > node.itemCount) std::abort();
  for (CTreeNode* child : node.children) {
    if (child->kind == 2) {
      std::vector<PageProperty*> pages;
      bool monochrome = false;
      HGLOBAL block = nullptr;
      if (child->GetPages(&pages, &monochrome, box, &block)) {
        if (pages.size() > static_cast<std::size_t>(std::max(child->pageCount, 0))) std::abort();
        const auto* end = static_cast<const unsigned char*>(GlobalLock(block)) + GlobalSize(block);
        for (const PageProperty* page : pages)
          if (reinterpret_cast<const unsigned char*>(page + 1) > end) std::abort();
        GlobalUnlock(block);
      }
      if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
      }
    }
    if (depth < 8) Walk(*child, box, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LoopbackDevice* device = [] {
    fuzzroot::Profile("box_listings");
    return new LoopbackDevice;
  }();
  static CSHLIBBackEndData* backend = [] {
    auto* b = new CSHLIBBackEndData(u"C:\\nowhere\\");
    BoxConnection* c = b->Connection();
    std::snprintf(c->host, sizeof c->host, "127.0.0.1");
    c->currentPort = static_cast<std::uint32_t>(device->port());
    c->sessionId = 1;
    c->session = InternetOpenA("box_listings", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    c->connection = InternetConnectA(c->session, c->host, static_cast<INTERNET_PORT>(c->currentPort), "", "",
                                     INTERNET_SERVICE_HTTP, 0, 0);
    if (!c->connection) std::abort();
    return b;
  }();
  if (size > 262144) return 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_parts = SplitParts(data, size);
    g_folderListings = 0;
  }
  g_pBackEnd = backend;
  // The first byte chooses plain listings or listings by time (first pass or a later one).
  const std::uint8_t mode = size ? data[0] % 3 : 0;
  g_bTimeQuerySupported = mode != 0;
  g_bFirstPass = mode == 1;
  g_nLastDownloadTime = 150;
  g_bRetryListing = 0;
  g_bRetryListingFolders = 0;

  CSHLIBException error;
  int count = 0;
  BoxListEntry* entries = nullptr;
  HGLOBAL boxes = backend->GetBoxList(&count, &entries, &error);
  if (!boxes) {
    if (error.GetCode() == 0) std::abort();
    return 0;
  }
  CheckBlock(boxes, count, sizeof(BoxListEntry));
  g_pBoxEntries = entries;
  g_nBoxCount = count;
  for (int i = 0; i < count && i < kRootsWalked; ++i) {
    ExpectTerminated(entries[i].boxName);
    CTreeNode* root = new CTreeNode;
    if (root->InitRoot(&entries[i])) Walk(*root, entries[i].boxNumber, 0);
    delete root;
  }
  g_pBoxEntries = nullptr;
  g_nBoxCount = 0;
  GlobalUnlock(boxes);
  GlobalFree(boxes);
  return 0;
}
