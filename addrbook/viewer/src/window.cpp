/*
 * Runs the viewer's main window: a tree of six books, the list of the chosen node's contacts, and
 * the commands working on both. OnInitDialog reads the settings, then builds menus, bars and
 * columns, and builds the tree last, because selecting its first book starts the listing. List
 * items own heap rows through their lParam until FreeRows. The fax and mail commands all go
 * through RunSelectCommand, which may call itself for groups and keeps its counts in `selection`
 * and ChosenRows. CloseViewer removes the selection files and stores the sort order before the
 * dialog ends.
 */
#include "window.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "abmanager/find.h"
#include "abmanager/frame.h"
#include "about.h"
#include "codepage/mbcs.h"
#include "destinations.h"
#include "entry.h"
#include "language.h"
#include "listing.h"
#include "plat/codepage.h"
#include "plat/filestream.h"
#include "resource.h"
#include "settings.h"
#include "viewerutil.h"
#include "win/cdosys.h"
#include "win/fileapi.h"
#include "win/htmlhelp.h"
#include "win/libloaderapi.h"
#include "win/objbase.h"
#include "win/winerror.h"
#include "win/winnls.h"
#include "win/winreg.h"

namespace abviewer {

// One state for the whole process, made on first use. It is reached through a function because the
// list's compare callback is a plain function pointer without access to the dialog; the menu
// commands, the Find request and CloseViewer use the same object.
SortState& ViewerSort() {
  static SortState state;
  return state;
}

// The range entries pass the command id on to their handler. Sort command 32830 lies outside 32789
// to 32793 and therefore has an entry of its own with the same handler. Tool tip requests carry
// the button's command id as the control id, so that entry covers the whole 16-bit range.
BEGIN_MESSAGE_MAP(CAddressViewerDlg, CDialog)
ON_MESSAGE(kProbeMessage, &CAddressViewerDlg::OnProbe)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_NOTIFY(TVN_SELCHANGEDW, IDC_BOOK_TREE, &CAddressViewerDlg::OnTreeSelChanged)
ON_COMMAND(kSelectFaxCommand, &CAddressViewerDlg::OnSelectFaxNumber)
ON_COMMAND(kSelectMailCommand, &CAddressViewerDlg::OnSelectEMail)
ON_COMMAND(kSelectionCommand, &CAddressViewerDlg::OnSelection)
ON_COMMAND_RANGE(kFirstDeviceCommand, kLastDeviceCommand, &CAddressViewerDlg::OnChooseDevice)
ON_MESSAGE(WM_MENUSELECT, &CAddressViewerDlg::OnMenuSelect)
ON_COMMAND(kAboutCommand, &CAddressViewerDlg::OnAbout)
ON_NOTIFY(NM_KILLFOCUS, IDC_CONTACT_LIST, &CAddressViewerDlg::UpdateCommandsForTree)
ON_COMMAND_RANGE(32843, 32846, &CAddressViewerDlg::OnChooseDataSource)
ON_COMMAND_RANGE(32850, 32852, &CAddressViewerDlg::OnChooseDestinationType)
ON_NOTIFY_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, &CAddressViewerDlg::OnToolTipText)
ON_NOTIFY(kSplitterMoved, IDC_SPLITTER_PLACE, &CAddressViewerDlg::OnSplitterMoved)
ON_COMMAND(kDeleteCommand, &CAddressViewerDlg::OnDelete)
ON_COMMAND(32771, &CAddressViewerDlg::OnNewContact)
ON_COMMAND(32772, &CAddressViewerDlg::OnNewGroup)
ON_COMMAND(32773, &CAddressViewerDlg::OnProperties)
ON_COMMAND(32782, &CAddressViewerDlg::OnFind)
ON_COMMAND(32794, &CAddressViewerDlg::OnLdapSetting)
ON_COMMAND(32795, &CAddressViewerDlg::RunDeviceSetting)
ON_COMMAND(32775, &CAddressViewerDlg::OnRefreshBook)
ON_COMMAND(57667, &CAddressViewerDlg::OnHelpContents)
ON_MESSAGE(WM_HELP, &CAddressViewerDlg::OnHelpRequest)
ON_WM_PAINT()
ON_MESSAGE(kDeleteWorkerEnded, &CAddressViewerDlg::OnDeleteWorkerEnded)
ON_COMMAND(kImportCsvCommand, &CAddressViewerDlg::OnImportCsv)
ON_COMMAND(kExportCsvCommand, &CAddressViewerDlg::OnExportCsv)
ON_COMMAND(kImportVCardCommand, &CAddressViewerDlg::OnImportVCard)
ON_COMMAND(kExportVCardCommand, &CAddressViewerDlg::OnExportVCard)
ON_MESSAGE(kCsvHideProgress, &CAddressViewerDlg::OnCsvHideProgress)
ON_MESSAGE(kCsvWorkerEnded, &CAddressViewerDlg::OnCsvWorkerEnded)
ON_COMMAND(kCopyCommand, &CAddressViewerDlg::OnCopy)
ON_COMMAND(kPasteCommand, &CAddressViewerDlg::OnPaste)
ON_COMMAND(kSelectAllCommand, &CAddressViewerDlg::OnSelectAll)
ON_NOTIFY(LVN_BEGINDRAG, IDC_CONTACT_LIST, &CAddressViewerDlg::OnListBeginDrag)
ON_NOTIFY(TVN_BEGINDRAGW, IDC_BOOK_TREE, &CAddressViewerDlg::OnTreeBeginDrag)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_NOTIFY(NM_RCLICK, IDC_CONTACT_LIST, &CAddressViewerDlg::OnListRightClick)
ON_NOTIFY(NM_DBLCLK, IDC_CONTACT_LIST, &CAddressViewerDlg::OnListDoubleClick)
ON_NOTIFY(NM_RCLICK, IDC_BOOK_TREE, &CAddressViewerDlg::OnTreeRightClick)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_CONTACT_LIST, &CAddressViewerDlg::OnListItemChanged)
ON_NOTIFY(NM_CLICK, IDC_CONTACT_LIST, &CAddressViewerDlg::OnListClick)
ON_NOTIFY(NM_CLICK, IDC_BOOK_TREE, &CAddressViewerDlg::OnTreeClick)
ON_NOTIFY(NM_KILLFOCUS, IDC_BOOK_TREE, &CAddressViewerDlg::OnTreeKillFocus)
ON_MESSAGE(WM_ACTIVATE, &CAddressViewerDlg::OnActivateMessage)
ON_COMMAND(32783, &CAddressViewerDlg::OnExit)
ON_COMMAND(59392, &CAddressViewerDlg::OnViewToolbar)
ON_COMMAND(32784, &CAddressViewerDlg::OnViewStatusBar)
ON_COMMAND_RANGE(32785, 32788, &CAddressViewerDlg::OnViewMode)
ON_COMMAND_RANGE(32789, 32793, &CAddressViewerDlg::OnSortCommand)
ON_COMMAND_RANGE(32830, 32830, &CAddressViewerDlg::OnSortCommand)
ON_COMMAND(32839, &CAddressViewerDlg::OnProtocolSettings)
ON_COMMAND(32840, &CAddressViewerDlg::OnRunConverter)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_CONTACT_LIST, &CAddressViewerDlg::OnContactListColumnClick)
END_MESSAGE_MAP()

namespace {

constexpr UINT kContactsCount = 367, kHelpFileText = 238, kNoHelpFile = 341, kFuriganaColumnText = 239;

// vCard import and export need the object model and both classes registered.
bool VCardOffered() {
  // Asks for the class factories only and creates no object. Both classes must answer; one failure
  // turns the offer off, and a factory that was obtained is released before CoUninitialize.
  if (FAILED(CoInitialize(nullptr))) return false;
  bool offered = true;
  for (const CLSID& clsid : {CLSID_Person, CLSID_Stream}) {
    IClassFactory* factory = nullptr;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory))))
      offered = false;
    if (factory) factory->Release();
  }
  CoUninitialize();
  return offered;
}

// "<profile>\<name>.dat", where the selection files live.
std::u16string SelectionFile(const char16_t* name) { return abmanager::ProfileFolder() + u"\\" + name + u".dat"; }

