// The back end's device operations: each wraps one box access call, fills in the current
// selection and records the outcome in the caller's record.
#include "boxbrowse/backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <win/errhandlingapi.h>
#include <win/libloaderapi.h>
#include <win/winuser.h>
#include <win/memoryapi.h>

#include <plat/codepage.h>
#include <plat/unicode.h>

std::atomic<DWORD> g_nBoxNumber{0};
char g_szBoxPassword[260] = {};
std::atomic<DWORD> g_nFolderId{0};
std::atomic<DWORD> g_nDocumentId{0};
BoxListEntry* g_pBoxEntries = nullptr;
std::atomic<int> g_nBoxCount{0};
std::atomic<int> g_nBoxIndex{0};
std::atomic<int> g_nListLevel{0};
std::atomic<unsigned char> g_abBoxChecked[kBoxFlagCount] = {};
std::atomic<int> g_bShrinkToHalf{1};
std::atomic<int> g_bEnableLog{0};
std::atomic<int> g_nHostMode{0};
BoxPasswordDialogFn g_pfnBoxPasswordDialog = nullptr;
CSHLIBBackEndData* g_pBackEnd = nullptr;

namespace {

// The connection lock: opening, closing, locking and unlocking hold it.
std::recursive_mutex& ConnectionLock() {
  static std::recursive_mutex lock;
  return lock;
}

void Record(CSHLIBException* error, int line, DWORD code) {
  if (error) error->SetError(kBackEndSource, line, code);
}

// The common pattern: success records 0, failure its code; anything unexpected 1359.
template <class Fn>
BOOL Run(CSHLIBException* error, int line, Fn fn) {
  try {
    DWORD code = fn();
    Record(error, line, code);
    return code == 0;
  } catch (...) {
    Record(error, line, 1359);
    return 0;
  }
}

// Handle results: null with the thread's last error as the code.
template <class Fn>
HGLOBAL RunHandle(CSHLIBException* error, int line, Fn fn) {
  try {
    HGLOBAL h = fn();
    Record(error, line, h ? 0 : GetLastError());
    return h;
  } catch (...) {
    Record(error, line, 1359);
    return nullptr;
  }
}

}  // namespace

CSHLIBBackEndData::CSHLIBBackEndData(const std::u16string& library_folder) : m_strLibraryFolder(library_folder) {
  // Only the library's own folder: never the current directory or the search path.
  if (!library_folder.empty()) m_hLanguage = LoadLibraryW((library_folder + u"boxlang.dll").c_str());
}

CSHLIBBackEndData::~CSHLIBBackEndData() {
  if (m_hLanguage) FreeLibrary(m_hLanguage);
  for (SettingValue* v : m_settings) {
    std::free(v->name);
    if (v->kind == 1) std::free(reinterpret_cast<char*>(v->value));
    delete v;
  }
}

BOOL CSHLIBBackEndData::OpenConnection(const char* host, CSHLIBException* error) {
  return Run(error, 101, [&] {
    std::lock_guard<std::recursive_mutex> hold(ConnectionLock());
    std::snprintf(m_connection.host, sizeof m_connection.host, "%s", host ? host : "");
    m_connection.currentPort = 8080;
    DWORD rc = kvBoxOpenConnection(&m_connection);
    if (rc == 0) m_bConnected = 1;
    return rc;
  });
}

BOOL CSHLIBBackEndData::CloseConnection(CSHLIBException* error) {
  if (!m_bConnected) {
    Record(error, 111, 0);
    return 1;
  }
  return Run(error, 112, [&] {
    std::lock_guard<std::recursive_mutex> hold(ConnectionLock());
    DWORD rc = kvBoxCloseConnection(&m_connection);
    if (rc == 0) m_bConnected = 0;
    return rc;
  });
}

void CSHLIBBackEndData::CloseSessionHandles() {
  // The connection and its requests close with the session.
  if (HINTERNET session = std::atomic_ref<HINTERNET>(m_connection.session).load()) InternetCloseHandle(session);
}

