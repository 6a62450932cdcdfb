// The find dialog's two search workers, Stop, Add to book, Select and the destination-type
// dialog (template 1016). The workers touch the dialog only through its messages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "dialogs.h"
#include "finddialog.h"
#include "import.h"
#include "instance.h"
#include "ldapquery/result_file.h"
#include "plat/codepage.h"
#include "win/commctrl.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/inifile.h"
#include "win/synchapi.h"
#include "win/winresource.h"

namespace abmanager {

using namespace findui;

namespace {

// Fixed here because the translated texts come from the very library that failed to load.
constexpr const char16_t* kNoLanguageWorker = u"Unable to load ablang.dll";

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

// A stop event tested without waiting: a signalled test consumes the signal, so the worker
// remembers it.
class StopFlag {
 public:
  // The event is opened by name and may be absent; event_ is then null, Stopped() stays false and
  // the search runs to its end.
  explicit StopFlag(const char16_t* name) : event_(OpenEventW(EVENT_ALL_ACCESS, FALSE, name)) {}
  ~StopFlag() {
    if (event_) CloseHandle(event_);
  }
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;
  bool Stopped() {
    // Once set, stopped_ skips the wait. RunBookWorker relies on this: after its inner loop sees
    // the stop and uses up the signal, the outer loop's test and the one before text 212 must
    // still see it.
    if (!stopped_ && event_ && WaitForSingleObject(event_, 0) == WAIT_OBJECT_0) stopped_ = true;
    return stopped_;
  }

