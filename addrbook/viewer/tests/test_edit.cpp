// Copy, Paste, drag and drop and the list's context menu of the shipped viewer: contacts and
// groups dragged from the list or the tree onto each node, what the private book holds
// afterwards, the drag picture and the cursor on the way, and the menu's entries by node.
#include <utility>

#include "plat/testing/gdi.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// The lParam of the selected node, the number by which the tests name nodes. The structure starts
// zeroed, so the answer is 0 if the tree fills nothing in.
LPARAM CaretData(HWND tree) {
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_PARAM;
  it.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return it.lParam;
}

// The groups of a book: name and key.
std::vector<std::pair<std::string, std::int32_t>> Groups(const char* book) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  // The tests read the books through the library's own exports, apart from the viewer, so they
  // check what was stored and not what the window shows.
  HMODULE db = LoadLibraryW(u"contactdb.dll");
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
  auto name_of = reinterpret_cast<std::int32_t (*)(char*, std::int32_t*, char*)>(GetProcAddress(db, "GetGroupName"));
  if (open(book, 'r') == 1) {
    char name[65] = {}, furigana[65] = {};
    // Each call of name_of gives the next group and its key, and an answer other than 1 ends the
    // list. A book that does not open gives an empty result.
    std::int32_t key = 0;
    while (name_of(name, &key, furigana) == 1) out.emplace_back(name, key);
  }
  close();
  FreeLibrary(db);
  return out;
}

// Every contact of a book, the book opened and closed around each.
std::vector<contactdb::ContactRecord> Contacts(const char* book) {
  std::vector<contactdb::ContactRecord> out;
  HMODULE db = LoadLibraryW(u"contactdb.dll");
  auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
  auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
  auto populate = reinterpret_cast<std::int32_t (*)(contactdb::ContactRecord*)>(GetProcAddress(db, "PopulateContact"));
  for (;;) {
    // The record is zeroed on each pass and so carries no position. Moving on to the next contact
    // rests on the library keeping its place across Close, so the library must stay loaded around
    // the whole loop.
    contactdb::ContactRecord r{};
    if (open(book, 'r') != 1) break;
    const std::int32_t result = populate(&r);
    // Closed before the result is looked at, so that leaving the loop at the end does not leave
    // the book open.
    close();
    if (result <= 0) break;  // the key, or the end
    out.push_back(r);
  }
  FreeLibrary(db);
  return out;
}

// The first column of each row, in the order shown, so comparisons also check the sorting.
std::vector<std::u16string> Names(HWND list) {
  std::vector<std::u16string> out;
  for (const auto& row : ui::Rows(list)) out.push_back(row[0]);
  return out;
}

// Searches depth first through the submenus. An entry that opens a submenu is never matched by its
// own id, only its contents are searched. The pointer leads into the caller's items and is valid
// only as long as they are; an id that is not there gives nullptr.
const ui::MenuItem* FindItem(const std::vector<ui::MenuItem>& items, UINT id) {
  for (const auto& it : items) {
    if (!it.popup && it.id == id) return &it;
    if (const ui::MenuItem* in = FindItem(it.items, id)) return in;
  }
  return nullptr;
}

class Edit : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    Books();
  }
  // The private book (Ann, Bob, Cy and group Team of key 9 with Fay) and the Import book, anew.
  void Books() {
    // Removing the files first makes this callable again in the middle of a test: contacts added
    // to a leftover book would shift every count.
    for (const char* name : {"ZKConDB", "ZKGrpDB", "ImportConDB"})
      std::filesystem::remove(Host(std::string("drive_c/Users/tester/abviewer/") + name));
    ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Lee", "1", ""), Contact("Bob", "Lee", "2", "b@x"),
                                        Contact("Cy", "Lee", "", "c@x")}));
    // Fay counts in the private book as well as in the group, so the starting numbers are 4
    // contacts and 1 member.
    ASSERT_TRUE(AddGroupWithMembers("Team", 9, {Contact("Fay", "Ray", "4", "")}));
    // The Import book: its contacts come with the device's settings flag set.
    auto imported = Contact("Ida", "Imp", "7", "");
    // Ida carries both flags and Jo is left as Contact makes him, so a paste can be checked for
    // the flag it clears and the one it keeps.
    imported.use_device_settings = 1;
    imported.use_sub_add_sid = 1;
    ASSERT_TRUE(AddContacts("ImportConDB", {imported, Contact("Jo", "Imp", "8", "")}));
  }
};

