// The automatic download's engine: the pass, its tree and the download of each document.
#include "AutoDownload/engine.h"

#include <win/errhandlingapi.h>
#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/libloaderapi.h>
#include <win/memoryapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>
#include <win/winerror.h>
#include <win/winuser.h>

#include <plat/unicode.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "AutoDownload/logger.h"
#include "AutoDownload/names.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/download.h"

// Runs one download pass. StartAutoDownload opens the session, finds the box and lists it as a
// CTreeNode tree on the caller's thread, then starts EngineThread, which walks the tree in
// DownloadSaveDocs. Each document goes through StartDownloading, which runs one worker thread per
// page and hands the arrived data to SaveDocAsFile. The threads share m_nState: 0 is stopped, 1
// running, 2 finished or waiting for a retry, -1 failed. A PassAbort thrown during the pass ends
// in EndSession and then ReportFailure, which needs the stop time EndSession sets.
std::atomic<HANDLE> g_hAutoDownloadThread{nullptr};

namespace {

CAutoDownload* g_pAutoDownload = nullptr;

// A failure inside a pass: 1 when the next poll may retry it.
struct PassAbort {
  int retry;
};

constexpr int kMaxPathLength = 256;
constexpr DWORD kStopSliceMs = 5000;
constexpr int kStopSlices = 12;  // then the session's handles are closed
const std::string kHyphens(61, '-');

// The pointer is used after the unlock, so it holds only while the block is neither moved nor
// freed. Tree nodes keep it as their item for as long as the parent's listing exists.
BoxCollectionItem* ItemAt(HGLOBAL block, int i) {
  auto* items = static_cast<BoxCollectionItem*>(GlobalLock(block));
  GlobalUnlock(block);
  return items ? items + i : nullptr;
}

std::string SystemMessage(DWORD code) {
  char16_t buffer[512] = {};
  // The size 511 leaves the last element of the zeroed buffer as a terminator. Inserts are ignored
  // because no arguments are passed for them.
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer, 511,
                      nullptr)) {
    return std::string();
  }
  return plat::ToUtf8(buffer);
}

DWORD WINAPI EngineThread(LPVOID argument) {
  auto* engine = static_cast<CAutoDownload*>(argument);
  auto* error = new CSHLIBException;
  if (engine->m_nState != 0) {
    if (HWND w = engine->m_hDialog.load()) SendMessageW(w, kAutoDownloadNotification, 1, 0);
  }
  Sleep(2000);
  // A root listing that used up g_bRetryListing has set it to 0, so this drops the folder flag
  // raised by that listing and later folder listings pass the last download time again.
  g_bRetryListingFolders = g_bRetryListing == 1 ? 1 : 0;
  BOOL ok = engine->DownloadSaveDocs(nullptr, 0, error);
  delete error;
  return ok ? 0 : static_cast<DWORD>(-1);
}

}  // namespace

// ------------------------------------------------------------------------------- the tree

namespace {

// The folder numbers being listed, from the root (0) down to the folder now listed, on this
// thread: a folder whose number is already on it (a device's listing that holds the folder
// itself, or a folder whose number reads as the box's own) is not listed again, since its
// listing would hold it once more, without end.
thread_local std::vector<DWORD> t_fillPath;

bool BeingFilled(DWORD folder) {
  return std::find(t_fillPath.begin(), t_fillPath.end(), folder) != t_fillPath.end();
}

}  // namespace

// The children's items point into this node's listing block, so a pointer got from Record() must
// not be used once the tree is deleted.
CTreeNode::~CTreeNode() {
  for (CTreeNode* child : children) delete child;
  if (listing) GlobalFree(listing);
}

// The entry belongs to the session's box list, so Box() is usable only until EndSession frees that
// list. An empty box still succeeds, because Fill accepts a null listing without an error code.
BOOL CTreeNode::InitRoot(BoxListEntry* entry) {
  kind = 0;
  item = entry;
  folderNumber = 0;
  if (!Fill()) item = nullptr;
  return item != nullptr;
}

// A document keeps the number of the folder that holds it, while a folder takes its own id. A
// document listed in folder 7 thus has folderNumber 7, and a subfolder with id 9 has 9 and lists
// itself with that number.
BOOL CTreeNode::InitChild(BoxCollectionItem* record, DWORD folder) {
  item = record;
  folderNumber = folder;
  pageCount = static_cast<int>(record->pageCount);
  if (record->kind == 0) {
    kind = 1;
    folderNumber = record->id;
    if (BeingFilled(folderNumber)) return 1;  // kept, without children
    if (!Fill()) {
      item = nullptr;
      return 0;
    }
    return 1;
  }
  kind = 2;
  return 1;
}