 private:
  HANDLE event_;
  bool stopped_ = false;
};

// Hands a hit to the dialog, whose row then owns it; a dialog that is gone does not take it.
void InsertHit(FindState& s, FindHit* hit) {
  // SendMessageW returns after the dialog's thread has handled the message, so the answer settles
  // ownership: non-zero means the row has the hit, zero (also the result for a destroyed window)
  // means it is freed here. The caller must not touch the pointer afterwards.
  if (!SendMessageW(s.dialog, kInsertHit, reinterpret_cast<WPARAM>(hit), 0)) delete hit;
}

void ShowNoLanguage() { MessageBoxW(nullptr, kNoLanguageWorker, kFixedCaption, MB_OK | MB_ICONERROR); }

// Reads the result file's entries into rows; false when the file is not there to read.
void ReadDirectoryHits(Language& language, FindState& s, const LdapSearchJob& job, std::int32_t result,
                       StopFlag& stop) {
  const std::u16string path = ResultFilePath(job.server);
  if (path.empty()) {
    language.Show(text::kGeneralError, Box::kError);
    return;
  }
  // The file is opened and closed again just to learn whether it can be read, so a failure is
  // reported once, before Stop is enabled and the reader is built.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (!stop.Stopped()) language.Show(text::kOpenFailed, Box::kError);
    return;
  }
  CloseHandle(file);
  SendMessageW(s.dialog, kEnableStop, 0, 0);
  ResultFileReader reader(language, path);
  // Entries are numbered from 1: a result of 3 reads entries 1, 2 and 3, and a result of zero or
  // less reads none and leads to text 212.
  for (std::int32_t n = 1; n <= result; ++n) {
    auto hit = std::make_unique<FindHit>();
    reader.Read(n, hit.get());
    InsertHit(s, hit.release());
    // Tested after the insert, so the entry already read stays in the list. The rows so far are
    // still sorted and the file is still deleted.
    if (stop.Stopped()) break;
  }
  if (result <= 0) language.Show(212, Box::kInformation);
  SendMessageW(s.dialog, kSortHits, 0, 0);
  DeleteFileW(path.c_str());
}

// Runs the query through ldapquery.dll, then turns its result file into rows. The pointer in `get`
// is valid while `query` is alive, here until the return. Failures show a box and simply return,
// because LdapSearchThread reports the end of the search on those paths too.
void RunDirectoryWorker(FindState& s, const LdapSearchJob& job) {
  Language language;
  if (!language.Loaded()) return ShowNoLanguage();
  LoadedLibrary query(u"ldapquery.dll");
  if (!query) return language.Show(338, Box::kError);
  auto get = query.Get<GetLdapDataFn>("GetLDAPData");
  if (!get) return language.Show(text::kGeneralError, Box::kError);
  StopFlag stop(u"LDAPFindStopEvent");
  const std::int32_t result = CallGetLdapData(get, job);
  UINT failure = 0;
  // Four results have their own text. Others, negative ones included, pass on as an entry count: 5
  // reads five entries, while -1 reads none and shows text 212 if the file opens.
  switch (result) {
    case -401: failure = 146; break;
    case -402: failure = 147; break;
    case -405: failure = 347; break;
    case -404: failure = 343; break;
    default: break;
  }
  if (failure) {
    if (!stop.Stopped()) language.Show(failure, Box::kError);
    return;
  }
  ReadDirectoryHits(language, s, job, result, stop);
}

using OpenFn = std::int32_t (*)(const char*, char);
using CloseFn = void (*)();
using FindDetailFn = std::int32_t (*)(contactdb::ContactSearchCriterion*, std::int32_t, contactdb::ContactSearchResult*,
                                      const char*);

// The caller owns the new hit and passes it straight to InsertHit. Group name and key are separate
// arguments because one contact yields a row for each of its groups.
FindHit* BookHit(const contactdb::ContactSearchResult& r, const char* group, std::int32_t group_key) {
  auto* hit = new FindHit;
  hit->group = group;
  hit->group_key = group_key;
  hit->display = r.display_name;
  hit->fax = r.first_fax;
  hit->mail = r.email;
  hit->reading = r.furigana;
  hit->department = r.department_name;
  hit->company = r.company_name;
  hit->contact_key = r.contact_key;
  return hit;
}

// True when the walk was completed.
bool RunBookWorker(FindState& s, BookWorkerJob& job) {
  SendMessageW(s.dialog, kEnableStop, 0, 0);
  Language language;
  if (!language.Loaded()) {
    ShowNoLanguage();
    return false;
  }
  LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    language.Show(text::kNoDatabase, Box::kError);
    return false;
  }
  StopFlag stop(u"AddressBookFindStopEvent");
  auto open = db.Get<OpenFn>("Open");
  auto close = db.Get<CloseFn>("Close");
  if (!open || !close) {
    language.Show(348, Box::kError);
    return false;
  }
  // A result other than 1 gets one retry after close(). Once the book is open, the ways out below
  // have to call close(), including the one for a missing FindDetailContact.
  if (open(job.book.c_str(), 'r') != 1) {
    close();
    if (open(job.book.c_str(), 'r') != 1) {
      language.Show(text::kOpenFailed, Box::kError);
      return false;
    }
  }
  auto find = db.Get<FindDetailFn>("FindDetailContact");
  if (!find) {
    language.Show(348, Box::kError);
    close();
    return false;
  }
  auto result = std::make_unique<contactdb::ContactSearchResult>();
  // Cleared before the first call and again before each later one, so fields a call leaves unset
  // do not carry over from the previous contact.
  std::memset(result.get(), 0, sizeof *result);
  int rows = 0;
  const auto count = static_cast<std::int32_t>(job.criteria.size());
  // Without conditions the library gets a null pointer and a count of 0.
  contactdb::ContactSearchCriterion* first = job.criteria.empty() ? nullptr : job.criteria.data();
  while (find(first, count, result.get(), job.book.c_str()) == 1) {
    // A result without a contact key gives no row but does not end the walk.
    if (result->contact_key != 0) {
      // The count comes from the library and bounds an array index, so it is held within 0 to
      // kMaxMembers. A contact in three groups gives three rows with the same contact key; one in
      // no group gives a single row with an empty group name and key 0.
      const std::int32_t groups = std::clamp(result->group_count, 0, contactdb::kMaxMembers);
      if (groups == 0) {
        InsertHit(s, BookHit(*result, "", 0));
        ++rows;
      }
      for (std::int32_t g = 0; g < groups; ++g) {
        char name[65] = {};
        // The read is bounded at 64 bytes in case the stored name has no terminator; `name` has
        // one byte more for its own.
        CopyField(name, sizeof name, std::string_view(result->group_names[g], strnlen(result->group_names[g], 64)));
        InsertHit(s, BookHit(*result, name, result->group_keys[g]));
        ++rows;
        if (stop.Stopped()) break;
      }
    }
    if (stop.Stopped()) break;
    std::memset(result.get(), 0, sizeof *result);
  }
  // After a stop, an empty list says nothing about the book, so the text is held back.
  if (rows == 0 && !stop.Stopped()) language.Show(212, Box::kInformation);
  SendMessageW(s.dialog, kSortHits, 0, 0);
  close();
  // A stopped walk also ends here. False is kept for a search that could not start.
  return true;
}