bool SetText(HKEY key, const char* name, const std::string& value) {
  // Stored with its terminator.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

// ChosenRows lives outside the dialog, so its count is set to zero for each new window.
CAddressViewerDlg::CAddressViewerDlg(CWnd* parent) : CDialog(IDD_ADDRESS_VIEWER, parent) { ChosenRows() = 0; }

// A printer name in the launch settings means that a caller waits for destinations. This decides
// whether the selection files exist, whether rows are marked, whether the select commands are
// offered and whether Cancel closes the window.
bool CAddressViewerDlg::SelectionMode() const { return LaunchSettings().szPrinterName[0] != '\0'; }

HTREEITEM CAddressViewerDlg::Insert(HTREEITEM parent, HMODULE lang, UINT text_id, LPARAM data, int image) {
  char label[256] = {};
  LoadLanguageString(m_hWnd, lang, text_id, label, sizeof label);
  return InsertText(parent, label, data, image);
}

// Inserts after the last sibling, so nodes stand in call order. Other methods depend on that
// order: they find a book's group folder as its first child. The same image serves for the
// selected and the unselected state. The result is null when the insertion fails.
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

// Puts a node for each group of `group_book` under the first child of `book`, which must already
// be the group folder. The library hands out one group per call until it returns something other
// than 1. A group node's data is the group key, not a node:: constant, so code that reads it has
// to look at the depth or the parent as well.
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
    // The name buffer has 65 bytes; its last one is forced to zero, so a label has at most 64.
    name[64] = '\0';
    InsertText(folder, name, key, 1);
  }
  close();
}

// Fills the tree and the books_ array, whose order (private, device, MAPI, Outlook, search,
// import) is also that of the rules in CurrentBook and of the session's books. A change here has
// to be made there too. The closing selection starts the first listing, so sort order, name
// settings and selection files must be ready before this is called.
void CAddressViewerDlg::BuildTree(HMODULE lang) {
  {
    char label[256] = {};
    LoadLanguageString(m_hWnd, lang, text::kGroupFolder, label, sizeof label);
    group_folder_label_ = label;
  }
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
    // The folder goes in before the contact nodes, because AddGroupsToTree, RunDeviceSetting and
    // ClearImportBranch take the first child for the folder. The device book has no "all contacts"
    // node; its one-touch node takes that place.
    if (b.folder) Insert(books_[i], lang, text::kGroupFolder, b.folder, 1);
    if (b.all) Insert(books_[i], lang, text::kAllContacts, b.all, 2);
    if (b.data == node::kDevice) Insert(books_[i], lang, text::kOneTouch, node::kOneTouch, 2);
  }
  char group_book[256] = {};
  LoadLanguageString(m_hWnd, lang, text::kPrivateGroups, group_book, sizeof group_book);
  AddGroupsToTree(books_[0], group_book);
  SendDlgItemMessageW(m_hWnd, IDC_BOOK_TREE, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root_));
  const std::u16string profile = abmanager::ProfileFolder();
  if (profile.empty()) return ViewerMessage(text::kNoProfile);
  // The device's and the import's groups, when those books were made; opening a book that is
  // not there would create it empty.
  for (const auto& [book, groups] : {std::pair{books_[1], text::kDeviceGroups}, std::pair{books_[5], text::kImportGroups}}) {
    const std::string name = LanguageText(m_hWnd, lang, groups);
    if (FileExists(profile + u"\\abviewer\\" + plat::FromAnsi(name))) AddGroupsToTree(book, name.c_str());
  }
  // Lists the private book.
  SendDlgItemMessageW(m_hWnd, IDC_BOOK_TREE, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(books_[0]));
}

// Writes the window class and title under the client key for as long as the viewer runs;
// CloseViewer deletes the key. A failure is passed over in silence, and the viewer goes on without
// the entry.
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

// Needs show_furigana_, so OnInitDialog calls it after the name settings are read. Both values
// must be present as DWORDs, or the state stays untouched. They are accepted or refused together:
// field 3 with order 0 becomes field 0, ascending, when the reading column is not shown.
void CAddressViewerDlg::ReadSortOrder() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSortOrderKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  DWORD field = 0, order = 0, type = 0, size = sizeof field;
  const bool has_field = RegQueryValueExA(key, "SortingField", nullptr, &type, reinterpret_cast<BYTE*>(&field),
                                          &size) == ERROR_SUCCESS && type == REG_DWORD;
  // The size is both input and output of the query, so it is set again before the second value.
  size = sizeof order;
  const bool has_order = RegQueryValueExA(key, "SortingOrder", nullptr, &type, reinterpret_cast<BYTE*>(&order),
                                          &size) == ERROR_SUCCESS && type == REG_DWORD;
  RegCloseKey(key);
  if (!has_field || !has_order) return;
  // The reading's field only while its column is shown; anything else sorts by name, ascending.
  const bool accepted = (field <= 2 || (field == 3 && show_furigana_)) && order <= 1;
  ViewerSort().nSortField = accepted ? static_cast<std::int32_t>(field) : 0;
  ViewerSort().bSortAscending = accepted ? static_cast<std::uint8_t>(order) : 1;
}

void CAddressViewerDlg::AddColumns(HMODULE lang) {
  const struct {
    UINT text;
    int width;
  } columns[] = {{67, 153}, {68, 107}, {69, 130}, {kFuriganaColumnText, 100}};
  // The reading column is the fourth and is inserted under show_furigana_ alone. InsertListRow
  // uses the same condition for its sub-items, and the column index is also the sort field's
  // number.
  for (int i = 0; i < (show_furigana_ ? 4 : 3); ++i) {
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

// Deletes the rows the items point to, then the items. Between the two steps the items hold dead
// pointers, so nothing may read the list there. An item that cannot be read gives a null pointer,
// which delete accepts. On an empty list nothing happens, so the calls from CloseViewer and later
// OnDestroy do not collide.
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
  InsertListRow(RowOf(record, last_name_first_, codepage_), image);
}

// The item gets its own heap copy of the row, owned by the list until FreeRows; if the insertion
// fails the copy is deleted here. New rows go to the top, so a listing stands in reverse order
// until SortRows runs.
void CAddressViewerDlg::InsertListRow(const ContactListRow& source, int image) {
  auto* row = new ContactListRow(source);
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
  // The furigana column, when shown, is the fourth.
  const char* columns[3] = {row->fax, row->email, row->furigana};
  for (int sub = 1; sub <= (show_furigana_ ? 3 : 2); ++sub) {
    std::u16string text = plat::FromAnsi(columns[sub - 1]);
    LVITEMW st{};
    st.iSubItem = sub;
    st.pszText = text.data();
    SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&st));
  }
}

// The control passes the lParam values of two items, which are row pointers, so each item must
// have a row. The lambda captures nothing and can thus become a plain callback; it takes column,
// direction and group order from ViewerSort at each comparison.
void CAddressViewerDlg::SortRows() {
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SORTITEMS, 0,
                      reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) {
                        const SortState& s = ViewerSort();
                        return CompareContactListRows(*reinterpret_cast<const ContactListRow*>(a),
                                                      *reinterpret_cast<const ContactListRow*>(b), s.nSortField,
                                                      s.bSortAscending != 0, s.bGroupListSort != 0);
                      }));
}

// Lists a book one contact at a time and shows the running count, then applies the selection marks
// and sorts. The caller has to empty the list first, as rows are only added here. An error return
// shows its message and leaves the rows read so far in place, without marks and unsorted.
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
  // The count text: the device contact book holds 1,000 contacts (375 on the compact model),
  // the others 2,000.
  char device_book[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kDeviceContacts, device_book, sizeof device_book);
  const std::int32_t capacity = std::strcmp(book, device_book) != 0 ? 2000 : kelva_dorn_ == 1 ? 375 : 1000;
  std::int32_t listed = 0;
  // Each round opens the book, asks for one contact into a cleared record and closes the book
  // again. The result -7 is the normal end, and -8 and -10 end the listing with a message; other
  // results are taken as a contact and become a row.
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
    ShowCount(lang.Module(), kContactsCount, ++listed, capacity);
  }
  ShowCount(lang.Module(), kContactsCount, listed, capacity);
  if (SelectionMode()) ApplySelectionMarks(book);
  SortRows();
}

// Gives the rows already listed the images stored for this book in the selection files. Rows are
// matched by contact key, so it works before or after sorting.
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
    // The mask is narrowed to the image before writing back, so the item's row pointer is left
    // alone.
    it.mask = LVIF_IMAGE;
    it.iImage = image;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
}

// Returns the index of the caret's book in books_ order, or -1 for the root, a groups folder or no
// caret. The group's key and name are filled for a group node alone; otherwise they are 0 and
// empty. Callers that care about a groups folder must test for it themselves, as OnChooseDevice
// does.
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
    // Depth is the number of parents: root 0, books 1, folders and contact nodes 2, groups 3.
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
        *group_key = static_cast<std::int32_t>(data);
        *group_name = TreeItemLabel(tree, caret, 65);
      }
      return b;
    }
  }
  return -1;
}

