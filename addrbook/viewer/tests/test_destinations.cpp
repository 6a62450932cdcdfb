// Destination selection through the shipped viewer: the select commands on list rows with
// the maximum, the Destinations dialog's rows, Remove, Cancel and OK, and the result file
// the caller reads.
#include <fstream>
#include <iterator>

#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// Sizes in bytes of one e-mail record and one fax record in the result file, which holds two
// 32-bit counts, then the e-mail records, then the fax records. Two of each give 8 + 2 * 1268 + 2
// * 1308 = 5160 bytes.
constexpr std::size_t kMail = 1268, kFax = 1308;

class Selection : public ViewerTest {
 protected:
  // A file that is missing or cannot be opened reads as an empty string, so an empty result does
  // not tell a missing file from an empty one. Binary mode keeps the bytes as stored, which the
  // record offsets depend on.
  std::string Result() const {
    std::ifstream in(Host("drive_c/Users/tester/Fax/FaxData"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // True as soon as one of the two files exists, so a test that expects false proves both are
  // gone.
  bool SelectionFilesExist() const {
    return std::filesystem::exists(Host("drive_c/Users/tester/TempSel.dat")) ||
           std::filesystem::exists(Host("drive_c/Users/tester/TempGrpSel.dat"));
  }
  static constexpr const char16_t* kTempSel = u"C:\\Users\\tester\\TempSel.dat";
};

// The row images carry the state under test: a contact with both kinds shows 4, plus 1 when the
// fax is chosen and plus 2 when the e-mail is. Cid has an e-mail address only and shows 1 until it
// is chosen.
TEST_F(Selection, SelectCommandsToggleEachKindAndRefuseAboveTheMaximum) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "5550000", "ann@example.com"),
                                      Contact("Bob", "Cole", "5551111", "bob@example.com"),
                                      Contact("Cid", "Dahl", "", "cid@example.com")}));
  std::vector<std::vector<int>> images;
  IniSections file;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1013));
    HWND list = d.Control(3001);
    ui::Choose(list, 0);
    // Ann goes from 4 to 5 with the fax, to 7 with the e-mail, and to 6 when the second fax
    // command takes the fax off again.
    for (UINT command : {kSelectFax, kSelectMail, kSelectFax}) {
      Command(d, command);
      images.push_back(RowImages(list));
    }
    // Read while the window is open, because closing it removes the file. Ann has just her e-mail
    // chosen here, and the entry stores the same 6 that her row shows.
    file = ReadIni(kTempSel);
    Command(d, kSelectFax);
    images.push_back(RowImages(list));
    EXPECT_EQ(std::vector<int>{0}, ui::Selection(list)) << "the rows stay selected";
    ui::Choose(list, 2);
    Command(d, kSelectFax);  // e-mail only: nothing to choose
    images.push_back(RowImages(list));
    ui::Choose(list, 0);
    ui::Choose(list, 1, MK_CONTROL);
    ui::Choose(list, 2, MK_CONTROL);
    // The command is refused as a whole: Ann's fax with Bob's and Cid's e-mail would make 3, so
    // the images stay at 7, 4, 1 and even Ann's e-mail is not dropped.
    Command(d, kSelectMail);  // Ann's e-mail goes, Bob's and Cid's come: 3 of at most 2
    images.push_back(RowImages(list));
    ui::Choose(list, 0);
    // Without Ann's fax one destination is left, so Bob's e-mail brings the count to 2, exactly
    // the maximum, and is accepted.
    Command(d, kSelectFax);
    ui::Choose(list, 1);
    Command(d, kSelectMail);
    images.push_back(RowImages(list));
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_selection.png");
  });
  session_.ExpectMessageBox(u"Too many destinations are chosen.\nRemove 1 destinations first.", IDOK);
  // The second argument is the maximum. The scripts registered above run inside this call, so what
  // they collect can be checked only after it returns.
  EXPECT_EQ(1, new_("Office", 2, kResultPath, 1, 1));
  EXPECT_EQ(
      (std::vector<std::vector<int>>{{5, 4, 1}, {7, 4, 1}, {6, 4, 1}, {7, 4, 1}, {7, 4, 1}, {7, 4, 1}, {6, 6, 1}}),
      images);
  EXPECT_EQ((IniSections{{"Entry0", ContactEntry(1, "Private Address Book", 6, "", 0, "ZKConDB")}}), file);
  const auto boxes = session_.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Destinations", boxes[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), boxes[0].flags & MB_ICONMASK);
  EXPECT_FALSE(SelectionFilesExist()) << "closing removes both files";
}