// ---- the destination-type dialog ----

constexpr WORD kDestinationTemplate = 1016;
constexpr int kMailBox = 1210, kFaxBox = 1211;

// SelectHits passes its address as the dialog's parameter. DestinationProc fills `mail` and `fax`
// on OK, so they count only when the dialog ends with IDOK.
struct DestinationChoice {
  FindState* state;
  bool mail = false, fax = false;
};

void UpdateDestinationOk(HWND dialog) {
  Enable(dialog, IDOK,
         IsDlgButtonChecked(dialog, kMailBox) == BST_CHECKED || IsDlgButtonChecked(dialog, kFaxBox) == BST_CHECKED);
}

INT_PTR CALLBACK DestinationProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG stores the pointer; WM_COMMAND checks for that before using it.
  auto* c = reinterpret_cast<DestinationChoice*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      c = reinterpret_cast<DestinationChoice*>(lparam);
      Language& l = *c->state->language;
      SetControlTexts(l, dialog,
                      {{0, 451}, {1209, 452}, {kMailBox, 453}, {kFaxBox, 454}, {IDOK, 356}, {IDCANCEL, 357}});
      const bool fax = c->state->request.bFaxAllowed != 0, mail = c->state->request.bMailAllowed != 0;
      for (int id : {kMailBox, kFaxBox, static_cast<int>(IDOK)}) Enable(dialog, id, false);
      Enable(dialog, kFaxBox, fax);
      Enable(dialog, kMailBox, mail);
      std::uint32_t preferred = 1;
      Key key;
      if (key.Open(kSettingsKeyA)) {
        // A missing value is written as 1 and used as 1, which also applies when the key does not
        // open. A value above 3 becomes 0, which ticks nothing and leaves OK disabled until the
        // user ticks a box.
        auto value = QueryDword(key.h, "DestinationSelection");
        if (!value) SetDword(key.h, "DestinationSelection", 1);
        preferred = value.value_or(1);
        if (preferred > 3) preferred = 0;
      }
      bool tick_mail = false, tick_fax = false;
      // 1 prefers mail and 2 prefers fax, each giving way to the other when it is not allowed; 3
      // ticks what is allowed. With 2 stored and fax not allowed, the mail box is ticked.
      switch (preferred) {
        case 1: (mail ? tick_mail : tick_fax) = true; break;
        case 2: (fax ? tick_fax : tick_mail) = true; break;
        case 3:
          tick_mail = mail;
          tick_fax = fax;
          break;
        default: break;
      }
      CheckDlgButton(dialog, kMailBox, tick_mail ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, kFaxBox, tick_fax ? BST_CHECKED : BST_UNCHECKED);
      // CheckDlgButton sends no click notification, so UpdateDestinationOk does not run for these
      // ticks and OK has to be enabled here.
      if (tick_mail || tick_fax) Enable(dialog, IDOK, true);
      return TRUE;
    }
    case WM_COMMAND:
      if (!c) return FALSE;
      switch (LOWORD(wparam)) {
        case kMailBox:
        case kFaxBox: UpdateDestinationOk(dialog); return TRUE;
        case IDOK:
          c->mail = IsDlgButtonChecked(dialog, kMailBox) == BST_CHECKED;
          c->fax = IsDlgButtonChecked(dialog, kFaxBox) == BST_CHECKED;
          // Checks again at the press what UpdateDestinationOk keeps up through the button's
          // state; the dialog stays open.
          if (!c->mail && !c->fax) {
            c->state->language->Show(459, Box::kError);
            return TRUE;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// ---- Select ----

// The viewer's selection file, its sections named by text 243 with the entry's number.
class SelectionFile {
 public:
  SelectionFile(Language& language, std::u16string path) : path_(std::move(path)), format_(language.Text(243)) {}
  std::u16string Section(std::int32_t i) const {
    return plat::FromAnsi(ldapquery::NumberedText(format_, i));
  }
  // A missing section or key gives an empty string, and a longer value is cut at 255 characters.
  std::string Get(std::int32_t i, const char16_t* key) const {
    char16_t value[256] = {};
    GetPrivateProfileStringW(Section(i).c_str(), key, u"", value, 256, path_.c_str());
    return plat::ToAnsi(value);
  }
  bool Set(std::int32_t i, const char16_t* key, const std::string& value) const {
    return WritePrivateProfileStringW(Section(i).c_str(), key, plat::FromAnsi(value).c_str(), path_.c_str()) != FALSE;
  }

 private:
  std::u16string path_;
  std::string format_;
};

// What choosing a row does: the entry's new code (0: nothing written), the counts it raises,
// and whether the row counts as chosen before.
struct SelectionStep {
  int code = 0;
  int fax = 0, mail = 0;
  bool before = false;
};

// `m` and `f` tell whether the row has a mail address and a fax number. Codes 2 (fax) and 3 (mail)
// go to a contact with just that address, 5 (fax) and 6 (mail) to one that has both but was chosen
// for one, and 7 to both together.
SelectionStep PlanSelection(std::optional<int> existing, bool choose_mail, bool choose_fax, bool m, bool f) {
  SelectionStep step;
  if (!existing) {
    if (choose_mail && choose_fax) {
      if (m && f) step = {7, 1, 1};
      else if (f) step = {2, 1, 0};
      else if (m) step = {3, 0, 1};
    } else if (choose_fax) {
      if (f) step = {m ? 5 : 2, 1, 0};
    } else if (choose_mail) {
      if (m) step = {f ? 6 : 3, 0, 1};
    }
    // A new row that lacks the chosen kind of address returns the default step: no entry, no
    // counts, not chosen before.
    return step;
  }
  const int c = *existing;
  if (c == 7) {
    step.before = true;
    return step;
  }
  if (choose_mail && choose_fax) {
    // The entry rises to 7 and just the new half is counted: code 6 already counted its mail, so
    // the step adds one fax.
    if (m && f && c == 6) step = {7, 1, 0};
    else if (m && f && c == 5) step = {7, 0, 1};
  } else if (choose_mail) {
    // Code 6, or 3 on a contact without a fax number, already covers mail and stays as it is. Code
    // 5 becomes 7 and adds one mail. The fax branch below mirrors this.
    if (m && !(c == 6 || (c == 3 && !f))) step = {7, 0, 1};
  } else if (choose_fax) {
    if (f && !(c == 5 || (c == 2 && !m))) step = {7, 1, 0};
  }
  step.before = step.code == 0;
  return step;
}

// The entry that belongs to the row, if any.
std::optional<std::int32_t> FindEntry(const SelectionFile& file, std::int32_t entries, const FindHit& hit,
                                      const std::string& book_name) {
  // Contact key, source name and group key must match together, so a contact listed under two
  // groups has two entries. Valid entry numbers run from 0 to entries - 1.
  const std::string key = std::to_string(hit.contact_key);
  for (std::int32_t i = 0; i < entries; ++i) {
    if (file.Get(i, u"Contact ID: ") != key || file.Get(i, u"Address Book: ") != book_name) continue;
    if (NumberOf(file.Get(i, u"Group Key: ")) == hit.group_key) return i;
  }
  return std::nullopt;
}

}  // namespace

DWORD WINAPI LdapSearchThread(LPVOID param) {
  std::unique_ptr<DirectoryWorkerJob> job(static_cast<DirectoryWorkerJob*>(param));
  RunDirectoryWorker(*job->state, job->job);
  // Sent once RunDirectoryWorker has returned, so its libraries and event handle are released by
  // then. `job` must still be alive here, and the dialog's state has to outlive the thread.
  SendMessageW(job->state->dialog, kSearchEnded, 1, 0);
  return 0;
}

DWORD WINAPI BookSearchThread(LPVOID param) {
  std::unique_ptr<BookWorkerJob> job(static_cast<BookWorkerJob*>(param));
  const bool completed = RunBookWorker(*job->state, *job);
  SendMessageW(job->state->dialog, kSearchEnded, completed ? 1 : 0, 0);
  return 0;
}

// Sets the event and returns without waiting. The worker blocks in SendMessageW until the dialog's
// thread answers, so waiting for the worker on that thread would lock both. It sees the signal at
// its next StopFlag test.
void StopSearch(FindState& s) {
  const char16_t* name = s.directory_running ? u"LDAPFindStopEvent"
                         : s.private_running ? u"AddressBookFindStopEvent"
                                             : nullptr;
  if (name) {
    if (HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name)) {
      SetEvent(event);
      CloseHandle(event);
    }
  }
  Enable(s.dialog, kStop, false);
  // Focus leaves the button just disabled, which could no longer take keys.
  SetFocus(s.Hits());
}