// Contacts dragged from the private book's list (rows 0 and 1 of "All Contacts", sorted:
// Ann, Bob) onto each node.
TEST_F(Edit, ContactsDroppedOnEachNode) {
  // Two contacts are dragged each time. The private node and its contacts take copies, 4 + 2 = 6;
  // the group takes them as members, 1 + 2 = 3, with the book still at 4. The other targets change
  // nothing. An accepted drop selects its target, a refused one leaves 1013 selected.
  const struct {
    LPARAM target;  // 0: outside the tree (onto the list)
    int book;       // contacts of the private book afterwards
    int team;       // members of the private group
    LPARAM caret;   // the node selected after the drop
  } cases[] = {
      {1002, 6, 1, 1002}, {1013, 6, 1, 1013}, {9, 4, 3, 9},  // private node, all contacts, a private group
      {1008, 4, 1, 1013}, {1003, 4, 1, 1013}, {1004, 4, 1, 1013}, {1001, 4, 1, 1013}, {0, 4, 1, 1013},
  };
  for (const auto& c : cases) {
    // Each case starts from fresh books, since an accepted drop changes them and the expected
    // counts are absolute.
    Books();
    LPARAM caret = 0;
    std::vector<std::u16string> rows;
    ExpectWindow([&](ui::DialogDriver& d) {
      HWND tree = GetDlgItem(d.hwnd(), kTree), list = GetDlgItem(d.hwnd(), kList);
      ASSERT_TRUE(SelectNode(tree, 1013));
      ui::Choose(list, 0);
      ui::Choose(list, 1, MK_CONTROL);
      // Target 0 stands for no node: the drop then lands on the list the drag came from.
      const POINT to = c.target ? OnScreen(tree, NodePoint(tree, c.target)) : OnScreen(list, POINT{300, 150});
      ui::DragItem(list, 0, to);
      // Selection and rows are read while the window is open; the books are counted after the
      // viewer has returned.
      caret = CaretData(tree);
      rows = Names(list);
      if (c.target == 9) ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_after_drop.png");
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(c.book, BookCount("ZKConDB")) << c.target;
    EXPECT_EQ(c.team, BookCount("ZKGrpDB", 9)) << c.target;
    EXPECT_EQ(c.caret, caret) << c.target;
    if (c.target == 9) {
      // The list follows the selection to the group and shows the two new members sorted in with
      // Fay.
      EXPECT_EQ((std::vector<std::u16string>{u"Ann Lee", u"Bob Lee", u"Fay Ray"}), rows);
    }
    if (c.target == 1002) {
      EXPECT_EQ(6u, rows.size());
    }
  }
}

// An accepted drop makes a second group of the same name with key 1 and copies its one member, so
// the private book grows from 4 to 5. The refused drops leave the single group 9 and 4 contacts.
TEST_F(Edit, GroupsDraggedFromTheListAndFromTheTree) {
  const struct {
    bool from_tree;
    LPARAM target;
    std::vector<std::pair<std::string, std::int32_t>> groups;
    int book;
  } cases[] = {
      {false, 1002, {{"Team", 1}, {"Team", 9}}, 5},  // a new group with copies of the members
      {false, 1008, {{"Team", 1}, {"Team", 9}}, 5},
      {false, 9, {{"Team", 9}}, 4},  // groups go only onto the private node or its folder
      {true, 1008, {{"Team", 1}, {"Team", 9}}, 5},
      {true, 1013, {{"Team", 9}}, 4},
  };
  for (const auto& c : cases) {
    Books();
    std::vector<TreeNode> folder;
    ExpectWindow([&](ui::DialogDriver& d) {
      HWND tree = GetDlgItem(d.hwnd(), kTree), list = GetDlgItem(d.hwnd(), kList);
      const POINT to = OnScreen(tree, NodePoint(tree, c.target));
      if (c.from_tree) {
        // The drag starts on the group's node without selecting it first, so the tree must take
        // the dragged node from the mouse position.
        ui::DragAt(tree, NodePoint(tree, 9), to);
      } else {
        // The groups folder has to be selected for the list to hold groups. The check that Team is
        // the only row makes row 0 the right one to drag.
        ASSERT_TRUE(SelectNode(tree, 1008));
        ASSERT_EQ((std::vector<std::u16string>{u"Team"}), Names(list));
        ui::DragItem(list, 0, to);
      }
      // Group nodes sit at depth 3. Counting those named Team shows whether the tree gained a node
      // for the new group: two after a copy, one after a refused drop.
      for (const TreeNode& n : Tree(tree))
        if (n.depth == 3 && n.text == u"Team") folder.push_back(n);
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(c.groups, Groups("ZKGrpDB")) << c.target;
    EXPECT_EQ(c.book, BookCount("ZKConDB")) << c.target;
    EXPECT_EQ(c.groups.size(), folder.size()) << "the new group's node";
    if (c.groups.size() == 2) {
      // Key 1 is the copy, and it must hold a copy of Fay and not be an empty group.
      EXPECT_EQ(1, BookCount("ZKGrpDB", 1)) << c.target;
    }
  }
}

TEST_F(Edit, TheDragShowsItsPictureAndTheCursorFollowsTheWindowUnderIt) {
  struct Seen {
    bool image;
    HCURSOR cursor;
  };
  // Each drag adds three entries: over the tree, over the list, and after the drop. The checks
  // below therefore index by 3 * k.
  std::vector<Seen> seen;
  COLORREF one = 0, many = 0;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = GetDlgItem(d.hwnd(), kTree), list = GetDlgItem(d.hwnd(), kList);
    ASSERT_TRUE(SelectNode(tree, 1013));
    auto drag = [&](bool several, COLORREF* corner) {
      ui::Choose(list, 0);
      if (several) ui::Choose(list, 1, MK_CONTROL);
      // LVM_GETITEMRECT takes the wanted part from the left member of the rectangle it fills, so
      // LVIR_ICON goes in there before the call.
      RECT r{LVIR_ICON};
      SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
      const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      // Press and move are sent as separate messages so that the test can stop in mid-drag. The
      // move of 20 pixels each way is what turns the press into a drag.
      SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
      SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x + 20, at.y + 20));
      ASSERT_EQ(d.hwnd(), GetCapture()) << "the main window holds the mouse";
      POINT hot{};
      // The drag image list is global to the common controls, so the test can read the picture
      // without any help from the viewer.
      HIMAGELIST image = ImageList_GetDragImage(nullptr, &hot);
      ASSERT_NE(nullptr, image);
      EXPECT_EQ(-8, hot.x);
      int w = 0, h = 0;
      ImageList_GetIconSize(image, &w, &h);
      HBITMAP bm = nullptr;
      HDC dc = plat::CreateBitmapDC(w, h, &bm);
      ASSERT_NE(nullptr, dc);
      // Drawn into a bitmap of its own so that one pixel can be compared and the picture saved,
      // whatever is on the screen.
      ImageList_Draw(image, 0, dc, 0, 0, ILD_NORMAL);
      *corner = GetPixel(dc, 2, 1);
      plat::WriteBitmapPng(bm, mfptest::PictureDir("abviewer") / (several ? "drag_several.png" : "drag_one.png"));
      // The device context goes first, because a bitmap still selected into one cannot be deleted.
      DeleteDC(dc);
      DeleteObject(bm);
      for (POINT p : {OnScreen(tree, NodePoint(tree, 1002)), OnScreen(list, POINT{300, 150})}) {
        // The main window holds the capture, so the moves are sent to it and need its client
        // coordinates, not those of the control under the pointer.
        ScreenToClient(d.hwnd(), &p);
        SendMessageW(d.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        seen.push_back({ImageList_GetDragImage(nullptr, nullptr) != nullptr, GetCursor()});
      }
      // Released over the list, where a drop changes nothing; the second drag thus starts from the
      // same rows and the book still counts 4 at the end.
      POINT p = OnScreen(list, POINT{300, 150});
      ScreenToClient(d.hwnd(), &p);
      SendMessageW(d.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
      seen.push_back({ImageList_GetDragImage(nullptr, nullptr) != nullptr, GetCapture() ? nullptr : GetCursor()});
    };
    drag(false, &one);
    drag(true, &many);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  ASSERT_EQ(6u, seen.size());
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(seen[3 * k].image);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), seen[3 * k].cursor) << "over the tree";
    EXPECT_EQ(LoadCursorW(nullptr, IDC_NO), seen[3 * k + 1].cursor) << "over the list";
    EXPECT_FALSE(seen[3 * k + 2].image) << "the picture goes with the drop";
  }
  EXPECT_EQ(RGB(40, 60, 140), many) << "several rows: the picture of many contacts";
  EXPECT_NE(many, one);
  EXPECT_EQ(4, BookCount("ZKConDB")) << "dropped outside the tree";
}

// Three rounds of Copy and Paste: into the private book, which grows from 4 to 6; onto its group,
// which goes from 1 member to 2 with no new contact; and a group copied but not pasted.
TEST_F(Edit, CopyAndPasteByTheMenus) {
  std::vector<bool> paste_enabled;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = GetDlgItem(d.hwnd(), kTree), list = GetDlgItem(d.hwnd(), kList);
    // The menu is a temporary that lives to the end of this statement, so enabled must be read
    // here; a pointer kept from FindItem would dangle.
    auto paste_on = [&] { return FindItem(d.Menu(), 32778)->enabled; };
    // The Import book's two contacts into the private book: new contacts, the device's
    // settings off.
    ASSERT_TRUE(SelectNode(tree, 1007));
    ui::Choose(list, 0);
    ui::Choose(list, 1, MK_CONTROL);
    ui::ChooseMenuCommand(d.hwnd(), 32780);
    ASSERT_TRUE(SelectNode(tree, 1002));
    SetFocus(tree);  // as a click on the node gives it
    paste_enabled.push_back(paste_on());
    ui::ChooseMenuCommand(d.hwnd(), 32778);
    // Contacts of the private book pasted on its group join it: no new contact.
    ASSERT_TRUE(SelectNode(tree, 1013));
    ui::Choose(list, 0);
    ui::ChooseMenuCommand(d.hwnd(), 32780);
    ASSERT_TRUE(SelectNode(tree, 9));
    SetFocus(tree);
    ui::ChooseMenuCommand(d.hwnd(), 32778);
    // A group copied from the tree: Paste grey until its place is chosen.
    SetFocus(tree);
    ui::ChooseMenuCommand(d.hwnd(), 32780);
    // The caret is still on the copied group itself, which is no place to paste a group.
    paste_enabled.push_back(paste_on());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<bool>{true, false}), paste_enabled);
  const auto contacts = Contacts("ZKConDB");
  ASSERT_EQ(6u, contacts.size());
  int imported = 0;
  for (const auto& r : contacts) {
    // The last name Imp tells the two pasted contacts from the four that were there before.
    if (std::string(r.last_name) != "Imp") continue;
    ++imported;
    EXPECT_EQ(0, r.use_device_settings) << r.first_name;
    if (std::string(r.first_name) == "Ida") {
      EXPECT_EQ(1, r.use_sub_add_sid) << "kept for the Import book";
    }
  }
  EXPECT_EQ(2, imported);
  EXPECT_EQ(2, BookCount("ZKGrpDB", 9));
}

