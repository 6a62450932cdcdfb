// The common dialogs and the folder browser answered by the automation session: what the
// caller gets back, the checks a person would meet, and failures for unexpected dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "mfptest/printer_builder.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/commdlg.h"
#include "win/fileapi.h"
#include "win/shlobj.h"

namespace {

namespace ui = plat::automation;
using ui::CommonDialog;
using ui::CommonDialogAnswer;

// Runs each common dialog with a scripted answer and checks what the caller's structure holds
// afterwards. A test queues an answer with ExpectCommonDialog, and any message boxes with
// ExpectMessageBox, before it makes the call, because the dialog opens and ends inside that call.
// Whatever the session finds wrong goes into failures_ through a callback. A test that provokes
// such a complaint adds its exact text to expected_failures_, and TearDown compares the two lists,
// order included. A test that adds nothing therefore also asserts that there was no complaint.
class CommonDialogTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // The folder and book.abc have to exist before any dialog runs, as the answers below name them
    // and the dialogs check them.
    std::filesystem::create_directories(Host("drive_c/Users/tester/Documents"));
    std::ofstream(Host("drive_c/Users/tester/Documents/book.abc")) << "x";
    session_.emplace([this](const std::string& why) { failures_.push_back(why); });
  }
  // The session ends first, because ending it reports dialogs that were expected but never opened,
  // and those belong in the comparison.
  void TearDown() override {
    session_.reset();
    EXPECT_EQ(expected_failures_, failures_);
    TestRoot::TearDown();
  }

  // A file dialog record over `file` (MAX_PATH characters, starting with `proposed`).
  OPENFILENAMEW Record(DWORD flags, const char16_t* proposed = u"") {
    std::u16string p(proposed);
    std::fill(std::begin(file_), std::end(file_), u'\0');
    std::copy(p.begin(), p.end(), file_);
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    // Pairs of label and pattern, each ended by a zero; the literal's own terminator supplies the
    // second zero that closes the list.
    o.lpstrFilter = u"Books (*.abc)\0*.abc\0CSV (*.csv)\0*.csv\0";
    // Counts from 1, so this selects the "Books" pair.
    o.nFilterIndex = 1;
    o.lpstrFile = file_;
    o.nMaxFile = MAX_PATH;
    o.lpstrFileTitle = title_;
    o.nMaxFileTitle = MAX_PATH;
    o.lpstrInitialDir = u"C:\\Users\\tester\\Documents";
    o.lpstrTitle = u"Import";
    o.Flags = flags;
    return o;
  }

  // The session's callback writes to failures_, which is declared later and so destroyed earlier;
  // the reset in TearDown ends the session while the list still exists.
  std::optional<ui::Session> session_;
  std::vector<std::string> failures_, expected_failures_;
  WCHAR file_[MAX_PATH];
  WCHAR title_[MAX_PATH];
};

struct FileCase {
  const char* name;
  bool save;
  DWORD flags;
  const char16_t* def_ext;
  // Empty stands for cancelling the dialog.
  std::u16string answer;
  BOOL ok;
  std::u16string path;  // the result, when ok
  // Zero when the flag must be clear. It is set for out.tbf against the default "csv", but not for
  // backup, which had no extension and received the default one.
  DWORD ext_different;  // OFN_EXTENSIONDIFFERENT in Flags afterwards
};

