// AddOrGetGroup: the group sheet with its one page (template 1004): a new group of the private
// book stored at the first free key, or an existing group of any book shown with its members
// and, in the private book, renamed.
#include <cstdio>
#include <cstring>
#include <memory>

#include "abmanager/find.h"
#include "abmanager/groups.h"
#include "codepage/mbcs.h"
#include "contactdb/records.h"
#include "dialogs.h"
#include "editstate.h"
#include "instance.h"
#include "ldapquery/result_file.h"
#include "plat/codepage.h"
#include "rowlist.h"
#include "win/commctrl.h"
#include "win/fileapi.h"
#include "win/imm.h"
#include "win/objbase.h"
#include "win/prsht.h"
#include "win/winresource.h"
#include "xmlvalue/xmlvalue.h"

namespace abmanager {

// Shows a one-page sheet for a contact group, to name a new group or to view and rename an
// existing one, and writes the result to the contact database. AddOrGetGroup fills a GroupPage and
// calls NewGroup or RenameGroup. Both run the sheet, in which PageProc fills the controls and
// CheckPage copies accepted input back into the page, and GroupBook::Store then writes it. The
// single static state returned here is shared by its callers, and AddOrGetGroup has to set the
// book kind before the sheet opens, because the page reads it to decide what can be edited.
ManagerEditState& EditState() {
  static ManagerEditState state;
  return state;
}

// Compares the name with texts of the current language, so a name taken from another language does
// not match. A null name matches nothing, and *book is left unchanged when false is returned.
bool BookKindOf(Language& language, const char* display_name, BookKind* book) {
  struct Entry {
    UINT name;
    BookKind book;
  } const entries[] = {{59, {0, 148, 149}}, {60, {1, 150, 151}}, {61, {2, 152, 153}},
                       {62, {3, 154, 155}}, {63, {4, 156, 0}},   {66, {5, 157, 158}}};
  for (const Entry& e : entries)
    if (display_name && language.Text(e.name) == display_name) {
      *book = e.book;
      return true;
    }
  return false;
}

namespace {

constexpr WORD kGroupTemplate = 1004;
constexpr int kHeading = 1090, kKey = 1091, kKeyLabel = 1092, kName = 1093, kNameLabel = 1094, kReading = 1126,
              kReadingLabel = 1125, kMembers = 1095, kCount = 1096;
constexpr std::size_t kMaxName = 20;

using OpenFn = std::int32_t (*)(const char*, char);
using CloseFn = void (*)();
using NewKeyFn = std::int32_t (*)();
using AddGroupFn = std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, const char*, const void*);
using FirstFn = std::int32_t (*)(std::int32_t);
using NextFn = std::int32_t (*)(std::int32_t, std::int32_t*, char*, char*);
using GetContactFn = std::int32_t (*)(contactdb::ContactRecord*);

// Carries the input to the page and the results back. The entered texts are set only once
// CheckPage has accepted all fields, while reading keeps the stored value so that a rename can
// write it back. language points to an object of AddOrGetGroup, which outlives the sheet.
struct GroupPage {
  Language* language = nullptr;
  ListCom com;  // for the member list's picture
  bool existing = false;
  std::int32_t key = 0;
  std::string group_book, contact_book, name;
  std::string reading;  // the stored reading, as read with the members
  bool reading_editable = false;
  bool failed = false;  // the settings file could not be used: the sheet ends with 0
  std::string entered_name, entered_reading;
  ReadingIme ime;
};

std::string Formatted(Language& l, UINT format, int n) {
  return ldapquery::NumberedText(l.Text(format), n);
}

// A member without a display name: prefix, the names in the page's order, suffix; 80 bytes.
std::string MemberName(const contactdb::ContactRecord& r, bool last_first) {
  if (r.display_name[0]) return r.display_name;
  std::string name;
  if (r.prefix[0]) name = std::string(r.prefix) + " ";
  // Prefix "Dr", first name "F" and last name "L" give "Dr F L", or "Dr L F" when the last name
  // goes first.
  name += last_first ? std::string(r.last_name) + " " + r.first_name : std::string(r.first_name) + " " + r.last_name;
  if (r.suffix[0]) name += std::string(" ") + r.suffix;
  return std::string(codepage::CutToBytes(codepage::AnsiCodePage(), name, 80));
}

// Each row is inserted at index 0, so without a sorting style the member read last ends up on top.
// The other columns are set through the index the list returns, and are skipped if the insert
// failed.
void InsertMember(HWND list, const contactdb::ContactRecord& r, bool last_first) {
  std::u16string texts[] = {plat::FromAnsi(MemberName(r, last_first)), plat::FromAnsi(r.first_fax),
                            plat::FromAnsi(r.email)};
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = 0;
  item.pszText = texts[0].data();
  const auto row = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  for (int c = 1; c < 3 && row >= 0; ++c) {
    LVITEMW sub{};
    sub.iSubItem = c;
    sub.pszText = texts[c].data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
  }
}

// Reads the group's members and reading, and lists the members.
void ListMembers(GroupPage& p, HWND page) {
  Language& l = *p.language;
  // The one library handle serves two books in turn: the group book gives the count, the member
  // keys and the reading, and the contact book then gives each member's record.
  LoadedLibrary db(u"contactdb.dll");
  if (!db) return l.Show(text::kNoDatabase, Box::kError);
  auto open = db.Get<OpenFn>("Open");
  auto close = db.Get<CloseFn>("Close");
  if (!open || !close) return l.Show(349, Box::kError);
  if (!OpenBookWithRetry(open, close, p.group_book.c_str(), 'r')) return l.Show(text::kOpenFailed, Box::kError);
  auto first = db.Get<FirstFn>("GetFirstContact");
  // -1 stands for a missing entry point, so that case and a negative answer from the database
  // share the error path below.
  const std::int32_t n = first ? first(p.key) : -1;
  if (n < 0) {
    close();
    return l.Show(349, Box::kError);
  }
  SetControlAnsi(page, kCount, Formatted(l, 294, n));
  auto next = db.Get<NextFn>("GetNextContact");
  std::int32_t members[contactdb::kMaxMembers] = {};
  char reading[65] = {}, extra[9] = {};
  // A single call fills the whole key array together with the reading and the extra text, so the
  // loop further down needs no more calls to it.
  if (!next || next(p.key, members, reading, extra) < 0) {
    close();
    return l.Show(349, Box::kError);
  }
  // The group book has to be closed before the contact book is opened through the same functions.
  close();
  p.reading = reading;
  if (p.reading_editable) SetControlAnsi(page, kReading, p.reading);
  // For this kind of book the extra text replaces the key number that InitPage has put in the
  // field. The length is limited to 8 bytes, so a text without a terminator is not overrun.
  if (EditState().book_kind == 1) SetControlAnsi(page, kKey, std::string(extra, strnlen(extra, 8)));
  if (!OpenBookWithRetry(open, close, p.contact_book.c_str(), 'r')) return l.Show(text::kOpenFailed, Box::kError);
  auto get = db.Get<GetContactFn>("GetContact");
  if (!get) {
    close();
    return l.Show(348, Box::kError);
  }
  auto buffer = std::make_unique<std::uint8_t[]>(contactdb::kContactRecordAlloc);
  auto* r = reinterpret_cast<contactdb::ContactRecord*>(buffer.get());
  HWND list = GetDlgItem(page, kMembers);
  // Bounded by the reported count and by the array, so a larger count cannot read past members.
  for (std::int32_t i = 0; i < n && i < contactdb::kMaxMembers; ++i) {
    // Cleared for each member so that nothing from the previous one remains. contact_key is set
    // afterwards and tells GetContact which record is wanted.
    std::memset(buffer.get(), 0, contactdb::kContactRecordAlloc);
    r->contact_key = members[i];
    get(r);
    InsertMember(list, *r, p.reading_editable);
  }
  close();
  SetAlternateRowImages(list);
}

void InitPage(GroupPage& p, HWND page) {
  Language& l = *p.language;
  // Only kind 0 can be edited. The other kinds, and the -1 used for an unknown book name, make
  // both fields read-only.
  if (EditState().book_kind != 0)
    for (int id : {kReading, kName}) SendDlgItemMessageW(page, id, EM_SETREADONLY, TRUE, 0);
  HWND list = GetDlgItem(page, kMembers);
  if (!ApplyRowListLook(list, p.com)) l.Show(text::kNoMemory, Box::kError);
  bool reading_shown = false, label_shown = false;
  switch (OpenSettingsFile(l)) {
    case SettingsFile::kFailed:
      p.failed = true;
      // Posted rather than sent, because the sheet is still being set up while this runs. The
      // failed flag makes RunSheet return false however the sheet ends.
      PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      return;
    case SettingsFile::kOpen:
      p.reading_editable = reading_shown = xmlvalue::GetXmlVal(u"FuriganaG") == 1;
      label_shown = xmlvalue::GetXmlVal(u"FuriganaTitleG") == 1;
      break;
    // Without a settings file the ANSI code page decides: 932, the Japanese one, shows the reading
    // and its label. reading_editable also puts last names first in the member list.
    case SettingsFile::kOff: p.reading_editable = reading_shown = label_shown = codepage::AnsiCodePage() == 932; break;
  }
  if (!reading_shown) {
    EnableWindow(GetDlgItem(page, kReading), FALSE);
    ShowWindow(GetDlgItem(page, kReading), SW_HIDE);
  }
  if (label_shown) SetControlText(l, page, kReadingLabel, 239);
  else ShowWindow(GetDlgItem(page, kReadingLabel), SW_HIDE);
  SetControlTexts(l, page, {{kHeading, 46}, {kKeyLabel, 129}, {kNameLabel, 48}});
  RECT client{};
  GetClientRect(list, &client);
  int x = 0;
  // The first two columns take 182 + 100 = 282 pixels and the third gets the rest, so a client
  // width of 500 leaves it 218.
  for (auto [t, width] : {std::pair<UINT, int>{67, 182}, {68, 100}, {69, client.right - 282}}) {
    std::u16string heading = plat::FromAnsi(l.Text(t));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    column.pszText = heading.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(x++), reinterpret_cast<LPARAM>(&column));
  }
  // This limits what the user can type; text set by the program is not cut by it.
  for (int id : {kName, kReading}) SendDlgItemMessageW(page, id, EM_LIMITTEXT, kMaxName, 0);
  SetControlAnsi(page, kKey, std::to_string(p.key));
  // A new group has no members yet, so the list and its count are hidden and no book is read.
  if (!p.existing) {
    SetControlAnsi(page, kCount, Formatted(l, 294, 0));
    ShowWindow(list, SW_HIDE);
    ShowWindow(GetDlgItem(page, kCount), SW_HIDE);
    return;
  }
  SetControlAnsi(page, kName, p.name);
  // Runs last because the rows need the columns, and the order of the names depends on
  // reading_editable, both settled above.
  ListMembers(p, page);
}

