// File dialogs with a hook and a child template: the hook's notifications in order, a refused
// name that keeps the dialog for the next answer, a type change that makes the name field
// read-only, the dialog's CDM_* answers, and the child following the dialog's width.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dlgbuilder.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "win/commdlg.h"

namespace {

namespace ui = plat::automation;
using ui::CommonDialog;
using ui::CommonDialogAnswer;

// Ids of two of the child template's own controls. They are looked up through the hook's child
// window, not through the dialog frame that holds the platform's controls.
constexpr int kCompression = 4143, kHalve = 4217;
constexpr char16_t kProposed[] = u"proposed.tbf";

// What the hook saw and what it does: refuses names containing "bad", keeps the name field
// read-only with the proposed name while the first type is chosen.
struct HookLog {
  // WM_NOTIFY codes in order of arrival. A test that opens a second dialog clears them in between,
  // so that its expected list starts afresh.
  std::vector<UINT> codes;
  // The pointer that came with WM_INITDIALOG. It must be the caller's own structure and not a
  // copy, which a test checks by address.
  LPOPENFILENAMEW init_lparam = nullptr;
  HWND child = nullptr;
  std::u16string folder_at_init;
  std::vector<std::u16string> checked_paths;
  // The client width from each WM_SIZE the child received. The last one is the current width.
  std::vector<int> widths;
  bool hide_read_only = false;
};
// The hook is a plain function with no context argument, so it reaches the running test's log
// through this pointer. Hook uses it unchecked: it has to be set before a dialog opens and stay
// set until the dialog is gone.
HookLog* g_log = nullptr;

// Asks the dialog for a path with a CDM_* message. The answer counts the terminating null, so
// "C:\Users\tester", 15 characters long, must give 16.
std::u16string Get(HWND frame, UINT msg) {
  WCHAR buf[MAX_PATH] = {};
  const LRESULT need = SendMessageW(frame, msg, MAX_PATH, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(static_cast<LRESULT>(plat::U16Len(buf) + 1), need);
  return buf;
}

// The child's parent is the dialog that owns edt1. A fixed name becomes read-only and shows
// kProposed; a free one becomes writable and empty.
void FixName(HWND child, bool fixed) {
  HWND frame = GetParent(child);
  SendMessageW(GetDlgItem(frame, edt1), EM_SETREADONLY, fixed, 0);
  SendMessageW(frame, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(fixed ? kProposed : u""));
}

// The hook procedure of the child dialog. It records what arrives, switches the name field with
// the file type and refuses some names at CDN_FILEOK.
UINT_PTR Hook(HWND child, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    g_log->init_lparam = reinterpret_cast<LPOPENFILENAMEW>(lp);
    g_log->child = child;
    // Opening the dialog sends no CDN_TYPECHANGE, so the name field has to be matched to the
    // starting type here.
    FixName(child, g_log->init_lparam->nFilterIndex == 1);
    if (g_log->hide_read_only) SendMessageW(GetParent(child), CDM_HIDECONTROL, chx1, 0);
    return TRUE;
  }
  if (msg == WM_SIZE) g_log->widths.push_back(LOWORD(lp));
  if (msg != WM_NOTIFY) return 0;
  const auto* n = reinterpret_cast<const OFNOTIFYW*>(lp);
  g_log->codes.push_back(n->hdr.code);
  if (n->hdr.code == CDN_INITDONE) g_log->folder_at_init = Get(n->hdr.hwndFrom, CDM_GETFOLDERPATH);
  if (n->hdr.code == CDN_TYPECHANGE) FixName(child, n->lpOFN->nFilterIndex == 1);
  if (n->hdr.code == CDN_FILEOK) {
    const std::u16string path = Get(n->hdr.hwndFrom, CDM_GETFILEPATH);
    g_log->checked_paths.push_back(path);
    EXPECT_EQ(path, std::u16string(n->lpOFN->lpstrFile));  // the buffer is filled before the check
    if (path.find(u"bad") != std::u16string::npos) {
      // This box opens while GetSaveFileNameW is still running, so a test must queue its
      // ExpectMessageBox before it makes that call.
      MessageBoxW(child, u"The name is not valid.", u"Save", MB_OK | MB_ICONINFORMATION);
      // A dialog procedure's answer to WM_NOTIFY travels in DWLP_MSGRESULT, with TRUE as the
      // return value. Nonzero for CDN_FILEOK keeps the dialog open; without this line the refused
      // name would be accepted.
      SetWindowLongPtrW(child, DWLP_MSGRESULT, 1);
      return TRUE;
    }
  }
  return 0;
}

// Prepares a save dialog with the hook, the child template and two file types. Tests adjust ofn_
// and queue their answers before calling GetSaveFileNameW, because that call returns only when the
// dialog has ended.
class FileDialogHooks : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    std::filesystem::create_directories(Host("drive_c/Users/tester/Documents"));
    g_log = &log_;
    // Failures reported by the session are collected instead of failing at once, so a test can
    // expect one. Such a test must clear failures_ before it ends, as TearDown requires the list
    // to be empty.
    session_.emplace([this](const std::string& why) { failures_.push_back(why); });
    child_.Add({0x82, u"", 4144, WS_VISIBLE, 7, 4, 60, 8, u"Compression:"})
        .Add({0x85, u"", kCompression, WS_VISIBLE | CBS_DROPDOWNLIST, 70, 2, 100, 60, u""})
        .Add({0x80, u"", kHalve, WS_VISIBLE | BS_AUTOCHECKBOX, 70, 18, 100, 10, u"Halve"});
    std::fill(std::begin(file_), std::end(file_), u'\0');
    // The end of kProposed includes its terminating null, so file_ holds a complete string.
    std::copy(std::begin(kProposed), std::end(kProposed), file_);
    ofn_.lStructSize = sizeof ofn_;
    // Pairs of label and pattern, each part ended by a null; the literal's own null closes the
    // list. nFilterIndex counts the pairs from 1, so 1 is Backup and 2 is CSV.
    ofn_.lpstrFilter = u"Backup (*.tbf)\0*.tbf\0CSV (*.csv)\0*.csv\0";
    ofn_.nFilterIndex = 1;
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = MAX_PATH;
    ofn_.lpstrInitialDir = u"C:\\Users\\tester";
    ofn_.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE | OFN_HIDEREADONLY;
    ofn_.lpfnHook = &Hook;
    // With OFN_ENABLETEMPLATEHANDLE, hInstance carries a dialog template in memory and not a
    // module handle.
    ofn_.hInstance = reinterpret_cast<HINSTANCE>(const_cast<DLGTEMPLATE*>(child_.Build()));
  }
  void TearDown() override {
    // The session ends before the check, so that whatever it reports on the way out is still
    // counted.
    session_.reset();
    EXPECT_EQ(std::vector<std::string>{}, failures_);
    g_log = nullptr;
    TestRoot::TearDown();
  }

  HookLog log_;
  std::optional<ui::Session> session_;
  std::vector<std::string> failures_;
  dlgtest::Template child_{WS_CHILD | DS_CONTROL, 200, 30, u"", 8};
  WCHAR file_[MAX_PATH];
  OPENFILENAMEW ofn_{};
};