TEST_F(CommonDialogTest, FileDialogsReturnTheChosenPath) {
  const FileCase cases[] = {
      {"open existing", false, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, nullptr, u"C:\\Users\\tester\\Documents\\book.abc",
       TRUE, u"C:\\Users\\tester\\Documents\\book.abc", 0},
      {"name in the initial folder", false, OFN_FILEMUSTEXIST, nullptr, u"book.abc", TRUE,
       u"C:\\Users\\tester\\Documents\\book.abc", 0},
      {"default extension appended", true, OFN_PATHMUSTEXIST, u"csv", u"C:\\Users\\tester\\Documents\\backup", TRUE,
       u"C:\\Users\\tester\\Documents\\backup.csv", 0},
      {"other extension kept", true, 0, u"csv", u"C:\\Users\\tester\\out.tbf", TRUE, u"C:\\Users\\tester\\out.tbf",
       OFN_EXTENSIONDIFFERENT},
      {"cancelled", false, 0, nullptr, u"", FALSE, u"", 0},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    OPENFILENAMEW o = Record(c.flags, u"proposed.abc");
    // Record leaves this null, so the default extension is set for each case here.
    o.lpstrDefExt = c.def_ext;
    const CommonDialog kind = c.save ? CommonDialog::kSaveFile : CommonDialog::kOpenFile;
    ui::ExpectCommonDialog(kind,
                           c.answer.empty() ? CommonDialogAnswer::Cancelled() : CommonDialogAnswer::File(c.answer));
    const BOOL r = c.save ? GetSaveFileNameW(&o) : GetOpenFileNameW(&o);
    EXPECT_EQ(c.ok, r);
    // Zero after a cancel too: FALSE with no extended error is how a caller tells a cancel from a
    // failure.
    EXPECT_EQ(0u, CommDlgExtendedError());
    // After a cancel there is no chosen path to compare.
    if (!r) continue;
    const std::u16string got(file_);
    EXPECT_EQ(c.path, got);
    // Offsets count characters from the start of the path. In C:\Users\tester\Documents\book.abc
    // the last backslash is at 25, so the name starts at 26; the dot is at 30, so the extension
    // starts at 31.
    EXPECT_EQ(got.rfind(u'\\') + 1, o.nFileOffset);
    EXPECT_EQ(got.substr(o.nFileOffset), std::u16string(title_));
    EXPECT_EQ(got.rfind(u'.') + 1, o.nFileExtension);
    EXPECT_EQ(c.ext_different, o.Flags & OFN_EXTENSIONDIFFERENT);
  }
  // The dialog showed what the caller asked for.
  const auto asked = ui::CommonDialogs();
  // The cancelled dialog is recorded as well, which makes five.
  ASSERT_EQ(5u, asked.size());
  EXPECT_EQ(u"Import", asked[0].title);
  EXPECT_EQ(u"proposed.abc", asked[0].initial);
  EXPECT_EQ(u"C:\\Users\\tester\\Documents", asked[0].initial_dir);
  // The session shows the zero-separated list with bars between its parts and none at the end.
  EXPECT_EQ(u"Books (*.abc)|*.abc|CSV (*.csv)|*.csv", asked[0].filter);
  EXPECT_EQ(u"csv", asked[2].default_ext);
}

