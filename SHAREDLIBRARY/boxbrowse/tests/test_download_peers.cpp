// Downloads of chosen pages against the simulated device: a test window stands for the
// browser, scripted answers for the overwrite question, a recording view for the progress
// dialog. Files are checked with the real tools.
#include <deque>

#include <boxservice/pages.h>
#include <mfptest/libraries.h>
#include <plat/testing/automation.h>
#include <plat/testing/machine.h>

#include <win/libloaderapi.h>
#include <win/synchapi.h>
#include <win/sysinfoapi.h>
#include <win/winuser.h>

#include "backend_fixture.h"
#include "boxbrowse/backend.h"
#include "boxbrowse/download.h"
#include "file_checks.h"

namespace {

// The same size as mlen and slen in the page list that Start writes; change them together.
constexpr int kW = 64, kH = 48;

std::vector<UINT> g_browserMessages;

// Windows calls this on the thread that created the window, which is the test's own, so the list
// of messages needs no lock. Run waits for what is recorded here.
LRESULT CALLBACK BrowserProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_BOX_DELETE_AFTER_TRANSFER || m == WM_BOX_DOWNLOAD_ENDED) g_browserMessages.push_back(m);
  return DefWindowProcW(w, m, wp, lp);
}

std::deque<int> g_answers;
std::vector<std::string> g_questions;
// Takes the answers in order and notes each file asked about. Once the script is used up it
// answers 4219, Cancel, so an unplanned question ends the download and does not overwrite a file.
int ScriptedAnswer(const std::string& path) {
  g_questions.push_back(path);
  int a = g_answers.empty() ? 4219 : g_answers.front();
  if (!g_answers.empty()) g_answers.pop_front();
  return a;
}

class View : public DownloadProgressView {
 public:
  HWND browser = nullptr;
  int steps = 0, completes = 0, ends = 0;
  std::vector<std::pair<int, int>> counters;
  // Called from ShowCounter with the page's number, counted from 1, so a test can step in at a
  // chosen page.
  std::function<void(int)> on_page;
  int percent = 0;
  HWND BrowserWindow() override { return browser; }
  void ShowDocument(const std::string&) override {}
  void ShowCounter(int index, int count) override {
    counters.emplace_back(index, count);
    if (on_page) on_page(index);
  }
  void StepBar() override { ++steps; }
  // Adds what the current page still lacks of its 100 steps: at 40 percent that is 60 more. At 0
  // or 100 nothing is added. The percentage then goes back to 0 for the next page.
  void FillPageShare() override {
    if (percent > 0 && percent < 100) steps += 100 - percent;
    percent = 0;
  }
  void CompleteBar() override { ++completes; }
  int PagePercent() override { return percent; }
  void SetPagePercent(int p) override { percent = p; }
  void EndWithCancel() override { ++ends; }
};

struct Page {
  bool colour;  // colour JPEG, else black-and-white group 4
};

