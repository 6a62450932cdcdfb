// One pass of the automatic download: 20 documents of 10 pages (group 4 1728 x 2200 and colour
// JPEG, alternating) from the simulated box service into PDF files, a bare window answering the
// engine's notices; beside it curl --http1.0 fetches the pass's requests in the same order, one
// connection each. Prints both times, ours less the fixed pauses (2 s as the engine's thread
// starts; the box library's 5 ms after each 64 KiB chunk of a page and once more as the page's
// transfer ends), and the ratio (target at most 1.5). Runs in a private network of its own.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <AutoDownload/engine.h>
#include <AutoDownload/logger.h>
#include <boxbrowse/backend.h>
#include <boxbrowse/devices.h>
#include <boxbrowse/download.h>
#include <boxservice/pages.h>
#include <boxservice/service.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <plat/sysroot.h>
#include <win/libloaderapi.h>
#include <win/synchapi.h>
#include <win/winuser.h>

#include "box_bench.h"
#include "build_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

constexpr int kDocuments = 20, kPagesPerDocument = 10;
// Zero means the pass is still running. The window procedure stores the number of the ending
// notice here, and main's message loop stops on it.
std::atomic<int> g_end{0};

// Only the notices 7, 8 and 9 end the wait, and other values of the same message are ignored. All
// three must stop the loop, though main accepts only 7 as success.
LRESULT CALLBACK NoticeWindow(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kAutoDownloadNotification && (wp == 7 || wp == 8 || wp == 9)) g_end = static_cast<int>(wp);
  return DefWindowProcW(w, m, wp, lp);
}

}  // namespace

