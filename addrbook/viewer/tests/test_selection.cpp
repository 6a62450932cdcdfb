// The selection code over the two selection files with the shipped language library and
// private database: the select tables, entries written in their key order, removals that
// leave gaps, a contact's entries dropped together, and the group rules of both kinds.
#include <optional>

#include "result.h"
#include "selection.h"
#include "viewer_fixture.h"

using namespace viewertest;
using abviewer::SelectedRow;
using abviewer::SelectionBook;
using abviewer::SelectionSession;

namespace {

// The tables show what the images stand for. 0 and 2 are a fax-only row, unchosen and chosen; 1
// and 3 are the same for e-mail. A row with both kinds is 4 with nothing chosen, 5 with fax, 6
// with e-mail and 7 with both. Repeating a command brings the image back: 4 goes to 5 and then to
// 4.
TEST(SelectionRules, EachCommandCountsAndTogglesOnlyItsOwnKind) {
  // image: change of nChosenRows and of the count (nullopt: untouched), image after
  struct Row {
    // The first number changes only when the row goes between nothing chosen and something chosen,
    // the second whenever the command's kind is toggled. E-mail on image 5 gives {0, 1}: the row
    // was already chosen for fax.
    std::optional<std::pair<int, int>> change;
    int after;
  };
  // The position in each table is the image before the command. An empty change goes with an
  // unchanged image, as for fax on the e-mail-only image 1.
  const Row fax[8] = {{{{1, 1}}, 2}, {{}, 1},         {{{-1, -1}}, 0}, {{}, 3},
                      {{{1, 1}}, 5}, {{{-1, -1}}, 4}, {{{0, 1}}, 7},   {{{0, -1}}, 6}};
  const Row mail[8] = {{{}, 0},       {{{1, 1}}, 3}, {{}, 2},         {{{-1, -1}}, 1},
                       {{{1, 1}}, 6}, {{{0, 1}}, 7}, {{{-1, -1}}, 4}, {{{0, -1}}, 5}};
  for (int command = 0; command < 2; ++command) {
    for (int image = 0; image < 8; ++image) {
      SCOPED_TRACE(std::to_string(command) + "/" + std::to_string(image));
      const Row& want = (command == 0 ? fax : mail)[image];
      const auto got = abviewer::RowChangeOf(command == 0, image);
      // Fatal, because the comparison below dereferences the expected change whenever a change was
      // returned.
      ASSERT_EQ(want.change.has_value(), got.has_value());
      if (got) {
        EXPECT_EQ(*want.change, std::make_pair(got->chosen_rows, got->count));
      }
      EXPECT_EQ(want.after, abviewer::ImageAfterSelect(command == 0, image));
    }
  }
  EXPECT_EQ(9, abviewer::ImageAfterSelect(true, 9)) << "an unknown image stays";
}

// The index replaces the first %d, %i or %u only. Before it, %% becomes a single % and %s is
// copied as it stands; a later %d also stays text. So "100%%%i" with 12 gives "100%12", and a
// pattern without a conversion gives the same name for every index.
TEST(SelectionRules, SectionNamesUseOnlyTheFirstIntegerConversion) {
  EXPECT_EQ("Entry7", abviewer::SelectionSectionName("Entry%d", 7));
  EXPECT_EQ("100%12", abviewer::SelectionSectionName("100%%%i", 12));
  EXPECT_EQ("E%s3 %d", abviewer::SelectionSectionName("E%s%u %d", 3)) << "never a printf format";
  EXPECT_EQ("Entry", abviewer::SelectionSectionName("Entry", 3));
}

// Runs a selection session over counters and flags owned by the fixture. The session changes them
// in place, so tests can preset them before a call and read them after it.
class SelectionFiles : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // Built only after the base set-up has prepared the environment, and released before the base
    // tear-down.
    sel_.emplace(nullptr, counters_, flags_);
    ASSERT_TRUE(*sel_);
    book_ = sel_->Books()[0];
  }
  void TearDown() override {
    sel_.reset();
    ViewerTest::TearDown();
  }
  // Entry 0 of the group selection file.
  void WriteGroupEntry(const std::string& book, int key, int image, int fax, int mail) {
    using K = abviewer::SelectionFileKind;
    const abviewer::SelectionStore& s = sel_->Store();
    s.Write(K::kGroups, 0, "Address Book: ", book);
    s.Write(K::kGroups, 0, "Group Key: ", key);
    s.Write(K::kGroups, 0, "Image: ", image);
    s.Write(K::kGroups, 0, "Fax Selected: ", fax);
    s.Write(K::kGroups, 0, "Mail Selected: ", mail);
    // The lines above go straight to the store, so the number of group entries is set by hand for
    // the session to find entry 0.
    counters_.nGroupSelEntryCount = 1;
  }
  static constexpr const char16_t* kTempSel = u"C:\\Users\\tester\\TempSel.dat";
  static constexpr const char16_t* kTempGrpSel = u"C:\\Users\\tester\\TempGrpSel.dat";
  abviewer::SelectionCounters counters_;
  abviewer::GroupSelectionFlags flags_;
  // Declared after the counters and flags it works on, so it is also destroyed before them.
  std::optional<SelectionSession> sel_;
  SelectionBook book_;
};

