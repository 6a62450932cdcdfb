// The automatic download's wizard: its flow and its box, folder, target-folder and options
// pages.
#include "AutoDownload/wizard.h"

#include <win/errhandlingapi.h>
#include <win/fileapi.h>
#include <win/memoryapi.h>
#include <win/shlobj.h>
#include <win/winerror.h>
#include <win/winreg.h>
#include <win/winuser.h>

#include <plat/unicode.h>

#include <algorithm>
#include <cstdio>
#include <string.h>

#include "AutoDownload/settings.h"
#include "AutoDownload/summary.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/download.h"
#include "boxbrowse/properties.h"
#include "src/texts.h"

using boxui::Text;

namespace {

// The box page's Advanced listing, kept until the wizard ends.
HGLOBAL g_hModuleCollection = nullptr;
// Entries in g_hModuleCollection. It bounds every index into the listing, so it must change
// together with the handle; FreeModuleCollection resets both.
int g_nModuleCount = 0;
// The chosen folders' names, in the order of g_adSettings.folderNumbers.
std::vector<std::string> g_folderNames;

// Searched with find_first_of, so the order of the characters has no meaning. The space is in the
// set as well.
constexpr char16_t kRefusedPasswordCharacters[] = u"*?\"<>|/.%$@!+&^#~`' (),[]{}=-_:;";
// Seven characters, and CFolderPath::OnChar passes that count as a literal: a character added here
// needs the 7 there changed too. Backslash and colon are left out because a path needs them.
constexpr char16_t kRefusedPathCharacters[] = u"/*?\"<>|";

// A text of blanks only is emptied by the first loop, so `first` stays 0 and the result is an
// empty string.
std::u16string Trimmed(std::u16string text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  return text.substr(first);
}

// "%.3d" pads the number to at least three digits: 7 and "Scans" give "007 Scans", while 1234
// keeps its four digits. snprintf cuts a longer text to 299 bytes.
std::string BoxText(DWORD number, const char* name) {
  char text[300];
  std::snprintf(text, sizeof text, "%.3d %s", static_cast<int>(number), name);
  return text;
}

// Comes after a page's Queue... calls. An error is not passed on, so the calling page carries on
// and closes whatever the outcome.
void WriteKey() {
  CSHLIBException error;
  if (g_pBackEnd) g_pBackEnd->WriteSettings(kAutoDownloadKey, &error);
}

// folderNumbers, folderKinds and g_folderNames are parallel: index i means the same folder in all
// three, so they are emptied together with the count. The stored values are left alone;
// DeleteChosenFolderValues removes those.
void ClearChosenFolders() {
  g_adSettings.folderNumbers.clear();
  g_adSettings.folderKinds.clear();
  g_adSettings.folderCount = 0;
  g_folderNames.clear();
}

// Deletes "Folder0", "Name0", "Folder1", ... until one is missing, then "Folders Selected".
void DeleteChosenFolderValues() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(kAutoDownloadKey).c_str(), 0, KEY_ALL_ACCESS, &key) != 0) return;
  // The failing delete is the loop's only end. With two folders stored, Folder0, Name0, Folder1
  // and Name1 go and the delete of Folder2 fails. This relies on the numbering having no gaps,
  // which OnNext of the folder page ensures by counting up from 0.
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", "Folder", i);
    if (RegDeleteValueW(key, plat::FromUtf8(name).c_str()) != 0) break;
    std::snprintf(name, sizeof name, "%s%d", "Name", i);
    if (RegDeleteValueW(key, plat::FromUtf8(name).c_str()) != 0) break;
  }
  RegDeleteValueW(key, u"Folders Selected");
  RegCloseKey(key);
}

// Null when there is no box list or the index lies outside it, so callers must test the result.
// The shared index is read once, so the value that is checked is also the value that is used.
const BoxListEntry* CurrentBox() {
  const int index = g_nBoxIndex;
  return g_pBoxEntries && index >= 0 && index < g_nBoxCount ? &g_pBoxEntries[index] : nullptr;
}

// A list view's one column as wide as its client area.
void OneColumn(CListCtrl& list) {
  RECT client;
  ::GetClientRect(list.GetSafeHwnd(), &client);
  list.InsertColumn(0, u"", LVCFMT_LEFT, client.right - client.left);
}

// The list view only refers to the image list, so `images` must live as long as the list is shown;
// the pages hold it as a member for that reason.
void LoadImages(CImageList& images, CListCtrl& list, UINT bitmap) {
  CBitmap picture;
  if (!images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 1)) return;
  // The bitmap is a strip of 16-pixel pictures that Add splits up; the magenta pixels become the
  // transparent part. A row's image number is the position in this strip.
  if (picture.LoadBitmap(bitmap)) images.Add(&picture, RGB(255, 0, 255));
  list.SetImageList(&images, LVSIL_SMALL);
}

}  // namespace