TEST_F(CommonDialogTest, OpenChangesTheCurrentDirectoryUnlessTold) {
  for (DWORD flags : {0u, static_cast<DWORD>(OFN_NOCHANGEDIR)}) {
    DWORD err = 0;
    // Reset on each turn, or the directory changed by the first turn would still be in force for
    // the second.
    plat::SetCurrentDirectoryPath(u"C:\\Users\\tester", &err);
    OPENFILENAMEW o = Record(flags);
    ui::ExpectCommonDialog(CommonDialog::kOpenFile,
                           CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\book.abc"));
    ASSERT_TRUE(GetOpenFileNameW(&o));
    const std::u16string want = flags ? u"C:\\Users\\tester" : u"C:\\Users\\tester\\Documents";
    std::u16string cur = plat::CurrentDirectory();
    if (cur.size() > 3 && cur.back() == u'\\') cur.pop_back();
    EXPECT_EQ(want, cur);
  }
}

// The checks of the dialog itself: a missing file for an open dialog that needs it, the
// question before an existing file is replaced, a buffer too small for the path.
TEST_F(CommonDialogTest, FileDialogChecksTheChoice) {
  // The missing file ends the call with FALSE and is reported to the session, so its text is added
  // to the expected list.
  OPENFILENAMEW o = Record(OFN_FILEMUSTEXIST);
  ui::ExpectCommonDialog(CommonDialog::kOpenFile, CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\none.abc"));
  EXPECT_FALSE(GetOpenFileNameW(&o));
  expected_failures_.push_back("\"C:\\Users\\tester\\Documents\\none.abc\" does not exist");

  // No makes the call return FALSE, Yes lets it return TRUE. Neither answer counts as a failure,
  // so nothing is added to the expected list.
  for (int answer : {IDNO, IDYES}) {
    o = Record(OFN_OVERWRITEPROMPT);
    ui::ExpectCommonDialog(CommonDialog::kSaveFile,
                           CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\book.abc"));
    session_->ExpectMessageBox(u"book.abc already exists.", answer);
    EXPECT_EQ(answer == IDYES, GetSaveFileNameW(&o) != FALSE);
  }

  o = Record(0);
  // Ten characters cannot hold the path, which has 34 and needs 35 with its terminator. The call
  // puts that 35 into the first element of the buffer in place of a path.
  o.nMaxFile = 10;
  ui::ExpectCommonDialog(CommonDialog::kOpenFile, CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\book.abc"));
  EXPECT_FALSE(GetOpenFileNameW(&o));
  EXPECT_EQ(static_cast<DWORD>(FNERR_BUFFERTOOSMALL), CommDlgExtendedError());
  const std::u16string full = u"C:\\Users\\tester\\Documents\\book.abc";
  EXPECT_EQ(full.size() + 1, file_[0]);  // characters needed, with the terminator

  o = Record(0);
  // A wrong structure size is refused before any dialog opens; otherwise the session would report
  // an unexpected one.
  o.lStructSize = 40;
  EXPECT_FALSE(GetOpenFileNameW(&o));
  EXPECT_EQ(static_cast<DWORD>(CDERR_STRUCTSIZE), CommDlgExtendedError());
}

TEST_F(CommonDialogTest, SaveRefusesAReadOnlyTargetUnderNoReadOnlyReturnAndStays) {
  std::ofstream(Host("drive_c/Users/tester/Documents/locked.abc")) << "x";
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Users\\tester\\Documents\\locked.abc", FILE_ATTRIBUTE_READONLY));
  const std::u16string locked = u"C:\\Users\\tester\\Documents\\locked.abc";
  const std::u16string other = u"C:\\Users\\tester\\Documents\\book.abc";
  // Refused with the box, then the same dialog takes the next name.
  OPENFILENAMEW o = Record(OFN_NOREADONLYRETURN | OFN_OVERWRITEPROMPT);
  HWND first = nullptr, second = nullptr;
  // Answers given as functions run while the dialog is open, which lets the test note its window
  // handle.
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const ui::CommonDialogRequest& r) {
    first = r.dialog;
    return CommonDialogAnswer::File(locked);
  });
  // The file exists and OFN_OVERWRITEPROMPT is set, yet only this box is expected for it: the
  // read-only refusal comes before the question about replacing.
  session_->ExpectMessageBox(u"locked.abc\nThis file is set to read-only.\nTry again with a different file name.", IDOK);
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const ui::CommonDialogRequest& r) {
    second = r.dialog;
    return CommonDialogAnswer::File(other);
  });
  session_->ExpectMessageBox(u"book.abc already exists.", IDYES);
  EXPECT_TRUE(GetSaveFileNameW(&o));
  EXPECT_EQ(other, std::u16string(file_));
  EXPECT_NE(nullptr, first);
  // Equal handles show that the second answer went to the same window, not to a dialog opened
  // anew.
  EXPECT_EQ(first, second) << "the dialog stays";

  // Refused with nothing more expected: cancelled (the further answer is a failure).
  o = Record(OFN_NOREADONLYRETURN);
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, CommonDialogAnswer::File(locked));
  // A part of the text is enough to match; this is the same box that was given with more of its
  // lines above.
  session_->ExpectMessageBox(u"This file is set to read-only.", IDOK);
  EXPECT_FALSE(GetSaveFileNameW(&o));
  EXPECT_EQ(0u, CommDlgExtendedError());
  // Only the count is checked. The list is then cleared so that TearDown does not compare this
  // entry with the expected ones.
  ASSERT_EQ(1u, failures_.size());
  failures_.clear();

  // Without the flag, and for an open dialog, the read-only file is taken.
  o = Record(0);
  // No box is queued: without OFN_OVERWRITEPROMPT the existing file is taken without a question.
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, CommonDialogAnswer::File(locked));
  EXPECT_TRUE(GetSaveFileNameW(&o));
  // The flag is set but concerns saving, so the open dialog ignores it.
  o = Record(OFN_NOREADONLYRETURN);
  ui::ExpectCommonDialog(CommonDialog::kOpenFile, CommonDialogAnswer::File(locked));
  EXPECT_TRUE(GetOpenFileNameW(&o));
  EXPECT_EQ(locked, std::u16string(file_));
}