class Downloads : public boxtest::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // Must be the id of the document that Start puts on the device.
    g_nDocumentId = 50;
    // 7 is the answer No to deleting after the transfer, and the document is unlocked at the end.
    // The last test sets 6, Yes, instead.
    g_nTransferAnswer = 7;
    g_bAutoDownloadOn = 0;
    g_bAllMonochrome = g_bAllColourKind0 = g_bAllColourKind1 = 0;
    g_pfnOverwriteQuestion = ScriptedAnswer;
    // These records are global and would otherwise carry over from the test before.
    g_answers.clear();
    g_questions.clear();
    g_browserMessages.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = BrowserProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"TestBrowser";
    // From the second test on the class name is taken and this call fails; the class registered
    // first stays in use, so the result is not looked at.
    RegisterClassW(&wc);
    view_.browser = CreateWindowExW(0, u"TestBrowser", u"browser", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                    nullptr, wc.hInstance, nullptr);
    std::filesystem::create_directories(Host("drive_c/scan"));
  }
  void TearDown() override {
    DestroyWindow(view_.browser);
    BrowserTest::TearDown();
  }
  // The device with document 50 of these pages, connected, every page chosen.
  void Start(const std::vector<Page>& pages) {
    std::string list;
    for (size_t i = 0; i < pages.size(); ++i) {
      // The kind of page decides four things that must agree: the bytes, the file's ending, and
      // the format and colour numbers in the list, 6 and 4 for JPEG, 9 and 1 for group 4.
      std::string bytes = pages[i].colour ? boxservice::JpegQuadrants(kW, kH, 420) : boxservice::G4Bars(kW, kH);
      std::string name = "p" + std::to_string(i + 1) + (pages[i].colour ? ".jpg" : ".g4");
      // Kept in page order, for writing to the device below and for comparing with what ends up in
      // the PDF.
      files_.push_back(bytes);
      list += std::string(i ? ", " : "") + "{\"no\": " + std::to_string(i + 1) +
              ", \"size\": " + std::to_string(bytes.size()) + ", \"path\": \"/" + name +
              "\", \"format\": " + (pages[i].colour ? "6" : "9") + ", \"color\": " + (pages[i].colour ? "4" : "1") +
              ", \"source\": 2, \"mres\": 2000, \"sres\": 2000, \"mlen\": 64, \"slen\": 48}";
      names_.push_back(name);
    }
    StartDevice(R"({"version": "V1.0", "session_id": 9, "boxes": [{"no": 1, "name": "Scans", "documents": [
        {"id": 50, "name": "Report", "pages": [)" +
                list + "]}]}]}");
    // The page files can be written only now, since their folder belongs to the running service.
    // They have to be there before a page is fetched.
    std::filesystem::create_directories(service_->dir() / "files");
    for (size_t i = 0; i < files_.size(); ++i)
      std::ofstream(service_->dir() / "files" / names_[i], std::ios::binary) << files_[i];
    CSHLIBException e;
    ASSERT_TRUE(backend_->OpenConnection(boxtest::kDevice, &e));
    int count = 0;
    HGLOBAL block = nullptr;
    PageProperty* list_pages = backend_->GetPagePropertyList(50, 0, 1, &e, &count, &block);
    ASSERT_NE(list_pages, nullptr);
    // Points at the link to fill next, so pages are appended in the device's order. The list is
    // expected to be empty here, because its head is overwritten.
    SelectedPageNode** tail = &g_pChosenPages;
    for (int i = 0; i < count; ++i) {
      // Each node gets a copy of its own, as the block that holds the device's answer is freed at
      // the end.
      auto* copy = static_cast<PageProperty*>(std::malloc(sizeof(PageProperty)));
      *copy = list_pages[i];
      *tail = new SelectedPageNode{0, 50, list_pages[i].pageNumber, copy, nullptr};
      tail = &(*tail)->next;
    }
    g_nChosenPageCount = count;
    GlobalFree(block);
  }
  // Runs one download to its end, pumping the browser's messages meanwhile.
  void Run(int type, const std::string& extension, const std::string& path = "C:\\scan\\report") {
    // The download takes its type, path and ending from these globals, so they are set before the
    // thread starts.
    g_nSaveType = type;
    g_strSavePath = path;
    g_strSaveExtension = extension;
    auto* thread = new CSHLIBDownLoad(&view_);
    // Lets a page hook reach the running thread, as the cancel test does.
    thread_ = thread;
    ASSERT_TRUE(thread->CreateThread());
    MSG m;
    // A limit of 30 seconds, so that a download that hangs fails the test and does not block the
    // run.
    DWORD until = GetTickCount() + 30000;
    while (std::find(g_browserMessages.begin(), g_browserMessages.end(), WM_BOX_DOWNLOAD_ENDED) ==
           g_browserMessages.end()) {
      ASSERT_LT(GetTickCount(), until) << "the download did not end";
      // Dispatching is what brings messages to BrowserProc. PeekMessageW does not wait, so the
      // time limit above is checked again on each turn.
      if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      else Sleep(5);
    }
    // Takes up to 20 messages still in the queue, so that what came in around the end is recorded
    // too.
    for (int i = 0; i < 20 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&m);
  }
  // A fresh device, back end and target folder for the next case of a table.
  void Reset() {
    // The service and agent go before the new back end is made. Chosen pages are freed and their
    // pointer cleared, ready for Start to build a new list. The view is left as it is, so its
    // counters add up over the cases.
    service_.reset();
    agent_.reset();
    CSHLIBBackEndData::FreeChosenPages(g_pChosenPages);
    g_pChosenPages = nullptr;
    NewBackEnd();
    files_.clear();
    names_.clear();
    g_questions.clear();
    g_browserMessages.clear();
    std::filesystem::remove_all(Host("drive_c/scan"));
    std::filesystem::create_directories(Host("drive_c/scan"));
  }
  std::filesystem::path Scan(const std::string& name) { return Host("drive_c/scan/" + name); }
  // Looks through the requests the device received; a single unlock is enough.
  bool Unlocked() {
    for (auto& r : Requests())
      if (r.Operation() == "boxnwUnlockDoc") return true;
    return false;
  }
  View view_;
  CSHLIBDownLoad* thread_ = nullptr;
  std::vector<std::string> files_, names_;
};

