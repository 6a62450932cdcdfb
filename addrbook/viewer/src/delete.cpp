// The Delete command: a private group from the tree, or the selected rows of the private book,
// the directory-results book or a private group from the list, the latter by a worker thread
// under the wait dialog.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "abmanager/frame.h"
#include "about.h"
#include "language.h"
#include "ldapquery/result_file.h"
#include "listing.h"
#include "plat/codepage.h"
#include "resource.h"
#include "win/commctrl.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/winuser.h"
#include "window.h"

namespace abviewer {

namespace {

struct DeleteJob {
  HWND viewer = nullptr, tree = nullptr, wait = nullptr;
  CDeleteWaitDlg* dialog = nullptr;
  std::atomic<std::int32_t>* busy = nullptr;
  BoxOpenFlag* box_open = nullptr;
  HTREEITEM root = nullptr, selected = nullptr;
  // Also chooses the worker's path: with a key only memberships are removed and the contacts stay
  // in their book.
  std::int32_t group_key = 0;  // 0: the contacts go from the book
  int kind = 0;                // 0 the private book, 4 the directory-results book
  std::string contacts, groups;
  std::vector<std::int32_t> keys;
  // The group's member count or the number of rows in the list, not the number of chosen contacts.
  // It serves the text alone; the loop runs over the keys.
  std::int32_t total = 0;  // the progress text's total
};

using OpenFn = std::int32_t (*)(const char*, char);
using CloseFn = void (*)();

bool OpenWithRetry(OpenFn open, CloseFn close, const std::string& book, char mode) {
  return abmanager::OpenBookWithRetry(open, close, book.c_str(), mode);
}

// The detour over the root is needed because selecting the current item again changes nothing.
// Leaving it and coming back makes the tree announce a change, so the list can be filled anew.
void Reselect(const DeleteJob& job) {
  SendMessageW(job.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(job.root));
  SendMessageW(job.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(job.selected));
}

// Takes the job and frees it on return, so the worker must leave right after the call. A message
// of 0 shows no box; otherwise the box comes after the wait window has closed and before the flag
// is cleared.
void EndDelete(std::unique_ptr<DeleteJob> job, UINT message = 0) {
  SendMessageW(job->wait, WM_CLOSE, 0, 0);
  if (message) ShowLanguageMessage(job->viewer, message, text::kCaption, MB_ICONERROR, job->box_open);
  job->busy->store(0);  // first: an enabled window closes at once
  // Posted and not sent, because with the flag at 0 the window's thread may already be waiting in
  // AwaitWorker for this thread to end.
  PostMessageW(job->viewer, kDeleteWorkerEnded, 0, 0);
}

DWORD WINAPI DeleteWorker(void* parameter) {
  std::unique_ptr<DeleteJob> job(static_cast<DeleteJob*>(parameter));
  // Deletes in ascending key order, whatever order the list shows.
  std::sort(job->keys.begin(), job->keys.end());
  LanguageLibrary lang(job->viewer);
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!lang || !db) {
    EndDelete(std::move(job), text::kNoDatabase);
    return 0;
  }
  auto open = db.Get<OpenFn>("Open");
  auto close = db.Get<CloseFn>("Close");
  auto remove = db.Get<std::int32_t (*)(std::int32_t, std::int32_t)>("DeleteContact");
  auto ungroup = db.Get<std::int32_t (*)(std::int32_t)>("DeleteFromGroup");
  if (!open || !close || !remove || !ungroup) {
    EndDelete(std::move(job), 350);
    return 0;
  }
  char progress[256] = {};
  LoadLanguageString(job->viewer, lang.Module(), 168, progress, sizeof progress);
  const bool group_job = job->group_key != 0;
  std::int32_t done = 0;
  // The book is opened and closed again for each contact. When a later open fails, the contacts
  // handled before it stay deleted.
  for (std::int32_t key : job->keys) {
    if (group_job) {
      if (!OpenWithRetry(open, close, job->groups, 'w')) {
        EndDelete(std::move(job), text::kOpenFailed);
        return 0;
      }
      // Takes the contact out of this one group; the contacts book isn't opened at all.
      remove(job->group_key, key);
      close();
    } else {
      if (!OpenWithRetry(open, close, job->contacts, 'w')) {
        EndDelete(std::move(job), text::kOpenFailed);
        return 0;
      }
      remove(0, key);
      close();
      // A contact of the private book may be a member of groups, so its key is taken out of the
      // groups book as well. The directory-results book, kind 4, has no groups and skips this.
      if (job->kind == 0) {
        if (!OpenWithRetry(open, close, job->groups, 'w')) {
          EndDelete(std::move(job), text::kOpenFailed);
          return 0;
        }
        ungroup(key);
        close();
      }
    }
    ++done;
    // Looked at only after a contact is finished in both books, so a cancel doesn't leave a
    // deleted contact's key behind in a group. What has been deleted so far stays deleted.
    if (job->dialog->cancelled.load() != 0) break;
    // Text 168 with the count done and the total, filled by substitution (never a format).
    const std::string line = ldapquery::NumberedText(ldapquery::NumberedText(progress, done), job->total);
    // The converted string is a temporary that lasts until the sent message has returned, so the
    // control can still read it.
    SendMessageW(::GetDlgItem(job->wait, 3009), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(plat::FromAnsi(line).c_str()));
  }
  // Needs the job, so it comes before EndDelete frees it.
  Reselect(*job);
  EndDelete(std::move(job));
  return 0;
}

}  // namespace

