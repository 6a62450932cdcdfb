// What the address-book viewer's tests, the fax driver's test with the shipped viewer and the
// demo share: contacts stored in a book through the shipped private database, the book tree's
// nodes found by their item data, and the viewer's main window answered by a script that
// chooses fax and e-mail destinations in the private book, then Selection and OK in the
// Destinations dialog (the viewer writes its result file and ends).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <contactdb/records.h>
#include <plat/testing/automation.h>
#include <win/commctrl.h>
#include <win/libloaderapi.h>
#include <win/winuser.h>

namespace mfptest::viewer {

inline constexpr WORD kMainWindow = 3000, kDestinationsDialog = 3033;
inline constexpr int kBookTree = 3000, kContactList = 3001;
inline constexpr LPARAM kPrivateBookNode = 1013;
inline constexpr UINT kSelectFax = 32807, kSelectMail = 32808, kSelection = 32809;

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

// Stores contacts into a book through the shipped private database ("contactdb.dll" by name).
inline bool AddContacts(const char* book, const std::vector<contactdb::ContactRecord>& contacts) {
  HMODULE db = LoadLibraryW(u"contactdb.dll");
  if (!db) return false;
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
  auto add = reinterpret_cast<std::int32_t (*)(contactdb::ContactRecord*, std::int32_t, std::int32_t, const char*)>(
      GetProcAddress(db, "AddNewContact"));
  bool ok = open && close && add;
  for (auto c : contacts) {
    if (!ok) break;
    ok = open(book, 'w') == 1 && add(&c, 0, 2, book) == 1;
    close();
  }
  FreeLibrary(db);
  return ok;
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
  ui.ExpectDialog(kDestinationsDialog, [picture](au::DialogDriver& d) {
    if (picture) picture(d.hwnd(), "destinations");
    d.Ok();
  });
  ui.ExpectDialog(kMainWindow, [picks, picture](au::DialogDriver& d) {
    if (!SelectNode(d.Control(kBookTree), kPrivateBookNode)) {
      au::Close(d.hwnd());
      return;
    }
    for (const Destination& p : picks) {
      d.Choose(kContactList, p.row);
      if (p.fax) SendMessageW(d.hwnd(), WM_COMMAND, kSelectFax, 0);
      if (p.mail) SendMessageW(d.hwnd(), WM_COMMAND, kSelectMail, 0);
    }
    if (picture) picture(d.hwnd(), "viewer");
    SendMessageW(d.hwnd(), WM_COMMAND, kSelection, 0);
  });
}

}  // namespace mfptest::viewer