TEST_F(Selection, OkWritesTheChosenDestinationsInTheOrderTheyWereChosen) {
  ASSERT_TRUE(
      AddContacts("ZKConDB", {Contact("John", "Smith", "5551234", "john@example.com", "", "Mr", "Jr"),
                              Contact("Ann", "Berg", "", "ann@example.com"), Contact("Bob", "Cole", "5550000", "")}));
  std::vector<std::vector<std::u16string>> rows;
  std::vector<int> row_images;
  // Registered ahead of the window's script because the dialog opens from within that script, at
  // the kSelection command.
  session_.ExpectDialog(kDestinations, [&](ui::DialogDriver& d) {
    rows = d.Rows(kDestList);
    row_images = RowImages(d.Control(kDestList));
    EXPECT_EQ(u"Destinations", ui::ReadText(d.hwnd()));
    // Remove needs a selected row, and none is selected when the dialog opens.
    EXPECT_FALSE(d.Enabled(kRemove));
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "destinations.png");
    d.Ok();
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1013));
    HWND list = d.Control(3001);  // Ann Berg, Bob Cole, Mr John Smith Jr
    ui::Choose(list, 2);
    Command(d, kSelectFax);
    Command(d, kSelectMail);
    ui::Choose(list, 0);
    Command(d, kSelectMail);
    ui::Choose(list, 1);
    Command(d, kSelectFax);
    // Ann has only an e-mail address and shows 3 once chosen, Bob has only a fax number and shows
    // 2, John has both chosen and shows 7. The dialog repeats these images in its own order: 2, 3,
    // 7.
    EXPECT_EQ((std::vector<int>{3, 2, 7}), RowImages(list));
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_chosen_rows.png");
    Command(d, kSelection);
  });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  EXPECT_EQ(
      (std::vector<std::vector<std::u16string>>{{u"Bob Cole", u"", u"", u"5550000", u""},
                                                {u"Ann Berg", u"", u"", u"", u"ann@example.com"},
                                                {u"Mr John Smith Jr", u"", u"", u"5551234", u"john@example.com"}}),
      rows)
      << "rows by section, last first";
  EXPECT_EQ((std::vector<int>{2, 3, 7}), row_images);
  const std::string bytes = Result();
  ASSERT_EQ(8 + 2 * kMail + 2 * kFax, bytes.size());
  EXPECT_EQ(2u, U32At(bytes, 0));
  EXPECT_EQ(2u, U32At(bytes, 4));
  // Each section keeps the order of choosing: John's e-mail at 8, Ann's at 1276, John's fax at
  // 2544, Bob's at 3852. John fills a record in both sections although the dialog lists him once.
  const std::size_t mail0 = 8, mail1 = 8 + kMail, fax0 = 8 + 2 * kMail, fax1 = fax0 + kFax;
  EXPECT_EQ(u"Mr", TextAt(bytes, mail0));
  EXPECT_EQ(u"John", TextAt(bytes, mail0 + 12));
  EXPECT_EQ(u"", TextAt(bytes, mail0 + 156)) << "the stored display name, not the composed one";
  // Both record kinds keep the destination itself at offset 618: the address in an e-mail record,
  // the number in a fax record.
  EXPECT_EQ(u"john@example.com", TextAt(bytes, mail0 + 618));
  EXPECT_EQ(u"ann@example.com", TextAt(bytes, mail1 + 618));
  EXPECT_EQ(u"John", TextAt(bytes, fax0 + 12));
  EXPECT_EQ(u"5551234", TextAt(bytes, fax0 + 618));
  EXPECT_EQ(u"5550000", TextAt(bytes, fax1 + 618));
  EXPECT_FALSE(SelectionFilesExist());
}