void CAddressViewerDlg::OnDelete() {
  // Comes before the flag is set: AwaitWorker reads the flag to decide whether the previous worker
  // may be waited for.
  AwaitWorker();
  bWorkerBusy = 1;
  // Clears the busy flag on each early return below. Once a worker has been started, the flag is
  // left for EndDelete to clear.
  struct Clear {
    CAddressViewerDlg* self;
    bool started = false;
    ~Clear() {
      if (!started) self->bWorkerBusy = 0;
    }
  } clear{this};
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    ShowLanguageMessage(m_hWnd, text::kNoDatabase, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  auto open = db.Get<OpenFn>("Open");
  auto close = db.Get<CloseFn>("Close");
  auto delete_group = db.Get<std::int32_t (*)(std::int32_t)>("DeleteGroup");
  auto members = db.Get<std::int32_t (*)(std::int32_t)>("GetFirstContact");
  if (!open || !close || !delete_group || !members || !db.Get<std::int32_t (*)()>("GetContactCount")) {
    ShowLanguageMessage(m_hWnd, 350, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE), list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!caret) return;
  auto data_of = [&](HTREEITEM item) {
    // Zeroed, so an item that can't be read gives the data 0.
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = item;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return it.lParam;
  };
  HTREEITEM parent =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(caret)));
  const LPARAM data = data_of(caret);
  // True for a node inside the private groups folder; the node's own data is then the group's key.
  const bool private_group = parent && data_of(parent) == node::kPrivateGroups;
  char private_contacts[256] = {}, private_groups[256] = {}, results[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kPrivateContacts, private_contacts, sizeof private_contacts);
  LoadLanguageString(m_hWnd, lang.Module(), text::kPrivateGroups, private_groups, sizeof private_groups);
  LoadLanguageString(m_hWnd, lang.Module(), 156, results, sizeof results);
  const UINT question = MB_YESNO | MB_ICONQUESTION;
  // A group row of a groups folder: the group itself, then the folder again.
  if (const NodeInfo s = Caret(); s.groups_folder && FollowFocusedGroupRow(kDeleteCommand)) {
    Reselect(s.item);
    return;
  }
  char private_label[256] = {}, results_label[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kPrivateBook, private_label, sizeof private_label);
  LoadLanguageString(m_hWnd, lang.Module(), text::kSearchBook, results_label, sizeof results_label);

  // The focus decides what goes. With the tree focused on a private group it is the whole group;
  // for anything else the list must have the focus, and its selected rows are meant.
  if (::GetFocus() == tree && private_group) {
    if (ShowLanguageMessage(m_hWnd, 142, 145, question, &bMessageBoxOpen) != IDYES) return;
    if (OpenWithRetry(open, close, private_groups, 'w')) delete_group(static_cast<std::int32_t>(data));
    close();
    contacts_copied_ = group_copied_ = false;
    if (SelectionMode()) {
      SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
      if (session) session.DropDeletedGroup(private_label, static_cast<std::int32_t>(data));
    }
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(caret));
    Reselect(parent);
    return;
  }

  std::vector<std::int32_t> keys;
  // Starting from -1 finds the first selected row, and each further call looks after the last one
  // found. With rows 1 and 4 selected, i runs 1, 4, -1 and the loop ends.
  for (int i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); i >= 0;
       i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    if (SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) && it.lParam)
      keys.push_back(reinterpret_cast<const ContactListRow*>(it.lParam)->contact_key);
  }
  if (::GetFocus() != list || keys.empty()) return;
  auto job = std::make_unique<DeleteJob>();
  // Three kinds of node are accepted. The private book sets both names and keeps key 0, the
  // results book sets kind 4, and a private group sets its key; any other node ends the command.
  if (data == node::kPrivate || data == node::kPrivateAll) {
    job->contacts = private_contacts;
    job->groups = private_groups;
  } else if (data == node::kSearch || data == node::kSearchAll) {
    job->contacts = results;
    job->kind = 4;
  } else if (private_group) {
    job->group_key = static_cast<std::int32_t>(data);
    job->contacts = private_contacts;
    job->groups = private_groups;
  } else {
    return;
  }
  if (ShowLanguageMessage(m_hWnd, 143, 145, question, &bMessageBoxOpen) != IDYES) return;
  contacts_copied_ = group_copied_ = false;
  // The earlier wait window is only hidden when its worker ends, so it is destroyed here while its
  // dialog object still exists.
  if (wait_) wait_->DestroyWindow();
  wait_ = std::make_unique<CDeleteWaitDlg>(this);
  if (!wait_->Create(IDD_DELETE_WAIT, this)) {
    wait_.reset();
    ShowLanguageMessage(m_hWnd, text::kNoMemory, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  ::ShowWindow(wait_->m_hWnd, SW_SHOW);
  // Opens the book that the worker will need, so a failure is reported before the window is
  // disabled. The open book also serves the member count below.
  const std::string& needed = job->group_key ? job->groups : job->contacts;
  if (!OpenWithRetry(open, close, needed, 'r')) {
    close();
    wait_->DestroyWindow();
    wait_.reset();
    ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  job->total =
      job->group_key ? members(job->group_key) : static_cast<std::int32_t>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  close();
  // The chosen destinations of the contacts that go are no longer offered.
  if (SelectionMode() && selection.nSelEntryCount > 0) {
    // Has to come before the keys are moved into the job.
    SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
    if (session) session.MarkDeletedContacts(job->kind == 4 ? results_label : private_label, keys);
  }
  job->viewer = m_hWnd;
  job->tree = tree;
  job->wait = wait_->m_hWnd;
  job->dialog = wait_.get();
  job->busy = &bWorkerBusy;
  job->box_open = &bMessageBoxOpen;
  job->root = root_;
  job->selected = caret;
  job->keys = std::move(keys);
  ::EnableWindow(m_hWnd, FALSE);
  DWORD id = 0;
  // The pointer is only lent here, so that the job is still freed on return if no thread was made.
  HANDLE thread = ::CreateThread(nullptr, 0, DeleteWorker, job.get(), 0, &id);
  if (!thread) {
    ::EnableWindow(m_hWnd, TRUE);
    ::ShowWindow(wait_->m_hWnd, SW_HIDE);
    ShowLanguageMessage(m_hWnd, text::kNoMemory, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  // The worker may already have finished and freed the job. That does no harm, because release()
  // forgets the pointer without reading through it.
  job.release();
  worker_ = thread;
  clear.started = true;
}

// Handles the message posted by EndDelete. The busy flag is already 0 by then, so a window enabled
// here can be closed at once.
LRESULT CAddressViewerDlg::OnDeleteWorkerEnded(WPARAM, LPARAM) {
  if (wait_) ::ShowWindow(wait_->m_hWnd, SW_HIDE);
  ::EnableWindow(m_hWnd, TRUE);
  return 0;
}

}  // namespace abviewer
