// The viewer's main window: a modal dialog of the private window class with the book tree
// and the contact list, published under the client key while it is open.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "afx/afxext.h"
#include "afx/afxwin.h"
#include "contactdb/records.h"
#include "language.h"
#include "listing.h"
#include "plat/codepage.h"
#include "about.h"
#include "probe.h"
#include "progress.h"
#include "selection.h"
#include "splitter.h"
#include "win/commctrl.h"

namespace abmanager {
class LoadedLibrary;
}

namespace abviewer {

// Tree item data of the fixed nodes.
namespace node {
inline constexpr LPARAM kRoot = 1001, kPrivate = 1002, kDevice = 1003, kMapi = 1004, kOutlook = 1005;
inline constexpr LPARAM kSearch = 1006, kImport = 1007;
inline constexpr LPARAM kPrivateGroups = 1008, kDeviceGroups = 1009, kImportGroups = 1012;
inline constexpr LPARAM kPrivateAll = 1013, kMapiAll = 1014, kOutlookAll = 1015, kSearchAll = 1016, kImportAll = 1017;
inline constexpr LPARAM kOneTouch = 1018;
}  // namespace node

inline constexpr UINT kSelectFaxCommand = 32807, kSelectMailCommand = 32808, kSelectionCommand = 32809;
// The device submenu's entries: 32853 + the device number.
inline constexpr UINT kFirstDeviceCommand = 32853, kLastDeviceCommand = 32980;
inline constexpr UINT kAboutCommand = 32797;
inline constexpr UINT kImportCsvCommand = 32835, kExportCsvCommand = 32837;
inline constexpr UINT kImportVCardCommand = 32836, kExportVCardCommand = 32838;
// Sent and posted by the CSV workers to the main window: hide the progress window; the
// worker has ended.
inline constexpr UINT kCsvHideProgress = WM_APP + 0x143, kCsvWorkerEnded = WM_APP + 0x144;
inline constexpr UINT kDeleteCommand = 32774, kDeleteWorkerEnded = WM_APP + 0x145;
inline constexpr UINT kCopyCommand = 32780, kPasteCommand = 32778, kSelectAllCommand = 32781;

inline constexpr const char* kClientKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client";
// The devices the discovery stored ("Name" and "Address" followed by the device number).
inline constexpr const char* kDeviceListKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer";
inline constexpr const char* kSortOrderKey = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\SortOrder";

// The item data of a tree node.
inline LPARAM TreeItemData(HWND tree, HTREEITEM item) {
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_PARAM;
  it.hItem = item;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return it.lParam;
}

// The label of a tree node, at most `chars` - 1 characters, as ANSI text.
inline std::string TreeItemLabel(HWND tree, HTREEITEM item, int chars = 260) {
  std::u16string text(static_cast<std::size_t>(chars), u'\0');
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_TEXT;
  it.hItem = item;
  it.pszText = text.data();
  it.cchTextMax = chars;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return plat::ToAnsi(text.c_str());
}

// The contact list's sort state, one per loaded library.
struct SortState {
  std::uint8_t bSortAscending = 1;
  std::int32_t nSortField = 0;
  std::uint8_t bGroupListSort = 0;
};
SortState& ViewerSort();

class CAddressViewerDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CAddressViewerDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  // The accelerators (Select All, Copy, Paste, Delete) before the dialog's own keys.
  BOOL PreTranslateMessage(MSG* msg) override;

  // Text `text_id` of the language library in a box of the window (caption text 58).
  void ViewerMessage(UINT text_id, UINT icon = MB_ICONERROR) {
    ShowLanguageMessage(m_hWnd, text_id, text::kCaption, icon, &bMessageBoxOpen);
  }

  // Frees the list, removes the selection files, the published key and stores the sort order.
  void CloseViewer();

  // 1 when vCard import and export are offered (the object model starts and both vCard
  // classes are registered), set when the window opens.
  std::uint8_t bVCardOffered = 0;
  // 1 while a CSV worker runs (it clears the flag at its end).
  std::atomic<std::int32_t> bWorkerBusy{0};
  // 1 while a box of the window or of a worker is shown.
  BoxOpenFlag bMessageBoxOpen{0};

  // The selection of destination-selection mode.
  SelectionCounters selection;
  GroupSelectionFlags groupFlags;
  std::uint8_t bFaxCommand = 0, bMailCommand = 0, bGroupMode = 0, bLastSelectOk = 1, bTreeClickedLast = 0;
  // The row operation's restrictions in group mode, and a group command from a groups folder.
  std::uint8_t bNoAdd = 0, bMayRemove = 0, bGroupsFolderRun = 0;