// The checks on OK, in their order; the failing field gets the focus.
bool CheckPage(GroupPage& p, HWND page) {
  // Returns false so that each check can show its message and refuse in one statement. The focus
  // is set after the message box closes, since the box takes it while open.
  auto refuse = [&](UINT message, int field, bool clear) {
    p.language->Show(message, Box::kWarning);
    if (clear) SetDlgItemTextW(page, field, u"");
    SetFocus(GetDlgItem(page, field));
    return false;
  };
  const std::string reading = ControlAnsi(page, kReading);
  // The reading is optional, so it is tested only when something was entered, and an invalid one
  // is cleared.
  if (!reading.empty() && !IsValidReading(reading.c_str())) return refuse(468, kReading, true);
  const std::string name = ControlAnsi(page, kName);
  if (name.empty()) return refuse(131, kName, false);
  if (IsBlankText(name.c_str())) return refuse(255, kName, true);
  p.entered_name = name;
  p.entered_reading = reading;
  return true;
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* p = PageState<GroupPage>(page, message, lparam);
  switch (message) {
    case WM_INITDIALOG: InitPage(*p, page); return TRUE;
    case WM_COMMAND:
      if (p && LOWORD(wparam) == kReading && (HIWORD(wparam) == EN_SETFOCUS || HIWORD(wparam) == EN_KILLFOCUS))
        p->ime.Focus(reinterpret_cast<HWND>(lparam), HIWORD(wparam) == EN_SETFOCUS);
      return FALSE;
    case WM_NOTIFY: {
      if (!p) return FALSE;
      const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      if (hdr->code == PSN_APPLY) {
        // A property page answers through DWLP_MSGRESULT and returns TRUE to say that it did. The
        // invalid result keeps the sheet open on this page for a correction.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, CheckPage(*p, page) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY: {
      // Setting a null image list detaches the current one and returns it, so it is destroyed here
      // and not a second time by the list. The list window still exists, because a parent gets
      // WM_DESTROY before its children are destroyed.
      HIMAGELIST images =
          reinterpret_cast<HIMAGELIST>(SendDlgItemMessageW(page, kMembers, LVM_SETIMAGELIST, LVSIL_SMALL, 0));
      if (images) ImageList_Destroy(images);
      return FALSE;
    }
    default: return FALSE;
  }
}

// Runs the sheet; true on OK.
bool RunSheet(GroupPage& page, UINT title) {
  const bool ok = RunManagerSheet(*page.language, title, {{kGroupTemplate, PageProc, 56}},
                                  reinterpret_cast<LPARAM>(&page), page.existing ? 1003 : 1001);
  return ok && !page.failed;
}

// Writes at most 21 bytes with the terminator, so the caller's buffer must have room for that
// many.
void CopyName(char* buffer, const std::string& name) { CopyField(buffer, kMaxName + 1, name); }

// The database with the group book open (the one retry made); null after text 334, 346 or 344.
struct GroupBook {
  LoadedLibrary db{u"contactdb.dll"};
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  bool opened = false;
  // A destructor's body runs before its members are destroyed, so close still points into the
  // loaded library. opened is set only by a successful open, which keeps an unopened book from
  // being closed.
  ~GroupBook() {
    if (opened) close();
  }
  bool Open(Language& l, const std::string& book, char mode) {
    if (!db) {
      l.Show(text::kNoDatabase, Box::kError);
      return false;
    }
    open = db.Get<OpenFn>("Open");
    close = db.Get<CloseFn>("Close");
    if (!open || !close) {
      l.Show(text::kGroupFailed, Box::kError);
      return false;
    }
    opened = OpenBookWithRetry(open, close, book.c_str(), mode);
    if (!opened) l.Show(text::kOpenFailed, Box::kError);
    return opened;
  }
  // AddNewGroup of the entered name (into `buffer`) and reading; false after text 346.
  bool Store(Language& l, char* buffer, const GroupPage& page, std::int32_t key, std::int32_t mode,
             const std::string& reading) {
    auto add = db.Get<AddGroupFn>("AddNewGroup");
    if (!add) {
      l.Show(text::kGroupFailed, Box::kError);
      return false;
    }
    // The name is copied to the caller's buffer before the database is called, so the buffer has
    // changed even if the group is then refused.
    CopyName(buffer, page.entered_name);
    char field[65] = {};
    CopyField(field, sizeof field, reading);
    const std::uint8_t extra[8] = {};
    if (add(buffer, key, page.group_book.c_str(), mode, field, extra) == 1) return true;
    l.Show(text::kGroupFailed, Box::kError);
    return false;
  }
};

// Opens the book for writing only after OK, because the page itself opens and closes books while
// it lists the members. Returns the unchanged key on success and 0 otherwise.
std::int32_t RenameGroup(Language& l, GroupPage& page, char* buffer) {
  if (!RunSheet(page, 54)) return 0;
  GroupBook book;
  if (!book.Open(l, page.group_book, 'w')) return 0;
  // Outside code page 932 the stored reading is written back instead of the entered one, so a
  // rename does not lose it.
  const bool japanese = codepage::AnsiCodePage() == 932;
  return book.Store(l, buffer, page, page.key, 3, japanese ? page.entered_reading : page.reading) ? page.key : 0;
}

// The free key is fetched before the sheet runs because the page displays it. The book stays open
// meanwhile and serves the later store, and the page of a new group opens no book of its own.
std::int32_t NewGroup(Language& l, GroupPage& page, char* buffer) {
  GroupBook book;
  if (!book.Open(l, page.group_book, 'r')) return 0;
  auto new_key = book.db.Get<NewKeyFn>("RetriveNewGroupKey");
  if (!new_key) {
    l.Show(text::kGroupFailed, Box::kError);
    return 0;
  }
  const std::int32_t key = new_key();
  if (key == -2) {
    l.Show(text::kTooManyGroups, Box::kWarning);
    return 0;
  }
  // Checked after -2, which has its own message. Whatever else falls outside 1 to kMaxGroups
  // counts as a failure.
  if (key < 1 || key > contactdb::kMaxGroups) {
    l.Show(text::kNoMemory, Box::kError);
    return 0;
  }
  page.key = key;
  if (!RunSheet(page, 56)) return 0;
  const bool japanese = codepage::AnsiCodePage() == 932;
  return book.Store(l, buffer, page, key, 5, japanese ? page.entered_reading : "") ? key : 0;
}

}  // namespace

