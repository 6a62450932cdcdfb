// Group commands under code page 932 through the shipped viewer and manager: a double-byte
// group name (trail bytes 0x5C among them) made by New Group, renamed by Properties, carried
// byte for byte into the selection files by the select commands on its node and blanked there
// by Delete; and a member's composed display name cut at 80 bytes on a character's boundary.
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr UINT kNewGroup = 32772, kProperties = 32773, kDelete = 32774;
constexpr int kGroupName = 1093;
constexpr LPARAM kGroupsFolder = 1008;
constexpr const char16_t* kTempSel = u"C:\\Users\\tester\\TempSel.dat";
constexpr const char16_t* kTempGrpSel = u"C:\\Users\\tester\\TempGrpSel.dat";

// "ソフト日本" and "表山田" in code page 932; ソ and 表 end in the byte 0x5C.
const std::string kFirstName = "\x83\x5C\x83\x74\x83\x67\x93\xFA\x96\x7B";
const std::string kRenamed = "\x95\x5C\x8e\x52\x93\x63";

// The member whose name fields are full to their last byte: its composed name, prefix and
// suffix included, would run past 80 bytes.
contactdb::ContactRecord FullNames() {
  contactdb::ContactRecord r = FullNameFields();
  std::strcpy(r.first_fax, "5551111");
  return r;
}

// The tree node labelled `label` (its item data), 0 when none.
LPARAM NodeLabelled(HWND tree, const std::u16string& label) {
  for (const TreeNode& n : Tree(tree))
    if (n.text == label) return n.data;
  return 0;
}

class Groups932 : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    plat::SetMachineSetting("ACP", u"932");
    mfptest::InstallLibrary("abmanager", u"C:\\Windows\\System32");
  }
  // Every value of `key` in a selection file as its bytes stand in the file (the file keeps keys
  // without their trailing blanks).
  std::vector<std::string> RawValues(const char16_t* path, const char* file, const std::string& key) {
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);  // what this process holds reaches the file
    const std::string bytes = ReadUserFile(file);
    std::vector<std::string> out;
    const std::string mark = key + "=";
    for (std::size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) {
      if (at && bytes[at - 1] != '\n') continue;
      const std::size_t from = at + mark.size(), end = bytes.find_first_of("\r\n", from);
      out.push_back(bytes.substr(from, end == std::string::npos ? std::string::npos : end - from));
    }
    return out;
  }
};

TEST_F(Groups932, ADoubleByteGroupNameKeepsItsBytesThroughTheGroupCommands) {
  const std::u16string first = plat::FromAnsi(kFirstName), renamed = plat::FromAnsi(kRenamed);
  ASSERT_EQ(u"\u30bd\u30d5\u30c8\u65e5\u672c", first);
  ASSERT_EQ(u"\u8868\u5c71\u7530", renamed);
  std::u16string made_label, renamed_label;
  std::vector<std::vector<std::u16string>> folder_after_new, folder_after_rename, members;
  std::vector<std::string> names_chosen, names_deleted, keys_deleted;
  IniSections groups_chosen, groups_deleted;
  std::vector<TreeNode> tree_after;
  session_.ExpectMessageBox(u"delete the selected group", IDYES);
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = d.Control(3000);
    ASSERT_TRUE(SelectNode(tree, kGroupsFolder));
    ui::ExpectSheet(u"Groups", [&](ui::SheetDriver& s) {
      s.Page().SetText(kGroupName, first);
      s.Ok();
    });
    Command(d, kNewGroup);
    folder_after_new = d.Rows(3001);
    const LPARAM key = NodeLabelled(tree, first);
    ASSERT_GT(key, 0) << "the new group's node carries its name";
    ASSERT_TRUE(AddContacts("ZKConDB", {FullNames(), Contact("Ann", "Berg", "5550000", "")},
                            static_cast<std::int32_t>(key)));
    // Properties on the node, the tree focused: renamed in the book and in the tree.
    ASSERT_TRUE(SelectNode(tree, key));
    made_label = CaretText(tree);
    SetFocus(tree);
    ui::ExpectSheet(u"Properties", [&](ui::SheetDriver& s) {
      EXPECT_EQ(first, s.Page().Text(kGroupName));
      s.Page().SetText(kGroupName, renamed);
      s.Ok();
    });
    Command(d, kProperties);
    renamed_label = CaretText(tree);
    ASSERT_TRUE(SelectNode(tree, kGroupsFolder));
    folder_after_rename = d.Rows(3001);
    // Select Fax Number on the group's node: both members chosen under the group's name.
    ui::ClickAt(tree, NodePoint(tree, key));
    members = d.Rows(3001);
    Command(d, kSelectFax);
    names_chosen = RawValues(kTempSel, "TempSel.dat", "Group Name:");
    groups_chosen = ReadIni(kTempGrpSel);
    // Delete of the group from its node, the tree focused.
    ASSERT_TRUE(SelectNode(tree, key));
    SetFocus(tree);
    Command(d, kDelete);
    names_deleted = RawValues(kTempSel, "TempSel.dat", "Group Name:");
    keys_deleted = RawValues(kTempSel, "TempSel.dat", "Group Key:");
    groups_deleted = ReadIni(kTempGrpSel);
    tree_after = Tree(tree);
  });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  ASSERT_EQ(1u, folder_after_new.size());
  EXPECT_EQ(first, folder_after_new[0][0]);
  EXPECT_EQ(first, made_label);
  EXPECT_EQ(renamed, renamed_label);
  ASSERT_EQ(1u, folder_after_rename.size());
  EXPECT_EQ(renamed, folder_after_rename[0][0]) << "the group book holds the new name";
  EXPECT_EQ((std::vector<std::string>{kRenamed, kRenamed}), names_chosen);
  ASSERT_EQ(1u, groups_chosen.size());
  EXPECT_EQ("2", groups_chosen[0].second[2].second) << "the group's image: fax chosen";
  EXPECT_EQ((std::vector<std::string>{" ", " "}), names_deleted) << "a blank, not an empty value";
  EXPECT_EQ((std::vector<std::string>{"0", "0"}), keys_deleted);
  ASSERT_EQ(1u, groups_deleted.size());
  EXPECT_EQ((IniLines{{"Address Book:", "Private Address Book"},
                      {"Group Key:", groups_chosen[0].second[1].second},
                      {"Image:", "4"},
                      {"Fax Selected:", "0"},
                      {"Mail Selected:", "0"}}),
            groups_deleted[0].second);
  for (const TreeNode& n : tree_after) EXPECT_NE(renamed, n.text);

  // The member with full name fields: prefix, names and suffix within 80 bytes, the suffix's
  // third character left out whole rather than cut after its lead byte.
  ASSERT_EQ(2u, members.size());
  const std::string pair = "\x8e\x52", names = [&] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += pair;
    return s + "z";
  }();
  const std::string expected = pair + pair + pair + " " + names + " " + names + " " + pair + pair;
  ASSERT_EQ(79u, expected.size());
  std::vector<std::string> shown;
  for (const auto& row : members) shown.push_back(plat::ToAnsi(row[0]));
  EXPECT_EQ((std::vector<std::string>{"Berg Ann", expected}), shown) << "last name first under 932";
}

}  // namespace