 protected:
  LRESULT OnProbe(WPARAM, LPARAM) { return 8060; }
  void OnClose();
  void OnDestroy();
  void OnTreeSelChanged(NMHDR* header, LRESULT* result);
  void OnSelectFaxNumber();
  void OnSelectEMail();
  void OnSelection();
  // The device chosen in the device submenu (the entry highlighted last).
  void OnChooseDevice(UINT id);
  LRESULT OnMenuSelect(WPARAM wparam, LPARAM lparam);
  // The Default Configuration choices, stored at once (one choice, one write).
  void OnChooseDataSource(UINT id);
  void OnAbout();
  // The list lost the focus: the edit commands follow the tree's node.
  void UpdateCommandsForTree(NMHDR* header, LRESULT* result);
  void OnChooseDestinationType(UINT id);
  void OnToolTipText(UINT id, NMHDR* header, LRESULT* result);
  // New Contact and New Group into the private book; Properties of a contact or a group.
  void OnNewContact();
  void OnNewGroup();
  void OnProperties();
  // A command on a groups folder with a focused group row runs again on that group's node.
  bool FollowFocusedGroupRow(UINT command);
  // Device Setting: the manager's device choice; another device drops the device book and
  // the submenu is built again.
  void RunDeviceSetting();
  void OnLdapSetting();
  // Help contents at the index (57667 and WM_HELP); the help window is closed with the window.
  void OnHelpContents();
  LRESULT OnHelpRequest(WPARAM, LPARAM);
  // In selection mode: no minimising, and the first paint's warnings.
  void OnPaint();
  // The contact book `name` of the data folder holds contacts (true too when it cannot be
  // read after its message).
  bool BookHasContacts(const char* name);
  HWND help_window_ = nullptr;
  std::uint8_t bFirstPaintPending = 0, bSomeBookHasContacts = 1;
  // The manager's find dialog with the window's selection counts.
  void OnFind();
  // Delete: a private group from the tree, or the selected rows by the delete worker.
  void OnDelete();
  LRESULT OnDeleteWorkerEnded(WPARAM, LPARAM);
  void OnImportCsv();
  void OnExportCsv();
  LRESULT OnCsvHideProgress(WPARAM, LPARAM);
  LRESULT OnCsvWorkerEnded(WPARAM, LPARAM);
  void OnImportVCard();
  void OnExportVCard();
  // The splitter bar moved: the tree's right edge and the list's left edge follow.
  void OnSplitterMoved(NMHDR* header, LRESULT* result);
  void RelayoutBySplitter(int delta);
  // Copy and Paste: contacts and groups of any book into the private book.
  void OnCopy();
  void OnPaste();
  void OnSelectAll();
  // Drag and drop from the list or the tree onto the private book's nodes.
  void OnListBeginDrag(NMHDR* header, LRESULT* result);
  void OnTreeBeginDrag(NMHDR* header, LRESULT* result);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  // The list's context menu (a right click, or the Applications key with `by_key`).
  void OnListRightClick(NMHDR* header, LRESULT* result);
  void ShowListMenu(POINT screen, int row_found, bool by_key);
  void OnListDoubleClick(NMHDR* header, LRESULT* result);
  // The tree's context menu, for the node under a right click or, by the key, the selected one.
  void OnTreeRightClick(NMHDR* header, LRESULT* result);
  void ShowTreeMenu(HTREEITEM item);
  void CaptionContextMenu(HMODULE lang, HMENU popup);
  // The edit commands by the list's selection and the tree's node; the handlers that call it.
  void UpdateCommandsForList();
  void OnListItemChanged(NMHDR* header, LRESULT* result);
  void OnListClick(NMHDR* header, LRESULT* result);
  void OnTreeClick(NMHDR* header, LRESULT* result);
  void OnTreeKillFocus(NMHDR* header, LRESULT* result);
  LRESULT OnActivateMessage(WPARAM wparam, LPARAM lparam);
  std::uint8_t bSelectAllRunning = 0;
  bool tree_focus_leaving_ = false;
  // Exit, the bars' switches, the view modes and the sort commands.
  void OnExit();
  void OnViewToolbar();
  void OnViewStatusBar();
  void OnViewMode(UINT id);
  void OnSortCommand(UINT id);
  // Protocol settings and the converter through the manager's dialogs; neither has a menu entry.
  void OnProtocolSettings();
  void OnRunConverter();
  // A click on a column header sorts by that column, or turns the order round when the list is
  // sorted by it already; the Sort By marks follow.
  void OnContactListColumnClick(NMHDR* header, LRESULT* result);
  // A settings dialog of the manager without arguments, by its export's name (messages 335 and
  // 102 when the library or the export is missing).
  void RunManagerSettings(const char* name);

