// The CSV import and export commands of the main window and their worker threads. The
// workers reach the window only by sent messages (the tree, the progress bar, boxes owned by
// the window); the window is enabled again only when its worker has ended.
#include <memory>
#include <string>
#include <vector>

#include "abmanager/frame.h"
#include "afx/afxdlgs.h"
#include "csv.h"
#include "language.h"
#include "plat/codepage.h"
#include "plat/filestream.h"
#include "progress.h"
#include "resource.h"
#include "win/commctrl.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winnls.h"
#include "win/winuser.h"
#include "window.h"

namespace abviewer {

namespace {

using contactdb::ContactRecord;

// The private database's exports, looked up by name.
class LoadedBooks : public csv::CsvBooks {
 public:
  // Each lookup takes its type from the pointer it fills, so the declarations at the end of the
  // class are the one place that states an export's signature. Nothing is checked here:
  // ImportReady or ExportReady has to answer before a call goes through the pointers.
  explicit LoadedBooks(const abmanager::LoadedLibrary& db)
      : open_(db.Get<decltype(open_)>("Open")),
        close_(db.Get<decltype(close_)>("Close")),
        add_contact_(db.Get<decltype(add_contact_)>("AddNewContact")),
        new_group_key_(db.Get<decltype(new_group_key_)>("RetriveNewGroupKey")),
        add_group_(db.Get<decltype(add_group_)>("AddNewGroup")),
        get_(db.Get<decltype(get_)>("GetContact")),
        populate_(db.Get<decltype(populate_)>("PopulateContact")),
        first_(db.Get<decltype(first_)>("GetFirstContact")),
        next_(db.Get<decltype(next_)>("GetNextContact")),
        group_count_(db.Get<decltype(group_count_)>("GetGroupCount")) {}
  // The two commands need different exports. Import writes contacts and groups, export walks
  // through them, so a library that lacks one set can still serve the other command.
  bool ImportReady() const { return open_ && close_ && add_contact_ && new_group_key_ && add_group_ && get_; }
  bool ExportReady() const { return open_ && close_ && populate_ && first_ && next_ && group_count_; }

  std::int32_t Open(const char* name, char mode) override { return open_(name, mode); }
  void Close() override { close_(); }
  std::int32_t AddNewContact(ContactRecord* r, std::int32_t g, std::int32_t mode, const char* book) override {
    return add_contact_(r, g, mode, book);
  }
  std::int32_t RetriveNewGroupKey() override { return new_group_key_(); }
  std::int32_t AddNewGroup(const char* name, std::int32_t key, const char* book, std::int32_t mode,
                           const char* furigana, const void* extra) override {
    return add_group_(name, key, book, mode, furigana, extra);
  }
  std::int32_t GetContact(ContactRecord* r) override { return get_(r); }
  std::int32_t PopulateContact(ContactRecord* r) override { return populate_(r); }
  std::int32_t GetFirstContact(std::int32_t key) override { return first_(key); }
  std::int32_t GetNextContact(std::int32_t key, std::int32_t* members, char* furigana, char* extra) override {
    return next_(key, members, furigana, extra);
  }
  // Open with one retry after a close.
  bool OpenWithRetry(const std::string& name, char mode) {
    if (open_(name.c_str(), mode) == contactdb::kOk) return true;
    close_();
    return open_(name.c_str(), mode) == contactdb::kOk;
  }

