// The browser window over one box of 400 documents, each with a 255 x 255 JPEG thumbnail, run
// through the shipped "boxbrowse.dll" and "boxlang.dll" (fnExportSharedLibrary(0)) by a script:
// the icon view at size 1, at size 3 and the report view, each timed from the click on the box's
// tree item to the end of the loading worker's end message (0x407 with 2). A view's command is
// chosen inside the box (the icon sizes are grey at the root); before each run the device root
// is clicked, which empties the list and its cache files, so every icon-view run fetches all 400
// thumbnails. The window and its document list are subclassed to add up the
// time the window's thread spends in messages sent by another thread (the worker's rows and
// notices). Beside it curl fetches the same 400 thumbnail requests one after another in one
// process. Prints rows/s, the sent-message time, both times and the ratio (target: size 3 within
// 3 x curl). The box service and snmpd run on loopback in a private network of the program's
// own. Argument: the runs of each view (default 3; the best is printed).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <boxservice/pages.h>
#include <boxservice/service.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <plat/sysroot.h>
#include <plat/testing/automation.h>
#include <plat/testing/tree_automation.h>
#include <win/commctrl.h>
#include <win/libloaderapi.h>
#include <win/synchapi.h>
#include <win/winreg.h>

#include "../build_dir.h"
#include "../browser_bench.h"
#include "../timing.h"
#include "twainapp/browser_script.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;
using Clock = std::chrono::steady_clock;

constexpr int kDocuments = 400, kSide = 255;
constexpr const char* kDevice = "127.0.0.7";
constexpr const char16_t* kProgramFolder = u"C:\\Program Files\\Box Browser";
constexpr UINT kWorkerNotice = 0x407;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// What the subclassed procedures see of one run.
struct Meter {
  WNDPROC dialog_proc = nullptr, list_proc = nullptr;
  int depth = 0;
  double sent = 0;  // seconds in messages sent by another thread
  long sent_count = 0;
  bool ended = false;
  Clock::time_point end;
};
Meter g_meter;

LRESULT Measured(WNDPROC next, HWND w, UINT m, WPARAM wp, LPARAM lp) {
  const bool outer = g_meter.depth == 0 && InSendMessage();
  const auto start = Clock::now();
  ++g_meter.depth;
  const LRESULT r = CallWindowProcW(next, w, m, wp, lp);
  --g_meter.depth;
  if (outer) {
    g_meter.sent += Since(start);
    ++g_meter.sent_count;
  }
  return r;
}
LRESULT CALLBACK DialogProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  const LRESULT r = Measured(g_meter.dialog_proc, w, m, wp, lp);
  if (m == kWorkerNotice && wp == 2 && !g_meter.ended) {
    g_meter.ended = true;
    g_meter.end = Clock::now();
  }
  return r;
}
LRESULT CALLBACK ListProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return Measured(g_meter.list_proc, w, m, wp, lp); }

struct View {
  const char* name;
  UINT command;  // chosen in the box before the first run (the first view is the stored one)
  bool thumbnails;
  double best = 1e9, sent = 0;
  long sent_count = 0;
  int rows = 0;
  size_t thumbnail_requests = 0;
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  mfpdevice::EnterPrivateNetwork();  // before any thread exists
  const fs::path work = bench::MakeRoot("/tmp/bench-thumbs-XXXXXX");
  if (work.empty()) return 1;
  // Removed after the service and the agent have stopped (declared before them), on every path.
  const bench::RemoveAtEnd remove_at_end{work};