// Returns the group's key, or 0 on failure or cancel. In mode 1 name_buffer brings the current
// name and takes the new one; in mode 0 it is output only. Any other mode returns 0 without a
// message.
std::int32_t AddOrGetGroup(const char* book_name, char* name_buffer, std::int32_t group_key, std::int32_t mode) {
  Language language;
  if (!language.Loaded()) return 0;
  if (!book_name || !name_buffer) {
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  GroupPage page;
  page.language = &language;
  if (mode == 1) {
    EditState().group_edit = 1;
    BookKind book{};
    if (BookKindOf(language, book_name, &book)) {
      EditState().book_kind = book.kind;
      page.group_book = book.groups ? language.Text(book.groups) : "";
      page.contact_book = language.Text(book.contacts);
    } else {
      // The book names stay empty here, and -1 makes the page read-only.
      EditState().book_kind = -1;
    }
    page.existing = true;
    page.key = group_key;
    // Reads at most 64 bytes, so a buffer that is full and has no terminator is still handled.
    page.name = std::string(name_buffer, strnlen(name_buffer, 64));
    return RenameGroup(language, page, name_buffer);
  }
  if (mode != 0) return 0;
  EditState().book_kind = 0;
  EditState().group_edit = 0;
  page.group_book = language.Text(149);
  return NewGroup(language, page, name_buffer);
}

}  // namespace abmanager
