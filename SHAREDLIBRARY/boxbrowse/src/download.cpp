// The download thread: each chosen page fetched by a worker of its own, written by type and
// extension, with the overwrite question for files of their own, and the end steps that
// unlock the document (or ask the browser to delete it) and close the progress dialog.
#include "boxbrowse/download.h"

#include <strings.h>

#include <win/errhandlingapi.h>
#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/memoryapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>
#include <win/winuser.h>

#include <plat/unicode.h>

// Walks the list of chosen pages on one thread and saves them either into a single open PDF or
// TIFF or into a file for each page. Download polls each page's worker, moves the progress bar and
// passes the data handle the worker leaves in g_hCurrentPageData to WritePage. The running flag
// ties it together: a cancel, a failure or a stop answer clears it, which ends the polling and
// then the page loop. The save settings are globals read while the thread runs, so they must be
// set before it starts.
std::string g_strSavePath;
std::string g_strSaveExtension;
std::atomic<int> g_nSaveType{3};
std::atomic<int> g_nSaveCompression{0};
std::atomic<int> g_bAllMonochrome{0}, g_bAllColourKind0{0}, g_bAllColourKind1{0};
std::atomic<int> g_nTransferAnswer{0};
std::atomic<int> g_bAutoDownloadOn{0};
std::atomic<int> g_bCancelDownload{0};
// Written by the worker and consumed by the download thread, which frees it after each page unless
// a PDF or TIFF writer has taken it over.
std::atomic<HGLOBAL> g_hCurrentPageData{nullptr};
// Reset to 0 when a run begins, and set to 0 by a cancel; 2 marks a failure and 3 a page whose
// transfer gave no data.
std::atomic<int> g_nDownloadOutcome{0};
std::atomic<HANDLE> g_hEditorProcess{nullptr};
OverwriteQuestionFn g_pfnOverwriteQuestion = nullptr;