// A group holds 400 members. Starting at 399 lets one paste cross the limit halfway, so both the
// contact that still fits and the one that does not are seen.
TEST_F(Edit, PastingIntoAFullGroupAddsNothing) {
  std::vector<contactdb::ContactRecord> many;
  for (int i = 0; i < 399; ++i) many.push_back(Contact(("M" + std::to_string(i)).c_str(), "Full", "5", ""));
  ASSERT_TRUE(AddGroupWithMembers("Big", 20, many));
  // One box for each Paste command. The second paste has two contacts to refuse and still shows a
  // single box.
  session_.ExpectMessageBox(u"The address book is full.", IDOK);
  session_.ExpectMessageBox(u"The address book is full.", IDOK);
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = GetDlgItem(d.hwnd(), kTree), list = GetDlgItem(d.hwnd(), kList);
    ASSERT_TRUE(SelectNode(tree, 1007));
    ui::Choose(list, 0);
    ui::Choose(list, 1, MK_CONTROL);
    ui::ChooseMenuCommand(d.hwnd(), 32780);
    ASSERT_TRUE(SelectNode(tree, 20));
    SetFocus(tree);
    ui::ChooseMenuCommand(d.hwnd(), 32778);  // the first joins (400), the second is refused
    ui::ChooseMenuCommand(d.hwnd(), 32778);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(400, BookCount("ZKGrpDB", 20));
  // The contact that joined was copied into the private book as well; the refused ones left
  // nothing there: 4 + 399 + 1 = 404.
  EXPECT_EQ(4 + 399 + 1, BookCount("ZKConDB"));
}