BOOL CTreeNode::Fill() {
  if (!g_pBackEnd) return 0;
  t_fillPath.push_back(folderNumber);
  // Pops the number on every return path, including the early ones, so t_fillPath holds just the
  // folders still being listed.
  struct Leave {
    ~Leave() { t_fillPath.pop_back(); }
  } leave;
  int count = 0;
  HGLOBAL h = nullptr;
  const std::uint32_t since = g_nLastDownloadTime.load();
  if (g_bTimeQuerySupported == 0) {
    h = g_pBackEnd->GetCollection(folderNumber, &count, &error);
  } else if (g_bFirstPass == 1) {
    h = g_pBackEnd->GetCollectionByTime(folderNumber, &count, nullptr, &error);
    // Only the box moves the time, and only if its own listing did not fail; otherwise later
    // passes would start from a time whose documents were never listed. The time is read before
    // the folders below are listed.
    if ((h || error.GetCode() == 0) && kind == 0) {
      CSHLIBException info;
      if (g_pBackEnd->GetEngineInfo(&info, nullptr)) {
        g_nLastDownloadTime = g_pBackEnd->EngineInfo().currentTime;
      } else if (info.GetCode() != 0) {
        error = info;
        // The block is not yet stored in listing, so the destructor would not free it on this
        // path.
        if (h) GlobalFree(h);
        return 0;
      }
    }
  } else if (kind == 1) {
    // Folders normally ask from the same last time as the box. After a retry listing of the box
    // they pass no time either, so the documents missed by the failed pass turn up again.
    h = g_pBackEnd->GetCollectionByTime(folderNumber, &count, g_bRetryListingFolders ? nullptr : &since, &error);
  } else if (g_bRetryListing) {
    // Folders were handled above, so this branch is for the box. The folder flag has to be raised
    // before the child loop below, since the subfolders are listed from inside that loop.
    h = g_pBackEnd->GetCollectionByTime(folderNumber, &count, nullptr, &error);
    g_bRetryListing = 0;
    g_bRetryListingFolders = 1;
  } else {
    h = g_pBackEnd->GetCollectionByTime(folderNumber, &count, &since, &error);
  }
  // A null listing without an error code means nothing to list and counts as success with no
  // children; with a code it is a failure.
  if (!h) return error.GetCode() == 0;
  listing = h;
  itemCount = count;
  for (int i = 0; i < count; ++i) {
    auto* child = new CTreeNode;
    // One folder that cannot be listed fails the whole tree, and its error is copied upward level
    // by level to the root, where StartAutoDownload reads it. Children added so far are freed with
    // this node.
    if (!child->InitChild(ItemAt(h, i), folderNumber)) {
      error = child->error;
      delete child;
      return 0;
    }
    children.push_back(child);
  }
  return 1;
}

BOOL CTreeNode::GetChild(int index, CTreeNode** child) const {
  if (index < 0 || index >= static_cast<int>(children.size()) || !children[index]) return 0;
  *child = children[index];
  return 1;
}

// The page pointers lie inside the returned block, so the caller frees it only after its last use
// of a page. With a page count of 3 and 5 listed pages, 3 are returned; with 2 listed, only 2 are,
// and StartDownloading has to deal with the shortfall.
BOOL CTreeNode::GetPages(std::vector<PageProperty*>* pages, bool* has_monochrome, DWORD box, HGLOBAL* block) {
  if (kind != 2 || !g_pBackEnd) return 0;
  int count = 0;
  PageProperty* list = g_pBackEnd->GetPagePropertyList(Record()->id, folderNumber, box, &error, &count, block);
  if (!list) return 0;
  for (int i = 0; i < count && i < pageCount; ++i) {
    pages->push_back(list + i);
    if (list[i].colourKind == 2) *has_monochrome = true;
  }
  return 1;
}

// ------------------------------------------------------------------------------ the engine

CAutoDownload* GetAutoDownload() {
  // Creation takes no lock, so the first calls must not overlap on two threads. GetModuleHandleW
  // adds no reference to the language module, so its handle is not released by the engine.
  if (!g_pAutoDownload) {
    g_pAutoDownload = new CAutoDownload;
    g_pAutoDownload->m_hLanguage = GetModuleHandleW(u"boxlang.dll");
  }
  return g_pAutoDownload;
}

BOOL ReleaseAutoDownload() {
  delete g_pAutoDownload;
  g_pAutoDownload = nullptr;
  return 1;
}

CAutoDownload::~CAutoDownload() {
  // Waits for the engine thread before the tree it walks goes away. It also leaves m_pTree null,
  // which makes the delete below harmless.
  if (m_nState != 0) StopAutoDownload();
  delete m_pTree;
}

std::string CAutoDownload::Text(UINT id) const { return g_pBackEnd ? g_pBackEnd->LoadText(id) : std::string(); }

void CAutoDownload::Notify(int code, LPARAM value) {
  // Once the pass is stopped, codes 1 to 10 are dropped, while 0 and 11 still go out.
  if (code >= 1 && code <= 10 && m_nState == 0) return;
  // SendMessageW returns only after the window has handled the message, so a value may point to a
  // string of the caller, as code 4 does. For the same reason a thread waiting for the engine has
  // to keep answering sent messages.
  if (HWND w = m_hDialog.load()) SendMessageW(w, kAutoDownloadNotification, static_cast<WPARAM>(code), value);
}

