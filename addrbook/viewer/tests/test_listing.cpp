// The contact list: display names composed within 80 bytes, images by destinations, the sort
// order, and a private book listed by the window from the shipped private database.
#include <gtest/gtest.h>

#include "listing.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// A filled fifth field replaces the composed name, as "Johnny" does. The space between first and
// last name stays when one of them is empty, giving "John " and " Smith Sr", while an empty title
// or suffix adds no space. The last_first switch swaps only the two names, so the title stays in
// front and the suffix at the end.
TEST(ListRules, DisplayNames) {
  const struct {
    contactdb::ContactRecord record;
    bool last_first;
    std::string name;
  } cases[] = {
      {Contact("John", "Smith", "", "", "", "Mr", "Jr"), false, "Mr John Smith Jr"},
      {Contact("John", "Smith", "", "", "", "Mr", "Jr"), true, "Mr Smith John Jr"},
      {Contact("John", "Smith", "", "", "Johnny"), false, "Johnny"},
      {Contact("John", "", "", ""), false, "John "},
      {Contact("", "Smith", "", "", "", "", "Sr"), false, " Smith Sr"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, abviewer::ListDisplayName(c.record, c.last_first, 1252));
}

TEST(ListRules, FullFieldsStayWithin80BytesAtCharacters) {
  const contactdb::ContactRecord r = FullNameFields();
  const std::string got = abviewer::ListDisplayName(r, true, 932);
  EXPECT_LE(got.size(), 80u);
  // In code page 932 the byte 0x8e starts a two-byte character. The walk steps over the byte that
  // follows it, so a trail byte with the same value is not mistaken for a lead.
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (static_cast<unsigned char>(got[i]) == 0x8e) {
      ASSERT_LT(i + 1, got.size()) << "a lead byte without its trail";
      ++i;
    }
  }
}

TEST(ListRules, ImagesAndOrder) {
  EXPECT_EQ(0, abviewer::ListImage(Contact("a", "b", "555", "")));
  EXPECT_EQ(1, abviewer::ListImage(Contact("a", "b", "", "a@b")));
  EXPECT_EQ(4, abviewer::ListImage(Contact("a", "b", "555", "a@b")));
  auto a = abviewer::RowOf(Contact("anna", "", "2", "Z@x"), false, 1252);
  auto b = abviewer::RowOf(Contact("Bert", "", "1", "a@x"), false, 1252);
  // By byte value "Bert" would come first, since 'B' is 0x42 and 'a' is 0x61, so a negative result
  // needs a comparison that ignores case. The fourth argument set to false reverses the order.
  EXPECT_LT(abviewer::CompareContactListRows(a, b, 0, true, false), 0) << "case does not count";
  EXPECT_GT(abviewer::CompareContactListRows(a, b, 0, false, false), 0);
  EXPECT_GT(abviewer::CompareContactListRows(a, b, 1, true, false), 0);
  // Column 2 compares the mail addresses and ignores case too: by byte value 'Z' (0x5a) would come
  // before 'a' (0x61) and the sign would be the opposite.
  EXPECT_GT(abviewer::CompareContactListRows(a, b, 2, true, false), 0);
  EXPECT_EQ(0, abviewer::CompareContactListRows(a, b, 2, true, true)) << "groups listed";
  EXPECT_LT(abviewer::CompareContactListRows(a, b, 0, true, true), 0);
}

TEST_F(ViewerTest, PrivateBookIsListedSortedWithItsImages) {
  // Stored in an order other than the expected one, so the listing has to sort. The second contact
  // has no first or last name and is listed by its fifth field.
  ASSERT_TRUE(AddContacts(
      "ZKConDB", {Contact("John", "Smith", "5551234", ""), Contact("", "", "", "sales@example.com", "zed corp"),
                  Contact("Ann", "Berg", "5550000", "ann@example.com", "", "Dr", "Jr")}));
  std::vector<std::vector<std::u16string>> rows;
  std::vector<int> images;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1013));
    // Read while the book's node is still selected, because choosing node 1001 below empties the
    // list.
    rows = d.Rows(3001);
    images = RowImages(d.Control(3001));
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_private_book.png");
    ASSERT_TRUE(SelectNode(d.Control(3000), 1001));
    EXPECT_TRUE(d.Rows(3001).empty()) << "the list is emptied for another node";
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  const std::vector<std::vector<std::u16string>> expected = {
      {u"Dr Ann Berg Jr", u"5550000", u"ann@example.com"},
      {u"John Smith", u"5551234", u""},
      {u"zed corp", u"", u"sales@example.com"},
  };
  EXPECT_EQ(expected, rows);
  // Images follow the sorted rows: Ann has fax and mail (4), John only a fax number (0), zed corp
  // only a mail address (1).
  EXPECT_EQ((std::vector<int>{4, 0, 1}), images);
}

}  // namespace