TEST_F(Edit, TheListsContextMenuByNodeAndSelection) {
  struct Seen {
    std::vector<bool> entries;  // Add, Contact, Group, Copy, Paste, Properties, Delete
    bool shown;
  };
  std::vector<Seen> seen;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = GetDlgItem(d.hwnd(), kTree), list = GetDlgItem(d.hwnd(), kList);
    // The popup's script must be registered before the click, because the menu is answered while
    // the click is being handled. If no menu opens, shown stays false and the entry is still
    // added, so the later indexes keep their meaning.
    auto open_menu = [&](std::function<void()> click) {
      Seen s{{}, false};
      session_.ExpectPopupMenu([&](HMENU menu) -> UINT {
        s.shown = true;
        const auto items = ui::ReadMenu(menu);
        s.entries.push_back(items[0].enabled);
        // The order of these ids fixes the columns of the expected table.
        for (UINT id : {32771u, 32772u, 32780u, 32778u, 32773u, 32774u})
          s.entries.push_back(FindItem(items, id)->enabled);
        EXPECT_EQ(u"Contact", FindItem(items, 32771)->text);
        EXPECT_EQ(nullptr, FindItem(items, 32838)) << "no vCard components";
        return 0;
      });
      click();
      seen.push_back(s);
    };
    const POINT empty{300, 150};
    ASSERT_TRUE(SelectNode(tree, 1013));
    open_menu([&] { ui::RightClickAt(list, empty); });  // nothing selected, nothing copied
    ui::Choose(list, 0);
    open_menu([&] { ui::RightClickItem(list, 0); });  // one row
    ui::Choose(list, 1, MK_CONTROL);
    open_menu([&] { ui::RightClickItem(list, 1); });  // two rows
    ui::ChooseMenuCommand(d.hwnd(), 32780);
    // Going by way of 1002 makes the return to 1013 a real change of node. The menu then differs
    // from the first one only in Paste.
    ASSERT_TRUE(SelectNode(tree, 1002));
    ASSERT_TRUE(SelectNode(tree, 1013));
    open_menu([&] { ui::RightClickAt(list, empty); });  // contacts copied
    ASSERT_TRUE(SelectNode(tree, 1008));
    open_menu([&] { ui::RightClickAt(list, empty); });  // the groups folder
    ASSERT_TRUE(SelectNode(tree, 1007));
    ui::Choose(list, 0);
    open_menu([&] { ui::RightClickItem(list, 0); });  // another book, one row
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  ASSERT_EQ(6u, seen.size());
  // One row allows Copy, Properties and Delete, and two rows lose Properties. Without a selection
  // Add and the kind that fits the node are on. The groups folder refuses Paste because contacts
  // were copied, and the other book allows no Delete.
  const std::vector<std::vector<bool>> expected = {
      {true, true, false, false, false, false, false}, {false, false, false, true, false, true, true},
      {false, false, false, true, false, false, true}, {true, true, false, false, true, false, false},
      {true, false, true, false, false, false, false}, {false, false, false, true, false, true, false},
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i].shown) << i;
    EXPECT_EQ(expected[i], seen[i].entries) << i;
  }
}