std::string CAutoDownload::FormatSizeText(double bytes) {
  // For example, 1536 bytes give 1.5 and print as "1.50 KB", while 1572864 bytes give 1536 KB,
  // which is not below 1024, and print as "1.50 MB".
  double k = bytes / 1024.0;
  char text[64];
  if (k < 1024) std::snprintf(text, sizeof text, k <= 0 ? "%.2f Bytes" : "%.2f KB", k);
  else std::snprintf(text, sizeof text, "%.2f MB", k / 1024.0);
  return text;
}

std::string CAutoDownload::TotalsText() const {
  if (!g_pBackEnd || !g_pBackEnd->GetLanguageModule()) return std::string();
  char text[300];
  // The loaded text serves as the format, so text 378 must take two ints, documents first and then
  // pages.
  std::snprintf(text, sizeof text, Text(378).c_str(), m_nDocuments.load(), m_nPages.load());
  return text;
}

// May be called again after it has run: the flag and the handle are cleared, so the second call
// only renews the stop time. The root node's item points into the box list freed here.
void CAutoDownload::EndSession() {
  if (m_bSessionOpened && g_pBackEnd) {
    CSHLIBException error;
    g_pBackEnd->CloseConnection(&error);
  }
  m_bSessionOpened = 0;
  if (m_hBoxList) GlobalFree(m_hBoxList);
  m_hBoxList = nullptr;
  m_pBoxEntries = nullptr;
  m_nBoxCount = 0;
  m_strStopTime = CurrentDateTimeText();
}

BOOL CAutoDownload::OpenSessionAndFindBox(CSHLIBException* error) {
  const std::string now = CurrentDateTimeText();
  LogText(kHyphens + "\n");
  if (m_nRetryCount > 0) LogText(Text(504));
  LogText(plat::ToUtf8(u"") + [&] {
    char line[600];
    std::snprintf(line, sizeof line, Text(457).c_str(), now.c_str());
    return std::string(line);
  }());
  m_bSessionOpened = g_pBackEnd->OpenConnection(g_szDeviceAddress, error) ? 1 : 0;
  if (!m_bSessionOpened) {
    if (error->GetCode() == 1260) LogText(Text(311));
    else if (error->GetCode() == 2250) LogText(Text(329));
    return 0;
  }
  m_hBoxList = g_pBackEnd->GetBoxList(&m_nBoxCount, &m_pBoxEntries, error);
  if (!m_hBoxList) return 0;
  // The index from the last pass is tried first and is believed only if the box number there still
  // matches, since the list may have changed. Otherwise the whole list is searched and the new
  // index is stored in the settings.
  const int index = g_nBoxIndex;
  if (index >= 0 && index < m_nBoxCount &&
      m_pBoxEntries[index].boxNumber == static_cast<std::uint32_t>(m_settings.boxNumber)) {
    return 1;
  }
  for (int i = 0; i < m_nBoxCount; ++i) {
    if (m_pBoxEntries[i].boxNumber == static_cast<std::uint32_t>(m_settings.boxNumber)) {
      g_nBoxIndex = i;
      QueueNumber("Last Selected Box num", static_cast<DWORD>(i));
      CSHLIBException write;
      g_pBackEnd->WriteSettings(kAutoDownloadKey, &write);
      return 1;
    }
  }
  // An index equal to the count is out of range, so the next start fails the quick check and
  // searches again. No error code is set here, which lets the caller treat a missing box as worth
  // a retry.
  g_nBoxIndex = m_nBoxCount;
  return 0;
}

// Ends a failed pass in one of two ways: state 2 with code 9 asks for another try, and state -1
// writes the stop banner and sends code 8. With state 0 it does neither, so a stop asked for from
// outside is not reported as a failure.
void CAutoDownload::ReportFailure(int retry, CSHLIBException* error, bool in_pass, bool engine_info_failed) {
  const std::string head = (in_pass ? "\n" : "") + Text(381) + Text(355) + " - ";
  const std::string reason =
      error->GetCode() != 0 ? (engine_info_failed ? Text(516) : error->BuildMessage()) : Text(330);
  // Retry counts 0 to 3 still allow another try; at 4 the same failure becomes final.
  if (retry == 1 && m_nRetryCount < 4 && m_nState != 0) {
    // The last download time may already have moved past the documents this pass listed but did
    // not fetch, so the next box listing must be made without a time.
    if (in_pass) g_bRetryListing = 1;
    m_nState.exchange(2);
    Notify(9, -1);
    // The head is the format: the reason is appended as plain text after it.
    char line[800];
    std::snprintf(line, sizeof line, head.c_str(), m_strStopTime.c_str(), TotalsText().c_str(),
                  FormatSizeText(m_dBytes).c_str());
    LogText(std::string(line) + reason + "\n");
    return;
  }
  if (m_nState == -1) {
    if (in_pass) {
      WriteStopBanner(reason + "\n", m_strStopTime, TotalsText(), FormatSizeText(m_dBytes));
    } else {
      // Has to come before the banner, because WriteStopBanner releases the logger and text
      // written after that is lost.
      LogText(head + reason + "\n");
      WriteStopBanner(Text(381) + "\n", m_strStopTime, TotalsText(), FormatSizeText(m_dBytes));
    }
    if (m_nState != 0) Notify(8, -1);
  }
}

