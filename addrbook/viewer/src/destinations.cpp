/*
 * Fills a dialog with one list row per destination chosen in the contact selection file, lets the
 * user take rows back, and on OK writes the caller's result file. OnInitDialog looks up each
 * entry's contact in its book, copies it into the fax list, the mail list or both, and hangs a
 * heap-allocated Row with iterators to those copies on the list row. OnRemove follows these
 * iterators to erase the copies and, through a selection session, brings the selection file and
 * the shared counters into line. OnOK writes both lists and then deletes the selection files. The
 * list view does not own the Row objects, so FreeRows has to run before the dialog ends once rows
 * exist.
 */
#include "destinations.h"

#include <cstring>
#include <memory>
#include <vector>

#include "abmanager/frame.h"
#include "entry.h"
#include "language.h"
#include "listing.h"
#include "plat/codepage.h"
#include "resource.h"
#include "settings.h"
#include "win/commctrl.h"
#include "win/fileapi.h"
#include "win/htmlhelp.h"
#include "win/libloaderapi.h"
#include "win/winnls.h"
#include "win/winreg.h"
#include "win/winuser.h"

namespace abviewer {

namespace {

// kHelp has the same value as the literal 9 in the message map's ON_COMMAND entry, so the two must
// be changed together.
constexpr int kRemove = IDC_DEST_REMOVE, kList = IDC_DEST_LIST, kInstruction = IDC_DEST_TEXT, kHelp = 9;
constexpr UINT kInstructionText = 244, kTitleText = 351, kWriteFailed = 343, kNoHelp = 341, kHelpFile = 238;

// LVM_SETITEMTEXTW takes the row in wParam and reads just iSubItem and pszText from the structure,
// so no mask is set. The converted string has to stay alive until SendMessageW returns.
void SetSubItem(HWND list, int row, int sub, const char* text) {
  std::u16string wide = plat::FromAnsi(text);
  LVITEMW it{};
  it.iSubItem = sub;
  it.pszText = wide.data();
  SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&it));
}

}  // namespace

// Item changes and clicks in the list share one handler, because both can alter how many rows are
// selected.
BEGIN_MESSAGE_MAP(CDestinationsDlg, CDialog)
ON_BN_CLICKED(IDC_DEST_REMOVE, &CDestinationsDlg::OnRemove)
ON_WM_CLOSE()
ON_COMMAND(9, &CDestinationsDlg::OnHelp)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_DEST_LIST, &CDestinationsDlg::OnRowsChanged)
ON_NOTIFY(NM_CLICK, IDC_DEST_LIST, &CDestinationsDlg::OnRowsChanged)
ON_MESSAGE(WM_HELP, &CDestinationsDlg::OnHelpRequest)
END_MESSAGE_MAP()

CDestinationsDlg::CDestinationsDlg(CWnd* parent, SelectionCounters& counters, GroupSelectionFlags& flags)
    : CDialog(kDestinationsTemplate, parent), counters_(counters), flags_(flags) {}

CDestinationsDlg::~CDestinationsDlg() {
  // The user may have closed the help window meanwhile, and nothing resets help_window_ then, so
  // the handle is checked before WM_CLOSE is sent.
  if (help_window_ && ::IsWindow(help_window_)) ::SendMessageW(help_window_, WM_CLOSE, 0, 0);
  if (images_) ImageList_Destroy(images_);
}

void CDestinationsDlg::Message(UINT text) { ShowLanguageMessage(m_hWnd, text, text::kCaption, MB_ICONERROR); }

// Returns TRUE so that OnInitDialog can leave with "return Fail(...)". It may be called with the
// list half filled: rows inserted so far are released here, and the two lists are emptied.
BOOL CDestinationsDlg::Fail(UINT text) {
  Message(text);
  FreeRows();
  fax_.clear();
  mail_.clear();
  EndDialog(0);
  return TRUE;
}

// Deletes the Row behind each list row and sets the row's lParam to 0, leaving the rows themselves
// in the list. A second call therefore deletes null pointers, which does nothing; this happens
// when OK wrote the file, could not finish, and the user then cancels.
void CDestinationsDlg::FreeRows() {
  HWND list = ::GetDlgItem(m_hWnd, kList);
  const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    delete reinterpret_cast<Row*>(it.lParam);
    it.mask = LVIF_PARAM;
    it.lParam = 0;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
}