  std::string documents;
  for (int i = 0; i < kDocuments; ++i) {
    const std::string n = std::to_string(i + 1);
    documents += std::string(i ? ", " : "") + R"({"id": )" + std::to_string(100 + i) + R"(, "name": "Scan )" + n +
                 R"(", "created": 1650000000, "updated": 1650000500, "source": 2, "color": 4, "thumb": "/thumbs/)" +
                 n + R"(.jpg", "pages": [{"no": 1, "size": 1025, "path": "/pages/p.raw", "format": 6, "source": 2,
                 "color": 4}]})";
  }
  boxservice::Options o;
  o.dir = work / "box";
  o.profile_json = R"({"version": "V1.0", "session_id": 5, "boxes": [{"no": 1, "name": "Bench", "documents": [)" +
                   documents + "]}]}";
  o.http = {std::string(kDevice) + ":0"};
  boxservice::Service service(o);
  const fs::path thumbs = o.dir / "files" / "thumbs";
  fs::create_directories(thumbs);
  const std::string jpeg = boxservice::JpegQuadrants(kSide, kSide, 444);
  for (int i = 1; i <= kDocuments; ++i)
    std::ofstream(thumbs / (std::to_string(i) + ".jpg"), std::ios::binary) << jpeg;
  const int port = service.http_ports()[0];
  const auto agent = bench::BoxPortAgent(kDevice, port, work / "agent");

  // The browser and its language library in one program folder, loaded by name.
  DWORD err = 0;
  const auto folder = plat::MapPath(kProgramFolder, plat::PathUse::Any, &err);
  if (!folder) return 1;
  std::error_code ec;
  fs::create_directories(folder->host, ec);
  const fs::path lib = mfptest::BuildDir() / "lib";
  for (const char* name : {"boxbrowse", "boxlang"}) {
    fs::copy_file(lib / (std::string(name) + ".so"), folder->host / (std::string(name) + ".dll"),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "%s could not be installed\n", name);
      return 1;
    }
  }
  HMODULE browser = LoadLibraryW((std::u16string(kProgramFolder) + u"\\boxbrowse.dll").c_str());
  auto run = browser ? reinterpret_cast<DWORD (*)(DWORD)>(GetProcAddress(browser, "fnExportSharedLibrary")) : nullptr;
  if (!run) {
    std::fprintf(stderr, "boxbrowse.dll could not be loaded\n");
    return 1;
  }
  bench::SeedStoredDevice(kDevice);

  View views[] = {{"icons, size 1 (85)", 32823, true}, {"icons, size 3 (255)", 32825, true}, {"report", 32820, false}};
  int script_failures = 0;
  DWORD code = 0;
  {
    ui::Session session([&](const std::string& why) {
      std::fprintf(stderr, "script: %s\n", why.c_str());
      ++script_failures;
    });
    session.ExpectDialog(4000, [&](ui::DialogDriver& d) {
      HWND dialog = d.hwnd(), tree = d.Control(4004), list = d.Control(4005);
      g_meter.dialog_proc =
          reinterpret_cast<WNDPROC>(SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogProc)));
      g_meter.list_proc =
          reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProc)));
      for (View& v : views) {
        for (int r = 0; r < runs && !v.failed; ++r) {
          const auto items = ui::TreeItems(tree);
          if (items.empty()) {
            v.failed = true;
            break;
          }
          if (r == 0 && &v != views) {
            // The view's command is there inside the box (its icon sizes are grey at the root).
            d.ChooseMenu(v.command);
            twainapp::AwaitBrowserReady(dialog, 60);
          }
          ui::ClickTreeItem(tree, items[0].item);  // the root: the list and its cache files emptied
          twainapp::AwaitBrowserReady(dialog, 60);
          const size_t before = service.Requests().size();
          g_meter = Meter{g_meter.dialog_proc, g_meter.list_proc};
          const auto start = Clock::now();
          if (!twainapp::ClickTreeItemByText(tree, u"001 Bench")) {
            v.failed = true;
            break;
          }
          const auto until = start + std::chrono::seconds(300);
          while (!g_meter.ended && Clock::now() < until) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            if (!g_meter.ended) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
          }
          if (!g_meter.ended) {
            v.failed = true;
            break;
          }
          const double t = std::chrono::duration<double>(g_meter.end - start).count();
          twainapp::AwaitBrowserReady(dialog, 60);
          v.rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
          size_t asked = 0;
          const auto requests = service.Requests();
          for (size_t i = before; i < requests.size(); ++i) asked += requests[i].path.rfind("/thumbs/", 0) == 0;
          v.thumbnail_requests = asked;
          if (t < v.best) {
            v.best = t;
            v.sent = g_meter.sent;
            v.sent_count = g_meter.sent_count;
          }
        }
      }
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_meter.list_proc));
      SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_meter.dialog_proc));
      d.Click(4020);
    });
    code = run(0);
  }
  FreeLibrary(browser);
  if (script_failures || code != 0) {
    std::fprintf(stderr, "the browser ended with %u after %d script failures\n", code, script_failures);
    return 1;
  }

  // The thumbnails one after another, in one curl process (its connection reused), in the order
  // the browser asked for them.
  std::string command = "curl -s -f";
  for (int i = 1; i <= kDocuments; ++i)
    command += " -o /dev/null http://" + std::string(kDevice) + ":" + std::to_string(port) + "/thumbs/" +
               std::to_string(i) + ".jpg";
  const double curl = bench::Best(runs, [&] {
    if (std::system((command + " > /dev/null").c_str()) != 0) std::fprintf(stderr, "curl failed\n");
  });

  std::printf("%d documents, %d x %d JPEG thumbnails of %zu bytes; best of %d runs each\n", kDocuments, kSide, kSide,
              jpeg.size(), runs);
  int failed = 0;
  for (const View& v : views) {
    if (v.failed) {
      std::printf("%s: FAILED\n", v.name);
      ++failed;
      continue;
    }
    std::printf("%s: %d rows in %.3f s, %.1f rows/s, %zu thumbnails asked; UI thread in %ld sent messages %.3f s",
                v.name, v.rows, v.best, v.rows / v.best, v.thumbnail_requests, v.sent_count, v.sent);
    if (v.thumbnails) std::printf("; ratio to curl %.2f", v.best / curl);
    std::printf("\n");
    failed += v.rows != kDocuments;
  }
  std::printf("curl, %d thumbnails one after another: %.3f s\n", kDocuments, curl);
  if (!views[1].failed)
    std::printf("size 3 within 3 x curl: %s (%.2f)\n", views[1].best <= 3 * curl ? "met" : "NOT met",
                views[1].best / curl);
  return failed ? 1 : 0;
}