// Must not be called on the engine thread, since StopAutoDownload waits for that thread. Totals
// start from zero after a stop or when the reset flag is set; from states 2 and -1 they carry on,
// so they add up over several polls.
BOOL CAutoDownload::StartAutoDownload(const AutoDownloadSettings& settings, HWND dialog, int retry_count) {
  if (m_bResetOnNextStart == 1) {
    m_nDocuments = 0;
    m_nPages = 0;
    m_dBytes = 0;
    m_strStartTime = CurrentDateTimeText();
    m_bResetOnNextStart = 0;
  }
  if (m_nState == 0) {
    m_nDocuments = 0;
    m_nPages = 0;
    m_dBytes = 0;
    m_strStartTime = CurrentDateTimeText();
  } else {
    // The old thread reads m_settings and the tree, so it has to end before either is replaced
    // below.
    StopAutoDownload();
  }
  m_settings = settings;
  m_hDialog = dialog;
  m_nRetryCount = retry_count;
  CSHLIBException error;
  bool engine_info_failed = false;
  try {
    if (!g_pBackEnd) throw PassAbort{0};
    // These two codes are final. Any other failure, including a box that was not found, may be
    // retried.
    if (!OpenSessionAndFindBox(&error)) throw PassAbort{error.GetCode() == 1605 || error.GetCode() == 1260 ? 0 : 1};
    delete m_pTree;
    m_pTree = new CTreeNode;
    BOOL listed = m_pTree->InitRoot(&m_pBoxEntries[g_nBoxIndex]);
    error = m_pTree->error;
    // On later passes the time moves only after the complete tree is listed, so the box and all
    // its folders were asked from the same old time. A failed listing leaves it where it was.
    if (g_bTimeQuerySupported == 1 && g_bFirstPass == 0 && error.GetCode() == 0) {
      if (g_pBackEnd->GetEngineInfo(&error, nullptr)) g_nLastDownloadTime = g_pBackEnd->EngineInfo().currentTime;
      else engine_info_failed = error.GetCode() != 0;
    }
    if (error.GetCode() != 0) throw PassAbort{0};
    // With deletion switched on the first-pass flag is left alone, so while it is set each pass
    // lists without a time.
    if (g_bTimeQuerySupported == 1 && m_settings.deleteAfterDownload == 0) g_bFirstPass = 0;
    if (!listed) throw PassAbort{1};
    // Must be set before the thread starts: DownloadSaveDocs returns at once on 0 and accepts only
    // 1 as a finished pass.
    m_nState = 1;
    Notify(0, 0);
    HANDLE thread = CreateThread(nullptr, 0, EngineThread, this, 0, nullptr);
    if (!thread) throw PassAbort{0};
    g_hAutoDownloadThread = thread;
    return 1;
  } catch (const PassAbort& abort) {
    EndSession();
    delete m_pTree;
    m_pTree = nullptr;
    // ReportFailure writes the final banner only in state -1, so the state is set first.
    m_nState = -1;
    if (HANDLE h = g_hAutoDownloadThread.exchange(nullptr)) CloseHandle(h);
    ReportFailure(abort.retry, &error, false, engine_info_failed);
    return 0;
  }
}

BOOL CAutoDownload::StopAutoDownload() {
  // The exchange comes before the wait, because the engine thread ends early only by seeing this
  // 0.
  m_nState.exchange(0);
  if (HANDLE thread = g_hAutoDownloadThread.load()) {
    // Messages sent to this thread are answered while it waits, so a notification in flight
    // cannot hold both threads. The thread is never terminated: it notices the state before
    // each child, page and device call; a device call that has not ended after the twelfth
    // slice has the session's Internet handles closed under it, which ends its request, and
    // the wait goes on.
    int slices = 0;
    for (;;) {
      // A sent message also ends the wait and starts a new slice without being counted, so the
      // twelve slices are twelve full timeouts, 60 seconds in all.
      DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, kStopSliceMs, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
      if (r == WAIT_OBJECT_0 + 1) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // answers the sent messages
        continue;
      }
      if (g_bEnableLog) OutputDebugStringA("\nonstop timeout");
      if (HWND w = m_hDialog.load()) SendMessageW(w, kAutoDownloadNotification, 11, 0);
      // The test for equality closes the handles once, on the twelfth timeout, and not again on
      // later ones.
      if (++slices == kStopSlices && g_pBackEnd) {
        if (g_bEnableLog) OutputDebugStringA("\nTerminating downloadhandler");
        g_pBackEnd->CloseSessionHandles();
      }
    }
    CloseHandle(g_hAutoDownloadThread.exchange(nullptr));
  }
  // The session and the tree are in use by the engine thread, so both are released only after the
  // wait.
  EndSession();
  delete m_pTree;
  m_pTree = nullptr;
  return 1;
}