 private:
  HTREEITEM Insert(HTREEITEM parent, HMODULE lang, UINT text_id, LPARAM data, int image);
  HTREEITEM InsertText(HTREEITEM parent, const char* label, LPARAM data, int image);
  void AddGroupsToTree(HTREEITEM book, const char* group_book);
  void BuildTree(HMODULE lang);
  void Publish();
  bool SelectionMode() const;
  void ReadSortOrder();
  void AddColumns(HMODULE lang);
  // Frees the rows' records and empties the list.
  void FreeRows();
  void InsertRow(const contactdb::ContactRecord& record, int image);
  void SortRows();
  // Every used contact of `book`, the book opened and closed around each contact.
  void ListBookContacts(const char* book);
  // The device submenu: one entry per device the discovery stored, the radio mark on the one
  // whose "Name" + n equals the last fetched device's name and "Address" + n the last selected
  // address (0 otherwise); one grey placeholder without devices.
  // At start-up the last fetched device's name is "Last RetName"; after Device Setting it is
  // "Last Selected Name", and an unreadable address ends the list after its entry.
  void BuildDeviceMenu(HMODULE lang, const std::string& last_name, bool stop_at_unreadable);
  // The menu captions from the language library.
  void CaptionMenus(HMODULE lang);
  // Tool bar, status bar and the image lists; false after the failure's message.
  bool CreateBars(HMODULE lang);
  // Buttons 8 to 10 and the Type Selection entries by the destination kinds offered.
  void ApplyDestinationKinds();
  // Without the caller's flags: the kinds the device behind the printer takes, all of them
  // when no device address can be derived from the printer.
  void OfferDeviceKinds();
  // New Contact, New Group, Properties, Delete, Copy and Paste: 1 enables the menu entry and
  // its button, 0 greys both, any other value leaves the command as it is.
  void SetCommandStates(std::int32_t new_contact, std::int32_t new_group, std::int32_t properties, std::int32_t remove,
                        std::int32_t copy, std::int32_t paste);
  // The status bar's first pane.
  void SetStatusText(const char* text);
  // The device book, its groups folder or its one-touch folder (`data`), the book fetched first
  // when it is not on disk yet; false when the selection handler ends here (nothing fetched).
  bool ShowDeviceBook(LPARAM data);
  // The number of the list's columns.
  int ListColumnCount() const;
  // The list's style and background of view `id` (32785 to 32788), without reloading it.
  void ApplyListView(UINT id);
  // The refresh command: the book of the selected node loaded again (the device book probed,
  // deleted and fetched anew), and its device-book part.
  void OnRefreshBook();
  void RefreshDeviceBook(HMODULE lang, HTREEITEM book);
  // 1 while the refresh fetches the device book again: the fetch then skips the device checks.
  std::int32_t refreshInProgress = 0;
  // True while the device node collapses before a fetch: the selection it moves from a folder
  // to the device node lists nothing of its own.
  bool collapsing_device_ = false;
  // The probe before a fetch (message 226 when no channel opens).
  ProbeOutcome ProbeDevice(const std::string& address);
  // The group nodes under the first child (the groups folder) of `book` removed.
  void DeleteGroupNodes(HTREEITEM book);
  // The fax and e-mail columns back when only the name column (and the reading) is left.
  void RestoreContactColumns(HMODULE lang);
  // The device book's contacts that have a one-touch number.
  void ListOneTouchContacts(const char* book);
  // The select commands: the chosen kind of the selected rows toggled, the entries written;
  // on a group node or on groups of a groups folder, the members' destinations.
  void RunSelectCommand(bool fax);
  // The row operation over the selected rows; false when the maximum refused it.
  bool SelectRows(bool fax, SelectionSession& session, const SelectionBook& book, const std::string& group_name,
                  std::int32_t group_key, const std::vector<int>& selected);
  // The group-node path; false when the run ends without the closing steps.
  bool SelectGroupMembers(bool fax, SelectionSession& session, const SelectionBook& book, std::int32_t group_key);
  // The groups-folder path over the selected group rows.
  void SelectFolderGroups(bool fax, SelectionSession& session, HTREEITEM folder, LPARAM folder_data);
  // The book of the tree's caret (0..5 in the tree's order), -1 for none; and, when the caret
  // is a group node, its key and name.
  int CurrentBook(std::int32_t* group_key, std::string* group_name) const;
  // Selects the root and then `item` again, so that the list is rebuilt from the files.
  void Reselect(HTREEITEM item);
  // The entries of the contact selection file that mark rows of book file `book`.
  void ApplySelectionMarks(const char* book);