// Type 2 leaves the name writable, so both answers can be typed. The hook refuses the first, and
// the second queued answer must reach the same window.
TEST_F(FileDialogHooks, ARefusedNameKeepsTheDialogForTheNextAnswer) {
  ofn_.nFilterIndex = 2;
  const std::u16string docs = u"C:\\Users\\tester\\Documents\\";
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const ui::CommonDialogRequest& r) {
    // The dialog exists with the platform's controls and the child template inside.
    EXPECT_NE(nullptr, GetDlgItem(r.dialog, stc3));
    EXPECT_NE(nullptr, GetDlgItem(r.dialog, stc2));
    EXPECT_NE(nullptr, GetDlgItem(r.dialog, cmb1));
    EXPECT_EQ(r.dialog, GetParent(r.hook_dialog));
    EXPECT_NE(nullptr, GetDlgItem(r.hook_dialog, kCompression));
    return CommonDialogAnswer::File(docs + u"bad.csv");
  });
  session_->ExpectMessageBox(u"not valid", IDOK);
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const ui::CommonDialogRequest& r) {
    EXPECT_TRUE(IsWindow(r.dialog));  // the same dialog, still open
    EXPECT_EQ(log_.child, r.hook_dialog);
    return CommonDialogAnswer::File(docs + u"good.csv");
  });
  ASSERT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(docs + u"good.csv", std::u16string(file_));
  // The offset points just past the last backslash: 26 for "C:\Users\tester\Documents\".
  EXPECT_EQ(docs.size(), ofn_.nFileOffset);
  EXPECT_EQ(&ofn_, log_.init_lparam);
  EXPECT_EQ(u"C:\\Users\\tester", log_.folder_at_init);
  EXPECT_EQ((std::vector<std::u16string>{docs + u"bad.csv", docs + u"good.csv"}), log_.checked_paths);
  // The first folder change belongs to the opening, the second to the move from the initial folder
  // to Documents. good.csv lies in the same folder, so its answer adds only another CDN_FILEOK.
  EXPECT_EQ((std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_FOLDERCHANGE, CDN_FILEOK, CDN_FILEOK}), log_.codes);
  EXPECT_FALSE(IsWindow(log_.child));
}

// After the refusal the dialog is still open but no answer is queued. The call then ends as a
// cancel, with extended error 0, and the session reports the unexpected dialog.
TEST_F(FileDialogHooks, ARefusalWithNothingMoreExpectedCancels) {
  ofn_.nFilterIndex = 2;
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, CommonDialogAnswer::File(u"C:\\Users\\tester\\bad.csv"));
  session_->ExpectMessageBox(u"not valid", IDOK);
  EXPECT_FALSE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(0u, CommDlgExtendedError());
  ASSERT_EQ(1u, failures_.size());  // the second, unexpected answer is a failure
  EXPECT_NE(std::string::npos, failures_[0].find("file save"));
  failures_.clear();
}

