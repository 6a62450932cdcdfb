// CFileDialog: the object is the hook's child dialog while the file dialog runs; its name check
// refuses and the next answer is taken; its type change toggles the read-only name; a name
// check that follows folder shortcuts through the shell link object.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "afx/afxdlgs.h"
#include "dlgbuilder.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "win/objbase.h"
#include "win/shlobj.h"

namespace {

namespace ui = plat::automation;
using ui::CommonDialog;
using ui::CommonDialogAnswer;

// Filter 1 pins the proposed name in a read-only field; another filter empties the field and opens
// it for typing. Each hook except OnInitDialog logs to events, so a test can compare the order of
// calls.
class CDestinationDialog : public CFileDialog {
 public:
  // The filter string holds label and pattern pairs split by bars and closed by a double bar.
  // nFilterIndex counts from 1, so 1 is *.tbf and 2 is *.csv.
  explicit CDestinationDialog(const char16_t* proposed)
      : CFileDialog(FALSE, nullptr, proposed, OFN_HIDEREADONLY, u"Backup (*.tbf)|*.tbf|CSV (*.csv)|*.csv||"),
        proposed_(proposed) {}
  std::vector<std::string> events;
  bool child_seen = false;

 protected:
  BOOL OnInitDialog() override {
    // m_hWnd is the child dialog made from the template, so 4217 is looked up there, while edt1
    // belongs to the file dialog, its parent.
    child_seen = GetDlgItem(4217) != nullptr && ::GetDlgItem(::GetParent(m_hWnd), edt1) != nullptr;
    FixName(true);
    return CFileDialog::OnInitDialog();
  }
  void OnInitDone() override { events.push_back("init done"); }
  void OnTypeChange() override {
    events.push_back("type " + std::to_string(m_ofn.nFilterIndex));
    FixName(m_ofn.nFilterIndex == 1);
  }
  // TRUE refuses the name and keeps the file dialog open; FALSE lets it close with that name. The
  // check is logged before the verdict, so refused names show up in events too.
  BOOL OnFileNameOK() override {
    const CString path = GetPathName();
    events.push_back("check " + plat::ToUtf8(std::u16string(path.GetString())));
    if (path.Find(u"bad") >= 0) {
      MessageBox(u"The name is not valid.", u"Save", MB_OK | MB_ICONINFORMATION);
      return TRUE;
    }
    return FALSE;
  }

 private:
  // Read-only stops typing but not text set by code, so the name can still be written after the
  // style changes.
  void FixName(bool fixed) {
    ::SendMessageW(::GetDlgItem(::GetParent(m_hWnd), edt1), EM_SETREADONLY, fixed, 0);
    SetControlText(edt1, fixed ? proposed_.c_str() : u"");
  }
  std::u16string proposed_;
};

// A save dialog whose name check moves the chosen file into the target of a folder shortcut
// ("target.lnk" in the chosen folder or one above it), as a download's save dialog does.
class CShortcutDialog : public CFileDialog {
 public:
  CShortcutDialog() : CFileDialog(FALSE, nullptr, u"report.pdf", OFN_HIDEREADONLY, u"PDF (*.pdf)|*.pdf||") {}

 protected:
  BOOL OnFileNameOK() override {
    std::u16string path(GetPathName().GetString());
    // The tail keeps its leading backslash, so it can be appended to a target as it is. The path
    // must contain a backslash.
    const auto cut = path.rfind(u'\\');
    std::u16string folder = path.substr(0, cut), tail = path.substr(cut);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Walks from the innermost folder outwards, so the nearest shortcut wins. C:\Downloads is
    // still tried; once the folder has shrunk to "C:" the loop ends and path stays unchanged.
    while (folder.find(u'\\', 1) != std::u16string::npos) {
      const std::u16string target = Target(folder + u"\\target.lnk");
      if (!target.empty()) {
        path = target + tail;
        break;
      }
      const auto up = folder.rfind(u'\\');
      // The folder name left behind moves to the tail. For C:\Downloads\box\2024\report.pdf the
      // tail becomes \2024\report.pdf and the folder C:\Downloads\box, so subfolders reappear
      // below the target.
      tail = folder.substr(up) + tail;
      folder.resize(up);
    }
    CoUninitialize();
    // The extra one is the terminating null. A path that doesn't fit the caller's buffer is
    // refused, not cut short.
    if (path.size() + 1 > m_ofn.nMaxFile) return TRUE;
    // Overwriting the dialog's own file buffer is what makes GetPathName give the redirected path
    // after DoModal.
    std::copy(path.c_str(), path.c_str() + path.size() + 1, m_ofn.lpstrFile);
    return FALSE;
  }

 private:
  // Gives an empty string when the link can't be created, loaded or resolved, which the caller
  // reads as no shortcut in this folder. COM must be initialised on the thread first.
  static std::u16string Target(const std::u16string& file) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
      return {};
    IPersistFile* pf = nullptr;
    WCHAR buf[1024] = {};
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)))) {
      // Compared with S_OK because GetPath can return S_FALSE, a success code, when the link holds
      // no path.
      if (pf->Load(file.c_str(), STGM_READ) != S_OK || link->GetPath(buf, 1024, nullptr, SLGP_UNCPRIORITY) != S_OK)
        buf[0] = 0;
      pf->Release();
    }
    link->Release();
    return buf;
  }
};