// Also called when nothing is held, and then just resets. Clearing the handle keeps a second call
// from freeing the same memory again.
void FreeModuleCollection() {
  if (g_hModuleCollection) GlobalFree(g_hModuleCollection);
  g_hModuleCollection = nullptr;
  g_nModuleCount = 0;
}

// ---- What every page shares

BEGIN_MESSAGE_MAP(CADWizardPage, CDialog)
ON_BN_CLICKED(1013, &CADWizardPage::OnBack)
END_MESSAGE_MAP()

BOOL CADWizardPage::PreTranslateMessage(MSG* msg) {
  // Caught before the dialog's own key handling, so F1 works whichever control has the focus. TRUE
  // ends the processing of the message.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
    CSHLIBPropertySheet::ShowHelp(nullptr, 20480);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

// Needs the page's controls to exist, so the pages call it after CDialog::OnInitDialog.
void CADWizardPage::SetUpPage(UINT title, UINT panel, std::initializer_list<UINT> panel_texts) {
  SetWindowText(Text(title).c_str());
  HWND side = ::GetDlgItem(m_hWnd, static_cast<int>(panel));
  for (UINT t : panel_texts) {
    // An empty row separates the texts: with {474, 481} it is added before 481 but not before 474.
    // The comparison is by value, so a later text equal to the first would get no empty row.
    if (side && t != *panel_texts.begin()) ::SendMessageW(side, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
    AddPanelText(side, Text(t));
  }
  SetDlgItemText(1013, Text(383).c_str());
  SetDlgItemText(1011, Text(384).c_str());
  SetDlgItemText(IDCANCEL, Text(3).c_str());
  // The left edges are measured from the right edge: Back spans 315 to 220, Next 210 to 115 and
  // Cancel 105 to 10, which leaves gaps and a right margin of 10 units each.
  const int ids[] = {1013, 1011, IDCANCEL}, lefts[] = {315, 210, 105}, widths[] = {95, 95, 95};
  PlaceBottomButtons(this, ids, lefts, widths, 3);
}

std::u16string CADWizardPage::FieldText(int id) const {
  HWND field = ::GetDlgItem(m_hWnd, id);
  // The reported length leaves out the terminating null, so one more character is reserved for
  // GetWindowTextW to write it. The resize then cuts the text to the number of characters really
  // copied, 0 for an empty field.
  std::u16string text(static_cast<size_t>(::GetWindowTextLengthW(field)) + 1, u'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
  return text;
}

void CADWizardPage::Stop(const std::u16string& text) const {
  ::MessageBoxW(m_hWnd, text.c_str(), Text(355).c_str(), MB_ICONSTOP);
}

void CADWizardPage::ReportLostConnection() const {
  // SendMessageW returns only after the browser has handled the message, so callers that show an
  // error afterwards do so with the browser already informed.
  if (m_pBrowser && m_pBrowser->GetSafeHwnd()) ::SendMessageW(m_pBrowser->GetSafeHwnd(), WM_BOX_USER_7, 3, 0);
}

// ---- The box page

BEGIN_MESSAGE_MAP(CADWizardDlgStep1, CADWizardPage)
ON_BN_CLICKED(1011, &CADWizardDlgStep1::OnNext)
ON_BN_CLICKED(4253, &CADWizardDlgStep1::OnAdvanced)
ON_EN_CHANGE(1010, &CADWizardDlgStep1::OnPasswordChange)
ON_NOTIFY(LVN_ITEMCHANGED, 1000, &CADWizardDlgStep1::OnBoxChanged)
END_MESSAGE_MAP()

BOOL CADWizardDlgStep1::OnInitDialog() {
  CDialog::OnInitDialog();
  SetUpPage(403, 4043, {474, 481});
  SetDlgItemText(4171, Text(74).c_str());
  SetDlgItemText(4212, plat::FromUtf8(g_szDeviceName).c_str());
  SetDlgItemText(4213, Text(221).c_str());
  SetDlgItemText(4214, Text(387).c_str());
  SetDlgItemText(4172, Text(514).c_str());
  SetDlgItemText(4245, (Text(392) + Text(408)).c_str());
  SetDlgItemText(4253, Text(513).c_str());
  Enable(1013, false);  // the first page
  m_list.SubclassDlgItem(1000, this);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  LoadImages(m_images, m_list, 4255);
  OneColumn(m_list);
  ::SendDlgItemMessageW(m_hWnd, 1010, EM_LIMITTEXT, 10, 0);
  // The field and both buttons start disabled and must be so before a row is selected below: that
  // selection reaches OnBoxChanged, which enables what suits the box.
  Enable(1010, false);
  Enable(1011, false);
  Enable(4253, false);
  DWORD last = 0;
  const bool known = ReadSettingNumber(kAutoDownloadKey, "Last Selected Box ID", &last);
  const int count = g_pBoxEntries ? static_cast<int>(g_nBoxCount) : 0;
  for (int i = 0; i < count; ++i) {
    const BoxListEntry& box = g_pBoxEntries[i];
    const std::u16string text = plat::FromUtf8(BoxText(box.boxNumber, box.boxName));
    const int row = m_list.InsertItem(i, text.c_str(), box.isProtected ? 0 : 1);
    // The row carries its index into g_pBoxEntries; OnBoxChanged turns it back into g_nBoxIndex.
    m_list.SetItemData(row, static_cast<DWORD_PTR>(i));
  }
  // The box is looked up by its number and not by the stored list index, so it is found again when
  // the list has changed. `known` keeps the initial 0 in `last` from matching a box numbered 0
  // when nothing is stored.
  for (int i = 0; known && i < count; ++i)
    if (g_pBoxEntries[i].boxNumber == last) {
      m_list.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      m_list.EnsureVisible(i, FALSE);
    }
  return TRUE;
}

// False also when no box is current, so callers then treat the password as empty.
bool CADWizardDlgStep1::Protected() const {
  const BoxListEntry* box = CurrentBox();
  return box && box->isProtected;
}

void CADWizardDlgStep1::OnBoxChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  // The notification also comes for a row that loses its selection, so the list itself is asked
  // for the present one instead of reading the header.
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) {
    Enable(1010, false);
    Enable(1011, false);
    Enable(4253, false);
    return;
  }
  // The shared index and number change with each selection, long before Finish.
  // RunAutoDownloadWizard therefore saves both at its start and puts them back on a cancel.
  g_nBoxIndex = static_cast<int>(m_list.GetItemData(row));
  if (const BoxListEntry* box = CurrentBox()) g_nBoxNumber = box->boxNumber;
  // Emptying the field raises EN_CHANGE, and OnPasswordChange then disables Next and Advanced. The
  // Enable calls must come after this line, or a box without a password could not be continued
  // with.
  SetDlgItemText(1010, u"");
  const bool locked = Protected();
  Enable(1010, locked);
  Enable(1011, !locked);
  Enable(4253, !locked);
}

void CADWizardDlgStep1::OnPasswordChange() {
  const std::u16string text = FieldText(1010);
  // Pasted text can hold a refused character anywhere: "ab*cd" gives cut 2 and leaves "ab".
  const size_t cut = text.find_first_of(kRefusedPasswordCharacters);
  if (cut != std::u16string::npos) {
    // The text from the refused character on is dropped; the shorter text is no new choice.
    HWND field = ::GetDlgItem(m_hWnd, 1010);
    ::SetWindowTextW(field, text.substr(0, cut).c_str());
    ::SendMessageW(field, EM_SETSEL, cut, static_cast<LPARAM>(cut));
    ::SetFocus(field);
    // Setting the shorter text has already run this handler again and enabled the buttons for it.
    // Disabling them here, afterwards, makes the user type once more before going on.
    Enable(1011, false);
    Enable(4253, false);
    return;
  }
  Enable(1011, !text.empty());
  Enable(4253, !text.empty());
}

void CADWizardDlgStep1::RefusePassword() {
  HWND field = ::GetDlgItem(m_hWnd, 1010);
  ::SetWindowTextW(field, u"");
  ::SetFocus(field);
  Enable(1011, false);
  Enable(4253, false);
}

// The password is queued from g_szBoxPassword, so callers must fill that buffer first. "Last
// Selected Box num" is the index in the list, "Last Selected Box ID" the box's own number, which
// OnInitDialog uses to find the box again.
void CADWizardDlgStep1::KeepChoice() {
  const BoxListEntry* box = CurrentBox();
  const std::string name = box ? box->boxName : "";
  QueueNumber("Last Selected Box num", static_cast<DWORD>(g_nBoxIndex.load()));
  QueueBoxPassword(g_szBoxPassword);
  QueueNumber("Last Selected Box ID", g_nBoxNumber);
  QueueText("MFP Name", name);
  WriteKey();
  g_strADBoxName = name;
  g_adSettings.boxText = BoxText(g_nBoxNumber, name.c_str());
  g_adSettings.boxNumber = static_cast<int>(g_nBoxNumber.load());
}

void CADWizardDlgStep1::OnNext() {
  if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0) return;
  // For a box without protection the password is empty, which also overwrites one kept from an
  // earlier choice.
  std::string password = Protected() ? plat::ToUtf8(FieldText(1010)) : std::string();
  if (Protected()) {
    CSHLIBException error;
    // The check uses the local copy, so a refused password leaves g_szBoxPassword and the stored
    // choice as they were.
    if (!g_pBackEnd || !g_pBackEnd->CheckBoxAccess(g_nBoxNumber, password.c_str(), &error)) {
      Stop(error.IsCode(1216) ? Text(52) : plat::FromUtf8(error.BuildMessage()));
      explicit_bzero(password.data(), password.size());
      RefusePassword();
      return;
    }
  }
  std::snprintf(g_szBoxPassword, sizeof g_szBoxPassword, "%s", password.c_str());
  // explicit_bzero is used because a compiler may drop an ordinary memset on a string that is
  // about to be destroyed.
  explicit_bzero(password.data(), password.size());
  KeepChoice();
  EndDialog(kNext);
}