TEST_F(Downloads, PdfOfAllPagesThenUnlock) {
  Start({{false}, {true}, {false}});
  Run(3, "pdf");
  auto report = boxtest::CheckPdf(Scan("report.pdf"));
  ASSERT_EQ(report.streams.size(), 3u);
  // The page data must come through byte for byte, so a PDF that encodes a page anew fails here.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(report.streams[i], files_[i]) << i;
  EXPECT_EQ(g_nDownloadOutcome.load(), 0);
  EXPECT_TRUE(Unlocked());
  EXPECT_EQ(view_.ends, 1);
  EXPECT_EQ(view_.completes, 1);
  EXPECT_EQ(view_.counters, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  // After the download the override must be back at -1.
  EXPECT_EQ(backend_->m_nShrinkOverride.load(), -1);
  EXPECT_TRUE(g_questions.empty());
}

TEST_F(Downloads, NonAsciiFileNamesReachTheWritersInTheAnsiCodePage) {
  // Set before the download, so the name is converted with code page 1252, where the accented
  // letter is one byte and not the two of UTF-8.
  plat::SetMachineSetting("ACP", u"1252");
  Start({{false}, {true}});
  Run(3, "pdf", "C:\\scan\\caf\u00e9");  // the browser's paths are UTF-8
  EXPECT_EQ(g_nDownloadOutcome.load(), 0);
  auto cafe = boxtest::CheckPdf(Scan("caf\u00e9.pdf"));
  EXPECT_EQ(cafe.streams.size(), 2u);
}

TEST_F(Downloads, OneBlackAndWhitePageAsMultiPageTiffAsksNothing) {
  Start({{false}});
  // An older file under the target name. It is replaced without a question, and CheckTiff has to
  // find a real TIFF in its place.
  std::ofstream(Scan("report.tif")) << "old";
  Run(2, "tif");
  auto report = boxtest::CheckTiff(Scan("report.tif"));
  EXPECT_TRUE(g_questions.empty());
  EXPECT_EQ(g_nDownloadOutcome.load(), 0);
}

TEST_F(Downloads, FilesOfTheirOwnAndTheOverwriteQuestion) {
  // Type 1 writes a TIFF per page. Types 2 and 4 also give files of their own here, each page with
  // the ending that suits its kind. Files are numbered by page, so a skipped page 2 leaves a gap
  // and page 3 is still report - 3.
  struct Case {
    const char* name;
    int type;
    const char* extension;
    std::vector<Page> pages;
    std::vector<std::string> existing;
    std::deque<int> answers;
    std::vector<std::string> asked;    // files the question named
    std::vector<std::string> written;  // files holding a new page
    std::vector<std::string> kept;     // existing files left as they were
    bool unlocked;
  } cases[] = {
      {"No skips one page",
       1,
       "tif",
       {{false}, {false}, {false}},
       {"report - 2.tif"},
       {4218},
       {"C:\\scan\\report - 2.tif"},
       {"report - 1.tif", "report - 3.tif"},
       {"report - 2.tif"},
       true},
      {"Yes to all asks once",
       1,
       "tif",
       {{false}, {false}, {false}},
       {"report - 1.tif", "report - 3.tif"},
       {4},
       {"C:\\scan\\report - 1.tif"},
       {"report - 1.tif", "report - 2.tif", "report - 3.tif"},
       {},
       true},
      {"Cancel keeps the file and ends",
       1,
       "tif",
       {{false}, {false}, {false}},
       {"report - 2.tif"},
       {4219},
       {"C:\\scan\\report - 2.tif"},
       {"report - 1.tif"},
       {"report - 2.tif"},
       true},
      {"mixed multi-page type",
       2,
       "tif",
       {{true}, {false}},
       {},
       {},
       {},
       {"report - 1.jpg", "report - 2.tif"},
       {},
       true},
      {"JPEG type",
       4,
       "jpg",
       {{false}, {true}, {false}},
       {},
       {},
       {},
       {"report - 1.tif", "report - 2.jpg", "report - 3.tif"},
       {},
       true},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Clears away the device, pages and files of the case before. It has to come before Start,
    // which adds to the lists.
    Reset();
    Start(k.pages);
    // The three letters mark a file as untouched; a written page can be told from it by its
    // content.
    for (auto& f : k.existing) std::ofstream(Scan(f)) << "old";
    g_answers = k.answers;
    Run(k.type, k.extension);
    EXPECT_EQ(g_questions, k.asked);
    for (auto& f : k.written) {
      ASSERT_TRUE(std::filesystem::exists(Scan(f))) << f;
      std::string bytes = boxtest::Slurp(Scan(f));
      EXPECT_NE(bytes, "old") << f;
      // A TIFF is checked as a whole, any other file by the two bytes FF D8 that begin a JPEG.
      if (f.ends_with(".tif")) boxtest::CheckTiff(Scan(f));
      else EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << f;
    }
    for (auto& f : k.kept) EXPECT_EQ(boxtest::Slurp(Scan(f)), "old") << f;
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(Host("drive_c/scan"))) files += e.is_regular_file();
    // Together with the checks above, this catches files that no list names, such as a page
    // written after Cancel.
    EXPECT_EQ(files, k.written.size() + k.kept.size());
    EXPECT_EQ(Unlocked(), k.unlocked);
  }
}

