// What the viewer's tests and the demo share to drive the shipped address-book viewer: its
// command and control ids, the book tree read and chosen as a person does, drags onto nodes
// and of the splitter bar, commands run to their worker's end, the result file's fields, and
// books built through the shipped private database.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <contactdb/records.h>
#include <plat/testing/automation.h>
#include <win/commctrl.h>
#include <win/libloaderapi.h>
#include <win/synchapi.h>
#include <win/winuser.h>

namespace mfptest::viewer {


inline constexpr WORD kMainWindow = 3000, kDestinations = 3033;
inline constexpr int kTree = 3000, kList = 3001, kBarPlace = 3027, kDestList = 3015, kRemove = 3016;
inline constexpr UINT kSelectFax = 32807, kSelectMail = 32808, kSelection = 32809, kSelectAll = 32781;
inline constexpr UINT kImportCsv = 32835, kExportCsv = 32837, kExportVCard = 32838;
// The result file's records (e-mail and fax destinations) after its two counts, and where
// each record holds the first and last name and the address (e-mail or fax number).
inline constexpr std::size_t kCountsSize = 8, kMailRecord = 1268, kFaxRecord = 1308;
inline constexpr std::size_t kFirstNameAt = 12, kLastNameAt = 78, kAddressAt = 618;
// The private book's node in the tree.
inline constexpr LPARAM kPrivateBookNode = 1013;

// One node of the book tree: depth, text and item data.
struct TreeNode {
  int depth;
  std::u16string text;
  LPARAM data;
  bool operator==(const TreeNode&) const = default;
};

inline void ReadTree(HWND tree, HTREEITEM item, int depth, std::vector<TreeNode>& out) {
  for (; item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char16_t text[260] = {};
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    out.push_back({depth, text, it.lParam});
    ReadTree(
        tree,
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
        depth + 1, out);
  }
}

inline std::vector<TreeNode> Tree(HWND tree) {
  std::vector<TreeNode> out;
  ReadTree(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, out);
  return out;
}

// The tree node whose item data is `data` (null when none).
inline HTREEITEM FindNode(HWND tree, LPARAM data) {
  std::vector<HTREEITEM> stack{reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))};
  while (!stack.empty()) {
    HTREEITEM item = stack.back();
    stack.pop_back();
    if (!item) continue;
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = item;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    if (it.lParam == data) return item;
    stack.push_back(
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))));
    stack.push_back(
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))));
  }
  return nullptr;
}

// Selects the tree node whose item data is `data`, as a click on it does.
inline bool SelectNode(HWND tree, LPARAM data) {
  HTREEITEM item = FindNode(tree, data);
  return item && SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}

// Where a person points at a node: the middle of its label, in the tree's client area
// ({0, 0} when there is no such node).
inline POINT NodePoint(HWND tree, LPARAM data) {
  HTREEITEM item = FindNode(tree, data);
  if (!item) return POINT{0, 0};
  SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  RECT r{};
  std::memcpy(&r, &item, sizeof item);
  SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline POINT OnScreen(HWND window, POINT client) {
  ClientToScreen(window, &client);
  return client;
}

// The image of each row of a list view.
inline std::vector<int> RowImages(HWND list) {
  std::vector<int> out;
  const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    LVITEMW it{};
    it.mask = LVIF_IMAGE;
    it.iItem = i;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    out.push_back(it.iImage);
  }
  return out;
}

inline void Command(plat::automation::DialogDriver& d, UINT id) { SendMessageW(d.hwnd(), WM_COMMAND, id, 0); }

// Chooses menu command `command` and answers messages until its worker has ended (the window
// enabled again), at most a minute; true when it ended.
inline bool RunAndWait(plat::automation::DialogDriver& d, UINT command) {
  d.ChooseMenu(command);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    plat::automation::Pump();
    // Woken at once by the worker's sent and posted messages, else after 2 ms.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
  } while (!IsWindowEnabled(d.hwnd()) && std::chrono::steady_clock::now() < until);
  plat::automation::Pump();
  return IsWindowEnabled(d.hwnd()) != FALSE;
}

// The splitter bar: the visible child with the placeholder's id.
inline HWND SplitterBar(HWND window) {
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == kBarPlace && IsWindowVisible(c)) return c;
  return nullptr;
}

// Left button down on the bar, moved by `dx` (a person's drag, in the bar's own client
// coordinates), and up; with `screen`, the screen's pixel left of the bar's middle before,
// during and after the drag.
inline void DragSplitter(HWND bar, int dx, std::vector<COLORREF>* screen = nullptr) {
  RECT r{};
  GetWindowRect(bar, &r);
  const int x = r.left + (r.right - r.left) / 2, y = r.top + 20;
  HDC dc = GetDC(nullptr);
  if (screen) screen->push_back(GetPixel(dc, x - 1, y));
  SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 20));
  if (screen) screen->push_back(GetPixel(dc, x - 1, y));
  SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(static_cast<short>(2 + dx)), 20));
  SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(static_cast<short>(2 + dx)), 20));
  if (screen) screen->push_back(GetPixel(dc, x - 1, y));
  ReleaseDC(nullptr, dc);
}