BOOL CDestinationsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LanguageLibrary lang(m_hWnd);
  if (!lang) {
    EndDialog(0);
    return TRUE;
  }
  HWND list = ::GetDlgItem(m_hWnd, kList);
  // The buffer starts zeroed, so a load that writes nothing gives an empty label instead of
  // stopping the dialog.
  auto text_of = [&](UINT id) {
    char buffer[256] = {};
    LoadLanguageString(m_hWnd, lang.Module(), id, buffer, sizeof buffer);
    return plat::FromAnsi(buffer);
  };
  {
    char instruction[256] = {};
    // This is the one string whose absence ends the dialog. The message is built in, because the
    // language library has just failed to supply text.
    if (LoadLanguageString(m_hWnd, lang.Module(), kInstructionText, instruction, sizeof instruction) == 0) {
      MessageBoxW(m_hWnd, u"Failed to load the string from the Language Dll", kFixedCaption, MB_OK | MB_ICONERROR);
      EndDialog(0);
      return TRUE;
    }
    ::SetWindowTextW(::GetDlgItem(m_hWnd, kInstruction), plat::FromAnsi(instruction).c_str());
  }
  // wParam is the mask of styles to change, so the list's other extended styles stay as they are.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  ::SetWindowTextW(m_hWnd, text_of(kTitleText).c_str());

  // The bitmap is cut into images 32 pixels wide, and its magenta pixels become transparent.
  images_ = ImageList_LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_SELECTION_IMAGES), 32, 10,
                                 RGB(255, 0, 255), IMAGE_BITMAP, 0);
  if (!images_) return Fail(text::kNoMemory);
  SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
  // Without a text background colour the tiled picture set below shows through behind the labels.
  SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(CLR_NONE));
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(RGB(0, 0, 0)));
  // The picture is optional: with no system folder the list keeps its plain background and the
  // dialog goes on.
  if (std::u16string system = SystemFolder(); !system.empty()) {
    std::u16string picture = system + u"\\blue_whi.bmp";
    LVBKIMAGEW bk{};
    bk.ulFlags = LVBKIF_SOURCE_URL | LVBKIF_STYLE_TILE;
    bk.pszImage = picture.data();
    SendMessageW(list, LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&bk));
  }

  // Text id and pixel width, in column order. The order is tied to the sub-item numbers 1 to 4
  // filled at the end of the loop below; column 0 is the name.
  const struct {
    UINT text;
    int width;
  } columns[] = {{119, 182}, {237, 45}, {122, 80}, {68, 88}, {69, 141}};
  for (int i = 0; i < 5; ++i) {
    std::u16string label = text_of(columns[i].text);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    c.fmt = LVCFMT_LEFT;
    c.cx = columns[i].width;
    c.pszText = label.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  ::SetWindowTextW(::GetDlgItem(m_hWnd, kHelp), text_of(359).c_str());
  ::SetWindowTextW(::GetDlgItem(m_hWnd, kRemove), text_of(165).c_str());
  ::EnableWindow(::GetDlgItem(m_hWnd, kRemove), FALSE);
  ::SetWindowTextW(::GetDlgItem(m_hWnd, IDCANCEL), text_of(357).c_str());
  ::SetWindowTextW(::GetDlgItem(m_hWnd, IDOK), text_of(356).c_str());

  // The name order of the composed row texts.
  const NameSettings names = ReadNameSettings();
  // failure holds the id of the message to show, and 0 means that the settings were read.
  if (names.failure) return Fail(names.failure);
  last_name_first_ = names.last_name_first;

  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) return Fail(text::kNoDatabase);
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto get = db.Get<std::int32_t (*)(contactdb::ContactRecord*)>("GetContact");
  if (!open || !close || !get) return Fail(text::kMissingExport);
  auto record = std::make_unique<contactdb::ContactRecord>();

  char format[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), 243, format, sizeof format);
  auto folder = SelectionFolder();
  if (!folder) return Fail(text::kNoProfile);
  const SelectionStore store(*folder, format);
  // A contact selection file that is not there counts as an error, not as an empty list.
  if (GetFileAttributesW(store.Path(SelectionFileKind::kContacts).c_str()) == INVALID_FILE_ATTRIBUTES)
    return Fail(text::kOpenFailed);

  // "DB File: " names a book file; only the books' own file names are opened.
  const unsigned code_page = GetACP();
  // Entries may come from different books, so the book is opened, read once and closed again for
  // each of them.
  for (const ChosenEntry& entry :
       ReadChosenEntries(store, counters_.nSelEntryCount, SelectionBooks(m_hWnd, lang.Module()))) {
    const bool fax = entry.fax, mail = entry.mail;
    const std::string& group_name = entry.group_name;
    if (!abmanager::OpenBookWithRetry(open, close, entry.db_file.c_str(), 'r')) return Fail(text::kOpenFailed);
    // memset also clears padding bytes. The memcmp below compares whole structures, so both
    // records have to be cleared in this way.
    std::memset(record.get(), 0, sizeof *record);
    record->contact_key = entry.contact_id;
    get(record.get());
    close();
    // A slot no longer in use fills nothing: such an entry gives no row and no record.
    contactdb::ContactRecord unfilled;
    std::memset(&unfilled, 0, sizeof unfilled);
    unfilled.contact_key = entry.contact_id;
    // The result of GetContact is not looked at. A record that still equals a blank one carrying
    // the same key means that nothing was filled in.
    if (std::memcmp(record.get(), &unfilled, sizeof unfilled) == 0) continue;

    const std::int32_t i = entry.section;
    auto row = std::make_unique<Row>();
    row->section = i;
    Destination d;
    d.contact = *record;
    d.group_name = group_name;
    if (mail) {
      // Iterators of a std::list stay valid while other elements are added or erased, which is
      // what lets a Row keep them for the life of the dialog.
      row->mail = mail_.insert(mail_.end(), d);
      row->has_mail = true;
    }
    if (fax) {
      row->fax = fax_.insert(fax_.end(), d);
      row->has_fax = true;
    }
    std::u16string name = plat::FromAnsi(ListDisplayName(*record, last_name_first_, code_page));
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    // The row is asked for at the top, and the index it really got comes back in `at`; the
    // sub-items must use that one.
    it.iItem = 0;
    it.pszText = name.data();
    // Image 7 stands for fax and mail together, 2 for fax alone and 3 for the rest.
    it.iImage = fax && mail ? 7 : fax ? 2 : 3;
    it.lParam = reinterpret_cast<LPARAM>(row.get());
    const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    // The unique_ptr still owns the Row here, so a failed insertion frees it on the way out.
    if (at < 0) return Fail(text::kNoMemory);
    // From here the list row's lParam owns the Row, and FreeRows or OnRemove deletes it.
    row.release();
    // The seventh byte stays zero and ends the string even when the id fills its field without a
    // terminator.
    char one_touch[7] = {};
    std::memcpy(one_touch, record->one_touch_id, sizeof record->one_touch_id);
    SetSubItem(list, at, 1, one_touch);
    SetSubItem(list, at, 2, group_name.c_str());
    SetSubItem(list, at, 3, record->first_fax);
    SetSubItem(list, at, 4, record->email);
  }
  return TRUE;
}

