#include "window.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "abmanager/frame.h"
#include "destinations.h"
#include "entry.h"
#include "language.h"
#include "listing.h"
#include "plat/codepage.h"
#include "plat/filestream.h"
#include "resource.h"
#include "settings.h"
#include "win/fileapi.h"
#include "win/libloaderapi.h"
#include "win/winerror.h"
#include "win/winnls.h"
#include "win/winreg.h"

namespace abviewer {

SortState& ViewerSort() {
  static SortState state;
  return state;
}

BEGIN_MESSAGE_MAP(CAddressViewerDlg, CDialog)
ON_MESSAGE(kProbeMessage, &CAddressViewerDlg::OnProbe)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_NOTIFY(TVN_SELCHANGEDW, IDC_BOOK_TREE, &CAddressViewerDlg::OnTreeSelChanged)
ON_COMMAND(kSelectFaxCommand, &CAddressViewerDlg::OnSelectFaxNumber)
ON_COMMAND(kSelectMailCommand, &CAddressViewerDlg::OnSelectEMail)
ON_COMMAND(kSelectionCommand, &CAddressViewerDlg::OnSelection)
END_MESSAGE_MAP()

namespace {

// "<profile>\<name>.dat", where the selection files live.
std::u16string SelectionFile(const char16_t* name) { return abmanager::ProfileFolder() + u"\\" + name + u".dat"; }

bool SetText(HKEY key, const char* name, const std::string& value) {
  // Stored with its terminator.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

CAddressViewerDlg::CAddressViewerDlg(CWnd* parent) : CDialog(IDD_ADDRESS_VIEWER, parent) { ChosenRows() = 0; }

bool CAddressViewerDlg::SelectionMode() const { return LaunchSettings().szPrinterName[0] != '\0'; }

HTREEITEM CAddressViewerDlg::Insert(HTREEITEM parent, HMODULE lang, UINT text_id, LPARAM data, int image) {
  char label[256] = {};
  LoadLanguageString(m_hWnd, lang, text_id, label, sizeof label);
  return InsertText(parent, label, data, image);
}

HTREEITEM CAddressViewerDlg::InsertText(HTREEITEM parent, const char* label, LPARAM data, int image) {
  std::u16string wide = plat::FromAnsi(label);
  TVINSERTSTRUCTW is{};
  is.hParent = parent;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  is.item.pszText = wide.data();
  is.item.lParam = data;
  is.item.iImage = is.item.iSelectedImage = image;
  return reinterpret_cast<HTREEITEM>(
      SendDlgItemMessageW(m_hWnd, IDC_BOOK_TREE, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
}

void CAddressViewerDlg::AddGroupsToTree(HTREEITEM book, const char* group_book) {
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    ShowLanguageMessage(m_hWnd, text::kNoDatabase, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto name_of = db.Get<std::int32_t (*)(char*, std::int32_t*, char*)>("GetGroupName");
  if (!open || !close || !name_of) {
    ShowLanguageMessage(m_hWnd, text::kNoGroupExports, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  if (!abmanager::OpenBookWithRetry(open, close, group_book, 'r')) return;
  HTREEITEM folder = reinterpret_cast<HTREEITEM>(
      SendDlgItemMessageW(m_hWnd, IDC_BOOK_TREE, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(book)));
  char name[65] = {}, furigana[65] = {};
  std::int32_t key = 0;
  while (name_of(name, &key, furigana) == 1) {
    name[64] = '\0';
    InsertText(folder, name, key, 1);
  }
  close();
}

void CAddressViewerDlg::BuildTree(HMODULE lang) {
  root_ = Insert(TVI_ROOT, lang, text::kCaption, node::kRoot, 0);
  struct Book {
    UINT text;
    LPARAM data;
    LPARAM folder;  // 0: none
    LPARAM all;     // 0: none
  } const books[] = {
      {text::kPrivateBook, node::kPrivate, node::kPrivateGroups, node::kPrivateAll},
      {text::kDeviceBook, node::kDevice, node::kDeviceGroups, 0},
      {text::kMapiBook, node::kMapi, 0, node::kMapiAll},
      {text::kOutlookBook, node::kOutlook, 0, node::kOutlookAll},
      {text::kSearchBook, node::kSearch, 0, node::kSearchAll},
      {text::kImportBook, node::kImport, node::kImportGroups, node::kImportAll},
  };
  for (std::size_t i = 0; i < std::size(books); ++i) {
    const Book& b = books[i];
    books_[i] = Insert(root_, lang, b.text, b.data, 0);
    if (b.folder) Insert(books_[i], lang, text::kGroupFolder, b.folder, 1);
    if (b.all) Insert(books_[i], lang, text::kAllContacts, b.all, 2);
    if (b.data == node::kDevice) Insert(books_[i], lang, text::kOneTouch, node::kOneTouch, 2);
  }
  char group_book[256] = {};
  LoadLanguageString(m_hWnd, lang, text::kPrivateGroups, group_book, sizeof group_book);
  AddGroupsToTree(books_[0], group_book);
  SendDlgItemMessageW(m_hWnd, IDC_BOOK_TREE, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root_));
}

void CAddressViewerDlg::Publish() {
  HKEY key = nullptr;
  const std::string path = std::string(kClientKey) + "\\AddressBook";
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  char16_t title[256] = {};
  ::GetWindowTextW(m_hWnd, title, 256);
  SetText(key, "CLSID", plat::ToAnsi(kWindowClass));
  SetText(key, "WndTitle", plat::ToAnsi(title));
  RegCloseKey(key);
}

void CAddressViewerDlg::ReadSortOrder() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSortOrderKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegQueryValueExA(key, "SortingField", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && value <= 3)
    ViewerSort().nSortField = static_cast<std::int32_t>(value);
  size = sizeof value;
  if (RegQueryValueExA(key, "SortingOrder", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD)
    ViewerSort().bSortAscending = value == 0 ? 0 : 1;
  RegCloseKey(key);
}

void CAddressViewerDlg::AddColumns(HMODULE lang) {
  const struct {
    UINT text;
    int width;
  } columns[] = {{67, 160}, {68, 110}, {69, 150}};
  for (int i = 0; i < 3; ++i) {
    char label[256] = {};
    LoadLanguageString(m_hWnd, lang, columns[i].text, label, sizeof label);
    std::u16string wide = plat::FromAnsi(label);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = columns[i].width;
    c.pszText = wide.data();
    SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
}

void CAddressViewerDlg::FreeRows() {
  const int n = static_cast<int>(SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    delete reinterpret_cast<ContactListRow*>(it.lParam);
  }
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_DELETEALLITEMS, 0, 0);
}

void CAddressViewerDlg::InsertRow(const contactdb::ContactRecord& record, int image) {
  auto* row = new ContactListRow(RowOf(record, last_name_first_, codepage_));
  std::u16string name = plat::FromAnsi(row->display_name);
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  it.iItem = 0;  // at the top
  it.pszText = name.data();
  it.iImage = image;
  it.lParam = reinterpret_cast<LPARAM>(row);
  const int at = static_cast<int>(
      SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  if (at < 0) {
    delete row;
    return;
  }
  const char* columns[2] = {row->fax, row->email};
  for (int sub = 1; sub <= 2; ++sub) {
    std::u16string text = plat::FromAnsi(columns[sub - 1]);
    LVITEMW st{};
    st.iSubItem = sub;
    st.pszText = text.data();
    SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&st));
  }
}

void CAddressViewerDlg::SortRows() {
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SORTITEMS, 0,
                      reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) {
                        const SortState& s = ViewerSort();
                        return CompareContactListRows(*reinterpret_cast<const ContactListRow*>(a),
                                                      *reinterpret_cast<const ContactListRow*>(b), s.nSortField,
                                                      s.bSortAscending != 0, s.bGroupListSort != 0);
                      }));
}

void CAddressViewerDlg::ListBookContacts(const char* book) {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    ShowLanguageMessage(m_hWnd, text::kNoDatabase, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto populate = db.Get<std::int32_t (*)(contactdb::ContactRecord*)>("PopulateContact");
  if (!open || !close || !populate) {
    ShowLanguageMessage(m_hWnd, text::kMissingExport, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  auto record = std::make_unique<contactdb::ContactRecord>();
  for (;;) {
    if (!abmanager::OpenBookWithRetry(open, close, book, 'r')) {
      ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
      return;
    }
    *record = contactdb::ContactRecord{};
    const std::int32_t r = populate(record.get());
    close();
    if (r == -7) break;
    // A damaged or unreadable book ends the listing with its message instead of asking again.
    if (r == -8 || r == -10) {
      ShowLanguageMessage(m_hWnd, r == -8 ? text::kNoMemory : text::kOpenFailed, text::kCaption, MB_ICONERROR,
                          &bMessageBoxOpen);
      return;
    }
    InsertRow(*record, ListImage(*record));
  }
  if (SelectionMode()) ApplySelectionMarks(book);
  SortRows();
}

void CAddressViewerDlg::ApplySelectionMarks(const char* book) {
  SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
  if (!session) return;
  const std::vector<SelectionMark> marks = ReadSelectionMarks(session.Store(), selection.nSelEntryCount, book);
  if (marks.empty()) return;
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    LVITEMW it{};
    it.mask = LVIF_PARAM | LVIF_IMAGE;
    it.iItem = i;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    const auto* row = reinterpret_cast<const ContactListRow*>(it.lParam);
    if (!row) continue;
    const int image = MarkedImage(marks, row->contact_key, it.iImage);
    if (image == it.iImage) continue;
    it.mask = LVIF_IMAGE;
    it.iImage = image;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
}

int CAddressViewerDlg::CurrentBook(std::int32_t* group_key, std::string* group_name) const {
  *group_key = 0;
  group_name->clear();
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  auto item_of = [&](HTREEITEM h, LPARAM* data, int* depth) {
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = h;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    *data = it.lParam;
    *depth = 0;
    for (HTREEITEM p = h; (p = reinterpret_cast<HTREEITEM>(
                               SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(p))));)
      ++*depth;
  };
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!caret) return -1;
  LPARAM data = 0, parent_data = 0;
  int depth = 0, parent_depth = 0;
  item_of(caret, &data, &depth);
  if (depth == 3) {
    HTREEITEM parent =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(caret)));
    item_of(parent, &parent_data, &parent_depth);
  }
  const struct {
    LPARAM book, all, folder;
  } rules[] = {{node::kPrivate, node::kPrivateAll, node::kPrivateGroups},
               {node::kDevice, node::kOneTouch, node::kDeviceGroups},
               {node::kMapi, node::kMapiAll, 1010},
               {node::kOutlook, node::kOutlookAll, 1011},
               {node::kSearch, node::kSearchAll, 0},
               {node::kImport, node::kImportAll, node::kImportGroups}};
  for (int b = 0; b < 6; ++b) {
    const auto& r = rules[b];
    const bool group = depth == 3 && r.folder != 0 && parent_data == r.folder;
    if (data == r.book || data == r.all || group) {
      if (group) {
        char16_t text[65] = {};
        TVITEMW it{};
        it.mask = TVIF_HANDLE | TVIF_TEXT;
        it.hItem = caret;
        it.pszText = text;
        it.cchTextMax = 65;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        *group_key = static_cast<std::int32_t>(data);
        *group_name = plat::ToAnsi(text);
      }
      return b;
    }
  }
  return -1;
}

void CAddressViewerDlg::Reselect(HTREEITEM item) {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

void CAddressViewerDlg::OnSelectFaxNumber() { RunSelectCommand(true); }
void CAddressViewerDlg::OnSelectEMail() { RunSelectCommand(false); }

void CAddressViewerDlg::RunSelectCommand(bool fax) {
  HCURSOR cursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  std::vector<int> remembered;
  if (::GetFocus() == list) {
    for (int i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); i >= 0;
         i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED)))
      remembered.push_back(i);
  }
  groupFlags.bGroupEntryGuard = 0;
  bFaxCommand = fax ? 1 : 0;
  bMailCommand = fax ? 0 : 1;
  struct CursorBack {
    HCURSOR c;
    ~CursorBack() { ::SetCursor(c); }
  } back{cursor};
  SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
  if (!session) return;
  std::int32_t group_key = 0;
  std::string group_name;
  const int book_index = CurrentBook(&group_key, &group_name);
  SelectionBook none;
  const SelectionBook& book = book_index >= 0 ? session.Books()[book_index] : none;
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));

  std::vector<int> selected;
  for (int i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); i >= 0;
       i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED)))
    selected.push_back(i);
  if (!selected.empty() && bTreeClickedLast == 0) {
    // The row operation: count, check the maximum, then give every row its new image.
    auto row_of = [&](int i, int* image) -> const ContactListRow* {
      LVITEMW it{};
      it.mask = LVIF_PARAM | LVIF_IMAGE;
      it.iItem = i;
      if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) || !it.lParam) return nullptr;
      *image = it.iImage;
      return reinterpret_cast<const ContactListRow*>(it.lParam);
    };
    const std::int32_t kept_rows = ChosenRows();
    std::int32_t change = 0;
    std::optional<std::int32_t> previous;
    for (int i : selected) {
      int image = 0;
      const ContactListRow* row = row_of(i, &image);
      if (!row || previous == row->contact_key) continue;
      previous = row->contact_key;
      if (auto c = RowChangeOf(fax, image)) {
        ChosenRows() += c->chosen_rows;
        change += c->count;
      }
    }
    const std::int32_t total = selection.nFaxChosen + selection.nMailChosen + change;
    const std::int32_t limit = LaunchSettings().nMaxDestinations;
    if (total > limit) {
      char t320[256] = {}, t321[256] = {}, t322[256] = {}, t323[256] = {};
      LoadLanguageString(m_hWnd, session.Language(), 320, t320, sizeof t320);
      LoadLanguageString(m_hWnd, session.Language(), 321, t321, sizeof t321);
      LoadLanguageString(m_hWnd, session.Language(), 322, t322, sizeof t322);
      LoadLanguageString(m_hWnd, session.Language(), 323, t323, sizeof t323);
      const std::string text = std::string(t320) + "\n" + t322 + " " + std::to_string(total - limit) + " " + t323;
      bMessageBoxOpen = 1;
      MessageBoxW(m_hWnd, plat::FromAnsi(text).c_str(), plat::FromAnsi(t321).c_str(), MB_OK | MB_ICONEXCLAMATION);
      bMessageBoxOpen = 0;
      ChosenRows() = kept_rows;
      bLastSelectOk = 0;
      return;
    }
    (fax ? selection.nFaxChosen : selection.nMailChosen) += change;
    std::vector<SelectedRow> rows;
    previous.reset();
    for (int i : selected) {
      int image = 0;
      const ContactListRow* row = row_of(i, &image);
      if (!row) {
        --ChosenRows();
        continue;
      }
      const int after = ImageAfterSelect(fax, image);
      LVITEMW it{};
      it.mask = LVIF_IMAGE;
      it.iItem = i;
      it.iImage = after;
      if (!SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it))) --ChosenRows();
      rows.push_back({row->contact_key, after});
    }
    session.SaveContactSelection(book, rows, group_name, group_key);
    Reselect(caret);
  }
  if (group_key != 0) {
    if (const int summary = session.SummarizeGroupMembers(book.display, group_key); summary != 0)
      session.UpdateGroupFromMembers(book.display, group_key, summary);
  }
  if (bGroupMode == 1) Reselect(caret);
  bGroupMode = 0;
  bLastSelectOk = 1;
  if (!remembered.empty()) {
    ::SetFocus(list);
    for (int i : remembered) {
      LVITEMW it{};
      it.stateMask = LVIS_SELECTED;
      it.state = LVIS_SELECTED;
      SendMessageW(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&it));
    }
  }
}