// Unlike OnNext this makes no CheckBoxAccess call: a failing GetCollection is what refuses the
// choice. KeepChoice runs only after the listing has succeeded.
void CADWizardDlgStep1::OnAdvanced() {
  if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0) return;
  std::string password = Protected() ? plat::ToUtf8(FieldText(1010)) : std::string();
  std::snprintf(g_szBoxPassword, sizeof g_szBoxPassword, "%s", password.c_str());
  explicit_bzero(password.data(), password.size());
  // The user may have come back from a later page with a listing still held; assigning the new
  // handle over it would leak the old one.
  FreeModuleCollection();
  CSHLIBException error;
  int count = 0;
  HGLOBAL listing = g_pBackEnd ? g_pBackEnd->GetCollection(0, &count, &error) : nullptr;
  // The error code decides, not the handle: a null listing without an error is accepted and gives
  // a folder page with no rows.
  if (!g_pBackEnd || error.GetCode() != 0) {
    if (listing) GlobalFree(listing);
    if (!error.IsConnectionValid() && error.IsNotCode(1216)) ReportLostConnection();
    Stop(plat::FromUtf8(error.BuildMessage()));
    RefusePassword();
    return;
  }
  g_hModuleCollection = listing;
  g_nModuleCount = listing ? count : 0;
  KeepChoice();
  // Read again on the target-folder page, where it selects the length check, and in
  // RunAutoDownloadWizard, where it decides which page Back leads to.
  g_adSettings.advanced = 1;
  EndDialog(kAdvanced);
}