int main() {
  // Removed after the service and the agent have stopped (declared before them).
  const BoxBenchRoot root("/tmp/bench-ad-XXXXXX");
  const std::filesystem::path& work = root.work();
  const std::filesystem::path system = work / "root/drive_c/Windows/System32";
  std::filesystem::create_directories(system);
  std::filesystem::copy_file(mfptest::BuildDir() / "lib/boxlang.so", system / "boxlang.dll");
  std::filesystem::create_directories(work / "root/drive_c/AD");
  std::filesystem::create_directories(work / "root/drive_c/T");

  const std::string g4 = boxservice::G4Bars(1728, 2200);
  const std::string jpeg = boxservice::JpegQuadrants(1728, 2200, 420);
  long chunks = 0;
  std::string documents;
  for (int d = 0; d < kDocuments; ++d) {
    std::string pages;
    for (int i = 0; i < kPagesPerDocument; ++i) {
      // Even indexes are group 4 and odd ones JPEG, so a document of 10 pages has five of each.
      // All 200 pages share the two files written below.
      const bool colour = i % 2;
      const size_t size = colour ? jpeg.size() : g4.size();
      // The division rounds up: 65536 bytes are one chunk and 65537 are two. With the one added
      // for the transfer's end, a page of 65537 bytes counts three sleeps.
      chunks += static_cast<long>((size + 65535) / 65536) + 1;  // each chunk, and the transfer's end
      pages += std::string(i ? ", " : "") + "{\"no\": " + std::to_string(i + 1) +
               ", \"size\": " + std::to_string(size) + ", \"path\": \"/" + (colour ? "c.jpg" : "g.g4") +
               "\", \"format\": " + (colour ? "6" : "9") + ", \"color\": " + (colour ? "4" : "1") +
               ", \"source\": 2, \"mres\": 2000, \"sres\": 2000, \"mlen\": 1728, \"slen\": 2200}";
    }
    documents += std::string(d ? ", " : "") + "{\"id\": " + std::to_string(100 + d) + ", \"name\": \"doc" +
                 std::to_string(d) +
                 "\", \"updated\": 1700000100, \"num_pages\": " + std::to_string(kPagesPerDocument) + ", \"pages\": [" +
                 pages + "]}";
  }
  boxservice::Options o;
  o.dir = work / "box";
  o.profile_json = R"({"version": "V1.0", "session_id": 5,
    "engine": {"version": "ENGINE V2.0", "mac": "00:11:22:33:44:55", "time": 1700000500},
    "boxes": [{"no": 1, "name": "Bench", "documents": [)" +
                   documents + "]}]}";
  // Port 0 lets the system pick a free port. The real one is read back from the service and
  // published as an integer object by the SNMP agent, so the service has to exist before the
  // agent's profile is filled.
  o.http = {"127.0.0.1:0"};
  boxservice::Service service(o);
  std::filesystem::create_directories(o.dir / "files");
  // The names must match the paths in the page entries above, and both files must be there before
  // the pass starts.
  std::ofstream(o.dir / "files" / "g.g4", std::ios::binary) << g4;
  std::ofstream(o.dir / "files" / "c.jpg", std::ios::binary) << jpeg;
  const int port = service.http_ports()[0];
  mfpdevice::Profile snmp;
  snmp.Set("1.3.6.1.4.1.7261.2.3.50.1.6.1.4.11.1.1.6.1.1", "integer", std::to_string(port));
  mfpdevice::AgentOptions ao;
  ao.listen = {"udp:127.0.0.1:161"};
  ao.dir = work / "agent";
  mfpdevice::Agent agent(snmp, ao);

  CSHLIBBackEndData backend(u"C:\\Windows\\System32\\");
  // The global points at a local object, so it is cleared further down, once engine and logger are
  // released and while `backend` still exists.
  g_pBackEnd = &backend;
  std::snprintf(g_szDeviceAddress, sizeof g_szDeviceAddress, "%s", "127.0.0.1");
  g_nBoxIndex = 0;
  g_nBoxNumber = 1;
  g_bTimeQuerySupported = 1;
  g_bFirstPass = 1;
  g_bAutoDownloadOn = 1;
  WNDCLASSW wc{};
  wc.lpfnWndProc = NoticeWindow;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = u"BenchNotices";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"BenchNotices", u"bench", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  CADLogger::GetInstance("C:\\T\\", backend.GetLanguageModule());
  AutoDownloadSettings settings;
  settings.pollingInterval = 1;
  // Box 1 is the one box in the service's profile, and g_nBoxNumber above names the same one.
  settings.boxNumber = 1;
  settings.boxText = "001 Bench";
  settings.targetFolder = "C:\\AD\\";
  settings.fileFormat = 3;
  settings.compression = 0;

  CAutoDownload* engine = GetAutoDownload();
  // The clock starts before StartAutoDownload, so the engine's 2 s starting pause falls inside the
  // measured time and can be subtracted in full.
  const auto start = Clock::now();
  if (!engine->StartAutoDownload(settings, window, 0)) {
    std::fprintf(stderr, "the pass did not start\n");
    return 1;
  }
  // The notices reach NoticeWindow only while this thread handles messages, so without the inner
  // loop g_end would stay 0. An arriving message ends the wait at once, which means the 50 ms is
  // an upper limit and not a step added to the time.
  while (g_end == 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // Time, end code and document count are taken before the engine is released, so tearing it down
  // is not timed and the count is read while the engine still exists.
  const double ours = Seconds(start);
  const int end = g_end;
  const int written = engine->Documents();
  ReleaseAutoDownload();
  CADLogger::Release();
  g_pBackEnd = nullptr;
  if (end != 7 || written != kDocuments) {
    std::fprintf(stderr, "the pass ended with %d after %d documents\n", end, written);
    return 1;
  }
  // For example, 400 sleeps make 2.0 + 0.005 * 400 = 4.0 s of pauses.
  const double pauses = 2.0 + 0.005 * static_cast<double>(chunks);

  // The same requests, in order, one HTTP/1.0 connection each.
  const auto requests = service.Requests();
  // The service's record of requests is taken before curl runs, so it holds the requests made up
  // to the end of the pass and none of curl's own.
  const std::filesystem::path config = work / "curl.cfg";
  {
    // The inner block closes the stream, which writes the whole configuration out before curl
    // reads it.
    std::ofstream c(config);
    for (const auto& r : requests) {
      // "next" starts a new transfer with fresh options, which is why http1.0, silent and output
      // are repeated for each request. The address comparison leaves it out before the first one.
      if (&r != requests.data()) c << "next\n";
      c << "http1.0\nsilent\n";
      c << "url = \"http://127.0.0.1:" << port << r.path << (r.query.empty() ? "" : "?" + r.query) << "\"\n";
      c << "output = \"/dev/null\"\n";
      if (r.method == "POST") {
        // The body goes through a file of its own, numbered by the request's position, because
        // data-binary sends a file's bytes unchanged and also makes the request a POST.
        const std::filesystem::path body = work / ("body" + std::to_string(&r - requests.data()));
        std::ofstream(body, std::ios::binary) << r.body;
        c << "data-binary = \"@" << body.string() << "\"\n";
      }
    }
  }
  const auto curl_start = Clock::now();
  // The time covers the shell and curl's own start as well as the transfers. A non-zero exit code
  // only adds FAILED to the printed line and does not change the program's result.
  const int rc = std::system(("curl -K '" + config.string() + "' > /dev/null 2>&1").c_str());
  const double curl = Seconds(curl_start);
  std::printf("one pass: %d documents, %d pages, %zu requests\n", kDocuments, kDocuments * kPagesPerDocument,
              requests.size());
  std::printf("ours %.3f s, less the pauses (%.3f s: 2 s at the start, %ld progress sleeps of 5 ms) %.3f s\n", ours,
              pauses, chunks, ours - pauses);
  std::printf("curl --http1.0 %.3f s%s\n", curl, rc ? " FAILED" : "");
  // With ours at 6.0 s, pauses of 4.0 s and curl at 1.6 s, the ratio is 2.0 / 1.6 = 1.25, within
  // the target. The target is printed for the reader and not enforced.
  std::printf("ratio %.2f (target at most 1.5)\n", (ours - pauses) / curl);
  DestroyWindow(window);
  return 0;
}