// Selecting the node that is already selected would not report a change. The detour over the root
// makes the tree report one, and so the list is filled again with current images.
void CAddressViewerDlg::Reselect(HTREEITEM item) {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

void CAddressViewerDlg::OnSelectFaxNumber() { RunSelectCommand(true); }
void CAddressViewerDlg::OnSelectEMail() { RunSelectCommand(false); }

// Marks the current choice for fax or mail, or takes the mark away. Selected rows on a groups
// folder are handled group by group; a group node chosen in the tree is handled as all its
// members; in other cases the selected rows themselves are changed. The first two call this method
// again for the members. bLastSelectOk tells those callers whether the inner run came through; it
// is 0 after a refused maximum.
void CAddressViewerDlg::RunSelectCommand(bool fax) {
  HCURSOR cursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  const NodeInfo start = Caret();
  const bool on_group_node = ::GetFocus() == tree && start.depth == 3;
  // The positions are noted before any work, because the commands below fill the list anew and
  // lose the selection. They are kept only when the list has the focus, and put back at the end.
  std::vector<int> remembered;
  if (::GetFocus() == list) {
    for (int i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); i >= 0;
         i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED)))
      remembered.push_back(i);
  }
  groupFlags.bGroupEntryGuard = 0;
  bFaxCommand = fax ? 1 : 0;
  bMailCommand = fax ? 0 : 1;
  // Restores the cursor on each of the returns below.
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
  // The order of the tests matters. With bTreeClickedLast at 1 the group node wins even if rows
  // are still selected; with it at 0 the rows win. At other depths an empty selection changes
  // nothing and goes on to the closing steps.
  if (start.groups_folder) {
    if (!selected.empty()) SelectFolderGroups(fax, session, start.item, start.data);
  } else if (selected.empty() || bTreeClickedLast == 1) {
    if (start.depth == 3 && !SelectGroupMembers(fax, session, book, group_key)) return;
  } else if (!SelectRows(fax, session, book, group_name, group_key, selected)) {
    return;
  }
  // The closing steps.
  if (group_key != 0) {
    if (const int summary = session.SummarizeGroupMembers(book.display, group_key); summary != 0)
      session.UpdateGroupFromMembers(book.display, group_key, summary);
  }
  if (bGroupMode == 1) Reselect(caret);
  bGroupMode = 0;
  bLastSelectOk = 1;
  if (on_group_node) {
    ::SetFocus(list);
    LVITEMW it{};
    it.stateMask = LVIS_SELECTED;
    it.state = LVIS_SELECTED;
    // Item -1 means all items: after a command on a group node every member is shown selected.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
  } else if (!remembered.empty()) {
    ::SetFocus(list);
    for (int i : remembered) {
      LVITEMW it{};
      it.stateMask = LVIS_SELECTED;
      it.state = LVIS_SELECTED;
      SendMessageW(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&it));
    }
  }
}

// Works in two passes over the selected rows: the first counts what would change and checks the
// maximum, the second sets the images. Nothing but ChosenRows is altered before the check, and
// that is put back on refusal, so a refused command leaves images and selection files as they
// were.
bool CAddressViewerDlg::SelectRows(bool fax, SelectionSession& session, const SelectionBook& book,
                                   const std::string& group_name, std::int32_t group_key,
                                   const std::vector<int>& selected) {
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  // Count, check the maximum, then give every row its new image. In group mode a row is
  // chosen only while adding is allowed and unchosen only while removing is.
  auto row_of = [&](int i, int* image) -> const ContactListRow* {
    LVITEMW it{};
    it.mask = LVIF_PARAM | LVIF_IMAGE;
    it.iItem = i;
    if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) || !it.lParam) return nullptr;
    *image = it.iImage;
    return reinterpret_cast<const ContactListRow*>(it.lParam);
  };
  // Outside group mode each change is allowed. In group mode bMayRemove and bNoAdd, set from the
  // group's state, keep a mixed group from having some members added and others removed by one
  // command.
  auto allowed = [&](const RowChange& c) { return bGroupMode == 0 || (c.removes ? bMayRemove == 1 : bNoAdd == 0); };
  const std::int32_t kept_rows = ChosenRows();
  std::int32_t change = 0;
  std::optional<std::int32_t> previous;
  for (int i : selected) {
    int image = 0;
    const ContactListRow* row = row_of(i, &image);
    // Neighbouring rows with the same contact key are counted once.
    if (!row || previous == row->contact_key) continue;
    previous = row->contact_key;
    if (auto c = RowChangeOf(fax, image); c && allowed(*c)) {
      ChosenRows() += c->chosen_rows;
      change += c->count;
    }
  }
  // The maximum covers fax and mail destinations together. With a limit of 100, 98 already chosen
  // and a change of 5 the total is 103, and the message says that there are 3 too many. A change
  // that removes is negative and lowers the total.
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
    return false;
  }
  (fax ? selection.nFaxChosen : selection.nMailChosen) += change;
  std::vector<SelectedRow> rows;
  for (int i : selected) {
    int image = 0;
    const ContactListRow* row = row_of(i, &image);
    if (!row) {
      --ChosenRows();
      continue;
    }
    int after = image;
    // A row whose change is not allowed keeps its image but is still passed on to be saved with
    // it.
    if (auto c = RowChangeOf(fax, image); c && allowed(*c)) after = ImageAfterSelect(fax, image);
    LVITEMW it{};
    it.mask = LVIF_IMAGE;
    it.iItem = i;
    it.iImage = after;
    if (!SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it))) --ChosenRows();
    rows.push_back({row->contact_key, after});
  }
  // Saved before the node is selected again: the new listing reads its marks back from the stored
  // selection, and without this step would show the old ones.
  session.SaveContactSelection(book, rows, group_name, group_key);
  Reselect(caret);
  return true;
}

// Applies the command to all members of the group on the caret. It works out the restrictions,
// selects all rows and runs RunSelectCommand again, which now finds rows selected and goes to
// SelectRows.
bool CAddressViewerDlg::SelectGroupMembers(bool fax, SelectionSession& session, const SelectionBook& book,
                                           std::int32_t group_key) {
  // Must be 0 before the inner run; left at 1, RunSelectCommand would come back into this branch
  // instead of going to the rows.
  bTreeClickedLast = 0;
  bGroupMode = 1;
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  // A group without members has nothing to mark. Run from the group itself, that counts as done;
  // during a folder run it is reported as failed, so that SelectFolderGroups saves no entry for
  // the group.
  if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) <= 0) {
    if (bGroupsFolderRun == 0) return true;
    bLastSelectOk = 0;
    bGroupMode = 0;
    return false;
  }
  int new_image = 0;
  // During a folder run SelectFolderGroups has already set bNoAdd and bMayRemove for this group
  // and saves the entry itself, so both steps are left out here.
  if (bGroupsFolderRun == 0) {
    const std::optional<GroupEntry> entry = session.FindGroupEntry(book.display, group_key);
    const int kind = entry ? 4 : session.GroupKind(group_key, book.groups, book.contacts);
    const GroupCommandRule rule = GroupNodeRule(fax, entry, kind);
    if (!rule.keep_restrictions) {
      bNoAdd = rule.no_add;
      bMayRemove = rule.may_remove;
    }
    new_image = rule.new_image;
  }
  OnSelectAll();
  RunSelectCommand(fax);
  if (bGroupsFolderRun == 0 && bLastSelectOk == 1) session.SaveGroupSelection(fax, book.display, group_key, new_image);
  return true;
}

// Runs the command for each group selected in a groups folder. For each one it moves the caret to
// the group's node, which lists the members, sets the restrictions and calls RunSelectCommand.
// bGroupsFolderRun tells the inner calls that restrictions and saving are handled here. At the end
// the caret goes back to the folder.
void CAddressViewerDlg::SelectFolderGroups(bool fax, SelectionSession& session, HTREEITEM folder, LPARAM folder_data) {
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  bGroupsFolderRun = 1;
  struct Chosen {
    std::int32_t key;
    int image;
  };
  // Keys and images are copied out first, because moving the caret below fills the list anew and
  // frees the rows they come from.
  std::vector<Chosen> groups;
  for (int i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); i >= 0;
       i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) {
    LVITEMW it{};
    it.mask = LVIF_PARAM | LVIF_IMAGE;
    it.iItem = i;
    if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) || !it.lParam) continue;
    groups.push_back({reinterpret_cast<const ContactListRow*>(it.lParam)->contact_key, it.iImage});
  }
  // The folder's book: the private (text 59), device (60) or Import book (66).
  const std::vector<SelectionBook>& books = session.Books();
  const std::string display = folder_data == node::kPrivateGroups  ? books[0].display
                              : folder_data == node::kDeviceGroups ? books[1].display
                              : folder_data == node::kImportGroups ? books[5].display
                                                                   : std::string();
  // The stored entries are read before the first group is run, so each group is judged by its
  // state before the command, even where the runs change the stored selection.
  std::vector<std::pair<std::int32_t, GroupEntry>> entries;
  for (const Chosen& g : groups)
    if (auto e = session.FindGroupEntry(display, g.key)) entries.emplace_back(g.key, *e);
  for (const Chosen& g : groups) {
    HTREEITEM node = ChildWithData(folder, g.key);
    if (!node) continue;
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node));
    ::SetFocus(tree);
    std::int32_t fs = 0, ms = 0;
    for (const auto& [key, e] : entries) {
      if (key != g.key) continue;
      fs = e.fax_selected;
      ms = e.mail_selected;
      break;
    }
    // `own` is the count for the kind being chosen and `other` that of the other kind: for a fax
    // command on a group with 3 fax and 1 mail members selected they are 3 and 1, for a mail
    // command 1 and 3. A group without an entry gives 0 and 0.
    const std::int32_t own = fax ? fs : ms, other = fax ? ms : fs;
    GroupFolderRestrictions(fax, g.image, own, other, &bNoAdd, &bMayRemove);
    RunSelectCommand(fax);
    if (bLastSelectOk == 1)
      session.SaveGroupSelection(fax, display, g.key, GroupFolderNewImage(fax, bNoAdd, g.image, own));
  }
  bGroupsFolderRun = 0;
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(folder));
}