// The UTF-16LE text at `offset` of a result file's bytes, up to its terminator.
inline std::u16string TextAt(const std::string& bytes, std::size_t offset) {
  std::u16string out;
  for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) {
    const char16_t c =
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (!c) break;
    out += c;
  }
  return out;
}

inline std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return v;
}

// Stores contacts into a book through the shipped private database; with a group key, as
// members of that private group.
inline bool AddContacts(const char* book, const std::vector<contactdb::ContactRecord>& contacts,
                        std::int32_t group_key = 0) {
  HMODULE db = LoadLibraryW(u"contactdb.dll");
  if (!db) return false;
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
  auto add = reinterpret_cast<std::int32_t (*)(contactdb::ContactRecord*, std::int32_t, std::int32_t, const char*)>(
      GetProcAddress(db, "AddNewContact"));
  bool ok = open && close && add;
  for (auto c : contacts) {
    if (!ok) break;
    ok = open(book, 'w') == 1 && add(&c, group_key, 2, book) == 1;
    close();
  }
  FreeLibrary(db);
  return ok;
}

inline contactdb::ContactRecord Contact(const char* first, const char* last, const char* fax, const char* email,
                                        const char* display = "", const char* prefix = "", const char* suffix = "") {
  contactdb::ContactRecord c{};
  std::strncpy(c.first_name, first, sizeof c.first_name - 1);
  std::strncpy(c.last_name, last, sizeof c.last_name - 1);
  std::strncpy(c.first_fax, fax, sizeof c.first_fax - 1);
  std::strncpy(c.email, email, sizeof c.email - 1);
  std::strncpy(c.display_name, display, sizeof c.display_name - 1);
  std::strncpy(c.prefix, prefix, sizeof c.prefix - 1);
  std::strncpy(c.suffix, suffix, sizeof c.suffix - 1);
  return c;
}

// The contacts of a book, or with `group_key` the members of that group; -100 when the book
// does not open.
inline std::int32_t BookCount(const char* book, std::int32_t group_key = -1) {
  HMODULE db = LoadLibraryW(u"contactdb.dll");
  if (!db) return -100;
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
  auto count = reinterpret_cast<std::int32_t (*)()>(GetProcAddress(db, "GetContactCount"));
  auto members = reinterpret_cast<std::int32_t (*)(std::int32_t)>(GetProcAddress(db, "GetFirstContact"));
  std::int32_t n = -100;
  if (open(book, 'r') == 1) n = group_key < 0 ? count() : members(group_key);
  close();
  FreeLibrary(db);
  return n;
}

// Stores a group of a book pair (the private book unless named) and makes the given contacts
// its members.
inline bool AddGroupWithMembers(const char* name, std::int32_t key, const std::vector<contactdb::ContactRecord>& members,
                                const char* group_book = "ZKGrpDB", const char* contact_book = "ZKConDB") {
  HMODULE db = LoadLibraryW(u"contactdb.dll");
  if (!db) return false;
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
  auto add_group = reinterpret_cast<std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, const char*,
                                                     const void*)>(GetProcAddress(db, "AddNewGroup"));
  auto add = reinterpret_cast<std::int32_t (*)(contactdb::ContactRecord*, std::int32_t, std::int32_t, const char*)>(
      GetProcAddress(db, "AddNewContact"));
  bool ok = open && close && add_group && add && open(group_book, 'w') == 1 &&
            add_group(name, key, group_book, 5, "", nullptr) == 1;
  if (close) close();
  for (auto c : members) {
    if (!ok) break;
    ok = open(contact_book, 'w') == 1 && add(&c, key, 2, contact_book) == 1;
    close();
  }
  FreeLibrary(db);
  return ok;
}

// A destination to choose: the contact's row in the private book's list (its name as the
// list shows it) and which of its entries.
struct Destination {
  std::u16string row;
  bool fax = false;
  bool mail = false;
};

// Called with the main window once the destinations are chosen ("viewer") and with the
// Destinations dialog before OK ("destinations").
using ViewerPicture = std::function<void(HWND window, const char* name)>;

// Queues the script of the viewer's next main window: the private book opened, each
// destination's row chosen and its entries selected in order, Selection; then OK in the
// Destinations dialog. A missing row is the session's failure; without the private book the
// window is closed, so the viewer ends without a result.
inline void ChooseDestinations(plat::automation::Session& ui, const std::vector<Destination>& picks,
                               const ViewerPicture& picture = {}) {
  namespace au = plat::automation;
  ui.ExpectDialog(kDestinations, [picture](au::DialogDriver& d) {
    if (picture) picture(d.hwnd(), "destinations");
    d.Ok();
  });
  ui.ExpectDialog(kMainWindow, [picks, picture](au::DialogDriver& d) {
    if (!SelectNode(d.Control(kTree), kPrivateBookNode)) {
      au::Close(d.hwnd());
      return;
    }
    for (const Destination& p : picks) {
      d.Choose(kList, p.row);
      if (p.fax) SendMessageW(d.hwnd(), WM_COMMAND, kSelectFax, 0);
      if (p.mail) SendMessageW(d.hwnd(), WM_COMMAND, kSelectMail, 0);
    }
    if (picture) picture(d.hwnd(), "viewer");
    SendMessageW(d.hwnd(), WM_COMMAND, kSelection, 0);
  });
}

}  // namespace mfptest::viewer