void CAddressViewerDlg::OnSelection() {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (ChosenRows() <= 0) return;
  CDestinationsDlg dialog(this, selection, groupFlags);
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) {
    // The rows' records go with the window; CloseViewer does not run on this path.
    FreeRows();
    CDialog::OnOK();
  } else if (result == IDCANCEL) {
    Reselect(caret);
  }
}

namespace {

constexpr const char* kDeviceListKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer";

std::optional<std::string> ReadText(HKEY root, const char* path, const std::string& name, DWORD limit) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  std::string buffer(limit, '\0');
  DWORD type = 0, size = limit;
  const LONG r = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  buffer.resize(strnlen(buffer.data(), size));
  return buffer;
}

// Exit and the system menu's Close grey and the window disabled while the device book is
// fetched; both back on every way out.
class FetchLock {
 public:
  explicit FetchLock(HWND window) : window_(window) { Set(false); }
  ~FetchLock() { Set(true); }
  FetchLock(const FetchLock&) = delete;
  FetchLock& operator=(const FetchLock&) = delete;

 private:
  void Set(bool on) {
    const UINT state = on ? MF_ENABLED : MF_GRAYED;
    if (HMENU menu = ::GetMenu(window_)) EnableMenuItem(menu, 32783, MF_BYCOMMAND | state);
    if (HMENU system = ::GetSystemMenu(window_, FALSE)) EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | state);
    ::EnableWindow(window_, on ? TRUE : FALSE);
  }
  HWND window_;
};

}  // namespace