HGLOBAL CSHLIBBackEndData::GetBoxList(int* count, BoxListEntry** list, CSHLIBException* error) {
  HGLOBAL h = RunHandle(error, 121, [&] { return kvBoxGetBoxList(&m_connection, count, list); });
  if (h && count && list && *list) {
    bool zero_seen = false;
    for (int i = 0; i < *count; ++i) {
      if ((*list)[i].boxNumber != 0) continue;
      if (zero_seen) {
        Record(error, 122, 1379);
        break;
      }
      zero_seen = true;
    }
  }
  return h;
}

BOOL CSHLIBBackEndData::CheckBoxAccess(DWORD box, const char* password, CSHLIBException* error) {
  return Run(error, 131, [&] {
    // The flags are kept by the box's position in the box list; a box not listed has none.
    const int listed = g_pBoxEntries ? static_cast<int>(g_nBoxCount) : 0;
    for (int i = 0; i < listed && i < kBoxFlagCount; ++i)
      if (g_pBoxEntries[i].boxNumber == box) {
        g_abBoxChecked[i] = 1;
        break;
      }
    BoxProperty property{};
    return kvBoxGetBoxProperty(&m_connection, box, password, &property);
  });
}

BOOL CSHLIBBackEndData::AskBoxPassword(BOOL ask, CSHLIBException* error, int* state, BoxProperty* property) {
  int index = g_nBoxIndex;
  const BoxListEntry* entry = g_pBoxEntries && index >= 0 && index < g_nBoxCount ? &g_pBoxEntries[index] : nullptr;
  if (entry && entry->isProtected == 0) {
    g_szBoxPassword[0] = '\0';
  } else if (ask && g_nListLevel == 0) {
    if (!g_pfnBoxPasswordDialog || g_pfnBoxPasswordDialog(nullptr) != IDOK) {
      if (state) *state = 2;
      Record(error, 141, 0);
      return 1;
    }
  }
  BoxProperty own{};
  DWORD rc = kvBoxGetBoxProperty(&m_connection, g_nBoxNumber, g_szBoxPassword, property ? property : &own);
  if (state) *state = rc == 0 ? 1 : 3;
  Record(error, 142, rc);
  return rc == 0;
}

HGLOBAL CSHLIBBackEndData::GetCollection(DWORD folder, int* count, CSHLIBException* error) {
  HGLOBAL h = RunHandle(error, 151, [&] {
    return kvBoxGetCollection(&m_connection, g_nBoxNumber, g_szBoxPassword, folder, count, &m_pCollection);
  });
  if (h && count) m_nCollectionCount = *count;
  return h;
}

HGLOBAL CSHLIBBackEndData::GetCollectionByTime(DWORD folder, int* count, const std::uint32_t* since,
                                               CSHLIBException* error) {
  HGLOBAL h = RunHandle(error, 152, [&] {
    return kvBoxGetCollectionByTime(&m_connection, g_nBoxNumber, g_szBoxPassword, folder, count, &m_pCollection, since);
  });
  if (h && count) m_nCollectionCount = *count;
  return h;
}

BOOL CSHLIBBackEndData::GetFolderProperty(CSHLIBException* error, BoxCollectionItem* item) {
  return Run(error, 161,
             [&] { return kvBoxGetFolderProperty(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, item); });
}

BOOL CSHLIBBackEndData::GetDocumentProperty(CSHLIBException* error, BoxCollectionItem* item) {
  return Run(error, 162, [&] {
    return kvBoxGetDocumentProperty(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, g_nDocumentId, item);
  });
}

PageProperty* CSHLIBBackEndData::GetPagePropertyList(DWORD document, DWORD folder, DWORD box, CSHLIBException* error,
                                                     int* count, HGLOBAL* block) {
  if (document == 0) {
    Record(error, 171, 87);
    return nullptr;
  }
  PageProperty* list = nullptr;
  HGLOBAL h = RunHandle(error, 172, [&] {
    return kvBoxGetPagePropertyList(&m_connection, box, g_szBoxPassword, folder, document, count, &list);
  });
  if (!h) return nullptr;
  if (block) *block = h;
  m_pPageList = list;
  return list;
}