TEST_F(Selection, RemoveIsFinalCancelKeepsItAndAllRemovedWritesTwoZeros) {
  ASSERT_TRUE(AddContacts(
      "ZKConDB", {Contact("Ann", "Berg", "5550000", "ann@example.com"), Contact("Bob", "Cole", "5551111", "")}));
  std::vector<int> after_cancel;
  IniSections file_after_cancel;
  session_.ExpectDialog(kDestinations, [&](ui::DialogDriver& d) {
    ASSERT_EQ(2u, d.Rows(kDestList).size());
    ui::Choose(d.Control(kDestList), 0);
    EXPECT_TRUE(d.Enabled(kRemove));
    d.Click(kRemove);
    // The last chosen contact is listed first, so row 0 was Bob. Ann's row gives her e-mail
    // address although only her fax is chosen: the columns show the contact's data, not the
    // choice.
    EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"Ann Berg", u"", u"", u"5550000", u"ann@example.com"}}),
              d.Rows(kDestList));
    EXPECT_FALSE(d.Enabled(kRemove));
    d.Cancel();
  });
  // Answers the second kSelection command, with the one row that the first dialog left.
  session_.ExpectDialog(kDestinations, [&](ui::DialogDriver& d) {
    ASSERT_EQ(1u, d.Rows(kDestList).size()) << "the removal stayed";
    ui::Choose(d.Control(kDestList), 0);
    d.Click(kRemove);
    EXPECT_TRUE(d.Rows(kDestList).empty());
    d.Ok();
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1013));
    HWND list = d.Control(3001);
    ui::Choose(list, 0);
    ui::Choose(list, 1, MK_CONTROL);
    Command(d, kSelectFax);
    Command(d, kSelection);
    // Taken between the two dialogs, when Bob's removal has been followed by Cancel. Ann's 5 is a
    // chosen fax out of two kinds, Bob's 0 an unchosen contact with a fax number only.
    after_cancel = RowImages(list);
    file_after_cancel = ReadIni(kTempSel);
    Command(d, kSelection);
  });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  EXPECT_EQ((std::vector<int>{5, 0}), after_cancel) << "Bob shows as not chosen after Cancel";
  EXPECT_EQ((IniSections{{"Entry0", ContactEntry(1, "Private Address Book", 5, "", 0, "ZKConDB")}}), file_after_cancel);
  // OK with nothing left still writes the file: two zero counts and no record.
  EXPECT_EQ(std::string(8, '\0'), Result());
}

TEST_F(Selection, AResultFileThatCannotBeWrittenKeepsTheDialogAndTheChoices) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Bob", "Cole", "5551111", "")}));
  const auto result = Host("drive_c/Users/tester/Fax/FaxData");
  session_.ExpectDialog(kDestinations, [&](ui::DialogDriver& d) {
    session_.ExpectMessageBox(u"could not be written", IDOK);
    d.Ok();
    ASSERT_TRUE(IsWindow(d.hwnd()));
    EXPECT_EQ(1u, d.Rows(kDestList).size());
    EXPECT_TRUE(std::filesystem::exists(Host("drive_c/Users/tester/TempSel.dat")));
    // The directory is empty, so remove takes it away and the second OK can create the file in its
    // place.
    std::filesystem::remove(result);
    d.Ok();
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1013));
    ui::Choose(d.Control(3001), 0);
    Command(d, kSelectFax);
    // Made only once the window is open, so that the obstacle is met by the write at OK and not by
    // the call that opens the viewer.
    std::filesystem::create_directory(result);  // in the way of the file
    Command(d, kSelection);
  });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  const std::string bytes = Result();
  // With no e-mail chosen the fax record follows the counts directly: 8 + 1308 = 1316 bytes, its
  // number at 626.
  ASSERT_EQ(8 + kFax, bytes.size());
  EXPECT_EQ(u"5551111", TextAt(bytes, 8 + 618));
  EXPECT_FALSE(SelectionFilesExist());
}

TEST_F(Selection, RowsFollowTheNameOrderOfTheSettingsFile) {
  mfptest::InstallLibrary("abmanager", u"C:\\Windows\\System32");
  // With this setting the last name comes before the first. The same contact reads "Mr John Smith
  // Jr" in the test of OK above, which sets no order.
  UseSettingsFile("<Settings><NewContact><OrderOfName>1</OrderOfName></NewContact></Settings>");
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("John", "Smith", "5551234", "", "", "Mr", "Jr")}));
  std::u16string row;
  session_.ExpectDialog(kDestinations, [&](ui::DialogDriver& d) {
    row = d.ItemText(kDestList, 0);
    d.Cancel();
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1013));
    ui::Choose(d.Control(3001), 0);
    Command(d, kSelectFax);
    Command(d, kSelection);
  });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  EXPECT_EQ(u"Mr Smith John Jr", row);
  EXPECT_TRUE(Result().empty()) << "Cancel writes no file";
}

}  // namespace