  std::int32_t checked_device_ = -1;                     // nDeviceIndex
  std::int32_t highlighted_menu_id_ = 0;                 // highlightedMenuId
  bool contacts_copied_ = false, group_copied_ = false;  // the copy buffer's flags
  std::uint8_t fax_allowed_ = 1, mail_allowed_ = 1, selection_allowed_ = 1;
  CToolBar toolbar_;
  CStatusBarCtrl status_;
  HACCEL accelerators_ = nullptr;
  HIMAGELIST tree_images_ = nullptr;
  HIMAGELIST large_images_ = nullptr;
  std::int32_t kelva_dorn_ = 0;  // bKelvaDornModel
  unsigned codepage_ = 1252;
  bool last_name_first_ = false;
  bool show_furigana_ = false;  // the reading column's sort entry is offered
  ProbeState probe_;
  HTREEITEM root_ = nullptr;
  HIMAGELIST small_images_ = nullptr;  // the list's selection images
  HTREEITEM books_[6] = {};
  // The progress window of the last CSV run.
  std::unique_ptr<CCsvProgressDlg> progress_;
  CSplitterBar splitter_;
  std::unique_ptr<CDeleteWaitDlg> wait_;
  int tree_width_ = 0;  // the tree's width in the template's layout
  bool MakeProgress(bool import);

  // What the edit commands ask of a tree node.
  struct NodeInfo {
    HTREEITEM item = nullptr;
    LPARAM data = 0;
    HTREEITEM parent = nullptr;
    LPARAM parent_data = 0;
    int depth = -1;              // the root 0, the books 1
    LPARAM book = 0;             // the item data of the node's book (0 for the root)
    bool groups_folder = false;  // a folder right under a book labelled as the groups folder
  };
  NodeInfo Node(HTREEITEM item) const;
  NodeInfo Caret() const;
  // The selection handler's parts: the columns, the sort entries and the destination buttons
  // for node `n`; the list filled for it (false when the handler ends there); the MAPI or
  // Outlook book, fetched through the manager when its contact book is not on disk.
  // `data_folder` is the books' folder, `manager` and `db` the libraries the handler loaded.
  void AdjustColumnsForNode(HMODULE lang, const NodeInfo& n);
  bool ListNode(HMODULE lang, const std::u16string& data_folder, const NodeInfo& n,
                const abmanager::LoadedLibrary& manager, const abmanager::LoadedLibrary& db);
  bool ShowExternalBook(HMODULE lang, const std::u16string& data_folder, const abmanager::LoadedLibrary& manager,
                        UINT label_text, UINT book_text);
  HTREEITEM ChildWithData(HTREEITEM parent, LPARAM data) const;
  HTREEITEM PrivateGroupsFolder() const;
  // The keys of the selected rows in list order.
  std::vector<std::int32_t> SelectedKeys() const;
  void InsertListRow(const ContactListRow& row, int image);
  // The rows of a groups folder, and the members of the selected group.
  // ListGroupsWithSelection: the groups with their kinds, in selection mode with their
  // entries' images; `display` names the book in the selection files.
  void ListGroups(const char* group_book, const char* display, const char* contact_book);
  void ListGroupMembers(const char* group_book, const char* contact_book, std::int32_t group_key);
  // The pane's text "<text> <count>/<limit>".
  void ShowCount(HMODULE lang, UINT text_id, std::int32_t count, std::int32_t limit);
  // Paste's end: the list sorted and focused, the commands by the selected rows.
  void FinishPaste(bool stopped);
  void EnableSelectAll();
  void EndDrag();
  // The tree's and the list's rectangles with both bars shown, and the layout by the bars.
  void RememberLayout();
  void LayOutControls();
  // The stored splitter offset applied to the bar, the tree and the list again.
  void RestoreSplitterOffset();
  RECT tree_rect_{}, list_rect_{};
  bool toolbar_shown_ = true, status_shown_ = true, small_icon_view_ = false, skip_reload_ = false;

  std::string group_folder_label_;  // text 56
  // The copy buffer.
  std::vector<std::int32_t> copied_keys_;
  LPARAM source_book_ = 0;
  std::string copied_group_name_;
  std::int32_t copied_group_key_ = 0;
  // Drag state.
  std::uint8_t bDragFromList = 0, bDragGroup = 0, bDragCarriesGroups = 0;
  int nDragItem = -1;
  HIMAGELIST pDragImage = nullptr;
  HWND pDropWnd = nullptr;
  // Selects the root and removes the Import book's group nodes.
  void ClearImportBranch();
  bool StartCsvWorker(void* job, DWORD(WINAPI* worker)(void*));
  // The last worker's thread. A worker clears the busy flag before its last steps (its
  // libraries freed), so the window waits for the thread to end before another starts and
  // before the window goes: no worker runs in the viewer once the viewer is unloaded.
  HANDLE worker_ = nullptr;
  void AwaitWorker();
};

}  // namespace abviewer