void CAddressViewerDlg::OnSelection() {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  // With no row chosen there is nothing to show, and the command does nothing. After Cancel the
  // node is listed again, so the images follow whatever the dialog left in the selection.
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

// Reads a text value of at most `limit` bytes. A missing key or value, another type, or a longer
// value gives nullopt, so callers can tell "not there" from an empty text.
std::optional<std::string> ReadText(HKEY root, const char* path, const std::string& name, DWORD limit) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  std::string buffer(limit, '\0');
  DWORD type = 0, size = limit;
  const LONG r = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  // Stored text may or may not include its terminator, so the length is searched within the bytes
  // returned: "abc" stored with 3 or with 4 bytes gives the same string.
  buffer.resize(strnlen(buffer.data(), size));
  return buffer;
}

}  // namespace

namespace {

// The menu's entry `id` (or its pop-up at `position` of `parent`) takes text `text_id`; its
// state stays.
void Caption(HWND owner, HMODULE lang, HMENU menu, UINT item, bool by_position, UINT text_id) {
  char text[256] = {};
  LoadLanguageString(owner, lang, text_id, text, sizeof text);
  std::u16string wide = plat::FromAnsi(text);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  info.dwTypeData = wide.data();
  SetMenuItemInfoW(menu, item, by_position ? TRUE : FALSE, &info);
}

// The status texts of the highlighted menu entries and of the tool bar's buttons.
struct CommandText {
  UINT id;
  UINT tip;     // 0: none
  UINT status;  // 0: empty
};
// One row per command: OnMenuSelect shows the status text of the highlighted entry, OnToolTipText
// uses both texts for a button. A command that is not listed has neither, and TextsOf then returns
// null.
constexpr CommandText kCommandTexts[] = {
    {32771, 53, 262},  {32772, 170, 263}, {32773, 54, 264}, {32774, 128, 265}, {32775, 240, 266}, {32778, 177, 271},
    {32780, 176, 270}, {32781, 0, 272},   {32782, 55, 273}, {32783, 0, 269},   {32784, 0, 275},   {32785, 0, 276},
    {32786, 0, 277},   {32787, 0, 278},   {32788, 0, 279},  {32789, 0, 280},   {32790, 0, 281},   {32791, 0, 282},
    {32792, 0, 283},   {32793, 0, 284},   {32794, 0, 285},  {32795, 0, 286},   {32797, 0, 288},   {32807, 50, 50},
    {32808, 241, 241}, {32809, 242, 242}, {32830, 0, 311},  {32835, 0, 267},   {32837, 0, 268},   {32840, 0, 429},
    {32843, 0, 479},   {32844, 0, 480},   {32845, 0, 481},  {32846, 0, 482},   {32850, 0, 483},   {32851, 0, 484},
    {32852, 0, 485},   {57667, 0, 287},   {59392, 0, 274},
};

const CommandText* TextsOf(UINT id) {
  for (const CommandText& c : kCommandTexts)
    if (c.id == id) return &c;
  return nullptr;
}

// The radio mark on device entry `index` (the range is the entries that exist).
void MarkDevice(HMENU devices, std::int32_t index) {
  // The entries have consecutive ids, so three of them span kFirstDeviceCommand to
  // kFirstDeviceCommand + 2. An empty menu, or an invalid handle with its count of -1, is left
  // alone.
  const int count = GetMenuItemCount(devices);
  if (count > 0)
    CheckMenuRadioItem(devices, kFirstDeviceCommand, kFirstDeviceCommand + static_cast<UINT>(count - 1),
                       kFirstDeviceCommand + static_cast<UINT>(index), MF_BYCOMMAND);
}

// Follows pop-up positions downwards: {0, 6} is the seventh entry of the first menu. A missing
// step gives null, which is carried through to the end. An empty path returns `menu` itself, which
// the captions of the menu bar use.
HMENU SubMenuAt(HMENU menu, std::initializer_list<int> path) {
  for (int p : path) menu = menu ? GetSubMenu(menu, p) : nullptr;
  return menu;
}

}  // namespace

void CAddressViewerDlg::CaptionContextMenu(HMODULE lang, HMENU popup) {
  const struct {
    UINT item;
    bool by_position;
    UINT text;
  } captions[] = {{0, true, 126},
                  {32771, false, 49},
                  {32772, false, 56},
                  {kCopyCommand, false, 176},
                  {kPasteCommand, false, 177},
                  {32773, false, 54},
                  {kDeleteCommand, false, 128},
                  {kSelectFaxCommand, false, 187},
                  {5, true, 293},
                  {kSelectMailCommand, false, 370},
                  {kSelectionCommand, false, 197}};
  for (const auto& c : captions) Caption(m_hWnd, lang, popup, c.item, c.by_position, c.text);
}

// Gives the menu its texts and removes the entries that are not offered. The captions come first
// because some are addressed by position, and deleting an entry would shift the positions after
// it. OnInitDialog deletes the vCard entries later for the same reason.
void CAddressViewerDlg::CaptionMenus(HMODULE lang) {
  HMENU menu = ::GetMenu(m_hWnd);
  if (!menu) return;
  const struct {
    std::initializer_list<int> parent;  // pop-up path of the parent menu
    int position;                       // -1: by command id
    UINT id;
    UINT text;
  } captions[] = {
      {{}, 0, 0, 169},       {{0}, -1, 32771, 245}, {{0}, -1, 32772, 246}, {{0}, -1, 32773, 247}, {{0}, -1, 32774, 248},
      {{0}, 6, 0, 249},      {{0}, 8, 0, 172},      {{0}, 9, 0, 173},      {{0}, -1, 32835, 377}, {{0}, -1, 32836, 378},
      {{0}, -1, 32837, 379}, {{0}, -1, 32838, 380}, {{0}, -1, 32783, 174}, {{}, 1, 0, 175},       {{1}, -1, 32780, 250},
      {{1}, -1, 32778, 251}, {{1}, -1, 32781, 178}, {{1}, -1, 32782, 252}, {{}, 2, 0, 179},       {{2}, -1, 59392, 180},
      {{2}, -1, 32784, 181}, {{2}, -1, 32785, 182}, {{2}, -1, 32786, 183}, {{2}, -1, 32787, 184}, {{2}, -1, 32788, 185},
      {{2}, 8, 0, 186},      {{2}, -1, 32789, 253}, {{2}, -1, 32790, 254}, {{2}, -1, 32791, 188}, {{2}, -1, 32792, 189},
      {{2}, -1, 32793, 190}, {{2}, 9, 0, 469},      {{2, 9}, 0, 0, 470},   {{2, 9}, 1, 0, 474},   {{2}, -1, 32843, 475},
      {{2}, -1, 32844, 476}, {{2}, -1, 32845, 477}, {{2}, -1, 32846, 478}, {{2}, -1, 32850, 471}, {{2}, -1, 32851, 472},
      {{2}, -1, 32852, 473}, {{}, 3, 0, 191},       {{3}, -1, 32794, 192}, {{3}, -1, 32795, 193}, {{}, 4, 0, 194},
      {{4}, -1, 57667, 195}, {{4}, -1, 32797, 196},
  };
  for (const auto& c : captions) {
    HMENU parent = SubMenuAt(menu, c.parent);
    if (!parent) continue;
    if (c.position >= 0) Caption(m_hWnd, lang, parent, static_cast<UINT>(c.position), true, c.text);
    else Caption(m_hWnd, lang, menu, c.id, false, c.text);
  }
  EnableMenuItem(menu, 32838, MF_BYCOMMAND | MF_GRAYED);
  // The converter is run by its command only.
  DeleteMenu(menu, 32840, MF_BYCOMMAND);
  // Furigana is offered under the Japanese code page only.
  if (show_furigana_) Caption(m_hWnd, lang, menu, 32830, false, 363);
  else DeleteMenu(menu, 32830, MF_BYCOMMAND);
  CheckMenuItem(menu, 59392, MF_BYCOMMAND | MF_CHECKED);
  CheckMenuItem(menu, 32784, MF_BYCOMMAND | MF_CHECKED);
  CheckMenuRadioItem(menu, 32785, 32788, 32788, MF_BYCOMMAND);
}

