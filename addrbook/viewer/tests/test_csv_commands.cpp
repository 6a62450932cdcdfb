// The CSV commands through the shipped viewer, language library and private database: a file
// imported into the Import book with its groups, the private book exported and imported
// back, the progress windows, Cancel, the refused extension and the long path.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <mfptest/golden.h>

#include "viewer_fixture.h"
#include "win/commdlg.h"
#include "win/fileapi.h"

using namespace viewertest;

namespace {

constexpr UINT kImport = 32835, kExport = 32837;

std::string Header() {
  return "Group Name,Contact Key,Prefix,First Name,Last Name,Suffix,Display Name,Company Name,Department Name,"
         "First Fax Number,Second Fax Number,Email Address,Furigana,One Touch ID,Notes,Attenuation,"
         "Error Correction Mode,Fax Mode,Line Monitor,Line Selection,Option Type,Oversea Calls,"
         "Print Transmission Report,Short Protocol,Transmission Type,UseDeviceSettings,UseSubAddSID,Compression,"
         "PageWidth,Resolution,Password,SenderIdentification,SEP,SubAddress\r\n";
}

std::string Line(int key, const std::string& first, const std::string& fax) {
  return "," + std::to_string(key) + ",," + first + ",Lee,,,,," + fax +
         ",,,,,\"\",0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,,,,\r\n";
}

class CsvCommands : public ViewerTest {
 protected:
  bool Exists(const std::string& relative) { return std::filesystem::exists(Host(relative)); }
  // Runs menu command `command` and waits until the worker has ended (the window enabled).
  static void RunAndWait(ui::DialogDriver& d, UINT command) {
    EXPECT_TRUE(mfptest::viewer::RunAndWait(d, command)) << "the worker did not end";
  }
  static HWND TreeOf(ui::DialogDriver& d) { return GetDlgItem(d.hwnd(), 3000); }
  static HWND ListOf(ui::DialogDriver& d) { return GetDlgItem(d.hwnd(), 3001); }
  // The progress window titled `title` once it shows (null when it never does).
  static HWND AwaitProgress(const char16_t* title) {
    HWND progress = nullptr;
    for (int i = 0; i < 2000 && !progress; ++i) {
      progress = FindWindowW(nullptr, title);
      if (!progress) ui::Pump();
    }
    return progress;
  }
  // Pumps until the main window is enabled again (the worker has ended) or a minute passed.
  static bool AwaitEnabled(ui::DialogDriver& d) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!IsWindowEnabled(d.hwnd()) && std::chrono::steady_clock::now() < until) {
      ui::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return IsWindowEnabled(d.hwnd());
  }
};