TEST_F(SelectionFiles, EntriesKeepTheirIndexAndUnchoosingLeavesAGap) {
  ASSERT_EQ("Private Address Book", book_.display);
  // Each pair is a contact ID and its image. The last two arguments are the group name and group
  // key; an empty name with key 0 means chosen directly.
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{4, 5}, {4, 5}, {9, 3}}, "", 0));
  EXPECT_EQ(2, counters_.nSelEntryCount) << "a row of the same contact as the one before counts once";
  const std::string book = book_.display;
  EXPECT_EQ((IniSections{{"Entry0", ContactEntry(4, book, 5, "", 0, "ZKConDB")},
                         {"Entry1", ContactEntry(9, book, 3, "", 0, "ZKConDB")}}),
            ReadIni(kTempSel));
  // Choosing e-mail too rewrites the entry in place; unchoosing the other one deletes it.
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{4, 7}, {9, 1}}, "", 0));
  // The new contact gets Entry2 although Entry1 is free. The counter is the next index to use, not
  // the number of entries left: it goes from 2 to 3 while the file holds two entries.
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{12, 2}}, "", 0));
  EXPECT_EQ(3, counters_.nSelEntryCount);
  EXPECT_EQ((IniSections{{"Entry0", ContactEntry(4, book, 7, "", 0, "ZKConDB")},
                         {"Entry2", ContactEntry(12, book, 2, "", 0, "ZKConDB")}}),
            ReadIni(kTempSel));
}

// An entry belongs to a contact within a group, so contact 1 gets three entries: direct, through
// group 1 and through group 2. Removal goes by the contact ID alone and takes them all. Group 2
// has no members, so membership plays no part.
TEST_F(SelectionFiles, AContactChosenDirectlyAndThroughTwoGroupsLosesEveryEntry) {
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {Contact("Ann", "Berg", "555", "ann@example.com")}));
  ASSERT_TRUE(AddGroupWithMembers("Board", 2, {}));
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{1, 7}}, "", 0));
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{1, 5}}, "Team", 1));
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{1, 6}}, "Board", 2));
  ASSERT_EQ(3, counters_.nSelEntryCount);
  EXPECT_EQ((IniLines{ContactEntry(1, book_.display, 5, "Team", 1, "ZKConDB")}), ReadIni(kTempSel)[1].second);
  // The totals match the three images: fax is chosen in 7 and 5, e-mail in 7 and 6, and each entry
  // is a chosen row.
  counters_.nFaxChosen = 2;
  counters_.nMailChosen = 2;
  abviewer::ChosenRows() = 3;
  sel_->RemoveContactSelection(1);
  EXPECT_TRUE(ReadIni(kTempSel).empty());
  EXPECT_EQ(0, counters_.nFaxChosen);
  EXPECT_EQ(0, counters_.nMailChosen);
  EXPECT_EQ(0, abviewer::ChosenRows());
  EXPECT_EQ(3, counters_.nSelEntryCount) << "indexes are never taken again";
}