TEST_F(CommonDialogTest, ColourDialog) {
  COLORREF custom[16];
  std::fill(std::begin(custom), std::end(custom), 0xFFFFFFu);
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = 0x123456;
  cc.lpCustColors = custom;
  cc.Flags = CC_ANYCOLOR;
  // A cancel must leave rgbResult as the caller set it, which the odd value 0x123456 makes
  // visible.
  ui::ExpectCommonDialog(CommonDialog::kColor, CommonDialogAnswer::Cancelled());
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(0x123456u, cc.rgbResult);
  ui::ExpectCommonDialog(CommonDialog::kColor, CommonDialogAnswer::Color(RGB(255, 0, 0)));
  EXPECT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(RGB(255, 0, 0), cc.rgbResult);
  EXPECT_EQ(static_cast<DWORD>(CC_ANYCOLOR), ui::CommonDialogs()[0].flags);
  // rgbResult held 0x123456 at that call, so the zero shows that it was not passed on as the
  // starting colour.
  EXPECT_EQ(0u, ui::CommonDialogs()[0].color);  // no CC_RGBINIT: no colour proposed
}

TEST_F(CommonDialogTest, FontDialog) {
  LOGFONTW lf{};
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  // CF_LIMITSIZE is what makes nSizeMin and nSizeMax count; both are in whole points.
  cf.Flags = CF_SCREENFONTS | CF_LIMITSIZE;
  cf.nSizeMin = 6;
  cf.nSizeMax = 72;
  LOGFONTW chosen{};
  std::u16string face = u"Sans";
  std::copy(face.begin(), face.end(), chosen.lfFaceName);
  chosen.lfWeight = FW_BOLD;
  // The size is in tenths of a point, so 120 is 12 points and comes back unchanged in iPointSize.
  ui::ExpectCommonDialog(CommonDialog::kFont, CommonDialogAnswer::Font(chosen, 120));
  ASSERT_TRUE(ChooseFontW(&cf));
  EXPECT_EQ(120, cf.iPointSize);
  // 12 * 96 / 72 = 16; the minus sign marks a character height, not a cell height.
  EXPECT_EQ(-16, lf.lfHeight);  // 12 points at 96 pixels per inch
  EXPECT_EQ(u"Sans", std::u16string(lf.lfFaceName));
  // The bold bit follows from the FW_BOLD weight in the chosen font.
  EXPECT_EQ(SCREEN_FONTTYPE | BOLD_FONTTYPE, cf.nFontType);

  // 800 is 80 points, above the limit of 72, so the choice is refused and reported.
  ui::ExpectCommonDialog(CommonDialog::kFont, CommonDialogAnswer::Font(chosen, 800));
  EXPECT_FALSE(ChooseFontW(&cf));
  expected_failures_.push_back("font size 80 is outside 6 to 72");

  cf.lpLogFont = nullptr;
  EXPECT_FALSE(ChooseFontW(&cf));
  EXPECT_EQ(static_cast<DWORD>(CDERR_INITIALIZATION), CommDlgExtendedError());
}