PageProperty* CSHLIBBackEndData::GetPageProperty(DWORD page, CSHLIBException* error) {
  BOOL ok = Run(error, 181, [&] {
    return kvBoxGetPageProperty(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, g_nDocumentId, page,
                                &m_pageBuffer);
  });
  return ok ? &m_pageBuffer : nullptr;
}

HGLOBAL CSHLIBBackEndData::GetThumbnail(PageProperty* item, CSHLIBException* error) {
  if (!item) {
    Record(error, 191, 87);
    return nullptr;
  }
  HGLOBAL h = kvBoxGetThumbnailBmp(&m_connection, item);
  Record(error, 192, GetLastError());
  return h;
}

DWORD CSHLIBBackEndData::ShrinkFlagFor(const PageProperty* page) const {
  if (page->sourceKind != 0 && page->sourceKind != 1) return 0;
  int o = m_nShrinkOverride;
  if (o == 100) return 1;
  if (o != -1) return 0;
  return g_bShrinkToHalf != 0;
}

HGLOBAL CSHLIBBackEndData::GetPageBitmap(PageProperty* page, HANDLE abort_event, HANDLE progress_event, DWORD* percent,
                                         CSHLIBException* error) {
  if (!page) {
    Record(error, 201, 87);
    return nullptr;
  }
  HGLOBAL h = kvBoxGetPageBmp(&m_connection, page, ShrinkFlagFor(page), abort_event, progress_event, percent);
  DWORD code = h ? 0 : GetLastError();
  if (g_bEnableLog == 1) OutputDebugStringA("\nDownload pagebmp");
  Record(error, 202, code);
  SetLastError(code);
  return h;
}

HGLOBAL CSHLIBBackEndData::GetPageRaw(PageProperty* page, HANDLE abort_event, HANDLE progress_event, DWORD* size,
                                      CSHLIBException* error) {
  SetLastError(0);
  HGLOBAL h = kvBoxGetPageRaw(&m_connection, page, abort_event, progress_event, size);
  DWORD code = GetLastError();
  Record(error, 211, code);
  if (code != 0 && h) {
    GlobalFree(h);
    h = nullptr;
  }
  return h;
}

BOOL CSHLIBBackEndData::DeletePages(DWORD count, const std::uint32_t* pages, CSHLIBException* error) {
  return Run(error, 221, [&] {
    return kvBoxDeletePages(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, g_nDocumentId, count, pages);
  });
}

BOOL CSHLIBBackEndData::DeleteDocument(DWORD document, CSHLIBException* error) {
  return Run(error, 231,
             [&] { return kvBoxDeleteDocument(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, document); });
}

BOOL CSHLIBBackEndData::DeletePagesChecked(DWORD count, const std::uint32_t* pages, CSHLIBException* error,
                                           BoxCollectionItem* expected, BOOL already_locked) {
  if (!already_locked) {
    DWORD rc = kvBoxLockDocumentWithPropCheck(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, expected);
    if (rc) {
      Record(error, 241, rc);
      return 0;
    }
  }
  DWORD deleted =
      kvBoxDeletePages(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, g_nDocumentId, count, pages);
  DWORD unlocked = kvBoxUnlockDocument(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, g_nDocumentId,
                                       deleted == 0 ? 1 : 0);
  // A failed unlock is a failure with or without a record.
  DWORD code = deleted == 0 ? unlocked : unlocked == 0 ? deleted : unlocked;
  Record(error, 242, code);
  return code == 0;
}

BOOL CSHLIBBackEndData::DeleteDocumentChecked(CSHLIBException* error, BoxCollectionItem* expected,
                                              BOOL already_locked) {
  if (already_locked && expected) {
    DWORD rc = kvBoxUnlockDocument(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, expected->id, 0);
    if (rc) {
      Record(error, 251, rc);
      return 0;
    }
  }
  return Run(error, 252, [&] {
    return kvBoxDeleteDocumentWithPropCheck(&m_connection, g_nBoxNumber, g_szBoxPassword, g_nFolderId, expected);
  });
}