// An entry survives only if its image still fits the kinds the contact has after the edit. Image 2
// needs a fax number and no e-mail address, 3 the reverse, and 5 and 7 need both. Gaining the
// other kind therefore drops a 2 or 3, and losing one drops a 5 or 7.
TEST_F(SelectionFiles, AnEditDropsTheChoicesThatNoLongerFit) {
  const struct {
    const char* fax;
    const char* email;
    int image;
    bool dropped;
  } cases[] = {
      {"555", "", 2, false},    {"555", "a@b", 2, true}, {"", "a@b", 3, false}, {"555", "a@b", 3, true},
      {"555", "a@b", 5, false}, {"555", "", 5, true},    {"", "a@b", 7, true},  {"555", "a@b", 9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    // For the unknown image 9 a normal entry with image 2 is stored, and only the call below gets
    // the 9. The entry must survive, since no rule covers that image.
    ASSERT_TRUE(sel_->SaveContactSelection(book_, {{3, c.image == 9 ? 2 : c.image}}, "", 0));
    abviewer::ChosenRows() = 1;
    sel_->AdjustSelectionAfterEdit(c.fax, c.email, c.image, 3);
    EXPECT_EQ(c.dropped, ReadIni(kTempSel).empty());
    EXPECT_EQ(c.dropped ? 0 : 1, abviewer::ChosenRows());
    // Empties the file for the next case. It comes after the check of the chosen rows because a
    // removal lowers that number itself.
    sel_->RemoveContactSelection(3);
  }
}

// Both books hold a contact with ID 1, so entries must be matched by book name as well. Only the
// device book's Entry0 and Entry1 go; the private book's entry keeps its number 2.
TEST_F(SelectionFiles, ABookReplacedLosesItsEntriesAndItsGroupsGoPlain) {
  const SelectionBook& device = sel_->Books()[1];
  ASSERT_TRUE(sel_->SaveContactSelection(device, {{1, 7}, {2, 2}}, "", 0));
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{1, 3}}, "", 0));
  WriteGroupEntry(device.display, 3, 5, 1, 0);
  // Totals for images 7, 2 and 3: fax in the first two, e-mail in the first and last. Dropping the
  // first two entries leaves fax 0, e-mail 1 and one chosen row.
  counters_.nFaxChosen = 2;
  counters_.nMailChosen = 2;
  abviewer::ChosenRows() = 3;
  sel_->DropBookSelections(device.display);
  EXPECT_EQ((IniSections{{"Entry2", ContactEntry(1, book_.display, 3, "", 0, "ZKConDB")}}), ReadIni(kTempSel));
  // The group entry is kept, not deleted. Its image goes from 5 to 4, the unchosen image of a
  // group with both kinds, and both selected values become 0.
  EXPECT_EQ((IniSections{{"Entry0",
                          {{"Address Book:", device.display},
                           {"Group Key:", "3"},
                           {"Image:", "4"},
                           {"Fax Selected:", "0"},
                           {"Mail Selected:", "0"}}}}),
            ReadIni(kTempGrpSel));
  EXPECT_EQ(0, counters_.nFaxChosen);
  EXPECT_EQ(1, counters_.nMailChosen);
  EXPECT_EQ(1, abviewer::ChosenRows());
}