// Selects the starting folder once the browser is ready. TRUE says that data is a path string and
// not an item list; data is the lParam of the BROWSEINFOW.
int CALLBACK OpenAt(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

TEST_F(CommonDialogTest, FolderBrowser) {
  WCHAR name[MAX_PATH];
  BROWSEINFOW bi{};
  bi.lpszTitle = u"Target folder";
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  bi.pszDisplayName = name;
  bi.lpfn = OpenAt;
  bi.lParam = reinterpret_cast<LPARAM>(u"C:\\Users\\tester");
  std::u16string opened_at;
  // Notes the folder selected when the answer is asked for, which proves that OpenAt had already
  // run by then.
  ui::ExpectCommonDialog(CommonDialog::kFolder, [&](const ui::CommonDialogRequest& r) {
    opened_at = r.initial;
    // Given with a trailing backslash, which the returned path must not have.
    return CommonDialogAnswer::Folder(u"C:\\Users\\tester\\Documents\\");
  });
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  ASSERT_NE(nullptr, pidl);
  EXPECT_EQ(u"C:\\Users\\tester", opened_at);
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(u"C:\\Users\\tester\\Documents", std::u16string(path));
  EXPECT_EQ(u"Documents", std::u16string(name));
  // The returned item list belongs to the caller, who has to free it.
  ILFree(pidl);

  ui::ExpectCommonDialog(CommonDialog::kFolder, CommonDialogAnswer::Folder(u"C:\\Users\\tester\\Nowhere"));
  EXPECT_EQ(nullptr, SHBrowseForFolderW(&bi));
  expected_failures_.push_back("folder \"C:\\Users\\tester\\Nowhere\" does not exist");
  // A cancel gives null just as a missing folder does, but leaves no failure behind.
  ui::ExpectCommonDialog(CommonDialog::kFolder, CommonDialogAnswer::Cancelled());
  EXPECT_EQ(nullptr, SHBrowseForFolderW(&bi));
}

// The callback of the printer browser: the entries it heard of, and OK enabled only for the
// ones whose name it was given.
struct PrinterChoice {
  // Paths in the order in which the selections were reported, refused ones included.
  std::vector<std::u16string> heard;
  std::u16string allowed;
};
// Acts on selection changes alone. For that message lp is the selected item's list, turned into a
// path here; data leads back to the test's PrinterChoice.
int CALLBACK OnlyAllowed(HWND hwnd, UINT msg, LPARAM lp, LPARAM data) {
  auto* choice = reinterpret_cast<PrinterChoice*>(data);
  if (msg != BFFM_SELCHANGED) return 0;
  // Zeroed so that an item without a path is recorded as an empty string.
  WCHAR path[MAX_PATH] = {};
  SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp), path);
  choice->heard.emplace_back(path);
  // The state to set travels in the last argument: nonzero enables OK, zero disables it.
  SendMessageW(hwnd, BFFM_ENABLEOK, 0, choice->allowed == path);
  return 0;
}

