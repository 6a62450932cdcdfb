// The save dialog of a download driven as a person would: its types, its part below the
// platform's controls, and its check of the chosen name.
#include <plat/testing/automation.h>
#include <plat/unicode.h>

#include <win/commdlg.h>
#include <win/objbase.h>
#include <win/objidl.h>
#include <win/shlobj.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "boxbrowse/download.h"
#include "boxbrowse/savedialog.h"
#include "dialog_fixture.h"

namespace au = plat::automation;
using au::CommonDialog;
using au::CommonDialogAnswer;

namespace {

// The closing backslash lets a file name be appended directly.
constexpr char16_t kDocs[] = u"C:\\Users\\tester\\Documents\\";

class SaveDialog : public boxtest::DialogTest {
 protected:
  // The compression starts at 2 on purpose, so that the dialog's return to the first entry can be
  // seen. Path and extension are emptied, so whatever a test finds in them was put there by its
  // own run.
  void SetUp() override {
    DialogTest::SetUp();
    std::filesystem::create_directories(Host("drive_c/Users/tester/Documents"));
    Pages(3, false);
    g_bShrinkToHalf = 1;
    g_nSaveCompression = 2;
    g_strSavePath.clear();
    g_strSaveExtension.clear();
  }
  // `count` chosen colour pages fetched as bitmaps, or black-and-white ones.
  static void Pages(int count, bool monochrome) {
    // These globals describe the pages about to be saved, and the dialog derives its list of types
    // and its visible controls from them. They are set as a group, so that a test changing from
    // colour to black and white leaves no contradiction behind.
    g_nChosenPageCount = count;
    g_bAllMonochrome = monochrome;
    g_bAllColourKind0 = 0;
    g_bAllColourKind1 = !monochrome;
    g_bOtherSource = 1;
    g_bOtherSourceNotMono = !monochrome;
  }
  void Touch(const char* host_path) { std::ofstream(Host(host_path)) << "old"; }
  // The type counts from 1, as nFilterIndex does: 1 is the single-page TIFF and 3 the PDF. The
  // selection read from the combo box elsewhere counts from 0.
  static CommonDialogAnswer File(const std::u16string& path, int type) {
    CommonDialogAnswer a = CommonDialogAnswer::File(path);
    a.filter_index = type;
    return a;
  }
};

TEST_F(SaveDialog, TypesAndTheirPreselection) {
  for (bool monochrome : {false, true}) {
    SCOPED_TRACE(monochrome ? "black and white" : "colour");
    Pages(1, monochrome);
    au::Session ui(Fail);
    au::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const au::CommonDialogRequest& r) {
      // Description and pattern alternate, separated by bars. JPEG comes last, so leaving it out
      // for black-and-white pages does not shift the numbers of the other types.
      std::u16string types = u"Single-page TIFF(*.tif)|*.tif|Multi-page TIFF(*.tif)|*.tif|PDF (*.pdf)|*.pdf";
      if (!monochrome) types += u"|JPEG(*.jpg)|*.jpg";
      EXPECT_EQ(r.filter, types);
      // Counted from 0, entry 1 is the multi-page TIFF for black and white and entry 2 the PDF for
      // colour.
      EXPECT_EQ(SendDlgItemMessageW(r.dialog, cmb1, CB_GETCURSEL, 0, 0), monochrome ? 1 : 2);
      EXPECT_EQ(r.initial, u"Report");
      // With no default extension the dialog adds nothing to a typed name, which is why later
      // tests expect a path such as "old" without ".pdf".
      EXPECT_EQ(r.default_ext, u"");
      // Other flags are masked out; these two must both be set.
      EXPECT_EQ(r.flags & (OFN_HIDEREADONLY | OFN_CREATEPROMPT), OFN_HIDEREADONLY | OFN_CREATEPROMPT);
      return CommonDialogAnswer::Cancelled();
    });
    EXPECT_FALSE(RunSaveDialog(nullptr, "Report"));
  }
}