TEST_F(Downloads, CancelDuringPageThreeOfFiveLeavesNoPdf) {
  Start({{false}, {false}, {false}, {false}, {false}});
  view_.on_page = [this](int index) {
    // Acts while page 3 is being announced. The counters checked below stop at three entries, so
    // pages 4 and 5 are not begun, and no partly filled PDF stays behind.
    if (index == 3) {
      thread_->m_bRunning = 0;  // what the dialog's Cancel does
      g_bCancelDownload = 1;
      g_nDownloadOutcome = 0;
    }
  };
  Run(3, "pdf");
  EXPECT_FALSE(std::filesystem::exists(Scan("report.pdf")));
  EXPECT_TRUE(Unlocked());
  EXPECT_EQ(g_nDownloadOutcome.load(), 0);
  EXPECT_EQ(view_.counters.size(), 3u);
}

TEST_F(Downloads, FailedPageTransferGives425AndOutcome3) {
  Start({{false}, {true}, {false}});
  // Removed after Start, so the device still lists page 2 but cannot deliver it. Page 1 goes
  // through first, which means the failure comes in the middle of the file.
  std::filesystem::remove(service_->dir() / "files" / names_[1]);
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectMessageBox(u"could not be fetched", IDOK);
  Run(3, "pdf");
  EXPECT_EQ(g_nDownloadOutcome.load(), 3);
  EXPECT_FALSE(std::filesystem::exists(Scan("report.pdf")));
  EXPECT_TRUE(Unlocked());
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The box starts with text 425 and a line break, and the reason follows. Only the start is
  // compared here; the session above looks for the reason.
  EXPECT_EQ(boxes[0].text.rfind(plat::FromUtf8(backend_->LoadText(425)) + u"\n", 0), 0u);
  EXPECT_EQ(boxes[0].caption, plat::FromUtf8(backend_->LoadText(355)));
}

TEST_F(Downloads, DeleteAfterTransferAsksTheBrowserAndDoesNotUnlock) {
  Start({{false}, {false}});
  // Set before Run, in place of the 7 from SetUp. The document then stays locked and the browser
  // is asked to delete it, while the PDF is still written in full.
  g_nTransferAnswer = 6;
  Run(3, "pdf");
  EXPECT_NE(std::find(g_browserMessages.begin(), g_browserMessages.end(), WM_BOX_DELETE_AFTER_TRANSFER),
            g_browserMessages.end());
  EXPECT_FALSE(Unlocked());
  boxtest::CheckPdf(Scan("report.pdf"));
}

}  // namespace