bool CAutoDownload::IsFolderSelected(const BoxCollectionItem* folder) const {
  for (size_t i = 0; i < m_settings.folderNumbers.size(); ++i) {
    // A selected number without a kind of its own counts as kind 0. With numbers 3 and 5 but one
    // stored kind, the entry for 5 matches only a folder record of kind 0.
    const int kind = i < m_settings.folderKinds.size() ? m_settings.folderKinds[i] : 0;
    if (m_settings.folderNumbers[i] == static_cast<int>(folder->id) && kind == static_cast<int>(folder->kind))
      return true;
  }
  return false;
}

// Level 0 is the box and level 1 stands for a folder at any depth. Each folder's directory is
// therefore made straight under the target folder, and only level 0 closes the pass as finished.
BOOL CAutoDownload::DownloadSaveDocs(CTreeNode* node, int level, CSHLIBException* error) {
  if (m_nState == 0) return 0;
  try {
    if (level == 0) {
      Notify(2, 0);
      node = m_pTree;
    }
    if (!node) {
      if (level == 0) throw PassAbort{1};
      return 0;
    }
    const int count = static_cast<int>(node->children.size());
    for (int i = 0; i < count; ++i) {
      if (m_nState == 0) throw PassAbort{0};
      CTreeNode* child = nullptr;
      if (!node->GetChild(i, &child)) throw PassAbort{1};
      const BoxCollectionItem* record = child->Record();
      if (child->kind == 1) {
        if (m_settings.advanced && !IsFolderSelected(record)) continue;
        const std::string directory = SanitiseName(record->name) + "\\";
        if (m_nState == 0) throw PassAbort{0};
        const std::string path = m_settings.targetFolder + directory;
        // The directory name comes from the box, so the joined path is checked before anything is
        // created on disk.
        if (!IsUnderTarget(m_settings.targetFolder, path)) throw PassAbort{0};
        if (!CreateDirectoryW(plat::FromUtf8(path).c_str(), nullptr)) {
          DWORD code = GetLastError();
          // A directory left by an earlier pass is normal and the download goes on into it.
          if (code != ERROR_ALREADY_EXISTS && code != 0) {
            const std::string text = SystemMessage(code);
            if (!text.empty()) {
              LogText("\n" + path);
              LogText("-->");
              LogText(text);
            }
            throw PassAbort{0};
          }
        }
        if (!DownloadSaveDocs(child, 1, error)) {
          // The inner call has already ended the session and reported the failure, so the root
          // returns without doing so again.
          if (level == 0) return 0;
          throw PassAbort{1};
        }
        continue;
      }
      const std::string prefix = level == 1 ? SanitiseName(node->Record()->name) + "\\" : std::string();
      Notify(3, child->pageCount);
      const std::string relative = prefix + record->name;
      // The lengths are UTF-8 bytes, not characters. A target of 200 bytes and a relative name of
      // 57 make 257, which ends the whole pass without a retry.
      if (m_settings.targetFolder.size() + relative.size() > kMaxPathLength) {
        m_bResetOnNextStart = 1;
        // StartDownloading has not run for this document, so the page number and prefix that
        // LogDocument reads are set here.
        m_nDocPages = 1;
        m_strPrefix = prefix;
        LogDocument(child, error, false);
        LogText(m_settings.targetFolder + relative);
        LogText("-->");
        LogText(Text(515));
        LogText("\n");
        throw PassAbort{0};
      }
      Notify(4, reinterpret_cast<LPARAM>(relative.c_str()));
      int result = StartDownloading(child, prefix, error);
      if (result < 0) {
        if (m_bCancelRequest) throw PassAbort{0};
        // A failed document does not stop the others: the state goes back to 1 for the next child.
        // If the root's last child fails, -1 stays, and the check after the loop turns it into a
        // failed pass that may be retried.
        if (i != count - 1 && m_nState == -1) m_nState.exchange(1);
        continue;
      }
      g_nFolderId = level == 1 ? node->folderNumber : 0;
      // Only a document whose every page was written and whose files are closed is deleted.
      if (m_settings.deleteAfterDownload && m_bDocComplete) {
        // A failed deletion keeps to its own exception: it adds no log line, and the document
        // still counts as downloaded.
        CSHLIBException deletion;
        BoxCollectionItem expected = *record;
        g_pBackEnd->DeleteDocumentChecked(&deletion, &expected, FALSE);
        if (deletion.GetCode() == 0) {
          const std::string what = (level == 1 ? std::string(node->Record()->name) : std::string()) + record->name;
          char line[800];
          std::snprintf(line, sizeof line, Text(458).c_str(), what.c_str());
          LogText(line);
        }
      }
      Notify(5, 0);
      ++m_nDocuments;
    }
    if (level == 0) {
      if (m_nState == 1) {
        m_nState.exchange(2);
        Notify(7, 0);
        EndSession();
      } else {
        throw PassAbort{1};
      }
      if (count > 0) LogText("\n" + Text(459));
    }
    return 1;
  } catch (const PassAbort& abort) {
    int expected = 1;
    // Only a running pass becomes failed. A 0 set by StopAutoDownload in the meantime has to
    // survive, or the stop would be reported as an error.
    m_nState.compare_exchange_strong(expected, -1);
    EndSession();
    ReportFailure(abort.retry, error, true, false);
    return 0;
  }
}