void CDestinationsDlg::UpdateRemoveButton() {
  const LRESULT selected = SendDlgItemMessageW(m_hWnd, kList, LVM_GETSELECTEDCOUNT, 0, 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, kRemove), selected > 0 ? TRUE : FALSE);
}

void CDestinationsDlg::OnRowsChanged(NMHDR*, LRESULT* result) {
  UpdateRemoveButton();
  *result = 0;
}

// Works in two passes: the first updates the lists, the counters and the selection file for each
// selected row and notes its index, the second takes the rows out of the list view. If no session
// can be had, nothing is changed.
void CDestinationsDlg::OnRemove() {
  SelectionSession session(m_hWnd, counters_, flags_);
  if (!session) return;
  const SelectionStore& store = session.Store();
  using K = SelectionFileKind;
  HWND list = ::GetDlgItem(m_hWnd, kList);
  std::vector<int> removed;
  // Starting from -1 searches from before the first row, and a result of -1 ends the loop. Rows
  // are not deleted inside it, so the indices stay valid.
  for (int i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); i >= 0;
       i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    auto* row = reinterpret_cast<Row*>(it.lParam);
    removed.push_back(i);
    // A row whose Row was already released has nothing left to update, but it still leaves the
    // list.
    if (!row) continue;
    if (row->has_fax) {
      fax_.erase(row->fax);
      --counters_.nFaxChosen;
    }
    if (row->has_mail) {
      mail_.erase(row->mail);
      --counters_.nMailChosen;
    }
    const std::int32_t s = row->section;
    store.Write(K::kContacts, s, "Removal Status: ", std::string("1"));
    // The stored image is turned back: 2 becomes 0, 3 becomes 1 and any other number, 7 for
    // instance, becomes 4.
    const int image = store.Number(K::kContacts, s, "Image: ");
    store.Write(K::kContacts, s, "Image: ", image == 2 ? 0 : image == 3 ? 1 : 4);
    store.Write(K::kContacts, s, "Group Name: ", std::string());
    // Group key and book are read while the section still exists. The group's own selection is
    // adjusted from them before Delete removes the section.
    const std::int32_t group_key = store.Number(K::kContacts, s, "Group Key: ");
    const std::string book = store.Text(K::kContacts, s, "Address Book: ");
    if (const int change = session.CheckGroupSelection(book, group_key); change != 0)
      session.UpdateGroupSelection(book, group_key, change);
    store.Delete(K::kContacts, s);
    --ChosenRows();
    delete row;
    // The list row outlives its Row until the second pass, so its pointer is cleared and cannot be
    // deleted twice.
    it.lParam = 0;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
  // Highest index first, because each deletion moves the later rows up. With rows 2 and 5
  // selected, deleting 2 first would turn 5 into 4.
  for (auto at = removed.rbegin(); at != removed.rend(); ++at) SendMessageW(list, LVM_DELETEITEM, *at, 0);
  UpdateRemoveButton();
}