class AfxFileDialog : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    std::filesystem::create_directories(Host("drive_c/Users/tester/Documents"));
    session_.emplace([this](const std::string& why) { failures_.push_back(why); });
    child_.Add({0x80, u"", 4217, WS_VISIBLE | BS_AUTOCHECKBOX, 7, 4, 100, 10, u"Halve"});
  }
  void TearDown() override {
    // Ends the session before the comparison and while failures_ is still alive, since its
    // callback writes there.
    session_.reset();
    EXPECT_EQ(std::vector<std::string>{}, failures_);
    TestRoot::TearDown();
  }
  // Call before DoModal. The flag makes hInstance mean a dialog template in memory instead of a
  // module, and that memory must stay valid while the dialog opens.
  void WithChild(CFileDialog& d) {
    d.m_ofn.Flags |= OFN_ENABLETEMPLATEHANDLE;
    d.m_ofn.hInstance = reinterpret_cast<HINSTANCE>(const_cast<DLGTEMPLATE*>(child_.Build()));
  }
  std::optional<ui::Session> session_;
  std::vector<std::string> failures_;
  dlgtest::Template child_{WS_CHILD | DS_CONTROL, 200, 20, u"", 8};
};

TEST_F(AfxFileDialog, TheNameCheckRefusesThenAccepts) {
  CDestinationDialog dlg(u"book.tbf");
  WithChild(dlg);
  // Two answers are queued for one DoModal: the first is refused through the message box, the
  // second accepted.
  CommonDialogAnswer bad = CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\bad.csv");
  bad.filter_index = 2;
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, bad);
  session_->ExpectMessageBox(u"not valid", IDOK);
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\good.csv"));
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_TRUE(dlg.child_seen);
  EXPECT_EQ(CString(u"C:\\Users\\tester\\Documents\\good.csv"), dlg.GetPathName());
  EXPECT_EQ(CString(u"good.csv"), dlg.GetFileName());
  EXPECT_EQ(CString(u"csv"), dlg.GetFileExt());
  EXPECT_EQ(CString(u"good"), dlg.GetFileTitle());
  // "init done" appears once because the same dialog stays open across both answers.
  EXPECT_EQ((std::vector<std::string>{"init done", "type 2", "check C:\\Users\\tester\\Documents\\bad.csv",
                                      "check C:\\Users\\tester\\Documents\\good.csv"}),
            dlg.events);
  EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST_F(AfxFileDialog, TheTypeChangeTogglesTheReadOnlyName) {
  CDestinationDialog dlg(u"book.tbf");
  WithChild(dlg);
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, [](const ui::CommonDialogRequest& r) {
    ui::DialogDriver d(r.dialog);
    HWND name = GetDlgItem(r.dialog, edt1);
    EXPECT_TRUE(GetWindowLongPtrW(name, GWL_STYLE) & ES_READONLY);
    // The combo box counts from 0, so item 1 is nFilterIndex 2, the CSV type.
    d.Choose(cmb1, 1);
    EXPECT_FALSE(GetWindowLongPtrW(name, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(u"", d.Text(edt1));
    d.Choose(cmb1, 0);
    EXPECT_TRUE(GetWindowLongPtrW(name, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(u"book.tbf", d.Text(edt1));
    // The answer names only a folder, so the file name comes from the read-only field: book.tbf.
    return CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\");
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(CString(u"C:\\Users\\tester\\Documents\\book.tbf"), dlg.GetPathName());
  ui::ExpectCommonDialog(CommonDialog::kSaveFile, CommonDialogAnswer::Cancelled());
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

TEST_F(AfxFileDialog, AFolderShortcutInTheChosenPathResolves) {
  std::filesystem::create_directories(Host("drive_c/Downloads/box/2024"));
  // Scans\2024 isn't created: the name check joins paths as text and doesn't ask whether the
  // result exists.
  std::filesystem::create_directories(Host("drive_c/Users/tester/Documents/Scans"));
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  IPersistFile* pf = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)), S_OK);
  ASSERT_EQ(link->SetPath(u"C:\\Users\\tester\\Documents\\Scans"), S_OK);
  // Saved in box, one level above 2024, so one shortcut serves both the direct case and the one
  // that has to climb.
  ASSERT_EQ(pf->Save(u"C:\\Downloads\\box\\target.lnk", TRUE), S_OK);
  pf->Release();
  link->Release();
  CoUninitialize();
  struct Case {
    const char16_t* chosen;
    const char16_t* result;
  };
  const Case cases[] = {
      {u"C:\\Downloads\\box\\report.pdf", u"C:\\Users\\tester\\Documents\\Scans\\report.pdf"},
      {u"C:\\Downloads\\box\\2024\\report.pdf", u"C:\\Users\\tester\\Documents\\Scans\\2024\\report.pdf"},
      {u"C:\\Downloads\\report.pdf", u"C:\\Downloads\\report.pdf"},  // no shortcut on the way
  };
  for (const auto& c : cases) {
    CShortcutDialog dlg;
    ui::ExpectCommonDialog(CommonDialog::kSaveFile, CommonDialogAnswer::File(c.chosen));
    ASSERT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(CString(c.result), dlg.GetPathName()) << plat::ToUtf8(c.chosen);
  }
}

}  // namespace
