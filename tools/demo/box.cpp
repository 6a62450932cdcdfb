// The box step of the demo: the simulated box service and its SNMP side on loopback in a
// private network of a child process, its boxes listed through the box browser's back end,
// a two-page document downloaded to PDF and TIFF in the demo user's documents folder, and the
// verdicts of qpdf and tiffinfo on the two files; then the browser step (browser.cpp), the
// scanner step (twain.cpp) and the automatic download's step (autodownload.cpp) on the same
// device.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <boxbrowse/backend.h>
#include <boxservice/pages.h>
#include <boxservice/service.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <plat/sysroot.h>
#include <plat/unicode.h>
#include <win/memoryapi.h>

int RunBrowserStep(const std::string& address);
int RunTwainStep(const boxservice::Service& service, const std::string& address);
int RunAutoDownloadStep(const std::string& address);

// The tool's exit status, the first line holding `wanted` and how many lines hold `count`.
std::string ToolVerdict(const std::string& command, const std::string& wanted, const std::string& count) {
  // Standard error joins the same pipe, so messages on either stream are searched. The shell
  // parses the command, which is why callers put paths in quotes.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "could not run";
  std::string found;
  int counted = 0;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    // A line longer than 511 characters arrives in pieces, and each piece is searched as a line of
    // its own.
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Only the first match is kept. An empty `wanted` or `count` switches that part of the verdict
    // off.
    if (found.empty() && !wanted.empty() && text.find(wanted) != std::string::npos) found = text;
    if (!count.empty() && text.find(count) != std::string::npos) ++counted;
  }
  int status = pclose(p);
  // A tool ended by a signal gives -1; one the shell cannot find gives the shell's 127. Both read
  // as FAILED.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string verdict = code == 0 ? "passed" : "FAILED (exit " + std::to_string(code) + ")";
  if (!found.empty()) verdict += ": " + found;
  // Two matching lines with exit status 0 read: passed, 2 x "TIFF Directory".
  if (!count.empty()) verdict += ", " + std::to_string(counted) + " x \"" + count + "\"";
  return verdict;
}