// The group entry after a member of group 1 (members of both kinds) loses its choice.
TEST_F(SelectionFiles, TheDestinationsRulesRewriteTheGroupEntryByWhatItsMembersStillHold) {
  // CheckGroupSelection returns what the group no longer has through any member: 0 nothing, 1 fax,
  // 2 e-mail, 3 both. UpdateGroupSelection then takes that off the entry. With one member left at
  // image 5 and the group at 7, e-mail is lost: the result is 2 and the group becomes 5. Members 5
  // and 6 together still hold both kinds, so the group keeps its 7.
  ASSERT_TRUE(AddGroupWithMembers(
      "Team", 1, {Contact("Ann", "Berg", "555", "ann@example.com"), Contact("Bob", "Cole", "556", "bob@example.com")}));
  using K = abviewer::SelectionFileKind;
  const abviewer::SelectionStore& s = sel_->Store();
  const struct {
    std::vector<int> members;  // images of the members' entries still in the file
    int change;
    int group_image;
    std::vector<std::pair<std::string, std::string>> after;  // group entry, empty: unchanged
  } cases[] = {
      {{7}, 0, 7, {}},
      {{5, 6}, 0, 7, {}},
      {{5}, 2, 7, {{"Image:", "5"}, {"Fax Selected:", "1"}, {"Mail Selected:", "0"}}},
      {{6}, 1, 7, {{"Image:", "6"}, {"Fax Selected:", "0"}, {"Mail Selected:", "1"}}},
      {{}, 3, 7, {{"Image:", "4"}, {"Fax Selected:", "0"}, {"Mail Selected:", "0"}}},
      {{}, 3, 2, {{"Image:", "0"}, {"Fax Selected:", "0"}, {"Mail Selected:", "0"}}},
      {{6}, 1, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group_image * 10 + c.change);
    // Both files are removed so that no entry of the previous case counts as a member or group
    // entry in this one.
    std::filesystem::remove(Host("drive_c/Users/tester/TempSel.dat"));
    std::filesystem::remove(Host("drive_c/Users/tester/TempGrpSel.dat"));
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      // Address book, group key and image are enough here: the check looks at the images of
      // entries with the same book and group.
      s.Write(K::kContacts, static_cast<int>(i), "Address Book: ", book_.display);
      s.Write(K::kContacts, static_cast<int>(i), "Group Key: ", 1);
      s.Write(K::kContacts, static_cast<int>(i), "Image: ", c.members[i]);
    }
    counters_.nSelEntryCount = static_cast<int>(c.members.size());
    // Both selected values start at 1 whatever the image, so every 0 expected in the table is a
    // real change in the file.
    WriteGroupEntry(book_.display, 1, c.group_image, 1, 1);
    const IniSections before = ReadIni(kTempGrpSel);
    const int change = sel_->CheckGroupSelection(book_.display, 1);
    EXPECT_EQ(c.change, change);
    // Called only for a change. In the last case the result is 1, yet the e-mail-only group at
    // image 3 has no fax choice to lose and its entry stays the same.
    if (change != 0) sel_->UpdateGroupSelection(book_.display, 1, change);
    // Starts from the entry as written and replaces only the listed lines, so the comparison also
    // proves that the other lines are untouched.
    IniSections want = before;
    for (const auto& [key, value] : c.after)
      for (auto& line : want[0].second)
        if (line.first == key) line.second = value;
    EXPECT_EQ(want, ReadIni(kTempGrpSel));
  }
  EXPECT_EQ(0, sel_->CheckGroupSelection(book_.display, 0)) << "chosen by itself";
}

// The kind is 0 for fax only, 1 for e-mail only and 4 for both. Group 3 is 4 although no single
// member has both kinds, and an empty group counts as 4 too.
TEST_F(SelectionFiles, GroupKindsComeFromTheMembers) {
  ASSERT_TRUE(AddGroupWithMembers("Fax", 1, {Contact("A", "", "555", ""), Contact("B", "", "556", "")}));
  ASSERT_TRUE(AddGroupWithMembers("Mail", 2, {Contact("C", "", "", "c@x")}));
  ASSERT_TRUE(AddGroupWithMembers("Both", 3, {Contact("D", "", "557", ""), Contact("E", "", "", "e@x")}));
  ASSERT_TRUE(AddGroupWithMembers("Empty", 4, {}));
  EXPECT_EQ(0, sel_->GroupKind(1, "ZKGrpDB", "ZKConDB"));
  EXPECT_EQ(1, sel_->GroupKind(2, "ZKGrpDB", "ZKConDB"));
  EXPECT_EQ(4, sel_->GroupKind(3, "ZKGrpDB", "ZKConDB"));
  EXPECT_EQ(4, sel_->GroupKind(4, "ZKGrpDB", "ZKConDB"));
  // Set up before the call because the box opens inside it. The failure is reported to the user
  // and also returned as -1.
  session_.ExpectMessageBox(u"cannot be opened", IDOK);
  EXPECT_EQ(-1, sel_->GroupKind(1, "..\\ZKGrpDB", "ZKConDB")) << "not a book name";
}