TEST_F(CommonDialogTest, PrinterBrowserUnderTheNetworkGivesANetworkPrinter) {
  // A printer on a server is addressed as server and name, here \\srv1\Office. The one named Local
  // gets no server and serves as the counterexample.
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"Office").Network(u"srv1").Port(u"IP_10.2.2.2").Install());
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"Hall").Network(u"srv1").Port(u"IP_10.2.2.3").Install());
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"Local").Install());
  PIDLIST_ABSOLUTE network = nullptr;
  ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &network));
  WCHAR path[MAX_PATH];
  // The network root is a virtual folder and has no file system path.
  EXPECT_FALSE(SHGetPathFromIDListW(network, path));
  WCHAR name[MAX_PATH];
  PrinterChoice choice{{}, u"\\\\srv1\\Office"};
  BROWSEINFOW bi{};
  bi.pidlRoot = network;
  bi.lpszTitle = u"Network Open";
  bi.ulFlags = BIF_BROWSEFORPRINTER;
  bi.pszDisplayName = name;
  bi.lpfn = OnlyAllowed;
  // The callback writes through this pointer, so choice has to outlive each browse that uses
  // OnlyAllowed.
  bi.lParam = reinterpret_cast<LPARAM>(&choice);
  ui::CommonDialogRequest asked;
  ui::ExpectCommonDialog(CommonDialog::kFolder, [&](const ui::CommonDialogRequest& r) {
    // Copied so that the request can be checked after the dialog has closed.
    asked = r;
    return CommonDialogAnswer::Folder(u"\\\\srv1\\Office");
  });
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  ASSERT_NE(nullptr, pidl);
  // The network root given as pidlRoot appears to the script as two backslashes.
  EXPECT_EQ(u"\\\\", asked.initial_dir);
  EXPECT_EQ(u"Network Open", asked.title);
  EXPECT_EQ(static_cast<DWORD>(BIF_BROWSEFORPRINTER), asked.flags);
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(u"\\\\srv1\\Office", std::u16string(path));
  // The display name is the printer's name without its server, while the item list yields the full
  // path.
  EXPECT_EQ(u"Office", std::u16string(name));
  ILFree(pidl);

  // OK left disabled by the callback: nobody could have pressed it.
  ui::ExpectCommonDialog(CommonDialog::kFolder, CommonDialogAnswer::Folder(u"\\\\srv1\\Hall"));
  EXPECT_EQ(nullptr, SHBrowseForFolderW(&bi));
  expected_failures_.push_back("OK of the folder browser is disabled for \"\\\\srv1\\Hall\"");
  // Hall is listed too: the callback hears of a selection first and then decides about OK.
  EXPECT_EQ((std::vector<std::u16string>{u"\\\\srv1\\Office", u"\\\\srv1\\Hall"}), choice.heard);
  // Neither a local printer nor a folder is a network printer.
  bi.lpfn = nullptr;
  // With the callback gone, nothing disables OK, so each refusal comes from the browser's own
  // check: a printer without a server, a folder, and a printer on a server that was never
  // installed.
  for (const char16_t* answer : {u"Local", u"C:\\Users", u"\\\\srv2\\Office"}) {
    ui::ExpectCommonDialog(CommonDialog::kFolder, CommonDialogAnswer::Folder(answer));
    EXPECT_EQ(nullptr, SHBrowseForFolderW(&bi)) << plat::ToUtf8(answer);
    expected_failures_.push_back("\"" + plat::ToUtf8(answer) + "\" is not a network printer the spooler knows");
  }
  // Freed last, because bi.pidlRoot refers to it in every browse above.
  ILFree(network);
}

// A common dialog that no script expects fails the test and is cancelled; without a session
// every common dialog is cancelled.
TEST_F(CommonDialogTest, UnexpectedDialogIsAFailure) {
  OPENFILENAMEW o = Record(0);
  EXPECT_FALSE(GetOpenFileNameW(&o));
  // The message names the kind of dialog and the title set by Record.
  expected_failures_.push_back("unexpected file open dialog \"Import\"");
  ui::ExpectCommonDialog(CommonDialog::kColor, CommonDialogAnswer::Color(0));
  // Ended early with the colour answer unused, which produces the message below. The later reset
  // in TearDown then finds nothing to end.
  session_.reset();
  expected_failures_.push_back("colour dialog was expected but never opened");
  o = Record(0);
  // With no session left the call acts like a cancel: FALSE, no extended error, and no entry in
  // failures_.
  EXPECT_FALSE(GetSaveFileNameW(&o));
  EXPECT_EQ(0u, CommDlgExtendedError());
}

}  // namespace