void AddToBook(FindState& s) {
  Enable(s.dialog, kAddToBook, false);
  // SelectHits also runs this function and then replaces the result with 2.
  s.result = 1;
  Language language;
  // The Language constructor has shown its own box, so the failure is just recorded. In
  // SelectHits, add_failed closes the dialog before the selection file is touched.
  if (!language.Loaded()) {
    s.add_failed = true;
    return;
  }
  HWND list = s.Hits();
  const std::vector<int> rows = SelectedRows(list);
  if (rows.empty()) {
    language.Show(81, Box::kWarning);
    s.add_failed = true;
    return;
  }
  {
    // A trial load, released at the end of the block; StoreContactInBook loads the library again
    // for each row. A missing library thus ends the run before a row is tried.
    LoadedLibrary db(u"contactdb.dll");
    if (!db) {
      language.Show(text::kNoDatabase, Box::kError);
      s.add_failed = true;
      return;
    }
  }
  const std::string book = language.Text(156);
  for (int row : rows) {
    FindHit* hit = RowHit(list, row);
    // A non-zero key marks a contact already in a book, such as a row stored by an earlier press,
    // so it is not stored twice.
    if (!hit || hit->contact_key != 0) continue;
    // make_unique zeroes the whole allocation, so record fields not copied below are zero.
    auto record = std::make_unique<std::uint8_t[]>(contactdb::kContactRecordAlloc);
    auto* r = reinterpret_cast<contactdb::ContactRecord*>(record.get());
    CopyField(r->first_name, sizeof r->first_name, hit->first);
    CopyField(r->last_name, sizeof r->last_name, hit->last);
    CopyField(r->company_name, sizeof r->company_name, hit->company);
    CopyField(r->department_name, sizeof r->department_name, hit->department);
    CopyField(r->first_fax, sizeof r->first_fax, hit->fax);
    CopyField(r->second_fax, sizeof r->second_fax, hit->second_fax);
    CopyField(r->email, sizeof r->email, hit->mail);
    CopyField(r->notes, sizeof r->notes, hit->notes);
    CopyField(r->display_name, sizeof r->display_name, hit->display);
    CopyField(r->prefix, sizeof r->prefix, hit->prefix);
    CopyField(r->suffix, sizeof r->suffix, hit->suffix);
    CopyField(r->one_touch_id, sizeof r->one_touch_id, hit->one_touch);
    // IsBlankText is false for an empty text, so one empty name passes: "Ann" with "" is named.
    // Two empty names fail, and a name made of spaces fails whatever the other one holds.
    const bool named =
        (!hit->first.empty() || !hit->last.empty()) && !IsBlankText(r->first_name) && !IsBlankText(r->last_name);
    const bool reachable = !hit->fax.empty() || !hit->second_fax.empty() || !hit->mail.empty();
    if (!named || !reachable) continue;
    // A full book counts as a failure here too. StoreContactInBook has already shown the box, and
    // rows stored earlier keep their new keys.
    if (StoreContactInBook(book.c_str(), r, 0, 2) != kStored) {
      s.add_failed = true;
      return;
    }
    hit->contact_key = r->contact_key;
    SendMessageW(list, LVM_UPDATE, static_cast<WPARAM>(row), 0);
  }
  Enable(s.dialog, kAddToBook, false);
  SetFocus(GetDlgItem(s.dialog, kClose));
}

