// The box writers: 100 pages (group 4 1728 x 2200 and colour JPEG, alternating) downloaded
// once from the simulated box service through the box browser's back end, then written to
// one PDF and one TIFF; beside them tiffcp joins the group 4 pages and tiff2pdf converts the
// joined file. Runs in a private network of its own; prints times and ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boxbrowse/backend.h>
#include <boxservice/pages.h>
#include <boxservice/service.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <plat/sysroot.h>
#include <win/memoryapi.h>

#include "box_bench.h"
#include "hundred_pages.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

constexpr int kPages = 100;

int Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

}  // namespace

int main() {
  // Removed after the service and the agent have stopped (declared before them).
  const BoxBenchRoot root("/tmp/bench-box-XXXXXX");
  const std::filesystem::path& work = root.work();

  std::string g4 = boxservice::G4Bars(1728, 2200);
  std::string jpeg = boxservice::JpegQuadrants(1728, 2200, 420);
  const std::string pages = bench::AlternatingPages(kPages, g4.size(), jpeg.size());
  boxservice::Options o;
  o.dir = work / "box";
  o.profile_json = R"({"version": "V1.0", "session_id": 5, "boxes": [{"no": 1, "name": "Bench", "documents": [
      {"id": 9, "name": "Hundred", "pages": [)" +
                   pages + "]}]}]}";
  o.http = {"127.0.0.1:0"};
  boxservice::Service service(o);
  std::filesystem::create_directories(o.dir / "files");
  std::ofstream(o.dir / "files" / "g.g4", std::ios::binary) << g4;
  std::ofstream(o.dir / "files" / "c.jpg", std::ios::binary) << jpeg;
  mfpdevice::Profile snmp;
  snmp.Set("1.3.6.1.4.1.7261.2.3.50.1.6.1.4.11.1.1.6.1.1", "integer", std::to_string(service.http_ports()[0]));
  mfpdevice::AgentOptions ao;
  ao.listen = {"udp:127.0.0.1:161"};
  ao.dir = work / "agent";
  mfpdevice::Agent agent(snmp, ao);

  CSHLIBBackEndData backend(u"");
  g_pBackEnd = &backend;
  CSHLIBException e;
  if (!backend.OpenConnection("127.0.0.1", &e)) {
    std::fprintf(stderr, "connect failed: %u\n", e.GetCode());
    return 1;
  }
  g_nBoxNumber = 1;
  int count = 0;
  HGLOBAL list = nullptr;
  PageProperty* props = backend.GetPagePropertyList(9, 0, 1, &e, &count, &list);
  if (!props || count != kPages) {
    std::fprintf(stderr, "page list failed: %u\n", e.GetCode());
    return 1;
  }
  auto t = Clock::now();
  std::vector<HGLOBAL> raw(kPages);
  for (int i = 0; i < kPages; ++i) {
    DWORD size = 0;
    raw[i] = backend.GetPageRaw(&props[i], nullptr, nullptr, &size, &e);
    if (!raw[i]) {
      std::fprintf(stderr, "page %d failed: %u\n", i + 1, e.GetCode());
      return 1;
    }
  }
  double download = Seconds(t);
  std::printf("download: %d pages in %.3f s, %.1f pages/s\n", kPages, download, kPages / download);

  const std::string folder = "C:\\Users\\tester\\";
  const std::filesystem::path host = work / "root/drive_c/Users/tester";
  // Our writers over all pages, and over the group 4 pages alone (the tools' share).
  auto write = [&](bool pdf, const std::string& name, bool g4_only) {
    auto start = Clock::now();
    bool ok =
        pdf ? backend.CreatePdf((folder + name).c_str(), 1, &e) : backend.CreateTiff((folder + name).c_str(), 1, &e);
    for (int i = 0; ok && i < kPages; ++i) {
      if (g4_only && i % 2) continue;
      bool last = i == kPages - (g4_only ? 2 : 1);
      ok = pdf ? backend.AddPageToPdf(raw[i], &props[i], 0, 0, last, &e)
               : backend.AddPageToTiff(raw[i], &props[i], 0, 0, last, &e);
    }
    if (!ok) std::fprintf(stderr, "%s failed: %u\n", name.c_str(), e.GetCode());
    return Seconds(start);
  };
  double pdf_all = write(true, "all.pdf", false), tiff_all = write(false, "all.tif", false);
  double pdf_g4 = write(true, "g4.pdf", true), tiff_g4 = write(false, "g4.tif", true);
  std::printf("AddPageToPdf:  %d pages %.3f s (%.1f MB)\n", kPages, pdf_all,
              std::filesystem::file_size(host / "all.pdf") / 1e6);
  std::printf("AddPageToTiff: %d pages %.3f s (%.1f MB)\n", kPages, tiff_all,
              std::filesystem::file_size(host / "all.tif") / 1e6);

  // The tools: one single-page TIFF per group 4 page (made untimed), joined by tiffcp, the
  // joined file converted by tiff2pdf.
  std::string inputs;
  for (int i = 0; i < kPages; i += 2) {
    std::string name = "p" + std::to_string(i) + ".tif";
    backend.CreateTiff((folder + name).c_str(), 1, &e);
    backend.AddPageToTiff(raw[i], &props[i], 0, 0, 1, &e);
    inputs += " '" + (host / name).string() + "'";
  }
  t = Clock::now();
  int rc1 = Run("tiffcp -c g4" + inputs + " '" + (host / "joined.tif").string() + "'");
  double tiffcp = Seconds(t);
  t = Clock::now();
  int rc2 = Run("tiff2pdf -o '" + (host / "joined.pdf").string() + "' '" + (host / "joined.tif").string() + "'");
  double tiff2pdf = Seconds(t);
  std::printf("group 4 pages (%d): AddPageToTiff %.3f s, tiffcp %.3f s%s (ratio %.2f)\n", kPages / 2, tiff_g4, tiffcp,
              rc1 ? " FAILED" : "", tiffcp / tiff_g4);
  std::printf("group 4 pages (%d): AddPageToPdf %.3f s, tiff2pdf %.3f s%s (ratio %.2f)\n", kPages / 2, pdf_g4, tiff2pdf,
              rc2 ? " FAILED" : "", tiff2pdf / pdf_g4);
  for (HGLOBAL h : raw) GlobalFree(h);
  GlobalFree(list);
  backend.CloseConnection(&e);
  g_pBackEnd = nullptr;
  return 0;
}