// Fills the device submenu from the values Name0, Name1 and so on, up to index 127 and ending at
// the first missing name. The first device takes over the placeholder entry, later ones are
// appended, so the submenu must hold just the placeholder on entry. Without Name0 the placeholder
// stays grey and checked_device_ is -1, which other commands read as "no device".
void CAddressViewerDlg::BuildDeviceMenu(HMODULE lang, const std::string& last_name, bool stop_at_unreadable) {
  checked_device_ = -1;
  HMENU devices = SubMenuAt(::GetMenu(m_hWnd), {0, 6});
  auto first = ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Name0", 256);
  if (!first) {
    if (devices) {
      Caption(m_hWnd, lang, devices, kFirstDeviceCommand, false, 307);
      EnableMenuItem(devices, kFirstDeviceCommand, MF_BYCOMMAND | MF_GRAYED);
    }
    return;
  }
  if (devices) {
    ModifyMenuW(devices, kFirstDeviceCommand, MF_BYCOMMAND | MF_STRING, kFirstDeviceCommand,
                plat::FromAnsi(*first).c_str());
    EnableMenuItem(devices, kFirstDeviceCommand, MF_BYCOMMAND | MF_ENABLED);
  }
  // Device 0 is marked unless a later one matches both the last name and the last address. Two
  // devices of one name are thus told apart by address; a missing address equals no text, not even
  // an empty one.
  std::int32_t checked = 0;
  const std::string last_ip = ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Last Selected IP", 44).value_or("");
  for (int n = 1; n < 128; ++n) {
    auto name = ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Name" + std::to_string(n), 256);
    if (!name) break;
    if (devices)
      AppendMenuW(devices, MF_STRING, kFirstDeviceCommand + static_cast<UINT>(n), plat::FromAnsi(*name).c_str());
    const auto address = ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Address" + std::to_string(n), 44);
    if (*name == last_name && address == last_ip) checked = n;
    if (!address && stop_at_unreadable) break;
  }
  highlighted_menu_id_ = kFirstDeviceCommand;
  checked_device_ = checked;
  if (devices) MarkDevice(devices, checked);
}

// Runs the manager's device choice with the viewer hidden and rebuilds the device submenu from
// what it stored. If the selected address changed, the device's book files, its listed rows and
// its group nodes are dropped as well, because they belong to the former device.
void CAddressViewerDlg::RunDeviceSetting() {
  // Held in an optional so that it can be let go before the window is closed on the failure path
  // below.
  std::optional<LanguageLibrary> language(std::in_place, m_hWnd);
  LanguageLibrary& lang = *language;
  if (!lang) return;
  abmanager::LoadedLibrary manager(u"abmanager.dll");
  if (!manager) return ViewerMessage(text::kNoManager);
  auto choose = manager.Get<void (*)()>("GetDeviceSettings");
  if (!choose) return ViewerMessage(text::kNoProfile);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  // The caret is noted before the choice runs; the later test whether the device book was on show
  // uses this state.
  const NodeInfo s = Caret();
  ::ShowWindow(m_hWnd, SW_HIDE);
  const std::string before = ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Last Selected IP", 44).value_or("");
  bool choice_failed = false;
  try {
    choose();
  } catch (...) {
    // Whatever the choice left half done is not trusted: the viewer says so and closes.
    choice_failed = true;
  }
  ::ShowWindow(m_hWnd, SW_SHOW);
  ::SetForegroundWindow(m_hWnd);
  if (choice_failed) {
    ViewerMessage(text::kDeviceChoiceFailed);
    // Both libraries are let go by hand first, because the message below closes the window while
    // this method is still running.
    manager.Free();
    language.reset();
    ::SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return;
  }
  // The submenu starts again from its grey placeholder.
  if (HMENU devices = SubMenuAt(::GetMenu(m_hWnd), {0, 6})) {
    while (GetMenuItemCount(devices) > 1) DeleteMenu(devices, 1, MF_BYPOSITION);
    ModifyMenuW(devices, 0, MF_BYPOSITION | MF_STRING, kFirstDeviceCommand, u"");
    Caption(m_hWnd, lang.Module(), devices, kFirstDeviceCommand, false, 307);
    EnableMenuItem(devices, kFirstDeviceCommand, MF_BYCOMMAND | MF_GRAYED);
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDeviceListKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    ShowLanguageMessage(m_hWnd, text::kNoDevice, text::kCaption, MB_ICONWARNING, &bMessageBoxOpen);
    return;
  }
  RegCloseKey(key);
  const std::string after = ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Last Selected IP", 44).value_or("");
  if (after != before) {
    // Another device: its book is fetched anew.
    const std::u16string profile = abmanager::ProfileFolder();
    for (UINT book : {text::kDeviceContacts, text::kDeviceGroups}) {
      char name[256] = {};
      LoadLanguageString(m_hWnd, lang.Module(), book, name, sizeof name);
      const std::u16string file = profile + u"\\abviewer\\" + plat::FromAnsi(name);
      if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(file.c_str()))
        return ViewerMessage(text::kOpenFailed);
    }
    HTREEITEM device = books_[1];
    if (s.item == device || s.data == node::kOneTouch || s.data == node::kDeviceGroups ||
        s.parent_data == node::kDeviceGroups) {
      // The list and the caret leave the device book before its group nodes are deleted, so no row
      // or selection of the former device stays on show.
      FreeRows();
      SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(device));
      SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
    }
    HTREEITEM folder =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(device)));
    while (HTREEITEM group = reinterpret_cast<HTREEITEM>(
               SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(folder))))
      SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(group));
  }
  BuildDeviceMenu(lang.Module(), ReadText(HKEY_CURRENT_USER, kDeviceListKey, "Last Selected Name", 256).value_or(""),
                  /*stop_at_unreadable=*/true);
}

void CAddressViewerDlg::OnLdapSetting() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  RunManagerSettings("GetLDAPServerSettings");
}

// Hands the selection counters to the manager's Find in a request and takes them back after the
// call, whatever its result, since contacts can be chosen there too. Result 1 shows the search
// book by way of the root, so that it is listed anew even if it was already selected; result 2
// opens the destinations command.
void CAddressViewerDlg::OnFind() {
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  std::unique_ptr<abmanager::FindContactRequest> request(new (std::nothrow) abmanager::FindContactRequest{});
  if (!request) return ViewerMessage(text::kNoMemory);
  request->nEntryCount = selection.nSelEntryCount;
  request->bFaxAllowed = fax_allowed_;
  request->bMailAllowed = mail_allowed_;
  request->nMaxDestinations = LaunchSettings().nMaxDestinations;
  request->nSelectedCount = ChosenRows();
  request->nFaxCount = selection.nFaxChosen;
  request->nMailCount = selection.nMailChosen;
  abmanager::LoadedLibrary manager(u"abmanager.dll");
  if (!manager) return ViewerMessage(text::kNoManager);
  auto find = manager.Get<std::int32_t (*)(std::uint8_t, std::int32_t, abmanager::FindContactRequest*)>("FindContact");
  if (!find) return ViewerMessage(text::kNoProfile);
  const std::int32_t result = find(ViewerSort().bSortAscending, ViewerSort().nSortField, request.get());
  selection.nFaxChosen = request->nFaxCount;
  selection.nMailChosen = request->nMailCount;
  selection.nSelEntryCount = request->nEntryCount;
  ChosenRows() = request->nSelectedCount;
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  if (result == 1) {
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(books_[4]));
  } else if (result == 2) {
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
    SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(kSelectionCommand, 0), 0);
  }
}