TEST_F(SaveDialog, CompressionAndHalvingBelowThePlatformsControls) {
  // The last row asks for halving while the check box is hidden: the box then has to be unchecked
  // although g_bShrinkToHalf is set.
  struct Case {
    bool other_source, not_mono, shrink;
  } cases[] = {{true, true, true}, {true, false, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.other_source << c.not_mono << c.shrink);
    g_bOtherSource = c.other_source;
    g_bOtherSourceNotMono = c.not_mono;
    g_bShrinkToHalf = c.shrink;
    au::Session ui(Fail);
    au::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const au::CommonDialogRequest& r) {
      // The list, its label and the check box belong to the dialog's own child part, while cmb1,
      // edt1 and stc3 are looked up in the platform's dialog around it.
      HWND child = r.hook_dialog, list = GetDlgItem(child, 4143), halve = GetDlgItem(child, 4217);
      EXPECT_EQ(au::IsVisible(list), c.not_mono);
      EXPECT_EQ(au::IsVisible(halve), c.other_source);
      EXPECT_EQ(au::ReadText(GetDlgItem(child, 4144)), u"Compression:");
      EXPECT_EQ(au::ReadText(halve), u"Shrink to half");
      EXPECT_EQ(au::CheckState(halve), c.other_source && c.shrink ? BST_CHECKED : BST_UNCHECKED);
      EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
      // The first entry is selected although SetUp left the compression at 2.
      EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
      char16_t entry[64] = {};
      SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(entry));
      EXPECT_EQ(std::u16string(entry), u"High quality");
      EXPECT_EQ(SendDlgItemMessageW(r.dialog, edt1, EM_GETLIMITTEXT, 0, 0), 145);
      // One left edge for the name, the types, the compression list and the check box; the
      // compression label under the name's label.
      const int left = au::ScreenRect(GetDlgItem(r.dialog, edt1)).left;
      EXPECT_EQ(au::ScreenRect(GetDlgItem(r.dialog, cmb1)).left, left);
      EXPECT_EQ(au::ScreenRect(list).left, left);
      EXPECT_EQ(au::ScreenRect(halve).left, left);
      EXPECT_EQ(au::ScreenRect(GetDlgItem(child, 4144)).left, au::ScreenRect(GetDlgItem(r.dialog, stc3)).left);
      EXPECT_EQ(au::ScreenRect(list).right, au::ScreenRect(GetDlgItem(r.dialog, cmb1)).right);
      return CommonDialogAnswer::Cancelled();
    });
    EXPECT_FALSE(RunSaveDialog(nullptr, "Report"));
    // The dialog was cancelled, so the reset happens on opening and does not wait for OK.
    EXPECT_EQ(g_nSaveCompression.load(), 0);  // every opening starts at the first entry
  }
}

TEST_F(SaveDialog, TheChoicesReachTheDownload) {
  au::Session ui(Fail);
  au::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const au::CommonDialogRequest& r) {
    HWND list = GetDlgItem(r.hook_dialog, 4143);
    // CB_SETCURSEL sends no notification to the parent, so the CBN_SELCHANGE that a person's
    // choice would cause is sent by hand after it.
    SendMessageW(list, CB_SETCURSEL, 2, 0);
    SendMessageW(r.hook_dialog, WM_COMMAND, MAKEWPARAM(4143, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    // BM_SETCHECK sends no click either, so the dialog has to pick up the state of the box itself
    // when the name is accepted.
    SendDlgItemMessageW(r.hook_dialog, 4217, BM_SETCHECK, BST_UNCHECKED, 0);
    // A name typed with an extension keeps it.
    return File(std::u16string(kDocs) + u"\"report.pdf\"", 3);
  });
  ASSERT_TRUE(RunSaveDialog(nullptr, "Report"));
  // The quotes around the typed name are gone from the path, and the extension is stored without
  // its dot.
  EXPECT_EQ(g_strSavePath, "C:\\Users\\tester\\Documents\\report.pdf");
  EXPECT_EQ(g_strSaveExtension, "pdf");
  EXPECT_EQ(g_nSaveType.load(), 3);
  EXPECT_EQ(g_nSaveCompression.load(), 2);
  // The cleared check box arrives at the backend as -100. The override is then set to -1, so that
  // -100 does not outlast this test.
  EXPECT_EQ(backend_->m_nShrinkOverride.load(), -100);
  backend_->m_nShrinkOverride = -1;
}