// Adds the size to the running total as well as formatting it, so it is to be called once for each
// saved file. If the file cannot be opened, the size of the memory block is used instead.
std::string CAutoDownload::SizeText(const std::string& path, HGLOBAL data) {
  double size = 0;
  HANDLE h = CreateFileW(plat::FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER n{};
  if (h != INVALID_HANDLE_VALUE && GetFileSizeEx(h, &n)) size = static_cast<double>(n.QuadPart);
  else if (data) size = static_cast<double>(GlobalSize(data));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  m_dBytes = m_dBytes + size;
  return FormatSizeText(size);
}

void CAutoDownload::LogDocument(CTreeNode* node, CSHLIBException* error, bool failed) {
  const BoxCollectionItem* record = node->Record();
  const int format = m_settings.fileFormat;
  const std::string extension = Text(280) + Text(format == 3 ? 227 : format == 4 ? 304 : 228);
  const bool per_page = m_bOneFilePerPage || format == 1 || format == 4;
  std::string name;
  if (failed) {
    // m_strCurrentFile may be empty, and the smaller of the two lengths keeps substr from throwing
    // when it is shorter than the target folder.
    name = m_strCurrentFile.substr(std::min(m_strCurrentFile.size(), m_settings.targetFolder.size()));
  } else {
    name = m_strPrefix + SanitiseName(record->name);
    if (per_page) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "-P%d", m_nDocPages.load() > 0 ? m_nDocPages.load() : 1);
      name += suffix;
    }
    name += extension;
  }
  // A cancel takes precedence over any error code, and a general text is used when there is
  // neither.
  const std::string reason = m_bCancelRequest ? Text(437) : error->GetCode() != 0 ? error->BuildMessage() : Text(330);
  char line[800];
  if (per_page) {
    std::snprintf(line, sizeof line, Text(465).c_str(), (m_strPrefix + record->name).c_str(), m_nDocPages.load(),
                  name.c_str(), Text(502).c_str());
  } else {
    std::snprintf(line, sizeof line, Text(464).c_str(), (m_strPrefix + record->name).c_str(), name.c_str(),
                  Text(502).c_str());
  }
  LogText(std::string(line) + reason + "\n");
}

// Writes one page, either into a file shared by the whole document or into a file of its own.
// Nonzero means the page was written; the caller passes the result back in as file_open for the
// next page.
BOOL CAutoDownload::SaveDocAsFile(const std::string& prefix_in, CTreeNode* node, PageProperty* page,
                                  bool has_monochrome, BOOL file_open, CSHLIBException* error) {
  if (!g_pBackEnd || !g_pBackEnd->GetLanguageModule()) return 0;
  std::string prefix = prefix_in;
  if (!prefix.empty()) {
    while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
    prefix += "\\";
  }
  const BoxCollectionItem* record = node->Record();
  const std::string base = m_settings.targetFolder + prefix + SanitiseName(record->name);
  // Closing depends on the page number reaching the document's count, not on the number of calls.
  // m_bFinishing forces it for a document that ends early.
  const bool last = static_cast<int>(page->pageNumber) >= node->pageCount || m_bFinishing;
  const int format = m_settings.fileFormat;
  const std::string tif = Text(280) + Text(228), pdf = Text(280) + Text(227), jpg = Text(280) + Text(304);
  HGLOBAL data = g_hCurrentPageData.load();
  const bool bitmap = page->sourceKind == 0 || page->sourceKind == 1;
  const int quality = m_settings.compression;
  auto relative = [&](const std::string& path) { return path.substr(m_settings.targetFolder.size()); };
  if (format == 3 || (format == 2 && record->colourKind != 10)) {
    const bool as_pdf = format == 3;
    // The file is created with the first page only, and m_strCurrentFile then keeps its unique
    // name for the later pages, the log and a possible removal.
    if (!m_bFileIsOpen) {
      std::string name = base;
      if (!MakeUniqueName(&name, as_pdf ? pdf : tif)) return 0;
      m_strCurrentFile = name + (as_pdf ? pdf : tif);
      if (!IsUnderTarget(m_settings.targetFolder, m_strCurrentFile)) return 0;
      BOOL ok = as_pdf ? g_pBackEnd->CreatePdf(m_strCurrentFile.c_str(), 1, error)
                       : g_pBackEnd->CreateTiff(m_strCurrentFile.c_str(), 1, error);
      if (!ok) return 0;
      m_bFileIsOpen = true;
      file_open = 1;
    }
    BOOL added = as_pdf ? g_pBackEnd->AddPageToPdf(data, page, format - 1, quality, last, error)
                        : g_pBackEnd->AddPageToTiff(data, page, format - 1, quality, last, error);
    // Cleared even if the page was not added, since otherwise StartDownloading would free a block
    // it no longer owns. Data of other source kinds stays in the global and is freed there.
    if (data && bitmap) g_hCurrentPageData = nullptr;  // the writer's now
    if (!added) {
      m_bFileIsOpen = false;
      if (data) {
        // The second call gets an exception of its own, so the first failure remains in error for
        // the log.
        CSHLIBException closing;
        as_pdf ? g_pBackEnd->AddPageToPdf(nullptr, page, format - 1, quality, last, &closing)
               : g_pBackEnd->AddPageToTiff(nullptr, page, format - 1, quality, last, &closing);
      }
      return 0;
    }
    if (last) m_bFileIsOpen = false;
    if (last && !m_bCancelRequest && !m_bFinishing) {
      char line[800];
      std::snprintf(line, sizeof line, Text(464).c_str(), (prefix + record->name).c_str(),
                    relative(m_strCurrentFile).c_str(), SizeText(m_strCurrentFile, nullptr).c_str());
      LogText(line);
    }
    return file_open;
  }
  if (format != 1 && format != 2 && format != 4) return 0;
  // Tells StartDownloading that no file stays open between pages, and LogDocument that names carry
  // a page suffix. Page 3 of a document named Plan is saved under the base name Plan-P3.
  m_bOneFilePerPage = 1;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-P%d", static_cast<int>(page->pageNumber));
  std::string name = base + suffix;
  // A page of colour kind 2 becomes a TIFF even in formats 2 and 4, so one document may produce
  // both file types.
  const bool as_tiff = format == 1 || page->colourKind == 2;
  if (!MakeUniqueName(&name, as_tiff ? tif : jpg)) return 0;
  m_strCurrentFile = name + (as_tiff ? tif : jpg);
  if (!IsUnderTarget(m_settings.targetFolder, m_strCurrentFile)) return 0;
  if (as_tiff) {
    if (!g_pBackEnd->CreateTiff(m_strCurrentFile.c_str(), 1, error)) return 0;
    BOOL added = g_pBackEnd->AddPageToTiff(data, page, format - 1, quality, 1, error);
    if (data && bitmap) g_hCurrentPageData = nullptr;
    if (!added) return 0;
  } else if (!g_pBackEnd->SaveBitmapAsJpeg(m_strCurrentFile.c_str(), data, format - 1, quality, 1, error)) {
    return 0;
  }
  if (!m_bCancelRequest) {
    char line[800];
    std::snprintf(line, sizeof line, Text(465).c_str(), (prefix + record->name).c_str(),
                  static_cast<int>(page->pageNumber), relative(m_strCurrentFile).c_str(),
                  SizeText(m_strCurrentFile, data).c_str());
    LogText(line);
  }
  (void)has_monochrome;
  return 1;
}