// Choose counts list entries from 0 while nFilterIndex counts from 1, so choosing entry 1 gives
// the hook index 2 and frees the name. An answer that is only a folder is joined with the fixed
// name.
TEST_F(FileDialogHooks, TheTypeChangeTogglesTheReadOnlyName) {
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const ui::CommonDialogRequest& r) {
    ui::DialogDriver d(r.dialog);
    HWND name = GetDlgItem(r.dialog, edt1);
    EXPECT_TRUE(GetWindowLongPtrW(name, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(kProposed, d.Text(edt1));
    d.Choose(cmb1, 1);  // CSV: the name can be typed
    EXPECT_FALSE(GetWindowLongPtrW(name, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(u"", d.Text(edt1));
    d.Choose(cmb1, 0);  // back: the proposed name, fixed again
    EXPECT_TRUE(GetWindowLongPtrW(name, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(kProposed, d.Text(edt1));
    // Only the folder can be chosen while the name is fixed.
    return CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\");
  });
  ASSERT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(u"C:\\Users\\tester\\Documents\\proposed.tbf", std::u16string(file_));
  EXPECT_EQ(1u, ofn_.nFilterIndex);

  log_.codes.clear();
  CommonDialogAnswer csv = CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\mine.csv");
  // ofn_ still has type 1 from the first call, which would fix the name. Changing the type first
  // frees the field for mine.csv, hence CDN_TYPECHANGE before CDN_FILEOK.
  csv.filter_index = 2;
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, csv);
  ASSERT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(u"C:\\Users\\tester\\Documents\\mine.csv", std::u16string(file_));
  EXPECT_EQ(2u, ofn_.nFilterIndex);
  EXPECT_EQ((std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_TYPECHANGE, CDN_FILEOK}), log_.codes);
}

// Type 1 keeps the name read-only, so only the folder of the answer takes effect: the result is
// proposed.tbf, and the lost "other.tbf" is reported as a failure.
TEST_F(FileDialogHooks, TypingIntoTheFixedNameIsAFailure) {
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, CommonDialogAnswer::File(u"C:\\Users\\tester\\other.tbf"));
  ASSERT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(u"C:\\Users\\tester\\proposed.tbf", std::u16string(file_));
  ASSERT_EQ(1u, failures_.size());
  EXPECT_NE(std::string::npos, failures_[0].find("read-only"));
  failures_.clear();
}

TEST_F(FileDialogHooks, TheChildFollowsTheDialogsWidthAndControlsCanBeHidden) {
  log_.hide_read_only = true;
  // Without this the read-only box would be hidden by the flag itself, and the check below would
  // prove nothing about CDM_HIDECONTROL.
  ofn_.Flags &= ~OFN_HIDEREADONLY;
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, [&](const ui::CommonDialogRequest& r) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(r.dialog, chx1)));
    RECT edit{}, child{};
    GetWindowRect(GetDlgItem(r.dialog, edt1), &edit);
    GetWindowRect(r.hook_dialog, &child);
    EXPECT_GE(child.top, edit.bottom);  // below the platform's controls
    RECT frame{};
    GetClientRect(r.dialog, &frame);
    EXPECT_EQ(frame.right, child.right - child.left);
    RECT w{};
    GetWindowRect(r.dialog, &w);
    // Widens the frame by 40 and keeps its height and place. The child's window and its last
    // WM_SIZE must both show the same 40 more.
    SetWindowPos(r.dialog, nullptr, 0, 0, w.right - w.left + 40, w.bottom - w.top, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(r.hook_dialog, &child);
    EXPECT_EQ(frame.right + 40, child.right - child.left);
    EXPECT_EQ(frame.right + 40, log_.widths.back());
    return CommonDialogAnswer::File(u"C:\\Users\\tester\\");
  });
  ASSERT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_FALSE(ofn_.Flags & OFN_READONLY);
}

// Each case spoils a fresh copy of ofn_, so the first fault does not carry into the second. No
// dialog answer is queued, because both calls must fail before a dialog is shown.
TEST_F(FileDialogHooks, BadHooksAndTemplatesFailTheCall) {
  OPENFILENAMEW o = ofn_;
  o.lpfnHook = nullptr;
  EXPECT_FALSE(GetSaveFileNameW(&o));
  EXPECT_EQ(static_cast<DWORD>(CDERR_NOHOOK), CommDlgExtendedError());
  o = ofn_;
  o.Flags = (o.Flags & ~OFN_ENABLETEMPLATEHANDLE) | OFN_ENABLETEMPLATE;
  o.hInstance = nullptr;
  o.lpTemplateName = MAKEINTRESOURCEW(4348);
  EXPECT_FALSE(GetSaveFileNameW(&o));
  EXPECT_EQ(static_cast<DWORD>(CDERR_FINDRESFAILURE), CommDlgExtendedError());
}

}  // namespace