// Creates the toolbar, the status bar and the three image lists. The status bar fills the strip
// from 2 pixels below the tree to 2 above the window's lower edge. On failure it returns false and
// OnInitDialog ends the dialog.
bool CAddressViewerDlg::CreateBars(HMODULE) {
  if (!toolbar_.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT,
                         WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_TOOLTIPS, CRect(0, 0, 0, 0), IDC_TOOL_BAR) ||
      !toolbar_.LoadToolBar(IDR_VIEWER_MENU))
    return false;
  toolbar_.SetWindowPos(nullptr, 7, 12, 500, 27, SWP_NOZORDER);
  RECT tree{}, list{}, client{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_BOOK_TREE), &tree);
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_CONTACT_LIST), &list);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&tree), 2);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&list), 2);
  ::GetClientRect(m_hWnd, &client);
  const RECT bar{tree.left, tree.bottom + 2, list.right, client.bottom - 2};
  if (!status_.Create(WS_VISIBLE | WS_CHILD | SBARS_TOOLTIPS | CCS_NORESIZE | CCS_NOPARENTALIGN, bar, this,
                      IDC_STATUS_BAR))
    return false;
  RECT inside{};
  ::GetClientRect(status_.m_hWnd, &inside);
  // The second part takes 40 percent of the width: with 500 pixels the first ends at 300, and -1
  // lets the second run to the right edge.
  int parts[2] = {inside.right - inside.right * 40 / 100, -1};
  status_.SetParts(2, parts);

  tree_images_ = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 10, 10);
  small_images_ = ImageList_LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_SELECTION_IMAGES), 32, 10,
                                       RGB(255, 0, 255), IMAGE_BITMAP, 0);
  large_images_ = ImageList_LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_LARGE_IMAGES), 64, 10,
                                       RGB(255, 0, 255), IMAGE_BITMAP, 0);
  if (!tree_images_ || !small_images_ || !large_images_) {
    ShowLanguageMessage(m_hWnd, text::kNoMemory, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return false;
  }
  // The order gives the image numbers used by BuildTree: 0 for the root and the books, 1 for
  // folders and groups, 2 for the contact nodes. The image list keeps a copy, so the icon is
  // destroyed after it was added.
  for (UINT icon : {IDI_VIEWER, IDI_GROUP_FOLDER, IDI_ALL_CONTACTS}) {
    HICON h = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(icon), IMAGE_ICON, 16, 16, 0));
    ImageList_AddIcon(tree_images_, h);
    if (h) ::DestroyIcon(h);
  }
  SendDlgItemMessageW(m_hWnd, IDC_BOOK_TREE, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(tree_images_));
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small_images_));
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETIMAGELIST, LVSIL_NORMAL,
                      reinterpret_cast<LPARAM>(large_images_));
  return true;
}

// Decides which destination kinds can be chosen. Outside selection mode all are off; in selection
// mode without launch flags OfferDeviceKinds takes over; with launch flags the buttons and menu
// entries of each refused kind are disabled. "Both" (32852) is greyed as soon as one kind is
// refused.
void CAddressViewerDlg::ApplyDestinationKinds() {
  HMENU types = SubMenuAt(::GetMenu(m_hWnd), {2, 9});
  CToolBarCtrl& buttons = toolbar_.GetToolBarCtrl();
  if (!SelectionMode()) {
    fax_allowed_ = mail_allowed_ = selection_allowed_ = 0;
    for (UINT id : {kSelectFaxCommand, kSelectMailCommand, kSelectionCommand}) buttons.EnableButton(id, FALSE);
    if (types) EnableMenuItem(types, 1, MF_BYPOSITION | MF_GRAYED);
    return;
  }
  const ViewerLaunchSettings& launch = LaunchSettings();
  if (!launch.bLaunchFlagsGiven) return OfferDeviceKinds();
  fax_allowed_ = launch.bFaxAllowed;
  mail_allowed_ = launch.bMailAllowed;
  HMENU menu = ::GetMenu(m_hWnd);
  if (!fax_allowed_) {
    buttons.EnableButton(kSelectFaxCommand, FALSE);
    EnableMenuItem(menu, 32850, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, 32852, MF_BYCOMMAND | MF_GRAYED);
  }
  if (!mail_allowed_) {
    buttons.EnableButton(kSelectMailCommand, FALSE);
    EnableMenuItem(menu, 32851, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, 32852, MF_BYCOMMAND | MF_GRAYED);
  }
  if (!fax_allowed_ && !mail_allowed_) {
    selection_allowed_ = 0;
    buttons.EnableButton(kSelectionCommand, FALSE);
  }
  // The stored default destination kind, among the kinds allowed.
  std::int32_t value = 0;
  LoadOrSaveSetting("DestinationSelection", 0, &value);
  // The stored value is a wish that falls back to what is allowed: 1 (mail) with only fax allowed
  // marks 32850, and 3 (both) with only mail allowed marks 32851. A value outside 1 to 3, or no
  // allowed kind, leaves the marks alone.
  UINT check = 0;
  if (value == 1) check = mail_allowed_ ? 32851 : fax_allowed_ ? 32850 : 0;
  else if (value == 2) check = fax_allowed_ ? 32850 : mail_allowed_ ? 32851 : 0;
  else if (value == 3) check = fax_allowed_ && mail_allowed_ ? 32852 : fax_allowed_ ? 32850 : mail_allowed_ ? 32851 : 0;
  if (check) CheckMenuRadioItem(menu, 32850, 32852, check, MF_BYCOMMAND);
}

void CAddressViewerDlg::SetStatusText(const char* text) {
  if (status_.m_hWnd) status_.SetText(plat::FromAnsi(text).c_str(), 0, 0);
}

// Shows the status text of the highlighted entry and remembers its id, which OnChooseDevice needs.
// For a pop-up the low word is a position, not an id, so it is not stored. When the menu closes,
// the flags are 0xFFFF and include MF_POPUP: the text is cleared and the remembered id stays.
LRESULT CAddressViewerDlg::OnMenuSelect(WPARAM wparam, LPARAM lparam) {
  const UINT id = LOWORD(wparam), flags = HIWORD(wparam);
  LanguageLibrary lang(m_hWnd);
  if (!lang) return 0;
  std::string status;
  if (!(flags & MF_POPUP)) {
    if (id >= kFirstDeviceCommand && id <= kLastDeviceCommand) {
      // A device entry shows its own name; the placeholder shows nothing.
      char16_t name[256] = {};
      GetMenuStringW(reinterpret_cast<HMENU>(lparam), id, name, 256, MF_BYCOMMAND);
      char placeholder[256] = {};
      LoadLanguageString(m_hWnd, lang.Module(), 307, placeholder, sizeof placeholder);
      status = plat::ToAnsi(name);
      if (status == placeholder) status.clear();
    } else if (id == 32836 || id == 32838) {
      char text[256] = {};
      LoadLanguageString(m_hWnd, lang.Module(), id == 32836 ? 381 : 382, text, sizeof text);
      status = text;
    } else if (const CommandText* t = TextsOf(id)) {
      char text[256] = {};
      LoadLanguageString(m_hWnd, lang.Module(), t->status, text, sizeof text);
      status = text;
    }
  }
  SetStatusText(status.c_str());
  if (id != 0 && !(flags & MF_POPUP)) highlighted_menu_id_ = static_cast<std::int32_t>(id);
  return 0;
}

void CAddressViewerDlg::OnToolTipText(UINT, NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  const CommandText* t = TextsOf(static_cast<UINT>(header->idFrom));
  if (!t || t->tip == 0) {
    // A button without a tip puts a blank in the status bar, so the text of the button before it
    // does not linger.
    SetStatusText(" ");
    return;
  }
  char tip[256] = {}, status[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), t->tip, tip, sizeof tip);
  LoadLanguageString(m_hWnd, lang.Module(), t->status, status, sizeof status);
  // The tip's field holds 80 characters: the text is cut to 79 bytes at a character.
  const std::string cut(codepage::CutToBytes(codepage::AnsiCodePage(), tip, sizeof info->szText - 1));
  const std::u16string wide = plat::FromAnsi(cut);
  // Limits the copy by the field's own size as well, whatever the conversion gives, and leaves
  // room for the terminator set below.
  const std::size_t n = std::min<std::size_t>(wide.size(), std::size(info->szText) - 1);
  std::memcpy(info->szText, wide.data(), n * sizeof(char16_t));
  info->szText[n] = 0;
  info->lpszText = info->szText;
  SetStatusText(status);
  *result = 1;
}

// Acts on the id remembered by OnMenuSelect, not on its argument. An id outside the device range,
// or the device already marked, changes nothing. A new device makes the stored device book stale:
// its files, rows, group nodes and selections are dropped in turn.
void CAddressViewerDlg::OnChooseDevice(UINT) {
  const std::int32_t chosen = highlighted_menu_id_;
  if (chosen < static_cast<std::int32_t>(kFirstDeviceCommand) ||
      chosen > static_cast<std::int32_t>(kLastDeviceCommand) ||
      chosen == static_cast<std::int32_t>(kFirstDeviceCommand) + checked_device_)
    return;
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  checked_device_ = chosen - static_cast<std::int32_t>(kFirstDeviceCommand);
  if (HMENU devices = SubMenuAt(::GetMenu(m_hWnd), {0, 6})) MarkDevice(devices, checked_device_);
  const std::u16string profile = abmanager::ProfileFolder();
  if (profile.empty()) {
    ShowLanguageMessage(m_hWnd, text::kNoProfile, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
    return;
  }
  // Files that do not exist are passed over. One that cannot be deleted ends the command with a
  // message, before tree and selections are touched.
  for (UINT book : {text::kDeviceContacts, text::kDeviceGroups}) {
    char name[256] = {};
    LoadLanguageString(m_hWnd, lang.Module(), book, name, sizeof name);
    const std::u16string file = profile + u"\\abviewer\\" + plat::FromAnsi(name);
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (!DeleteFileW(file.c_str())) {
      ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
      return;
    }
  }
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  HTREEITEM device = books_[1];
  std::int32_t group_key = 0;
  std::string group_name;
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_PARAM;
  it.hItem = caret;
  if (caret) SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  // Index 1 is the device book with its one-touch node and its groups. The groups folder is tested
  // on its own, because CurrentBook gives -1 for it.
  if (CurrentBook(&group_key, &group_name) == 1 || (caret && it.lParam == node::kDeviceGroups)) {
    FreeRows();
    SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(device));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
  }
  DeleteGroupNodes(device);
  char label[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kDeviceBook, label, sizeof label);
  SelectionSession session(m_hWnd, selection, groupFlags, &bMessageBoxOpen);
  if (session) session.DropBookSelections(label);
}