 private:
  std::int32_t (*open_)(const char*, char);
  void (*close_)();
  std::int32_t (*add_contact_)(ContactRecord*, std::int32_t, std::int32_t, const char*);
  std::int32_t (*new_group_key_)();
  std::int32_t (*add_group_)(const char*, std::int32_t, const char*, std::int32_t, const char*, const void*);
  std::int32_t (*get_)(ContactRecord*);
  std::int32_t (*populate_)(ContactRecord*);
  std::int32_t (*first_)(std::int32_t);
  std::int32_t (*next_)(std::int32_t, std::int32_t*, char*, char*);
  std::int32_t (*group_count_)();
};

// What both workers carry: the windows they reach and the file.
struct CsvJob {
  // Filled on the window's thread before the worker starts and owned by the worker from then on.
  // The raw pointers lead to things the window owns, which have to outlive the worker.
  HWND viewer = nullptr, tree = nullptr, progress = nullptr, bar = nullptr;
  CCsvProgressDlg* dialog = nullptr;
  std::atomic<std::int32_t>* busy = nullptr;
  BoxOpenFlag* box_open = nullptr;
  HTREEITEM root = nullptr, import_node = nullptr, import_groups = nullptr, book_node = nullptr;
  std::u16string path;
  // Both commands replace this default with the window's codepage_, and the import worker hands it
  // to ImportCsvFile.
  unsigned cp = 1252;
  // Import: the Import book names and paths. Export: the book's names and kind.
  csv::ImportBooks names;
  std::u16string contacts_path, groups_path;
  // Stays -1 unless OnExportCsv matches the selected book's label with one of its kinds. The
  // import leaves it alone.
  int kind = -1;
};

// Reads the job, so it has to run before EndWorker takes the job away.
void ShowMessage(const CsvJob& job, UINT text, bool warning) {
  ShowLanguageMessage(job.viewer, text, text::kCaption, MB_OK | (warning ? MB_ICONEXCLAMATION : MB_ICONERROR),
                      job.box_open);
}

// The tree helpers run on the window's thread and on the workers. A worker's call returns only
// when the window's thread has served it, so that thread must not be waiting for the worker
// meanwhile.
HTREEITEM Child(HWND tree, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM Next(HWND tree, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}
// A change of the caret item makes the tree notify its parent window. Selecting the item that is
// already the caret changes nothing and gives no such notice.
void Select(HWND tree, HTREEITEM item) {
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}
// Asks for the first child again on each turn, because the one found before has been deleted.
// Deleting an item also removes whatever hangs below it.
void DeleteChildren(HWND tree, HTREEITEM parent) {
  while (HTREEITEM child = Child(tree, parent)) SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
}

// The worker's end: the flag cleared, then the window enabled (on the window's thread, after
// every sent message of the worker has been served), the job freed. The flag goes first: an
// enabled window closes at once.
void EndWorker(std::unique_ptr<CsvJob> job) {
  // Once the flag is 0, AwaitWorker may block the window's thread until this thread ends. From
  // here on nothing may be sent to the window, as both threads would then wait for each other;
  // that is why the last message is posted.
  job->busy->store(0);
  PostMessageW(job->viewer, kCsvWorkerEnded, 0, 0);
}

// Both messages are sent, so the progress window has handled its close before the worker goes on
// to touch the tree.
void CloseProgressAndActivate(const CsvJob& job) {
  SendMessageW(job.progress, WM_CLOSE, 0, 0);
  SendMessageW(job.viewer, WM_ACTIVATE, WA_INACTIVE, 0);
}

class WindowImportHost : public csv::ImportHost {
 public:
  // Keeps a reference, not a copy. The host is unusable once EndWorker has taken the job, so every
  // call on it has to come before that.
  explicit WindowImportHost(const CsvJob& job) : job_(job) {}
  // Posted, unlike the other calls, so that reading the file doesn't wait for the window's thread
  // at each step of the bar.
  void SetPosition(std::uint32_t position) override { PostMessageW(job_.bar, PBM_SETPOS, position, 0); }
  // The flag is atomic because the worker polls it while the dialog belongs to the window's
  // thread.
  bool Cancelled() override { return job_.dialog->m_bCancelled.load() != 0; }
  // Answered by OnCsvHideProgress, which hides the window but keeps the dialog object, so the
  // job's dialog pointer stays good until the worker has ended.
  void EndProgress() override { SendMessageW(job_.viewer, kCsvHideProgress, 0, 0); }
  void Message(int text, bool warning) override { ShowMessage(job_, static_cast<UINT>(text), warning); }
  void AddGroupNode(const std::string& name, std::int32_t key) override {
    // The insert structure points into this string, so it has to live until the sent message has
    // returned.
    std::u16string wide = plat::FromAnsi(name);
    TVINSERTSTRUCTW is{};
    is.hParent = job_.import_groups;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    is.item.pszText = wide.data();
    // The key travels as the item's data; GroupNodes reads a group's key back from the same place
    // when a book is exported.
    is.item.lParam = key;
    is.item.iImage = is.item.iSelectedImage = 1;
    SendMessageW(job_.tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is));
  }
  void ClearImportTree() override {
    // The root is selected first so that none of the deleted groups is the caret. Deleting the
    // caret item would make the tree choose another one itself and announce it.
    Select(job_.tree, job_.root);
    DeleteChildren(job_.tree, job_.import_groups);
  }
  // The results are ignored, so a book that was never made does no harm here.
  void DeleteImportBooks() override {
    DeleteFileW(job_.contacts_path.c_str());
    DeleteFileW(job_.groups_path.c_str());
  }

 private:
  const CsvJob& job_;
};

// A worker without the language library: the fixed text in a plain box, and the end.
bool LanguageMissing(const abmanager::LoadedLibrary& lang, std::unique_ptr<CsvJob>& job, csv::ImportHost& host) {
  // True means that the job has already been handed to EndWorker: the caller's pointer is empty
  // and the host is dead, so the caller must return at once.
  if (lang) return false;
  host.EndProgress();
  MessageBoxW(job->viewer, kNoLanguage, nullptr, MB_OK);
  EndWorker(std::move(job));
  return true;
}

DWORD WINAPI CsvImportWorker(void* parameter) {
  // Takes over the job that OnImportCsv released. Each way out of this function passes it to
  // EndWorker, directly or through LanguageMissing; without that the busy flag would stay set and
  // the window disabled.
  std::unique_ptr<CsvJob> job(static_cast<CsvJob*>(parameter));
  WindowImportHost host(*job);
  abmanager::LoadedLibrary lang(u"ablang.dll");
  if (LanguageMissing(lang, job, host)) return 1;
  abmanager::LoadedLibrary db(u"contactdb.dll");
  LoadedBooks books(db);
  // A library that isn't there and one that lacks an export are told apart only by the text shown.
  // The null pointers must not be called in either case, so both end here.
  if (!db || !books.ImportReady()) {
    host.EndProgress();
    ShowMessage(*job, db ? text::kNoMemory : text::kNoDatabase, false);
    EndWorker(std::move(job));
    return 0;
  }
  plat::FileStream file;
  // Empty when the file can't be opened and also when its size can't be had, so one test below
  // covers both failures.
  std::optional<std::uint64_t> length;
  if (file.Open(job->path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) length = file.Size();
  if (!length) {
    host.EndProgress();
    ShowMessage(*job, text::kOpenFailed, false);
    EndWorker(std::move(job));
    return 0;
  }
  std::uint32_t range = 0;
  // PBM_SETRANGE packs its maximum into 16 bits, so the range must not pass 65535 however long the
  // file is. The shift goes to ImportCsvFile along with the host that moves the bar.
  const int shift = csv::ProgressShift(*length, &range);
  SendMessageW(job->bar, PBM_SETRANGE, 0, MAKELPARAM(0, range));
  SendMessageW(job->bar, PBM_SETPOS, 0, 0);
  file.Seek(0);
  // The source takes the file over, so `file` must not be used below. The source in turn has to
  // outlive the reader, which holds a pointer to it.
  csv::FileSource source(std::move(file));
  csv::TextReader reader(&source);
  const csv::FirstLine kind = csv::ImportCsvFile(reader, books, host, job->names, shift, job->cp);
  // After a header error the selection is left as OnImportCsv set it, on the root. The progress
  // window needs no closing here, since OnCsvWorkerEnded hides it.
  if (kind == csv::FirstLine::kHeaderError) {
    EndWorker(std::move(job));
    return 0;
  }
  // Whether the Import book is there is asked of the file before its node is selected: the
  // listing opens it through the database, which makes an empty book.
  plat::FileStream book;
  // Opened with read and write sharing so that another open handle on the book is less likely to
  // make it look absent.
  const bool book_there =
      book.Open(job->contacts_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  book.Close();
  CloseProgressAndActivate(*job);
  // Selecting the Import node makes the window list what was imported, so it comes after the last
  // record has been written.
  Select(job->tree, job->import_node);
  // OnImportCsv has deleted the old Import books, so an empty CSV file from which no book was made
  // leaves nothing to show. The selection then goes back to the root and the group nodes are
  // cleared.
  if (kind == csv::FirstLine::kEmpty && !book_there) {
    host.ClearImportTree();
    CloseProgressAndActivate(*job);
  }
  EndWorker(std::move(job));
  return 0;
}

// The group nodes under the first folder of `book`: label and key, in tree order.
std::vector<std::pair<std::string, std::int32_t>> GroupNodes(HWND tree, HTREEITEM book) {
  // Reads the groups from the tree rather than from the database, so the exported groups stand in
  // the order the user sees. A book without a folder, or a folder without groups, gives an empty
  // list.
  std::vector<std::pair<std::string, std::int32_t>> out;
  HTREEITEM folder = Child(tree, book);
  for (HTREEITEM item = folder ? Child(tree, folder) : nullptr; item; item = Next(tree, item)) {
    char16_t label[260] = {};
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
    it.hItem = item;
    it.pszText = label;
    // The size counts the terminating null, so a label is cut after 259 characters.
    it.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    out.emplace_back(plat::ToAnsi(label), static_cast<std::int32_t>(it.lParam));
  }
  return out;
}

DWORD WINAPI CsvExportWorker(void* parameter) {
  std::unique_ptr<CsvJob> job(static_cast<CsvJob*>(parameter));
  // The export uses this host only for EndProgress, which is why OnExportCsv can leave the import
  // fields of the job unset.
  WindowImportHost host(*job);
  abmanager::LoadedLibrary lang(u"ablang.dll");
  if (LanguageMissing(lang, job, host)) return 0;
  abmanager::LoadedLibrary db(u"contactdb.dll");
  LoadedBooks books(db);
  // Moves the job away, so each use has to be a return: afterwards neither the job nor the host
  // may be touched.
  auto fail = [&](UINT text) {
    books.Close();
    host.EndProgress();
    ShowMessage(*job, text, false);
    EndWorker(std::move(job));
    return 0;
  };
  if (!db) return fail(text::kNoDatabase);
  if (!books.ExportReady()) return fail(text::kNoMemory);
  // The results book has no groups book. When no book was recognised the name is empty too, and in
  // both cases only contacts are exported.
  const bool with_groups = job->kind != csv::kResultsBook && !job->names.groups.empty();
  const auto groups = with_groups ? GroupNodes(job->tree, job->book_node) : decltype(GroupNodes(nullptr, nullptr)){};
  auto record = std::make_unique<ContactRecord>();

  // The count: contacts and, per group, its members or 1. A result that is neither a key nor
  // the end stops the enumeration with its message.
  std::int64_t total = 0;
  if (!books.OpenWithRetry(job->names.contacts, 'r')) return fail(text::kOpenFailed);
  for (;;) {
    *record = ContactRecord{};
    // The record is cleared before each call so that no field of the previous contact is carried
    // over. A positive result is a contact's key; the end code is tested before r <= 0 so that it
    // can't be taken for a failure.
    const std::int32_t r = books.PopulateContact(record.get());
    if (r == contactdb::kEndOfContacts) break;
    if (r <= 0) return fail(r == contactdb::kNoMemory ? text::kNoMemory : text::kOpenFailed);
    ++total;
  }
  books.Close();
  if (!groups.empty()) {
    if (!books.OpenWithRetry(job->names.groups, 'r')) return fail(text::kOpenFailed);
    // The minimum of 1 stands for the single line that a group without members gets. Three
    // contacts, a group of two and an empty group make 3 + 2 + 1 = 6, the number of lines that
    // line_done will count.
    for (const auto& g : groups) total += std::max<std::int32_t>(books.GetFirstContact(g.second), 1);
    books.Close();
  }
  job->dialog->m_nTotal = static_cast<std::int32_t>(total);
  // The 32-bit form of the message is used because the maximum is a plain count of lines here,
  // which may pass 65535.
  SendMessageW(job->bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
  SendMessageW(job->bar, PBM_SETPOS, 0, 0);

  plat::FileStream out;
  // CREATE_ALWAYS empties an existing file, so this waits until both books have been read through
  // once. A book that can't be read therefore leaves the user's old file as it was.
  if (!out.Open(job->path, GENERIC_WRITE, 0, CREATE_ALWAYS)) return fail(343);
  std::int32_t written = 0;
  bool ok = true;
  // Once a write has failed, ok stays false and later calls write nothing. The header's result is
  // not looked at separately; the check after the next line catches it as well.
  auto put = [&](const std::string& line) {
    const std::string bytes = csv::ToCrLf(line);
    ok = ok && out.Write(bytes.data(), bytes.size());
  };
  // Cancelled or failed after the file was made: the file goes.
  auto drop_file = [&](UINT text) {
    // The file was opened without sharing, so it can't be deleted until this handle is closed. The
    // path also has to be read before the job is given away below.
    out.Close();
    DeleteFileW(job->path.c_str());
    // Zero means that the user cancelled: the same clean-up as a failure, but without a box.
    if (text == 0) {
      books.Close();
      host.EndProgress();
      EndWorker(std::move(job));
      return 0;
    }
    return fail(text);
  };
  // Called once for each line after the header, so the bar reaches the total with the last one.
  // The result says whether the user has cancelled, which makes a line the smallest unit that can
  // be interrupted.
  auto line_done = [&]() {
    SendMessageW(job->bar, PBM_SETPOS, static_cast<WPARAM>(++written), 0);
    return job->dialog->m_bCancelled.load() != 0;
  };
  // The second pass over the contacts. The book was closed after the count and is opened afresh
  // here, so the enumeration runs again from its start.
  if (!books.OpenWithRetry(job->names.contacts, 'r')) return drop_file(text::kOpenFailed);
  put(std::string(csv::kFullHeader) + "\n");
  for (;;) {
    *record = ContactRecord{};
    const std::int32_t r = books.PopulateContact(record.get());
    if (r == contactdb::kEndOfContacts) break;
    if (r <= 0) return drop_file(r == contactdb::kNoMemory ? text::kNoMemory : text::kOpenFailed);
    put(csv::ContactLine(*record, job->kind));
    if (!ok) return drop_file(343);
    if (line_done()) return drop_file(0);
  }
  books.Close();
  for (const auto& [name, key] : groups) {
    // The book is open only while one group is read and is closed again before the group's lines
    // are written.
    if (!books.OpenWithRetry(job->names.groups, 'r')) return drop_file(text::kOpenFailed);
    // GetNextContact is told no buffer size, so there is always room for kMaxMembers keys, and the
    // count below is limited to the same number to keep the loop inside the vector.
    std::vector<std::int32_t> members(contactdb::kMaxMembers);
    char furigana[65] = {}, extra[64] = {};
    // A negative result becomes 0, so such a group is written like an empty one instead of
    // stopping the export.
    const std::int32_t count = std::clamp<std::int32_t>(books.GetFirstContact(key), 0, contactdb::kMaxMembers);
    // The call is made for an empty group too, with no member buffer, because it also delivers the
    // furigana that the group's line needs.
    if (count > 0) books.GetNextContact(key, members.data(), furigana, extra);
    else books.GetNextContact(key, nullptr, furigana, extra);
    books.Close();
    // Guarantees a terminator in the last of the 65 characters, since the buffer is read as a
    // string below.
    furigana[64] = 0;
    // Without this line a group that has no members would be missing from the file. It is also the
    // 1 that the count allowed for the group.
    if (count == 0) {
      put(csv::GroupLine(name, key, furigana));
      if (!ok) return drop_file(343);
      if (line_done()) return drop_file(0);
    }
    for (std::int32_t i = 0; i < count; ++i) {
      // Name, key and furigana are repeated for each member: a group of three gives three lines
      // that differ only in the member's key.
      put(csv::MemberLine(name, key, members[i], furigana));
      if (!ok) return drop_file(343);
      if (line_done()) return drop_file(0);
    }
  }
  out.Close();
  CloseProgressAndActivate(*job);
  EndWorker(std::move(job));
  return 0;
}

// An empty result means that there is no profile folder. The caller has to test for it before the
// path is used.
std::u16string BookFilePath(const std::string& name) {
  const std::u16string profile = abmanager::ProfileFolder();
  if (profile.empty()) return {};
  return profile + u"\\abviewer\\" + plat::FromAnsi(name);
}

// Builds the dialog's filter of label and pattern pairs, split by bars and closed by two. Texts
// "A" and "B" give "A (*.csv)|*.csv|B (*.*)|*.*||".
std::u16string Filter(HMODULE lang, HWND owner) {
  char csv_files[256] = {}, all_files[256] = {};
  LoadLanguageString(owner, lang, 432, csv_files, sizeof csv_files);
  LoadLanguageString(owner, lang, 433, all_files, sizeof all_files);
  return plat::FromAnsi(std::string(csv_files) + " (*.csv)|*.csv|" + all_files + " (*.*)|*.*||");
}

}  // namespace

// Makes the progress window of the next run; the previous one goes.
bool CAddressViewerDlg::MakeProgress(bool import) {
  // A finished run leaves its window hidden, not destroyed. The window has to go while its dialog
  // object still exists, since the assignment below frees that object.
  if (progress_) progress_->DestroyWindow();
  if (import) progress_ = std::make_unique<CImportProgressDlg>(this);
  else progress_ = std::make_unique<CExportProgressDlg>(this);
  if (!progress_->Create(import ? IDD_IMPORT_PROGRESS : IDD_EXPORT_PROGRESS, this)) {
    // Other methods take a set progress_ to mean that there is a window, so a dialog whose window
    // failed must not stay behind.
    progress_.reset();
    ShowLanguageMessage(m_hWnd, text::kNoProfile, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return false;
  }
  return true;
}

// Has to run before the caller sets the busy flag for a new worker. With the flag already at 1 it
// would take the finished worker for a busy one and skip the wait.
void CAddressViewerDlg::AwaitWorker() {
  if (!worker_) return;
  // A busy worker may still send to this window; only one past its last message is awaited.
  if (bWorkerBusy.load() == 0) ::WaitForSingleObject(worker_, INFINITE);
  ::CloseHandle(worker_);
  worker_ = nullptr;
}

// Owns the job from the call on, whatever the result: it passes to the worker, or is freed here if
// there is no thread.
bool CAddressViewerDlg::StartCsvWorker(void* job, DWORD(WINAPI* worker)(void*)) {
  AwaitWorker();
  // The flag and the disabled window come before the thread. A worker that ended at once would
  // otherwise clear the flag first, and this line would then leave it set for good.
  bWorkerBusy = 1;
  ::EnableWindow(m_hWnd, FALSE);
  DWORD id = 0;
  HANDLE thread = ::CreateThread(nullptr, 0, worker, job, 0, &id);
  if (!thread) {
    // The cast back is needed for the destructor to run and free the job's strings, so `job` must
    // point to a CsvJob whichever worker is passed.
    delete static_cast<CsvJob*>(job);
    bWorkerBusy = 0;
    ::EnableWindow(m_hWnd, TRUE);
    if (progress_) ::ShowWindow(progress_->m_hWnd, SW_HIDE);
    ShowLanguageMessage(m_hWnd, text::kNoMemory, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return false;
  }
  worker_ = thread;
  ::SetFocus(m_hWnd);
  return true;
}

void CAddressViewerDlg::OnImportCsv() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  char title[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), 72, title, sizeof title);
  // Both strings are named because the chooser is given pointers into them, which must hold until
  // DoModal has returned.
  const std::u16string wide_title = plat::FromAnsi(title), filter = Filter(lang.Module(), m_hWnd);
  CFileDialog chooser(TRUE, u"csv", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(),
                      this);
  chooser.m_ofn.lpstrTitle = wide_title.c_str();
  if (chooser.DoModal() != IDOK) return;
  SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(books_[5]));
  const std::u16string path = chooser.GetPathName().str();
  // The extension after the last dot, byte for byte.
  const std::size_t dot = path.rfind(u'.');
  // "list.csv" passes, while "list.CSV" and a name without a dot are refused. A dot in a folder
  // name doesn't help: "C:\a.b\list" yields "b\list".
  if (dot == std::u16string::npos || path.substr(dot + 1) != u"csv") {
    ShowLanguageMessage(m_hWnd, 144, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  auto job = std::make_unique<CsvJob>();
  char contacts[256] = {}, groups[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), 157, contacts, sizeof contacts);
  LoadLanguageString(m_hWnd, lang.Module(), 158, groups, sizeof groups);
  job->names = {contacts, groups};
  // The database is given the names, while the paths let this code test and delete the same books
  // as plain files.
  job->contacts_path = BookFilePath(contacts);
  job->groups_path = BookFilePath(groups);
  // Testing one path is enough, since both are built on the same profile folder and are empty
  // together.
  if (job->contacts_path.empty()) {
    ShowLanguageMessage(m_hWnd, text::kNoProfile, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  // The old Import books go; one that opens for reading and cannot be deleted stops here.
  for (const std::u16string& book : {job->contacts_path, job->groups_path}) {
    plat::FileStream old;
    if (!old.Open(book, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) continue;
    // This handle doesn't share deletion, so the delete below would fail while it is open.
    old.Close();
    if (!DeleteFileW(book.c_str())) {
      ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
      return;
    }
  }
  {
    char label[256] = {};
    LoadLanguageString(m_hWnd, lang.Module(), text::kImportBook, label, sizeof label);
    SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
    if (session) session.DropBookSelections(label);
  }
  if (!MakeProgress(true)) return;
  progress_->m_strFilePath = path;
  ::ShowWindow(progress_->m_hWnd, SW_SHOW);
  // Moves the selection off the Import book before its group nodes are deleted.
  Select(tree, root_);
  // The first folder under the Import node. Its old groups go now, and AddGroupNode hangs the new
  // ones under the same item.
  job->import_groups = Child(tree, books_[5]);
  DeleteChildren(tree, job->import_groups);
  job->viewer = m_hWnd;
  job->tree = tree;
  job->dialog = progress_.get();
  job->progress = progress_->m_hWnd;
  job->bar = progress_->Bar();
  job->busy = &bWorkerBusy;
  job->box_open = &bMessageBoxOpen;
  job->root = root_;
  job->import_node = books_[5];
  job->path = path;
  job->cp = codepage_;
  // release() gives the job up for good; StartCsvWorker frees it if the thread can't be made.
  StartCsvWorker(job.release(), CsvImportWorker);
}

void CAddressViewerDlg::OnExportCsv() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  char title[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), 76, title, sizeof title);
  const std::u16string wide_title = plat::FromAnsi(title), filter = Filter(lang.Module(), m_hWnd);
  std::u16string path;
  // Asks again until the path is short enough or the user cancels: 253 characters are accepted,
  // 254 bring up the message and a new chooser.
  for (;;) {
    CFileDialog chooser(FALSE, u"csv", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN,
                        filter.c_str(), this);
    chooser.m_ofn.lpstrTitle = wide_title.c_str();
    if (chooser.DoModal() != IDOK) {
      ::SetFocus(m_hWnd);
      return;
    }
    path = chooser.GetPathName().str();
    if (path.size() <= 253) break;
    ShowLanguageMessage(m_hWnd, 314, text::kCaption, MB_ICONEXCLAMATION, &bMessageBoxOpen);
  }
  auto job = std::make_unique<CsvJob>();
  // The book node: of a group node, a book node itself, or of a folder node.
  auto parent = [&](HTREEITEM item) {
    // Null in gives null out, so the chained calls below may run past the top of the tree.
    return item ? reinterpret_cast<HTREEITEM>(
                      SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)))
                : nullptr;
  };
  auto data_of = [&](HTREEITEM item) { return TreeItemData(tree, item); };
  HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  HTREEITEM book = nullptr;
  if (selected && selected != root_) {
    // For a group G in folder F of book B, three steps up from G reach the root, so two steps up
    // give B. A book node sits directly below the root, and a folder is known by its item data.
    if (parent(parent(parent(selected))) == root_) book = parent(parent(selected));
    else if (parent(selected) == root_) book = selected;
    else if (const LPARAM d = data_of(selected); d >= 1008 && d <= 1018 && d != 1012) book = parent(selected);
  }
  if (book) {
    const std::string text = TreeItemLabel(tree, book);
    // Labels compared in this order; the kinds' book names follow 148 in pairs.
    const struct {
      UINT label;
      int kind;
    } kinds[] = {{59, 0}, {60, 1}, {61, 2}, {62, 3}, {66, 5}, {63, 4}};
    for (const auto& k : kinds) {
      char name[256] = {};
      LoadLanguageString(m_hWnd, lang.Module(), k.label, name, sizeof name);
      if (text != name) continue;
      char contacts[256] = {}, groups[256] = {};
      LoadLanguageString(m_hWnd, lang.Module(), 148 + 2 * k.kind, contacts, sizeof contacts);
      // The results book keeps an empty groups name, and the worker then writes contacts only.
      if (k.kind != csv::kResultsBook)
        LoadLanguageString(m_hWnd, lang.Module(), 149 + 2 * k.kind, groups, sizeof groups);
      job->names = {contacts, groups};
      job->kind = k.kind;
      job->book_node = book;
      break;
    }
  }
  if (!MakeProgress(false)) return;
  progress_->m_strFilePath = path;
  ::ShowWindow(progress_->m_hWnd, SW_SHOW);
  job->viewer = m_hWnd;
  job->tree = tree;
  job->dialog = progress_.get();
  job->progress = progress_->m_hWnd;
  job->bar = progress_->Bar();
  job->busy = &bWorkerBusy;
  job->box_open = &bMessageBoxOpen;
  job->root = root_;
  job->path = path;
  job->cp = codepage_;
  StartCsvWorker(job.release(), CsvExportWorker);
}

// Serves the worker's sent message while it is still running, so the dialog may be hidden but not
// freed here.
LRESULT CAddressViewerDlg::OnCsvHideProgress(WPARAM, LPARAM) {
  if (progress_) ::ShowWindow(progress_->m_hWnd, SW_HIDE);
  return 0;
}

LRESULT CAddressViewerDlg::OnCsvWorkerEnded(WPARAM, LPARAM) {
  // Covers the ways out on which the worker neither hid nor closed the progress window itself.
  if (progress_) ::ShowWindow(progress_->m_hWnd, SW_HIDE);
  ::EnableWindow(m_hWnd, TRUE);
  return 0;
}

}  // namespace abviewer