// ---- The folder page

BEGIN_MESSAGE_MAP(CADWizardDlgStep1_New, CADWizardPage)
ON_BN_CLICKED(1011, &CADWizardDlgStep1_New::OnNext)
ON_BN_CLICKED(1013, &CADWizardDlgStep1_New::OnFolderBack)
ON_NOTIFY(LVN_ITEMCHANGED, 4243, &CADWizardDlgStep1_New::OnRowChanged)
END_MESSAGE_MAP()

BOOL CADWizardDlgStep1_New::OnInitDialog() {
  CDialog::OnInitDialog();
  SetUpPage(508, 4043, {505, 509});
  SetDlgItemText(4212, plat::FromUtf8(g_adSettings.boxText).c_str());
  SetDlgItemText(4172, Text(506).c_str());
  SetDlgItemText(4245, (Text(507) + Text(408)).c_str());
  m_list.SubclassDlgItem(4243, this);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  LoadImages(m_images, m_list, 4291);
  OneColumn(m_list);
  const auto* items =
      g_hModuleCollection ? static_cast<const BoxCollectionItem*>(GlobalLock(g_hModuleCollection)) : nullptr;
  for (int i = 0; items && i < g_nModuleCount; ++i) {
    // Only entries of kind 0 get a row. The row data keeps the entry's index in the listing, so
    // OnNext can read number, kind and name without depending on the row's position.
    if (items[i].kind != 0) continue;
    const std::u16string text = plat::FromUtf8(BoxText(items[i].id, items[i].name));
    const int row = m_list.InsertItem(m_list.GetItemCount(), text.c_str(), 6);
    m_list.SetItemData(row, static_cast<DWORD_PTR>(i));
  }
  if (items) GlobalUnlock(g_hModuleCollection);
  return TRUE;
}