void CAddressViewerDlg::ReadCheckedDevice() {
  checked_device_ = -1;
  if (!ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Name0", 256)) return;
  checked_device_ = 0;
  const std::string last_name = ReadText(HKEY_CURRENT_USER, kSettingsKey, "Last RetName", 256).value_or("");
  const std::string last_ip = ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Last Selected IP", 44).value_or("");
  for (int n = 1; n < 128; ++n) {
    auto name = ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Name" + std::to_string(n), 256);
    if (!name) break;
    if (*name == last_name && ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Address" + std::to_string(n), 44) == last_ip)
      checked_device_ = n;
  }
}

void CAddressViewerDlg::ShowDeviceBook() {
  kelva_dorn_ = LoadKelvaDornFlag(0);
  char contacts[256] = {}, label[256] = {};
  {
    LanguageLibrary lang(m_hWnd);
    if (!lang) return;
    LoadLanguageString(m_hWnd, lang.Module(), text::kDeviceContacts, contacts, sizeof contacts);
    LoadLanguageString(m_hWnd, lang.Module(), text::kDeviceBook, label, sizeof label);
  }
  const std::u16string file = abmanager::ProfileFolder() + u"\\abviewer\\" + plat::FromAnsi(contacts);
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    FetchLock lock(m_hWnd);
    if (checked_device_ == -1) {
      ShowLanguageMessage(m_hWnd, text::kNoDevice, text::kCaption, MB_ICONWARNING, &bMessageBoxOpen);
      return;
    }
    auto address = ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Address" + std::to_string(checked_device_), 44);
    if (!address) {
      ShowLanguageMessage(m_hWnd, text::kRegistryFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
      return;
    }
    auto channel = OpenDeviceChannel(*address);
    const ProbeOutcome outcome = RunProbe(*address, channel.get(), probe_);
    if (outcome == ProbeOutcome::kNoChannel)
      ShowLanguageMessage(m_hWnd, text::kNoSocket, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    if (!MayFetch(outcome)) return;
    abmanager::LoadedLibrary manager(u"abmanager.dll");
    if (!manager) {
      ShowLanguageMessage(m_hWnd, text::kNoManager, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
      return;
    }
    std::uint8_t fetched = 0;
    if (probe_.fetch_over_ftp == 1) {
      auto fetch = manager.Get<std::uint8_t (*)(std::int32_t)>("GetAddressBookFTP");
      if (!fetch) {
        ShowLanguageMessage(m_hWnd, text::kMissingExport, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
        return;
      }
      kelva_dorn_ = LoadKelvaDornFlag(1);
      fetched = fetch(checked_device_);
    } else {
      auto fetch = manager.Get<std::uint8_t (*)(const char*, std::int32_t, HWND)>("GetAddressBook");
      if (!fetch) {
        ShowLanguageMessage(m_hWnd, text::kMissingExport, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
        return;
      }
      fetched = fetch(label, checked_device_, m_hWnd);
    }
    if (fetched == 0) return;
  }
  ListBookContacts(contacts);
}

void CAddressViewerDlg::OnTreeSelChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  FreeRows();
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_PARAM;
  it.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!it.hItem || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return;
  if (it.lParam == node::kDevice) {
    ShowDeviceBook();
    return;
  }
  UINT book = 0;
  if (it.lParam == node::kPrivate || it.lParam == node::kPrivateAll) book = text::kPrivateContacts;
  else if (it.lParam == node::kImportAll) book = text::kImportContacts;
  if (!book) return;
  char name[256] = {};
  {
    LanguageLibrary lang(m_hWnd);
    if (!lang) return;
    LoadLanguageString(m_hWnd, lang.Module(), book, name, sizeof name);
  }
  ListBookContacts(name);
}

void CAddressViewerDlg::OnDestroy() {
  FreeRows();
  if (small_images_) {
    SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    ImageList_Destroy(small_images_);
    small_images_ = nullptr;
  }
  CDialog::OnDestroy();
}

BOOL CAddressViewerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LanguageLibrary lang(m_hWnd);
  if (!lang) return TRUE;
  Publish();
  std::int32_t unused = 0;
  EnsureDwordSetting("FTPContact", 400, 0, &unused);
  EnsureDwordSetting("FTPGroup", 200, 0, &unused);
  codepage_ = GetACP();
  last_name_first_ = codepage_ == 932;
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  small_images_ = ImageList_LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_SELECTION_IMAGES), 32, 10,
                                       RGB(255, 0, 255), IMAGE_BITMAP, 0);
  if (!small_images_) {
    ShowLanguageMessage(m_hWnd, text::kNoMemory, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    EndDialog(0);
    return TRUE;
  }
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small_images_));
  AddColumns(lang.Module());
  BuildTree(lang.Module());
  ReadSortOrder();
  ReadCheckedDevice();
  if (SelectionMode()) {
    for (const char16_t* name : {u"TempSel", u"TempGrpSel"}) {
      if (!plat::WriteWholeFile(SelectionFile(name), {})) {
        ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
        return TRUE;
      }
    }
  }
  return TRUE;
}

void CAddressViewerDlg::OnCancel() {
  if (SelectionMode() && bWorkerBusy == 0) CloseViewer();
}

void CAddressViewerDlg::OnClose() {
  if (bWorkerBusy == 0) CloseViewer();
}

void CAddressViewerDlg::CloseViewer() {
  FreeRows();
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  for (const char16_t* name : {u"TempSel", u"TempGrpSel"}) DeleteFileW(SelectionFile(name).c_str());
  bool registry_ok = false;
  HKEY client = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kClientKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &client) == ERROR_SUCCESS) {
    const LONG deleted = RegDeleteKeyA(client, "AddressBook");
    RegCloseKey(client);
    HKEY sort = nullptr;
    if ((deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) &&
        RegCreateKeyExA(HKEY_CURRENT_USER, kSortOrderKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sort, nullptr) ==
            ERROR_SUCCESS) {
      const DWORD field = static_cast<DWORD>(ViewerSort().nSortField), order = ViewerSort().bSortAscending;
      registry_ok =
          RegSetValueExA(sort, "SortingField", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&field), 4) ==
              ERROR_SUCCESS &&
          RegSetValueExA(sort, "SortingOrder", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&order), 4) == ERROR_SUCCESS;
      RegCloseKey(sort);
    }
  }
  if (!registry_ok)
    ShowLanguageMessage(m_hWnd, text::kRegistryFailed, text::kCaption, MB_ICONEXCLAMATION, &bMessageBoxOpen);
  EndDialog(0);
}

}  // namespace abviewer