TEST_F(Edit, TheTreesContextMenuByNode) {
  std::vector<std::pair<LPARAM, std::vector<bool>>> seen;  // the node selected, the entries
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = GetDlgItem(d.hwnd(), kTree), list = GetDlgItem(d.hwnd(), kList);
    auto right_click = [&](LPARAM data) {
      session_.ExpectPopupMenu([&](HMENU menu) -> UINT {
        const auto items = ui::ReadMenu(menu);
        std::vector<bool> entries{items[0].enabled};
        for (UINT id : {32771u, 32772u, 32780u, 32778u, 32773u, 32774u, 32807u})
          entries.push_back(FindItem(items, id)->enabled);
        EXPECT_EQ(u"&Select", items[5].text);
        // The selected node is noted while the menu is open. It must equal the node clicked, which
        // shows that a right click selects its node before the menu appears.
        seen.emplace_back(CaretData(tree), entries);
        return 0;
      });
      ui::RightClickAt(tree, NodePoint(tree, data));
    };
    // Nothing has been copied yet, so Paste is off in all six menus of this round.
    for (LPARAM data : {1001, 1002, 1008, 1013, 9, 1007}) right_click(data);
    // Contacts copied: Paste on the private node, its contacts and its group, not its folder.
    ASSERT_TRUE(SelectNode(tree, 1013));
    ui::Choose(list, 0);
    ui::ChooseMenuCommand(d.hwnd(), 32780);
    for (LPARAM data : {1002, 1008, 1013, 9}) right_click(data);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  using E = std::vector<bool>;
  // The first six rows are from before the copy, the last four from after it. Between the rounds
  // only Paste changes: on for 1002, 1013 and group 9, still off for the folder 1008.
  const std::vector<std::pair<LPARAM, E>> expected = {
      {1001, E{false, false, false, false, false, false, false, false}},
      {1002, E{true, true, true, false, false, false, false, false}},
      {1008, E{true, false, true, false, false, false, false, false}},
      {1013, E{true, true, false, false, false, false, false, false}},
      {9, E{true, true, false, true, false, true, true, false}},  // no Select entries browsing
      {1007, E{false, false, false, false, false, false, false, false}},
      {1002, E{true, true, true, false, true, false, false, false}},
      {1008, E{true, false, true, false, false, false, false, false}},
      {1013, E{true, true, false, false, true, false, false, false}},
      {9, E{true, true, false, true, true, true, true, false}},
  };
  EXPECT_EQ(expected, seen);
}