namespace {

std::string Text(UINT id) { return g_pBackEnd ? g_pBackEnd->LoadText(id) : std::string(); }

void Message(const std::string& text) {
  MessageBoxW(nullptr, plat::FromUtf8(text).c_str(), plat::FromUtf8(Text(355)).c_str(), MB_ICONSTOP);
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(plat::FromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The worker: the page through the back end, the handle left as the current page data.
DWORD Transfer(LPVOID argument, bool raw) {
  auto* r = static_cast<PageTransferRequest*>(argument);
  CSHLIBException error;
  HGLOBAL h = nullptr;
  if (g_pBackEnd) {
    h = raw ? g_pBackEnd->GetPageRaw(r->page, r->abort_event, r->progress_event, r->percent, &error)
            : g_pBackEnd->GetPageBitmap(r->page, r->abort_event, r->progress_event, r->percent, &error);
  }
  // Stored before the failed flag is set and before the thread ends, so Download finds the final
  // handle once it sees either of them.
  g_hCurrentPageData = h;
  if (!h) r->failed = true;
  // No message after a cancel, where a broken transfer is expected, nor during automatic download.
  if (!h && error.GetCode() != 0 && !g_bCancelDownload && !g_bAutoDownloadOn)
    Message(Text(425) + "\n" + error.BuildMessage());
  return h ? 0 : 1627;
}

void FreeGlobalHandle(std::atomic<HGLOBAL>* handle) {
  // The exchange empties the variable in the same step, so a second call finds null and cannot
  // free the block twice.
  HGLOBAL h = handle->exchange(nullptr);
  if (h) GlobalFree(h);
}

}  // namespace

DWORD WINAPI PageTransferRawThread(LPVOID request) { return Transfer(request, true); }
DWORD WINAPI PageTransferBitmapThread(LPVOID request) { return Transfer(request, false); }

CSHLIBDownLoad::CSHLIBDownLoad(DownloadProgressView* progress) : m_pProgress(progress) { g_bCancelDownload = 0; }

int CSHLIBDownLoad::ExitInstance() {
  g_bCancelDownload = 0;
  return CWinThread::ExitInstance();
}

// Download runs to its end before the message loop is entered. The WM_QUIT that FinishDialog
// posted to this thread is waiting by then, so the base Run returns and the thread ends.
int CSHLIBDownLoad::Run() {
  Download();
  return CWinThread::Run();
}

void CSHLIBDownLoad::Fail(UINT text, const CSHLIBException& error, bool blanks) {
  // BuildMessage changes the record, so it works on a copy; it also updates the global connection
  // flag.
  CSHLIBException copy(error);
  Message(Text(text) + (blanks ? "\n     " : "\n") + copy.BuildMessage());
  m_bRunning = 0;
  m_bFailed = 1;
  g_nDownloadOutcome = 2;
}

// True means write the file. False with *skip set leaves out this page only, while false without
// it has stopped the whole download.
bool CSHLIBDownLoad::AskOverwrite(const std::string& name, bool* replace, bool* skip) {
  if (m_bYesToAll) {
    *replace = true;
    return true;
  }
  // With no question installed the answer is 4219, which stops the download rather than replacing
  // a file unasked.
  int answer = g_pfnOverwriteQuestion ? g_pfnOverwriteQuestion(name) : 4219;
  m_nLastAnswer = answer;
  switch (answer) {
    case 3: *replace = true; return true;
    case 4:
      *replace = true;
      m_bYesToAll = true;
      return true;
    case 4218: *skip = true; return false;
    default:
      g_bCancelDownload = 1;
      m_bRunning = 0;
      return false;
  }
}

// Writes the current page data; true when the page counts as written (also when skipped).
bool CSHLIBDownLoad::WritePage(const SelectedPageNode* node, std::string* name, bool last, bool* handed) {
  const PageProperty* page = node->page;
  HGLOBAL data = g_hCurrentPageData;
  int type = g_nSaveType, compression = g_nSaveCompression;
  // With several pages, files of their own get their extension in this method; a single page's
  // name already carries one.
  bool several = m_nPageCount > 1;
  bool uniform = g_bAllMonochrome || g_bAllColourKind0 || g_bAllColourKind1;
  // A bitmap page handed to a PDF or TIFF writer is the writer's from then on.
  bool bitmap = page->sourceKind == 0 || page->sourceKind == 1;
  CSHLIBException error;
  // The page added to the open file; a failure (reported unless cancelled) stops the download.
  auto added = [&](BOOL ok, UINT text) {
    if (!ok) {
      if (!g_bCancelDownload) Fail(text, error, true);
      m_bRunning = 0;
      m_bFailed = 1;
      g_nDownloadOutcome = 2;
      // Marks the file as closed, so the clean-up in Download makes no closing call for it.
      m_bFileOpen = false;
      return false;
    }
    // The page passed as last closes the file, so the next page, if there is one, starts a new
    // file.
    m_bFileOpen = !last;
    return true;
  };
  auto add_tiff = [&]() {
    *handed = bitmap;
    return added(g_pBackEnd->AddPageToTiff(data, page, static_cast<DWORD>(type), compression, last, &error), 325);
  };
  auto create_tiff = [&](bool replace) {
    if (!g_pBackEnd->CreateTiff(name->c_str(), replace, &error)) {
      Fail(325, error, true);
      // Makes Download leave its loop before the DeleteFileW step, so an existing file that could
      // not be replaced stays.
      m_bFileCreateFailed = true;
      return false;
    }
    m_bFileOpen = true;
    return add_tiff();
  };
  auto save_jpeg = [&](bool replace) {
    if (!g_pBackEnd->SaveBitmapAsJpeg(name->c_str(), data, static_cast<DWORD>(type), compression, replace, &error)) {
      Fail(370, error, true);
      return false;
    }
    return true;
  };
  // An existing file of its own: the question; a missing one is replaced after Yes.
  auto ask = [&](bool* replace) {
    // Gives 0 to go on writing, 1 for a skipped page and -1 for a stop. Callers return r > 0, so a
    // skipped page counts as written and the loop continues.
    bool skip = false;
    if (Exists(*name)) {
      if (!AskOverwrite(*name, replace, &skip)) return skip ? 1 : -1;
    } else if (m_nLastAnswer == 3 || m_nLastAnswer == 4) {
      *replace = true;
    }
    return 0;
  };
  const std::string pdf = Text(227), tif = Text(228), jpg = Text(304);
  bool replace = false;
  if (strcasecmp(m_strExtension.c_str(), pdf.c_str()) == 0) {
    // Only the first page creates the PDF; later pages find the file open and are appended.
    if (!m_bFileOpen) {
      replace = Exists(*name);
      if (!g_pBackEnd->CreatePdf(name->c_str(), replace, &error)) {
        Fail(323, error, false);
        m_bFileCreateFailed = true;
        return false;
      }
      m_bFileOpen = true;
    }
    *handed = bitmap;
    return added(g_pBackEnd->AddPageToPdf(data, page, static_cast<DWORD>(type), compression, last, &error), 323);
  }
  if (strcasecmp(m_strExtension.c_str(), tif.c_str()) == 0) {
    if (m_bFileOpen) return add_tiff();
    // Mirrors the choice of single in Download, which passes last as true for every page in this
    // case. With type 2 and pages of colour kinds 2, 0 and 2, the result is a TIFF, a JPEG and
    // another TIFF.
    bool per_page = (type == 1 || (type == 2 && !uniform)) && several;
    bool as_jpeg = false;
    if (per_page) {
      as_jpeg = type == 2 && (page->colourKind == 0 || page->colourKind == 1);
      *name += as_jpeg ? jpg : tif;
      int r = ask(&replace);
      if (r) return r > 0;
    } else {
      replace = Exists(*name);
    }
    return as_jpeg ? save_jpeg(replace) : create_tiff(replace);
  }
  // The JPEG type: black-and-white pages become TIFF files.
  if (page->colourKind == 2) {
    if (several) *name += tif;
    int r = ask(&replace);
    if (r) return r > 0;
    return create_tiff(replace);
  }
  if (several) *name += jpg;
  if (several) {
    int r = ask(&replace);
    if (r) return r > 0;
  } else if (Exists(*name)) {
    replace = true;
  }
  // The user may have cancelled while the question was open or the data was on its way.
  if (g_bCancelDownload) return false;
  return save_jpeg(replace);
}

void CSHLIBDownLoad::FinishDialog() {
  HWND browser = m_pProgress->BrowserWindow();
  // The browser comes to the front before the dialog is told to close, so that the focus has
  // somewhere to go.
  if (browser) SetForegroundWindow(browser);
  m_pProgress->EndWithCancel();
  PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
}

void CSHLIBDownLoad::Download() {
  g_nDownloadOutcome = 0;
  std::string full = g_strSavePath + "." + g_strSaveExtension;
  HMODULE language = g_pBackEnd ? g_pBackEnd->GetLanguageModule() : nullptr;
  HWND browser = m_pProgress->BrowserWindow();
  CSHLIBException error;
  // The texts come from the language library, so without it the message is fixed English and the
  // document is unlocked before leaving.
  if (!language) {
    g_nDownloadOutcome = 2;
    if (g_pBackEnd) g_pBackEnd->UnlockDocument(g_nDocumentId, g_nFolderId, 0, &error);
    FinishDialog();
    if (browser) SendMessageW(browser, WM_BOX_DOWNLOAD_ENDED, 0, 0);
    MessageBoxW(nullptr, u"Loading boxlang.dll is failed", u"Error", MB_ICONSTOP);
    if (g_pBackEnd) g_pBackEnd->m_nShrinkOverride = -1;
    return;
  }
  m_strExtension = g_strSaveExtension;
  std::string base = full;
  // An extension that is none of the three known ones, compared without regard to case, falls back
  // to Text(228).
  if (strcasecmp(m_strExtension.c_str(), Text(227).c_str()) != 0 &&
      strcasecmp(m_strExtension.c_str(), Text(228).c_str()) != 0 &&
      strcasecmp(m_strExtension.c_str(), Text(304).c_str()) != 0) {
    m_strExtension = Text(228);
    base = g_strSavePath + Text(280);
  }
  int type = g_nSaveType;
  // True when all pages go into one file: type 3 in every case, type 2 only when the chosen pages
  // are all of one kind.
  bool single = type == 3 || (type == 2 && (g_bAllMonochrome || g_bAllColourKind0 || g_bAllColourKind1));
  m_nPageCount = 0;
  for (SelectedPageNode* n = g_pChosenPages; n; n = n->next) ++m_nPageCount;
  int index = 1, counter = 0;
  for (SelectedPageNode* node = g_pChosenPages; node; node = node->next, ++index, ++counter) {
    m_pProgress->SetPagePercent(0);
    m_pProgress->ShowDocument(g_strDocumentName);
    m_pProgress->ShowCounter(index, m_nPageCount);
    std::string name = base;
    // Three pages in one file give false, false, true; with separate files each page is the last
    // of its own.
    bool last = single ? index >= m_nPageCount : true;
    if (!single && m_nPageCount > 1) name = g_strSavePath + " - " + std::to_string(counter + 1) + Text(280);
    DWORD percent = 0;
    auto* request = new (std::nothrow) PageTransferRequest{node->page, nullptr, nullptr, &percent, {false}};
    HANDLE worker = nullptr;
    // Cleared before the worker starts, so the previous page's handle cannot be taken for this
    // page's data.
    g_hCurrentPageData = nullptr;
    if (request) {
      request->abort_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      // Both events reset themselves, so each progress signal is consumed by the one wait that
      // sees it.
      request->progress_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (request->abort_event && request->progress_event) {
        bool bitmap = node->page->sourceKind == 0 || node->page->sourceKind == 1;
        worker =
            ::CreateThread(nullptr, 0, bitmap ? PageTransferBitmapThread : PageTransferRawThread, request, 0, nullptr);
      }
    }
    bool written = false, handed = false;
    // Clearing the flag also keeps the loop below from using a request that may be null.
    if (!worker) {
      m_bRunning = 0;
      g_nDownloadOutcome = 2;
    }
    while (m_bRunning) {
      if (request->failed || WaitForSingleObject(worker, 0) == WAIT_OBJECT_0) {
        // The worker may deliver and end between two polls, so data not yet written is written
        // here before the loop is left.
        if (g_hCurrentPageData && !written) written = WritePage(node, &name, last, &handed);
        if (!g_hCurrentPageData && !written) {
          m_bRunning = 0;
          m_bFailed = 1;
          g_nDownloadOutcome = 3;
        }
        break;
      }
      if (written) {
        if (WaitForSingleObject(worker, 1000) != WAIT_OBJECT_0) break;
        continue;
      }
      Sleep(20);
      if (WaitForSingleObject(request->progress_event, 0) == WAIT_OBJECT_0) {
        int now = static_cast<int>(std::atomic_ref<DWORD>(percent).load());
        // Only the difference is stepped: from 30 to 45 percent makes 15 steps, and a lower value
        // than before moves nothing.
        for (int p = m_pProgress->PagePercent(); p < now; ++p) m_pProgress->StepBar();
        if (now > m_pProgress->PagePercent()) m_pProgress->SetPagePercent(now);
      }
      if (g_hCurrentPageData) {
        written = WritePage(node, &name, last, &handed);
      } else if (!g_bDeviceConnectionValid) {
        // A transfer that has just failed clears the flag itself: it is given a moment to
        // say so, so that its failure is not taken for a lost device.
        for (int i = 0; i < 10 && !request->failed && WaitForSingleObject(worker, 10) != WAIT_OBJECT_0; ++i) {
        }
        if (!request->failed && WaitForSingleObject(worker, 0) != WAIT_OBJECT_0) m_bRunning = 0;
      }
    }
    // Clean-up of the page.
    if (!m_bRunning && worker) {
      if (request->abort_event) SetEvent(request->abort_event);
      written = false;
      WaitForSingleObject(worker, INFINITE);
    }
    if (worker) CloseHandle(worker);
    if (request) {
      if (request->abort_event) CloseHandle(request->abort_event);
      if (request->progress_event) CloseHandle(request->progress_event);
      delete request;
    }
    if (handed) g_hCurrentPageData = nullptr;  // the writer freed it
    FreeGlobalHandle(&g_hCurrentPageData);
    if (m_bFileCreateFailed) break;
    if (!written || !m_bRunning) {
      // The unfinished file is closed and deleted, unless the question kept the old one.
      if (m_bFileOpen) {
        if (type == 3) g_pBackEnd->AddPageToPdf(nullptr, node->page, 0, 0, 1, &error);
        else g_pBackEnd->AddPageToTiff(nullptr, node->page, 0, 0, 1, &error);
        m_bFileOpen = false;
      }
      // The value 2 is IDCANCEL, which a dialog gives when it is closed without one of its answer
      // buttons.
      bool question_ended = m_nLastAnswer == 4219 || m_nLastAnswer == 2;
      if (!written && !question_ended) DeleteFileW(plat::FromUtf8(name).c_str());
      m_bRunning = 0;
      m_bFailed = 0;
    }
    if (!node->next) m_pProgress->CompleteBar();
    if (!m_bRunning) break;
    m_pProgress->FillPageShare();
  }
  // The document stays locked only when the browser is asked to delete it, and that needs a run
  // that got through every page.
  if (g_nTransferAnswer == 6 && m_bRunning) {
    if (browser) PostMessageW(browser, WM_BOX_DELETE_AFTER_TRANSFER, 0, 0);
  } else {
    g_pBackEnd->UnlockDocument(g_nDocumentId, g_nFolderId, 0, &error);
  }
  int outcome = g_nDownloadOutcome;
  // A cancel (0) or a page without data (3) keeps its value; the rest is settled by whether the
  // run was still going.
  if (outcome != 0 && outcome != 3) g_nDownloadOutcome = m_bRunning ? 1 : 2;
  FinishDialog();
  g_pBackEnd->m_nShrinkOverride = -1;
  if (browser) SendMessageW(browser, WM_BOX_DOWNLOAD_ENDED, 0, 0);
}