namespace {

constexpr const char* kHttpPortOid = "1.3.6.1.4.1.7261.2.3.50.1.6.1.4.11.1.1.6.1.1";

// The service's contents as JSON. page_size must be the byte size of the .g4 files, and the 1728
// by 2200 given for each page must match the picture RunBoxDemo draws.
std::string Profile(size_t page_size) {
  // The tail of a page object: it starts with the comma after "path" and ends with the closing
  // brace, so each page opened in the text below is completed by it.
  std::string page =
      R"(, "thumb": "/thumbs/42.jpg", "size": )" + std::to_string(page_size) +
      R"(, "format": 9, "color": 1, "source": 2, "mres": 2000, "sres": 2000, "mlen": 1728, "slen": 2200})";
  // Other steps rely on these entries: document 42 is downloaded below, the browser script types
  // box 2's password, and the automatic download picks folders 1 and 2 of box 3, leaving folder 3
  // and the document outside the folders.
  return R"({"version": "V1.0", "session_id": 77, "boxes": [
    {"no": 1, "name": "Scans", "owner": "demo", "documents": [
      {"id": 43, "name": "Invoice", "thumb": "/thumbs/43.jpg", "source": 1, "pages": []},
      {"id": 42, "name": "Contract", "thumb": "/thumbs/42.jpg", "source": 2, "pages": [{"no": 1, "path": "/contract-1.g4")" +
         page + R"(, {"no": 2, "path": "/contract-2.g4")" + page + R"(]}]},
    {"no": 2, "name": "Private", "password": "12345", "protected": 1, "documents": []},
    {"no": 3, "name": "Office", "folders": [{"id": 1, "name": "Invoices"}, {"id": 2, "name": "Letters"},
      {"id": 3, "name": "Drafts"}], "documents": [
      {"id": 50, "name": "Minutes", "num_pages": 1, "pages": [{"no": 1, "path": "/contract-1.g4")" +
         page + R"(]},
      {"id": 51, "folder": 1, "name": "Invoice 2026-12", "num_pages": 2, "pages": [{"no": 1, "path": "/contract-1.g4")" +
         page + R"(, {"no": 2, "path": "/contract-2.g4")" + page + R"(]},
      {"id": 52, "folder": 2, "name": "Letter", "num_pages": 1, "pages": [{"no": 1, "path": "/contract-2.g4")" +
         page + R"(]},
      {"id": 53, "folder": 3, "name": "Draft", "num_pages": 1, "pages": [{"no": 1, "path": "/contract-1.g4")" +
         page + R"(]}]}]})";
}

int RunBoxDemo() {
  mfpdevice::EnterPrivateNetwork();
  plat::EnsureUserProfile(u"tester");
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char folder_template[] = "/tmp/mfpdemo-box-XXXXXX";
  std::filesystem::path work = mkdtemp(folder_template);
  // Removed after the service and the agent have stopped (declared before them), on every path.
  struct RemoveAtEnd {
    std::filesystem::path path;
    ~RemoveAtEnd() {
      // The error_code overload keeps a failed removal from throwing out of the destructor.
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } remove_at_end{work};
  std::string g4 = boxservice::G4Bars(1728, 2200);
  boxservice::Options o;
  o.dir = work / "box";
  o.profile_json = Profile(g4.size());
  // Port 0 lets the system pick a free port; the real number is known only once the service
  // exists.
  o.http = {"127.0.0.1:0"};
  // The documents' thumbnails, as the browser's thumbnail view fetches them.
  std::filesystem::create_directories(o.dir / "files" / "thumbs");
  std::ofstream(o.dir / "files" / "thumbs" / "42.jpg", std::ios::binary) << boxservice::JpegQuadrants(90, 120, 444);
  std::ofstream(o.dir / "files" / "thumbs" / "43.jpg", std::ios::binary) << boxservice::JpegQuadrants(120, 90, 444);
  boxservice::Service service(o);
  std::filesystem::create_directories(o.dir / "files");
  // Both pages get the same bytes, so the one size in the profile is right for either file.
  for (const char* name : {"contract-1.g4", "contract-2.g4"}) std::ofstream(o.dir / "files" / name) << g4;
  mfpdevice::Profile snmp;
  // Publishes the HTTP port the service really got, which is why the service is built before the
  // agent.
  snmp.Set(kHttpPortOid, "integer", std::to_string(service.http_ports()[0]));
  mfpdevice::AgentOptions ao;
  ao.listen = {"udp:127.0.0.1:161"};
  ao.dir = work / "agent";
  mfpdevice::Agent agent(snmp, ao);
  std::printf("Box service: 127.0.0.1, HTTP port %d\n", service.http_ports()[0]);

  CSHLIBBackEndData backend(u"");
  // The global points at a local object; it is set back to null once the connection is closed,
  // before the later steps run.
  g_pBackEnd = &backend;
  CSHLIBException error;
  if (!backend.OpenConnection("127.0.0.1", &error)) {
    std::printf("Connecting failed: error %u\n", error.GetCode());
    return 1;
  }
  int count = 0;
  BoxListEntry* boxes = nullptr;
  // A null handle means no list: the count is then printed as 0 and the loop is skipped. The
  // entries are read before the handle is freed.
  HGLOBAL list = backend.GetBoxList(&count, &boxes, &error);
  std::printf("Boxes (%d):\n", list ? count : 0);
  for (int i = 0; list && i < count; ++i)
    std::printf("  %03u %-10s%s\n", boxes[i].boxNumber, boxes[i].boxName, boxes[i].isProtected ? " (protected)" : "");
  if (list) GlobalFree(list);

  // The selection matching the call below: box 1, folder 0 and document 42, "Contract".
  g_nBoxNumber = 1;
  g_nFolderId = 0;
  g_nDocumentId = 42;
  HGLOBAL block = nullptr;
  // count is reused and from here on is the number of pages. The entries stay in use through both
  // loops, so block is freed only after them.
  PageProperty* pages = backend.GetPagePropertyList(42, 0, 1, &error, &count, &block);
  if (!pages) {
    std::printf("Reading the pages failed: error %u\n", error.GetCode());
    return 1;
  }
  const std::string documents = "C:\\Users\\tester\\Documents\\";
  // The same folder as `documents`: the back end is given the Windows path, while qpdf and
  // tiffinfo need the host's.
  const std::filesystem::path host = plat::SystemRoot() / "drive_c/Users/tester/Documents";
  std::filesystem::create_directories(host);
  // After the first failure ok stays false and the remaining steps are skipped, but control still
  // reaches the release of block and the closing of the connection.
  bool ok = backend.CreatePdf((documents + "Contract.pdf").c_str(), 1, &error);
  for (int i = 0; ok && i < count; ++i) {
    DWORD size = 0;
    HGLOBAL raw = backend.GetPageRaw(&pages[i], nullptr, nullptr, &size, &error);
    // The flag marks the last page: with two pages it is false, then true. The raw data is freed
    // whether or not the page was added.
    ok = raw && backend.AddPageToPdf(raw, &pages[i], 0, 0, i == count - 1, &error);
    if (raw) GlobalFree(raw);
  }
  ok = ok && backend.CreateTiff((documents + "Contract.tif").c_str(), 1, &error);
  for (int i = 0; ok && i < count; ++i) {
    DWORD size = 0;
    // Pages are fetched again for the TIFF, as the PDF loop freed each one after use.
    HGLOBAL raw = backend.GetPageRaw(&pages[i], nullptr, nullptr, &size, &error);
    ok = raw && backend.AddPageToTiff(raw, &pages[i], 0, 0, i == count - 1, &error);
    if (raw) GlobalFree(raw);
  }
  GlobalFree(block);
  backend.CloseConnection(&error);
  g_pBackEnd = nullptr;
  if (!ok) {
    std::printf("Downloading failed: error %u\n", error.GetCode());
    return 1;
  }
  std::printf("Downloaded %d pages to %sContract.pdf and %sContract.tif\n", count, documents.c_str(),
              documents.c_str());
  std::printf("  qpdf --check: %s\n",
              ToolVerdict("qpdf --check '" + (host / "Contract.pdf").string() + "'", "No syntax", "").c_str());
  // The tool lists one directory for each page, so the two-page document should count 2.
  std::printf("  tiffinfo: %s\n",
              ToolVerdict("tiffinfo '" + (host / "Contract.tif").string() + "'", "", "TIFF Directory").c_str());
  const int browser_rc = RunBrowserStep("127.0.0.1");
  const int twain_rc = RunTwainStep(service, "127.0.0.1");
  // Last: its pass deletes the documents it downloaded.
  const int auto_rc = RunAutoDownloadStep("127.0.0.1");
  // The three steps have all run by now, whatever the earlier ones returned; one failure is enough
  // for 1.
  return browser_rc || twain_rc || auto_rc ? 1 : 0;
}

}  // namespace

// Runs the box step in a child process of its own (the private network is the child's).
int RunBoxDemoInChild() {
  // Text still buffered at the fork would be printed by both processes.
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    int rc = 1;
    // An exception must not leave this block, or the child would go on into its copy of the
    // parent's callers. rc stays 1 then.
    try {
      rc = RunBoxDemo();
    } catch (const std::exception& e) {
      std::printf("Box demo failed: %s\n", e.what());
    }
    std::fflush(stdout);
    // _exit skips the parent's exit handlers in the child and does not flush stdio, hence the
    // flush before it.
    _exit(rc);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal counts as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