// 1 enables a command and 0 greys it, in the menu and on the toolbar alike so that the two agree;
// other values leave that command as it is. The toolbar is skipped while it has no window.
void CAddressViewerDlg::SetCommandStates(std::int32_t new_contact, std::int32_t new_group, std::int32_t properties,
                                         std::int32_t remove, std::int32_t copy, std::int32_t paste) {
  const struct {
    UINT id;
    std::int32_t state;
  } commands[] = {{32771, new_contact}, {32772, new_group}, {32773, properties},
                  {32774, remove},      {32780, copy},      {32778, paste}};
  HMENU menu = ::GetMenu(m_hWnd);
  for (const auto& c : commands) {
    if (c.state != 0 && c.state != 1) continue;
    EnableMenuItem(menu, c.id, MF_BYCOMMAND | (c.state ? MF_ENABLED : MF_GRAYED));
    if (toolbar_.m_hWnd) toolbar_.GetToolBarCtrl().EnableButton(static_cast<int>(c.id), c.state ? TRUE : FALSE);
  }
}

// Sets the commands to suit the node at the caret. A node that can take contacts or groups offers
// Paste only if something of that kind was copied: on a private group with contacts copied the
// states are 1, 0, 1, 1, 1, 1, and on the private groups folder the copied group counts instead.
// The device, import, MAPI and Outlook groups allow only Properties and Copy.
void CAddressViewerDlg::UpdateCommandsForTree(NMHDR*, LRESULT* result) {
  *result = 0;
  HMENU menu = ::GetMenu(m_hWnd);
  if (show_furigana_) EnableMenuItem(menu, 32830, MF_BYCOMMAND | MF_ENABLED);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  auto data_of = [&](HTREEITEM h) -> std::optional<LPARAM> {
    if (!h) return std::nullopt;
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = h;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return std::nullopt;
    return it.lParam;
  };
  const std::optional<LPARAM> data = data_of(caret);
  const std::optional<LPARAM> parent = data_of(
      reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(caret))));
  const int contacts = contacts_copied_ ? 1 : 0, group = group_copied_ ? 1 : 0;
  auto is = [&](std::initializer_list<LPARAM> values) {
    for (LPARAM v : values)
      if (data == v) return true;
    return false;
  };
  auto under = [&](std::initializer_list<LPARAM> folders) {
    for (LPARAM v : folders)
      if (parent == v) return true;
    return false;
  };
  if (data) {
    if (*data == node::kPrivate) SetCommandStates(1, 1, 0, 0, 0, contacts || group);
    else if (*data == node::kPrivateAll) SetCommandStates(1, 0, 0, 0, 0, contacts);
    else if (under({node::kPrivateGroups})) SetCommandStates(1, 0, 1, 1, 1, contacts);
    else if (*data == node::kPrivateGroups) SetCommandStates(0, 1, 0, 0, 0, group);
    else if (under({node::kDeviceGroups, node::kImportGroups, 1010, 1011})) SetCommandStates(0, 0, 1, 0, 1, 0);
    else if (is({node::kRoot, node::kDevice, node::kMapi, node::kOutlook, node::kSearch, node::kImport, node::kMapiAll,
                 node::kOutlookAll, node::kSearchAll, node::kOneTouch, node::kDeviceGroups, 1010, 1011,
                 node::kImportGroups, node::kImportAll}))
      SetCommandStates(0, 0, 0, 0, 0, 0);
  }
  if (SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_GETITEMCOUNT, 0, 0) > 0)
    EnableMenuItem(menu, 32781, MF_BYCOMMAND | MF_ENABLED);
}

void CAddressViewerDlg::OnAbout() {
  CViewerAboutDlg about(this);
  about.DoModal();
}

// The four entries are stored as 1 to 4: 32843 gives 1 and 32846 gives 4. OnInitDialog adds 32842
// again to mark the entry at the next start.
void CAddressViewerDlg::OnChooseDataSource(UINT id) {
  CheckMenuRadioItem(::GetMenu(m_hWnd), 32843, 32846, id, MF_BYCOMMAND);
  std::int32_t value = static_cast<std::int32_t>(id - 32842);
  LoadOrSaveSetting("DataSourceValue", 1, &value);
}

void CAddressViewerDlg::OnChooseDestinationType(UINT id) {
  // Fax is stored as 2, Mail as 1 and Both as 3.
  CheckMenuRadioItem(::GetMenu(m_hWnd), 32850, 32852, id, MF_BYCOMMAND);
  std::int32_t value = id == 32850 ? 2 : id == 32851 ? 1 : 3;
  LoadOrSaveSetting("DestinationSelection", 1, &value);
}

BOOL CAddressViewerDlg::PreTranslateMessage(MSG* msg) {
  // The Applications key opens the list's context menu.
  constexpr WPARAM kApplicationsKey = 0x5D;
  if (msg->message == WM_KEYDOWN && msg->wParam == kApplicationsKey &&
      msg->hwnd == ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST)) {
    ShowListMenu(POINT{}, -1, true);
    return TRUE;
  }
  if (msg->message == WM_KEYDOWN && msg->wParam == kApplicationsKey &&
      msg->hwnd == ::GetDlgItem(m_hWnd, IDC_BOOK_TREE)) {
    ShowTreeMenu(
        reinterpret_cast<HTREEITEM>(SendDlgItemMessageW(m_hWnd, IDC_BOOK_TREE, TVM_GETNEXTITEM, TVGN_CARET, 0)));
    return TRUE;
  }
  // The accelerators are tried against the main window, so they work while the tree or the list
  // has the focus. They come before the base class, which handles the dialog's own keys.
  if (accelerators_ && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      ::TranslateAcceleratorW(m_hWnd, accelerators_, msg))
    return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CAddressViewerDlg::OnSplitterMoved(NMHDR* header, LRESULT* result) {
  *result = 0;
  RelayoutBySplitter(reinterpret_cast<SplitterNotify*>(header)->delta);
}