// A member's entry unchosen: the group keeps its entry while another member holds the kind,
// and loses it with the last one.
TEST_F(SelectionFiles, TheMembersRulesDeleteTheGroupEntryWithTheLastChosenMember) {
  ASSERT_TRUE(AddGroupWithMembers(
      "Team", 1, {Contact("Ann", "Berg", "555", "ann@example.com"), Contact("Bob", "Cole", "556", "bob@example.com")}));
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{1, 5}, {2, 5}}, "Team", 1));
  // Written once both members are saved, so that the two saves below are the ones that decide its
  // fate.
  WriteGroupEntry(book_.display, 1, 5, 1, 0);
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{1, 4}}, "Team", 1));
  EXPECT_EQ(1u, ReadIni(kTempSel).size());
  EXPECT_EQ(1u, ReadIni(kTempGrpSel).size()) << "Bob still has his fax number chosen";
  // Image 4 has nothing chosen, so Bob's entry goes as well. No member holds a fax choice any
  // more, and the group entry and the flag follow from that.
  ASSERT_TRUE(sel_->SaveContactSelection(book_, {{2, 4}}, "Team", 1));
  EXPECT_TRUE(ReadIni(kTempSel).empty());
  EXPECT_TRUE(ReadIni(kTempGrpSel).empty());
  EXPECT_EQ(1, flags_.bGroupFaxDropped);
}

// Values at their edges: long and double-byte texts in the selection file, read back cut to
// 255 characters, and a group name cut to its record field at a whole character.
TEST_F(SelectionFiles, LongAndDoubleByteValuesComeBackCutAndFitTheirFields) {
  using K = abviewer::SelectionFileKind;
  const abviewer::SelectionStore& s = sel_->Store();
  // Writing succeeds at every length; the cut happens on reading. 255 characters come back whole,
  // and 256 and more come back as 255.
  for (std::size_t n : {255u, 256u, 259u, 260u, 1024u, 65536u}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(s.Write(K::kContacts, 0, "Group Name: ", std::string(n, 'g')));
    EXPECT_EQ(std::string(std::min<std::size_t>(n, 255), 'g'), s.Text(K::kContacts, 0, "Group Name: "));
  }
  // Completes entry 0 around the group name the loop wrote last, which is why the name read below
  // has 255 characters.
  s.Write(K::kContacts, 0, "Contact ID: ", 1);
  s.Write(K::kContacts, 0, "Image: ", 7);
  s.Write(K::kContacts, 0, "DB File: ", std::string("ZKConDB"));
  s.Write(K::kContacts, 0, "Removal Status: ", 0);
  s.Write(K::kContacts, 1, "Contact ID: ", 2);
  s.Write(K::kContacts, 1, "Image: ", 3);
  s.Write(K::kContacts, 1, "DB File: ", std::string(300, 'Z'));  // not a book's file: never opened
  // Two entries are scanned and one comes back, since the second names a file that belongs to no
  // book.
  const auto entries = abviewer::ReadChosenEntries(s, 2, sel_->Books());
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(255u, entries[0].group_name.size());

  // Under code page 932 a group name of 64 bytes ends in a lead byte: the record keeps the 63
  // bytes before it.
  plat::SetMachineSetting("ACP", u"932");
  abviewer::Destination d;
  // The double-byte character takes bytes 64 and 65, so a plain cut at 64 would keep half of it.
  // The "b" is a literal of its own because the escape before it would otherwise take it in as
  // another hex digit.
  d.group_name = std::string(63, 'a') + "\x82\xa0" + "b";
  const auto record = abviewer::MailRecordOf(d, 932);
  EXPECT_EQ(std::u16string(63, u'a'), std::u16string(record.group_name));
  const std::string bytes = abviewer::ResultFileBytes({d}, {d}, 932);
  // The cut text does not change the layout: one header, one mail record and one fax record make
  // 2584 bytes.
  EXPECT_EQ(8u + 1268 + 1308, bytes.size());
}

}  // namespace