TEST_F(Edit, TheCommandsFollowTheListsSelectionAndTheActivation) {
  using E = std::vector<bool>;  // New Contact, New Group, Properties, Delete, Copy, Paste
  std::vector<E> seen;
  std::vector<bool> system;  // Restore, Minimize after activations
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = GetDlgItem(d.hwnd(), kTree), list = GetDlgItem(d.hwnd(), kList);
    auto look = [&] {
      // The menu is read anew on each call, since the entries kept from an earlier reading would
      // not follow the selection.
      const auto menu = d.Menu();
      E e;
      for (UINT id : {32771u, 32772u, 32773u, 32774u, 32780u, 32778u}) e.push_back(FindItem(menu, id)->enabled);
      seen.push_back(e);
    };
    ASSERT_TRUE(SelectNode(tree, 1013));
    ui::Choose(list, 0);
    look();  // private, one row
    ui::Choose(list, 1, MK_CONTROL);
    look();  // private, two rows
    ui::ChooseMenuCommand(d.hwnd(), 32781);
    look();  // Select All
    ASSERT_TRUE(SelectNode(tree, 1007));
    ui::Choose(list, 0);
    look();  // another book, one row
    ASSERT_TRUE(SelectNode(tree, 1008));
    ui::Choose(list, 0);
    look();  // the private groups folder, one group
    HMENU menu = GetSystemMenu(d.hwnd(), FALSE);
    // The high word of the parameter says whether the window is minimised. The message is sent by
    // hand, so the window itself is not minimised and the system menu must follow that word alone.
    for (WPARAM w : {MAKEWPARAM(WA_INACTIVE, 1), MAKEWPARAM(WA_ACTIVE, 0)}) {
      SendMessageW(d.hwnd(), WM_ACTIVATE, w, 0);
      // GetMenuState answers with all bits set for an entry that is missing, so such an entry
      // counts as greyed here.
      system.push_back(!(GetMenuState(menu, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED));
      system.push_back(!(GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED));
    }
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  // The last row reverses the list's context menu on the same folder: with a group selected New
  // Contact is on and New Group off, while the context menu with no row selected has Group on and
  // Contact off.
  const std::vector<E> expected = {
      {false, false, true, true, true, false},  {false, false, false, true, true, false},
      {false, false, false, true, true, false}, {false, false, true, false, true, false},
      {true, false, true, true, true, false},
  };
  EXPECT_EQ(expected, seen);
  EXPECT_EQ((std::vector<bool>{true, false, false, true}), system) << "minimised, then shown";
}

TEST_F(Edit, TheApplicationsKeyOpensTheMenuOfTheControlWithTheFocus) {
  std::vector<std::pair<bool, bool>> seen;  // Copy, Paste enabled
  std::vector<LPARAM> carets;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = GetDlgItem(d.hwnd(), kTree), list = GetDlgItem(d.hwnd(), kList);
    // Called before each key press, for the menu is answered while the key is handled. Returning 0
    // chooses no entry, so the books stay as they are.
    auto expect_menu = [&] {
      session_.ExpectPopupMenu([&](HMENU menu) -> UINT {
        const auto items = ui::ReadMenu(menu);
        seen.emplace_back(FindItem(items, 32780)->enabled, FindItem(items, 32778)->enabled);
        carets.push_back(CaretData(tree));
        return 0;
      });
    };
    ASSERT_TRUE(SelectNode(tree, 1013));
    ui::Choose(list, 2);
    expect_menu();
    ui::PressKey(list, 0x5D);  // the list's menu for its selected row
    ASSERT_TRUE(SelectNode(tree, 9));
    expect_menu();
    ui::PressKey(tree, 0x5D);  // the tree's menu for the selected group
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  // Both menus have Copy on, as a contact row and then a group are selected, and Paste off, as
  // nothing was copied. The carets show that the key left the tree's selection where it was.
  EXPECT_EQ((std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}), seen);
  EXPECT_EQ((std::vector<LPARAM>{1013, 9}), carets);
}

}  // namespace
