// The scanner source's memory transfer of a 100-page document (50 group 4 and 50 colour JPEG
// pages of 1728 x 2200, alternating), chosen whole in the browser by a script: the test
// application opens "TWAIN_32.DLL", which loads the shipped "boxtwain.ds" beside the shipped
// browser and language library, and takes every page with the preferred buffer. Each page
// kind is timed from its pages' IMAGEINFO to their ENDXFER, with the fetch that brought each
// page (the source's fixed 5 ms waits included); the first page's fetch, made by the enable,
// is timed from the browser's Transfer to the enable's return. Beside it, curl fetches the same
// files in one process per kind and djpeg -bmp decodes the JPEG pages. The box service and
// snmpd run on loopback in a private network of the program's own. Prints pages/s, both times
// and the ratio per kind (target: at most 2); then ours less the box access library's fixed
// 5 ms waits (one per 64 KiB chunk of the file, one at its end, two after decoding), and curl
// making the same two requests a page (the version check, then the file).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <boxservice/pages.h>
#include <boxservice/service.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <plat/sysroot.h>
#include <plat/testing/automation.h>
#include <plat/testing/tree_automation.h>
#include <win/commctrl.h>
#include <win/winreg.h>

#include "../build_dir.h"
#include "../browser_bench.h"
#include "../hundred_pages.h"
#include "../timing.h"
#include "twainapp/browser_script.h"
#include "twainapp/twainapp.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 100;
constexpr const char* kDevice = "127.0.0.7";

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A tool's command; its failure is told with the tool's own words.
int Run(const std::string& command, const char* what) {
  const int rc = std::system((command + " > /dev/null").c_str());
  if (rc != 0) std::fprintf(stderr, "%s failed (%d)\n", what, rc);
  return rc;
}

// The box access library's fixed 5 ms waits in fetching one page of `bytes` bytes: one after
// each 64 KiB chunk read, one after the last, and two after decoding (90 and 100 or 90 again).
double FixedWaits(std::size_t bytes) { return 0.005 * static_cast<double>((bytes + 65535) / 65536 + 1 + 2); }

struct Kind {
  const char* name;
  int pages = 0;
  double ours = 0;  // seconds
  double fetches = 0;
};

}  // namespace

