// The TWAIN data source's core with a scripted browser: the input gives the page the browser
// hands over (any bytes: header, bit count, sizes, colours, the 12-byte header), the browser's
// answer, and a sequence of triplets with their structures (containers, file names, buffer
// lengths). Every call must answer without reading or writing outside what it was given.
#include <cstdint>
#include <cstring>
#include <vector>

#include <win/memoryapi.h>
#include <win/winuser.h>

#include "../fuzz_root.h"
#include "boxtwain/source.h"

namespace {

// Cursor over the fuzzer's bytes. Reads never fail: once n reaches 0 they yield zeros, so a short
// input still gives complete values and structures. It doesn't own the bytes, so data must outlive
// it.
struct Input {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  std::uint32_t Long() { return Word() | static_cast<std::uint32_t>(Word()) << 16; }
  // Copies what is left and zero-fills the remainder, so the target is fully initialised. With 4
  // bytes left and size 10, 4 are copied, 6 become zero and n ends at 0.
  void Take(void* to, std::size_t size) {
    const std::size_t k = std::min(size, n);
    if (k) std::memcpy(to, p, k);
    if (size > k) std::memset(static_cast<std::uint8_t*>(to) + k, 0, size - k);
    p += k;
    n -= k;
  }
};

// What the scripted browser answers. The lambdas in Calls() capture nothing, so the entry point
// passes each input's values to them through these globals, set before TwainSourceStart.
std::vector<std::uint8_t> g_page;
std::vector<SelectedPageNode> g_nodes;
DWORD g_end = 7;

BrowserCalls Calls() {
  BrowserCalls c;
  c.ExportSharedLibrary = [](DWORD) -> DWORD { return g_end; };
  c.DeleteDoc = []() -> DWORD { return 1; };
  // Each call gives a fresh movable block, so the receiver may change or free it without touching
  // g_page. An empty page is answered with a null handle.
  c.PageDownLoadingBmp = [](SelectedPageNode*, HANDLE, HANDLE, DWORD*) -> HGLOBAL {
    if (g_page.empty()) return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, g_page.size());
    std::memcpy(GlobalLock(h), g_page.data(), g_page.size());
    GlobalUnlock(h);
    return h;
  };
  // The list handed out points into g_nodes itself, so that vector must not be resized while the
  // source is running.
  c.GetSelectedPages = []() -> SelectedPageNode* { return g_nodes.empty() ? nullptr : g_nodes.data(); };
  c.GetTotalPages = []() -> DWORD { return static_cast<DWORD>(g_nodes.size()); };
  c.UnLockDocument = [](DWORD) -> DWORD { return 1; };
  c.CloseConnection = []() -> DWORD { return 1; };
  c.GetDocAndFolderName = [](char** d, char** f) -> DWORD {
    *d = *f = nullptr;
    return 0;
  };
  c.IsDoc = []() -> DWORD { return 0; };
  return c;
}

constexpr TW_UINT16 kCaps[] = {ICAP_XFERMECH,     CAP_XFERCOUNT,  ICAP_THRESHOLD, ICAP_XRESOLUTION, ICAP_BITDEPTH,
                               CAP_SUPPORTEDCAPS, ICAP_HIGHLIGHT, ICAP_PIXELTYPE, CAP_DEVICEONLINE, 0x1234};