TEST_F(CsvCommands, AViewerFileImportsIntoTheImportBookWithItsGroups) {
  WriteUserFile("in.csv", Header() + Line(7, "Ann", "123") + Line(9, "Bob", "456") + "Team,3,9,fu\r\nTeam,3,7,fu\r\n" +
                              "Solo,4,0,," + std::string(30, ',') + "\r\n");
  ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\in.csv"));
  std::vector<TreeNode> tree;
  std::vector<std::vector<std::u16string>> rows;
  ExpectWindow([&](ui::DialogDriver& d) {
    RunAndWait(d, kImport);
    tree = Tree(TreeOf(d));
    rows = d.Rows(3001);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  const auto requests = ui::CommonDialogs();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(u"Importing", requests[0].title);
  EXPECT_EQ(u"csv", requests[0].default_ext);
  EXPECT_NE(std::u16string::npos, requests[0].filter.find(u"CSV files (*.csv)"));
  // The Import book's groups folder holds the two groups, keys as the book gave them.
  std::vector<TreeNode> under_import;
  bool in_import = false;
  for (const auto& n : tree) {
    if (n.depth == 1) in_import = n.data == 1007;
    if (in_import && n.depth == 3) under_import.push_back(n);
  }
  EXPECT_EQ((std::vector<TreeNode>{{3, u"Team", 1}, {3, u"Solo", 2}}), under_import);
  EXPECT_EQ(2u, rows.size());
  EXPECT_TRUE(Exists("drive_c/Users/tester/abviewer/ImportConDB"));
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

TEST_F(CsvCommands, TheRefusedExtensionAndAnUnknownFirstLine) {
  WriteUserFile("in.CSV", Header());
  WriteUserFile("bad.csv", Header().substr(0, Header().size() - 2));  // the header without its line end
  ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\in.CSV"));
  ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\bad.csv"));
  session_.ExpectMessageBox(u"extension csv", IDOK);
  session_.ExpectMessageBox(u"known layout", IDOK);
  ASSERT_TRUE(AddContacts("ImportConDB", {Contact("Old", "One", "1", "")}));
  ExpectWindow([&](ui::DialogDriver& d) {
    d.ChooseMenu(kImport);
    ui::Pump();
    EXPECT_TRUE(IsWindowEnabled(d.hwnd()));
    RunAndWait(d, kImport);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_FALSE(Exists("drive_c/Users/tester/abviewer/ImportConDB"));
  EXPECT_EQ(0u, session_.PendingExpectations());
}

TEST_F(CsvCommands, ThePrivateBookExportsAndImportsBack) {
  auto ann = Contact("Ann", "Lee", "123", "a@x", "Lee, Ann");
  std::strcpy(ann.notes, "one\r\ntwo");
  ann.use_device_settings = 1;
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {ann, Contact("Bob", "Ray", "456", "")}));
  ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\out.csv"));
  ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\out.csv"));
  std::vector<std::vector<std::u16string>> rows;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(TreeOf(d), 1002));
    RunAndWait(d, kExport);
    RunAndWait(d, kImport);
    rows = d.Rows(3001);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  const auto requests = ui::CommonDialogs();
  ASSERT_EQ(2u, requests.size());
  EXPECT_TRUE(requests[0].flags & OFN_NOREADONLYRETURN);
  EXPECT_TRUE(requests[0].flags & OFN_OVERWRITEPROMPT);
  const std::string file = ReadUserFile("out.csv");
  EXPECT_EQ(Header() +
                ",1,,Ann,Lee,,\"Lee, Ann\",,,123,,a@x,,,\"one\r\ntwo\",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,,\r\n"
                ",2,,Bob,Ray,,,,,456,,,,,\"\",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,,\r\n"
                "Team,1,1,\r\nTeam,1,2,\r\n",
            file);
  EXPECT_EQ(2u, rows.size());
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// A read-only target: the save dialog refuses it with its box and stays; the next name is
// written and the read-only file keeps its bytes.
TEST_F(CsvCommands, AReadOnlyTargetIsRefusedAndTheDialogTakesAnotherName) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Lee", "123", "")}));
  WriteUserFile("locked.csv", "kept");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Users\\tester\\locked.csv", FILE_ATTRIBUTE_READONLY));
  HWND first = nullptr, second = nullptr;
  ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, [&](const ui::CommonDialogRequest& r) {
    first = r.dialog;
    return ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\locked.csv");
  });
  session_.ExpectMessageBox(u"locked.csv\nThis file is set to read-only.", IDOK);
  ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, [&](const ui::CommonDialogRequest& r) {
    second = r.dialog;
    return ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\out.csv");
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(TreeOf(d), 1002));
    RunAndWait(d, kExport);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_NE(nullptr, first);
  EXPECT_EQ(first, second) << "the dialog stays after the refusal";
  EXPECT_EQ("kept", ReadUserFile("locked.csv"));
  EXPECT_EQ(Header() + ",1,,Ann,Lee,,,,,123,,,,,\"\",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,,\r\n", ReadUserFile("out.csv"));
  EXPECT_EQ(0u, session_.PendingExpectations());
}

TEST_F(CsvCommands, ALongPathAsksAgainAndCancelDeletesTheFile) {
  std::vector<contactdb::ContactRecord> many;
  for (int i = 0; i < 300; ++i) many.push_back(Contact(("N" + std::to_string(i)).c_str(), "L", "1", ""));
  ASSERT_TRUE(AddContacts("ZKConDB", many));
  const std::u16string long_path = u"C:\\Users\\tester\\" + std::u16string(254 - 16 - 4, u'x') + u".csv";
  ASSERT_EQ(254u, long_path.size());
  ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, ui::CommonDialogAnswer::File(long_path));
  ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\out.csv"));
  session_.ExpectMessageBox(u"too long", IDOK);
  session_.ExpectMessageBox(u"already exists", IDYES);
  WriteUserFile("out.csv", "an older file");
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(TreeOf(d), 1013));
    d.ChooseMenu(kExport);
    // Cancel while the worker writes: the window is hidden, the viewer stays disabled until
    // the worker has ended.
    HWND progress = AwaitProgress(u"Exporting");
    ASSERT_NE(nullptr, progress);
    ui::SavePicture(progress, mfptest::PictureDir("abviewer") / "export_progress.png");
    ui::DialogDriver(progress).Cancel();
    EXPECT_FALSE(IsWindowVisible(progress));
    EXPECT_TRUE(AwaitEnabled(d));
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_FALSE(Exists("drive_c/Users/tester/out.csv"));
  EXPECT_EQ(0u, session_.PendingExpectations());
}