int main() {
  mfpdevice::EnterPrivateNetwork();  // before any thread exists
  const fs::path work = bench::MakeRoot("/tmp/bench-twain-XXXXXX");
  if (work.empty()) return 1;
  // Removed after the service and the agent have stopped (declared before them), on every path.
  const bench::RemoveAtEnd remove_at_end{work};

  const std::string g4 = boxservice::G4Bars(1728, 2200);
  const std::string jpeg = boxservice::JpegQuadrants(1728, 2200, 444);
  const std::string pages = bench::AlternatingPages(kPages, g4.size(), jpeg.size());
  boxservice::Options o;
  o.dir = work / "box";
  o.profile_json = R"({"version": "V1.0", "session_id": 5, "boxes": [{"no": 1, "name": "Scans", "documents": [
      {"id": 9, "name": "Hundred", "created": 1650000000, "updated": 1650000500, "source": 2, "color": 1,
       "thumb": "/thumbs/9.jpg", "pages": [)" +
                   pages + "]}]}]}";
  o.http = {std::string(kDevice) + ":0"};
  boxservice::Service service(o);
  const fs::path files = o.dir / "files";
  fs::create_directories(files / "thumbs");
  std::ofstream(files / "g.g4", std::ios::binary) << g4;
  std::ofstream(files / "c.jpg", std::ios::binary) << jpeg;
  std::ofstream(files / "thumbs" / "9.jpg", std::ios::binary) << boxservice::JpegQuadrants(80, 60, 444);
  const int port = service.http_ports()[0];
  const auto agent = bench::BoxPortAgent(kDevice, port, work / "agent");

  const fs::path lib = mfptest::BuildDir() / "lib";
  if (!twainapp::InstallShippedSource(lib)) {
    std::fprintf(stderr, "the source folder could not be made\n");
    return 1;
  }
  bench::SeedStoredDevice(kDevice);

  twainapp::Application app;
  if (!app.OpenManager() || app.OpenSource("Box Scanner Source") != TWRC_SUCCESS) {
    std::fprintf(stderr, "the source could not be opened (condition %u)\n", app.Condition());
    return 1;
  }
  app.SetOneValue(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY);
  int script_failures = 0;
  Clock::time_point transfer_clicked{};
  TW_UINT16 rc = TWRC_FAILURE;
  {
    ui::Session session([&](const std::string& why) {
      std::fprintf(stderr, "script: %s\n", why.c_str());
      ++script_failures;
    });
    session.ExpectDialog(4000, [&](ui::DialogDriver& d) {
      HWND tree = d.Control(4004);
      if (!twainapp::ClickTreeItemByText(tree, u"001 Scans")) ++script_failures;
      twainapp::AwaitBrowserReady(d.hwnd(), 60);
      d.ChooseMenu(32820);  // the box's documents as a report
      twainapp::AwaitBrowserReady(d.hwnd(), 60);
      d.Choose(4005, 0, 0);  // the document row: the whole document
      session.ExpectPopupMenu(0u);
      d.RightClickItem(4005, 0);
      session.ExpectMessageBox(u"after the transfer?", IDNO);
      d.Click(4006);
      transfer_clicked = Clock::now();
    });
    rc = app.Enable();
  }
  const double first_fetch = Since(transfer_clicked);
  if (rc != TWRC_SUCCESS || script_failures) {
    std::fprintf(stderr, "enabling failed (%u, condition %u)\n", rc, app.Condition());
    return 1;
  }
  app.RunEvents(5000);

  Kind kinds[2] = {{"group 4"}, {"colour JPEG"}};
  TW_UINT16 pending = 1;
  double fetch = first_fetch;  // the fetch that brought the current page
  int page = 0;
  const auto span_start = Clock::now();
  while (pending && page < kPages) {
    Kind& kind = kinds[page % 2];
    const auto start = Clock::now();
    TW_IMAGEINFO info{};
    twainapp::MemoryImage image;
    if (app.ImageInfo(&info) != TWRC_SUCCESS || app.MemoryTransfer(&image) != TWRC_XFERDONE) {
      std::fprintf(stderr, "page %d: transfer failed (condition %u)\n", page + 1, app.Condition());
      return 1;
    }
    const double transfer = Since(start);
    const auto end_start = Clock::now();
    if (app.EndTransfer(&pending) != TWRC_SUCCESS) {
      std::fprintf(stderr, "page %d: end of transfer failed\n", page + 1);
      return 1;
    }
    const double ended = Since(end_start);
    ++page;
    kind.ours += fetch + transfer;
    kind.fetches += fetch;
    kind.pages += 1;
    // This end fetched the next page; the last one ended the series.
    fetch = ended;
    if (!pending) kind.ours += ended;
  }
  const double span = Since(span_start);
  app.RunEvents(5000);
  app.Disable();
  app.CloseSource();
  app.CloseManager();
  if (page != kPages) {
    std::fprintf(stderr, "%d pages transferred of %d\n", page, kPages);
    return 1;
  }

  // The tools: curl fetches each kind's 50 files in one process; djpeg decodes the 50 JPEG
  // pages into bitmaps.
  const std::string base = "http://" + std::string(kDevice) + ":" + std::to_string(port);
  double curl[2] = {0, 0};
  int tool_failures = 0;
  for (int k = 0; k < 2; ++k) {
    std::string command = "curl -s -f";
    for (int i = 0; i < kPages / 2; ++i) command += " -o /dev/null " + base + (k ? "/c.jpg" : "/g.g4");
    const auto t = Clock::now();
    tool_failures += Run(command, "curl") != 0;
    curl[k] = Since(t);
  }
  // The same two requests a page as the source makes: the version check, then the file.
  std::string check;
  for (const auto& r : service.Requests())
    if (r.Operation() == "boxnwGetBoxProperty") check = r.path + (r.query.empty() ? "" : "?" + r.query);
  double curl_pairs[2] = {0, 0};
  for (int k = 0; k < 2 && !check.empty(); ++k) {
    std::string command = "curl -s -f";
    for (int i = 0; i < kPages / 2; ++i)
      command += " -o /dev/null '" + base + check + "' -o /dev/null " + base + (k ? "/c.jpg" : "/g.g4");
    const auto t = Clock::now();
    tool_failures += Run(command, "curl") != 0;
    curl_pairs[k] = Since(t);
  }
  const fs::path bmp = work / "page.bmp";
  std::string decode = "for i in $(seq " + std::to_string(kPages / 2) + "); do djpeg -bmp -outfile '" + bmp.string() +
                       "' '" + (files / "c.jpg").string() + "' || exit 1; done";
  auto t = Clock::now();
  tool_failures += Run(decode, "djpeg") != 0;
  const double djpeg = Since(t);
  tool_failures += !fs::exists(bmp) || fs::file_size(bmp) < 1728u * 2200 * 3;

  std::printf("%d pages (1728 x 2200) in memory transfers with the preferred buffer: %.3f s, %.2f pages/s\n", kPages,
              span + first_fetch, kPages / (span + first_fetch));
  const double tools[2] = {curl[0], curl[1] + djpeg};
  for (int k = 0; k < 2; ++k) {
    std::printf("%s (%d pages): source %.3f s (fetches %.3f s), %.2f pages/s; ", kinds[k].name, kinds[k].pages,
                kinds[k].ours, kinds[k].fetches, kinds[k].pages / kinds[k].ours);
    if (k == 0) {
      std::printf("curl %.3f s; ", curl[0]);
    } else {
      std::printf("curl %.3f s + djpeg -bmp %.3f s = %.3f s; ", curl[1], djpeg, tools[1]);
    }
    std::printf("ratio %.2f (target at most 2)\n", kinds[k].ours / tools[k]);
  }
  const double waits[2] = {kinds[0].pages * FixedWaits(g4.size()), kinds[1].pages * FixedWaits(jpeg.size())};
  for (int k = 0; k < 2; ++k) {
    const double less = kinds[k].ours - waits[k];
    std::printf("%s less the box access library's fixed waits (%.3f s): %.3f s; ratio %.2f; ", kinds[k].name, waits[k],
                less, less / tools[k]);
    std::printf("curl with the version check before each file %.3f s%s, ratio %.2f\n", curl_pairs[k],
                k ? " (+ djpeg)" : "", less / (curl_pairs[k] + (k ? djpeg : 0)));
  }
  if (tool_failures) std::printf("the tools failed %d times\n", tool_failures);
  return tool_failures ? 1 : 0;
}