void Capability(Input& in, TW_IDENTITY* app, TW_UINT16 msg) {
  const std::uint8_t pick = in.Byte();
  // Picks below 200 choose from the table, so most calls name a listed capability: 37 gives index
  // 7, ICAP_PIXELTYPE. From 200 up the number comes from the input. The container type is read
  // separately from the contents, so the two need not agree.
  TW_CAPABILITY cap{pick < 200 ? kCaps[pick % std::size(kCaps)] : in.Word(), in.Byte(), nullptr};
  HGLOBAL given = nullptr;
  if (msg == MSG_SET) {
    const std::size_t size = in.Byte() % 64;
    // At least one byte is requested, because a movable block of size 0 has no memory to lock.
    given = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
    in.Take(GlobalLock(given), size);
    GlobalUnlock(given);
    cap.hContainer = given;
  }
  TwainSourceEntry(app, DG_CONTROL, DAT_CAPABILITY, msg, &cap);
  // For MSG_SET the container belongs to the application side and is freed through the saved
  // handle, whatever the call left in cap. For the other messages a returned container passes to
  // the caller, which frees it here.
  if (given) {
    GlobalFree(given);
  } else if (cap.hContainer) {
    GlobalFree(cap.hContainer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzroot::Profile("twain_source");
  Input in{data, size};
  // At most 4095 bytes: a word of 5000 gives 904. A size of 0 leaves the page empty, so the
  // browser hands over no bitmap.
  g_page.assign(in.Word() % 4096, 0);
  in.Take(g_page.data(), g_page.size());
  g_end = in.Byte() % 8;
  g_nodes.assign(in.Byte() % 4, SelectedPageNode{});
  // Linked only after assign has fixed the vector's storage, since the links are addresses of its
  // elements. Three nodes become pages 1, 2 and 3, the last with a null next.
  for (std::size_t i = 0; i < g_nodes.size(); ++i) {
    g_nodes[i].pageNumber = static_cast<std::uint32_t>(i + 1);
    g_nodes[i].next = i + 1 < g_nodes.size() ? &g_nodes[i + 1] : nullptr;
  }
  if (!TwainSourceStart(nullptr, Calls())) return 0;
  TW_IDENTITY app{};
  app.Id = 1;
  app.ProtocolMajor = 1;
  app.ProtocolMinor = static_cast<TW_UINT16>(in.Byte() % 10);
  TW_IDENTITY self{};
  self.Id = 2;
  // Opened up front so that the triplets below start from an open source; case 17 can close and
  // reopen it midway.
  TwainSourceEntry(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &self);
  // Each round uses at least one byte, and 64 calls cap the time a long input can take.
  for (int calls = 0; in.n && calls < 64; ++calls) {
    switch (in.Byte() % 20) {
      case 0: Capability(in, &app, MSG_GET); break;
      case 1: Capability(in, &app, MSG_GETCURRENT); break;
      case 2: Capability(in, &app, MSG_SET); break;
      case 3: Capability(in, &app, MSG_RESET); break;
      case 4: Capability(in, &app, MSG_QUERYSUPPORT); break;
      case 5: {
        TW_USERINTERFACE ui{1, 0, nullptr};
        TwainSourceEntry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        break;
      }
      case 6: {
        TW_USERINTERFACE ui{};
        TwainSourceEntry(&app, DG_CONTROL, DAT_USERINTERFACE, in.Byte() % 2 ? MSG_DISABLEDS : MSG_ENABLEDSUIONLY, &ui);
        break;
      }
      case 7: {
        TW_HANDLE h = nullptr;
        TwainSourceEntry(&app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h);
        // A native transfer hands the image's memory to the application, which has to free it.
        if (h) GlobalFree(h);
        break;
      }
      case 8: {
        TW_IMAGEMEMXFER x{};
        const std::uint32_t length = in.Long() % (1u << 22);
        const bool owns = in.Byte() % 2;
        std::vector<std::uint8_t> buffer(owns ? length : 0);
        // The application's buffer has exactly the stated length, so a memory checker can notice a
        // write beyond it. Without ownership the length is still stated, but flags and pointer are
        // zero.
        x.Memory = {owns ? TW_UINT32{TWMF_APPOWNS | TWMF_POINTER} : 0, length, owns ? buffer.data() : nullptr};
        if (owns && length == 0) x.Memory.TheMem = nullptr;
        TwainSourceEntry(&app, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
        break;
      }
      case 9: {
        TW_SETUPFILEXFER setup;
        // Raw bytes fill the whole structure, so the file name may lack its terminating zero.
        in.Take(&setup, sizeof(setup));
        TwainSourceEntry(&app, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
        break;
      }
      case 10: {
        TW_SETUPFILEXFER setup{};
        // A well-formed name followed at once by the transfer, as the random names of case 9 would
        // seldom lead to a written file.
        std::strcpy(setup.FileName, "C:\\Users\\tester\\page.bmp");
        TwainSourceEntry(&app, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
        TwainSourceEntry(&app, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
        break;
      }
      case 11:
      case 12: {
        TW_PENDINGXFERS p{};
        TwainSourceEntry(&app, DG_CONTROL, DAT_PENDINGXFERS, in.Byte() % 4 ? MSG_ENDXFER : MSG_RESET, &p);
        break;
      }
      case 13: {
        TW_IMAGEINFO info{};
        TwainSourceEntry(&app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
        break;
      }
      case 14: {
        MSG msg{};
        TW_EVENT event{&msg, 0};
        TwainSourceEntry(&app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        break;
      }
      case 15: {
        TW_IMAGELAYOUT layout;
        in.Take(&layout, sizeof(layout));
        TwainSourceEntry(&app, DG_IMAGE, DAT_IMAGELAYOUT, in.Byte() % 2 ? MSG_SET : MSG_GET, &layout);
        break;
      }
      case 16: {
        TW_SETUPMEMXFER setup{};
        TwainSourceEntry(&app, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        break;
      }
      case 17: TwainSourceEntry(&app, DG_CONTROL, DAT_IDENTITY, in.Byte() % 2 ? MSG_CLOSEDS : MSG_OPENDS, &self); break;
      case 18: {
        // Any triplet, with room for what it may write.
        alignas(8) std::uint8_t room[512] = {};
        const TW_UINT32 dg = in.Byte() % 5;
        const TW_UINT16 dat = in.Word(), msg = in.Word();
        // The break leaves the switch only; the loop goes on with the bytes after this triplet.
        if (dat == DAT_CAPABILITY || dat == DAT_IMAGEMEMXFER || dat == DAT_IMAGENATIVEXFER || dat == DAT_CUSTOMDSDATA ||
            dat == DAT_EVENT)
          break;  // these carry handles and pointers: exercised above
        TwainSourceEntry(&app, dg, dat, msg, room);
        break;
      }
      default: {
        TW_STATUS status{};
        TwainSourceEntry(&app, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        break;
      }
    }
  }
  // Stops the source before the next input replaces the page and nodes its callbacks use.
  TwainSourceStop();
  return 0;
}