// The progress window's texts while the worker runs, and the bar's range and last position by
// the file's length: halved while above 65,535.
TEST_F(CsvCommands, TheImportWindowShowsTheLanguageTextsAndTheBarFollowsTheShift) {
  const std::string six = "First Name,Last Name,Email Address,Tel Number,Company,Department\r\nAnn,Lee,a@x,,,\r\n";
  const struct {
    std::size_t length;
    int range;
  } cases[] = {{65535, 65535}, {65536, 32768}, {131072, 32768}, {131073, 32768}, {200, 200}};
  for (const auto& c : cases) {
    // Blank lines are records without names in this layout, dropped; the file is padded with
    // them to its length.
    WriteUserFile("in.csv", six + std::string(c.length - six.size(), '\n'));
    ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\in.csv"));
    std::u16string caption, message, cancel;
    int range = -1, position = -1;
    ExpectWindow([&](ui::DialogDriver& d) {
      d.ChooseMenu(kImport);
      HWND progress = FindWindowW(nullptr, u"Importing");
      ASSERT_NE(nullptr, progress);
      ui::DialogDriver p(progress);
      caption = u"Importing";
      message = p.Text(3003);
      if (c.length == 131073 && IsWindowVisible(progress))
        ui::SavePicture(progress, mfptest::PictureDir("abviewer") / "import_progress.png");
      cancel = p.Text(IDCANCEL);
      HWND bar = GetDlgItem(progress, 3004);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!IsWindowEnabled(d.hwnd()) && std::chrono::steady_clock::now() < until) {
        ui::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ui::Pump();
      range = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
      position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
      EXPECT_FALSE(IsWindowVisible(progress));
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(u"Working with the address book.\n\nImporting contacts..... Please wait", message);
    EXPECT_EQ(u"Cancel", cancel);
    EXPECT_EQ(c.range, range) << c.length;
    EXPECT_EQ(c.range, position) << c.length;  // the last piece ends the file
  }
}

TEST_F(CsvCommands, AnEmptyFileShowsNothingAndLeavesTheRootSelected) {
  WriteUserFile("empty.csv", "");
  ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\empty.csv"));
  LPARAM caret = 0;
  ExpectWindow([&](ui::DialogDriver& d) {
    RunAndWait(d, kImport);
    HWND tree = TreeOf(d);
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    caret = it.lParam;
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(1001, caret);
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// Each kind of book exported to its golden file: the private book with its groups (members and
// a group without any), the device book chosen by its One-Touch folder and written to a path of
// 253 characters (the longest taken), the MAPI, Outlook and directory results books (no groups;
// UseSubAddSID written 0 for these), and an empty book (the header alone). Every book
// holds the quoting cases: a comma, a quote, empty Notes, CR LF in Notes, CR in a name.
TEST_F(CsvCommands, EachKindOfBookExportsToItsGoldenFile) {
  auto ann = Contact("Ann", "Lee", "123", "a@x", "Lee, Ann");
  std::strcpy(ann.company_name, "Say \"Hi\"");
  std::strcpy(ann.notes, "one\r\ntwo");
  auto bob = Contact("Bo\rb", "Ray", "456", "");
  for (auto* c : {&ann, &bob}) c->use_device_settings = c->use_sub_add_sid = 1;
  // C:\Users\tester\ and a name of 237 characters.
  const std::string at_limit = std::string(233, 'd') + ".csv";
  const struct {
    const char* golden;
    const char* book;  // empty: nothing stored
    LPARAM node;       // selected before the export
    bool groups;       // the private book's groups "Team" (both contacts) and "Solo" (none)
    std::string file;  // in the user's folder
  } cases[] = {
      {"export_private.csv", "", 1002, true, "out.csv"},
      {"export_device.csv", "PublicConDB", 1018, false, at_limit},
      {"export_mapi.csv", "MapiConDB", 1014, false, "out.csv"},
      {"export_outlook.csv", "OutlookConDB", 1015, false, "out.csv"},
      {"export_results.csv", "LdapConDB", 1006, false, "out.csv"},
      {"export_empty.csv", "", 1013, false, "out.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    std::filesystem::remove_all(Host("drive_c/Users/tester/abviewer"));
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    std::filesystem::remove(Host("drive_c/Users/tester/" + c.file));
    if (c.groups) {
      ASSERT_TRUE(AddGroupWithMembers("Team", 1, {ann, bob}));
      ASSERT_TRUE(AddGroupWithMembers("Solo", 2, {}));
    }
    if (*c.book) {
      ASSERT_TRUE(AddContacts(c.book, {ann, bob}));
    }
    const std::u16string path = u"C:\\Users\\tester\\" + plat::FromAnsi(c.file);
    ASSERT_LE(path.size(), 253u);
    ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, ui::CommonDialogAnswer::File(path));
    ExpectWindow([&](ui::DialogDriver& d) {
      ASSERT_TRUE(SelectNode(TreeOf(d), c.node));
      RunAndWait(d, kExport);
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    ASSERT_TRUE(Exists("drive_c/Users/tester/" + c.file)) << "nothing written";
    mfptest::ExpectMatchesGolden(std::filesystem::path(ABVIEWER_TEST_DATA) / c.golden, ReadUserFile(c.file.c_str()));
    EXPECT_TRUE(session_.MessageBoxes().empty());
  }
}

// Closing the progress window by its close box cancels as its button does: the window hides,
// the viewer stays disabled until the worker has ended, and the file the export replaced is
// deleted.
TEST_F(CsvCommands, TheCloseBoxCancelsTheExportAndDeletesTheFile) {
  std::vector<contactdb::ContactRecord> many;
  for (int i = 0; i < 300; ++i) many.push_back(Contact(("N" + std::to_string(i)).c_str(), "L", "1", ""));
  ASSERT_TRUE(AddContacts("ZKConDB", many));
  WriteUserFile("out.csv", "an older file");
  ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\out.csv"));
  session_.ExpectMessageBox(u"already exists", IDYES);
  bool hidden = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(TreeOf(d), 1013));
    d.ChooseMenu(kExport);
    HWND progress = AwaitProgress(u"Exporting");
    ASSERT_NE(nullptr, progress);
    ui::Close(progress);
    hidden = !IsWindowVisible(progress);
    EXPECT_TRUE(AwaitEnabled(d));
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(Exists("drive_c/Users/tester/out.csv"));
  EXPECT_EQ(0u, session_.PendingExpectations());
}

}  // namespace
