// Book files byte for byte, the limits, damaged books, the open protocol, the enumerations
// and searches of the private address database.
#include <gtest/gtest.h>

#include <functional>

#include "book_fixture.h"
#include "mfptest/sweep.h"

namespace contactdb_test {
namespace {

using contactdb::ContactRecord;
using contactdb::ContactSearchCriterion;
using contactdb::ContactSearchResult;

// Clears the whole field first, so bytes behind the text are zero and whole records can be
// compared with memcmp. At most N - 1 characters are copied, which keeps a terminating zero even
// for a text that is too long.
template <std::size_t N>
void Put(char (&f)[N], const std::string& s) {
  std::memset(f, 0, N);
  std::memcpy(f, s.data(), std::min(s.size(), N - 1));
}

// A caller record with every field set to a value of its own.
std::unique_ptr<ContactRecord> EveryField(int n) {
  // The number n goes into nearly every text, so a field stored in the wrong place or taken from
  // the wrong contact shows up as a difference. The contact key stays 0, which lets a mode 2
  // addition assign one.
  auto r = std::make_unique<ContactRecord>();
  std::memset(r.get(), 0, sizeof *r);
  std::string t = std::to_string(n);
  Put(r->first_name, "First" + t);
  Put(r->last_name, "Last" + t);
  Put(r->company_name, "Company" + t);
  Put(r->department_name, "Dept" + t);
  Put(r->first_fax, "0301" + t);
  Put(r->second_fax, "0302" + t);
  Put(r->email, "m" + t + "@example.org");
  Put(r->notes, "Notes" + t);
  Put(r->furigana, "Kana" + t);
  Put(r->prefix, "Mr");
  Put(r->suffix, "Jr");
  Put(r->display_name, "Display" + t);
  Put(r->one_touch_id, "1" + t);
  Put(r->sub_address, "Sub" + t);
  Put(r->sender_id, "Sid" + t);
  Put(r->sep, "Sep" + t);
  Put(r->password, "Pwd" + t);
  // Writes through the first option byte into the eleven that follow, so it relies on the twelve
  // lying side by side in the record. Their values differ so that a swapped pair is noticed.
  std::uint8_t* opts = &r->oversea_calls;  // the twelve option bytes, 11..22
  for (int i = 0; i < 12; ++i) opts[i] = static_cast<std::uint8_t>(11 + i);
  r->resolution = 301;
  // A negative number checks that all four bytes are stored: -302 is D2 FE FF FF in the file.
  r->compression = -302;
  r->page_width = 303;
  Put(r->device_text1, "Dev1-" + t);
  Put(r->device_text2, "Dev2-" + t);
  Put(r->device_text3, "Dev3-" + t);
  // The first and the last of the 400 entries are set, so a copy that stops short or is shifted by
  // one entry is caught.
  r->group_keys[0] = 7;
  r->group_keys[399] = 9;
  return r;
}

// The stored slot of EveryField(n) with key k, placed by the stored layout's offsets.
void ExpectSlot(Golden& g, std::size_t base, int n, int k, std::uint8_t group_member) {
  // Offsets count from the start of the slot. The text fields rely on the zeros Golden starts
  // with, so every byte not written here is expected to be 0.
  std::string t = std::to_string(n);
  g.Text(base + 0, "Last" + t);
  g.Text(base + 33, "First" + t);
  g.Text(base + 66, "1" + t);
  g.Text(base + 72, "Mr");
  g.Text(base + 78, "Jr");
  g.Text(base + 84, "Display" + t);
  g.Text(base + 185, "Company" + t);
  g.Text(base + 250, "Dept" + t);
  g.Text(base + 315, "0301" + t);
  g.Text(base + 444, "0302" + t);
  g.Text(base + 573, "m" + t + "@example.org");
  g.Text(base + 766, "Kana" + t);
  g.Text(base + 831, "Notes" + t);
  g.Text(base + 1088, "Sub" + t);
  g.Text(base + 1109, "Sid" + t);
  g.Text(base + 1130, "Sep" + t);
  g.Text(base + 1151, "Pwd" + t);
  // Caller order 1172..1183: oversea 11, ecm 12, report 13, attenuation 14, short 15,
  // monitor 16, transmission type 17, line selection 18, sub/sid 19, device settings 20,
  // fax mode 21, option type 22. The stored order differs from transmission type on.
  const std::uint8_t stored[] = {11, 12, 13, 14, 15, 16, 18, 17, 20, 21, 22, 0};
  // Values 17 and 18 change places, and 19 is missing from the run because it is stored apart, at
  // 1196. The later ones therefore move up by one, and the twelfth byte, 1183, stays 0.
  for (int i = 0; i < 12; ++i) g.U8(base + 1172 + i, stored[i]);
  g.I32(base + 1184, 301);
  g.I32(base + 1188, -302);
  g.I32(base + 1192, 303);
  g.U8(base + 1196, 19);
  g.Text(base + 1200, "Dev1-" + t);
  g.Text(base + 1231, "Dev2-" + t);
  g.Text(base + 1262, "Dev3-" + t);
  // The key is followed by the state bytes: 1284 is 1 while the slot holds a live contact, and
  // 1285 is the GroupMember byte. ExpectFlagsInStep reads the first of them to decide whether a
  // slot is live.
  g.I32(base + 1280, k);
  g.U8(base + 1284, 1);
  g.U8(base + 1285, group_member);
  g.U8(base + 1286, 1);
  // These are the record's own group keys, stored as the caller gave them even for a contact in no
  // group. The last entry starts at 1288 + 1596 = 2884 and ends the slot at 2888.
  g.I32(base + 1288, 7);
  g.I32(base + 1288 + 399 * 4, 9);
}

// Builds a file of 2,004 header bytes (a four-byte count and 2,000 flags, key k at offset 4 + k -
// 1) and `slots` zeroed slots of 2,888 bytes. The two arguments are separate because the file
// keeps the slots of deleted contacts: three slots with keys 1 and 2 used is a normal state.
Golden ContactHeader(std::size_t slots, std::initializer_list<int> used) {
  Golden g(2004 + slots * 2888);
  g.I32(0, static_cast<std::int32_t>(used.size()));
  for (int k : used) g.U8(4 + k - 1, 1);
  return g;
}

TEST_F(BookTest, OneAndThreeContactsMatchTheLayout) {
  auto r1 = EveryField(1);
  EXPECT_EQ(1, Add("ZKConDB", *r1));
  // The addition writes the assigned key back into the caller's record; later calls in these tests
  // use that key to name the contact.
  EXPECT_EQ(1, r1->contact_key);
  Golden one = ContactHeader(1, {1});
  ExpectSlot(one, 2004, 1, 1, 0);
  auto got = ReadFile(Book("ZKConDB"));
  EXPECT_EQ("", HexDiff(one.b, got));

  auto r2 = EveryField(2), r3 = EveryField(3);
  EXPECT_EQ(2, Add("ZKConDB", *r2));
  EXPECT_EQ(3, Add("ZKConDB", *r3));
  Golden three = ContactHeader(3, {1, 2, 3});
  // In a fresh book the nth contact gets key n, so k serves as text number, key and slot position.
  // The slot of key 3 starts at 2004 + 2 * 2888 = 7780.
  for (int k = 1; k <= 3; ++k) ExpectSlot(three, 2004 + (k - 1) * 2888, k, k, 0);
  EXPECT_EQ("", HexDiff(three.b, ReadFile(Book("ZKConDB"))));
}

TEST_F(BookTest, EveryFieldSurvivesARoundTripThroughASlot) {
  auto in = EveryField(5);
  // Put has already cleared the field, so the 100 characters are still followed by a zero.
  std::memset(in->display_name, 'D', 100);  // 100 characters: stored whole, read as 80
  Add("ZKConDB", *in);
  auto file = ReadFile(Book("ZKConDB"));
  EXPECT_EQ(std::string(100, 'D'), std::string(file.begin() + 2004 + 84, file.begin() + 2004 + 184));
  auto out = std::make_unique<ContactRecord>();
  std::memset(out.get(), 0, sizeof *out);
  // GetContact is told which contact to fetch by the key in the record the caller passes in.
  out->contact_key = 1;
  ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
  EXPECT_EQ(1, db().GetContact(out.get()));
  db().Close();
  auto want = EveryField(5);
  std::memset(want->display_name, 'D', 80);
  want->contact_key = 1;
  // Compares the complete record, so the bytes after the 80 characters of the display name must be
  // zero as well. The key is set in the expected record because the addition assigned it.
  EXPECT_EQ(0, std::memcmp(want.get(), out.get(), sizeof *want));
}

TEST_F(BookTest, GroupsWithMembersAndDeletionsMatchTheLayout) {
  const char extra1[8] = {'1', '2', 0, 0, 0, 0, 0, 0};
  AddGroup("ZKGrpDB", 1, "Friends", "Tomo", extra1);
  AddGroup("ZKGrpDB", 2, "Work", "Shigoto");
  auto a = EveryField(1), b = EveryField(2), c = EveryField(3);
  EXPECT_EQ(1, Add("ZKConDB", *a, 1));
  EXPECT_EQ(2, Add("ZKConDB", *b, 1));
  EXPECT_EQ(3, Add("ZKConDB", *c, 2));
  // b also joins group 2 (mode 4: an existing contact added to a group).
  EXPECT_EQ(1, db().AddNewContact(b.get(), 2, 4, "ZKConDB"));

  // A group book starts with 200 flags, then the count at offset 200, then slots of 1,748 bytes:
  // 148 bytes of names, extra field, key and state, and 400 member keys of four bytes each.
  Golden groups(204 + 2 * 1748);
  groups.U8(0, 1);
  groups.U8(1, 1);
  groups.I32(200, 2);
  groups.Text(204 + 0, "Friends");
  groups.Text(204 + 65, "Tomo");
  groups.Text(204 + 130, "12");
  groups.I32(204 + 140, 1);
  groups.U8(204 + 144, 1);
  groups.I32(204 + 148, 1);
  groups.I32(204 + 152, 2);
  std::size_t s2 = 204 + 1748;
  groups.Text(s2, "Work");
  groups.Text(s2 + 65, "Shigoto");
  groups.I32(s2 + 140, 2);
  groups.U8(s2 + 144, 1);
  // Members are kept in the order they joined, not by key: contact 3 entered group 2 first,
  // contact 2 followed through mode 4.
  groups.I32(s2 + 148, 3);
  groups.I32(s2 + 152, 2);
  EXPECT_EQ("", HexDiff(groups.b, ReadFile(Book("ZKGrpDB"))));
  Golden contacts = ContactHeader(3, {1, 2, 3});
  // All three contacts now belong to some group, so each has its GroupMember byte set, while the
  // group keys inside the slot are still the 7 and 9 of the caller's record.
  for (int k = 1; k <= 3; ++k) ExpectSlot(contacts, 2004 + (k - 1) * 2888, k, k, 1);
  EXPECT_EQ("", HexDiff(contacts.b, ReadFile(Book("ZKConDB"))));

  // Delete contact 3 from the book, then group 1: contact 1 (only in group 1) loses its
  // GroupMember byte, contact 2 (also in group 2) keeps it.
  ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
  // Group 0 means the contact itself is deleted from the open contact book. The second call finds
  // no live contact under the key and gives -6.
  EXPECT_EQ(1, db().DeleteContact(0, 3));
  EXPECT_EQ(-6, db().DeleteContact(0, 3));
  db().Close();
  ASSERT_EQ(1, db().Open("ZKGrpDB", 'w'));
  // Deleting a contact from the contact book does not touch the group lists, so its key is taken
  // out of the groups by a separate call with the group book open.
  EXPECT_EQ(1, db().DeleteFromGroup(3));
  EXPECT_EQ(1, db().DeleteGroup(1));
  db().Close();

  Golden after_groups = groups;
  after_groups.U8(0, 0);
  after_groups.I32(200, 1);
  // A deleted group's slot is zeroed completely, key included, and the file keeps its length. A
  // deleted contact's slot, in contrast, keeps its key.
  std::fill(after_groups.b.begin() + 204, after_groups.b.begin() + 204 + 1748, 0);
  // Removing a member leaves a 0 in its place and does not move the later entries up: group 2 goes
  // from 3, 2 to 0, 2. Code that walks the list has to step over such gaps.
  after_groups.I32(s2 + 148, 0);
  EXPECT_EQ("", HexDiff(after_groups.b, ReadFile(Book("ZKGrpDB"))));
  Golden after_contacts = ContactHeader(3, {1, 2});
  ExpectSlot(after_contacts, 2004, 1, 1, 0);
  ExpectSlot(after_contacts, 2004 + 2888, 2, 2, 1);
  after_contacts.I32(2004 + 2 * 2888 + 1280, 3);  // a freed slot keeps only its key
  EXPECT_EQ("", HexDiff(after_contacts.b, ReadFile(Book("ZKConDB"))));

  // The orphaned contact is listed again among the contacts without a group.
  auto r = std::make_unique<ContactRecord>();
  ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
  // Lists live contacts whose GroupMember byte is 0, giving 1 for each and 0 at the end. Contact 2
  // is still in a group and contact 3 is deleted, so contact 1 is the only one returned.
  EXPECT_EQ(1, db().RetriveOneTouchId(r.get()));
  EXPECT_EQ(1, r->contact_key);
  EXPECT_EQ(0, db().RetriveOneTouchId(r.get()));
  db().Close();
}

TEST_F(BookTest, DeletingAMemberOfTwoGroupsKeepsItsGroupMemberByte) {
  AddGroup("ZKGrpDB", 1, "A");
  AddGroup("ZKGrpDB", 2, "B");
  auto p = Person("Ann", "Lee", "111");
  Add("ZKConDB", *p, 1);
  EXPECT_EQ(1, db().AddNewContact(p.get(), 2, 4, "ZKConDB"));
  ASSERT_EQ(1, db().Open("ZKGrpDB", 'w'));
  // With a group key other than 0 and the group book open, the call ends only the membership; the
  // contact stays in its book. Group 2 still lists the contact here, so the byte checked next must
  // remain 1.
  EXPECT_EQ(1, db().DeleteContact(1, 1));
  db().Close();
  EXPECT_EQ(1, ReadFile(Book("ZKConDB"))[2004 + 1285]);
  ASSERT_EQ(1, db().Open("ZKGrpDB", 'w'));
  EXPECT_EQ(1, db().DeleteContact(2, 1));  // the last group: the byte is cleared in ZKConDB
  db().Close();
  EXPECT_EQ(0, ReadFile(Book("ZKConDB"))[2004 + 1285]);
}

TEST_F(BookTest, RewriteKeepsTheSlotsOwnStateBytes) {
  auto p = EveryField(1);
  Add("ZKConDB", *p);
  Put(p->first_name, "Changed");
  // Changed in the caller's record only, to show that a rewrite (mode 3) does not carry the
  // caller's group keys into the slot: the stored value stays 7.
  p->group_keys[0] = 55;
  ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
  // The group argument 4 names a group that does not exist, and the call still gives 1: a rewrite
  // replaces the contact's fields and does not join a group.
  EXPECT_EQ(1, db().AddNewContact(p.get(), 4, 3, "ZKConDB"));
  // Read while the book is still open, so the write has to reach the file without waiting for
  // Close.
  auto bytes = ReadFile(Book("ZKConDB"));
  EXPECT_EQ("Changed", std::string(reinterpret_cast<char*>(&bytes[2004 + 33])));
  EXPECT_EQ(0, bytes[2004 + 1285]);  // GroupMember untouched by the rewrite
  EXPECT_EQ(7, bytes[2004 + 1288]);  // group keys untouched
}

// ---- free flags in step with the slots ----

// Every free flag of the contact book belongs to a slot that holds no live contact, every
// used flag to one that does, and the count is the number of used flags.
void ExpectFlagsInStep(const Bytes& book) {
  ASSERT_GE(book.size(), 2004u);
  int used = 0;
  // All 2,000 keys are checked, including those past the end of the file. A slot that is missing
  // or only partly there counts as not live, so its flag must be 0.
  for (int k = 1; k <= 2000; ++k) {
    std::uint8_t flag = book[4 + k - 1];
    used += flag;
    std::size_t slot = 2004 + static_cast<std::size_t>(k - 1) * 2888;
    bool live = slot + 2888 <= book.size() && book[slot + 1284] == 1;
    EXPECT_EQ(flag == 1, live) << "key " << k;
  }
  std::int32_t count;
  std::memcpy(&count, book.data(), 4);
  EXPECT_EQ(count, used);
}

// Mixes deletions, a mode 4 addition of a deleted contact and reuse of freed keys, then checks
// that the header still agrees with the slots. If the flag and the slot drifted apart, the header
// would no longer describe the book and later additions or deletions would be refused.
TEST_F(BookTest, ABookNeverLocksItself) {
  AddGroup("ZKGrpDB", 1, "Friends");
  auto one = EveryField(1), two = EveryField(2);
  EXPECT_EQ(1, Add("ZKConDB", *one));
  EXPECT_EQ(2, Add("ZKConDB", *two));
  ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
  EXPECT_EQ(1, db().DeleteContact(0, 1));
  db().Close();
  // The deleted contact is put back into a group by its key (mode 4): the slot is live again.
  EXPECT_EQ(1, db().AddNewContact(one.get(), 1, 4, "ZKConDB"));
  ExpectFlagsInStep(ReadFile(Book("ZKConDB")));

  // Ten additions and deletions afterwards, reusing the freed keys.
  auto del = [&](std::int32_t key) {
    ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
    EXPECT_EQ(1, db().DeleteContact(0, key)) << "key " << key;
    db().Close();
  };
  auto r3 = EveryField(3), r4 = EveryField(4), r5 = EveryField(5), r6 = EveryField(6), r7 = EveryField(7);
  EXPECT_EQ(3, Add("ZKConDB", *r3));
  del(1);
  // A new contact takes the lowest free key. Key 1 has just been freed, so it is used again before
  // key 4, which the following addition receives because 1 to 3 are then taken.
  EXPECT_EQ(1, Add("ZKConDB", *r4));
  EXPECT_EQ(4, Add("ZKConDB", *r5));
  del(3);
  EXPECT_EQ(3, Add("ZKConDB", *r6));
  del(2);
  del(4);
  // Keys 2 and 4 are both free at this point, and the lower one is taken.
  EXPECT_EQ(2, Add("ZKConDB", *r7));
  del(1);

  // Four slots remain although only two contacts are left, since deleting never shortens the file.
  // Keys 2 and 3 hold the contacts numbered 7 and 6, the last ones written there.
  Golden want = ContactHeader(4, {2, 3});
  want.I32(2004 + 1280, 1);  // freed slots keep only their key
  ExpectSlot(want, 2004 + 2888, 7, 2, 0);
  ExpectSlot(want, 2004 + 2 * 2888, 6, 3, 0);
  want.I32(2004 + 3 * 2888 + 1280, 4);
  auto got = ReadFile(Book("ZKConDB"));
  EXPECT_EQ("", HexDiff(want.b, got));
  ExpectFlagsInStep(got);
}

TEST_F(BookTest, EveryAddModeAfterADeletionKeepsTheFlagsInStep) {
  // Each case starts from the same book, with keys 1 and 3 in use and key 2 free after being freed
  // twice. The key given to the next new contact shows whether the call took key 2: it is 4 if so,
  // and 2 if the slot stayed free.
  struct Case {
    const char* what;
    std::int32_t mode;
    std::int32_t key;       // the record's Contact Key for the call
    std::int32_t next_key;  // the key a new contact takes afterwards
  };
  const Case cases[] = {
      {"mode 2, a new contact, takes the freed key", 2, 0, 4},
      {"mode 3 rewrites the freed slot, which stays free", 3, 2, 2},
      {"mode 4 makes the freed slot live again", 4, 2, 4},
      {"any other mode does nothing", 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Book("ZKConDB"));
    std::filesystem::remove(Book("ZKGrpDB"));
    AddGroup("ZKGrpDB", 1, "Friends");
    for (int n = 1; n <= 3; ++n) Add("ZKConDB", *EveryField(n));
    ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
    EXPECT_EQ(1, db().DeleteContact(0, 2));
    // Deletion and addition work in the same open session. The record comes with key 0, so it is a
    // new contact and receives the key freed one line earlier.
    EXPECT_EQ(1, db().AddNewContact(EveryField(8).get(), 0, 2, "ZKConDB"));  // takes key 2
    EXPECT_EQ(1, db().DeleteContact(0, 2));
    db().Close();

    auto r = EveryField(9);
    r->contact_key = c.key;
    if (c.mode != 4) {  // mode 4 opens the books itself
      ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
    }
    // The result is 1 in all four cases, even for the mode that does nothing, so success alone
    // does not tell whether anything was written; the checks below look at the file.
    EXPECT_EQ(1, db().AddNewContact(r.get(), 1, c.mode, "ZKConDB"));
    db().Close();
    ExpectFlagsInStep(ReadFile(Book("ZKConDB")));

    auto next = Person("Next", "One");
    EXPECT_EQ(c.next_key, Add("ZKConDB", *next));
    ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
    // Deletes what the header marks as used, reading the file again for each key. Four keys are
    // enough, because the added contact got either 2 or 4. A flag without a live slot or a wrong
    // count would show in the final count of 0.
    for (int k = 1; k <= 4; ++k) {
      if (ReadFile(Book("ZKConDB"))[4 + k - 1]) {
        EXPECT_EQ(1, db().DeleteContact(0, k)) << "key " << k;
      }
    }
    EXPECT_EQ(0, db().GetContactCount());
    db().Close();
    ExpectFlagsInStep(ReadFile(Book("ZKConDB")));
  }
}

// ---- limits ----

// A contact book whose header marks `used` keys 1..used, with that many live slots.
void WriteFullContactBook(const std::filesystem::path& p, int used) {
  // Only the key and the live byte of each slot are filled in, the least a slot needs to count as
  // a contact. With 2,000 contacts the file is 5,778,004 bytes long.
  Bytes b(2004 + static_cast<std::size_t>(used) * 2888, 0);
  Golden g(0);
  g.b.swap(b);
  g.I32(0, used);
  for (int k = 1; k <= used; ++k) {
    g.U8(4 + k - 1, 1);
    g.I32(2004 + (k - 1) * 2888 + 1280, k);
    g.U8(2004 + (k - 1) * 2888 + 1284, 1);
  }
  WriteFile(p, g.b);
}

void WriteGroupBook(const std::filesystem::path& p, int used, int members_of_first) {
  // At least one slot is allocated even for an empty book, so the file is never shorter than
  // header plus one slot and the member loop below has room for its writes.
  Golden g(204 + static_cast<std::size_t>(std::max(used, 1)) * 1748);
  g.I32(200, used);
  for (int k = 1; k <= used; ++k) {
    g.U8(k - 1, 1);
    g.I32(204 + (k - 1) * 1748 + 140, k);
    g.U8(204 + (k - 1) * 1748 + 144, 1);
  }
  // The invented member keys start at 5000, outside the contact keys 1 to 2000, so they fill the
  // list without matching a contact of the book. At most 400 fit: 148 + 400 * 4 = 1748, the slot's
  // end.
  for (int i = 0; i < members_of_first; ++i) g.I32(204 + 148 + i * 4, 5000 + i);
  WriteFile(p, g.b);
}

TEST_F(BookTest, LimitsAreRefusedWithTheirResultAndTheFilesUnchanged) {
  // Pairs of cases sit on both sides of a limit: 2,000 contacts refuse another, while 1,999 still
  // take one. `want` is the expected return value, which for RetriveNewGroupKey is the new key
  // itself, hence 200.
  struct Case {
    const char* what;
    int contacts, groups, members;
    int group;  // group of the mode-2 addition (0: none); -1 asks RetriveNewGroupKey
    std::int32_t want;
  };
  const Case cases[] = {
      {"the 2,001st contact", 2000, 0, 0, 0, -3},
      {"the 201st group", 0, 200, 0, -1, -2},
      {"a 401st member", 1, 1, 400, 1, -12},
      {"the 2,000th contact still fits", 1999, 0, 0, 0, 1},
      {"the 200th group still fits", 0, 199, 0, -1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Book("ZKConDB"));
    std::filesystem::remove(Book("ZKGrpDB"));
    WriteFullContactBook(Book("ZKConDB"), c.contacts);
    WriteGroupBook(Book("ZKGrpDB"), c.groups, c.members);
    auto contacts_before = ReadFile(Book("ZKConDB"));
    auto groups_before = ReadFile(Book("ZKGrpDB"));
    if (c.group < 0) {
      ASSERT_EQ(1, db().Open("ZKGrpDB", 'r'));
      EXPECT_EQ(c.want, db().RetriveNewGroupKey());
    } else {
      ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
      auto p = Person("New", "One", "42");
      EXPECT_EQ(c.want, db().AddNewContact(p.get(), c.group, 2, "ZKConDB"));
      // The contact is written before the group is found to be full, so -12 does not mean that
      // nothing changed. The snapshot is taken again here, after checking that key 2 is flagged
      // and the count is 2; the comparison below then mainly covers the group book.
      if (c.want == -12) {
        // The contact written by the same call stays in the book, without the group.
        contacts_before = ReadFile(Book("ZKConDB"));
        EXPECT_EQ(1, contacts_before[4 + 1]);
        EXPECT_EQ(2, contacts_before[0]);
      }
    }
    db().Close();
    // Refused calls must leave both files as they were. Successful additions change the contact
    // book and are not compared.
    if (c.want < 0) {
      EXPECT_EQ(contacts_before, ReadFile(Book("ZKConDB")));
      EXPECT_EQ(groups_before, ReadFile(Book("ZKGrpDB")));
    }
  }
}

// A sound contact book of two live contacts, keys 1 and 2, with empty fields.
Golden TwoContactBook() {
  // The sound starting point that the following tests spoil in one place at a time, so a result
  // can be traced to that one change.
  Golden g = ContactHeader(2, {1, 2});
  for (int k = 1; k <= 2; ++k) {
    g.I32(2004 + (k - 1) * 2888 + 1280, k);
    g.U8(2004 + (k - 1) * 2888 + 1284, 1);
  }
  return g;
}

TEST_F(BookTest, DamagedBooksGiveAnErrorAndStayUnchanged) {
  struct Case {
    const char* what;
    std::function<Bytes()> make;
  };
  const Case cases[] = {
      {"short header", [] { return Bytes(100, 0); }},
      {"count disagrees with the flags",
       [&] {
         Golden g = TwoContactBook();
         // The header has two flags set but now claims five contacts.
         g.I32(0, 5);
         return g.b;
       }},
      {"flag neither 0 nor 1",
       [&] {
         Golden g = TwoContactBook();
         // Offset 4 + 9 is the flag of key 10. The count still says 2, so the odd flag value is
         // the only thing wrong.
         g.U8(4 + 9, 7);
         return g.b;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = c.make();
    WriteFile(Book("ZKConDB"), damaged);
    auto p = Person("New", "One", "42");
    // Open accepts a damaged book; the damage is reported as -10 by the operation that reads the
    // header. Addition, deletion and counting are each tried in a session of their own.
    ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
    EXPECT_EQ(-10, db().AddNewContact(p.get(), 0, 2, "ZKConDB"));
    db().Close();
    ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
    EXPECT_EQ(-10, db().DeleteContact(0, 1));
    db().Close();
    ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
    EXPECT_EQ(-10, db().GetContactCount());
    db().Close();
    EXPECT_EQ(damaged, ReadFile(Book("ZKConDB")));
  }
  // A group book whose count disagrees with its flags.
  Golden g(204 + 1748);
  g.U8(0, 1);
  g.I32(200, 9);
  WriteFile(Book("ZKGrpDB"), g.b);
  ASSERT_EQ(1, db().Open("ZKGrpDB", 'w'));
  EXPECT_EQ(-10, db().AddNewGroup("X", 2, "ZKGrpDB", 5, "", nullptr));
  EXPECT_EQ(-10, db().DeleteGroup(1));
  db().Close();
  EXPECT_EQ(g.b, ReadFile(Book("ZKGrpDB")));
}

// States that the operations themselves can leave behind are no damage: the book goes on.
TEST_F(BookTest, BooksLeftByFailedWritesOrOtherVersionsStayUsable) {
  // A used flag whose slot the file lacks: an addition whose slot write failed.
  Golden cut = TwoContactBook();
  // The file ends 100 bytes into the slot of key 2, although the flag of key 2 is set.
  cut.b.resize(2004 + 2888 + 100);
  WriteFile(Book("ZKConDB"), cut.b);
  auto p = Person("New", "One", "42");
  // The flag alone reserves key 2, so the new contact gets key 3. Its slot lies beyond the cut
  // one, which brings the file past the end of slot 2.
  EXPECT_EQ(3, Add("ZKConDB", *p));
  ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
  // The count follows the flags and includes key 2, which has no live slot. Deleting that key
  // still succeeds and clears the flag, after which flags and slots agree again.
  EXPECT_EQ(3, db().GetContactCount());
  EXPECT_EQ(1, db().DeleteContact(0, 2));
  db().Close();
  ExpectFlagsInStep(ReadFile(Book("ZKConDB")));

  // A free flag over a live slot, as a group addition (mode 4) of a deleted contact left it
  // in books of earlier versions: the contact is neither overwritten nor lost.
  Golden behind = TwoContactBook();
  // Offset 4 is the flag of key 1. The count is lowered to match, so the header is consistent in
  // itself and only the live slot contradicts it.
  behind.U8(4, 0);
  behind.I32(0, 1);
  behind.Text(2004 + 33, "Kept");
  WriteFile(Book("ZKConDB"), behind.b);
  auto q = Person("New", "Two");
  // Going by the flag alone, the addition would take key 1 and overwrite the contact there. The
  // name "Kept", read back below, shows that it did not.
  EXPECT_EQ(3, Add("ZKConDB", *q));  // key 1 is counted as used again, key 3 taken
  auto book = ReadFile(Book("ZKConDB"));
  ExpectFlagsInStep(book);
  EXPECT_EQ("Kept", std::string(reinterpret_cast<char*>(&book[2004 + 33])));
  ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
  EXPECT_EQ(1, db().DeleteContact(0, 1));
  // The first deletion freed both the flag and the slot, so the key is now unknown.
  EXPECT_EQ(-6, db().DeleteContact(0, 1));
  db().Close();
  // Deleting such a contact before anything healed its flag works too.
  WriteFile(Book("ZKConDB"), behind.b);
  ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
  EXPECT_EQ(1, db().DeleteContact(0, 1));
  // Key 1 was never part of the count, so deleting it must not lower the count again; contact 2
  // remains.
  EXPECT_EQ(1, db().GetContactCount());
  db().Close();
  ExpectFlagsInStep(ReadFile(Book("ZKConDB")));

  // A group book whose used flag has no slot in the file.
  Golden groups(204 + 100);
  groups.U8(0, 1);
  groups.I32(200, 1);
  WriteFile(Book("ZKGrpDB"), groups.b);
  ASSERT_EQ(1, db().Open("ZKGrpDB", 'w'));
  EXPECT_EQ(1, db().AddNewGroup("X", 2, "ZKGrpDB", 5, "", nullptr));
  db().Close();
  ASSERT_EQ(1, db().Open("ZKGrpDB", 'w'));
  EXPECT_EQ(2, db().GetGroupCount());
  EXPECT_EQ(1, db().DeleteGroup(1));
  db().Close();
}

// ---- open protocol and enumerations ----

TEST_F(BookTest, OpenCreatesAnEmptyBookAndRefusesASecondOpen) {
  ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
  EXPECT_TRUE(std::filesystem::exists(Book("ZKConDB")));
  EXPECT_EQ(0u, std::filesystem::file_size(Book("ZKConDB")));
  // An empty file is not damage: it gives -7 for "no contacts", where a file with a partial header
  // gives -10.
  EXPECT_EQ(-7, db().GetContactCount());
  auto r = std::make_unique<ContactRecord>();
  EXPECT_EQ(-7, db().PopulateContact(r.get()));
  // Only one book can be open at a time, whichever name is asked for.
  EXPECT_EQ(0, db().Open("ZKGrpDB", 'r'));
  EXPECT_EQ(0, db().Open("ZKConDB", 'r'));  // the failure stays until Close
  db().Close();
  EXPECT_EQ(1, db().Open("ZKConDB", 'w'));
  db().Close();
  // Only 'r' and 'w' are accepted as modes here; the name is a valid one, so the 0 comes from the
  // mode.
  EXPECT_EQ(0, db().Open("ZKConDB", 'x'));
  db().Close();
}

TEST_F(BookTest, BookNamesStayInsideTheDataFolder) {
  // Covers both kinds of slash, a subfolder, a drive prefix, an empty name, the parent folder
  // itself and a name of 80 characters.
  const char* bad[] = {"..\\escape",
                       "../escape",
                       "sub\\book",
                       "C:book",
                       "",
                       "..",
                       "a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, db().Open(name, 'w'));
    // Each name starts from a closed database, so a 0 comes from the name itself and not from a
    // refusal carried over from the name before.
    db().Close();
  }
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/escape")));
  // The added 1 on both sides cancels out: the folder must hold no entries at all, so no refused
  // name left a file behind.
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(folder_), {}) + 1u);
  std::filesystem::remove_all(folder_);  // the database never creates the folder
  EXPECT_EQ(0, db().Open("ZKConDB", 'w'));
  db().Close();
}

TEST_F(BookTest, PairsMapByExactName) {
  // The mapping works in both directions and gives an empty optional for an unknown name. Case
  // matters: "zkcondb" has no partner.
  EXPECT_EQ("PublicGrpDB", contactdb::GroupBookOf("PublicConDB").value());
  EXPECT_EQ("ImportConDB", contactdb::ContactBookOf("ImportGrpDB").value());
  EXPECT_FALSE(contactdb::GroupBookOf("zkcondb"));
  EXPECT_FALSE(contactdb::ContactBookOf("Other"));
}

TEST_F(BookTest, PopulateContactListsUsedKeysThenEndsWithMinus7) {
  for (int i = 0; i < 3; ++i) {
    auto p = Person("P" + std::to_string(i), "L");
    Add("ZKConDB", *p);
  }
  ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
  EXPECT_EQ(1, db().DeleteContact(0, 2));
  auto r = std::make_unique<ContactRecord>();
  // The return value is the contact's key, not a plain 1: after the deletion of key 2 the calls
  // give 1, then 3.
  EXPECT_EQ(1, db().PopulateContact(r.get()));
  EXPECT_EQ(3, db().PopulateContact(r.get()));
  EXPECT_STREQ("P2", r->first_name);
  // The end is reported with -7, the same value an empty book gives, and it resets the position,
  // so the following call returns key 1 again.
  EXPECT_EQ(-7, db().PopulateContact(r.get()));
  EXPECT_EQ(1, db().PopulateContact(r.get()));  // starts again
  EXPECT_EQ(2, db().GetContactCount());
  db().Close();
}

TEST_F(BookTest, OneTouchEnumerationsSelectTheirSlots) {
  auto with = Person("With", "Id");
  Put(with->one_touch_id, "12");
  auto without = Person("No", "Id");
  Add("PublicConDB", *with);
  Add("PublicConDB", *without);
  auto r = std::make_unique<ContactRecord>();
  ASSERT_EQ(1, db().Open("PublicConDB", 'r'));
  // The public enumeration returns only contacts that have a one-touch id, so the second contact
  // is skipped. RetriveOneTouchId below goes by group membership instead and lists both.
  EXPECT_EQ(1, db().RetrivePublicOneTouchId(r.get()));
  EXPECT_STREQ("With", r->first_name);
  EXPECT_EQ(0, db().RetrivePublicOneTouchId(r.get()));
  EXPECT_EQ(1, db().RetriveOneTouchId(r.get()));
  EXPECT_EQ(1, db().RetriveOneTouchId(r.get()));
  EXPECT_EQ(0, db().RetriveOneTouchId(r.get()));
  db().Close();
}

TEST_F(BookTest, GroupNamesSkipClearedSlotsAndMembersComeOutInSlotOrder) {
  AddGroup("ZKGrpDB", 1, "One", "Ichi");
  AddGroup("ZKGrpDB", 2, "Two");
  AddGroup("ZKGrpDB", 3, "Three", "San", "4711");
  for (int i = 0; i < 3; ++i) {
    auto p = Person("M" + std::to_string(i), "L");
    Add("ZKConDB", *p, 3);
  }
  ASSERT_EQ(1, db().Open("ZKGrpDB", 'w'));
  EXPECT_EQ(1, db().DeleteGroup(2));
  // This Open succeeds with no Close before it, although an open book refuses a second Open: a
  // completed DeleteGroup leaves the database closed.
  ASSERT_EQ(1, db().Open("ZKGrpDB", 'w'));
  EXPECT_EQ(2, db().GetGroupCount());
  // Groups 1 and 3 exist, so the lowest free key is the 2 that was just freed.
  EXPECT_EQ(2, db().RetriveNewGroupKey());
  char name[65], furigana[65];
  std::int32_t key = 0;
  EXPECT_EQ(1, db().GetGroupName(name, &key, furigana));
  EXPECT_STREQ("One", name);
  EXPECT_STREQ("Ichi", furigana);
  EXPECT_EQ(1, db().GetGroupName(name, &key, furigana));
  EXPECT_EQ(3, key);
  EXPECT_EQ(0, db().GetGroupName(name, &key, furigana));
  EXPECT_EQ(1, db().DeleteFromGroup(2));
  // Returns the number of members, not a key: members 1 and 3 are left, so the result is 2.
  EXPECT_EQ(2, db().GetFirstContact(3));
  std::int32_t members[400];
  std::fill(std::begin(members), std::end(members), -1);
  char extra[8];
  EXPECT_EQ(1, db().GetNextContact(3, members, furigana, extra));
  // The gap left by contact 2 is dropped on the way out, so the caller gets 1, 3 in the first two
  // places although the stored list is 1, 0, 3.
  EXPECT_EQ(1, members[0]);
  EXPECT_EQ(3, members[1]);
  EXPECT_EQ(-1, members[2]);  // the rest stays as the caller had it
  EXPECT_EQ(0, std::memcmp(extra, "4711", 4));
  db().Close();
}

TEST_F(BookTest, FindByPersonComparesOnlyTheGivenFields) {
  AddGroup("ZKGrpDB", 1, "Team");
  auto a = Person("Ann", "One", "555", "a@x");
  auto b = Person("Bob", "Two", "555", "b@x");
  auto c = Person("ann", "Three", "777", "c@x");
  Add("ZKConDB", *a, 1);
  Add("ZKConDB", *b);
  Add("ZKConDB", *c);
  auto result = std::make_unique<ContactSearchResult>();
  std::memset(result.get(), 0, sizeof *result);
  ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
  // A null argument leaves that field out of the comparison. The group's name and key are read
  // from the partner group book, although only the contact book was opened.
  EXPECT_EQ(1, db().FindByPerson(nullptr, "555", nullptr, result.get(), "ZKConDB"));
  EXPECT_EQ(1, result->contact_key);
  EXPECT_EQ(1, result->group_count);
  EXPECT_STREQ("Team", result->group_names[0]);
  EXPECT_EQ(1, result->group_keys[0]);
  // The same call with the same result block continues after the last match and gives 0 when there
  // are no more. The block is cleared before each search for something else.
  EXPECT_EQ(1, db().FindByPerson(nullptr, "555", nullptr, result.get(), "ZKConDB"));
  EXPECT_EQ(2, result->contact_key);
  EXPECT_STREQ("Bob", result->first_name);
  EXPECT_EQ(0, db().FindByPerson(nullptr, "555", nullptr, result.get(), "ZKConDB"));
  // A new search with a name, without regard to case.
  std::memset(result.get(), 0, sizeof *result);
  EXPECT_EQ(1, db().FindByPerson("ANN", nullptr, nullptr, result.get(), "ZKConDB"));
  EXPECT_EQ(1, result->contact_key);
  EXPECT_EQ(1, db().FindByPerson("ANN", nullptr, nullptr, result.get(), "ZKConDB"));
  EXPECT_EQ(3, result->contact_key);
  EXPECT_EQ(0, db().FindByPerson("ANN", nullptr, nullptr, result.get(), "ZKConDB"));
  std::memset(result.get(), 0, sizeof *result);
  // All given fields must match together, and the e-mail address is compared without regard to
  // case too.
  EXPECT_EQ(1, db().FindByPerson("ann", "777", "C@X", result.get(), "ZKConDB"));
  EXPECT_EQ(3, result->contact_key);
  db().Close();
}

TEST_F(BookTest, FindDetailContactMatchKinds) {
  struct Case {
    int kind;
    const char* value;
    const char* field;
    bool hit;
  };
  // Kind 0 finds the value anywhere, 1 at the start, 2 at the end, 3 requires the whole field, and
  // an unknown kind never matches. "abab" with kind 2 matters because "ab" first occurs at the
  // start: a search that stops at the first occurrence would miss the one at the end.
  const Case cases[] = {
      {1, "ab", "Abc", true},  {1, "ab", "cab", false}, {2, "ab", "cab", true}, {2, "ab", "abab", true},
      {2, "ab", "abc", false}, {3, "AB", "ab", true},   {3, "ab", "AB", true},  {3, "ab", "abc", false},
      {0, "B", "cab", true},   {0, "x", "cab", false},  {7, "ab", "ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.value + " in " + c.field);
    std::filesystem::remove(Book("ZKConDB"));
    auto p = Person("F", "L");
    Put(p->company_name, c.field);
    Add("ZKConDB", *p);
    ContactSearchCriterion crit{};
    // The field to search is named by its display text from the language library, not by a number.
    // The label must equal one of the texts that Texts() supplies.
    Put(crit.label, "Company");
    Put(crit.value, c.value);
    crit.match_kind = c.kind;
    auto result = std::make_unique<ContactSearchResult>();
    std::memset(result.get(), 0, sizeof *result);
    ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
    EXPECT_EQ(c.hit ? 1 : 0, db().FindDetailContact(&crit, 1, result.get(), "ZKConDB"));
    if (c.hit) {
      EXPECT_EQ(0, db().FindDetailContact(&crit, 1, result.get(), "ZKConDB"));
    }
    db().Close();
  }
}

TEST_F(BookTest, FindDetailContactNeedsAllCriteriaAndKnownLabels) {
  auto p = Person("Ann", "Lee");
  Put(p->furigana, "Anna");
  Put(p->department_name, "Sales");
  Add("ZKConDB", *p);
  ContactSearchCriterion second{};
  Put(second.label, "Department");
  Put(second.value, "sal");
  second.match_kind = 1;
  // Criteria form a linked list through `next`, and the count passed to the call says how many to
  // use. "NNA" matches the end of "Anna" and "sal" the start of "Sales", so the one contact meets
  // both.
  ContactSearchCriterion first{};
  Put(first.label, "Reading");
  Put(first.value, "NNA");
  first.match_kind = 2;
  first.next = &second;
  auto result = std::make_unique<ContactSearchResult>();
  std::memset(result.get(), 0, sizeof *result);
  ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
  EXPECT_EQ(1, db().FindDetailContact(&first, 2, result.get(), "ZKConDB"));
  EXPECT_STREQ("Anna", result->furigana);
  // The search changes the caller's criterion, so its value must be in writable memory and cannot
  // be relied on to keep its case.
  EXPECT_STREQ("nna", first.value);  // lowered in place
  EXPECT_EQ(0, db().FindDetailContact(&first, 2, result.get(), "ZKConDB"));
  // Kind 0 with "a" would match the first name "Ann", so the 0 is due to the unknown label.
  ContactSearchCriterion unknown{};
  Put(unknown.label, "No such label");
  Put(unknown.value, "a");
  EXPECT_EQ(0, db().FindDetailContact(&unknown, 1, result.get(), "ZKConDB"));
  db().Close();

  // An empty text loader stands for a missing language library. Labels cannot be resolved without
  // it, and the search gives -8 instead of reporting no match.
  contactdb::Database without_language{contactdb::TextLoader{}};
  ASSERT_EQ(1, without_language.Open("ZKConDB", 'r'));
  EXPECT_EQ(-8, without_language.FindDetailContact(&first, 1, result.get(), "ZKConDB"));
  without_language.Close();
}

TEST_F(BookTest, GroupPasteCopiesAGroupWithItsMembersIntoThePrivatePair) {
  AddGroup("PublicGrpDB", 4, "Device group", "Kana", "99");
  auto a = Person("Dev", "A", "1");
  auto b = Person("Dev", "B", "2");
  Add("PublicConDB", *a, 4);
  Add("PublicConDB", *b, 4);
  auto mine = Person("Mine", "M", "3");
  // Occupies key 1 of the private book, so the pasted contacts cannot keep their public keys 1 and
  // 2 and have to be numbered anew.
  Add("ZKConDB", *mine);
  AddGroup("ZKGrpDB", 1, "placeholder");
  // Called with no book open, like mode 4. Group 4 of the public pair is copied over the existing
  // private group 1, whose reading becomes "Kana".
  EXPECT_EQ(1, db().GroupPaste(4, "PublicGrpDB", 1));
  ASSERT_EQ(1, db().Open("ZKGrpDB", 'r'));
  std::int32_t members[400] = {};
  char furigana[65], extra[8];
  EXPECT_EQ(2, db().GetFirstContact(1));
  EXPECT_EQ(1, db().GetNextContact(1, members, furigana, extra));
  // The member list holds the private keys 2 and 3, not the public keys 1 and 2; copied unchanged,
  // key 1 would point at "Mine".
  EXPECT_EQ(2, members[0]);
  EXPECT_EQ(3, members[1]);
  EXPECT_STREQ("Kana", furigana);
  db().Close();
  auto r = std::make_unique<ContactRecord>();
  r->contact_key = 3;
  ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
  EXPECT_EQ(3, db().GetContactCount());
  EXPECT_EQ(1, db().GetContact(r.get()));
  EXPECT_STREQ("B", r->last_name);
  db().Close();
}

TEST_F(BookTest, CursorsSurviveCloseAndOpen) {
  for (int i = 0; i < 2; ++i) {
    auto p = Person("P", std::to_string(i), "5");
    Add("ZKConDB", *p);
  }
  auto result = std::make_unique<ContactSearchResult>();
  std::memset(result.get(), 0, sizeof *result);
  ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
  EXPECT_EQ(1, db().FindByPerson(nullptr, "5", nullptr, result.get(), "ZKConDB"));
  db().Close();
  ASSERT_EQ(1, db().Open("ZKConDB", 'r'));
  // The second search continues with contact 2 instead of finding contact 1 again, although the
  // book was closed and reopened in between.
  EXPECT_EQ(1, db().FindByPerson(nullptr, "5", nullptr, result.get(), "ZKConDB"));
  EXPECT_EQ(2, result->contact_key);
  db().Close();
}

// ---- failed calls ----

// A private book's addition, deletion and group change, failed at each call in turn: the
// result is 1 or a failure, and the book opens again afterwards and takes a further contact
// (books are written slot by slot in place; the reader copes with a slot a failed write cut).
TEST_F(BookTest, RoadsFailedAtAnyCallLeaveABookThatOpensAndTakesMore) {
  // `run` returns 1 for success and a value below 1 for failure, like the database calls. The
  // starting book has two contacts, so a completed addition leaves 3, a deletion 1 and a group
  // change 2.
  struct Road {
    const char* name;
    std::function<std::int32_t()> run;
    std::int32_t count_after;  // contacts in the book after the road succeeded
  };
  auto person = Person("Swept", "Person", "123");
  const std::vector<Road> roads = {
      {"private book add",
       [&] {
         person->contact_key = 0;  // a new contact each time (a keyed one is taken as added)
         // A failed Open gives 0, which is passed on as -1, so it counts as a failure of the road
         // like an error inside the operation.
         if (db().Open("ZKConDB", 'w') != 1) return -1;
         const std::int32_t r = db().AddNewContact(person.get(), 0, 2, "ZKConDB");
         db().Close();
         return r;
       },
       3},
      {"private book delete",
       [&] {
         if (db().Open("ZKConDB", 'w') != 1) return -1;
         const std::int32_t r = db().DeleteContact(0, 2);
         db().Close();
         return r;
       },
       1},
      {"private book group change",
       [&] {
         auto member = Person("Second", "Member");
         // The contact is named by key 2, its place in the starting book. Mode 4 opens and closes
         // the books itself, so this road does neither.
         member->contact_key = 2;
         return db().AddNewContact(member.get(), 1, 4, "ZKConDB");
       },
       2},
  };
  Bytes contacts, groups;
  {
    auto a = Person("First", "Member"), b = Person("Second", "Member");
    AddGroup("ZKGrpDB", 1, "Friends");
    Add("ZKConDB", *a, 1);
    Add("ZKConDB", *b);
    // Snapshots of both files, written back by the first callback below so that an attempt starts
    // from the same two contacts and does not inherit what a failed one left.
    contacts = ReadFile(Book("ZKConDB"));
    groups = ReadFile(Book("ZKGrpDB"));
  }
  for (const Road& road : roads) {
    std::int32_t result = 0;
    const auto report = mfptest::SweepCalls(
        road.name,
        [&] {
          WriteFile(Book("ZKConDB"), contacts);
          WriteFile(Book("ZKGrpDB"), groups);
        },
        [&] { return (result = road.run()) == 1; },
        [&](const mfptest::SweptCall&, bool ok) {
          if (!ok) EXPECT_LT(result, 1);
          ASSERT_EQ(1, db().Open("ZKConDB", 'w')) << "the book opens again";
          const std::int32_t count = db().GetContactCount();
          if (ok) EXPECT_EQ(road.count_after, count) << "a success holds";
          // After a failure the exact count is open, because the header may or may not have been
          // written before the failing call. It must still lie between one completed deletion (1)
          // and one completed addition (3).
          EXPECT_GE(count, 1);
          EXPECT_LE(count, 3);
          db().Close();
          // An addition reads the header, checks it and writes a new slot, so its success shows
          // that the interrupted road left nothing the database treats as damage.
          auto more = Person("One", "More");
          ASSERT_EQ(1, db().Open("ZKConDB", 'w'));
          EXPECT_EQ(1, db().AddNewContact(more.get(), 0, 2, "ZKConDB")) << "the book takes a further contact";
          db().Close();
        },
        {mfptest::kFileCalls});
    // Makes sure that at least one injected failure really made the road fail; otherwise the
    // checks above would have passed without testing any failure.
    EXPECT_GT(report.road_failed, 0u) << road.name;
  }
}

}  // namespace
}  // namespace contactdb_test