void SelectHits(FindState& s) {
  DestinationChoice choice{&s};
  if (DialogBoxParamW(ManagerInstance(), MAKEINTRESOURCEW(kDestinationTemplate), s.dialog, DestinationProc,
                      reinterpret_cast<LPARAM>(&choice)) != IDOK)
    return;
  HCURSOR old_cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Puts the old cursor back on each return below.
  struct Restore {
    HCURSOR c;
    ~Restore() { SetCursor(c); }
  } restore{old_cursor};
  Language language;
  if (!language.Loaded()) return;
  const std::u16string profile = ProfileFolder();
  if (profile.empty()) return language.Show(text::kGeneralError, Box::kError);
  SelectionFile file(language, profile + u"\\TempSel.dat");
  const std::string name = language.Text(SourceNameText(s.last_kind));
  const std::string book = language.Text(SourceBookText(s.last_kind));
  // Selection entries identify a contact by its key, so directory rows are stored in the book
  // first to get one.
  if (s.last_directory) AddToBook(s);
  if (s.add_failed) return CloseFind(s);
  s.result = 2;

  HWND list = s.Hits();
  const std::vector<int> rows = SelectedRows(list);
  FindContactRequest& r = s.request;
  // Both passes below plan through this one function, so what is counted against the limit follows
  // the same rules as what is written.
  auto plan = [&](const FindHit& hit, std::optional<std::int32_t> entry) {
    std::optional<int> code;
    if (entry) code = NumberOf(file.Get(*entry, u"Image: "));
    return PlanSelection(code, choice.mail, choice.fax, !hit.mail.empty(), !hit.fax.empty());
  };
  std::int64_t fax = 0, mail = 0;
  for (int row : rows) {
    const FindHit* hit = RowHit(list, row);
    if (!hit) continue;
    const SelectionStep step = plan(*hit, FindEntry(file, r.nEntryCount, *hit, name));
    fax += step.fax;
    mail += step.mail;
  }
  // Summed in 64 bits so the counts cannot overflow. With 3 faxes and 2 mails present, 1 of each
  // added and a limit of 6, the total is 7 and the message reports 1 too many. No entry has been
  // written by then.
  const std::int64_t total = std::int64_t{r.nFaxCount} + r.nMailCount + fax + mail;
  if (total > r.nMaxDestinations) {
    const std::string message = language.Text(320) + "\n" + language.Text(322) + " " +
                                std::to_string(total - r.nMaxDestinations) + " " + language.Text(323);
    MessageBoxW(nullptr, plat::FromAnsi(message).c_str(), plat::FromAnsi(language.Text(321)).c_str(),
                MB_OK | MB_ICONWARNING);
    return;
  }
  bool before = false;
  for (int row : rows) {
    const FindHit* hit = RowHit(list, row);
    if (!hit) continue;
    // Looked up again with the current nEntryCount, because earlier rows of this pass may have
    // added entries.
    const auto entry = FindEntry(file, r.nEntryCount, *hit, name);
    const SelectionStep step = plan(*hit, entry);
    before = before || step.before;
    if (step.code == 0) continue;
    if (entry) {
      if (!file.Set(*entry, u"Image: ", std::to_string(step.code))) return language.Show(343, Box::kError);
    } else {
      // The new entry goes one past the last. The count rises after the seven keys are written, so
      // a half-written section stays outside the range FindEntry searches.
      const std::int32_t i = r.nEntryCount;
      const std::pair<const char16_t*, std::string> keys[] = {{u"Contact ID: ", std::to_string(hit->contact_key)},
                                                              {u"Address Book: ", name},
                                                              {u"Image: ", std::to_string(step.code)},
                                                              {u"Group Name: ", hit->group},
                                                              {u"Group Key: ", std::to_string(hit->group_key)},
                                                              {u"DB File: ", book},
                                                              {u"Removal Status: ", "0"}};
      for (const auto& [key, value] : keys) {
        if (!file.Set(i, key, value)) {
          language.Show(343, Box::kError);
          return CloseFind(s);
        }
      }
      ++r.nEntryCount;
      ++r.nSelectedCount;
    }
    r.nFaxCount += step.fax;
    r.nMailCount += step.mail;
  }
  if (before) {
    MessageBoxW(nullptr, plat::FromAnsi(language.Text(458)).c_str(), plat::FromAnsi(language.Text(58)).c_str(), MB_OK);
  }
  CloseFind(s);
}

}  // namespace abmanager