// Moves the tree's right edge and the list's left edge by the same distance, so the gap between
// them keeps its width: with 30 the tree grows by 30 pixels and the list loses 30. The change is
// relative to the present places, so a caller passes the movement, not a position.
void CAddressViewerDlg::RelayoutBySplitter(int delta) {
  const bool rtl = (::GetWindowLongW(m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  for (int id : {IDC_BOOK_TREE, IDC_CONTACT_LIST}) {
    HWND control = ::GetDlgItem(m_hWnd, id);
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // In a mirrored window left and right are exchanged, so that the edge moved below is the one
    // next to the splitter.
    if (rtl) std::swap(r.left, r.right);
    (id == IDC_BOOK_TREE ? r.right : r.left) += delta;
    ::MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
}

// The order matters: the worker is awaited before anything is taken away, and the rows are freed
// while the list still exists to name them. The child windows are still alive when this message
// arrives.
void CAddressViewerDlg::OnDestroy() {
  AwaitWorker();
  FreeRows();
  if (help_window_ && ::IsWindow(help_window_)) ::SendMessageW(help_window_, WM_CLOSE, 0, 0);
  help_window_ = nullptr;
  if (progress_) progress_->DestroyWindow();
  progress_.reset();
  if (wait_) wait_->DestroyWindow();
  wait_.reset();
  // The image lists are taken from the controls before they are destroyed. A list view destroys
  // the lists it holds when it goes, and each would otherwise be destroyed twice.
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
  SendDlgItemMessageW(m_hWnd, IDC_BOOK_TREE, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
  for (HIMAGELIST* list : {&small_images_, &large_images_, &tree_images_}) {
    if (*list) ImageList_Destroy(*list);
    *list = nullptr;
  }
  CDialog::OnDestroy();
}

// Sets the window up in an order the steps depend on: the name settings decide menus, columns and
// accepted sort fields; the bars must exist before buttons are disabled; the layout is remembered
// before the splitter shifts it. It returns TRUE on the failure paths too, after ending the
// dialog.
BOOL CAddressViewerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LanguageLibrary lang(m_hWnd);
  if (!lang) return TRUE;
  Publish();
  std::int32_t unused = 0;
  EnsureDwordSetting("FTPContact", 400, 0, &unused);
  EnsureDwordSetting("FTPGroup", 200, 0, &unused);
  codepage_ = GetACP();
  {
    // The reading (furigana) and the name order, from the settings file when it is on.
    const NameSettings names = ReadNameSettings(/*create=*/true);
    if (names.failure) {
      ViewerMessage(names.failure);
      EndDialog(0);
      return TRUE;
    }
    show_furigana_ = names.furigana;
    last_name_first_ = names.last_name_first;
  }
  SendDlgItemMessageW(m_hWnd, IDC_CONTACT_LIST, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_VIEWER)))
    SendMessageW(m_hWnd, WM_SETICON, 1 /* the large icon */, reinterpret_cast<LPARAM>(icon));
  CaptionMenus(lang.Module());
  bVCardOffered = VCardOffered() ? 1 : 0;
  if (!bVCardOffered) {
    DeleteMenu(::GetMenu(m_hWnd), kImportVCardCommand, MF_BYCOMMAND);
    DeleteMenu(::GetMenu(m_hWnd), kExportVCardCommand, MF_BYCOMMAND);
  }
  BuildDeviceMenu(lang.Module(), ReadText(HKEY_CURRENT_USER, kSettingsKey, "Last RetName", 256).value_or(""),
                  /*stop_at_unreadable=*/false);
  accelerators_ = ::LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_VIEWER_MENU));
  if (!CreateBars(lang.Module())) {
    EndDialog(0);
    return TRUE;
  }
  AddColumns(lang.Module());
  // Has to stand before the splitter block, which moves tree and list by the stored offset. Taken
  // later, the offset would be counted a second time at each new layout.
  RememberLayout();
  {
    // The splitter bar over its invisible place, at the stored offset.
    RECT place{}, tree{};
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_SPLITTER_PLACE), &place);
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_BOOK_TREE), &tree);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    tree_width_ = tree.right - tree.left;
    const int offset = StoredSplitOffset(tree_width_);
    if (splitter_.Create(WS_CHILD | WS_VISIBLE, place, this, IDC_SPLITTER_PLACE, offset)) {
      RelayoutBySplitter(offset);
      splitter_.SetLimits(tree_width_ / 2, tree_width_ / 3, -1, offset);
    }
  }
  ReadSortOrder();
  {
    HMENU menu = ::GetMenu(m_hWnd);
    const SortState& sort = ViewerSort();
    CheckMenuRadioItem(menu, 32792, 32793, sort.bSortAscending ? 32792 : 32793, MF_BYCOMMAND);
    static constexpr UINT kFieldItems[4] = {32789, 32790, 32791, 32830};
    // The mask keeps the index within the four entries: fields 0 to 2 are the first three columns,
    // 3 the reading.
    CheckMenuItem(menu, kFieldItems[sort.nSortField & 3], MF_BYCOMMAND | MF_CHECKED);
    std::int32_t source = 0;
    LoadOrSaveSetting("DataSourceValue", 0, &source);
    if (source >= 1 && source <= 4)
      CheckMenuRadioItem(menu, 32843, 32846, 32842 + static_cast<UINT>(source), MF_BYCOMMAND);
  }
  if (HMENU system = ::GetSystemMenu(m_hWnd, FALSE)) {
    DeleteMenu(system, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(system, SC_SIZE, MF_BYCOMMAND);
  }
  ApplyDestinationKinds();
  if (SelectionMode()) {
    // Both selection files start empty, so marks of an earlier run do not show up in this one.
    // Without them a selection cannot be kept, so a failed write ends the dialog.
    for (const char16_t* name : {u"TempSel", u"TempGrpSel"}) {
      if (!plat::WriteWholeFile(SelectionFile(name), {})) {
        ShowLanguageMessage(m_hWnd, text::kOpenFailed, text::kCaption, MB_ICONERROR, &bMessageBoxOpen);
        EndDialog(0);
        return TRUE;
      }
    }
    // The first paint says so when no book holds a contact.
    bSomeBookHasContacts = 0;
    // The contact books in turn, stopping at the first that holds something. The result is used by
    // OnPaint, once the window is visible.
    for (UINT book : {148u, 150u, 152u, 154u, 156u, 157u}) {
      char name[256] = {};
      LoadLanguageString(m_hWnd, lang.Module(), book, name, sizeof name);
      if (BookHasContacts(name)) {
        bSomeBookHasContacts = 1;
        break;
      }
    }
  }
  // Last, so that the private book is listed in the sort order, the mode and the selection
  // files just set.
  BuildTree(lang.Module());
  bFirstPaintPending = 1;
  return TRUE;
}

// Cancel closes the window in selection mode only, while OnClose works in both modes. Neither does
// anything while a worker is busy, because the worker still needs the window.
void CAddressViewerDlg::OnCancel() {
  if (SelectionMode() && bWorkerBusy == 0) CloseViewer();
}

void CAddressViewerDlg::OnClose() {
  if (bWorkerBusy == 0) CloseViewer();
}

// Ends the viewer in an orderly way: it frees the rows, deletes the selection files, removes the
// key written by Publish and stores the sort order. OnSelection does not come through here when
// its dialog is accepted and frees the rows itself; the selection files then stay for the caller.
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
    // A key that was already gone is as good as one deleted. On any other failure the sort order
    // is not written; the message is shown, and the dialog ends all the same.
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

// Tells whether a book has contacts. A missing file is answered with false before the library is
// touched. If the library or the book cannot be opened, the error is shown and the answer is true,
// so that the first paint does not add its message about empty books. A count of 0 or -7 means
// none.
bool CAddressViewerDlg::BookHasContacts(const char* name) {
  const std::u16string folder = abmanager::ProfileFolder();
  if (folder.empty()) {
    ViewerMessage(text::kNoProfile);
    return false;
  }
  if (GetFileAttributesW((folder + u"\\abviewer\\" + plat::FromAnsi(name)).c_str()) == INVALID_FILE_ATTRIBUTES)
    return false;
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    ViewerMessage(text::kNoDatabase);
    return true;
  }
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto count_of = db.Get<std::int32_t (*)()>("GetContactCount");
  if (!open || !close || !count_of || !abmanager::OpenBookWithRetry(open, close, name, 'r')) {
    ViewerMessage(text::kOpenFailed);
    return true;
  }
  const std::int32_t n = count_of();
  close();
  return n != 0 && n != -7;
}

void CAddressViewerDlg::OnPaint() {
  { CPaintDC paint(this); }
  if (!::IsWindowEnabled(m_hWnd) || !SelectionMode()) return;
  // The caller waits for the choice: the window is never minimised. The frame is refreshed
  // only when something was taken away, so that a paint does not cause the next one.
  auto refresh = [this] {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  };
  if (HMENU system = ::GetSystemMenu(m_hWnd, FALSE)) {
    for (UINT item : {static_cast<UINT>(SC_MINIMIZE), static_cast<UINT>(SC_RESTORE)})
      if (DeleteMenu(system, item, MF_BYCOMMAND)) refresh();
  }
  if (const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE); style & WS_MINIMIZEBOX) {
    ::SetWindowLongW(m_hWnd, GWL_STYLE, style & ~WS_MINIMIZEBOX);
    refresh();
  }
  // The flag is lowered before the messages are shown: a message box runs its own message loop, in
  // which a further paint can arrive and would otherwise show them again. The notes on missing
  // kinds are left out when the caller gave the kinds itself.
  if (bFirstPaintPending != 1) return;
  bFirstPaintPending = 0;
  const bool flags_given = LaunchSettings().bLaunchFlagsGiven != 0;
  if (fax_allowed_ == 0 && !flags_given) ViewerMessage(330, MB_ICONEXCLAMATION);
  if (mail_allowed_ == 0 && !flags_given) ViewerMessage(361, MB_ICONEXCLAMATION);
  if (bSomeBookHasContacts == 0) ViewerMessage(358, MB_ICONINFORMATION);
}

// The language library is loaded directly here, and its failure is told in a fixed text, since the
// translated ones are in that library. The help window is remembered so that OnDestroy can close
// it.
void CAddressViewerDlg::OnHelpContents() {
  HMODULE lang = LoadLibraryW(u"ablang.dll");
  if (!lang) {
    MessageBoxW(m_hWnd, u"Failed to load ablang.dll", u"Korvath Address Book", MB_OK | MB_ICONERROR);
    return;
  }
  char pattern[256] = {};
  LoadLanguageString(m_hWnd, lang, kHelpFileText, pattern, sizeof pattern);
  FreeLibrary(lang);
  const std::u16string found = FindSystemFile(pattern);
  if (found.empty()) return ViewerMessage(kNoHelpFile);
  help_window_ = HtmlHelpW(m_hWnd, found.c_str(), HH_DISPLAY_INDEX, 0);
}

LRESULT CAddressViewerDlg::OnHelpRequest(WPARAM, LPARAM) {
  // Not over one of the window's message boxes.
  if (bMessageBoxOpen == 0) OnHelpContents();
  return TRUE;
}

}  // namespace abviewer