BOOL CSHLIBBackEndData::LockDocument(DWORD document, DWORD folder, CSHLIBException* error) {
  return Run(error, 261, [&] {
    std::lock_guard<std::recursive_mutex> hold(ConnectionLock());
    return kvBoxLockDocument(&m_connection, g_nBoxNumber, g_szBoxPassword, folder, document);
  });
}

BOOL CSHLIBBackEndData::LockDocumentChecked(DWORD folder, CSHLIBException* error, BoxCollectionItem* expected) {
  return Run(error, 262, [&] {
    std::lock_guard<std::recursive_mutex> hold(ConnectionLock());
    return kvBoxLockDocumentWithPropCheck(&m_connection, g_nBoxNumber, g_szBoxPassword, folder, expected);
  });
}

BOOL CSHLIBBackEndData::UnlockDocument(DWORD document, DWORD folder, BOOL changed, CSHLIBException* error) {
  // A failed unlock gives 0 with or without a record.
  return Run(error, 271, [&] {
    std::lock_guard<std::recursive_mutex> hold(ConnectionLock());
    return kvBoxUnlockDocument(&m_connection, g_nBoxNumber, g_szBoxPassword, folder, document, changed ? 1 : 0);
  });
}

BOOL CSHLIBBackEndData::GetEngineInfo(CSHLIBException* error, const char* admin_password) {
  return Run(error, 281, [&] { return kvBoxGetEngineInfo(&m_connection, admin_password, &m_engineInfo); });
}

namespace {
// The browser's path (UTF-8) as the writers take it: in the ANSI code page (null stays null).
struct WriterPath {
  explicit WriterPath(const char* utf8) : null(!utf8), ansi(utf8 ? plat::ToAnsi(plat::FromUtf8(utf8)) : "") {}
  const char* get() const { return null ? nullptr : ansi.c_str(); }
  bool null;
  std::string ansi;
};
}  // namespace

BOOL CSHLIBBackEndData::CreatePdf(const char* path, unsigned char overwrite, CSHLIBException* error) {
  return Run(error, 291, [&] { return kvCreatePDFFile(WriterPath(path).get(), overwrite, &m_outputFile); });
}

BOOL CSHLIBBackEndData::CreateTiff(const char* path, unsigned char overwrite, CSHLIBException* error) {
  return Run(error, 292, [&] { return kvCreateTiffFile(WriterPath(path).get(), overwrite, &m_outputFile); });
}

namespace {
DWORD FormatKindOf(const PageProperty* page) {
  return page->sourceKind == 0 || page->sourceKind == 1 ? 99 : page->fileFormatKind;
}
}  // namespace

BOOL CSHLIBBackEndData::AddPageToPdf(HGLOBAL image, const PageProperty* page, DWORD, int quality_kind,
                                     unsigned char last_page, CSHLIBException* error) {
  return Run(error, 301, [&] {
    return kvAddPageToPDF(image, FormatKindOf(page), page->horizontalResolution / 10, page->verticalResolution / 10,
                          page->height, page->width, QualityOf(quality_kind), &m_outputFile, last_page, " ");
  });
}

BOOL CSHLIBBackEndData::AddPageToTiff(HGLOBAL image, const PageProperty* page, DWORD, int quality_kind,
                                      unsigned char last_page, CSHLIBException* error) {
  return Run(error, 302, [&] {
    return kvAddPageToTiff(image, FormatKindOf(page), page->horizontalResolution / 10, page->verticalResolution / 10,
                           page->height, page->width, QualityOf(quality_kind), &m_outputFile, last_page);
  });
}

BOOL CSHLIBBackEndData::SaveBitmapAsJpeg(const char* path, HGLOBAL bitmap, DWORD, int quality_kind,
                                         unsigned char overwrite, CSHLIBException* error) {
  return Run(error, 311,
             [&] { return kvSaveBmpToJpeg(bitmap, WriterPath(path).get(), QualityOf(quality_kind), overwrite); });
}

void CSHLIBBackEndData::FreeChosenPages(SelectedPageNode* node) {
  // Iteratively, so that a long list cannot exhaust the stack.
  while (node) {
    SelectedPageNode* next = node->next;
    std::free(node->page);
    delete node;
    node = next;
  }
}