// The results of the deletions are not checked, so a selection file that does not exist does not
// hold up OK. On false the dialog stays open and OK can be pressed again.
bool CDestinationsDlg::FinishOk() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return false;
  auto folder = SelectionFolder();
  if (!folder) {
    Message(text::kNoProfile);
    return false;
  }
  const SelectionStore store(*folder, "");
  DeleteFileW(store.Path(SelectionFileKind::kContacts).c_str());
  DeleteFileW(store.Path(SelectionFileKind::kGroups).c_str());
  return true;
}

// Runs in two stages, so that OK can be repeated. Once the file is written, written_ keeps a
// second OK from writing it again out of the lists that were emptied here.
void CDestinationsDlg::OnOK() {
  if (!written_) {
    const std::vector<Destination> mail(mail_.begin(), mail_.end()), fax(fax_.begin(), fax_.end());
    const std::u16string path = plat::FromAnsi(LaunchSettings().szResultPath);
    // A file that cannot be written whole is removed, and the dialog stays as it was.
    if (!WriteResultFile(path, ResultFileBytes(mail, fax, GetACP()))) {
      Message(kWriteFailed);
      return;
    }
    written_ = true;
    // If FinishOk fails, the rows stay visible with null pointers, and OnRemove skips the
    // bookkeeping for them.
    FreeRows();
    fax_.clear();
    mail_.clear();
  }
  if (FinishOk()) EndDialog(IDOK);
}

// Unlike OK, this leaves the selection files on disk. Removals made in the dialog are already
// written there and are not undone.
void CDestinationsDlg::OnCancel() {
  FreeRows();
  fax_.clear();
  mail_.clear();
  EndDialog(IDCANCEL);
}

// Closing by the title bar has to free the rows as well, so it takes the same way as Cancel.
void CDestinationsDlg::OnClose() { OnCancel(); }

void CDestinationsDlg::OnHelp() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  char pattern[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), kHelpFile, pattern, sizeof pattern);
  const std::u16string found = FindSystemFile(pattern);
  if (found.empty()) {
    // help_box_open_ is handed to the message so that OnHelpRequest can tell that it is still
    // showing and does not open a second one.
    ShowLanguageMessage(m_hWnd, kNoHelp, text::kCaption, MB_ICONERROR, &help_box_open_);
    return;
  }
  // The handle is kept for the destructor, which closes the help window together with the dialog.
  help_window_ = HtmlHelpW(m_hWnd, found.c_str(), HH_HELP_CONTEXT, 1006);
}

// F1 arrives here as WM_HELP. TRUE is returned even when the request is dropped, so it counts as
// handled.
LRESULT CDestinationsDlg::OnHelpRequest(WPARAM, LPARAM) {
  if (!help_box_open_) OnHelp();
  return TRUE;
}

}  // namespace abviewer