TEST_F(SaveDialog, NamesRefusedAndQuestionsAsked) {
  // The chosen name is "old" without an extension, so the question for the PDF type can only come
  // from trying the name with ".pdf" added. The second file is one that saving three single pages
  // as "old" would run into, yet the dialog must not ask about it.
  Touch("drive_c/Users/tester/Documents/old.pdf");
  Touch("drive_c/Users/tester/Documents/old - 1.tif");
  const std::u16string docs = kDocs;
  // The folder takes 26 characters, so 231 letters make 257 and are refused, while 230 make 256
  // and are taken. An empty path stands for a dialog that ended without a choice.
  struct Case {
    const char* what;
    int pages;
    std::u16string first;
    int type;
    int question;  // 0: no question 353; else the answer
    bool refused;  // message 452
    std::string path;
  } cases[] = {
      {"257 characters", 1, docs + std::u16string(257 - docs.size(), u'n'), 3, 0, true, ""},
      {"an existing PDF, No", 1, docs + u"old", 3, IDNO, false, ""},
      {"an existing PDF, Yes", 1, docs + u"old", 3, IDYES, false, "C:\\Users\\tester\\Documents\\old"},
      {"three single pages: the download asks", 3, docs + u"old", 1, 0, false, "C:\\Users\\tester\\Documents\\old"},
      {"256 characters", 1, docs + std::u16string(256 - docs.size(), u'n'), 3, 0, false,
       plat::ToUtf8(docs + std::u16string(256 - docs.size(), u'n'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pages(c.pages, false);
    g_strSavePath.clear();
    au::Session ui(Fail);
    au::ExpectCommonDialog(CommonDialog::kSaveFile, File(c.first, c.type));
    // The message boxes are announced before the dialog runs, since both come up while it is still
    // open.
    if (c.refused) ui.ExpectMessageBox(u"The file name is not valid.", IDOK);
    if (c.question) ui.ExpectMessageBox(u"Do you want to replace it?", c.question);
    // After a refusal the person gives up.
    if (c.refused || c.question == IDNO)
      au::ExpectCommonDialog(CommonDialog::kSaveFile, CommonDialogAnswer::Cancelled());
    EXPECT_EQ(RunSaveDialog(nullptr, "Report"), !c.path.empty());
    EXPECT_EQ(g_strSavePath, c.path);
    const auto boxes = ui.MessageBoxes();
    // Exactly one box for a refusal or a question and none otherwise, so a refused name must not
    // be followed by the question as well.
    ASSERT_EQ(boxes.size(), c.refused || c.question ? 1u : 0u);
    if (!boxes.empty()) EXPECT_EQ(boxes[0].caption, u"Box Browser");
  }
}

// The name check itself on a chosen folder: the platform's dialog (as a real one) opens a
// folder that is chosen or typed instead of taking it, so the check is run as the dialog's OK
// runs it, with the name in the dialog's buffer.
class NameCheck : public CSaveFileDialog {
 public:
  using CSaveFileDialog::CSaveFileDialog;
  using CSaveFileDialog::OnFileNameOK;
};

TEST_F(SaveDialog, AFolderIsRefusedByTheNameCheck) {
  std::filesystem::create_directories(Host("drive_c/Users/tester/Documents/Scans"));
  // Kept carries two more attributes beside the directory one, so comparing the whole value with
  // FILE_ATTRIBUTE_DIRECTORY would miss it; the single bit has to be tested.
  std::filesystem::create_directories(Host("drive_c/Users/tester/Documents/Kept"));
  ASSERT_TRUE(
      SetFileAttributesW(u"C:\\Users\\tester\\Documents\\Kept", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  const std::u16string docs = kDocs;
  // The quoted form must be recognised as the same folder, while a new name inside the folder
  // passes.
  const struct {
    std::u16string name;
    bool refused;
  } cases[] = {{docs + u"Scans", true},
               {docs + u"\"Scans\"", true},
               {docs + u"Kept", true},  // whatever other attributes it has
               {docs + u"Scans\\report", false}};
  // Held in a variable so that the pointer passed to each dialog stays valid through the loop.
  const std::u16string types = BuildSaveTypeList();
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.name));
    NameCheck dialog(FALSE, nullptr, u"Report", OFN_HIDEREADONLY | OFN_CREATEPROMPT, types.c_str(), nullptr,
                     backend_->GetLanguageModule());
    // The buffer starts zeroed, so the copied name is terminated without a further step.
    std::vector<char16_t> buffer(MAX_PATH, 0);
    std::copy(c.name.begin(), c.name.end(), buffer.begin());
    // The dialog is never shown, so the fields that the platform would fill in before calling
    // OnFileNameOK are set by hand.
    dialog.m_ofn.lpstrFile = buffer.data();
    dialog.m_ofn.nMaxFile = MAX_PATH;
    dialog.m_ofn.nFilterIndex = 3;
    au::Session ui(Fail);
    if (c.refused) ui.ExpectMessageBox(u"The file name is not valid.", IDOK);
    // TRUE means refused: a nonzero result tells the platform to keep the dialog open, and 0 lets
    // the name through.
    EXPECT_EQ(c.refused ? TRUE : FALSE, dialog.OnFileNameOK());
    EXPECT_EQ(c.refused ? 1u : 0u, ui.MessageBoxes().size());
  }
}

TEST_F(SaveDialog, AFolderShortcutLeadsToItsTarget) {
  // May is a real folder below Scans, but no Real\May is made: the target path is worked out from
  // the names and need not exist yet.
  std::filesystem::create_directories(Host("drive_c/Users/tester/Documents/Scans/May"));
  std::filesystem::create_directories(Host("drive_c/Users/tester/Real"));
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IShellLinkW* link = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)));
  link->SetPath(u"C:\\Users\\tester\\Real");
  IPersistFile* file = nullptr;
  ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  // The shortcut is named target.lnk and lies inside Scans, so it is the folder holding it that is
  // led elsewhere.
  ASSERT_EQ(S_OK, file->Save(u"C:\\Users\\tester\\Documents\\Scans\\target.lnk", TRUE));
  // Both interfaces are released before CoUninitialize, after which they could no longer be used.
  file->Release();
  link->Release();
  CoUninitialize();
  // The part up to the folder with the shortcut is replaced and the rest kept, so Scans\May\report
  // becomes Real\May\report. Documents itself holds no shortcut, so a name directly in it stays as
  // it is.
  const struct {
    std::u16string chosen;
    std::string path;
  } cases[] = {
      {u"C:\\Users\\tester\\Documents\\Scans\\report", "C:\\Users\\tester\\Real\\report"},
      {u"C:\\Users\\tester\\Documents\\Scans\\May\\report", "C:\\Users\\tester\\Real\\May\\report"},
      {u"C:\\Users\\tester\\Documents\\report", "C:\\Users\\tester\\Documents\\report"},
      {u"\\\\server\\share\\Scans\\report", "\\\\server\\share\\Scans\\report"},  // never looked at
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    au::Session ui(Fail);
    au::ExpectCommonDialog(CommonDialog::kSaveFile, File(c.chosen, 3));
    ASSERT_TRUE(RunSaveDialog(nullptr, "Report"));
    EXPECT_EQ(g_strSavePath, c.path);
  }
}

TEST_F(SaveDialog, TheProposedNameIsAFileName) {
  // Each character that a file name cannot hold becomes one underscore, control characters and
  // 0x7f included. A name of dots alone, "." or "..", turns into a single underscore, while dots
  // within a longer name stay: "..\..\victim" loses its separators but not its dots.
  const struct {
    const char* document;
    const char16_t* name;
  } cases[] = {
      {"Report", u"Report"},
      {"a/b\\c:d*e?f\"g<h>i|j", u"a_b_c_d_e_f_g_h_i_j"},
      {"tab\there\x7f", u"tab_here_"},
      {".", u"_"},
      {"..", u"_"},
      {"..\\..\\victim", u".._.._victim"},
      {"v1.2", u"v1.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProposedFileName(c.document), c.name) << c.document;
}

}  // namespace