void CADWizardDlgStep1_New::OnRowChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  // Changes of a row's text or image come without LVIF_STATE and are ignored.
  if (change->iItem < 0 || !(change->uChanged & LVIF_STATE)) return;
  // A row is selected exactly when it is checked.
  const bool checked = m_list.GetCheck(change->iItem);
  const bool selected = (m_list.GetItemState(change->iItem, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  // This call raises the same notification again. The nested call finds both states equal and does
  // nothing, which ends the recursion.
  if (checked != selected) m_list.SetItemState(change->iItem, checked ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void CADWizardDlgStep1_New::OnNext() {
  // The old values must go before the new ones are written: after an earlier choice of five
  // folders, a new choice of two would otherwise leave Folder2 to Folder4 and their names behind.
  DeleteChosenFolderValues();
  ClearChosenFolders();
  const auto* items =
      g_hModuleCollection ? static_cast<const BoxCollectionItem*>(GlobalLock(g_hModuleCollection)) : nullptr;
  std::string longest;
  // Each row keeps its entry's position (folders come first in a listing, so row i is entry i).
  for (int row = 0; items && row < m_list.GetItemCount(); ++row) {
    const int at = static_cast<int>(m_list.GetItemData(row));
    if (!m_list.GetCheck(row) || at < 0 || at >= g_nModuleCount) continue;
    g_adSettings.folderNumbers.push_back(static_cast<int>(items[at].id));
    g_adSettings.folderKinds.push_back(static_cast<int>(items[at].kind));
    // The name is copied into the vector, so it stays valid after the listing is unlocked below.
    g_folderNames.emplace_back(items[at].name);
    if (g_folderNames.back().size() > longest.size()) longest = g_folderNames.back();
  }
  if (items) GlobalUnlock(g_hModuleCollection);
  const size_t n = g_folderNames.size();
  // No checked row is accepted as well: the count is then 0, the loop writes nothing and the page
  // still ends with Next.
  QueueNumber("Folders Selected", static_cast<DWORD>(n));
  for (size_t i = 0; i < n; ++i) {
    QueueNumber("Folder" + std::to_string(i), static_cast<DWORD>(g_adSettings.folderNumbers[i]));
    QueueText("Name" + std::to_string(i), g_folderNames[i]);
  }
  WriteKey();
  // The target-folder page adds this name's length to the folder's, to make sure that the longest
  // path still fits.
  g_strLongestFolderName = longest;
  g_adSettings.folderCount = static_cast<int>(n);
  EndDialog(kNext);
}

// Replaces the base page's Back, because the box page can lead to another box, for which neither
// the listing nor the chosen folders would hold.
void CADWizardDlgStep1_New::OnFolderBack() {
  FreeModuleCollection();
  ClearChosenFolders();
  EndDialog(kBack);
}

// ---- The folder field

BEGIN_MESSAGE_MAP(CFolderPath, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

void CFolderPath::OnChar(UINT ch, UINT, UINT) {
  // The range test comes before the cast, which keeps only 16 bits: 0x1002F would otherwise look
  // like '/'. A refused character returns without Default(), so the edit control never receives
  // it.
  if (ch < 0x10000 && std::char_traits<char16_t>::find(kRefusedPathCharacters, 7, static_cast<char16_t>(ch))) return;
  Default();
}

// ---- The target-folder page

BEGIN_MESSAGE_MAP(CADWizardDlgStep2, CADWizardPage)
ON_BN_CLICKED(1011, &CADWizardDlgStep2::OnNext)
ON_BN_CLICKED(1013, &CADWizardDlgStep2::OnTargetBack)
ON_BN_CLICKED(1004, &CADWizardDlgStep2::OnBrowse)
ON_EN_CHANGE(4164, &CADWizardDlgStep2::OnFolderChange)
END_MESSAGE_MAP()

BOOL CADWizardDlgStep2::OnInitDialog() {
  CDialog::OnInitDialog();
  SetUpPage(405, 4043, {475});
  SetDlgItemText(4215, Text(95).c_str());
  SetDlgItemText(1004, Text(388).c_str());
  m_folder.SubclassDlgItem(4164, this);
  // Setting the folder text at the end raises EN_CHANGE, and OnFolderChange then enables Next. If
  // no folder can be proposed, the field stays empty and Next disabled.
  Enable(1011, false);
  std::string stored;
  std::u16string folder;
  if (ReadSettingText(kAutoDownloadKey, "Target Folder", &stored)) {
    folder = plat::FromUtf8(stored);
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  } else {
    char16_t documents[MAX_PATH] = {};
    SHGetFolderPathW(m_hWnd, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
    folder = documents;
  }
  // Creating the folder doubles as the test for it. "Already exists" and "access denied", which an
  // existing drive root can give, still allow the folder as a proposal; another error, such as a
  // missing drive, leaves the field empty.
  if (!CreateDirectoryW(folder.c_str(), nullptr)) {
    const DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) return TRUE;
  }
  SetDlgItemText(4164, folder.c_str());
  return TRUE;
}

void CADWizardDlgStep2::OnFolderChange() { Enable(1011, !Trimmed(FieldText(4164)).empty()); }

void CADWizardDlgStep2::OnBrowse() {
  const std::u16string title = Text(375);
  // The callback gets a pointer into this string through lParam, so it must stay alive until
  // SHBrowseForFolderW returns.
  const std::u16string start = FieldText(4164);
  char16_t display[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = m_hWnd;
  info.pszDisplayName = display;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = [](HWND browser, UINT message, LPARAM, LPARAM data) -> int {
    // The start folder can be selected only once the browse window exists, hence in
    // BFFM_INITIALIZED. TRUE says that `data` is a path string and not an item list.
    if (message == BFFM_INITIALIZED) ::SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
  };
  info.lParam = reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return;
  char16_t path[MAX_PATH] = {};
  if (SHGetPathFromIDListW(chosen, path)) {
    std::u16string folder = path;
    // A drive root such as "C:\" already ends in a backslash; "C:\Docs" gets one added.
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    SetDlgItemText(4164, folder.c_str());
  }
  // The item list belongs to the caller and is released whether or not it could be turned into a
  // path.
  ILFree(chosen);
}

// Emptying the field raises EN_CHANGE, so OnFolderChange disables Next until something is typed or
// chosen.
void CADWizardDlgStep2::Refuse(UINT text) {
  Stop(Text(text));
  SetDlgItemText(4164, u"");
  ::SetFocus(::GetDlgItem(m_hWnd, 4164));
}

void CADWizardDlgStep2::OnNext() {
  std::u16string folder = Trimmed(FieldText(4164));
  // Two forms pass: a network path that begins with two backslashes and has no three in a row, or
  // a drive path such as "C:\Docs" without doubled backslashes. "C:Docs" and "Docs\New" are
  // refused.
  const bool network =
      folder.size() >= 2 && folder.compare(0, 2, u"\\\\") == 0 && folder.find(u"\\\\\\") == std::u16string::npos;
  const bool drive =
      folder.find(u"\\\\") == std::u16string::npos && folder.size() >= 3 && folder[1] == u':' && folder[2] == u'\\';
  if (!network && !drive) return Refuse(377);
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // The backslashes at the end were stripped first, so exactly one is left there and names can be
  // appended directly: "C:\Docs" and "C:\Docs\" both become "C:\Docs\".
  folder += u'\\';
  if (g_adSettings.advanced == 1) {
    // Room is needed for the longest chosen folder name and one more character. A folder of 200
    // characters with a name of 55 gives 256 and passes; a name of 56 gives 257 and is refused.
    if (folder.size() + plat::FromUtf8(g_strLongestFolderName).size() + 1 > 256) return Refuse(515);
  } else if (folder.size() > 256) {
    return Refuse(377);
  }
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + u"*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // These two codes lead to the offer to create the folder. Other failures, such as denied
    // access, are shown with the system's own text, and the field is emptied.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      char16_t system_text[512] = {};
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, system_text, 512,
                     nullptr);
      Stop(system_text);
      SetDlgItemText(4164, u"");
      return;
    }
    // Yes creates the folder, No returns to the field with its text selected, and Cancel ends the
    // page with IDCANCEL, which cancels the whole wizard.
    const int answer = ::MessageBoxW(m_hWnd, Text(376).c_str(), Text(355).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return EndDialog(IDCANCEL);
    if (answer != IDYES) {
      ::SendDlgItemMessageW(m_hWnd, 4164, EM_SETSEL, 0, -1);
      ::SetFocus(::GetDlgItem(m_hWnd, 4164));
      return;
    }
    if (!CreateFolderPath(plat::ToUtf8(folder))) {
      Stop(Text(377));
      return;
    }
  } else {
    FindClose(search);
  }
  const std::string target = plat::ToUtf8(folder);
  QueueText("Target Folder", target);
  WriteKey();
  g_adSettings.targetFolder = target;
  EndDialog(kNext);
}

// The folder page records its choice anew when it is left with Next. The listing itself is kept,
// because that page fills its rows from it again.
void CADWizardDlgStep2::OnTargetBack() {
  ClearChosenFolders();
  EndDialog(kBack);
}

// ---- The options page

namespace {
// `entry` is the position in the format list. Entries 0 and 2, and the -1 of an empty selection,
// share text 284.
UINT ExplanationOf(int entry) { return entry == 1 ? 496 : entry == 3 ? 497 : 284; }
}  // namespace

BEGIN_MESSAGE_MAP(CADWizardDlgStep3, CADWizardPage)
ON_BN_CLICKED(1011, &CADWizardDlgStep3::OnNext)
ON_BN_CLICKED(1009, &CADWizardDlgStep3::OnHalving)
ON_EN_CHANGE(1003, &CADWizardDlgStep3::OnIntervalChange)
ON_CBN_SELCHANGE(4043, &CADWizardDlgStep3::OnFormatChange)
END_MESSAGE_MAP()

BOOL CADWizardDlgStep3::OnInitDialog() {
  CDialog::OnInitDialog();
  SetUpPage(404, 4240, {476, 480});
  const std::pair<int, UINT> labels[] = {{4224, 393}, {4225, 406}, {1009, 141}, {4226, 395}, {4227, 118}, {4251, 511},
                                         {4250, 510}, {4252, 512}, {4229, 470}, {4230, 471}, {4231, 472}, {4232, 473}};
  for (const auto& [id, text] : labels) SetDlgItemText(id, Text(text).c_str());
  // The position in the list is the value stored as "File Format", so the order of these texts
  // must stay as it is. The same holds for the compression list below.
  for (UINT t : {226u, 225u, 224u, 306u})
    ::SendDlgItemMessageW(m_hWnd, 4043, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(t).c_str()));
  for (UINT t : {332u, 331u, 333u})
    ::SendDlgItemMessageW(m_hWnd, 4109, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(t).c_str()));
  ::SendDlgItemMessageW(m_hWnd, 1003, EM_LIMITTEXT, 4, 0);
  DWORD n = 0;
  // A missing value or one past the last entry selects entry 2.
  const int format = ReadSettingNumber(kAutoDownloadKey, "File Format", &n) && n <= 3 ? static_cast<int>(n) : 2;
  ::SendDlgItemMessageW(m_hWnd, 4043, CB_SETCURSEL, static_cast<WPARAM>(format), 0);
  SetDlgItemText(4034, Text(ExplanationOf(format)).c_str());
  const int compression = ReadSettingNumber(kAutoDownloadKey, "Compression", &n) && n <= 2 ? static_cast<int>(n) : 0;
  ::SendDlgItemMessageW(m_hWnd, 4109, CB_SETCURSEL, static_cast<WPARAM>(compression), 0);
  std::string interval;
  if (!ReadSettingText(kAutoDownloadKey, "Polling Interval", &interval)) interval = "5";
  SetDlgItemText(1003, plat::FromUtf8(interval).c_str());
  ::CheckDlgButton(m_hWnd, 1009, g_bShrinkToHalf ? BST_CHECKED : BST_UNCHECKED);
  // Only a stored 0 unchecks the box; a missing value counts as "delete".
  const bool keep = ReadSettingNumber(kAutoDownloadKey, "Delete after download", &n) && n == 0;
  ::CheckDlgButton(m_hWnd, 4251, keep ? BST_UNCHECKED : BST_CHECKED);

  CSHLIBException error;
  if (g_pBackEnd && g_pBackEnd->GetEngineInfo(&error, nullptr)) {
    g_bTimeQuerySupported = 1;
  } else if (error.IsCode(1630)) {
    // The device cannot list by time: every pass lists and deletes all documents.
    g_bTimeQuerySupported = 0;
    ::CheckDlgButton(m_hWnd, 4251, BST_CHECKED);
    for (int id : {4251, 4250, 4252}) Enable(id, false);
  } else {
    if (!error.IsConnectionValid()) ReportLostConnection();
    Stop(Text(516) + u"\n" + plat::FromUtf8(error.BuildMessage()) + u"\n");
    // Ending the dialog during its initialisation keeps the page from being shown: DoModal returns
    // kBack and the wizard goes to the target-folder page.
    EndDialog(kBack);
  }
  return TRUE;
}

void CADWizardDlgStep3::OnFormatChange() {
  const int entry = static_cast<int>(::SendDlgItemMessageW(m_hWnd, 4043, CB_GETCURSEL, 0, 0));
  SetDlgItemText(4034, Text(ExplanationOf(entry)).c_str());
}

void CADWizardDlgStep3::OnHalving() {
  // Takes effect on the click and not with Next. The flag is set before the browser receives the
  // command, so it already holds the new state while the command is handled.
  g_bShrinkToHalf = ::IsDlgButtonChecked(m_hWnd, 1009) == BST_CHECKED ? 1 : 0;
  if (m_pBrowser && m_pBrowser->GetSafeHwnd()) ::SendMessageW(m_pBrowser->GetSafeHwnd(), WM_COMMAND, 32783, 0);
}

void CADWizardDlgStep3::OnIntervalChange() {
  const std::u16string text = Trimmed(FieldText(1003));
  // A single character that is not a digit empties the whole field: "5a" becomes "", not "5".
  if (text.find_first_not_of(u"0123456789") != std::u16string::npos) {
    HWND field = ::GetDlgItem(m_hWnd, 1003);
    ::SendMessageW(field, EM_SETSEL, 0, -1);
    ::SetWindowTextW(field, u"");
    ::SetFocus(field);
    Enable(1011, false);
    return;
  }
  Enable(1011, !text.empty());
}

void CADWizardDlgStep3::OnNext() {
  const std::u16string text = Trimmed(FieldText(1003));
  // Built digit by digit: "15" gives 1, then 1 * 10 + 5 = 15. A text of zeros gives 0 and is
  // refused below, as is an empty one.
  int interval = 0;
  for (char16_t c : text)
    if (c >= u'0' && c <= u'9') interval = interval * 10 + (c - u'0');
  if (interval == 0) {
    ::MessageBoxW(m_hWnd, Text(255).c_str(), Text(6).c_str(), MB_ICONSTOP);
    SetDlgItemText(1003, u"");
    ::SetFocus(::GetDlgItem(m_hWnd, 1003));
    return;
  }
  const int format = static_cast<int>(::SendDlgItemMessageW(m_hWnd, 4043, CB_GETCURSEL, 0, 0));
  const int compression = static_cast<int>(::SendDlgItemMessageW(m_hWnd, 4109, CB_GETCURSEL, 0, 0));
  AutoDownloadSettings& s = g_adSettings;
  s.pollingInterval = interval;
  // The settings record counts formats from 1, the key from 0: the third entry is kept as 3 here
  // and queued as 2 below.
  s.fileFormat = format + 1;
  s.compression = compression;
  // Without listing by time the check box is ignored and deleting is forced, matching the disabled
  // box on the page.
  s.deleteAfterDownload = g_bTimeQuerySupported == 1 ? (::IsDlgButtonChecked(m_hWnd, 4251) == BST_CHECKED ? 1 : 0) : 1;
  QueueNumber("File Format", static_cast<DWORD>(format));
  QueueNumber("Compression", static_cast<DWORD>(compression));
  QueueText("Polling Interval", plat::ToUtf8(text));
  QueueNumber("Delete after download", static_cast<DWORD>(s.deleteAfterDownload));
  WriteKey();
  EndDialog(kNext);
}

// ---- The flow

bool RunAutoDownloadWizard(CWnd* browser) {
  const int index_before = g_nBoxIndex;
  const DWORD number_before = g_nBoxNumber;
  enum class Page { kBox, kFolders, kTarget, kOptions, kSummary, kDone, kCancelled } page = Page::kBox;
  while (page != Page::kDone && page != Page::kCancelled) {
    INT_PTR end = IDCANCEL;
    switch (page) {
      case Page::kBox: {
        // Reset on each visit, so that a user who went through Advanced, came back and now presses
        // Next takes the short route without the folder page.
        g_adSettings.advanced = 0;
        CADWizardDlgStep1 dialog(browser);
        end = dialog.DoModal();
        // Any other end code, IDCANCEL as well as a failure to open the dialog, cancels the
        // wizard.
        page = end == CADWizardPage::kNext       ? Page::kTarget
               : end == CADWizardPage::kAdvanced ? Page::kFolders
                                                 : Page::kCancelled;
        break;
      }
      case Page::kFolders: {
        CADWizardDlgStep1_New dialog(browser);
        end = dialog.DoModal();
        page = end == CADWizardPage::kNext   ? Page::kTarget
               : end == CADWizardPage::kBack ? Page::kBox
                                             : Page::kCancelled;
        break;
      }
      case Page::kTarget: {
        CADWizardDlgStep2 dialog(browser);
        end = dialog.DoModal();
        // Back retraces the way the user came: to the folder page after Advanced, otherwise
        // straight to the box page.
        page = end == CADWizardPage::kNext                                 ? Page::kOptions
               : end == CADWizardPage::kBack && g_adSettings.advanced == 1 ? Page::kFolders
               : end == CADWizardPage::kBack                               ? Page::kBox
                                                                           : Page::kCancelled;
        break;
      }
      case Page::kOptions: {
        CADWizardDlgStep3 dialog(browser);
        end = dialog.DoModal();
        page = end == CADWizardPage::kNext   ? Page::kSummary
               : end == CADWizardPage::kBack ? Page::kTarget
                                             : Page::kCancelled;
        break;
      }
      case Page::kSummary: {
        CADWizardDlgSmry dialog(browser);
        end = dialog.DoModal();
        page = end == CADWizardDlgSmry::kFinish ? Page::kDone
               : end == CADWizardDlgSmry::kBack ? Page::kOptions
                                                : Page::kCancelled;
        break;
      }
      default: break;
    }
  }
  if (page == Page::kDone) return true;
  // The pages have written to the shared state and the key as they were left, so a cancel must
  // undo that here, whichever page it came from.
  FreeModuleCollection();
  ClearChosenFolders();
  g_nBoxIndex = index_before;
  g_nBoxNumber = number_before;
  g_nLastADSetting = 0;
  CSHLIBException error;
  // Removes the whole key, so values stored by an earlier completed run go as well and the next
  // wizard starts from its defaults.
  if (g_pBackEnd) g_pBackEnd->DeleteSettingsKey(kAutoDownloadKey, &error);
  return false;
}