// Returns 0 when the page loop and any closing went through, and -1 otherwise. A -1 concerns this
// document only; the caller decides from the state whether the pass goes on.
int CAutoDownload::StartDownloading(CTreeNode* node, const std::string& prefix, CSHLIBException* error) {
  if (m_nState == 0 || !node) return -1;
  m_strPrefix = prefix;
  m_bOneFilePerPage = 0;
  m_nDocPages = 0;
  m_bFileIsOpen = false;
  m_bDocComplete = false;
  m_strCurrentFile.clear();
  BoxCollectionItem* record = node->Record();
  std::vector<PageProperty*> pages;
  HGLOBAL page_block = nullptr;
  bool locked = false;
  int written_pages = 0;
  BOOL file_open = 0;
  auto abandon = [&]() {
    if (page_block) GlobalFree(page_block);
    if (locked) g_pBackEnd->UnlockDocument(record->id, node->folderNumber, 0, error);
    // Logged only with an error code; a plain cancel before the first page leaves no line.
    if (error->GetCode() != 0) LogDocument(node, error, false);
    return -1;
  };
  if (m_bCancelRequest) {
    m_nState.exchange(0);
    return abandon();
  }
  bool has_monochrome = false;
  if (!node->GetPages(&pages, &has_monochrome, m_pTree->Box()->boxNumber, &page_block)) {
    *error = node->error;
    m_nState.exchange(-1);
    return abandon();
  }
  if (m_bCancelRequest) {
    m_nState.exchange(0);
    return abandon();
  }
  if (!g_pBackEnd->LockDocumentChecked(node->folderNumber, error, record)) {
    if (error->GetCode() != 0) {
      // The document was listed but not fetched, so the next box listing must not be limited by
      // time, or it could be passed over.
      g_bRetryListing = 1;
      return abandon();
    }
  }
  locked = true;
  int result = 0;
  bool page_failed = false;
  for (size_t p = 0; p < pages.size(); ++p) {
    PageProperty* page = pages[p];
    Notify(6, static_cast<LPARAM>(p + 1));
    ++m_nDocPages;
    ++m_nPages;
    DWORD percent = 0;
    // The worker holds pointers to this request and to percent, which live on this stack, so it
    // must have ended before the iteration does.
    PageTransferRequest request{};
    request.page = page;
    request.percent = &percent;
    request.abort_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    request.progress_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!request.abort_event || !request.progress_event) {
      error->SetError(kAutoDownloadSource, 975, GetLastError());
      m_nState.exchange(-1);
      if (request.abort_event) CloseHandle(request.abort_event);
      if (request.progress_event) CloseHandle(request.progress_event);
      return abandon();
    }
    // Cleared before the worker starts, so that a null after its end means no page arrived.
    g_hCurrentPageData = nullptr;
    const bool bitmap = page->sourceKind == 0 || page->sourceKind == 1;
    HANDLE worker =
        CreateThread(nullptr, 0, bitmap ? PageTransferBitmapThread : PageTransferRawThread, &request, 0, nullptr);
    if (!worker) {
      error->SetError(kAutoDownloadSource, 1012, GetLastError());
      m_nState.exchange(-1);
      CloseHandle(request.abort_event);
      CloseHandle(request.progress_event);
      return abandon();
    }
    bool page_written = false;
    DWORD shown = 0;
    for (;;) {
      if (m_bCancelRequest || m_nState == 0 || m_nState == -1) break;
      HANDLE waits[2] = {worker, request.progress_event};
      // The 200 ms limit lets the loop look at the cancel flag and the state even when the device
      // sends nothing. If both handles are signalled, the worker's comes first.
      DWORD r = WaitForMultipleObjects(2, waits, FALSE, 200);
      if (r == WAIT_OBJECT_0 + 1) {
        // Sends each step in turn: with 40 shown and 43 reached, the window gets 41, 42 and 43.
        DWORD now = std::atomic_ref<DWORD>(percent).load();
        while (shown < now) Notify(10, static_cast<LPARAM>(++shown));
        continue;
      }
      if (r != WAIT_OBJECT_0) continue;
      if (!g_hCurrentPageData.load()) {
        m_nState.exchange(-1);
        break;
      }
      file_open = SaveDocAsFile(prefix, node, page, has_monochrome, file_open, error);
      page_written = file_open != 0;
      if (!page_written) m_nState.exchange(-1);
      break;
    }
    if (HGLOBAL left = g_hCurrentPageData.exchange(nullptr)) GlobalFree(left);
    const bool stopping = m_nState == 0 || m_nState == -1 || m_bCancelRequest;
    if (stopping) {
      SetEvent(request.abort_event);
      WaitForSingleObject(worker, INFINITE);
      // The worker may have stored its data between the first exchange and its end, so the global
      // is emptied again after the wait.
      if (HGLOBAL left = g_hCurrentPageData.exchange(nullptr)) GlobalFree(left);
      if (m_bFileIsOpen && !m_bOneFilePerPage) {
        // Makes SaveDocAsFile treat this page as the last and close the shared file, which must
        // happen before the file is deleted below.
        m_bFinishing = 1;
        CSHLIBException closing;
        SaveDocAsFile(prefix, node, page, has_monochrome, file_open, &closing);
        m_bFinishing = 0;
      }
    }
    CloseHandle(worker);
    if (page_written) ++written_pages;
    else page_failed = true;
    if (!page_written || m_bCancelRequest) {
      // Pages already written to a shared file leave an incomplete document, so the file is
      // removed and the log names it. Files holding a single page are kept.
      if (!m_bOneFilePerPage && written_pages > 0 && !m_strCurrentFile.empty()) {
        --m_nPages;
        if (!DeleteFileW(plat::FromUtf8(m_strCurrentFile).c_str()) && g_bEnableLog) {
          std::fprintf(stderr, "deletion failed with error %ld\n", static_cast<long>(GetLastError()));
        }
        LogDocument(node, error, true);
      } else {
        LogDocument(node, error, false);
        --m_nPages;
      }
    }
    CloseHandle(request.abort_event);
    CloseHandle(request.progress_event);
    if (stopping) {
      result = -1;
      break;
    }
  }
  // Fewer listed pages than the count leave a whole-document file unfinished: it is closed,
  // removed and the document logged as not downloaded.
  bool unfinished = false;
  // With a page count of 5 and 3 listed pages, page 3 never counts as last and the file is still
  // open here. Its 3 written pages are then taken off the total again.
  if (result == 0 && m_bFileIsOpen && !pages.empty()) {
    m_bFinishing = 1;
    CSHLIBException closing;
    SaveDocAsFile(prefix, node, pages.back(), has_monochrome, file_open, &closing);
    m_bFinishing = 0;
    m_nPages -= written_pages;
    DeleteFileW(plat::FromUtf8(m_strCurrentFile).c_str());
    unfinished = true;
  }
  // This alone permits deleting the original from the box, so every condition must hold. Comparing
  // with pageCount catches a list that was shorter than the document.
  m_bDocComplete = result == 0 && !unfinished && !page_failed && written_pages > 0 &&
                   written_pages == node->pageCount && !m_bFileIsOpen;
  if (page_block) GlobalFree(page_block);
  page_block = nullptr;
  CSHLIBException unlock;
  // After a failed save file_open is 0, and an unlock error goes to the spare exception so that it
  // cannot replace the first one.
  g_pBackEnd->UnlockDocument(record->id, node->folderNumber, 0, file_open ? error : &unlock);
  if (unfinished) {
    LogDocument(node, error, true);
    return -1;
  }
  return result;
}
